#include "core/ParallelStep.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int> wantedThreads{DefaultStepThreads()};
std::atomic<int> minTaons{DefaultParallelMinTaons};
std::atomic<int> spinMicroseconds{DefaultStepSpinMicroseconds};
std::atomic<bool> adaptive{true};

// Pairs a thread of the step is given at least (about 7 us of work): measured, fewer cost
// more in waiting than they save.
inline constexpr int PairsPerThread = 20;

inline constexpr int FailFlags = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;

// The FP environment that decides results: x87 precision and rounding, SSE rounding.
struct FpControl {
  std::uint16_t x87 = 0;
  std::uint32_t sse = 0;  // MXCSR less its flag bits
};

FpControl ReadFpControl() {
  FpControl c;
  asm volatile("fnstcw %0" : "=m"(c.x87));
  std::uint32_t csr = 0;
  asm volatile("stmxcsr %0" : "=m"(csr));
  c.sse = csr & ~0x3fu;
  return c;
}

void AdoptFpControl(const FpControl& want) {
  const FpControl have = ReadFpControl();
  if (have.x87 != want.x87) asm volatile("fldcw %0" : : "m"(want.x87));
  if (have.sse != want.sse) asm volatile("ldmxcsr %0" : : "m"(want.sse));
}

inline void Pause() { __builtin_ia32_pause(); }

// One step's work: the pairs in present order, and each pair's two terms per axis.
// For the pair (i, j), i before j, onFirst[i][j] is subtracted from taon i's sum and
// onSecond[i][j] added to j's; both in row i, so the threads of different rows write apart.
struct StepJob {
  const SimState* s = nullptr;
  FpControl control;
  std::uint8_t first[MaxTaons * (MaxTaons - 1) / 2];
  std::uint8_t second[MaxTaons * (MaxTaons - 1) / 2];
  int present[MaxTaons];  // the present taons in ascending order
  int taons = 0;          // how many
  Extended (*fx)[MaxTaons + 1] = nullptr;
  Extended (*fy)[MaxTaons + 1] = nullptr;
  Extended (*fz)[MaxTaons + 1] = nullptr;
  alignas(64) Extended onFirst[MaxTaons + 1][MaxTaons + 1][3];
  alignas(64) Extended onSecond[MaxTaons + 1][MaxTaons + 1][3];
};

// The serial fast path's pair evaluation, operation for operation.
void RunPairs(StepJob& job, int begin, int end) {
  const SimState& s = *job.s;
  for (int p = begin; p < end; ++p) {
    const int i = job.first[p], j = job.second[p];
    const Extended dx = s.X[i] - s.X[j];
    const Extended dy = s.Y[i] - s.Y[j];
    const Extended dz = s.Z[i] - s.Z[j];
    const Extended r2 = (dx * dx + dy * dy) + dz * dz;
    const Extended q = 1.0L / expl(1.5L * logl(r2));
    const Extended r = sqrtl(r2);
    const Extended ai = s.A[i], bi = s.B[i];
    const Extended aj = s.A[j], bj = s.B[j];
    const Extended ej = expl(-bj / r);
    const Extended ei = bi == bj ? ej : expl(-bi / r);
    const Extended qx = dx * q, qy = dy * q, qz = dz * q;
    Extended* onI = job.onFirst[i][j];
    Extended* onJ = job.onSecond[i][j];
    onI[0] = ej * ((qx * aj) * bj);
    onI[1] = ej * ((qy * aj) * bj);
    onI[2] = ej * ((qz * aj) * bj);
    onJ[0] = ei * ((qx * ai) * bi);
    onJ[1] = ei * ((qy * ai) * bi);
    onJ[2] = ei * ((qz * ai) * bi);
  }
}

// Taon present[a]'s sums: its terms in ascending partner order, added from earlier partners
// and subtracted from later ones, exactly as the serial rows produce them.
void RunSums(StepJob& job, int begin, int end) {
  const int n = job.taons;
  for (int a = begin; a < end; ++a) {
    const int i = job.present[a];
    Extended sx = 0, sy = 0, sz = 0;
    for (int b = 0; b < a; ++b) {
      const Extended* t = job.onSecond[job.present[b]][i];
      sx = sx + t[0];
      sy = sy + t[1];
      sz = sz + t[2];
    }
    for (int b = a + 1; b < n; ++b) {
      const Extended* t = job.onFirst[i][job.present[b]];
      sx = sx - t[0];
      sy = sy - t[1];
      sz = sz - t[2];
    }
    (*job.fx)[i] = sx;
    (*job.fy)[i] = sy;
    (*job.fz)[i] = sz;
  }
}

// Blocks of pairs are claimed from one word, generation | threads taking part | block size |
// count | next, so a worker that wakes late, or loses its core, claims nothing of a step
// already done and nobody waits for it; the claimer of a block reads the job only after
// claiming. Thread 0 is the caller; workers 1.. take part when their number is below the
// threads the step uses.
struct Claim {
  unsigned generation;
  int threads, block, count, next;
  static std::uint64_t Pack(const Claim& c) {
    return (std::uint64_t{c.generation} << 32) | (std::uint64_t(c.threads) << 24) |
           (std::uint64_t(c.block) << 16) | (std::uint64_t(c.count) << 8) | std::uint64_t(c.next);
  }
  static Claim Unpack(std::uint64_t v) {
    return {static_cast<unsigned>(v >> 32), static_cast<int>((v >> 24) & 0xff),
            static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff),
            static_cast<int>(v & 0xff)};
  }
};
static_assert(MaxTaons * (MaxTaons - 1) / 2 < 256 && MaxStepThreads < 256,
              "a claim field is a byte");

class StepPool {
 public:
  ~StepPool() { Resize(0); }

  // Only one step at a time uses the pool; a second caller runs serially.
  std::mutex use;
  StepJob job;

  int Size() {
    std::lock_guard lock(m_);
    return static_cast<int>(workers_.size());
  }

  // Caller holds `use`.
  void Resize(int workers) {
    if (static_cast<int>(workers_.size()) == workers) return;
    {
      std::lock_guard lock(m_);
      quit_.store(true, std::memory_order_release);
      generation_.fetch_add(1, std::memory_order_release);
    }
    cv_.notify_all();
    for (std::thread& t : workers_) t.join();
    std::lock_guard lock(m_);
    workers_.clear();
    quit_.store(false, std::memory_order_relaxed);
    // A worker starts from the generation of now, so it cannot miss a step posted before it runs.
    const unsigned start = generation_.load(std::memory_order_relaxed);
    for (int k = 1; k <= workers; ++k) workers_.emplace_back([this, k, start] { Work(k, start); });
  }

  // Runs the job's pairs [0, count), then the sums of its n taons, here and on the workers;
  // returns the flags the workers raised. The calling thread's own flags stay in its FP state.
  int Run(int count, int n, int threads) {
    const int block = std::max(1, count / (threads * 3));
    done_.store(0, std::memory_order_relaxed);
    summed_.store(0, std::memory_order_relaxed);
    raised_.store(0, std::memory_order_relaxed);
    const unsigned generation = generation_.load(std::memory_order_relaxed) + 1;
    claim_.store(Claim::Pack({generation, threads, block, count, 0}), std::memory_order_release);
    // The lock only when a worker sleeps: it counts itself, then looks at the generation under
    // the lock, and we post, then look at the count, so one of us sees the other.
    generation_.store(generation, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0) {
      { std::lock_guard lock(m_); }
      cv_.notify_all();
    }
    int begin, end;
    while (TryClaim(claim_, generation, 0, begin, end)) {
      RunPairs(job, begin, end);
      done_.fetch_add(end - begin, std::memory_order_release);
    }
    WaitFor(done_, count);
    // Every term is there: the sums, one taon a claim, on whoever is about.
    sumClaim_.store(Claim::Pack({generation, threads, 1, n, 0}), std::memory_order_release);
    while (TryClaim(sumClaim_, generation, 0, begin, end)) {
      RunSums(job, begin, end);
      summed_.fetch_add(end - begin, std::memory_order_release);
    }
    WaitFor(summed_, n);
    return raised_.load(std::memory_order_relaxed);
  }

  // On a machine whose cores are busy elsewhere the workers lose their cores and a step waits
  // for them. Every so often a step runs on this thread alone, timed; when a step on the
  // threads takes longer than that, the next steps run serially, more of them each time it
  // happens again. Caller holds `use`.
  int backOff = 0;
  // The workers may have gone to sleep while the steps ran serially: the first step back on
  // the threads pays for waking them and is not judged.
  bool cold = true;
  int sinceAlone = 0;
  double alone = 0;  // seconds of the last step on this thread alone; 0: not known

  void RunAlone(int count) {
    RunPairs(job, 0, count);
    RunSums(job, 0, job.taons);
  }

  // One slow step proves little (a worker woke late, an event took its core for a moment):
  // the best of a few steps on the threads is held against the step alone.
  void Judge(double took) {
    if (alone <= 0) return;
    best_ = judged_ == 0 ? took : std::min(best_, took);
    if (++judged_ < JudgedSteps) return;
    judged_ = 0;
    if (best_ > 0.95 * alone) {
      backOff = penalty_;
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

  static void WaitFor(const std::atomic<int>& counter, int value) {
    for (int spins = 0; counter.load(std::memory_order_acquire) < value; ++spins) {
      // A worker the system took off its core mid-block: wait without holding a core.
      if (spins < 20000)
        Pause();
      else
        std::this_thread::yield();
    }
  }

  static bool TryClaim(std::atomic<std::uint64_t>& word, unsigned generation, int thread,
                       int& begin, int& end) {
    std::uint64_t v = word.load(std::memory_order_acquire);
    for (;;) {
      Claim c = Claim::Unpack(v);
      if (c.generation != generation || thread >= c.threads || c.next >= c.count) return false;
      end = std::min(c.count, c.next + c.block);
      const int next = c.next;
      c.next = end;
      if (word.compare_exchange_weak(v, Claim::Pack(c), std::memory_order_acquire,
                                     std::memory_order_acquire)) {
        begin = next;
        return true;
      }
    }
  }

  void Work(int thread, unsigned seen) {
    for (;;) {
      const auto spinEnd =
          std::chrono::steady_clock::now() +
          std::chrono::microseconds(spinMicroseconds.load(std::memory_order_relaxed));
      for (int k = 0; generation_.load(std::memory_order_acquire) == seen; ++k) {
        Pause();
        if ((k & 63) == 63 && std::chrono::steady_clock::now() >= spinEnd) break;
      }
      if (generation_.load(std::memory_order_acquire) == seen) {
        std::unique_lock lock(m_);
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        cv_.wait(lock, [&] { return generation_.load(std::memory_order_seq_cst) != seen; });
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
      }
      // The generation first: a quit posted after the look at quit_ would otherwise be taken
      // for a step, and the worker would wait for a step after it that never comes.
      seen = generation_.load(std::memory_order_acquire);
      if (quit_.load(std::memory_order_acquire)) return;
      int begin, end;
      bool first = true;
      auto start = [&] {
        if (!first) return;
        AdoptFpControl(job.control);
        std::feclearexcept(FE_ALL_EXCEPT);
        first = false;
      };
      // Flags are published before the count that lets the caller go on.
      auto publishFlags = [&] {
        asm volatile("" : : : "memory");
        const int raised = std::fetestexcept(FailFlags);
        if (raised != 0) raised_.fetch_or(raised, std::memory_order_relaxed);
      };
      while (TryClaim(claim_, seen, thread, begin, end)) {
        start();
        RunPairs(job, begin, end);
        publishFlags();
        done_.fetch_add(end - begin, std::memory_order_release);
      }
      // The sums open once every term is in; a step that went on without us is left alone.
      const Claim pairs = Claim::Unpack(claim_.load(std::memory_order_acquire));
      if (pairs.generation != seen || thread >= pairs.threads) continue;
      for (int k = 0; Claim::Unpack(sumClaim_.load(std::memory_order_acquire)).generation != seen;
           ++k) {
        if (generation_.load(std::memory_order_acquire) != seen || (k > 20000)) break;
        Pause();
      }
      while (TryClaim(sumClaim_, seen, thread, begin, end)) {
        start();
        RunSums(job, begin, end);
        publishFlags();
        summed_.fetch_add(end - begin, std::memory_order_release);
      }
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::thread> workers_;
  // Apart, so claims and counts do not disturb the line the idle workers watch.
  alignas(64) std::atomic<unsigned> generation_{0};
  alignas(64) std::atomic<std::uint64_t> claim_{0};
  alignas(64) std::atomic<std::uint64_t> sumClaim_{0};
  alignas(64) std::atomic<int> done_{0};
  std::atomic<int> summed_{0};
  std::atomic<int> raised_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<bool> quit_{false};
};

StepPool& Pool() {
  static StepPool pool;
  return pool;
}

}  // namespace

int DefaultStepThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 8u));
}

void SetStepThreads(int threads) {
  wantedThreads.store(std::clamp(threads, 1, MaxStepThreads), std::memory_order_relaxed);
}
int StepThreads() { return wantedThreads.load(std::memory_order_relaxed); }

void SetParallelMinTaons(int taons) {
  minTaons.store(std::max(taons, 2), std::memory_order_relaxed);
}
int ParallelMinTaons() { return minTaons.load(std::memory_order_relaxed); }

void SetStepSpinMicroseconds(int microseconds) {
  spinMicroseconds.store(std::max(microseconds, 0), std::memory_order_relaxed);
}

int StepPoolThreads() { return Pool().Size(); }

void SetStepBackOff(bool on) {
  adaptive.store(on, std::memory_order_relaxed);
  StepPool& pool = Pool();
  std::lock_guard use(pool.use);
  pool.backOff = 0;
  pool.alone = 0;
}

bool ParallelPairForces(const SimState& s, Extended (&fx)[MaxTaons + 1],
                        Extended (&fy)[MaxTaons + 1], Extended (&fz)[MaxTaons + 1]) {
  const int threads = StepThreads();
  if (threads < 2) return false;
  int present[MaxTaons];
  int n = 0;
  for (int i = 1; i <= s.TaonCount && i <= MaxTaons; ++i)
    if (s.Present[i]) present[n++] = i;
  if (n < ParallelMinTaons()) return false;

  StepPool& pool = Pool();
  std::unique_lock use(pool.use, std::try_to_lock);
  if (!use.owns_lock()) return false;
  if (pool.backOff > 0) {
    --pool.backOff;
    pool.cold = true;
    return false;
  }
  pool.Resize(threads - 1);

  StepJob& job = pool.job;
  job.s = &s;
  job.control = ReadFpControl();
  int pairs = 0;
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      job.first[pairs] = static_cast<std::uint8_t>(present[a]);
      job.second[pairs] = static_cast<std::uint8_t>(present[b]);
      ++pairs;
    }
  for (int i = 1; i <= s.TaonCount && i <= MaxTaons; ++i) fx[i] = fy[i] = fz[i] = 0;
  std::copy(present, present + n, job.present);
  job.taons = n;
  job.fx = &fx;
  job.fy = &fy;
  job.fz = &fz;
  // Each thread needs a share of pairs that outweighs waiting for the others.
  const int used = std::clamp(pairs / PairsPerThread, 2, threads);
  if (!adaptive.load(std::memory_order_relaxed)) {
    const int raised = pool.Run(pairs, n, used);
    if (raised != 0) std::feraiseexcept(raised);
    return true;
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  if (pool.sinceAlone++ % 32 == 0) {
    pool.RunAlone(pairs);
    pool.alone = std::chrono::duration<double>(Clock::now() - start).count();
    return true;
  }
  const int raised = pool.Run(pairs, n, used);
  if (!pool.cold) pool.Judge(std::chrono::duration<double>(Clock::now() - start).count());
  pool.cold = false;
  if (raised != 0) std::feraiseexcept(raised);
  return true;
}
