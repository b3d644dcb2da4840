#include "core/ParallelStepPool.h"

#include <chrono>

#include "core/FpFlags.h"
#include "core/StepAdvance.h"
#include "core/StepProbe.h"

namespace {

// A step is posted as one word, its number | threads taking part, so a worker reads both at
// once: a worker that is not part of a step never looks at its job, and one that is part of it
// is waited for, so the job stays as it is until that worker is done.
inline std::uint64_t PackStep(std::uint64_t step, int threads) {
  return (step << 8) | static_cast<std::uint64_t>(threads);
}
inline std::uint64_t StepNumber(std::uint64_t word) { return word >> 8; }
inline int StepThreadsOf(std::uint64_t word) { return static_cast<int>(word & 0xff); }
static_assert(MaxStepThreads < 256, "the threads of a step fit a byte");

}  // namespace

int StepPool::Size() {
  std::lock_guard lock(m_);
  return static_cast<int>(workers_.size());
}

void StepPool::Resize(int workers) {
  if (static_cast<int>(workers_.size()) == workers) return;
  {
    std::lock_guard lock(m_);
    quit_.store(true);
    Post(0);
  }
  cv_.notify_all();
  for (std::thread& t : workers_) t.join();
  std::lock_guard lock(m_);
  workers_.clear();
  quit_.store(false);
  // A worker starts from the step of now, so it cannot miss a step posted before it runs.
  const std::uint64_t start = StepNumber(step_.load());
  for (int k = 1; k <= workers; ++k) workers_.emplace_back([this, k, start] { Work(k, start); });
}

StepPool::Outcome StepPool::Run(int threads, SimState& s) {
  DealRows(job, threads);
  // Steps that come back to back keep the workers spinning between them; when the caller took
  // a while since the last (a run at a set speed, a window's frame), the next gap is likely as
  // long, and the workers sleep at once after this step rather than spin through it.
  const auto start = std::chrono::steady_clock::now();
  const bool backToBack = start - lastEnd_ < ShortGap;
  if (spinAfter_.load() != backToBack) spinAfter_.store(backToBack);
  // A sleeper counts itself, then looks at the step, and we post, then look at the count, all
  // seq_cst: one of us sees the other, so a worker asleep now is woken.
  const std::uint64_t step = Post(threads);
  if (sleepers_.load() > 0) Wake();
  StepProbe(0, StepMark::Posted);
  const std::uint8_t* rows = job.rows[0];
  const int count = job.rowCount[0];
  RunRows(job, rows, count, step);
  // Before its last sums, which wait for the others' last rows, the caller advances the taons
  // whose sums are in: its own but the last, and those of the workers' first rows.
  // Their lines are asked for all at once first: looked at one by one between the advances,
  // each would cross alone.
  for (int a = 0; a < job.taons; ++a)
    if (job.owner[a] != 0) __builtin_prefetch(&job.sums[a]);
  Outcome outcome;
  bool advanced[MaxTaons] = {};
  const int lastOwn = count > 0 ? rows[count - 1] : -1;
  for (int a = 0; a < job.taons; ++a) {
    if (a == lastOwn) continue;
    if (job.owner[a] != 0) {
      if (job.sums[a].step.load() != step) continue;
      outcome.raised |= job.sums[a].flags.load();
    }
    outcome.quietNan |= AdvanceBySums(job, s, a);
    advanced[a] = true;
  }
  for (int a = 0; a < job.taons; ++a)
    if (advanced[a]) CommitMotion(s, job.present[a]);
  StepProbe(0, StepMark::Advancing);
  SumLast(job, rows, count, step);
  StepProbe(0, StepMark::SumsDone);
  // The workers are done with the positions, or nearly: take their lines back now, all at
  // once, before the step's commit writes them one by one.
  const SimState& state = *job.s;
  for (int a = 0; a < job.taons; ++a) {
    const int i = job.present[a];
    PrefetchWrite(&state.X[i]);
    PrefetchWrite(&state.Y[i]);
    PrefetchWrite(&state.Z[i]);
  }
  // The workers' last sums are stamped at about the same moment: ask for all their lines at
  // once.
  for (int a = 0; a < job.taons; ++a)
    if (!advanced[a] && job.owner[a] != 0) __builtin_prefetch(&job.sums[a]);
  const std::atomic<std::uint64_t>* stamps[MaxTaons];
  int awaited = 0;
  for (int a = 0; a < job.taons; ++a)
    if (!advanced[a] && job.owner[a] != 0) stamps[awaited++] = &job.sums[a].step;
  AwaitAll(stamps, awaited, step);
  for (int a = 0; a < job.taons; ++a) {
    if (advanced[a]) continue;
    if (job.owner[a] != 0) outcome.raised |= job.sums[a].flags.load();
    outcome.quietNan |= AdvanceBySums(job, s, a);
  }
  for (int a = 0; a < job.taons; ++a)
    if (!advanced[a]) CommitMotion(s, job.present[a]);
  StepProbe(0, StepMark::Collected);
  lastEnd_ = std::chrono::steady_clock::now();
  return outcome;
}

bool StepPool::RunAlone(SimState& s) {
  const std::uint64_t step = ++lastStep_;
  std::uint8_t all[MaxTaons];
  for (int a = 0; a < job.taons; ++a) all[a] = static_cast<std::uint8_t>(a);
  RunRows(job, all, job.taons, step);
  SumLast(job, all, job.taons, step);
  bool quietNan = false;
  for (int a = 0; a < job.taons; ++a) quietNan |= AdvanceBySums(job, s, a);
  for (int a = 0; a < job.taons; ++a) CommitMotion(s, job.present[a]);
  return quietNan;
}

std::uint64_t StepPool::Post(int threads) {
  const std::uint64_t step = ++lastStep_;
  step_.store(PackStep(step, threads));
  return step;
}

void StepPool::Wake() {
  { std::lock_guard lock(m_); }
  cv_.notify_all();
}

std::uint64_t StepPool::Posted() const { return StepNumber(step_.load()); }

void StepPool::Work(int thread, std::uint64_t seen) {
  for (;;) {
    const auto spinEnd = std::chrono::steady_clock::now() +
                         std::chrono::microseconds(spinAfter_.load() ? StepSpinMicroseconds() : 0);
    for (int k = 0; Posted() == seen; ++k) {
      Pause();
      if ((k & 63) == 63 && std::chrono::steady_clock::now() >= spinEnd) break;
    }
    if (Posted() == seen) {
      std::unique_lock lock(m_);
      sleepers_.fetch_add(1);
      cv_.wait(lock, [&] { return StepNumber(step_.load()) != seen; });
      sleepers_.fetch_sub(1);
    }
    // The step first: a quit posted after the look at quit_ would otherwise be taken for a
    // step, and the worker would wait for a step after it that never comes.
    const std::uint64_t word = step_.load();
    seen = StepNumber(word);
    if (quit_.load()) return;
    if (thread >= StepThreadsOf(word)) continue;
    StepProbe(thread, StepMark::Seen);
    AdoptFpControl(job.control);
    ClearFpFlags();
    RunRows(job, job.rows[thread], job.rowCount[thread], seen);
    SumLast(job, job.rows[thread], job.rowCount[thread], seen);
    StepProbe(thread, StepMark::SumsDone);
  }
}
