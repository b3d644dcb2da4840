// When a field counts as left: only when the focus lands on another control of its window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

// Menus, the menu bar (Alt, F10), popups and other windows (dialogs, message boxes) take the
// focus only for a while: the field stays the one being edited until the focus moves to
// another control of the same window, and only then is its exit handler run.
class FieldExitRule : public QObject {
 public:
  explicit FieldExitRule(QWidget* window, QObject* parent = nullptr);

  void Watch(QWidget* field, std::function<void()> onExit);
  // Feed of the application's focus changes (QApplication::focusChanged).
  void FocusMoved(QWidget* old, QWidget* now);
  // The field being edited, or nullptr.
  QWidget* Pending() const { return pending_; }

 private:
  struct Field {
    QPointer<QWidget> widget;
    std::function<void()> onExit;
  };
  const Field* Find(const QWidget* w) const;
  bool IsControlOfWindow(const QWidget* w) const;

  QPointer<QWidget> window_;
  std::vector<Field> fields_;
  QPointer<QWidget> pending_;
};
