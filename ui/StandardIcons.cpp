/*
 * Supplies standard button icons, and during start-up replaces three of them with icons that avoid
 * the style's lookup. ButtonIcon checks a file-wide flag on each call: while it is set, OK, Cancel
 * and Apply get a QtPicture engine, and other requests go to the widget's style. The engine reads
 * picture headers to choose a size and decodes a picture only when a pixmap is requested. Clearing
 * the flag does not change icons already handed out, so callers must ask for them again.
 */
#include "ui/StandardIcons.h"

#include <QApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>
#include <array>

namespace {

bool heldBack = false;

// Qt's pictures, which its common style falls back on. Each is read only when it is drawn (the
// window's first paint needs one small one), and a size picks its picture as Qt's icons do.
class QtPicture : public QIconEngine {
 public:
  explicit QtPicture(const char* name) : name_(QLatin1String(name)) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    if (size.isEmpty()) return {};
    Picture& best = Best(size);
    if (best.pixmap.isNull()) best.pixmap = QPixmap(Path(best));
    // Scaling works on this copy, so the full-size picture stays cached for later requests.
    QPixmap shown = best.pixmap;
    const QSize actual = Fitted(shown.size(), size);
    if (shown.size() != actual)
      shown = shown.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (mode == QIcon::Normal) return shown;
    QStyleOption option;
    option.palette = QGuiApplication::palette();
    return QApplication::style()->generatedIconPixmap(mode, shown, &option);
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    // Asks for device pixels: a 16x16 rect at ratio 2 requests 32x32, which stays sharp.
    const qreal scale = painter->device()->devicePixelRatioF();
    painter->drawPixmap(rect, pixmap(rect.size() * scale, mode, state));
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    return size.isEmpty() ? QSize() : Fitted(Best(size).size, size);
  }

  QIconEngine* clone() const override { return new QtPicture(*this); }

 private:
  struct Picture {
    int side;
    QSize size;  // read from the file's header first
    QPixmap pixmap;
  };

  QString Path(const Picture& p) const {
    return QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-%1-%2.png")
        .arg(name_)
        .arg(p.side);
  }

  // Only shrinks, keeping the aspect ratio; a 128x128 picture asked for at 200x200 stays 128x128.
  static QSize Fitted(QSize picture, const QSize& size) {
    if (picture.width() > size.width() || picture.height() > size.height())
      picture.scale(size, Qt::KeepAspectRatio);
    return picture;
  }

  // The smallest picture whose area covers the size's, else the largest.
  Picture& Best(const QSize& size) {
    const auto area = [](const QSize& s) { return s.width() * s.height(); };
    Picture* best = nullptr;
    for (Picture& p : pictures_) {
      if (p.size.isEmpty()) p.size = QImageReader(Path(p)).size();
      if (best == nullptr) {
        best = &p;
        continue;
      }
      const int a = area(p.size), b = area(best->size);
      // For 24x24 (576), 16 against 32 gives min 256, too small, so 32 wins; against 128, min 1024
      // suffices and 32 stays.
      const int chosen = std::min(a, b) >= area(size) ? std::min(a, b) : std::max(a, b);
      if (chosen == a) best = &p;
    }
    return *best;
  }

  QString name_;
  std::array<Picture, 3> pictures_{{{16, {}, {}}, {32, {}, {}}, {128, {}, {}}}};
};

}  // namespace

void HoldBackIcons(bool held) { heldBack = held; }
bool IconsHeldBack() { return heldBack; }

QIcon ButtonIcon(const QWidget* widget, QStyle::StandardPixmap which) {
  if (heldBack) {
    switch (which) {
      case QStyle::SP_DialogOkButton:
        // The QIcon takes ownership of the engine.
        return QIcon(new QtPicture("ok"));
      case QStyle::SP_DialogCancelButton:
        return QIcon(new QtPicture("cancel"));
      case QStyle::SP_DialogApplyButton:
        return QIcon(new QtPicture("apply"));
      default:
        break;
    }
  }
  return widget->style()->standardIcon(which);
}
