// View > "Step Back", "Go to Step ..." and "Save Run ...": the run's exact history in the
// window, and File > Open of a run archive.
#include "app/HistoryCommands.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "app/MainForm.h"
#include "archive/Archive.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "display/Trails.h"
#include "ui/Shell.h"

RunHistory History;

namespace {

bool historyKept = true;
// The step after which the trails were last cleared (they hold the steps after it), and the
// trail store's generation then.
long long trailOrigin = 0;
unsigned trailGeneration = 0;

// The most steps the trails are rebuilt over (about a second of replay on one thread, so Step
// Back stays quick with trails on): beyond, they start that many steps before the step shown.
constexpr long long TrailReplayLimit = 20000;

constexpr const char* ArchiveFilter = QT_TRANSLATE_NOOP("FileDialog", "Run archives (*.h5)");
constexpr const char* ArchiveExtension = "h5";

}  // namespace

void HistoryStepDone(long long step) {
  if (Trails.Generation() != trailGeneration) {
    trailGeneration = Trails.Generation();
    trailOrigin = step - 1;
  }
  History.Record(Global, step);
}

void SetHistoryKept(bool kept) {
  historyKept = kept;
  if (!kept) History.End();
}

void TMainForm::BuildHistoryItems() {
  QAction* back = MakeAction(this, View1, "StepBack1", tr("Step &Back"), Qt::SHIFT | Qt::Key_F9);
  ConnectGuarded(back, &TMainForm::StepBackClick);
  ConnectGuarded(MakeAction(this, View1, "GoToStep1", tr("&Go to Step ..."), Qt::CTRL | Qt::Key_G),
                 &TMainForm::GoToStepClick);
  UpdateHistoryItems();
}

void TMainForm::BuildSaveRunItem() {
  ConnectGuarded(MakeAction(this, View1, "SaveRun1", tr("S&ave Run ...")),
                 &TMainForm::SaveRunClick);
  UpdateHistoryItems();
}

// Going back needs a history with a step before the shown one, and no run going on.
void TMainForm::UpdateHistoryItems() {
  const bool stopped = Global.Stopped && !Global.ImageMode;
  if (auto* back = findChild<QAction*>("StepBack1"))
    back->setEnabled(stopped && History.CanStepBack());
  if (auto* go = findChild<QAction*>("GoToStep1")) go->setEnabled(stopped && History.Active());
  if (auto* save = findChild<QAction*>("SaveRun1")) save->setEnabled(stopped && History.Active());
}

void TMainForm::EndHistory() {
  History.End();
  UpdateHistoryItems();
}

void TMainForm::BeforeSteps() {
  if (Global.ImageMode || !historyKept) return;
  if (History.Attach(Global)) {
    // A new history: the trails it can rebuild start here.
    trailOrigin = Global.StepCount;
    trailGeneration = Trails.Generation();
  }
  UpdateHistoryItems();
}

void TMainForm::AfterSteps() {
  History.Settle(Global);
  UpdateHistoryItems();
}

void TMainForm::ShowHistoryStep(long long step) {
  if (!History.Active() || step < History.First() || step > History.Last()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  if (Trails.On) {
    // The trails as the run recorded them: from their last clearing up to the step, replayed.
    const long long origin =
        std::max(trailOrigin <= step ? trailOrigin : History.First(), step - TrailReplayLimit);
    History.Replay(
        Global, origin, step,
        // As after the clearing: the drawing seeds the trails where the taons stood.
        [](const SimState& s) {
          Trails.Clear();
          Trails.Seed(s);
        },
        [](const SimState& s) { Trails.Record(s); });
    trailOrigin = origin;
  } else {
    History.Restore(Global, step);
    Trails.Clear();
    trailOrigin = step;
  }
  trailGeneration = Trails.Generation();
  LTime->setText(QString::number(Global.StepCount));
  DrawTaons();
  FillListing();
  UpdateHistoryItems();
}

void TMainForm::StepBackClick() {
  if (!Global.Stopped || Global.ImageMode) return;
  History.Attach(Global);  // a changed configuration has nothing to go back to
  if (!History.CanStepBack()) {
    UpdateHistoryItems();
    return;
  }
  ShowHistoryStep(History.Shown() - 1);
}

void TMainForm::GoToStepClick() {
  if (!Global.Stopped || Global.ImageMode) return;
  History.Attach(Global);
  UpdateHistoryItems();
  QInputDialog dialog(this);
  dialog.setObjectName("GoToStepDialog");
  dialog.setWindowTitle(tr("Go to Step"));
  dialog.setInputMode(QInputDialog::IntInput);
  dialog.setIntRange(static_cast<int>(History.First()), static_cast<int>(History.Last()));
  dialog.setIntValue(static_cast<int>(History.Shown()));
  dialog.setLabelText(tr("Step (%1 to %2):").arg(History.First()).arg(History.Last()));
  if (dialog.exec() != QDialog::Accepted) return;
  ShowHistoryStep(dialog.intValue());
}

void TMainForm::SaveRunClick() {
  if (!Global.Stopped || Global.ImageMode) return;
  History.Attach(Global);
  UpdateHistoryItems();
  const QString path = AskSavePath(this, ArchiveFilter, ArchiveExtension);
  if (path.isEmpty()) return;
  RunArchive archive;
  archive.base = History.Base();
  archive.frames = History.Snapshots();
  if (archive.frames.back().step < History.Last()) {
    // The last step as a frame of its own, so the archive reaches it.
    static SimState last;
    last = Global;
    History.StateAt(last, History.Last());
    archive.frames.push_back({History.Last(), {}});
    MakeRecord(last, archive.frames.back().record);
  }
  WriteArchive(path.toStdString(), archive);
}

void TMainForm::OpenArchive(const QString& path) {
  // Read whole before anything changes: a foreign or damaged archive leaves the window as it was.
  RunArchive archive = ReadArchive(path.toStdString());
  // A run going on stops at the archive's first frame; its steps are not the archive's.
  if (Running()) GoClick();
  Global.ImageMode = false;
  Go->setEnabled(true);
  Null00->setEnabled(true);
  // The archive's name is shown, but Save asks for a configuration file's name.
  Global.FileName = path.toStdString();
  FName->setText(path);
  Global.ConfigRecord = archive.frames.front().record;
  History.Load(archive.base, std::move(archive.frames));
  Trails.Clear();
  trailOrigin = History.First();
  ShowHistoryStep(History.First());
  EditDT->setText(QString::fromStdString(FloatToText(Global.DT, DecimalSeparator())));
  EditDT->setCursorPosition(0);
  // An archive has no comment file: the page is empty and read-only, as for an unreadable one.
  CommentFile = LoadedComment{};
  Comment->setPlainText(QString());
  Comment->setReadOnly(true);
  CommentChanged = false;
  CommentBaseline.clear();
}
