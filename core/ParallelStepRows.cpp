#include "core/ParallelStepRows.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <thread>

#include "core/PairTerm.h"
#include "core/StepAdvance.h"
#include "core/StepProbe.h"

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
  WithPairWay([&](auto way) {
    for (int b = a + 1; b < n; ++b) {
      const int j = job.present[b];
      decltype(way)::Terms(ei, {s.X[j], s.Y[j], s.Z[j], s.A[j], s.B[j]}, onI[b], onJ[b].t);
      onJ[b].step.store(step, std::memory_order_release);  // ParallelStep.cpp: the orders
    }
  });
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
void AwaitAll(const std::atomic<std::uint64_t>** stamps, int count, std::uint64_t step) {
  // The lines still to come are looked at in turn, not waited for one after the other: those
  // written meanwhile then cross together, each costing the others nothing.
  int pending = 0;
  for (int k = 0; k < count; ++k)
    if (stamps[k]->load() != step) stamps[pending++] = stamps[k];
  if constexpr (StepProbeOn) {
    if (pending == 0) return;
    const std::uint64_t from = __builtin_ia32_rdtsc();
    while (pending > 0) {
      int left = 0;
      for (int k = 0; k < pending; ++k)
        if (stamps[k]->load() != step) stamps[left++] = stamps[k];
      pending = left;
      if (pending > 0) Pause();
    }
    StepProbeWaited(__builtin_ia32_rdtsc() - from);
    return;
  }
  for (int spins = 0; pending > 0; ++spins) {
    int left = 0;
    for (int k = 0; k < pending; ++k)
      if (stamps[k]->load() != step) stamps[left++] = stamps[k];
    pending = left;
    if (pending == 0) break;
    if (spins < 20000)
      Pause();
    else
      std::this_thread::yield();
  }
}

void AwaitStep(const std::atomic<std::uint64_t>& stamp, std::uint64_t step) {
  if constexpr (StepProbeOn) {
    if (stamp.load() == step) return;
    const std::uint64_t from = __builtin_ia32_rdtsc();
    while (stamp.load() != step) Pause();
    StepProbeWaited(__builtin_ia32_rdtsc() - from);
    return;
  }
  for (int spins = 0; stamp.load() != step; ++spins) {
    if (spins < 20000)
      Pause();
    else
      std::this_thread::yield();
  }
}

namespace {

// Asks for the term lines of other rows that taon a's sums add.
void PrefetchTermsOn(const StepJob& job, int a) {
  for (int b = 0; b < a; ++b) __builtin_prefetch(&job.onSecond[b][a]);
}

// The sums of taon a into its stamped line: the terms from the rows before it in row order,
// then its own row's. `last`: the thread's last sum, which carries the flags it raised; reading
// them waits for its FPU, so the others carry none.
void SumTaon(StepJob& job, int a, std::uint64_t step, bool last) {
  const std::atomic<std::uint64_t>* stamps[MaxTaons];
  for (int b = 0; b < a; ++b) stamps[b] = &job.onSecond[b][a].step;
  AwaitAll(stamps, a, step);
  Extended sx = 0, sy = 0, sz = 0;
  for (int b = 0; b < a; ++b) {
    const TermLine& line = job.onSecond[b][a];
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
  out.flags.store(last ? std::fetestexcept(FailFlags) : 0, std::memory_order_relaxed);
  out.step.store(step, std::memory_order_release);
}

}  // namespace

void RunRows(StepJob& job, const std::uint8_t* rows, int count, std::uint64_t step) {
  const SimState& s = *job.s;
  // The positions changed since the last step: ask for all their lines at once.
  for (int a = 0; a < job.taons; ++a) {
    const int i = job.present[a];
    __builtin_prefetch(&s.X[i]);
    __builtin_prefetch(&s.Y[i]);
    __builtin_prefetch(&s.Z[i]);
  }
  // A taon's sums follow the thread's next row: the rows before it, dealt in the same rounds
  // to the others, are done by then, and its term lines, asked for before that row, are here.
  // So only the last taon's sums wait for the other threads at the end of the step.
  for (int k = 0; k < count; ++k) {
    if (k > 0) PrefetchTermsOn(job, rows[k - 1]);
    RunRow(job, rows[k], step);
    if (k > 0) SumTaon(job, rows[k - 1], step, false);
  }
  StepProbe(-1, StepMark::RowsDone);
  if (count > 0) PrefetchTermsOn(job, rows[count - 1]);
}

void SumLast(StepJob& job, const std::uint8_t* rows, int count, std::uint64_t step) {
  if (count > 0) SumTaon(job, rows[count - 1], step, true);
}

bool AdvanceBySums(const StepJob& job, SimState& s, int a) {
  const Extended* v = job.sums[a].v;
  const bool quietNan = std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]);
  AdvanceTaon(s, job.present[a], v[0], v[1], v[2]);
  return quietNan;
}
