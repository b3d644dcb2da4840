// The commentary memo's text as the lines a comment file holds.
#pragma once

#include <QPlainTextEdit>
#include <QTextDocument>
#include <string>
#include <vector>

// The document's raw text: toPlainText() would turn non-breaking spaces into spaces.
inline QString MemoText(const QPlainTextEdit* memo) {
  QString text = memo->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

inline std::vector<std::string> MemoLines(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  const QString text = MemoText(memo);
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
  return lines;
}

// Replaces the memo's text only when it differs, so an unchanged load is not a change.
inline void SetMemoLines(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
  QStringList texts;
  for (const std::string& line : lines) texts << QString::fromStdString(line);
  const QString text = texts.join(QLatin1Char('\n'));
  if (MemoText(memo) != text) memo->setPlainText(text);
}
