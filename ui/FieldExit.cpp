#include "ui/FieldExit.h"

#include <QMenu>
#include <QMenuBar>

FieldExitRule::FieldExitRule(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}

void FieldExitRule::Watch(QWidget* field, std::function<void()> onExit) {
  fields_.push_back({field, std::move(onExit)});
}

const FieldExitRule::Field* FieldExitRule::Find(const QWidget* w) const {
  for (const Field& f : fields_)
    if (w != nullptr && f.widget == w) return &f;
  return nullptr;
}

bool FieldExitRule::IsControlOfWindow(const QWidget* w) const {
  if (w == nullptr || window_ == nullptr || w->window() != window_) return false;
  // The menu bar (and anything inside it) is where Alt and F10 park the focus.
  for (const QWidget* p = w; p != nullptr && p != window_; p = p->parentWidget())
    if (qobject_cast<const QMenuBar*>(p) != nullptr || qobject_cast<const QMenu*>(p) != nullptr)
      return false;
  return true;
}

void FieldExitRule::FocusMoved(QWidget* old, QWidget* now) {
  if (pending_ == nullptr && Find(old) != nullptr) pending_ = old;
  if (!IsControlOfWindow(now)) return;  // a menu, a dialog or no focus: nothing was left
  if (now == pending_) return;          // back from the menu or the dialog
  const Field* left = Find(pending_);
  pending_ = Find(now) != nullptr ? now : nullptr;
  if (left != nullptr && left->onExit) left->onExit();
}
