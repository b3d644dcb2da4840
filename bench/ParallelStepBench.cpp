// Steps per second of the parallel step on 1, 2, 4 and 8 threads against the serial fast path,
// on 2 to 20 present taons of the cluster: where the pool starts to pay, and what it gains on 20.
// Also the same with the workers' short wait for the next step turned off.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/Law.h"
#include "core/ParallelStep.h"
#include "figures/Scenes.h"

namespace {

// Median of a few timed runs of about `seconds` each.
double StepsPerSecond(int taons, int threads, double seconds, bool asShipped = false) {
  SetStepThreads(threads);
  SetParallelMinTaons(asShipped ? DefaultParallelMinTaons : 2);
  SetStepBackOff(asShipped);
  double best[5];
  for (double& rate : best) {
    SimState s;
    BuildCluster(s);
    for (int i = taons + 1; i <= MaxTaons; ++i) s.Present[i] = 0;
    for (int k = 0; k < 50; ++k) RunStep(s);  // the pool made, the caches warm
    long long steps = 0;
    const auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    while (elapsed < seconds) {
      for (int k = 0; k < 50; ++k) RunStep(s);
      steps += 50;
      elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    rate = static_cast<double>(steps) / elapsed;
  }
  std::sort(best, best + 5);
  return best[2];
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.1;
  const int counts[] = {1, 2, 4, 8};
  std::printf("cores: %u\n", std::thread::hardware_concurrency());
  std::printf(
      "steps/s by present taons and StepThreads (1: the serial fast path); taken from 2\n"
      "taons on here, without back-off, a step uses a thread per 20 pairs, at least 2,\n"
      "at most the setting\n");
  std::printf("%6s %10s %10s %10s %10s   %s\n", "taons", "1", "2", "4", "8", "best/serial");
  double at20[4] = {};
  const int fromTaons = argc > 2 ? std::atoi(argv[2]) : 2;  // 20: the 20-taon figures alone
  for (int taons = std::clamp(fromTaons, 2, MaxTaons); taons <= MaxTaons; ++taons) {
    double rates[4];
    int best = 0;
    for (int k = 0; k < 4; ++k) {
      rates[k] = StepsPerSecond(taons, counts[k], seconds);
      if (rates[k] > rates[best]) best = k;
    }
    std::printf("%6d %10.0f %10.0f %10.0f %10.0f   %.2f (%d threads)\n", taons, rates[0], rates[1],
                rates[2], rates[3], rates[best] / rates[0], counts[best]);
    if (taons == MaxTaons)
      for (int k = 0; k < 4; ++k) at20[k] = rates[k];
  }
  std::printf("\n20 taons: serial %.0f steps/s\n", at20[0]);
  for (int k = 1; k < 4; ++k)
    std::printf("20 taons, %d threads: %.0f steps/s, %.2f x serial%s\n", counts[k], at20[k],
                at20[k] / at20[0], counts[k] == 4 ? " (aim >= 3)" : "");

  SetStepSpinMicroseconds(0);
  const double noSpin = StepsPerSecond(MaxTaons, 4, seconds);
  SetStepSpinMicroseconds(DefaultStepSpinMicroseconds);
  std::printf(
      "20 taons, 4 threads, workers sleep at once: %.0f steps/s; the short wait gains %.2f x\n",
      noSpin, at20[2] / noSpin);
  std::printf("default: %d threads from %d present taons\n", DefaultStepThreads(),
              DefaultParallelMinTaons);
  // As shipped: the default threads, the serial path below the minimum, and the back-off that
  // runs serially while the cores are busy elsewhere.
  const double shipped = StepsPerSecond(MaxTaons, DefaultStepThreads(), seconds, true);
  const double shippedSerial = StepsPerSecond(MaxTaons, 1, seconds, true);
  std::printf("as shipped, 20 taons: %.0f steps/s, %.2f x serial (%.0f)\n", shipped,
              shipped / shippedSerial, shippedSerial);
  return 0;
}
