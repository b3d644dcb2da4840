#include "ui/DialogTitle.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// The frame's icon and buttons take some three lines' height on either side of the title.
int TitleWidth(const QWidget* dialog) {
  const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
  int wanted = metrics.horizontalAdvance(ShownTitle(dialog->windowTitle())) + 6 * metrics.height();
  if (const QScreen* screen = dialog->screen())
    wanted = std::min(wanted, screen->availableGeometry().width() * 3 / 4);
  return wanted;
}

// Widens the dialog as it is shown: its layout sets the minimum size whenever it is laid out,
// so a minimum set beforehand would not hold.
class TitleRoom : public QObject {
 public:
  static constexpr const char* Name = "TitleRoom";  // found by name: it has no meta-object
  explicit TitleRoom(QWidget* dialog) : QObject(dialog) {
    setObjectName(QString::fromLatin1(Name));
    dialog->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || watched != parent()) return false;
    auto* dialog = static_cast<QWidget*>(watched);
    const int wanted = std::min(TitleWidth(dialog), dialog->maximumWidth());
    if (dialog->width() < wanted) dialog->resize(wanted, dialog->height());
    return false;
  }
};

}  // namespace

QString ShownTitle(const QString& title) {
  const QString program = QGuiApplication::applicationDisplayName();
  if (program.isEmpty() || title.endsWith(program)) return title;
  return title.isEmpty() ? program : title + QStringLiteral(" \u2014 ") + program;
}

void KeepTitleWhole(QWidget* dialog) {
  // A message box fixes its size from its text before it is shown: the text gets the room.
  if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
      label->setMinimumWidth(
          std::max(label->minimumWidth(), TitleWidth(dialog) - BesideMessageText(*box)));
    return;
  }
  if (dialog->findChild<QObject*>(QString::fromLatin1(TitleRoom::Name),
                                  Qt::FindDirectChildrenOnly) == nullptr)
    new TitleRoom(dialog);
}

void SetDialogTitle(QWidget* dialog, const QString& name) {
  dialog->setWindowTitle(name);
  KeepTitleWhole(dialog);
}

int BesideMessageText(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  QLayout* layout = box.layout();
  if (label == nullptr || layout == nullptr) return 0;
  box.ensurePolished();
  // The text held wider than anything else in the box; its own minimum is put back.
  const int kept = label->minimumWidth();
  constexpr int probe = 4000;
  label->setMinimumWidth(probe);
  layout->activate();
  const int beside = std::max(layout->totalMinimumSize().width() - probe, 0);
  label->setMinimumWidth(kept);
  return beside;
}
