// The most a step on THREADS threads can gain on this machine, measured rather than added up,
// in turns with the serial step and the parallel step:
// - the step's work shared with nothing crossing between the threads but what any shared step
//   hands over (the positions at its start, a line from each thread at its end);
// - the same with the step's own row kernel and deal: every term through its line and every
//   sum in the serial order, as bit-identical sums need them.
// What the parallel step lacks of the second, its hand-overs between the threads lose; what the
// bounds lack of THREADS x serial, the machine takes: cores that run at unequal and changing
// speeds, and a host that takes a core away in mid-step (a shared step waits for the slowest of
// its threads, the serial one only for its own).
//
// bench_step_bound [SECONDS A ROUND] [ROUNDS] [THREADS]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "core/FpFlags.h"
#include "core/Law.h"
#include "core/PairTerm.h"
#include "core/ParallelStep.h"
#include "core/ParallelStepRows.h"
#include "core/StepAdvance.h"
#include "figures/Scenes.h"

namespace {

using bench::Median;

using Clock = std::chrono::steady_clock;

// A taon's position, stamped with the step it is for: the post and the data in one line.
struct alignas(64) PositionLine {
  Extended x, y, z;
  std::atomic<std::uint64_t> step{0};
};
// What a thread hands back as it ends its share of a step: one line, stamped.
struct alignas(64) DoneLine {
  std::atomic<std::uint64_t> step{0};
};

struct Pair {
  int a, b;  // present indices, a before b
};

// What the two bounds' steps have alike: the workers, the line each hands back, the state each
// advances its taons into (so that the step's state and work stay as they are), and the step's
// own bookkeeping around the work.
class Team {
 public:
  // Whether a step raised a failing flag: the work would not be the step's.
  bool failed() const { return failed_; }

 protected:
  Team(const SimState& s, int threads)
      : threads_(threads),
        done_(static_cast<std::size_t>(threads)),
        scratch_(static_cast<std::size_t>(threads), s) {}
  ~Team() { Stop(); }

  // Workers 1 to threads-1, each running work(thread) until Stop.
  template <class Work>
  void Start(Work work) {
    for (int t = 1; t < threads_; ++t)
      team_.emplace_back([this, work, t] {
        AdoptFpControl(ReadFpControl());
        work(t);
      });
  }
  // Called by the derived class's destructor first, as the workers use its members.
  void Stop() {
    quit_.store(true);
    for (std::thread& t : team_) t.join();
    team_.clear();
  }
  bool Stopping() const { return quit_.load(std::memory_order_relaxed); }

  // The state kept for a replay and the flags cleared, as the step does before its work.
  void Begin(const SimState& s) {
    const TaonTable before = s;
    asm volatile("" : : "r"(&before) : "memory");  // the copy is made, as the step makes it
    ClearFpFlags();
  }
  void Done(int thread, std::uint64_t step) {
    done_[static_cast<std::size_t>(thread)].step.store(step, std::memory_order_release);
  }
  // The others' lines awaited, the flags tested and the positions committed, as the step ends.
  void End(std::uint64_t step, const std::vector<int>& present) {
    for (int t = 1; t < threads_; ++t)
      while (done_[static_cast<std::size_t>(t)].step.load(std::memory_order_acquire) != step)
        __builtin_ia32_pause();
    failed_ |= FpFailed();
    for (int i : present) CommitPosition(scratch_[0], i);
  }
  SimState& Mine(int thread) { return scratch_[static_cast<std::size_t>(thread)]; }

  const int threads_;

 private:
  std::vector<DoneLine> done_;
  std::vector<SimState> scratch_;
  std::atomic<bool> quit_{false};
  bool failed_ = false;
  std::vector<std::thread> team_;
};

// The step with its pairs split among the threads in contiguous ranges (the caller's first),
// each thread summing its terms into sums of its own; only positions and one line a thread
// cross. The sums are not the step's (each thread has only its own terms): the work is.
class SharedWork : public Team {
 public:
  SharedWork(const SimState& s, int threads, int callerPairs) : Team(s, threads) {
    for (int i = 1; i <= s.TaonCount; ++i)
      if (s.Present[i]) present_.push_back(i);
    const int n = static_cast<int>(present_.size());
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b) pairs_.push_back({a, b});
    const int total = static_cast<int>(pairs_.size());
    callerPairs = std::clamp(callerPairs, 0, total);
    from_.push_back(0);
    from_.push_back(callerPairs);
    for (int t = 1; t < threads; ++t)
      from_.push_back(callerPairs + (total - callerPairs) * t / (threads - 1));
    for (int a = 0; a < n; ++a) {
      ab_[a][0] = s.A[present_[a]];
      ab_[a][1] = s.B[present_[a]];
    }
    Start([this](int t) { Work(t); });
  }
  ~SharedWork() { Stop(); }

  // One step on `s`: the state kept for a replay, the flags cleared, the positions posted, the
  // caller's pairs, its share of the taons advanced and their motion committed (each thread
  // advances a share, into a state of its own, so that `s` and the work stay as they are), the
  // others' lines awaited, the flags tested, the positions committed.
  void Step(const SimState& s) {
    Begin(s);
    const std::uint64_t step = ++step_;
    for (std::size_t a = 0; a < present_.size(); ++a) {
      const int i = present_[a];
      PositionLine& p = positions_[a];
      p.x = s.X[i];
      p.y = s.Y[i];
      p.z = s.Z[i];
      p.step.store(step, std::memory_order_release);
    }
    Extended f[MaxTaons][3] = {};
    Terms(0, f);
    Advance(0, f);
    End(step, present_);
  }

 private:
  void Terms(int thread, Extended (&f)[MaxTaons][3]) {
    PairEnd ends[MaxTaons];
    for (std::size_t a = 0; a < present_.size(); ++a) {
      const PositionLine& p = positions_[a];
      ends[a] = {p.x, p.y, p.z, ab_[a][0], ab_[a][1]};
    }
    // Along a row as the serial kernel goes: the first taon's sums in registers.
    const int first = from_[static_cast<std::size_t>(thread)];
    const int end = from_[static_cast<std::size_t>(thread) + 1];
    for (int k = first; k < end;) {
      const int a = pairs_[static_cast<std::size_t>(k)].a;
      Extended sx = f[a][0], sy = f[a][1], sz = f[a][2];
      for (; k < end && pairs_[static_cast<std::size_t>(k)].a == a; ++k) {
        const int b = pairs_[static_cast<std::size_t>(k)].b;
        Extended onA[3], onB[3];
        PairTerms(ends[a], ends[b], onA, onB);
        sx = sx - onA[0];
        sy = sy - onA[1];
        sz = sz - onA[2];
        f[b][0] = f[b][0] + onB[0];
        f[b][1] = f[b][1] + onB[1];
        f[b][2] = f[b][2] + onB[2];
      }
      f[a][0] = sx;
      f[a][1] = sy;
      f[a][2] = sz;
    }
  }

  // The thread's share of the taons advanced by its sums.
  void Advance(int thread, const Extended (&f)[MaxTaons][3]) {
    SimState& mine = Mine(thread);
    const int n = static_cast<int>(present_.size());
    for (int a = n * thread / threads_; a < n * (thread + 1) / threads_; ++a) {
      AdvanceTaon(mine, present_[static_cast<std::size_t>(a)], f[a][0], f[a][1], f[a][2]);
      CommitMotion(mine, present_[static_cast<std::size_t>(a)]);
    }
  }

  void Work(int thread) {
    std::uint64_t seen = 0;
    const int n = static_cast<int>(present_.size());
    while (!Stopping()) {
      // The step's positions, every line looked at in turn: they cross together.
      const std::uint64_t step = positions_[0].step.load(std::memory_order_acquire);
      if (step == seen) {
        __builtin_ia32_pause();
        continue;
      }
      for (int a = 1; a < n; ++a)
        while (positions_[a].step.load(std::memory_order_acquire) != step) __builtin_ia32_pause();
      seen = step;
      Extended f[MaxTaons][3] = {};
      Terms(thread, f);
      Advance(thread, f);
      Done(thread, step);
    }
  }

  std::vector<int> present_;
  std::vector<Pair> pairs_;
  std::vector<int> from_;  // the first pair of each thread, and the end
  Extended ab_[MaxTaons][2];
  PositionLine positions_[MaxTaons];
  std::uint64_t step_ = 0;
};

// The same with the step's own row kernel (RunRows, SumLast) and the pool's deal: every term
// through its line and every sum in the serial order, as bit-identical sums need them. But each
// thread has a job of its own, and the lines of other threads' rows there are stamped by itself,
// not waited for: nothing crosses but the post, the positions (written as the commit writes
// them) and a line a thread.
class LaidOutWork : public Team {
 public:
  LaidOutWork(const SimState& s, int threads) : Team(s, threads), positions_(s) {
    for (int i = 1; i <= s.TaonCount; ++i)
      if (s.Present[i]) present_.push_back(i);
    for (int t = 0; t < threads; ++t) {
      jobs_.push_back(std::make_unique<StepJob>());
      StepJob& job = *jobs_.back();
      job.s = &positions_;
      job.control = ReadFpControl();
      for (int i = 1; i <= s.TaonCount; ++i)
        if (s.Present[i]) job.present[job.taons++] = i;
      DealRows(job, threads);
      foreign_.emplace_back();
      for (int k = 0; k < job.rowCount[t]; ++k)
        for (int b = 0; b < job.rows[t][k]; ++b)
          if (job.owner[b] != t) foreign_.back().push_back(&job.onSecond[b][job.rows[t][k]].step);
    }
    Start([this](int t) { Work(t); });
  }
  ~LaidOutWork() { Stop(); }

  // As SharedWork::Step, with the positions written where the rows read them, as the commit
  // writes them.
  void Step(const SimState& s) {
    Begin(s);
    for (int i : present_) {
      CopyExtended(positions_.X[i], s.X[i]);
      CopyExtended(positions_.Y[i], s.Y[i]);
      CopyExtended(positions_.Z[i], s.Z[i]);
    }
    const std::uint64_t step = ++step_;
    post_.store(step, std::memory_order_release);
    Run(0, step);
    End(step, present_);
  }

 private:
  void Run(int thread, std::uint64_t step) {
    StepJob& job = *jobs_[static_cast<std::size_t>(thread)];
    for (std::atomic<std::uint64_t>* stamp : foreign_[static_cast<std::size_t>(thread)])
      stamp->store(step, std::memory_order_relaxed);
    RunRows(job, job.rows[thread], job.rowCount[thread], step);
    SumLast(job, job.rows[thread], job.rowCount[thread], step);
    // Its own taons advanced, into a state of its own.
    SimState& mine = Mine(thread);
    for (int k = 0; k < job.rowCount[thread]; ++k) AdvanceBySums(job, mine, job.rows[thread][k]);
    for (int k = 0; k < job.rowCount[thread]; ++k)
      CommitMotion(mine, job.present[job.rows[thread][k]]);
  }

  void Work(int thread) {
    std::uint64_t seen = 0;
    while (!Stopping()) {
      const std::uint64_t step = post_.load(std::memory_order_acquire);
      if (step == seen) {
        __builtin_ia32_pause();
        continue;
      }
      seen = step;
      Run(thread, step);
      Done(thread, step);
    }
  }

  SimState positions_;  // what the threads read the positions from
  std::vector<int> present_;
  std::vector<std::unique_ptr<StepJob>> jobs_;
  std::vector<std::vector<std::atomic<std::uint64_t>*>> foreign_;
  alignas(64) std::atomic<std::uint64_t> post_{0};
  std::uint64_t step_ = 0;
};

struct Round {
  double perStep = 0;     // mean seconds a step
  double medianStep = 0;  // median seconds a step
};

// Steps for about `seconds`, each timed.
template <class StepFn>
Round Time(StepFn step, double seconds) {
  for (int k = 0; k < 20; ++k) step();  // threads made, caches warm
  std::vector<double> each;
  each.reserve(200000);
  const auto start = Clock::now();
  auto last = start;
  double elapsed = 0;
  while (elapsed < seconds) {
    step();
    const auto now = Clock::now();
    each.push_back(std::chrono::duration<double>(now - last).count());
    last = now;
    elapsed = std::chrono::duration<double>(now - start).count();
  }
  return {elapsed / static_cast<double>(each.size()), Median(each)};
}

// The serial step on `threads` threads at once, each on its own copy of `start` for about
// `seconds`: each thread's mean step, slowest first. A shared step goes at the pace of its
// slowest core; these say what the cores are worth when all are busy.
std::vector<double> AtOnce(const SimState& start, int threads, double seconds) {
  std::vector<double> each(static_cast<std::size_t>(threads));
  std::atomic<int> ready{0};
  std::vector<std::thread> team;
  for (int t = 0; t < threads; ++t)
    team.emplace_back([&, t] {
      SimState mine = start;
      ready.fetch_add(1);
      while (ready.load() < threads) __builtin_ia32_pause();
      each[static_cast<std::size_t>(t)] = Time([&] { RunStep(mine); }, seconds).perStep;
    });
  for (std::thread& t : team) t.join();
  std::sort(each.begin(), each.end(), std::greater<>());
  return each;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.05;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
  const int threads = argc > 3 ? std::clamp(std::atoi(argv[3]), 2, 8) : 4;

  SimState start;
  BuildCluster(start);
  int n = 0;
  for (int i = 1; i <= start.TaonCount; ++i) n += start.Present[i] != 0;
  const int pairs = n * (n - 1) / 2;
  // The caller's share: as large as the others', and smaller by what it does alone (the state
  // kept, the post, the commit); the bound is the better of the two.
  const int equal = pairs / threads, smaller = pairs / threads - 8;

  std::printf(
      "cores: %u; %d taons, %d pairs on %d threads; %d rounds of %.3f s a setting, in "
      "turns\n",
      std::thread::hardware_concurrency(), n, pairs, threads, rounds, seconds);
  std::vector<double> serialRate, boundRatio, boundMedianRatio, stepRatio, stepMedianRatio, ofBound,
      serialMedian, boundTail, serialTail, laidRatio, ofLaid, laidMedianRatio, slowestAtOnce,
      meanAtOnce;
  bool failed = false;
  for (int r = 0; r < rounds; ++r) {
    SetStepBackOff(false);
    SetParallelMinTaons(2);
    SetStepThreads(1);
    SimState a = start;
    const Round serial = Time([&] { RunStep(a); }, seconds);

    Round bound{1e9, 1e9};
    for (const int callerPairs : {equal, smaller}) {
      SharedWork work(start, threads, callerPairs);
      const Round b = Time([&] { work.Step(start); }, seconds);
      failed |= work.failed();
      if (b.perStep < bound.perStep) bound = b;
    }

    Round laid;
    {
      LaidOutWork work(start, threads);
      laid = Time([&] { work.Step(start); }, seconds);
      failed |= work.failed();
    }

    const std::vector<double> atOnce = AtOnce(start, threads, seconds);
    double sum = 0;
    for (double t : atOnce) sum += t;
    slowestAtOnce.push_back(atOnce.front() / serial.perStep);
    meanAtOnce.push_back(sum / threads / serial.perStep);

    SetStepThreads(threads);
    SimState c = start;
    const Round shared = Time([&] { RunStep(c); }, seconds);
    SetStepThreads(1);

    serialRate.push_back(1 / serial.perStep);
    serialMedian.push_back(serial.medianStep);
    boundRatio.push_back(serial.perStep / bound.perStep);
    boundMedianRatio.push_back(serial.medianStep / bound.medianStep);
    stepRatio.push_back(serial.perStep / shared.perStep);
    stepMedianRatio.push_back(serial.medianStep / shared.medianStep);
    ofBound.push_back(bound.perStep / shared.perStep);
    boundTail.push_back(bound.perStep / bound.medianStep);
    laidRatio.push_back(serial.perStep / laid.perStep);
    laidMedianRatio.push_back(serial.medianStep / laid.medianStep);
    ofLaid.push_back(laid.perStep / shared.perStep);
    serialTail.push_back(serial.perStep / serial.medianStep);
  }
  const auto [lowBound, highBound] = std::minmax_element(boundRatio.begin(), boundRatio.end());
  std::printf("serial step: %.0f steps/s (median of the rounds), its median step %.2f us\n",
              Median(serialRate), Median(serialMedian) * 1e6);
  std::printf(
      "the bound, the step's work shared with only the positions and a line a thread crossing:\n"
      "  %.2f x serial (median of the rounds' ratios; the rounds from %.2f to %.2f)\n"
      "  %.2f x serial by the median step: the slow steps (the host took a core, or slowed one)\n"
      "  add %.0f%% to its mean step, %.0f%% to the serial one's\n",
      Median(boundRatio), *lowBound, *highBound, Median(boundMedianRatio),
      100 * (Median(boundTail) - 1), 100 * (Median(serialTail) - 1));
  std::printf(
      "the bound of the bit-identical sums, the same with the step's row kernel and deal (every "
      "term through\n  its line, every sum in the serial order): %.2f x serial (%.2f by the "
      "median step)\n",
      Median(laidRatio), Median(laidMedianRatio));
  std::printf(
      "the parallel step on %d threads: %.2f x serial (%.2f by the median step), %.2f of "
      "the first bound, %.2f of the second%s\n",
      threads, Median(stepRatio), Median(stepMedianRatio), Median(ofBound), Median(ofLaid),
      threads == 4 ? " (aim on 4 threads: >= 3.0 x)" : "");
  std::printf(
      "the serial step on %d threads at once, each on its own copy: the slowest thread's step "
      "%.2f x the step\n  alone, their mean %.2f x (a shared step goes at its slowest core's "
      "pace)\n",
      threads, Median(slowestAtOnce), Median(meanAtOnce));
  std::printf(
      "rounds (serial steps/s: the bounds x, the step x; the slowest serial step at once x):");
  for (int r = 0; r < rounds; ++r)
    std::printf("%s %.0f: %.2f %.2f %.2f; %.2f", r % 3 == 0 ? "\n " : " |", serialRate[r],
                boundRatio[r], laidRatio[r], stepRatio[r], slowestAtOnce[r]);
  std::printf("\n");
  if (failed) {
    std::printf("a shared step raised a failing flag: its work is not the step's\n");
    return 1;
  }
  return 0;
}
