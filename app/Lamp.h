// A run lamp: a filled circle with a thin outline, lit in one of its colours.
#pragma once

#include <QColor>
#include <QWidget>

class Lamp : public QWidget {
  Q_OBJECT
 public:
  // The lamp is lit while its fill is `lit`; a screen reader reads it as on or off.
  Lamp(QColor fill, QColor lit, QWidget* parent);
  void SetFill(QColor fill);
  QColor fill() const { return fill_; }
  bool IsLit() const { return fill_ == lit_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor fill_;
  QColor lit_;
};
