#include "core/X87Math.h"

#include <cfenv>

namespace x87 {
namespace {

// Arguments on every branch of the three functions: both signs and many magnitudes of e^x
// (near the ends of its range too: the last normal results before the underflow and the
// overflow), ln near 1 on both sides, at 1, far from it and at the ends of its range.
bool Probe() {
  const Extended exps[] = {
      -11355.5L, -11355.0L, -700.25L, -40.1L,   -3.3L,  -0.7L,     -1e-5L,
      -1e-19L,   1e-19L,    2e-7L,    0.25L,    0.5L,   1.5L,      7.9L,
      88.7L,     1e3L,      11000.5L, 11356.5L, 1e-30L, -0x1p-66L, 0.6931471805599453L};
  const Extended logs[] = {LDBL_TRUE_MIN, LDBL_MIN, LDBL_MAX,  1e-4000L, 1e-30L,     0.5L, 0.70L,
                           0.71L,         0.9L,     0.999999L, 1.0L,     1.0000001L, 1.1L, 1.29L,
                           1.3L,          2.0L,     3.75L,     1e10L,    1e4000L};
  for (const Extended x : exps) {
    const Extended a = expl(x), b = Exp(x);
    if (!SameBits(a, b)) return false;
  }
  for (const Extended x : logs) {
    const Extended a = logl(x), b = Log(x), c = sqrtl(x), d = Sqrt(x);
    if (!SameBits(a, b) || !SameBits(c, d)) return false;
  }
  return true;
}

bool ProbeInDefaultEnvironment() {
  std::fenv_t caller;
  std::feholdexcept(&caller);
  std::fesetenv(FE_DFL_ENV);
  const bool same = Probe();
  std::fesetenv(&caller);
  return same;
}

}  // namespace

Match CompareWithLibrary() {
  static const Match found = ProbeInDefaultEnvironment() ? Match::Same : Match::Differs;
  libraryMatch.store(found, std::memory_order_relaxed);
  return found;
}

}  // namespace x87
