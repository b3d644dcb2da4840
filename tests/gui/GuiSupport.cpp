/*
 * Answers modal windows from timers, because a modal call blocks its caller in a nested event loop
 * where timers still fire. A ModalWatcher polls for the active modal window and passes it to its
 * handler or closes it; UnexpectedModalGuard polls more slowly and stands back while a watcher is
 * counted alive. The waiting helpers run the same event loop, so these timers also fire during a
 * wait.
 */
#include "gui/GuiSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

ModalWatcher::ModalWatcher() : ModalWatcher(nullptr) {}

ModalWatcher::ModalWatcher(Handler handler) : handler_(std::move(handler)), timer_(new QTimer) {
  QObject::connect(timer_, &QTimer::timeout, [this] { Poll(); });
  timer_->start(5);
  ++alive_;
}

ModalWatcher::~ModalWatcher() {
  --alive_;
  // Deleting the timer also drops the connection whose lambda holds `this`.
  delete timer_;
}

void ModalWatcher::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible()) return;
  // The text is read before the handler runs, since the handler may close the box. A window left
  // open is met again on a later tick.
  if (auto* box = qobject_cast<QMessageBox*>(modal)) texts_ << box->text();
  if (handler_)
    handler_(modal);
  else
    CloseBox(modal);
}

void ModalWatcher::PressButton(QWidget* modal, const QString& text) {
  // The text must match in full, including any "&"; without a match the box stays open.
  for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
    if (b->text() == text) {
      b->click();
      return;
    }
}

void ModalWatcher::CloseBox(QWidget* modal) {
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    QAbstractButton* b = box->defaultButton() ? box->defaultButton() : box->escapeButton();
    if (b == nullptr && !box->buttons().isEmpty()) b = box->buttons().first();
    if (b) {
      b->click();
      return;
    }
  }
  // A message box without buttons also ends here, being a QDialog.
  if (auto* dialog = qobject_cast<QDialog*>(modal))
    dialog->reject();
  else
    modal->close();
}

// The settings follow HOME, not a configuration folder the test's caller set.
TempHome::TempHome() : saved_(qgetenv("HOME")), savedConfig_(qgetenv("XDG_CONFIG_HOME")) {
  qputenv("HOME", dir_.path().c_str());
  qunsetenv("XDG_CONFIG_HOME");
}
TempHome::~TempHome() {
  qputenv("HOME", saved_);
  // A null value means the variable was unset, as opposed to set but empty; it then stays unset.
  if (!savedConfig_.isNull()) qputenv("XDG_CONFIG_HOME", savedConfig_);
}

UnexpectedModalGuard::UnexpectedModalGuard() : timer_(new QTimer) {
  QObject::connect(timer_, &QTimer::timeout, [] {
    if (ModalWatcher::AnyAlive()) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) text = box->text();
    ADD_FAILURE() << "unexpected modal window \"" << modal->windowTitle().toStdString() << "\" ("
                  << modal->metaObject()->className() << "): " << text.toStdString();
    ModalWatcher::CloseBox(modal);
  });
  timer_->start(20);
}

UnexpectedModalGuard::~UnexpectedModalGuard() { delete timer_; }

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  return QTest::qWaitFor(condition, timeoutMs);
}

void Settle() {
  // Handling one event may post another, so a few passes catch the follow-ups while the count
  // keeps this bounded.
  for (int pass = 0; pass < 3; ++pass) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

QWidget* WaitForPopup(int timeoutMs) {
  if (!WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, timeoutMs))
    return nullptr;
  Settle();
  // Asked again because the popup may have closed while events were handled; the result can then
  // be null.
  return QApplication::activePopupWidget();
}
