// The program body: application, title, the four windows, the message loop.
#include <QApplication>

#include "app/MainForm.h"
#include "app/Program.h"
#include "app/StartupStamp.h"

int main(int argc, char** argv) {
  StartupStamp("main");
  QApplication app(argc, argv);
  StartupStamp("application");
  QApplication::setApplicationName(QStringLiteral("taons"));
  ProgramWindows windows = CreateProgramWindows();
  StartupStamp("windows");
  StampFirstPaint(windows.mainForm.get());
  windows.mainForm->show();
  return QApplication::exec();
}
