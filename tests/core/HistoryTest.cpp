// The run history: any step restored from its snapshots equals a fresh run of that many steps.
#include <gtest/gtest.h>

#include <cstring>

#include "HistoryScenes.h"
#include "TestSupport.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/History.h"
#include "core/Law.h"
#include "figures/Scenes.h"

namespace {

constexpr long long K = RunHistory::FirstInterval;

// Runs from s.StepCount up to step n, or to the step before the first failing one, recording
// each step in h as the window does; returns the last step done.
long long RunWithHistory(SimState& s, RunHistory& h, long long n) {
  h.Attach(s);
  for (long long k = s.StepCount + 1; k <= n; ++k) {
    try {
      RunStep(s);
    } catch (const FloatError&) {
      break;
    }
    s.StepCount = static_cast<int>(k);
    h.Record(s, k);
  }
  h.Settle(s);
  return s.StepCount;
}

TEST(History, StepBackTableEqualsAFreshRun) {
  for (const HistoryScene& scene : HistoryScenes()) {
    SimState run = scene.start;
    RunHistory h;
    const long long last = RunWithHistory(run, h, scene.steps);
    ASSERT_EQ(last, scene.lastStep) << scene.name;
    // The destruction and the failure come after the first interval, in their own steps.
    for (std::size_t k = 1; k < scene.table.size(); ++k)
      ASSERT_LT(scene.table[k - 1], scene.table[k]) << scene.name;
    ASSERT_LE(scene.table.back(), last) << scene.name;
    for (long long s : scene.table) {
      SimState restored = run;  // names and flags as the window keeps them
      h.Restore(restored, s);
      EXPECT_EQ(h.Shown(), s);
      EXPECT_EQ(SameState(restored, FreshRun(scene.start, s)), "") << scene.name << " step " << s;
    }
  }
}

TEST(History, EveryStepEqualsAFreshRun) {
  const HistoryScene scene = HistoryScenes()[0];
  SimState run = scene.start;
  RunHistory h;
  const long long last = RunWithHistory(run, h, 2 * K + 3);
  SimState fresh = scene.start;
  for (long long s = 0; s <= last; ++s) {
    if (s > 0) RunStep(fresh);
    fresh.StepCount = static_cast<int>(s);
    SimState restored = run;
    h.Restore(restored, s);
    ASSERT_EQ(SameState(restored, fresh), "") << "step " << s;
  }
  // Step Back one step at a time from the end, as Shift+F9 does.
  SimState shown = run;
  for (long long s = last - 1; s >= last - K - 2; --s) {
    ASSERT_TRUE(h.CanStepBack());
    h.Restore(shown, h.Shown() - 1);
    ASSERT_EQ(shown.StepCount, s);
  }
  EXPECT_EQ(SameState(shown, FreshRun(scene.start, last - K - 2)), "");
  h.Restore(shown, 0);
  EXPECT_FALSE(h.CanStepBack());
}

TEST(History, ParallelRunRestoredBySerialReplay) {
  const HistoryScene scene = HistoryScenes()[0];
  SimState run = scene.start;
  RunHistory h;
  UseParallelStep(4);
  RunWithHistory(run, h, K + 40);
  RestoreStepSettings();
  for (long long s : {K - 1, K + 1, K + 40}) {
    SimState restored = run;
    h.Restore(restored, s);
    EXPECT_EQ(SameState(restored, FreshRun(scene.start, s)), "") << s;
  }
}

TEST(History, GoAfterStepBackDropsTheLaterHistory) {
  const HistoryScene scene = HistoryScenes()[0];
  SimState run = scene.start;
  RunHistory h;
  RunWithHistory(run, h, 3 * K + 10);
  ASSERT_EQ(h.Snapshots().size(), 4u);
  h.Restore(run, K + 5);
  // Go from the step shown: the history is kept, and what came after it is dropped.
  EXPECT_FALSE(h.Attach(run));
  run.StepCount = static_cast<int>(K + 5);
  RunStep(run);
  run.StepCount++;
  h.Record(run, K + 6);
  h.Settle(run);
  EXPECT_EQ(h.Last(), K + 6);
  EXPECT_EQ(h.Snapshots().size(), 2u);
  EXPECT_EQ(h.Snapshots().back().step, K);
  SimState restored = run;
  h.Restore(restored, K + 6);
  EXPECT_EQ(SameState(restored, FreshRun(scene.start, K + 6)), "");
}

TEST(History, AChangedConfigurationStartsANewHistory) {
  const HistoryScene scene = HistoryScenes()[0];
  const struct {
    const char* name;
    void (*change)(SimState&);
  } changes[] = {
      {"dt", [](SimState& s) { s.DT = s.DT * 2; }},
      {"made null", [](SimState& s) { s.Ux[1] = s.UxNext[1] = 0; }},
      {"destruction switch", [](SimState& s) { s.AnnOn = !s.AnnOn; }},
      {"a next-step copy", [](SimState& s) { s.UyNext[2] += 1; }},
      {"step count", [](SimState& s) { s.StepCount = 0; }},
      {"figure shown", [](SimState& s) { s.ImageMode = true; }},
  };
  for (const auto& c : changes) {
    SimState run = scene.start;
    RunHistory h;
    RunWithHistory(run, h, 20);
    EXPECT_FALSE(h.Attach(run)) << c.name;  // unchanged: the same history goes on
    c.change(run);
    EXPECT_TRUE(h.Attach(run)) << c.name;
    EXPECT_EQ(h.First(), run.StepCount) << c.name;
    EXPECT_FALSE(h.CanStepBack()) << c.name;
  }
}

TEST(History, ThinnedHistoryStaysBoundedAndExact) {
  const HistoryScene scene = HistoryScenes()[0];
  SimState run = scene.start;
  RunHistory h(4);
  const long long last = RunWithHistory(run, h, 10 * K + 7);
  EXPECT_LE(h.Snapshots().size(), 4u);
  EXPECT_EQ(h.Interval(), 4 * K);
  for (const auto& snap : h.Snapshots()) EXPECT_EQ(snap.step % h.Interval(), 0);
  for (long long s : {0LL, 1LL, 4 * K - 1, 4 * K, 5 * K + 3, last}) {
    SimState restored = run;
    h.Restore(restored, s);
    EXPECT_EQ(SameState(restored, FreshRun(scene.start, s)), "") << s;
  }
}

TEST(History, RecordLeavesTheStateAlone) {
  // A snapshot is taken from the state without writing its file image.
  SimState s = HistoryScenes()[0].start;
  s.ConfigRecord.fill(0xAB);
  const SimState before = s;
  Record r;
  MakeRecord(s, r);
  EXPECT_EQ(std::memcmp(s.ConfigRecord.data(), before.ConfigRecord.data(), ConfigRecordSize), 0);
  EXPECT_EQ(r[RecordOffset::Reserved2], 0xAB);  // reserved bytes as the image holds them
  FillConfigRecord(s);
  EXPECT_EQ(std::memcmp(s.ConfigRecord.data(), r.data(), ConfigRecordSize), 0);
}

}  // namespace
