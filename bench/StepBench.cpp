// Steps per second of the fast and the literal step on 20 present taons with distinct A and B,
// and the floor: only the library calls the fast path cannot avoid for that configuration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/Law.h"
#include "core/ParallelStep.h"
#include "figures/Scenes.h"

namespace {

void Fast(benchmark::State& state) {
  SimState s;
  BuildCluster(s);
  for (auto _ : state) RunStep(s);
  benchmark::DoNotOptimize(s.X[1]);
  state.SetItemsProcessed(state.iterations());
}

void Literal(benchmark::State& state) {
  SimState s;
  BuildCluster(s);
  for (auto _ : state) RunStepLiteral(s);
  benchmark::DoNotOptimize(s.X[1]);
  state.SetItemsProcessed(state.iterations());
}

// Per unordered pair: ln and exp of the power, the root, and one exponential per distinct B.
// Kept apart from the pair kernel (core/PairTerm.h) on purpose: it is the library's share
// alone, what no arrangement of the term can avoid, so the fast path is measured against it.
struct FloorInput {
  SimState s;
  Extended r2[MaxTaons + 1][MaxTaons + 1];
  FloorInput() {
    BuildCluster(s);
    for (int i = 1; i <= MaxTaons; ++i)
      for (int j = i + 1; j <= MaxTaons; ++j) {
        const Extended dx = s.X[i] - s.X[j], dy = s.Y[i] - s.Y[j], dz = s.Z[i] - s.Z[j];
        r2[i][j] = (dx * dx + dy * dy) + dz * dz;
      }
  }
  // One step's library calls.
  Extended Pass() const {
    Extended sink = 0;
    for (int i = 1; i <= MaxTaons; ++i)
      for (int j = i + 1; j <= MaxTaons; ++j) {
        const Extended x = r2[i][j];
        const Extended p = expl(1.5L * logl(x));
        const Extended r = sqrtl(x);
        sink += p + expl(-s.B[j] / r) + expl(-s.B[i] / r);
      }
    return sink;
  }
};

void Floor(benchmark::State& state) {
  const FloorInput input;
  for (auto _ : state) benchmark::DoNotOptimize(input.Pass());
  state.SetItemsProcessed(state.iterations());
}

// The fast step and the floor timed in turns, a tenth of a second each, so a machine whose
// speed drifts from second to second weighs on both alike: the median of the rounds' ratios.
double FastOverFloorInTurns(int rounds) {
  SimState s;
  BuildCluster(s);
  const FloorInput input;
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    constexpr int Steps = 2000;
    const double fast = bench::Seconds([&] {
      for (int k = 0; k < Steps; ++k) RunStep(s);
    });
    benchmark::DoNotOptimize(s.X[1]);
    const double floor = bench::Seconds([&] {
      for (int k = 0; k < Steps; ++k) benchmark::DoNotOptimize(input.Pass());
    });
    ratios.push_back(fast / floor);
  }
  return bench::Median(ratios);
}

// Keeps the median time per step of each benchmark for the ratios.
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.aggregate_name == "median")
        seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e9;
  }
};

}  // namespace

//   bench_step [benchmark's options] [SECONDS [ROUNDS]]
// SECONDS: the least time of each of the three runs of a benchmark (1); ROUNDS: the rounds of
// the fast step and the floor in turns (21).
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const double seconds = argc > 1 ? std::max(0.001, std::atof(argv[1])) : 1.0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
  const struct {
    const char* name;
    void (*function)(benchmark::State&);
  } benchmarks[] = {{"Fast", Fast}, {"Literal", Literal}, {"Floor", Floor}};
  for (const auto& b : benchmarks)
    benchmark::RegisterBenchmark(b.name, b.function)
        ->MinTime(seconds)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  // The serial fast path on one core; bench_parallel_step measures the threads.
  SetStepThreads(1);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  const double fast = collector.seconds["Fast"], literal = collector.seconds["Literal"],
               floor = collector.seconds["Floor"];
  if (fast <= 0 || literal <= 0 || floor <= 0) return 0;
  std::printf("\nsteps/s (one thread): fast %.0f  literal %.0f  floor %.0f\n", 1 / fast,
              1 / literal, 1 / floor);
  std::printf("fast/literal speed-up: %.2f (aim >= 3.5)\n", literal / fast);
  std::printf("fast time / floor time: %.3f (aim <= 1.2)\n", fast / floor);
  std::printf("fast time / floor time in turns: %.3f (median of %d rounds of 2,000 steps each)\n",
              FastOverFloorInTurns(rounds), rounds);
  return 0;
}
