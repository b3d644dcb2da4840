// taons-cli: runs, exports, lists and dumps configuration files without a window.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "core/Errors.h"
#include "core/Licence.h"

namespace {

// What every command shares, after the commands' own lines.
const char* const Common =
    "  taons-cli --help | --version | COMMAND --help | help [COMMAND]\n"
    "Options take their value as --opt VALUE or --opt=VALUE, each at most once;\n"
    "\"--\" ends the options, so a FILE may start with '-'.\n"
    "Output files are written whole or not at all: a regular file is replaced\n"
    "through a temporary file beside it, a link is followed to its target, a FIFO,\n"
    "device or /dev/stdout is written into. An output may not be the input file\n"
    "(run --out may) nor another output.\n"
    "Exit codes: 0 done, 1 file error, 2 bad command line, 3 floating-point error.\n";

// Joins the usage texts in the table's order and puts Common last, so a new table entry appears in
// the help without a change here.
std::string FullUsage() {
  std::string text = "Usage:\n";
  for (const CliCommand& command : CliCommands()) text += command.usage;
  return text + Common;
}

// Bare taons-cli: the commands in short, and where the rest is.
std::string ShortUsage() {
  // An empty names marks the first command, which gets no comma before it.
  std::string names;
  for (const CliCommand& command : CliCommands())
    names += std::string(names.empty() ? "" : ", ") + command.name;
  return "Usage: taons-cli COMMAND [OPTION]... FILE...\n"
         "Commands: " +
         names +
         ".\n"
         "See taons-cli --help for every command and option, taons-cli COMMAND --help for one.\n";
}

// The program's own options answer to any unambiguous prefix, as the commands' options do.
std::string ProgramOption(const std::string& word) {
  // Shorter words are returned as they are: "--" begins both options and would otherwise become
  // --help. From three characters on the two differ, so "--h" gives --help and "--v" gives
  // --version, and the first match is the only one.
  if (word.size() < 3 || word.rfind("--", 0) != 0) return word;
  for (const char* option : {"--help", "--version"})
    if (std::string(option).rfind(word, 0) == 0) return option;
  return word;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    // A bare call is a usage error, so the text goes to stderr and standard output stays empty.
    std::fputs(ShortUsage().c_str(), stderr);
    return ExitUsage;
  }
  const std::string command = ProgramOption(args[0]);
  // The command's own name is removed, so run receives just what follows it.
  args.erase(args.begin());
  try {
    if (command == "--help" || command == "-h" || command == "help") {
      // Thrown and not printed here, so that the handler below serves as the one place that prints
      // a single command's usage.
      if (command == "help" && args.size() == 1) throw HelpRequest{args[0]};
      if (!args.empty()) throw UsageError{command + " takes at most one COMMAND"};
      WriteStandardOutput(FullUsage());
      return ExitOk;
    }
    if (command == "--version") {
      if (!args.empty()) throw UsageError{command + " takes no arguments"};
      WriteStandardOutput(std::string("taons-cli " TAONS_VERSION "\n") + LicenceNotice);
      return ExitOk;
    }
    // The table is asked after the built-in words, so an entry named help or --version would not
    // be reached. The exit code of run becomes the program's.
    if (const CliCommand* c = FindCliCommand(command)) return c->run(args);
    if (!command.empty() && command[0] == '-') throw UsageError{"unknown option " + command};
    throw UsageError{"unknown command " + command};
  } catch (const HelpRequest& e) {
    // The name in the request may be one the user typed after help, so it can still be unknown
    // here.
    const CliCommand* c = FindCliCommand(e.command);
    if (c == nullptr) {
      std::fprintf(stderr, "taons-cli: unknown command %s (see taons-cli --help)\n",
                   e.command.c_str());
      return ExitUsage;
    }
    // An exception thrown inside a handler is not caught by the other handlers of the same try.
    // Without this inner try a failed write of the usage would end the program abnormally instead
    // of with ExitIo.
    try {
      WriteStandardOutput(std::string("Usage:\n") + c->usage);
    } catch (const FileError& f) {
      std::fprintf(stderr, "taons-cli: %s: %s\n", OneLine(f.path).c_str(),
                   OneLine(f.message).c_str());
      return ExitIo;
    }
    return ExitOk;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "taons-cli: %s (see taons-cli --help)\n", OneLine(e.message).c_str());
    return ExitUsage;
  } catch (const FileError& e) {
    std::fprintf(stderr, "taons-cli: %s: %s\n", OneLine(e.path).c_str(),
                 OneLine(e.message).c_str());
    return ExitIo;
  } catch (const StepFailure& e) {
    // The file's name is there only when the command added it, as run and plot do; otherwise the
    // message starts with the step.
    if (e.file.empty())
      std::fprintf(stderr, "taons-cli: step %lld: %s\n", e.step, e.message.c_str());
    else
      std::fprintf(stderr, "taons-cli: %s: step %lld: %s\n", OneLine(InputName(e.file)).c_str(),
                   e.step, e.message.c_str());
    return ExitFloat;
  } catch (const std::exception& e) {
    // The last handler takes the remaining standard exceptions, such as std::bad_alloc, and
    // reports them with the file error's code 1.
    std::fprintf(stderr, "taons-cli: %s\n", OneLine(e.what()).c_str());
    return ExitIo;
  }
}
