/*
 * Accepts a dropped configuration or run archive and passes its path to the form's OpenPath.
 * InstallFileDrop puts one filter on the window and on the child widgets that accept drops at that
 * moment; eventFilter asks DroppedFile about the data during the drag and again at the drop. What
 * DroppedFile refuses goes on to the widget itself, so text can still be dropped into the fields.
 */
#include "app/FileDrop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "app/MainForm.h"
#include "archive/Archive.h"
#include "ui/ErrorBox.h"

FileDrop::FileDrop(TMainForm* form) : QObject(form), form_(form) {
  setObjectName(QStringLiteral("FileDrop"));
}

QString FileDrop::DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls[0].isLocalFile()) return {};
  const QString path = urls[0].toLocalFile();
  // What Open opens: a configuration, or a run archive.
  if (!path.endsWith(QStringLiteral(".dao"), Qt::CaseInsensitive) &&
      !IsArchivePath(path.toStdString()))
    return {};
  return path;
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (DroppedFile(drag->mimeData()).isEmpty()) break;
      // A copy is reported whatever the source proposed, since a move would let the source remove
      // the file.
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString path = DroppedFile(drop->mimeData());
      if (path.isEmpty()) break;
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      // Opened after the drop has ended, so an error box does not hold the file manager's drag.
      QPointer<TMainForm> form(form_);
      // With form_ as its context, the call is dropped if the form is destroyed first.
      QTimer::singleShot(0, form_, [form, path] {
        if (form) Guarded(form, [&] { form->OpenPath(path); });
      });
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void InstallFileDrop(TMainForm* form) {
  auto* filter = new FileDrop(form);
  form->setAcceptDrops(true);
  form->installEventFilter(filter);
  for (QWidget* child : form->findChildren<QWidget*>())
    if (child->acceptDrops()) child->installEventFilter(filter);
}
