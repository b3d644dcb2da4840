// "Spiral" and "Taons": the built-in figure and the configuration of the start file.
#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include "app/MainForm.h"
#include "core/ConfigFile.h"
#include "display/Trails.h"
#include "figures/Figures.h"
#include "ui/ErrorBox.h"

void TMainForm::ConnectFigureCommands() {
  ConnectGuarded(Spiral1, &TMainForm::Spiral1Click);
  ConnectGuarded(Daons1, &TMainForm::Daons1Click);
}

// BuildFigure gets nothing but Global, so ImageMode has to be set before it is called. Go and
// Null00 are disabled here and enabled again by Daons1Click.
void TMainForm::Spiral1Click() {
  Trails.Clear();  // trails
  EndHistory();
  ClearSelection();
  Global.ImageMode = true;
  BuildFigure(Global);
  Go->setEnabled(false);
  Null00->setEnabled(false);
  DrawImage();
}

void TMainForm::Daons1Click() {
  Trails.Clear();  // trails
  EndHistory();
  ClearSelection();
  Global.ImageMode = false;
  Go->setEnabled(true);
  Null00->setEnabled(true);
  // When no start file opens, the handler ends without drawing, though trails, history and
  // selection are already cleared.
  if (!ReadStartFile(Global).opened) {
    QMessageBox::information(this, tr("Information"), tr("The start File not found."),
                             QMessageBox::Ok);
    return;
  }
  if (Global.StartName.empty()) {
    BuildFigure(Global);
    Global.FileName = "This is a stabil structur of taons";
    FillListing();
    FName->setText(QString::fromStdString(Global.FileName));
    DrawTaons();
    return;
  }
  // The name is set and shown before the read, so the field holds it even when the file does not
  // open and BuildFigure supplies the taons instead.
  Global.FileName = Global.StartName;
  FName->setText(QString::fromStdString(Global.FileName));
  if (!ReadConfigRecord(Global, Global.FileName).opened) {
    BuildFigure(Global);  // the square, silently; the view follows at the next paint
    return;
  }
  ApplyConfigRecord(Global);
  DrawTaons();
  FillListing();
}
