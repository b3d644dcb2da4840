#include "core/RunLoop.h"

#include "core/Law.h"

void RunLoop(SimState& s, RunHost& host, int from) {
  int step = from;
  for (;;) {
    ++step;
    RunStep(s);
    // The loop's own count goes on even when a command reset StepCount meanwhile.
    s.StepCount = step;
    host.ShowStep(step);
    host.DrawTaons();
    if (host.ShowListing()) host.FillListing();
    host.HandlePendingEvents();
    if (s.Stopped) return;
  }
}
