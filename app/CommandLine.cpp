#include "app/CommandLine.h"

#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "core/Errors.h"
#include "core/Licence.h"
#include "ui/ErrorBox.h"

namespace {

struct Parser {
  QCommandLineParser parser;
  QCommandLineOption help;
  QCommandLineOption version;
  Parser() : help(parser.addHelpOption()), version(parser.addVersionOption()) {
    parser.setApplicationDescription(QStringLiteral(
        "Simulator of point bodies under a pairwise law in 3-D. Starts as it was left (the\n"
        "start file names the configuration), then opens FILE as File > Open does."));
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A configuration file (.dao) to open."),
                                 QStringLiteral("[FILE]"));
  }
};

void Print(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
  std::fflush(stream);
}

// An answer on standard output, checked: a full or closed output is exit 1 with one line.
int Answer(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  errno = 0;
  if (std::fputs(bytes.constData(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  const int err = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "taons: standard output: %s\n",
               IoError::FromErrno(err, std::string()).Describe().c_str());
  return 1;
}

// Qt's own options of a window program (and whether each takes a value), which the window's
// application takes off the command line before it is read.
bool QtOption(const std::string& word, bool& takesValue) {
  static const char* const withValue[] = {"platform",
                                          "platformpluginpath",
                                          "platformtheme",
                                          "plugin",
                                          "qwindowgeometry",
                                          "qwindowicon",
                                          "qwindowtitle",
                                          "session",
                                          "display",
                                          "geometry",
                                          "style",
                                          "stylesheet",
                                          "name",
                                          "title",
                                          "visual",
                                          "ncols",
                                          "cmap",
                                          "qmljsdebugger"};
  static const char* const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
  if (word.size() < 2 || word[0] != '-') return false;
  std::string name = word.substr(word[1] == '-' ? 2 : 1);
  const bool joined = name.find('=') != std::string::npos;
  name = name.substr(0, name.find('='));
  for (const char* o : withValue)
    if (name == o) {
      takesValue = !joined;
      return true;
    }
  for (const char* o : flags)
    if (name == o && !joined) {
      takesValue = false;
      return true;
    }
  return false;
}

}  // namespace

std::optional<int> AnswerWithoutWindow(int argc, char** argv) {
  // A plain start, or one with a FILE alone, needs no probe.
  bool options = false;
  for (int i = 1; i < argc; ++i) options = options || argv[i][0] == '-';
  if (!options && argc <= 2) return std::nullopt;
  // A core application is enough to read the arguments; the window's comes later, if at all.
  int count = argc;
  QCoreApplication probe(count, argv);
  QCoreApplication::setApplicationName(QStringLiteral("taons"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TAONS_VERSION));
  Parser p;
  // Qt's own options (-platform, -style, ...) are unknown here; they do not hide --help.
  p.parser.parse(QCoreApplication::arguments());
  if (p.parser.isSet(p.help)) return Answer(p.parser.helpText());
  if (p.parser.isSet(QStringLiteral("help-all"))) {
    // Qt's own options are listed only by process(), which prints them and exits with 0.
    p.parser.process(
        QStringList{QCoreApplication::arguments().value(0), QStringLiteral("--help-all")});
    return 0;
  }
  if (p.parser.isSet(p.version))
    return Answer(QStringLiteral("taons %1\n%2")
                      .arg(QStringLiteral(TAONS_VERSION), QString::fromUtf8(LicenceNotice)));
  // The rest is read now, before any display is asked for: a bad command line is exit 2 even
  // where the display would never answer.
  QStringList rest;
  const QStringList all = QCoreApplication::arguments();
  for (int i = 0; i < all.size(); ++i) {
    bool takesValue = false;
    if (i > 0 && all[i] == QLatin1String("--")) {
      rest += all.mid(i);
      break;
    }
    if (i > 0 && QtOption(all[i].toStdString(), takesValue)) {
      i += takesValue ? 1 : 0;
      continue;
    }
    rest += all[i];
  }
  if (!FileArgument(rest)) return 2;
  return std::nullopt;
}

bool NoDisplay(int argc, char** argv) {
  QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word == "-platform" || word == "--platform") platform = QString::fromLocal8Bit(argv[i + 1]);
  }
  const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
  const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (platform.isEmpty()) return !x11 && !wayland;
  // A list such as "wayland;xcb" is tried in its order: one that can start is enough.
  for (const QString& name : platform.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString plugin = name.section(QLatin1Char(':'), 0, 0);
    if (plugin == QLatin1String("xcb")) {
      if (x11) return false;
    } else if (plugin.startsWith(QLatin1String("wayland"))) {
      if (wayland) return false;
    } else {
      return false;  // offscreen, minimal, vnc, eglfs...: they need no display variable
    }
  }
  return true;
}

int AnswerWithoutDisplay(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // A -platform that names one in need of a display gives way to the offscreen one too.
  std::vector<std::string> words(argv, argv + argc);
  for (std::size_t i = 1; i + 1 < words.size() && words[i] != "--"; ++i)
    if (words[i] == "-platform" || words[i] == "--platform") words[i + 1] = "offscreen";
  std::vector<char*> pointers;
  for (std::string& w : words) pointers.push_back(w.data());
  pointers.push_back(nullptr);
  // The offscreen platform's remarks (a missing XDG_RUNTIME_DIR) are not the user's business here.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  int count = argc;
  QApplication check(count, pointers.data());
  if (!FileArgument(QApplication::arguments())) return 2;
  Print(stderr, QStringLiteral("taons: no display to show the window on (DISPLAY and "
                               "WAYLAND_DISPLAY are not set); taons-cli runs without one\n"));
  return 1;
}

namespace {

QtMessageHandler beforeConnect = nullptr;

void ExitOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (beforeConnect != nullptr) beforeConnect(type, context, message);
    return;
  }
  const auto named = [](const char* variable) {
    const QString value = qEnvironmentVariable(variable);
    return QStringLiteral("%1=%2").arg(QLatin1String(variable),
                                       value.isEmpty() ? QStringLiteral("(not set)") : value);
  };
  Print(stderr, QStringLiteral("taons: the display cannot be opened (%1, %2); taons-cli runs "
                               "without one\n")
                    .arg(named("DISPLAY"), named("WAYLAND_DISPLAY")));
  std::fflush(stderr);
  std::_Exit(1);  // mid-way through the application's making: nothing else is to run
}

// What a display that never answers gets, made before the alarm can ring.
char silentDisplay[512];
std::size_t silentDisplayLength = 0;

void DisplaySilent(int) {
  const ssize_t written = ::write(STDERR_FILENO, silentDisplay, silentDisplayLength);
  static_cast<void>(written);
  std::_Exit(1);
}

}  // namespace

int DisplayTimeoutSeconds() {
  const QByteArray wanted = qgetenv("TAONS_DISPLAY_TIMEOUT");
  bool ok = false;
  const int seconds = wanted.toInt(&ok);
  return ok && seconds > 0 ? seconds : 10;
}

DisplayFailureExit::DisplayFailureExit() {
  beforeConnect = qInstallMessageHandler(ExitOnFatal);
  const QString display = qEnvironmentVariable("DISPLAY");
  const QByteArray line =
      QStringLiteral(
          "taons: the display does not answer (DISPLAY=%1, after %2 s); taons-cli "
          "runs without one\n")
          .arg(display.isEmpty() ? QStringLiteral("(not set)") : display)
          .arg(DisplayTimeoutSeconds())
          .toLocal8Bit();
  silentDisplayLength =
      std::min<std::size_t>(static_cast<std::size_t>(line.size()), sizeof silentDisplay);
  std::memcpy(silentDisplay, line.constData(), silentDisplayLength);
  std::signal(SIGALRM, DisplaySilent);
  ::alarm(static_cast<unsigned>(DisplayTimeoutSeconds()));
}

DisplayFailureExit::~DisplayFailureExit() {
  ::alarm(0);
  std::signal(SIGALRM, SIG_DFL);
  qInstallMessageHandler(beforeConnect);
  beforeConnect = nullptr;
}

std::optional<QString> FileArgument(const QStringList& arguments) {
  Parser p;
  const auto fail = [](const QString& message) {
    Print(stderr, QStringLiteral("taons: %1 (see taons --help)\n").arg(message));
    return std::nullopt;
  };
  if (!p.parser.parse(arguments)) return fail(p.parser.errorText());
  const QStringList files = p.parser.positionalArguments();
  if (files.size() > 1) return fail(QStringLiteral("more than one FILE: ") + files[1]);
  if (files.isEmpty()) return QString();
  if (files[0].isEmpty()) return fail(QStringLiteral("FILE is empty"));
  return files[0];
}

std::string FileArgumentBytes(int argc, char** argv, const QString& file) {
  // Qt has taken its own arguments out of argv by now; the FILE is the one left that reads as
  // the same text, and its bytes are the name (which need not be UTF-8).
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
      continue;
    }
    if (options && arg.size() > 1 && arg[0] == '-') continue;
    if (QString::fromLocal8Bit(arg) == file) return arg;
  }
  return file.toStdString();
}

namespace {

// path made absolute from the current folder, with ".", ".." and doubled slashes taken out,
// byte by byte.
std::string AbsoluteName(const std::string& path) {
  std::string whole = path;
  if (whole.empty() || whole[0] != '/') {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) != nullptr) whole = std::string(here) + "/" + whole;
  }
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= whole.size();) {
    std::size_t end = whole.find('/', at);
    if (end == std::string::npos) end = whole.size();
    const std::string part = whole.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

}  // namespace

void OpenWhenShown(TMainForm* form, const std::string& path) {
  // Open's dialog answers with an absolute path; the start file must name one too.
  const std::string absolute = AbsoluteName(path);
  QPointer<TMainForm> target(form);
  QTimer::singleShot(0, form, [target, absolute] {
    if (target) Guarded(target, [&] { target->OpenPath(absolute); });
  });
}
