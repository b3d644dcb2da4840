// What every benchmark shares: the middle of a set of measurements, clocks, and the figures'
// lines, printed as they come so a long benchmark shows its progress through a pipe.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// The median: the middle value, of an even count the mean of the two middle ones; 0 of none.
double Median(std::vector<double> v);
// The value a fraction q (0 to 1) of the way up the sorted values, rounded down; 0 of none.
double Quantile(std::vector<double> v, double q);
double Mean(const std::vector<double>& v);

double SecondsSince(Clock::time_point start);
double MillisecondsSince(Clock::time_point start);
// User and system time of the whole process so far, its threads included.
double CpuSeconds();

// Wall-clock seconds of one call of f.
template <class F>
double Seconds(F&& f) {
  const Clock::time_point start = Clock::now();
  f();
  return SecondsSince(start);
}

// Runs a shell command, its wall-clock seconds; false in ok when it did not exit 0 (and says
// so on standard error).
double CommandSeconds(const std::string& command, bool& ok);

// A figure's line on standard output, flushed at once.
[[gnu::format(printf, 1, 2)]] void Figure(const char* format, ...);

}  // namespace bench
