#include "display/SceneView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

SceneView::SceneView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  canvas_ = QImage(1, 1, QImage::Format_RGB32);
  canvas_.fill(Qt::black);
}

// The canvas has the widget's size in device pixels, so a scaled screen shows it sharp; every
// operation takes view (logical) pixels. A view pixel is a block of round(ratio) device pixels
// placed at its true device position, so at a fractional ratio (1.5) every taon and every line
// keeps one size instead of alternating between one and two device pixels.
void SceneView::FitCanvas() {
  const qreal ratio = std::max<qreal>(1.0, devicePixelRatioF());
  const QSize wanted(static_cast<int>(std::ceil(width() * ratio)),
                     static_cast<int>(std::ceil(height() * ratio)));
  if ((canvas_.size() == wanted && ratio == ratio_) || width() <= 0 || height() <= 0) return;
  QImage grown(wanted, QImage::Format_RGB32);
  grown.setDevicePixelRatio(ratio);
  grown.fill(Qt::black);
  if (ratio == ratio_) QPainter(&grown).drawImage(0, 0, canvas_);
  canvas_ = grown;
  ratio_ = ratio;
  scale_ = std::max(1, qRound(ratio));
  whole_ = ratio == scale_;
  logical_ = size();
  sparseKnown_ = false;
}

void SceneView::resizeEvent(QResizeEvent*) { FitCanvas(); }

void SceneView::showEvent(QShowEvent*) { FitCanvas(); }

QRect SceneView::LogicalRect() const { return QRect(QPoint(0, 0), logical_); }

int SceneView::Device(int v) const {
  return whole_ ? v * scale_ : static_cast<int>(std::floor(v * ratio_));
}

void SceneView::FillRect(int left, int top, int right, int bottom, QColor color) {
  const QRect area = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & LogicalRect();
  if (area.isEmpty()) return;
  sparseKnown_ = false;
  if (area == LogicalRect()) {
    canvas_.fill(color);
    return;
  }
  QPainter(&canvas_).fillRect(area, color);
}

void SceneView::PutPixel(int x, int y, QRgb rgb) {
  const int left = Device(x), top = Device(y);
  const int right = std::min(left + scale_, canvas_.width());
  const int bottom = std::min(top + scale_, canvas_.height());
  for (int dy = top; dy < bottom; ++dy) {
    QRgb* line = reinterpret_cast<QRgb*>(canvas_.scanLine(dy));
    for (int dx = left; dx < right; ++dx) line[dx] = rgb;
  }
}

void SceneView::SetPixel(int x, int y, QColor color) {
  if (x < 0 || y < 0 || x >= logical_.width() || y >= logical_.height()) return;
  PutPixel(x, y, color.rgb());
  if (sparseKnown_) dirty_.push_back(QPoint(x, y));
}

void SceneView::SetPixels(const std::vector<QPoint>& points, QRgb rgb) {
  const QRect view = LogicalRect();
  for (const QPoint& p : points)
    if (view.contains(p)) PutPixel(p.x(), p.y(), rgb);
  if (sparseKnown_) dirty_.insert(dirty_.end(), points.begin(), points.end());
}

void SceneView::ClearTo(int right, int bottom, QColor color) {
  // A run draws a few pixels per step; undoing them beats clearing the whole area each time.
  const QRect whole = LogicalRect();
  const bool wholeCanvas = right >= whole.width() && bottom >= whole.height();
  if (wholeCanvas && sparseKnown_ && !onPicture_ && color.rgb() == qRgb(0, 0, 0)) {
    for (const QPoint& p : dirty_) PutPixel(p.x(), p.y(), color.rgb());
  } else {
    FillRect(0, 0, right, bottom, color);
  }
  dirty_.clear();
  sparseKnown_ = wholeCanvas && color.rgb() == qRgb(0, 0, 0);
  onPicture_ = false;
}

void SceneView::ClearToPicture(const QImage& picture, bool changed) {
  if (picture.size() != LogicalRect().size()) {
    ClearTo(LogicalRect().width(), LogicalRect().height(), Qt::black);
    return;
  }
  if (!changed && sparseKnown_ && onPicture_) {
    for (const QPoint& p : dirty_) PutPixel(p.x(), p.y(), picture.pixel(p));
  } else if (whole_) {
    QPainter p(&canvas_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(LogicalRect(),
                picture);  // a view pixel becomes a block of device pixels, unsmoothed
  } else {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
      for (int x = 0; x < rgb.width(); ++x) PutPixel(x, y, line[x]);
    }
  }
  dirty_.clear();
  sparseKnown_ = true;
  onPicture_ = true;
}

void SceneView::LineTo(int x, int y, QColor color) {
  sparseKnown_ = false;
  const QPoint from = pen_, to(x, y);
  pen_ = to;
  if (ratio_ == 1.0) {
    QPainter p(&canvas_);
    p.setPen(QPen(color, 0.0));
    p.drawLine(from, to);
    return;
  }
  // The line's view pixels are those of an unscaled canvas, each drawn as a scale x scale block.
  const QRect whole = LogicalRect();
  if (whole.isEmpty()) return;
  if (lineScratch_.size() != whole.size()) {
    lineScratch_ = QImage(whole.size(), QImage::Format_ARGB32);
    lineScratch_.fill(Qt::transparent);
  }
  {
    QPainter p(&lineScratch_);
    p.setPen(QPen(color, 0.0));
    p.drawLine(from, to);
  }
  // The lit pixels lie in the ends' box (widened, far ends clamped without overflow).
  auto span = [](int a, int b, int size) {
    const long long lo = std::min<long long>(a, b) - 1, hi = std::max<long long>(a, b) + 1;
    return std::pair<int, int>(static_cast<int>(std::clamp<long long>(lo, 0, size - 1)),
                               static_cast<int>(std::clamp<long long>(hi, 0, size - 1)));
  };
  const auto [left, right] = span(from.x(), to.x(), whole.width());
  const auto [top, bottom] = span(from.y(), to.y(), whole.height());
  for (int vy = top; vy <= bottom; ++vy) {
    QRgb* line = reinterpret_cast<QRgb*>(lineScratch_.scanLine(vy));
    for (int vx = left; vx <= right; ++vx) {
      if (qAlpha(line[vx]) == 0) continue;
      PutPixel(vx, vy, line[vx] | 0xff000000u);
      line[vx] = 0;
    }
  }
}

void SceneView::TextOut(int x, int y, const QString& text, QColor color, QColor background) {
  // Text that starts right of or below the canvas cannot show; its layout box would not fit
  // the integer range near the far edge.
  if (x >= logical_.width() || y >= logical_.height()) return;
  sparseKnown_ = false;
  QPainter p(&canvas_);
  QFont f = font();
  f.setStyleStrategy(QFont::NoAntialias);  // single-colour text, as on a bitmap font
  p.setFont(f);
  const QRect box =
      p.fontMetrics().boundingRect(QRect(x, y, 10000, 1000), Qt::AlignLeft | Qt::AlignTop, text);
  p.fillRect(box, background);
  p.setPen(color);
  p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
}

void SceneView::TextOutline(int x, int y, const QString& text, QColor color) {
  if (x >= logical_.width() || y >= logical_.height()) return;
  sparseKnown_ = false;
  QPainter p(&canvas_);
  QFont f = font();
  f.setStyleStrategy(QFont::NoAntialias);  // as TextOut writes it
  p.setFont(f);
  p.setPen(color);
  const QRect box =
      p.fontMetrics().boundingRect(QRect(x, y, 10000, 1000), Qt::AlignLeft | Qt::AlignTop, text);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (dx != 0 || dy != 0)
        p.drawText(box.translated(dx, dy), Qt::AlignLeft | Qt::AlignTop, text);
}

QColor SceneView::PixelAt(int x, int y) const { return canvas_.pixelColor(Device(x), Device(y)); }

void SceneView::Present() { update(); }

void SceneView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect r = event->rect();
  p.drawImage(QRectF(r), canvas_,
              QRectF(r.x() * ratio_, r.y() * ratio_, r.width() * ratio_, r.height() * ratio_));
}

void SceneView::SetCornerText(const QString& text) {
  if (text.isEmpty()) {
    if (corner_ != nullptr) corner_->hide();
    return;
  }
  if (corner_ != nullptr && !corner_->isHidden() && corner_->text() == text) return;
  if (corner_ == nullptr) {
    corner_ = new QLabel(this);
    corner_->setObjectName("PickDistance");
    corner_->setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks and drags reach the view
    corner_->setAutoFillBackground(true);
    corner_->setMargin(2);
    QPalette colours = corner_->palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    corner_->setPalette(colours);
  }
  corner_->setFont(font());
  corner_->setText(text);
  corner_->adjustSize();
  corner_->move(0, 0);
  corner_->show();
}

void SceneView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    leftPress_ = pos;
    leftDown_ = true;
  }
  emit MousePressed(event->button(), pos);
}

// A click is a release where the drag's rule turns nothing; the pixel picked is the one that
// holds the pointer (rounding would take the next one from the right half of a scaled pixel).
void SceneView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const bool click = event->button() == Qt::LeftButton && leftDown_ && pos == leftPress_;
  if (event->button() == Qt::LeftButton) leftDown_ = false;
  emit MouseReleased(event->button(), pos);
  if (click) {
    const QPointF at = event->position();
    emit Clicked(QPoint(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y()))),
                 event->modifiers());
  }
}
