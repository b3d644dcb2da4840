// The row kernel of the parallel step: the job's layout in cache lines, the rows of the pair
// triangle dealt to the threads, and one thread's rows and sums. No threads here: the pool
// (ParallelStepPool.h) runs these on its workers.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/FpFlags.h"
#include "core/Global.h"
#include "core/ParallelStep.h"

// Cores of a virtual machine can be far apart: a cache line handed from one to another may cost
// a microsecond. So a step hands over as few lines as it can, and every line that crosses says
// itself which step it belongs to; nobody waits on a counter and then fetches the data.
//
// Each thread owns some rows of the pair triangle, over present indices: for the pair (a, b),
// a before b, the owner of row a computes the term on a (kept in its own row, subtracted from
// a's sums) and the term on b (one line, stamped, read by b's owner), then sums the taons of its
// own rows into stamped lines the caller reads.
struct alignas(64) TermRow {
  Extended t[MaxTaons][3];
};
struct alignas(64) TermLine {
  Extended t[3];
  std::atomic<std::uint64_t> step{0};
};
struct alignas(64) SumLine {
  Extended v[3];
  std::atomic<std::uint64_t> step{0};
  std::atomic<int> flags{0};  // what its thread had raised by then
};
static_assert(sizeof(TermLine) == 64 && sizeof(SumLine) == 64, "one line each");

struct StepJob {
  // Written by the calling thread between steps, and only when they change, so the workers'
  // copies stay valid from step to step.
  const SimState* s = nullptr;
  FpControl control;
  int taons = 0;          // present taons
  int present[MaxTaons];  // the present taons in ascending order
  int dealtThreads = 0;   // the threads and taons the rows are dealt for
  int dealtTaons = 0;
  std::uint8_t rows[MaxStepThreads][MaxTaons];  // present indices of each thread's rows
  std::uint8_t rowCount[MaxStepThreads] = {};
  std::uint8_t owner[MaxTaons] = {};

  // Written during a step, each line by one thread, stamped with the step.
  TermRow onFirst[MaxTaons];
  TermLine onSecond[MaxTaons][MaxTaons];
  SumLine sums[MaxTaons];
};

// Rows dealt to the threads to and fro, longest first, so each gets about as many pairs; the
// caller, which starts first and collects the sums last, gets the fewest.
void DealRows(StepJob& job, int threads);

// Waits for a line of step `step`.
void AwaitStep(const std::atomic<std::uint64_t>& stamp, std::uint64_t step);
// Waits for every one of `count` lines (their stamps, which it reorders) to be of step `step`.
void AwaitAll(const std::atomic<std::uint64_t>** stamps, int count, std::uint64_t step);

// One thread's rows of step `step` and the sums of their taons but the last (RunRows), then
// the last taon's, which carry the flags the thread raised and wait for the others' last rows.
void RunRows(StepJob& job, const std::uint8_t* rows, int count, std::uint64_t step);
void SumLast(StepJob& job, const std::uint8_t* rows, int count, std::uint64_t step);

// Present taon a of `s` (the job's state) advanced by its sums of the last step (AdvanceTaon);
// returns whether a sum is not a number. Its velocity and shown point are committed
// (CommitMotion) a few taons later: copied at once, the values just stored would not be
// forwarded to the copy's wider loads, which wait until the stores are done.
bool AdvanceBySums(const StepJob& job, SimState& s, int a);

// Asks for a line to be written soon.
inline void PrefetchWrite(const void* p) {
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
}

inline void Pause() { __builtin_ia32_pause(); }
