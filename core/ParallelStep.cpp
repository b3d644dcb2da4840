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

#include "core/FpFlags.h"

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

inline void PrefetchWrite(const void* p) {
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
}

// Cores of a virtual machine can be far apart: a cache line handed from one to another may cost
// a microsecond. So a step hands over as few lines as it can, and every line that crosses says
// itself which step it belongs to; nobody waits on a counter and then fetches the data.
//
// Each thread owns some rows of the pair triangle, over present indices: for the pair (a, b),
// a before b, the owner of row a computes the term on a (kept in its own row, subtracted from
// a's sum) and the term on b (one line, stamped, read by b's owner), then sums the taons of its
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
  // Written only when they change, so the workers' copies stay valid from step to step.
  const SimState* s = nullptr;
  FpControl control;
  int taons = 0;          // present taons
  int present[MaxTaons];  // the present taons in ascending order
  int dealtThreads = 0;   // the threads and taons the rows are dealt for
  int dealtTaons = 0;
  std::uint8_t rows[MaxStepThreads][MaxTaons];  // present indices of each thread's rows
  std::uint8_t rowCount[MaxStepThreads] = {};
  std::uint8_t owner[MaxTaons] = {};

  TermRow onFirst[MaxTaons];
  TermLine onSecond[MaxTaons][MaxTaons];
  SumLine sums[MaxTaons];
};

// Rows dealt to the threads to and fro, longest first, so each gets about as many pairs.
void DealRows(StepJob& job, int threads) {
  if (job.dealtThreads == threads && job.dealtTaons == job.taons) return;
  std::fill(job.rowCount, job.rowCount + MaxStepThreads, std::uint8_t{0});
  for (int a = 0; a < job.taons; ++a) {
    const int round = a / threads, k = a % threads;
    const int t = round % 2 == 0 ? k : threads - 1 - k;
    job.rows[t][job.rowCount[t]++] = static_cast<std::uint8_t>(a);
    job.owner[a] = static_cast<std::uint8_t>(t);
  }
  job.dealtThreads = threads;
  job.dealtTaons = job.taons;
}

inline void Pause() { __builtin_ia32_pause(); }

// Waits for a line of this step; a writer the system took off its core mid-step is waited for
// without holding a core.
inline void AwaitStep(const std::atomic<std::uint64_t>& stamp, std::uint64_t step) {
  for (int spins = 0; stamp.load(std::memory_order_acquire) != step; ++spins) {
    if (spins < 20000)
      Pause();
    else
      std::this_thread::yield();
  }
}

// One row of the pair triangle, the serial fast path's evaluation operation for operation.
void RunRow(StepJob& job, int a, std::uint64_t step) {
  const SimState& s = *job.s;
  const int n = job.taons;
  const int i = job.present[a];
  const Extended xi = s.X[i], yi = s.Y[i], zi = s.Z[i];
  const Extended ai = s.A[i], bi = s.B[i];
  Extended(*onI)[3] = job.onFirst[a].t;
  TermLine* onJ = job.onSecond[a];
  for (int b = a + 1; b < n; ++b) PrefetchWrite(&onJ[b]);
  for (int b = a + 1; b < n; ++b) {
    const int j = job.present[b];
    const Extended dx = xi - s.X[j];
    const Extended dy = yi - s.Y[j];
    const Extended dz = zi - s.Z[j];
    const Extended r2 = (dx * dx + dy * dy) + dz * dz;
    const Extended q = 1.0L / expl(1.5L * logl(r2));
    const Extended r = sqrtl(r2);
    const Extended aj = s.A[j], bj = s.B[j];
    const Extended ej = expl(-bj / r);
    const Extended ei = bi == bj ? ej : expl(-bi / r);
    const Extended qx = dx * q, qy = dy * q, qz = dz * q;
    onI[b][0] = ej * ((qx * aj) * bj);
    onI[b][1] = ej * ((qy * aj) * bj);
    onI[b][2] = ej * ((qz * aj) * bj);
    onJ[b].t[0] = ei * ((qx * ai) * bi);
    onJ[b].t[1] = ei * ((qy * ai) * bi);
    onJ[b].t[2] = ei * ((qz * ai) * bi);
    onJ[b].step.store(step, std::memory_order_release);
  }
}

// One thread's rows.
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

// The sums of the taons of one thread's rows. The last one a thread publishes follows all its
// work and carries the flags it raised; reading them waits for its FPU, so the others carry none.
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

// A step is posted as one word, its number | threads taking part, so a worker reads both at
// once: a worker that is not part of a step never looks at its job, and one that is part of it
// is waited for, so the job stays as it is until that worker is done.
inline std::uint64_t PackStep(std::uint64_t step, int threads) {
  return (step << 8) | static_cast<std::uint64_t>(threads);
}
inline std::uint64_t StepNumber(std::uint64_t word) { return word >> 8; }
inline int StepThreadsOf(std::uint64_t word) { return static_cast<int>(word & 0xff); }
static_assert(MaxStepThreads < 256, "the threads of a step fit a byte");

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
      Post(0);
    }
    cv_.notify_all();
    for (std::thread& t : workers_) t.join();
    std::lock_guard lock(m_);
    workers_.clear();
    quit_.store(false, std::memory_order_relaxed);
    // A worker starts from the step of now, so it cannot miss a step posted before it runs.
    const std::uint64_t start = StepNumber(step_.load(std::memory_order_relaxed));
    for (int k = 1; k <= workers; ++k) workers_.emplace_back([this, k, start] { Work(k, start); });
  }

  // Runs the job's pairs, then its sums, here and on threads-1 workers; returns the flags the
  // workers raised. The calling thread's own flags stay in its FP state.
  int Run(int threads) {
    DealRows(job, threads);
    // Posting does not wait for the workers' copies of the line to go; a worker asleep now is
    // woken at once.
    const std::uint64_t step = Post(threads, std::memory_order_release);
    if (sleepers_.load(std::memory_order_relaxed) > 0) Wake();
    RunRows(job, job.rows[0], job.rowCount[0], step);
    // One that went to sleep as we posted, before the sums wait for its terms: it counts
    // itself, then looks at the step under the lock, and we posted, then look at the count,
    // so one of us sees the other.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_relaxed) > 0) Wake();
    RunSums(job, job.rows[0], job.rowCount[0], step);
    // The workers are done with the positions, or nearly: take their lines back now, all at
    // once, before the step writes them one by one.
    const SimState& s = *job.s;
    for (int a = 0; a < job.taons; ++a) {
      const int i = job.present[a];
      PrefetchWrite(&s.X[i]);
      PrefetchWrite(&s.Y[i]);
      PrefetchWrite(&s.Z[i]);
    }
    int raised = 0;
    for (int a = 0; a < job.taons; ++a) {
      if (job.owner[a] == 0) continue;
      AwaitStep(job.sums[a].step, step);
      raised |= job.sums[a].flags.load(std::memory_order_relaxed);
    }
    return raised;
  }

  // The same sums on this thread alone.
  void RunAlone() {
    const std::uint64_t step = ++step0_;
    std::uint8_t all[MaxTaons];
    for (int a = 0; a < job.taons; ++a) all[a] = static_cast<std::uint8_t>(a);
    RunRows(job, all, job.taons, step);
    RunSums(job, all, job.taons, step);
  }

  // The sums of the last step, to the caller's arrays.
  void CopySums(Extended (&fx)[MaxTaons + 1], Extended (&fy)[MaxTaons + 1],
                Extended (&fz)[MaxTaons + 1]) const {
    for (int a = 0; a < job.taons; ++a) {
      const int i = job.present[a];
      const Extended* v = job.sums[a].v;
      CopyExtended(fx[i], v[0]);
      CopyExtended(fy[i], v[1]);
      CopyExtended(fz[i], v[2]);
    }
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
  // The number of the last step, posted or run alone; each step's lines carry their own.
  std::uint64_t step0_ = 0;

  // A new step for `threads` threads (0: none, as for a quit); returns its number.
  std::uint64_t Post(int threads, std::memory_order order = std::memory_order_seq_cst) {
    const std::uint64_t step = ++step0_;
    step_.store(PackStep(step, threads), order);
    return step;
  }

  void Wake() {
    { std::lock_guard lock(m_); }
    cv_.notify_all();
  }

  std::uint64_t Posted() const { return StepNumber(step_.load(std::memory_order_acquire)); }

  void Work(int thread, std::uint64_t seen) {
    for (;;) {
      const auto spinEnd =
          std::chrono::steady_clock::now() +
          std::chrono::microseconds(spinMicroseconds.load(std::memory_order_relaxed));
      for (int k = 0; Posted() == seen; ++k) {
        Pause();
        if ((k & 63) == 63 && std::chrono::steady_clock::now() >= spinEnd) break;
      }
      if (Posted() == seen) {
        std::unique_lock lock(m_);
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        cv_.wait(lock, [&] { return StepNumber(step_.load(std::memory_order_seq_cst)) != seen; });
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
      }
      // The step first: a quit posted after the look at quit_ would otherwise be taken for a
      // step, and the worker would wait for a step after it that never comes.
      const std::uint64_t word = step_.load(std::memory_order_acquire);
      seen = StepNumber(word);
      if (quit_.load(std::memory_order_acquire)) return;
      if (thread >= StepThreadsOf(word)) continue;
      AdoptFpControl(job.control);
      ClearFpFlags();
      RunRows(job, job.rows[thread], job.rowCount[thread], seen);
      RunSums(job, job.rows[thread], job.rowCount[thread], seen);
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::thread> workers_;
  alignas(64) std::atomic<std::uint64_t> step_{0};
  alignas(64) std::atomic<int> sleepers_{0};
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

  // Set only when changed, so the workers' copies of them stay valid.
  StepJob& job = pool.job;
  if (job.s != &s) job.s = &s;
  const FpControl control = ReadFpControl();
  if (job.control.x87 != control.x87 || job.control.sse != control.sse) job.control = control;
  if (job.taons != n) job.taons = n;
  if (!std::equal(present, present + n, job.present)) std::copy(present, present + n, job.present);
  for (int i = 1; i <= s.TaonCount && i <= MaxTaons; ++i)
    if (!s.Present[i]) fx[i] = fy[i] = fz[i] = 0;  // the present ones come from the sums
  const int pairs = n * (n - 1) / 2;
  // Each thread needs a share of pairs that outweighs waiting for the others.
  const int used = std::min(std::clamp(pairs / PairsPerThread, 2, threads), n);
  const auto run = [&] {
    const int raised = pool.Run(used);
    pool.CopySums(fx, fy, fz);
    if (raised != 0) std::feraiseexcept(raised);
  };
  if (!adaptive.load(std::memory_order_relaxed)) {
    run();
    return true;
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  if (pool.sinceAlone++ % 32 == 0) {
    pool.RunAlone();
    pool.CopySums(fx, fy, fz);
    pool.alone = std::chrono::duration<double>(Clock::now() - start).count();
    return true;
  }
  run();
  if (!pool.cold) pool.Judge(std::chrono::duration<double>(Clock::now() - start).count());
  pool.cold = false;
  return true;
}
