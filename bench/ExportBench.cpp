// Memory of a streaming trajectory export: taons-cli exports the cluster example for N steps
// (default 10^6) and the peak resident memory is printed beside the size of the CSV written.
// Then the cost of the observables: the cluster run for M steps (default 2 x 10^5) with
// --observables every step against none, in turns, ROUNDS times (default 5); goal 0.9.
//   bench_export TAONS_CLI [STEPS] [FOLDER] [M [ROUNDS]]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSupport.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_export TAONS_CLI [STEPS] [FOLDER] [M [ROUNDS]]\n");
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
  if (residentMb >= 50) return 1;

  const std::string observed = argc > 4 ? argv[4] : "200000";
  const int rounds = argc > 5 ? std::max(1, std::atoi(argv[5])) : 5;
  const std::string obs = folder + "/bench-observables-" + std::to_string(::getpid()) + ".csv";
  const std::string run = "'" + cli + "' run '" + input + "' --steps " + observed + " -q";
  std::vector<double> plain, measured;
  bool ok = true;
  for (int r = 0; r < rounds && ok; ++r) {
    plain.push_back(bench::CommandSeconds(run, ok));
    measured.push_back(bench::CommandSeconds(run + " --observables '" + obs + "'", ok));
  }
  ::unlink(obs.c_str());
  if (!ok) return 1;
  const double a = bench::Median(plain), b = bench::Median(measured);
  bench::Figure(
      "%s steps of the cluster: %.3f s without, %.3f s with --observables every step "
      "(median of %d turns): speed ratio %.3f (goal at least 0.9)\n",
      observed.c_str(), a, b, rounds, a / b);
  return 0;
}
