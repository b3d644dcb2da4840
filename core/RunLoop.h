// The run: steps one after another, each shown, with the window's events handled in between.
#pragma once

#include "core/Global.h"

// What the run loop needs from the window it runs in.
class RunHost {
 public:
  virtual ~RunHost() = default;
  virtual void ShowStep(int step) = 0;  // the time label
  virtual void DrawTaons() = 0;
  virtual bool ShowListing() = 0;  // "Show Listing" is checked
  virtual void FillListing() = 0;
  virtual void HandlePendingEvents() = 0;  // every command of the window runs here
};

// Counts on from step `from` until Stopped is true after a step. A FloatError of a step ends the
// loop and passes on; the state is as before that step and StepCount keeps the last step done.
void RunLoop(SimState& s, RunHost& host, int from);
