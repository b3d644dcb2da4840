// Start-up timing for the start-up benchmark. With TAONS_STARTUP_STAMP in the environment,
// prints "<phase> <monotonic clock in ns>" lines to stdout; with the value "quit" the program
// ends once its window has painted. Without it, nothing happens.
#pragma once

class QWidget;

void StartupStamp(const char* phase);
// Prints "painted" once the window's first paint is done.
void StampFirstPaint(QWidget* window);
