// Throughput of taons-cli batch on 64 configurations against running them one at a time
// (taons-cli run on one thread, one process after another), for several job counts.
//   bench_batch [STEPS]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "core/ConfigFile.h"
#include "figures/Scenes.h"

// Writes 64 generated configurations to a temporary directory, times one shell chain that runs
// them in turn, then times a batch command over the same files for each job count. The chain's
// time is the baseline for each speed-up. The exit status is 0 only if ok held after every timed
// command.
int main(int argc, char** argv) {
  const int files = 64;
  const long long steps = argc > 1 ? std::atoll(argv[1]) : 1000;
  // mkdtemp overwrites the six X's in place, so this must be a writable array.
  char pattern[] = "/tmp/taons-batch-bench-XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  std::string list;
  for (int k = 1; k <= files; ++k) {
    SimState s;
    BuildCluster(s, static_cast<std::uint32_t>(k));
    const std::string name = dir + "/c" + std::to_string(k) + ".dao";
    SaveConfiguration(s, name);
    list += " " + name;
  }
  const std::string cli = TAONS_CLI;
  const std::string stepText = std::to_string(steps);

  // One after another, stopping at the first that fails.
  std::string oneByOne = "true";
  // The leading "true" gives the first && a left side; each run names the same output, one.dao.
  for (int k = 1; k <= files; ++k)
    oneByOne += " && " + cli + " run " + dir + "/c" + std::to_string(k) + ".dao --steps " +
                stepText + " --threads 1 --out " + dir + "/one.dao 2>/dev/null";
  bool ok = true, all = true;
  const double alone = bench::CommandSeconds(oneByOne, ok);
  all = all && ok;
  // hardware_concurrency may return 0 when the count is unknown; the floor keeps -j at 1 or more.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  bench::Figure("%d files of 20 taons, %lld steps each; %u cores\n", files, steps, cores);
  bench::Figure("one at a time (run --threads 1): %.2f s, %.1f files/s\n", alone, files / alone);
  for (unsigned jobs : {4u, 8u, cores}) {
    const double t =
        bench::CommandSeconds(cli + " batch" + list + " --steps " + stepText + " -j " +
                                  std::to_string(jobs) + " --out-dir " + dir + "/out >/dev/null",
                              ok);
    all = all && ok;
    // If alone is 40 s and four jobs take 12.5 s, speedUp is 3.2 and the per-job figure 0.8, above
    // the 0.7 aim.
    const double speedUp = alone / t;
    bench::Figure(
        "batch -j %2u: %.2f s, %.1f files/s, %.2f x one at a time = %.2f x jobs (aim >= 0.7)\n",
        jobs, t, files / t, speedUp, speedUp / jobs);
  }
  // Removed only after the last timing, since every batch reads the same inputs.
  std::system(("rm -rf " + dir).c_str());
  return all ? 0 : 1;
}
