// The run history: any step restored from its snapshots equals a fresh run of that many steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
// each step in h as the window does, and h's bound checked after every record; returns the last
// step done.
long long RunWithHistory(SimState& s, RunHistory& h, long long n,
                         std::size_t bound = RunHistory::MaxSnapshots) {
  h.Attach(s);
  for (long long k = s.StepCount + 1; k <= n; ++k) {
    try {
      RunStep(s);
    } catch (const FloatError&) {
      break;
    }
    s.StepCount = static_cast<int>(k);
    h.Record(s, k);
    if (h.Snapshots().size() > bound) {
      ADD_FAILURE() << h.Snapshots().size() << " snapshots after step " << k << ", bound " << bound;
      break;
    }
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
  const long long last = RunWithHistory(run, h, 10 * K + 7, 4);
  EXPECT_LE(h.Snapshots().size(), 4u);
  EXPECT_EQ(h.Interval(), 4 * K);
  for (const auto& snap : h.Snapshots()) EXPECT_EQ(snap.step % h.Interval(), 0);
  for (long long s : {0LL, 1LL, 4 * K - 1, 4 * K, 5 * K + 3, last}) {
    SimState restored = run;
    h.Restore(restored, s);
    EXPECT_EQ(SameState(restored, FreshRun(scene.start, s)), "") << s;
  }
}

// Empty when the snapshots lie every Interval() steps from First() on, the last one within an
// interval of the step recorded, so no replay is longer than the interval.
std::string GridDifference(const RunHistory& h, long long step) {
  const auto& snaps = h.Snapshots();
  if (snaps.empty()) return "no snapshot";
  for (std::size_t k = 0; k < snaps.size(); ++k)
    if (snaps[k].step != h.First() + static_cast<long long>(k) * h.Interval())
      return "snapshot " + std::to_string(k) + " at step " + std::to_string(snaps[k].step);
  if (step - snaps.back().step >= h.Interval()) return "the last snapshot is an interval behind";
  return "";
}

// The bound holds after every record, not only once a run is over: between two thinnings too,
// and at the record that makes one. The bound depends on the steps recorded, not on the states,
// so one state is recorded as every step, and three thinnings of the real bound take a fraction
// of a second.
TEST(History, BoundHoldsAfterEveryRecord) {
  const long long max = RunHistory::MaxSnapshots;
  const struct {
    std::size_t bound;
    long long steps;
  } cases[] = {
      {RunHistory::MaxSnapshots, 4 * max * K + 3 * K},
      {4, 40 * K + 5},
      {3, 40 * K + 5},
      {2, 40 * K + 5},
  };
  for (const auto& c : cases) {
    SimState s = HistoryStart();
    RunHistory h(c.bound);
    ASSERT_TRUE(h.Attach(s));
    long long interval = h.Interval(), thinnings = 0;
    for (long long k = 1; k <= c.steps; ++k) {
      h.Record(s, k);
      const std::size_t size = h.Snapshots().size();
      ASSERT_LE(size, c.bound) << "bound " << c.bound << ", step " << k;
      ASSERT_EQ(h.Snapshots().back().step % h.Interval(), 0)
          << "bound " << c.bound << ", step " << k;
      if (h.Interval() != interval) {
        // A thinning keeps every other snapshot: half the bound, evenly spaced.
        ASSERT_EQ(h.Interval(), 2 * interval) << "bound " << c.bound << ", step " << k;
        ASSERT_GE(2 * size, c.bound) << "bound " << c.bound << ", step " << k;
        ASSERT_EQ(GridDifference(h, k), "") << "bound " << c.bound << ", step " << k;
        interval = h.Interval();
        ++thinnings;
      }
      ASSERT_LT(k - h.Snapshots().back().step, h.Interval())
          << "bound " << c.bound << ", step " << k;
    }
    s.StepCount = static_cast<int>(c.steps);
    h.Settle(s);
    ASSERT_TRUE(h.Active());
    EXPECT_EQ(GridDifference(h, c.steps), "") << "bound " << c.bound;
    EXPECT_GE(thinnings, 3) << "bound " << c.bound;
  }
}

// The figures History.h gives for the shipped bound: the interval is 256 steps up to step
// 8,388,608, a run of 10^7 steps ends with 19,532 snapshots, and they take at most 54.3 MB.
TEST(History, ShippedBoundAsDocumented) {
  SimState s = HistoryStart();
  RunHistory h;
  ASSERT_TRUE(h.Attach(s));
  for (long long k = 1; k <= 10000000; ++k) {
    h.Record(s, k);
    if (k == 8388607) {
      EXPECT_EQ(h.Interval(), 256);
      EXPECT_EQ(h.Snapshots().size(), RunHistory::MaxSnapshots);
    }
    if (k == 8388608) {
      EXPECT_EQ(h.Interval(), 512);
    }
  }
  EXPECT_EQ(h.Snapshots().size(), 19532u);
  // 32,768 x 1,656 bytes at most, held since the first thinning.
  EXPECT_EQ(sizeof(RunHistory::Snapshot), 1656u);
  EXPECT_LE(h.MemoryBytes(), RunHistory::MaxSnapshots * 1656 + sizeof(RunHistory));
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

// The whole state bit for bit, names and image included, as a replay leaves it.
bool SameBytes(const SimState& a, const SimState& b) {
  return std::memcmp(static_cast<const TaonTable*>(&a), static_cast<const TaonTable*>(&b),
                     sizeof(TaonTable)) == 0 &&
         SameState(a, b).empty() && a.FileName == b.FileName && a.StartName == b.StartName &&
         a.ConfigRecord == b.ConfigRecord && a.Stopped == b.Stopped && a.ImageMode == b.ImageMode;
}

TEST(History, ProgressSeesEveryReplayedStepAndChangesNothing) {
  const HistoryScene scene = HistoryScenes()[0];
  SimState run = scene.start;
  RunHistory h;
  const long long last = RunWithHistory(run, h, 3 * K + 10);
  for (long long step : {0LL, 1LL, K - 1, K, 2 * K + 7, last}) {
    SimState plain = run, followed = run;
    ASSERT_TRUE(h.Restore(plain, step));
    std::vector<long long> seen;
    ASSERT_TRUE(h.Restore(followed, step, [&](long long k) {
      seen.push_back(k);
      return true;
    }));
    EXPECT_TRUE(SameBytes(plain, followed)) << step;
    EXPECT_EQ(SameState(followed, FreshRun(scene.start, step)), "") << step;
    // One call per replayed step, from the snapshot before the step up to it.
    const long long from = h.ReplayStart(step);
    EXPECT_EQ(from, step / K * K) << step;
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(step - from)) << step;
    for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], from + 1 + k) << step;
  }
  // With the trails' calls too: the same states handed on, the same end.
  const long long from = K + 20, to = 2 * K + 30;
  std::vector<SimState> plainSteps, followedSteps;
  SimState plain = run, followed = run;
  ASSERT_TRUE(h.Replay(plain, from, to, {}, [&](const SimState& s) { plainSteps.push_back(s); }));
  long long calls = 0;
  ASSERT_TRUE(h.Replay(
      followed, from, to, {}, [&](const SimState& s) { followedSteps.push_back(s); },
      [&](long long) { return ++calls > 0; }));
  EXPECT_EQ(calls, to - h.ReplayStart(from));
  EXPECT_TRUE(SameBytes(plain, followed));
  ASSERT_EQ(plainSteps.size(), followedSteps.size());
  for (std::size_t k = 0; k < plainSteps.size(); ++k)
    ASSERT_TRUE(SameBytes(plainSteps[k], followedSteps[k])) << k;
}

TEST(History, CancelledReplayLeavesTheStateAsShown) {
  const HistoryScene scene = HistoryScenes()[0];
  SimState run = scene.start;
  RunHistory h;
  RunWithHistory(run, h, 3 * K + 10);
  ASSERT_TRUE(h.Restore(run, K + 3));  // the step shown
  const SimState shown = run;
  const struct {
    const char* name;
    long long from, to;  // from == to: a Restore
    long long cancelAt;  // the step whose call answers false
    bool atFromCalled;
  } cases[] = {
      {"restore, in the snapshot's replay", 2 * K + 50, 2 * K + 50, 2 * K + 1, false},
      {"restore, at its last step", 2 * K + 50, 2 * K + 50, 2 * K + 50, false},
      {"replay, before its first step", 2 * K + 40, 2 * K + 60, 2 * K + 10, false},
      {"replay, among the steps handed on", 2 * K + 40, 2 * K + 60, 2 * K + 45, true},
      {"replay back to an earlier step", 10, 20, 20, true},
  };
  for (const auto& c : cases) {
    SimState s = run;
    bool atFrom = false;
    long long handedOn = 0, last = 0;
    const auto progress = [&](long long k) {
      last = k;
      return k != c.cancelAt;
    };
    const bool done = c.from == c.to ? h.Restore(s, c.to, progress)
                                     : h.Replay(
                                           s, c.from, c.to, [&](const SimState&) { atFrom = true; },
                                           [&](const SimState&) { ++handedOn; }, progress);
    EXPECT_FALSE(done) << c.name;
    EXPECT_EQ(last, c.cancelAt) << c.name;
    EXPECT_TRUE(SameBytes(s, shown)) << c.name;
    EXPECT_EQ(h.Shown(), K + 3) << c.name;
    EXPECT_EQ(atFrom, c.atFromCalled) << c.name;
    if (c.atFromCalled) {
      EXPECT_EQ(handedOn, c.cancelAt - c.from) << c.name;
    }
    // The history still shows that state: a step from it goes on with the same history.
    EXPECT_FALSE(h.Attach(s)) << c.name;
  }
  SimState aside = run;
  EXPECT_FALSE(h.StateAt(aside, 3 * K + 5, [](long long k) { return k < 3 * K + 2; }));
  EXPECT_TRUE(SameBytes(aside, shown));
}

TEST(History, LoadedFramesSetTheInterval) {
  const HistoryScene scene = HistoryScenes()[0];
  SimState run = scene.start;
  RunHistory recorded;
  RunWithHistory(run, recorded, 6 * K + 9);
  // Frames as a spread of an archive might give them: some dropped, the last step kept.
  std::vector<RunHistory::Snapshot> frames;
  for (const auto& snap : recorded.Snapshots())
    if (snap.step != 2 * K && snap.step != 3 * K && snap.step != 5 * K) frames.push_back(snap);
  SimState at = run;
  ASSERT_TRUE(recorded.StateAt(at, 6 * K + 9));
  frames.push_back({6 * K + 9, {}});
  MakeRecord(at, frames.back().record);
  RunHistory h;
  h.Load(recorded.Base(), frames);
  EXPECT_EQ(h.First(), 0);
  EXPECT_EQ(h.Last(), 6 * K + 9);
  EXPECT_EQ(h.Interval(), 3 * K);  // from K to 4 * K
  EXPECT_EQ(h.ReplayStart(4 * K - 1), K);
  for (long long s : {K + 1, 4 * K - 1, 5 * K + 2, 6 * K + 9}) {
    SimState restored = run;
    ASSERT_TRUE(h.Restore(restored, s));
    EXPECT_EQ(SameState(restored, FreshRun(scene.start, s)), "") << s;
  }
  RunHistory single;
  single.Load(recorded.Base(), {frames.front()});
  EXPECT_EQ(single.Interval(), RunHistory::FirstInterval);
}

}  // namespace
