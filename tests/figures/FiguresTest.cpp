/*
 * Runs figure building on prepared states and checks both what it writes and what it leaves alone.
 * Most tests start from a state with non-zero shown points, so a zero found afterwards must have
 * been written by the build. A copy taken before the build then serves as the expectation: the
 * shown points are masked out or replaced, the tables are compared as a whole, and the scalar
 * fields are compared one by one. The weighted-point tests come first because the spiral's
 * geometry checks use that function to find a centroid.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "../core/TestSupport.h"
#include "figures/Figures.h"
#include "figures/Scenes.h"

namespace {

Point3 Shown(const SimState& s, int i) { return {s.XShown[i], s.YShown[i], s.ZShown[i]}; }

// Stays in Extended throughout, so the distance is rounded to double once, at the caller's cast.
Extended Distance(const Point3& p, const Point3& q) {
  const Extended dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  return sqrtl(dx * dx + dy * dy + dz * dz);
}

// A state with present taons 2 and 7 and non-zero shown points everywhere, to see what a build
// keeps.
SimState Busy(bool imageMode, int figureKind) {
  SimState s;
  s.TaonCount = MaxTaons;
  s.ImageMode = imageMode;
  s.FigureKind = figureKind;
  s.FileName = "some.dao";
  s.StepCount = 42;
  PlaceTaon(s, 2, -1, 0.5L, 3, 4, 5, 0.1L, 0.2L, 0.3L);
  PlaceTaon(s, 7, 2, 0.75L, -1, 2, -3, 0.5L, -0.25L, 1);
  for (int i = 1; i <= MaxTaons; ++i) {
    // Gives every taon and axis its own value, e.g. (4, -4, 2) for taon 4, so stale or swapped
    // entries show up.
    s.XShown[i] = i;
    s.YShown[i] = -i;
    s.ZShown[i] = 0.5L * i;
  }
  return s;
}

// `before` with the shown points of `after`: what a build that changes only those leaves.
SimState WithShownOf(SimState before, const SimState& after) {
  // `before` is a by-value copy, so the caller's state stays usable for later comparisons.
  for (int i = 0; i <= MaxTaons; ++i) {
    before.XShown[i] = after.XShown[i];
    before.YShown[i] = after.YShown[i];
    before.ZShown[i] = after.ZShown[i];
  }
  return before;
}

void ExpectSameScalars(const SimState& a, const SimState& b) {
  EXPECT_EQ(a.TaonCount, b.TaonCount);
  EXPECT_EQ(a.StepCount, b.StepCount);
  EXPECT_EQ(a.ImageMode, b.ImageMode);
  EXPECT_EQ(a.FigureKind, b.FigureKind);
  EXPECT_EQ(a.FileName, b.FileName);
}

// Both bounds are included: (20, 20) checks the single point 20.
void ExpectShownZero(const SimState& s, int from, int to) {
  for (int i = from; i <= to; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.XShown[i], 0);
    EXPECT_EQ(s.YShown[i], 0);
    EXPECT_EQ(s.ZShown[i], 0);
  }
}

TEST(WeightedPoint, MidpointAndCentroid) {
  // The first point weighs k and the second 1, divided by k + 1: x = (1 * 0 + 2) / 2 = 1.
  const Point3 m = WeightedPoint(1, {0, 0, 0}, {2, 4, -6});
  EXPECT_EQ(m.x, 1);
  EXPECT_EQ(m.y, 2);
  EXPECT_EQ(m.z, -3);

  // Vertex (0,0,0) and the midpoint of the opposite edge (3,0,0)-(0,6,3).
  const Point3 g = WeightedPoint(0.5, {0, 0, 0}, {1.5L, 3, 1.5L});
  // x = (0.5 * 0 + 1.5) / 1.5 = 1: a midpoint counts for two vertices, so the third vertex gets
  // half its weight.
  EXPECT_EQ(g.x, 1);
  EXPECT_EQ(g.y, 2);
  EXPECT_EQ(g.z, 1);
}

TEST(WeightedPoint, WeightSumIsExtended) {
  // 1.5 + 2^-53 is exact in extended but rounds to 1.5 in double.
  const double k = std::nextafter(0.5, 1.0);
  const Point3 r = WeightedPoint(k, {0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(r.x, 1.0L / (static_cast<Extended>(k) + 1));
  // Had the sum been rounded to double, the quotient would be exactly 1 / 1.5.
  EXPECT_NE(r.x, 1.0L / 1.5L);
}

TEST(BuildFigure, SpiralTable) {
  const double table[20][3] = {
      {0.000000, 0.000000, 0.000000},   {1.000000, 0.000000, 0.000000},
      {0.500000, 0.000000, 0.866025},   {0.500000, 0.707107, 0.288675},
      {0.500000, -0.707107, 0.288675},  {0.500000, -0.471405, -0.673575},
      {0.500000, 0.392837, -0.737725},  {1.333333, -0.052378, -0.940867},
      {1.388889, -0.742026, -0.338570}, {1.981481, -0.058198, -0.179382},
      {1.487654, 0.668308, -0.408263},  {1.646091, 0.459118, 0.549103},
      {1.597394, -0.401028, 0.654744},  {2.483310, -0.000072, 0.682976},
      {2.476528, 0.668260, 0.047054},   {2.981456, -0.052458, -0.182004},
      {2.487637, -0.742079, 0.167339},  {2.483739, -0.568418, -0.812342},
      {2.476814, 0.289363, -0.949825},  {0, 0, 0},
  };
  SimState s = Busy(true, 1);
  BuildFigure(s);
  // The table has six decimals, so a correct value may be off by half a unit of the last one; the
  // small excess absorbs rounding at that limit.
  constexpr double HalfLastDecimal = 5.0000001e-7;
  for (int n = 1; n <= 20; ++n) {
    SCOPED_TRACE(n);
    EXPECT_NEAR(static_cast<double>(s.XShown[n]), table[n - 1][0], HalfLastDecimal);
    EXPECT_NEAR(static_cast<double>(s.YShown[n]), table[n - 1][1], HalfLastDecimal);
    EXPECT_NEAR(static_cast<double>(s.ZShown[n]), table[n - 1][2], HalfLastDecimal);
  }
  // The tolerance above would accept a tiny non-zero value; the unused point 20 has to be exactly
  // zero.
  ExpectShownZero(s, 20, 20);
}

TEST(BuildFigure, SpiralDistances) {
  SimState s = Busy(true, 1);
  BuildFigure(s);
  // The starting triangle is equilateral of side 1.
  EXPECT_NEAR(static_cast<double>(Distance(Shown(s, 1), Shown(s, 2))), 1.0, 1e-18);
  // Doubles near 1 lie about 1e-16 apart, so a tolerance of 1e-18 demands that the distance round
  // to exactly 1.0.
  EXPECT_NEAR(static_cast<double>(Distance(Shown(s, 2), Shown(s, 3))), 1.0, 1e-18);
  EXPECT_NEAR(static_cast<double>(Distance(Shown(s, 3), Shown(s, 1))), 1.0, 1e-18);
  // Points 4 and 5 sit sqrt(0.5) off the triangle's plane, not at a regular tetrahedron's height.
  EXPECT_NEAR(static_cast<double>(s.YShown[4]), static_cast<double>(sqrtl(0.5L)), 1e-18);
  EXPECT_EQ(s.YShown[5], -s.YShown[4]);
  // Point 4 stands over the triangle's centre, at squared distance 1/3 from each corner, so the
  // edge is sqrt(1/3 + 1/2) = 0.912871; 4 and 5 are twice sqrt(0.5) apart.
  EXPECT_NEAR(static_cast<double>(Distance(Shown(s, 1), Shown(s, 4))), 0.912871, 5e-7);
  EXPECT_NEAR(static_cast<double>(Distance(Shown(s, 4), Shown(s, 5))), 1.414214, 5e-7);
  // Point 6 is point 3 mirrored through the centroid of 1, 2, 5: both are equally far from it.
  const Point3 g = WeightedPoint(0.5, Shown(s, 5), {0.5L, 0, 0});
  EXPECT_NEAR(static_cast<double>(Distance(Shown(s, 6), g)),
              static_cast<double>(Distance(Shown(s, 3), g)), 1e-17);
}

TEST(BuildFigure, SpiralChangesOnlyShownPoints) {
  const SimState before = Busy(true, 1);
  SimState s = before;
  BuildFigure(s);
  // Taking the shown points from the result itself cancels them out, so a difference can come only
  // from other table entries.
  EXPECT_EQ(TableDifference(s, WithShownOf(before, s)), "");
  ExpectSameScalars(s, before);
}

TEST(BuildFigure, RebuildRestoresTheSameBits) {
  SimState first = Busy(true, 1);
  BuildFigure(first);
  SimState again = first;
  for (int i = 1; i <= MaxTaons; ++i) again.XShown[i] += 1;  // as if turned by a drawing
  // Passes only if the build assigns its points afresh; adding to or deriving from the old ones
  // would carry the shift along.
  BuildFigure(again);
  EXPECT_EQ(TableDifference(again, first), "");
}

TEST(BuildFigure, UnknownFigureKindLeavesShownPointsZero) {
  for (int kind : {0, 2}) {
    SCOPED_TRACE(kind);
    const SimState before = Busy(true, kind);
    SimState s = before;
    BuildFigure(s);
    ExpectShownZero(s, 1, MaxTaons);
    EXPECT_EQ(TableDifference(s, WithShownOf(before, s)), "");
    ExpectSameScalars(s, before);
  }
}

TEST(BuildFigure, SquareConfiguration) {
  // Figure kind 1 is set here too, but with image mode off the build must place the square, not
  // the spiral.
  const SimState before = Busy(false, 1);
  SimState s = before;
  BuildFigure(s);
  const Extended c = 0.212L;
  const Extended corners[4][3] = {{c, c, -c}, {c, c, c}, {-c, c, c}, {-c, c, -c}};
  // Shown points beyond the corners come from the result, so this comparison can't judge them;
  // ExpectShownZero below does.
  SimState expected = WithShownOf(before, s);
  for (int i = 1; i <= 4; ++i) {
    const Extended* p = corners[i - 1];
    // Taon 2 is already present with other values and a velocity, so the build must overwrite an
    // occupied slot, including its Next fields.
    expected.Present[i] = 1;
    expected.A[i] = 5;
    expected.B[i] = 1.5L;
    expected.X[i] = expected.XNext[i] = expected.XShown[i] = p[0];
    expected.Y[i] = expected.YNext[i] = expected.YShown[i] = p[1];
    expected.Z[i] = expected.ZNext[i] = expected.ZShown[i] = p[2];
    expected.Ux[i] = expected.Uy[i] = expected.Uz[i] = 0;
    expected.UxNext[i] = expected.UyNext[i] = expected.UzNext[i] = 0;
  }
  // Every bit of taons 5..20 (taon 7 present among them) stays, only their shown points clear.
  EXPECT_EQ(TableDifference(s, expected), "");
  EXPECT_TRUE(s.Present[7]);
  EXPECT_EQ(s.X[7], -1);
  ExpectShownZero(s, 5, MaxTaons);
  ExpectSameScalars(s, before);
  // The corners lie on a square of side 0.424.
  EXPECT_NEAR(static_cast<double>(Distance(Shown(s, 1), Shown(s, 2))), 0.424, 1e-18);
  EXPECT_NEAR(static_cast<double>(Distance(Shown(s, 2), Shown(s, 3))), 0.424, 1e-18);
}

TEST(BuildFigure, WorksOnTheGlobalState) {
  // Other tests share Global, so it is put back at the end; the checks are EXPECT, which carries
  // on after a failure and lets the restore run.
  const SimState saved = Global;
  Global = Busy(true, 1);
  BuildFigure(Global);
  EXPECT_EQ(Global.XShown[2], 1);
  EXPECT_NEAR(static_cast<double>(Global.ZShown[3]), 0.866025, 5e-7);
  ExpectShownZero(Global, 20, 20);
  Global = saved;
}

}  // namespace
