#include "gui/GuiSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

ModalWatcher::ModalWatcher() : ModalWatcher(nullptr) {}

ModalWatcher::ModalWatcher(Handler handler) : handler_(std::move(handler)), timer_(new QTimer) {
  QObject::connect(timer_, &QTimer::timeout, [this] { Poll(); });
  timer_->start(5);
}

ModalWatcher::~ModalWatcher() { delete timer_; }

void ModalWatcher::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible()) return;
  if (auto* box = qobject_cast<QMessageBox*>(modal)) texts_ << box->text();
  if (handler_) handler_(modal);
  else CloseBox(modal);
}

void ModalWatcher::PressButton(QWidget* modal, const QString& text) {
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
  if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  else modal->close();
}

TempHome::TempHome() : saved_(qgetenv("HOME")) { qputenv("HOME", dir_.path().c_str()); }
TempHome::~TempHome() { qputenv("HOME", saved_); }

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (t.elapsed() < ms);
}
