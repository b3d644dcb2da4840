/*
 * Formats the trajectory's rows and decides which steps are sampled; it keeps no state, so the
 * caller passes in the state, the step and the string to extend.
 */
#include "cli/Trajectory.h"

#include <cstdio>

std::string TrajectoryHeader() { return "step,taon,x,y,z,ux,uy,uz\n"; }

void AppendTrajectoryRows(const SimState& s, long long step, std::string& out) {
  // taons-cli never sets a locale, so printf's separator is the C locale's '.'.
  char row[TrajectoryRowBytes * 2];
  // The clamp keeps i within the taon numbers the arrays are indexed by.
  const int count = s.TaonCount < MaxTaons ? s.TaonCount : MaxTaons;
  for (int i = 1; i <= count; ++i) {
    if (!s.Present[i]) continue;
    const int n =
        std::snprintf(row, sizeof row, "%lld,%d,%.17Lg,%.17Lg,%.17Lg,%.17Lg,%.17Lg,%.17Lg\n", step,
                      i, s.X[i], s.Y[i], s.Z[i], s.Ux[i], s.Uy[i], s.Uz[i]);
    out.append(row, static_cast<std::size_t>(n));
  }
}

// With 10 steps and every 4 it picks 0, 4, 8 and 10. A last step that is also a multiple counts
// once. every must not be 0, as it divides.
bool IsSampledStep(long long step, long long steps, long long every) {
  return step % every == 0 || step == steps;
}
