#include "app/Accessibility.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QWidget>

namespace {

struct Texts {
  const char* object;
  const char* name;  // nullptr: the caption is the name
  const char* description;
};

// Names and descriptions are translated where they are set.
// The pages' tab bar is called by the page shown: the listing and the memo have other names.
constexpr Texts ControlTexts[] = {
    {"ViewArea", QT_TRANSLATE_NOOP("Accessibility", "View area"),
     QT_TRANSLATE_NOOP("Accessibility",
                       "The taons or the figure. Drag with the left button to turn it, with the "
                       "right button to zoom.")},
    {"PageControl", QT_TRANSLATE_NOOP("Accessibility", "Pages"),
     QT_TRANSLATE_NOOP("Accessibility", "Listing and commentary pages")},
    {"DaonsTable", QT_TRANSLATE_NOOP("Accessibility", "Listing of the taons"),
     QT_TRANSLATE_NOOP(
         "Accessibility",
         "Positions or velocities of the taons; a double click switches between them")},
    {"Comment", QT_TRANSLATE_NOOP("Accessibility", "Comment text"),
     QT_TRANSLATE_NOOP("Accessibility", "The comment of the configuration")},
    {"FName", QT_TRANSLATE_NOOP("Accessibility", "File name"),
     QT_TRANSLATE_NOOP("Accessibility", "The name of the configuration file")},
    {"Null00", nullptr,
     QT_TRANSLATE_NOOP("Accessibility",
                       "Make null of velocity and save the configuration under a new name")},
    // Its caption is short where the page tab has the same word ("Список"): the name says what
    // it switches.
    {"ShowList", QT_TRANSLATE_NOOP("Accessibility", "Show listing during a run"),
     QT_TRANSLATE_NOOP("Accessibility", "Rewrite the listing after every step of a run")},
    {"Label1", QT_TRANSLATE_NOOP("Accessibility", "Time:"),
     QT_TRANSLATE_NOOP("Accessibility", "Caption of the step number")},
    {"LTime", nullptr,
     QT_TRANSLATE_NOOP("Accessibility", "Step number of the run")},  // the name is the number shown
    {"DtLabel", "dt =", QT_TRANSLATE_NOOP("Accessibility", "Caption of the time step")},
    {"EditDT", "dt",
     QT_TRANSLATE_NOOP("Accessibility",
                       "Time step of the run, taken when the field is left or Enter is pressed")},
    {"TrackBar", QT_TRANSLATE_NOOP("Accessibility", "Amplitude"),
     QT_TRANSLATE_NOOP("Accessibility", "Step size of the turn and zoom buttons")},
    {"ShapeLime", QT_TRANSLATE_NOOP("Accessibility", "Idle lamp"),
     QT_TRANSLATE_NOOP("Accessibility", "Lime while no run goes on, green during a run")},
    {"ShapeRed", QT_TRANSLATE_NOOP("Accessibility", "Run lamp"),
     QT_TRANSLATE_NOOP("Accessibility", "Red during a run, maroon otherwise")},
    {"Go", nullptr, QT_TRANSLATE_NOOP("Accessibility", "Starts the run; during a run it stops it")},
    {"DaoTeta", QT_TRANSLATE_NOOP("Accessibility", "Turn up"),
     QT_TRANSLATE_NOOP("Accessibility", "Turns the view about the x axis")},
    {"DaoTeta1", QT_TRANSLATE_NOOP("Accessibility", "Turn down"),
     QT_TRANSLATE_NOOP("Accessibility", "Turns the view about the x axis the other way")},
    {"DaoPhi", QT_TRANSLATE_NOOP("Accessibility", "Turn left"),
     QT_TRANSLATE_NOOP("Accessibility", "Turns the view about the z axis")},
    {"DaoPhi1", QT_TRANSLATE_NOOP("Accessibility", "Turn right"),
     QT_TRANSLATE_NOOP("Accessibility", "Turns the view about the z axis the other way")},
    {"DaoPsi", QT_TRANSLATE_NOOP("Accessibility", "Turn up and right"),
     QT_TRANSLATE_NOOP("Accessibility", "Turns the view about the y axis")},
    {"DaoPsi1", QT_TRANSLATE_NOOP("Accessibility", "Turn down and left"),
     QT_TRANSLATE_NOOP("Accessibility", "Turns the view about the y axis the other way")},
    {"DaoStop", QT_TRANSLATE_NOOP("Accessibility", "Stop turning"),
     QT_TRANSLATE_NOOP("Accessibility", "Ends the spin of the figure")},
    {"DaoBack", QT_TRANSLATE_NOOP("Accessibility", "Zoom out"),
     QT_TRANSLATE_NOOP("Accessibility", "Makes the picture smaller")},
    {"DaoForvard", QT_TRANSLATE_NOOP("Accessibility", "Zoom in"),
     QT_TRANSLATE_NOOP("Accessibility", "Makes the picture larger")},
};

}  // namespace

void SetAccessibleTexts(QWidget* window) {
  for (const Texts& t : ControlTexts) {
    auto* w = window->findChild<QWidget*>(QString::fromLatin1(t.object));
    if (w == nullptr) continue;
    if (t.name != nullptr)
      w->setAccessibleName(QCoreApplication::translate("Accessibility", t.name));
    const QString description = QCoreApplication::translate("Accessibility", t.description);
    w->setAccessibleDescription(description);
    // A button says what it does when the mouse rests on it too.
    if (qobject_cast<QAbstractButton*>(w) != nullptr && w->toolTip().isEmpty())
      w->setToolTip(description);
  }
  if (auto* bar = window->findChild<QMenuBar*>())
    bar->setAccessibleName(QCoreApplication::translate("Accessibility", "Menu bar"));
  DescribeSelection(window, {});
}

void DescribeSelection(QWidget* window, const std::vector<int>& taons) {
  auto* view = window->findChild<QWidget*>(QStringLiteral("ViewArea"));
  if (view == nullptr) return;
  QString picked;
  if (taons.empty())
    picked = QCoreApplication::translate("TaonPick", "No taon is selected.");
  else if (taons.size() == 1)
    picked = QCoreApplication::translate("TaonPick", "Taon %1 is selected.").arg(taons[0]);
  else
    picked = QCoreApplication::translate("TaonPick",
                                         "Taons %1 and %2 are selected; their "
                                         "distance is shown in the view's corner.")
                 .arg(taons[0])
                 .arg(taons[1]);
  const char* base = "";
  for (const Texts& t : ControlTexts)
    if (qstrcmp(t.object, "ViewArea") == 0) base = t.description;
  view->setAccessibleDescription(
      QCoreApplication::translate("Accessibility", base) + ' ' +
      QCoreApplication::translate("TaonPick",
                                  "A click on a taon selects it, Ctrl+click a second one; "
                                  "Space in the listing selects the taon of the row.") +
      ' ' + picked);
}

void AddMenuKeys(QWidget* window) {
  auto* main = qobject_cast<QMainWindow*>(window);
  if (main == nullptr) return;
  // Shortcuts rather than "&" mnemonics, so the menus' captions stay as they are.
  const struct {
    QKeySequence keys;
    const char* menu;
  } keys[] = {
      {QKeySequence(Qt::Key_F10), "File1"},
      {QKeySequence(Qt::ALT | Qt::Key_F), "File1"},
      {QKeySequence(Qt::ALT | Qt::Key_V), "View1"},
      {QKeySequence(Qt::ALT | Qt::Key_H), "Help0"},
  };
  for (const auto& k : keys) {
    auto* menu = main->findChild<QMenu*>(QString::fromLatin1(k.menu));
    if (menu == nullptr) continue;
    auto* shortcut = new QShortcut(k.keys, main);
    shortcut->setObjectName(QStringLiteral("OpenMenu_") + QString::fromLatin1(k.menu));
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, main,
                     [main, menu] { main->menuBar()->setActiveAction(menu->menuAction()); });
  }
}
