// The window on a screen with two device pixels per view pixel.
#include <QFontMetrics>
#include <QLabel>

#include "display/SceneView.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"

namespace {

class HiDpiTest : public MainFormFixture {};

TEST_F(HiDpiTest, GeometryInViewPixelsAndASharpCanvas) {
  StartWith("one.dao", [](SimState& s) { PlaceTaon(s, 1, 1, 1, 1, 0, 0); });
  auto form = Open();
  ASSERT_EQ(form->devicePixelRatioF(), 2.0);
  // The designed geometry and the centre rule hold in view pixels.
  EXPECT_EQ(form->centralWidget()->size(), QSize(596, 377));
  EXPECT_EQ(Control<QFrame>(form, "Pan")->y(), 200);
  EXPECT_EQ(View.CentreY, 100);
  // The canvas has device resolution: the taon is one view pixel, a 2 x 2 block.
  const QImage& canvas = Control<SceneView>(form, "ViewArea")->canvas();
  EXPECT_EQ(canvas.size(), QSize(596 * 2, 200 * 2));
  EXPECT_EQ(Control<SceneView>(form, "ViewArea")->scale(), 2);
  const int x = (View.CentreX + 60) * 2, y = View.CentreY * 2;
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) EXPECT_EQ(canvas.pixel(x + dx, y + dy), qRgb(0, 255, 0));
  EXPECT_EQ(canvas.pixel(x + 2, y), qRgb(0, 0, 0));
  EXPECT_EQ(Control<SceneView>(form, "ViewArea")->PixelAt(View.CentreX + 60, View.CentreY),
            QColor(0, 255, 0));
  EXPECT_EQ(CountPixels(canvas, qRgb(0, 255, 0)), 4);

  // Numbers are drawn at device resolution too: finer than a doubled 1x drawing would be.
  View.ShowNumbers = true;
  form->RedrawView();
  int columnsWithGreen = 0;
  for (int cx = x + 4; cx < x + 60; ++cx) {
    bool any = false;
    for (int cy = y + 4; cy < y + 60; ++cy) any |= canvas.pixel(cx, cy) == qRgb(0, 255, 0);
    columnsWithGreen += any;
  }
  EXPECT_GT(columnsWithGreen, 4);
}

TEST_F(HiDpiTest, SpiralLinesAreOneViewPixelWide) {
  auto form = Open();
  const QImage& canvas = Control<SceneView>(form, "ViewArea")->canvas();
  // The white segment 1-2 along the centre row: two device rows of white, not one.
  const int x = (View.CentreX + 15) * 2;
  int whiteRows = 0;
  for (int y = View.CentreY * 2 - 3; y <= View.CentreY * 2 + 3; ++y)
    whiteRows += canvas.pixel(x, y) == qRgb(255, 255, 255);
  EXPECT_EQ(whiteRows, 2);
}

}  // namespace
