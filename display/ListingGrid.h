// The listing grid: a header row and column that stay in view, and one row per taon slot.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QString>
#include <QTableView>
#include <optional>
#include <vector>

#include "core/Listing.h"

class QLabel;

// Holds what the last fill took from the state; cell texts are made when the view asks.
class ListingModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  void Fill(const SimState& s, bool velocities);
  // Tells the view that the cells changed; a run calls it at the display's rate only.
  void Publish();
  QString Cell(int column, int row) const;  // as the grid addresses it: row 0 is the header
  bool DestructionOn() const { return snapshot_.annOn != 0; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  ListingSnapshot snapshot_;
};

// The grid widget: column 0 and row 0 are the view's headers; the corner shows the
// destruction switch. Double clicks anywhere on it are reported.
class ListingGrid : public QTableView {
  Q_OBJECT
 public:
  explicit ListingGrid(QWidget* parent);
  ListingModel* listing() const { return model_; }
  void SetDefaultColumnWidth(int width);
  // Takes the state's values and shows them (a run fills once per display frame).
  void Fill(const SimState& s, bool velocities);
  void Publish();
  // The rows of the picked taons are shown selected (as a screen reader says too); the grid's
  // own clicks and keys still select nothing.
  void MarkRows(const std::vector<int>& taons);

 signals:
  void DoubleClicked();
  // Space on a row picks its taon; Ctrl+Space adds the taon to the picked one.
  void RowPicked(int taon, bool add);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void PlaceCorner();
  void FitCorner();
  void DescribeCorner();
  struct FitKey {
    QString text;
    int room;
    QFont font;
    bool operator==(const FitKey&) const = default;
  };
  ListingModel* model_;
  QLabel* corner_;
  // The current cell while the focus is elsewhere: a screen reader reads the current cell as
  // focused, so the grid has none until the focus comes back.
  QPersistentModelIndex away_;
  std::optional<FitKey> fitted_;
};
