#include "figures/Figures.h"

#include <cmath>

namespace {

// pi/3 as the nearest extended value, so the figure is the same with any libm's constants.
constexpr Extended PiThird = 1.0471975511965977461L;

// Half side of the square configuration.
constexpr Extended SquareHalf = 0.212L;

Point3 ShownPoint(const SimState& s, int n) { return {s.XShown[n], s.YShown[n], s.ZShown[n]}; }

void SetShownPoint(SimState& s, int n, const Point3& p) {
  s.XShown[n] = p.x;
  s.YShown[n] = p.y;
  s.ZShown[n] = p.z;
}

// One tetrahedron step: the triangle a, b, c and the vertex v of the tetrahedron already on it.
struct SpiralStep {
  int n, a, b, c, v;
};

constexpr SpiralStep SpiralSteps[] = {
    {6, 1, 2, 5, 3},      {7, 1, 2, 6, 5},      {8, 2, 6, 7, 1},      {9, 2, 6, 8, 7},
    {10, 2, 8, 9, 6},     {11, 2, 8, 10, 9},    {12, 2, 10, 11, 8},   {13, 2, 10, 12, 11},
    {14, 10, 12, 13, 2},  {15, 10, 12, 14, 13}, {16, 10, 14, 15, 12}, {17, 10, 14, 16, 15},
    {18, 10, 16, 17, 14}, {19, 10, 16, 18, 17},
};

void BuildSpiral(SimState& s) {
  const Extended sv = 0.5L / sinl(PiThird);             // vertex to centre of the unit triangle
  const Extended h = sqrtl(1 - 0.5L * 0.5L);            // height of the unit triangle
  const Extended e = sqrtl(h * h - 0.5L * 0.5L);        // offset of points 4 and 5 from its plane
  const double k = static_cast<double>((h - sv) / sv);  // weight of the third vertex

  SetShownPoint(s, 1, {0, 0, 0});
  SetShownPoint(s, 2, {1, 0, 0});
  SetShownPoint(s, 3, {0.5L, 0, h});
  SetShownPoint(s, 4, {0.5L, e, h - sv});
  SetShownPoint(s, 5, {0.5L, -e, h - sv});

  for (const SpiralStep& st : SpiralSteps) {
    const Point3 m = WeightedPoint(1, ShownPoint(s, st.b), ShownPoint(s, st.a));
    const Point3 g = WeightedPoint(k, ShownPoint(s, st.c), m);
    const Point3 v = ShownPoint(s, st.v);
    SetShownPoint(s, st.n, {2 * g.x - v.x, 2 * g.y - v.y, 2 * g.z - v.z});
  }
}

void BuildSquare(SimState& s) {
  const Extended c = SquareHalf;
  SetShownPoint(s, 1, {c, c, -c});
  SetShownPoint(s, 2, {c, c, c});
  SetShownPoint(s, 3, {-c, c, c});
  SetShownPoint(s, 4, {-c, c, -c});
  for (int i = 1; i <= 4; ++i) {
    s.Present[i] = 1;
    s.A[i] = 5;
    s.B[i] = 1.5L;
    s.Ux[i] = s.Uy[i] = s.Uz[i] = 0;
    s.UxNext[i] = s.UyNext[i] = s.UzNext[i] = 0;
    s.X[i] = s.XNext[i] = s.XShown[i];
    s.Y[i] = s.YNext[i] = s.YShown[i];
    s.Z[i] = s.ZNext[i] = s.ZShown[i];
  }
}

}  // namespace

Point3 WeightedPoint(double k, const Point3& P, const Point3& Q) {
  const Extended w = k;
  const Extended d = w + 1;
  return {(P.x * w + Q.x) / d, (P.y * w + Q.y) / d, (P.z * w + Q.z) / d};
}

void BuildFigure(SimState& s) {
  for (int n = 1; n <= MaxTaons; ++n) SetShownPoint(s, n, {0, 0, 0});
  if (s.ImageMode) {
    if (s.FigureKind == 1) BuildSpiral(s);
  } else {
    BuildSquare(s);
  }
}
