/*
 * Turns a refresh rate into a frame length: 60 Hz, also the fallback, gives 16,666,666 ns.
 */
#include "display/DisplayPacer.h"

#include <QScreen>
#include <QWidget>

qint64 DisplayPacer::FrameNanoseconds(const QWidget* widget) {
  const QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
  const double hz = screen != nullptr && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
  return static_cast<qint64>(1e9 / hz);
}
