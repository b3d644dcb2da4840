// The body editor: every taon and the global run parameters, edited straight in the shared state.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QModelIndex;
class DaonsGrid;
class DaonsCells;

class TEditDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TEditDlg(QWidget* parent = nullptr);
  ~TEditDlg() override;

  // Header and rows of the table from the state, positions or velocities by TableVelocities.
  void FillEditTable();
  // Shows the taon of the current row in the taon fields and "There is Nubel".
  void LoadTaonFields();
  // Every control from the state: file name, taon fields, global fields, table.
  void Refresh();

  bool TableVelocities() const { return tableVelocities_; }
  int CurrentRow() const { return row_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void BuildTable();
  void SetTabOrder();

  void SubmitClick();
  void OKBtnClick();
  void SaveasClick();
  void DaonsTableClick();
  void DaonsTableSelectCell(int column, int row);
  void DaonsTableDblClick();
  void CurrentCellChanged(const QModelIndex& current);
  // Reads dt, destruction distance and switch into the state (OK and Save As).
  void TakeGlobalFields();

  bool tableVelocities_ = false;  // value columns show velocities, not positions
  int row_ = 1;                   // the taon being edited
  bool opened_ = false;           // centred on the screen once, at the first opening

  QLabel* LGlob;
  QLabel* Label16;
  QLabel* Label15;
  QLineEdit* EditDT;
  QLabel* Label17;
  QLineEdit* EditAnn;
  QCheckBox* YesAnn;
  QLabel* Label12;
  QLabel* NumberOfTaon;
  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* EditA;
  QLabel* Label3;
  QLineEdit* EditB;
  QLabel* Label4;
  QLabel* Label5;
  QLineEdit* EditX;
  QLabel* Label6;
  QLineEdit* EditY;
  QLabel* Label7;
  QLineEdit* EditZ;
  QLabel* Label8;
  QLabel* Label9;
  QLineEdit* EditV;  // u(x)
  QLabel* Label10;
  QLineEdit* EditU;  // u(y)
  QLabel* Label11;
  QLineEdit* EditW;  // u(z)
  QCheckBox* DaoTrue;
  DaonsGrid* DaonsTable;
  DaonsCells* cells_;
  QLabel* Label13;
  QLabel* LFileName;
  QPushButton* Submit;
  QPushButton* Saveas;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};
