#include "app/Lamp.h"

#include <QPainter>

Lamp::Lamp(QColor fill, QWidget* parent) : QWidget(parent), fill_(fill) {}

void Lamp::SetFill(QColor fill) {
  if (fill == fill_) return;
  fill_ = fill;
  update();
}

void Lamp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(fill_);
  p.drawEllipse(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
}
