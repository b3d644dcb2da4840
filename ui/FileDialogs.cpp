/*
 * Asks the user for a path to open or save, or takes it from an installed answer function in place
 * of the dialog. Either way the path gets a default extension and its folder is remembered for
 * later dialogs; an empty string means cancelled. The plain questions share AskPath, while the
 * SaveQuestion form builds its own dialog and asks before an existing file is replaced.
 */
#include "ui/FileDialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "ui/DialogFolder.h"
#include "ui/DialogTitle.h"

namespace {

// While this is set no file dialog is shown. It stays in force for later calls until
// SetFileDialogAnswer replaces it; an empty function brings the dialogs back.
PathAnswer fileDialogAnswer;

// "run" becomes "run.dao", while "run.v2" already has a suffix and stays. An empty path stays
// empty, so a cancel does not turn into a file called ".dao".
QString WithExtension(const QString& path, const char* extension) {
  if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
  return path + "." + extension;
}

QString AskPath(QWidget* parent, bool save, const char* filter = TaonsFilter,
                const char* extension = TaonsExtension) {
  if (fileDialogAnswer) {
    const QString answer = WithExtension(fileDialogAnswer(save), extension);
    RememberDialogFolder(answer);
    return answer;
  }
  QFileDialog dialog(parent);
  dialog.setObjectName(save ? "SaveDialog" : "OpenDialog");
  // The menu's words, not Qt's own title (Polish Qt says "Zachowaj jako" for "Zapisz jako").
  SetDialogTitle(&dialog, save ? QCoreApplication::translate("FileDialog", "Save As")
                               : QCoreApplication::translate("FileDialog", "Open"));
  // Saving has a start folder of its own here; the SaveQuestion form below starts from the general
  // one.
  const QString folder = save ? SaveDialogStartFolder() : FileDialogStartFolder();
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  // The filter arrives as source text and is looked up at each call, so it must be marked for
  // translation in the context "FileDialog".
  dialog.setNameFilter(QCoreApplication::translate("FileDialog", filter));
  dialog.setDefaultSuffix(extension);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // The open dialog takes a name that does not exist; reading it then fails.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // The chosen file's folder, also when a whole path was typed.
  const QString chosen = WithExtension(dialog.selectedFiles().first(), extension);
  RememberDialogFolder(chosen);
  return chosen;
}

}  // namespace

// The wider filter leaves the default extension alone: "run" typed here becomes "run.dao" also
// when run archives are listed.
QString AskOpenPath(QWidget* parent) { return AskPath(parent, false, TaonsOpenFilter); }
QString AskSavePath(QWidget* parent) { return AskPath(parent, true); }
QString AskSavePath(QWidget* parent, const char* filter, const char* extension) {
  return AskPath(parent, true, filter, extension);
}

QString AskSavePath(QWidget* parent, const SaveQuestion& q) {
  QString chosen;
  if (fileDialogAnswer) {
    chosen = WithExtension(fileDialogAnswer(true), q.extension);
  } else {
    QFileDialog dialog(parent);
    dialog.setObjectName("SaveDialog");
    SetDialogTitle(&dialog, q.title);
    const QString folder = FileDialogStartFolder();
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    // Title and filters are used as given, so the caller translates them.
    dialog.setNameFilter(q.filters);
    dialog.setDefaultSuffix(q.extension);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The question below is asked for typed paths and test answers alike.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!q.suggested.isEmpty()) dialog.selectFile(q.suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    chosen = WithExtension(dialog.selectedFiles().first(), q.extension);
  }
  if (chosen.isEmpty()) return {};
  // Remembered before the question below: answering No still leaves this folder as the last one
  // used.
  RememberDialogFolder(chosen);
  // The test comes after the extension is added, so "plot" with extension "png" is checked as
  // "plot.png", the name that is returned.
  if (QFileInfo::exists(chosen)) {
    QMessageBox box(QMessageBox::Question, q.title,
                    QCoreApplication::translate("FileDialog",
                                                "%1 already exists.\nDo you want to "
                                                "replace it?")
                        .arg(QFileInfo(chosen).fileName()),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName("ReplaceQuestion");
    KeepTitleWhole(&box);
    // Enter pressed without a choice keeps the existing file.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) return {};
  }
  return chosen;
}

void SetFileDialogAnswer(PathAnswer answer) { fileDialogAnswer = std::move(answer); }
