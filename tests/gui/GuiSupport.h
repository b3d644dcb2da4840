// Helpers for GUI tests: answering modal boxes and dialogs, failing on unexpected ones, waiting
// on conditions, a temporary HOME.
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
  // True while some watcher is alive: modal windows are then expected.
  static bool AnyAlive() { return alive_ > 0; }

 private:
  static inline int alive_ = 0;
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
  QByteArray saved_, savedConfig_;
};

// For the life of a GUI test program: a modal window that opens while no ModalWatcher is alive
// fails the running test with its title and text and is closed, so a fault cannot hang a test.
class UnexpectedModalGuard {
 public:
  UnexpectedModalGuard();
  ~UnexpectedModalGuard();

 private:
  class QTimer* timer_;
};

// Lets the event loop run until the condition holds or the time is up (a failing test then
// reports what it found); returns the condition's last value.
[[nodiscard]] bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

// Handles the events and queued calls already pending, without waiting for anything.
void Settle();

// Waits until a popup (a menu) is open and returns it (nullptr when none opened in time). The
// window system's own events for its showing are let in before it returns: the offscreen
// platform activates a shown popup's window, and an activation that arrives only after the popup
// has closed makes the hidden popup the active window and leaves the focus nowhere, which no
// user ever sees.
[[nodiscard]] QWidget* WaitForPopup(int timeoutMs = 5000);
