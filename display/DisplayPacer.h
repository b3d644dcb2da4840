// Lets a run bring the screen up to date once per display frame, not after every step.
#pragma once

#include <QElapsedTimer>

class QWidget;

class DisplayPacer {
 public:
  DisplayPacer() { clock_.start(); }
  // True at most once per frame of the widget's screen, and at the first call. Called after
  // every step of a run: between frames only the clock is read.
  bool Due(const QWidget* widget) {
    const qint64 now = clock_.nsecsElapsed();
    if (now - last_ < frame_) return false;
    last_ = now;
    frame_ = FrameNanoseconds(widget);  // the widget may have moved to another screen
    return true;
  }

 private:
  static qint64 FrameNanoseconds(const QWidget* widget);
  QElapsedTimer clock_;
  qint64 last_ = -1'000'000'000;  // nanoseconds on clock_
  qint64 frame_ = 0;              // of the screen at the last frame
};
