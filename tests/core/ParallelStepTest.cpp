#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "core/Errors.h"
#include "core/Law.h"
#include "core/ParallelStep.h"
#include "figures/Scenes.h"

namespace {

class ParallelStep : public testing::Test {
 protected:
  void SetUp() override { UseParallelStep(4); }
  void TearDown() override { RestoreStepSettings(); }
};

std::uint16_t X87Control() {
  std::uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void SetX87Control(std::uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }

// Steps both copies of the cluster and reports the first step where they differ.
std::string CompareRuns(SimState fast, SimState literal, int steps) {
  for (int k = 1; k <= steps; ++k) {
    RunStep(fast);
    RunStepLiteral(literal);
    const std::string difference = TableDifference(fast, literal);
    if (!difference.empty()) return "step " + std::to_string(k) + ": " + difference;
  }
  return "";
}

// The workers take the caller's precision and rounding; with their own the sums would differ.
// Under rounding down or up each pair's far end has its own geometry (PairTermsEachEnd).
TEST_F(ParallelStep, WorkersUseTheCallersFpControl) {
  const std::uint16_t saved = X87Control();
  const struct {
    const char* name;
    std::uint16_t precision;  // x87 precision control bits
    int rounding;
  } cases[] = {
      {"53-bit precision", 0x0200, FE_TONEAREST},
      {"24-bit precision", 0x0000, FE_TONEAREST},
      {"rounding toward zero", 0x0300, FE_TOWARDZERO},
      {"rounding down", 0x0300, FE_DOWNWARD},
      {"rounding up", 0x0300, FE_UPWARD},
      {"53-bit precision rounding up", 0x0200, FE_UPWARD},
  };
  SimState start;
  BuildCluster(start);
  SimState plain = start;
  for (int k = 0; k < 20; ++k) RunStepLiteral(plain);
  for (const auto& c : cases) {
    SetX87Control(static_cast<std::uint16_t>((saved & ~0x0300) | c.precision));
    std::fesetround(c.rounding);
    SimState changed = start;
    for (int k = 0; k < 20; ++k) RunStepLiteral(changed);
    const std::string difference = CompareRuns(start, start, 20);
    const bool differsFromPlain = !TableDifference(changed, plain).empty();
    std::fesetround(FE_TONEAREST);
    SetX87Control(saved);
    EXPECT_EQ(difference, "") << c.name;
    EXPECT_TRUE(differsFromPlain) << c.name << " changes nothing, so it tests nothing";
  }
}

// The failing pair is the last one, computed by the last worker, not the calling thread.
TEST_F(ParallelStep, FailureOnAWorkerIsReported) {
  const struct {
    const char* name;
    bool coincident;
    FloatError::Kind kind;
  } cases[] = {
      {"coincident last pair", true, FloatError::Kind::DivisionByZero},
      {"overflowing last pair", false, FloatError::Kind::Overflow},
  };
  for (int threads : {2, 4, 8}) {
    SetStepThreads(threads);
    for (const auto& c : cases) {
      SimState s;
      BuildCluster(s);
      if (c.coincident) {
        s.X[20] = s.XNext[20] = s.X[19];
        s.Y[20] = s.YNext[20] = s.Y[19];
        s.Z[20] = s.ZNext[20] = s.Z[19];
      } else {
        s.B[20] = -30000;
      }
      SimState literal = s;
      const SimState before = s;
      std::string fastError, literalError;
      try {
        RunStep(s);
      } catch (const FloatError& e) {
        fastError = e.what();
        EXPECT_EQ(e.kind(), c.kind) << c.name << ", " << threads << " threads";
      }
      try {
        RunStepLiteral(literal);
      } catch (const FloatError& e) {
        literalError = e.what();
      }
      EXPECT_NE(fastError, "") << c.name << ", " << threads << " threads";
      EXPECT_EQ(fastError, literalError) << c.name << ", " << threads << " threads";
      EXPECT_EQ(TableDifference(s, before), "") << c.name << ", " << threads << " threads";
    }
  }
}

// A not-a-number in the state passes the sums silently, and the step goes the literal way from
// the state as it was before, though the caller had advanced the taons as their sums came in.
TEST_F(ParallelStep, QuietNanStepsAsTheLiteralStep) {
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  for (int threads : {2, 4, 8}) {
    SetStepThreads(threads);
    for (const bool position : {false, true}) {
      SimState s;
      BuildCluster(s);
      if (position)
        s.X[1] = s.XNext[1] = nan;
      else
        s.A[20] = nan;
      EXPECT_EQ(CompareRuns(s, s, 3), "")
          << (position ? "position" : "parameter") << ", " << threads << " threads";
    }
  }
}

// With the back-off on, steps go serially, alone on the caller or on the threads, mixed; every
// one of them exact, a failure on the last pair included.
TEST_F(ParallelStep, BackOffKeepsResultsExact) {
  SetStepBackOff(true);
  SetStepThreads(8);
  SimState s;
  BuildCluster(s, 7);
  EXPECT_EQ(CompareRuns(s, s, 500), "");
  for (int k = 0; k < 40; ++k) {
    SimState bad;
    BuildCluster(bad, 8);
    bad.X[20] = bad.XNext[20] = bad.X[19];
    bad.Y[20] = bad.YNext[20] = bad.Y[19];
    bad.Z[20] = bad.ZNext[20] = bad.Z[19];
    const SimState before = bad;
    try {
      RunStep(bad);
      ADD_FAILURE() << "step " << k << " did not fail";
    } catch (const FloatError& e) {
      EXPECT_EQ(e.kind(), FloatError::Kind::DivisionByZero);
    }
    EXPECT_EQ(TableDifference(bad, before), "");
  }
  SetStepBackOff(false);
}

// Steps from several threads at once: one uses the pool, the others run serially, all exact.
TEST_F(ParallelStep, StepsFromSeveralThreadsAtOnce) {
  std::string results[4];
  std::thread runners[4];
  for (int t = 0; t < 4; ++t)
    runners[t] = std::thread([t, &results] {
      SimState s;
      BuildCluster(s, static_cast<std::uint32_t>(t + 1));
      results[t] = CompareRuns(s, s, 300);
    });
  for (std::thread& r : runners) r.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(results[t], "") << "runner " << t;
}

// Workers that sleep as soon as a step is done are woken by every next step; a wake-up lost
// between the post and a worker falling asleep would leave the step waiting for ever.
TEST_F(ParallelStep, WorkersThatSleepAtOnceAreAlwaysWoken) {
#if defined(__SANITIZE_THREAD__)
  // Under ThreadSanitizer the races show in the first steps; the long run is the plain build's.
  constexpr int Steps = 4000;
#else
  constexpr int Steps = 40000;
#endif
  SetStepSpinMicroseconds(0);
  std::atomic<bool> done{false};
  std::atomic<long> steps{0};
  // A lost wake-up stops the steps for good; a loaded machine only slows them.
  std::thread watchdog([&done, &steps] {
    long seen = -1;
    int still = 0;
    while (!done.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const long now = steps.load();
      still = now == seen ? still + 1 : 0;
      seen = now;
      if (still == 600) {
        std::fprintf(stderr, "a step waited 30 s for a worker that was never woken\n");
        std::_Exit(1);
      }
    }
  });
  const auto step = [&steps](SimState& s) {
    RunStep(s);
    steps.fetch_add(1, std::memory_order_relaxed);
  };
  for (int threads : {2, 4, 8}) {
    SetStepThreads(threads);
    SimState fast;
    BuildCluster(fast, static_cast<std::uint32_t>(threads));
    SimState literal = fast;
    // Back to back, so that a worker falls asleep just as the next step is posted.
    for (int k = 0; k < 2000; ++k) step(fast);
    for (int k = 0; k < 2000; ++k) RunStepLiteral(literal);
    EXPECT_EQ(TableDifference(fast, literal), "") << threads << " threads";
    for (int k = 0; k < Steps; ++k) step(fast);
  }
  done.store(true);
  watchdog.join();
  SetStepSpinMicroseconds(DefaultStepSpinMicroseconds);
}

// State letter of every thread of this process but the main one.
std::string OtherThreadStates() {
  std::string states;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return "?";
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || name == std::to_string(getpid())) continue;
    std::ifstream stat("/proc/self/task/" + name + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size()) states += line[paren + 2];
  }
  closedir(dir);
  return states;
}

TEST_F(ParallelStep, PoolIsMadeOnceAndSleepsWhenIdle) {
  SimState s;
  BuildCluster(s);
  for (int k = 0; k < 200; ++k) RunStep(s);
  EXPECT_EQ(StepPoolThreads(), 3);
  for (int k = 0; k < 200; ++k) RunStep(s);
  EXPECT_EQ(StepPoolThreads(), 3);
  SetStepThreads(8);
  RunStep(s);
  EXPECT_EQ(StepPoolThreads(), 7);
  // Soon after the short wait for a next step every worker sleeps (a loaded machine may take
  // a while to let each get there; a spinning worker never would).
#if defined(__SANITIZE_THREAD__)
  const std::string asleep(8, 'S');  // and ThreadSanitizer's own thread
#else
  const std::string asleep(7, 'S');
#endif
  std::string states;
  for (int k = 0; k < 200 && states != asleep; ++k) {  // up to 10 s
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    states = OtherThreadStates();
  }
  EXPECT_EQ(states, asleep);
}

}  // namespace
