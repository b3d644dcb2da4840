// The inlined exp, ln and square root against the C library: the same bits and the same flags,
// on every branch and at the edges of the inlined ranges.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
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

// feclearexcept(FE_ALL_EXCEPT) without its save and reload of the x87 environment, which would
// take a third of the sweeps' time.
void ClearFlags() {
  asm volatile("fnclex");
  std::uint32_t csr;
  asm volatile("stmxcsr %0" : "=m"(csr));
  csr &= ~std::uint32_t{0x3f};
  asm volatile("ldmxcsr %0" : : "m"(csr));
}

template <class F>
Outcome Evaluate(F f, Extended x) {
  ClearFlags();
  const Extended v = f(x);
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

// 2n consecutive values: n below centre, then centre and the n - 1 above it.
void AddConsecutive(std::vector<Extended>& xs, Extended centre, int n) {
  Extended down = centre, up = centre;
  for (int k = 0; k < n; ++k) {
    down = nextafterl(down, -HUGE_VALL);
    xs.push_back(down);
    xs.push_back(up);
    up = nextafterl(up, HUGE_VALL);
  }
}

// n values over [lo, hi], one at a random place in each of n equal cells: the whole span at an
// even density, every bit of the significands varied.
void AddSpread(std::vector<Extended>& xs, Extended lo, Extended hi, int n,
               std::mt19937_64& random) {
  const Extended cell = (hi - lo) / n;
  for (int k = 0; k < n; ++k)
    xs.push_back(lo + (k + ldexpl(static_cast<Extended>(random()), -64)) * cell);
}

// n positive subnormals, their magnitudes spread evenly over the 63 binades below LDBL_MIN.
void AddSubnormals(std::vector<Extended>& xs, int n, std::mt19937_64& random) {
  for (int k = 0; k < n; ++k) {
    const std::uint64_t bits = random() >> (1 + k % 63);
    xs.push_back(ldexpl(static_cast<Extended>(bits | 1), -16445));
  }
}

// The least x whose e^x the library gives as a number >= limit, found from near ln limit.
Extended ExpThreshold(Extended near, Extended limit) {
  Extended x = near;
  while (!(expl(x) >= limit)) x = nextafterl(x, HUGE_VALL);
  while (expl(nextafterl(x, -HUGE_VALL)) >= limit) x = nextafterl(x, -HUGE_VALL);
  return x;
}

// Millions of arguments packed at the ends of the ranges, where the inlined code hands over to
// the library (an overflowing, a subnormal or a zero result, the smallest and the largest ln),
// and spread over the last stretch before each end that the once-a-process check does not reach
// (its exp arguments stop at 11000.5 and -700.25 on the inlined side).
TEST(X87Math, DenseSweepsAcrossTheEdgesMatchTheLibrary) {
  ASSERT_TRUE(InlineMathHolds());
  std::mt19937_64 random(34);
  // The last exp argument with a finite result, and the first with a normal one.
  const Extended overflow = nextafterl(ExpThreshold(logl(LDBL_MAX), HUGE_VALL), -HUGE_VALL);
  const Extended underflow = ExpThreshold(logl(LDBL_MIN), LDBL_MIN);
  ASSERT_TRUE(std::isfinite(expl(overflow)) && std::isinf(expl(nextafterl(overflow, HUGE_VALL))));
  ASSERT_GT(underflow, -11356.0L);
  ASSERT_LT(underflow, -11355.0L);
  constexpr int Dense = 1 << 17, Wide = 1 << 19;
  struct Sweep {
    const char* name;
    bool exp;       // else ln and the square root
    Extended edge;  // arguments on both sides of it must be swept
    std::vector<Extended> xs;
  };
  std::vector<Sweep> sweeps;
  {
    Sweep s{"exp up to and across its overflow", true, overflow, {}};
    AddSpread(s.xs, 11000.5L, overflow + 1, Wide, random);
    AddSpread(s.xs, overflow - 1e-3L, overflow + 1e-3L, Wide / 2, random);
    AddConsecutive(s.xs, overflow, Dense);
    sweeps.push_back(std::move(s));
  }
  {
    Sweep s{"exp down to and across its underflow", true, underflow, {}};
    AddSpread(s.xs, -11420.0L, -700.25L, Wide / 2, random);
    AddSpread(s.xs, underflow - 50, -11000.5L, Wide / 2, random);
    AddSpread(s.xs, underflow - 1e-3L, underflow + 1e-3L, Wide / 2, random);
    AddConsecutive(s.xs, underflow, Dense);
    sweeps.push_back(std::move(s));
  }
  {
    Sweep s{"exp at its smallest inlined arguments", true, 0x1p-67L, {}};
    AddConsecutive(s.xs, 0x1p-67L, Dense / 4);
    for (size_t k = 0, n = s.xs.size(); k < n; ++k) s.xs.push_back(-s.xs[k]);
    sweeps.push_back(std::move(s));
  }
  {
    Sweep s{"ln of subnormals and the smallest normals", false, LDBL_MIN, {}};
    AddConsecutive(s.xs, ldexpl(1, -16445 + 17), Dense);
    AddSubnormals(s.xs, Wide / 2, random);
    AddConsecutive(s.xs, LDBL_MIN, Dense);
    AddSpread(s.xs, LDBL_MIN, 0x1p-16370L, Wide / 4, random);
    sweeps.push_back(std::move(s));
  }
  {
    Sweep s{"ln of the largest values", false, LDBL_MAX, {}};
    AddConsecutive(s.xs, LDBL_MAX, Dense);  // the half above are infinities
    AddSpread(s.xs, 0x1p16370L, LDBL_MAX, Wide / 2, random);
    sweeps.push_back(std::move(s));
  }
  {
    Sweep s{"ln where it turns to ln(1 + t)", false, 1 + 0.29L, {}};
    for (const Extended edge : {1 + 0.29L, 1 - 0.29L, 1 + static_cast<Extended>(0.29),
                                1 - static_cast<Extended>(0.29), 1.0L})
      AddConsecutive(s.xs, edge, Dense / 8);
    AddSpread(s.xs, 0.5L, 1.5L, Wide / 4, random);
    sweeps.push_back(std::move(s));
  }

  const struct {
    const char* name;
    Extended (*library)(Extended);
    Extended (*inlined)(Extended);
  } exp = {"exp", [](Extended x) { return expl(x); }, x87::Exp},
    ln = {"ln", [](Extended x) { return logl(x); }, x87::Log},
    root = {"sqrt", [](Extended x) { return sqrtl(x); }, x87::Sqrt};
  size_t arguments = 0;
  for (const Sweep& sweep : sweeps) {
    size_t below = 0;
    for (const Extended x : sweep.xs) below += x < sweep.edge;
    EXPECT_GT(below, 0u) << sweep.name;
    EXPECT_LT(below, sweep.xs.size()) << sweep.name;
    arguments += sweep.xs.size();
    for (const auto* f : sweep.exp ? std::vector{&exp} : std::vector{&ln, &root}) {
      int mismatches = 0;
      for (const Extended x : sweep.xs) {
        const Outcome want = Evaluate(f->library, x), got = Evaluate(f->inlined, x);
        const bool same = SameBits(want.value, got.value) && want.flags == got.flags;
        if (!same && ++mismatches <= 5)
          ADD_FAILURE() << sweep.name << ": " << f->name << "(" << Hex(x) << "): library "
                        << Hex(want.value) << " flags " << want.flags << ", inlined "
                        << Hex(got.value) << " flags " << got.flags;
      }
      EXPECT_EQ(mismatches, 0) << sweep.name << ", " << f->name << " on " << sweep.xs.size()
                               << " arguments";
    }
  }
  EXPECT_GT(arguments, 3000000u);
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
