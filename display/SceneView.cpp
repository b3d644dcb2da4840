#include "display/SceneView.h"

#include <QMouseEvent>
#include <QPainter>

SceneView::SceneView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  canvas_ = QImage(1, 1, QImage::Format_RGB32);
  canvas_.fill(Qt::black);
}

void SceneView::resizeEvent(QResizeEvent*) {
  if (canvas_.size() == size() || width() <= 0 || height() <= 0) return;
  QImage grown(size(), QImage::Format_RGB32);
  grown.fill(Qt::black);
  QPainter(&grown).drawImage(0, 0, canvas_);
  canvas_ = grown;
  sparseKnown_ = false;
}

void SceneView::FillRect(int left, int top, int right, int bottom, QColor color) {
  const QRect area = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & canvas_.rect();
  if (area.isEmpty()) return;
  sparseKnown_ = false;
  if (area == canvas_.rect()) {
    canvas_.fill(color);
    return;
  }
  QPainter(&canvas_).fillRect(area, color);
}

void SceneView::SetPixel(int x, int y, QColor color) {
  if (x < 0 || y < 0 || x >= canvas_.width() || y >= canvas_.height()) return;
  reinterpret_cast<QRgb*>(canvas_.scanLine(y))[x] = color.rgb();
  if (sparseKnown_) dirty_.push_back(QPoint(x, y));
}

void SceneView::ClearTo(int right, int bottom, QColor color) {
  // A run draws a few pixels per step; undoing them beats clearing the whole area each time.
  const bool wholeCanvas = right >= canvas_.width() && bottom >= canvas_.height();
  if (wholeCanvas && sparseKnown_ && color.rgb() == qRgb(0, 0, 0)) {
    for (const QPoint& p : dirty_) reinterpret_cast<QRgb*>(canvas_.scanLine(p.y()))[p.x()] = color.rgb();
  } else {
    FillRect(0, 0, right, bottom, color);
  }
  dirty_.clear();
  sparseKnown_ = wholeCanvas && color.rgb() == qRgb(0, 0, 0);
}

void SceneView::LineTo(int x, int y, QColor color) {
  sparseKnown_ = false;
  QPainter p(&canvas_);
  p.setPen(QPen(color, 0));
  p.drawLine(pen_, QPoint(x, y));
  pen_ = QPoint(x, y);
}

void SceneView::TextOut(int x, int y, const QString& text, QColor color, QColor background) {
  sparseKnown_ = false;
  QPainter p(&canvas_);
  QFont f = font();
  f.setStyleStrategy(QFont::NoAntialias);  // single-colour text, as on a bitmap font
  p.setFont(f);
  const QRect box = p.fontMetrics().boundingRect(QRect(x, y, 10000, 1000),
                                                 Qt::AlignLeft | Qt::AlignTop, text);
  p.fillRect(box, background);
  p.setPen(color);
  p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
}

QColor SceneView::PixelAt(int x, int y) const { return canvas_.pixelColor(x, y); }

void SceneView::SetPaced(bool paced) {
  pacer_.SetPaced(paced);
  if (!paced) update();
}

void SceneView::Present() {
  if (pacer_.Due(this)) update();
}

void SceneView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.drawImage(event->rect(), canvas_, event->rect());
}

void SceneView::mousePressEvent(QMouseEvent* event) {
  emit MousePressed(event->button(), event->position().toPoint());
}

void SceneView::mouseReleaseEvent(QMouseEvent* event) {
  emit MouseReleased(event->button(), event->position().toPoint());
}
