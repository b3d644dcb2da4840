// What every window of the program shares: the error box at the boundary of each handler,
// the decimal separator of the user's locale, and the file dialogs (with a seam for tests).
#pragma once

#include <QString>
#include <exception>
#include <functional>

class QWidget;

// Runs an event handler; a FloatError, IoError, ConvertError or any std::exception it throws
// ends the handler and is shown in the standard error box. Returns false when it failed.
bool Guarded(QWidget* parent, const std::function<void()>& handler);

// Shows the application's standard error box with the message.
void ShowErrorBox(QWidget* parent, const QString& message);

// What the error box says for a failure, in the user's language: the core's errors by their
// kind or code, any other exception by its own message.
QString ErrorText(const std::exception& error);
// The message of an IoError code ("File not found", "I/O error 28", ...).
QString IoErrorText(int code);

// The decimal separator used by every number text: SystemDecimalSeparator(), read once.
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// The configuration file filter and default extension of the open and save dialogs.
inline constexpr const char* TaonsFilter = QT_TRANSLATE_NOOP("FileDialog", "Taons files (*.dao)");
inline constexpr const char* TaonsExtension = "dao";
// The open dialog also offers run archives.
inline constexpr const char* TaonsOpenFilter =
    QT_TRANSLATE_NOOP("FileDialog", "Taons files (*.dao);;Run archives (*.h5)");

// Modal file dialogs; an empty result means the user cancelled. A chosen name without an
// extension gets ".dao". The save dialog asks nothing before an existing file is replaced.
QString AskOpenPath(QWidget* parent);
QString AskSavePath(QWidget* parent);
// The save dialog with another filter (e.g. "PNG pictures (*.png)", translated in the context
// "FileDialog") and default extension.
QString AskSavePath(QWidget* parent, const char* filter, const char* extension);

// A save dialog for a kind of file other than a configuration: its title, its filters
// ("A (*.a);;B (*.b)"), the name it suggests and the extension a name without one gets. Asks
// before an existing file is replaced; No (or closing the question) is a cancel.
struct SaveQuestion {
  QString title;
  QString filters;
  QString suggested;
  const char* extension;
};
QString AskSavePath(QWidget* parent, const SaveQuestion& question);

// Tests answer the dialogs through these; unset, the real dialogs are shown.
using PathAnswer = std::function<QString(bool save)>;
void SetFileDialogAnswer(PathAnswer answer);
