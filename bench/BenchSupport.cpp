/*
 * Reduces lists of measurements to single figures, reads wall-clock and processor time, and prints
 * results; no state is kept between calls.
 */
#include "BenchSupport.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <numeric>

namespace bench {

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  const std::size_t n = v.size();
  // Partial ordering is enough: v[n / 2] becomes what a full sort would put there, with nothing
  // larger before it.
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n / 2), v.end());
  const double upper = v[n / 2];
  if (n % 2 == 1) return upper;
  // The lower middle is the largest of the first half: 4, 1, 3, 2 gives upper 3, lower 2, result
  // 2.5.
  const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n / 2));
  return (lower + upper) / 2;
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // The cast drops the fraction: ten values with q 0.95 give 8.55, so index 8.
  return v[static_cast<std::size_t>(std::clamp(q, 0.0, 1.0) * static_cast<double>(v.size() - 1))];
}

double Mean(const std::vector<double>& v) {
  if (v.empty()) return 0;
  // The start value 0.0 makes the sum a double; an int 0 would truncate every partial sum.
  return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

double CommandSeconds(const std::string& command, bool& ok) {
  const Clock::time_point start = Clock::now();
  // The time includes starting the shell, and death by a signal also counts as failure.
  ok = std::system(command.c_str()) == 0;
  const double seconds = SecondsSince(start);
  if (!ok) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return seconds;
}

void Figure(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

}  // namespace bench
