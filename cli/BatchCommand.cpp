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
#include "core/Errors.h"
#include "core/Law.h"
#include "core/ParallelStep.h"

namespace {

enum class Outcome { Pending, Done, StepFailed, FileFailed };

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

void PrintSummary(const Job& job) {
  const std::string step = job.failedStep > 0 ? std::to_string(job.failedStep) : "";
  WriteStandardOutput(Field(job.input) + "\t" + std::to_string(job.stepsDone) + "\t" + step + "\t" +
                      Field(job.error) + "\n");
}

void RunJob(Job& job, long long steps, std::atomic<long long>& progress) {
  auto state = std::make_unique<SimState>();
  SimState& s = *state;
  try {
    Load(s, job.input);
    CheckWritable(job.output);
    long long reported = 0;
    for (long long k = 1; k <= steps; ++k) {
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

class ProgressBar {
 public:
  ProgressBar(long long total) : total_(total), shown_(::isatty(STDERR_FILENO) == 1) {}
  void Show(long long done, std::size_t files, std::size_t allFiles) {
    if (!shown_ || total_ <= 0) return;
    const int width = 40;
    const int filled = static_cast<int>(width * std::min(done, total_) / total_);
    std::fprintf(stderr, "\r[%.*s%*s] %3lld%% %zu/%zu files", filled,
                 "########################################", width - filled, "",
                 100 * std::min(done, total_) / total_, files, allFiles);
  }
  void Clear() {
    if (shown_) std::fprintf(stderr, "\r%70s\r", "");
  }

 private:
  long long total_;
  bool shown_;
};

}  // namespace

int BatchCommand(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::optional<std::string> outDir;
  std::optional<long long> steps, jobs;
  const ParsedArgs parsed =
      ParseArgs("batch", args, {{"steps", true}, {"jobs", true, 'j'}, {"out-dir", true}});
  for (const auto& [a, value] : parsed.options) {
    if (a == "--steps")
      steps = ParseWhole(a, value, 0, WholeMax);
    else if (a == "--jobs")
      jobs = ParseWhole("-j", value, 1, 1024);
    else if (a == "--out-dir")
      outDir = value;
  }
  files = parsed.operands;
  if (files.empty()) throw UsageError{"batch needs at least one FILE"};
  if (!steps) throw UsageError{"batch needs --steps N"};
  if (outDir && outDir->empty()) throw UsageError{"--out-dir needs a folder"};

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

  if (outDir) {
    struct stat st {};
    if (::stat(outDir->c_str(), &st) != 0) {
      if (errno != ENOENT || ::mkdir(outDir->c_str(), 0777) != 0)
        throw FileError{*outDir, IoError::FromErrno(errno, *outDir).Describe()};
    } else if (!S_ISDIR(st.st_mode)) {
      throw FileError{*outDir, IoError::MessageOf(IoCode::PathNotFound)};
    }
  }

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers =
      std::min<std::size_t>(work.size(), static_cast<std::size_t>(jobs.value_or(cores)));
  // Files side by side fill the cores; one file alone gets the parallel step.
  if (workers > 1) SetStepThreads(1);

  std::atomic<std::size_t> next{0};
  std::atomic<long long> progress{0};
  std::mutex m;
  std::condition_variable finished;
  std::size_t done = 0;
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      for (std::size_t k; (k = next.fetch_add(1)) < work.size();) {
        Job job;
        {
          std::lock_guard lock(m);
          job = work[k];
        }
        RunJob(job, *steps, progress);
        std::lock_guard lock(m);
        work[k] = std::move(job);
        ++done;
        finished.notify_one();
      }
    });

  // Summary lines in the order of the files, each as soon as it and those before it are done.
  ProgressBar bar(*steps * static_cast<long long>(work.size()));
  std::size_t printed = 0;
  {
    std::unique_lock lock(m);
    while (printed < work.size()) {
      finished.wait_for(lock, std::chrono::milliseconds(200));
      const std::size_t doneNow = done;
      while (printed < work.size() && work[printed].outcome != Outcome::Pending) {
        bar.Clear();
        PrintSummary(work[printed++]);
      }
      bar.Show(progress.load(), doneNow, work.size());
    }
  }
  for (std::thread& t : threads) t.join();
  bar.Clear();

  bool fileFailed = false, stepFailed = false;
  for (const Job& job : work) {
    fileFailed |= job.outcome == Outcome::FileFailed;
    stepFailed |= job.outcome == Outcome::StepFailed;
  }
  return fileFailed ? ExitIo : stepFailed ? ExitFloat : ExitOk;
}
