// The File menu, the commentary page and the time-step field.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <cstring>

#include "app/MainForm.h"
#include "app/Program.h"
#include "archive/Archive.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "display/Trails.h"
#include "editor/EditDlg.h"
#include "ui/DecimalSeparator.h"
#include "ui/DialogFolder.h"
#include "ui/ErrorBox.h"
#include "ui/FieldExit.h"
#include "ui/FileDialogs.h"
#include "ui/Memo.h"
#include "ui/NumericField.h"

namespace {

// The field shows the start of the text: setText leaves the cursor, and the view, at its end.
void ShowDt(QLineEdit* field) {
  field->setText(QString::fromStdString(FloatToText(Global.DT, DecimalSeparator())));
  field->setCursorPosition(0);
}

}  // namespace

void TMainForm::ConnectFileCommands() {
  ConnectGuarded(New1, &TMainForm::New1Click);
  ConnectGuarded(Open1, &TMainForm::Open1Click);
  ConnectGuarded(Save1, &TMainForm::Save1Click);
  ConnectGuarded(Saveas1, &TMainForm::Saveas1Click);
  ConnectGuarded(Exit1, &TMainForm::Exit1Click);
  ConnectGuarded(Comment, &QPlainTextEdit::textChanged, &TMainForm::CommentChange);
  // Leaving the memo or the field for another control of this window (not for a menu or a
  // dialog) is what asks the question or takes the value.
  auto* exits = new FieldExitRule(this, this);
  exits->setObjectName("FieldExits");
  exits->Watch(Comment, [this] { Guarded(this, [&] { CommentExit(); }); });
  exits->Watch(EditDT, [this] { Guarded(this, [&] { EditDTExit(); }); });
  focusWatch_ = connect(qApp, &QApplication::focusChanged, exits, &FieldExitRule::FocusMoved);
  EditDT->installEventFilter(new NumberKeyRule(EditDT));
}

void TMainForm::New1Click() {
  MakeWaitingDialogs();
  if (::EditDlg == nullptr) return;
  const TaonTable before = Global;
  if (::EditDlg->exec() != QDialog::Accepted) {
    ShowEditedTaons(before);
    return;
  }
  Trails.Clear();  // trails
  EndHistory();
  ClearSelection();
  Global.ImageMode = false;
  Go->setEnabled(true);
  Null00->setEnabled(true);
  FName->setText(QString::fromStdString(Global.FileName));
  Global.StepCount = 0;
  LTime->setText("0");
  DrawTaons();
  FillListing();
  ShowDt(EditDT);
}

// Yes stores a taon even when the dialog is then cancelled, and the next run starts from it:
// the view shows it there at once, and no trail joins the old place to the new one.
void TMainForm::ShowEditedTaons(const TaonTable& before) {
  bool changed = false;
  for (int i = 1; i <= MaxTaons; ++i) {
    const bool moved = std::memcmp(&before.X[i], &Global.X[i], 10) != 0 ||
                       std::memcmp(&before.Y[i], &Global.Y[i], 10) != 0 ||
                       std::memcmp(&before.Z[i], &Global.Z[i], 10) != 0;
    const bool other = before.Present[i] != Global.Present[i] ||
                       std::memcmp(&before.Ux[i], &Global.Ux[i], 10) != 0 ||
                       std::memcmp(&before.Uy[i], &Global.Uy[i], 10) != 0 ||
                       std::memcmp(&before.Uz[i], &Global.Uz[i], 10) != 0 ||
                       std::memcmp(&before.A[i], &Global.A[i], 10) != 0 ||
                       std::memcmp(&before.B[i], &Global.B[i], 10) != 0;
    if (moved && !Global.ImageMode) {  // a figure's points are shown in image mode
      Global.XShown[i] = Global.X[i];
      Global.YShown[i] = Global.Y[i];
      Global.ZShown[i] = Global.Z[i];
    }
    changed = changed || moved || other;
  }
  if (!changed) return;
  Trails.Clear();  // trails: a run from here is another path
  if (Global.ImageMode) return;
  DrawTaons();
  FillListing();
}

void TMainForm::Open1Click() {
  const QString path = AskOpenPath(this);
  if (path.isEmpty()) return;
  OpenPath(path);
}

void TMainForm::OpenPath(const QString& path) { OpenPath(path.toStdString()); }

void TMainForm::OpenPath(const std::string& path) {
  if (IsArchivePath(path)) {
    OpenArchive(QString::fromStdString(path));
    return;
  }
  Global.ImageMode = false;
  Go->setEnabled(true);
  Null00->setEnabled(true);
  Global.FileName = path;
  FName->setText(QString::fromStdString(path));
  // Here a file that cannot be opened is an error, not a probe.
  const OpenResult read = ReadConfigRecord(Global, Global.FileName);
  if (!read.opened) throw IoError(read.code);
  WriteStartFile(Global, Global.FileName);
  ApplyConfigRecord(Global);
  Trails.Clear();  // trails
  EndHistory();
  ClearSelection();
  Global.StepCount = 0;
  LTime->setText("0");
  DrawTaons();
  FillListing();
  ShowDt(EditDT);
  LoadCommentFor(Global.FileName);
}

void TMainForm::LoadCommentFor(const std::string& configPath) {
  const auto refuse = [this] {
    CommentFile = LoadedComment{};
    Comment->setPlainText(QString());
    Comment->setReadOnly(true);
    CommentChanged = false;
    CommentBaseline.clear();
  };
  LoadedComment loaded;
  OpenResult read;
  try {
    read = LoadComment(configPath, loaded);
  } catch (const IoError&) {
    refuse();
    throw;
  }
  if (!read.opened && read.code != IoCode::FileNotFound && read.code != IoCode::PathNotFound) {
    refuse();  // there but not readable
    return;
  }
  Comment->setReadOnly(false);
  if (read.opened) {
    SetMemoLines(Comment, loaded.lines);
    CommentFile = std::move(loaded);
  } else {
    CommentFile = LoadedComment{};  // no file yet: the page keeps its text for a new one
  }
  CommentBaseline = MemoLines(Comment);
}

namespace {

// A save refused for want of rights says where the user may save instead.
void SaveOrSayWhere(const std::string& path) {
  try {
    SaveConfiguration(Global, path);
  } catch (const IoError& e) {
    const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
    if (e.code() != IoCode::AccessDenied || QFileInfo(folder).isWritable()) throw;
    throw IoError(e.code(), std::string(e.what()) + ": " + path + "\n" +
                                QCoreApplication::translate("TMainForm",
                                                            "It can be saved with Save As in "
                                                            "your documents folder: %1")
                                    .arg(WritableDocumentsFolder())
                                    .toStdString());
  }
}

}  // namespace

void TMainForm::Save1Click() {
  if (Global.ImageMode) return;
  // An opened run archive is never overwritten by a configuration: its state gets a new name.
  if (IsArchivePath(Global.FileName)) return Saveas1Click();
  SaveOrSayWhere(Global.FileName);
}

void TMainForm::Saveas1Click() {
  if (Global.ImageMode) return;
  const QString path = AskSavePath(this);
  if (path.isEmpty()) return;
  SaveUnderNewName(path);
}

void TMainForm::SaveUnderNewName(const QString& path) {
  // The name becomes the file's only once the file is written: a failed save keeps the last
  // real file in the field, for Save to try again.
  SaveOrSayWhere(path.toStdString());
  Global.FileName = path.toStdString();
  FName->setText(path);
  WriteStartFile(Global, Global.FileName);
}

void TMainForm::Exit1Click() { close(); }

// Only the user's edits count: a comment loaded into the memo is no change to save.
void TMainForm::CommentChange() {
  if (Comment->document()->isUndoRedoEnabled()) CommentChanged = true;  // off while loading
}

void TMainForm::CommentExit() {
  // A run archive has no comment file: its name less four characters would name another file.
  if (IsArchivePath(Global.FileName)) CommentChanged = false;
  if (!CommentChanged) return;
  // Asked while a mouse button is down, the box would take the click that left the memo.
  if (QApplication::mouseButtons() != Qt::NoButton) {
    QTimer::singleShot(20, this, [this] { Guarded(this, [&] { CommentExit(); }); });
    return;
  }
  CommentChanged = false;
  // Only a real edit asks: a load, or a click into the page and out, does not.
  const std::vector<std::string> lines = MemoLines(Comment);
  if (Comment->isReadOnly() || lines == CommentBaseline) return;
  CommentBaseline = lines;
  const auto answer =
      QMessageBox::question(this, tr("Confirm"), tr("The text was changed. Save now?"),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  if (answer != QMessageBox::Yes) return;
  SaveComment(Global.FileName, lines, CommentFile);
  CommentFile.lines = lines;
  CommentFile.bytes.clear();  // written anew from the lines from now on
}

void TMainForm::EditDTExit() {
  const Extended dt = TextToFloat(EditDT->text().toStdString(), DecimalSeparator());
  if (!SameBits(dt, Global.DT)) EndHistory();
  Global.DT = dt;
}
