// Work that can wait until a window has first been painted: it runs once, right after the
// paint, so the window shows as soon as it can.
#pragma once

#include <functional>

class QWidget;

// Runs `work` once, from the event loop, after `window`'s first paint. Filters see events
// last installed first: a watcher installed after this one runs its own work first.
void AfterFirstPaint(QWidget* window, std::function<void()> work);
