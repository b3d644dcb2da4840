// taons-cli plot: runs a configuration and draws the paths of its taons as an SVG picture.
#include <optional>

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/ViewOptions.h"
#include "core/SafeFile.h"
#include "display/PathPlot.h"

namespace {

// Without --every, each path gets about this many points, whatever the run's length.
constexpr long long DefaultPathPoints = 2000;
// Points kept in memory for the picture; past this the picture is refused.
constexpr long long MaxPlotPoints = 20000000;
constexpr long long MaxPictureSide = 100000;

}  // namespace

int PlotCommand(const std::vector<std::string>& args) {
  std::optional<std::string> file, out;
  std::optional<long long> steps, every;
  PlotView view;
  std::vector<LongOption> options = {{"steps", true}, {"out", true}, {"every", true}};
  options.insert(options.end(), ViewOptions.begin(), ViewOptions.end());
  const ParsedArgs parsed = ParseArgs("plot", args, options);
  for (const auto& [a, value] : parsed.options) {
    if (TakeViewOption(a, value, view, 1, MaxPictureSide))
      continue;
    else if (a == "--steps")
      steps = ParseWhole(a, value, 0, WholeMax);
    else if (a == "--out")
      out = value;
    else if (a == "--every")
      every = ParseWhole(a, value, 1, WholeMax);
  }
  for (const std::string& a : parsed.operands) TakeFile(a, file);
  if (!file) throw UsageError{"plot needs a FILE"};
  if (!steps) throw UsageError{"plot needs --steps N"};
  if (!out) throw UsageError{"plot needs --out PICTURE.svg"};
  const long long period = every.value_or(
      *steps > DefaultPathPoints ? (*steps + DefaultPathPoints - 1) / DefaultPathPoints : 1);
  if (*steps / period + 2 > MaxPlotPoints / MaxTaons)
    throw UsageError{"the picture would hold too many points; choose a larger --every"};

  if (!IsStandardOutput(*out)) {
    const std::string ending = out->size() >= 4 ? out->substr(out->size() - 4) : "";
    if (ending != ".svg" && ending != ".SVG")
      throw UsageError{
          "plot writes SVG: --out needs a name ending in .svg (or - for standard "
          "output), not '" +
          *out + "'"};
    if (!IsStandardInput(*file) && SameTarget(*out, *file))
      throw UsageError{"--out " + *out + " is the input FILE; the picture would replace it"};
  }

  static SimState s;
  Load(s, *file);
  if (!IsStandardOutput(*out)) CheckWritable(*out);

  PathPlot plot(view);
  plot.Sample(s);
  TaonFlags before;
  for (int i = 0; i <= MaxTaons; ++i) before[i] = s.Present[i];
  try {
    RunSteps(s, *steps, false, [&](long long k) {
      if (k % period == 0 || k == *steps) plot.Sample(s);
      // A destroyed taon keeps its last place; its path ends there, not at the sample before.
      for (int i = 1; i <= MaxTaons; ++i) {
        if (before[i] && !s.Present[i]) plot.SampleTaon(s, i);
        before[i] = s.Present[i];
      }
    });
  } catch (StepFailure& e) {
    e.file = *file;
    throw;
  }
  const std::string title = *file + ", " + std::to_string(*steps) + " steps";
  if (IsStandardOutput(*out))
    WriteStandardOutput(plot.Svg(title));
  else
    WriteOutput(*out, plot.Svg(title));
  return ExitOk;
}
