// 80-bit extended precision: the one number type of the simulation.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

static_assert(LDBL_MANT_DIG == 64, "taons needs x87 80-bit long double (x86-64 Linux)");

using Extended = long double;

// Size of an extended value as stored in files: significand (8 bytes) + sign/exponent (2 bytes).
inline constexpr int ExtendedBytes = 10;

// Raw little-endian 10-byte image; copying through bytes keeps every bit pattern,
// including encodings the FPU would reject.
inline void StoreExtended(std::uint8_t* dst, const Extended& v) {
  std::memcpy(dst, &v, ExtendedBytes);
}

inline void LoadExtended(Extended& v, const std::uint8_t* src) {
  v = 0.0L;  // clears the padding bytes of the 16-byte slot
  std::memcpy(&v, src, ExtendedBytes);
}

// A copy by bytes, padding and all: the same bits as a copy through the FPU, several times
// faster (the FPU loads and stores an extended value in several steps).
inline void CopyExtended(Extended& to, const Extended& from) {
  std::memcpy(&to, &from, sizeof(Extended));
}

// Exact bitwise equality of the 10 meaningful bytes (tests, round trips).
inline bool SameBits(const Extended& a, const Extended& b) {
  return std::memcmp(&a, &b, ExtendedBytes) == 0;
}
