/*
 * Filters key presses before a number field sees them: dialog and editing keys pass first, then
 * the typed character is judged by NumericKeyFilter().
 */
#include "ui/NumericField.h"

#include <QKeyEvent>
#include <QKeySequence>

#include "core/NumberText.h"

char32_t TypedCharacter(const QKeyEvent& key) {
  const QString text = key.text();
  if (!text.isEmpty()) return text.toUcs4().value(0);
  // Some Ctrl presses carry no text; the code is then computed, Ctrl+A giving 1 and Ctrl+Z 26.
  if ((key.modifiers() & Qt::ControlModifier) && key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z)
    return static_cast<char32_t>(key.key() - Qt::Key_A + 1);
  return 0;
}

bool NumberKeyRule::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
      return false;
    default:
      break;
  }
  // The standard editing keys edit; the rule is for typed characters.
  for (QKeySequence::StandardKey k :
       {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
        QKeySequence::Undo, QKeySequence::Redo})
    if (key->matches(k)) return false;
  const char32_t ch = TypedCharacter(*key);
  // True swallows the press. A key that types nothing, such as an arrow, gives 0 and goes through.
  return ch != 0 && NumericKeyFilter(ch) == KeyRejected;
}
