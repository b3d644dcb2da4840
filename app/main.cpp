// The program body: application, title, the four windows, the message loop.
#include <QApplication>
#include <QLocale>

#include "app/MainForm.h"
#include "app/Program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("taons"));
  InstallQtTranslations(QLocale::system());
  ProgramWindows windows = CreateProgramWindows();
  windows.mainForm->show();
  return QApplication::exec();
}
