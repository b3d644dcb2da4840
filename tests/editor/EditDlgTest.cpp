/*
 * Drives the modal editor of taon values with key presses and mouse clicks and checks what reaches
 * the global state, the saved file and the widgets. The fixture fills Global, builds a dialog and
 * starts a watcher that closes error boxes; a test then changes Global or the fields and compares
 * both afterwards. Open() shows the dialog as a plain window, while RunModal() serves where the
 * result of exec() matters. AnswerSave() replaces the save dialog, so it has to come before a
 * click that asks for a path. Box texts have to be fetched with NewBoxes(), as TearDown() fails on
 * those left over.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>

#include "core/ConfigFile.h"
#include "core/NumberText.h"
#include "editor/EditDlg.h"
#include "figures/Scenes.h"
#include "gui/GuiSupport.h"
#include "ui/DecimalSeparator.h"
#include "ui/FileDialogs.h"

// Readable failure messages for texts.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// What exec() returns when the actions left the dialog open.
constexpr int StillOpen = 42;

// Converts with a full stop whatever separator the test has set. The SameBits comparisons rest on
// this conversion, since a compiler literal need not round to the same last bit.
Extended Num(const char* text) { return TextToFloat(text, '.'); }

// Closes error boxes only, so a modal editor under test stays open.
void CloseMessageBoxes(QWidget* modal) {
  // The cast gives null for the editor itself, which is a modal widget too while exec() runs.
  if (qobject_cast<QMessageBox*>(modal)) ModalWatcher::CloseBox(modal);
}

// Holds the dialog, the box watcher and the temporary home for one test. Tests with a table of
// cases call SetUp() again in their loop, so it has to work on a fixture already in use.
class EditDlgTest : public ::testing::Test {
 protected:
  // May run several times in one test: assigning the pointers destroys the dialog and watcher of
  // the case before. Files already written under home_ stay.
  void SetUp() override {
    // Global outlives the fixture, so a whole new state is assigned first; otherwise values stored
    // by an earlier test would show up in this one.
    Global = SimState{};
    ApplyStartupDefaults(Global);
    ApplyStartupRunParameters(Global);
    Global.ImageMode = false;
    // Only the name is set, no file is written under it. Tests compare it later to see whether a
    // save took over a new name.
    Global.FileName = home_.dir().File("before.dao");
    SetDecimalSeparator(',');
    // After the number come A, B, X, Y, Z and the three velocity parts. The values of taon 1 are
    // exact in binary, so tests may compare them with plain literals.
    PlaceTaon(Global, 1, 1, 2, 0.5L, -1.25L, 3, 0.125L, -0.0625L, 7);
    // Thirds, sevenths and tenths are not exact in binary, and 1/3 needs more than the 15 digits a
    // field shows. Storing the shown text therefore changes the value.
    PlaceTaon(Global, 2, 1.0L / 3, 2.0L / 3, 1.0L / 7, -2.0L / 7, 3.0L / 7, 0.1L, 0.2L, 0.3L);
    // Slot 3 is left out, so an empty row lies between filled ones.
    PlaceTaon(Global, 4, -4, 4.5L, 40, 41, 42, -4.25L, -4.5L, -4.75L);
    PlaceTaon(Global, 5, 6, 7, 8, 9, 10, 11, 12, 13);
    Global.Present[5] = 0;  // absent, its values kept
    dlg_ = std::make_unique<TEditDlg>();
    boxes_ = std::make_unique<ModalWatcher>(CloseMessageBoxes);
    // The mark counts texts of the current watcher, so it goes back to zero with a new one.
    seenBoxes_ = 0;
    asked_ = 0;
  }
  void TearDown() override {
    // Has to come before the watcher is destroyed, because the watcher holds the texts.
    EXPECT_EQ(NewBoxes(), QStringList{}) << "unexpected error boxes";
    boxes_.reset();
    dlg_.reset();
    // The function set by AnswerSave() captures this fixture and would point to a dead object in
    // the next test.
    SetFileDialogAnswer(nullptr);
    SetDecimalSeparator(0);
  }

  template <typename T>
  T* Get(const char* name) {
    T* w = dlg_->findChild<T*>(name);
    // A widget of another class under the same name gives null as well. ASSERT cannot be used in a
    // function that returns a value, so a caller that uses the pointer unchecked would crash after
    // this message.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QLineEdit* Field(const char* name) { return Get<QLineEdit>(name); }
  QPushButton* Button(const char* name) { return Get<QPushButton>(name); }
  QCheckBox* Check(const char* name) { return Get<QCheckBox>(name); }
  QLabel* Label(const char* name) { return Get<QLabel>(name); }
  QTableView* Table() { return Get<QTableView>("DaonsTable"); }
  // Takes the column first, the other way round from the model's index(row, column). Row 0 and
  // column 0 hold the captions, so Cell(1, 4) is the A of taon 4.
  QString Cell(int column, int row) {
    return Table()->model()->index(row, column).data().toString();
  }

  // Waits until the dialog is the active window, since QApplication reports a focus widget only
  // for an active one. A failing ASSERT here leaves this helper, not the test.
  void Open() {
    dlg_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.get()));
    dlg_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
    // The offscreen platform does not activate a window again when it is shown again.
    if (QApplication::activeWindow() != dlg_.get()) QApplication::setActiveWindow(dlg_.get());
  }
  // Runs the dialog modally as the main window does; the actions run inside its event loop.
  int RunModal(const std::function<void()>& actions) {
    // The timer fires inside the event loop of exec(). Calling the actions before exec() would
    // find the dialog hidden, and after it they would come too late, as exec() blocks.
    QTimer::singleShot(0, dlg_.get(), [this, actions] {
      EXPECT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
      actions();
      // Without this exec() would not return and the test would hang. The value differs from
      // Rejected (0) and Accepted (1), so the caller can tell the three endings apart.
      if (dlg_->isVisible()) dlg_->done(StillOpen);
    });
    return dlg_->exec();
  }

  void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  QPoint CellCentre(int column, int row) {
    return Table()->visualRect(Table()->model()->index(row, column)).center();
  }
  // The click goes to the viewport because visualRect() gives viewport coordinates; sent to the
  // table itself it would be off by the frame.
  void ClickCell(int column, int row) {
    QTest::mouseClick(Table()->viewport(), Qt::LeftButton, {}, CellCentre(column, row));
  }
  // Replaces the field's text by typing, as a user selects it all and types over it.
  void Type(QLineEdit* field, const QString& text) {
    // Shift+Home from the end selects the whole text, and the first key that the field accepts
    // replaces it. The text passes the field's key rule, so what arrives can be shorter than what
    // was asked for.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Home, Qt::ShiftModifier);
    // No key follows for an empty text, so the selection has to be removed here.
    if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
  // The save dialog answers with path (empty: cancelled) and counts how often it was asked.
  void AnswerSave(const std::string& path) {
    // The path is captured by value, so callers may pass a temporary. The answer stays in force
    // for later requests, and a request to open instead of save fails the test.
    SetFileDialogAnswer([this, path](bool save) {
      EXPECT_TRUE(save);
      ++asked_;
      return QString::fromStdString(path);
    });
  }

  // Texts of the error boxes shown since the last call.
  QStringList NewBoxes() {
    // Takes texts() as a growing list and hands out the part behind the mark. With three texts and
    // a mark of 2, mid(2) gives the last one and the mark moves to 3, so a second call returns an
    // empty list.
    const QStringList all = boxes_->texts();
    const QStringList fresh = all.mid(seenBoxes_);
    seenBoxes_ = all.size();
    return fresh;
  }

  // Declared first, so it is there before SetUp() asks for paths and is destroyed after the dialog
  // and the watcher.
  TempHome home_;
  std::unique_ptr<TEditDlg> dlg_;
  std::unique_ptr<ModalWatcher> boxes_;
  // Number of box texts that NewBoxes() has already handed out.
  qsizetype seenBoxes_ = 0;
  // Requests to the save dialog since the last SetUp().
  int asked_ = 0;
};

// The dialog is not shown here, so the fields still have their designed texts such as 0 and No
// Name. The values of taon 1 appear only on opening.
TEST_F(EditDlgTest, LayoutAsDesigned) {
  EXPECT_EQ(dlg_->windowTitle(), " Editing of nubel's values");
  EXPECT_EQ(dlg_->size(), QSize(787, 449));
  // Equal limits mean that the user cannot resize the window.
  EXPECT_EQ(dlg_->minimumSize(), dlg_->maximumSize());

  const struct {
    const char* name;
    QRect place;
    // Null for the table, which is neither a line edit nor a button, so neither comparison below
    // reads it.
    const char* text;
  } controls[] = {
      {"EditDT", {40, 48, 121, 21}, "0,01"},
      {"EditAnn", {40, 96, 121, 21}, "0,01"},
      {"YesAnn", {40, 128, 113, 17}, "Yes Destruction"},
      {"EditA", {224, 48, 121, 21}, "0"},
      {"EditB", {224, 80, 121, 21}, "0"},
      {"EditX", {224, 128, 121, 21}, "0"},
      {"EditY", {224, 160, 121, 21}, "0"},
      {"EditZ", {224, 192, 121, 21}, "0"},
      {"EditV", {224, 240, 121, 21}, "0"},
      {"EditU", {224, 272, 121, 21}, "0"},
      {"EditW", {224, 304, 121, 21}, "0"},
      {"DaoTrue", {224, 344, 97, 17}, "There is Nubel"},
      {"DaonsTable", {386, -6, 397, 405}, nullptr},
      {"Submit", {392, 419, 75, 25}, "&Yes"},
      {"Saveas", {472, 419, 75, 25}, "Save As"},
      {"OKBtn", {623, 418, 75, 26}, "OK"},
      {"CancelBtn", {703, 418, 75, 26}, "Cancel"},
  };
  for (const auto& c : controls) {
    QWidget* w = Get<QWidget>(c.name);
    ASSERT_NE(w, nullptr);
    if (qobject_cast<QCheckBox*>(w) != nullptr) {
      // Check boxes keep their place and grow to show their whole caption.
      EXPECT_EQ(w->pos(), c.place.topLeft()) << c.name;
      // With a designed width of 97, a size hint of 120 asks for 120 and a hint of 80 still asks
      // for 97.
      EXPECT_EQ(w->width(), std::max(c.place.width(), w->sizeHint().width())) << c.name;
    } else {
      EXPECT_EQ(w->geometry(), c.place) << c.name;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      EXPECT_EQ(edit->text(), c.text) << c.name;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      EXPECT_EQ(button->text(), c.text) << c.name;
    }
  }

  const struct {
    const char* name;
    QPoint place;
    const char* text;
    int pixels;
    bool bold;
    QColor color;
  } labels[] = {
      {"LGlob", {48, 8}, "Global parameters", 13, false, QColor(0, 0, 128)},
      {"Label16", {40, 32}, "Differential of time", 11, false, Qt::black},
      {"Label15", {16, 53}, "dt =", 13, false, Qt::black},
      {"Label17", {40, 80}, "Destruction", 11, false, Qt::black},
      {"Label12", {224, 8}, "Nubel", 13, false, QColor(0, 0, 128)},
      {"NumberOfTaon", {272, 5}, "1", 16, true, Qt::black},
      {"Label1", {224, 32}, "Parameters", 11, false, Qt::black},
      {"Label2", {200, 56}, "A =", 11, false, Qt::black},
      {"Label3", {200, 88}, "B =", 11, false, Qt::black},
      {"Label4", {224, 112}, "Co-ordinates", 11, false, Qt::black},
      {"Label5", {200, 136}, "X =", 11, false, Qt::black},
      {"Label6", {200, 168}, "Y =", 11, false, Qt::black},
      {"Label7", {200, 200}, "Z =", 11, false, Qt::black},
      {"Label8", {224, 224}, "VeloCity", 11, false, Qt::black},
      {"Label9", {192, 248}, "u(x) =", 11, false, Qt::black},
      {"Label10", {192, 280}, "u(y) =", 11, false, Qt::black},
      {"Label11", {192, 312}, "u(z) =", 11, false, Qt::black},
      {"Label13", {24, 416}, "FileName", 13, false, QColor(0, 0, 128)},
      {"LFileName", {96, 416}, "No Name", 13, true, QColor(0, 0, 255)},
  };
  for (const auto& l : labels) {
    QLabel* w = Label(l.name);
    ASSERT_NE(w, nullptr);
    // Taken only when the buddy is a line edit and the label's top lies within its height. A label
    // at y 136 beside a field from 128 to 148 qualifies; one at y 80 above a field starting at 96
    // does not and must sit exactly at its place.
    if (auto* field = qobject_cast<QLineEdit*>(w->buddy());
        field != nullptr && w->y() > field->y() && w->y() < field->geometry().bottom()) {
      // A caption on its field's row keeps its row and ends before the field.
      EXPECT_EQ(w->y(), l.place.y()) << l.name;
      // The caption may start further left than designed, but not further right.
      EXPECT_LE(w->x(), l.place.x()) << l.name;
      // right() is the label's own last pixel column. With a field at 224 the label may reach 220,
      // which leaves columns 221 to 223 free.
      EXPECT_LE(w->geometry().right() + 4, field->x()) << l.name;
    } else {
      EXPECT_EQ(w->pos(), l.place) << l.name;
    }
    EXPECT_EQ(w->text(), l.text) << l.name;
    EXPECT_EQ(w->font().pixelSize(), l.pixels) << l.name;
    EXPECT_EQ(w->font().bold(), l.bold) << l.name;
    EXPECT_EQ(w->palette().color(QPalette::WindowText), l.color) << l.name;
  }
  EXPECT_EQ(Field("EditA")->font().pixelSize(), 11);
}

TEST_F(EditDlgTest, TableShapeAndHeaders) {
  Open();
  QTableView* t = Table();
  // One caption column and five values, one caption row and twenty taons.
  EXPECT_EQ(t->model()->columnCount(), 6);
  EXPECT_EQ(t->model()->rowCount(), 21);
  for (int c = 0; c < 6; ++c) EXPECT_EQ(t->columnWidth(c), 64);
  for (int r = 0; r < 21; ++r) EXPECT_EQ(t->rowHeight(r), 18);
  // Nothing can be scrolled into view by a bar, so the whole grid has to fit: 6 columns of 64 take
  // 384 of the table's 397 pixels, 21 rows of 18 take 378 of its 405.
  EXPECT_EQ(t->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(t->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
  const char* headers[] = {"Nubels", "A", "B", "X", "Y", "Z"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(Cell(c, 0), headers[c]);
  for (int r = 1; r <= 20; ++r) EXPECT_EQ(Cell(0, r), QString::number(r));
  const char* row1[] = {"1", "2", "0,5", "-1,25", "3"};
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(Cell(c, 1), row1[c - 1]);
  // The cell shows 15 significant digits, not the full value of 1/3.
  EXPECT_EQ(Cell(1, 2), "0,333333333333333");
  // A taon that is absent but has values and a slot that was never filled look alike here.
  for (int c = 1; c <= 5; ++c) {
    EXPECT_EQ(Cell(c, 5), "") << "absent taon";
    EXPECT_EQ(Cell(c, 3), "") << "empty slot";
  }
  // Typing into the table edits nothing.
  t->setFocus();
  QTest::keyClicks(t, "7");
  EXPECT_EQ(Cell(1, 1), "1");
}

// A screen reader names each number field by its caption and the table's columns and rows by
// their fixed cells; a long file name ends before the buttons and is read whole.
TEST_F(EditDlgTest, FieldsAndTableAreNamedForScreenReaders) {
  // Too long for the 296 pixels between the label at 96 and the first button at 392.
  Global.FileName = "/a/very/long/folder/name/that/goes/on/and/on/and/on/configuration.dao";
  Open();
  const struct {
    const char* field;
    const char* label;
  } cases[] = {
      {"EditDT", "Label15"}, {"EditAnn", "Label17"}, {"EditA", "Label2"}, {"EditB", "Label3"},
      {"EditX", "Label5"},   {"EditY", "Label6"},    {"EditZ", "Label7"}, {"EditV", "Label9"},
      {"EditU", "Label10"},  {"EditW", "Label11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(Field(c.field));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), Label(c.label)->text());
    // Two empty texts would pass the comparison above.
    EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
  }
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(Table());
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(table->text(QAccessible::Name).isEmpty());
  ASSERT_NE(table->tableInterface(), nullptr);
  // The captions in row 0 and column 0 are ordinary cells to Qt, so the model has to give the
  // names again through headerData().
  EXPECT_EQ(Table()->model()->headerData(1, Qt::Horizontal).toString(), "A");
  EXPECT_EQ(Table()->model()->headerData(2, Qt::Vertical).toString(), "2");

  QLabel* name = Label("LFileName");
  EXPECT_LT(name->geometry().right(), Button("Submit")->x());
  // The label may have no room for the whole path, but its accessible name has to be complete.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(name)->text(QAccessible::Name),
            QString::fromStdString(Global.FileName));
}

TEST_F(EditDlgTest, OpeningShowsTheStateWithOkFocused) {
  // The values differ from the texts of an unopened dialog, so a field that was not filled on
  // opening would be noticed.
  Global.DT = 0.001L;
  Global.Ann = 0.25L;
  Global.AnnOn = 1;
  Open();
  EXPECT_EQ(Label("LFileName")->text(), QString::fromStdString(Global.FileName));
  EXPECT_EQ(Label("NumberOfTaon")->text(), "1");
  EXPECT_EQ(Field("EditDT")->text(), "0,001");
  EXPECT_EQ(Field("EditAnn")->text(), "0,25");
  EXPECT_TRUE(Check("YesAnn")->isChecked());
  // EditV stands for u(x), EditU for u(y) and EditW for u(z); the names do not follow the usual
  // order of the letters.
  const char* taon1[][2] = {{"EditA", "1"},       {"EditB", "2"}, {"EditX", "0,5"},
                            {"EditY", "-1,25"},   {"EditZ", "3"}, {"EditV", "0,125"},
                            {"EditU", "-0,0625"}, {"EditW", "7"}};
  for (const auto& f : taon1) EXPECT_EQ(Field(f[0])->text(), f[1]) << f[0];
  EXPECT_TRUE(Check("DaoTrue")->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), Button("OKBtn"));
  const QPoint offCentre =
      dlg_->frameGeometry().center() - dlg_->screen()->availableGeometry().center();
  // The length is the sum of both offsets. Two pixels are allowed because halving an odd width or
  // height rounds.
  EXPECT_LE(offCentre.manhattanLength(), 2);

  // The next opening gives OK the focus again and remembers the row.
  Field("EditB")->setFocus();
  ClickCell(2, 4);
  dlg_->hide();
  // Changed while the dialog is hidden, so both the field and the cell have to be read again from
  // Global when it is shown.
  Global.A[4] = 99;
  Open();
  EXPECT_EQ(QApplication::focusWidget(), Button("OKBtn"));
  EXPECT_EQ(Label("NumberOfTaon")->text(), "4");
  EXPECT_EQ(Field("EditA")->text(), "99");
  EXPECT_EQ(Cell(1, 4), "99");
}

TEST_F(EditDlgTest, TabOrder) {
  Open();
  // OKBtn stands at both ends, which checks that the chain closes.
  const char* order[] = {"OKBtn", "CancelBtn", "DaonsTable", "EditDT", "EditAnn", "YesAnn",
                         "EditA", "EditB",     "EditX",      "EditY",  "EditZ",   "EditV",
                         "EditU", "EditW",     "DaoTrue",    "Submit", "Saveas",  "OKBtn"};
  ASSERT_EQ(QApplication::focusWidget(), Button("OKBtn"));
  for (const char* name : order) {
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), name);
    // The key goes to whichever widget has the focus. The table has to pass Tab on as well instead
    // of moving to its next cell.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
}

TEST_F(EditDlgTest, YesStoresTheShownValuesLimitedTo15Digits) {
  Open();
  ClickCell(1, 2);
  ASSERT_EQ(Label("NumberOfTaon")->text(), "2");
  EXPECT_EQ(Field("EditA")->text(), "0,333333333333333");
  Click(Button("Submit"));
  // What is stored is the text shown, not the former value: 2/3 becomes 0.666666666666667,
  // slightly too large.
  const Extended expected[] = {Num("0.333333333333333"),
                               Num("0.666666666666667"),
                               Num("0.142857142857143"),
                               Num("-0.285714285714286"),
                               Num("0.428571428571429"),
                               Num("0.1"),
                               Num("0.2"),
                               Num("0.3")};
  const Extended stored[] = {Global.A[2], Global.B[2],  Global.X[2],  Global.Y[2],
                             Global.Z[2], Global.Ux[2], Global.Uy[2], Global.Uz[2]};
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(SameBits(stored[k], expected[k])) << k;
  // Makes sure that the rounding can be seen at all; if 1/3 survived 15 digits, the checks above
  // would prove nothing.
  EXPECT_NE(Global.A[2], 1.0L / 3);
  // The next-step copies follow the stored values, so a run starts from them even after
  // Cancel; the shown points and the run parameters stay.
  EXPECT_TRUE(SameBits(Global.XNext[2], expected[2]));
  EXPECT_TRUE(SameBits(Global.UzNext[2], expected[7]));
  EXPECT_EQ(Global.XShown[2], 1.0L / 7);
  EXPECT_EQ(Global.DT, DefaultStep);
  EXPECT_TRUE(dlg_->isVisible());
}

TEST_F(EditDlgTest, YesStoresTypedValuesAndExponentForm) {
  // The next value above 0.00001, a difference far beyond 15 digits. The field shows 1E-5, and
  // storing that text moves X to exactly 0.00001 although nobody typed in the field.
  const Extended nearTiny = std::nextafter(0.00001L, 1.0L);
  Global.X[1] = nearTiny;
  Open();
  EXPECT_EQ(Field("EditX")->text(), "1E-5");
  Type(Field("EditY"), "-12,5");
  Type(Field("EditW"), "3,25");
  Click(Button("Submit"));
  EXPECT_EQ(Global.X[1], 0.00001L);
  EXPECT_EQ(Global.Y[1], -12.5L);
  EXPECT_EQ(Global.Uz[1], 3.25L);
  EXPECT_EQ(Cell(4, 1), "-12,5");
}

TEST_F(EditDlgTest, YesStoresUnderAFullStopSeparator) {
  // Set before Open(), because the fields get their texts on opening.
  SetDecimalSeparator('.');
  Open();
  EXPECT_EQ(Field("EditX")->text(), "0.5");
  Type(Field("EditA"), "2.5");
  Click(Button("Submit"));
  EXPECT_EQ(Global.A[1], 2.5L);
  EXPECT_EQ(Cell(1, 1), "2.5");
}

TEST_F(EditDlgTest, YesStopsAtTheFieldThatDoesNotConvert) {
  // Each case pairs a good text for A with a bad one for X: the other separator, no text, a lone
  // minus or a doubled separator.
  const struct {
    char separator;
    const char* good;
    Extended goodValue;
    const char* bad;
  } cases[] = {
      {',', "2,5", 2.5L, "0.5"},   {',', "2,5", 2.5L, ""},    {',', "2,5", 2.5L, "-"},
      {',', "2,5", 2.5L, "1,2,3"}, {'.', "2.5", 2.5L, "0,5"}, {'.', "-1.25", -1.25L, "1..2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bad);
    // The case before has stored its A and B in Global, so state, dialog and watcher start anew.
    SetUp();
    // Has to follow SetUp(), which sets the comma again.
    SetDecimalSeparator(c.separator);
    Open();
    Type(Field("EditA"), c.good);
    Type(Field("EditB"), "-3");
    Type(Field("EditX"), c.bad);
    Type(Field("EditY"), "8");
    Check("DaoTrue")->click();
    Click(Button("Submit"));
    ASSERT_EQ(
        NewBoxes(),
        QStringList{
            QString("'%1' is not a valid floating point value").arg(QString::fromUtf8(c.bad))});
    // Fields are converted and stored one after the other and nothing is rolled back, so A and B
    // keep their new values when X fails.
    EXPECT_EQ(Global.A[1], c.goodValue);
    EXPECT_EQ(Global.B[1], -3.0L);
    EXPECT_EQ(Global.X[1], 0.5L) << "the failing field is not stored";
    EXPECT_EQ(Global.Y[1], -1.25L) << "later fields are not stored";
    // The unchecked box has not reached the state: presence is not taken when a number fails.
    EXPECT_EQ(Global.Present[1], 1);
    // The error box covered the dialog: every field shows the stored value again.
    EXPECT_EQ(Field("EditX")->text(), c.separator == ',' ? "0,5" : "0.5");
    EXPECT_EQ(Field("EditY")->text(), c.separator == ',' ? "-1,25" : "-1.25");
    EXPECT_EQ(Field("EditB")->text(), "-3");
    EXPECT_TRUE(Check("DaoTrue")->isChecked());
    dlg_->hide();
  }
}

TEST_F(EditDlgTest, ThereIsNubelMakesARowPresentOrAbsent) {
  Open();
  EXPECT_EQ(Cell(0, 5), "5");
  EXPECT_EQ(Cell(1, 5), "");
  ClickCell(3, 5);
  EXPECT_EQ(Label("NumberOfTaon")->text(), "5");
  EXPECT_FALSE(Check("DaoTrue")->isChecked());
  // The fields show the kept values of an absent taon, while its cells in the table are blank.
  EXPECT_EQ(Field("EditA")->text(), "6");
  EXPECT_EQ(Field("EditW")->text(), "13");

  Click(Check("DaoTrue"));
  ASSERT_TRUE(Check("DaoTrue")->isChecked());
  Click(Button("Submit"));
  EXPECT_EQ(Global.Present[5], 1);
  const char* row5[] = {"5", "6", "7", "8", "9", "10"};
  for (int c = 0; c <= 5; ++c) EXPECT_EQ(Cell(c, 5), row5[c]);

  Click(Check("DaoTrue"));
  Click(Button("Submit"));
  EXPECT_EQ(Global.Present[5], 0);
  EXPECT_EQ(Cell(0, 5), "5");
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(Cell(c, 5), "");
  // Making a taon absent clears only its flag and its cells, so checking the box later brings it
  // back with the same numbers.
  EXPECT_EQ(Global.A[5], 6.0L);
  EXPECT_EQ(Global.Z[5], 10.0L);
  EXPECT_EQ(Global.Uz[5], 13.0L);
}

TEST_F(EditDlgTest, CancelAndEscapeKeepYesValuesAndTakeNothingElse) {
  // A usable path, so that a save wrongly started by Cancel or Escape would go through and be
  // counted.
  AnswerSave(home_.dir().File("never.dao"));
  const int result = RunModal([this] {
    ClickCell(1, 2);
    Type(Field("EditA"), "42");
    Click(Button("Submit"));
    Type(Field("EditB"), "43");  // not stored
    Type(Field("EditDT"), "0,5");
    Click(Button("CancelBtn"));
  });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(Global.A[2], 42.0L);
  // Storing A also stored the other fields as shown, which rounded B to 15 digits. The 43 typed
  // afterwards is lost.
  EXPECT_EQ(Global.B[2], Num("0.666666666666667"));
  EXPECT_EQ(Global.DT, DefaultStep);

  const int escaped = RunModal([this] {
    Type(Field("EditB"), "7");
    QTest::keyClick(Field("EditB"), Qt::Key_Escape);
  });
  EXPECT_EQ(escaped, QDialog::Rejected);
  EXPECT_EQ(asked_, 0);
  EXPECT_EQ(Global.A[2], 42.0L);
  EXPECT_FALSE(FileExists(home_.StartFile()));
}

TEST_F(EditDlgTest, OkWithTheSaveDialogCancelledChangesNothingButIsAccepted) {
  Global.X[1] = 77;  // stored with "&Yes" earlier; copies still old
  const SimState before = Global;
  AnswerSave("");
  const int result = RunModal([this] {
    Type(Field("EditDT"), "0,5");
    Type(Field("EditAnn"), "0,25");
    Click(Check("YesAnn"));
    Click(Button("OKBtn"));
  });
  // Accepted does not tell the caller that a file was written; it comes back after a cancelled
  // save too.
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(Global.DT, before.DT);
  EXPECT_EQ(Global.Ann, before.Ann);
  EXPECT_EQ(Global.AnnOn, 0);
  EXPECT_EQ(Global.FileName, before.FileName);
  EXPECT_EQ(TableDifference(Global, before), "");
  EXPECT_FALSE(FileExists(home_.StartFile()));
  EXPECT_FALSE(FileExists(before.FileName));
}

TEST_F(EditDlgTest, OkSavesWritesTheStartFileAndCopiesPresentTaons) {
  const std::string path = home_.dir().File("run.dao");
  Global.X[1] = 77;
  Global.Uz[4] = -9;
  Global.X[5] = 55;  // absent: its copies keep their values
  // The editor offers no field for this byte, yet it has to reach the file at the same offset with
  // its value kept.
  Global.ConfigRecord[RecordOffset::Reserved2] = 0xAB;
  AnswerSave(path);
  const int result = RunModal([this] {
    Type(Field("EditDT"), "0,02");
    Type(Field("EditAnn"), "1E3");  // the E is swallowed
    Click(Check("YesAnn"));
    Click(Button("OKBtn"));
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(Global.DT, Num("0.02"));
  // Typed key by key, 1E3 arrives as 13 and not as 1000.
  EXPECT_EQ(Global.Ann, Num("13"));
  EXPECT_EQ(Global.AnnOn, 1);

  const std::string bytes = ReadBytes(path);
  // ASSERT, because the next check indexes into the bytes.
  ASSERT_EQ(bytes.size(), 1648u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[RecordOffset::Reserved2]), 0xAB);
  // Loading into a separate state makes the checks rest on the file and not on what Global holds.
  SimState loaded;
  loaded.TaonCount = MaxTaons;
  ASSERT_TRUE(LoadConfiguration(loaded, path).opened);
  EXPECT_EQ(loaded.DT, Num("0.02"));
  EXPECT_EQ(loaded.Ann, 13.0L);
  EXPECT_EQ(loaded.AnnOn, 1);
  EXPECT_EQ(loaded.X[1], 77.0L);
  EXPECT_EQ(loaded.Uz[4], -9.0L);
  // The numbers of an absent taon are saved too, along with its flag of 0.
  EXPECT_EQ(loaded.X[5], 55.0L);
  EXPECT_EQ(loaded.Present[5], 0);

  EXPECT_EQ(Global.FileName, path);
  EXPECT_EQ(Global.StartName, path);
  // The start file holds the bare path, without a line end.
  EXPECT_EQ(ReadBytes(home_.StartFile()), path);
  EXPECT_EQ(Global.XNext[1], 77.0L);
  EXPECT_EQ(Global.XShown[1], 77.0L);
  EXPECT_EQ(Global.UzNext[4], -9.0L);
  // 8 is the X that SetUp() gave taon 5. Its copies are not refreshed, although the file now has
  // 55.
  EXPECT_EQ(Global.XNext[5], 8.0L);
  EXPECT_EQ(Global.XShown[5], 8.0L);

  // The next opening shows the new name; saving again replaces the file without a question.
  Global.A[1] = 5;
  RunModal([this] {
    EXPECT_EQ(Label("LFileName")->text(), QString::fromStdString(Global.FileName));
    Click(Button("OKBtn"));
  });
  EXPECT_TRUE(NewBoxes().isEmpty());
  SimState again;
  again.TaonCount = MaxTaons;
  ASSERT_TRUE(LoadConfiguration(again, path).opened);
  EXPECT_EQ(again.A[1], 5.0L);
}

TEST_F(EditDlgTest, OkThatFailsStillClosesWithOk) {
  struct Case {
    const char* what;
    std::string path;
    const char* dt;
    QString message;
    // The dt in Global after the attempt: 0.5 when only the save fails, since dt has been stored
    // by then, and the startup value when dt itself does not convert.
    Extended dtAfter;
  };
  // None of these folders exists, so the file cannot be created.
  const std::string missingFolder = home_.dir().File("no/such/folder/x.dao");
  const Case cases[] = {
      {"unwritable", missingFolder, "0,5", "Path not found", 0.5L},
      {"bad dt", home_.dir().File("x.dao"), "0,,5", "'0,,5' is not a valid floating point value",
       DefaultStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Global.X[1] = 77;
    AnswerSave(c.path);
    const int result = RunModal([this, &c] {
      Type(Field("EditDT"), c.dt);
      Click(Button("OKBtn"));
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(NewBoxes(), QStringList{c.message});
    EXPECT_EQ(Global.DT, c.dtAfter);  // steps before the failure stay done
    EXPECT_EQ(Global.FileName, home_.dir().File("before.dao"));
    EXPECT_FALSE(FileExists(home_.StartFile()));
    EXPECT_FALSE(FileExists(c.path));
    // X[1] is 77, but the next-step copy still has the 0.5 from SetUp(): a failed OK does not get
    // as far as copying.
    EXPECT_EQ(Global.XNext[1], 0.5L);
  }
}

TEST_F(EditDlgTest, SaveAsWritesACopyAndStaysOpen) {
  const std::string path = home_.dir().File("copy.dao");
  WriteBytes(path, "old content");
  // Start file and start name both point elsewhere, so a change to either by Save As would show.
  WriteBytes(home_.StartFile(), "/somewhere/else.dao");
  Global.StartName = "/somewhere/else.dao";
  Global.X[1] = 77;
  AnswerSave(path);
  const int result = RunModal([this] {
    Type(Field("EditDT"), "0,03");
    Click(Check("YesAnn"));
    Click(Button("Saveas"));
    EXPECT_TRUE(dlg_->isVisible());
    EXPECT_EQ(Field("EditDT")->text(), "0,03");
    EXPECT_EQ(Label("LFileName")->text(), QString::fromStdString(Global.FileName));
  });
  EXPECT_EQ(result, StillOpen);
  EXPECT_TRUE(NewBoxes().isEmpty());
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(Global.DT, Num("0.03"));
  EXPECT_EQ(Global.AnnOn, 1);
  EXPECT_EQ(ReadBytes(path).size(), 1648u);
  SimState loaded;
  loaded.TaonCount = MaxTaons;
  ASSERT_TRUE(LoadConfiguration(loaded, path).opened);
  EXPECT_EQ(loaded.DT, Num("0.03"));
  EXPECT_EQ(loaded.X[1], 77.0L);
  // Save As takes dt and the destruction flag into Global as OK does, but leaves the file name,
  // the start file and the next-step and shown copies alone.
  EXPECT_EQ(Global.FileName, home_.dir().File("before.dao"));
  EXPECT_EQ(Global.StartName, "/somewhere/else.dao");
  EXPECT_EQ(ReadBytes(home_.StartFile()), "/somewhere/else.dao");
  EXPECT_EQ(Global.XNext[1], 0.5L);
  EXPECT_EQ(Global.XShown[1], 0.5L);
}

TEST_F(EditDlgTest, TypedTextGivesWayAtEachRefresh) {
  Open();
  // Changes a taon field, a global field and a global check box, so each refresh below shows
  // whether it reaches one group or both.
  auto typeSome = [this] {
    Type(Field("EditA"), "9");
    Type(Field("EditDT"), "0,7");
    Check("YesAnn")->click();
  };

  // Reopening.
  typeSome();
  dlg_->hide();
  Open();
  EXPECT_EQ(Field("EditA")->text(), "1");
  EXPECT_EQ(Field("EditDT")->text(), "0,01");
  EXPECT_FALSE(Check("YesAnn")->isChecked());

  // Another row becomes current: the taon and the global fields give way.
  typeSome();
  ClickCell(1, 2);
  EXPECT_EQ(Label("NumberOfTaon")->text(), "2");
  EXPECT_EQ(Field("EditA")->text(), "0,333333333333333");
  EXPECT_EQ(Field("EditDT")->text(), "0,01");
  EXPECT_FALSE(Check("YesAnn")->isChecked());

  // Another cell of the same row, or the current cell again: only the taon fields.
  for (int column : {4, 4}) {
    // The first pass moves from column 1 to column 4 within row 2; the second clicks the cell that
    // is already current.
    typeSome();
    ClickCell(column, 2);
    EXPECT_EQ(Field("EditA")->text(), "0,333333333333333");
    EXPECT_EQ(Field("EditDT")->text(), "0,7");
    EXPECT_TRUE(Check("YesAnn")->isChecked());
    // typeSome() toggles the box instead of setting it, so it has to be unchecked again before the
    // next use.
    Check("YesAnn")->click();
  }

  // The save dialog of Save As closing, also when cancelled.
  AnswerSave("");
  typeSome();
  Click(Button("Saveas"));
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(Field("EditA")->text(), "0,333333333333333");
  EXPECT_EQ(Field("EditDT")->text(), "0,01");
  // The typed 0,7 was not stored because no path came back, and the refresh has removed it from
  // the field as well.
  EXPECT_EQ(Global.DT, DefaultStep);
}

TEST_F(EditDlgTest, TableKeysAndFixedCells) {
  Open();
  QTableView* t = Table();
  t->setFocus();
  // The current cell starts at row 1, column 1, so Up and Left could only lead to caption cells
  // and must not move it.
  QTest::keyClick(t, Qt::Key_Up);
  QTest::keyClick(t, Qt::Key_Left);
  EXPECT_EQ(t->currentIndex().row(), 1);
  EXPECT_EQ(t->currentIndex().column(), 1);
  // Clicks on a row number and on a column caption choose nothing; the current taon is still 1,
  // not 3.
  ClickCell(0, 3);
  ClickCell(2, 0);
  EXPECT_EQ(t->currentIndex().row(), 1);
  EXPECT_EQ(t->currentIndex().column(), 1);
  EXPECT_EQ(Label("NumberOfTaon")->text(), "1");

  Type(Field("EditDT"), "0,7");
  // Rows of empty slots are not skipped: three steps down from row 1 pass the empty row 3 and end
  // at 4.
  QTest::keyClick(t, Qt::Key_Down);
  QTest::keyClick(t, Qt::Key_Down);
  QTest::keyClick(t, Qt::Key_Down);
  EXPECT_EQ(dlg_->CurrentRow(), 4);
  EXPECT_EQ(Label("NumberOfTaon")->text(), "4");
  EXPECT_EQ(Field("EditA")->text(), "-4");
  // A change of row by key refreshes the global fields just as a click on another row does.
  EXPECT_EQ(Field("EditDT")->text(), "0,01");
  QTest::keyClick(t, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Label("NumberOfTaon")->text(), "20");
  QTest::keyClick(t, Qt::Key_Home, Qt::ControlModifier);
  // Ctrl+Home stops at the first value cell, not at the caption cell in the corner.
  EXPECT_EQ(t->currentIndex().row(), 1);
  EXPECT_EQ(t->currentIndex().column(), 1);
}

TEST_F(EditDlgTest, DoubleClickSwitchesHeadersAndValues) {
  Open();
  QTest::mouseDClick(Table()->viewport(), Qt::LeftButton, {}, CellCentre(2, 4));
  EXPECT_TRUE(dlg_->TableVelocities());
  EXPECT_EQ(Label("NumberOfTaon")->text(), "4") << "the first click chose the row";
  const char* headers[] = {"Velo", "A", "B", "u(x)", "u(y)", "u(z)"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(Cell(c, 0), headers[c]);
  // A and B stay in their columns; only the last three switch from X, Y, Z to the velocity parts.
  const char* row4[] = {"-4", "4,5", "-4,25", "-4,5", "-4,75"};
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(Cell(c, 4), row4[c - 1]);
  EXPECT_EQ(Cell(3, 5), "");

  // Kept between openings.
  dlg_->hide();
  Open();
  EXPECT_EQ(Cell(0, 0), "Velo");
  EXPECT_EQ(Cell(3, 1), "0,125");

  // The caption corner takes a double click too, although a single click on a caption cell chooses
  // nothing.
  QTest::mouseDClick(Table()->viewport(), Qt::LeftButton, {}, CellCentre(0, 0));
  EXPECT_FALSE(dlg_->TableVelocities());
  const char* positions[] = {"Nubels", "A", "B", "X", "Y", "Z"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(Cell(c, 0), positions[c]);
  EXPECT_EQ(Cell(3, 4), "40");
}

TEST_F(EditDlgTest, KeyRuleOfTheNumberFields) {
  const char* fields[] = {"EditA", "EditB", "EditX", "EditY",  "EditZ",
                          "EditV", "EditU", "EditW", "EditDT", "EditAnn"};
  QApplication::clipboard()->setText("55");
  // Run modally, so a key that closed the dialog would show in the result.
  const int result = RunModal([&] {
    // The mnemonic of "&Yes" still works from a field; its letter is not typed.
    Type(Field("EditA"), "8");
    // Connected before the key press, as a spy does not see signals sent earlier.
    QSignalSpy pressed(Button("Submit"), &QPushButton::clicked);
    QTest::keyClick(Field("EditA"), Qt::Key_Y, Qt::AltModifier);
    EXPECT_EQ(Field("EditA")->text(), "8");
    EXPECT_TRUE(pressed.wait());  // a mnemonic press is animated
    EXPECT_EQ(Global.A[1], 8.0L);

    for (const char* name : fields) {
      SCOPED_TRACE(name);
      QLineEdit* f = Field(name);
      f->setFocus();
      f->clear();
      // Digits, minus, comma and full stop pass whichever separator is set; letters, the blank,
      // plus and semicolon are dropped. What remains need not be a number, as conversion happens
      // only on storing.
      QTest::keyClicks(f, "1a,B-.x 2+eE;");
      EXPECT_EQ(f->text(), "1,-.2");
      QTest::keyClick(f, Qt::Key_Backspace);
      EXPECT_EQ(f->text(), "1,-.");
      // The standard editing keys edit: paste, undo, select all, copy.
      QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier);
      EXPECT_EQ(f->text(), "1,-.55");
      // The paste is undone as one step, not character by character.
      QTest::keyClick(f, Qt::Key_Z, Qt::ControlModifier);
      EXPECT_EQ(f->text(), "1,-.");
      QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
      EXPECT_EQ(f->selectedText(), "1,-.");
      QTest::keyClick(f, Qt::Key_C, Qt::ControlModifier);
      EXPECT_EQ(QApplication::clipboard()->text(), "1,-.");
      // Copying has replaced the clipboard, and the next field in the loop pastes 55 again.
      QApplication::clipboard()->setText("55");
      QTest::keyClick(f, Qt::Key_End);
      QTest::keyClick(f, Qt::Key_B, Qt::ControlModifier);  // a control code, swallowed
      EXPECT_EQ(f->text(), "1,-.");
      // Delete at the start turns 1,-. into ,-. and Right steps behind the comma. The 7 then gives
      // ,7-. and the 9 goes to the end.
      QTest::keyClick(f, Qt::Key_Home);
      QTest::keyClick(f, Qt::Key_Delete);
      QTest::keyClick(f, Qt::Key_Right);
      QTest::keyClicks(f, "7");
      QTest::keyClick(f, Qt::Key_End);
      QTest::keyClicks(f, "9");
      EXPECT_EQ(f->text(), ",7-.9");
    }
    EXPECT_TRUE(dlg_->isVisible()) << "a rejected character never acts as Escape";
  });
  EXPECT_EQ(result, StillOpen);
  // The 8 comes from the mnemonic press at the start; the typing in the loop has stored nothing.
  EXPECT_EQ(Global.A[1], 8.0L);
}

TEST_F(EditDlgTest, PastedTextIsNotFilteredButMustConvert) {
  Open();
  QApplication::clipboard()->setText("abc");
  QLineEdit* f = Field("EditZ");
  f->clear();
  // The caller owns this menu, and the menu owns its actions, so paste is valid only while it
  // lives.
  std::unique_ptr<QMenu> menu(f->createStandardContextMenu());
  QAction* paste = nullptr;
  for (QAction* a : menu->actions())
    if (a->text().startsWith("&Paste")) paste = a;
  // Stops the test if no action begins with the English caption, before the null pointer is used.
  ASSERT_NE(paste, nullptr);
  paste->trigger();
  EXPECT_EQ(f->text(), "abc");
  Click(Button("Submit"));
  EXPECT_EQ(NewBoxes(), QStringList{"'abc' is not a valid floating point value"});
  EXPECT_EQ(Global.Z[1], 3.0L);
}

TEST_F(EditDlgTest, EnterPressesOkOrTheFocusedButton) {
  const struct {
    const char* focus;
    int result;
    int asked;
    bool stored;  // "&Yes" ran
  } cases[] = {
      {"EditA", QDialog::Accepted, 1, false},
      {"EditDT", QDialog::Accepted, 1, false},
      {"YesAnn", QDialog::Accepted, 1, false},
      {"DaoTrue", QDialog::Accepted, 1, false},
      {"DaonsTable", QDialog::Accepted, 1, false},
      {"OKBtn", QDialog::Accepted, 1, false},
      {"Submit", StillOpen, 0, true},
      {"Saveas", StillOpen, 1, false},
      {"CancelBtn", QDialog::Rejected, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.focus);
    SetUp();
    // A cancelled save writes nothing, but the request is still counted and shows that OK or Save
    // As ran.
    AnswerSave("");
    const int result = RunModal([this, &c] {
      // Typed before the focus moves, so A becomes 31 only if the key pressed the storing button.
      Type(Field("EditA"), "31");
      Get<QWidget>(c.focus)->setFocus();
      // A failure leaves only these actions; RunModal() then closes the dialog, so the loop goes
      // on.
      ASSERT_EQ(QApplication::focusWidget(), Get<QWidget>(c.focus));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(asked_, c.asked);
    EXPECT_EQ(Global.A[1], c.stored ? 31.0L : 1.0L);
  }
}

TEST_F(EditDlgTest, LabelColoursOnScreen) {
  Open();
  // Counts pixels as drawn, because a style may paint a label in another colour than its palette
  // says.
  auto countPixels = [](QWidget* w, const std::function<bool(QColor)>& match) {
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
  };
  // The blue range of 101 to 159 surrounds navy at 128 and ends well below the limit of 220 for
  // full blue, so no pixel counts as both.
  auto navy = [](QColor c) {
    return c.red() < 40 && c.green() < 40 && c.blue() > 100 && c.blue() < 160;
  };
  auto blue = [](QColor c) { return c.red() < 40 && c.green() < 40 && c.blue() > 220; };
  // Smoothed letter edges mix with the background and fall outside the range, so the test asks
  // only for more than ten matching pixels.
  EXPECT_GT(countPixels(Label("LGlob"), navy), 10);
  EXPECT_EQ(countPixels(Label("LGlob"), blue), 0);
  EXPECT_GT(countPixels(Label("LFileName"), blue), 10);
  EXPECT_EQ(countPixels(Label("Label16"), navy) + countPixels(Label("Label16"), blue), 0);
}

}  // namespace
