// Where the microseconds of a parallel step go: time stamps (rdtsc) at the phases of every step
// on every thread, the step's sources compiled with TAONS_STEP_PROBE for this benchmark alone
// (core/StepProbe.h). Prints, per thread, the medians over the steps of each phase's end after
// the post, the caller's serial part, the crossings, the rows, the waits, and what the threads'
// CPU time per step is spent on.
#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "core/Law.h"
#include "core/ParallelStep.h"
#include "core/ParallelStepRows.h"
#include "core/StepProbe.h"
#include "figures/Scenes.h"

namespace {

using bench::Mean;
using bench::Median;
using bench::Quantile;

// Times parallel steps against serial ones and splits each parallel step into phases. main runs
// both kinds in rounds; while recording is set, the step's code calls StepProbe and
// StepProbeWaited on the caller and the workers, and each thread writes to its own Record, one
// slot per step. Afterwards main checks that the threads counted the same steps, turns the stamps
// into durations and prints medians, slow steps and CPU sums. Slot k must mean the same step on
// all threads, as the differences between threads rest on it.
constexpr int Threads = 8;
constexpr int Slots = 1 << 16;
constexpr int Marks = static_cast<int>(StepMark::Count);

struct Record {
  std::atomic<std::uint64_t> at[Slots][Marks];
  std::atomic<std::uint64_t> waited[Slots];
  // Kept here and not only in the thread, so that a new thread taking the same number goes on
  // counting where the former one stopped; -1 makes the first step slot 0.
  std::atomic<int> slot{-1};  // the step being marked, counted by the thread itself
};
Record records[Threads];
// Off during the serial and the warm steps, so these open no slots; the slot counts and the
// skipping by rounds in main depend on that.
std::atomic<bool> recording{false};
// Bound by a recorded mark that carries a thread number; marks with a negative number and the
// waits then go to the same record.
thread_local Record* mine = nullptr;
thread_local int mySlot = -1;

// Divides the TSC ticks across a sleep by the steady clock's time over nearly the same span, so it
// doesn't matter if the sleep runs long. 600 million ticks in 200 million ns give 3.0, which is
// also the rate in GHz.
double CyclesPerNanosecond() {
  const auto t0 = std::chrono::steady_clock::now();
  const std::uint64_t c0 = __rdtsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::uint64_t c1 = __rdtsc();
  const auto t1 = std::chrono::steady_clock::now();
  return static_cast<double>(c1 - c0) / std::chrono::duration<double, std::nano>(t1 - t0).count();
}

}  // namespace

// Stores the time of a phase's end in the slot of the thread's current step. Begin on the caller
// and Seen on a worker move on to the next slot; the other marks go to the slot already open, so
// they must come after. Beyond the last slot the count still rises but nothing is stored.
void StepProbe(int thread, StepMark mark) {
  if (!recording.load(std::memory_order_relaxed) || thread >= Threads) return;
  // Read before the bookkeeping below, so that its cost isn't in this stamp.
  const std::uint64_t now = __rdtsc();
  if (thread >= 0) mine = &records[thread];
  if (mine == nullptr) return;
  Record& r = *mine;
  if (mark == StepMark::Begin || mark == StepMark::Seen) {
    mySlot = r.slot.load(std::memory_order_relaxed) + 1;
    r.slot.store(mySlot, std::memory_order_relaxed);
    if (mySlot < Slots) r.waited[mySlot].store(0, std::memory_order_relaxed);
  }
  if (mySlot >= 0 && mySlot < Slots)
    r.at[mySlot][static_cast<int>(mark)].store(now, std::memory_order_relaxed);
}

// Adds to the open slot's sum without looking at recording: waits in the warm steps of a later
// round may go to the last slot of the round before, which main leaves out of its medians.
void StepProbeWaited(std::uint64_t cycles) {
  if (mine == nullptr || mySlot < 0 || mySlot >= Slots) return;
  mine->waited[mySlot].fetch_add(cycles, std::memory_order_relaxed);
}

int main(int argc, char** argv) {
  // The upper bound, 64536, keeps every recorded step within the 65536 slots. An argument that
  // isn't a number reads as 0 and becomes 100.
  const int steps = argc > 1 ? std::clamp(std::atoi(argv[1]), 100, Slots - 1000) : 20000;
  const int threads = argc > 2 ? std::clamp(std::atoi(argv[2]), 2, Threads) : 4;
  const double perNs = CyclesPerNanosecond();

  SimState start;
  BuildCluster(start);
  int taons = 0;
  for (int i = 1; i <= start.TaonCount; ++i) taons += start.Present[i] != 0;

  // The serial step and the recorded steps on the threads in turns, in rounds, so a machine
  // whose speed drifts weighs on both alike.
  SetStepBackOff(false);
  SetParallelMinTaons(2);
  // The division drops a remainder: 20000 steps make 20 rounds of 1000, while 110 make 20 of 5, so
  // 100 are recorded.
  const int rounds = 20, perRound = steps / rounds, warm = 50;
  std::vector<double> serial, parallel;
  for (int round = 0; round < rounds; ++round) {
    // Both from the start, as the cost of a term depends on where the taons are.
    SimState s = start, r = start, w = start;
    SetStepThreads(1);
    for (int k = 0; k < warm; ++k) RunStep(w);
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < perRound; ++k) RunStep(s);
    serial.push_back(
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
        perRound);
    SetStepThreads(threads);
    w = start;
    for (int k = 0; k < warm; ++k) RunStep(w);  // the pool made, the workers spinning
    recording.store(true);
    t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < perRound; ++k) RunStep(r);
    parallel.push_back(
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
        perRound);
    recording.store(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the workers' last marks are in
  }
  SetStepThreads(1);
  std::vector<double> ratios;
  for (int k = 0; k < rounds; ++k) ratios.push_back(serial[k] / parallel[k]);

  // The highest slot used, 19999 after 20000 recorded steps. A worker with another count missed or
  // gained a step, so its slot k might not be the caller's step k, and the run ends without
  // figures.
  const int last = records[0].slot.load();
  for (int t = 1; t < threads; ++t)
    if (records[t].slot.load() != last) {
      std::printf("worker %d marked %d steps, the caller %d: not every step was on the threads\n",
                  t, records[t].slot.load() + 1, last + 1);
      return 1;
    }

  // Pairs per thread, as the pool deals them.
  StepJob* job = new StepJob;
  job->taons = taons;
  DealRows(*job, threads);
  std::vector<int> pairs(threads, 0);
  // A row with index i counts the pairs with the taons after it: of 5 taons, row 0 has 4 pairs,
  // row 3 has 1 and row 4 none.
  for (int t = 0; t < threads; ++t)
    for (int k = 0; k < job->rowCount[t]; ++k) pairs[t] += taons - 1 - job->rows[t][k];
  delete job;

  const auto at = [&](int t, int k, StepMark m) {
    return static_cast<double>(records[t].at[k][static_cast<int>(m)].load());
  };
  const auto ns = [&](double cycles) { return cycles / perNs; };
  using M = StepMark;
  // Per thread: the end of its phases after the post; its start (the caller: the post).
  std::vector<std::vector<double>> seen(threads), rows(threads), sums(threads), waited(threads),
      rowTime(threads), sumTime(threads), idle(threads);
  std::vector<double> advancing, spread, before, copy, setup, collect, integrate, finish, total,
      gap, lastSum;
  std::vector<int> lastCount(threads, 0);
  for (int k = 0; k <= last; ++k) {
    if (k % perRound == perRound - 1) continue;  // its next step is in the next round
    const double post = at(0, k, M::Posted);
    double latest = 0;
    int latestThread = 0;
    for (int t = 0; t < threads; ++t) {
      const double from = t == 0 ? post : at(t, k, M::Seen);
      seen[t].push_back(ns(from - post));
      rows[t].push_back(ns(at(t, k, M::RowsDone) - post));
      sums[t].push_back(ns(at(t, k, M::SumsDone) - post));
      rowTime[t].push_back(ns(at(t, k, M::RowsDone) - from));
      sumTime[t].push_back(ns(at(t, k, M::SumsDone) - at(t, k, M::RowsDone)));
      waited[t].push_back(ns(static_cast<double>(records[t].waited[k].load())));
      // Worker: from its sums to the next step seen; caller: from its sums to the next post.
      const double next = t == 0 ? at(0, k + 1, M::Posted) : at(t, k + 1, M::Seen);
      idle[t].push_back(ns(next - at(t, k, M::SumsDone)));
      // Among the workers only: the caller's own end isn't compared, so its column prints as 0%.
      if (t > 0 && at(t, k, M::SumsDone) > latest) {
        latest = at(t, k, M::SumsDone);
        latestThread = t;
      }
    }
    ++lastCount[latestThread];
    {
      // Perfect balance would end every share at the mean of their ends.
      double sum = 0, latestEnd = 0;
      for (int t = 0; t < threads; ++t) {
        const double end = at(t, k, M::SumsDone) - post;
        sum += end;
        latestEnd = std::max(latestEnd, end);
      }
      // Ends at 10, 12, 14 and 16 us have a mean of 13, so the spread is 3; the caller's end
      // counts here, unlike in latest.
      spread.push_back(ns(latestEnd - sum / threads));
    }
    lastSum.push_back(ns(latest - post));
    before.push_back(ns(post - at(0, k, M::Begin)));
    copy.push_back(ns(at(0, k, M::Copied) - at(0, k, M::Begin)));
    setup.push_back(ns(post - at(0, k, M::Copied)));
    collect.push_back(ns(at(0, k, M::Collected) - post));
    integrate.push_back(ns(at(0, k, M::Integrated) - at(0, k, M::Collected)));
    finish.push_back(ns(at(0, k, M::End) - at(0, k, M::Integrated)));
    total.push_back(ns(at(0, k, M::End) - at(0, k, M::Begin)));
    advancing.push_back(ns(at(0, k, M::Advancing) - post));
    gap.push_back(ns(at(0, k + 1, M::Begin) - at(0, k, M::End)));
  }

  const double serialNs = Median(serial);
  std::printf("%d taons, %d threads, %d rounds of %d steps each way in turns, TSC %.2f GHz\n",
              taons, threads, rounds, perRound, perNs);
  std::printf(
      "serial step %.2f us, on the threads %.2f us (medians of the rounds); median of the "
      "rounds' ratios %.2f x serial; median RunStep on the threads %.2f us\n",
      serialNs / 1000, Median(parallel) / 1000, Median(ratios), Median(total) / 1000);
  std::printf(
      "RunStep on the threads, us: mean %.2f; quantiles 0.1 %.2f, 0.5 %.2f, 0.9 %.2f, "
      "0.99 %.2f; the steps above 1.5 x the median add %.2f us to the mean\n",
      Mean(total) / 1000, Quantile(total, 0.1) / 1000, Median(total) / 1000,
      Quantile(total, 0.9) / 1000, Quantile(total, 0.99) / 1000, [&] {
        // With a median of 10 us the cut is 15: a step of 14 adds nothing, while one of 25 adds
        // 15, its excess over the median and not over the cut. Dividing by the number of all steps
        // gives what the slow ones add to the mean.
        const double cut = 1.5 * Median(total);
        double extra = 0;
        for (double x : total)
          if (x > cut) extra += x - Median(total);
        return extra / static_cast<double>(total.size()) / 1000;
      }());
  {
    // What the slow steps spend their extra time on: the latest start, the longest share.
    const double cut = 1.5 * Median(total);
    std::vector<double> lateStart, longShare, lateCaller;
    std::size_t index = 0;
    for (int k = 0; k <= last; ++k) {
      if (k % perRound == perRound - 1) continue;
      // total has no entry for the steps skipped above, so it needs its own index, which must
      // advance before the fast steps are passed over.
      const double x = total[index++];
      if (x <= cut) continue;
      double start = 0, share = 0;
      for (int t = 1; t < threads; ++t) {
        start = std::max(start, ns(at(t, k, M::Seen) - at(0, k, M::Posted)));
        share = std::max(share, ns(at(t, k, M::SumsDone) - at(t, k, M::Seen)));
      }
      lateStart.push_back(start);
      longShare.push_back(share);
      lateCaller.push_back(ns(at(0, k, M::SumsDone) - at(0, k, M::Posted)));
    }
    std::printf(
        "the %zu steps above 1.5 x the median: medians of their latest worker start %.2f "
        "us, longest worker share %.2f us, the caller's share %.2f us\n",
        lateStart.size(), Median(lateStart) / 1000, Median(longShare) / 1000,
        Median(lateCaller) / 1000);
  }
  std::printf("\nmedians in us after the post (the caller's post at 0):\n");
  std::printf("%8s %6s %8s %8s %8s %8s %10s %9s %8s\n", "thread", "pairs", "starts", "rows", "sums",
              "waited", "ns/pair", "last sum", "idle");
  for (int t = 0; t < threads; ++t)
    std::printf("%8s %6d %8.2f %8.2f %8.2f %8.2f %10.0f %8.0f%% %8.2f\n",
                t == 0 ? "caller" : std::to_string(t).c_str(), pairs[t], Median(seen[t]) / 1000,
                Median(rows[t]) / 1000, Median(sums[t]) / 1000, Median(waited[t]) / 1000,
                Median(rowTime[t]) / pairs[t],
                t == 0 ? 0.0 : 100.0 * lastCount[t] / static_cast<double>(total.size()),
                Median(idle[t]) / 1000);
  std::printf(
      "the caller: its rows done at %.2f us, the taons whose sums are in advanced by "
      "%.2f, its last sums done at %.2f\n",
      Median(rows[0]) / 1000, Median(advancing) / 1000, Median(sums[0]) / 1000);
  std::printf(
      "the caller has every sum in and every taon advanced at %.2f us (the last worker's "
      "sums done at %.2f)\n",
      Median(collect) / 1000, Median(lastSum) / 1000);
  std::printf("the latest share ends %.2f us after the mean of the shares' ends (median)\n",
              Median(spread) / 1000);
  std::printf(
      "\nthe caller's serial part, us: state kept %.2f, setup and post %.2f | then to the "
      "flags tested %.2f, commit and destruction %.2f | between steps %.2f\n",
      Median(copy) / 1000, Median(setup) / 1000, Median(integrate) / 1000, Median(finish) / 1000,
      Median(gap) / 1000);
  // Medians of the parts are added here, so they need not sum exactly to the median of the whole.
  std::printf("a step, us: before the post %.2f + the post to every sum %.2f + after %.2f = %.2f\n",
              Median(before) / 1000, Median(collect) / 1000,
              (Median(integrate) + Median(finish)) / 1000, Median(total) / 1000);

  // CPU time per step summed over the threads.
  double rowCpu = 0, sumCpu = 0, waitCpu = 0, idleCpu = 0, startCpu = 0;
  for (int t = 0; t < threads; ++t) {
    rowCpu += Median(rowTime[t]);
    sumCpu += Median(sumTime[t]);
    waitCpu += Median(waited[t]);
    // idle runs to the next Seen and so already contains the crossing from post to Seen; the two
    // are not to be added.
    if (t > 0) idleCpu += Median(idle[t]), startCpu += Median(seen[t]);
  }
  std::printf(
      "\nCPU us a step over the %d threads: rows %.2f, sums %.2f (of them waiting for "
      "others' term lines %.2f), the caller waiting for the workers' sums %.2f, workers "
      "from their sums to the next step seen %.2f (of which the post's crossing %.2f)\n",
      threads, rowCpu / 1000, sumCpu / 1000, waitCpu / 1000,
      (Median(collect) - Median(sums[0])) / 1000, idleCpu / 1000, startCpu / 1000);
  return 0;
}
