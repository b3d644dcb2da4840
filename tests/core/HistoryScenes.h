// Runs for the history and archive tests: a destruction and a failing step within a few
// snapshot intervals, and the steps worth restoring in each.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/History.h"
#include "core/Law.h"
#include "figures/Scenes.h"

struct HistoryScene {
  const char* name;
  SimState start;
  long long steps;     // asked for
  long long lastStep;  // done (the step before a failing one)
  std::vector<long long> table;
};

inline SimState HistoryStart() {
  SimState s;
  s.TaonCount = MaxTaons;
  s.DT = 0.01L;
  s.Ann = 0.01L;
  return s;
}

// s after n steps of the run's step from start.
inline SimState FreshRun(const SimState& start, long long n) {
  SimState s = start;
  for (long long k = 1; k <= n; ++k) RunStep(s);
  s.StepCount = static_cast<int>(n);
  return s;
}

// Empty when both states hold the same run state bit for bit: the taon table, the count, the
// step, the run parameters and the record a save writes.
inline std::string SameState(const SimState& a, const SimState& b) {
  if (a.TaonCount != b.TaonCount) return "taon count";
  if (a.StepCount != b.StepCount) return "step count";
  if (!SameBits(a.DT, b.DT) || !SameBits(a.Ann, b.Ann) || a.AnnOn != b.AnnOn)
    return "run parameters";
  Record ra, rb;
  MakeRecord(a, ra);
  MakeRecord(b, rb);
  if (std::memcmp(ra.data(), rb.data(), ConfigRecordSize) != 0) return "record";
  return TableDifference(a, b);
}

// The first step after which the present taons differ from those of start (0: none in n).
inline long long DestructionStep(const SimState& start, long long n) {
  SimState s = start;
  for (long long k = 1; k <= n; ++k) {
    RunStep(s);
    for (int i = 1; i <= MaxTaons; ++i)
      if (s.Present[i] != start.Present[i]) return k;
  }
  return 0;
}

inline std::vector<HistoryScene> HistoryScenes() {
  constexpr long long K = RunHistory::FirstInterval;
  std::vector<HistoryScene> scenes;
  {
    // Taons 1 and 2 (opposite parity) close in and are destroyed after the first interval;
    // 3 and 4 go on. A slot beyond the pair has next-step copies apart from its values.
    SimState s = HistoryStart();
    s.AnnOn = 1;
    PlaceTaon(s, 1, 1, 1, 0, 0, 0);
    PlaceTaon(s, 2, 1, 1, 4.5L, 0, 0, -1);
    PlaceTaon(s, 3, 1, 1, 0, 5, 0, 0, 0, 0.3L);
    PlaceTaon(s, 4, 1, 1, 0, -5, 0, 0.2L);
    s.UxNext[4] = 0.25L;  // the first step goes from the next-step copy
    s.XNext[7] = 9;       // an absent slot keeps its copies
    const long long d = DestructionStep(s, 4 * K);
    scenes.push_back({"destruction",
                      s,
                      3 * K + 10,
                      3 * K + 10,
                      {0, 1, K - 1, K, K + 1, d - 1, d, d + 1, 3 * K + 10}});
  }
  {
    // Taon 2 flies off so fast that its distance to the power 3 overflows after the first
    // interval: the run stops before that step.
    SimState s = HistoryStart();
    PlaceTaon(s, 1, 1, 1, 0, 0, 0);
    PlaceTaon(s, 2, 1, 1, 3.0L, 0, 0, 3.6e1643L);
    PlaceTaon(s, 3, 1, 1, 0, 1, 0, 0.1L);
    SimState probe = s;
    long long fail = 0;
    for (long long k = 1; k <= 10 * K && fail == 0; ++k) {
      try {
        RunStep(probe);
      } catch (const FloatError&) {
        fail = k;
      }
    }
    scenes.push_back(
        {"failing step", s, 10 * K, fail - 1, {0, K - 1, K, K + 1, fail - 2, fail - 1}});
  }
  return scenes;
}
