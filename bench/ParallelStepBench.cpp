// Steps per second of the parallel step on 1, 2, 4 and 8 threads against the serial fast path,
// on 2 to 20 present taons of the cluster: where the pool starts to pay, and what it gains on 20.
// Also the same with the workers' short wait for the next step turned off.
//
// A virtual machine's cores run at whatever the host leaves them, and that drifts within
// seconds; so the thread counts are measured in turns, in short rounds, and a ratio is the
// median of the rounds' ratios, each taken from measurements a few milliseconds apart.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "core/Law.h"
#include "core/ParallelStep.h"
#include "figures/Scenes.h"

namespace {

using bench::Median;

struct Setting {
  int threads = 1;
  bool asShipped = false;  // the default minimum of taons and the back-off
  int spinMicroseconds = DefaultStepSpinMicroseconds;
};

void Apply(const Setting& setting) {
  SetStepThreads(setting.threads);
  SetParallelMinTaons(setting.asShipped ? DefaultParallelMinTaons : 2);
  SetStepBackOff(setting.asShipped);
  SetStepSpinMicroseconds(setting.spinMicroseconds);
}

// Steps per second over about `seconds` of steps on `s`.
double Rate(SimState& s, double seconds) {
  for (int k = 0; k < 20; ++k) RunStep(s);  // the pool made or resized, the caches warm
  long long steps = 0;
  const auto start = std::chrono::steady_clock::now();
  double elapsed = 0;
  while (elapsed < seconds) {
    for (int k = 0; k < 20; ++k) RunStep(s);
    steps += 20;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return static_cast<double>(steps) / elapsed;
}

struct Figures {
  std::vector<double> rate;   // median steps/s of each setting
  std::vector<double> ratio;  // median over the rounds of its rate / the first setting's
};

// The settings in turns, `rounds` times, `seconds` each, on `taons` present taons.
Figures Measure(const std::vector<Setting>& settings, int taons, int rounds, double seconds) {
  SimState start;
  BuildCluster(start);
  for (int i = taons + 1; i <= MaxTaons; ++i) start.Present[i] = 0;
  std::vector<std::vector<double>> rates(settings.size()), ratios(settings.size());
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < settings.size(); ++k) {
      Apply(settings[k]);
      SimState s = start;
      rates[k].push_back(Rate(s, seconds));
      ratios[k].push_back(rates[k].back() / rates[0].back());
    }
  }
  Figures f;
  for (size_t k = 0; k < settings.size(); ++k) {
    f.rate.push_back(Median(rates[k]));
    f.ratio.push_back(Median(ratios[k]));
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.02;
  const int fromTaons = argc > 2 ? std::atoi(argv[2]) : 2;  // 20: the 20-taon figures alone
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 15;
  const int counts[] = {1, 2, 4, 8};
  std::vector<Setting> byThreads;
  for (int t : counts) byThreads.push_back({t});

  std::printf("cores: %u; %d rounds of %.3f s a setting, in turns\n",
              std::thread::hardware_concurrency(), rounds, seconds);
  std::printf(
      "steps/s by present taons and StepThreads (1: the serial fast path); taken from 2\n"
      "taons on here, without back-off, a step uses a thread per 20 pairs, at least 2,\n"
      "at most the setting\n");
  std::printf("%6s %10s %10s %10s %10s   %s\n", "taons", "1", "2", "4", "8", "best/serial");
  for (int taons = std::clamp(fromTaons, 2, MaxTaons); taons < MaxTaons; ++taons) {
    const Figures f = Measure(byThreads, taons, std::max(3, rounds / 5), seconds);
    const int best =
        static_cast<int>(std::max_element(f.ratio.begin(), f.ratio.end()) - f.ratio.begin());
    std::printf("%6d %10.0f %10.0f %10.0f %10.0f   %.2f (%d threads)\n", taons, f.rate[0],
                f.rate[1], f.rate[2], f.rate[3], f.ratio[best], counts[best]);
  }

  // 20 taons: every setting in the same turns, so their ratios share the machine's moments.
  std::vector<Setting> at20 = byThreads;
  at20.push_back({4, false, 0});                 // workers sleep at once
  at20.push_back({DefaultStepThreads(), true});  // as shipped
  at20.push_back({1, true});                     // as shipped, one thread
  const Figures f = Measure(at20, MaxTaons, rounds, seconds);
  int best = 0;
  for (int k = 0; k < 4; ++k)
    if (f.ratio[k] > f.ratio[best]) best = k;
  std::printf("%6d %10.0f %10.0f %10.0f %10.0f   %.2f (%d threads)\n", MaxTaons, f.rate[0],
              f.rate[1], f.rate[2], f.rate[3], f.ratio[best], counts[best]);
  std::printf("\n20 taons: serial %.0f steps/s\n", f.rate[0]);
  for (int k = 1; k < 4; ++k)
    std::printf("20 taons, %d threads: %.0f steps/s, %.2f x serial%s\n", counts[k], f.rate[k],
                f.ratio[k], counts[k] == 4 ? " (aim >= 3)" : "");
  std::printf("best: %d threads, %.2f x serial\n", counts[best], f.ratio[best]);
  std::printf(
      "20 taons, 4 threads, workers sleep at once: %.0f steps/s; the short wait gains %.2f x\n",
      f.rate[4], f.ratio[2] / f.ratio[4]);
  std::printf("default: %d threads from %d present taons\n", DefaultStepThreads(),
              DefaultParallelMinTaons);
  // As shipped: the default threads, the serial path below the minimum, and the back-off that
  // runs serially while the cores are busy elsewhere.
  std::printf("as shipped, 20 taons: %.0f steps/s, %.2f x serial (%.0f)\n", f.rate[5],
              f.ratio[5] / f.ratio[6], f.rate[6]);
  return 0;
}
