/*
 * Defines the one shared state and its start-up values, and computes powers through logarithms,
 * testing the floating-point flags after each operation.
 */
#include "core/Global.h"

#include <cfenv>
#include <cmath>

#include "core/FpFlags.h"

SimState Global;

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

Extended Power(Extended x, Extended y) {
  std::fexcept_t saved;
  std::fegetexceptflag(&saved, FE_ALL_EXCEPT);
  // Flags left from earlier work would otherwise count as failures here; they are put back before
  // the result is returned.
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
