// The parallel step's threads: making and ending them, posting a step, sleeping and waking.
// The invariants are written at the top of ParallelStep.cpp.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ParallelStepRows.h"

class StepPool {
 public:
  ~StepPool() { Resize(0); }

  // Only one step at a time uses the pool; a second caller runs serially.
  std::mutex use;
  StepJob job;  // written by the holder of `use` between steps

  int Size();

  // Makes `workers` workers (ending the ones there are first). Caller holds `use`.
  void Resize(int workers);

  struct Outcome {
    int raised = 0;         // the flags the workers raised
    bool quietNan = false;  // a sum is not a number
  };
  // Runs the job's rows and sums here and on threads-1 workers, and advances each taon of `s`
  // (the job's state) as its sums come in. The calling thread's own flags stay in its FP state.
  // Caller holds `use`.
  Outcome Run(int threads, SimState& s);

  // The same on this thread alone; returns whether a sum is not a number. Caller holds `use`.
  bool RunAlone(SimState& s);

 private:
  // A new step for `threads` threads (0: none, as for a quit); returns its number.
  std::uint64_t Post(int threads);
  void Wake();
  std::uint64_t Posted() const;
  void Work(int thread, std::uint64_t seen);

  // The number of the last step, posted or run alone; each step's lines carry their own.
  std::uint64_t lastStep_ = 0;
  // A gap between steps shorter than this is the next step coming straight after the last.
  static constexpr std::chrono::microseconds ShortGap{20};
  std::chrono::steady_clock::time_point lastEnd_;  // of the last step on the threads
  // Whether the workers spin after the step for the next one; the caller writes it before a
  // post, a worker reads it once done with the step.
  std::atomic<bool> spinAfter_{true};
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::thread> workers_;
  alignas(64) std::atomic<std::uint64_t> step_{0};
  alignas(64) std::atomic<int> sleepers_{0};
  std::atomic<bool> quit_{false};
};

// How long an idle worker keeps looking for the next step before it sleeps (the setting).
int StepSpinMicroseconds();
