// The key rule of number fields: only digits, comma, minus, full stop and backspace are typed.
#pragma once

#include <QObject>

class QKeyEvent;

// The character a key press types, or 0: Ctrl+letter gives its control code.
char32_t TypedCharacter(const QKeyEvent& key);

// The key rule of the number fields. A rejected character is swallowed whole, so it is neither
// inserted nor seen by the dialog as Escape. Enter, Escape and Tab keep their roles in the
// dialog, and Delete (which types DEL on some platforms) keeps editing.
class NumberKeyRule : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
