// taons-cli run: steps a configuration, saves the result and exports the trajectory.
#include <chrono>
#include <cstdio>
#include <optional>

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/Trajectory.h"
#include "core/ConfigFile.h"
#include "core/SafeFile.h"

namespace {

// The trajectory is built in memory and written in one piece; past this it would not fit.
constexpr long long MaxTrajectoryBytes = 1LL << 31;

int PresentCount(const SimState& s) {
  int n = 0;
  for (int i = 1; i <= MaxTaons; ++i) n += s.Present[i] ? 1 : 0;
  return n;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args) {
  std::optional<std::string> file, out, csv;
  std::optional<long long> steps, every;
  bool literal = false;
  const ParsedArgs parsed = ParseArgs(
      "run", args,
      {{"steps", true}, {"out", true}, {"csv", true}, {"every", true}, {"literal", false}});
  for (const auto& [a, value] : parsed.options) {
    if (a == "--steps")
      steps = ParseWhole(a, value, 0, WholeMax);
    else if (a == "--out")
      out = value;
    else if (a == "--csv")
      csv = value;
    else if (a == "--every")
      every = ParseWhole(a, value, 1, WholeMax);
    else if (a == "--literal")
      literal = true;
  }
  for (const std::string& a : parsed.operands) TakeFile(a, file);
  if (!file) throw UsageError{"run needs a FILE"};
  if (!steps) throw UsageError{"run needs --steps N"};
  if (every && !csv) throw UsageError{"--every goes with --csv FILE"};
  const long long period = every.value_or(1);

  static SimState s;
  Load(s, *file);
  if (csv) {
    const long long samples = *steps / period + 2;
    const int present = PresentCount(s);
    if (present > 0 && samples > MaxTrajectoryBytes / TrajectoryRowBytes / present) {
      const double megabytes = static_cast<double>(samples) * present * TrajectoryRowBytes / 1e6;
      char text[64];
      std::snprintf(text, sizeof text, "%.0f", megabytes);
      throw UsageError{std::string("the trajectory would take about ") + text +
                       " MB; choose a larger --every"};
    }
  }
  // A long run must not end in a file that cannot be written.
  if (out) CheckWritable(*out);
  if (csv) CheckWritable(*csv);

  std::string trajectory;
  if (csv) {
    trajectory = TrajectoryHeader();
    AppendTrajectoryRows(s, 0, trajectory);
  }
  const auto start = std::chrono::steady_clock::now();
  RunSteps(s, *steps, literal, [&](long long k) {
    if (csv && IsSampledStep(k, *steps, period)) AppendTrajectoryRows(s, k, trajectory);
  });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (out) OnFile(*out, [&] { SaveConfiguration(s, *out); });
  if (csv) OnFile(*csv, [&] { WriteFileAtomically(*csv, trajectory); });
  std::fprintf(stderr, "%lld steps in %.3f s, %.0f steps/s\n", *steps, seconds,
               seconds > 0 ? static_cast<double>(*steps) / seconds : 0.0);
  return ExitOk;
}
