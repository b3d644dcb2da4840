// A configuration file dropped on the main window opens as File > Open opens a chosen one.
#pragma once

#include <QObject>
#include <QString>

class QMimeData;
class TMainForm;

// Watches the window and its controls that take drops of their own (the text fields, which
// keep taking dropped text).
class FileDrop : public QObject {
  Q_OBJECT
 public:
  explicit FileDrop(TMainForm* form);

  // The one local .dao file the data carries; empty for anything else (several files, a
  // remote address, text).
  static QString DroppedFile(const QMimeData* data);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TMainForm* form_;
};

// Makes the window take dropped files; the filter lives as the window's child.
void InstallFileDrop(TMainForm* form);
