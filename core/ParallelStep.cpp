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
// OnFirst[i][j] is subtracted from taon i's sum (i before j), OnSecond[j][i] added to j's.
struct StepJob {
  const SimState* s = nullptr;
  FpControl control;
  int pairCount = 0;
  int chunks = 0;
  std::uint8_t first[MaxTaons * (MaxTaons - 1) / 2];
  std::uint8_t second[MaxTaons * (MaxTaons - 1) / 2];
  Extended terms[MaxTaons + 1][MaxTaons + 1][3];
};

// The serial fast path's pair evaluation, operation for operation.
void RunPairs(StepJob& job, int chunk) {
  const int begin = job.pairCount * chunk / job.chunks;
  const int end = job.pairCount * (chunk + 1) / job.chunks;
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
    Extended* onI = job.terms[i][j];
    Extended* onJ = job.terms[j][i];
    onI[0] = ej * ((qx * aj) * bj);
    onI[1] = ej * ((qy * aj) * bj);
    onI[2] = ej * ((qz * aj) * bj);
    onJ[0] = ei * ((qx * ai) * bi);
    onJ[1] = ei * ((qy * ai) * bi);
    onJ[2] = ei * ((qz * ai) * bi);
  }
}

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
    for (int k = 1; k <= workers; ++k)
      workers_.emplace_back([this, k, start] { Work(k, start); });
  }

  // Runs chunk 0 here and the others on the workers; returns the flags they raised.
  int Run() {
    pending_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
    raised_.store(0, std::memory_order_relaxed);
    bool wake;
    {
      std::lock_guard lock(m_);
      generation_.fetch_add(1, std::memory_order_release);
      wake = sleepers_ > 0;
    }
    if (wake) cv_.notify_all();
    RunPairs(job, 0);
    for (int spins = 0; pending_.load(std::memory_order_acquire) > 0; ++spins) {
      // A worker the system took off its core must not be waited for with a busy core.
      if (spins < 20000)
        Pause();
      else
        std::this_thread::yield();
    }
    return raised_.load(std::memory_order_relaxed);
  }

 private:
  void Work(int chunk, unsigned seen) {
    for (;;) {
      const auto spinEnd = std::chrono::steady_clock::now() +
                           std::chrono::microseconds(spinMicroseconds.load(std::memory_order_relaxed));
      for (int k = 0; generation_.load(std::memory_order_acquire) == seen; ++k) {
        Pause();
        if ((k & 63) == 63 && std::chrono::steady_clock::now() >= spinEnd) break;
      }
      if (generation_.load(std::memory_order_acquire) == seen) {
        std::unique_lock lock(m_);
        ++sleepers_;
        cv_.wait(lock, [&] { return generation_.load(std::memory_order_acquire) != seen; });
        --sleepers_;
      }
      if (quit_.load(std::memory_order_acquire)) return;
      seen = generation_.load(std::memory_order_acquire);
      if (chunk < job.chunks) {
        AdoptFpControl(job.control);
        std::feclearexcept(FE_ALL_EXCEPT);
        RunPairs(job, chunk);
        asm volatile("" : : : "memory");
        const int raised = std::fetestexcept(FailFlags);
        if (raised != 0) raised_.fetch_or(raised, std::memory_order_relaxed);
      }
      pending_.fetch_sub(1, std::memory_order_release);
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::thread> workers_;
  std::atomic<unsigned> generation_{0};
  std::atomic<int> pending_{0};
  std::atomic<int> raised_{0};
  int sleepers_ = 0;   // guarded by m_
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
  pool.Resize(threads - 1);

  StepJob& job = pool.job;
  job.s = &s;
  job.control = ReadFpControl();
  job.pairCount = 0;
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      job.first[job.pairCount] = static_cast<std::uint8_t>(present[a]);
      job.second[job.pairCount] = static_cast<std::uint8_t>(present[b]);
      ++job.pairCount;
    }
  job.chunks = std::min(threads, job.pairCount);
  const int raised = pool.Run();

  // Each taon's terms in ascending partner order: added from earlier partners, subtracted from
  // later ones, exactly as the serial rows produce them.
  for (int i = 1; i <= s.TaonCount && i <= MaxTaons; ++i) fx[i] = fy[i] = fz[i] = 0;
  for (int a = 0; a < n; ++a) {
    const int i = present[a];
    Extended sx = 0, sy = 0, sz = 0;
    for (int b = 0; b < a; ++b) {
      const Extended* t = job.terms[i][present[b]];
      sx = sx + t[0];
      sy = sy + t[1];
      sz = sz + t[2];
    }
    for (int b = a + 1; b < n; ++b) {
      const Extended* t = job.terms[i][present[b]];
      sx = sx - t[0];
      sy = sy - t[1];
      sz = sz - t[2];
    }
    fx[i] = sx;
    fy[i] = sy;
    fz[i] = sz;
  }
  if (raised != 0) std::feraiseexcept(raised);
  return true;
}
