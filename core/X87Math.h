// exp, ln and the square root as the C library computes them on x86-64, inlined for the pair
// term. The library's x87 sequences, instruction for instruction, on their common range: the
// same instructions on the same operands give the same bits and raise the same flags, and the
// values of a pair stay on the FPU stack instead of crossing a call and its wrapper's checks.
// Their tests are quiet comparisons, as the library's are: a quiet NaN raises nothing.
// Outside that range, and wherever the library at hand computes otherwise (checked once, see
// InlineMathHolds), the library itself is called. The sequences are the GNU C Library's
// (LGPL-2.1-or-later; see data/copyright).
#pragma once

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core/Extended.h"

namespace x87 {

// log2(e) split in two: the high part's 24 bits times an integer are exact, so the scaled
// argument's fraction keeps its bits whatever the integer (the library's two constants).
inline constexpr std::uint8_t Log2eHigh[10] = {0, 0, 0, 0, 0, 0, 0xaa, 0xb8, 0xff, 0x3f};
inline constexpr std::uint8_t Log2eLow[10] = {0x20, 0xfa, 0xee, 0xc2, 0x5f,
                                              0x70, 0xa5, 0xec, 0xed, 0x3f};
// Below this distance from 1, ln x is taken as ln(1 + (x - 1)), more exact there.
inline constexpr double NearOne = 0.29;

// e^x for 2^-67 <= |x| < 2^15 with a normal finite result; everything else goes to the library,
// which alone knows its special cases and its error reporting. Needs rounding to nearest (the
// library sets it around its two roundings to an integer; this leaves it as it is).
inline Extended Exp(Extended x) {
  const Extended ax = fabsl(x);
  if (!(std::isgreaterequal(ax, 0x1p-67L) && std::isless(ax, 0x1p15L))) return expl(x);
  Extended r;
  // n = round(x log2 e); the fraction f = x log2 e - n in two parts; e^x = 2^f 2^n.
  asm("fldl2e\n\t"
      "fmul %%st(1),%%st\n\t"
      "frndint\n\t"
      "fld %%st(1)\n\t"
      "frndint\n\t"
      "fld %%st(1)\n\t"
      "fldt %2\n\t"
      "fld %%st(2)\n\t"
      "fmul %%st(1),%%st\n\t"
      "fsubp %%st,%%st(2)\n\t"
      "fld %%st(4)\n\t"
      "fsub %%st(3),%%st\n\t"
      "fmulp %%st,%%st(1)\n\t"
      "faddp %%st,%%st(1)\n\t"
      "fldt %3\n\t"
      "fmul %%st(4),%%st\n\t"
      "faddp %%st,%%st(1)\n\t"
      "f2xm1\n\t"
      "fld1\n\t"
      "faddp %%st,%%st(1)\n\t"
      "fstp %%st(1)\n\t"
      "fscale\n\t"
      "fstp %%st(1)\n\t"
      "fstp %%st(1)"
      : "=t"(r)
      : "0"(x), "m"(Log2eHigh), "m"(Log2eLow)
      // Five more stack slots than the operand: nothing else may stay on the stack in them.
      : "st(1)", "st(2)", "st(3)", "st(4)", "st(5)");
  // Overflow, underflow and a subnormal result take the library's word (its flags are the same).
  if (!(std::isgreaterequal(r, LDBL_MIN) && std::islessequal(r, LDBL_MAX))) return expl(x);
  return r;
}

// ln x for a positive finite x.
inline Extended Log(Extended x) {
  if (!(std::isgreater(x, 0.0L) && std::islessequal(x, LDBL_MAX))) return logl(x);
  const Extended t = x - 1.0L;
  Extended r;
  if (std::isgreater(fabsl(t), static_cast<Extended>(NearOne))) {
    asm("fldln2\n\tfxch %%st(1)\n\tfyl2x" : "=t"(r) : "0"(x) : "st(1)");
  } else {
    const Extended u = t == 0 ? fabsl(t) : t;
    asm("fldln2\n\tfxch %%st(1)\n\tfyl2xp1" : "=t"(r) : "0"(u) : "st(1)");
  }
  return r;
}

// The square root of a non-negative x (the library's own is this one instruction there).
inline Extended Sqrt(Extended x) {
  if (!std::isgreaterequal(x, 0.0L)) return sqrtl(x);
  asm("fsqrt" : "+t"(x));
  return x;
}

// The x87 rounding control.
inline std::uint16_t RoundingControl() {
  std::uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw & 0x0c00;
}

// True when rounding is to nearest, which Exp needs.
inline bool RoundsToNearest() { return RoundingControl() == 0; }

// True when rounding is to nearest or toward zero, the modes in which -v rounds to -(v rounded):
// not down (0x0400) or up (0x0800), which a C++ caller may set (fesetround), never the program.
inline bool RoundsSymmetrically() {
  const std::uint16_t rc = RoundingControl();
  return rc == 0 || rc == 0x0c00;
}

// Whether the library at hand gives the bits above: compared once, on values of every branch,
// in the default environment (the caller's flags and control word are kept). Asked for every
// step (and every row of a parallel one), so after the first time it is one load.
enum class Match : int { Unknown, Same, Differs };
inline std::atomic<Match> libraryMatch{Match::Unknown};
Match CompareWithLibrary();
inline bool MatchesLibrary() {
  Match m = libraryMatch.load(std::memory_order_relaxed);
  if (m == Match::Unknown) m = CompareWithLibrary();
  return m == Match::Same;
}

}  // namespace x87

// The inline functions may stand for the library now.
inline bool InlineMathHolds() { return x87::RoundsToNearest() && x87::MatchesLibrary(); }
