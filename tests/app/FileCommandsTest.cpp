/*
 * Runs the main window's file, figure and help commands through actions, keys and fields, then
 * checks the shared state Global, the visible controls and the files in a temporary home folder.
 * Start-up loads the configuration the start file names, so tests prepare that file before they
 * open the window. File dialogs are answered from a prepared list, and message boxes and modal
 * dialogs by a watcher that has to exist before the command that raises them. Steps that finish
 * later, such as a box after a change of focus, are waited for before anything is checked.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "app/AboutBox.h"
#include "app/HelpWindow.h"
#include "core/NumberText.h"
#include "display/ListingGrid.h"
#include "display/SceneView.h"
#include "editor/EditDlg.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"
#include "ui/StandardIcons.h"

namespace {

// Adds to the main window fixture a two-taon start configuration and prepared answers for the file
// dialogs. Tests that call Open() without OpenPair() start with no such configuration and see a
// figure instead.
class FileCommandsTest : public MainFormFixture {
 protected:
  // Full path of the pair's file. The start file holds exactly this text until another
  // configuration is opened or saved under a new name, so tests compare the two to see whether a
  // command changed it.
  std::string pair_;
  // The configuration must be on disk before Open(), because start-up reads it. Taon 1 lies at the
  // origin and taon 2 at X = 1, both with A = 1 and B = 1; slots 3 and up stay free, which other
  // tests use to tell loaded taons from new ones.
  Form OpenPair() {
    pair_ = StartWith("pair.dao", [](SimState& s) {
      s.DT = 0.002L;
      PlaceTaon(s, 1, 1, 1, 0, 0, 0);
      PlaceTaon(s, 2, 1, 1, 1, 0, 0);
    });
    return Open();
  }
  // Answers the file dialogs with these paths in turn (empty: cancel); counts the questions.
  int asked_ = 0;
  // The installed function keeps its own copy of the paths but counts in asked_ of the fixture, so
  // a test can read the count afterwards. The dialog's flag is ignored: opening and saving draw
  // from the same list, in the order the questions come.
  void Answer(std::vector<std::string> paths) {
    asked_ = 0;
    SetFileDialogAnswer([this, paths](bool) {
      // With one path, the first question sees 0 < 1 and gets it; a second sees 1 < 1 fail and
      // gets the empty answer, a cancel. The count still goes up, so a question too many shows in
      // asked_.
      const std::string p = asked_ < static_cast<int>(paths.size()) ? paths[asked_] : "";
      ++asked_;
      return QString::fromStdString(p);
    });
  }
  static void Type(QWidget* w, const QString& text) { QTest::keyClicks(w, text); }
  // Reads the global dialog pointer, so it may be called only once the dialogs have been made.
  static QLineEdit* DialogField(const char* name) { return ::EditDlg->findChild<QLineEdit*>(name); }
};

TEST_F(FileCommandsTest, ProgramWindowsAsStartUpMakesThem) {
  auto form = Open();
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "= Orrel - Quib =");
  EXPECT_EQ(form->windowTitle(), " = Orrel - Quib =");
  EXPECT_EQ(CurrentHelpFile(), "E:\\Nubo_\\ZuveDav3.ico");
  ASSERT_NE(::EditDlg, nullptr);
  ASSERT_NE(::AboutBox, nullptr);
  EXPECT_FALSE(::EditDlg->isVisible());
  EXPECT_FALSE(::AboutBox->isVisible());
  const QWidget* form1 = nullptr;
  // Form1 is looked up by object name among the top-level widgets, a list that also holds hidden
  // windows; that is why a form that is never shown can be found here.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "Form1") form1 = w;
  ASSERT_NE(form1, nullptr);
  EXPECT_EQ(form1->windowTitle(), "Form1");
  EXPECT_FALSE(form1->isVisible());
}

TEST_F(FileCommandsTest, SaveAndSaveAsDoNothingForAFigure) {
  auto form = Open();
  // A usable answer is ready on purpose: if either command did ask, x.dao could be written and the
  // checks below would notice. A cancel would hide that.
  Answer({home_.dir().File("x.dao")});
  QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
  Control<QAction>(form, "Saveas1")->trigger();
  Settle();
  EXPECT_EQ(asked_, 0);
  EXPECT_FALSE(FileExists(home_.dir().File("x.dao")));
  EXPECT_FALSE(FileExists(home_.dir().File("DozodoSpiral")));
}

TEST_F(FileCommandsTest, OpenLoadsTheFileAndItsComment) {
  auto form = OpenPair();
  const std::string other = home_.dir().File("other.dao");
  SimState s;
  s.TaonCount = MaxTaons;
  s.DT = 0.5L;
  PlaceTaon(s, 5, 2, 3, 4, 5, 6);
  SaveConfiguration(s, other);
  WriteBytes(home_.dir().File("other.txt"), "line one\r\nline two\r\n");
  // Any count but 0 will do: it makes the reset by the opening visible in both Global and the
  // LTime label.
  Global.StepCount = 7;
  Answer({other});
  QTest::keyClick(form.get(), Qt::Key_F3);
  EXPECT_EQ(asked_, 1);
  EXPECT_FALSE(Global.ImageMode);
  EXPECT_TRUE(Global.Present[5] && !Global.Present[1]);
  EXPECT_EQ(Global.DT, 0.5L);
  EXPECT_EQ(Control<QLineEdit>(form, "EditDT")->text(), "0.5");
  EXPECT_EQ(Global.StepCount, 0);
  EXPECT_EQ(Control<QLabel>(form, "LTime")->text(), "0");
  EXPECT_EQ(Control<QLineEdit>(form, "FName")->text().toStdString(), other);
  EXPECT_EQ(ReadBytes(home_.StartFile()), other);
  // The comment file's CR LF line ends become plain newlines, and the one after the last line adds
  // no empty line to the memo.
  EXPECT_EQ(Control<QPlainTextEdit>(form, "Comment")->toPlainText(), "line one\nline two");
  // Column 1 of the listing shows A, and row 5 is taon 5, placed above with A = 2.
  EXPECT_EQ(Control<ListingGrid>(form, "DaonsTable")->listing()->Cell(1, 5), "2");

  // A file without a comment keeps the page's text.
  SaveConfiguration(s, home_.dir().File("bare.dao"));
  Answer({home_.dir().File("bare.dao")});
  Control<QAction>(form, "Open1")->trigger();
  EXPECT_EQ(Control<QPlainTextEdit>(form, "Comment")->toPlainText(), "line one\nline two");
  // Save writes back to the file opened, not to a path of its comment.
  Global.A[5] = 9;
  // A[5] was changed in memory only, so reading 9 back from bare.dao proves that Save wrote to the
  // file opened last. It asks nothing, as the dialog list has no path left to give.
  Control<QAction>(form, "Save1")->trigger();
  SimState again;
  again.TaonCount = MaxTaons;
  LoadConfiguration(again, home_.dir().File("bare.dao"));
  EXPECT_EQ(again.A[5], 9.0L);
}

TEST_F(FileCommandsTest, OpenOfAMissingFileFails) {
  auto form = OpenPair();
  // A full copy from before the command, as a failed opening must not leave the taons half
  // replaced.
  const SimState before = Global;
  const QString comment = Control<QPlainTextEdit>(form, "Comment")->toPlainText();
  Answer({home_.dir().File("nothing.dao")});
  ModalWatcher boxes;
  Control<QAction>(form, "Open1")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !boxes.texts().isEmpty(); }));
  ASSERT_GE(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0], "File not found");
  EXPECT_EQ(TableDifference(Global, before), "");
  EXPECT_EQ(ReadBytes(home_.StartFile()), pair_);
  EXPECT_EQ(Control<QPlainTextEdit>(form, "Comment")->toPlainText(), comment);
  // The name field keeps the path that failed while the start file still names the pair, so the
  // two differ on purpose after a failed opening.
  EXPECT_EQ(Control<QLineEdit>(form, "FName")->text().toStdString(),
            home_.dir().File("nothing.dao"));
  EXPECT_TRUE(Control<QPushButton>(form, "Go")->isEnabled());
  // The box closing repaints the window, which takes the start file's name back.
  ASSERT_TRUE(WaitFor([&] { return Global.FileName == pair_; }));
  EXPECT_EQ(Global.FileName, pair_);
}

TEST_F(FileCommandsTest, SaveAsWritesTheFileAndTheStartFile) {
  auto form = OpenPair();
  const std::string target = home_.dir().File("copy.dao");
  Answer({home_.dir().File("copy")});  // the extension is added
  Control<QAction>(form, "Saveas1")->trigger();
  // A configuration file is exactly one record of 1648 bytes, so the size alone shows a short
  // write or anything appended.
  EXPECT_EQ(ReadBytes(target).size(), 1648u);
  SimState saved;
  saved.TaonCount = MaxTaons;
  LoadConfiguration(saved, target);
  EXPECT_EQ(TableDifference(saved, Global), "");
  EXPECT_EQ(saved.DT, Global.DT);
  EXPECT_EQ(ReadBytes(home_.StartFile()), target);
  EXPECT_EQ(Control<QLineEdit>(form, "FName")->text().toStdString(), target);
  EXPECT_FALSE(FileExists(home_.dir().File("copy.txt")));  // the comment is not written
}

TEST_F(FileCommandsTest, CommentQuestionOncePerChange) {
  auto form = OpenPair();
  // The memo's page is brought to the front first, since a widget on a hidden tab page cannot hold
  // the focus, and the question depends on the memo losing it.
  Control<QTabWidget>(form, "PageControl")->setCurrentIndex(1);
  Control<QPlainTextEdit>(form, "Comment")->setFocus();
  Control<QPlainTextEdit>(form, "Comment")->selectAll();
  Type(Control<QPlainTextEdit>(form, "Comment"), "orbit notes");
  int questions = 0;
  // The watcher captures this by reference, so setting it to "&No" further down changes how the
  // same watcher answers the second question.
  QString answer = "&Yes";
  ModalWatcher boxes([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      EXPECT_EQ(box->text(), "The text was changed. Save now?");
      ++questions;
      ModalWatcher::PressButton(box, answer);
    }
  });
  // Moving the focus out of the memo is what raises the question. It comes with a delay, hence the
  // wait instead of a direct check.
  Control<QLineEdit>(form, "EditDT")->setFocus();
  ASSERT_TRUE(WaitFor([&] { return questions == 1; }));
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(ReadBytes(home_.dir().File("pair.txt")), "orbit notes\r\n");
  QApplication::setActiveWindow(form.get());
  Control<QPlainTextEdit>(form, "Comment")->setFocus();
  Control<QLineEdit>(form, "FName")->setFocus();
  Settle();
  EXPECT_EQ(questions, 1);  // no change, no question

  // The offscreen platform does not give the window back its activation after a box.
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  Control<QPlainTextEdit>(form, "Comment")->setFocus();
  // Without the focus really back in the memo, the later move to FName would not count as leaving
  // it and the second question would not come.
  ASSERT_TRUE(WaitFor(
      [&] { return QApplication::focusWidget() == Control<QPlainTextEdit>(form, "Comment"); }));
  ASSERT_EQ(QApplication::focusWidget(), Control<QPlainTextEdit>(form, "Comment"));
  Type(Control<QPlainTextEdit>(form, "Comment"), " more");
  EXPECT_TRUE(form->CommentChanged);
  answer = "&No";
  Control<QLineEdit>(form, "FName")->setFocus();
  ASSERT_TRUE(WaitFor([&] { return questions == 2; }));
  EXPECT_EQ(questions, 2);
  // After No the file still holds the text of the first answer, without " more".
  EXPECT_EQ(ReadBytes(home_.dir().File("pair.txt")), "orbit notes\r\n");
}

// A comment only read asks nothing; a changed one asks once the click that left the memo has
// done its work (here: the check box it clicked is toggled).
TEST_F(FileCommandsTest, ReadingTheCommentAsksNothingAndTheLeavingClickCounts) {
  // Written before the window opens, because start-up loads the comment lying beside the
  // configuration. Loading it must not count as a change.
  WriteBytes(home_.dir().File("pair.txt"), "loaded notes\r\n");
  auto form = OpenPair();
  auto* comment = Control<QPlainTextEdit>(form, "Comment");
  ASSERT_EQ(comment->toPlainText(), "loaded notes");
  EXPECT_FALSE(form->CommentChanged);
  Control<QTabWidget>(form, "PageControl")->setCurrentIndex(1);
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  auto* showList = Control<QCheckBox>(form, "ShowList");
  int questions = 0;
  ModalWatcher boxes([&](QWidget* modal) {
    ++questions;
    ModalWatcher::PressButton(modal, "&No");
  });
  // The first pass only reads, the second types one character. The counter is not reset between
  // them: the first pass has to leave it at 0 for the second to end at 1.
  for (bool edit : {false, true}) {
    SCOPED_TRACE(edit);
    // The click goes to the viewport, the child widget that receives the mouse in a scrolling text
    // field.
    QTest::mouseClick(comment->viewport(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == comment; }));
    if (edit) Type(comment, "!");
    const bool checked = showList->isChecked();
    QTest::mouseClick(showList, Qt::LeftButton);
    EXPECT_EQ(showList->isChecked(), !checked);  // the click was not lost to a box
    if (edit) {
      ASSERT_TRUE(WaitFor([&] { return questions == 1; }));
    }
    // Gives a late or second box time to appear, so that a count of 0 or 1 is final when it is
    // checked.
    Settle();
    EXPECT_EQ(questions, edit ? 1 : 0);
  }
}

TEST_F(FileCommandsTest, TimeStepFieldTakesItsValueOnLeaving) {
  auto form = OpenPair();
  EXPECT_EQ(Control<QLineEdit>(form, "EditDT")->text(), "0.002");
  EXPECT_EQ(Global.DT, 0.002L);  // the loaded step is in force from the start
  Control<QLineEdit>(form, "EditDT")->setFocus();
  Control<QLineEdit>(form, "EditDT")->selectAll();
  QTest::keyClicks(Control<QLineEdit>(form, "EditDT"), "0.0x5e");  // x and e are swallowed
  EXPECT_EQ(Control<QLineEdit>(form, "EditDT")->text(), "0.05");
  Control<QLineEdit>(form, "FName")->setFocus();
  EXPECT_EQ(Global.DT, 0.05L);

  Control<QLineEdit>(form, "EditDT")->setFocus();
  Control<QLineEdit>(form, "EditDT")->selectAll();
  // Digits and points pass the field's key filter, so "1..2" can be typed in full and is refused
  // only when leaving the field converts it. The step then stays at the last good value, 0.05.
  QTest::keyClicks(Control<QLineEdit>(form, "EditDT"), "1..2");
  ModalWatcher boxes;
  Control<QLineEdit>(form, "FName")->setFocus();
  ASSERT_TRUE(WaitFor([&] { return !boxes.texts().isEmpty(); }));
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0], "'1..2' is not a valid floating point value");
  EXPECT_EQ(Global.DT, 0.05L);
}

TEST_F(FileCommandsTest, NewCancelledChangesNothingInTheWindow) {
  auto form = OpenPair();
  const QString fname = Control<QLineEdit>(form, "FName")->text();
  Global.StepCount = 3;
  // Rejecting the edit dialog is the cancel. The count of 3 and the file name would both change if
  // New touched the window before its dialog was accepted.
  ModalWatcher dialogs([](QWidget* modal) {
    if (modal == ::EditDlg) ::EditDlg->reject();
  });
  QTest::keyClick(form.get(), Qt::Key_F2);
  Settle();
  EXPECT_EQ(Global.StepCount, 3);
  EXPECT_EQ(Control<QLineEdit>(form, "FName")->text(), fname);
}

TEST_F(FileCommandsTest, ExitClosesWithoutAsking) {
  auto form = OpenPair();
  Control<QPlainTextEdit>(form, "Comment")->setFocus();
  Type(Control<QPlainTextEdit>(form, "Comment"), "unsaved");
  ModalWatcher boxes;
  // Leaving a changed memo would normally raise the save question. Exit has to close the window
  // without it and without writing pair.txt.
  QTest::keyClick(form.get(), Qt::Key_X, Qt::AltModifier);
  ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); }));
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(boxes.texts().isEmpty());
  EXPECT_FALSE(FileExists(home_.dir().File("pair.txt")));
}

TEST_F(FileCommandsTest, OpenDuringARunGoesOnCounting) {
  auto form = OpenPair();
  const std::string other = home_.dir().File("other.dao");
  SimState s;
  s.TaonCount = MaxTaons;
  s.DT = 0.01L;
  // The last argument gives taon 3 a speed of 1 along X from X = 0, so X turns positive as soon as
  // the run steps the opened configuration.
  PlaceTaon(s, 3, 1, 1, 0, 0, 0, 1);
  SaveConfiguration(s, other);
  Answer({other});
  int after = -1;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The timer fires repeatedly inside the run. Setting after to 0 before the opening is
    // triggered makes the condition false from then on, so the file is opened once even if the
    // timer fires again meanwhile.
    if (Global.StepCount >= 5 && after < 0) {
      after = 0;
      // Sets the count to 0; the run writes its own at the next step.
      Control<QAction>(form, "Open1")->trigger();
      // Queued behind the opening so that the run can step first. If the count was 5 at the
      // opening, it goes to 0 and the next step writes 6, which is why more than 5 is expected.
      // The second click on Go ends the run.
      QTimer::singleShot(0, form.get(), [&] {
        after = Global.StepCount;
        Control<QPushButton>(form, "Go")->click();
      });
    }
  });
  poll.start(0);
  // This click returns only when the run has stopped, so the timer must be started before it.
  QTest::mouseClick(Control<QPushButton>(form, "Go"), Qt::LeftButton);
  EXPECT_GT(after, 5);
  EXPECT_TRUE(Global.Present[3]);
  EXPECT_GT(Global.X[3], 0.0L);  // the run went on with the opened configuration
}

// Figure commands.
TEST_F(FileCommandsTest, TaonsWithAnEmptyStartFileShowsTheSquare) {
  auto form = Open();
  QTest::keyClick(form.get(), Qt::Key_F5);
  EXPECT_FALSE(Global.ImageMode);
  EXPECT_EQ(Control<QLineEdit>(form, "FName")->text(), "This is a stabil structur of taons");
  EXPECT_TRUE(Control<QPushButton>(form, "Go")->isEnabled());
  EXPECT_EQ(Global.X[1], 0.212L);
  EXPECT_EQ(Control<ListingGrid>(form, "DaonsTable")->listing()->Cell(1, 4), "5");
  // Counts pixels of exactly this green, so blended edge pixels are left out.
  EXPECT_EQ(CountPixels(Control<SceneView>(form, "ViewArea")->canvas(), qRgb(0, 255, 0)), 4);
}

TEST_F(FileCommandsTest, TaonsWithAMissingFileIsTheSquareSilently) {
  WriteBytes(home_.StartFile(), home_.dir().File("gone.dao"));
  auto form = Open();
  // The spiral is shown first, so that the command under test has to switch back from a figure.
  Control<QAction>(form, "Spiral1")->trigger();
  ModalWatcher boxes;
  Control<QAction>(form, "Daons1")->trigger();
  Settle();
  EXPECT_TRUE(boxes.texts().isEmpty());
  EXPECT_EQ(Control<QLineEdit>(form, "FName")->text().toStdString(), home_.dir().File("gone.dao"));
  EXPECT_EQ(Global.A[2], 5.0L);
}

TEST_F(FileCommandsTest, TaonsWithoutTheStartFileSaysSo) {
  auto form = OpenPair();
  Control<QAction>(form, "Spiral1")->trigger();
  // Here the start file itself is gone, not the configuration it names. That case gets a message,
  // while a missing configuration silently gives the square.
  std::remove(home_.StartFile().c_str());
  const SimState before = Global;
  ModalWatcher boxes;
  Control<QAction>(form, "Daons1")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !boxes.texts().isEmpty(); }));
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0], "The start File not found.");
  // Even though the command fails, it leaves the figure: Go works again and the loaded taons are
  // untouched.
  EXPECT_FALSE(Global.ImageMode);
  EXPECT_TRUE(Control<QPushButton>(form, "Go")->isEnabled());
  EXPECT_EQ(TableDifference(Global, before), "");
}

TEST_F(FileCommandsTest, SpiralKeepsTheLoadedTaons) {
  auto form = OpenPair();
  Control<QAction>(form, "Spiral1")->trigger();
  EXPECT_TRUE(Global.ImageMode);
  EXPECT_FALSE(Control<QPushButton>(form, "Go")->isEnabled());
  EXPECT_FALSE(Control<QToolButton>(form, "Null00")->isEnabled());
  EXPECT_TRUE(Global.Present[1] && Global.Present[2]);
  EXPECT_EQ(Global.X[2], 1.0L);
  // The pair fills slots 1 and 2 only, so a shown point in slot 3 can come only from the spiral.
  // The figure writes shown points and leaves positions such as X[2] alone.
  EXPECT_NE(Global.ZShown[3], 0.0L);  // the spiral's third point
  EXPECT_GT(CountPixels(Control<SceneView>(form, "ViewArea")->canvas(), qRgb(255, 0, 0)), 100);
}

// Help menu.
TEST_F(FileCommandsTest, HelpCommandsNameTheirFiles) {
  auto form = Open();
  SetHelpExeDir(QString::fromUtf8(TAONS_BUILD_DIR));
  QTest::keyClick(form.get(), Qt::Key_F1);
  EXPECT_EQ(CurrentHelpFile(), "Hlpen20n.hlp");
  ASSERT_NE(TheHelpWindow(), nullptr);
  EXPECT_TRUE(TheHelpWindow()->shownPath().endsWith("help/Hlpen20n.hlp"));
  QTest::keyClick(form.get(), Qt::Key_F1, Qt::ControlModifier);
  EXPECT_EQ(CurrentHelpFile(), "Hlpru20n.hlp");
  EXPECT_TRUE(TheHelpWindow()->shownPath().endsWith("help/Hlpru20n.hlp"));
  QTest::keyClick(form.get(), Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_EQ(CurrentHelpFile(), "Hlppl20n.hlp");
  EXPECT_TRUE(TheHelpWindow()->shownPath().endsWith("help/Hlppl20n.hlp"));
  // The folder is set outside the form and would outlast it, so it is cleared for the tests that
  // follow.
  SetHelpExeDir(QString());
}

TEST_F(FileCommandsTest, AboutOpensModallyAndClosesWithOk) {
  auto form = Open();
  bool seen = false;
  ModalWatcher dialogs([&](QWidget* modal) {
    if (modal == ::AboutBox) {
      seen = true;
      QTest::keyClick(modal, Qt::Key_Return);
    }
  });
  // The dialog is modal, so the action returns only after the watcher has pressed Return; seen and
  // the hidden state can be checked at once.
  Control<QAction>(form, "About1")->trigger();
  EXPECT_TRUE(seen);
  EXPECT_FALSE(::AboutBox->isVisible());
}

// The stand-ins read only the size drawn, yet draw as an icon made of all of Qt's pictures.
TEST_F(FileCommandsTest, HeldBackIconsDrawAsQtsOwnPictures) {
  const struct {
    QStyle::StandardPixmap which;
    const char* name;
  } icons[] = {{QStyle::SP_DialogOkButton, "ok"},
               {QStyle::SP_DialogCancelButton, "cancel"},
               {QStyle::SP_DialogApplyButton, "apply"}};
  HoldBackIcons(true);
  for (const auto& icon : icons) {
    QIcon qts;
    for (const char* size : {"16", "32", "128"})
      qts.addFile(
          QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-%1-%2.png")
              .arg(QLatin1String(icon.name), QLatin1String(size)));
    const QIcon standIn = ButtonIcon(windows_.mainForm.get(), icon.which);
    // Sizes 16 and 32 have a picture of their own, 20 and 64 fall between pictures and 200 is
    // larger than the biggest, so both the choice of picture and its scaling are compared.
    for (int side : {16, 20, 32, 64, 200})
      for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        // Both sides are brought to one pixel format, so that the comparison depends on the pixels
        // and not on how they are stored.
        const QImage expected =
            qts.pixmap(side, mode).toImage().convertToFormat(QImage::Format_ARGB32);
        // If the resource paths no longer matched, both images might be null and compare equal;
        // this keeps the test from passing on nothing.
        EXPECT_FALSE(expected.isNull());
        EXPECT_EQ(standIn.pixmap(side, mode).toImage().convertToFormat(QImage::Format_ARGB32),
                  expected)
            << icon.name << " " << side << " mode " << mode;
        EXPECT_EQ(standIn.actualSize(QSize(side, side)), qts.actualSize(QSize(side, side)));
      }
  }
  HoldBackIcons(false);
}

// As the program starts: the main window first, the dialogs once it has been painted, or as
// soon as a command needs one; icons held back meanwhile, Go's standing in from Qt.
TEST_F(FileCommandsTest, DialogsWaitForTheFirstPaintOrTheFirstCommand) {
  // The fixture's windows go first. An assignment alone would build the new set while the old one,
  // with its global dialog pointers, still existed.
  windows_.Reset();
  HoldBackIcons(true);
  windows_ = CreateProgramWindows(false);
  windows_.MakeDialogsAfterFirstPaint();
  TMainForm* form = windows_.mainForm.get();
  EXPECT_EQ(::EditDlg, nullptr);
  EXPECT_EQ(::AboutBox, nullptr);
  EXPECT_TRUE(form->windowIcon().isNull());
  EXPECT_FALSE(Control<QPushButton>(form, "Go")->icon().isNull());
  HoldBackIcons(false);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  EXPECT_TRUE(WaitFor([] { return ::EditDlg != nullptr && ::AboutBox != nullptr; }));
  EXPECT_FALSE(::EditDlg->isVisible());

  // Before any paint: About makes the dialogs it needs.
  windows_.Reset();
  // This second set is never shown, so no paint can trigger the dialogs and only the About command
  // is left to make them. EditDlg appears as well, since the two are made together.
  windows_ = CreateProgramWindows(false);
  windows_.MakeDialogsAfterFirstPaint();
  bool seen = false;
  ModalWatcher dialogs([&](QWidget* modal) {
    if (modal == ::AboutBox) {
      seen = true;
      QTest::keyClick(modal, Qt::Key_Return);
    }
  });
  Control<QAction>(windows_.mainForm.get(), "About1")->trigger();
  EXPECT_TRUE(seen);
  EXPECT_NE(::EditDlg, nullptr);
}

// From a fresh start: edit two taons, save, run, stop, save as, and start again.
TEST_F(FileCommandsTest, EndToEnd) {
  auto form = Open();
  const std::string first = home_.dir().File("made.dao");
  const std::string second = home_.dir().File("later.dao");
  // New asks for a file first and takes made.dao; Save as comes later and takes later.dao.
  Answer({first, second});
  ModalWatcher dialogs([&](QWidget* modal) {
    // Message boxes are simply closed; only the edit dialog gets the scripted input below.
    if (modal != ::EditDlg) return ModalWatcher::CloseBox(modal);
    auto* table = ::EditDlg->findChild<QAbstractItemView*>("DaonsTable");
    auto cell = [&](int row) { return table->visualRect(table->model()->index(row, 1)).center(); };
    const struct {
      int row;
      const char *a, *x;
    } taons[] = {{1, "1", "0"}, {2, "1", "1"}};
    for (const auto& t : taons) {
      // Clicking the row picks the taon to edit. Its fields are then typed and handed over with
      // Submit before the next row is clicked; OK comes only after both.
      QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell(t.row));
      for (auto [name, text] : {std::pair{"EditA", t.a}, {"EditB", "1"}, {"EditX", t.x}}) {
        QLineEdit* f = DialogField(name);
        f->selectAll();
        QTest::keyClicks(f, text);
      }
      ::EditDlg->findChild<QCheckBox*>("DaoTrue")->setChecked(true);
      QTest::mouseClick(::EditDlg->findChild<QPushButton*>("Submit"), Qt::LeftButton);
    }
    QTest::mouseClick(::EditDlg->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
  });
  Control<QAction>(form, "New1")->trigger();
  ASSERT_TRUE(WaitFor([&] { return FileExists(first); }));
  ASSERT_EQ(ReadBytes(first).size(), 1648u);
  EXPECT_EQ(ReadBytes(home_.StartFile()), first);
  EXPECT_FALSE(Global.ImageMode);
  EXPECT_TRUE(Control<QPushButton>(form, "Go")->isEnabled());
  EXPECT_EQ(Control<QLineEdit>(form, "FName")->text().toStdString(), first);
  EXPECT_TRUE(Global.Present[1] && Global.Present[2]);

  Control<QPlainTextEdit>(form, "Comment")->setPlainText("two taons\nfalling together");
  // Queued before the click that starts the run, because that click does not return until the run
  // ends. The second click, 50 ms later, stops it.
  QTimer::singleShot(50, form.get(), [&] { Control<QPushButton>(form, "Go")->click(); });
  QTest::mouseClick(Control<QPushButton>(form, "Go"), Qt::LeftButton);
  EXPECT_GT(Global.StepCount, 0);
  // Taon 1 started at X = 0 and taon 2 at X = 1, so a positive X means that taon 1 has moved
  // towards the other.
  EXPECT_GT(Global.X[1], 0.0L);
  Control<QAction>(form, "Saveas1")->trigger();
  EXPECT_EQ(ReadBytes(home_.StartFile()), second);
  // Save as writes no comment, so the comment file beside later.dao is made here for the restart
  // to find.
  SaveComment(second, {"two taons", "falling together"});
  // Kept in a local because the restart loads Global anew. The later comparison is exact, as the
  // file stores X without rounding.
  const Extended x1 = Global.X[1];

  // Start again: the later file opens with its comment.
  SetUp();
  auto again = Open();
  EXPECT_EQ(Control<QLineEdit>(again, "FName")->text().toStdString(), second);
  EXPECT_EQ(Global.X[1], x1);
  EXPECT_EQ(Control<QPlainTextEdit>(again, "Comment")->toPlainText(),
            "two taons\nfalling together");
}

}  // namespace
