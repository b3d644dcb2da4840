/*
 * Turns three-dimensional points by a rotation matrix and projects them to pixels along the turned
 * y axis. One of the two matrix builders must run first, since both fill the same RotMatrix and
 * the later call wins. Image points are overwritten by their turned values, so successive turns
 * add up, whereas taons are turned afresh from their shown points and need the accumulated view
 * angles. Point arrays are used from index 1.
 */
#include "display/ViewTransform.h"

#include <cmath>
#include <cstdint>

ViewState View;

namespace {

// cP and sP belong to psi, cF and sF to phi. The phi turn acts on a point first: with phi a
// quarter turn and the others zero, (1, 0, 0) becomes (0, 1, 0).
void BuildMatrix(ViewState& v, Extended teta, Extended psi, Extended phi) {
  const Extended cT = cosl(teta), sT = sinl(teta);
  const Extended cP = cosl(psi), sP = sinl(psi);
  const Extended cF = cosl(phi), sF = sinl(phi);
  auto& m = v.RotMatrix;
  m[1][1] = cP * cF;
  m[1][2] = -cP * sF;
  m[1][3] = sP;
  m[2][1] = sT * sP * cF + cT * sF;
  m[2][2] = -sT * sP * sF + cT * cF;
  m[2][3] = -sT * cP;
  m[3][1] = -cT * sP * cF + sT * sF;
  m[3][2] = cT * sP * sF + sT * cF;
  m[3][3] = cT * cP;
}

// Half-even rounding of the processor's default mode; false when the result is no 64-bit integer.
bool RoundToPixel(Extended value, int& pixel) {
  if (!std::isfinite(value)) return false;
  const Extended r = rintl(value);
  // Both bounds are exact in extended; checking the rounded value catches 2^63 - 0.5 as well.
  constexpr Extended Limit = 9223372036854775808.0L;  // 2^63
  // The bounds differ because -2^63 fits a signed 64-bit integer and 2^63 does not.
  if (r < -Limit || r >= Limit) return false;
  const long long whole = llrintl(r);
  // Keeps the low 32 bits, so 2^32 + 5 gives 5.
  pixel = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
  return true;
}

}  // namespace

void BuildDeltaMatrix(ViewState& v) { BuildMatrix(v, v.TetaDelta, v.PsiDelta, v.PhiDelta); }

void BuildViewMatrix(ViewState& v) { BuildMatrix(v, v.TetaView, v.PsiView, v.PhiView); }

Point3 TurnPoint(const ViewState& v, const Point3& p) {
  const auto& m = v.RotMatrix;
  return {m[1][1] * p.x + m[1][2] * p.y + m[1][3] * p.z,
          m[2][1] * p.x + m[2][2] * p.y + m[2][3] * p.z,
          m[3][1] * p.x + m[3][2] * p.y + m[3][3] * p.z};
}

bool ProjectPoint(const ViewState& v, Extended xTurned, Extended zTurned, int& px, int& py) {
  const Extended hx = xTurned * v.Scale / 2;
  const Extended hz = zTurned * v.Scale / 2;
  // Locals hold the pixel until both coordinates succeed, so a failing second one cannot leave px
  // changed alone.
  int x = 0, y = 0;
  if (!RoundToPixel((v.CentreX + hx) + v.ShiftX, x)) return false;
  if (!RoundToPixel((v.CentreY + hz) + v.ShiftY, y)) return false;
  px = x;
  py = y;
  return true;
}

void TurnImagePoints(ViewState& v, SimState& s, int count) {
  if (count > MaxTaons) count = MaxTaons;
  for (int i = 1; i <= count; ++i) {
    const Point3 t = TurnPoint(v, {s.XShown[i], s.YShown[i], s.ZShown[i]});
    s.XShown[i] = t.x;
    s.YShown[i] = t.y;
    s.ZShown[i] = t.z;
    v.Projected[i] = ProjectPoint(v, s.XShown[i], s.ZShown[i], v.ScreenX[i], v.ScreenY[i]);
  }
}

void TurnTaons(ViewState& v, const SimState& s) {
  const int count = s.TaonCount < MaxTaons ? s.TaonCount : MaxTaons;
  for (int i = 1; i <= count; ++i) {
    if (!s.Present[i]) continue;
    Point3 p{s.XShown[i], s.YShown[i], s.ZShown[i]};
    // Subtracted before turning, so a point equal to Origin lands on the centre plus the shift at
    // any angle.
    if (v.Follow != FollowNone) p = {p.x - v.Origin.x, p.y - v.Origin.y, p.z - v.Origin.z};
    const Point3 t = TurnPoint(v, p);
    v.XRot[i] = t.x;
    v.YRot[i] = t.y;
    v.ZRot[i] = t.z;
    v.Projected[i] = ProjectPoint(v, v.XRot[i], v.ZRot[i], v.ScreenX[i], v.ScreenY[i]);
  }
}

bool FollowedPoint(const SimState& s, int follow, Point3& p) {
  const int count = s.TaonCount < MaxTaons ? s.TaonCount : MaxTaons;
  if (follow >= 1 && follow <= count) {
    if (!s.Present[follow]) return false;
    p = {s.XShown[follow], s.YShown[follow], s.ZShown[follow]};
    return true;
  }
  if (follow != FollowMean) return false;
  Extended x = 0, y = 0, z = 0;
  int n = 0;
  for (int i = 1; i <= count; ++i)
    if (s.Present[i]) {
      x += s.XShown[i];
      y += s.YShown[i];
      z += s.ZShown[i];
      ++n;
    }
  // Prevents a division by zero; p is written only on success.
  if (n == 0) return false;
  p = {x / n, y / n, z / n};
  return true;
}

void UpdateCentre(ViewState& v, int outerWidth, int viewHeight) {
  // Dividing as Extended keeps the half for rounding: width 787 gives 394, 785 gives 392.
  RoundToPixel(static_cast<Extended>(outerWidth) / 2, v.CentreX);
  RoundToPixel(static_cast<Extended>(viewHeight) / 2, v.CentreY);
}

void ApplyViewStartupDefaults(ViewState& v) {
  v.Scale = StartupScale;
  v.TetaDelta = v.PsiDelta = v.PhiDelta = 0;
  // Needs the zeroed angles above to yield the identity.
  BuildDeltaMatrix(v);
  v.AngleStep = 0.01L;
  v.ScaleStep = 3;
  v.ShiftStep = 5;
}
