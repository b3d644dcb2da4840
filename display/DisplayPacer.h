// Lets a run bring the screen up to date once per display frame, not after every step.
#pragma once

#include <QElapsedTimer>

class QWidget;

class DisplayPacer {
 public:
  // While paced, Due() is true at most once per frame of the widget's screen; otherwise always.
  void SetPaced(bool paced) {
    paced_ = paced;
    clock_.start();
    last_ = -1'000'000'000;
  }
  bool paced() const { return paced_; }
  bool Due(const QWidget* widget);

 private:
  bool paced_ = false;
  QElapsedTimer clock_;
  qint64 last_ = 0;  // nanoseconds on clock_
};
