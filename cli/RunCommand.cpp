// taons-cli run: steps a configuration, saves the result and exports the trajectory.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "archive/Archive.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/Trajectory.h"
#include "core/ConfigFile.h"
#include "core/History.h"
#include "core/ParallelStep.h"
#include "core/SafeFile.h"

// Works in a fixed order: the whole command line is checked, the configuration loaded, the outputs
// tested, the steps run, then the result, the trajectory and the archive completed. Conflicts
// between options thus end the command before any step is made or any output opened.
int RunCommand(const std::vector<std::string>& args) {
  std::optional<std::string> file, out, csv, archivePath;
  std::optional<long long> steps, every;
  bool literal = false;
  const ParsedArgs parsed = ParseArgs("run", args,
                                      {{"steps", true},
                                       {"out", true},
                                       {"csv", true},
                                       {"every", true},
                                       {"archive", true},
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
    else if (a == "--archive")
      archivePath = value;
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
  // Without an export nothing is sampled, so --every alone is refused and not silently ignored. It
  // stays optional for that test; period then supplies the default of 1.
  if (every && !csv && !archivePath)
    throw UsageError{"--every goes with --csv FILE or --archive RUN.h5"};
  // This comes before the SameTarget checks below, which can therefore take the archive's path as
  // a real file name.
  if (archivePath && IsStandardOutput(*archivePath))
    throw UsageError{"--archive needs a file: an archive cannot go to standard output"};
  const long long period = every.value_or(1);
  if (csv && out && IsStandardOutput(*csv) && IsStandardOutput(*out))
    throw UsageError{"--out - and --csv - would both write to standard output"};
  // Only --out may replace its own input: that is saving the run's result.
  if (csv && !IsStandardOutput(*csv) && !IsStandardInput(*file) && SameTarget(*csv, *file))
    throw UsageError{"--csv " + *csv + " is the input FILE; the export would replace it"};
  // Two outputs on one file would replace each other, so each pair is compared; "-" is left out
  // because it names no file.
  if (csv && out && !IsStandardOutput(*csv) && !IsStandardOutput(*out) && SameTarget(*csv, *out))
    throw UsageError{"--out and --csv name the same file " + *csv};
  if (archivePath && SameTarget(*archivePath, *file))
    throw UsageError{"--archive " + *archivePath +
                     " is the input FILE; the archive would replace it"};
  if (archivePath && out && !IsStandardOutput(*out) && SameTarget(*archivePath, *out))
    throw UsageError{"--out and --archive name the same file " + *archivePath};
  if (archivePath && csv && !IsStandardOutput(*csv) && SameTarget(*archivePath, *csv))
    throw UsageError{"--csv and --archive name the same file " + *archivePath};

  static SimState s;
  Load(s, *file);
  // A long run must not end in a file that cannot be written.
  if (out && !IsStandardOutput(*out)) CheckWritable(*out);
  if (archivePath) CheckWritable(*archivePath);

  // The archive's frames: step 0, every K steps and the last step, each the exact record.
  RunArchive archive;
  // The base and the frame of step 0 must be taken before RunSteps, which changes s in place.
  if (archivePath) {
    CaptureBase(s, archive.base);
    archive.frames.push_back({0, {}});
    MakeRecord(s, archive.frames.back().record);
  }

  // The export streams into its file as the run goes; until the end the old file stays.
  std::optional<FileSink> sink;
  std::string rows;
  if (csv) {
    const std::string name = OutputName(*csv);
    // OnFile ties a failure inside the block to the name given. The sink is opened here, before
    // the steps, so a target that cannot be opened is found early.
    OnFile(name, [&] {
      if (IsStandardOutput(*csv))
        sink.emplace(STDOUT_FILENO, name);
      else
        sink.emplace(*csv, OtherFiles::WriteInto, true);
      rows = TrajectoryHeader();
      AppendTrajectoryRows(s, 0, rows);
      // The header and the rows of step 0 go out together; the callback adds only later steps.
      sink->Write(rows);
    });
  }
  // The clock starts after loading and opening, but the time includes the sampling done in the
  // callback. steady_clock is not moved by changes of the system time.
  const auto start = std::chrono::steady_clock::now();
  try {
    RunSteps(s, *steps, literal, [&](long long k) {
      // The frames stay in memory until WriteArchive, so the archive's memory use grows with the
      // number of sampled steps.
      if (archivePath && IsSampledStep(k, *steps, period)) {
        archive.frames.push_back({k, {}});
        MakeRecord(s, archive.frames.back().record);
      }
      // This leaves only the callback, not the run. It has to follow the archive's part, which
      // would otherwise be skipped when there is no --csv.
      if (!csv || !IsSampledStep(k, *steps, period)) return;
      // Rows already written are dropped; the string is reused, so memory stays small however long
      // the run is.
      rows.clear();
      AppendTrajectoryRows(s, k, rows);
      OnFile(*csv, [&] { sink->Write(rows); });
    });
  } catch (StepFailure& e) {
    // RunSteps is not given the file's name, so it is added here for main's message. The handler
    // catches by reference and the bare throw passes on the same object, with the name in it. The
    // sink is left without Commit.
    e.file = *file;
    throw;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (out) {
    // The record's bytes are refreshed from the state after the last step; without this they need
    // not match what the run computed.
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
        // The handler ends by throwing, so the Commit after this block is not reached and must be
        // made here. The added text tells the user that the trajectory was kept.
        OnFile(*csv, [&] { sink->Commit(); });
        e.message += " (the trajectory was written to " + OutputName(*csv) + ")";
      }
      throw;
    }
  }
  if (csv) OnFile(*csv, [&] { sink->Commit(); });
  if (archivePath)
    OnFile(*archivePath, [&] { WriteArchive(*archivePath, archive, OtherFiles::WriteInto); });
  // The summary goes to stderr, so it cannot mix with a record or trajectory on standard output.
  // 1000 steps in 0.5 s print 2000 steps/s; a measured time of zero prints 0 and avoids the
  // division.
  if (!Quiet())
    std::fprintf(stderr, "%lld steps in %.3f s, %.0f steps/s\n", *steps, seconds,
                 seconds > 0 ? static_cast<double>(*steps) / seconds : 0.0);
  return ExitOk;
}
