// What every taons-cli command shares: errors, argument parsing, loading, the step loop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Extended.h"
#include "core/Global.h"

inline constexpr int ExitOk = 0;
inline constexpr int ExitIo = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitFloat = 3;

// A bad command line; main prints it with a pointer to --help.
struct UsageError {
  std::string message;
};

// A file error with the file it happened to, for a message that says which.
struct FileError {
  std::string path;
  std::string message;
};

// A step that failed with a floating-point error; nothing is written after it.
struct StepFailure {
  long long step;
  std::string message;
  std::string file = {};  // the input it ran, when the command names it
};

// Runs action, turning an IoError into a FileError naming path.
void OnFile(const std::string& path, const std::function<void()>& action);

// Reads the record as the Open command does: a file that cannot be opened is an error.
void ReadRecord(SimState& s, const std::string& path);
// "-" as an input FILE reads the record from standard input.
inline bool IsStandardInput(const std::string& path) { return path == "-"; }
inline std::string InputName(const std::string& path) {
  return IsStandardInput(path) ? "standard input" : path;
}

// ReadRecord, then the record into the state.
void Load(SimState& s, const std::string& path);

// Fails early, before a long run, when path cannot be written by the write rule: a folder, a
// target the user may not write, a new file in a missing or unwritable folder. Creates nothing.
void CheckWritable(const std::string& path);

// "-" names standard output for --csv and plot --out.
inline bool IsStandardOutput(const std::string& path) { return path == "-"; }
// How messages name an output.
inline std::string OutputName(const std::string& path) {
  return IsStandardOutput(path) ? "standard output" : path;
}
// Whether writing to output would replace the regular file (or the new file) at other. Streams
// (a FIFO, a device) are never the same file here: writing two outputs into /dev/null is fine.
bool SameTarget(const std::string& output, const std::string& other);
// What SameTarget compares: the file an output would write ("" for a stream or an error).
std::string TargetKey(const std::string& path);

// Writes an output file by the write rule, streams written into; its temporary file has no
// name until just before it takes the target's, so a killed run leaves none behind. Throws
// FileError.
void WriteOutput(const std::string& path, const std::string& bytes);

// Writes all of text to standard output; a failure is a FileError naming it.
void WriteStandardOutput(const std::string& text);

// The largest whole number an option takes (18 digits).
inline constexpr long long WholeMax = 999999999999999999LL;
// A whole number from min to max; anything else is a UsageError naming the option.
long long ParseWhole(const std::string& option, const std::string& text, long long min,
                     long long max);
// A finite number with '.' as the separator, as the user types it in a shell.
Extended ParseNumber(const std::string& option, const std::string& text);

// A command's --help: main prints that command's usage on stdout and exits with 0.
struct HelpRequest {
  std::string command;
};

// One long option of a command, named without its leading "--"; shortName, when set, is the
// same option as "-c" (it comes back under the long name).
struct LongOption {
  const char* name;
  bool takesValue;
  char shortName = 0;
};

// A command line read by getopt_long: "--opt value" and "--opt=value", unambiguous prefixes,
// "--" ends the options. Options keep their order and their full "--name".
struct ParsedArgs {
  std::vector<std::pair<std::string, std::string>> options;  // name, value ("" without one)
  std::vector<std::string> operands;                         // in their order
};

// Reads args against the table. An unknown, ambiguous or repeated option, a missing value or a
// value given to an option without one is a UsageError; --help anywhere before "--" throws
// HelpRequest{command}.
ParsedArgs ParseArgs(const std::string& command, const std::vector<std::string>& args,
                     const std::vector<LongOption>& table);

// An operand: the one FILE of a command.
void TakeFile(const std::string& arg, std::optional<std::string>& file);

// A progress bar on stderr, shown only when stderr is a terminal: one line cut to the terminal's
// width as it is at each update, so a narrow or resized terminal never wraps it.
class ProgressLine {
 public:
  explicit ProgressLine(bool wanted);
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  // The bar for done of total, then tail ("  42%" and what the caller adds).
  void Show(long long done, long long total, const std::string& tail = "");
  void Clear();

 private:
  bool shown_;
  int drawnWidth_ = 0;
};

// --quiet: no progress bar and no closing figures, only errors on stderr.
void SetQuiet(bool quiet);
bool Quiet();

// Runs steps from + 1 .. steps with RunStep (or the reference step), calling afterStep(k) after
// step k, with a progress bar on a terminal for long runs. A failing step throws StepFailure.
void RunSteps(SimState& s, long long steps, bool literal,
              const std::function<void(long long)>& afterStep, long long from = 0);

// A JSON string: UTF-8 kept, every byte that is not valid UTF-8 read as U+FFFD.
std::string JsonString(const std::string& text);
