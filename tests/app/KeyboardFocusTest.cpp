// The keyboard alone: leaving fields, menus from keys, first focus, accessible texts, and what
// the eye notices at once (a disabled "Make Null", the listing without a highlight).
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLabel>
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
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "app/HelpWindow.h"
#include "app/Program.h"
#include "display/ListingGrid.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"
#include "ui/DialogFolder.h"
#include "ui/ErrorBox.h"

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

// F10 and the bar's own mnemonics (Alt+F, Alt+V, Alt+H) open the menus.
TEST_F(KeyboardFocusTest, KeysOpenTheMenus) {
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
  EXPECT_EQ(captions, (QStringList{"&File", "&View", "&Help"}));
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

// Ctrl+Tab shows the other page and Ctrl+Shift+Tab (as Backtab or as Tab) the first again, from
// every control of the Tab cycle on either page; a focus on the page left moves to the page
// shown and back, any other stays where it was.
TEST_F(KeyboardFocusTest, CtrlTabTurnsThePageFromEveryControl) {
  auto form = OpenPair();
  auto* pages = Control<QTabWidget>(form, "PageControl");
  ModalWatcher boxes;  // the unchanged memo asks nothing when it is left
  const QString onPage[] = {QStringLiteral("DaonsTable"), QStringLiteral("Comment")};
  int turns = 0;
  for (int page : {0, 1})
    for (const char* name : {"TrackBar", "Go", "ShowList", "EditDT", "FName", "PageControl",
                             "DaonsTable", "Comment"}) {
      if (name == onPage[1 - page]) continue;  // on the page not shown
      for (Qt::Key back : {Qt::Key_Backtab, Qt::Key_Tab}) {
        SCOPED_TRACE(std::string(name) + " on page " + std::to_string(page) + " back by " +
                     std::to_string(back));
        pages->setCurrentIndex(page);
        QWidget* control = std::string(name) == "PageControl" ? pages->findChild<QTabBar*>()
                                                              : Control<QWidget>(form, name);
        FocusInto(form, control);
        QTest::keyClick(control, Qt::Key_Tab, Qt::ControlModifier);
        Settle();
        EXPECT_EQ(pages->currentIndex(), 1 - page);
        const QString away = FocusName();
        EXPECT_EQ(away, name == onPage[page] ? onPage[1 - page] : QString(name));
        QTest::keyClick(QApplication::focusWidget(), back, Qt::ControlModifier | Qt::ShiftModifier);
        Settle();
        EXPECT_EQ(pages->currentIndex(), page);
        EXPECT_EQ(FocusName(), QString(name)) << "after " << away.toStdString();
        ++turns;
      }
    }
  EXPECT_EQ(turns, 2 * 2 * 7);
  EXPECT_TRUE(boxes.texts().isEmpty());
  // Tab itself still walks the cycle.
  pages->setCurrentIndex(0);
  FocusInto(form, Control<QSlider>(form, "TrackBar"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(FocusName(), "Go");
  EXPECT_EQ(pages->currentIndex(), 0);
}

// The program's translation of a language, installed for one scope.
class InstalledLanguage {
 public:
  explicit InstalledLanguage(const char* locale) : locale_(QString::fromLatin1(locale)) {
    QLocale::setDefault(locale_);  // counts are grouped as the language groups them
    translated_ = InstallProgramTranslations(locale_, Folder());
  }
  ~InstalledLanguage() {
    InstallProgramTranslations(QLocale::c(), Folder());
    QLocale::setDefault(QLocale::system());
  }
  InstalledLanguage(const InstalledLanguage&) = delete;
  InstalledLanguage& operator=(const InstalledLanguage&) = delete;
  bool translated() const { return translated_; }

 private:
  static QString Folder() { return QStringLiteral(TAONS_BUILD_DIR "/translations"); }
  QLocale locale_;
  bool translated_ = false;
};

// A mnemonic's character, as the key that types it.
QChar MnemonicOf(const QString& caption) {
  const QKeySequence key = QKeySequence::mnemonic(caption);
  return key.isEmpty() ? QChar() : QChar(static_cast<char16_t>(key[0].key()));
}

// Types the character `c` as a keyboard of its language does (QTest's keys are ASCII only).
void Type(QWidget* w, QChar c, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::sendKeyEvent(QTest::Click, w, static_cast<Qt::Key>(c.toUpper().unicode()),
                      QString(c.toLower()), modifiers);
}

// Every title of the menu bar and every item of every menu below it has a mnemonic, a letter or
// digit that no other item of its menu has, in English, Polish and Russian; no title's Alt key
// is an item's shortcut. Alt and a title's mnemonic opens its menu, and in the open menus the
// mnemonics lead to a submenu and to each of its choices.
TEST_F(KeyboardFocusTest, EveryMenuAndItemHasItsOwnMnemonicInEachLanguage) {
  for (const char* language : {"C", "pl_PL", "ru_RU"}) {
    SCOPED_TRACE(language);
    InstalledLanguage installed(language);
    ASSERT_EQ(installed.translated(), std::string(language) != "C");
    auto form = OpenPair();
    QSet<QKeySequence> shortcuts;
    for (const QAction* a : form->findChildren<QAction*>())
      if (!a->shortcut().isEmpty()) shortcuts.insert(a->shortcut());
    int items = 0;
    std::function<void(const QString&, const QList<QAction*>&)> walk =
        [&](const QString& where, const QList<QAction*>& actions) {
          QMap<QChar, QString> seen;
          for (QAction* a : actions) {
            if (a->isSeparator()) continue;
            const QString path = where + " > " + a->text();
            const QChar key = MnemonicOf(a->text());
            ++items;
            EXPECT_TRUE(key.isLetterOrNumber()) << path.toStdString();
            if (seen.contains(key))
              ADD_FAILURE() << path.toStdString() << " has the key of " << seen[key].toStdString();
            seen[key] = a->text();
            if (a->menu() != nullptr) walk(path, a->menu()->actions());
          }
        };
    walk(QStringLiteral("bar"), form->menuBar()->actions());
    EXPECT_GT(items, 70);

    for (QAction* title : form->menuBar()->actions()) {
      SCOPED_TRACE(title->text().toStdString());
      const QChar key = MnemonicOf(title->text());
      EXPECT_FALSE(shortcuts.contains(QKeySequence::mnemonic(title->text())));
      FocusInto(form, Control<QSlider>(form, "TrackBar"));
      Type(form.get(), key, Qt::AltModifier);
      EXPECT_EQ(WaitForPopup(), title->menu());
      while (QApplication::activePopupWidget() != nullptr)
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
      if (auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget()))
        QTest::keyClick(bar, Qt::Key_Escape);
      Settle();
    }

    // View, a submenu by its key, a choice by its key: the choice is taken.
    auto* view = Control<QMenu>(form, "View1");
    for (const char* submenu : {"RunSpeed1", "TrailLength1", "Follow1"}) {
      auto* menu = Control<QMenu>(form, submenu);
      for (QAction* choice : menu->actions()) {
        if (choice->isSeparator() || choice->actionGroup() == nullptr) continue;
        if (choice->objectName().startsWith("FollowTaon") &&
            choice->objectName() != "FollowTaon2" && choice->objectName() != "FollowTaon1")
          continue;  // the pair has two taons: the others cannot be followed
        SCOPED_TRACE(choice->text().toStdString());
        FocusInto(form, Control<QSlider>(form, "TrackBar"));
        Type(form.get(), MnemonicOf(view->title()), Qt::AltModifier);
        ASSERT_EQ(WaitForPopup(), view);
        Type(view, MnemonicOf(menu->menuAction()->text()));
        ASSERT_EQ(WaitForPopup(), menu);
        Type(menu, MnemonicOf(choice->text()));
        EXPECT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 2000));
        EXPECT_TRUE(choice->isChecked());
        while (QApplication::activePopupWidget() != nullptr)
          QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        if (auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget()))
          QTest::keyClick(bar, Qt::Key_Escape);
        Settle();
      }
    }
  }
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
  EXPECT_EQ(byObject["ListingCorner"]->text(QAccessible::Name),
            QCoreApplication::translate("ListingGrid", "Destruction: off"));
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

QMenu* MenuHolding(QAction* action) {
  for (QObject* o : action->associatedObjects())
    if (auto* menu = qobject_cast<QMenu*>(o)) return menu;
  return nullptr;
}

// The interface a screen reader gets for an item: its menu's child, found by its place.
QAccessibleInterface* ItemInterface(QAction* action) {
  QMenu* menu = MenuHolding(action);
  if (menu == nullptr) return nullptr;
  QAccessibleInterface* m = QAccessible::queryAccessibleInterface(menu);
  return m != nullptr ? m->child(static_cast<int>(menu->actions().indexOf(action))) : nullptr;
}

// The checkable items of the View menu reach a screen reader as check boxes, the choices of a
// group as radio buttons: checkable, checked as the item is, switched by their action; names,
// keys and places in their menus are the items' own.
TEST_F(KeyboardFocusTest, CheckableMenuItemsReadAsCheckBoxesAndRadioButtons) {
  auto form = OpenPair();
  const struct {
    const char* item;
    QAccessible::Role role;
  } cases[] = {
      {"ShowSpin", QAccessible::CheckBox},
      {"ShowNumbersOfPoints", QAccessible::CheckBox},
      {"Trails1", QAccessible::CheckBox},
      {"VelocityArrows1", QAccessible::CheckBox},
      {"SpeedFull", QAccessible::RadioButton},
      {"Speed100", QAccessible::RadioButton},
      {"TrailLength5000", QAccessible::RadioButton},
      {"FollowNone", QAccessible::RadioButton},
      {"FollowTaon2", QAccessible::RadioButton},
      {"Open1", QAccessible::MenuItem},
      {"FollowSelected", QAccessible::MenuItem},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    auto* action = Control<QAction>(form, c.item);
    QAccessibleInterface* item = ItemInterface(action);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->object(), action);
    EXPECT_EQ(item->role(), c.role);
    EXPECT_EQ(item->text(QAccessible::Name), QString(action->text()).remove('&'));
    if (!action->shortcut().isEmpty()) {
      EXPECT_EQ(item->text(QAccessible::Accelerator), action->shortcut().toString());
    }
    EXPECT_EQ(item->parent()->indexOfChild(item), MenuHolding(action)->actions().indexOf(action));
    EXPECT_EQ(item->state().checkable, action->isCheckable());
    EXPECT_EQ(item->state().checked, action->isChecked());
    EXPECT_EQ(item->state().disabled, !action->isEnabled());
    QAccessibleActionInterface* act = item->actionInterface();
    ASSERT_NE(act, nullptr);
    ASSERT_FALSE(act->actionNames().isEmpty());
    if (c.role == QAccessible::MenuItem) {
      EXPECT_EQ(act->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
      continue;
    }
    // Its action switches it, and the state it reads follows.
    const bool was = action->isChecked();
    act->doAction(act->actionNames().first());
    EXPECT_EQ(action->isChecked(), c.role == QAccessible::RadioButton ? true : !was);
    EXPECT_EQ(item->state().checked, action->isChecked());
    if (c.role == QAccessible::CheckBox) {
      EXPECT_EQ(act->actionNames().first(), QAccessibleActionInterface::toggleAction());
      act->doAction(act->actionNames().first());
      EXPECT_EQ(action->isChecked(), was);
    }
  }
  // Only the chosen one of a group is checked.
  EXPECT_TRUE(ItemInterface(Control<QAction>(form, "FollowTaon2"))->state().checked);
  EXPECT_FALSE(ItemInterface(Control<QAction>(form, "FollowNone"))->state().checked);

  // Every child of every menu finds its own place, separators and submenus too, and a submenu
  // is the child of the item that opens it.
  for (QMenu* menu : form->findChildren<QMenu*>()) {
    SCOPED_TRACE(menu->objectName().toStdString());
    QAccessibleInterface* m = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->role(), QAccessible::PopupMenu);
    ASSERT_EQ(m->childCount(), menu->actions().size());
    for (int i = 0; i < m->childCount(); ++i) {
      QAccessibleInterface* child = m->child(i);
      ASSERT_NE(child, nullptr) << i;
      EXPECT_EQ(m->indexOfChild(child), i);
      EXPECT_EQ(child->parent()->object(), menu);
      if (menu->actions()[i]->isSeparator()) {
        EXPECT_EQ(child->role(), QAccessible::Separator);
      }
      if (QMenu* sub = menu->actions()[i]->menu()) {
        ASSERT_EQ(child->childCount(), 1);
        EXPECT_EQ(child->child(0)->object(), sub);
        EXPECT_EQ(child->child(0)->parent()->object(), menu->actions()[i]);
      }
    }
  }
  // The bar's menus hang under its items as before.
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form->menuBar());
  ASSERT_NE(bar, nullptr);
  QAccessibleInterface* viewItem = bar->child(static_cast<int>(
      form->menuBar()->actions().indexOf(Control<QMenu>(form, "View1")->menuAction())));
  ASSERT_NE(viewItem, nullptr);
  EXPECT_EQ(viewItem->role(), QAccessible::MenuItem);
  EXPECT_EQ(viewItem->child(0)->object(), Control<QMenu>(form, "View1"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Control<QMenu>(form, "View1"))->parent(),
            viewItem);
}

// The open menu's active item is what has the focus, and the state an item reads follows Enter
// on it in the open menu.
TEST_F(KeyboardFocusTest, TheActiveItemOfAnOpenMenuIsFocused) {
  auto form = OpenPair();
  FocusInto(form, Control<QSlider>(form, "TrackBar"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
  auto* view = qobject_cast<QMenu*>(WaitForPopup());
  ASSERT_EQ(view, Control<QMenu>(form, "View1"));
  auto* spin = Control<QAction>(form, "ShowSpin");
  view->setActiveAction(spin);
  QAccessibleInterface* item = ItemInterface(spin);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->state().focused);
  EXPECT_FALSE(item->state().invisible);
  EXPECT_FALSE(ItemInterface(Control<QAction>(form, "Trails1"))->state().focused);
  const bool was = spin->isChecked();
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
  EXPECT_EQ(spin->isChecked(), !was);
  EXPECT_EQ(item->state().checked, !was);
  EXPECT_TRUE(item->state().invisible);  // the menu has closed
  spin->trigger();
}

// A cell of the listing reads as focused only while the listing has the focus; the current
// cell is the same when the focus comes back, and Space picks its taon.
TEST_F(KeyboardFocusTest, AListingCellIsFocusedOnlyWhileTheListingIs) {
  auto form = OpenPair();
  auto* grid = Control<ListingGrid>(form, "DaonsTable");
  QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(grid)->tableInterface();
  ASSERT_NE(table, nullptr);
  auto focusedCells = [&] {
    int n = 0;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < table->columnCount(); ++c)
        if (QAccessibleInterface* cell = table->cellAt(r, c)) n += cell->state().focused;
    return n;
  };
  FocusInto(form, grid);
  grid->setCurrentIndex(grid->model()->index(1, 2));
  ASSERT_TRUE(table->cellAt(1, 2)->state().focused);
  EXPECT_EQ(focusedCells(), 1);
  for (const char* away : {"TrackBar", "EditDT", "FName"}) {
    SCOPED_TRACE(away);
    FocusInto(form, Control<QWidget>(form, away));
    EXPECT_EQ(focusedCells(), 0);
    EXPECT_FALSE(table->cellAt(1, 2)->state().focused);
    FocusInto(form, grid);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 2));
    EXPECT_TRUE(table->cellAt(1, 2)->state().focused);
  }
  // A menu over the listing has the focus while it is open.
  QTest::keyClick(grid, Qt::Key_V, Qt::AltModifier);
  ASSERT_NE(WaitForPopup(), nullptr);
  EXPECT_EQ(focusedCells(), 0);
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  if (auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget()))
    QTest::keyClick(bar, Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([&] { return grid->hasFocus(); }, 1000));
  EXPECT_TRUE(table->cellAt(1, 2)->state().focused);
  QTest::keyClick(grid, Qt::Key_Space);
  EXPECT_TRUE(grid->selectionModel()->isRowSelected(1, {}));  // taon 2, picked
  // Selected rows stay selected while the focus is away.
  FocusInto(form, Control<QWidget>(form, "TrackBar"));
  EXPECT_TRUE(grid->selectionModel()->isRowSelected(1, {}));
  EXPECT_TRUE(table->cellAt(1, 0)->state().selected);
}

// The corner shows "=A= false" or "=A= true"; a screen reader hears what it means.
TEST_F(KeyboardFocusTest, TheListingCornerSaysTheDestructionSwitch) {
  auto form = OpenPair();
  auto* grid = Control<ListingGrid>(form, "DaonsTable");
  auto* corner = Control<QLabel>(form, "ListingCorner");
  for (const Flag on : {Flag(1), Flag(0)}) {
    SCOPED_TRACE(static_cast<int>(on));
    Global.AnnOn = on;
    grid->Fill(Global, false);
    EXPECT_EQ(corner->text(), on ? "=A= true" : "=A= false");  // as it was shown
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(corner);
    EXPECT_EQ(
        a->text(QAccessible::Name),
        QCoreApplication::translate("ListingGrid", on ? "Destruction: on" : "Destruction: off"));
    EXPECT_TRUE(a->text(QAccessible::Description).contains(corner->text()));
  }
}

// Lines of a label's text as it lays them out at its width.
QStringList LaidOutLines(const QLabel* label) {
  QTextLayout layout(label->text(), label->font());
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(label->contentsRect().width() - 2 * label->margin());
    lines << label->text().mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

// An error box keeps a path whole on its line, as wide as a share of the screen allows; a
// longer one breaks at a later slash, never after its first; the box is titled by its name
// first.
TEST_F(KeyboardFocusTest, AnErrorBoxKeepsThePathItNamesTogether) {
  auto form = OpenPair();
  const QString cause = QCoreApplication::translate("Errors", "File access denied") + ": ";
  // Wider than the half screen a box wraps at, narrower than the three quarters it may take.
  const QString longPath = "/home/someone/Documents/taons/of-the-spiral/configuration.dao";
  QString veryLong = "/home/someone";
  while (veryLong.size() < 400) veryLong += "/folder";
  veryLong += "/x.dao";
  const int screen = form->screen()->availableGeometry().width();
  for (const QString& path : {QString("/tmp/x.dao"), longPath, veryLong}) {
    SCOPED_TRACE(path.toStdString());
    QStringList lines;
    QString title;
    int width = 0, advance = 0;
    ModalWatcher boxes([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      auto* label = box->findChild<QLabel*>("qt_msgbox_label");
      lines = LaidOutLines(label);
      advance = label->fontMetrics().horizontalAdvance(label->text());
      title = box->windowTitle();
      width = box->width();
      box->accept();
    });
    ShowErrorBox(form.get(), cause + path);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(title, QCoreApplication::translate("Errors", "Error"));
    EXPECT_LE(width, screen * 3 / 4 + 1);
    // The path's first folder is on one line with its slashes, whatever the path's length.
    const QString head = path.left(path.indexOf('/', 1) + 1);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
      return line.contains(head);
    })) << lines.join(" | ").toStdString();
    if (path == longPath) {
      EXPECT_GT(advance, screen / 2);
    }
    if (path != veryLong) {
      EXPECT_EQ(lines, QStringList{cause + path})
          << lines.join(" | ").toStdString() << " " << width << " " << advance;
    } else {
      EXPECT_GT(lines.size(), 1);
    }
  }
}

}  // namespace
