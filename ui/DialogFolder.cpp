#include "ui/DialogFolder.h"

#include <QDir>
#include <QFileInfo>

#include "core/DataPaths.h"
#include "core/Global.h"

namespace {

QString remembered;

}  // namespace

QString FileDialogStartFolder() {
  const QFileInfo current(QString::fromStdString(Global.FileName));
  if (!Global.FileName.empty() && current.isFile()) return current.absolutePath();
  if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return remembered;
  return QString::fromStdString(FindDataFolder(ExecutableDir(), "examples"));
}

void RememberDialogFolder(const QString& chosenPath) {
  if (chosenPath.isEmpty()) return;
  remembered = QFileInfo(chosenPath).absolutePath();
}

void ForgetDialogFolder() { remembered.clear(); }
