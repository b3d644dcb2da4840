// The fast step's advance of one taon by its force sums and its commit, shared by the serial fast
// path and the parallel step's caller, which advances each taon as soon as its sums are in.
#pragma once

#include "core/Global.h"

// Velocity, then position, axis by axis: the literal step's operations on taon i.
inline void AdvanceTaon(SimState& s, int i, Extended fx, Extended fy, Extended fz) {
  const Extended dt = s.DT;
  s.UxNext[i] = s.UxNext[i] + fx * dt;
  s.XNext[i] = s.XNext[i] + s.UxNext[i] * dt;
  s.UyNext[i] = s.UyNext[i] + fy * dt;
  s.YNext[i] = s.YNext[i] + s.UyNext[i] * dt;
  s.UzNext[i] = s.UzNext[i] + fz * dt;
  s.ZNext[i] = s.ZNext[i] + s.UzNext[i] * dt;
}

// What the commit of taon i copies that no pair term reads: its velocity and the point shown.
// The parallel step's caller does it as the taon is advanced; the positions wait until every
// thread is done with them.
inline void CommitMotion(SimState& s, int i) {
  CopyExtended(s.Ux[i], s.UxNext[i]);
  CopyExtended(s.Uy[i], s.UyNext[i]);
  CopyExtended(s.Uz[i], s.UzNext[i]);
  CopyExtended(s.XShown[i], s.XNext[i]);
  CopyExtended(s.YShown[i], s.YNext[i]);
  CopyExtended(s.ZShown[i], s.ZNext[i]);
}

// The rest of taon i's commit: its position.
inline void CommitPosition(SimState& s, int i) {
  CopyExtended(s.X[i], s.XNext[i]);
  CopyExtended(s.Y[i], s.YNext[i]);
  CopyExtended(s.Z[i], s.ZNext[i]);
}
