/*
 * Checks the arithmetic that takes a point in space to a pixel. A builder turns three angles into
 * RotMatrix, TurnPoint applies that matrix, and ProjectPoint drops the depth y, scales x and z,
 * adds centre and shift, and rounds. A matrix must therefore be built after the angles are set and
 * before points are turned. TurnImagePoints and TurnTaons run the same path over a whole state;
 * the first overwrites the shown points, the second writes its results to the view only. Points
 * and matrices are indexed from 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "display/ViewTransform.h"
#include "figures/Figures.h"
#include "figures/Scenes.h"

namespace {

// Rounded to long double, so cosl(HalfPi) is tiny but not zero; the tests allow for that with a
// tolerance or compare with cosl(HalfPi) itself.
constexpr Extended HalfPi = 1.5707963267948966192L;
// The first value past the signed 64-bit range. It is a power of two and therefore exact in
// floating point.
constexpr Extended TwoTo63 = 9223372036854775808.0L;

// The view at start-up in a window of the designed size.
ViewState DesignedView() {
  ViewState v;
  ApplyViewStartupDefaults(v);
  UpdateCentre(v, 604, 200);
  return v;
}

using Matrix = Extended[4][4];

// Works on indices 1 to 3 and leaves row and column 0 alone. The result is cleared while the
// factors are still being read, so out must not be the same array as a or b.
void Multiply(const Matrix& a, const Matrix& b, Matrix& out) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      out[i][j] = 0;
      for (int k = 1; k <= 3; ++k) out[i][j] += a[i][k] * b[k][j];
    }
}

TEST(RotationMatrix, ZeroAnglesGiveExactIdentity) {
  ViewState v;
  v.TetaView = 0.3L;  // each builder reads only its own angle set
  BuildDeltaMatrix(v);
  // Exact comparison is right here, because sin 0 and cos 0 are exactly 0 and 1.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(v.RotMatrix[i][j], i == j ? 1 : 0) << i << j;

  ViewState w;
  w.PhiDelta = 0.3L;
  BuildViewMatrix(w);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(w.RotMatrix[i][j], i == j ? 1 : 0) << i << j;
}

TEST(RotationMatrix, IsRxRyRz) {
  const Extended angles[][3] = {
      {0.3L, 0, 0}, {0, -0.7L, 0}, {0, 0, 1.1L}, {0.25L, -1.3L, 2.9L}, {-3, 0.01L, -0.5L}};
  for (const auto& a : angles) {
    const Extended t = a[0], p = a[1], f = a[2];
    // The empty row and the leading zeros fill index 0, so the entries can be read with the usual
    // numbering from 1.
    const Matrix rx = {{}, {0, 1, 0, 0}, {0, 0, cosl(t), -sinl(t)}, {0, 0, sinl(t), cosl(t)}};
    const Matrix ry = {{}, {0, cosl(p), 0, sinl(p)}, {0, 0, 1, 0}, {0, -sinl(p), 0, cosl(p)}};
    const Matrix rz = {{}, {0, cosl(f), -sinl(f), 0}, {0, sinl(f), cosl(f), 0}, {0, 0, 0, 1}};
    Matrix ryz, expected;
    // Builds Rx * (Ry * Rz). Applied to a column vector, the rightmost factor acts first, so a
    // point turns by Phi, then Psi, then Teta.
    Multiply(ry, rz, ryz);
    Multiply(rx, ryz, expected);

    ViewState delta, view;
    delta.TetaDelta = view.TetaView = t;
    delta.PsiDelta = view.PsiView = p;
    delta.PhiDelta = view.PhiView = f;
    BuildDeltaMatrix(delta);
    BuildViewMatrix(view);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) {
        SCOPED_TRACE(::testing::Message() << t << " " << p << " " << f << " M" << i << j);
        // Both sides are narrowed to double before they are compared. Neighbouring doubles near 1
        // differ by more than 1e-16, so for such entries this tolerance demands the same double.
        EXPECT_NEAR(static_cast<double>(delta.RotMatrix[i][j]), static_cast<double>(expected[i][j]),
                    1e-18);
        // The two builders must agree to the last bit for equal angles, which a tolerance would
        // not show.
        EXPECT_EQ(delta.RotMatrix[i][j], view.RotMatrix[i][j]);
      }
  }
}

TEST(TurnPoint, PhiActsFirstThenTeta) {
  // Phi = pi/2 about z takes x to y, then Teta = pi/2 about x takes y to z.
  ViewState v;
  v.PhiView = HalfPi;
  v.TetaView = HalfPi;
  BuildViewMatrix(v);
  const Point3 r = TurnPoint(v, {1, 0, 0});
  EXPECT_NEAR(static_cast<double>(r.x), 0, 1e-18);
  EXPECT_NEAR(static_cast<double>(r.y), 0, 1e-18);
  EXPECT_NEAR(static_cast<double>(r.z), 1, 1e-18);
}

TEST(TurnPoint, TetaHalfPiDrawsBelowTheCentre) {
  ViewState v = DesignedView();
  v.TetaDelta = HalfPi;
  BuildDeltaMatrix(v);
  const Point3 r = TurnPoint(v, {0, 1, 0});
  EXPECT_EQ(r.x, 0);
  // With Psi and Phi at zero, y is just cos Teta, so even the small remainder of the rounded
  // HalfPi has to match.
  EXPECT_EQ(r.y, cosl(HalfPi));
  EXPECT_EQ(r.z, 1);
  int px = 0, py = 0;
  // The turned z goes down the screen: 100 + 1 * 60 = 160.
  ASSERT_TRUE(ProjectPoint(v, r.x, r.z, px, py));
  EXPECT_EQ(px, 302);
  EXPECT_EQ(py, 160);  // Scale / 2 below the centre
}

TEST(ProjectPoint, DesignedViewCases) {
  const struct {
    Point3 p;
    int px, py;
  } cases[] = {
      {{0, 0, 0}, 302, 100},     {{1, 0, 0}, 362, 100},
      {{0, 0, 1}, 302, 160},     {{0, 5, 0}, 302, 100},  // depth is dropped
      {{-1, 0, -0.5L}, 242, 70},
  };
  const ViewState v = DesignedView();
  for (const auto& c : cases) {
    const Point3 t = TurnPoint(v, c.p);
    int px = -1, py = -1;
    ASSERT_TRUE(ProjectPoint(v, t.x, t.z, px, py));
    EXPECT_EQ(px, c.px);
    EXPECT_EQ(py, c.py);
  }
}

TEST(ProjectPoint, ShiftScaleAndMirror) {
  ViewState v = DesignedView();
  v.ShiftX = -5;
  v.ShiftY = 10;
  int px = 0, py = 0;
  ASSERT_TRUE(ProjectPoint(v, 1, 1, px, py));
  // 302 - 5 + 60 = 357 across and 100 + 10 + 60 = 170 down.
  EXPECT_EQ(px, 357);
  EXPECT_EQ(py, 170);
  v.Scale = -120;  // mirrored through the centre
  ASSERT_TRUE(ProjectPoint(v, 1, 1, px, py));
  // A negative scale flips the point but not the shift: 302 - 5 - 60 = 237 and 100 + 10 - 60 = 50.
  EXPECT_EQ(px, 237);
  EXPECT_EQ(py, 50);
}

TEST(ProjectPoint, RoundsHalfToEvenAndKeepsLow32Bits) {
  ViewState v;
  // Half of this scale is 1, and centre and shift start at zero. The value is rounded to a 64-bit
  // integer, of which the low 32 bits are kept: 2^32 + 7 leaves 7, 2^31 becomes the lowest int,
  // and -2^63 leaves 0.
  v.Scale = 2;  // the turned coordinate is the pixel coordinate
  const struct {
    Extended value;
    int pixel;
  } cases[] = {
      {10.5L, 10},
      {11.5L, 12},
      {-0.5L, 0},
      {-1.5L, -2},
      {2.4999L, 2},
      {2.5001L, 3},
      {-2.6L, -3},
      {4294967303.0L, 7},                                // 2^32 + 7
      {2147483648.0L, std::numeric_limits<int>::min()},  // 2^31
      {-TwoTo63, 0},                                     // the lowest 64-bit value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.value));
    int px = 99, py = 99;
    ASSERT_TRUE(ProjectPoint(v, c.value, c.value, px, py));
    EXPECT_EQ(px, c.pixel);
    EXPECT_EQ(py, c.pixel);
  }
  // The same through centre and offset: (10 + 0) + 0.5.
  v.CentreX = 10;
  v.ShiftX = 0.5L;
  int px = 0, py = 0;
  ASSERT_TRUE(ProjectPoint(v, 0, 0, px, py));
  // 10.5 is a tie and goes to the even 10.
  EXPECT_EQ(px, 10);
}

TEST(ProjectPoint, UndrawablePointsAreSkipped) {
  const Extended inf = std::numeric_limits<Extended>::infinity();
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  ViewState v;
  v.Scale = 2;
  const struct {
    Extended x, z;
  } cases[] = {
      {nan, 0},
      {0, nan},
      {inf, 0},
      {0, -inf},
      {1e30L, 0},
      {0, -1e30L},
      {TwoTo63 - 0.5L, 0},  // rounds to 2^63, one past the range
      {-TwoTo63 - 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<double>(c.x) << " " << static_cast<double>(c.z));
    // Values no projection would give by chance, to prove that a refused point leaves the outputs
    // unwritten.
    int px = -77, py = -77;
    EXPECT_FALSE(ProjectPoint(v, c.x, c.z, px, py));
    EXPECT_EQ(px, -77);
    EXPECT_EQ(py, -77);
  }
  // Scaling can overflow a finite turned coordinate.
  v.Scale = 120;
  int px = -77, py = -77;
  EXPECT_FALSE(ProjectPoint(v, 1e4930L, 0, px, py));
  EXPECT_EQ(px, -77);
  // The largest value below 2^63 that stays in range after rounding.
  v.Scale = 2;
  EXPECT_TRUE(ProjectPoint(v, TwoTo63 - 1, 0, px, py));
  // 2^63 - 1 has its low 32 bits all set, which reads as -1 in an int.
  EXPECT_EQ(px, -1);
}

TEST(TurnImagePoints, ZeroAnglesKeepValuesAndProjectAll) {
  SimState s;
  s.ImageMode = true;
  s.FigureKind = 1;
  BuildFigure(s);
  s.XShown[20] = 7;  // beyond the count: untouched
  const SimState before = s;
  ViewState v = DesignedView();
  v.ScreenX[20] = 11;
  // The start-up defaults left the identity in RotMatrix, so no builder has to run first.
  TurnImagePoints(v, s, 19);
  for (int i = 1; i <= 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.XShown[i], before.XShown[i]);
    EXPECT_EQ(s.YShown[i], before.YShown[i]);
    EXPECT_EQ(s.ZShown[i], before.ZShown[i]);
  }
  for (int i = 1; i <= 19; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(v.Projected[i]);
    // llrintl rounds half to even in the default rounding mode, the same rule that ProjectPoint
    // follows.
    EXPECT_EQ(v.ScreenX[i], static_cast<int>(llrintl(302 + s.XShown[i] * 60)));
    EXPECT_EQ(v.ScreenY[i], static_cast<int>(llrintl(100 + s.ZShown[i] * 60)));
  }
  EXPECT_EQ(v.ScreenX[2], 362);
  EXPECT_FALSE(v.Projected[20]);
  EXPECT_EQ(v.ScreenX[20], 11);
}

TEST(TurnImagePoints, TurnsInPlaceFromTheUnturnedPoint) {
  SimState s;
  s.XShown[1] = 1, s.YShown[1] = 2, s.ZShown[1] = 3;
  s.XShown[2] = std::numeric_limits<Extended>::quiet_NaN();
  ViewState v = DesignedView();
  v.PhiDelta = HalfPi;  // (x, y, z) -> (-y, x, z)
  BuildDeltaMatrix(v);
  v.ScreenX[2] = v.ScreenY[2] = 5;
  TurnImagePoints(v, s, 2);
  // All three coordinates must come from the old point. For (1, 2, 3) the new y is the old x, 1;
  // taken from the x already overwritten it would be -2.
  EXPECT_NEAR(static_cast<double>(s.XShown[1]), -2, 1e-18);
  EXPECT_NEAR(static_cast<double>(s.YShown[1]), 1, 1e-18);
  EXPECT_EQ(s.ZShown[1], 3);
  EXPECT_TRUE(v.Projected[1]);
  EXPECT_EQ(v.ScreenX[1], 302 - 120);
  EXPECT_EQ(v.ScreenY[1], 100 + 180);
  // A point that cannot be drawn is turned all the same, but keeps its old pixel.
  EXPECT_FALSE(v.Projected[2]);
  EXPECT_EQ(v.ScreenX[2], 5);
  EXPECT_EQ(v.ScreenY[2], 5);
  // Turning again turns the figure once more.
  TurnImagePoints(v, s, 1);
  // The second quarter turn starts from (-2, 1) and gives (-1, -2), since the first result
  // replaced the original.
  EXPECT_NEAR(static_cast<double>(s.XShown[1]), -1, 1e-18);
  EXPECT_NEAR(static_cast<double>(s.YShown[1]), -2, 1e-18);
}

TEST(TurnTaons, OnlyPresentTaonsWithinTheCount) {
  SimState s;
  s.TaonCount = 19;
  PlaceTaon(s, 1, 1, 1, 1, 2, 3);
  PlaceTaon(s, 3, 1, 1, 0, 0, 1);
  PlaceTaon(s, 20, 1, 1, 1, 1, 1);  // beyond TaonCount
  s.XShown[2] = 4;                  // absent
  const SimState before = s;
  ViewState v = DesignedView();
  v.PhiView = HalfPi;
  BuildViewMatrix(v);
  // Marks one absent taon and one beyond TaonCount, so that any write to them shows.
  for (int i : {2, 20}) {
    v.XRot[i] = 9;
    v.ScreenX[i] = 9;
    v.Projected[i] = true;
  }
  TurnTaons(v, s);

  EXPECT_NEAR(static_cast<double>(v.XRot[1]), -2, 1e-18);
  EXPECT_NEAR(static_cast<double>(v.YRot[1]), 1, 1e-18);
  EXPECT_EQ(v.ZRot[1], 3);
  EXPECT_TRUE(v.Projected[1]);
  // (1, 2, 3) turns to (-2, 1, 3), hence 302 - 120 = 182 and 100 + 180 = 280.
  EXPECT_EQ(v.ScreenX[1], 182);
  EXPECT_EQ(v.ScreenY[1], 280);
  EXPECT_TRUE(v.Projected[3]);
  EXPECT_EQ(v.ScreenX[3], 302);
  EXPECT_EQ(v.ScreenY[3], 160);
  for (int i : {2, 20}) {
    EXPECT_EQ(v.XRot[i], 9);
    EXPECT_EQ(v.ScreenX[i], 9);
    // Projected keeps its earlier value for a skipped taon, so on its own it does not tell whether
    // the taon is present.
    EXPECT_TRUE(v.Projected[i]);
  }
  for (int i = 1; i <= MaxTaons; ++i) EXPECT_EQ(s.XShown[i], before.XShown[i]);
}

TEST(UpdateCentre, HalvesGoToEven) {
  // 605 / 2 = 302.5 and 603 / 2 = 301.5 both go to 302, while 607 / 2 = 303.5 goes to 304.
  const struct {
    int width, height, cx, cy;
  } cases[] = {
      {604, 200, 302, 100}, {605, 200, 302, 100}, {603, 200, 302, 100},
      {607, 201, 304, 100}, {606, 203, 303, 102}, {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    ViewState v;
    UpdateCentre(v, c.width, c.height);
    EXPECT_EQ(v.CentreX, c.cx) << c.width;
    EXPECT_EQ(v.CentreY, c.cy) << c.height;
  }
}

TEST(ViewStartup, Defaults) {
  ViewState v;
  v.TetaDelta = 0.1L, v.PsiDelta = 0.2L, v.PhiDelta = 0.3L;
  // A stray entry off the diagonal, which the defaults have to replace with the identity.
  v.RotMatrix[1][2] = 5;
  ApplyViewStartupDefaults(v);
  EXPECT_EQ(v.Scale, 120);
  EXPECT_EQ(v.TetaDelta, 0);
  EXPECT_EQ(v.PsiDelta, 0);
  EXPECT_EQ(v.PhiDelta, 0);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(v.RotMatrix[i][j], i == j ? 1 : 0);
  EXPECT_EQ(v.AngleStep, 0.01L);
  EXPECT_EQ(v.ScaleStep, 3);
  EXPECT_EQ(v.ShiftStep, 5);
  EXPECT_FALSE(v.ShowNumbers || v.SpinOn || v.ListVelocities);

  // The program's instance starts zeroed like any other.
  const ViewState saved = View;
  // View is shared by the whole program, so the test works on a fresh value and puts the saved one
  // back at the end.
  View = ViewState{};
  ApplyViewStartupDefaults(View);
  EXPECT_EQ(View.Scale, 120);
  View = saved;
}

}  // namespace
