#include "ui/StandardIcons.h"

#include <QWidget>

namespace {

bool heldBack = false;

// Qt's pictures, which its common style falls back on.
QIcon QtPicture(const char* name) {
  QIcon icon;
  for (const char* size : {"16", "32", "128"})
    icon.addFile(
        QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-%1-%2.png")
            .arg(QLatin1String(name), QLatin1String(size)));
  return icon;
}

}  // namespace

void HoldBackIcons(bool held) { heldBack = held; }
bool IconsHeldBack() { return heldBack; }

QIcon ButtonIcon(const QWidget* widget, QStyle::StandardPixmap which) {
  if (heldBack) {
    switch (which) {
      case QStyle::SP_DialogOkButton:
        return QtPicture("ok");
      case QStyle::SP_DialogCancelButton:
        return QtPicture("cancel");
      case QStyle::SP_DialogApplyButton:
        return QtPicture("apply");
      default:
        break;
    }
  }
  return widget->style()->standardIcon(which);
}
