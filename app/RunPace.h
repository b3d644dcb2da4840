// The run's pace: full speed, or a fixed number of steps a second.
#pragma once

#include <QElapsedTimer>

class QTimer;

// Steps a second chosen in "Run Speed"; 0 is full speed.
extern int RunSpeed;

// Waits after each step of a run until the next one is due, asleep: in the event loop while
// more than two milliseconds are left (so Stop, which sets Global.Stopped, ends the wait at
// once), then in the thread to the deadline.
class RunPace {
 public:
  RunPace();
  ~RunPace();
  void Wait();

 private:
  QElapsedTimer clock_;
  QTimer* wake_;
  int rate_ = 0;
  long long done_ = 0;  // steps since the clock started at this rate
  int threads_ = 0;     // the step's threads before a paced run made it serial (0: not paced)
};
