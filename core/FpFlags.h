// Floating-point exception flags: the errors of the simulation are read from them.
#pragma once

#include <cstdint>

#include "core/Errors.h"

// The FP environment that decides results: x87 precision and rounding, SSE rounding. Another
// thread that computes a share of the same results takes the caller's.
struct FpControl {
  std::uint16_t x87 = 0;
  std::uint32_t sse = 0;  // MXCSR less its flag bits
};
FpControl ReadFpControl();
void AdoptFpControl(const FpControl& want);

// Clears every exception flag (x87 and SSE).
void ClearFpFlags();

// True when division by zero, invalid operation or overflow is flagged. Not inlined, so the
// computations whose results are stored before the call cannot be moved past it.
bool FpFailed();

// Throws the FloatError of the raised flags (invalid before division by zero before overflow
// when several are set); does nothing when none is.
void ThrowOnFpFlags();

// Variant that takes the value just computed, so that value is surely computed before the test.
void ThrowOnFpFlagsAfter(const long double& value);

// FpFailed, tested only once the given value has been computed.
bool FpFailedAfter(const long double& value);
