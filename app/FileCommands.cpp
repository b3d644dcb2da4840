// The File menu, the commentary page and the time-step field.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "app/MainForm.h"
#include "app/Memo.h"
#include "app/NumericField.h"
#include "app/Program.h"
#include "app/Shell.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "editor/EditDlg.h"

namespace {

QString DtText() { return QString::fromStdString(FloatToText(Global.DT, DecimalSeparator())); }

}  // namespace

void TMainForm::ConnectGuarded(QAction* action, void (TMainForm::*handler)()) {
  connect(action, &QAction::triggered, this,
          [this, handler] { Guarded(this, [&] { (this->*handler)(); }); });
}

void TMainForm::ConnectGuarded(QToolButton* button, void (TMainForm::*handler)()) {
  connect(button, &QToolButton::clicked, this,
          [this, handler] { Guarded(this, [&] { (this->*handler)(); }); });
}

void TMainForm::ConnectFileCommands() {
  ConnectGuarded(New1, &TMainForm::New1Click);
  ConnectGuarded(Open1, &TMainForm::Open1Click);
  ConnectGuarded(Save1, &TMainForm::Save1Click);
  ConnectGuarded(Saveas1, &TMainForm::Saveas1Click);
  ConnectGuarded(Exit1, &TMainForm::Exit1Click);
  connect(Comment, &QPlainTextEdit::textChanged, this, [this] { CommentChange(); });
  // Leaving the memo for another control of this window is what asks the question.
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (old == Comment && now != nullptr && now->window() == this)
      Guarded(this, [&] { CommentExit(); });
    if (old == EditDT && now != nullptr && now->window() == this)
      Guarded(this, [&] { EditDTExit(); });
  });
  EditDT->installEventFilter(new NumberKeyRule(EditDT));
}

void TMainForm::New1Click() {
  if (::EditDlg == nullptr || ::EditDlg->exec() != QDialog::Accepted) return;
  Global.ImageMode = false;
  Go->setEnabled(true);
  Null00->setEnabled(true);
  FName->setText(QString::fromStdString(Global.FileName));
  Global.StepCount = 0;
  LTime->setText("0");
  DrawTaons();
  FillListing();
  EditDT->setText(DtText());
}

void TMainForm::Open1Click() {
  const QString path = AskOpenPath(this);
  if (path.isEmpty()) return;
  Global.ImageMode = false;
  Go->setEnabled(true);
  Null00->setEnabled(true);
  Global.FileName = path.toStdString();
  FName->setText(path);
  // Here a file that cannot be opened is an error, not a probe.
  const OpenResult read = ReadConfigRecord(Global, Global.FileName);
  if (!read.opened) throw IoError(read.code);
  WriteStartFile(Global, Global.FileName);
  ApplyConfigRecord(Global);
  Global.StepCount = 0;
  LTime->setText("0");
  DrawTaons();
  FillListing();
  EditDT->setText(DtText());
  std::vector<std::string> lines = MemoLines(Comment);
  if (LoadComment(Global.FileName, lines, &CommentEncoding).opened) SetMemoLines(Comment, lines);
}

void TMainForm::Save1Click() {
  if (Global.ImageMode) return;
  SaveConfiguration(Global, Global.FileName);
}

void TMainForm::Saveas1Click() {
  if (Global.ImageMode) return;
  const QString path = AskSavePath(this);
  if (path.isEmpty()) return;
  SaveUnderNewName(path);
}

void TMainForm::SaveUnderNewName(const QString& path) {
  Global.FileName = path.toStdString();
  FName->setText(path);
  SaveConfiguration(Global, Global.FileName);
  WriteStartFile(Global, Global.FileName);
}

void TMainForm::Exit1Click() { close(); }

void TMainForm::CommentChange() { CommentChanged = true; }

void TMainForm::CommentExit() {
  if (!CommentChanged) return;
  CommentChanged = false;
  const auto answer = QMessageBox::question(this, QStringLiteral("Confirm"),
                                            QStringLiteral("The text was changed. Save now?"),
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  if (answer == QMessageBox::Yes) SaveComment(Global.FileName, MemoLines(Comment), CommentEncoding);
}

void TMainForm::EditDTExit() { Global.DT = TextToFloat(EditDT->text().toStdString(), DecimalSeparator()); }
