#include "display/MovieFrame.h"

#include <algorithm>

#include "display/TaonColours.h"

namespace {

constexpr std::uint32_t Black = 0xff000000u, Lime = 0xff00ff00u;

// Digits 0-9, three pixels wide and five high, a row a byte (bit 2 the left pixel).
constexpr unsigned char Digits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

}  // namespace

ViewState MovieView(const PlotView& view, bool numbers, int follow, Extended shiftX,
                    Extended shiftY) {
  ViewState v;
  ApplyViewStartupDefaults(v);
  v.Scale = view.scale;
  v.TetaView = view.teta;
  v.PsiView = view.psi;
  v.PhiView = view.phi;
  v.ShowNumbers = numbers;
  v.Follow = follow;
  UpdateCentre(v, view.width, view.height);
  v.ShiftX = shiftX;
  v.ShiftY = shiftY;
  return v;
}

MovieFrame::MovieFrame(int width, int height)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * height, Black),
      trails_(pixels_) {}

void MovieFrame::Set(int x, int y, std::uint32_t c) {
  // Pixels off the frame are dropped, so a number or its box may hang over an edge.
  if (x >= 0 && y >= 0 && x < width_ && y < height_)
    pixels_[static_cast<std::size_t>(y) * width_ + x] = c;
}

// As the window's trail picture: a line from the pixel the trail reached to the new point.
void MovieFrame::TrailLine(int i, const Point3& p, const ViewState& v) {
  const std::uint32_t c = TrailColourOf(i);
  // The write into trails_ has no bounds check: it relies on PenTo, given the frame's size, to
  // pass only pixels inside it.
  PenTo(v, width_, height_, pen_, i, p,
        [&](int px, int py) { trails_[static_cast<std::size_t>(py) * width_ + px] = c; });
}

void MovieFrame::Number(int x, int y, int n, bool outline) {
  const std::string text = std::to_string(n);
  // Lime with a black outline of one pixel and no box, as the window writes its numbers; the
  // outline goes under the arrows and the taons, the digits over them.
  const auto lit = [&](int px, int py) {
    const int k = px / 4, col = px % 4, row = py;
    if (px < 0 || py < 0 || row >= 5 || col == 3 || k >= static_cast<int>(text.size()))
      return false;
    return (Digits[text[static_cast<std::size_t>(k)] - '0'][row] & (4 >> col)) != 0;
  };
  const int w = static_cast<int>(text.size()) * 4 - 1;
  if (!outline) {
    for (int py = 0; py < 5; ++py)
      for (int px = 0; px < w; ++px)
        if (lit(px, py)) Set(x + px, y + py, Lime);
    return;
  }
  for (int py = -1; py <= 5; ++py)
    for (int px = -1; px <= w; ++px) {
      if (lit(px, py)) continue;
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1 && !edge; ++dx) edge = lit(px + dx, py + dy);
      if (edge) Set(x + px, y + py, Black);
    }
}

void MovieFrame::Trace(ViewState& v, const SimState& s, TrailStore* store) {
  BuildViewMatrix(v);
  if (v.Follow != FollowNone) FollowedPoint(s, v.Follow, v.Origin);
  if (store != nullptr && store->On) {
    store->Seed(s);
    // Records this frame missed are drawn whole, as the window draws records its log lacks.
    bool whole = !valid_ || generation_ != store->Generation();
    for (int i = 1; i <= MaxTaons && !whole; ++i)
      whole = drawn_[i] > 0 && store->Of(i).recorded - drawn_[i] > 1;
    if (whole) {
      valid_ = true;
      generation_ = store->Generation();
      // As the window's picture is drawn whole, so a frame and the window end on one picture.
      DrawWholeTrails(v, *store, width_, height_, trails_.data(), static_cast<std::size_t>(width_),
                      pen_);
      for (int i = 1; i <= MaxTaons; ++i) drawn_[i] = store->Of(i).recorded;
    }
    for (int i = 1; i <= MaxTaons; ++i) {
      const TrailStore::Trail& t = store->Of(i);
      if (t.recorded == drawn_[i]) continue;
      if (drawn_[i] == 0)
        for (const Point3& p : t.points) TrailLine(i, p, v);
      TrailLine(i, t.last, v);
      drawn_[i] = t.recorded;
    }
  }
}

void MovieFrame::Draw(ViewState& v, const SimState& s, TrailStore* store, bool numbers,
                      bool arrows) {
  Trace(v, s, store);
  TurnTaons(v, s);
  if (store != nullptr && store->On)
    pixels_ = trails_;
  else
    std::fill(pixels_.begin(), pixels_.end(), Black);
  const int count = std::min(s.TaonCount, MaxTaons);
  const auto numbered = [&](bool outline) {
    for (int i = 1; i <= count; ++i)
      if (s.Present[i] && v.Projected[i]) Number(v.ScreenX[i] + 2, v.ScreenY[i] + 2, i, outline);
  };
  if (numbers) numbered(true);
  if (arrows)
    ArrowLines(v, s, std::min(width_, height_),
               [&](int i, long long x0, long long y0, long long x1, long long y1) {
                 const std::uint32_t c = TrailColourOf(i);
                 RasterLine(x0, y0, x1, y1, width_, height_, [&](int x, int y) { Set(x, y, c); });
               });
  for (int i = 1; i <= count; ++i)
    if (s.Present[i] && v.Projected[i]) Set(v.ScreenX[i], v.ScreenY[i], Lime);
  if (numbers) numbered(false);
}

std::string MovieFrame::Rgb24() const {
  std::string out(pixels_.size() * 3, '\0');
  for (std::size_t k = 0; k < pixels_.size(); ++k) {
    const std::uint32_t c = pixels_[k];
    out[3 * k] = static_cast<char>(c >> 16 & 0xff);
    out[3 * k + 1] = static_cast<char>(c >> 8 & 0xff);
    out[3 * k + 2] = static_cast<char>(c & 0xff);
  }
  return out;
}
