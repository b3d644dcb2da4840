// The inlined exp, ln and square root against the C library: the same bits and the same flags,
// on every branch and at the edges of the inlined ranges.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/X87Math.h"

namespace {

// Prints the highest-addressed byte first. Each snprintf writes two digits and a terminator that
// the next pair overwrites; the last one fits in the extra byte of text.
std::string Hex(Extended v) {
  unsigned char b[ExtendedBytes];
  StoreExtended(b, v);
  char text[2 * ExtendedBytes + 1];
  for (int k = 0; k < ExtendedBytes; ++k)
    std::snprintf(text + 2 * k, 3, "%02x", b[ExtendedBytes - 1 - k]);
  return text;
}

struct Outcome {
  Extended value;
  int flags;
};

// The flags are sticky, so they are cleared first: what is read afterwards was raised since then,
// not by an earlier call.
template <class F>
Outcome Evaluate(F f, Extended x) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const Extended v = f(x);
  // Forces v into memory before the flags are read; otherwise the compiler could move the
  // computation past fetestexcept or drop it.
  asm volatile("" : : "m"(v));
  return {v, std::fetestexcept(FE_ALL_EXCEPT)};
}

// Values around each bound and branch, both signs, and a spread over many magnitudes.
std::vector<Extended> Arguments() {
  // 0.29L and the double 0.29 widened are different numbers, so that bound is tried in both forms.
  std::vector<Extended> xs = {0.0L,
                              -0.0L,
                              1.0L,
                              -1.0L,
                              0x1p-67L,
                              0x1p15L,
                              11356.5L,
                              -11355.0L,
                              -11399.0L,
                              -11450.0L,
                              1.0L + 0.29L,
                              1.0L - 0.29L,
                              1.0L + static_cast<Extended>(0.29),
                              1.0L - static_cast<Extended>(0.29),
                              LDBL_MIN,
                              LDBL_MAX,
                              LDBL_TRUE_MIN,
                              LDBL_MIN / 3,
                              HUGE_VALL,
                              -HUGE_VALL,
                              __builtin_nanl(""),
                              __builtin_nansl("")};
  // Fixed before the loop, which appends to xs: neighbours get no neighbours of their own.
  const size_t edges = xs.size();
  for (size_t k = 0; k < edges; ++k) {
    if (!std::isfinite(xs[k])) continue;
    xs.push_back(nextafterl(xs[k], HUGE_VALL));
    xs.push_back(nextafterl(xs[k], -HUGE_VALL));
  }
  std::mt19937_64 random(27);
  // Exponents below -16382 give subnormals; 16383 is the largest finite one.
  std::uniform_int_distribution<int> binade(-16440, 16383);
  std::uniform_real_distribution<double> significand(1.0, 2.0);
  std::uniform_real_distribution<double> nearOne(-0.35, 0.35);
  for (int k = 0; k < 20000; ++k) {
    // A double fills only 53 of the 64 significand bits; the factor just above 1 sets the low ones
    // too.
    const Extended s = static_cast<Extended>(significand(random)) *
                       (1 + static_cast<Extended>(significand(random)) * 0x1p-53L);
    // The remainder keeps its sign, so % 20 gives exponents from -19 to 19: -16437 becomes -17.
    xs.push_back(ldexpl(s, k % 2 ? binade(random) : binade(random) % 20));
    xs.push_back(-ldexpl(s, k % 3 ? binade(random) % 20 : binade(random)));
    // s / 2 is about 0.5 to 1, so these lie between 0.65 and 1.35, on both sides of 1 ± 0.29.
    xs.push_back(1 + static_cast<Extended>(nearOne(random)) * s / 2);
  }
  return xs;
}

TEST(X87Math, SameBitsAndFlagsAsTheLibrary) {
  ASSERT_TRUE(x87::MatchesLibrary());
  ASSERT_TRUE(InlineMathHolds());
  const struct {
    const char* name;
    Extended (*library)(Extended);
    Extended (*inlined)(Extended);
  } functions[] = {
      {"exp", [](Extended x) { return expl(x); }, x87::Exp},
      {"ln", [](Extended x) { return logl(x); }, x87::Log},
      {"sqrt", [](Extended x) { return sqrtl(x); }, x87::Sqrt},
  };
  const std::vector<Extended> xs = Arguments();
  for (const auto& f : functions) {
    int mismatches = 0;
    for (const Extended x : xs) {
      const Outcome want = Evaluate(f.library, x), got = Evaluate(f.inlined, x);
      // Plain == would take -0 for +0 and call a NaN different from itself.
      const bool same = SameBits(want.value, got.value) && want.flags == got.flags;
      // Every mismatch is counted, but only the first five are printed.
      if (!same && ++mismatches <= 5)
        ADD_FAILURE() << f.name << "(" << Hex(x) << "): library " << Hex(want.value) << " flags "
                      << want.flags << ", inlined " << Hex(got.value) << " flags " << got.flags;
    }
    EXPECT_EQ(mismatches, 0) << f.name << " on " << xs.size() << " arguments";
  }
  // Leaves no flags from the last evaluation to whatever runs next in this thread.
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
