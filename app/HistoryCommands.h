// The window's run history: what the run loop's window side tells it after each step.
#pragma once

#include "core/History.h"

// The program's one history, of the run in the main window.
extern RunHistory History;

// After step `step` of Global (before the trails record it): keeps the history's snapshot and
// notes where the trails were last cleared.
void HistoryStepDone(long long step);

// Whether runs in the window keep a history: always, but for the benchmark that weighs it.
void SetHistoryKept(bool kept);
