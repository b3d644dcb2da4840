// A frame of the taon view drawn without Qt, for movies: the window's recording and taons-cli
// movie draw their frames with this one code. Trails, taons and arrows come out pixel for pixel
// as the window's view draws them (arrows in their trail's colour, numbers outlined in black
// with no box); the numbers use a built-in digit font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Global.h"
#include "display/PathPlot.h"
#include "display/Trails.h"
#include "display/ViewTransform.h"

// The arrows' lines in view pixels, as both the window and the frames draw them: visit(taon,
// x0, y0, x1, y1) for each shaft and the two strokes of its head. viewSide is the view's
// smaller side; the longest shaft is ArrowShare of it.
inline constexpr Extended ArrowShare = 0.2L;
template <class Visit>
void ArrowLines(const ViewState& v, const SimState& s, int viewSide, Visit&& visit);

// The view of a movie frame, for taons-cli movie and the module's pictures: start-up's, turned,
// scaled and sized as asked, following a taon (or none, or the mean) and shifted by pixels.
ViewState MovieView(const PlotView& view, bool numbers, int follow, Extended shiftX,
                    Extended shiftY);

class MovieFrame {
 public:
  MovieFrame(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // Draws s as the view v shows it (v's matrix is built, its origin follows v.Follow): the
  // trails of store while it is on (seeding it as the window does), the arrows, the taons and,
  // with numbers, their numbers.
  void Draw(ViewState& v, const SimState& s, TrailStore* store, bool numbers, bool arrows);
  // Brings the trails up to date without drawing a frame: called after every step that is not
  // a frame, so the trails join step to step as in the window.
  void Trace(ViewState& v, const SimState& s, TrailStore* store);

  const std::vector<std::uint32_t>& pixels() const { return pixels_; }  // 0xffRRGGBB
  std::string Rgb24() const;  // three bytes a pixel, rows from the top

 private:
  void TrailLine(int i, const Point3& p, const ViewState& v);
  void Set(int x, int y, std::uint32_t c);
  // The outline of n's digits, or the digits themselves.
  void Number(int x, int y, int n, bool outline);
  int width_, height_;
  std::vector<std::uint32_t> pixels_, trails_;
  unsigned generation_ = 0;
  bool valid_ = false;
  long long drawn_[MaxTaons + 1] = {};
  TrailPen pen_;
};

template <class Visit>
void ArrowLines(const ViewState& v, const SimState& s, int viewSide, Visit&& visit) {
  const int count = s.TaonCount < MaxTaons ? s.TaonCount : MaxTaons;
  Extended dx[MaxTaons + 1] = {}, dy[MaxTaons + 1] = {};
  Extended longest = 0;
  for (int i = 1; i <= count; ++i) {
    if (!s.Present[i] || !v.Projected[i]) continue;
    const Point3 t = TurnPoint(v, {s.Ux[i], s.Uy[i], s.Uz[i]});
    dx[i] = t.x;
    dy[i] = t.z;
    const Extended length = std::sqrt(t.x * t.x + t.z * t.z);
    if (std::isfinite(length) && length > longest) longest = length;
  }
  if (!(longest > 0)) return;
  const Extended factor = viewSide * ArrowShare / longest;
  for (int i = 1; i <= count; ++i) {
    if (!s.Present[i] || !v.Projected[i] || (dx[i] == 0 && dy[i] == 0)) continue;
    if (!std::isfinite(dx[i]) || !std::isfinite(dy[i])) continue;
    const long long x0 = v.ScreenX[i], y0 = v.ScreenY[i];
    const double ex = static_cast<double>(dx[i] * factor), ey = static_cast<double>(dy[i] * factor);
    const long long x1 = x0 + std::llround(ex), y1 = y0 + std::llround(ey);
    visit(i, x0, y0, x1, y1);
    // The head: two strokes of 5 pixels back from the tip, 2.6 rad either side of the shaft.
    const double length = std::sqrt(ex * ex + ey * ey);
    if (!(length > 0)) continue;
    const double ux = ex / length, uy = ey / length;
    constexpr double c = -0.8568887533689473, sn = 0.5155013718214642;  // cos, sin of 2.6
    visit(i, x1, y1, x1 + std::llround(5 * (ux * c - uy * sn)),
          y1 + std::llround(5 * (ux * sn + uy * c)));
    visit(i, x1, y1, x1 + std::llround(5 * (ux * c + uy * sn)),
          y1 + std::llround(5 * (uy * c - ux * sn)));
  }
}
