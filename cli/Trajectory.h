// The trajectory export: one CSV row per present taon at every sampled step.
#pragma once

#include <string>

#include "core/Global.h"

// Rough upper bound of one row's length, for refusing exports that would not fit in memory.
inline constexpr long long TrajectoryRowBytes = 200;

// The header line "step,taon,x,y,z,ux,uy,uz" and its line end.
std::string TrajectoryHeader();

// Appends one row "step,taon,x,y,z,ux,uy,uz" per present taon, in taon order: positions and
// velocities with 17 significant digits and '.' as the decimal separator, whatever the locale.
void AppendTrajectoryRows(const SimState& s, long long step, std::string& out);

// The steps a run of `steps` steps samples with period every: 0, every, 2*every, ... and the
// last step, so the export always ends with the state the run ends in.
bool IsSampledStep(long long step, long long steps, long long every);
