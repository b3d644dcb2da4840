// The run loop against a host that records what it is asked, with the step on the threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/Errors.h"
#include "core/Law.h"
#include "core/ParallelStep.h"
#include "core/RunLoop.h"
#include "figures/Scenes.h"

namespace {

class RecordingHost : public RunHost {
 public:
  RecordingHost(SimState& s, int stopAfter, bool listing)
      : s_(s), stopAfter_(stopAfter), listing_(listing) {}
  void ShowStep(int step) override { shown.push_back(step); }
  void DrawTaons() override { ++drawn; }
  bool ShowListing() override { return listing_; }
  void FillListing() override { ++filled; }
  void HandlePendingEvents() override {
    ++handled;
    if (handled == stopAfter_) s_.Stopped = true;
  }
  std::vector<int> shown;
  int drawn = 0, filled = 0, handled = 0;

 private:
  SimState& s_;
  int stopAfter_;
  bool listing_;
};

class RunLoopTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { UseParallelStep(GetParam()); }
  void TearDown() override { RestoreStepSettings(); }
};

// Every step is shown, drawn and followed by the events, the listing only when shown; the run
// ends after the step in which Stopped was set, with the same bits as the steps alone.
TEST_P(RunLoopTest, StepsUntilStoppedAsTheStepsAlone) {
  for (const bool listing : {false, true}) {
    SimState run, alone;
    BuildCluster(run);
    alone = run;
    run.Stopped = false;
    RecordingHost host(run, 300, listing);
    RunLoop(run, host, 7);
    for (int k = 0; k < 300; ++k) RunStep(alone);
    EXPECT_EQ(TableDifference(run, alone), "");
    EXPECT_EQ(run.StepCount, 307);
    ASSERT_EQ(host.shown.size(), 300u);
    EXPECT_EQ(host.shown.front(), 8);
    EXPECT_EQ(host.shown.back(), 307);
    EXPECT_EQ(host.drawn, 300);
    EXPECT_EQ(host.filled, listing ? 300 : 0);
    EXPECT_EQ(host.handled, 300);
  }
}

// A failing step ends the loop with its error; the state is as before it and the count keeps
// the last step done.
TEST_P(RunLoopTest, FailingStepEndsTheRun) {
  SimState s;
  BuildCluster(s);
  s.X[2] = s.X[1];
  s.Y[2] = s.Y[1];
  s.Z[2] = s.Z[1];
  s.Stopped = false;
  s.StepCount = 0;
  const SimState before = s;
  RecordingHost host(s, 1000, false);
  std::string error;
  try {
    RunLoop(s, host, 41);
  } catch (const FloatError& e) {
    error = e.what();
  }
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(TableDifference(s, before), "");
  EXPECT_EQ(host.handled, 0);
  EXPECT_TRUE(host.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(RunLoop, RunLoopTest, testing::Values(1, 4),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "Threads";
                         });

}  // namespace
