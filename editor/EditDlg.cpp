#include "editor/EditDlg.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <algorithm>
#include <functional>

#include "core/ConfigFile.h"
#include "core/Global.h"
#include "core/Listing.h"
#include "core/NumberText.h"
#include "ui/DecimalSeparator.h"
#include "ui/ErrorBox.h"
#include "ui/FileDialogs.h"
#include "ui/NumericField.h"
#include "ui/Palette.h"
#include "ui/StandardIcons.h"

namespace {

using namespace Palette;

int LastTaon() { return std::min(Global.TaonCount, MaxTaons); }

QString Text(Extended value) {
  return QString::fromStdString(FloatToText(value, DecimalSeparator()));
}

// setText leaves the cursor at the end, which scrolls a long number's start out of view.
void Show(QLineEdit* field, Extended value) {
  field->setText(Text(value));
  field->setCursorPosition(0);
}

Extended Value(const QLineEdit* field) {
  return TextToFloat(field->text().toStdString(), DecimalSeparator());
}

}  // namespace

// The texts of the last FillEditTable; row 0 and column 0 are the fixed header cells.
class DaonsCells : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  ListingCells cells;

  void Changed() { emit dataChanged(index(0, 0), index(ListingRows - 1, ListingColumns - 1)); }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : ListingRows;
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : ListingColumns;
  }
  static bool Fixed(const QModelIndex& index) { return index.row() == 0 || index.column() == 0; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    switch (role) {
      case Qt::DisplayRole:
        return QString::fromStdString(cells[index.column()][index.row()]);
      case Qt::BackgroundRole:
        if (Fixed(index)) return QPalette().button();
        return {};
      case Qt::ForegroundRole:
        if (Fixed(index)) return QPalette().buttonText();
        return {};
      default:
        return {};
    }
  }

  // The hidden headers name the columns and rows for a screen reader: the fixed cells' texts.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal && section >= 0 && section < ListingColumns)
      return QString::fromStdString(cells[section][0]);
    if (orientation == Qt::Vertical && section >= 0 && section < ListingRows)
      return QString::fromStdString(cells[0][section]);
    return {};
  }

  // The fixed cells can never become current: they are not enabled.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid() || Fixed(index)) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  }
};

// The table's own mouse events: a click on the cell that is already current, and a double click
// anywhere on the table.
class DaonsGrid : public QTableView {
 public:
  using QTableView::QTableView;

  std::function<void()> onClickCurrent;
  std::function<void()> onDoubleClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    const QModelIndex before = currentIndex();
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && before.isValid() &&
        indexAt(event->position().toPoint()) == before && currentIndex() == before &&
        onClickCurrent)
      onClickCurrent();
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && onDoubleClick) onDoubleClick();
  }
};

TEditDlg::TEditDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("EditDlg");
  setWindowTitle(tr(" Editing of nubel's values"));
  setFixedSize(787, 449);
  QFont dialogFont = QApplication::font();
  dialogFont.setPixelSize(11);
  setFont(dialogFont);
  BuildControls();
  BuildTable();
  SetTabOrder();
}

TEditDlg::~TEditDlg() = default;

namespace {

// The file name: a long one is shortened in its middle where it would run under the buttons;
// the label's text (and what a screen reader reads) stays whole.
class FileNameLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    const QRect room = contentsRect();
    p.drawText(room, Qt::AlignLeft | Qt::AlignTop,
               fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width()));
  }
};

constexpr int CaptionGap = 4;  // at least this much between a caption and its field

}  // namespace

void TEditDlg::BuildControls() {
  // The fields: member, name, first text and place; each 121 x 21.
  const struct {
    QLineEdit* TEditDlg::*member;
    const char* name;
    const char* text;
    int x, y;
  } fields[] = {
      {&TEditDlg::EditDT, "EditDT", "0,01", 40, 48},
      {&TEditDlg::EditAnn, "EditAnn", "0,01", 40, 96},
      {&TEditDlg::EditA, "EditA", "0", 224, 48},
      {&TEditDlg::EditB, "EditB", "0", 224, 80},
      {&TEditDlg::EditX, "EditX", "0", 224, 128},
      {&TEditDlg::EditY, "EditY", "0", 224, 160},
      {&TEditDlg::EditZ, "EditZ", "0", 224, 192},
      {&TEditDlg::EditV, "EditV", "0", 224, 240},
      {&TEditDlg::EditU, "EditU", "0", 224, 272},
      {&TEditDlg::EditW, "EditW", "0", 224, 304},
  };
  auto* keyRule = new NumberKeyRule(this);
  for (const auto& f : fields) {
    auto* field = new QLineEdit(QString::fromUtf8(f.text), this);
    field->setObjectName(f.name);
    field->setGeometry(f.x, f.y, 121, 21);
    field->installEventFilter(keyRule);
    this->*f.member = field;
  }

  // The labels: member, name, text, place, font size (0: the dialog's), colour, bold, and the
  // field they name (a caption on the field's row ends before it).
  const struct {
    QLabel* TEditDlg::*member;
    const char* name;
    const char* text;
    int x, y;
    int pixels = 0;
    QColor colour{};
    bool bold = false;
    QLineEdit* TEditDlg::*buddy = nullptr;
    bool onFieldRow = false;
  } labels[] = {
      {&TEditDlg::LGlob, "LGlob", QT_TR_NOOP("Global parameters"), 48, 8, 13, Navy},
      {&TEditDlg::Label16, "Label16", QT_TR_NOOP("Differential of time"), 40, 32},
      {&TEditDlg::Label15,
       "Label15",
       QT_TR_NOOP("dt ="),
       16,
       53,
       13,
       {},
       false,
       &TEditDlg::EditDT,
       true},
      {&TEditDlg::Label17,
       "Label17",
       QT_TR_NOOP("Destruction"),
       40,
       80,
       0,
       {},
       false,
       &TEditDlg::EditAnn},
      {&TEditDlg::Label12, "Label12", QT_TR_NOOP("Nubel"), 224, 8, 13, Navy},
      {&TEditDlg::NumberOfTaon, "NumberOfTaon", "1", 272, 5, 16, {}, true},
      {&TEditDlg::Label1, "Label1", QT_TR_NOOP("Parameters"), 224, 32},
      {&TEditDlg::Label2, "Label2", "A =", 200, 56, 0, {}, false, &TEditDlg::EditA, true},
      {&TEditDlg::Label3, "Label3", "B =", 200, 88, 0, {}, false, &TEditDlg::EditB, true},
      {&TEditDlg::Label4, "Label4", QT_TR_NOOP("Co-ordinates"), 224, 112},
      {&TEditDlg::Label5, "Label5", "X =", 200, 136, 0, {}, false, &TEditDlg::EditX, true},
      {&TEditDlg::Label6, "Label6", "Y =", 200, 168, 0, {}, false, &TEditDlg::EditY, true},
      {&TEditDlg::Label7, "Label7", "Z =", 200, 200, 0, {}, false, &TEditDlg::EditZ, true},
      {&TEditDlg::Label8, "Label8", QT_TR_NOOP("VeloCity"), 224, 224},
      {&TEditDlg::Label9, "Label9", "u(x) =", 192, 248, 0, {}, false, &TEditDlg::EditV, true},
      {&TEditDlg::Label10, "Label10", "u(y) =", 192, 280, 0, {}, false, &TEditDlg::EditU, true},
      {&TEditDlg::Label11, "Label11", "u(z) =", 192, 312, 0, {}, false, &TEditDlg::EditW, true},
      {&TEditDlg::Label13, "Label13", QT_TR_NOOP("FileName"), 24, 416, 13, Navy},
      {&TEditDlg::LFileName, "LFileName", QT_TR_NOOP("No Name"), 96, 416, 13, Blue, true},
  };
  for (const auto& l : labels) {
    QLabel* label = l.member == &TEditDlg::LFileName ? new FileNameLabel(this) : new QLabel(this);
    label->setText(tr(l.text));
    label->setObjectName(l.name);
    if (l.pixels != 0 || l.bold) {
      QFont f = label->font();
      if (l.pixels != 0) f.setPixelSize(l.pixels);
      f.setBold(l.bold);
      label->setFont(f);
    }
    if (l.colour.isValid()) {
      QPalette p = label->palette();
      p.setColor(QPalette::WindowText, l.colour);
      label->setPalette(p);
    }
    // The taon's number follows its caption, however long that is in the user's language.
    const int x =
        l.member == &TEditDlg::NumberOfTaon ? std::max(l.x, Label12->geometry().right() + 6) : l.x;
    label->move(x, l.y);
    label->adjustSize();
    if (l.buddy != nullptr) {
      QLineEdit* field = this->*l.buddy;
      label->setBuddy(field);  // a screen reader names the field by its caption
      if (l.onFieldRow) label->move(std::min(l.x, field->x() - CaptionGap - label->width()), l.y);
    }
    this->*l.member = label;
  }

  const struct {
    QCheckBox* TEditDlg::*member;
    const char* name;
    const char* text;
    QRect place;
  } checks[] = {
      {&TEditDlg::YesAnn, "YesAnn", QT_TR_NOOP("Yes Destruction"), {40, 128, 113, 17}},
      {&TEditDlg::DaoTrue, "DaoTrue", QT_TR_NOOP("There is Nubel"), {224, 344, 97, 17}},
  };
  for (const auto& c : checks) {
    auto* check = new QCheckBox(tr(c.text), this);
    check->setObjectName(c.name);
    // Wide enough for its caption in the installed font; nothing stands to its right.
    QRect place = c.place;
    place.setWidth(std::max(place.width(), check->sizeHint().width()));
    check->setGeometry(place);
    this->*c.member = check;
  }

  const struct {
    QPushButton* TEditDlg::*member;
    const char* name;
    const char* text;
    QRect place;
  } buttons[] = {
      {&TEditDlg::Submit, "Submit", QT_TR_NOOP("&Yes"), {392, 419, 75, 25}},
      {&TEditDlg::Saveas, "Saveas", QT_TR_NOOP("Save As"), {472, 419, 75, 25}},
      {&TEditDlg::OKBtn, "OKBtn", QT_TR_NOOP("OK"), {623, 418, 75, 26}},
      {&TEditDlg::CancelBtn, "CancelBtn", QT_TR_NOOP("Cancel"), {703, 418, 75, 26}},
  };
  for (const auto& b : buttons) {
    auto* button = new QPushButton(tr(b.text), this);
    button->setObjectName(b.name);
    // Wide enough for its caption in the user's language (the English ones fit as designed).
    QRect place = b.place;
    const int caption =
        button->fontMetrics().horizontalAdvance(QString(button->text()).remove('&'));
    place.setWidth(std::max(place.width(), caption + 16));
    button->setGeometry(place);
    button->setAutoDefault(true);  // Enter on a focused button presses that button
    this->*b.member = button;
  }
  Submit->setIcon(ButtonIcon(this, QStyle::SP_DialogApplyButton));
  // The file name ends before the buttons.
  LFileName->setFixedWidth(Submit->x() - 8 - LFileName->x());
  // Enter in a field, a check box or the table presses OK.
  OKBtn->setDefault(true);

  connect(Submit, &QPushButton::clicked, this, &TEditDlg::SubmitClick);
  connect(Saveas, &QPushButton::clicked, this, &TEditDlg::SaveasClick);
  connect(OKBtn, &QPushButton::clicked, this, &TEditDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TEditDlg::BuildTable() {
  cells_ = new DaonsCells(this);
  DaonsTable = new DaonsGrid(this);
  DaonsTable->setObjectName("DaonsTable");
  DaonsTable->setModel(cells_);
  DaonsTable->setAccessibleName(tr("Taons"));
  DaonsTable->setGeometry(386, -6, 397, 405);
  DaonsTable->horizontalHeader()->hide();
  DaonsTable->verticalHeader()->hide();
  for (QHeaderView* header : {DaonsTable->horizontalHeader(), DaonsTable->verticalHeader()}) {
    header->setMinimumSectionSize(1);
    header->setSectionResizeMode(QHeaderView::Fixed);
  }
  DaonsTable->horizontalHeader()->setDefaultSectionSize(64);
  DaonsTable->verticalHeader()->setDefaultSectionSize(18);
  DaonsTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  DaonsTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  DaonsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DaonsTable->setSelectionMode(QAbstractItemView::SingleSelection);
  DaonsTable->setSelectionBehavior(QAbstractItemView::SelectItems);
  DaonsTable->setTabKeyNavigation(false);  // Tab moves on to the next control
  DaonsTable->setShowGrid(true);
  DaonsTable->setWordWrap(false);
  DaonsTable->setCornerButtonEnabled(false);

  // Row 1, column 1 is current at program start.
  DaonsTable->selectionModel()->setCurrentIndex(cells_->index(row_, 1),
                                                QItemSelectionModel::ClearAndSelect);
  connect(DaonsTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) { CurrentCellChanged(current); });
  DaonsTable->onClickCurrent = [this] { DaonsTableClick(); };
  DaonsTable->onDoubleClick = [this] { DaonsTableDblClick(); };
}

void TEditDlg::SetTabOrder() {
  // The buttons first (OK has the focus when the dialog opens), then the table and the fields
  // column by column, top to bottom, and the two buttons beside the file name.
  QWidget* const order[] = {OKBtn, CancelBtn, DaonsTable, EditDT, EditAnn, YesAnn,
                            EditA, EditB,     EditX,      EditY,  EditZ,   EditV,
                            EditU, EditW,     DaoTrue,    Submit, Saveas};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TEditDlg::FillEditTable() {
  FillListing(Global, tableVelocities_, DecimalSeparator(), cells_->cells);
  cells_->cells[0][0] = (tableVelocities_ ? tr("Velo") : tr("Nubels")).toStdString();
  cells_->Changed();
  emit cells_->headerDataChanged(Qt::Horizontal, 0, ListingColumns - 1);
}

void TEditDlg::LoadTaonFields() {
  const int n = row_;
  NumberOfTaon->setText(QString::number(n));
  NumberOfTaon->adjustSize();
  Show(EditA, Global.A[n]);
  Show(EditB, Global.B[n]);
  Show(EditX, Global.X[n]);
  Show(EditY, Global.Y[n]);
  Show(EditZ, Global.Z[n]);
  Show(EditV, Global.Ux[n]);
  Show(EditU, Global.Uy[n]);
  Show(EditW, Global.Uz[n]);
  DaoTrue->setChecked(Global.Present[n] != 0);
}

void TEditDlg::Refresh() {
  LFileName->setText(QString::fromStdString(Global.FileName));
  LoadTaonFields();
  Show(EditDT, Global.DT);
  Show(EditAnn, Global.Ann);
  YesAnn->setChecked(Global.AnnOn != 0);
  FillEditTable();
}

void TEditDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!opened_) {
    opened_ = true;
    if (QScreen* screen = this->screen()) {
      QRect place = frameGeometry();
      place.moveCenter(screen->availableGeometry().center());
      move(place.topLeft());
    }
  }
  Refresh();
  if (!event->spontaneous()) OKBtn->setFocus(Qt::OtherFocusReason);
}

void TEditDlg::SubmitClick() {
  const bool done = Guarded(this, [this] {
    const int n = NumberOfTaon->text().toInt();
    Global.A[n] = Value(EditA);
    Global.B[n] = Value(EditB);
    // The next-step copies follow, so a run after Cancel starts from the stored values.
    Global.X[n] = Global.XNext[n] = Value(EditX);
    Global.Y[n] = Global.YNext[n] = Value(EditY);
    Global.Z[n] = Global.ZNext[n] = Value(EditZ);
    Global.Ux[n] = Global.UxNext[n] = Value(EditV);
    Global.Uy[n] = Global.UyNext[n] = Value(EditU);
    Global.Uz[n] = Global.UzNext[n] = Value(EditW);
    Global.Present[n] = DaoTrue->isChecked() ? 1 : 0;
    FillEditTable();
  });
  if (!done) Refresh();  // the error box covered the dialog
}

void TEditDlg::TakeGlobalFields() {
  Global.DT = Value(EditDT);
  Global.Ann = Value(EditAnn);
  Global.AnnOn = YesAnn->isChecked() ? 1 : 0;
}

void TEditDlg::OKBtnClick() {
  // The button decides the result; a cancelled save dialog or a failed step does not change it.
  setResult(QDialog::Accepted);
  Guarded(this, [this] {
    const QString chosen = AskSavePath(this);
    if (chosen.isEmpty()) return;
    TakeGlobalFields();
    const std::string path = chosen.toStdString();
    SaveConfiguration(Global, path);
    Global.FileName = path;
    WriteStartFile(Global, Global.FileName);
    for (int i = 1; i <= LastTaon(); ++i) {
      if (!Global.Present[i]) continue;
      Global.XShown[i] = Global.XNext[i] = Global.X[i];
      Global.YShown[i] = Global.YNext[i] = Global.Y[i];
      Global.ZShown[i] = Global.ZNext[i] = Global.Z[i];
      Global.UxNext[i] = Global.Ux[i];
      Global.UyNext[i] = Global.Uy[i];
      Global.UzNext[i] = Global.Uz[i];
    }
  });
  accept();
}

void TEditDlg::SaveasClick() {
  bool asked = false;
  const bool done = Guarded(this, [this, &asked] {
    const QString chosen = AskSavePath(this);
    asked = true;
    if (chosen.isEmpty()) return;
    TakeGlobalFields();
    SaveConfiguration(Global, chosen.toStdString());
  });
  if (asked || !done) Refresh();  // the save dialog or the error box covered the dialog
}

void TEditDlg::DaonsTableClick() {
  LoadTaonFields();
  FillEditTable();
}

void TEditDlg::DaonsTableSelectCell(int, int) { LoadTaonFields(); }

void TEditDlg::DaonsTableDblClick() {
  tableVelocities_ = !tableVelocities_;
  FillEditTable();
}

void TEditDlg::CurrentCellChanged(const QModelIndex& current) {
  if (!current.isValid()) return;
  const QString shown = NumberOfTaon->text();
  DaonsTableSelectCell(current.column(), current.row());  // still for the row being left
  row_ = current.row();
  DaonsTableClick();
  // Showing another taon number repaints the dialog.
  if (NumberOfTaon->text() != shown) Refresh();
}
