// Time stamps at the phases of a step, for the benchmark that shows where a step's time goes
// (bench_step_phases compiles the step's sources with TAONS_STEP_PROBE and defines the probe).
// Everywhere else the calls compile to nothing.
#pragma once

#include <cstdint>

enum class StepMark : int {
  // The calling thread.
  Begin,       // RunStep entered
  Copied,      // the state kept for a replay, the flags cleared
  Posted,      // the step posted to the workers (and any sleeper woken)
  RowsDone,    // a thread's rows done (the caller's or a worker's)
  Advancing,   // the caller has advanced the taons whose sums were in, before its last sums
  SumsDone,    // a thread's sums done
  Collected,   // every worker's sums are in, and every taon advanced
  Integrated,  // back in RunStep, the flags tested
  End,         // committed, destruction done
  // A worker.
  Seen,  // saw the post
  Count
};

#ifdef TAONS_STEP_PROBE
// `thread`: 0 the caller, k the pool's worker k, -1 the one the calling thread last marked for.
void StepProbe(int thread, StepMark mark);
// Cycles the calling thread spent waiting for another's line (its thread is the one it last
// marked for).
void StepProbeWaited(std::uint64_t cycles);
#else
inline void StepProbe(int, StepMark) {}
inline void StepProbeWaited(std::uint64_t) {}
#endif

inline constexpr bool StepProbeOn =
#ifdef TAONS_STEP_PROBE
    true;
#else
    false;
#endif
