// The program body: the command line, application, title, the four windows, the message loop.
#include <QApplication>
#include <QLocale>

#include "app/CommandLine.h"
#include "app/FileDrop.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/StartupStamp.h"

int main(int argc, char** argv) {
  StartupStamp("main");
  if (const std::optional<int> done = AnswerWithoutWindow(argc, argv)) return *done;
  QApplication app(argc, argv);
  StartupStamp("application");
  QApplication::setApplicationName(QStringLiteral("taons"));
  QApplication::setApplicationVersion(QStringLiteral(TAONS_VERSION));
  // A bad command line is a usage error, as taons-cli reports one.
  const std::optional<QString> file = FileArgument(QApplication::arguments());
  if (!file) return 2;
  InstallQtTranslations(QLocale::system());
  ProgramWindows windows = CreateProgramWindows();
  StartupStamp("windows");
  InstallFileDrop(windows.mainForm.get());
  StampFirstPaint(windows.mainForm.get());
  windows.mainForm->show();
  if (!file->isEmpty()) OpenWhenShown(windows.mainForm.get(), *file);
  return QApplication::exec();
}
