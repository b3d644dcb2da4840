// The window on a screen with one and a half device pixels per view pixel.
#include <QAction>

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
  ASSERT_EQ(view->canvas().size(), QSize(596 * 2, 200 * 2));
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

}  // namespace
