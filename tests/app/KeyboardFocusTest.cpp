// The keyboard alone: leaving fields, menus from keys, first focus, accessible texts, and what
// the eye notices at once (a disabled "Make Null", the listing without a highlight).
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "app/HelpWindow.h"
#include "display/ListingGrid.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"
#include "ui/DialogFolder.h"

namespace {

class KeyboardFocusTest : public MainFormFixture {
 protected:
  Form OpenPair() {
    pair_ = StartWith("pair.dao", [](SimState& s) {
      s.DT = 0.002L;
      PlaceTaon(s, 1, 1, 1, 0, 0, 0);
      PlaceTaon(s, 2, 1, 1, 1, 0, 0);
    });
    return Open();
  }
  // The offscreen platform does not give the window its activation back after a box.
  static void FocusInto(const Form& form, QWidget* w) {
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    w->setFocus(Qt::OtherFocusReason);
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), w);
  }
  std::string pair_;
};

// The ways a keyboard user reaches the menus and comes back, none of which leaves the field.
enum class MenuTrip { AltTap, F10Escape, AltFEscape, AltVEscape };

void TakeMenuTrip(MenuTrip trip) {
  QWidget* field = QApplication::focusWidget();
  ASSERT_NE(field, nullptr);
  auto escapeAll = [] {
    for (int i = 0; i < 3 && QApplication::activePopupWidget() != nullptr; ++i) {
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
      Settle();
    }
    // Back out of the bar's keyboard mode too.
    if (auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget())) {
      QTest::keyClick(bar, Qt::Key_Escape);
      Settle();
    }
  };
  switch (trip) {
    case MenuTrip::AltTap:
      QTest::keyClick(field, Qt::Key_Alt);
      Settle();
      // and back
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : field,
                      Qt::Key_Alt);
      break;
    case MenuTrip::F10Escape:
      QTest::keyClick(field, Qt::Key_F10);
      EXPECT_NE(WaitForPopup(), nullptr);
      escapeAll();
      break;
    case MenuTrip::AltFEscape:
    case MenuTrip::AltVEscape:
      QTest::keyClick(field, trip == MenuTrip::AltFEscape ? Qt::Key_F : Qt::Key_V, Qt::AltModifier);
      EXPECT_NE(WaitForPopup(), nullptr);
      escapeAll();
      break;
  }
  // The menu bar hands the focus back once its popup has gone.
  ASSERT_TRUE(WaitFor([field] { return QApplication::focusWidget() == field; }, 1000));
}

TEST_F(KeyboardFocusTest, MenusAndAltDoNotLeaveTheMemo) {
  auto form = OpenPair();
  auto* comment = Control<QPlainTextEdit>(form, "Comment");
  Control<QTabWidget>(form, "PageControl")->setCurrentIndex(1);
  FocusInto(form, comment);
  QTest::keyClicks(comment, "notes");
  ModalWatcher boxes;
  for (MenuTrip trip :
       {MenuTrip::AltTap, MenuTrip::F10Escape, MenuTrip::AltFEscape, MenuTrip::AltVEscape}) {
    TakeMenuTrip(trip);
    EXPECT_TRUE(boxes.texts().isEmpty()) << static_cast<int>(trip);
    EXPECT_EQ(QApplication::focusWidget(), comment) << static_cast<int>(trip);
  }
  // The memo still holds the change: typing goes on, and a real move asks.
  QTest::keyClicks(comment, "!");
  EXPECT_TRUE(comment->toPlainText().contains("notes!"));
  Control<QLineEdit>(form, "FName")->setFocus(Qt::TabFocusReason);
  Settle();
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0], "The text was changed. Save now?");
}

TEST_F(KeyboardFocusTest, MenusAndAltDoNotLeaveTheTimeStepField) {
  auto form = OpenPair();
  auto* dt = Control<QLineEdit>(form, "EditDT");
  const Extended before = Global.DT;
  for (const char* typed : {"1..5", "0.25"}) {
    SCOPED_TRACE(typed);
    FocusInto(form, dt);
    dt->selectAll();
    QTest::keyClicks(dt, typed);
    // Message boxes are recorded and closed; the About box is where the focus goes for a while.
    bool focusInDialog = false;
    ModalWatcher boxes([&](QWidget* modal) {
      if (qobject_cast<QMessageBox*>(modal) != nullptr) return ModalWatcher::CloseBox(modal);
      QApplication::setActiveWindow(modal);  // as a window manager would
      focusInDialog |=
          QApplication::focusWidget() != nullptr && QApplication::focusWidget()->window() == modal;
      if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
    });
    for (MenuTrip trip :
         {MenuTrip::AltTap, MenuTrip::F10Escape, MenuTrip::AltFEscape, MenuTrip::AltVEscape}) {
      TakeMenuTrip(trip);
      EXPECT_TRUE(boxes.texts().isEmpty()) << static_cast<int>(trip);
      EXPECT_EQ(Global.DT, before) << static_cast<int>(trip);  // not taken silently either
      EXPECT_EQ(QApplication::focusWidget(), dt) << static_cast<int>(trip);
    }
    // A dialog is another window: going there (About, from the keyboard) and coming back is
    // no leaving either.
    {
      QTest::keyClick(dt, Qt::Key_H, Qt::AltModifier);
      ASSERT_NE(WaitForPopup(), nullptr);
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Up);
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
      Settle();
      EXPECT_TRUE(focusInDialog);
    }
    FocusInto(form, dt);
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(Global.DT, before);
    // Another control of the window is.
    Control<QSlider>(form, "TrackBar")->setFocus(Qt::TabFocusReason);
    Settle();
    if (QString(typed) == "1..5") {
      ASSERT_EQ(boxes.texts().size(), 1);
      EXPECT_EQ(boxes.texts()[0], "'1..5' is not a valid floating point value");
      EXPECT_EQ(Global.DT, before);
    } else {
      EXPECT_TRUE(boxes.texts().isEmpty());
      EXPECT_EQ(Global.DT, 0.25L);
    }
  }
}

TEST_F(KeyboardFocusTest, EnterInTheTimeStepFieldTakesTheValueBeforeGo) {
  auto form = OpenPair();
  auto* dt = Control<QLineEdit>(form, "EditDT");
  auto* go = Control<QPushButton>(form, "Go");
  ASSERT_TRUE(go->isEnabled());

  // A bad text: its error, and no run.
  FocusInto(form, dt);
  dt->selectAll();
  QTest::keyClicks(dt, "1..5");
  {
    ModalWatcher boxes;
    bool ranAnyway = false;  // a run that did start is stopped, so the test fails, not hangs
    QTimer::singleShot(300, form.get(), [&] {
      if (!Global.Stopped) ranAnyway = true, go->click();
    });
    QTest::keyClick(dt, Qt::Key_Return);
    Settle();
    EXPECT_FALSE(ranAnyway);
    Settle();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(boxes.texts()[0], "'1..5' is not a valid floating point value");
  }
  EXPECT_TRUE(Global.Stopped);
  EXPECT_EQ(Global.StepCount, 0);
  EXPECT_EQ(go->text(), "Go");

  // A good one is what the run uses from its first step.
  FocusInto(form, dt);
  dt->selectAll();
  QTest::keyClicks(dt, "0.125");
  Extended dtInRun = 0;
  int stepsSeen = -1;
  QTimer::singleShot(0, form.get(), [&] {
    dtInRun = Global.DT;
    stepsSeen = Global.StepCount;
    go->click();
  });
  QTest::keyClick(dt, Qt::Key_Return);
  EXPECT_EQ(dtInRun, 0.125L);
  EXPECT_GE(stepsSeen, 1);
  EXPECT_TRUE(Global.Stopped);
  EXPECT_EQ(QApplication::focusWidget(), dt);  // Enter did not move the focus
}

TEST_F(KeyboardFocusTest, KeysOpenTheMenusWithoutChangingTheirCaptions) {
  auto form = OpenPair();
  const struct {
    QKeyCombination key;
    const char* menu;
  } cases[] = {
      {Qt::Key_F10, "File1"},
      {Qt::ALT | Qt::Key_F, "File1"},
      {Qt::ALT | Qt::Key_V, "View1"},
      {Qt::ALT | Qt::Key_H, "Help0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.menu);
    FocusInto(form, Control<QSlider>(form, "TrackBar"));
    QTest::keyClick(QApplication::focusWidget(), c.key.key(), c.key.keyboardModifiers());
    EXPECT_EQ(WaitForPopup(), Control<QMenu>(form, c.menu));
    while (QApplication::activePopupWidget() != nullptr)
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    if (auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget()))
      QTest::keyClick(bar, Qt::Key_Escape);
    Settle();
  }
  // From an open menu the keyboard reaches its items: Help, then About's box.
  FocusInto(form, Control<QSlider>(form, "TrackBar"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::AltModifier);
  ASSERT_NE(WaitForPopup(), nullptr);
  QStringList titles;
  ModalWatcher boxes([&](QWidget* modal) {
    titles << modal->windowTitle();
    modal->close();
  });
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Up);  // wraps to the last item
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
  Settle();
  EXPECT_EQ(titles, QStringList{"About"});

  QStringList captions;
  for (QAction* a : form->menuBar()->actions()) captions << a->text();
  EXPECT_EQ(captions, (QStringList{"File", "View", "Help"}));
}

TEST_F(KeyboardFocusTest, EscapeClosesTheHelpWindow) {
  auto form = OpenPair();
  QTest::keyClick(form.get(), Qt::Key_F1, Qt::ControlModifier);
  Settle();
  HelpWindow* help = TheHelpWindow();
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(help->isVisible());
  help->activateWindow();
  QApplication::setActiveWindow(help);
  QTest::keyClick(help->browser(), Qt::Key_Escape);
  EXPECT_FALSE(help->isVisible());
}

TEST_F(KeyboardFocusTest, EveryControlHasAnAccessibleNameAndDescription) {
  auto form = OpenPair();
  const struct {
    const char* object;
    const char* name;
  } cases[] = {
      {"ViewArea", "View area"},
      {"PageControl", "Pages"},
      {"DaonsTable", "Listing of the taons"},
      {"Comment", "Comment text"},
      {"FName", "File name"},
      {"Null00", "Make Null"},
      {"ShowList", "Show listing during a run"},
      {"LTime", "0"},  // its number
      {"EditDT", "dt"},
      {"TrackBar", "Amplitude"},
      {"ShapeLime", "Idle lamp"},
      {"ShapeRed", "Run lamp"},
      {"Go", "Go"},
      {"DaoTeta", "Turn up"},
      {"DaoTeta1", "Turn down"},
      {"DaoPhi", "Turn left"},
      {"DaoPhi1", "Turn right"},
      {"DaoPsi", "Turn up and right"},
      {"DaoPsi1", "Turn down and left"},
      {"DaoStop", "Stop turning"},
      {"DaoBack", "Zoom out"},
      {"DaoForvard", "Zoom in"},
  };
  QSet<QString> names;
  for (const auto& c : cases) {
    auto* w = Control<QWidget>(form, c.object);
    ASSERT_NE(w, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(a, nullptr) << c.object;
    EXPECT_EQ(a->text(QAccessible::Name), c.name) << c.object;
    EXPECT_FALSE(a->text(QAccessible::Description).isEmpty()) << c.object;
    names.insert(a->text(QAccessible::Name));
  }
  EXPECT_EQ(names.size(), static_cast<int>(std::size(cases)));  // no two alike
  // A button whose caption changes is called by its caption.
  DuringRun(*form, 1, [&] {
    auto* go = Control<QPushButton>(form, "Go");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(go)->text(QAccessible::Name), "Stop");
    go->click();
  });
}

TEST_F(KeyboardFocusTest, MakeNullLooksDisabledDuringARun) {
  auto form = OpenPair();
  auto* null = Control<QToolButton>(form, "Null00");
  auto maroonPixels = [](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        n += c.red() > 70 && c.green() < 40 && c.blue() < 40;
      }
    return n;
  };
  const QImage idleBlack = null->grab().toImage();
  QImage running;
  DuringRun(*form, 1, [&] {
    EXPECT_FALSE(null->isEnabled());
    running = null->grab().toImage();
    Control<QPushButton>(form, "Go")->click();
  });
  ASSERT_TRUE(null->isEnabled());
  const QImage idleMaroon = null->grab().toImage();
  ASSERT_EQ(running.size(), idleMaroon.size());
  int differ = 0;
  for (int y = 0; y < running.height(); ++y)
    for (int x = 0; x < running.width(); ++x)
      differ += running.pixel(x, y) != idleMaroon.pixel(x, y);
  EXPECT_GT(differ, 20);
  // The enabled captions keep their colours: black before the first run, maroon after it.
  EXPECT_EQ(maroonPixels(idleBlack), 0);
  EXPECT_GT(maroonPixels(idleMaroon), 10);
  EXPECT_EQ(maroonPixels(running), 0);
}

TEST_F(KeyboardFocusTest, FirstFocusIsTheTrackBar) {
  auto form = OpenPair();
  auto* bar = Control<QSlider>(form, "TrackBar");
  EXPECT_EQ(QApplication::focusWidget(), bar);
  const int page = Control<QTabWidget>(form, "PageControl")->currentIndex();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_EQ(bar->value(), 6);
  EXPECT_EQ(Control<QTabWidget>(form, "PageControl")->currentIndex(), page);
  // Tab goes on in the designed order.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Control<QPushButton>(form, "Go"));
}

TEST_F(KeyboardFocusTest, AClickInTheListingHighlightsNothing) {
  auto form = OpenPair();
  auto* grid = Control<ListingGrid>(form, "DaonsTable");
  const QRect cell = grid->visualRect(grid->model()->index(1, 2));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::keyClick(grid, Qt::Key_Down);
  Settle();
  EXPECT_FALSE(grid->selectionModel()->hasSelection());
  const QImage shot = grid->viewport()->grab().toImage();
  const QColor highlight = grid->palette().color(QPalette::Highlight);
  int lit = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) lit += shot.pixelColor(x, y) == highlight;
  EXPECT_EQ(lit, 0);
}

TEST_F(KeyboardFocusTest, FileDialogsStartInTheConfigurationsFolder) {
  ForgetDialogFolder();
  const QString examples = FileDialogStartFolder();
  auto form = Open();  // no start file: the spiral, whose name is no file
  TempDir elsewhere;
  const QString typed = QString::fromStdString(elsewhere.File("typed"));
  QStringList startedIn;
  std::vector<QString> answers{typed, QString()};
  size_t asked = 0;
  SetFileDialogAnswer([&](bool) {
    startedIn << FileDialogStartFolder();
    return asked < answers.size() ? answers[asked++] : QString();
  });
  Global.ImageMode = false;  // a figure cannot be saved
  Control<QAction>(form, "Saveas1")->trigger();
  ASSERT_TRUE(FileExists(elsewhere.File("typed.dao")));
  Control<QAction>(form, "Saveas1")->trigger();
  ASSERT_EQ(startedIn.size(), 2);
  EXPECT_EQ(startedIn[0], examples);
  EXPECT_EQ(startedIn[1], QString::fromStdString(elsewhere.path()));

  // The configuration's folder first, then the folder last used, then the examples.
  TempDir other;
  WriteBytes(other.File("real.dao"), "x");
  Global.FileName = other.File("real.dao");
  EXPECT_EQ(FileDialogStartFolder(), QString::fromStdString(other.path()));
  Global.FileName = other.File("gone.dao");
  EXPECT_EQ(FileDialogStartFolder(), QString::fromStdString(elsewhere.path()));
  ForgetDialogFolder();
  EXPECT_EQ(FileDialogStartFolder(), examples);
}

// Where the focus is, named as a user would point at it (the pages' tab bar by its pages).
QString FocusName() {
  QWidget* w = QApplication::focusWidget();
  if (w == nullptr) return QStringLiteral("(nowhere)");
  if (qobject_cast<QTabBar*>(w) != nullptr && w->parentWidget() != nullptr)
    return w->parentWidget()->objectName();
  return w->objectName();
}

// Tab from the first control visits every control of the shown page once and comes back;
// Shift+Tab walks the same cycle backwards; the focus is never nowhere.
TEST_F(KeyboardFocusTest, TabAndShiftTabVisitEveryControlInOrder) {
  auto form = OpenPair();
  auto* pages = Control<QTabWidget>(form, "PageControl");
  const struct {
    int page;
    QStringList cycle;
  } cases[] = {
      {0, {"TrackBar", "Go", "ShowList", "EditDT", "FName", "PageControl", "DaonsTable"}},
      {1, {"TrackBar", "Go", "ShowList", "EditDT", "FName", "PageControl", "Comment"}},
  };
  ModalWatcher boxes;  // leaving the memo unchanged asks nothing
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    pages->setCurrentIndex(c.page);
    FocusInto(form, Control<QSlider>(form, "TrackBar"));
    for (Qt::KeyboardModifier direction : {Qt::NoModifier, Qt::ShiftModifier}) {
      QStringList seen{FocusName()};
      for (qsizetype i = 0; i < c.cycle.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, direction);
        Settle();
        seen << FocusName();
      }
      QStringList expected = c.cycle;
      if (direction == Qt::ShiftModifier) std::reverse(expected.begin() + 1, expected.end());
      expected << "TrackBar";
      EXPECT_EQ(seen.join(" ").toStdString(), expected.join(" ").toStdString()) << direction;
    }
  }
  EXPECT_TRUE(boxes.texts().isEmpty());
}

// Every item of every menu has a key (a shortcut or a mnemonic), and the view's buttons and
// "Make Null" each have an item whose key does what a click does.
TEST_F(KeyboardFocusTest, EveryCommandHasAKey) {
  auto form = OpenPair();
  std::function<void(QMenu*)> walk = [&](QMenu* menu) {
    for (QAction* a : menu->actions()) {
      // The choices of a group are reached by the arrows in their submenu, which has a key.
      if (a->isSeparator() || a->actionGroup() != nullptr) continue;
      EXPECT_TRUE(!a->shortcut().isEmpty() || a->text().contains('&')) << a->text().toStdString();
      if (a->menu() != nullptr) walk(a->menu());
    }
  };
  for (QAction* top : form->menuBar()->actions()) walk(top->menu());

  const struct {
    const char* button;
    const char* item;
    QKeyCombination key;
  } cases[] = {
      {"DaoTeta", "TurnUp1", Qt::SHIFT | Qt::Key_Up},
      {"DaoTeta1", "TurnDown1", Qt::SHIFT | Qt::Key_Down},
      {"DaoPhi", "TurnLeft1", Qt::SHIFT | Qt::Key_Left},
      {"DaoPhi1", "TurnRight1", Qt::SHIFT | Qt::Key_Right},
      {"DaoPsi", "TurnUpRight1", Qt::SHIFT | Qt::Key_PageUp},
      {"DaoPsi1", "TurnDownLeft1", Qt::SHIFT | Qt::Key_PageDown},
      {"DaoForvard", "ZoomIn1", QKeyCombination(Qt::Key_Plus)},
      {"DaoBack", "ZoomOut1", QKeyCombination(Qt::Key_Minus)},
  };
  auto angles = [] {
    return std::vector<Extended>{View.TetaView,  View.PsiView,  View.PhiView, View.Scale,
                                 View.TetaDelta, View.PsiDelta, View.PhiDelta};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(Control<QAction>(form, c.item)->shortcut(), QKeySequence(c.key));
    const ViewState before = View;
    FocusInto(form, Control<QSlider>(form, "TrackBar"));
    const int amplitude = Control<QSlider>(form, "TrackBar")->value();
    QTest::keyClick(QApplication::focusWidget(), c.key.key(), c.key.keyboardModifiers());
    const auto byKey = angles();
    EXPECT_EQ(Control<QSlider>(form, "TrackBar")->value(), amplitude);  // not the slider's key
    View = before;
    QTest::mouseClick(Control<QToolButton>(form, c.button), Qt::LeftButton);
    EXPECT_EQ(byKey, angles());
    EXPECT_NE(byKey, (View = before, angles()));
  }
  // Make Null from its item: the velocities go, and the save dialog is asked as by the button.
  int asked = 0;
  SetFileDialogAnswer([&](bool save) {
    asked += save;
    return QString();
  });
  Global.Uz[1] = 1;
  FocusInto(form, Control<QSlider>(form, "TrackBar"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Global.Uz[1], 0);
  EXPECT_EQ(asked, 1);
}

// Tab leaves the memo instead of typing a tab; Enter on a focused Stop stops the run; after a
// menu closed during a run one Escape stops it.
TEST_F(KeyboardFocusTest, TabLeavesTheMemoAndEnterOrEscapeStopsARun) {
  auto form = OpenPair();
  auto* comment = Control<QPlainTextEdit>(form, "Comment");
  Control<QTabWidget>(form, "PageControl")->setCurrentIndex(1);
  FocusInto(form, comment);
  const QString text = comment->toPlainText();
  QTest::keyClick(comment, Qt::Key_Tab);
  EXPECT_EQ(comment->toPlainText(), text);
  EXPECT_NE(QApplication::focusWidget(), comment);

  auto* go = Control<QPushButton>(form, "Go");
  DuringRun(*form, 1, [&] {
    go->setFocus(Qt::TabFocusReason);
    QTest::keyClick(go, Qt::Key_Return);
    EXPECT_TRUE(Global.Stopped);
  });
  EXPECT_TRUE(Global.Stopped);

  FocusInto(form, Control<QSlider>(form, "TrackBar"));
  DuringRun(*form, 1, [&] {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
    QWidget* menu = WaitForPopup();
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Escape);  // the menu closes; the bar keeps the keys
    Settle();
    ASSERT_FALSE(Global.Stopped);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([] { return Global.Stopped; }, 2000));
  });
  EXPECT_TRUE(Global.Stopped);
}

// The first focus is seen: the slider draws a focus ring the style leaves out.
TEST_F(KeyboardFocusTest, TheFocusedSliderShowsItsFocus) {
  auto form = OpenPair();
  auto* bar = Control<QSlider>(form, "TrackBar");
  FocusInto(form, bar);
  const QImage focused = bar->grab().toImage();
  Control<QPushButton>(form, "Go")->setFocus(Qt::TabFocusReason);
  Settle();
  const QImage unfocused = bar->grab().toImage();
  ASSERT_EQ(focused.size(), unfocused.size());
  int differ = 0;
  for (int y = 0; y < focused.height(); ++y)
    for (int x = 0; x < focused.width(); ++x)
      differ += focused.pixel(x, y) != unfocused.pixel(x, y);
  EXPECT_GT(differ, 40);
}

// Without a window manager nobody gives the main window its activation back: the window takes
// it itself when a box, a dialog or the help window closes.
TEST_F(KeyboardFocusTest, TheMainWindowIsActiveAgainAfterADialogCloses) {
  auto form = OpenPair();
  EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
  ModalWatcher boxes([](QWidget* modal) {
    QApplication::setActiveWindow(modal);
    if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
  });
  Control<QAction>(form, "About1")->trigger();
  EXPECT_TRUE(WaitFor([&] { return form->isActiveWindow(); }, 2000));
  Control<QAction>(form, "Help1")->trigger();
  Settle();
  ASSERT_NE(TheHelpWindow(), nullptr);
  QApplication::setActiveWindow(TheHelpWindow());
  TheHelpWindow()->close();
  EXPECT_TRUE(WaitFor([&] { return form->isActiveWindow(); }, 2000));
}

// Every interface below `a`, depth first.
void Walk(QAccessibleInterface* a, const std::function<void(QAccessibleInterface*)>& visit) {
  visit(a);
  for (int i = 0; i < a->childCount(); ++i)
    if (QAccessibleInterface* c = a->child(i)) Walk(c, visit);
}

// The tree a screen reader reads: every control has a name, no two controls share one, and
// roles and states say what each is (this program also runs under pl_PL and ru_RU).
TEST_F(KeyboardFocusTest, TheAccessibleTreeNamesEveryControlWithItsRoleAndState) {
  auto form = OpenPair();
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
  ASSERT_NE(window, nullptr);
  QMap<QString, QStringList> byName;
  QMap<QString, QAccessibleInterface*> byObject;
  const QSet<QAccessible::Role> controls{QAccessible::Button,       QAccessible::CheckBox,
                                         QAccessible::EditableText, QAccessible::Slider,
                                         QAccessible::PageTabList,  QAccessible::Table,
                                         QAccessible::MenuBar,      QAccessible::StaticText};
  Walk(window, [&](QAccessibleInterface* a) {
    QObject* o = a->object();
    if (o == nullptr || !o->isWidgetType() || !static_cast<QWidget*>(o)->isVisible()) return;
    if (!controls.contains(a->role())) return;
    const QString name = a->text(QAccessible::Name);
    EXPECT_FALSE(name.trimmed().isEmpty()) << o->objectName().toStdString() << " " << a->role();
    if (!o->objectName().isEmpty()) {
      byObject[o->objectName()] = a;
      if (a->role() != QAccessible::StaticText) byName[name] << o->objectName();
    }
  });
  for (auto it = byName.begin(); it != byName.end(); ++it)
    EXPECT_EQ(it.value().size(), 1)
        << it.key().toStdString() << ": " << it.value().join(",").toStdString();
  const struct {
    const char* object;
    QAccessible::Role role;
  } roles[] = {
      {"TrackBar", QAccessible::Slider},    {"Go", QAccessible::Button},
      {"ShowList", QAccessible::CheckBox},  {"EditDT", QAccessible::EditableText},
      {"FName", QAccessible::EditableText}, {"DaonsTable", QAccessible::Table},
      {"ShapeLime", QAccessible::CheckBox}, {"ShapeRed", QAccessible::CheckBox},
      {"LTime", QAccessible::StaticText},   {"ListingCorner", QAccessible::StaticText},
      {"DaoTeta", QAccessible::Button},     {"Null00", QAccessible::Button},
  };
  for (const auto& r : roles) {
    SCOPED_TRACE(r.object);
    ASSERT_TRUE(byObject.contains(r.object)) << "not in the tree";
    EXPECT_EQ(byObject[r.object]->role(), r.role);
  }
  // The step counter reads its number; the corner the destruction switch.
  EXPECT_EQ(byObject["LTime"]->text(QAccessible::Name), "0");
  EXPECT_TRUE(byObject["ListingCorner"]->text(QAccessible::Name).startsWith("=A="));
  EXPECT_TRUE(byObject["ShowList"]->state().checked);
  // The lamps say which is lit, idle and during a run, and cannot be switched.
  for (const char* lamp : {"ShapeLime", "ShapeRed"}) {
    EXPECT_TRUE(byObject[lamp]->state().readOnly) << lamp;
    EXPECT_TRUE(byObject[lamp]->actionInterface() == nullptr ||
                byObject[lamp]->actionInterface()->actionNames().isEmpty())
        << lamp;
  }
  EXPECT_TRUE(byObject["ShapeLime"]->state().checked);
  EXPECT_FALSE(byObject["ShapeRed"]->state().checked);
  DuringRun(*form, 1, [&] {
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(Control<QWidget>(form, "ShapeLime"))
                     ->state()
                     .checked);
    EXPECT_TRUE(
        QAccessible::queryAccessibleInterface(Control<QWidget>(form, "ShapeRed"))->state().checked);
    Control<QPushButton>(form, "Go")->click();
  });

  // A checkable menu item says so.
  QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(Control<QMenu>(form, "View1"));
  ASSERT_NE(menu, nullptr);
  bool found = false;
  for (int i = 0; i < menu->childCount(); ++i) {
    QAccessibleInterface* item = menu->child(i);
    if (item == nullptr ||
        item->text(QAccessible::Name) != Control<QAction>(form, "ShowSpin")->text().remove('&'))
      continue;
    found = true;
    EXPECT_TRUE(item->state().checkable);
  }
  EXPECT_TRUE(found);

  // The help window is a window named by its title, its text a named text.
  Control<QAction>(form, "Help1")->trigger();
  Settle();
  ASSERT_NE(TheHelpWindow(), nullptr);
  QAccessibleInterface* help = QAccessible::queryAccessibleInterface(TheHelpWindow());
  EXPECT_EQ(help->role(), QAccessible::Window);
  EXPECT_EQ(help->text(QAccessible::Name), TheHelpWindow()->windowTitle());
  QAccessibleInterface* text = QAccessible::queryAccessibleInterface(TheHelpWindow()->browser());
  EXPECT_FALSE(text->text(QAccessible::Name).isEmpty());
  TheHelpWindow()->close();
}

}  // namespace
