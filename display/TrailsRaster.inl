// Clipped Bresenham lines for the trails.
#pragma once

#include <cmath>
#include <cstdlib>

namespace TrailClip {

// Liang-Barsky clipping of the segment to [lo, hi] on both axes; false when nothing is left.
inline bool Clip(double& x0, double& y0, double& x1, double& y1, double xhi, double yhi) {
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - 0, xhi - x0, y0 - 0, yhi - y0};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double r = q[k] / p[k];
    if (p[k] < 0) {
      if (r > t1) return false;
      if (r > t0) t0 = r;
    } else {
      if (r < t0) return false;
      if (r < t1) t1 = r;
    }
  }
  const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
  const double bx = x0 + t1 * dx, by = y0 + t1 * dy;
  x0 = ax;
  y0 = ay;
  x1 = bx;
  y1 = by;
  return true;
}

}  // namespace TrailClip

template <class Visit>
void RasterLine(long long x0, long long y0, long long x1, long long y1, int width, int height,
                Visit&& visit) {
  if (width <= 0 || height <= 0) return;
  // Ends inside the picture are kept exactly; others are moved onto its edge first, so a line
  // to a taon far away costs no more than one across the picture.
  const auto inside = [&](long long x, long long y) {
    return x >= 0 && y >= 0 && x < width && y < height;
  };
  if (!inside(x0, y0) || !inside(x1, y1)) {
    double ax = static_cast<double>(x0), ay = static_cast<double>(y0);
    double bx = static_cast<double>(x1), by = static_cast<double>(y1);
    if (!TrailClip::Clip(ax, ay, bx, by, width - 1, height - 1)) return;
    if (!inside(x0, y0)) {
      x0 = std::llround(ax);
      y0 = std::llround(ay);
    }
    if (!inside(x1, y1)) {
      x1 = std::llround(bx);
      y1 = std::llround(by);
    }
  }
  const long long dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  long long err = dx + dy;
  for (;;) {
    if (inside(x0, y0)) visit(static_cast<int>(x0), static_cast<int>(y0));
    if (x0 == x1 && y0 == y1) return;
    const long long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}
