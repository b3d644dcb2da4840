// The view area: a canvas image that every drawing goes into; painting only copies it.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <vector>

class QLabel;

class SceneView : public QWidget {
  Q_OBJECT
 public:
  explicit SceneView(QWidget* parent);

  // Canvas operations, in view pixels (the client area's top-left is the origin).
  void FillRect(int left, int top, int right, int bottom, QColor color);  // right/bottom excluded
  void SetPixel(int x, int y, QColor color);
  // Pixels of a line, already clipped to the view, in one colour (the velocity arrows).
  void SetPixels(const std::vector<QPoint>& points, QRgb rgb);
  void MoveTo(int x, int y) { pen_ = QPoint(x, y); }
  void LineTo(int x, int y, QColor color);
  void TextOut(int x, int y, const QString& text, QColor color, QColor background);
  // The one-pixel outline of the text TextOut would write at (x, y), in color, with no box: drawn
  // first, under what goes over it, then the text itself with a transparent background.
  void TextOutline(int x, int y, const QString& text, QColor color);

  // The canvas in device pixels (scale() of them per view pixel, the screen's ratio); a view
  // pixel is drawn as a block of round(scale()) device pixels. PixelAt takes view pixels.
  const QImage& canvas() const { return canvas_; }
  qreal scale() const { return ratio_; }
  QSize LogicalSize() const { return logical_; }
  QColor PixelAt(int x, int y) const;

  // Brings the screen up to date with the canvas (a run draws once per display frame).
  void Present();

  // FillRect from the top-left corner; when the whole canvas was cleared before and only single
  // pixels were set since, only those pixels are reset.
  void ClearTo(int right, int bottom, QColor color);
  // The whole canvas back to a picture of its size in view pixels (the trails); when the
  // picture did not change since the last call, only the pixels set since are put back.
  void ClearToPicture(const QImage& picture, bool changed);

  // One line over the view's top-left corner, on a label of its own rather than in the canvas,
  // so pictures and movies leave it out; an empty text hides it.
  void SetCornerText(const QString& text);

 signals:
  void MousePressed(Qt::MouseButton button, QPoint pos);
  void MouseReleased(Qt::MouseButton button, QPoint pos);
  // A left press and release at the same pixel, so the drag turned nothing: pos is the view
  // pixel under the release, after MouseReleased.
  void Clicked(QPoint pos, Qt::KeyboardModifiers modifiers);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void FitCanvas();
  QRect LogicalRect() const;
  void PutPixel(int x, int y, QRgb rgb);
  int Device(int v) const;  // the first device pixel of view pixel v, on either axis
  QImage canvas_;
  QImage lineScratch_;  // view-pixel lines on a scaled canvas are drawn here first
  qreal ratio_ = 1.0;   // device pixels per view pixel
  int scale_ = 1;       // the side of a view pixel's block: the ratio rounded
  bool whole_ = true;   // the ratio is a whole number, so blocks tile the canvas
  QSize logical_{1, 1};
  QPoint pen_;
  // Pixels set since the last whole clear, while nothing but single pixels was drawn.
  std::vector<QPoint> dirty_;
  bool sparseKnown_ = false;
  bool onPicture_ = false;  // the canvas under the set pixels is the last ClearToPicture's picture
  QPoint leftPress_;
  bool leftDown_ = false;
  QLabel* corner_ = nullptr;  // made when first needed
};
