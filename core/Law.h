// The interaction law and one time step of the simulation.
#pragma once

#include "core/Global.h"

// Integer factor of the pair (i, j) in the force sums; +1 for every pair.
int PairSign(int i, int j);

// Components of the force sum on present taon i, from the current positions of the other
// present taons. Throw FloatError at the first failing operation.
Extended ForceX(const SimState& s, int i);
Extended ForceY(const SimState& s, int i);
Extended ForceZ(const SimState& s, int i);

// One step: integrate every present taon, commit, then the destruction rule. Each unordered pair
// is evaluated once, with results bit-identical to RunStepLiteral under whatever rounding the
// caller set (the program rounds to nearest; a caller's rounding down or up costs each pair a
// second geometry, PairTermsEachEnd). A step that fails throws the FloatError the literal order
// meets first and leaves the state exactly as it was before.
void RunStep(SimState& s);

// The reference step: three force sums per taon, every pair term computed anew.
void RunStepLiteral(SimState& s);

// The first value a step of s would read that is a quiet not-a-number: such a value passes every
// operation without a flag, so a run would go on with it where any other bad value raises the
// step's invalid-operation error. Returns "dt", "A", "B", "position" or "velocity" with its slot
// (1-based, 0 for dt) and axis (0..2, -1 for none), or nullptr when there is none.
const char* QuietNanRead(const SimState& s, int& slot, int& axis);
