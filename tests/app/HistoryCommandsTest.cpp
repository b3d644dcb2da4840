// Step Back, Go to Step, Save Run and opening a run archive, on the real window.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include "app/HistoryCommands.h"
#include "archive/Archive.h"
#include "core/Law.h"
#include "display/ListingGrid.h"
#include "display/Trails.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"

namespace {

// Step numbers in these tests are built from this constant, so K - 1, K + 1 and 2 * K + 20 keep
// their position relative to the first interval if its length changes.
constexpr long long K = RunHistory::FirstInterval;

// The checkout and the build this test comes from: CMake names sources by their whole paths,
// and the test programs lie in the build's tests folder.
std::string SourceDir() {
#ifdef TAONS_SOURCE_DIR
  return TAONS_SOURCE_DIR;
#else
  const std::string self = __FILE__;
  return self.substr(0, self.rfind("/tests/app/"));
#endif
}
QString TranslationsDir() {
#ifdef TAONS_BUILD_DIR
  return QStringLiteral(TAONS_BUILD_DIR "/translations");
#else
  return QCoreApplication::applicationDirPath() + "/../translations";
#endif
}

// What the window shows, to tell that a command changed nothing.
struct Shown {
  SimState state;
  QString name, time, dt, listing, comment;
  long long first = 0, last = 0, shown = 0;
  std::size_t frames = 0;
  long long recorded[MaxTaons + 1] = {};

  static Shown Of(TMainForm& form) {
    Shown w;
    w.state = Global;
    w.name = Control<QLineEdit>(&form, "FName")->text();
    w.time = Control<QLabel>(&form, "LTime")->text();
    w.dt = Control<QLineEdit>(&form, "EditDT")->text();
    const ListingModel* listing = Control<ListingGrid>(&form, "DaonsTable")->listing();
    for (int row = 0; row < listing->rowCount(); ++row)
      for (int column = 0; column < listing->columnCount(); ++column)
        w.listing += listing->Cell(column, row) + u'|';
    w.comment = Control<QPlainTextEdit>(&form, "Comment")->toPlainText();
    w.first = History.First();
    w.last = History.Last();
    w.shown = History.Shown();
    w.frames = History.Snapshots().size();
    for (int i = 1; i <= MaxTaons; ++i) w.recorded[i] = Trails.Of(i).recorded;
    return w;
  }
  // Empty when the window shows the same, else what differs.
  std::string Difference(const Shown& now) const {
    if (const std::string d = TableDifference(state, now.state); !d.empty()) return d;
    if (state.StepCount != now.state.StepCount) return "step count";
    if (state.FileName != now.state.FileName) return "file name";
    if (name != now.name) return "name field";
    if (time != now.time) return "time label";
    if (dt != now.dt) return "time-step field";
    if (listing != now.listing) return "listing";
    if (comment != now.comment) return "comment";
    if (first != now.first || last != now.last || shown != now.shown || frames != now.frames)
      return "history";
    for (int i = 1; i <= MaxTaons; ++i)
      if (recorded[i] != now.recorded[i]) return "trail of taon " + std::to_string(i);
    return "";
  }
};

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

  // An archive of the trio's start whose frames lie `gap` steps apart: the frames' records are
  // all the start's, which the reader cannot tell from a run (it checks each frame on its own).
  std::string WriteSparseArchive(const std::string& name, long long frames, long long gap) {
    RunArchive archive;
    CaptureBase(start_, archive.base);
    Record record;
    MakeRecord(start_, record);
    for (long long k = 0; k < frames; ++k) archive.frames.push_back({k * gap, record});
    archive.every = gap;
    const std::string path = home_.dir().File(name);
    WriteArchive(path, archive);
    return path;
  }

  // Opens path by F3, with the file dialog answered.
  static void OpenByKey(TMainForm& form, const std::string& path) {
    SetFileDialogAnswer([path](bool save) {
      EXPECT_FALSE(save);
      return QString::fromStdString(path);
    });
    QTest::keyClick(&form, Qt::Key_F3);
    SetFileDialogAnswer(nullptr);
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
  const SimState atLast = Global;

  // The trails as a run of s steps records them from step `from`: seeded by the drawing, then
  // every step.
  auto expectTrailsOf = [&](long long s, long long from) {
    TrailStore expected;
    expected.On = true;
    SimState run = Fresh(from);
    expected.Seed(run);
    for (long long k = from + 1; k <= s; ++k) {
      RunStep(run);
      expected.Record(run);
    }
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(Trails.Of(i).recorded, expected.Of(i).recorded) << s;
      ASSERT_EQ(Trails.Of(i).points.size(), expected.Of(i).points.size()) << s;
      for (std::size_t p = 0; p < expected.Of(i).points.size(); ++p)
        ASSERT_TRUE(SameBits(Trails.Of(i).points[p].x, expected.Of(i).points[p].x)) << s;
    }
  };
  expectTrailsOf(last, 0);  // the model is the run's own

  for (long long s : {K + 1, K - 1, 0LL, last}) {
    EXPECT_EQ(GoTo(*form, s), std::make_pair(0, static_cast<int>(last)));
    EXPECT_EQ(Global.StepCount, s);
    EXPECT_EQ(TimeLabel(*form), QString::number(s));
    EXPECT_EQ(TableDifference(Global, Fresh(s)), "") << s;
    // A run fast enough to pass 20,000 steps has its trails rebuilt over the last 20,000.
    expectTrailsOf(s, std::max(0LL, s - 20000));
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

// Every hostile copy of a good archive is refused: one box naming the file and its flaw, and
// the window as it was. The good one is the window's own Save Run.
TEST_F(HistoryCommandsTest, HostileArchivesLeaveTheWindowAsItWas) {
  auto form = OpenTrio();
  RunSteps(*form, 5 * K + 10);
  const long long last = Global.StepCount;
  const std::string good = home_.dir().File("good.h5");
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(good); });
  Action(*form, "SaveRun1")->trigger();
  ASSERT_TRUE(FileExists(good));
  const std::string out = home_.dir().File("hostile");
  QProcess maker;
  maker.start("/usr/bin/python3",
              {QString::fromStdString(SourceDir() + "/tests/archive/hostile_archives.py"),
               QString::fromStdString(out), QString::fromStdString(good)});
  ASSERT_TRUE(maker.waitForFinished(120000));
  ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
  const QStringList lines =
      QString::fromUtf8(maker.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 15);

  // The good one opens; then a step shown with its trails, which no refusal may change.
  OpenByKey(*form, good);
  EXPECT_EQ(History.Last(), last);
  QTest::keyClick(form.get(), Qt::Key_F4);  // trails on
  GoTo(*form, 3 * K + 2);
  ASSERT_EQ(Global.StepCount, 3 * K + 2);
  ASSERT_GT(Trails.Of(1).recorded, 0);
  const Shown before = Shown::Of(*form);

  for (const QString& line : lines) {
    const QStringList fields = line.split(u'\t');
    ASSERT_EQ(fields.size(), 3) << line.toStdString();
    const std::string name = fields[0].toStdString(), fragment = fields[2].toStdString();
    SCOPED_TRACE(name);
    const std::string path = out + "/" + name + ".h5";
    // What the reader says, in English.
    std::string said;
    try {
      ArchiveReader reader(path);
      reader.Spread(RunHistory::MaxSnapshots);
    } catch (const std::exception& e) {
      said = e.what();
    }
    ASSERT_NE(said, "") << "the reader took it";
    ModalWatcher boxes;
    OpenByKey(*form, path);
    Settle();
    ASSERT_EQ(boxes.texts().size(), 1);
    const std::string text = boxes.texts()[0].toStdString();
    EXPECT_EQ(text, said);
    EXPECT_EQ(text.rfind(path + " ", 0), 0u) << text;
    EXPECT_NE(text.find(fragment), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(before.Difference(Shown::Of(*form)), "");
  }
  // And the window still goes on from what it showed.
  EXPECT_EQ(GoTo(*form, last), std::make_pair(0, static_cast<int>(last)));
  EXPECT_EQ(TableDifference(Global, Fresh(last)), "");

  // The box in the user's language: a checksum failure under the Polish translation.
  const std::string flipped = out + "/flipped_bit.h5";
  ArchiveError::Facts facts;
  try {
    ArchiveReader(flipped).Spread(RunHistory::MaxSnapshots);
  } catch (const ArchiveError& e) {
    facts = e.facts();
  }
  ASSERT_EQ(facts.flaw, ArchiveError::Flaw::Checksum);
  ASSERT_TRUE(
      InstallProgramTranslations(QLocale(QLocale::Polish, QLocale::Poland), TranslationsDir()));
  ModalWatcher boxes;
  OpenByKey(*form, flipped);
  Settle();
  InstallProgramTranslations(QLocale::c(), TranslationsDir());
  ASSERT_EQ(boxes.texts().size(), 1);
  const QString part = QString::fromStdString(facts.part);
  EXPECT_EQ(
      boxes.texts()[0],
      QString::fromStdString(flipped) + " jest uszkodzonym archiwum przebiegu taonów (" + part +
          (facts.step >= 0 ? " ma błędną sumę kontrolną od kroku " + QString::number(facts.step)
                           : QString(" ma błędną sumę kontrolną")) +
          ")");
}

// A replay between frames far apart: after a second its progress shows, and Escape or Cancel
// ends it with the window as it was, and no box.
TEST_F(HistoryCommandsTest, LongReplayShowsItsProgressAndCancels) {
  auto form = OpenTrio();
  constexpr long long Gap = 100000000;  // far more steps than a machine replays in a second
  const std::string path = WriteSparseArchive("sparse.h5", 2, Gap);
  const struct {
    const char* name;
    bool trails;
    bool escape;  // else the Cancel button
  } cases[] = {{"Escape", false, true}, {"Cancel with trails", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (Trails.On != c.trails) QTest::keyClick(form.get(), Qt::Key_F4);
    OpenByKey(*form, path);
    ASSERT_EQ(History.Last(), Gap);
    ASSERT_EQ(History.Interval(), Gap);
    ASSERT_EQ(Trails.On, c.trails);
    const Shown before = Shown::Of(*form);
    QString progressName;
    bool progressModal = false;
    ModalWatcher dialogs([&](QWidget* modal) {
      if (auto* input = qobject_cast<QInputDialog*>(modal)) {
        auto* spin = input->findChild<QSpinBox*>();
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(Gap - 1));
        QTest::keyClick(spin, Qt::Key_Return);
      } else if (auto* progress = qobject_cast<QProgressDialog*>(modal)) {
        progressName = progress->objectName();
        progressModal = progress->isModal();
        if (c.escape)
          QTest::keyClick(progress, Qt::Key_Escape);
        else
          ModalWatcher::PressButton(progress, QCoreApplication::translate("TMainForm", "Cancel"));
      } else {
        ModalWatcher::CloseBox(modal);
      }
    });
    QTest::keyClick(form.get(), Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 60000));
    Settle();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    EXPECT_EQ(progressName, "SeekProgress");
    EXPECT_TRUE(progressModal);
    EXPECT_TRUE(dialogs.texts().isEmpty());
    EXPECT_EQ(before.Difference(Shown::Of(*form)), "");
    EXPECT_EQ(Global.StepCount, 0);
    // Still the step shown: a step runs on from it (and drops the archive's later frames).
    QTest::keyClick(form.get(), Qt::Key_F9);
    EXPECT_EQ(TableDifference(Global, Fresh(1)), "");
    QTest::keyClick(form.get(), Qt::Key_F9, Qt::ShiftModifier);
    EXPECT_EQ(TableDifference(Global, start_), "");
  }
}

// An archive with more frames than the window keeps opens with a spread of them, at most
// MaxSnapshots, and every step still restores.
TEST_F(HistoryCommandsTest, LongArchiveOpensWithASpreadOfItsFrames) {
  auto form = OpenTrio();
  const long long frames = RunHistory::MaxSnapshots + 1000;
  const std::string path = WriteSparseArchive("long.h5", frames, 1);
  OpenByKey(*form, path);
  EXPECT_LE(History.Snapshots().size(), RunHistory::MaxSnapshots);
  EXPECT_EQ(History.First(), 0);
  EXPECT_EQ(History.Last(), frames - 1);
  EXPECT_GE(History.Interval(), 2);
  // Step 1 is no frame the window kept: it is replayed from the first one.
  EXPECT_EQ(GoTo(*form, 1), std::make_pair(0, static_cast<int>(frames - 1)));
  EXPECT_EQ(TableDifference(Global, Fresh(1)), "");
}

// Opened through the File menu (whose closing paints the window), the archive stays the
// window's file: Save asks for a configuration's name and writes neither the archive nor the
// configuration opened before it.
TEST_F(HistoryCommandsTest, SaveAfterOpeningAnArchiveAsksForAName) {
  auto form = OpenTrio();
  const std::string trio = Global.FileName, trioBytes = ReadBytes(trio);
  RunSteps(*form, K + 17);
  const long long last = Global.StepCount;
  const std::string path = home_.dir().File("run.h5");
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(path); });
  Action(*form, "SaveRun1")->trigger();
  ASSERT_TRUE(FileExists(path));
  const std::string archiveBytes = ReadBytes(path);

  QTest::keyClick(form.get(), Qt::Key_F, Qt::AltModifier);
  ASSERT_NE(WaitForPopup(), nullptr);
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_O);
  Settle();  // the paint after the menu
  EXPECT_EQ(Control<QLineEdit>(form, "FName")->text().toStdString(), path);
  EXPECT_EQ(History.Last(), last);

  const std::string state = home_.dir().File("state.dao");
  int asked = 0;
  SetFileDialogAnswer([&](bool save) {
    ++asked;
    EXPECT_TRUE(save);
    return QString::fromStdString(state);
  });
  QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadBytes(path), archiveBytes);
  EXPECT_EQ(ReadBytes(trio), trioBytes);
  Record shown;
  MakeRecord(start_, shown);
  const std::string saved = ReadBytes(state);
  ASSERT_EQ(saved.size(), std::size_t{ConfigRecordSize});
  EXPECT_EQ(saved, std::string(reinterpret_cast<const char*>(shown.data()), shown.size()));
  EXPECT_EQ(Control<QLineEdit>(form, "FName")->text().toStdString(), state);
  // From then on Save writes the configuration without asking.
  QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(asked, 1);
}

// Save Run onto an existing file asks as Save Picture asks: No keeps the old bytes, Yes writes
// the run; a FIFO is refused without being opened.
TEST_F(HistoryCommandsTest, SaveRunAsksBeforeReplacingAndRefusesAFifo) {
  auto form = OpenTrio();
  RunSteps(*form, K + 5);
  const long long last = Global.StepCount;
  // The history's frames, and the last step as a frame of its own when it is none of them.
  const std::size_t frames =
      History.Snapshots().size() + (History.Snapshots().back().step < last ? 1 : 0);
  const std::string old = home_.dir().File("old.h5");
  WriteBytes(old, "the bytes of another file");
  for (const char* answer : {"&No", "&Yes"}) {
    SCOPED_TRACE(answer);
    SetFileDialogAnswer([&](bool) { return QString::fromStdString(old); });
    QString title, text, objectName;
    ModalWatcher boxes([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      text = box->text();
      objectName = box->objectName();
      ModalWatcher::PressButton(box, answer);
    });
    Action(*form, "SaveRun1")->trigger();
    EXPECT_EQ(objectName, "ReplaceQuestion");
    EXPECT_EQ(title, "Save Run");
    EXPECT_EQ(text, "old.h5 already exists.\nDo you want to replace it?");
  }
  const ArchiveReader written(old);
  EXPECT_EQ(written.FirstStep(), 0);
  EXPECT_EQ(written.LastStep(), last);
  EXPECT_EQ(written.Every(), History.Interval());
  EXPECT_EQ(written.Frames(), frames);
  for (std::size_t k = 0; k + 1 < frames; ++k)
    EXPECT_EQ(written.StepOf(k), static_cast<long long>(k) * History.Interval());

  const std::string fifo = home_.dir().File("pipe.h5");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(fifo); });
  QStringList errors;
  ModalWatcher boxes([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    if (box->objectName() == "ReplaceQuestion") {
      ModalWatcher::PressButton(box, "&Yes");
    } else {
      errors << box->text();
      ModalWatcher::CloseBox(box);
    }
  });
  Action(*form, "SaveRun1")->trigger();
  EXPECT_EQ(errors, QStringList{QString::fromStdString("File access denied: " + fifo)});
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_FALSE(FileExists(PartialArchiveName(fifo)));
}

}  // namespace
