#include "display/ListingGrid.h"

#include <QAccessible>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMoveEvent>
#include <QPainter>
#include <QShowEvent>
#include <QStyledItemDelegate>

#include "ui/DecimalSeparator.h"

namespace {

constexpr int DesignedRowHeight = 18;

// Plain text in a cell, cut at its edges: the grid is repainted at the display's rate during a
// run, and the style's full item drawing costs more than the step it shows.
class CellPainter : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    painter->drawText(option.rect.adjusted(3, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
  }
};

// The headers have fixed sizes: measuring every section for a size hint would only cost time.
class FixedHeader : public QHeaderView {
 public:
  FixedHeader(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent) {
    setSectionsClickable(true);  // as the view's own headers
  }
  QSize sizeHint() const override { return minimumSize(); }
};

}  // namespace

void ListingModel::Fill(const SimState& s, bool velocities) { snapshot_.Take(s, velocities); }

void ListingModel::Publish() {
  emit headerDataChanged(Qt::Horizontal, 0, ListingColumns - 2);
  emit dataChanged(index(0, 0), index(MaxTaons - 1, ListingColumns - 2));
}

QString ListingModel::Cell(int column, int row) const {
  return QString::fromStdString(snapshot_.Cell(column, row, DecimalSeparator()));
}

int ListingModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : MaxTaons;
}

int ListingModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ListingColumns - 1;
}

QVariant ListingModel::data(const QModelIndex& index, int role) const {
  // The tool tip shows the whole text where a narrow column cuts it.
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  return Cell(index.column() + 1, index.row() + 1);
}

QVariant ListingModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // The row numbers are written whether or not the taon is present.
  if (orientation == Qt::Vertical) return QString::number(section + 1);
  return Cell(section + 1, 0);
}

ListingGrid::ListingGrid(QWidget* parent) : QTableView(parent), model_(new ListingModel(this)) {
  setHorizontalHeader(new FixedHeader(Qt::Horizontal, this));
  setVerticalHeader(new FixedHeader(Qt::Vertical, this));
  setModel(model_);
  setItemDelegate(new CellPainter(this));
  setEditTriggers(NoEditTriggers);
  // The grid only displays: a click selects nothing and leaves no cell highlighted; only the
  // picked taons' rows are selected, by MarkRows.
  setSelectionMode(NoSelection);
  setCornerButtonEnabled(false);
  setTextElideMode(Qt::ElideNone);  // narrow columns cut numbers off, they do not shorten them
  setWordWrap(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setFixedHeight(DesignedRowHeight);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(DesignedRowHeight);
  verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  verticalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A sibling over the grid's corner where the grid has a parent, so a screen reader finds it
  // (a table's own children are its cells).
  corner_ = new QLabel(parent != nullptr ? parent : this);
  corner_->setObjectName("ListingCorner");
  corner_->setIndent(2);
  corner_->setAutoFillBackground(true);
  corner_->setBackgroundRole(QPalette::Button);
  viewport()->installEventFilter(this);
  horizontalHeader()->viewport()->installEventFilter(this);
  verticalHeader()->viewport()->installEventFilter(this);
  corner_->installEventFilter(this);
  SetDefaultColumnWidth(52);
  DescribeCorner();
}

void ListingGrid::SetDefaultColumnWidth(int width) {
  const int w = std::max(width, 1);
  horizontalHeader()->setDefaultSectionSize(w);
  for (int c = 0; c < ListingColumns - 1; ++c) setColumnWidth(c, w);
  verticalHeader()->setFixedWidth(w);
  PlaceCorner();
}

void ListingGrid::Fill(const SimState& s, bool velocities) {
  model_->Fill(s, velocities);
  Publish();
}

void ListingGrid::MarkRows(const std::vector<int>& taons) {
  QItemSelection rows;
  for (const int taon : taons)
    if (taon >= 1 && taon <= model_->rowCount())
      rows.select(model_->index(taon - 1, 0), model_->index(taon - 1, model_->columnCount() - 1));
  selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
}

void ListingGrid::keyPressEvent(QKeyEvent* event) {
  // Shift+Space is the window's Stop Turning.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const bool add = mods == Qt::ControlModifier;
  if (event->key() == Qt::Key_Space && (mods == Qt::NoModifier || add)) {
    if (currentIndex().isValid()) emit RowPicked(currentIndex().row() + 1, add);
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void ListingGrid::Publish() {
  model_->Publish();
  const QString corner = model_->Cell(0, 0);
  if (corner_->text() != corner) {
    corner_->setText(corner);
    FitCorner();
    DescribeCorner();
  }
}

// The corner shows "=A= false": a screen reader says what it is instead.
void ListingGrid::DescribeCorner() {
  corner_->setAccessibleName(model_->DestructionOn() ? tr("Destruction: on")
                                                     : tr("Destruction: off"));
  corner_->setAccessibleDescription(
      tr("The destruction switch of the configuration, shown as %1").arg(corner_->text()));
}

void ListingGrid::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  // A menu opened over the grid too: its item is what has the focus then. The focus may leave
  // twice before it comes back (the menu, then the menu bar's keys).
  if (!currentIndex().isValid()) return;
  away_ = currentIndex();
  selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

void ListingGrid::focusInEvent(QFocusEvent* event) {
  if (away_.isValid() && !currentIndex().isValid())
    selectionModel()->setCurrentIndex(away_, QItemSelectionModel::NoUpdate);
  away_ = QPersistentModelIndex();
  QTableView::focusInEvent(event);
}

// The corner cell is as narrow as a column; its text gets a smaller size rather than cut off.
void ListingGrid::FitCorner() {
  QFont f = font();
  const int room = corner_->width() - corner_->indent() - 2;
  // Each resize asks again; each size tried costs a font of its own.
  const FitKey key{corner_->text(), room, f};
  if (fitted_ && *fitted_ == key) return;
  fitted_ = key;
  for (int pixels = f.pixelSize() > 0 ? f.pixelSize() : 11; pixels > 7; --pixels) {
    f.setPixelSize(pixels);
    if (QFontMetrics(f).horizontalAdvance(corner_->text()) <= room) break;
  }
  corner_->setFont(f);
}

void ListingGrid::PlaceCorner() {
  const QPoint origin = corner_->parentWidget() == this ? QPoint() : pos();
  const int left = origin.x() + frameWidth(), top = origin.y() + frameWidth();
  corner_->setGeometry(left, top, verticalHeader()->width(), horizontalHeader()->height());
  corner_->raise();
  FitCorner();
}

void ListingGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  PlaceCorner();
}

void ListingGrid::moveEvent(QMoveEvent* event) {
  QTableView::moveEvent(event);
  PlaceCorner();
}

void ListingGrid::showEvent(QShowEvent* event) {
  QTableView::showEvent(event);
  if (corner_->parentWidget() != this) corner_->show();
}

void ListingGrid::hideEvent(QHideEvent* event) {
  QTableView::hideEvent(event);
  if (isHidden() && corner_->parentWidget() != this) corner_->hide();
}

bool ListingGrid::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    emit DoubleClicked();
    return true;
  }
  return QTableView::eventFilter(watched, event);
}
