// Trails, the single step, the run speed and the saved picture, on the real window.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "../core/StreamTargets.h"
#include "app/RunPace.h"
#include "cli/Processes.h"
#include "core/Errors.h"
#include "core/Law.h"
#include "core/ParallelStep.h"
#include "display/MovieFrame.h"
#include "display/SceneView.h"
#include "display/TaonColours.h"
#include "display/TrailDrawing.h"
#include "editor/EditDlg.h"
#include "fault/FaultSupport.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"

namespace {

const QRgb TaonGreen = qRgb(0, 255, 0);

// This process's standard error into a file while the object lives.
class StderrCapture {
 public:
  explicit StderrCapture(const std::string& file) : saved_(::dup(2)) {
    std::fflush(stderr);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

 private:
  int saved_;
};

class MotionCommandsTest : public MainFormFixture {
 protected:
  // The planet example, named in the start file so the window opens it.
  Form OpenPlanet() {
    const std::string path = home_.dir().File("planet.dao");
    WriteBytes(path, ReadBytes(std::string(TAONS_SOURCE_DIR) + "/examples/planet.dao"));
    WriteBytes(home_.StartFile(), path);
    Form form = Open();
    Global.DT = 0.01L;  // the runs below are counted in steps of 0.01
    return form;
  }
  Form OpenPair() {
    StartWith("pair.dao", [](SimState& s) {
      PlaceTaon(s, 1, 1, 1, 1, 0, 0, 0, 0, 1);
      PlaceTaon(s, 2, 1, 1, -1, 0, 0, 0, 0, -1);
    });
    return Open();
  }

  static QAction* Action(TMainForm& form, const char* name) {
    return Control<QAction>(&form, name);
  }
  static SceneView* Canvas(TMainForm& form) { return Control<SceneView>(&form, "ViewArea"); }
  static QPushButton* Go(TMainForm& form) { return Control<QPushButton>(&form, "Go"); }
  static QString TimeLabel(TMainForm& form) { return Control<QLabel>(&form, "LTime")->text(); }

  // Clicks Go and stops the run (from inside it) once it has done `steps` more steps.
  static void RunSteps(TMainForm& form, int steps) {
    const int target = Global.StepCount + steps;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!Global.Stopped && Global.StepCount >= target) Go(form)->click();
    });
    poll.start(0);
    QTest::mouseClick(Go(form), Qt::LeftButton);
  }

  // The pixels of every position of the present taons in `path`, projected by the view now.
  static QSet<QPoint> Projected(const std::vector<SimState>& path) {
    ViewState v = View;
    BuildViewMatrix(v);
    QSet<QPoint> pixels;
    for (const SimState& s : path)
      for (int i = 1; i <= MaxTaons; ++i) {
        if (!s.Present[i]) continue;
        const Point3 t = TurnPoint(v, {s.XShown[i], s.YShown[i], s.ZShown[i]});
        int x = 0, y = 0;
        if (ProjectPoint(v, t.x, t.z, x, y)) pixels.insert(QPoint(x, y));
      }
    return pixels;
  }

  // Every pixel of the path shows a trail (or a taon on it), and every trail pixel lies on the
  // path (within the one pixel a line between two step pixels may take).
  static void ExpectTrailIs(SceneView& view, const QSet<QPoint>& path) {
    int onPath = 0;
    for (const QPoint& p : path) {
      if (p.x() < 0 || p.y() < 0 || p.x() >= view.width() || p.y() >= view.height()) continue;
      const QRgb c = view.PixelAt(p.x(), p.y()).rgb();
      EXPECT_TRUE(IsTrailColour(c) || c == TaonGreen) << p.x() << "," << p.y();
      ++onPath;
    }
    EXPECT_GT(onPath, 200);
    int trail = 0;
    for (int y = 0; y < view.height(); ++y)
      for (int x = 0; x < view.width(); ++x) {
        if (!IsTrailColour(view.PixelAt(x, y).rgb())) continue;
        ++trail;
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
          for (int dx = -1; dx <= 1 && !near; ++dx) near = path.contains(QPoint(x + dx, y + dy));
        EXPECT_TRUE(near) << "stray trail pixel " << x << "," << y;
      }
    EXPECT_GT(trail, 200);
  }

  static int TrailPixels(SceneView& view) {
    int n = 0;
    for (int i = 1; i <= MaxTaons; ++i) n += CountPixels(view.canvas(), TrailColour(i));
    return n;
  }
};

TEST_F(MotionCommandsTest, PlanetOrbitDrawnTurnedAndCleared) {
  auto form = OpenPlanet();
  SceneView& view = *Canvas(*form);
  Action(*form, "Trails1")->trigger();
  EXPECT_TRUE(Action(*form, "Trails1")->isChecked());

  // The path the window must show: the start and every step, run here on a copy.
  std::vector<SimState> path{Global};
  RunSteps(*form, 400);  // more than one revolution
  for (int k = 0; k < Global.StepCount; ++k) {
    path.push_back(path.back());
    RunStep(path.back());
  }
  ASSERT_EQ(TableDifference(path.back(), Global), "");
  ExpectTrailIs(view, Projected(path));

  // A turn of half a radian about the screen's horizontal redraws the whole path in 3D.
  const QSet<QPoint> before = Projected(path);
  Control<QSlider>(form, "TrackBar")->setValue(8);
  QTest::mouseClick(Control<QToolButton>(form, "DaoTeta"), Qt::LeftButton);
  // A replayed (thinned) trail is drawn once the turns queued behind it are in; a trail that
  // keeps every point, at once: either way the events are handled before the picture is read.
  Settle();
  const QSet<QPoint> after = Projected(path);
  ASSERT_NE(before, after);
  ExpectTrailIs(view, after);

  // The taons stay; only the trails go.
  Action(*form, "ClearTrails1")->trigger();
  EXPECT_EQ(TrailPixels(view), 0);
  EXPECT_EQ(CountPixels(view.canvas(), TaonGreen), 2);
  RunSteps(*form, 50);
  EXPECT_GT(TrailPixels(view), 10);

  // Unchecked, the window draws as it always did: nothing but the taons.
  Action(*form, "Trails1")->trigger();
  EXPECT_EQ(TrailPixels(view), 0);
  RunSteps(*form, 50);
  EXPECT_EQ(TrailPixels(view), 0);
  EXPECT_EQ(CountPixels(view.canvas(), TaonGreen), 2);
}

// A run logs its steps and draws them at the frames and, between them, on the painter's thread:
// the canvas shows, pixel for pixel, the picture of the twenty crossing trails drawn after
// every step (the taons on top).
TEST_F(MotionCommandsTest, RunTrailsEqualThePictureDrawnAfterEveryStep) {
  StartWith("cluster.dao", [](SimState& s) { BuildCluster(s); });
  auto form = Open();
  SceneView& view = *Canvas(*form);
  Action(*form, "Trails1")->trigger();
  SimState s = Global;
  RunSteps(*form, 700);  // several full logs
  TrailStore store;
  store.On = true;
  store.Seed(s);
  ViewState v = View;
  BuildViewMatrix(v);
  TrailPicture picture;
  picture.Update(v, store, view.LogicalSize(), nullptr);
  for (int k = 0; k < Global.StepCount; ++k) {
    RunStep(s);
    store.Record(s);
    picture.Update(v, store, view.LogicalSize(), nullptr);
  }
  ASSERT_EQ(TableDifference(s, Global), "");
  ASSERT_GT(Global.StepCount * MaxTaons, 5 * TrailStore::LogCapacity);
  int trail = 0, differing = 0;
  for (int y = 0; y < view.height(); ++y)
    for (int x = 0; x < view.width(); ++x) {
      const QRgb c = view.PixelAt(x, y).rgb();
      if (c == TaonGreen) continue;
      trail += IsTrailColour(c);
      differing += c != picture.image().pixel(x, y);
    }
  EXPECT_GT(trail, 500);
  EXPECT_EQ(differing, 0);
}

TEST_F(MotionCommandsTest, ConfigurationCommandsClearTrails) {
  auto form = OpenPlanet();
  SceneView& view = *Canvas(*form);
  const std::string other = StartWith("pair.dao", [](SimState& s) {
    PlaceTaon(s, 1, 1, 1, 1, 0, 0, 0, 0, 1);
    PlaceTaon(s, 2, 1, 1, -1, 0, 0, 0, 0, -1);
  });
  const std::string made = home_.dir().File("made.dao");
  // The editor is closed with OK (which saves where the save dialog says), other boxes closed.
  ModalWatcher dialogs([&](QWidget* modal) {
    if (modal != ::EditDlg) return ModalWatcher::CloseBox(modal);
    QTest::mouseClick(Control<QPushButton>(::EditDlg, "OKBtn"), Qt::LeftButton);
  });
  const struct {
    const char* what;
    std::function<void()> command;
    bool draws;
  } cases[] = {
      {"Open",
       [&] {
         SetFileDialogAnswer([&](bool) { return QString::fromStdString(other); });
         Action(*form, "Open1")->trigger();
       },
       true},
      {"New",
       [&] {
         SetFileDialogAnswer([&](bool) { return QString::fromStdString(made); });
         Action(*form, "New1")->trigger();
         Settle();
       },
       true},
      {"Make Null",
       [&] { QTest::mouseClick(Control<QToolButton>(form, "Null00"), Qt::LeftButton); }, false},
      {"Taons", [&] { Action(*form, "Daons1")->trigger(); }, true},
      {"Spiral", [&] { Action(*form, "Spiral1")->trigger(); }, true},
  };
  Action(*form, "Trails1")->trigger();
  // At full speed a run is stopped at a display frame, too late for the pair to stay in view.
  Action(*form, "Speed10000")->trigger();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetFileDialogAnswer(nullptr);
    Action(*form, "Daons1")->trigger();
    RunSteps(*form, 100);
    ASSERT_GT(TrailPixels(view), 0);
    SetFileDialogAnswer([](bool) { return QString(); });  // Make Null's save: cancelled
    c.command();
    // What is left is at most the start of a new trail where a taon now stands.
    for (int i = 1; i <= MaxTaons; ++i) EXPECT_LE(Trails.Of(i).recorded, 1) << i;
    if (c.draws) {
      EXPECT_EQ(TrailPixels(view), 0);
    }
  }
  EXPECT_EQ(ReadBytes(made).size(), 1648u);  // the editor's OK went through
}

// The editor's Yes stores a taon even when Cancel follows: the view shows it where it now is,
// and the next step draws no trail from its old place.
TEST_F(MotionCommandsTest, EditorYesThenCancelShowsTheStoredTaon) {
  auto form = OpenPair();
  Action(*form, "Trails1")->trigger();
  Action(*form, "Speed10000")->trigger();  // stopped at once, in view
  RunSteps(*form, 50);
  ASSERT_GT(TrailPixels(*Canvas(*form)), 50);
  ModalWatcher dialogs([&](QWidget* modal) {
    if (modal != ::EditDlg) return ModalWatcher::CloseBox(modal);
    auto* x = Control<QLineEdit>(::EditDlg, "EditX");
    x->selectAll();
    QTest::keyClicks(x, "-1.5");
    QTest::mouseClick(Control<QPushButton>(::EditDlg, "Submit"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(::EditDlg, "CancelBtn"), Qt::LeftButton);
  });
  Action(*form, "New1")->trigger();
  Settle();
  ASSERT_EQ(Global.X[1], -1.5L);
  EXPECT_EQ(Global.XShown[1], -1.5L);
  EXPECT_EQ(TrailPixels(*Canvas(*form)), 0);
  const QSet<QPoint> at = Projected({Global});
  for (const QPoint& p : at) EXPECT_EQ(Canvas(*form)->PixelAt(p.x(), p.y()).rgb(), TaonGreen);
  Action(*form, "Step1")->trigger();
  EXPECT_LT(TrailPixels(*Canvas(*form)), 8);  // a step's piece of each trail, no jump
}

TEST_F(MotionCommandsTest, TrailOfADestroyedTaonEnds) {
  StartWith("meet.dao", [](SimState& s) {
    s.AnnOn = 1;
    s.Ann = 0.05L;
    PlaceTaon(s, 1, 1, 1, 0.5L, 0, 0, -1, 0, 0);
    PlaceTaon(s, 2, 1, 1, -0.5L, 0, 0, 1, 0, 0);
  });
  auto form = Open();
  Global.Ann = 0.05L;  // start-up keeps 0.01 in force
  Action(*form, "Trails1")->trigger();
  RunSteps(*form, 200);
  ASSERT_FALSE(Global.Present[1]);
  const long long ended = Trails.Of(1).recorded;
  RunSteps(*form, 20);
  EXPECT_EQ(Trails.Of(1).recorded, ended);
  EXPECT_GT(TrailPixels(*Canvas(*form)), 20);  // the paths up to where the taons met
}

TEST_F(MotionCommandsTest, StepIsOneRunStep) {
  auto form = OpenPair();
  SimState expected = Global;
  RunStep(expected);
  QTest::keyClick(form.get(), Qt::Key_F9);
  EXPECT_EQ(Global.StepCount, 1);
  EXPECT_EQ(TimeLabel(*form), "1");
  EXPECT_EQ(TableDifference(Global, expected), "");
  EXPECT_TRUE(Global.Stopped);
  EXPECT_EQ(Go(*form)->text(), "Go");
  // The drawing and the listing follow, as after a run's step.
  ViewState v = View;
  BuildViewMatrix(v);
  const Point3 t = TurnPoint(v, {Global.XShown[1], Global.YShown[1], Global.ZShown[1]});
  int x = 0, y = 0;
  ASSERT_TRUE(ProjectPoint(v, t.x, t.z, x, y));
  EXPECT_EQ(Canvas(*form)->PixelAt(x, y).rgb(), TaonGreen);

  RunStep(expected);
  Action(*form, "Step1")->trigger();
  EXPECT_EQ(TimeLabel(*form), "2");
  EXPECT_EQ(TableDifference(Global, expected), "");

  // Nothing during a run: the run's own steps only.
  RunSteps(*form, 3);
  const int stopped = Global.StepCount;
  int during = -1;
  QTimer::singleShot(0, form.get(), [&] {
    const int before = Global.StepCount;
    Action(*form, "Step1")->trigger();
    during = Global.StepCount - before;
    Go(*form)->click();
  });
  QTest::mouseClick(Go(*form), Qt::LeftButton);
  EXPECT_EQ(during, 0);
  EXPECT_GT(Global.StepCount, stopped);

  // Nothing in the image view.
  Action(*form, "Spiral1")->trigger();
  const int count = Global.StepCount;
  QTest::keyClick(form.get(), Qt::Key_F9);
  EXPECT_EQ(Global.StepCount, count);
}

TEST_F(MotionCommandsTest, FailingStepShowsTheError) {
  StartWith("same.dao", [](SimState& s) {
    PlaceTaon(s, 1, 1, 1, 0, 0, 0);
    PlaceTaon(s, 2, 1, 1, 0, 0, 0);
  });
  auto form = Open();
  const SimState before = Global;
  ModalWatcher boxes;
  QTest::keyClick(form.get(), Qt::Key_F9);
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0], "Floating point division by zero");
  EXPECT_EQ(TableDifference(Global, before), "");
  EXPECT_EQ(Global.StepCount, 0);
  EXPECT_EQ(TimeLabel(*form), "0");
  EXPECT_TRUE(Global.Stopped);  // a single step leaves the window idle
  EXPECT_EQ(Go(*form)->text(), "Go");
}

TEST_F(MotionCommandsTest, HundredStepsASecond) {
  auto form = OpenPair();
  SimState expected = Global;
  Action(*form, "Speed100")->trigger();
  EXPECT_EQ(RunSpeed, 100);
  QElapsedTimer clock;
  double seconds = 0;
  QTimer::singleShot(2000, Qt::PreciseTimer, form.get(), [&] {
    seconds = clock.nsecsElapsed() / 1e9;
    Go(*form)->click();
  });
  clock.start();
  QTest::mouseClick(Go(*form), Qt::LeftButton);
  // The steps due in the time measured (2 s unless the machine held the timer back).
  EXPECT_GE(seconds, 1.99);
  EXPECT_NEAR(Global.StepCount, 100 * seconds, 20);
  // Only the pace changed: the steps are the same steps.
  for (int k = 0; k < Global.StepCount; ++k) RunStep(expected);
  EXPECT_EQ(TableDifference(Global, expected), "");
}

// The fast paced speeds sleep to each step's deadline: the run takes a fraction of the core.
TEST_F(MotionCommandsTest, PacedRunsSleepInsteadOfSpinning) {
  auto form = OpenPair();
  for (const auto& [speed, rate] : {std::pair{"Speed1000", 1000}, {"Speed10000", 10000}}) {
    SCOPED_TRACE(speed);
    Action(*form, speed)->trigger();
    const int before = Global.StepCount;
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    QElapsedTimer clock;
    clock.start();
    // The step runs on one thread while paced (woken workers would burn the cores waiting for
    // each other), and the threads come back once the run ends.
    const int threads = StepThreads();
    SetStepThreads(4);
    int threadsDuring = 0;
    QTimer::singleShot(500, Qt::PreciseTimer, form.get(), [&] {
      threadsDuring = StepThreads();
      Go(*form)->click();
    });
    QTest::mouseClick(Go(*form), Qt::LeftButton);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    EXPECT_EQ(threadsDuring, 1);
    EXPECT_EQ(StepThreads(), 4);
    SetStepThreads(threads);
    const double wall = clock.nsecsElapsed() / 1e9;
    const double cpu = (cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
    // A busy wait takes the whole wall time on the core.
    EXPECT_LT(cpu, 0.6 * wall);
    // And the pace is kept: the steps due, less what a loaded machine holds back.
    EXPECT_GT(Global.StepCount - before, rate * wall / 2);
    EXPECT_LE(Global.StepCount - before, rate * wall + 2);
  }
}

// The counts in the captions read as the user's language writes numbers: a thousands group
// is never a comma where a comma is the decimal separator.
TEST_F(MotionCommandsTest, CaptionCountsUseTheLanguagesGrouping) {
  auto form = OpenPair();
  const QLocale locale;
  for (const auto& [item, count] :
       {std::pair{"Speed1000", 1000}, std::pair{"Speed10000", 10000},
        std::pair{"TrailLength1000", 1000}, std::pair{"TrailLength20000", 20000}}) {
    SCOPED_TRACE(item);
    const QString caption = Action(*form, item)->text().remove('&');  // its mnemonic aside
    qsizetype end = 0;
    while (end < caption.size() &&
           (caption[end].isDigit() || QString(caption[end]) == locale.groupSeparator()))
      ++end;
    const QString number = caption.left(end);
    bool ok = false;
    EXPECT_EQ(locale.toInt(number, &ok), count) << number.toStdString();
    EXPECT_TRUE(ok);
    if (locale.decimalPoint() == QStringLiteral(",")) {
      EXPECT_FALSE(number.contains(','));
    }
  }
  if (locale.language() == QLocale::C) {
    EXPECT_EQ(Action(*form, "Speed1000")->text(), "1,000 &steps a second");
    EXPECT_EQ(Action(*form, "TrailLength20000")->text(), "&20,000 points a taon");
  }
}

// The items a loop makes take a free digit of their number, else the first free first letter of
// a word, else (Follow's taons past 10) the next free letter in brackets after the caption.
TEST_F(MotionCommandsTest, ListItemsTakeTheirKeysFromTheirNumbers) {
  auto form = OpenPair();
  const struct {
    const char* item;
    const char* caption;  // in English, the count's digits as any locale writes them
    char key;
  } cases[] = {
      {"SpeedFull", "&Full", 'F'},
      {"Speed10", "&10 steps a second", '1'},
      {"Speed100", "1&00 steps a second", '0'},
      {"Speed1000", nullptr, 'S'},
      {"Speed10000", nullptr, 'A'},
      {"TrailLength1000", nullptr, '1'},
      {"TrailLength5000", nullptr, '5'},
      {"TrailLength20000", nullptr, '2'},
      {"FollowNone", "&None", 'N'},
      {"FollowTaon1", "Taon &1", '1'},
      {"FollowTaon9", "Taon &9", '9'},
      {"FollowTaon10", "Taon 1&0", '0'},
      {"FollowTaon11", "Taon 11 (&A)", 'A'},
      {"FollowTaon20", "Taon 20 (&J)", 'J'},
      {"FollowMean", "&Mean of the Present Taons", 'M'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const QString text = Action(*form, c.item)->text();
    if (c.caption != nullptr) {
      EXPECT_EQ(text, c.caption);
    }
    EXPECT_EQ(QKeySequence::mnemonic(text), QKeySequence(Qt::ALT | Qt::Key(c.key)));
  }
}

TEST_F(MotionCommandsTest, StopIsImmediateAtEverySpeed) {
  auto form = OpenPair();
  for (const char* speed : {"SpeedFull", "Speed10", "Speed100", "Speed1000", "Speed10000"}) {
    SCOPED_TRACE(speed);
    Action(*form, speed)->trigger();
    EXPECT_TRUE(Action(*form, speed)->isChecked());
    QElapsedTimer sinceStop;
    QTimer::singleShot(250, form.get(), [&] {
      sinceStop.start();
      Go(*form)->click();
    });
    const int before = Global.StepCount;
    QTest::mouseClick(Go(*form), Qt::LeftButton);
    EXPECT_LT(sinceStop.elapsed(), 50);
    EXPECT_TRUE(Global.Stopped);
    EXPECT_GT(Global.StepCount, before);
  }
}

TEST_F(MotionCommandsTest, SavedPictureIsTheCanvas) {
  auto form = OpenPlanet();
  Action(*form, "Trails1")->trigger();
  Action(*form, "ShowNumbersOfPoints")->trigger();
  RunSteps(*form, 300);
  const std::string path = home_.dir().File("orbit");  // the dialog adds ".png"
  SetFileDialogAnswer([&](bool save) {
    EXPECT_TRUE(save);
    return QString::fromStdString(path);
  });
  Action(*form, "SavePicture1")->trigger();
  QImage saved;
  ASSERT_TRUE(saved.load(QString::fromStdString(path + ".png"), "PNG"));
  const QImage canvas = Canvas(*form)->canvas().convertToFormat(QImage::Format_RGB32);
  saved = saved.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(saved.size(), canvas.size());
  int different = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) different += saved.pixel(x, y) != canvas.pixel(x, y);
  EXPECT_EQ(different, 0);
  EXPECT_GT(TrailPixels(*Canvas(*form)), 100);

  // A folder that is not there: the standard error box, and no file.
  const std::string missing = home_.dir().File("no/such/folder/p.png");
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(missing); });
  ModalWatcher boxes;
  Action(*form, "SavePicture1")->trigger();
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0], "Path not found");
  EXPECT_FALSE(FileExists(missing));

  // Cancelled: nothing written, nothing shown.
  SetFileDialogAnswer([](bool) { return QString(); });
  ModalWatcher none;
  Action(*form, "SavePicture1")->trigger();
  EXPECT_TRUE(none.texts().isEmpty());
}

// The save dialog is titled for the picture and suggests the configuration's name and step.
TEST_F(MotionCommandsTest, SavePictureSuggestsANameAndAsksBeforeReplacing) {
  auto form = OpenPlanet();
  RunSteps(*form, 30);
  SetFileDialogAnswer(nullptr);
  QString title, suggested;
  {
    ModalWatcher dialogs([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (dialog == nullptr) return ModalWatcher::CloseBox(modal);
      title = dialog->windowTitle();
      suggested = QFileInfo(dialog->selectedFiles().value(0)).fileName();
      dialog->reject();
    });
    Action(*form, "SavePicture1")->trigger();
  }
  EXPECT_EQ(title, "Save Picture");
  EXPECT_EQ(suggested, QString("planet-step%1.png").arg(Global.StepCount));

  const std::string path = home_.dir().File("kept.png");
  WriteBytes(path, "mine");
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(path); });
  for (const char* answer : {"&No", "&Yes"}) {
    SCOPED_TRACE(answer);
    ModalWatcher boxes([&](QWidget* modal) { ModalWatcher::PressButton(modal, answer); });
    Action(*form, "SavePicture1")->trigger();
    Settle();
    EXPECT_EQ(ReadBytes(path) == "mine", std::string(answer) == "&No");
  }
}

// The suffix names the format; a PNG records the step, the time and the configuration.
TEST_F(MotionCommandsTest, SavePictureWritesTheFormatItsSuffixNames) {
  auto form = OpenPlanet();
  Action(*form, "Trails1")->trigger();
  RunSteps(*form, 40);
  const int step = Global.StepCount;
  auto save = [&](const std::string& name) {
    const std::string path = home_.dir().File(name);
    SetFileDialogAnswer([&](bool) { return QString::fromStdString(path); });
    Action(*form, "SavePicture1")->trigger();
    return path;
  };
  QImage png(QString::fromStdString(save("a.png")));
  ASSERT_FALSE(png.isNull());
  EXPECT_EQ(png.text("Step"), QString::number(step));
  EXPECT_EQ(png.text("Time").toDouble(), static_cast<double>(step * Global.DT));
  EXPECT_TRUE(png.text("Title").endsWith("planet.dao"));
  for (const char* name : {"b.jpg", "c.JPEG"}) {
    const std::string bytes = ReadBytes(save(name));
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF") << name;
    QImage jpeg;
    EXPECT_TRUE(jpeg.loadFromData(QByteArray::fromStdString(bytes), "JPEG"));
    EXPECT_EQ(jpeg.size(), png.size());
  }
  const std::string svg = ReadBytes(save("d.svg"));
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<g id=\"taon-1\""), std::string::npos);
  EXPECT_NE(svg.find("<polyline"), std::string::npos);
  EXPECT_NE(svg.find(" steps</title>"), std::string::npos);
  ModalWatcher boxes;
  const std::string bmp = save("e.bmp");
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_TRUE(boxes.texts()[0].contains("PNG, JPEG or SVG"));
  EXPECT_FALSE(FileExists(bmp));
}

// The viewing choices come back in the next session; the reset item brings the defaults back.
TEST_F(MotionCommandsTest, ViewingSettingsAreRememberedAndReset) {
  const char* chosen[] = {"Speed1000", "TrailLength1000", "FollowTaon2"};
  {
    auto form = OpenPair();
    for (const char* name : chosen) Action(*form, name)->trigger();
    for (const char* name : {"Trails1", "VelocityArrows1", "ShowNumbersOfPoints"})
      Action(*form, name)->trigger();
  }
  auto again = OpenPair();
  for (const char* name : {"Speed1000", "TrailLength1000", "FollowTaon2", "Trails1",
                           "VelocityArrows1", "ShowNumbersOfPoints"})
    EXPECT_TRUE(Action(*again, name)->isChecked()) << name;
  EXPECT_EQ(RunSpeed, 1000);
  EXPECT_EQ(Trails.Length(), 1000);
  EXPECT_TRUE(Trails.On);
  EXPECT_TRUE(View.ShowNumbers);
  EXPECT_TRUE(View.Arrows);
  EXPECT_EQ(View.Follow, 2);
  EXPECT_EQ(Trails.Follow, 2);

  Action(*again, "ResetViewSettings1")->trigger();
  auto check = [&](TMainForm& form) {
    for (const char* name : {"SpeedFull", "TrailLength5000", "FollowNone"})
      EXPECT_TRUE(Action(form, name)->isChecked()) << name;
    for (const char* name : {"Trails1", "VelocityArrows1", "ShowNumbersOfPoints"})
      EXPECT_FALSE(Action(form, name)->isChecked()) << name;
    EXPECT_EQ(RunSpeed, 0);
    EXPECT_FALSE(Trails.On);
    EXPECT_FALSE(View.ShowNumbers || View.Arrows);
    EXPECT_EQ(View.Follow, FollowNone);
  };
  check(*again);
  auto third = OpenPair();
  check(*third);
}

// The settings file by the write rule, as a configuration file is kept: a link, a hard link and
// the mode stay; a FIFO, a device, a link loop, a file too large or one the user may not read is
// neither opened nor replaced, and the window starts all the same, with its defaults; what cannot
// be read or kept is said once on standard error, however often the window starts. Run as root
// here and as nobody by WriteRuleAsAnOrdinaryUser.
TEST_F(MotionCommandsTest, SettingsFileKeepsWhatTheWriteRuleKeeps) {
  const bool root = ::geteuid() == 0;
  const std::string original = "[other]\nkeep=me\n\n[view]\nrunSpeed=1000\ntrails=true\n";
  const std::string afterRead = "[other]\nkeep=me\n\n[view]\nrunSpeed=100\ntrails=false\n";
  const std::string afterNone = "[view]\nrunSpeed=100\ntrails=true\n";
  const std::string unread = ": the viewing settings are neither read nor kept";
  const std::string unkept = ": the viewing settings chosen are not kept";
  const std::string denied = std::string("File access denied (") + std::strerror(EACCES) + ")";
  struct Expect {
    bool read, kept;
    std::string said;  // the one line on standard error after the file's name, "" for none
  };
  struct Row {
    const char* name;
    // Makes the file at conf (its folder there, or not, as the row needs); false when it
    // cannot be made here.
    std::function<bool(const std::string& conf)> make;
    Expect asRoot, asUser;
    // What must hold of the file afterwards, besides its text.
    std::function<void(const std::string& conf)> check = {};
    std::string written = {};  // where the text goes ("" for conf itself)
    bool stream = false;       // a FIFO: the watchdog frees a reader the window must not be
  };
  const auto plain = [&](mode_t mode) {
    return [&, mode](const std::string& conf) {
      WriteBytes(conf, original);
      return ::chmod(conf.c_str(), mode) == 0;
    };
  };
  const auto modeIs = [](mode_t mode) {
    return [mode](const std::string& conf) {
      struct stat st {};
      ASSERT_EQ(::stat(conf.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode);
    };
  };
  const auto isLink = [](const std::string& conf) {
    struct stat st {};
    ASSERT_EQ(::lstat(conf.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  };
  ino_t inode = 0;
  std::vector<Row> rows = {
      {"regular file", plain(0640), {true, true, ""}, {true, true, ""}, modeIs(0640)},
      {"file with a second hard link",
       [&](const std::string& conf) {
         WriteBytes(conf, original);
         struct stat st {};
         ::stat(conf.c_str(), &st);
         inode = st.st_ino;
         return ::link(conf.c_str(), (conf + ".other").c_str()) == 0;
       },
       {true, true, ""},
       {true, true, ""},
       [&](const std::string& conf) {
         struct stat st {};
         ASSERT_EQ(::stat(conf.c_str(), &st), 0);
         EXPECT_EQ(st.st_ino, inode);
         EXPECT_EQ(st.st_nlink, 2u);
         EXPECT_EQ(ReadBytes(conf + ".other"), ReadBytes(conf));
       }},
      {"link to a regular file",
       [&](const std::string& conf) {
         WriteBytes(conf + ".real", original);
         return ::symlink("taons.conf.real", conf.c_str()) == 0;
       },
       {true, true, ""},
       {true, true, ""},
       isLink,
       ".real"},
      {"dangling link",
       [](const std::string& conf) { return ::symlink("taons.conf.made", conf.c_str()) == 0; },
       {false, true, ""},
       {false, true, ""},
       isLink,
       ".made"},
      {"no configuration folder yet",
       [](const std::string& conf) {
         std::filesystem::remove_all(conf.substr(0, conf.rfind("/taons/")));
         return true;
       },
       {false, true, ""},
       {false, true, ""},
       modeIs(0644 & ~0022)},
      {"link to a device node",
       [](const std::string& conf) {
         return ::mknod((conf + ".null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0 &&
                ::symlink("taons.conf.null", conf.c_str()) == 0;
       },
       {false, false, "File access denied (not a regular file)" + unread},
       {false, false, "File access denied (not a regular file)" + unread},
       [](const std::string& conf) {
         struct stat st {};
         ASSERT_EQ(::stat(conf.c_str(), &st), 0);
         EXPECT_TRUE(S_ISCHR(st.st_mode));
         ASSERT_EQ(::lstat(conf.c_str(), &st), 0);
         EXPECT_TRUE(S_ISLNK(st.st_mode));
       }},
      {"FIFO",
       [](const std::string& conf) { return ::mkfifo(conf.c_str(), 0666) == 0; },
       {false, false, "File access denied (not a regular file)" + unread},
       {false, false, "File access denied (not a regular file)" + unread},
       [](const std::string& conf) {
         struct stat st {};
         ASSERT_EQ(::lstat(conf.c_str(), &st), 0);
         EXPECT_TRUE(S_ISFIFO(st.st_mode));
       },
       "",
       true},
      {"link loop",
       [](const std::string& conf) {
         return ::symlink("taons.conf.loop", conf.c_str()) == 0 &&
                ::symlink("taons.conf", (conf + ".loop").c_str()) == 0;
       },
       {false, false, std::string("Path not found (") + std::strerror(ELOOP) + ")" + unread},
       {false, false, std::string("Path not found (") + std::strerror(ELOOP) + ")" + unread},
       isLink},
      {"read-only file (0444)",
       plain(0444),
       {true, true, ""},
       {true, false, denied + unkept},
       modeIs(0444)},
      {"file without rights (0000)",
       plain(0000),
       {true, true, ""},
       {false, false, denied + unread},
       modeIs(0000)},
      {"file larger than a settings file",
       [&](const std::string& conf) {
         WriteBytes(conf, original + std::string(70000, '#') + "\n");
         return true;
       },
       {false, false, "larger than 65536 bytes, not a settings file" + unread},
       {false, false, "larger than 65536 bytes, not a settings file" + unread}},
  };
  const mode_t mask = ::umask(022);
  int k = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A configuration folder of the row's own: what is said once is said once for each file.
    const std::string config = home_.dir().File("config" + std::to_string(++k));
    const std::string conf = config + "/taons/taons.conf";
    std::filesystem::create_directories(config + "/taons");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (!row.make(conf)) {
      std::printf("skipped: a settings file that is a %s cannot be made here (%s)\n", row.name,
                  std::strerror(errno));
      continue;
    }
    const Expect& expect = root ? row.asRoot : row.asUser;
    const std::string written = row.written.empty() ? conf : conf + row.written;
    const std::string before = row.stream ? "" : ReadBytes(written);
    std::atomic<bool> done{false}, blocked{false};
    std::thread watchdog([&] {
      if (!row.stream) return;
      // An open of a FIFO that nothing writes never returns: only a hang outlasts the deadline,
      // however slow the machine.
      if (WaitUntil([&] { return done.load(); }, 60000)) return;
      blocked = true;  // the window waits in an open of the FIFO: a writer lets it go
      const int fd = ::open(conf.c_str(), O_WRONLY);
      if (fd >= 0) ::close(fd);
    });
    const std::string errors = home_.dir().File("stderr" + std::to_string(k));
    {
      StderrCapture capture(errors);
      for (int start = 0; start < 2; ++start) {
        auto form = OpenPair();  // never a box: the guard fails the test on one
        if (start == 0) {
          EXPECT_EQ(Action(*form, "Speed1000")->isChecked(), expect.read);
          EXPECT_EQ(Trails.On, expect.read);
          Action(*form, "Speed10")->trigger();
          Action(*form, "Trails1")->trigger();
        } else {
          EXPECT_EQ(Action(*form, "Speed10")->isChecked(), expect.kept);
          Action(*form, "Speed100")->trigger();
        }
      }
    }
    done = true;
    watchdog.join();
    EXPECT_FALSE(blocked) << "the window opened the FIFO and waited in the open";
    std::vector<std::string> said;
    std::ifstream lines(errors);
    for (std::string line; std::getline(lines, line);)
      if (line.find(conf) != std::string::npos) said.push_back(line);
    if (expect.said.empty()) {
      EXPECT_TRUE(said.empty()) << said.front();
    } else {
      EXPECT_EQ(said, std::vector<std::string>{"taons: " + conf + ": " + expect.said});
    }
    if (!row.stream && (expect.kept || FileExists(written))) {
      if (root || ::access(written.c_str(), R_OK) == 0) {
        EXPECT_EQ(ReadBytes(written), expect.kept ? (expect.read ? afterRead : afterNone) : before);
      }
    }
    if (row.check) row.check(conf);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ::umask(mask);
}

// The settings table and Record Movie's failures as the ordinary user nobody (a copy of this
// program, in a folder nobody may use): a read-only settings file is kept and says so, one
// without rights is neither read nor kept, a folder nobody may write refuses a movie.
TEST_F(MotionCommandsTest, WriteRuleAsAnOrdinaryUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "already an ordinary user: the table ran as one";
  namespace fs = std::filesystem;
  std::string open = (fs::temp_directory_path() / "taons-nobody-XXXXXX").string();
  ASSERT_NE(::mkdtemp(open.data()), nullptr);
  ::chmod(open.c_str(), 0777);
  const std::string self = open + "/motion_tests";
  fs::copy_file(fs::read_symlink("/proc/self/exe"), self);
  ::chmod(self.c_str(), 0755);
  const std::string command = "TMPDIR='" + open +
                              "' setpriv --reuid=nobody --regid=nogroup --clear-groups '" + self +
                              "' --gtest_filter=MotionCommandsTest.SettingsFileKeeps*:"
                              "MotionCommandsTest.RecordMovieFailures* 2>&1";
  std::string output;
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) output.append(buffer, n);
  const int status = ::pclose(p);
  fs::remove_all(open);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 126 || code == 127)
    GTEST_SKIP() << "nobody cannot run the tests from here: " << output;
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 2 tests."), std::string::npos) << output;
}

// The followed taon stays at the view's centre pixel for the whole run; its trail is one point
// and the other's is the path seen from it.
TEST_F(MotionCommandsTest, FollowedTaonStaysAtTheCentre) {
  auto form = OpenPair();
  Action(*form, "Trails1")->trigger();
  for (const char* follow : {"FollowTaon1", "FollowMean"}) {
    SCOPED_TRACE(follow);
    Action(*form, follow)->trigger();
    const QPoint centre(View.CentreX, View.CentreY);
    for (int k = 0; k < 150; ++k) {
      Action(*form, "Step1")->trigger();
      if (std::string(follow) == "FollowTaon1") {
        ASSERT_EQ(QPoint(View.ScreenX[1], View.ScreenY[1]), centre) << k;
        ASSERT_EQ(Canvas(*form)->PixelAt(centre.x(), centre.y()).rgb(), TaonGreen) << k;
      } else {
        Point3 mean{};
        ASSERT_TRUE(FollowedPoint(Global, FollowMean, mean));
        ASSERT_EQ(View.Origin.x, mean.x);
        ASSERT_EQ(View.Origin.z, mean.z);
      }
    }
    if (std::string(follow) == "FollowTaon1") {
      EXPECT_LE(CountPixels(Canvas(*form)->canvas(), TrailColour(1)), 1);
      EXPECT_GT(CountPixels(Canvas(*form)->canvas(), TrailColour(2)), 20);
    }
  }
  // Turning the view away and back redraws the same trails.
  const QImage before = Canvas(*form)->canvas().copy();
  Control<QToolButton>(form, "DaoTeta")->click();
  Control<QToolButton>(form, "DaoTeta1")->click();
  Settle();
  EXPECT_EQ(Canvas(*form)->canvas(), before);
}

// One arrow per taon in its trail's colour, the longest a fifth of the view's height at any
// zoom; taon 1's arrow is not the taons' green, so the taons on it still show.
TEST_F(MotionCommandsTest, VelocityArrowsInViewPixels) {
  auto form = OpenPair();
  const QRgb second = TrailColour(2);
  EXPECT_NE(TrailColour(1), TaonGreen);
  EXPECT_EQ(CountPixels(Canvas(*form)->canvas(), second), 0);
  Action(*form, "VelocityArrows1")->trigger();
  const int shaft = static_cast<int>(200 * ArrowShare);
  const int drawn = CountPixels(Canvas(*form)->canvas(), second);
  EXPECT_GE(drawn, shaft);
  EXPECT_LE(drawn, shaft + 12);  // and its head
  // Taon 2 moves along -z: its arrow goes up the view from the taon.
  EXPECT_EQ(Canvas(*form)->PixelAt(View.ScreenX[2], View.ScreenY[2] - shaft / 2).rgb(), second);
  View.Scale *= 4;
  form->RedrawView();
  EXPECT_NEAR(CountPixels(Canvas(*form)->canvas(), second), drawn, 2);
  Action(*form, "VelocityArrows1")->trigger();
  EXPECT_EQ(CountPixels(Canvas(*form)->canvas(), second), 0);
}

// The window's recording: ceil(N/K)+1 frames, the last the view's own picture, and the same
// frames as taons-cli movie makes of the same run.
TEST_F(MotionCommandsTest, RecordMovieGivesTheViewsFramesAndTheCommandLines) {
  auto form = OpenPlanet();
  Global.DT = 0.001L;  // the file's step, which start-up replaces and taons-cli keeps
  Action(*form, "Trails1")->trigger();
  Action(*form, "VelocityArrows1")->trigger();
  const std::string out = home_.dir().File("orbit.gif");
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(out); });
  ModalWatcher dialogs([&](QWidget* modal) {
    if (modal->objectName() != "MovieDialog") return ModalWatcher::CloseBox(modal);
    Control<QSpinBox>(modal, "MovieSteps")->setValue(600);
    Control<QSpinBox>(modal, "MovieEvery")->setValue(60);
    static_cast<QDialog*>(modal)->accept();
  });
  Action(*form, "RecordMovie1")->trigger();
  EXPECT_EQ(Global.StepCount, 600);
  auto decode = [&](const std::string& movie) {
    const std::string raw = home_.dir().File("frames.rgb");
    EXPECT_EQ(std::system(
                  ("ffmpeg -v error -y -i '" + movie + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'")
                      .c_str()),
              0);
    const std::string bytes = ReadBytes(raw);
    std::vector<std::string> frames;
    for (std::size_t at = 0; at + 596 * 200 * 3 <= bytes.size(); at += 596 * 200 * 3)
      frames.push_back(bytes.substr(at, 596 * 200 * 3));
    return frames;
  };
  const auto frames = decode(out);
  ASSERT_EQ(frames.size(), 11u);
  const QImage canvas = Canvas(*form)->canvas().convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(canvas.size(), QSize(596, 200));
  int different = 0;
  for (int y = 0; y < 200; ++y)
    different +=
        std::memcmp(canvas.constScanLine(y), frames.back().data() + y * 596 * 3, 596 * 3) != 0;
  EXPECT_EQ(different, 0);
  EXPECT_GT(TrailPixels(*Canvas(*form)), 50);

  const std::string cli = home_.dir().File("cli.gif");
  const std::string command = std::string(TAONS_CLI) + " movie '" + home_.dir().File("planet.dao") +
                              "' --steps 600 --every 60 --trails --arrows --out '" + cli +
                              "' --shift-x " + std::to_string(View.CentreX - 298) + " --shift-y " +
                              std::to_string(View.CentreY - 100);
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto fromCli = decode(cli);
  ASSERT_EQ(fromCli.size(), frames.size());
  for (std::size_t k = 0; k < frames.size(); ++k) EXPECT_TRUE(fromCli[k] == frames[k]) << k;
}

// Where the cluster's trails cross, the last frame of a recording is still the window's own
// picture of that step, pixel for pixel: both draw the trails in the order of their steps.
TEST_F(MotionCommandsTest, RecordedFramesWhereTrailsCrossAreTheWindowsPicture) {
  const std::string path = home_.dir().File("cluster.dao");
  WriteBytes(path, ReadBytes(std::string(TAONS_SOURCE_DIR) + "/examples/cluster.dao"));
  WriteBytes(home_.StartFile(), path);
  auto form = Open();
  Action(*form, "Trails1")->trigger();
  const std::string out = home_.dir().File("cluster.gif");
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(out); });
  ModalWatcher dialogs([&](QWidget* modal) {
    if (modal->objectName() != "MovieDialog") return ModalWatcher::CloseBox(modal);
    Control<QSpinBox>(modal, "MovieSteps")->setValue(1500);
    Control<QSpinBox>(modal, "MovieEvery")->setValue(500);
    static_cast<QDialog*>(modal)->accept();
  });
  Action(*form, "RecordMovie1")->trigger();
  ASSERT_EQ(Global.StepCount, 1500);
  const std::string raw = home_.dir().File("frames.rgb");
  ASSERT_EQ(
      std::system(
          ("ffmpeg -v error -y -i '" + out + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'").c_str()),
      0);
  const std::string bytes = ReadBytes(raw);
  const std::size_t frame = 596 * 200 * 3;
  ASSERT_EQ(bytes.size(), 4 * frame);
  const QImage canvas = Canvas(*form)->canvas().convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(canvas.size(), QSize(596, 200));
  int different = 0, lit = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 596; ++x) {
      const char* pixel = bytes.data() + 3 * frame + (static_cast<std::size_t>(y) * 596 + x) * 3;
      different += std::memcmp(canvas.constScanLine(y) + x * 3, pixel, 3) != 0;
      lit += pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0;
    }
  EXPECT_GT(lit, 500);
  EXPECT_EQ(different, 0);
  // The run has crossings the order decides: drawn taon by taon its trails come out otherwise.
  ViewState v = View;
  BuildViewMatrix(v);
  QImage byTaon(Canvas(*form)->canvas().size(), QImage::Format_RGB32);
  byTaon.fill(Qt::black);
  TrailPen pen;
  for (int i = 1; i <= MaxTaons; ++i) {
    const TrailStore::Trail& t = Trails.Of(i);
    if (t.recorded == 0) continue;
    for (const Point3& p : t.points)
      PenTo(v, 596, 200, pen, i, p, [&](int x, int y) { byTaon.setPixel(x, y, TrailColour(i)); });
  }
  int crossings = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 596; ++x) {
      const QRgb c = Canvas(*form)->PixelAt(x, y).rgb();
      crossings += IsTrailColour(c) && IsTrailColour(byTaon.pixel(x, y)) && byTaon.pixel(x, y) != c;
    }
  EXPECT_GT(crossings, 10);
}

// Cancel leaves the run as it was before the recording: its step, its taons, its trails and the
// time label; while it records, the time label shows the step it has reached.
TEST_F(MotionCommandsTest, CancelledRecordingLeavesTheRunAsItWas) {
  auto form = OpenPlanet();
  Action(*form, "Trails1")->trigger();
  RunSteps(*form, 300);
  ASSERT_TRUE(WaitFor([] { return Global.Stopped; }));
  Settle();
  const SimState before = Global;
  const long long recorded = Trails.Of(1).recorded;
  const QImage picture = Canvas(*form)->canvas();
  const QString label = TimeLabel(*form);
  ASSERT_EQ(label, QString::number(before.StepCount));
  const std::string out = home_.dir().File("cancelled.gif");
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(out); });
  QString shown;
  ModalWatcher dialogs([&](QWidget* modal) {
    if (modal->objectName() == "MovieProgress") {
      shown = TimeLabel(*form);  // the step reached, at a progress update
      static_cast<QProgressDialog*>(modal)->cancel();
      return;
    }
    if (modal->objectName() != "MovieDialog") return ModalWatcher::CloseBox(modal);
    Control<QSpinBox>(modal, "MovieSteps")->setValue(100000000);
    Control<QSpinBox>(modal, "MovieEvery")->setValue(1);
    static_cast<QDialog*>(modal)->accept();
  });
  Action(*form, "RecordMovie1")->trigger();
  ASSERT_FALSE(shown.isEmpty()) << "the recording ended before it was cancelled";
  EXPECT_GT(shown.toLongLong(), before.StepCount);
  EXPECT_EQ(Global.StepCount, before.StepCount);
  for (int i = 1; i <= MaxTaons; ++i) {
    EXPECT_EQ(std::memcmp(&Global.X[i], &before.X[i], 10), 0) << i;
    EXPECT_EQ(std::memcmp(&Global.UzNext[i], &before.UzNext[i], 10), 0) << i;
  }
  EXPECT_EQ(Trails.Of(1).recorded, recorded);
  EXPECT_EQ(TimeLabel(*form), label);
  Settle();
  EXPECT_EQ(Canvas(*form)->canvas(), picture);
  EXPECT_FALSE(FileExists(out));
  // The run goes on from there as if never recorded.
  RunSteps(*form, 10);
  ASSERT_TRUE(WaitFor([] { return Global.Stopped; }));
  EXPECT_EQ(Trails.Of(1).recorded, recorded + Global.StepCount - before.StepCount);
}

// The child of the next test: records a movie far longer than it will live, or, asked to,
// leaves the program with exit() while it records. Run only by it.
TEST_F(MotionCommandsTest, DISABLED_RecordsUntilKilled) {
  const char* out = std::getenv("TAONS_RECORDING_OUT");
  const char* started = std::getenv("TAONS_RECORDING_STARTED");
  const char* leave = std::getenv("TAONS_RECORDING_EXIT");
  ASSERT_TRUE(out != nullptr && started != nullptr);
  auto form = OpenPlanet();
  Action(*form, "Trails1")->trigger();
  SetFileDialogAnswer([&](bool) { return QString::fromUtf8(out); });
  ModalWatcher dialogs([&](QWidget* modal) {
    // The progress box stays up, unless the program is to leave from inside the recording.
    if (modal->objectName() == "MovieProgress" && leave != nullptr &&
        FileExists(std::string(started) + ".leave"))
      std::exit(0);
    if (modal->objectName() != "MovieDialog") return;
    Control<QSpinBox>(modal, "MovieSteps")->setValue(100000000);
    Control<QSpinBox>(modal, "MovieEvery")->setValue(1);
    WriteBytes(started, "recording");
    static_cast<QDialog*>(modal)->accept();
  });
  Action(*form, "RecordMovie1")->trigger();
  ADD_FAILURE() << "the recording ended before it was killed";
}

// A window's recording killed midway, or left by exit(), takes its ffmpeg with it at once and
// leaves nothing at its name and nothing beside it.
TEST_F(MotionCommandsTest, KilledRecordingLeavesNoFile) {
  for (const bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "the program exits" : "the program is killed");
    const std::string folder = home_.dir().File(leave ? "left" : "movies");
    std::filesystem::create_directory(folder);
    const std::string out = folder + "/orbit.webm", started = home_.dir().File("started");
    std::filesystem::remove(started);
    const pid_t child = fork();
    if (child == 0) {
      setenv("TAONS_RECORDING_OUT", out.c_str(), 1);
      setenv("TAONS_RECORDING_STARTED", started.c_str(), 1);
      if (leave) setenv("TAONS_RECORDING_EXIT", "1", 1);
      execl("/proc/self/exe", "recording", "--gtest_also_run_disabled_tests",
            "--gtest_filter=MotionCommandsTest.DISABLED_RecordsUntilKilled",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(child, 0);
    EXPECT_TRUE(WaitUntil([&] { return FileExists(started); }, 30000))
        << "the child never started recording";
    pid_t maker = 0;
    EXPECT_TRUE(WaitUntil([&] {
      const std::vector<pid_t> makers = ChildrenOf(child);
      maker = makers.empty() ? 0 : makers.front();
      return maker > 0;
    })) << "no ffmpeg started";
    // Frames on their way to ffmpeg.
    EXPECT_TRUE(WaitUntil([&] { return BytesRead(maker) > 3 * 596 * 200 * 3; }));
    if (leave)
      WriteBytes(started + ".leave", "now");
    else
      kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (leave) {
      EXPECT_TRUE(WIFEXITED(status)) << "the program did not leave by exit()";
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
          << "the recording ended early";
    }
    if (maker > 0) {
      EXPECT_TRUE(WaitUntil([&] { return Ended(maker); }, 3000)) << "ffmpeg outlived the window";
      if (!Ended(maker)) kill(maker, SIGKILL);
    }
    EXPECT_FALSE(FileExists(out));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
}

// Without ffmpeg the window says so before it asks for steps or a name.
TEST_F(MotionCommandsTest, RecordMovieSaysFfmpegIsMissingBeforeAsking) {
  auto form = OpenPair();
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", home_.dir().File("nothing").c_str(), 1);
  bool asked = false;
  SetFileDialogAnswer([&](bool) {
    asked = true;
    return QString();
  });
  {
    ModalWatcher boxes([&](QWidget* modal) {
      if (modal->objectName() == "MovieDialog") asked = true;
      ModalWatcher::CloseBox(modal);
    });
    Action(*form, "RecordMovie1")->trigger();
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(boxes.texts()[0],
              "Movies are made by ffmpeg, which was not found on PATH: install the package ffmpeg");
  }
  EXPECT_FALSE(asked);
  EXPECT_EQ(Global.StepCount, 0);
}

// Record Movie refuses what Save Picture and Save Run refuse (a FIFO, a device, a socket, a
// folder the user may not write) without ever opening it, and every failure of the movie is one
// box naming the movie and the cause: no file, nothing beside it, no ffmpeg left.
TEST_F(MotionCommandsTest, RecordMovieFailuresAreErrorBoxesNamingTheMovie) {
  const bool root = ::geteuid() == 0;
  auto form = OpenPair();
  const std::string folder = home_.dir().File("movies");
  std::filesystem::create_directory(folder);
  const auto standIn = [&](const std::string& name, const std::string& script) {
    const std::string bin = home_.dir().File(name);
    std::filesystem::create_directory(bin);
    WriteBytes(bin + "/ffmpeg", "#!/bin/sh\n" + script + "\n");
    ::chmod((bin + "/ffmpeg").c_str(), 0755);
    return bin + ":" + (std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin");
  };
  const std::string talking = standIn(
      "talking",
      "cat >/dev/null\necho '[webm @ 0x55d0c8a0] Encoder gave up: Invalid argument' >&2\nexit 1");
  const std::string silent = standIn("silent", "cat >/dev/null\nexit 0");
  const std::string denied = std::string("File access denied: ");
  struct Row {
    const char* name;
    std::string target;
    std::function<bool()> make;  // false: the row cannot be made here
    std::string text;            // the one box
    std::string path = {};       // PATH for the recording ("" as it is)
    std::function<std::unique_ptr<SaveFault>()> fault = {};
    bool stream = false;  // a FIFO that nothing reads
  };
  const std::string fifo = folder + "/pipe.webm", linked = folder + "/link.webm";
  const std::string device = folder + "/null.webm", socket = folder + "/socket.gif";
  const std::string odd = folder + "/two\nlines\x1b[31m/m.gif";
  const std::string shut = home_.dir().File("shut");
  std::vector<Row> rows = {
      {"a FIFO nothing reads",
       fifo,
       [&] { return ::mkfifo(fifo.c_str(), 0666) == 0; },
       denied + fifo,
       "",
       {},
       true},
      {"a link to a FIFO",
       linked,
       [&] {
         return ::mkfifo((folder + "/pipe2").c_str(), 0666) == 0 &&
                ::symlink("pipe2", linked.c_str()) == 0;
       },
       denied + linked,
       "",
       {},
       true},
      {"a device node", device,
       [&] { return ::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0; },
       denied + device},
      {"a socket", socket, [&] { return MakeSocket(socket); }, denied + socket},
      {"a folder that is not there, named with a newline and an escape", odd, [] { return true; },
       "Path not found: " + folder + "/two\\nlines\\x1B[31m/m.gif"},
      {"a new file in a folder the user may not write", shut + "/m.gif",
       [&] { return !root && ::mkdir(shut.c_str(), 0555) == 0; }, denied + shut + "/m.gif"},
      {"ffmpeg says why it fails", folder + "/a.webm", [] { return true; },
       "ffmpeg could not make the movie " + folder +
           "/a.webm: [webm] Encoder gave up: Invalid argument",
       talking},
      {"ffmpeg makes nothing and says all is well", folder + "/b.webm", [] { return true; },
       "ffmpeg made 0 of the 6 frames of the movie " + folder + "/b.webm: it is not kept", silent},
      {"no room for the movie's temporary file", folder + "/c.gif", [] { return true; },
       "Disk full: " + folder + "/c.gif", "",
       [] { return std::make_unique<SaveFault>(SaveFault::Call::MakeTemp, ENOSPC); }},
      {"the movie cannot take its name", folder + "/d.gif", [] { return true; },
       "I/O error 5: " + folder + "/d.gif", "",
       [] { return std::make_unique<SaveFault>(SaveFault::Call::Rename, EIO); }},
  };
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.make()) {
      std::printf("skipped: %s cannot be made here (%s)\n", row.name,
                  root ? "root" : std::strerror(errno));
      continue;
    }
    const auto before =
        std::filesystem::exists(folder) ? FolderEntries(folder) : std::vector<std::string>{};
    // Should the window open a FIFO that nothing reads, this reader frees it after a while and
    // the row fails instead of hanging.
    std::atomic<bool> done{false}, blocked{false};
    std::thread watchdog([&] {
      if (!row.stream) return;
      // As above: only a window that waits in the open for ever outlasts the deadline.
      if (WaitUntil([&] { return done.load(); }, 60000)) return;
      blocked = true;
      const int fd = ::open(row.target.c_str(), O_RDONLY | O_NONBLOCK);
      char buffer[65536];
      while (!done)
        if (fd < 0 || ::read(fd, buffer, sizeof buffer) <= 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (fd >= 0) ::close(fd);
    });
    if (!row.path.empty()) ::setenv("PATH", row.path.c_str(), 1);
    SetFileDialogAnswer([&](bool) { return QString::fromUtf8(row.target.c_str()); });
    const int steps = Global.StepCount;
    std::unique_ptr<SaveFault> fault = row.fault ? row.fault() : nullptr;
    {
      // An existing name is replaced (Yes), as the user would answer.
      QStringList errors;
      ModalWatcher boxes([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
          if (box->text().endsWith("Do you want to replace it?"))
            return ModalWatcher::PressButton(box, "&Yes");
          errors << box->text();
        }
        if (modal->objectName() != "MovieDialog") return ModalWatcher::CloseBox(modal);
        Control<QSpinBox>(modal, "MovieSteps")->setValue(5);
        Control<QSpinBox>(modal, "MovieEvery")->setValue(1);
        static_cast<QDialog*>(modal)->accept();
      });
      Action(*form, "RecordMovie1")->trigger();
      fault.reset();
      done = true;
      watchdog.join();
      ::setenv("PATH", path.c_str(), 1);
      ASSERT_EQ(errors.size(), 1);
      EXPECT_EQ(errors[0].toStdString(), row.text);
    }
    EXPECT_FALSE(blocked) << "the window opened the FIFO and waited in the open";
    EXPECT_LE(Global.StepCount, steps + 5);
    EXPECT_TRUE(ChildrenOf(::getpid()).empty()) << "an ffmpeg is left";
    if (std::filesystem::exists(folder)) {
      EXPECT_EQ(FolderEntries(folder), before);  // no movie, nothing beside it
    }
    struct stat st {};
    if (row.stream) {
      ASSERT_EQ(::stat(row.target.c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
  }
  ::chmod(shut.c_str(), 0755);
}

// Where the system gives no unnamed files, ffmpeg writes under a short hidden name beside the
// target: success renames it over the target, a failure removes it.
TEST_F(MotionCommandsTest, RecordMovieWhereFilesCannotBeUnnamed) {
  auto form = OpenPair();
  const std::string folder = home_.dir().File("movies");
  std::filesystem::create_directory(folder);
  const std::string bin = home_.dir().File("talking");
  std::filesystem::create_directory(bin);
  WriteBytes(bin + "/ffmpeg", "#!/bin/sh\ncat >/dev/null\necho 'Encoder gave up' >&2\nexit 1\n");
  ::chmod((bin + "/ffmpeg").c_str(), 0755);
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  const SaveSystemCalls saved = SaveCalls;
  SaveCalls.maketemp = MakeNamedTemporary;
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "ffmpeg fails" : "ffmpeg makes the movie");
    const std::string out = folder + (fails ? "/b.webm" : "/a.gif");
    if (fails) ::setenv("PATH", (bin + ":" + path).c_str(), 1);
    SetFileDialogAnswer([&](bool) { return QString::fromStdString(out); });
    ModalWatcher boxes([&](QWidget* modal) {
      if (modal->objectName() != "MovieDialog") return ModalWatcher::CloseBox(modal);
      Control<QSpinBox>(modal, "MovieSteps")->setValue(4);
      Control<QSpinBox>(modal, "MovieEvery")->setValue(2);
      static_cast<QDialog*>(modal)->accept();
    });
    Action(*form, "RecordMovie1")->trigger();
    ::setenv("PATH", path.c_str(), 1);
    if (fails) {
      EXPECT_EQ(boxes.texts(),
                QStringList{QString::fromStdString("ffmpeg could not make the movie " + out +
                                                   ": Encoder gave up")});
    } else {
      EXPECT_TRUE(boxes.texts().isEmpty());
      EXPECT_EQ(ReadBytes(out).rfind("GIF89a", 0), 0u);
    }
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"a.gif"});
  }
  SaveCalls = saved;
}

// A full disk under the movie (a small tmpfs, where the test may mount): the box names the
// movie and says the disk is full; nothing is left.
TEST_F(MotionCommandsTest, RecordMovieOnAFullDiskSaysSo) {
  auto form = OpenPlanet();
  Action(*form, "Trails1")->trigger();
  const std::string disk = home_.dir().File("disk");
  std::filesystem::create_directory(disk);
  TmpfsMount mount(disk, "size=48k");
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount here; the fault seam's rows cover this";
  for (const char* name : {"filling.webm", "filling.gif", "full.mp4"}) {
    SCOPED_TRACE(name);
    if (std::string(name) == "full.mp4") {
      ASSERT_GT(FillUp(disk), 0);
    }
    const std::string out = disk + "/" + name;
    SetFileDialogAnswer([&](bool) { return QString::fromStdString(out); });
    ModalWatcher boxes([&](QWidget* modal) {
      if (modal->objectName() != "MovieDialog") return ModalWatcher::CloseBox(modal);
      Control<QSpinBox>(modal, "MovieSteps")->setValue(3000);
      Control<QSpinBox>(modal, "MovieEvery")->setValue(1);
      static_cast<QDialog*>(modal)->accept();
    });
    Action(*form, "RecordMovie1")->trigger();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(boxes.texts()[0].toStdString(), "Disk full: " + out);
    EXPECT_FALSE(FileExists(out));
    const std::vector<std::string> left = FolderEntries(disk);
    EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"filler"});
    EXPECT_TRUE(ChildrenOf(::getpid()).empty()) << "an ffmpeg is left";
  }
}

// A view of odd sides: the dialog says what an MP4 makes of it, and the MP4 is that size.
TEST_F(MotionCommandsTest, RecordMovieOfAnOddViewSaysWhatItMakes) {
  auto form = OpenPlanet();
  form->resize(form->width() + 1, form->height() + 1);
  EXPECT_TRUE(WaitFor([&] { return Canvas(*form)->width() % 2 == 1; }));
  const int w = Canvas(*form)->width(), h = Canvas(*form)->height();
  if (w % 2 == 0) GTEST_SKIP() << "the view keeps an even width here";
  const std::string out = home_.dir().File("odd.mp4");
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(out); });
  QString note;
  ModalWatcher dialogs([&](QWidget* modal) {
    if (modal->objectName() != "MovieDialog") return ModalWatcher::CloseBox(modal);
    if (auto* label = modal->findChild<QLabel*>("MovieEvenSides")) note = label->text();
    Control<QSpinBox>(modal, "MovieSteps")->setValue(20);
    Control<QSpinBox>(modal, "MovieEvery")->setValue(10);
    static_cast<QDialog*>(modal)->accept();
  });
  Action(*form, "RecordMovie1")->trigger();
  EXPECT_TRUE(dialogs.texts().isEmpty());
  EXPECT_EQ(note, QString("The view is %1 x %2 pixels. MP4 needs even sides: its frames are "
                          "%3 x %4, with a black edge added. WebM or GIF keeps the view's size.")
                      .arg(w)
                      .arg(h)
                      .arg(w + 1)
                      .arg(h + h % 2));
  const std::string probe = home_.dir().File("probe.txt");
  ASSERT_EQ(std::system(("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                         "stream=width,height,nb_read_frames -of csv=p=0 '" +
                         out + "' >'" + probe + "'")
                            .c_str()),
            0);
  EXPECT_EQ(ReadBytes(probe), std::to_string(w + 1) + "," + std::to_string(h + h % 2) + ",3\n");
}

TEST_F(MotionCommandsTest, NewItemsAfterThePresentOnes) {
  auto form = OpenPair();
  QMenu* view = Control<QMenu>(form, "View1");
  QStringList items;
  for (QAction* a : view->actions())
    if (!a->isSeparator()) items << a->text().remove('&');  // the captions, without mnemonics
  EXPECT_EQ(
      items,
      (QStringList{"Show Images", "ShowSpin", "Show Numbers of Points", "Move to center", "Graphs",
                   "Turn and Zoom", "Trails", "Clear Trails", "Trail Memory", "Step", "Step Back",
                   "Go to Step ...", "Run Speed", "Follow", "Velocity Arrows", "Save Picture ...",
                   "Record Movie ...", "Save Run ...", "Reset Viewing Settings"}));
  EXPECT_EQ(Action(*form, "Trails1")->shortcut(), QKeySequence(Qt::Key_F4));
  EXPECT_EQ(Action(*form, "Step1")->shortcut(), QKeySequence(Qt::Key_F9));
  EXPECT_FALSE(Action(*form, "Trails1")->isChecked());
  EXPECT_TRUE(Action(*form, "SpeedFull")->isChecked());
  EXPECT_TRUE(Action(*form, "TrailLength5000")->isChecked());
  EXPECT_EQ(Trails.Length(), TrailStore::DefaultLength);
  // F4 toggles the trails.
  QTest::keyClick(form.get(), Qt::Key_F4);
  EXPECT_TRUE(Trails.On);
  QTest::keyClick(form.get(), Qt::Key_F4);
  EXPECT_FALSE(Trails.On);

  // The trail length: a long trail is thinned to the new length at once.
  QTest::keyClick(form.get(), Qt::Key_F4);
  for (int k = 0; k < 3000; ++k) Action(*form, "Step1")->trigger();
  EXPECT_EQ(Trails.Of(1).points.size(), 3001u);
  Action(*form, "TrailLength1000")->trigger();
  EXPECT_EQ(Trails.Length(), 1000);
  EXPECT_LE(Trails.Of(1).points.size(), 1000u);
  EXPECT_GT(Trails.Of(1).points.size(), 500u);
  EXPECT_FALSE(Action(*form, "TrailLength5000")->isChecked());
}

}  // namespace
