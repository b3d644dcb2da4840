// Drawing of the view area: the taons, the built-in figure and the listing.
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Global.h"
#include "display/ListingGrid.h"
#include "display/MovieFrame.h"
#include "display/SceneController.h"
#include "display/SceneView.h"
#include "display/TaonColours.h"
#include "display/TrailDrawing.h"
#include "display/ViewTransform.h"
#include "ui/Palette.h"

namespace {

using namespace Palette;

// The wire figure: segment groups in drawing order, each in one colour.
struct SegmentGroup {
  bool white;
  int count;
  int ends[3][2];
};

constexpr SegmentGroup FigureSegments[] = {
    {true, 1, {{1, 2}}},
    {false, 2, {{2, 3}, {3, 1}}},
    {false, 3, {{1, 4}, {2, 4}, {4, 3}}},
    {false, 3, {{1, 5}, {2, 5}, {5, 3}}},
    {false, 3, {{1, 6}, {2, 6}, {6, 5}}},
    {false, 3, {{1, 7}, {2, 7}, {7, 6}}},
    {false, 3, {{2, 8}, {6, 8}, {8, 7}}},
    {false, 3, {{2, 9}, {6, 9}, {9, 8}}},
    {true, 1, {{2, 10}}},
    {false, 2, {{8, 10}, {10, 9}}},
    {false, 3, {{2, 11}, {8, 11}, {11, 10}}},
    {false, 3, {{2, 12}, {10, 12}, {12, 11}}},
    {false, 3, {{2, 13}, {10, 13}, {13, 12}}},
    {false, 3, {{10, 14}, {12, 14}, {14, 13}}},
    {false, 3, {{10, 15}, {12, 15}, {15, 14}}},
    {true, 1, {{10, 16}}},
    {false, 2, {{14, 16}, {16, 15}}},
    {false, 3, {{10, 17}, {14, 17}, {17, 16}}},
    {false, 3, {{10, 18}, {16, 18}, {18, 17}}},
    {false, 3, {{10, 19}, {16, 19}, {19, 18}}},
};

constexpr int FigurePoints = 19;

// Pixel coordinates add as 32-bit integers that wrap, so a point at the edge of the range
// places its number at the other end instead of overflowing.
int PixelPlus(int v, int d) {
  return static_cast<int>(static_cast<unsigned>(v) + static_cast<unsigned>(d));
}

// The half side of the frame around a picked taon, in view pixels.
constexpr int FrameRadius = 3;

bool Picked(const std::vector<int>& selection, int taon) {
  return std::find(selection.begin(), selection.end(), taon) != selection.end();
}

}  // namespace

SceneController::SceneController(SceneView& canvas, ListingGrid& listing, SimState& sim,
                                 ViewState& view, TrailStore& trails, QWidget& window,
                                 std::function<int()> viewBottom, QObject* parent)
    : QObject(parent),
      canvas_(canvas),
      listing_(listing),
      sim_(sim),
      view_(view),
      trails_(trails),
      window_(window),
      viewBottom_(std::move(viewBottom)) {}

void SceneController::UpdateCentre() {
  // The outer width includes the frame where the window system reports one.
  const int outer = window_.isVisible() ? window_.frameGeometry().width() : window_.width();
  ::UpdateCentre(view_, outer, viewBottom_());
}

void SceneController::ClearView() {
  canvas_.ClearTo(window_.frameGeometry().width(), viewBottom_(), Black);
}

void SceneController::DrawTaons() {
  turnPending_ = false;  // this drawing shows any turn still waiting
  DropGone();
  BuildViewMatrix(view_);
  // The followed point stays where it was last seen while it is absent.
  if (view_.Follow != FollowNone) FollowedPoint(sim_, view_.Follow, view_.Origin);
  TurnTaons(view_, sim_);
  if (trails_.On)
    DrawTrailsUnder(canvas_, TrailHolder(), view_, sim_, trails_);  // trails: in place of the clear
  else
    ClearView();
  const int count = std::min(sim_.TaonCount, MaxTaons);
  // Numbers outlined in black with no box, the outline under the arrows and the taons, so they
  // read over trails and cut through no arrow; the movie frames draw them so too.
  const auto numbers = [&](bool outline) {
    if (!view_.ShowNumbers) return;
    for (int i = 1; i <= count; ++i) {
      if (!sim_.Present[i] || !view_.Projected[i] || Picked(selection_, i)) continue;
      const int x = PixelPlus(view_.ScreenX[i], 2), y = PixelPlus(view_.ScreenY[i], 2);
      if (outline)
        canvas_.TextOutline(x, y, QString::number(i), Black);
      else
        canvas_.TextOut(x, y, QString::number(i), Lime, Qt::transparent);
    }
  };
  numbers(true);
  if (view_.Arrows) DrawArrows();
  for (int i = 1; i <= count; ++i)
    if (sim_.Present[i] && view_.Projected[i])
      canvas_.SetPixel(view_.ScreenX[i], view_.ScreenY[i], Lime);
  numbers(false);
  DrawSelection();
  canvas_.SetCornerText(DistanceText());
  canvas_.Present();
}

// A picked taon has a white frame around its pixel and its number in white beside it, on black
// so that it reads over trails and arrows, with the numbers on or off.
void SceneController::DrawSelection() {
  for (const int i : selection_) {
    if (!view_.Projected[i]) continue;
    const int x = view_.ScreenX[i], y = view_.ScreenY[i];
    for (int d = -FrameRadius; d <= FrameRadius; ++d) {
      canvas_.SetPixel(PixelPlus(x, d), PixelPlus(y, -FrameRadius), White);
      canvas_.SetPixel(PixelPlus(x, d), PixelPlus(y, FrameRadius), White);
      canvas_.SetPixel(PixelPlus(x, -FrameRadius), PixelPlus(y, d), White);
      canvas_.SetPixel(PixelPlus(x, FrameRadius), PixelPlus(y, d), White);
    }
    canvas_.TextOut(PixelPlus(x, FrameRadius + 2), PixelPlus(y, FrameRadius + 1),
                    QString::number(i), White, Black);
  }
}

void SceneController::RecordTrails() {
  if (!trails_.On) return;
  BuildViewMatrix(view_);
  if (view_.Follow != FollowNone) FollowedPoint(sim_, view_.Follow, view_.Origin);
  PassTrailsOn(TrailHolder(), canvas_.LogicalSize(), view_, sim_, trails_);
}

TrailPictureHolder& SceneController::TrailHolder() {
  if (trailHolder_.isNull()) trailHolder_ = &TrailPictureHolder::Of(canvas_);
  return *trailHolder_;
}

// One arrow per present taon along its velocity as the view turns it, in its trail's colour (the
// taons' own lime would hide taon 1 and any taon under an arrow); the
// longest is a fixed share of the view's smaller side, whatever the scale. The lines are the
// movie frames' lines.
void SceneController::DrawArrows() {
  const int w = canvas_.width(), h = canvas_.height();
  ArrowLines(view_, sim_, std::min(w, h),
             [&](int i, long long x0, long long y0, long long x1, long long y1) {
               arrowPixels_.clear();
               RasterLine(x0, y0, x1, y1, w, h,
                          [&](int x, int y) { arrowPixels_.push_back(QPoint(x, y)); });
               canvas_.SetPixels(arrowPixels_, TrailColourOf(i));
             });
}

void SceneController::DrawImage() {
  DropGone();  // a figure's points are not taons
  canvas_.SetCornerText({});
  BuildDeltaMatrix(view_);
  ClearView();
  if (sim_.FigureKind == 1) {
    TurnImagePoints(view_, sim_, FigurePoints);
    bool white = false;
    bool first = true;
    for (const SegmentGroup& group : FigureSegments) {
      if (first || group.white != white) white = group.white;
      first = false;
      for (int k = 0; k < group.count; ++k) {
        const int a = group.ends[k][0], b = group.ends[k][1];
        if (!view_.Projected[a] || !view_.Projected[b]) continue;
        canvas_.MoveTo(view_.ScreenX[a], view_.ScreenY[a]);
        canvas_.LineTo(view_.ScreenX[b], view_.ScreenY[b], white ? White : Red);
      }
    }
    if (view_.ShowNumbers)
      for (int k = 1; k <= FigurePoints; ++k)
        if (view_.Projected[k])
          canvas_.TextOut(view_.ScreenX[k], view_.ScreenY[k], QString::number(k), Lime, Black);
  }
  canvas_.Present();
}

void SceneController::RedrawView() {
  if (sim_.ImageMode)
    DrawImage();
  else
    DrawTaons();
}

void SceneController::Paint() {
  UpdateCentre();
  if (sim_.ImageMode) {
    DrawImage();
  } else {
    sim_.FileName = sim_.StartName;
    DrawTaons();
    FillListing();
  }
}

void SceneController::SpinTick() {
  if (view_.SpinOn) RedrawView();
}

void SceneController::FillListing() {
  DropGone();
  listing_.Fill(sim_, view_.ListVelocities);
}

void SceneController::DaonsTableDblClick() {
  view_.ListVelocities = !view_.ListVelocities;
  FillListing();
}
