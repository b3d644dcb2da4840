#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string>

#include "TestSupport.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/Law.h"
#include "core/PairTerm.h"
#include "core/ParallelStep.h"
#include "figures/Scenes.h"

namespace {

// AnnOn is not set here; DestructionOffKeepsEveryone counts on it being off by default.
SimState Fresh() {
  SimState s;
  s.TaonCount = MaxTaons;
  s.DT = 0.01L;
  s.Ann = 0.01L;
  return s;
}

// The state is taken by reference so the caller can inspect what the failed step left behind. If
// nothing is thrown the test is already marked failed, and the kind returned is a mere filler.
FloatError::Kind StepError(SimState& s, void (*step)(SimState&)) {
  try {
    step(s);
  } catch (const FloatError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "the step did not fail";
  return FloatError::Kind::InvalidOperation;
}

TEST(Power, ResultsThroughLnAndExp) {
  EXPECT_NEAR(static_cast<double>(Power(4.0L, 1.5L)), 8.0, 1e-15);
  EXPECT_NEAR(static_cast<double>(Power(0.25L, 1.5L)), 0.125, 1e-17);
  // The true result, 1e-6000, lies below the smallest positive Extended, about 3.6e-4951.
  EXPECT_EQ(Power(1e-4000L, 1.5L), 0.0L);  // too small: 0 without an error
}

// The rows fail on ln 0, on ln of a negative number, and on a result of 1e6000, beyond the
// Extended maximum of about 1.2e4932.
TEST(Power, Failures) {
  const struct {
    Extended x;
    FloatError::Kind kind;
    const char* message;
  } cases[] = {
      {0.0L, FloatError::Kind::DivisionByZero, "Floating point division by zero"},
      {-1.0L, FloatError::Kind::InvalidOperation, "Invalid floating point operation"},
      {1e4000L, FloatError::Kind::Overflow, "Floating point overflow"},
  };
  for (const auto& c : cases) {
    try {
      Power(c.x, 1.5L);
      ADD_FAILURE() << "Power(" << static_cast<double>(c.x) << ") did not fail";
    } catch (const FloatError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// At distance 1 with A = B = 1 the force is exp(-1), about 0.3679. The velocity is updated first,
// to 0.01 · 0.3679 = 0.003679, and the taon then moves by that new velocity, to 0.00003679; moving
// by the old one would leave X at 0.
TEST(Law, TwoTaonsPullEachOther) {
  SimState s = Fresh();
  PlaceTaon(s, 1, 1, 1, 0, 0, 0);
  PlaceTaon(s, 2, 1, 1, 1, 0, 0);
  RunStep(s);
  EXPECT_NEAR(static_cast<double>(s.Ux[1]), 0.01 * std::exp(-1.0), 1e-18);
  EXPECT_NEAR(static_cast<double>(s.X[1]), 0.0001 * std::exp(-1.0), 1e-20);
  EXPECT_EQ(s.Ux[2], -s.Ux[1]);
  EXPECT_EQ(s.X[2], 1.0L - s.X[1]);
  EXPECT_EQ(s.Uy[1], 0.0L);
  EXPECT_EQ(s.XShown[1], s.X[1]);
  EXPECT_EQ(s.XNext[2], s.X[2]);
}

TEST(Law, OwnParametersDoNotEnter) {
  SimState s = Fresh();
  PlaceTaon(s, 1, 7, 3, 0, 0, 0);
  PlaceTaon(s, 2, 1, 1, 1, 0, 0);
  // Taon 1 is pulled towards +x by taon 2's A = B = 1, taon 2 towards -x by A·B = 21, B = 3.
  // The library's expl, not the compiler's folded constant, is what the law uses.
  volatile Extended one = 1, three = 3;
  EXPECT_EQ(ForceX(s, 1), expl(-one));
  EXPECT_EQ(ForceX(s, 2), -(expl(-three) * 21));
  EXPECT_EQ(PairSign(1, 2), 1);
}

// The expected position is built from the previous one in each round, because adding 0.5 · DT five
// times can round differently from adding 2.5 · DT once.
TEST(Law, SingleTaonMovesStraight) {
  SimState s = Fresh();
  PlaceTaon(s, 3, 1, 1, 1, 2, 3, 0.5L, -1, 2);
  for (int k = 0; k < 5; ++k) {
    const Extended x = s.X[3], y = s.Y[3], z = s.Z[3];
    RunStep(s);
    EXPECT_EQ(s.X[3], x + 0.5L * s.DT);
    EXPECT_EQ(s.Y[3], y + -1.0L * s.DT);
    EXPECT_EQ(s.Z[3], z + 2.0L * s.DT);
  }
  EXPECT_EQ(s.Ux[3], 0.5L);
}

TEST(Law, NothingPresentChangesNothing) {
  SimState s = Fresh();
  PlaceTaon(s, 5, 1, 1, 1, 2, 3, 1, 1, 1);
  s.Present[5] = 0;
  const SimState before = s;
  RunStep(s);
  EXPECT_EQ(TableDifference(s, before), "");
}

// Destruction cases: A = 0 so no force acts and positions move by velocity only. Each axis and
// each parameter is checked on its own, so none of the conditions can go unnoticed.
struct DestructionCase {
  const char* name;
  int i, j;
  Extended dx, dy, dz;  // j's distance from i after the step, per axis
  Extended aDelta;      // added to A of j
  Extended bDelta;      // added to B of j
  bool destroyed;
};

TEST(Law, DestructionRule) {
  const Extended ann = 0.01L;
  const Extended lastBit = ldexpl(1.0L, -63);
  // A pair goes only if the parities differ, A and B match exactly and the distance on each axis
  // is strictly below Ann. The axes are judged one by one: the second row is about 0.0114 apart in
  // a straight line, more than 0.01, and is still destroyed.
  const DestructionCase cases[] = {
      {"opposite parity, close", 1, 2, 0.005L, 0, 0, 0, 0, true},
      {"opposite parity, close on every axis", 2, 5, 0.005L, -0.005L, 0.009L, 0, 0, true},
      {"same parity stays", 1, 3, 0.005L, 0, 0, 0, 0, false},
      {"distance equal to Ann stays", 1, 2, ann, 0, 0, 0, 0, false},
      {"far on y stays", 1, 2, 0, 0.5L, 0, 0, 0, false},
      {"far on z stays", 1, 2, 0, 0, 0.5L, 0, 0, false},
      {"z equal to Ann stays", 1, 2, 0.001L, 0.001L, ann, 0, 0, false},
      {"A differing in the last bit stays", 1, 2, 0.005L, 0, 0, lastBit, 0, false},
      {"B differing in the last bit stays", 1, 2, 0.005L, 0, 0, 0, lastBit, false},
      {"far pair stays", 1, 4, 0.5L, 0, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    SimState s = Fresh();
    s.AnnOn = 1;
    PlaceTaon(s, c.i, 0, 1, 0, 0, 0);
    PlaceTaon(s, c.j, 0 + c.aDelta, 1 + c.bDelta, c.dx, c.dy, c.dz);
    RunStep(s);
    // Together the checks catch a pair that lost only one taon: the first fails in rows expecting
    // destruction, the second in rows expecting survival.
    EXPECT_EQ(!s.Present[c.i] && !s.Present[c.j], c.destroyed) << c.name;
    EXPECT_EQ(s.Present[c.i] && s.Present[c.j], !c.destroyed) << c.name;
  }
}

// Taons 2 and 4 both qualify as partners of 1, but 1 is gone after its match with 2, which leaves
// 4 with nobody.
TEST(Law, DestructionTakesFirstPartnerOnly) {
  SimState s = Fresh();
  s.AnnOn = 1;
  PlaceTaon(s, 1, 0, 1, 0, 0, 0);
  PlaceTaon(s, 2, 0, 1, 0.001L, 0, 0);
  PlaceTaon(s, 4, 0, 1, 0.002L, 0, 0);
  RunStep(s);
  EXPECT_FALSE(s.Present[1]);
  EXPECT_FALSE(s.Present[2]);
  EXPECT_TRUE(s.Present[4]);
  EXPECT_EQ(s.X[2], 0.001L);  // destruction changes nothing but the flags
}

TEST(Law, DestructionUsesPositionsAfterTheStep) {
  const struct {
    Extended start, velocity;
    bool destroyed;
  } cases[] = {{0.05L, -4.6L, true}, {0.005L, 4.6L, false}};
  for (const auto& c : cases) {
    SimState s = Fresh();
    s.AnnOn = 1;
    PlaceTaon(s, 1, 0, 1, 0, 0, 0);
    PlaceTaon(s, 2, 0, 1, c.start, 0, 0, c.velocity);
    RunStep(s);
    EXPECT_EQ(!s.Present[1], c.destroyed) << static_cast<double>(c.start);
  }
}

TEST(Law, DestructionOffKeepsEveryone) {
  SimState s = Fresh();
  PlaceTaon(s, 1, 0, 1, 0, 0, 0);
  PlaceTaon(s, 2, 0, 1, 0.001L, 0, 0);
  RunStep(s);
  EXPECT_TRUE(s.Present[1] && s.Present[2]);
}

// Taons 1 and 4 have velocities, so a move made before the failure would show. The middle row
// holds two failures at once, and both step functions must report the one met first, pair 1-2
// before pair 1-3. exp(20000) overflows because Extended ends near exp(11356).
TEST(Law, FailedStepLeavesStateAsBefore) {
  const struct {
    const char* name;
    Extended b2, x3;
    FloatError::Kind kind;
  } cases[] = {
      // Taon 3 on top of taon 1: ln 0.
      {"coincident", 1, 0, FloatError::Kind::DivisionByZero},
      // exp(20000 / 1) on the term of taon 2, met before the coincident taon 3.
      {"overflow first in literal order", -20000, 0, FloatError::Kind::Overflow},
      {"overflow alone", -20000, 5, FloatError::Kind::Overflow},
  };
  for (const auto& c : cases) {
    for (auto step : {&RunStep, &RunStepLiteral}) {
      SimState s = Fresh();
      PlaceTaon(s, 1, 1, 1, 0, 0, 0, 0.1L);
      PlaceTaon(s, 2, 1, c.b2, 1, 0, 0);
      PlaceTaon(s, 3, 1, 1, c.x3, 0, 0);
      PlaceTaon(s, 4, 1, 1, 3, 3, 3, 1, 1, 1);
      const SimState before = s;
      EXPECT_EQ(StepError(s, step), c.kind) << c.name;
      EXPECT_EQ(TableDifference(s, before), "") << c.name;
    }
  }
}

TEST(Law, FailedDestructionLeavesStateAsBefore) {
  SimState s = Fresh();
  s.AnnOn = 1;
  // A comparison with NaN is an invalid operation, and this one comes up after the move. Taon 1
  // would then stand at 0.01, so an unchanged table proves the move did not stay.
  s.Ann = NAN;
  PlaceTaon(s, 1, 0, 1, 0, 0, 0, 1);
  PlaceTaon(s, 2, 0, 1, 1, 0, 0);
  const SimState before = s;
  EXPECT_EQ(StepError(s, &RunStep), FloatError::Kind::InvalidOperation);
  EXPECT_EQ(TableDifference(s, before), "");
}

// Random configurations: presence, signs of A and B, destruction, and failures from
// coincident taons and overflowing exponentials. Both paths must agree bit for bit.
void RandomConfiguration(SimState& s, std::uint32_t seed) {
  SceneRandom r(seed);
  s = Fresh();
  s.DT = r.Uniform(0.0001L, 0.05L);
  s.AnnOn = r.Next() % 2;
  s.Ann = r.Uniform(0, 0.3L);
  const int kind = static_cast<int>(r.Next() % 10);  // 0: coincident, 1: overflow
  for (int i = 1; i <= MaxTaons; ++i) {
    const Extended a = r.Uniform(-3, 3), b = r.Uniform(-1, 2);
    PlaceTaon(s, i, a, b, r.Uniform(-2, 2), r.Uniform(-2, 2), r.Uniform(-2, 2), r.Uniform(-1, 1),
              r.Uniform(-1, 1), r.Uniform(-1, 1));
    s.Present[i] = r.Next() % 4 != 0;
    // Neighbouring slots have opposite parity and the twin differs only in x, so the pair can meet
    // the destruction rule. The draw is made for i = 1 too, as it comes first in the condition.
    if (r.Next() % 5 == 0 && i > 1) {  // a destructible twin of the previous taon
      s.A[i] = s.A[i - 1];
      s.B[i] = s.B[i - 1];
      s.X[i] = s.XNext[i] = s.X[i - 1] + r.Uniform(-0.05L, 0.05L);
      s.Y[i] = s.YNext[i] = s.Y[i - 1];
      s.Z[i] = s.ZNext[i] = s.Z[i - 1];
    }
  }
  const int p = 1 + static_cast<int>(r.Next() % MaxTaons),
            q = 1 + static_cast<int>(r.Next() % MaxTaons);
  // Either taon may be absent, so these configurations need not fail.
  if (kind == 0 && p != q) {
    s.X[q] = s.XNext[q] = s.X[p];
    s.Y[q] = s.YNext[q] = s.Y[p];
    s.Z[q] = s.ZNext[q] = s.Z[p];
  }
  if (kind == 1) s.B[p] = -30000;
}

// The fast step on 1, 2, 4 and 8 threads, the parallel step taken from two present taons on.
class FastPathThreads : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { UseParallelStep(GetParam()); }
  void TearDown() override { RestoreStepSettings(); }
};

TEST_P(FastPathThreads, FastPathMatchesLiteralBitForBit) {
  int failures = 0, destroyed = 0;
  for (std::uint32_t seed = 1; seed <= 1200; ++seed) {
    SimState fast, literal;
    RandomConfiguration(fast, seed);
    literal = fast;
    for (int step = 0; step < 4; ++step) {
      std::string fastError, literalError;
      try {
        RunStep(fast);
      } catch (const FloatError& e) {
        fastError = e.what();
      }
      try {
        RunStepLiteral(literal);
      } catch (const FloatError& e) {
        literalError = e.what();
      }
      ASSERT_EQ(fastError, literalError) << "seed " << seed << " step " << step;
      ASSERT_EQ(TableDifference(fast, literal), "") << "seed " << seed << " step " << step;
      // The failed step left the state as it was, so another one would only fail again.
      if (!fastError.empty()) {
        ++failures;
        break;
      }
    }
    for (int i = 1; i <= MaxTaons; ++i) destroyed += fast.Present[i] == 0;
  }
  // The table must really exercise both failure and destruction.
  EXPECT_GT(failures, 100);
  EXPECT_GT(destroyed, 100);
}

INSTANTIATE_TEST_SUITE_P(Law, FastPathThreads, testing::Values(1, 2, 4, 8),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "Threads";
                         });

// The hash is taken over the saved file, so it changes with the step's results, with the starting
// cluster and with the file format alike.
TEST(Law, GoldenRunIsReproducible) {
  SimState s;
  BuildCluster(s);
  for (int k = 0; k < 10000; ++k) RunStep(s);
  TempDir dir;
  SaveConfiguration(s, dir.File("golden.dao"));
  const std::string bytes = ReadBytes(dir.File("golden.dao"));
  ASSERT_EQ(bytes.size(), 1648u);
  EXPECT_EQ(Fnv1a(bytes), 0x314a8c39b1a3fcdaull) << std::hex << Fnv1a(bytes);
}

// The roundings a C++ caller may set around the step: through fesetround (the x87 control word
// and MXCSR) or in the x87 control word alone. The program itself always rounds to nearest.
struct Rounding {
  const char* name;
  int mode;
  bool x87Only;
  bool symmetric;  // -v rounds to -(v rounded)
};
constexpr Rounding Roundings[] = {
    {"to nearest", FE_TONEAREST, false, true},
    {"toward zero", FE_TOWARDZERO, false, true},
    {"down", FE_DOWNWARD, false, false},
    {"up", FE_UPWARD, false, false},
    {"down in the x87 control word", FE_DOWNWARD, true, false},
    {"up in the x87 control word", FE_UPWARD, true, false},
};

// Sets a rounding for its lifetime; the caller's whole FP environment back at its end.
class RoundingFor {
 public:
  explicit RoundingFor(const Rounding& r) {
    std::fegetenv(&saved_);
    if (!r.x87Only) {
      std::fesetround(r.mode);
      return;
    }
    std::uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    // FE_* are the x87 rounding-control bits themselves.
    cw = static_cast<std::uint16_t>((cw & ~0x0c00) | r.mode);
    asm volatile("fldcw %0" : : "m"(cw));
  }
  ~RoundingFor() { std::fesetenv(&saved_); }
  RoundingFor(const RoundingFor&) = delete;
  RoundingFor& operator=(const RoundingFor&) = delete;

 private:
  std::fenv_t saved_;
};

// One pair's terms against the literal force sums of a state of those two taons alone: the
// pair kernel the fast steps use keeps the literal bits under every rounding, while the kernel
// that negates i's differences for j misses them under rounding down and up (so the pairs drawn
// here do see the rounding).
TEST(Law, PairTermsEqualTheLiteralTermsUnderEveryRounding) {
  for (const Rounding& rounding : Roundings) {
    int differ = 0, negatedDiffer = 0;
    SceneRandom r(34);
    for (int k = 0; k < 4000; ++k) {
      SimState s = Fresh();
      PlaceTaon(s, 1, r.Uniform(-3, 3), r.Uniform(-1, 2), r.Uniform(-2, 2), r.Uniform(-2, 2),
                r.Uniform(-2, 2));
      PlaceTaon(s, 2, r.Uniform(-3, 3), r.Uniform(-1, 2), r.Uniform(-2, 2), r.Uniform(-2, 2),
                r.Uniform(-2, 2));
      if (k % 4 == 0) s.B[2] = s.B[1];  // the factor shared by both ends
      const PairEnd one{s.X[1], s.Y[1], s.Z[1], s.A[1], s.B[1]};
      const PairEnd two{s.X[2], s.Y[2], s.Z[2], s.A[2], s.B[2]};
      RoundingFor set(rounding);
      const Extended literal[2][3] = {{ForceX(s, 1), ForceY(s, 1), ForceZ(s, 1)},
                                      {ForceX(s, 2), ForceY(s, 2), ForceZ(s, 2)}};
      Extended onI[3], onJ[3], negatedI[3], negatedJ[3];
      PairTerms(one, two, onI, onJ);
      PairTermsWith<PlainOps>(one, two, negatedI, negatedJ);
      // The fast step's sums start from 0 as the literal ones do.
      volatile Extended zero = 0;
      bool same = true, negatedSame = true;
      for (int a = 0; a < 3; ++a) {
        same &= SameBits(zero - onI[a], literal[0][a]) && SameBits(zero + onJ[a], literal[1][a]);
        negatedSame &= SameBits(zero - negatedI[a], literal[0][a]) &&
                       SameBits(zero + negatedJ[a], literal[1][a]);
      }
      differ += !same;
      negatedDiffer += !negatedSame;
    }
    EXPECT_EQ(differ, 0) << rounding.name;
    if (rounding.symmetric) {
      EXPECT_EQ(negatedDiffer, 0) << rounding.name;
    } else {
      EXPECT_GT(negatedDiffer, 400) << rounding.name;
    }
  }
}

// The fast step, serial and on threads, is the literal step bit for bit under every rounding a
// caller may set, failures and destruction included.
TEST(Law, FastStepMatchesLiteralUnderEveryRounding) {
  for (const Rounding& rounding : Roundings) {
    for (const int threads : {1, 2, 4}) {
      UseParallelStep(threads);
      int failures = 0, destroyed = 0, changed = 0;
      for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SimState fast, literal;
        RandomConfiguration(fast, seed);
        literal = fast;
        SimState nearest = fast;
        try {
          RunStepLiteral(nearest);
        } catch (const FloatError&) {
        }
        RoundingFor set(rounding);
        for (int step = 0; step < 4; ++step) {
          std::string fastError, literalError;
          try {
            RunStep(fast);
          } catch (const FloatError& e) {
            fastError = e.what();
          }
          try {
            RunStepLiteral(literal);
          } catch (const FloatError& e) {
            literalError = e.what();
          }
          ASSERT_EQ(fastError, literalError)
              << rounding.name << ", " << threads << " threads, seed " << seed << " step " << step;
          ASSERT_EQ(TableDifference(fast, literal), "")
              << rounding.name << ", " << threads << " threads, seed " << seed << " step " << step;
          if (step == 0 && fastError.empty()) changed += !TableDifference(fast, nearest).empty();
          if (!fastError.empty()) {
            ++failures;
            break;
          }
        }
        for (int i = 1; i <= MaxTaons; ++i) destroyed += fast.Present[i] == 0;
      }
      RestoreStepSettings();
      EXPECT_GT(failures, 25) << rounding.name << ", " << threads << " threads";
      EXPECT_GT(destroyed, 25) << rounding.name << ", " << threads << " threads";
      if (rounding.mode != FE_TONEAREST) {
        EXPECT_GT(changed, 200) << rounding.name << " changes nothing, so it tests nothing";
      }
    }
  }
}

}  // namespace
