#include "core/ParallelStepRows.h"

#include <algorithm>
#include <cfenv>
#include <thread>

#include "core/PairTerm.h"

namespace {

inline constexpr int FailFlags = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;

// One row of the pair triangle, through the serial fast path's pair kernel.
void RunRow(StepJob& job, int a, std::uint64_t step) {
  const SimState& s = *job.s;
  const int n = job.taons;
  const int i = job.present[a];
  const PairEnd ei{s.X[i], s.Y[i], s.Z[i], s.A[i], s.B[i]};
  Extended(*onI)[3] = job.onFirst[a].t;
  TermLine* onJ = job.onSecond[a];
  for (int b = a + 1; b < n; ++b) PrefetchWrite(&onJ[b]);
  for (int b = a + 1; b < n; ++b) {
    const int j = job.present[b];
    PairTerms(ei, {s.X[j], s.Y[j], s.Z[j], s.A[j], s.B[j]}, onI[b], onJ[b].t);
    onJ[b].step.store(step, std::memory_order_release);  // ParallelStep.cpp: the orders
  }
}

}  // namespace

void DealRows(StepJob& job, int threads) {
  if (job.dealtThreads == threads && job.dealtTaons == job.taons) return;
  std::fill(job.rowCount, job.rowCount + MaxStepThreads, std::uint8_t{0});
  for (int a = 0; a < job.taons; ++a) {
    const int round = a / threads, k = a % threads;
    const int t = round % 2 == 0 ? threads - 1 - k : k;
    job.rows[t][job.rowCount[t]++] = static_cast<std::uint8_t>(a);
    job.owner[a] = static_cast<std::uint8_t>(t);
  }
  job.dealtThreads = threads;
  job.dealtTaons = job.taons;
}

// A writer the system took off its core mid-step is waited for without holding a core.
void AwaitStep(const std::atomic<std::uint64_t>& stamp, std::uint64_t step) {
  for (int spins = 0; stamp.load() != step; ++spins) {
    if (spins < 20000)
      Pause();
    else
      std::this_thread::yield();
  }
}

void RunRows(StepJob& job, const std::uint8_t* rows, int count, std::uint64_t step) {
  const SimState& s = *job.s;
  // The positions changed since the last step: ask for all their lines at once.
  for (int a = 0; a < job.taons; ++a) {
    const int i = job.present[a];
    __builtin_prefetch(&s.X[i]);
    __builtin_prefetch(&s.Y[i]);
    __builtin_prefetch(&s.Z[i]);
  }
  for (int k = 0; k < count; ++k) RunRow(job, rows[k], step);
}

// The last sum a thread publishes follows all its work and carries the flags it raised;
// reading them waits for its FPU, so the others carry none.
void RunSums(StepJob& job, const std::uint8_t* rows, int count, std::uint64_t step) {
  // Most of the terms from other threads are written by now: ask for them all at once.
  for (int k = 0; k < count; ++k)
    for (int b = 0; b < rows[k]; ++b) __builtin_prefetch(&job.onSecond[b][rows[k]]);
  for (int k = 0; k < count; ++k) {
    const int a = rows[k];
    Extended sx = 0, sy = 0, sz = 0;
    for (int b = 0; b < a; ++b) {
      const TermLine& line = job.onSecond[b][a];
      AwaitStep(line.step, step);
      sx = sx + line.t[0];
      sy = sy + line.t[1];
      sz = sz + line.t[2];
    }
    const Extended(*row)[3] = job.onFirst[a].t;
    for (int b = a + 1; b < job.taons; ++b) {
      sx = sx - row[b][0];
      sy = sy - row[b][1];
      sz = sz - row[b][2];
    }
    SumLine& out = job.sums[a];
    out.v[0] = sx;
    out.v[1] = sy;
    out.v[2] = sz;
    asm volatile("" : : : "memory");
    out.flags.store(k + 1 == count ? std::fetestexcept(FailFlags) : 0, std::memory_order_relaxed);
    out.step.store(step, std::memory_order_release);
  }
}

void CopySums(const StepJob& job, Extended (&fx)[MaxTaons + 1], Extended (&fy)[MaxTaons + 1],
              Extended (&fz)[MaxTaons + 1]) {
  for (int a = 0; a < job.taons; ++a) {
    const int i = job.present[a];
    const Extended* v = job.sums[a].v;
    CopyExtended(fx[i], v[0]);
    CopyExtended(fy[i], v[1]);
    CopyExtended(fz[i], v[2]);
  }
}
