// What a cache line costs to cross between two cores, against the work a thread of the parallel
// step has: the bound this machine puts on the step's gain over the serial one.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "core/Law.h"
#include "core/ParallelStep.h"
#include "core/ParallelStepPool.h"
#include "core/ParallelStepRows.h"
#include "figures/Scenes.h"

namespace {

using bench::Median;

using Clock = std::chrono::steady_clock;

void Pin(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}

// The cores the program may use, as it started (the main thread pins itself to measure).
cpu_set_t startCores;

void Unpin() { pthread_setaffinity_np(pthread_self(), sizeof(startCores), &startCores); }

struct alignas(64) Line {
  std::atomic<std::uint64_t> v{0};
  char pad[56];
};

// One way of a line handed to and fro between cores a and b: half a round trip.
double OneWayNanoseconds(int a, int b, int trips) {
  Line ping, pong;
  std::thread other([&] {
    Pin(b);
    for (std::uint64_t k = 1; k <= static_cast<std::uint64_t>(trips); ++k) {
      while (ping.v.load(std::memory_order_acquire) != k) __builtin_ia32_pause();
      pong.v.store(k, std::memory_order_release);
    }
  });
  Pin(a);
  const auto start = Clock::now();
  for (std::uint64_t k = 1; k <= static_cast<std::uint64_t>(trips); ++k) {
    ping.v.store(k, std::memory_order_release);
    while (pong.v.load(std::memory_order_acquire) != k) __builtin_ia32_pause();
  }
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  other.join();
  return ns / trips / 2;
}

// Lines written on core a, then read on core b once the last is stamped, all asked for at once
// (as the step's sums ask for their term lines): nanoseconds for the batch.
double BatchNanoseconds(int a, int b, int lines, int rounds) {
  std::vector<Line> data(static_cast<std::size_t>(lines));
  Line done, back;
  double total = 0;
  std::thread writer([&] {
    Pin(a);
    for (std::uint64_t r = 1; r <= static_cast<std::uint64_t>(rounds); ++r) {
      while (back.v.load(std::memory_order_acquire) != r - 1) __builtin_ia32_pause();
      for (Line& l : data) l.v.store(r, std::memory_order_relaxed);
      done.v.store(r, std::memory_order_release);
    }
  });
  Pin(b);
  for (std::uint64_t r = 1; r <= static_cast<std::uint64_t>(rounds); ++r) {
    while (done.v.load(std::memory_order_acquire) != r) __builtin_ia32_pause();
    const auto start = Clock::now();
    for (const Line& l : data) __builtin_prefetch(&l);
    std::uint64_t sum = 0;
    for (const Line& l : data) sum += l.v.load(std::memory_order_relaxed);
    total += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (sum != r * static_cast<std::uint64_t>(lines)) std::abort();
    back.v.store(r, std::memory_order_release);
  }
  writer.join();
  return total / rounds;
}

// What the system takes from a busy core: the stretches of more than a microsecond in which a
// thread spinning on core `core` did not run.
struct Interruptions {
  double perSecond = 0, medianUs = 0, share = 0;  // share: of the core's time
};

Interruptions Scan(int core, double seconds, double cyclesPerNs) {
  Pin(core);
  const auto gap = static_cast<std::uint64_t>(1000 * cyclesPerNs);
  const auto span = static_cast<std::uint64_t>(seconds * 1e9 * cyclesPerNs);
  std::vector<double> gaps;
  std::uint64_t lost = 0;
  const std::uint64_t start = __builtin_ia32_rdtsc();
  for (std::uint64_t last = start; last - start < span;) {
    const std::uint64_t now = __builtin_ia32_rdtsc();
    if (now - last > gap) {
      gaps.push_back(static_cast<double>(now - last) / cyclesPerNs / 1000);
      lost += now - last;
    }
    last = now;
  }
  Interruptions r;
  r.perSecond = static_cast<double>(gaps.size()) / seconds;
  r.medianUs = gaps.empty() ? 0 : Median(gaps);
  r.share = static_cast<double>(lost) / static_cast<double>(span);
  return r;
}

double CyclesPerNanosecond() {
  const auto t0 = Clock::now();
  const std::uint64_t c0 = __builtin_ia32_rdtsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::uint64_t c1 = __builtin_ia32_rdtsc();
  return static_cast<double>(c1 - c0) /
         std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// Nanoseconds of the serial step with `copies` threads each stepping its own cluster at once:
// what the cores cost one another when all are busy (a host that clocks down, shares a core's
// units between two virtual ones, or a cache).
double SerialAtOnce(const SimState& s, int copies, int steps) {
  std::vector<double> each(static_cast<std::size_t>(copies));
  std::atomic<int> ready{0};
  std::vector<std::thread> team;
  for (int c = 0; c < copies; ++c)
    team.emplace_back([&, c] {
      Unpin();
      SimState mine = s;
      ready.fetch_add(1);
      while (ready.load() < copies) __builtin_ia32_pause();
      const auto start = Clock::now();
      for (int k = 0; k < steps; ++k) RunStep(mine);
      each[static_cast<std::size_t>(c)] =
          std::chrono::duration<double, std::nano>(Clock::now() - start).count() / steps;
    });
  for (std::thread& t : team) t.join();
  return Median(each);
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::clamp(std::atoi(argv[1]), 2, 8) : 4;
  pthread_getaffinity_np(pthread_self(), sizeof(startCores), &startCores);
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  if (cores < 2) {
    std::printf("one core: nothing crosses\n");
    return 0;
  }

  // Every pair of the first cores, both ways: a virtual machine's cores are not all as near.
  std::vector<double> oneWay;
  std::vector<std::pair<int, int>> pairs;
  const int span = std::min(cores, 8);
  for (int a = 0; a < span; ++a)
    for (int b = 0; b < span; ++b)
      if (a != b) {
        oneWay.push_back(OneWayNanoseconds(a, b, 20000));
        pairs.emplace_back(a, b);
      }
  const double crossing = Median(oneWay);
  // The batches below go between a pair of cores as far apart as the median.
  std::size_t typical = 0;
  for (std::size_t k = 0; k < oneWay.size(); ++k)
    if (std::abs(oneWay[k] - crossing) < std::abs(oneWay[typical] - crossing)) typical = k;
  const auto [near, far] = pairs[typical];
  std::printf(
      "one line from core to core: median %.0f ns over %zu pairs of the first %d cores "
      "(min %.0f, max %.0f)\n",
      crossing, oneWay.size(), span, *std::min_element(oneWay.begin(), oneWay.end()),
      *std::max_element(oneWay.begin(), oneWay.end()));

  // The step of the cluster (20 taons) dealt as the pool deals it.
  SimState s;
  BuildCluster(s);
  StepJob job;
  job.taons = 0;
  for (int i = 1; i <= s.TaonCount; ++i)
    if (s.Present[i]) job.present[job.taons++] = i;
  DealRows(job, threads);
  const int n = job.taons;
  int mostTermLines = 0;  // term lines a thread's sums read from other threads
  for (int t = 0; t < threads; ++t) {
    int remote = 0;
    for (int k = 0; k < job.rowCount[t]; ++k)
      for (int b = 0; b < job.rows[t][k]; ++b) remote += job.owner[b] != t;
    mostTermLines = std::max(mostTermLines, remote);
  }
  int sumLines = 0;
  for (int a = 0; a < n; ++a) sumLines += job.owner[a] != 0;

  std::vector<double> terms, sums;
  for (int k = 0; k < 7; ++k) {
    terms.push_back(BatchNanoseconds(near, far, mostTermLines, 2000));
    sums.push_back(BatchNanoseconds(far, near, sumLines, 2000));
  }
  const double termNs = Median(terms), sumNs = Median(sums);

  // The serial step, and the pair terms and sums of the parallel layout on one thread: what the
  // threads share, costing more than the serial kernel's own (every term goes through a line).
  SetStepThreads(1);
  const int steps = 20000;
  std::vector<double> serial, alone;
  static StepPool pool;
  StepJob& layout = pool.job;
  layout.s = &s;
  layout.control = ReadFpControl();
  layout.taons = n;
  std::copy(job.present, job.present + n, layout.present);
  for (int round = 0; round < 5; ++round) {  // in turns
    SimState r = s;
    auto start = Clock::now();
    for (int k = 0; k < steps; ++k) RunStep(r);
    serial.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                     steps);
    SimState a = s;
    layout.s = &a;
    start = Clock::now();
    for (int k = 0; k < steps; ++k) pool.RunAlone(a);
    alone.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / steps);
  }
  const double serialNs = Median(serial), aloneNs = Median(alone);

  std::vector<double> oneAlone, allAtOnce;
  for (int round = 0; round < 5; ++round) {  // in turns
    oneAlone.push_back(SerialAtOnce(s, 1, 2000));
    allAtOnce.push_back(SerialAtOnce(s, threads, 2000));
  }
  const double atOnce = Median(allAtOnce) / Median(oneAlone);

  // The cores' interruptions, scanned on `threads` cores at once.
  const double perNs = CyclesPerNanosecond();
  std::vector<Interruptions> scans(static_cast<std::size_t>(threads));
  {
    std::vector<std::thread> team;
    for (int t = 0; t < threads; ++t)
      team.emplace_back(
          [&, t] { scans[static_cast<std::size_t>(t)] = Scan(t % cores, 1.0, perNs); });
    for (std::thread& t : team) t.join();
  }
  double lost = 0, perSecond = 0;
  std::vector<double> medians;
  for (const Interruptions& i : scans) {
    lost += i.share / threads;
    perSecond += i.perSecond / threads;
    medians.push_back(i.medianUs);
  }

  // A step on the threads waits for three hand-overs in a row: the post, the term lines its
  // sums need (asked for together), the sum lines the caller collects (together).
  const double chain = crossing + termNs + sumNs;
  std::printf(
      "%d taons on %d threads: %d pairs; a thread's sums read up to %d term lines of "
      "others, the caller %d sum lines\n",
      n, threads, n * (n - 1) / 2, mostTermLines, sumLines);
  std::printf(
      "  those batches between cores %d and %d: %d term lines %.0f ns, %d sum lines %.0f "
      "ns\n",
      near, far, mostTermLines, termNs, sumLines, sumNs);
  std::printf(
      "serial step: %.0f ns; the pair terms and sums as the threads lay them out, on one "
      "thread: %.0f ns (%.2f x), a share on %d threads: %.0f ns\n",
      serialNs, aloneNs, aloneNs / serialNs, threads, aloneNs / threads);
  std::printf("the hand-overs on the step's path: post %.0f + terms %.0f + sums %.0f = %.0f ns\n",
              crossing, termNs, sumNs, chain);
  std::printf(
      "bound on the gain with that work shared perfectly and nothing else done serially: "
      "%.2f x serial (aim on 4 threads: >= 3.0)\n",
      serialNs / (aloneNs / threads + chain));
  // A step on the threads stops whenever one of them is interrupted: it loses about `threads`
  // times the share a serial step loses (as long as few steps are hit).
  const double share = aloneNs / (1 + lost) / threads * atOnce + chain;
  std::printf(
      "the serial step on %d threads at once, each its own cluster: %.2f x its time alone\n"
      "interruptions of a busy core (spinning on %d cores at once, 1 s): %.0f a second, median "
      "%.1f us, %.1f%% of its time; a step on %d threads loses about %.1f%%, the serial one "
      "%.1f%%\n",
      threads, atOnce, threads, perSecond, Median(medians), 100 * lost, threads,
      100 * threads * lost, 100 * lost);
  std::printf(
      "bound with those too: %.2f x serial (a share %.0f ns on cores as busy, with the "
      "hand-overs, times %.3f)\n",
      serialNs / (share * (1 + threads * lost)), share, 1 + threads * lost);
  return 0;
}
