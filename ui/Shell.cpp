/*
 * Gives windows an error box around their handlers, the open and save dialogs, and the decimal
 * separator. Two values last between calls: the separator, read from the system on first use
 * unless set before, and a function that answers in place of the file dialogs. A path from either
 * source gets the default extension, and its folder is remembered.
 */
#include "ui/Shell.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <exception>

#include "ui/DialogFolder.h"


namespace {

// Zero means not known yet; DecimalSeparator fills it in.
char separator = 0;
PathAnswer fileDialogAnswer;

QString WithExtension(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
  return path + "." + TaonsExtension;
}

QString AskPath(QWidget* parent, bool save) {
  if (fileDialogAnswer) {
    const QString answer = WithExtension(fileDialogAnswer(save));
    RememberDialogFolder(answer);
    return answer;
  }
  QFileDialog dialog(parent);
  dialog.setObjectName(save ? "SaveDialog" : "OpenDialog");
  // Opening and saving start from the same folder.
  const QString folder = FileDialogStartFolder();
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  dialog.setNameFilter(TaonsFilter);
  dialog.setDefaultSuffix(TaonsExtension);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // The open dialog takes a name that does not exist; reading it then fails.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // The chosen file's folder, also when a whole path was typed.
  const QString chosen = WithExtension(dialog.selectedFiles().first());
  RememberDialogFolder(chosen);
  return chosen;
}

}  // namespace

void ShowErrorBox(QWidget* parent, const QString& message) {
  QMessageBox::critical(parent, QStringLiteral("Error"), message);
}

bool Guarded(QWidget* parent, const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& e) {
    // The exception's own words are shown, read as UTF-8 and not translated.
    ShowErrorBox(parent, QString::fromUtf8(e.what()));
  } catch (...) {
    ShowErrorBox(parent, QStringLiteral("Unknown error"));
  }
  return false;
}

char DecimalSeparator() {
  if (separator == 0) {
    const QString point = QLocale::system().decimalPoint();
    // The separator has to fit one ASCII char: "," is kept, while a longer one or one such as
    // U+066B (1643, not below 128) gives way to a full stop.
    separator = point.size() == 1 && point[0].unicode() < 128 ? point[0].toLatin1() : '.';
  }
  return separator;
}

// Overrides the system's separator for later calls; setting 0 makes the next DecimalSeparator call
// read the system's again.
void SetDecimalSeparator(char s) { separator = s; }

QString AskOpenPath(QWidget* parent) { return AskPath(parent, false); }
QString AskSavePath(QWidget* parent) { return AskPath(parent, true); }

void SetFileDialogAnswer(PathAnswer answer) { fileDialogAnswer = std::move(answer); }
