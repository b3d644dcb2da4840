#include "core/FpFlags.h"

#include <cfenv>

void ClearFpFlags() { std::feclearexcept(FE_ALL_EXCEPT); }

__attribute__((noinline)) bool FpFailed() {
  return std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW) != 0;
}

__attribute__((noinline)) void ThrowOnFpFlags() {
  const int raised = std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
  if (raised == 0) return;
  if (raised & FE_INVALID) throw FloatError(FloatError::Kind::InvalidOperation);
  if (raised & FE_DIVBYZERO) throw FloatError(FloatError::Kind::DivisionByZero);
  throw FloatError(FloatError::Kind::Overflow);
}

__attribute__((noinline)) void ThrowOnFpFlagsAfter(const long double& value) {
  asm volatile("" : : "m"(value));
  ThrowOnFpFlags();
}

__attribute__((noinline)) bool FpFailedAfter(const long double& value) {
  asm volatile("" : : "m"(value));
  return FpFailed();
}
