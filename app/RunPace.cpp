#include "app/RunPace.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <thread>

#include "core/Global.h"
#include "core/ParallelStep.h"

int RunSpeed = 0;

namespace {

constexpr long long Millisecond = 1'000'000;  // nanoseconds
// Further behind than this (a dialog kept the run waiting), the pace starts afresh instead of
// catching up with a burst.
constexpr long long MaxLag = 250 * Millisecond;

}  // namespace

RunPace::RunPace() : wake_(new QTimer) {
  wake_->setSingleShot(true);
  wake_->setTimerType(Qt::PreciseTimer);
}

RunPace::~RunPace() {
  if (threads_ > 0) SetStepThreads(threads_);
  delete wake_;
}

void RunPace::Wait() {
  const int rate = RunSpeed;
  // A paced step comes long after the last, and one thread keeps any pace: woken workers
  // would only burn the cores waiting for each other. The results are the same bits.
  if (rate > 0 && threads_ == 0) {
    threads_ = StepThreads();
    SetStepThreads(1);
  } else if (rate <= 0 && threads_ > 0) {
    SetStepThreads(threads_);
    threads_ = 0;
  }
  if (rate <= 0) {
    rate_ = 0;
    return;
  }
  if (rate != rate_) {
    rate_ = rate;
    done_ = 0;
    clock_.start();
  }
  ++done_;
  // Steps are due on a fixed schedule, so a late step is made up by the next wait.
  const long long due = done_ * 1'000'000'000LL / rate;
  long long now = clock_.nsecsElapsed();
  if (now - due > MaxLag) {
    done_ = 0;
    clock_.start();
    return;
  }
  while (!Global.Stopped && (now = clock_.nsecsElapsed()) < due) {
    const long long left = due - now;
    if (left > 2 * Millisecond) {
      // Sleeps in the event loop until an event or the timer, a millisecond early.
      wake_->start(static_cast<int>(left / Millisecond) - 1);
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      wake_->stop();
    } else {
      // The last two milliseconds are slept, not spun: at 1,000 and 10,000 steps a second
      // every wait is this short. Events are handled once the step is due, so Stop still
      // ends the run within a step.
      std::this_thread::sleep_for(std::chrono::nanoseconds(left));
      QCoreApplication::processEvents();
    }
  }
}
