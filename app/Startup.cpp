// Creation of the main window: defaults, the start file, and what it names.
#include <QLineEdit>
#include <QPushButton>

#include "app/MainForm.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "display/ViewTransform.h"
#include "figures/Figures.h"
#include "ui/DecimalSeparator.h"
#include "ui/ErrorBox.h"
#include "ui/Memo.h"

void TMainForm::FormCreate() {
  SimState& s = Global;
  Guarded(this, [&] {
    UpdateCentre();
    ApplyStartupDefaults(s);
    ApplyViewStartupDefaults(View);
    RestoreViewSettings();

    const OpenResult start = ReadStartFile(s);
    if (!start.opened && start.code != IoCode::FileNotFound) {
      // There, but not a regular file or not readable: never replaced; opens as if empty.
      ShowErrorBox(
          this, IoErrorText(start.code) + ": " + QString::fromStdString(OneLine(StartFilePath())));
      ApplyStartupRunParameters(s);
      BuildFigure(s);
      s.FileName = "DozodoSpiral";
    } else if (!start.opened) {
      CreateEmptyStartFile();
      ApplyStartupRunParameters(s);
      BuildFigure(s);
      s.FileName = "DozodoSpiral";
    } else if (s.StartName.empty()) {
      ApplyStartupRunParameters(s);
      BuildFigure(s);
      s.FileName = "DozodoSpiral";
    } else {
      s.ImageMode = false;
      Go->setEnabled(true);
      s.FileName = s.StartName;
      FName->setText(QString::fromStdString(s.FileName));
      if (!ReadConfigRecord(s, s.FileName).opened) {
        ApplyStartupRunParameters(s);
        BuildFigure(s);
        FName->setText(tr("The easy square"));
      } else {
        ApplyConfigRecord(s);
        // A comment that cannot be read is reported; start-up goes on without it.
        Guarded(this, [&] { LoadCommentFor(s.FileName); });
      }
    }
    FillListing();
    // The loaded configuration keeps its own DT and Ann, as Open does; the field shows the step
    // in force.
    EditDT->setText(QString::fromStdString(FloatToText(s.DT, DecimalSeparator())));
    EditDT->setCursorPosition(0);  // the start of a long number in view
  });
}
