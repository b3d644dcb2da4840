/*
 * Drives the main form through whole runs and checks the controls, the canvas and the simulation
 * state in Global. A click on Go starts a run that handles events between its steps, and the click
 * returns only when that run has ended. Whatever must happen during a run is therefore queued
 * beforehand, with a zero timer or through DuringRun, and nearly always ends in the click or key
 * that stops it. StartWith writes the start configuration, so it comes before Open.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "app/Lamp.h"
#include "core/NumberText.h"
#include "display/ListingGrid.h"
#include "display/SceneView.h"
#include "display/ViewTransform.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"

namespace {

class RunControlTest : public MainFormFixture {
 protected:
  // Taon 1 sits at the origin with Uz 1, and taon 2 one unit away along X at rest. The pair
  // therefore moves from the first step on, and Uz[1] is not zero, which the tests of Null00
  // depend on.
  Form OpenPair() {
    StartWith("pair.dao", [](SimState& s) {
      PlaceTaon(s, 1, 1, 1, 0, 0, 0, 0, 0, 1);
      PlaceTaon(s, 2, 1, 1, 1, 0, 0);
    });
    return Open();
  }
};

TEST_F(RunControlTest, OneStepThenStopAndGoOn) {
  auto form = OpenPair();
  ASSERT_TRUE(Control<QPushButton>(form, "Go")->isEnabled());
  const Extended x1 = Global.X[1];
  // Must be queued before the mouse click below: that click does not return while the run lasts,
  // so a stop placed after it would never be reached.
  QTimer::singleShot(0, form.get(),
                     [&] { Control<QPushButton>(form, "Go")->click(); });  // arrives after step 1
  QTest::mouseClick(Control<QPushButton>(form, "Go"), Qt::LeftButton);
  EXPECT_EQ(Global.StepCount, 1);
  EXPECT_EQ(Control<QLabel>(form, "LTime")->text(), "1");
  EXPECT_NE(Global.X[1], x1);
  EXPECT_TRUE(Global.Stopped);

  // Stop ends the run after the step in which it was handled.
  int atStop = 0;
  // The run goes on from the count of 1 left above, so five more steps give at least 6.
  DuringRun(*form, 5, [&] {
    atStop = Global.StepCount;
    Control<QPushButton>(form, "Go")->click();
  });
  EXPECT_GE(atStop, 6);
  // Equality shows that no further step was made once the handler had clicked Go.
  EXPECT_EQ(Global.StepCount, atStop);
  EXPECT_EQ(Control<QLabel>(form, "LTime")->text(), QString::number(atStop));
}

TEST_F(RunControlTest, IdleAndRunningStates) {
  auto form = OpenPair();
  const QColor lime(0, 255, 0), green(0, 128, 0), red(255, 0, 0), maroon(128, 0, 0);
  // Checked before and after the run, so that everything the run switches has to be switched back.
  // The lamps swap brightness: lime with maroon when idle, green with red while running.
  auto expectIdle = [&] {
    EXPECT_EQ(Control<QPushButton>(form, "Go")->text(), "Go");
    EXPECT_EQ(form->GoKind, TMainForm::ButtonKind::Ok);
    EXPECT_EQ(Control<Lamp>(form, "ShapeLime")->fill(), lime);
    EXPECT_EQ(Control<Lamp>(form, "ShapeRed")->fill(), maroon);
    EXPECT_TRUE(Control<QMenu>(form, "Images")->isEnabled());
    EXPECT_TRUE(Control<QAction>(form, "Daons1")->isEnabled());
    EXPECT_TRUE(Control<QToolButton>(form, "Null00")->isEnabled());
  };
  expectIdle();
  // These checks stand inside the callback because the running state exists only there; the click
  // at its end lets DuringRun return.
  DuringRun(*form, 2, [&] {
    EXPECT_EQ(Control<QPushButton>(form, "Go")->text(), "Stop");
    EXPECT_EQ(form->GoKind, TMainForm::ButtonKind::Cancel);
    EXPECT_EQ(Control<Lamp>(form, "ShapeLime")->fill(), green);
    EXPECT_EQ(Control<Lamp>(form, "ShapeRed")->fill(), red);
    EXPECT_FALSE(Control<QMenu>(form, "Images")->isEnabled());
    EXPECT_FALSE(Control<QAction>(form, "Daons1")->isEnabled());
    EXPECT_FALSE(Control<QAction>(form, "Spiral1")->isEnabled());
    EXPECT_FALSE(Control<QToolButton>(form, "Null00")->isEnabled());
    EXPECT_EQ(Control<QToolButton>(form, "Null00")->text(), "Make Null");
    Control<QPushButton>(form, "Go")->click();
  });
  expectIdle();
}

TEST_F(RunControlTest, EnterStartsAndEscapeStops) {
  auto form = OpenPair();
  Control<QLineEdit>(form, "FName")->setFocus();
  QTimer poll;
  int stepsAtEscape = -1;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The timer fires whenever the run handles events. The test for a negative value lets Escape
    // be sent once only, and keeps the count at which it was sent.
    if (stepsAtEscape < 0 && Global.StepCount >= 3) {
      stepsAtEscape = Global.StepCount;
      QTest::keyClick(Control<QLineEdit>(form, "FName"), Qt::Key_Escape);
    }
  });
  poll.start(0);
  // Return starts the run from within the edit field, and the call comes back only after the
  // polled Escape has ended it.
  QTest::keyClick(Control<QLineEdit>(form, "FName"), Qt::Key_Return);
  EXPECT_GE(stepsAtEscape, 3);
  EXPECT_TRUE(Global.Stopped);
  EXPECT_EQ(Control<QPushButton>(form, "Go")->text(), "Go");
  // Escape while idle does nothing.
  const int steps = Global.StepCount;
  QTest::keyClick(Control<QLineEdit>(form, "FName"), Qt::Key_Escape);
  EXPECT_EQ(Global.StepCount, steps);
}

TEST_F(RunControlTest, RunWithoutTaonsCountsSteps) {
  StartWith("empty.dao", [](SimState&) {});
  auto form = Open();
  DuringRun(*form, 25, [&] { Control<QPushButton>(form, "Go")->click(); });
  EXPECT_GE(Global.StepCount, 25);
  EXPECT_EQ(Control<QLabel>(form, "LTime")->text(), QString::number(Global.StepCount));
  // With no taons every canvas pixel has to be black, so the count of black pixels equals width
  // times height.
  EXPECT_EQ(CountPixels(Control<SceneView>(form, "ViewArea")->canvas(), qRgb(0, 0, 0)),
            Control<SceneView>(form, "ViewArea")->canvas().width() *
                Control<SceneView>(form, "ViewArea")->canvas().height());
}

// The view is drawn once per display frame during a run; when the run ends it shows the last
// step, whichever frame that fell in: each taon where it is now, none where it was.
TEST_F(RunControlTest, ViewShowsTheLastStepWhenTheRunEnds) {
  // Unequal B, so the pair falls together and apart again but is never destroyed.
  StartWith("pair.dao", [](SimState& s) {
    PlaceTaon(s, 1, 1, 1, 1, 0, 0, 0, 0, 1);
    PlaceTaon(s, 2, 1, 2, -1, 0, 0, 0, 0, -1);
  });
  auto form = Open();
  // At a set speed the run handles events after every step and stops at once, so the pair is
  // still in view; its steps fall between frames.
  Control<QAction>(form, "Speed10000")->trigger();
  DuringRun(*form, 100, [&] { Control<QPushButton>(form, "Go")->click(); });
  ASSERT_TRUE(Global.Present[1] && Global.Present[2]);
  const QImage& canvas = Control<SceneView>(form, "ViewArea")->canvas();
  // Works on a copy of the view, whose matrix has to be built before TurnPoint and ProjectPoint
  // use it.
  ViewState v = View;
  BuildViewMatrix(v);
  int drawn = 0;
  for (int i = 1; i <= 2; ++i) {
    const Point3 t = TurnPoint(v, {Global.XShown[i], Global.YShown[i], Global.ZShown[i]});
    int x = 0, y = 0;
    const int scale = Control<SceneView>(form, "ViewArea")->scale();
    // ProjectPoint gives unscaled coordinates, while the canvas is scale times larger each way. A
    // canvas 800 wide at scale 2 takes x from 0 to 399; a taon outside that range is passed over.
    if (!ProjectPoint(v, t.x, t.z, x, y) || x < 0 || y < 0 || x >= canvas.width() / scale ||
        y >= canvas.height() / scale)
      continue;
    ++drawn;
    EXPECT_EQ(Control<SceneView>(form, "ViewArea")->PixelAt(x, y).rgb(), qRgb(0, 255, 0)) << i;
  }
  // Without this the test would pass with both taons out of view and nothing compared.
  ASSERT_GT(drawn, 0);
  const int scale = Control<SceneView>(form, "ViewArea")->scale();
  // Each taon covers one unscaled pixel, that is scale * scale canvas pixels: two taons at scale 2
  // give at most 8. Fewer are possible when they overlap; more would be traces of earlier
  // positions.
  EXPECT_LE(CountPixels(canvas, qRgb(0, 255, 0)), drawn * scale * scale);
  EXPECT_EQ(Control<QLabel>(form, "LTime")->text(), QString::number(Global.StepCount));
}

TEST_F(RunControlTest, ResetOfTheCountDuringARunDoesNotBreakIt) {
  auto form = OpenPair();
  int seenAfterReset = -1;
  DuringRun(*form, 10, [&] {
    const int loopStep = Global.StepCount;
    Global.StepCount = 0;  // what New and Open do
    Control<QLabel>(form, "LTime")->setText("0");
    // Looks at the count in a later round of events, after the loop has stepped again. loopStep is
    // captured by value because the enclosing callback has returned by then.
    QTimer::singleShot(0, form.get(), [&, loopStep] {
      seenAfterReset = Global.StepCount - loopStep;
      Control<QPushButton>(form, "Go")->click();
    });
  });
  // The loop has to carry on from its own count. Reset at 10, the next step shows 11 and the
  // difference is 1; counting on from the reset would give 1 - 10 = -9.
  EXPECT_GE(seenAfterReset, 1);
}

TEST_F(RunControlTest, ListingFollowsTheRunOnlyWhenShown) {
  auto form = OpenPair();
  ListingModel* listing = Control<ListingGrid>(form, "DaonsTable")->listing();
  Control<QCheckBox>(form, "ShowList")->setChecked(false);
  const QString start = listing->Cell(3, 1);
  QString whileHidden, afterShown;
  DuringRun(*form, 20, [&] {
    whileHidden = listing->Cell(3, 1);
    Control<QCheckBox>(form, "ShowList")->setChecked(true);
    // The stop is queued instead of clicked here, so the listing is read while the run is still on
    // and not after the refresh at its end.
    QTimer::singleShot(0, form.get(), [&] {
      afterShown = listing->Cell(3, 1);
      Control<QPushButton>(form, "Go")->click();
    });
  });
  EXPECT_EQ(whileHidden, start);
  EXPECT_NE(afterShown, start);
  EXPECT_EQ(afterShown.toStdString(), FloatToText(Global.X[1], '.'));
}

// The listing follows a run at most twenty times a second; when the run ends between two
// refreshes it shows the last step. At a set speed the run stops at the step of the click,
// which is seldom one the listing was refreshed at.
TEST_F(RunControlTest, ListingShowsTheLastStepWhenTheRunEnds) {
  auto form = OpenPair();
  ListingModel* listing = Control<ListingGrid>(form, "DaonsTable")->listing();
  Control<QAction>(form, "Speed10000")->trigger();
  // Each run continues from the state the last one left, and the uneven counts make it unlikely
  // that every stop falls on a refresh.
  for (const int steps : {7, 130, 411}) {
    SCOPED_TRACE(steps);
    DuringRun(*form, steps, [&] { Control<QPushButton>(form, "Go")->click(); });
    EXPECT_EQ(listing->Cell(3, 1).toStdString(), FloatToText(Global.X[1], '.'));
    EXPECT_EQ(listing->Cell(5, 2).toStdString(), FloatToText(Global.Z[2], '.'));
  }
}

TEST_F(RunControlTest, MakeNull) {
  auto form = OpenPair();
  QString asked;
  // The null answer stands for a cancelled dialog: Uz is still nulled in memory, but the start
  // file goes on naming pair.dao.
  SetFileDialogAnswer([&](bool save) {
    asked = save ? "save" : "open";
    return QString();
  });
  QTest::mouseClick(Control<QToolButton>(form, "Null00"), Qt::LeftButton);
  EXPECT_EQ(asked, "save");
  EXPECT_EQ(Global.Uz[1], 0.0L);
  EXPECT_EQ(Global.UzNext[1], 0.0L);
  EXPECT_EQ(Control<QToolButton>(form, "Null00")->text(), "Yes Null");
  EXPECT_EQ(Control<QToolButton>(form, "Null00")->palette().color(QPalette::ButtonText),
            QColor(128, 0, 0));
  EXPECT_EQ(ReadBytes(home_.StartFile()), home_.dir().File("pair.dao"));

  const std::string target = home_.dir().File("nulled.dao");
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(home_.dir().File("nulled")); });
  // Gives the second click something to null, so the zero read back from the file shows that
  // nulling came before saving. The answer "nulled" has no extension, yet the file is nulled.dao.
  Global.Ux[2] = 3;
  QTest::mouseClick(Control<QToolButton>(form, "Null00"), Qt::LeftButton);
  EXPECT_EQ(ReadBytes(target).size(), 1648u);
  EXPECT_EQ(ReadBytes(home_.StartFile()), target);
  EXPECT_EQ(Control<QLineEdit>(form, "FName")->text().toStdString(), target);
  SimState loaded;
  loaded.TaonCount = MaxTaons;
  LoadConfiguration(loaded, target);
  EXPECT_EQ(loaded.Ux[2], 0.0L);
}

TEST_F(RunControlTest, MakeNullDoesNothingForAFigureOrDuringARun) {
  auto form = Open();  // the spiral
  bool asked = false;
  SetFileDialogAnswer([&](bool) {
    asked = true;
    return QString();
  });
  Global.Ux[1] = 2;
  // Calls the handler directly, so the refusal is tested in the handler itself and does not depend
  // on the button being disabled.
  form->Null00Click();
  EXPECT_FALSE(asked);
  EXPECT_EQ(Global.Ux[1], 2.0L);

  SetUp();
  auto running = OpenPair();
  SetFileDialogAnswer([&](bool) {
    asked = true;
    return QString();
  });
  DuringRun(*running, 2, [&] {
    running->Null00Click();
    Control<QPushButton>(running, "Go")->click();
  });
  EXPECT_FALSE(asked);
  EXPECT_EQ(Global.Uz[1] != 0.0L, true);
}

// Both taons lie at the same point, so the first step divides by zero. The failed step must leave
// the tables and the count as they were.
TEST_F(RunControlTest, FloatErrorEndsTheRunAndKeepsStop) {
  StartWith("same.dao", [](SimState& s) {
    PlaceTaon(s, 1, 1, 1, 0.5L, 0, 0);
    PlaceTaon(s, 2, 1, 1, 0.5L, 0, 0);
  });
  auto form = Open();
  const SimState before = Global;
  ModalWatcher boxes;
  QTest::mouseClick(Control<QPushButton>(form, "Go"), Qt::LeftButton);
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0], "Floating point division by zero");
  EXPECT_EQ(Control<QPushButton>(form, "Go")->text(), "Stop");
  EXPECT_FALSE(Global.Stopped);
  EXPECT_EQ(Global.StepCount, 0);
  EXPECT_EQ(TableDifference(Global, before), "");
  // After the error the button still reads Stop, so this click only returns the form to idle and
  // starts no run.
  QTest::mouseClick(Control<QPushButton>(form, "Go"), Qt::LeftButton);
  EXPECT_EQ(Control<QPushButton>(form, "Go")->text(), "Go");
  EXPECT_TRUE(Global.Stopped);
  EXPECT_EQ(Global.StepCount, 0);
}

TEST_F(RunControlTest, ClosingDuringARunStopsAndCloses) {
  auto form = OpenPair();
  DuringRun(*form, 3, [&] { form->close(); });
  EXPECT_TRUE(Global.Stopped);
  // The window may still be visible when the run has ended, so the test waits for it to hide.
  ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); }));
  EXPECT_FALSE(form->isVisible());
}

}  // namespace
