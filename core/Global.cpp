/*
 * Holds the global simulation state, copies motion between states and snapshots, sets start-up
 * values and computes powers with checked floating-point flags.
 */
#include "core/Global.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "core/FpFlags.h"

SimState Global;

namespace {

template <class To, class From>
void CopyMotionSlots(To& to, const From& from, int count) {
  // Taons count from 1, so slot 0 goes along: a count of 3 copies slots 0 to 3, and later slots
  // keep their values.
  const std::size_t slots = static_cast<std::size_t>(std::min(count, MaxTaons)) + 1;
  for (auto [t, f] : {std::pair{&to.X, &from.X},
                      {&to.Y, &from.Y},
                      {&to.Z, &from.Z},
                      {&to.Ux, &from.Ux},
                      {&to.Uy, &from.Uy},
                      {&to.Uz, &from.Uz}})
    std::copy_n(std::begin(*f), slots, std::begin(*t));
  std::copy_n(std::begin(from.Present), slots, std::begin(to.Present));
}

}  // namespace

void CopyMotion(TaonMotion& to, const SimState& from) { CopyMotionSlots(to, from, from.TaonCount); }
// The count comes from the target, so its TaonCount must be set before the call.
void CopyMotion(SimState& to, const TaonMotion& from) { CopyMotionSlots(to, from, to.TaonCount); }

void ApplyStartupDefaults(SimState& s) {
  s.ImageMode = true;
  s.TaonCount = MaxTaons;
  s.FigureKind = 1;
  s.Stopped = true;
}

void ApplyStartupRunParameters(SimState& s) {
  s.DT = DefaultStep;
  s.Ann = DefaultStep;
}

// Computes exp(y ln x), so x must be above 0: 0 throws division by zero, even when y is 0.
Extended Power(Extended x, Extended y) {
  std::fexcept_t saved;
  std::fegetexceptflag(&saved, FE_ALL_EXCEPT);
  // A flag left by earlier work would otherwise be thrown here.
  ClearFpFlags();
  const Extended lnx = logl(x);
  ThrowOnFpFlagsAfter(lnx);
  const Extended product = y * lnx;
  ThrowOnFpFlagsAfter(product);
  const Extended result = expl(product);
  ThrowOnFpFlagsAfter(result);
  std::fesetexceptflag(&saved, FE_ALL_EXCEPT);
  return result;
}
