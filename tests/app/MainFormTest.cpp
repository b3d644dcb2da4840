/*
 * Drives the real TMainForm window and checks what start-up, layout, menus, drawing and the
 * listing leave in its controls and pixels. The window works on the process-wide Global and View,
 * which the fixture resets and which the tests read and sometimes write directly. A test that
 * needs a configuration saves one in the temporary home and writes its path to the start file
 * before calling Open, since the window reads that file as it starts. After changing View by hand
 * a test calls RedrawView before it reads the canvas again.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "app/MainForm.h"
#include "core/ConfigFile.h"
#include "display/ListingGrid.h"
#include "display/SceneView.h"
#include "display/ViewTransform.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/GuiSupport.h"
#include "ui/DecimalSeparator.h"

namespace {

// Each test starts from a new process's state with a temporary HOME.
class MainFormTest : public ::testing::Test {
 protected:
  // Also called by hand at the top of each pass in the looping tests, so that one window's changes
  // to Global and View don't reach the next. It leaves home_ alone, so files saved before such a
  // loop stay usable in it.
  void SetUp() override {
    Global = SimState{};
    View = ViewState{};
    SetDecimalSeparator('.');
  }
  void TearDown() override { SetDecimalSeparator(0); }

  // The caller owns the window, and a looping test destroys it at the end of each pass, before
  // SetUp resets the globals. The exposure check is an EXPECT because gtest's ASSERT macros return
  // void and can't be used in a function that returns a value.
  std::unique_ptr<TMainForm> Open() {
    auto form = std::make_unique<TMainForm>();
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    Settle();  // the first paint, queued by the show
    return form;
  }

  // Builds the configuration in a local SimState, so Global stays untouched until a window loads
  // the file. The count is set before the callback runs, which may therefore override it. Returns
  // the full path, ready to be written to the start file.
  std::string SaveConfig(const std::string& name, const std::function<void(SimState&)>& setup) {
    SimState s;
    s.TaonCount = MaxTaons;
    setup(s);
    SaveConfiguration(s, home_.dir().File(name));
    return home_.dir().File(name);
  }

  // nearbyint follows the current rounding mode, by default to nearest with ties to even: 161.5
  // gives 162 but 116.5 gives 116, where std::lround would give 117.
  int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

  // gtest builds a new fixture object for each test, so no test sees another's files.
  TempHome home_;
};

TEST_F(MainFormTest, StartWithoutStartFileShowsTheSpiralAndCreatesTheFile) {
  auto form = Open();
  EXPECT_TRUE(FileExists(home_.StartFile()));
  EXPECT_EQ(ReadBytes(home_.StartFile()), "");
  EXPECT_TRUE(Global.ImageMode);
  EXPECT_FALSE(Control<QPushButton>(form, "Go")->isEnabled());
  EXPECT_EQ(Global.FileName, "DozodoSpiral");
  EXPECT_EQ(Control<QLineEdit>(form, "FName")->text(), "File Name");
  EXPECT_EQ(Global.XShown[2], 1.0L);  // the spiral's second point, turned by nothing
  EXPECT_EQ(form->windowTitle(), " = Orrel - Quib =");
  EXPECT_EQ(Control<QTabWidget>(form, "PageControl")->currentIndex(), 0);
  EXPECT_TRUE(Global.Stopped);
  EXPECT_EQ(Global.TaonCount, 20);
  // The L suffix matters: where long double is wider than double, 0.01 widened from a double is
  // not equal to 0.01L.
  EXPECT_EQ(Global.DT, 0.01L);
  EXPECT_EQ(Global.Ann, 0.01L);
  EXPECT_EQ(Control<QLineEdit>(form, "EditDT")->text(), "0.01");  // the step in force
  EXPECT_EQ(Control<QLabel>(form, "LTime")->text(), "0");
  // The view's start-up values are the tested defaults.
  ViewState defaults;
  // Filled from a fresh ViewState, so the steps are compared with what the defaults function sets
  // and not with numbers copied here; the scale alone is also pinned to 120.
  ApplyViewStartupDefaults(defaults);
  EXPECT_EQ(View.Scale, 120);
  EXPECT_EQ(View.Scale, defaults.Scale);
  EXPECT_EQ(View.AngleStep, defaults.AngleStep);
  EXPECT_EQ(View.ScaleStep, defaults.ScaleStep);
  EXPECT_EQ(View.ShiftStep, defaults.ShiftStep);
}

TEST_F(MainFormTest, StartupCases) {
  // The step and Ann differ from the 0.01 expected without a loaded configuration, so the checks
  // can tell loaded values from defaults.
  const std::string good = SaveConfig("good.dao", [](SimState& s) {
    s.DT = 0.001L;
    s.Ann = 0.5L;
    s.AnnOn = 1;
    PlaceTaon(s, 3, 2, 1, 0.5L, 0, 0);
  });
  // The commentary comes from the text file with the configuration's base name. Its CRLF line ends
  // are expected as plain newlines, without an empty last line.
  WriteBytes(home_.dir().File("good.txt"), "about\r\nthis\r\n");
  const struct {
    const char* name;
    // The start file's raw content. The last row adds a second line, which must not become part of
    // the configuration's name.
    std::string start;
    bool imageMode;
    std::string fileName;
    QString fname;
    QString comment;
    QString editDT;
    Extended dt, ann;  // a loaded configuration keeps its own; without one, 0.01
  } cases[] = {
      {"empty start file", "", true, "DozodoSpiral", "File Name", "No Comment", "0.01", 0.01L,
       0.01L},
      {"missing configuration", home_.dir().File("gone.dao"), false, home_.dir().File("gone.dao"),
       "The easy square", "No Comment", "0.01", 0.01L, 0.01L},
      {"readable configuration", good + "\r\nignored", false, good, QString::fromStdString(good),
       "about\nthis", "0.001", 0.001L, 0.5L},
  };
  for (const auto& c : cases) {
    // Without this the previous pass's file name, step and mode would still be in Global when the
    // next window starts.
    SetUp();
    WriteBytes(home_.StartFile(), c.start);
    auto form = Open();
    EXPECT_EQ(Global.ImageMode, c.imageMode) << c.name;
    EXPECT_EQ(Control<QPushButton>(form, "Go")->isEnabled(), !c.imageMode) << c.name;
    EXPECT_EQ(Control<QLineEdit>(form, "FName")->text(), c.fname) << c.name;
    EXPECT_EQ(Control<QPlainTextEdit>(form, "Comment")->toPlainText(), c.comment) << c.name;
    EXPECT_EQ(Control<QLineEdit>(form, "EditDT")->text(), c.editDT) << c.name;
    EXPECT_EQ(Global.DT, c.dt) << c.name;
    EXPECT_EQ(Global.Ann, c.ann) << c.name;
    EXPECT_TRUE(Global.Stopped) << c.name;
    EXPECT_TRUE(Control<QToolButton>(form, "Null00")->isEnabled()) << c.name;
    // The first paint copies the start file's name into the file name in the taon view.
    EXPECT_EQ(Global.FileName, c.imageMode ? c.fileName : Global.StartName) << c.name;
    if (std::string(c.name) == "missing configuration") {
      // Slots count from 1. The built-in square fills 1 to 4, so slot 5 must be empty.
      EXPECT_TRUE(Global.Present[1] && Global.Present[4] && !Global.Present[5]);
      EXPECT_EQ(Global.A[1], 5.0L);
    }
    if (std::string(c.name) == "readable configuration") {
      EXPECT_TRUE(Global.AnnOn);
      EXPECT_TRUE(Global.Present[3]);
      EXPECT_EQ(Global.X[3], 0.5L);
      EXPECT_EQ(Control<ListingGrid>(form, "DaonsTable")->listing()->Cell(0, 0), "=A= true");
    }
  }
}

TEST_F(MainFormTest, FailedFileStepShowsTheErrorAndTheWindowOpens) {
  // 100 bytes are too few for a configuration, so the loader runs out of data partway.
  WriteBytes(home_.dir().File("short.dao"), std::string(100, 'x'));
  WriteBytes(home_.StartFile(), home_.dir().File("short.dao"));
  // Must exist before Open, because the error box comes up while the window is starting.
  ModalWatcher boxes;
  auto form = Open();
  EXPECT_TRUE(form->isVisible());
  // An ASSERT, since the next line indexes the list and must not run when it is empty.
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0], "Read beyond end of file");
}

TEST_F(MainFormTest, DesignedSizesAndCentre) {
  auto form = Open();
  EXPECT_EQ(form->centralWidget()->size(), QSize(596, 377));
  EXPECT_EQ(Control<QFrame>(form, "Pan")->y(), 200);
  EXPECT_EQ(Control<SceneView>(form, "ViewArea")->size(), QSize(596, 200));
  // The left edge follows from the width: 596 - 244 = 352. With 243 pixels of width the panel ends
  // at 595, leaving one pixel for the border.
  EXPECT_EQ(Control<QFrame>(form, "Panel1")->geometry(),
            QRect(352, 1, 243, 175));  // inside Pan's 1-px border
  // At the designed size with a 4-pixel frame on each side this is (302, 100).
  EXPECT_EQ(View.CentreX, RoundHalfEven(form->frameGeometry().width() / 2.0));
  EXPECT_EQ(View.CentreY, 100);
  // Both heights leave the view an odd number of rows, so the centre falls on a half: 500 - 177 =
  // 323 gives 161.5, rounded to 162, and 410 - 177 = 233 gives 116.5, rounded to 116.
  const struct { int width, height; } sizes[] = {{800, 500}, {640, 410}};
  for (const auto& size : sizes) {
    // The sizes are those of the client area. The form's own height includes the menu bar, so that
    // is added.
    form->resize(size.width, size.height + form->menuBar()->height());
    // The new layout may arrive only after events are handled, so the test waits for Pan to reach
    // its place before it reads the centre.
    ASSERT_TRUE(WaitFor([&] { return Control<QFrame>(form, "Pan")->y() == size.height - 177; }));
    EXPECT_EQ(Control<QFrame>(form, "Pan")->y(), size.height - 177);
    EXPECT_EQ(View.CentreX, RoundHalfEven(form->frameGeometry().width() / 2.0));
    EXPECT_EQ(View.CentreY, RoundHalfEven((size.height - 177) / 2.0));
  }
}

TEST_F(MainFormTest, ResizeLaysOutTheLowerControls) {
  auto form = Open();
  // The designed width, then a wider and a narrower one, so the layout is checked both growing and
  // shrinking.
  const struct { int clientWidth; } sizes[] = {{596}, {800}, {500}};
  for (const auto& size : sizes) {
    form->resize(size.clientWidth, form->height());
    ASSERT_TRUE(
        WaitFor([&] { return Control<QFrame>(form, "Panel1")->x() == size.clientWidth - 244; }));
    // Panel1 keeps its width at the right edge and the other widths derive from its left edge. At
    // 596, L is 352: FName is 350 wide, the page control 347, the table 345, and a column (352 -
    // 35) / 6 = 52 after integer division.
    const int L = size.clientWidth - 244;
    EXPECT_EQ(Control<QFrame>(form, "Panel1")->x(), L);
    EXPECT_EQ(Control<QLineEdit>(form, "FName")->width(), L - 2);
    EXPECT_EQ(Control<QPlainTextEdit>(form, "Comment")->width(), L - 2);
    EXPECT_EQ(Control<QPlainTextEdit>(form, "Comment")->height(),
              Control<QTabWidget>(form, "PageControl")->height() - 29);
    EXPECT_EQ(Control<QTabWidget>(form, "PageControl")->width(), L - 5);
    EXPECT_EQ(Control<ListingGrid>(form, "DaonsTable")->width(), L - 7);
    EXPECT_EQ(Control<ListingGrid>(form, "DaonsTable")->columnWidth(0), (L - 35) / 6);
  }
}

TEST_F(MainFormTest, ControlsAndMenusAsDesigned) {
  auto form = Open();
  EXPECT_EQ(Control<QPushButton>(form, "Go")->text(), "Go");
  EXPECT_EQ(Control<QToolButton>(form, "Null00")->text(), "Make Null");
  EXPECT_EQ(Control<QToolButton>(form, "Null00")->toolTip(), "Make null of velocity");
  EXPECT_EQ(Control<QLabel>(form, "Label1")->text(), "Time:");
  EXPECT_EQ(Control<QLabel>(form, "DtLabel")->text(), "dt =");
  EXPECT_EQ(Control<QSlider>(form, "TrackBar")->toolTip(), "Amplitude");
  EXPECT_EQ(Control<QTabWidget>(form, "PageControl")->tabText(0), "Listing");
  EXPECT_EQ(Control<QTabWidget>(form, "PageControl")->tabText(1), "Commentary");
  EXPECT_EQ(Control<QPlainTextEdit>(form, "Comment")->toPlainText(), "No Comment");
  EXPECT_EQ(Control<QPushButton>(form, "Go")->geometry(), QRect(131, 140, 86, 29));
  EXPECT_EQ(Control<QLineEdit>(form, "FName")->geometry(), QRect(0, 153, 350, 21));
  QStringList menus;
  for (QAction* a : form->menuBar()->actions()) menus << a->text().remove('&');
  EXPECT_EQ(menus, (QStringList{"File", "View", "Help"}));
  // An empty QKeySequence is an expectation too: that item must have no shortcut.
  const struct {
    QAction* action;
    const char* caption;
    QKeySequence key;
  } items[] = {
      {Control<QAction>(form, "New1"), "New", QKeySequence(Qt::Key_F2)},
      {Control<QAction>(form, "Open1"), "Open", QKeySequence(Qt::Key_F3)},
      {Control<QAction>(form, "Save1"), "Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {Control<QAction>(form, "Saveas1"), "Save As ...", QKeySequence()},
      {Control<QAction>(form, "Exit1"), "Exit", QKeySequence(Qt::ALT | Qt::Key_X)},
      {Control<QAction>(form, "Daons1"), "Taons", QKeySequence(Qt::Key_F5)},
      {Control<QAction>(form, "Spiral1"), "Spiral", QKeySequence()},
      {Control<QAction>(form, "ShowSpin"), "ShowSpin", QKeySequence(Qt::Key_F6)},
      {Control<QAction>(form, "ShowNumbersOfPoints"), "Show Numbers of Points",
       QKeySequence(Qt::Key_F7)},
      {Control<QAction>(form, "MoveToCenter"), "Move to center", QKeySequence(Qt::Key_F8)},
      {Control<QAction>(form, "Left1"), "Left", QKeySequence(Qt::CTRL | Qt::Key_Left)},
      {Control<QAction>(form, "Down1"), "Down", QKeySequence(Qt::CTRL | Qt::Key_Down)},
      {Control<QAction>(form, "Help1"), "English Help", QKeySequence(Qt::Key_F1)},
      {Control<QAction>(form, "RusHelp"), "Russian Help", QKeySequence(Qt::CTRL | Qt::Key_F1)},
      {Control<QAction>(form, "PolHelp"), "Poland Help", QKeySequence(Qt::SHIFT | Qt::Key_F1)},
      {Control<QAction>(form, "About1"), "About", QKeySequence()},
  };
  for (const auto& item : items) {
    EXPECT_EQ(item.action->text().remove('&'), item.caption);  // the caption; "&" marks its key
    EXPECT_EQ(item.action->shortcut(), item.key) << item.caption;
  }
}

// The step counter shows every digit of any count a run can reach: a long one is drawn
// smaller, never cut at the panel's edge.
TEST_F(MainFormTest, TheStepCounterShowsEveryDigit) {
  auto form = Open();
  auto* label = Control<QLabel>(form, "LTime");
  // Finds the first and last pixel columns that differ from the background, taken from the bottom
  // right corner, so no ink may reach that corner. A blank label gives -1 for both.
  auto inkColumns = [&] {
    const QImage shot = label->grab().toImage();
    const QRgb background = shot.pixel(shot.width() - 1, shot.height() - 1);
    int first = -1, last = -1;
    for (int x = 0; x < shot.width(); ++x)
      for (int y = 0; y < shot.height(); ++y)
        if (shot.pixel(x, y) != background) {
          if (first < 0) first = x;
          last = x;
        }
    return std::pair{first, last};
  };
  // One digit gives the reference for where the text starts and how wide a digit's ink is.
  label->setText("7");
  const auto [oneFirst, oneLast] = inkColumns();
  // The second count is the largest a signed 32-bit integer holds.
  for (const char* count : {"103379245", "2147483647"}) {
    SCOPED_TRACE(count);
    label->setText(count);
    const auto [first, last] = inkColumns();
    EXPECT_LE(std::abs(first - oneFirst), 2);  // it starts where a short count starts
    EXPECT_LT(last, label->width() - 1);       // and ends inside the label, not cut at its edge
    // The factor is below the nine and ten digits drawn, which leaves room for the smaller font.
    // If the lone digit spans 5 columns, the long count must span more than 30.
    EXPECT_GT(last - first, 6 * (oneLast - oneFirst));  // all its digits drawn
  }
  // QRect::right() is the last column inside the rectangle, hence the panel's width less one.
  EXPECT_LE(label->geometry().right(), Control<QWidget>(form, "Panel1")->width() - 1);
}

// Every control of the layout answers to its designed name, on its designed parent.
TEST_F(MainFormTest, ControlsAnswerToTheirDesignedNames) {
  auto form = Open();
  // The tab sheets' parents are left out because QTabWidget puts its pages into an internal
  // stacked widget, not directly under itself.
  const struct {
    const char* name;
    const char* parent;  // nullptr: not checked
  } controls[] = {
      {"Bevel", "Client"},      {"Pan", "Client"},
      {"Panel1", "Pan"},        {"PageControl", "Pan"},
      {"FName", "Pan"},         {"TabSheet1", nullptr},
      {"TabSheet2", nullptr},   {"DaonsTable", "TabSheet1"},
      {"Comment", "TabSheet2"}, {"Null00", "Panel1"},
      {"ShowList", "Panel1"},   {"Label1", "Panel1"},
      {"LTime", "Panel1"},      {"DtLabel", "Panel1"},
      {"EditDT", "Panel1"},     {"TrackBar", "Panel1"},
      {"ShapeLime", "Panel1"},  {"ShapeRed", "Panel1"},
      {"Go", "Panel1"},         {"DaoBack", "Panel1"},
      {"DaoForvard", "Panel1"}, {"DaoTeta", "Panel1"},
      {"DaoTeta1", "Panel1"},   {"DaoPsi", "Panel1"},
      {"DaoPsi1", "Panel1"},    {"DaoPhi", "Panel1"},
      {"DaoPhi1", "Panel1"},    {"DaoStop", "Panel1"},
  };
  for (const auto& c : controls) {
    const auto* w = form->findChild<QWidget*>(c.name);
    // Has to stop the test, as the parent check below dereferences the pointer.
    ASSERT_NE(w, nullptr) << c.name;
    if (c.parent != nullptr) {
      EXPECT_EQ(w->parentWidget()->objectName(), c.parent) << c.name;
    }
  }
  EXPECT_NE(form->findChild<QTimer*>("Timer"), nullptr);
  EXPECT_EQ(form->menuBar()->objectName(), "MainMenu");
  EXPECT_NE(form->findChild<QMenu*>("Images"), nullptr);
}

// Pixels of the canvas.
TEST_F(MainFormTest, TaonsAreSingleGreenPixels) {
  // At the start-up scale of 120 one unit is 60 pixels. X runs right, Z runs down and Y is the
  // depth, so taon 7 at (0, 5, 1) lands straight below the centre.
  const std::string path = SaveConfig("p.dao", [](SimState& s) {
    PlaceTaon(s, 1, 1, 1, 0, 0, 0);
    PlaceTaon(s, 2, 1, 1, 1, 0, 0);  // 60 px right of the centre
    PlaceTaon(s, 7, 1, 1, 0, 5, 1);  // depth is dropped: 60 px below
    PlaceTaon(s, 9, 1, 1, 0.5L, 0, 0);
    s.Present[9] = 0;  // absent: not drawn
  });
  WriteBytes(home_.StartFile(), path);
  auto form = Open();
  // Held by reference, so the reads after RedrawView see the new picture.
  const QImage& canvas = Control<SceneView>(form, "ViewArea")->canvas();
  const int cx = View.CentreX, cy = View.CentreY;
  const QRgb green = qRgb(0, 255, 0), black = qRgb(0, 0, 0);
  EXPECT_EQ(canvas.pixel(cx, cy), green);
  EXPECT_EQ(canvas.pixel(cx + 60, cy), green);
  EXPECT_EQ(canvas.pixel(cx, cy + 60), green);
  EXPECT_EQ(canvas.pixel(cx + 30, cy), black);
  int greens = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) greens += canvas.pixel(x, y) == green;
  // Counted over the whole canvas: three present taons and three green pixels mean that none is
  // drawn larger than a pixel.
  EXPECT_EQ(greens, 3);

  // Numbers beside the pixels, on a black box.
  View.ShowNumbers = true;
  form->RedrawView();
  greens = 0;
  // This square starts two pixels right of and below taon 2's own pixel at cx + 60, so any green
  // in it belongs to the number.
  for (int y = cy + 2; y < cy + 20; ++y)
    for (int x = cx + 62; x < cx + 80; ++x) greens += canvas.pixel(x, y) == green;
  EXPECT_GT(greens, 3);
}

TEST_F(MainFormTest, NoPresentTaonGivesABlackView) {
  const std::string path = SaveConfig("e.dao", [](SimState&) {});
  WriteBytes(home_.StartFile(), path);
  auto form = Open();
  // Numbers are switched on so that a label drawn for an absent taon would show up as well.
  View.ShowNumbers = true;
  form->RedrawView();
  const QImage& canvas = Control<SceneView>(form, "ViewArea")->canvas();
  // ASSERT stops at the first wrong pixel, where EXPECT could report over a hundred thousand.
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) ASSERT_EQ(canvas.pixel(x, y), qRgb(0, 0, 0));
}

TEST_F(MainFormTest, SpiralIsDrawnInWhiteAndRed) {
  auto form = Open();
  const QImage& canvas = Control<SceneView>(form, "ViewArea")->canvas();
  const int cx = View.CentreX, cy = View.CentreY;
  // Segment 1-2 is white, from the centre to 60 px right of it.
  EXPECT_EQ(canvas.pixel(cx + 15, cy), qRgb(255, 255, 255));
  // Segment 2-3 goes from (cx+60, cy) to (cx+30, cy+52): red in the middle.
  const int mx = cx + 45, my = cy + 26;
  bool red = false;
  // A line between whole pixels may pass a pixel beside the computed middle, so one red pixel in
  // the 3 by 3 square around it is enough.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) red |= canvas.pixel(mx + dx, my + dy) == qRgb(255, 0, 0);
  EXPECT_TRUE(red);
  // Nothing green without numbers; some green with them.
  auto countGreen = [&] {
    int n = 0;
    for (int y = 0; y < canvas.height(); ++y)
      for (int x = 0; x < canvas.width(); ++x) n += canvas.pixel(x, y) == qRgb(0, 255, 0);
    return n;
  };
  EXPECT_EQ(countGreen(), 0);
  View.ShowNumbers = true;
  form->RedrawView();
  // The spiral has twenty points, so this asks for at least one green pixel for each number.
  EXPECT_GT(countGreen(), 19);
}

TEST_F(MainFormTest, ListingShowsTheConfiguration) {
  const std::string path = SaveConfig("l.dao", [](SimState& s) {
    // After the slot come the values of listing columns 1 and 2, then the position and the
    // velocity. 0.00001 and 0.0001 lie on either side of the change to exponent form.
    PlaceTaon(s, 1, 0.5L, 0.00001L, 0.0001L, 1, 2, 0.25L, 0, -3);
    s.AnnOn = 1;
  });
  WriteBytes(home_.StartFile(), path);
  for (char separator : {'.', ','}) {
    SetUp();
    // Must follow SetUp, which puts the point back, and precede Open, which fills the listing's
    // texts.
    SetDecimalSeparator(separator);
    auto form = Open();
    // Belongs to this pass's window, so it must not be used after the pass ends.
    ListingModel* m = Control<ListingGrid>(form, "DaonsTable")->listing();
    const QString half = separator == '.' ? "0.5" : "0,5";
    EXPECT_EQ(m->Cell(0, 0), "=A= true");
    EXPECT_EQ(m->Cell(1, 1), half);
    EXPECT_EQ(m->Cell(2, 1), "1E-5");
    EXPECT_EQ(m->Cell(3, 1), separator == '.' ? "0.0001" : "0,0001");
    EXPECT_EQ(m->Cell(3, 0), "X");
    EXPECT_EQ(m->Cell(0, 2), "2");
    // An absent taon keeps its row and number, but its value cells are empty rather than zero.
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(m->Cell(c, 2), "") << c;
    // What the view shows: headers and the corner.
    EXPECT_EQ(m->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "X");
    EXPECT_EQ(m->headerData(19, Qt::Vertical, Qt::DisplayRole).toString(), "20");
    EXPECT_EQ(Control<QLabel>(form, "ListingCorner")->text(), "=A= true");
    EXPECT_EQ(m->data(m->index(0, 0), Qt::DisplayRole).toString(), half);

    // A double click switches to velocities and back with the same texts.
    QWidget* viewport = Control<ListingGrid>(form, "DaonsTable")->viewport();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(m->Cell(3, 0), "u(x)");
    EXPECT_EQ(m->Cell(3, 1), separator == '.' ? "0.25" : "0,25");
    EXPECT_EQ(m->Cell(5, 1), "-3");
    EXPECT_EQ(m->Cell(0, 0), "=A= true");
    // The second double click must bring back the positions in the same separator, which shows
    // that the switch changes only what is listed.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(m->Cell(3, 0), "X");
    EXPECT_EQ(m->Cell(3, 1), separator == '.' ? "0.0001" : "0,0001");
  }
}

}  // namespace
