/*
 * Counts the CPUs this process may run on from its affinity mask, falls back to the hardware count
 * when the mask cannot be read, and lowers the result to the tightest cgroup quota.
 */
#include "core/Cpus.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The cgroup v2 quota of this process's cgroup and its parents, in CPUs (0: none).
double QuotaCpus() {
  std::ifstream self("/proc/self/cgroup");
  std::string line, path;
  while (std::getline(self, line))
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  if (path.empty()) return 0;
  double least = 0;
  for (;;) {
    std::ifstream max("/sys/fs/cgroup" + path + "/cpu.max");
    std::string quota;
    double period = 0;
    if (max >> quota >> period && quota != "max" && period > 0) {
      const double cpus = std::stod(quota) / period;
      if (cpus > 0 && (least == 0 || cpus < least)) least = cpus;
    }
    if (path.empty() || path == "/") break;
    // Climbs to the parent: /a/b, then /a, then the empty path, whose file is read before the loop
    // ends.
    path = path.substr(0, path.find_last_of('/'));
  }
  return least;
}

}  // namespace

int UsableCpus() {
  int cpus = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
  if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
  try {
    const double quota = QuotaCpus();
    // Rounds a part of a CPU up: 150000 per 100000 is 1.5, so 2.
    if (quota > 0) cpus = std::min(cpus, static_cast<int>(std::ceil(quota)));
  } catch (const std::exception&) {
    // An unreadable quota is no quota.
  }
  return std::max(cpus, 1);
}
