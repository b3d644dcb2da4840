// What the benchmarks of the main window share: the offscreen platform with a home of their own,
// and a run stopped once it has done its steps.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QtGlobal>

#include "app/MainForm.h"
#include "core/Global.h"

namespace bench {

// Before the application is made: offscreen unless a platform is named, and a home of the
// benchmark's own, since the window reads and writes the start file. Returns that home.
inline QString PrepareWindowBench() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QByteArray home = QDir::tempPath().toUtf8() + "/taons-bench-home";
  QDir().mkpath(QString::fromUtf8(home));
  qputenv("HOME", home);
  return QString::fromUtf8(home);
}

// Stops the run once it has done `steps` steps; a 1 ms timer looks, so the run pays nothing
// per step for it (rates are counted from the steps actually done).
class StopAt : public QObject {
 public:
  StopAt(TMainForm& form, long long steps) : form_(form), steps_(steps) { startTimer(1); }
  void timerEvent(QTimerEvent*) override {
    if (Global.StepCount >= steps_ && !Global.Stopped) form_.findChild<QPushButton*>("Go")->click();
  }

 private:
  TMainForm& form_;
  long long steps_;
};

}  // namespace bench
