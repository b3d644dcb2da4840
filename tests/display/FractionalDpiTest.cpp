// The window on a screen with one and a half device pixels per view pixel.
#include <QAction>
#include <QSlider>
#include <QToolButton>

#include "display/SceneView.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"

namespace {

class FractionalDpiTest : public MainFormFixture {};

// The canvas rounds up to two device pixels per view pixel; the saved picture has the
// screen's own 1.5, not the canvas's 2.
TEST_F(FractionalDpiTest, SavedPictureHasTheScreensRatio) {
  StartWith("one.dao", [](SimState& s) { PlaceTaon(s, 1, 1, 1, 1, 0, 0); });
  auto form = Open();
  ASSERT_EQ(form->devicePixelRatioF(), 1.5);
  auto* view = Control<SceneView>(form, "ViewArea");
  ASSERT_EQ(view->canvas().size(), QSize(894, 300));
  const std::string path = home_.dir().File("one.png");
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(path); });
  Control<QAction>(form, "SavePicture1")->trigger();
  const QImage saved(QString::fromStdString(path));
  ASSERT_EQ(saved.size(), QSize(894, 300));
  // The taon is where the screen shows it, in its green.
  const int x = qRound((View.CentreX + 60) * 1.5), y = qRound(View.CentreY * 1.5);
  bool green = false;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      green = green || saved.pixel(x + dx, y + dy) == qRgb(0, 255, 0);
  EXPECT_TRUE(green);
}

// The sizes of the lit runs of one colour along a device row or column.
std::vector<int> Runs(const QImage& canvas, QRgb colour, bool alongRow, int at) {
  std::vector<int> runs;
  const int n = alongRow ? canvas.width() : canvas.height();
  int run = 0;
  for (int k = 0; k <= n; ++k) {
    const bool lit = k < n && (alongRow ? canvas.pixel(k, at) : canvas.pixel(at, k)) == colour;
    if (lit) {
      ++run;
    } else if (run > 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  return runs;
}

TEST_F(FractionalDpiTest, TaonsAndLinesKeepOneSize) {
  // The spiral's lines: every run of white across a line is two device pixels, never one.
  {
    auto spiral = Open();
    ASSERT_EQ(spiral->devicePixelRatioF(), 1.5);
    auto* view = Control<SceneView>(spiral, "ViewArea");
    const QImage& lines = view->canvas();
    EXPECT_EQ(lines.size(), QSize(894, 300));  // 596 x 200 view pixels
    for (int dx : {15, 16, 17, 40}) {
      const int column = (View.CentreX + dx) * 3 / 2;
      const std::vector<int> across = Runs(lines, qRgb(255, 255, 255), false, column);
      for (int run : across) EXPECT_GE(run, 2) << "column " << column;
    }
    EXPECT_EQ(view->PixelAt(View.CentreX + 15, View.CentreY), QColor(255, 255, 255));
  }
  // Every taon is one view pixel: a 2 x 2 block, wherever it falls.
  StartWith("three.dao", [](SimState& s) {
    PlaceTaon(s, 1, 1, 0.3L, 0.2L, 0.1L, 0);
    PlaceTaon(s, 2, 1, -0.4L, 0.1L, 0.5L, 0);
    PlaceTaon(s, 3, 1, 0.5L, -0.3L, 0.2L, 0);
  });
  auto form = Open();
  const QImage& canvas = Control<SceneView>(form, "ViewArea")->canvas();
  EXPECT_EQ(CountPixels(canvas, qRgb(0, 255, 0)), 3 * 4);
}

}  // namespace
