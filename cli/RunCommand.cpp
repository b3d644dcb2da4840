// taons-cli run: steps a configuration, saves the result and exports the trajectory.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/Trajectory.h"
#include "core/ConfigFile.h"
#include "core/ParallelStep.h"
#include "core/SafeFile.h"

int RunCommand(const std::vector<std::string>& args) {
  std::optional<std::string> file, out, csv;
  std::optional<long long> steps, every;
  bool literal = false;
  const ParsedArgs parsed = ParseArgs("run", args,
                                      {{"steps", true},
                                       {"out", true},
                                       {"csv", true},
                                       {"every", true},
                                       {"literal", false},
                                       {"threads", true},
                                       {"quiet", false, 'q'}});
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
    else if (a == "--threads")
      SetStepThreads(static_cast<int>(ParseWhole(a, value, 1, MaxStepThreads)));
    else if (a == "--quiet")
      SetQuiet(true);
  }
  for (const std::string& a : parsed.operands) TakeFile(a, file);
  if (!file) throw UsageError{"run needs a FILE"};
  if (!steps) throw UsageError{"run needs --steps N"};
  if (every && !csv) throw UsageError{"--every goes with --csv FILE"};
  const long long period = every.value_or(1);
  if (csv && out && IsStandardOutput(*csv) && IsStandardOutput(*out))
    throw UsageError{"--out - and --csv - would both write to standard output"};
  // Only --out may replace its own input: that is saving the run's result.
  if (csv && !IsStandardOutput(*csv) && !IsStandardInput(*file) && SameTarget(*csv, *file))
    throw UsageError{"--csv " + *csv + " is the input FILE; the export would replace it"};
  if (csv && out && !IsStandardOutput(*csv) && !IsStandardOutput(*out) && SameTarget(*csv, *out))
    throw UsageError{"--out and --csv name the same file " + *csv};

  static SimState s;
  Load(s, *file);
  // A long run must not end in a file that cannot be written.
  if (out && !IsStandardOutput(*out)) CheckWritable(*out);

  // The export streams into its file as the run goes; until the end the old file stays.
  std::optional<FileSink> sink;
  std::string rows;
  if (csv) {
    const std::string name = OutputName(*csv);
    OnFile(name, [&] {
      if (IsStandardOutput(*csv))
        sink.emplace(STDOUT_FILENO, name);
      else
        sink.emplace(*csv, OtherFiles::WriteInto, true);
      rows = TrajectoryHeader();
      AppendTrajectoryRows(s, 0, rows);
      sink->Write(rows);
    });
  }
  const auto start = std::chrono::steady_clock::now();
  try {
    RunSteps(s, *steps, literal, [&](long long k) {
      if (!csv || !IsSampledStep(k, *steps, period)) return;
      rows.clear();
      AppendTrajectoryRows(s, k, rows);
      OnFile(*csv, [&] { sink->Write(rows); });
    });
  } catch (StepFailure& e) {
    e.file = *file;
    throw;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (out) {
    FillConfigRecord(s);
    const std::string record(reinterpret_cast<const char*>(s.ConfigRecord.data()),
                             s.ConfigRecord.size());
    try {
      if (IsStandardOutput(*out))
        WriteStandardOutput(record);
      else
        WriteOutput(*out, record);
    } catch (FileError& e) {
      // The finished trajectory is not thrown away with the failed result.
      if (csv) {
        OnFile(*csv, [&] { sink->Commit(); });
        e.message += " (the trajectory was written to " + OutputName(*csv) + ")";
      }
      throw;
    }
  }
  if (csv) OnFile(*csv, [&] { sink->Commit(); });
  if (!Quiet())
    std::fprintf(stderr, "%lld steps in %.3f s, %.0f steps/s\n", *steps, seconds,
                 seconds > 0 ? static_cast<double>(*steps) / seconds : 0.0);
  return ExitOk;
}
