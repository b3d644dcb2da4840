// taons-cli run: steps a configuration, saves the result and exports the trajectory.
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

#include "archive/Archive.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/RowStream.h"
#include "cli/Trajectory.h"
#include "core/ConfigFile.h"
#include "core/History.h"
#include "core/Observables.h"
#include "core/ParallelStep.h"
#include "core/SafeFile.h"

namespace {

// A signal that stops a run between steps.
struct Interrupted {
  // The step just completed when the signal was noticed, for the message; the signal itself also
  // sets the exit code.
  long long step;
  int signal;
};

// A handler receives no object, only the signal's number, so its note has to be a global. volatile
// sig_atomic_t is the type the language lets a handler write.
volatile std::sig_atomic_t stopSignal = 0;

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGUSR1 only note themselves (when wanted).
class StopOnSignals {
 public:
  // The note is cleared before the handlers go in, so a signal left from an earlier use cannot
  // stop this run. With wanted false nothing is touched, and the signals keep their usual effect.
  explicit StopOnSignals(bool wanted) : wanted_(wanted) {
    if (!wanted_) return;
    stopSignal = 0;
    for (std::size_t k = 0; k < Signals.size(); ++k)
      old_[k] = std::signal(Signals[k], [](int sig) { stopSignal = sig; });
  }
  // Runs on a normal return and when an exception leaves RunCommand, so the former handlers come
  // back either way.
  ~StopOnSignals() {
    if (!wanted_) return;
    for (std::size_t k = 0; k < Signals.size(); ++k) std::signal(Signals[k], old_[k]);
  }
  // A copy would put the old handlers back twice, the first time while the original still needs
  // its own.
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;
  bool Stopped() const { return stopSignal != 0; }
  int Signal() const { return stopSignal; }

 private:
  // old_[k] holds the former handler of Signals[k], so both arrays need the same length and order.
  static constexpr std::array<int, 4> Signals{SIGINT, SIGTERM, SIGHUP, SIGUSR1};
  bool wanted_;
  std::array<void (*)(int), 4> old_{};
};

// Starts with a space and a bracket because it is appended to a finished message. It takes a
// reference, so callers first make sure there is an archive.
std::string ArchiveLeftNote(const ArchiveWriter& archive) {
  return " (the archive so far is in " + archive.PartialPath() +
         "; the same command with --resume goes on from it)";
}

}  // namespace

// Checks the options, loads the configuration, opens the exports, steps, and then saves. Exports
// and archive are filled during the run but put in place only after the result of --out is
// written, or when writing it has failed. A stop by signal returns its code from here; other
// failures leave as exceptions.
int RunCommand(const std::vector<std::string>& args) {
  std::optional<std::string> file, out, csv, observables, archivePath, author;
  std::optional<long long> steps, every;
  bool literal = false, resume = false;
  const ParsedArgs parsed = ParseArgs("run", args,
                                      {{"steps", true},
                                       {"out", true},
                                       {"csv", true},
                                       {"observables", true},
                                       {"every", true},
                                       {"archive", true},
                                       {"resume", false},
                                       {"author", true},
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
    else if (a == "--observables")
      observables = value;
    else if (a == "--archive")
      archivePath = value;
    else if (a == "--resume")
      resume = true;
    else if (a == "--author")
      author = value;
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
  // every stays optional until here so that a given --every 1 can be told from the default, which
  // is also 1.
  if (every && !csv && !archivePath && !observables)
    throw UsageError{"--every goes with --csv FILE, --observables FILE or --archive RUN.h5"};
  if ((resume || author) && !archivePath)
    throw UsageError{std::string(resume ? "--resume" : "--author") + " goes with --archive RUN.h5"};
  if (resume && (csv || observables))
    throw UsageError{std::string("--resume cannot take up a ") + (csv ? "--csv" : "--observables") +
                     " export; export the archive afterwards (taons-cli export)"};
  if (archivePath && IsStandardOutput(*archivePath))
    throw UsageError{"--archive needs a file: an archive cannot go to standard output"};
  const long long period = every.value_or(1);
  if (csv && out && IsStandardOutput(*csv) && IsStandardOutput(*out))
    throw UsageError{"--out - and --csv - would both write to standard output"};
  // Only --out may replace its own input: that is saving the run's result.
  if (csv && !IsStandardOutput(*csv) && !IsStandardInput(*file) && SameTarget(*csv, *file))
    throw UsageError{"--csv " + *csv + " is the input FILE; the export would replace it"};
  if (csv && out && !IsStandardOutput(*csv) && !IsStandardOutput(*out) && SameTarget(*csv, *out))
    throw UsageError{"--out and --csv name the same file " + *csv};
  if (archivePath && SameTarget(*archivePath, *file))
    throw UsageError{"--archive " + *archivePath +
                     " is the input FILE; the archive would replace it"};
  if (archivePath && out && !IsStandardOutput(*out) && SameTarget(*archivePath, *out))
    throw UsageError{"--out and --archive name the same file " + *archivePath};
  if (archivePath && csv && !IsStandardOutput(*csv) && SameTarget(*archivePath, *csv))
    throw UsageError{"--csv and --archive name the same file " + *archivePath};
  if (observables) {
    // The observables' file against every other file of the run, as the others are.
    const std::string& o = *observables;
    const bool toStdout = IsStandardOutput(o);
    if (toStdout && ((out && IsStandardOutput(*out)) || (csv && IsStandardOutput(*csv))))
      throw UsageError{"--observables - and another output would both write to standard output"};
    if (!toStdout && !IsStandardInput(*file) && SameTarget(o, *file))
      throw UsageError{"--observables " + o + " is the input FILE; the export would replace it"};
    // Unused outputs and those going to standard output are skipped; two outputs sharing standard
    // output were caught just above.
    for (const auto& [name, other] :
         {std::pair{"--out", out}, std::pair{"--csv", csv}, std::pair{"--archive", archivePath}})
      if (!toStdout && other && !IsStandardOutput(*other) && SameTarget(o, *other))
        throw UsageError{std::string(name) + " and --observables name the same file " + o};
  }

  static SimState s;
  Load(s, *file);
  // A long run must not end in a file that cannot be written.
  if (out && !IsStandardOutput(*out)) CheckWritable(*out);
  if (archivePath) CheckWritable(*archivePath);

  // The archive streams as the run goes: step 0, every K steps and the last step, each with the
  // exact record. Resumed, the run goes on from the last whole frame of its archive in progress.
  std::unique_ptr<ArchiveWriter> archive;
  // The step the run starts after: 0 for a fresh run, the last archived step for a resumed one.
  long long from = 0;
  if (archivePath) {
    const ArchiveStart start{*archivePath, period, author.value_or(""), OtherFiles::WriteInto,
                             true};
    OnFile(*archivePath, [&] {
      if (resume) {
        archive = ArchiveWriter::Resume(start, s, *steps);
        // A negative value from ResumedFrom counts as a fresh start at step 0.
        from = std::max(0LL, archive->ResumedFrom());
      } else {
        archive = std::make_unique<ArchiveWriter>(start, s);
      }
    });
    if (!archive->Note().empty())
      std::fprintf(stderr, "taons-cli: %s: %s\n", OneLine(*archivePath).c_str(),
                   OneLine(archive->Note()).c_str());
    else if (from > 0 && !Quiet())
      std::fprintf(stderr, "taons-cli: %s: resumed at step %lld\n", OneLine(*archivePath).c_str(),
                   from);
  }
  // A signal (Ctrl+C, a batch system's time limit) stops the run between steps, with the
  // archive in progress flushed to resume from.
  StopOnSignals stop(archive != nullptr);

  // The exports stream into their files as the run goes; until the end the old files stay.
  const auto openExport = [&](const std::string& path, std::optional<FileSink>& into,
                              const std::string& first) {
    const std::string name = OutputName(path);
    OnFile(name, [&] {
      if (IsStandardOutput(path))
        into.emplace(STDOUT_FILENO, name);
      else
        into.emplace(path, OtherFiles::WriteInto, true);
      // The header and the row of step 0 go in at once, as the run's callback only adds later
      // steps. Step 0 is right for both exports, because --resume is refused together with them.
      into->Write(first);
    });
  };
  // These must be declared before measuring: its threads write into measures by reference, and
  // locals are destroyed in reverse order, so the threads are joined while the sink still exists.
  std::optional<FileSink> sink, measures;
  std::string rows;
  if (csv) {
    rows = TrajectoryHeader();
    AppendTrajectoryRows(s, 0, rows);
    openExport(*csv, sink, rows);
  }
  // The observables take longer to measure and print than a step: a thread of their own.
  std::optional<RowStream> measuring;
  if (observables) {
    rows = ObservablesHeader;
    AppendObservablesRow(s, 0, rows);
    openExport(*observables, measures, rows);
    // Started only after the header is in the file, so this thread and the writing thread never
    // use the sink at the same time.
    measuring.emplace(*measures, AppendObservablesRow);
  }
  // The clock starts after loading and opening, so the rate printed at the end is that of the
  // stepping and its sampling.
  const auto start = std::chrono::steady_clock::now();
  try {
    RunSteps(
        s, *steps, literal,
        [&](long long k) {
          // The archive comes before the signal test, so a sampled step at which the run is
          // stopped is still kept.
          if (archive && IsSampledStep(k, *steps, period))
            OnFile(*archivePath, [&] { archive->Append(k, s); });
          // Throwing is how the callback gets out of RunSteps; the handler below turns it into an
          // exit code.
          if (stop.Stopped()) throw Interrupted{k, stop.Signal()};
          if (!IsSampledStep(k, *steps, period)) return;
          if (csv) {
            rows.clear();
            AppendTrajectoryRows(s, k, rows);
            OnFile(OutputName(*csv), [&] { sink->Write(rows); });
          }
          // Push may throw for an earlier row: a write that failed on the stream's thread is
          // reported at a later hand-over, or by Finish.
          if (observables) OnFile(OutputName(*observables), [&] { measuring->Push(s, k); });
        },
        from);
  } catch (StepFailure& e) {
    // The failure arrives without the file's name. It is caught by reference, so the plain throw
    // passes on the same object with the name and note added.
    e.file = *file;
    if (archive) e.message += ArchiveLeftNote(*archive);
    throw;
  } catch (const Interrupted& e) {
    // Flush and not Finish: the archive has to stay in progress for --resume to take it up.
    if (archive) OnFile(*archivePath, [&] { archive->Flush(); });
    std::fprintf(stderr, "taons-cli: %s: stopped at step %lld by signal %d%s\n",
                 OneLine(InputName(*file)).c_str(), e.step, e.signal,
                 archive ? OneLine(ArchiveLeftNote(*archive)).c_str() : "");
    // The shell's convention for a death by signal: SIGINT is 2 and gives 130, SIGTERM is 15 and
    // gives 143.
    return 128 + e.signal;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (out) {
    // Brings ConfigRecord up to date with the state after the run. The string is built with an
    // explicit size because the record is binary and may contain zero bytes.
    FillConfigRecord(s);
    const std::string record(reinterpret_cast<const char*>(s.ConfigRecord.data()),
                             s.ConfigRecord.size());
    try {
      if (IsStandardOutput(*out))
        WriteStandardOutput(record);
      else
        WriteOutput(*out, record);
    } catch (FileError& e) {
      // The finished trajectory and archive are not thrown away with the failed result.
      if (csv) {
        OnFile(OutputName(*csv), [&] { sink->Commit(); });
        e.message += " (the trajectory was written to " + OutputName(*csv) + ")";
      }
      if (observables) {
        OnFile(OutputName(*observables), [&] {
          measuring->Finish();
          measures->Commit();
        });
        e.message += " (the observables were written to " + OutputName(*observables) + ")";
      }
      if (archive) {
        OnFile(*archivePath, [&] { archive->Finish(); });
        e.message += " (the archive was written to " + *archivePath + ")";
      }
      // The error goes on even though the other files were saved, so the command still fails.
      throw;
    }
  }
  if (csv) OnFile(OutputName(*csv), [&] { sink->Commit(); });
  if (observables)
    OnFile(OutputName(*observables), [&] {
      // Finish has to come before Commit, since states are handed over 16 at a time: after 20
      // samples, 4 are still waiting in pending_ and would be missing from the file.
      measuring->Finish();
      measures->Commit();
    });
  if (archive) {
    try {
      OnFile(*archivePath, [&] { archive->Finish(); });
    } catch (FileError& e) {
      // If the archive cannot be completed, the message says where the partial one is and how to
      // go on from it.
      e.message += ArchiveLeftNote(*archive);
      throw;
    }
  }
  // Only steps done by this call count: a run to 1000 resumed at 400 reports 600. The test of
  // seconds avoids a division by zero.
  if (!Quiet())
    std::fprintf(stderr, "%lld steps in %.3f s, %.0f steps/s\n", *steps - from, seconds,
                 seconds > 0 ? static_cast<double>(*steps - from) / seconds : 0.0);
  return ExitOk;
}
