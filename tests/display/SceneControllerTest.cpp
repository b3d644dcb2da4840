// The view without a main window: a canvas and a listing in a plain window, on a state of the
// test's own. The program's one state must stay untouched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <cmath>

#include "core/Law.h"
#include "display/ListingGrid.h"
#include "display/SceneController.h"
#include "display/SceneView.h"
#include "display/TrailDrawing.h"
#include "display/Trails.h"
#include "figures/Figures.h"
#include "figures/Scenes.h"
#include "gui/GuiSupport.h"
#include "ui/DecimalSeparator.h"

namespace {

const QColor Lime(0, 255, 0);
const QColor Black(0, 0, 0);

class SceneControllerTest : public ::testing::Test {
 protected:
  SceneControllerTest()
      : canvas_(&window_),
        listing_(&window_),
        scene_(canvas_, listing_, sim_, view_, trails_, window_, [this] { return viewBottom_; }) {
    Global = SimState{};
    View = ViewState{};
    SetDecimalSeparator('.');
    window_.resize(596, 377);
    canvas_.setGeometry(0, 0, 596, viewBottom_);
    window_.show();  // the canvas takes the view's size when shown
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    ApplyStartupDefaults(sim_);
    ApplyViewStartupDefaults(view_);
    // One taon at (1, 0, 0): 60 px right of the centre at the start.
    sim_.ImageMode = false;
    sim_.TaonCount = MaxTaons;
    PlaceTaon(sim_, 1, 1, 1, 1, 0, 0);
  }
  ~SceneControllerTest() override { SetDecimalSeparator(0); }

  QPoint LimeAt() const {
    const QImage& c = canvas_.canvas();
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x)
        if (c.pixel(x, y) == Lime.rgb()) return {x, y};
    return {-1, -1};
  }

  QWidget window_;
  SceneView canvas_;
  ListingGrid listing_;
  SimState sim_;
  ViewState view_;
  TrailStore trails_;
  int viewBottom_ = 200;
  SceneController scene_;
};

TEST_F(SceneControllerTest, PaintDrawsTheTaonsAndFillsTheListing) {
  sim_.StartName = "/tmp/one.dao";
  scene_.Paint();
  // Centre: half the window's outer width, half the view's height.
  EXPECT_EQ(view_.CentreX, window_.frameGeometry().width() / 2);
  EXPECT_EQ(view_.CentreY, 100);
  EXPECT_EQ(LimeAt(), QPoint(view_.CentreX + 60, 100));
  EXPECT_EQ(sim_.FileName, "/tmp/one.dao");
  EXPECT_EQ(listing_.listing()->Cell(1, 1), "1");  // A of taon 1
  EXPECT_EQ(listing_.listing()->Cell(3, 0), "X");
  scene_.DaonsTableDblClick();
  EXPECT_TRUE(view_.ListVelocities);
  EXPECT_EQ(listing_.listing()->Cell(3, 0), "u(x)");
  // Everything went to the controller's state, nothing to the program's.
  EXPECT_EQ(View.Scale, 0);
  EXPECT_EQ(View.CentreX, 0);
  EXPECT_TRUE(Global.FileName.empty());
}

TEST_F(SceneControllerTest, ZoomShiftAndCentreMoveThePoint) {
  scene_.Paint();
  const struct {
    void (SceneController::*handler)();
    Extended scale;
    QPoint offset;  // of the point from the centre
  } steps[] = {
      {&SceneController::DaoForvardClick, 129, {64, 0}},  // 60 * 129 / 120, halves even
      {&SceneController::DaoBackClick, 120, {60, 0}},
      {&SceneController::Left1Click, 120, {55, 0}},
      {&SceneController::Up1Click, 120, {55, -5}},
      {&SceneController::Right1Click, 120, {60, -5}},
      {&SceneController::Down1Click, 120, {60, 0}},
      {&SceneController::Down1Click, 120, {60, 5}},
      {&SceneController::MoveToCenterClick, 120, {60, 0}},
  };
  for (const auto& step : steps) {
    (scene_.*step.handler)();
    EXPECT_EQ(view_.Scale, step.scale);
    EXPECT_EQ(LimeAt() - QPoint(view_.CentreX, view_.CentreY), step.offset);
  }
}

TEST_F(SceneControllerTest, TrackBarSetsTheStepsAndDragsTurn) {
  scene_.Paint();
  scene_.TrackBarChange(10);
  EXPECT_EQ(view_.AngleStep, 2);
  EXPECT_EQ(view_.ScaleStep, 150000);
  scene_.TrackBarChange(-4);  // clamped to the first position
  EXPECT_EQ(view_.AngleStep, 0.0005L);
  EXPECT_TRUE(scene_.TrackBarMoved);

  // A left drag turns the taon view by the step per pixel and keeps the turn.
  scene_.TrackBarChange(5);
  scene_.FormMouseDown(Qt::LeftButton, {100, 50});
  scene_.FormMouseUp(Qt::LeftButton, {110, 45}, false);
  EXPECT_EQ(view_.PhiView, -10 * 0.01L);
  EXPECT_EQ(view_.TetaView, -5 * 0.01L);
  EXPECT_EQ(view_.PhiDelta, 0);
  EXPECT_EQ(view_.TetaDelta, 0);
  // A right drag turns by psi sideways and zooms in by the scale step per pixel upwards.
  view_.PhiView = view_.TetaView = 0;
  scene_.FormMouseDown(Qt::RightButton, {100, 50});
  scene_.FormMouseUp(Qt::RightButton, {200, 40}, false);
  EXPECT_EQ(view_.PsiView, -100 * 0.01L);
  EXPECT_EQ(view_.Scale, 120 + 10 * 7);
  EXPECT_EQ(LimeAt().x(), view_.CentreX + std::lround(95 * std::cos(1.0)));
  EXPECT_EQ(View.RotMatrix[1][1], 0);  // the program's view matrix was never built
}

TEST_F(SceneControllerTest, FigureIsDrawnInWhiteAndRedWithNumbers) {
  sim_.ImageMode = true;
  BuildFigure(sim_);
  scene_.ShowNumbersOfPointsClick(true);
  EXPECT_TRUE(view_.ShowNumbers);
  int white = 0, red = 0, lime = 0;
  const QImage& c = canvas_.canvas();
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      white += c.pixel(x, y) == qRgb(255, 255, 255);
      red += c.pixel(x, y) == qRgb(255, 0, 0);
      lime += c.pixel(x, y) == Lime.rgb();
    }
  EXPECT_GT(white, 0);
  EXPECT_GT(red, white);
  EXPECT_GT(lime, 0);  // the point numbers

  // The spin timer redraws only while the spin is on; the stop button drops the pending turn.
  view_.PhiDelta = 0.1L;
  canvas_.FillRect(0, 0, 596, 200, Black);
  scene_.SpinTick();
  EXPECT_EQ(canvas_.PixelAt(298, 100), Black);
  scene_.ShowSpinClick(true);
  scene_.SpinTick();
  EXPECT_NE(LimeAt(), QPoint(-1, -1));
  scene_.DaoStopClick();
  EXPECT_EQ(view_.PhiDelta, 0);
}

// Trails come from the store the controller was given and lie under the taon; the program's
// store stays untouched.
TEST_F(SceneControllerTest, TrailsComeFromTheControllersStore) {
  scene_.Paint();
  const QPoint centre(view_.CentreX, view_.CentreY);
  trails_.On = true;
  scene_.DrawTaons();  // the trail starts where the taon stands
  EXPECT_EQ(trails_.Of(1).recorded, 1);
  sim_.XShown[1] = 0;  // the taon moves to the centre
  trails_.Record(sim_);
  scene_.DrawTaons();
  EXPECT_EQ(LimeAt(), centre);
  int trail = 0;
  for (int x = centre.x() + 1; x <= centre.x() + 60; ++x)
    trail += IsTrailColour(canvas_.PixelAt(x, centre.y()).rgb());
  EXPECT_EQ(trail, 60);
  EXPECT_EQ(Trails.Of(1).recorded, 0);
  // Off, the canvas is cleared as before: the taon alone.
  trails_.On = false;
  scene_.DrawTaons();
  EXPECT_EQ(canvas_.PixelAt(centre.x() + 30, centre.y()), Black);
  EXPECT_EQ(LimeAt(), centre);
}

// Numbers have no box: what the canvas shows without them (arrows, taons) stays lit under them;
// they are the taons' lime, outlined in black where they lie on nothing else.
TEST_F(SceneControllerTest, NumbersHideNoArrowsAndTaons) {
  BuildCluster(sim_);
  sim_.Uz[1] = 10;  // taon 1's arrow the longest
  view_.Arrows = true;
  scene_.Paint();
  const QImage without = canvas_.canvas().copy();
  scene_.ShowNumbersOfPointsClick(true);
  const QImage& with = canvas_.canvas();
  int lit = 0, digits = 0;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x) {
      const QRgb was = without.pixel(x, y), is = with.pixel(x, y);
      if (was != Black.rgb()) {
        ++lit;
        EXPECT_NE(is, Black.rgb()) << "hidden by a number at " << x << "," << y;
      }
      digits += is == Lime.rgb() && was != Lime.rgb();
    }
  EXPECT_GT(lit, 200);    // the arrows
  EXPECT_GT(digits, 40);  // the numbers
  // Taon 1's arrow is in its trail's colour, not the taons' lime.
  int first = 0;
  for (int y = 0; y < without.height(); ++y)
    for (int x = 0; x < without.width(); ++x) first += without.pixel(x, y) == TrailColour(1);
  EXPECT_GT(first, 10);
}

// Turns queued behind each other on a trail drawn by its replay are drawn once, after the last:
// one replay, the picture of the view they all turned to.
TEST_F(SceneControllerTest, QueuedTurnsOnAReplayedTrailAreDrawnOnce) {
  BuildCluster(sim_);
  trails_.On = true;
  trails_.SetLength(64);
  scene_.Paint();
  for (int k = 0; k < 5000; ++k) {
    RunStep(sim_);
    trails_.Record(sim_);
  }
  ASSERT_TRUE(trails_.Thinned());
  scene_.DrawTaons();
  const unsigned long long replays = trails_.ReplaysBegun();
  for (int k = 0; k < 30; ++k) scene_.DaoTeta1Click();
  EXPECT_EQ(view_.TetaView, 30 * view_.AngleStep);  // each turn counts at once
  ASSERT_TRUE(WaitFor([&] { return trails_.ReplaysBegun() != replays; }));
  QCoreApplication::processEvents();  // what else was posted: nothing more is drawn
  EXPECT_EQ(trails_.ReplaysBegun(), replays + 1);
  const QImage coalesced = canvas_.canvas().copy();
  scene_.DrawTaons();  // the same view drawn once more, at once
  EXPECT_EQ(canvas_.canvas(), coalesced);
  // Without a replay to wait for, a turn is drawn at once.
  trails_.On = false;
  scene_.DaoTeta1Click();
  EXPECT_NE(canvas_.canvas(), coalesced);
}

}  // namespace
