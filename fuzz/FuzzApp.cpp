#include "FuzzApp.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>

#include "FuzzSupport.h"

namespace {

QStringList boxTexts;

// Takes each message box as it is shown and lets its own event loop close it.
class BoxCloser : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* box = qobject_cast<QMessageBox*>(watched)) {
        boxTexts << box->text();
        QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
      }
    }
    return false;
  }
};

}  // namespace

void StartOffscreenApplication() {
  if (qApp != nullptr) return;
  FuzzFolder();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "taons-fuzz";
  static char* argv[] = {name, nullptr};
  // Lives to the end of the process, as the program's does.
  new QApplication(argc, argv);
  qApp->installEventFilter(new BoxCloser);
}

QStringList TakeErrorBoxTexts() {
  QStringList texts;
  texts.swap(boxTexts);
  return texts;
}
