#include "app/Lamp.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace {

// A read-only check box whose checked state is whether it is lit. Qt's indicator role reaches
// AT-SPI as "unknown", which a screen reader reads as nothing; a check box it reads with its
// state, and being read-only and without actions it cannot be switched.
class LampAccessible : public QAccessibleWidget {
 public:
  explicit LampAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::CheckBox) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = static_cast<const Lamp*>(widget())->IsLit();
    s.readOnly = true;
    s.focusable = false;
    return s;
  }
  QStringList actionNames() const override { return {}; }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value)
      return static_cast<const Lamp*>(widget())->IsLit() ? Lamp::tr("On") : Lamp::tr("Off");
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* LampInterface(const QString& className, QObject* object) {
  if (className == QLatin1String("Lamp") && object->isWidgetType())
    return new LampAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

Lamp::Lamp(QColor fill, QColor lit, QWidget* parent) : QWidget(parent), fill_(fill), lit_(lit) {
  // Registers the factory once, with the first lamp made.
  static const bool installed = (QAccessible::installFactory(LampInterface), true);
  (void)installed;
}

void Lamp::SetFill(QColor fill) {
  if (fill == fill_) return;
  // Taken before fill_ changes, because IsLit compares the current fill with lit_.
  const bool wasLit = IsLit();
  fill_ = fill;
  update();
  if (wasLit != IsLit() && QAccessible::isActive()) {
    QAccessible::State changed;
    // Marks which state changed, not its new value; listeners read that from
    // LampAccessible::state.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
}

void Lamp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(fill_);
  // The half-pixel inset keeps the 1-pixel outline inside the widget: at width 25 the ellipse
  // spans 0.5 to 24.5 and its pen 0 to 25.
  p.drawEllipse(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
}
