// The parallel step: the settings, the job of a step, and the back-off. The pool's threads are in
// ParallelStepPool.cpp, the row kernel in ParallelStepRows.cpp, the pair term in PairTerm.h.
//
// Invariants
//
// The job. StepJob's inputs (the state pointer, the FP control, the present taons, the dealt
// rows) are written only by the thread that holds StepPool::use, and only between steps: after
// the last step's sums were all read (Run returns only once every worker's stamped sums are in,
// and a worker reads the job only for a step it is part of, and not after its last sum's
// stamp) and before the next post, whose store to the step word (and the worker's load of it)
// hands them over. The terms and sums are written during a step, each line by exactly one
// thread (the owner of its row), and read by others only after its stamp says this step.
//
// The state. During a step the workers read the positions and parameters of the taons (X, Y, Z,
// A, B) and nothing else of it; the caller meanwhile writes only what they do not read (the next
// positions and velocities, the velocities and the shown points, taon by taon as its sums come
// in), and writes the positions (the commit, after Run) only once every worker's last sum is in,
// which each worker stamps after its last row.
//
// Step numbers. Only the holder of `use` makes one (++lastStep_, posted or run alone), so they
// rise by one per step and are never reused within a process: a line stamped with an old step
// can never be taken for the current one, and no line needs clearing between steps. A pool made
// again starts its workers at the step of then, so none takes an old post for a new one.
//
// Sleep and wake. An idle worker spins for StepSpinMicroseconds (none when the caller's last
// gap between steps was long: spinAfter_), then, under the mutex m_, adds itself to sleepers_
// and sleeps on cv_ until the step word differs from the one it saw, checking under the lock. The
// poster stores the step word, then loads sleepers_. All four are seq_cst, so they fall in one
// order: either the poster's load comes after the increment (it sees a sleeper, takes m_, which the
// sleeper holds until it waits, and notifies: the sleeper is woken) or before it (then the post
// also precedes the sleeper's look at the step word, which sees the new step and does not sleep).
// So no wake-up is lost. A quit is posted like a step (threads 0) under m_, so a sleeper wakes for
// it; a worker reads the step word before quit_, so a quit posted meanwhile is not taken for a
// step.
//
// Memory orders: seq_cst, but for the stamps of the lines below.
// - TermLine::step, SumLine::step: a release store after the line's data, and a (seq_cst)
//   load before reading it: that pair publishes the data (weakened to relaxed, ThreadSanitizer
//   reports the races at once). SumLine::flags: a relaxed store before its line's stamp, read
//   after it, so the stamp orders it. Measured gain over seq_cst stores (x86: xchg, which
//   drains the store buffer, 210 a step): 1.15 x the steps/s on 4 threads, the median of five
//   runs of 11 to 41 rounds in turns (their ratios 0.95 to 1.20, load 19 to 29 on 15 cores).
// - spinAfter_ is only a hint (a worker that reads a stale one spins or sleeps once more or
//   less), seq_cst and stored only when it changes.
// - On x86 a seq_cst load costs what an acquire one does, so no load is weakened; the stores to
//   the step word, the quit and the settings are one a step or fewer.
#include "core/ParallelStep.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/Cpus.h"
#include "core/ParallelStepPool.h"

namespace {

std::atomic<int> wantedThreads{DefaultStepThreads()};
std::atomic<int> minTaons{DefaultParallelMinTaons};
std::atomic<int> spinMicroseconds{DefaultStepSpinMicroseconds};
std::atomic<bool> adaptive{true};

// Pairs a thread of the step is given at least (about 7 us of work): measured, fewer cost
// more in waiting than they save.
inline constexpr int PairsPerThread = 20;

// On a machine whose cores are busy elsewhere the workers lose their cores and a step waits
// for them. Every so often a step runs on this thread alone, timed; when a step on the threads
// takes longer than that, the next steps run serially, more of them each time it happens
// again. Used by the holder of the pool's `use` only.
class BackOff {
 public:
  int serialSteps = 0;
  // The workers may have gone to sleep while the steps ran serially: the first step back on
  // the threads pays for waking them and is not judged.
  bool cold = true;
  int sinceAlone = 0;
  double alone = 0;  // seconds of the last step on this thread alone; 0: not known

  // One slow step proves little (a worker woke late, an event took its core for a moment):
  // the best of a few steps on the threads is held against the step alone.
  void Judge(double took) {
    if (alone <= 0) return;
    best_ = judged_ == 0 ? took : std::min(best_, took);
    if (++judged_ < JudgedSteps) return;
    judged_ = 0;
    if (best_ > 0.95 * alone) {
      serialSteps = penalty_;
      penalty_ = std::min(penalty_ * 2, 4096);
    } else {
      penalty_ = std::max(penalty_ / 2, 16);
    }
  }

 private:
  static constexpr int JudgedSteps = 8;
  int penalty_ = 16;
  int judged_ = 0;
  double best_ = 0;
};

struct Parallel {
  StepPool pool;
  BackOff backOff;
};

Parallel& Shared() {
  static Parallel p;
  return p;
}

}  // namespace

int StepSpinMicroseconds() { return spinMicroseconds.load(); }

int DefaultStepThreads() { return std::clamp(UsableCpus(), 1, 8); }

void SetStepThreads(int threads) { wantedThreads.store(std::clamp(threads, 1, MaxStepThreads)); }
int StepThreads() { return wantedThreads.load(); }

void SetParallelMinTaons(int taons) { minTaons.store(std::max(taons, 2)); }
int ParallelMinTaons() { return minTaons.load(); }

void SetStepSpinMicroseconds(int microseconds) {
  spinMicroseconds.store(std::max(microseconds, 0));
}

int StepPoolThreads() { return Shared().pool.Size(); }

void SetStepBackOff(bool on) {
  adaptive.store(on);
  Parallel& p = Shared();
  std::lock_guard use(p.pool.use);
  p.backOff.serialSteps = 0;
  p.backOff.alone = 0;
}

ParallelRun ParallelAdvance(SimState& s) {
  const int threads = StepThreads();
  if (threads < 2) return ParallelRun::NotRun;
  int present[MaxTaons];
  int n = 0;
  for (int i = 1; i <= s.TaonCount && i <= MaxTaons; ++i)
    if (s.Present[i]) present[n++] = i;
  if (n < ParallelMinTaons()) return ParallelRun::NotRun;

  Parallel& p = Shared();
  StepPool& pool = p.pool;
  BackOff& backOff = p.backOff;
  std::unique_lock use(pool.use, std::try_to_lock);
  if (!use.owns_lock()) return ParallelRun::NotRun;
  if (backOff.serialSteps > 0) {
    --backOff.serialSteps;
    backOff.cold = true;
    return ParallelRun::NotRun;
  }
  pool.Resize(threads - 1);

  // Set only when changed, so the workers' copies of them stay valid.
  StepJob& job = pool.job;
  if (job.s != &s) job.s = &s;
  const FpControl control = ReadFpControl();
  if (job.control.x87 != control.x87 || job.control.sse != control.sse) job.control = control;
  if (job.taons != n) job.taons = n;
  if (!std::equal(present, present + n, job.present)) std::copy(present, present + n, job.present);
  const int pairs = n * (n - 1) / 2;
  // Each thread needs a share of pairs that outweighs waiting for the others.
  const int used = std::min(std::clamp(pairs / PairsPerThread, 2, threads), n);
  const auto run = [&] {
    const StepPool::Outcome outcome = pool.Run(used, s);
    if (outcome.raised != 0) std::feraiseexcept(outcome.raised);
    return outcome.quietNan ? ParallelRun::QuietNan : ParallelRun::Advanced;
  };
  if (!adaptive.load()) return run();
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  if (backOff.sinceAlone++ % 32 == 0) {
    const bool quietNan = pool.RunAlone(s);
    backOff.alone = std::chrono::duration<double>(Clock::now() - start).count();
    return quietNan ? ParallelRun::QuietNan : ParallelRun::Advanced;
  }
  const ParallelRun result = run();
  if (!backOff.cold) backOff.Judge(std::chrono::duration<double>(Clock::now() - start).count());
  backOff.cold = false;
  return result;
}
