/*
 * Prints time stamps for the start-up phases when the environment asks for them, the last one from
 * an event filter that waits for the window's first paint and then deletes itself.
 */
#include "app/StartupStamp.h"

#include <time.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* Mode() { return std::getenv("TAONS_STARTUP_STAMP"); }

class FirstPaint : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      // Set at once, since more paints can arrive before the timer fires and each would print
      // another stamp.
      seen_ = true;
      // The children paint in the same sweep; the stamp goes after it.
      QTimer::singleShot(0, this, [this] {
        StartupStamp("painted");
        const char* mode = Mode();
        if (mode != nullptr && std::strcmp(mode, "quit") == 0) QCoreApplication::exit(0);
        deleteLater();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool seen_ = false;
};

}  // namespace

void StartupStamp(const char* phase) {
  if (Mode() == nullptr) return;
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  std::printf("%s %lld\n", phase, static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
  // A piped stdout is buffered in blocks; flushing lets the reader see the line at once.
  std::fflush(stdout);
}

void StampFirstPaint(QWidget* window) {
  if (Mode() == nullptr) return;
  // The window is the filter's parent, so it frees the filter if no paint ever comes.
  window->installEventFilter(new FirstPaint(window));
}
