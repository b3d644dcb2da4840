// The window on a screen with two device pixels per view pixel.
#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include "display/SceneView.h"
#include "display/TrailDrawing.h"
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

// Every view pixel of the canvas is one colour: a block of 2 x 2 device pixels.
bool InViewPixels(const QImage& canvas, const QRect& area) {
  for (int y = area.top() & ~1; y <= area.bottom(); y += 2)
    for (int x = area.left() & ~1; x <= area.right(); x += 2) {
      const QRgb c = canvas.pixel(x, y);
      if (canvas.pixel(x + 1, y) != c || canvas.pixel(x, y + 1) != c ||
          canvas.pixel(x + 1, y + 1) != c)
        return false;
    }
  return true;
}

TEST_F(HiDpiTest, TaonsAndFigureLinesAreDrawnInViewPixels) {
  auto form = Open();  // the spiral
  const QImage& canvas = Control<SceneView>(form, "ViewArea")->canvas();
  EXPECT_GT(CountPixels(canvas, qRgb(255, 0, 0)), 400);
  EXPECT_TRUE(InViewPixels(canvas, canvas.rect()));
  // The white segment 1-2 lies on the centre's view row: device rows 2y and 2y + 1.
  const int x = (View.CentreX + 15) * 2;
  EXPECT_EQ(canvas.pixel(x, View.CentreY * 2), qRgb(255, 255, 255));
  EXPECT_EQ(canvas.pixel(x, View.CentreY * 2 + 1), qRgb(255, 255, 255));
  // Turned, the lines are slanted and still made of whole view pixels.
  form->findChild<QSlider*>("TrackBar")->setValue(8);  // half a radian a click
  QTest::mouseClick(form->findChild<QToolButton*>("DaoTeta"), Qt::LeftButton);
  QTest::mouseClick(form->findChild<QToolButton*>("DaoPsi"), Qt::LeftButton);
  EXPECT_GT(CountPixels(canvas, qRgb(255, 0, 0)), 400);
  EXPECT_TRUE(InViewPixels(canvas, canvas.rect()));

  // Taons likewise, numbers off.
  StartWith("two.dao", [](SimState& s) {
    PlaceTaon(s, 1, 1, 0.3L, 0.2L, 0.1L, 0);
    PlaceTaon(s, 2, 1, -0.4L, 0.1L, 0.5L, 0);
  });
  auto taons = Open();
  const QImage& c2 = Control<SceneView>(taons, "ViewArea")->canvas();
  EXPECT_EQ(CountPixels(c2, qRgb(0, 255, 0)), 8);
  EXPECT_TRUE(InViewPixels(c2, c2.rect()));
}

TEST_F(HiDpiTest, ANumbersBoxCoversWholeViewPixels) {
  auto form = Open();
  SceneView* view = Control<SceneView>(form, "ViewArea");
  view->ClearTo(10000, 10000, Qt::black);
  view->TextOut(31, 17, "17", QColor(0, 255, 0), QColor(0, 0, 255));
  const QImage& canvas = view->canvas();
  QRect box;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.pixel(x, y) != qRgb(0, 0, 0)) box |= QRect(x, y, 1, 1);
  ASSERT_FALSE(box.isEmpty());
  EXPECT_EQ(box.topLeft(), QPoint(62, 34));  // the view pixel (31, 17)
  EXPECT_EQ(box.width() % 2, 0);
  EXPECT_EQ(box.height() % 2, 0);
  // The box's corners are background, the text inside is green.
  EXPECT_EQ(canvas.pixel(box.topLeft()), qRgb(0, 0, 255));
  EXPECT_EQ(canvas.pixel(box.bottomRight()), qRgb(0, 0, 255));
  EXPECT_GT(CountPixels(canvas.copy(box), qRgb(0, 255, 0)), 10);
}

}  // namespace

namespace {

// Trails are blocks of device pixels like the taons, and the saved picture has the canvas's
// device resolution.
TEST_F(HiDpiTest, TrailsAndSavedPictureAtDeviceResolution) {
  StartWith("pair.dao", [](SimState& s) {
    PlaceTaon(s, 1, 1, 1, 1, 0, 0, 0, 0, 1);
    PlaceTaon(s, 2, 1, 1, -1, 0, 0, 0, 0, -1);
  });
  auto form = Open();
  Control<QAction>(form, "Trails1")->trigger();
  for (int k = 0; k < 100; ++k) Control<QAction>(form, "Step1")->trigger();
  auto* view = Control<SceneView>(form, "ViewArea");
  const QImage& canvas = view->canvas();
  const int trail = CountPixels(canvas, TrailColour(1)) + CountPixels(canvas, TrailColour(2));
  EXPECT_GT(trail, 4 * 20);
  EXPECT_EQ(trail % 4, 0);

  const std::string path = home_.dir().File("pair.png");
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(path); });
  Control<QAction>(form, "SavePicture1")->trigger();
  const QImage saved = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(saved.size(), QSize(596 * 2, 200 * 2));
  const QImage shown = canvas.convertToFormat(QImage::Format_RGB32);
  bool same = true;
  for (int y = 0; y < shown.height() && same; ++y)
    for (int x = 0; x < shown.width() && same; ++x) same = saved.pixel(x, y) == shown.pixel(x, y);
  EXPECT_TRUE(same);
}

}  // namespace
