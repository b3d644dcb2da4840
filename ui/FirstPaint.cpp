/*
 * Delays work until a window has painted, using an event filter that removes itself afterwards.
 */
#include "ui/FirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class FirstPaintWatch : public QObject {
 public:
  FirstPaintWatch(QWidget* window, std::function<void()> work)
      : QObject(window), work_(std::move(work)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // The children paint in the same sweep; the work goes after it.
      QTimer::singleShot(0, this, [this] {
        // The local copy keeps the callable alive even if the work destroys the window, and the
        // watcher with it.
        const std::function<void()> work = std::move(work_);
        deleteLater();
        work();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> work_;
  bool seen_ = false;
};

}  // namespace

void AfterFirstPaint(QWidget* window, std::function<void()> work) {
  // The window owns the watcher: destroyed unpainted, it never runs the work.
  window->installEventFilter(new FirstPaintWatch(window, std::move(work)));
}
