// The file dialogs of every window, with a seam through which tests answer them.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

class QWidget;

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
