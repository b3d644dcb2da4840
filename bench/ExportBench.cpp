// Memory of a streaming trajectory export: taons-cli exports the cluster example for N steps
// (default 10^6) and the peak resident memory is printed beside the size of the CSV written.
//   bench_export TAONS_CLI [STEPS] [FOLDER]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "BenchSupport.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_export TAONS_CLI [STEPS] [FOLDER]\n");
    return 2;
  }
  const std::string cli = argv[1];
  const std::string steps = argc > 2 ? argv[2] : "1000000";
  const std::string folder = argc > 3 ? argv[3] : "/tmp";
  const std::string input = cli.substr(0, cli.find_last_of('/') + 1) + "examples/cluster.dao";
  const std::string csv = folder + "/bench-export-" + std::to_string(::getpid()) + ".csv";
  const bench::Clock::time_point start = bench::Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(cli.c_str(), cli.c_str(), "run", input.c_str(), "--steps", steps.c_str(), "--csv",
            csv.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double seconds = bench::SecondsSince(start);
  struct stat st {};
  const bool written = ::stat(csv.c_str(), &st) == 0;
  ::unlink(csv.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !written) {
    std::fprintf(stderr, "bench_export: the export of %s failed\n", input.c_str());
    return 1;
  }
  const double megabytes = static_cast<double>(st.st_size) / 1e6;
  const double residentMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  bench::Figure(
      "export of %s steps: %.0f MB of CSV in %.1f s, peak resident memory %.1f MB "
      "(%.4f%% of the file; limit 50 MB)\n",
      steps.c_str(), megabytes, seconds, residentMb, 100.0 * residentMb / megabytes);
  return residentMb < 50 ? 0 : 1;
}
