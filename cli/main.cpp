// taons-cli: runs, lists and dumps configuration files without a window.
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/Law.h"
#include "core/Listing.h"
#include "core/NumberText.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitIo = 1;
constexpr int ExitUsage = 2;
constexpr int ExitFloat = 3;

const char* const Usage =
    "Usage:\n"
    "  taons-cli run FILE --steps N [--out OUT] [--literal]\n"
    "      Loads FILE as the Open command does (its DT, Ann, destruction switch and taons),\n"
    "      runs N steps and, with --out, saves the result to OUT. --literal uses the\n"
    "      reference step (three force sums per taon). Prints the steps done and steps per\n"
    "      second to stderr. A floating-point error prints \"step K: <message>\", writes\n"
    "      nothing and exits with 3.\n"
    "  taons-cli list FILE [--velocities] [--separator C]\n"
    "      Prints the listing grid: the header row, then rows 1 to 20, six tab-separated\n"
    "      cells each. The decimal separator defaults to the locale's.\n"
    "  taons-cli dump FILE\n"
    "      Prints every field of the record, one per line:\n"
    "        NAME raw=SSSS:MMMMMMMMMMMMMMMM hex=<exact value> text=<as listed>\n"
    "      (SSSS sign and exponent, M the significand, both hexadecimal) for extended\n"
    "      values, and NAME byte=HH for flags and reserved bytes.\n"
    "  taons-cli --help\n"
    "Exit codes: 0 done, 1 file error, 2 bad command line, 3 floating-point error.\n";

struct UsageError {
  std::string message;
};

// A file error with the file it happened to, for a message that says which.
struct FileError {
  std::string path;
  std::string message;
};

template <class F>
void OnFile(const std::string& path, F&& action) {
  try {
    action();
  } catch (const IoError& e) {
    throw FileError{path, e.what()};
  }
}

bool Terminal() { return ::isatty(STDERR_FILENO) == 1; }

// Reads the record as the Open command does: a file that cannot be opened is an error.
void ReadRecord(SimState& s, const std::string& path) {
  s.TaonCount = MaxTaons;
  OnFile(path, [&] {
    const OpenResult opened = ReadConfigRecord(s, path);
    if (!opened.opened) throw IoError(opened.code);
  });
}

void Load(SimState& s, const std::string& path) {
  ReadRecord(s, path);
  ApplyConfigRecord(s);
}

long long ParseCount(const std::string& option, const std::string& text) {
  if (text.empty() || text.size() > 18 ||
      text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError{option + " needs a whole number of 0 or more, not '" + text + "'"};
  return std::stoll(text);
}

class Progress {
 public:
  explicit Progress(long long total) : total_(total), shown_(Terminal() && total >= 20000) {}
  void Update(long long done) {
    if (!shown_ || (done & 1023) != 0) return;
    const int width = 40;
    const int filled = static_cast<int>(width * done / total_);
    std::fprintf(stderr, "\r[%.*s%*s] %3lld%%", filled, "########################################",
                 width - filled, "", 100 * done / total_);
  }
  void Done() {
    if (shown_) std::fprintf(stderr, "\r%60s\r", "");
  }

 private:
  long long total_;
  bool shown_;
};

int Run(const std::vector<std::string>& args) {
  std::optional<std::string> file, out;
  std::optional<long long> steps;
  bool literal = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    auto value = [&]() -> const std::string& {
      if (k + 1 >= args.size()) throw UsageError{a + " needs a value"};
      return args[++k];
    };
    if (a == "--steps") steps = ParseCount(a, value());
    else if (a == "--out") out = value();
    else if (a == "--literal") literal = true;
    else if (!a.empty() && a[0] == '-') throw UsageError{"unknown option " + a};
    else if (!file) file = a;
    else throw UsageError{"more than one FILE: " + a};
  }
  if (!file) throw UsageError{"run needs a FILE"};
  if (!steps) throw UsageError{"run needs --steps N"};

  static SimState s;
  Load(s, *file);
  Progress progress(*steps);
  const auto start = std::chrono::steady_clock::now();
  long long done = 0;
  try {
    for (; done < *steps; ++done) {
      if (literal) RunStepLiteral(s);
      else RunStep(s);
      progress.Update(done + 1);
    }
  } catch (const FloatError& e) {
    progress.Done();
    std::fprintf(stderr, "step %lld: %s\n", done + 1, e.what());
    return ExitFloat;
  }
  progress.Done();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (out) OnFile(*out, [&] { SaveConfiguration(s, *out); });
  std::fprintf(stderr, "%lld steps in %.3f s, %.0f steps/s\n", done, seconds,
               seconds > 0 ? static_cast<double>(done) / seconds : 0.0);
  return ExitOk;
}

int List(const std::vector<std::string>& args) {
  std::optional<std::string> file;
  bool velocities = false;
  char separator = SystemDecimalSeparator();
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "--velocities") {
      velocities = true;
    } else if (a == "--separator") {
      if (k + 1 >= args.size() || args[k + 1].size() != 1)
        throw UsageError{"--separator needs one character"};
      separator = args[++k][0];
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else if (!file) {
      file = a;
    } else {
      throw UsageError{"more than one FILE: " + a};
    }
  }
  if (!file) throw UsageError{"list needs a FILE"};
  static SimState s;
  Load(s, *file);
  ListingCells cells;
  FillListing(s, velocities, separator, cells);
  std::string text;
  for (int r = 0; r < ListingRows; ++r) {
    for (int c = 0; c < ListingColumns; ++c) {
      if (c) text += '\t';
      text += cells[c][r];
    }
    text += '\n';
  }
  std::fputs(text.c_str(), stdout);
  return ExitOk;
}

void DumpValue(std::string& text, const std::string& name, const std::uint8_t* raw) {
  Extended v;
  LoadExtended(v, raw);
  char line[256];
  std::uint64_t mantissa;
  std::memcpy(&mantissa, raw, 8);
  const unsigned top = raw[8] | (raw[9] << 8);
  char hex[64];
  std::snprintf(hex, sizeof hex, "%La", v);
  std::snprintf(line, sizeof line, "%s raw=%04x:%016" PRIx64 " hex=%s text=%s\n", name.c_str(), top,
                mantissa, hex, FloatToText(v, '.').c_str());
  text += line;
}

void DumpBytes(std::string& text, const std::string& name, const std::uint8_t* raw, int count) {
  char line[64];
  for (int k = 0; k < count; ++k) {
    const std::string label = count > 1 ? name + "[" + std::to_string(k + 1) + "]" : name;
    std::snprintf(line, sizeof line, "%s byte=%02x\n", label.c_str(), raw[k]);
    text += line;
  }
}

int Dump(const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
    throw UsageError{"dump needs exactly one FILE"};
  static SimState s;
  ReadRecord(s, args[0]);
  const std::uint8_t* r = s.ConfigRecord.data();
  namespace O = RecordOffset;
  std::string text;
  DumpValue(text, "Ann", r + O::Ann);
  DumpValue(text, "DT", r + O::DT);
  DumpBytes(text, "AnnOn", r + O::AnnOn, 1);
  DumpBytes(text, "Reserved21", r + O::Reserved1, 3);
  const struct {
    const char* name;
    int offset;
  } arrays[] = {{"A", O::A},   {"B", O::B},   {"X", O::X},   {"Y", O::Y},
                {"Z", O::Z},   {"Ux", O::Ux}, {"Uy", O::Uy}, {"Uz", O::Uz}};
  for (const auto& array : arrays)
    for (int i = 1; i <= MaxTaons; ++i)
      DumpValue(text, std::string(array.name) + "[" + std::to_string(i) + "]",
                r + array.offset + ExtendedBytes * (i - 1));
  DumpBytes(text, "Present", r + O::Present, MaxTaons);
  DumpBytes(text, "Reserved1644", r + O::Reserved2, 4);
  std::fputs(text.c_str(), stdout);
  return ExitOk;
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
      std::fputs(Usage, stdout);
      return ExitOk;
    }
    if (command == "run") return Run(args);
    if (command == "list") return List(args);
    if (command == "dump") return Dump(args);
    throw UsageError{"unknown command " + command};
  } catch (const UsageError& e) {
    std::fprintf(stderr, "taons-cli: %s (see taons-cli --help)\n", e.message.c_str());
    return ExitUsage;
  } catch (const FileError& e) {
    std::fprintf(stderr, "taons-cli: %s: %s\n", e.path.c_str(), e.message.c_str());
    return ExitIo;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "taons-cli: %s\n", e.what());
    return ExitIo;
  }
}
