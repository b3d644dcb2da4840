#include "display/DisplayPacer.h"

#include <QScreen>
#include <QWidget>

bool DisplayPacer::Due(const QWidget* widget) {
  if (!paced_) return true;
  const QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
  const double hz = screen != nullptr && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
  const qint64 now = clock_.nsecsElapsed();
  if (now - last_ < static_cast<qint64>(1e9 / hz)) return false;
  last_ = now;
  return true;
}
