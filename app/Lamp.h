// A run lamp: a filled circle with a thin outline.
#pragma once

#include <QColor>
#include <QWidget>

class Lamp : public QWidget {
  Q_OBJECT
 public:
  Lamp(QColor fill, QWidget* parent);
  void SetFill(QColor fill);
  QColor fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor fill_;
};
