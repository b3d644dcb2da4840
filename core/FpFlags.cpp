/*
 * Clears and tests the sticky floating-point flags of the x87 and SSE units, and reads and sets
 * the control settings that one thread can take from another. Testing does not clear, so
 * ClearFpFlags must run before the computation to be judged.
 */
#include "core/FpFlags.h"

#include <cfenv>
#include <cstdint>

// feclearexcept(FE_ALL_EXCEPT), without its save and reload of the whole x87 environment (a
// good part of a step's fixed cost); the denormal flags, which nothing reads, go too.
void ClearFpFlags() {
  asm volatile("fnclex");
  std::uint32_t csr = 0;
  asm volatile("stmxcsr %0" : "=m"(csr));
  csr &= ~std::uint32_t{0x3f};
  asm volatile("ldmxcsr %0" : : "m"(csr));
}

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
  // Emits no instruction; the memory operand makes the compiler store value before the flags are
  // read.
  asm volatile("" : : "m"(value));
  ThrowOnFpFlags();
}

__attribute__((noinline)) bool FpFailedAfter(const long double& value) {
  asm volatile("" : : "m"(value));
  return FpFailed();
}

FpControl ReadFpControl() {
  FpControl c;
  asm volatile("fnstcw %0" : "=m"(c.x87));
  std::uint32_t csr = 0;
  asm volatile("stmxcsr %0" : "=m"(csr));
  c.sse = csr & ~0x3fu;
  return c;
}

// want must come from ReadFpControl, as the zeros of a default FpControl would unmask the
// exceptions. Its flag bits are zero, so loading MXCSR also clears the SSE flags.
void AdoptFpControl(const FpControl& want) {
  const FpControl have = ReadFpControl();
  if (have.x87 != want.x87) asm volatile("fldcw %0" : : "m"(want.x87));
  if (have.sse != want.sse) asm volatile("ldmxcsr %0" : : "m"(want.sse));
}
