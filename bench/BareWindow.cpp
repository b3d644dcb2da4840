// The yardstick of the start-up benchmark: a bare Qt main window of the program's size, with
// the same start-up stamps as the program.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include "app/StartupStamp.h"

int main(int argc, char** argv) {
  StartupStamp("main");
  QApplication app(argc, argv);
  StartupStamp("application");
  QMainWindow window;
  window.menuBar()->addMenu(QStringLiteral("&File"));
  window.resize(596, 377 + window.menuBar()->sizeHint().height());
  StartupStamp("windows");
  StampFirstPaint(&window);
  window.show();
  return QApplication::exec();
}
