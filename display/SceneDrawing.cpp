// Drawing of the view area and the handlers that trigger it.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "app/MainForm.h"
#include "app/Shell.h"
#include "core/Global.h"
#include "display/ListingGrid.h"
#include "display/SceneView.h"
#include "display/TrailDrawing.h"
#include "display/ViewTransform.h"

namespace {

const QColor Black(0, 0, 0);
const QColor Green(0, 255, 0);
const QColor White(255, 255, 255);
const QColor Red(255, 0, 0);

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

}  // namespace

void TMainForm::UpdateCentre() {
  // The outer width includes the frame where the window system reports one.
  const int outer = isVisible() ? frameGeometry().width() : width();
  ::UpdateCentre(View, outer, Pan->y());
}

void TMainForm::ClearView() {
  ViewArea->ClearTo(frameGeometry().width(), Pan->y(), Black);
}

void TMainForm::DrawTaons() {
  BuildViewMatrix(View);
  TurnTaons(View, Global);
  if (Trails.On) DrawTrailsUnder(*ViewArea, View, Global);  // trails: in place of the clear
  else ClearView();
  const int count = std::min(Global.TaonCount, MaxTaons);
  for (int i = 1; i <= count; ++i)
    if (Global.Present[i] && View.Projected[i])
      ViewArea->SetPixel(View.ScreenX[i], View.ScreenY[i], Green);
  if (View.ShowNumbers)
    for (int i = 1; i <= count; ++i)
      if (Global.Present[i] && View.Projected[i])
        ViewArea->TextOut(PixelPlus(View.ScreenX[i], 2), PixelPlus(View.ScreenY[i], 2),
                          QString::number(i), Green, Black);
  ViewArea->Present();
}

void TMainForm::DrawImage() {
  BuildDeltaMatrix(View);
  ClearView();
  if (Global.FigureKind == 1) {
    TurnImagePoints(View, Global, FigurePoints);
    bool white = false;
    bool first = true;
    for (const SegmentGroup& group : FigureSegments) {
      if (first || group.white != white) white = group.white;
      first = false;
      for (int k = 0; k < group.count; ++k) {
        const int a = group.ends[k][0], b = group.ends[k][1];
        if (!View.Projected[a] || !View.Projected[b]) continue;
        ViewArea->MoveTo(View.ScreenX[a], View.ScreenY[a]);
        ViewArea->LineTo(View.ScreenX[b], View.ScreenY[b], white ? White : Red);
      }
    }
    if (View.ShowNumbers)
      for (int k = 1; k <= FigurePoints; ++k)
        if (View.Projected[k])
          ViewArea->TextOut(View.ScreenX[k], View.ScreenY[k], QString::number(k), Green, Black);
  }
  ViewArea->Present();
}

void TMainForm::RedrawView() {
  if (Global.ImageMode) DrawImage();
  else DrawTaons();
}

void TMainForm::FormPaint() {
  Guarded(this, [&] {
    UpdateCentre();
    if (Global.ImageMode) {
      DrawImage();
    } else {
      Global.FileName = Global.StartName;
      DrawTaons();
      FillListing();
    }
  });
}

void TMainForm::FormResize() {
  if (Pan == nullptr) return;
  Guarded(this, [&] {
    UpdateCentre();
    const int L = Panel1->x();
    FName->resize(L - 2, FName->height());
    Comment->resize(L - 2, PageControl->height() - 29);
    PageControl->resize(L - 5, PageControl->height());
    DaonsTable->resize(L - 7, DaonsTable->height());
    DaonsTable->SetDefaultColumnWidth((L - 35) / 6);
    RedrawView();
  });
}

void TMainForm::TimerTimer() {
  if (View.SpinOn) Guarded(this, [&] { RedrawView(); });
}

void TMainForm::FillListing() { DaonsTable->Fill(Global, View.ListVelocities); }

void TMainForm::DaonsTableDblClick() {
  View.ListVelocities = !View.ListVelocities;
  FillListing();
}
