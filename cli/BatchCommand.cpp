// taons-cli batch: many configuration files, each stepped alone on its own state, on every core.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "core/ConfigFile.h"
#include "core/Cpus.h"
#include "core/Errors.h"
#include "core/Law.h"
#include "core/ParallelStep.h"

namespace {

enum class Outcome { Pending, Done, StepFailed, FileFailed, Abandoned };

struct Job {
  std::string input, output;
  Outcome outcome = Outcome::Pending;
  long long stepsDone = 0;
  long long failedStep = 0;  // the step that failed, 0 when none did
  std::string error;
};

// Where a result goes: DIR/NAME with --out-dir, else NAME-result.EXT beside its input.
std::string ResultPath(const std::string& input, const std::optional<std::string>& outDir) {
  const auto slash = input.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : input.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  if (outDir) return *outDir + (outDir->back() == '/' ? "" : "/") + name;
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return folder + name + "-result";
  return folder + name.substr(0, dot) + "-result" + name.substr(dot);
}

// A field of the summary: tabs, line ends and backslashes escaped, so a line stays one line.
std::string Field(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

std::string SummaryLine(const Job& job, bool json) {
  if (json) {
    return "{\"file\":" + JsonString(job.input) +
           ",\"result\":" + (job.outcome == Outcome::Done ? JsonString(job.output) : "null") +
           ",\"steps_done\":" + std::to_string(job.stepsDone) +
           ",\"failed_step\":" + (job.failedStep > 0 ? std::to_string(job.failedStep) : "null") +
           ",\"error\":" + (job.error.empty() ? "null" : JsonString(job.error)) + "}\n";
  }
  const std::string step = job.failedStep > 0 ? std::to_string(job.failedStep) : "";
  return Field(job.input) + "\t" + std::to_string(job.stepsDone) + "\t" + step + "\t" +
         Field(job.error) + "\n";
}

// The failure of a file also goes to stderr, one line naming it, as run says it.
void ReportFailure(const Job& job) {
  if (job.outcome == Outcome::StepFailed)
    std::fprintf(stderr, "taons-cli: %s: step %lld: %s\n", job.input.c_str(), job.failedStep,
                 job.error.c_str());
  else if (job.outcome == Outcome::FileFailed)
    std::fprintf(stderr, "taons-cli: %s\n", job.error.c_str());
}

void RunJob(Job& job, long long steps, std::atomic<long long>& progress,
            const std::atomic<bool>& stop) {
  auto state = std::make_unique<SimState>();
  SimState& s = *state;
  try {
    Load(s, job.input);
    CheckWritable(job.output);
    long long reported = 0;
    // A quiet not-a-number the first step would read fails it, as any other bad value does.
    if (int slot = 0, axis = 0; steps > 0 && QuietNanRead(s, slot, axis) != nullptr) {
      job.outcome = Outcome::StepFailed;
      job.failedStep = 1;
      job.error = FloatError::MessageOf(FloatError::Kind::InvalidOperation);
      progress += steps;
      return;
    }
    for (long long k = 1; k <= steps; ++k) {
      if ((k & 1023) == 0 && stop.load()) {
        job.outcome = Outcome::Abandoned;
        return;
      }
      try {
        RunStep(s);
      } catch (const FloatError& e) {
        job.outcome = Outcome::StepFailed;
        job.failedStep = k;
        job.error = e.what();
        progress += steps - reported;
        return;
      }
      job.stepsDone = k;
      if ((k & 1023) == 0) {
        progress += k - reported;
        reported = k;
      }
    }
    progress += steps - reported;
    FillConfigRecord(s);
    WriteOutput(job.output, std::string(reinterpret_cast<const char*>(s.ConfigRecord.data()),
                                        s.ConfigRecord.size()));
    job.outcome = Outcome::Done;
  } catch (const FileError& e) {
    job.outcome = Outcome::FileFailed;
    job.error = e.path + ": " + e.message;
  } catch (const std::exception& e) {
    job.outcome = Outcome::FileFailed;
    job.error = e.what();
  }
}

// Makes the folder and its missing parents, as mkdir -p does. A folder that is there, or that
// another process makes at the same moment, is success.
void MakeFolders(const std::string& path) {
  const auto fail = [&](const std::string& at, int err) {
    throw FileError{at, IoError::FromErrno(err, at).Describe()};
  };
  std::size_t from = path.find_first_not_of('/');
  while (from != std::string::npos) {
    const std::size_t end = path.find('/', from);
    const std::string prefix = path.substr(0, end);
    from = end == std::string::npos ? end : path.find_first_not_of('/', end);
    if (::mkdir(prefix.c_str(), 0777) == 0) continue;
    const int err = errno;
    struct stat st {};
    if (::stat(prefix.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      throw FileError{prefix, IoError::MessageOf(IoCode::PathNotFound)};
    }
    // A link to nothing is in the way: no folder there, not a refusal.
    if (err == EEXIST && errno == ENOENT)
      throw FileError{prefix, IoError(IoCode::PathNotFound).WithCause(ENOENT).Describe()};
    fail(prefix, err);
  }
}

}  // namespace

int BatchCommand(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::optional<std::string> outDir;
  std::optional<long long> steps, jobs;
  bool json = false;
  const ParsedArgs parsed = ParseArgs("batch", args,
                                      {{"steps", true},
                                       {"jobs", true, 'j'},
                                       {"out-dir", true},
                                       {"quiet", false, 'q'},
                                       {"json", false}});
  for (const auto& [a, value] : parsed.options) {
    if (a == "--steps")
      steps = ParseWhole(a, value, 0, WholeMax);
    else if (a == "--jobs")
      jobs = ParseWhole("-j", value, 1, 1024);
    else if (a == "--out-dir")
      outDir = value;
    else if (a == "--quiet")
      SetQuiet(true);
    else if (a == "--json")
      json = true;
  }
  files = parsed.operands;
  if (files.empty()) throw UsageError{"batch needs at least one FILE"};
  if (!steps) throw UsageError{"batch needs --steps N"};
  if (outDir && outDir->empty()) throw UsageError{"--out-dir needs a folder"};
  for (const std::string& file : files)
    if (IsStandardOutput(file))
      throw UsageError{"batch reads files by name; standard input (-) is not one"};

  std::vector<Job> work(files.size());
  // No result may be written over an input or another result, by any name or link.
  std::map<std::string, std::string> inputs;  // file -> the input that names it
  for (const std::string& f : files)
    if (const std::string key = TargetKey(f); !key.empty()) inputs.emplace(key, f);
  std::map<std::string, std::string> taken;  // file -> the input whose result it is
  for (std::size_t k = 0; k < files.size(); ++k) {
    work[k].input = files[k];
    work[k].output = ResultPath(files[k], outDir);
    std::string key = TargetKey(work[k].output);
    if (key.empty()) key = "name:" + work[k].output;
    if (const auto in = inputs.find(key); in != inputs.end()) {
      if (in->second == files[k] || SameTarget(files[k], in->second))
        throw UsageError{"the result of " + files[k] +
                         " would replace it; choose another --out-dir"};
      throw UsageError{"the result of " + files[k] + " would replace the input " + in->second};
    }
    const auto [it, fresh] = taken.emplace(key, files[k]);
    if (!fresh)
      throw UsageError{"the results of " + it->second + " and " + files[k] + " would both be " +
                       work[k].output};
  }

  if (outDir) MakeFolders(*outDir);

  const auto cores = static_cast<unsigned>(UsableCpus());
  const std::size_t workers =
      std::min<std::size_t>(work.size(), static_cast<std::size_t>(jobs.value_or(cores)));
  // Files side by side fill the cores; one file alone gets the parallel step.
  if (workers > 1) SetStepThreads(1);

  std::atomic<std::size_t> next{0};
  std::atomic<long long> progress{0};
  std::atomic<bool> stop{false};
  std::mutex m;
  std::condition_variable finished;
  std::size_t done = 0;
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      for (std::size_t k; !stop.load() && (k = next.fetch_add(1)) < work.size();) {
        Job job;
        {
          std::lock_guard lock(m);
          job = work[k];
        }
        RunJob(job, *steps, progress, stop);
        std::lock_guard lock(m);
        work[k] = std::move(job);
        ++done;
        finished.notify_one();
      }
    });
  // Whatever ends the summary early, the workers are stopped and joined before it goes on.
  const auto joinAll = [&] {
    stop = true;
    for (std::thread& t : threads)
      if (t.joinable()) t.join();
  };

  // Summary lines in the order of the files, each as soon as it and those before it are done.
  const long long total = *steps * static_cast<long long>(work.size());
  ProgressLine bar(true);
  std::size_t printed = 0;
  try {
    std::unique_lock lock(m);
    while (printed < work.size()) {
      finished.wait_for(lock, std::chrono::milliseconds(200));
      const std::size_t doneNow = done;
      while (printed < work.size() && work[printed].outcome != Outcome::Pending) {
        bar.Clear();
        WriteStandardOutput(SummaryLine(work[printed], json));
        ReportFailure(work[printed++]);
      }
      bar.Show(progress.load(), total,
               " " + std::to_string(doneNow) + "/" + std::to_string(work.size()) + " files");
    }
  } catch (...) {
    bar.Clear();
    joinAll();
    throw;
  }
  joinAll();
  bar.Clear();

  bool fileFailed = false, stepFailed = false;
  for (const Job& job : work) {
    fileFailed |= job.outcome == Outcome::FileFailed;
    stepFailed |= job.outcome == Outcome::StepFailed;
  }
  return fileFailed ? ExitIo : stepFailed ? ExitFloat : ExitOk;
}
