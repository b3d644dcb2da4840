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
    {"ViewArea", "View area",
     "The taons or the figure. Drag with the left button to turn it, with the right button to "
     "zoom."},
    {"PageControl", "Pages", "Listing and commentary pages"},
    {"DaonsTable", "Listing of the taons",
     "Positions or velocities of the taons; a double click switches between them"},
    {"Comment", "Comment text", "The comment of the configuration"},
    {"FName", "File name", "The name of the configuration file"},
    {"Null00", nullptr, "Make null of velocity and save the configuration under a new name"},
    {"ShowList", nullptr, "Rewrite the listing after every step of a run"},
    {"Label1", "Time:", "Caption of the step number"},
    {"LTime", nullptr, "Step number of the run"},  // the name is the number shown
    {"DtLabel", "dt =", "Caption of the time step"},
    {"EditDT", "dt", "Time step of the run, taken when the field is left or Enter is pressed"},
    {"TrackBar", "Amplitude", "Step size of the turn and zoom buttons"},
    {"ShapeLime", "Idle lamp", "Lime while no run goes on, green during a run"},
    {"ShapeRed", "Run lamp", "Red during a run, maroon otherwise"},
    {"Go", nullptr, "Starts the run; during a run it stops it"},
    {"DaoTeta", "Turn up", "Turns the view about the x axis"},
    {"DaoTeta1", "Turn down", "Turns the view about the x axis the other way"},
    {"DaoPhi", "Turn left", "Turns the view about the z axis"},
    {"DaoPhi1", "Turn right", "Turns the view about the z axis the other way"},
    {"DaoPsi", "Turn up and right", "Turns the view about the y axis"},
    {"DaoPsi1", "Turn down and left", "Turns the view about the y axis the other way"},
    {"DaoStop", "Stop turning", "Ends the spin of the figure"},
    {"DaoBack", "Zoom out", "Makes the picture smaller"},
    {"DaoForvard", "Zoom in", "Makes the picture larger"},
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
