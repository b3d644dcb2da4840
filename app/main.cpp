// The program body: the command line, application, title, the four windows, the message loop.
#include <QApplication>
#include <QLocale>
#include <optional>

#include "app/CommandLine.h"
#include "app/FileDrop.h"
#include "app/FontPreload.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/StartupStamp.h"
#include "ui/FirstPaint.h"
#include "ui/StandardIcons.h"

int main(int argc, char** argv) {
  StartupStamp("main");
  if (const std::optional<int> done = AnswerWithoutWindow(argc, argv)) return *done;
  if (NoDisplay(argc, argv)) return AnswerWithoutDisplay(argc, argv);
  FontPreload fonts;
  std::optional<DisplayFailureExit> displayFailure(std::in_place);
  QApplication app(argc, argv);
  displayFailure.reset();
  StartupStamp("application");
  fonts.Wait();
  QApplication::setApplicationName(QStringLiteral("taons"));
  QApplication::setApplicationVersion(QStringLiteral(TAONS_VERSION));
  // A bad command line is a usage error, as taons-cli reports one.
  const std::optional<QString> file = FileArgument(QApplication::arguments());
  if (!file) return 2;
  // Before any window is made: texts are translated as the controls are created.
  InstallTranslations(QLocale::system());
  // What the first look at the window does not need waits until it has been painted: the
  // window's icon, the icon themes' indexes, the two dialogs.
  HoldBackIcons(true);
  ProgramWindows windows = CreateProgramWindows(false);
  StartupStamp("windows");
  InstallFileDrop(windows.mainForm.get());
  // Watches see the paint last installed first: the themes are let in before the dialogs.
  windows.MakeDialogsAfterFirstPaint();
  AfterFirstPaint(windows.mainForm.get(), [&windows] {
    HoldBackIcons(false);
    windows.mainForm->ShowIcons();
  });
  StampFirstPaint(windows.mainForm.get());
  windows.mainForm->show();
  if (!file->isEmpty()) OpenWhenShown(windows.mainForm.get(), FileArgumentBytes(argc, argv, *file));
  return QApplication::exec();
}
