// Helpers for GUI tests: answering modal boxes and dialogs, a temporary HOME.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "core/TestSupport.h"

class QWidget;

// While alive, every modal window that opens is handed to the handler (by default: its text is
// recorded and it is closed with its default or escape button). Texts of message boxes land in
// texts(), titles in titles().
class ModalWatcher {
 public:
  using Handler = std::function<void(QWidget* modal)>;
  ModalWatcher();
  explicit ModalWatcher(Handler handler);
  ~ModalWatcher();
  const QStringList& texts() const { return texts_; }
  void Record(const QString& text) { texts_ << text; }

  // Closes a message box by pressing the button with this text (e.g. "&Yes", "&No", "OK").
  static void PressButton(QWidget* modal, const QString& text);
  // Closes a message box with its default or escape button.
  static void CloseBox(QWidget* modal);

 private:
  void Poll();
  Handler handler_;
  QStringList texts_;
  class QTimer* timer_;
  QWidget* last_ = nullptr;
};

// Sets HOME to a fresh temporary folder for the test's life and restores it afterwards.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  const TempDir& dir() const { return dir_; }
  std::string StartFile() const { return dir_.File("Start.-f-"); }

 private:
  TempDir dir_;
  QByteArray saved_;
};

// Lets the event loop run for ms milliseconds.
void Pump(int ms = 0);
