/*
 * Chooses dialog folders from the current file's name and one remembered folder kept for the life
 * of the process; the disk is checked at each call, so a folder deleted meanwhile is passed over.
 */
#include "ui/DialogFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/DataPaths.h"
#include "core/Global.h"

namespace {

QString remembered;

}  // namespace

QString FileDialogStartFolder() {
  const QFileInfo current(QString::fromStdString(Global.FileName));
  // A name with no file behind it fails isFile(), and the remembered folder is tried next.
  if (!Global.FileName.empty() && current.isFile()) return current.absolutePath();
  if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return remembered;
  return QString::fromStdString(FindDataFolder(ExecutableDir(), "examples"));
}

QString WritableDocumentsFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

QString SaveDialogStartFolder() {
  const QString folder = FileDialogStartFolder();
  // An installed example's folder is read-only for its users: a name typed there fails.
  if (!folder.isEmpty() && QFileInfo(folder).isWritable()) return folder;
  return WritableDocumentsFolder();
}

void RememberDialogFolder(const QString& chosenPath) {
  if (chosenPath.isEmpty()) return;
  // Drops the file name: /a/b/c.dao leaves /a/b, whether or not the file exists yet.
  remembered = QFileInfo(chosenPath).absolutePath();
}

void ForgetDialogFolder() { remembered.clear(); }
