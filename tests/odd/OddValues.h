// Values a file may hold that no calculation makes: not-a-numbers, infinities, denormals and
// the 80-bit encodings the FPU rejects.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/Extended.h"

struct OddValue {
  const char* name;
  std::uint16_t signExponent;
  std::uint64_t significand;
  const char* text;  // what the listing shows, '.' as the separator
};

inline const std::vector<OddValue>& OddValues() {
  static const std::vector<OddValue> values = {
      {"QuietNaN", 0x7fff, 0xc000000000000000ull, "NAN"},
      {"NegativeQuietNaN", 0xffff, 0xc000000000000000ull, "NAN"},
      {"SignallingNaN", 0x7fff, 0x8000000000000001ull, "NAN"},
      {"Infinity", 0x7fff, 0x8000000000000000ull, "INF"},
      {"NegativeInfinity", 0xffff, 0x8000000000000000ull, "-INF"},
      {"SmallestDenormal", 0x0000, 0x0000000000000001ull, "3.64519953188247E-4951"},
      {"LargestDenormal", 0x8000, 0x7fffffffffffffffull, "-3.36210314311209E-4932"},
      {"PseudoDenormal", 0x0000, 0x8000000000000000ull, "3.36210314311209E-4932"},
      {"Unnormal", 0x3fff, 0x4000000000000000ull, "NAN"},
      {"PseudoNaN", 0x7fff, 0x4000000000000001ull, "NAN"},
      {"PseudoInfinity", 0x7fff, 0x0000000000000000ull, "NAN"},
      {"LargestFinite", 0x7ffe, 0xffffffffffffffffull, "1.18973149535723E4932"},
  };
  return values;
}

// Test names and messages show the value's name, not its bytes.
inline void PrintTo(const OddValue& v, std::ostream* os) { *os << v.name; }

inline void PutOdd(std::uint8_t* at, const OddValue& v) {
  for (int k = 0; k < 8; ++k) at[k] = static_cast<std::uint8_t>(v.significand >> (8 * k));
  at[8] = static_cast<std::uint8_t>(v.signExponent);
  at[9] = static_cast<std::uint8_t>(v.signExponent >> 8);
}

inline Extended OddExtended(const OddValue& v) {
  std::uint8_t raw[ExtendedBytes];
  PutOdd(raw, v);
  Extended e;
  LoadExtended(e, raw);
  return e;
}
