#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <cstdio>

#include "app/MainForm.h"
#include "ui/Shell.h"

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

}  // namespace

std::optional<int> AnswerWithoutWindow(int argc, char** argv) {
  // Every option it answers starts with '-'; a plain start needs no probe.
  bool options = false;
  for (int i = 1; i < argc; ++i) options = options || argv[i][0] == '-';
  if (!options) return std::nullopt;
  // A core application is enough to read the arguments; the window's comes later, if at all.
  int count = argc;
  QCoreApplication probe(count, argv);
  QCoreApplication::setApplicationName(QStringLiteral("taons"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TAONS_VERSION));
  Parser p;
  // Qt's own options (-platform, -style, ...) are unknown here; they do not hide --help.
  p.parser.parse(QCoreApplication::arguments());
  if (p.parser.isSet(p.help)) {
    Print(stdout, p.parser.helpText());
    return 0;
  }
  if (p.parser.isSet(QStringLiteral("help-all"))) {
    // Qt's own options are listed only by process(), which prints them and exits with 0.
    p.parser.process(
        QStringList{QCoreApplication::arguments().value(0), QStringLiteral("--help-all")});
    return 0;
  }
  if (p.parser.isSet(p.version)) {
    Print(stdout, QStringLiteral("taons %1\n").arg(QStringLiteral(TAONS_VERSION)));
    return 0;
  }
  return std::nullopt;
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

void OpenWhenShown(TMainForm* form, const QString& path) {
  // Open's dialog answers with an absolute path; the start file must name one too.
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QPointer<TMainForm> target(form);
  QTimer::singleShot(0, form, [target, absolute] {
    if (target) Guarded(target, [&] { target->OpenPath(absolute); });
  });
}
