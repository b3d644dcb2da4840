// Picking taons in the window: clicks in the view, Space in the listing, what the view, the
// listing and a screen reader show of it, the distance, Follow, and when the selection goes.
// Built twice: on a screen of one and of two device pixels per view pixel.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <cmath>
#include <string>
#include <vector>

#include "core/NumberText.h"
#include "core/Observables.h"
#include "display/ListingGrid.h"
#include "display/SceneController.h"
#include "display/SceneView.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"

// The two builds' cases have names of their own.
#ifdef TAONS_SCALE_FACTOR
#define TaonPickTest TaonPickHiDpiTest
#endif

namespace {

const QString Translations = QStringLiteral(TAONS_BUILD_DIR "/translations");

QString Pick(const char* text) { return QCoreApplication::translate("TaonPick", text); }

bool English() {
  const QLocale::Language l = QLocale::system().language();
  return l != QLocale::Polish && l != QLocale::Russian;
}

class TaonPickTest : public MainFormFixture {
 protected:
  void SetUp() override {
    MainFormFixture::SetUp();
    qRegisterMetaType<std::vector<int>>();
    InstallProgramTranslations(QLocale::system(), Translations);
  }
  void TearDown() override {
    MainFormFixture::TearDown();
    InstallProgramTranslations(QLocale::c(), Translations);
  }

  // Three taons well apart in the view, and slot 5 absent.
  Form OpenThree() {
    StartWith("three.dao", [](SimState& s) {
      PlaceTaon(s, 1, 1, 1, -1, 0, 0);
      PlaceTaon(s, 2, 1, 1, 0.5L, 0, 0.5L);
      PlaceTaon(s, 3, 1, 1, 1, 0, -0.5L);
    });
    return Open();
  }

  // Where the view transform puts taon i now, in view pixels.
  static QPoint PixelOf(int i) {
    ViewState v = View;
    BuildViewMatrix(v);
    Point3 p{Global.XShown[i], Global.YShown[i], Global.ZShown[i]};
    Point3 origin{};
    if (v.Follow != FollowNone && FollowedPoint(Global, v.Follow, origin))
      p = {p.x - origin.x, p.y - origin.y, p.z - origin.z};
    const Point3 t = TurnPoint(v, p);
    int x = 0, y = 0;
    EXPECT_TRUE(ProjectPoint(v, t.x, t.z, x, y));
    return {x, y};
  }

  static SceneView* Canvas(const Form& form) { return Control<SceneView>(form, "ViewArea"); }
  static ListingGrid* Listing(const Form& form) { return Control<ListingGrid>(form, "DaonsTable"); }
  static const std::vector<int>& Picked(const Form& form) { return form->Scene()->Selection(); }

  static void Click(const Form& form, QPoint at, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(Canvas(form), Qt::LeftButton, mods, at);
  }

  static QString DistanceShown(int i, int j) {
    return Pick("Distance %1–%2: %3")
        .arg(i)
        .arg(j)
        .arg(QString::fromStdString(FloatToText(Distance(Global, i, j), DecimalSeparator())));
  }
  static QString CornerShown(const Form& form) {
    auto* label = Canvas(form)->findChild<QLabel*>("PickDistance");
    return label != nullptr && label->isVisible() ? label->text() : QString();
  }
};

TEST_F(TaonPickTest, AClickNearATaonsPixelPicksItAndEmptySpaceClears) {
  auto form = OpenThree();
  ASSERT_EQ(Canvas(form)->scale(), std::max<qreal>(1.0, form->devicePixelRatioF()));
  const struct {
    int taon;
    QPoint offset;
    std::vector<int> picked;
  } cases[] = {
      {1, {0, 0}, {1}}, {2, {0, 0}, {2}}, {3, {2, -2}, {3}}, {1, {-4, 0}, {1}},
      {2, {3, 2}, {2}}, {3, {0, 4}, {3}}, {1, {4, 3}, {}},  // outside the radius
      {2, {0, 0}, {2}}, {2, {7, 7}, {}},                    // empty space clears
  };
  for (const auto& c : cases) {
    const QPoint at = PixelOf(c.taon) + c.offset;
    SCOPED_TRACE(testing::Message() << "taon " << c.taon << " at " << at.x() << "," << at.y());
    Click(form, at);
    EXPECT_EQ(Picked(form), c.picked);
  }
}

TEST_F(TaonPickTest, CtrlOrShiftClickAddsASecondTaonAndAThirdReplacesTheOlder) {
  auto form = OpenThree();
  QSignalSpy changes(form->Scene(), &SceneController::SelectionChanged);
  Click(form, PixelOf(1));
  Click(form, PixelOf(2), Qt::ControlModifier);
  EXPECT_EQ(Picked(form), (std::vector<int>{1, 2}));
  Click(form, PixelOf(3), Qt::ShiftModifier);
  EXPECT_EQ(Picked(form), (std::vector<int>{2, 3}));
  Click(form, PixelOf(2), Qt::ControlModifier);  // a picked one is dropped
  EXPECT_EQ(Picked(form), (std::vector<int>{3}));
  Click(form, PixelOf(3) + QPoint(40, 40), Qt::ControlModifier);  // adds nothing, clears nothing
  EXPECT_EQ(Picked(form), (std::vector<int>{3}));
  Click(form, PixelOf(1));  // a plain click starts over
  EXPECT_EQ(Picked(form), (std::vector<int>{1}));
  ASSERT_EQ(changes.size(), 5);
  EXPECT_EQ(changes.at(1).at(0).value<std::vector<int>>(), (std::vector<int>{1, 2}));
  EXPECT_EQ(changes.last().at(0).value<std::vector<int>>(), (std::vector<int>{1}));
}

TEST_F(TaonPickTest, ADragStillTurnsAndPicksNothingAClickTurnsNothing) {
  auto form = OpenThree();
  Click(form, PixelOf(3));
  const Extended phi = View.PhiView, teta = View.TetaView;
  // A drag that starts on a taon turns the view and keeps the selection as it was.
  const QPoint from = PixelOf(1);
  QTest::mousePress(Canvas(form), Qt::LeftButton, {}, from);
  QTest::mouseMove(Canvas(form), from + QPoint(10, 2));
  QTest::mouseRelease(Canvas(form), Qt::LeftButton, {}, from + QPoint(12, 5));
  EXPECT_EQ(View.PhiView, phi - 12 * View.AngleStep);
  EXPECT_EQ(View.TetaView, teta + 5 * View.AngleStep);
  EXPECT_EQ(Picked(form), (std::vector<int>{3}));
  // A one-pixel drag turns as ever.
  const Extended turned = View.PhiView;
  QTest::mousePress(Canvas(form), Qt::LeftButton, {}, PixelOf(2));
  QTest::mouseRelease(Canvas(form), Qt::LeftButton, {}, PixelOf(2) + QPoint(1, 0));
  EXPECT_EQ(View.PhiView, turned - View.AngleStep);
  EXPECT_EQ(Picked(form), (std::vector<int>{3}));
  // The right button never picks.
  QTest::mouseClick(Canvas(form), Qt::RightButton, {}, PixelOf(2));
  EXPECT_EQ(Picked(form), (std::vector<int>{3}));
  // A click picks and leaves the angles alone.
  const Extended phiNow = View.PhiView, tetaNow = View.TetaView;
  Click(form, PixelOf(2));
  EXPECT_EQ(Picked(form), (std::vector<int>{2}));
  EXPECT_EQ(View.PhiView, phiNow);
  EXPECT_EQ(View.TetaView, tetaNow);
}

// The picked taon's frame and number change the canvas around it and nowhere else, numbers off.
TEST_F(TaonPickTest, ThePickedTaonHasItsNumberBesideItWithNumbersOff) {
  auto form = OpenThree();
  ASSERT_FALSE(View.ShowNumbers);
  const QImage before = Canvas(form)->canvas().copy();
  const QPoint at = PixelOf(2);
  Click(form, at);
  const QImage after = Canvas(form)->canvas().copy();
  ASSERT_EQ(after.size(), before.size());
  const qreal scale = Canvas(form)->scale();
  const QRect near(
      QPoint(static_cast<int>((at.x() - 6) * scale), static_cast<int>((at.y() - 6) * scale)),
      QPoint(static_cast<int>((at.x() + 40) * scale), static_cast<int>((at.y() + 30) * scale)));
  // The frame is the ring 3 view pixels around the taon; the number lies below and right of it.
  const QRect frame(
      QPoint(static_cast<int>((at.x() - 3) * scale), static_cast<int>((at.y() - 3) * scale)),
      QPoint(static_cast<int>((at.x() + 4) * scale) - 1,
             static_cast<int>((at.y() + 4) * scale) - 1));
  int changedNear = 0, changedElsewhere = 0, whiteFrame = 0, whiteNumber = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      const bool changed = after.pixel(x, y) != before.pixel(x, y);
      (near.contains(x, y) ? changedNear : changedElsewhere) += changed;
      const bool white = near.contains(x, y) && after.pixel(x, y) == qRgb(255, 255, 255);
      (frame.contains(x, y) ? whiteFrame : whiteNumber) += white;
    }
  EXPECT_GE(whiteFrame, 24 * scale * scale);  // 24 view pixels, more where blocks overlap
  EXPECT_GT(whiteNumber, 6 * scale * scale);  // the digit 2
  EXPECT_GE(changedNear, whiteFrame + whiteNumber);
  EXPECT_EQ(changedElsewhere, 0);
  EXPECT_EQ(Canvas(form)->PixelAt(at.x(), at.y()), QColor(0, 255, 0));  // the taon still shows
  // Cleared, the picture is the unpicked one again.
  Click(form, at + QPoint(60, 60));
  EXPECT_EQ(Canvas(form)->canvas(), before);
}

TEST_F(TaonPickTest, TheListingMarksThePickedRowsForTheEyeAndTheScreenReader) {
  auto form = OpenThree();
  ListingGrid* grid = Listing(form);
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->tableInterface(), nullptr);
  auto selected = [&](int row) {
    QAccessibleInterface* cell = table->tableInterface()->cellAt(row, 2);
    return cell != nullptr && cell->state().selected;
  };
  Click(form, PixelOf(1));
  Click(form, PixelOf(3), Qt::ControlModifier);
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    const bool picked = row == 0 || row == 2;
    EXPECT_EQ(grid->selectionModel()->isRowSelected(row, {}), picked);
    EXPECT_EQ(selected(row), picked);
  }
  // A fill during a run keeps the marks.
  form->FillListing();
  EXPECT_TRUE(grid->selectionModel()->isRowSelected(2, {}));
  // A click in the grid still selects nothing.
  const QRect cell = grid->visualRect(grid->model()->index(1, 1));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(Picked(form), (std::vector<int>{1, 3}));
  EXPECT_FALSE(grid->selectionModel()->isRowSelected(1, {}));
  EXPECT_TRUE(grid->selectionModel()->isRowSelected(0, {}));
}

TEST_F(TaonPickTest, SpaceInTheListingPicksTheRowsTaonAndTheArrowsMoveAsBefore) {
  auto form = OpenThree();
  ListingGrid* grid = Listing(form);
  grid->setFocus();
  ASSERT_TRUE(WaitFor([&] { return grid->hasFocus(); }));
  grid->setCurrentIndex(grid->model()->index(0, 0));
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(grid->currentIndex().row(), 1);
  EXPECT_TRUE(Picked(form).empty());  // moving picks nothing
  QTest::keyClick(grid, Qt::Key_Space);
  EXPECT_EQ(Picked(form), (std::vector<int>{2}));
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(grid->currentIndex().row(), 2);
  EXPECT_EQ(Picked(form), (std::vector<int>{2}));
  QTest::keyClick(grid, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(Picked(form), (std::vector<int>{2, 3}));
  EXPECT_EQ(CornerShown(form), DistanceShown(2, 3));
  QTest::keyClick(grid, Qt::Key_Down);
  QTest::keyClick(grid, Qt::Key_Down);  // row 5: taon 5 is absent
  QTest::keyClick(grid, Qt::Key_Space);
  EXPECT_EQ(Picked(form), (std::vector<int>{2, 3}));
  grid->setCurrentIndex(grid->model()->index(2, 0));
  QTest::keyClick(grid, Qt::Key_Space);  // alone
  EXPECT_EQ(Picked(form), (std::vector<int>{3}));
  QTest::keyClick(grid, Qt::Key_Space);  // and off again
  EXPECT_TRUE(Picked(form).empty());
  EXPECT_TRUE(grid->hasFocus());
}

TEST_F(TaonPickTest, TheDistanceOfTwoIsShownWithTheUsersSeparator) {
  auto form = OpenThree();
  EXPECT_EQ(CornerShown(form), "");
  Click(form, PixelOf(1));
  EXPECT_EQ(CornerShown(form), "");  // one is not a pair
  Click(form, PixelOf(2), Qt::ControlModifier);
  EXPECT_EQ(CornerShown(form), DistanceShown(1, 2));
  EXPECT_TRUE(CornerShown(form).contains(QStringLiteral("1.58113883")));
  for (const char separator : {',', '.'}) {
    SetDecimalSeparator(separator);
    form->RedrawView();
    EXPECT_TRUE(CornerShown(form).contains(QStringLiteral("1") + QChar(separator) + "58113883"));
    EXPECT_EQ(CornerShown(form), DistanceShown(1, 2));
  }
  // The label lies over the view, not in its canvas: a picture leaves it out.
  auto* label = Canvas(form)->findChild<QLabel*>("PickDistance");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->pos(), QPoint(0, 0));
  Click(form, PixelOf(1), Qt::ControlModifier);
  EXPECT_EQ(CornerShown(form), "");
  // Clicks on the label reach the view: here, empty space.
  Click(form, PixelOf(1), Qt::ControlModifier);
  ASSERT_EQ(CornerShown(form), DistanceShown(2, 1));
  Click(form, label->geometry().center());
  EXPECT_TRUE(Picked(form).empty());
  EXPECT_EQ(CornerShown(form), "");
}

TEST_F(TaonPickTest, TheDistanceFollowsTheRunAtItsFrames) {
  auto form = OpenThree();
  Click(form, PixelOf(1));
  Click(form, PixelOf(3), Qt::ControlModifier);
  const QString start = CornerShown(form);
  ASSERT_EQ(start, DistanceShown(1, 3));
  QString during;
  QString wanted;
  DuringRun(*form, 40, [&] {
    // Here the run hands out the events of a frame, after drawing it.
    during = CornerShown(form);
    wanted = DistanceShown(1, 3);
    Control<QPushButton>(form, "Go")->click();
  });
  EXPECT_EQ(during, wanted);
  EXPECT_NE(during, start);
  EXPECT_EQ(CornerShown(form), DistanceShown(1, 3));  // the last step is shown too
}

TEST_F(TaonPickTest, FollowSelectedTaonFollowsTheOlderPickedTaon) {
  auto form = OpenThree();
  auto* follow = Control<QMenu>(form, "Follow1");
  auto* selected = Control<QAction>(form, "FollowSelected");
  emit follow->aboutToShow();
  EXPECT_FALSE(selected->isEnabled());  // nothing picked
  EXPECT_TRUE(selected->text().contains('&'));
  if (!English()) {
    EXPECT_NE(selected->text(), QStringLiteral("&Selected Taon"));
  }
  Click(form, PixelOf(3));
  Click(form, PixelOf(1), Qt::ControlModifier);
  emit follow->aboutToShow();
  ASSERT_TRUE(selected->isEnabled());
  selected->trigger();
  EXPECT_EQ(View.Follow, 3);
  EXPECT_TRUE(Control<QAction>(form, "FollowTaon3")->isChecked());
  EXPECT_EQ(View.ScreenX[3], View.CentreX);
  EXPECT_EQ(View.ScreenY[3], View.CentreY);
  EXPECT_EQ(Canvas(form)->PixelAt(View.CentreX, View.CentreY), QColor(0, 255, 0));
  // Picking another later does not move the view; the selection stays on the same taons.
  EXPECT_EQ(Picked(form), (std::vector<int>{3, 1}));
  Click(form, PixelOf(2));
  EXPECT_EQ(View.Follow, 3);
}

// Made absent (as the editor does) between two drawings.
TEST_F(TaonPickTest, AnAbsentTaonLeavesTheSelection) {
  auto form = OpenThree();
  QSignalSpy changes(form->Scene(), &SceneController::SelectionChanged);
  Click(form, PixelOf(2));
  Click(form, PixelOf(3), Qt::ControlModifier);
  Global.Present[2] = 0;
  form->DrawTaons();
  EXPECT_EQ(Picked(form), (std::vector<int>{3}));
  EXPECT_EQ(changes.last().at(0).value<std::vector<int>>(), (std::vector<int>{3}));
  EXPECT_FALSE(Listing(form)->selectionModel()->isRowSelected(1, {}));
  EXPECT_TRUE(Listing(form)->selectionModel()->isRowSelected(2, {}));
  EXPECT_EQ(CornerShown(form), "");
  // Beyond the count of taons is gone too.
  Global.TaonCount = 2;
  form->FillListing();
  EXPECT_TRUE(Picked(form).empty());
}

TEST_F(TaonPickTest, ADestroyedTaonLeavesTheSelection) {
  StartWith("meet.dao", [](SimState& s) {
    s.AnnOn = 1;
    s.Ann = 0.05L;
    PlaceTaon(s, 1, 1, 1, 0.5L, 0, 0, -1, 0, 0);
    PlaceTaon(s, 2, 1, 1, -0.5L, 0, 0, 1, 0, 0);
  });
  auto form = Open();
  Global.Ann = 0.05L;  // start-up keeps 0.01 in force
  QSignalSpy changes(form->Scene(), &SceneController::SelectionChanged);
  Click(form, PixelOf(1));
  Click(form, PixelOf(2), Qt::ControlModifier);
  ASSERT_EQ(Picked(form), (std::vector<int>{1, 2}));
  for (int n = 0; n < 400 && Global.Present[1]; ++n) Control<QAction>(form, "Step1")->trigger();
  ASSERT_FALSE(Global.Present[1]);
  EXPECT_TRUE(Picked(form).empty());
  EXPECT_TRUE(changes.last().at(0).value<std::vector<int>>().empty());
  EXPECT_EQ(CornerShown(form), "");
  // An absent taon cannot be picked where it was last drawn.
  Click(form, QPoint(View.ScreenX[1], View.ScreenY[1]));
  EXPECT_TRUE(Picked(form).empty());
}

TEST_F(TaonPickTest, ANewConfigurationOrTheFigureClearsTheSelection) {
  const std::string other = StartWith("other.dao", [](SimState& s) {
    PlaceTaon(s, 1, 1, 1, -1, 0, 0);
    PlaceTaon(s, 2, 1, 1, 1, 0, 0);
  });
  auto form = OpenThree();
  QSignalSpy changes(form->Scene(), &SceneController::SelectionChanged);
  Click(form, PixelOf(1));
  Click(form, PixelOf(2), Qt::ControlModifier);
  form->OpenPath(other);  // taons 1 and 2 are there too, but they are other taons
  EXPECT_TRUE(Picked(form).empty());
  EXPECT_TRUE(changes.last().at(0).value<std::vector<int>>().empty());
  EXPECT_EQ(CornerShown(form), "");
  EXPECT_FALSE(Listing(form)->selectionModel()->hasSelection());
  Click(form, PixelOf(2));
  ASSERT_EQ(Picked(form), (std::vector<int>{2}));
  Control<QAction>(form, "Spiral1")->trigger();
  EXPECT_TRUE(Picked(form).empty());
  Click(form, QPoint(View.CentreX, View.CentreY));  // the figure's points are not taons
  EXPECT_TRUE(Picked(form).empty());
}

TEST_F(TaonPickTest, TheViewsDescriptionSaysWhatIsPicked) {
  auto form = OpenThree();
  SceneView* view = Canvas(form);
  const QString base = QCoreApplication::translate(
      "Accessibility",
      "The taons or the figure. Drag with the left button to turn it, with the right button to "
      "zoom.");
  const QString how = Pick(
      "A click on a taon selects it, Ctrl+click a second one; Space in the listing selects the "
      "taon of the row.");
  EXPECT_EQ(view->accessibleDescription(), base + ' ' + how + ' ' + Pick("No taon is selected."));
  Click(form, PixelOf(2));
  EXPECT_EQ(view->accessibleDescription(),
            base + ' ' + how + ' ' + Pick("Taon %1 is selected.").arg(2));
  Click(form, PixelOf(3), Qt::ControlModifier);
  const QString two = Pick(
                          "Taons %1 and %2 are selected; their distance is shown in the view's "
                          "corner.")
                          .arg(2)
                          .arg(3);
  EXPECT_EQ(view->accessibleDescription(), base + ' ' + how + ' ' + two);
  if (!English()) {
    EXPECT_NE(how, QStringLiteral("A click on a taon selects it, Ctrl+click a second one; Space in "
                                  "the listing selects the taon of the row."));
    EXPECT_FALSE(two.contains(QStringLiteral("selected")));
  }
}

}  // namespace
