// The program body: application, title, the four windows, the message loop.
#include <QApplication>

#include "app/MainForm.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("taons");
  QApplication::setApplicationDisplayName("= Orrel - Quib =");
  TMainForm mainForm;
  TForm1 form1;
  mainForm.show();
  return QApplication::exec();
}
