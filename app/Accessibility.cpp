/*
 * Replaces Qt's accessible interfaces for menus and their items, and fills in the names and
 * descriptions a screen reader gets for the main window's widgets. MenuInterface is the factory:
 * Qt hands it an object and it answers with a wrapper, or with null to leave the object to other
 * factories. The wrappers read the live QAction and QMenu at each query, so they keep no copy of
 * the state. The widget texts come from one table keyed by object name, so the widgets must exist
 * and be named before SetAccessibleTexts runs. DescribeSelection rebuilds the view area's
 * description whenever it is called.
 */
#include "app/Accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace {

// The menus' own interfaces. Qt's menu items all reach AT-SPI as plain menu items, so a screen
// reader never says that Show Spin is on or which run speed is chosen; here a checkable item is
// a check box, one of an exclusive group a radio button, each with its state and an action. The
// menu's interface is ours too: Qt's finds the index of an item only for the menu-item role.

// The caption as read: "&&" is an ampersand, a lone "&" marks the mnemonic.
QString WithoutMnemonic(const QString& caption) {
  QString text;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // At an ampersand with a character after it, the index steps on and that character is kept,
    // whatever it is. So "Save && E&xit" gives "Save & Exit". An ampersand at the very end has
    // nothing to mark and is dropped.
    if (caption[i] == '&' && i + 1 < caption.size())
      ++i;
    else if (caption[i] == '&')
      continue;
    text += caption[i];
  }
  return text;
}

// The key text for the first lone ampersand: "&File" gives the platform's name for Alt followed by
// F. Empty when the caption marks no letter.
QString MnemonicKey(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] != '&')
      return QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + caption[i + 1];
    // Steps over the second half of "&&"; otherwise it would be taken as the start of a mnemonic
    // on the next pass.
    ++i;
  }
  return {};
}

// The first menu the action was added to, or null for an action that sits only in a menu bar, a
// toolbar or another widget. MenuInterface relies on that null to leave such actions alone.
QMenu* MenuOf(QAction* action) {
  for (QObject* o : action->associatedObjects())
    if (auto* menu = qobject_cast<QMenu*>(o)) return menu;
  return nullptr;
}

// One menu item, seen as an object with an action interface. Its only possible child is the
// submenu it opens; its parent is the menu that holds it.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  MenuItemAccessible(QAction* action, QMenu* menu) : action_(action), menu_(menu) {
    // A screen reader hears an item change while the menu is open (a click, a key).
    QObject::connect(action, &QAction::toggled, action, [action] {
      if (!QAccessible::isActive()) return;
      // The event's state names which flags changed, not their new values. The checked bit is
      // therefore set for switching off as well, and the listener reads the new value from
      // state().
      QAccessible::State changed;
      changed.checked = true;
      QAccessibleStateChangeEvent event(action, changed);
      QAccessible::updateAccessibility(&event);
    });
  }

  // The guarded pointers turn null when the action or the menu is destroyed, so an interface that
  // outlives either one reports itself invalid.
  bool isValid() const override { return action_ && menu_; }
  QObject* object() const override { return action_; }
  QWindow* window() const override {
    if (!menu_) return nullptr;
    // A menu may have no native window of its own yet; the nearest native ancestor's window then
    // stands in.
    if (QWindow* w = menu_->windowHandle()) return w;
    const QWidget* native = menu_->nativeParentWidget();
    return native != nullptr ? native->windowHandle() : nullptr;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    QAccessibleInterface* sub = child(0);
    return sub != nullptr && sub->rect().contains(x, y) ? sub : nullptr;
  }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(menu_);
  }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && action_->menu() != nullptr
               ? QAccessible::queryAccessibleInterface(action_->menu())
               : nullptr;
  }
  int childCount() const override { return action_->menu() != nullptr ? 1 : 0; }
  // Compares the underlying objects rather than the interface pointers, so another interface for
  // the same submenu still matches.
  int indexOfChild(const QAccessibleInterface* c) const override {
    return c != nullptr && action_->menu() != nullptr && c->object() == action_->menu() ? 0 : -1;
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return WithoutMnemonic(action_->text());
    // A real shortcut wins over the mnemonic: an item "&Open" with Ctrl+O reports Ctrl+O, and
    // without a shortcut it reports Alt and O.
    if (t == QAccessible::Accelerator)
      return action_->shortcut().isEmpty() ? MnemonicKey(action_->text())
                                           : action_->shortcut().toString();
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    // actionGeometry is in the menu's own coordinates, while accessibility works in screen
    // coordinates; shifting by the menu's origin on the screen converts them.
    return menu_->actionGeometry(action_).translated(menu_->mapToGlobal(QPoint(0, 0)));
  }
  // The order of the tests matters: a separator is settled first, then plain items, and the group
  // is looked at only for checkable ones. A checkable item in a group that is not exclusive
  // remains a check box. actionNames() relies on this result.
  QAccessible::Role role() const override {
    if (action_->isSeparator()) return QAccessible::Separator;
    if (!action_->isCheckable()) return QAccessible::MenuItem;
    const QActionGroup* group = action_->actionGroup();
    return group != nullptr && group->isExclusive() ? QAccessible::RadioButton
                                                    : QAccessible::CheckBox;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!menu_->testAttribute(Qt::WA_WState_Visible) || !action_->isVisible()) s.invisible = true;
    if (menu_->activeAction() == action_) s.focused = true;
    // This follows the style's mouse tracking setting for menus, not where the pointer is now.
    if (menu_->style()->styleHint(QStyle::SH_Menu_MouseTracking)) s.hotTracked = true;
    if (action_->isSeparator() || !action_->isEnabled()) s.disabled = true;
    s.focusable = !action_->isSeparator();
    s.checkable = action_->isCheckable();
    s.checked = action_->isChecked();
    s.hasPopup = action_->menu() != nullptr;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    // The cast must come before the conversion to void*. With two base classes the action part
    // lies at its own address within the object, and Qt casts the void* straight back to that
    // type.
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                             : nullptr;
  }

  QStringList actionNames() const override {
    if (action_->isSeparator()) return {};
    // A submenu is tested first, so an item that opens one offers only that action. A radio item
    // offers press, not toggle, since pressing the chosen one again does not clear it.
    if (action_->menu() != nullptr) return {showMenuAction()};
    if (role() == QAccessible::CheckBox) return {toggleAction()};
    return {pressAction()};
  }
  void doAction(const QString& name) override {
    if (!action_->isEnabled()) return;
    // For an item with a submenu this works as a switch: an open submenu is hidden, a closed one
    // is reached by making its item the active one in the parent menu.
    if (name == showMenuAction() && action_->menu() != nullptr) {
      if (action_->menu()->isVisible())
        action_->menu()->hide();
      else
        menu_->setActiveAction(action_);
    } else if (name == pressAction() || name == toggleAction()) {
      // Both names end in trigger(), which also flips a checkable item; the toggled signal then
      // sends the state event connected in the constructor.
      action_->trigger();
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QAction> action_;
  QPointer<QMenu> menu_;
};

// A menu as the parent of its items. Child numbers are positions in the menu's actions() list,
// separators included, and childCount, child and indexOfChild must keep to that same numbering.
class MenuAccessible : public QAccessibleWidget {
 public:
  explicit MenuAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}
  QMenu* menu() const { return static_cast<QMenu*>(widget()); }

  int childCount() const override { return static_cast<int>(menu()->actions().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QAction*> actions = menu()->actions();
    return index >= 0 && index < actions.size()
               ? QAccessible::queryAccessibleInterface(actions[index])
               : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* c) const override {
    // Null, or an interface whose object is not an action, gives -1; so does an action of another
    // menu, through indexOf.
    auto* action = c != nullptr ? qobject_cast<QAction*>(c->object()) : nullptr;
    return action != nullptr ? static_cast<int>(menu()->actions().indexOf(action)) : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    QAction* action = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
    // A point on a separator hits nothing, although the separator still counts as a child.
    return action != nullptr && !action->isSeparator()
               ? QAccessible::queryAccessibleInterface(action)
               : nullptr;
  }
  QString text(QAccessible::Text t) const override {
    const QString text = QAccessibleWidget::text(t);
    return text.isEmpty() && t == QAccessible::Name ? menu()->windowTitle() : text;
  }
  // The item that opens the menu, in the menu or the bar it is in.
  QAccessibleInterface* parent() const override {
    QAction* opener = menu()->menuAction();
    // The parent widget is tried first, then whatever else holds the opening action. The parent
    // may be null: both casts below then give null, and the test skips it before w is used.
    QList<QObject*> candidates{menu()->parentWidget()};
    candidates += opener->associatedObjects();
    for (QObject* o : candidates) {
      auto* w = qobject_cast<QWidget*>(o);
      if ((qobject_cast<QMenu*>(w) == nullptr && qobject_cast<QMenuBar*>(w) == nullptr) ||
          !w->actions().contains(opener))
        continue;
      if (QAccessibleInterface* item = QAccessible::queryAccessibleInterface(opener)) return item;
      // The bar makes its items' interfaces when asked for them.
      if (QAccessibleInterface* owner = QAccessible::queryAccessibleInterface(w))
        return owner->child(static_cast<int>(w->actions().indexOf(opener)));
    }
    return QAccessibleWidget::parent();
  }
};

// Qt asks with the object's class name and then with those of its base classes, so a class derived
// from QMenu gets here too. Qt keeps the returned interface and deletes it.
QAccessibleInterface* MenuInterface(const QString& className, QObject* object) {
  if (className == QLatin1String("QMenu") && object->isWidgetType())
    return new MenuAccessible(static_cast<QMenu*>(object));
  if (className == QLatin1String("QAction")) {
    auto* action = static_cast<QAction*>(object);
    if (QMenu* menu = MenuOf(action)) return new MenuItemAccessible(action, menu);
  }
  return nullptr;
}

// One widget's texts. QT_TRANSLATE_NOOP only marks a string for the translators, so the lookup
// must use the same "Accessibility" context as the table.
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

void InstallMenuAccessibility() {
  // The initialiser of a local static runs a single time, so repeated calls do not install the
  // factory again.
  static const bool installed = (QAccessible::installFactory(MenuInterface), true);
  (void)installed;
}

void SetAccessibleTexts(QWidget* window) {
  InstallMenuAccessibility();
  for (const Texts& t : ControlTexts) {
    auto* w = window->findChild<QWidget*>(QString::fromLatin1(t.object));
    // A table row without a matching widget in this window is passed over.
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
  // Must follow the loop, which gave the view area only its table text; this replaces it with the
  // full description, with nothing selected.
  DescribeSelection(window, {});
}

// Uses at most the first two numbers: {3, 7} reads "Taons 3 and 7 are selected", in the order
// given.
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
  // The opening sentence is taken from the table again instead of from the widget, so repeated
  // calls replace the selection text and do not pile it up.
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

// Does nothing unless the window is a QMainWindow with a menu named File1. Call it once per
// window: two shortcuts on one key are ambiguous to Qt, and activated is then not emitted.
void AddMenuKeys(QWidget* window) {
  auto* main = qobject_cast<QMainWindow*>(window);
  if (main == nullptr) return;
  // Alt and a title's mnemonic are the bar's own, in every language; F10 is added for the first
  // menu, as other desktops have it.
  auto* menu = main->findChild<QMenu*>(QStringLiteral("File1"));
  if (menu == nullptr) return;
  // The main window owns the shortcut and is also the connection's context, so both end with it.
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F10), main);
  shortcut->setObjectName(QStringLiteral("OpenMenu_File1"));
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, main,
                   [main, menu] { main->menuBar()->setActiveAction(menu->menuAction()); });
}
