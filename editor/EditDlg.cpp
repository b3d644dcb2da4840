#include "editor/EditDlg.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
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
#include "ui/NumericField.h"
#include "ui/Palette.h"
#include "ui/Shell.h"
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

void TEditDlg::BuildControls() {
  auto label = [this](QLabel*& member, const char* name, const QString& text, int x, int y,
                      int pixels = 0, const QColor& color = {}, bool bold = false) {
    member = new QLabel(text, this);
    member->setObjectName(name);
    if (pixels != 0 || bold) {
      QFont f = member->font();
      if (pixels != 0) f.setPixelSize(pixels);
      f.setBold(bold);
      member->setFont(f);
    }
    if (color.isValid()) {
      QPalette p = member->palette();
      p.setColor(QPalette::WindowText, color);
      member->setPalette(p);
    }
    member->move(x, y);
    member->adjustSize();
  };
  auto* keyRule = new NumberKeyRule(this);
  auto edit = [this, keyRule](QLineEdit*& member, const char* name, const char* text, int x,
                              int y) {
    member = new QLineEdit(QString::fromUtf8(text), this);
    member->setObjectName(name);
    member->setGeometry(x, y, 121, 21);
    member->installEventFilter(keyRule);
  };
  auto check = [this](QCheckBox*& member, const char* name, const QString& text, QRect place) {
    member = new QCheckBox(text, this);
    member->setObjectName(name);
    // Wide enough for its caption in the installed font; nothing stands to its right.
    place.setWidth(std::max(place.width(), member->sizeHint().width()));
    member->setGeometry(place);
  };
  auto button = [this](QPushButton*& member, const char* name, const QString& text, QRect place) {
    member = new QPushButton(text, this);
    member->setObjectName(name);
    // Wide enough for its caption in the user's language (the English ones fit as designed).
    const int caption = member->fontMetrics().horizontalAdvance(QString(text).remove('&'));
    place.setWidth(std::max(place.width(), caption + 16));
    member->setGeometry(place);
    member->setAutoDefault(true);  // Enter on a focused button presses that button
  };

  label(LGlob, "LGlob", tr("Global parameters"), 48, 8, 13, Navy);
  label(Label16, "Label16", tr("Differential of time"), 40, 32);
  label(Label15, "Label15", "dt =", 16, 53, 13);
  edit(EditDT, "EditDT", "0,01", 40, 48);
  label(Label17, "Label17", tr("Destruction"), 40, 80);
  edit(EditAnn, "EditAnn", "0,01", 40, 96);
  check(YesAnn, "YesAnn", tr("Yes Destruction"), QRect(40, 128, 113, 17));

  label(Label12, "Label12", tr("Nubel"), 224, 8, 13, Navy);
  // After the caption, however long it is in the user's language.
  label(NumberOfTaon, "NumberOfTaon", "1", std::max(272, Label12->geometry().right() + 6), 5, 16,
        {}, true);
  label(Label1, "Label1", tr("Parameters"), 224, 32);
  label(Label2, "Label2", "A =", 200, 56);
  edit(EditA, "EditA", "0", 224, 48);
  label(Label3, "Label3", "B =", 200, 88);
  edit(EditB, "EditB", "0", 224, 80);
  label(Label4, "Label4", tr("Co-ordinates"), 224, 112);
  label(Label5, "Label5", "X =", 200, 136);
  edit(EditX, "EditX", "0", 224, 128);
  label(Label6, "Label6", "Y =", 200, 168);
  edit(EditY, "EditY", "0", 224, 160);
  label(Label7, "Label7", "Z =", 200, 200);
  edit(EditZ, "EditZ", "0", 224, 192);
  label(Label8, "Label8", tr("VeloCity"), 224, 224);
  label(Label9, "Label9", "u(x) =", 192, 248);
  edit(EditV, "EditV", "0", 224, 240);
  label(Label10, "Label10", "u(y) =", 192, 280);
  edit(EditU, "EditU", "0", 224, 272);
  label(Label11, "Label11", "u(z) =", 192, 312);
  edit(EditW, "EditW", "0", 224, 304);
  check(DaoTrue, "DaoTrue", tr("There is Nubel"), QRect(224, 344, 97, 17));

  label(Label13, "Label13", tr("FileName"), 24, 416, 13, Navy);
  label(LFileName, "LFileName", tr("No Name"), 96, 416, 13, Blue, true);

  button(Submit, "Submit", tr("&Yes"), QRect(392, 419, 75, 25));
  Submit->setIcon(ButtonIcon(this, QStyle::SP_DialogApplyButton));
  button(Saveas, "Saveas", tr("Save As"), QRect(472, 419, 75, 25));
  button(OKBtn, "OKBtn", tr("OK"), QRect(623, 418, 75, 26));
  button(CancelBtn, "CancelBtn", tr("Cancel"), QRect(703, 418, 75, 26));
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
  QWidget* const order[] = {OKBtn,  CancelBtn, DaonsTable, EditA,  EditB, EditX,
                            EditY,  EditZ,     EditV,      EditU,  EditW, Submit,
                            EditDT, EditAnn,   DaoTrue,    Saveas, YesAnn};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TEditDlg::FillEditTable() {
  FillListing(Global, tableVelocities_, DecimalSeparator(), cells_->cells);
  cells_->cells[0][0] = (tableVelocities_ ? tr("Velo") : tr("Nubels")).toStdString();
  cells_->Changed();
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
  LFileName->adjustSize();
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
