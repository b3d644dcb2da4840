// taons-cli: runs, exports, lists and dumps configuration files without a window.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/CliSupport.h"
#include "cli/Commands.h"

namespace {

const char* const Usage =
    "Usage:\n"
    "  taons-cli run FILE --steps N [--out OUT] [--literal] [--threads T]\n"
    "                [--csv TRAJECTORY.csv] [--archive RUN.h5] [--every K]\n"
    "      Loads FILE as the Open command does (its DT, Ann, destruction switch and\n"
    "      taons), runs N steps and, with --out, saves the result to OUT. --literal\n"
    "      uses the reference step (three force sums per taon). --threads shares\n"
    "      each step's pair terms among T threads, with the same results (default:\n"
    "      the cores there are, at most 8; 1 steps on one thread). --csv writes the\n"
    "      trajectory: the line \"step,taon,x,y,z,ux,uy,uz\", then one line per\n"
    "      present taon at step 0, every K steps (default 1) and the last step, with\n"
    "      17 significant digits and '.' as the decimal separator. Prints the steps\n"
    "      done and steps per second to stderr, with a progress bar on a terminal for\n"
    "      long runs. A floating-point error prints \"step K: <message>\", writes\n"
    "      no file and exits with 3. The trajectory streams into its file as the run\n"
    "      goes; \"--csv -\" writes it to standard output. --archive writes the run\n"
    "      as an H5MD 1.1 file: positions, velocities, present taons and the exact\n"
    "      record at step 0, every K steps and the last step (written at the end).\n"
    "  taons-cli seek RUN.h5 STEP --out STATE\n"
    "      Restores the state of an archived run at STEP exactly, from the nearest\n"
    "      frame at or before it and the run's own steps, and saves it as the\n"
    "      configuration file STATE. An archive of another program or a damaged one\n"
    "      is an error (exit 1).\n"
    "  taons-cli batch FILE... --steps N [-j JOBS] [--out-dir DIR]\n"
    "      Runs N steps of every FILE, each on its own as run does, JOBS files at a\n"
    "      time (-j or --jobs; default: one per core). Each result is saved as\n"
    "      DIR/NAME with --out-dir (the folder is made when missing), else beside its\n"
    "      input as NAME-result.EXT. Prints one line per FILE, in their order, with\n"
    "      four tab-separated fields: the FILE, the steps done, the step that failed\n"
    "      (empty when none did) and the error (empty when none). A failing file\n"
    "      writes nothing and the others go on. A progress bar shows on a terminal.\n"
    "      Exits with 1 when a file could not be read or written, else 3 when a step\n"
    "      failed, else 0.\n"
    "  taons-cli plot FILE --steps N --out PICTURE.svg [--every K] [--teta A]\n"
    "                [--psi A] [--phi A] [--scale S] [--width W] [--height H]\n"
    "      Runs N steps and draws the path of every taon as the program's view\n"
    "      projects it: one colour per taon on black, its number at the end of its\n"
    "      path. The view angles A are in radians (default 0); S is pixels per two\n"
    "      length units (default 120); the picture is W x H pixels (default 596 x\n"
    "      200) with the origin at its centre. The paths take a point every K steps\n"
    "      (default: about 2000 points a path). \"--out -\" writes the picture to\n"
    "      standard output.\n"
    "  taons-cli list FILE [--velocities] [--separator C]\n"
    "      Prints the listing grid: the header row, then rows 1 to 20, six\n"
    "      tab-separated cells each. The decimal separator defaults to the locale's.\n"
    "  taons-cli dump FILE\n"
    "      Prints every field of the record, one per line:\n"
    "        NAME raw=SSSS:MMMMMMMMMMMMMMMM hex=<exact value> text=<as listed>\n"
    "      (SSSS sign and exponent, M the significand, both hexadecimal) for extended\n"
    "      values, and NAME byte=HH for flags and reserved bytes.\n"
    "  taons-cli examples\n"
    "      Prints the path of every example configuration shipped with the program\n"
    "      and the first line of its comment, separated by a tab.\n"
    "  taons-cli --help | --version | COMMAND --help | help [COMMAND]\n"
    "Options take their value as --opt VALUE or --opt=VALUE, each at most once;\n"
    "\"--\" ends the options, so a FILE may start with '-'.\n"
    "Output files are written whole or not at all: a regular file is replaced\n"
    "through a temporary file beside it, a link is followed to its target, a FIFO,\n"
    "device or /dev/stdout is written into. An output may not be the input file\n"
    "(run --out may) nor another output.\n"
    "Exit codes: 0 done, 1 file error, 2 bad command line, 3 floating-point error.\n";

bool IsCommand(const std::string& name) {
  for (const char* command : {"run", "batch", "plot", "list", "dump", "examples", "seek"})
    if (name == command) return true;
  return false;
}

// The usage of one command: its lines of Usage, from "  taons-cli COMMAND" to the next command.
std::string CommandUsage(const std::string& command) {
  const std::string text = Usage;
  const std::string start = "\n  taons-cli " + command + " ";
  const std::string alone = "\n  taons-cli " + command + "\n";
  std::size_t from = text.find(start);
  if (from == std::string::npos) from = text.find(alone);
  if (from == std::string::npos) return text;
  const std::size_t to = text.find("\n  taons-cli ", from + 1);
  return "Usage:" + text.substr(from, to - from) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(Usage, stderr);
    return ExitUsage;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  try {
    if (command == "--help" || command == "-h" || command == "help") {
      if (command == "help" && args.size() == 1) throw HelpRequest{args[0]};
      if (!args.empty()) throw UsageError{command + " takes at most one COMMAND"};
      WriteStandardOutput(Usage);
      return ExitOk;
    }
    if (command == "--version") {
      if (!args.empty()) throw UsageError{command + " takes no arguments"};
      WriteStandardOutput("taons-cli " TAONS_VERSION "\n");
      return ExitOk;
    }
    if (command == "run") return RunCommand(args);
    if (command == "plot") return PlotCommand(args);
    if (command == "list") return ListCommand(args);
    if (command == "dump") return DumpCommand(args);
    if (command == "examples") return ExamplesCommand(args);
    if (command == "batch") return BatchCommand(args);
    if (command == "seek") return SeekCommand(args);
    if (!command.empty() && command[0] == '-') throw UsageError{"unknown option " + command};
    throw UsageError{"unknown command " + command};
  } catch (const HelpRequest& e) {
    if (!IsCommand(e.command)) {
      std::fprintf(stderr, "taons-cli: unknown command %s (see taons-cli --help)\n",
                   e.command.c_str());
      return ExitUsage;
    }
    try {
      WriteStandardOutput(CommandUsage(e.command));
    } catch (const FileError& f) {
      std::fprintf(stderr, "taons-cli: %s: %s\n", f.path.c_str(), f.message.c_str());
      return ExitIo;
    }
    return ExitOk;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "taons-cli: %s (see taons-cli --help)\n", e.message.c_str());
    return ExitUsage;
  } catch (const FileError& e) {
    std::fprintf(stderr, "taons-cli: %s: %s\n", e.path.c_str(), e.message.c_str());
    return ExitIo;
  } catch (const StepFailure& e) {
    std::fprintf(stderr, "step %lld: %s\n", e.step, e.message.c_str());
    return ExitFloat;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "taons-cli: %s\n", e.what());
    return ExitIo;
  }
}
