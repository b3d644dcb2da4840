/*
 * Drives the main form's view controls with simulated clicks, drags and keys, and checks the
 * effect in two places: the numbers in the shared View and the pixels on the canvas. Most tests
 * open a configuration with one taon, whose green pixel is found again after each action and
 * compared with a position worked out by hand. The drag test uses the spiral figure instead, where
 * turning changes the shown points in Global themselves. In the taon view only the view angles
 * change, so nothing is left over for the timer to repeat.
 */
#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <cmath>

#include "display/SceneView.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"

namespace {

class ViewControlsTest : public MainFormFixture {
 protected:
  // One taon at (1, 0, 0): 60 px right of the centre at the start.
  Form OpenOne() {
    StartWith("one.dao", [](SimState& s) { PlaceTaon(s, 1, 1, 1, 1, 0, 0); });
    return Open();
  }
  // Scans row by row from the top and returns the first pure green pixel, or (-1, -1) if there is
  // none. It marks the taon only while the numbers are off, because they are drawn in green too.
  static QPoint GreenAt(const QImage& canvas) {
    for (int y = 0; y < canvas.height(); ++y)
      for (int x = 0; x < canvas.width(); ++x)
        if (canvas.pixel(x, y) == qRgb(0, 255, 0)) return {x, y};
    return {-1, -1};
  }
  // Sends no move events between press and release, so the whole distance has to be taken from the
  // two end points.
  static void Drag(TMainForm& form, Qt::MouseButton button, QPoint from, QPoint to) {
    QTest::mousePress(Control<SceneView>(&form, "ViewArea"), button, {}, from);
    QTest::mouseRelease(Control<SceneView>(&form, "ViewArea"), button, {}, to);
  }
};

TEST_F(ViewControlsTest, TaonViewTurnsThereAndBack) {
  auto form = OpenOne();
  const QPoint start = GreenAt(Control<SceneView>(form, "ViewArea")->canvas());
  // A unit is drawn Scale / 2 pixels long, so x = 1 at the starting scale of 120 lies 60 px from
  // the centre.
  EXPECT_EQ(start, QPoint(View.CentreX + 60, View.CentreY));
  const struct {
    QToolButton* there;
    QToolButton* back;
    Extended ViewState::*angle;
    Extended sign;
  } buttons[] = {
      {Control<QToolButton>(form, "DaoTeta1"), Control<QToolButton>(form, "DaoTeta"),
       &ViewState::TetaView, 1},
      {Control<QToolButton>(form, "DaoPsi1"), Control<QToolButton>(form, "DaoPsi"),
       &ViewState::PsiView, 1},
      {Control<QToolButton>(form, "DaoPhi"), Control<QToolButton>(form, "DaoPhi1"),
       &ViewState::PhiView, 1},
  };
  for (const auto& b : buttons) {
    // Twenty clicks at the starting AngleStep of 0.01 add up to 0.2 rad.
    for (int k = 0; k < 20; ++k) QTest::mouseClick(b.there, Qt::LeftButton);
    EXPECT_NEAR(static_cast<double>(View.*b.angle), static_cast<double>(b.sign * 0.2L), 1e-15);
    EXPECT_EQ(View.TetaDelta + View.PsiDelta + View.PhiDelta, 0.0L);
    for (int k = 0; k < 20; ++k) QTest::mouseClick(b.back, Qt::LeftButton);
    EXPECT_NEAR(static_cast<double>(View.*b.angle), 0.0, 1e-15);
  }
  // Psi turns (1,0,0) out of the picture's x: after 0.2 rad it is at 60 cos 0.2.
  for (int k = 0; k < 20; ++k)
    QTest::mouseClick(Control<QToolButton>(form, "DaoPsi1"), Qt::LeftButton);
  // 60 cos 0.2 is about 58.8, so the taon moves from 60 to 59 px right of the centre.
  EXPECT_EQ(GreenAt(Control<SceneView>(form, "ViewArea")->canvas()).x(),
            View.CentreX + static_cast<int>(std::nearbyint(60 * std::cos(0.2))));
  QTest::mouseClick(Control<QToolButton>(form, "DaoStop"), Qt::LeftButton);
  EXPECT_NEAR(static_cast<double>(View.PsiView), 0.2, 1e-15);  // the stop keeps the view
}

TEST_F(ViewControlsTest, DragsInTheImageView) {
  auto form = Open();  // spiral
  const Extended x2 = Global.XShown[2];
  // Without spin: a drag turns once and leaves nothing pending.
  Drag(*form, Qt::LeftButton, {100, 50}, {110, 50});
  EXPECT_EQ(View.PhiDelta, 0.0L);
  const Extended turned = Global.XShown[2];
  // Dragging 10 px to the right turns by 10 * 0.01 = 0.1 rad in the negative sense. A turn about z
  // gives x cos - y sin, so the plain cosine holds only because point 2 starts with y = 0.
  EXPECT_NEAR(static_cast<double>(turned), static_cast<double>(x2 * cosl(-0.1L)), 1e-15);
  // With no angle pending, a tick must leave the figure where the drag put it.
  form->TimerTimer();
  EXPECT_EQ(Global.XShown[2], turned);

  // With spin: the angle stays pending and every tick turns the figure again.
  Control<QAction>(form, "ShowSpin")->trigger();
  EXPECT_TRUE(View.SpinOn);
  Drag(*form, Qt::LeftButton, {100, 50}, {110, 50});
  EXPECT_NEAR(static_cast<double>(View.PhiDelta), -0.1, 1e-18);
  const Extended spun = Global.XShown[2];
  ASSERT_TRUE(WaitFor([&] { return Global.XShown[2] != spun; }));  // the next timer tick
  EXPECT_NE(Global.XShown[2], spun);
  QTest::mouseClick(Control<QToolButton>(form, "DaoStop"), Qt::LeftButton);
  // Stopping clears the pending angle, so the tick below finds nothing to turn by.
  EXPECT_EQ(View.PhiDelta, 0.0L);
  const Extended stopped = Global.XShown[2];
  form->TimerTimer();
  EXPECT_EQ(Global.XShown[2], stopped);
}

TEST_F(ViewControlsTest, TaonViewDragsTurnTheViewAndZoom) {
  auto form = OpenOne();
  // No spin in the taon view, whatever the item says.
  Control<QAction>(form, "ShowSpin")->trigger();
  Drag(*form, Qt::LeftButton, {100, 50}, {100, 60});
  EXPECT_NEAR(static_cast<double>(View.TetaView), 0.1, 1e-18);
  EXPECT_EQ(View.TetaDelta, 0.0L);
  // Zooming adds ScaleStep for each pixel dragged up: 120 + 50 * 3 = 270, which puts the taon 270
  // / 2 = 135 px from the centre.
  Drag(*form, Qt::RightButton, {100, 80}, {100, 30});  // 50 px up
  EXPECT_EQ(View.Scale, 270.0L);
  EXPECT_EQ(GreenAt(Control<SceneView>(form, "ViewArea")->canvas()),
            QPoint(View.CentreX + 135, View.CentreY));
}

TEST_F(ViewControlsTest, ZoomRules) {
  auto form = OpenOne();
  // Both buttons move the scale by three steps: 120 - 9 = 111 and 120 + 9 = 129. At the small
  // scales 20, 2 and 5 the back button divides by the step instead, so a step of 0.5 makes the
  // scale grow from 2 to 4.
  const struct {
    Extended scale, step;
    QToolButton* button;
    Extended expected;
  } cases[] = {
      {120, 3, Control<QToolButton>(form, "DaoBack"), 111},
      {20, 3, Control<QToolButton>(form, "DaoBack"), 20.0L / 3},
      {2, 0.5L, Control<QToolButton>(form, "DaoBack"), 4},
      {5, 1, Control<QToolButton>(form, "DaoBack"), 5},
      {120, 3, Control<QToolButton>(form, "DaoForvard"), 129},
  };
  for (const auto& c : cases) {
    View.Scale = c.scale;
    View.ScaleStep = c.step;
    QTest::mouseClick(c.button, Qt::LeftButton);
    EXPECT_EQ(View.Scale, c.expected) << static_cast<double>(c.scale);
  }
  View.Scale = 120;
  View.ScaleStep = 3;
  QTest::mouseClick(Control<QToolButton>(form, "DaoForvard"), Qt::LeftButton);
  // 129 / 2 is 64.5, a tie. Pixels round half to even, so with an even CentreX the taon lands 64
  // px to the right, the same as the integer division here.
  EXPECT_EQ(GreenAt(Control<SceneView>(form, "ViewArea")->canvas()).x(),
            View.CentreX + static_cast<int>(129 / 2));
}

TEST_F(ViewControlsTest, ShiftsAndMoveToCenter) {
  auto form = OpenOne();
  QTest::keyClick(form.get(), Qt::Key_Left, Qt::ControlModifier);
  QTest::keyClick(form.get(), Qt::Key_Left, Qt::ControlModifier);
  QTest::keyClick(form.get(), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(View.ShiftX, -10.0L);
  EXPECT_EQ(View.ShiftY, 5.0L);
  // The shifts are in pixels and are added after scaling: 60 - 10 = 50 to the right and 5 down.
  EXPECT_EQ(GreenAt(Control<SceneView>(form, "ViewArea")->canvas()),
            QPoint(View.CentreX + 50, View.CentreY + 5));
  QTest::keyClick(form.get(), Qt::Key_Right, Qt::ControlModifier);
  QTest::keyClick(form.get(), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(View.ShiftX, -5.0L);
  EXPECT_EQ(View.ShiftY, 0.0L);
  // The shortcuts work wherever the focus is.
  Control<QLineEdit>(form, "EditDT")->setFocus();
  // A line edit uses Ctrl+Left itself to jump a word, so the form has to take the key first.
  QTest::keyClick(Control<QLineEdit>(form, "EditDT"), Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(View.ShiftX, -10.0L);

  QTest::mouseClick(Control<QToolButton>(form, "DaoTeta1"), Qt::LeftButton);
  QTest::mouseClick(Control<QToolButton>(form, "DaoForvard"), Qt::LeftButton);
  QTest::keyClick(form.get(), Qt::Key_F8);
  EXPECT_EQ(View.Scale, 120.0L);
  EXPECT_EQ(View.ShiftX, 0.0L);
  EXPECT_EQ(View.ShiftY, 0.0L);
  // F8 resets the scale and the shifts but keeps the angle that the one click on DaoTeta1 gave.
  EXPECT_NEAR(static_cast<double>(View.TetaView), 0.01, 1e-18);
}

TEST_F(ViewControlsTest, TrackBarSteps) {
  auto form = OpenOne();
  EXPECT_EQ(Control<QSlider>(form, "TrackBar")->value(), 5);
  EXPECT_EQ(View.AngleStep, 0.01L);
  // The starting scale step is 3, although slider position 5 selects 7 once the slider is moved
  // there.
  EXPECT_EQ(View.ScaleStep, 3.0L);
  const struct {
    int position;
    Extended angle, scale;
  } table[] = {{0, 0.0005L, 0.5L}, {1, 0.001L, 1}, {2, 0.002L, 2}, {3, 0.003L, 3},
               {4, 0.005L, 5},     {5, 0.01L, 7},  {6, 0.05L, 10}, {7, 0.1L, 15},
               {8, 0.5L, 20},      {9, 1, 30},     {10, 2, 150000}};
  for (const auto& row : table) {
    // QSlider reports a value only when it changes, so position 5, where the slider starts, is
    // approached from 4.
    Control<QSlider>(form, "TrackBar")->setValue(row.position == 5 ? 4 : row.position);
    Control<QSlider>(form, "TrackBar")->setValue(row.position);
    EXPECT_EQ(View.AngleStep, row.angle) << row.position;
    EXPECT_EQ(View.ScaleStep, row.scale) << row.position;
  }
  EXPECT_EQ(View.ShiftStep, 5.0L);
}

TEST_F(ViewControlsTest, NumbersToggleAndSpinInTheTaonView) {
  auto form = OpenOne();
  const QImage before = Control<SceneView>(form, "ViewArea")->canvas();
  QTest::keyClick(form.get(), Qt::Key_F6);  // ShowSpin: no visible effect for taons
  EXPECT_TRUE(View.SpinOn);
  QSignalSpy ticks(Control<QTimer>(form, "Timer"), &QTimer::timeout);
  ASSERT_TRUE(WaitFor([&] { return ticks.count() > 0; }));
  ASSERT_GT(ticks.count(), 0);
  EXPECT_EQ(Control<SceneView>(form, "ViewArea")->canvas(), before);
  QTest::keyClick(form.get(), Qt::Key_F7);
  EXPECT_TRUE(View.ShowNumbers);
  EXPECT_TRUE(Control<QAction>(form, "ShowNumbersOfPoints")->isChecked());
  EXPECT_GT(CountPixels(Control<SceneView>(form, "ViewArea")->canvas(), qRgb(0, 255, 0)), 3);
  QTest::keyClick(form.get(), Qt::Key_F7);
  // Without its number a taon is exactly one green pixel.
  EXPECT_EQ(CountPixels(Control<SceneView>(form, "ViewArea")->canvas(), qRgb(0, 255, 0)), 1);
}

}  // namespace
