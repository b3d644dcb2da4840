// Soak of taons-cli: a million steps of twenty taons, resident memory sampled while it runs.
// Under LeakSanitizer a leak makes the run's exit status non-zero.
//   cli_soak TAONS_CLI [STEPS] [ALLOWED_GROWTH_KIB]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/ConfigFile.h"
#include "core/TestSupport.h"
#include "figures/Scenes.h"
#include "soak/Rss.h"

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s TAONS_CLI [STEPS] [ALLOWED_GROWTH_KIB]\n", argv[0]);
    return 2;
  }
  const std::string steps = argc > 2 ? argv[2] : "1000000";
  const long allowed = argc > 3 ? std::atol(argv[3]) : 256;
  TempDir dir;
  SimState s;
  s.TaonCount = MaxTaons;
  BuildCluster(s);
  SaveConfiguration(s, dir.File("cluster.dao"));

  const std::string in = dir.File("cluster.dao"), out = dir.File("after.dao");
  const char* args[] = {argv[1],       "run",   in.c_str(),  "--steps",
                        steps.c_str(), "--out", out.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[1], nullptr, nullptr, const_cast<char**>(args), environ) != 0) {
    std::perror("posix_spawn");
    return 2;
  }
  // The first sample once the run is under way, the last just before it ends.
  long first = 0, last = 0, peak = 0;
  int status = 0;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    const long kib = ResidentKiB(pid);
    if (kib > 0 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500)) {
      if (first == 0) first = kib;
      last = kib;
      if (kib > peak) peak = kib;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const bool whole = ReadBytes(out).size() == ConfigRecordSize;
  std::printf(
      "cli soak: %s steps, exit %s, resident memory at start %ld KiB, at end %ld KiB, "
      "peak %ld KiB (growth allowed %ld KiB)\n",
      steps.c_str(), exited ? "0 (no leak reported)" : "FAILED", first, last, peak, allowed);
  if (!exited || !whole) return 1;
  if (first == 0) {
    std::printf("the run ended before memory could be sampled\n");
    return 1;
  }
  return last - first <= allowed ? 0 : 1;
}
