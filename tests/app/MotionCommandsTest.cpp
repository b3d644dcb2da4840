// Trails, the single step, the run speed and the saved picture, on the real window.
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
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>
#include <utility>

#include "app/RunPace.h"
#include "core/Law.h"
#include "core/ParallelStep.h"
#include "display/MovieFrame.h"
#include "display/SceneView.h"
#include "display/TaonColours.h"
#include "display/TrailDrawing.h"
#include "editor/EditDlg.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"

namespace {

const QRgb TaonGreen = qRgb(0, 255, 0);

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
    const QString caption = Action(*form, item)->text();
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
    EXPECT_EQ(Action(*form, "Speed1000")->text(), "1,000 steps a second");
    EXPECT_EQ(Action(*form, "TrailLength20000")->text(), "20,000 points a taon");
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

// One arrow per taon in its colour, the longest a fifth of the view's height at any zoom.
TEST_F(MotionCommandsTest, VelocityArrowsInViewPixels) {
  auto form = OpenPair();
  const QRgb second = QColor::fromRgb(TaonColour(2)).rgb();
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

// The child of the next test: records a movie far longer than it will live. Run only by it.
TEST_F(MotionCommandsTest, DISABLED_RecordsUntilKilled) {
  const char* out = std::getenv("TAONS_RECORDING_OUT");
  const char* started = std::getenv("TAONS_RECORDING_STARTED");
  ASSERT_TRUE(out != nullptr && started != nullptr);
  auto form = OpenPlanet();
  Action(*form, "Trails1")->trigger();
  SetFileDialogAnswer([&](bool) { return QString::fromUtf8(out); });
  ModalWatcher dialogs([&](QWidget* modal) {
    if (modal->objectName() != "MovieDialog") return;  // the progress box stays up
    Control<QSpinBox>(modal, "MovieSteps")->setValue(100000000);
    Control<QSpinBox>(modal, "MovieEvery")->setValue(1);
    WriteBytes(started, "recording");
    static_cast<QDialog*>(modal)->accept();
  });
  Action(*form, "RecordMovie1")->trigger();
  ADD_FAILURE() << "the recording ended before it was killed";
}

// A window's recording killed midway leaves nothing at its name and nothing beside it.
TEST_F(MotionCommandsTest, KilledRecordingLeavesNoFile) {
  const std::string folder = home_.dir().File("movies");
  std::filesystem::create_directory(folder);
  const std::string out = folder + "/orbit.webm", started = home_.dir().File("started");
  const pid_t child = fork();
  if (child == 0) {
    setenv("TAONS_RECORDING_OUT", out.c_str(), 1);
    setenv("TAONS_RECORDING_STARTED", started.c_str(), 1);
    execl("/proc/self/exe", "recording", "--gtest_also_run_disabled_tests",
          "--gtest_filter=MotionCommandsTest.DISABLED_RecordsUntilKilled",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  bool recording = false;
  for (int k = 0; k < 600 && !(recording = FileExists(started)); ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // frames on their way to ffmpeg
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(recording) << "the child never started recording";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the recording ended early";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // ffmpeg sees its input end
  EXPECT_FALSE(FileExists(out));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(MotionCommandsTest, NewItemsAfterThePresentOnes) {
  auto form = OpenPair();
  QMenu* view = Control<QMenu>(form, "View1");
  QStringList items;
  for (QAction* a : view->actions())
    if (!a->isSeparator()) items << a->text().remove('&');  // the captions, without mnemonics
  EXPECT_EQ(items, (QStringList{"Show Images", "ShowSpin", "Show Numbers of Points",
                                "Move to center", "Turn and Zoom", "Trails", "Clear Trails",
                                "Trail Memory", "Step", "Step Back", "Go to Step ...", "Run Speed",
                                "Follow", "Velocity Arrows", "Save Picture ...", "Record Movie ...",
                                "Save Run ...", "Reset Viewing Settings"}));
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
