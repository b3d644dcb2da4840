// Step Back, Go to Step, Save Run and opening a run archive, on the real window.
#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include "app/HistoryCommands.h"
#include "core/Law.h"
#include "display/Trails.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"

namespace {

// Step numbers in these tests are built from this constant, so K - 1, K + 1 and 2 * K + 20 keep
// their position relative to the first interval if its length changes.
constexpr long long K = RunHistory::FirstInterval;

class HistoryCommandsTest : public MainFormFixture {
 protected:
  // Three taons on crossing paths; the window runs them at DefaultStep.
  Form OpenTrio() {
    StartWith("trio.dao", [](SimState& s) {
      PlaceTaon(s, 1, 1, 1, 1, 0, 0, 0, 0, 1);
      PlaceTaon(s, 2, 1, 1, -1, 0, 0, 0, 0, -1);
      PlaceTaon(s, 3, 1, 2, 0, 1, 0.5L, 0.3L);
    });
    Form form = Open();
    // Copied after the window has opened the file, so it includes whatever the window set on
    // opening. Fresh() and the trail checks start from this copy.
    start_ = Global;
    return form;
  }

  // The state after n steps from the configuration the window opened.
  SimState Fresh(long long n) const {
    // Works out the state by running the steps again, without touching the history, which makes it
    // an independent reference for what the history restores. The cost grows with n.
    SimState s = start_;
    for (long long k = 0; k < n; ++k) RunStep(s);
    s.StepCount = static_cast<int>(n);
    return s;
  }

  static QAction* Action(TMainForm& form, const char* name) {
    return Control<QAction>(&form, name);
  }
  static QString TimeLabel(TMainForm& form) { return Control<QLabel>(&form, "LTime")->text(); }

  // Clicks Go and stops the run (from inside it) once it has done `steps` more steps.
  static void RunSteps(TMainForm& form, int steps) {
    // Go is pressed twice: by the mouse click below to start, and by the timer to stop. The timer
    // is set up first because the click does not return until the run is over. The run can go past
    // the target before the timer fires, so tests read the real last step from Global.StepCount.
    const int target = Global.StepCount + steps;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // The same button starts and stops, so pressing it while the run is stopped would start
      // another one.
      if (!Global.Stopped && Global.StepCount >= target) Control<QPushButton>(&form, "Go")->click();
    });
    poll.start(0);
    QTest::mouseClick(Control<QPushButton>(&form, "Go"), Qt::LeftButton);
  }

  // Ctrl+G, and the dialog answered: a step typed and Enter, or Escape (step < 0). Returns the
  // dialog's range.
  static std::pair<int, int> GoTo(TMainForm& form, long long step) {
    std::pair<int, int> range{-1, -1};
    bool seen = false;
    // Installed before Ctrl+G, as the dialog takes over the event loop. Any other modal widget is
    // simply closed, and the range keeps its -1, -1 if the step dialog did not appear.
    ModalWatcher dialogs([&](QWidget* modal) {
      auto* dialog = qobject_cast<QInputDialog*>(modal);
      if (dialog == nullptr) return ModalWatcher::CloseBox(modal);
      seen = true;
      EXPECT_EQ(dialog->objectName(), "GoToStepDialog");
      range = {dialog->intMinimum(), dialog->intMaximum()};
      auto* spin = dialog->findChild<QSpinBox*>();
      EXPECT_NE(spin, nullptr);
      if (step < 0) {
        QTest::keyClick(spin, Qt::Key_Escape);
        return;
      }
      // The spin box opens with a number in it; selecting it lets the typed digits replace it and
      // not be added to it.
      spin->selectAll();
      QTest::keyClicks(spin, QString::number(step));
      QTest::keyClick(spin, Qt::Key_Return);
    });
    QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
    // Waits for both conditions: seen is already true while the dialog is still open. The callback
    // writes to locals of this function, so it must be finished before the return.
    EXPECT_TRUE(WaitFor([&] { return seen && QApplication::activeModalWidget() == nullptr; }));
    // The offscreen platform does not give the window back its activation after a dialog.
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    return range;
  }

  SimState start_;
};

TEST_F(HistoryCommandsTest, StepBackByKeyAndItsDisabledState) {
  auto form = OpenTrio();
  QAction* back = Action(*form, "StepBack1");
  EXPECT_EQ(back->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F9));
  EXPECT_EQ(Action(*form, "GoToStep1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
  // Nothing to go back to before a step was run.
  EXPECT_FALSE(back->isEnabled());
  // The shortcut of a disabled action must do nothing, so the step count stays 0.
  QTest::keyClick(form.get(), Qt::Key_F9, Qt::ShiftModifier);
  EXPECT_EQ(Global.StepCount, 0);

  for (int k = 0; k < 3; ++k) QTest::keyClick(form.get(), Qt::Key_F9);
  EXPECT_EQ(Global.StepCount, 3);
  EXPECT_TRUE(back->isEnabled());
  QTest::keyClick(form.get(), Qt::Key_F9, Qt::ShiftModifier);
  EXPECT_EQ(TimeLabel(*form), "2");
  // The label shows the right number even if the table is wrong, so the table is compared with two
  // steps computed from the start.
  EXPECT_EQ(TableDifference(Global, Fresh(2)), "");
  EXPECT_EQ(Global.StepCount, 2);
  QTest::keyClick(form.get(), Qt::Key_F9, Qt::ShiftModifier);
  QTest::keyClick(form.get(), Qt::Key_F9, Qt::ShiftModifier);
  EXPECT_EQ(TimeLabel(*form), "0");
  EXPECT_EQ(TableDifference(Global, start_), "");
  EXPECT_FALSE(back->isEnabled());
  // Forward again from the first step: the same steps.
  QTest::keyClick(form.get(), Qt::Key_F9);
  EXPECT_EQ(TableDifference(Global, Fresh(1)), "");
  EXPECT_TRUE(back->isEnabled());

  // Disabled during a run.
  bool enabledDuring = true;
  DuringRun(*form, 5, [&] {
    enabledDuring = back->isEnabled() || Action(*form, "GoToStep1")->isEnabled();
    Control<QPushButton>(form, "Go")->click();
  });
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(back->isEnabled());
}

TEST_F(HistoryCommandsTest, GoToStepShowsThatStepWithItsTrails) {
  auto form = OpenTrio();
  QTest::keyClick(form.get(), Qt::Key_F4);  // trails on, from step 0
  ASSERT_TRUE(Trails.On);
  RunSteps(*form, 2 * K + 20);
  const long long last = Global.StepCount;
  // A copy, because going to other steps overwrites Global; it is needed again to compare the last
  // step.
  const SimState atLast = Global;

  // The trails as a run of s steps records them: seeded by the drawing, then every step.
  auto expectTrailsOf = [&](long long s) {
    TrailStore expected;
    expected.On = true;
    SimState run = start_;
    expected.Seed(run);
    for (long long k = 1; k <= s; ++k) {
      RunStep(run);
      expected.Record(run);
    }
    for (int i = 1; i <= 3; ++i) {
      // Compares the number of recorded positions as well as the stored points, and the
      // coordinates bit by bit, so a rebuild that is merely close to the run does not pass.
      EXPECT_EQ(Trails.Of(i).recorded, expected.Of(i).recorded) << s;
      ASSERT_EQ(Trails.Of(i).points.size(), expected.Of(i).points.size()) << s;
      for (std::size_t p = 0; p < expected.Of(i).points.size(); ++p)
        ASSERT_TRUE(SameBits(Trails.Of(i).points[p].x, expected.Of(i).points[p].x)) << s;
    }
  };
  expectTrailsOf(last);  // the model is the run's own

  // Goes back across K, to the start and then forward to the end. The range stays 0 to last
  // throughout, which shows that visiting an earlier step does not drop the later ones.
  for (long long s : {K + 1, K - 1, 0LL, last}) {
    EXPECT_EQ(GoTo(*form, s), std::make_pair(0, static_cast<int>(last)));
    EXPECT_EQ(Global.StepCount, s);
    EXPECT_EQ(TimeLabel(*form), QString::number(s));
    EXPECT_EQ(TableDifference(Global, Fresh(s)), "") << s;
    expectTrailsOf(s);
  }
  EXPECT_EQ(TableDifference(Global, atLast), "");

  // Escape leaves the step shown.
  GoTo(*form, K);
  GoTo(*form, -1);
  EXPECT_EQ(Global.StepCount, K);
  EXPECT_EQ(TableDifference(Global, Fresh(K)), "");
}

TEST_F(HistoryCommandsTest, TrailsAreRebuiltOverTheLast20000StepsAtMost) {
  auto form = OpenTrio();
  QTest::keyClick(form.get(), Qt::Key_F4);
  RunSteps(*form, 20100);
  const long long last = Global.StepCount;
  QTest::keyClick(form.get(), Qt::Key_F9, Qt::ShiftModifier);
  EXPECT_EQ(Global.StepCount, last - 1);
  // Seeded 20,000 steps before the step shown, then every step up to it.
  EXPECT_EQ(Trails.Of(1).recorded, 20001);
  TrailStore expected;
  expected.On = true;
  // If the run stopped at step 20100, the step shown is 20099 and the trails start from step 99.
  // The run has to be longer than 20,000 steps, or this start would fall before step 0.
  SimState run = Fresh(last - 1 - 20000);
  expected.Seed(run);
  for (int k = 0; k < 20000; ++k) {
    RunStep(run);
    expected.Record(run);
  }
  ASSERT_EQ(Trails.Of(2).points.size(), expected.Of(2).points.size());
  for (std::size_t p = 0; p < expected.Of(2).points.size(); ++p)
    ASSERT_TRUE(SameBits(Trails.Of(2).points[p].z, expected.Of(2).points[p].z)) << p;
}

TEST_F(HistoryCommandsTest, GoAfterStepBackDropsTheLaterHistory) {
  auto form = OpenTrio();
  RunSteps(*form, K + 30);
  GoTo(*form, 10);
  // Going to step 10 alone keeps the later steps; running one from there replaces them. The
  // history then ends at 11, and the dialog's upper limit drops with it.
  QTest::keyClick(form.get(), Qt::Key_F9);  // a step from step 10
  EXPECT_EQ(Global.StepCount, 11);
  EXPECT_EQ(History.Last(), 11);
  EXPECT_EQ(GoTo(*form, 5), std::make_pair(0, 11));
  EXPECT_EQ(TableDifference(Global, Fresh(5)), "");
  // The run continues from step 5, which was reached by going back, so step 7 below lies in the
  // newly recorded part.
  RunSteps(*form, 40);
  GoTo(*form, 7);
  EXPECT_EQ(TableDifference(Global, Fresh(7)), "");
}

TEST_F(HistoryCommandsTest, ConfigurationCommandsEndTheHistory) {
  auto form = OpenTrio();
  const std::string trio = Global.FileName;
  const struct {
    const char* name;
    std::function<void()> command;
  } commands[] = {
      {"Open",
       [&] {
         // Reopens the same file, so the history must end because a file was opened, not because
         // the configuration differs.
         SetFileDialogAnswer([&](bool) { return QString::fromStdString(trio); });
         QTest::keyClick(form.get(), Qt::Key_F3);
       }},
      {"dt",
       [&] {
         auto* dt = Control<QLineEdit>(form, "EditDT");
         dt->setFocus();
         dt->selectAll();
         QTest::keyClicks(dt, "0.004");
         // Moving the focus to another field ends the edit of dt, as a user leaving the field
         // would.
         Control<QLineEdit>(form, "FName")->setFocus();
       }},
      {"Make Null",
       [&] {
         SetFileDialogAnswer([](bool) { return QString(); });
         QTest::mouseClick(Control<QToolButton>(form, "Null00"), Qt::LeftButton);
       }},
      {"figure",
       [&] {
         Action(*form, "Spiral1")->trigger();
         Action(*form, "Daons1")->trigger();
       }},
  };
  for (const auto& c : commands) {
    // Each command ends the history, so new steps are run before the next one to give it a history
    // to end.
    for (int k = 0; k < 3; ++k) QTest::keyClick(form.get(), Qt::Key_F9);
    ASSERT_TRUE(Action(*form, "StepBack1")->isEnabled()) << c.name;
    c.command();
    Settle();
    EXPECT_FALSE(History.Active()) << c.name;
    EXPECT_FALSE(Action(*form, "StepBack1")->isEnabled()) << c.name;
    const int step = Global.StepCount;
    QTest::keyClick(form.get(), Qt::Key_F9, Qt::ShiftModifier);
    EXPECT_EQ(Global.StepCount, step) << c.name;
  }
}

TEST_F(HistoryCommandsTest, SavedRunOpensAtItsFirstFrameWithItsHistory) {
  auto form = OpenTrio();
  // Runs past the first interval, so the saved file has to restore steps on both sides of it.
  RunSteps(*form, K + 17);
  const long long last = Global.StepCount;
  const SimState atLast = Global;
  const std::string path = home_.dir().File("run.h5");
  SetFileDialogAnswer([&](bool save) {
    EXPECT_TRUE(save);
    return QString::fromStdString(path);
  });
  Action(*form, "SaveRun1")->trigger();
  ASSERT_TRUE(FileExists(path));

  // Opened in a fresh window: the first frame shown, the whole run to go to.
  form = Open();
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(path); });
  QTest::keyClick(form.get(), Qt::Key_F3);
  EXPECT_EQ(Global.StepCount, 0);
  EXPECT_EQ(TimeLabel(*form), "0");
  EXPECT_EQ(Control<QLineEdit>(form, "FName")->text().toStdString(), path);
  EXPECT_EQ(TableDifference(Global, start_), "");
  EXPECT_FALSE(Action(*form, "StepBack1")->isEnabled());
  EXPECT_EQ(GoTo(*form, last), std::make_pair(0, static_cast<int>(last)));
  EXPECT_EQ(TableDifference(Global, atLast), "");
  QTest::keyClick(form.get(), Qt::Key_F9, Qt::ShiftModifier);
  EXPECT_EQ(TableDifference(Global, Fresh(last - 1)), "");

  // Save asks for a configuration's name: the archive is never overwritten by a record.
  const std::string bytes = ReadBytes(path);
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(home_.dir().File("state.dao")); });
  QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ReadBytes(path), bytes);
  EXPECT_EQ(ReadBytes(home_.dir().File("state.dao")).size(), std::size_t{ConfigRecordSize});

  // Opened during a run: the run stops at the archive's first frame, its history the archive's.
  DuringRun(*form, 5, [&] { form->OpenPath(QString::fromStdString(path)); });
  EXPECT_TRUE(Global.Stopped);
  EXPECT_EQ(Global.StepCount, 0);
  EXPECT_EQ(History.Last(), last);
  EXPECT_EQ(TableDifference(Global, start_), "");
  EXPECT_EQ(GoTo(*form, last), std::make_pair(0, static_cast<int>(last)));
  EXPECT_EQ(TableDifference(Global, atLast), "");
}

TEST_F(HistoryCommandsTest, ForeignArchiveIsAClearErrorAndChangesNothing) {
  auto form = OpenTrio();
  const std::string path = home_.dir().File("other.h5");
  // The name ends in .h5 but the content is plain text, so the refusal has to come from reading
  // the file.
  WriteBytes(path, "not an archive at all");
  const SimState before = Global;
  ModalWatcher boxes;
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(path); });
  QTest::keyClick(form.get(), Qt::Key_F3);
  // Stops the test if no message appeared, because the next line reads the first text in the list.
  ASSERT_TRUE(WaitFor([&] { return !boxes.texts().isEmpty(); }));
  EXPECT_EQ(boxes.texts()[0].toStdString(),
            path + " is not an HDF5 file, or its HDF5 header is damaged");
  EXPECT_EQ(TableDifference(Global, before), "");
}

}  // namespace
