#include "cli/CliSupport.h"

#include <getopt.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/Law.h"
#include "core/NumberText.h"
#include "core/SafeFile.h"

namespace {

bool quietRun = false;

}  // namespace

void SetQuiet(bool quiet) { quietRun = quiet; }
bool Quiet() { return quietRun; }

ProgressLine::ProgressLine(bool wanted)
    : shown_(wanted && !quietRun && ::isatty(STDERR_FILENO) == 1) {}

void ProgressLine::Show(long long done, long long total, const std::string& tail) {
  // The test on total also guards the division below and gives clamp a valid range.
  if (!shown_ || total <= 0) return;
  winsize size{};
  int columns =
      ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  // The last column stays empty: writing into it wraps on some terminals.
  const int room = std::min(columns - 1, 200);
  done = std::clamp(done, 0LL, total);
  char percent[32];
  std::snprintf(percent, sizeof percent, " %3lld%%", 100 * done / total);
  std::string text = std::string(percent) + tail;
  // The brackets take 2 columns and the bar gets what the text leaves, 40 at most. With 80 columns
  // and no tail, room is 79 and the text 5, so the bar is 40; with 12 columns only 4 remain, under
  // 5, and the percentage stands alone.
  const int bar = std::min(40, room - 2 - static_cast<int>(text.size()));
  if (bar >= 5) {
    const int filled = static_cast<int>(bar * done / total);
    text = "[" + std::string(filled, '#') + std::string(bar - filled, ' ') + "]" + text;
  }
  if (static_cast<int>(text.size()) > room) text.resize(std::max(room, 0));
  // Measured before the padding, so the next call covers only the visible text and the padding
  // doesn't pile up.
  const int width = static_cast<int>(text.size());
  // Spaces cover what a longer line before left.
  if (width < drawnWidth_) text += std::string(drawnWidth_ - width, ' ');
  std::fprintf(stderr, "\r%s", text.c_str());
  drawnWidth_ = width;
}

void ProgressLine::Clear() {
  // Width 0 means nothing is on the line, so a bar that was never drawn writes nothing here, and a
  // second Clear, such as the destructor's, does nothing.
  if (drawnWidth_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", drawnWidth_, "");
  drawnWidth_ = 0;
}

// Only IoError is translated; a FileError or anything else thrown by action passes through
// unchanged.
void OnFile(const std::string& path, const std::function<void()>& action) {
  try {
    action();
  } catch (const IoError& e) {
    // The program's words, then the system's for the cause, the same for every command.
    throw FileError{OutputName(path), e.Describe()};
  }
}

void ReadRecord(SimState& s, const std::string& path) {
  s.TaonCount = MaxTaons;
  if (IsStandardInput(path)) {
    // The first record of the stream; what follows it is left unread, as a file's rest is.
    std::size_t done = 0;
    // A pipe may deliver the record in pieces, so reading goes on until it is full. An end of
    // input before that, even at the first byte, is an error.
    while (done < s.ConfigRecord.size()) {
      const ssize_t n =
          ::read(STDIN_FILENO, s.ConfigRecord.data() + done, s.ConfigRecord.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw FileError{InputName(path), std::strerror(errno)};
      if (n == 0) throw FileError{InputName(path), IoError::MessageOf(IoCode::ReadBeyondEnd)};
      done += static_cast<std::size_t>(n);
    }
    return;
  }
  OnFile(path, [&] {
    // A failed open comes back as a result, not an exception; it is thrown here, inside OnFile, so
    // that it gets the path like other read errors.
    const OpenResult opened = ReadConfigRecord(s, path);
    if (!opened.opened) throw IoError(opened.code).WithCause(opened.cause);
  });
}

void Load(SimState& s, const std::string& path) {
  ReadRecord(s, path);
  ApplyConfigRecord(s);
}

void CheckWritable(const std::string& path) {
  OnFile(path, [&] { CheckSaveTarget(path, OtherFiles::WriteInto); });
}

std::string TargetKey(const std::string& path) {
  try {
    const SaveTarget t = ResolveSaveTarget(path);
    if (t.kind == SaveTarget::Kind::Other) return "";
    // Device and inode identify the file itself, so two hard links to it give the same key.
    if (t.kind == SaveTarget::Kind::Regular)
      return std::to_string(t.st.st_dev) + ":" + std::to_string(t.st.st_ino);
    // A missing file is named by its folder's real path and its own name.
    const auto slash = t.path.find_last_of('/');
    // The slash is kept so that a file directly under the root has "/" as its folder, not an empty
    // string, which realpath would refuse.
    const std::string folder = slash == std::string::npos ? "." : t.path.substr(0, slash + 1);
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) == nullptr) return "";
    return std::string(resolved) + "/" + t.path.substr(slash == std::string::npos ? 0 : slash + 1);
  } catch (const IoError&) {
    return "";  // the write itself reports what is wrong
  }
}

bool SameTarget(const std::string& output, const std::string& other) {
  const std::string a = TargetKey(output);
  // Without the empty test, two streams or two paths that can't be resolved would compare as
  // equal.
  return !a.empty() && a == TargetKey(other);
}

void WriteOutput(const std::string& path, const std::string& bytes) {
  OnFile(path, [&] {
    FileSink sink(path, OtherFiles::WriteInto, true);
    sink.Write(bytes);
    // Reached only when Write has returned; if it throws, the sink is destroyed without a Commit.
    sink.Commit();
  });
}

void WriteStandardOutput(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno and would keep the loop turning, so it is reported as a
    // full device.
    if (n <= 0)
      throw FileError{"standard output", IoError::FromErrno(n < 0 ? errno : ENOSPC, "").Describe()};
    done += static_cast<std::size_t>(n);
  }
}

long long ParseWhole(const std::string& option, const std::string& text, long long min,
                     long long max) {
  const std::string range = max >= WholeMax
                                ? "of " + std::to_string(min) + " or more"
                                : "from " + std::to_string(min) + " to " + std::to_string(max);
  const std::string problem = option + " needs a whole number " + range + ", not '" + text + "'";
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError{problem};
  // A whole number all the same, only too large: say how large it may be.
  const std::string largest = option + " needs a whole number from " + std::to_string(min) +
                              " to " + std::to_string(max) + ", not '" + text + "'";
  if (text.size() > 18) throw UsageError{largest};
  const long long value = std::stoll(text);
  if (value < min) throw UsageError{problem};
  if (value > max) throw UsageError{largest};
  return value;
}

Extended ParseNumber(const std::string& option, const std::string& text) {
  try {
    const Extended value = TextToFloat(text, '.');
    // An infinity or NaN falls through to the same error as text that doesn't convert.
    if (std::isfinite(value)) return value;
  } catch (const ConvertError&) {
  }
  throw UsageError{option + " needs a number such as 0.5 or -1.2E-3, not '" + text + "'"};
}

ParsedArgs ParseArgs(const std::string& command, const std::vector<std::string>& args,
                     const std::vector<LongOption>& table) {
  // A value of its own for every option: glibc takes a prefix of options that look alike
  // (the same value, the same kind of argument) as the first of them, not as ambiguous.
  constexpr int FirstValue = 1000;
  std::vector<option> longOptions;
  for (const LongOption& o : table)
    longOptions.push_back({o.name, o.takesValue ? required_argument : no_argument, nullptr,
                           FirstValue + static_cast<int>(longOptions.size())});
  const int helpIndex = static_cast<int>(longOptions.size());
  longOptions.push_back({"help", no_argument, nullptr, FirstValue + helpIndex});
  longOptions.push_back({nullptr, 0, nullptr, 0});

  std::vector<std::string> words{"taons-cli " + command};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // Which option an unrecognised word meant, for the message getopt's opterr would print.
  const auto unknown = [&](const std::string& word) -> UsageError {
    if (word.rfind("--", 0) != 0) {
      for (const LongOption& o : table)
        if (o.shortName != 0 && word == std::string("-") + o.shortName)
          return UsageError{word + " needs a value"};
      return UsageError{"unknown option " + word};
    }
    const std::string name = word.substr(2, word.find('=') - 2);
    std::string matches;
    int count = 0;
    for (const option* o = longOptions.data(); o->name != nullptr; ++o) {
      const std::string full = o->name;
      if (full == name) {
        return UsageError{"--" + full +
                          (o->has_arg == no_argument ? " takes no value" : " needs a value")};
      }
      if (full.rfind(name, 0) == 0) {
        matches += (count++ ? ", --" : "--") + full;
      }
    }
    if (count > 1) return UsageError{"ambiguous option " + word + " (" + matches + ")"};
    if (count == 1) {
      // A prefix of a flag given a value, or of a value option at the end.
      return UsageError{
          matches + (word.find('=') != std::string::npos ? " takes no value" : " needs a value")};
    }
    return UsageError{"unknown option " + word.substr(0, word.find('='))};
  };

  ParsedArgs parsed;
  std::vector<bool> seen(longOptions.size(), false);
  bool help = false;
  // '-' first: operands come back in their places whatever POSIXLY_CORRECT says; ':' reports
  // a missing value apart from an unknown option.
  std::string shortOptions = "-:";
  for (const LongOption& o : table)
    if (o.shortName != 0) shortOptions += std::string(1, o.shortName) + (o.takesValue ? ":" : "");
  opterr = 0;
  optind = 0;  // glibc: start afresh
  const int argc = static_cast<int>(words.size());
  for (;;) {
    int index = -1;
    const int c =
        ::getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), &index);
    if (c == -1) break;
    if (c == 1) {
      parsed.operands.emplace_back(optarg);
      continue;
    }
    if (c == '?' || c == ':') {
      // A short option names itself in optopt; a long one (optopt its value, or 0) has been
      // stepped over.
      if (optopt != 0 && optopt < FirstValue)
        throw unknown(std::string("-") + static_cast<char>(optopt));
      throw unknown(argv[std::min(optind, argc) - 1]);
    }
    if (c < FirstValue) {
      // A short option: the table's entry that has it.
      for (std::size_t k = 0; k < table.size(); ++k)
        if (table[k].shortName == c) index = static_cast<int>(k);
    }
    if (index == helpIndex) {
      help = true;
      continue;
    }
    const std::string name = std::string("--") + longOptions[index].name;
    if (seen[index]) throw UsageError{name + " given more than once"};
    seen[index] = true;
    parsed.options.emplace_back(name, optarg != nullptr ? std::string(optarg) : std::string());
  }
  // argv, not words: getopt may have reordered it.
  for (int k = optind; k < argc; ++k) parsed.operands.emplace_back(argv[k]);
  if (help) throw HelpRequest{command};
  return parsed;
}

void TakeFile(const std::string& arg, std::optional<std::string>& file) {
  if (file) throw UsageError{"more than one FILE: " + arg};
  file = arg;
}

void RunSteps(SimState& s, long long steps, bool literal,
              const std::function<void(long long)>& afterStep, long long from) {
  ProgressLine progress(steps - from >= 20000);
  // A quiet not-a-number passes every operation without a flag: the step that reads it fails
  // as one that meets any other bad value does, before a run that would report success.
  if (int slot = 0, axis = 0; steps > from && QuietNanRead(s, slot, axis) != nullptr)
    throw StepFailure{from + 1, FloatError::MessageOf(FloatError::Kind::InvalidOperation)};
  for (long long k = from + 1; k <= steps; ++k) {
    try {
      if (literal)
        RunStepLiteral(s);
      else
        RunStep(s);
    } catch (const FloatError& e) {
      throw StepFailure{k, e.what()};
    }
    if (afterStep) afterStep(k);
    if ((k & 1023) == 0) progress.Show(k, steps);
  }
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t k = 0; k < text.size();) {
    const auto c = static_cast<unsigned char>(text[k]);
    std::size_t length = c < 0x80         ? 1
                         : (c >> 5) == 6  ? 2
                         : (c >> 4) == 14 ? 3
                         : (c >> 3) == 30 ? 4
                                          : 0;
    bool valid = length > 0 && k + length <= text.size();
    for (std::size_t j = 1; valid && j < length; ++j)
      valid = (static_cast<unsigned char>(text[k + j]) & 0xC0) == 0x80;
    if (valid && length > 1) {
      // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
      unsigned code = c & (0x7F >> length);
      for (std::size_t j = 1; j < length; ++j)
        code = (code << 6) | (static_cast<unsigned char>(text[k + j]) & 0x3F);
      const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = code >= least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    }
    if (!valid) {
      out += "\\ufffd";
      ++k;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.append(text, k, length);
    }
    k += length;
  }
  return out + "\"";
}
