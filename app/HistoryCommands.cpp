// View > "Step Back", "Go to Step ..." and "Save Run ...": the run's exact history in the
// window, and File > Open of a run archive.
#include "app/HistoryCommands.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <optional>

#include "app/GraphWindow.h"
#include "app/MainForm.h"
#include "archive/Archive.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "display/Trails.h"
#include "ui/DecimalSeparator.h"
#include "ui/DialogTitle.h"
#include "ui/FileDialogs.h"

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

// A replay's progress (RunHistory::Progress): after a second it shows a modal progress dialog,
// whose Cancel button or Escape cancels the replay; from then on the events are handled every
// 50 ms. Before that nothing else runs, as for any short command.
class ReplayWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto Quiet = std::chrono::seconds(1);
  static constexpr auto EventsEvery = std::chrono::milliseconds(50);

  ReplayWatch(QWidget* parent, long long from, long long to)
      : parent_(parent), from_(from), to_(to), next_(Clock::now() + Quiet) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~ReplayWatch() {
    if (!dialog_) QApplication::restoreOverrideCursor();
  }
  ReplayWatch(const ReplayWatch&) = delete;
  ReplayWatch& operator=(const ReplayWatch&) = delete;

  bool operator()(long long step) {
    // The clock is read every few steps only: a step of a few taons takes well under a
    // microsecond.
    if ((++calls_ & 15) != 0) return true;
    const Clock::time_point now = Clock::now();
    if (now < next_) return true;
    next_ = now + EventsEvery;
    if (!dialog_) Show();
    dialog_->setValue(static_cast<int>(std::min<long long>(step - from_, INT_MAX)));
    QApplication::processEvents();
    return !cancelled_;
  }

 private:
  void Show() {
    dialog_ = std::make_unique<QProgressDialog>(
        QCoreApplication::translate("TMainForm", "Going to step %1 ...").arg(to_),
        QCoreApplication::translate("TMainForm", "Cancel"), 0,
        static_cast<int>(std::min<long long>(to_ - from_, INT_MAX)), parent_);
    dialog_->setObjectName("SeekProgress");
    SetDialogTitle(dialog_.get(), QCoreApplication::translate("TMainForm", "Go to Step"));
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    // Escape rejects the dialog, the button cancels it: either ends the replay.
    QObject::connect(dialog_.get(), &QProgressDialog::canceled, [this] { cancelled_ = true; });
    QObject::connect(dialog_.get(), &QDialog::rejected, [this] { cancelled_ = true; });
    // The Cancel button must be seen as one.
    QApplication::restoreOverrideCursor();
    dialog_->show();
  }

  QWidget* parent_;
  long long from_, to_;
  Clock::time_point next_;
  unsigned calls_ = 0;
  bool cancelled_ = false;
  std::unique_ptr<QProgressDialog> dialog_;
};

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
  GraphsHistoryEnded();
  UpdateHistoryItems();
}

void TMainForm::BeforeSteps() {
  if (Global.ImageMode || !historyKept) return;
  const bool fresh = History.Attach(Global);
  if (fresh) {
    // A new history: the trails it can rebuild start here.
    trailOrigin = Global.StepCount;
    trailGeneration = Trails.Generation();
  }
  GraphsBeforeSteps(fresh);
  UpdateHistoryItems();
}

void TMainForm::AfterSteps() {
  History.Settle(Global);
  GraphsAfterSteps();
  UpdateHistoryItems();
}

bool TMainForm::ShowHistoryStep(long long step) {
  if (!History.Active() || step < History.First() || step > History.Last()) return false;
  bool done = false;
  if (Trails.On) {
    // The trails as the run recorded them: from their last clearing up to the step, replayed.
    const long long origin =
        std::max(trailOrigin <= step ? trailOrigin : History.First(), step - TrailReplayLimit);
    ReplayWatch watch(this, History.ReplayStart(origin), step);
    // The trails shown are kept aside until the replay is done: a cancel gives them back.
    std::optional<TrailStore> shown;
    struct GiveBack {
      std::optional<TrailStore>& shown;
      bool keep = false;
      ~GiveBack() {
        if (shown && !keep) Trails = std::move(*shown);
      }
    } giveBack{shown};
    done = History.Replay(
        Global, origin, step,
        // As after the clearing: the drawing seeds the trails where the taons stood.
        [&](const SimState& s) {
          shown.emplace(std::move(Trails));
          Trails.Clear();
          Trails.Seed(s);
        },
        [](const SimState& s) { Trails.Record(s); }, std::ref(watch));
    giveBack.keep = done;
    if (done) trailOrigin = origin;
  } else {
    ReplayWatch watch(this, History.ReplayStart(step), step);
    done = History.Restore(Global, step, std::ref(watch));
    if (done) {
      Trails.Clear();
      trailOrigin = step;
    }
  }
  UpdateHistoryItems();
  if (!done) {
    // Cancelled: the state, the trails and the history show what they showed.
    RedrawView();
    return false;
  }
  trailGeneration = Trails.Generation();
  LTime->setText(QString::number(Global.StepCount));
  DrawTaons();
  FillListing();
  return true;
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
  SetDialogTitle(&dialog, tr("Go to Step"));
  dialog.setInputMode(QInputDialog::IntInput);
  dialog.setIntRange(static_cast<int>(History.First()), static_cast<int>(History.Last()));
  dialog.setIntValue(static_cast<int>(History.Shown()));
  // The steps grouped as the window's other counts are (the field keeps a plain number).
  QLocale locale;
  locale.setNumberOptions(QLocale::DefaultNumberOptions);
  dialog.setLabelText(tr("Step (%1 to %2):")
                          .arg(locale.toString(History.First()), locale.toString(History.Last())));
  if (dialog.exec() != QDialog::Accepted) return;
  ShowHistoryStep(dialog.intValue());
}

void TMainForm::SaveRunClick() {
  if (!Global.Stopped || Global.ImageMode) return;
  History.Attach(Global);
  UpdateHistoryItems();
  const QString name = QFileInfo(QString::fromStdString(Global.FileName)).completeBaseName();
  const SaveQuestion question{tr("Save Run"),
                              QCoreApplication::translate("FileDialog", ArchiveFilter),
                              (name.isEmpty() ? QString("taons") : name) + ".h5", ArchiveExtension};
  const QString path = AskSavePath(this, question);
  if (path.isEmpty()) return;
  const std::string target = QFile::encodeName(path).toStdString();
  // The history's frames lie at its interval from its first step; the last step ends it.
  RunArchive archive{History.Base(), History.Snapshots(), "", History.Interval()};
  try {
    // A FIFO, a device or a folder is refused before the archive is made, as every save of the
    // window refuses one.
    CheckSaveTarget(target, OtherFiles::Refuse);
    if (archive.frames.back().step < History.Last()) {
      SimState last = Global;
      ReplayWatch watch(this, History.ReplayStart(History.Last()), History.Last());
      if (!History.StateAt(last, History.Last(), std::ref(watch))) return;
      archive.frames.push_back({History.Last(), {}});
      MakeRecord(last, archive.frames.back().record);
    }
    WriteArchive(target, archive);
  } catch (const IoError& e) {
    // The archive's writer names no file: the message names the one chosen.
    if (e.what() != IoError::MessageOf(e.code())) throw;
    throw IoError(e.code(), std::string(e.what()) + ": " + target);
  }
}

void TMainForm::OpenArchive(const QString& name) {
  const std::string path = name.toStdString();
  // Read and checked before anything changes: a foreign or damaged archive leaves the window as
  // it was. At most MaxSnapshots frames, spread over the run, are kept (54 MB at most, whatever
  // the archive's length); Go to Step replays between them.
  const ArchiveReader reader(path);
  std::vector<RunHistory::Snapshot> frames = reader.Spread(RunHistory::MaxSnapshots);
  // A run going on stops at the archive's first frame; its steps are not the archive's.
  if (Running()) GoClick();
  Global.ImageMode = false;
  Go->setEnabled(true);
  Null00->setEnabled(true);
  // The archive's name is shown, but Save asks for a configuration file's name. A paint of the
  // window takes the name from the start file's (FormPaint), and the start file never names an
  // archive (start-up reads it as a configuration): the archive's name is given to it here only,
  // or the next paint would make Save write the archive's state over the last configuration.
  Global.FileName = path;
  Global.StartName = path;
  FName->setText(name);
  Global.ConfigRecord = frames.front().record;
  History.Load(reader.Base(), std::move(frames));
  ClearSelection();
  Trails.Clear();
  trailOrigin = History.First();
  ShowHistoryStep(History.First());
  GraphsHistoryLoaded();
  EditDT->setText(QString::fromStdString(FloatToText(Global.DT, DecimalSeparator())));
  EditDT->setCursorPosition(0);
  // An archive has no comment file: the page is empty and read-only, as for an unreadable one.
  CommentFile = LoadedComment{};
  Comment->setPlainText(QString());
  Comment->setReadOnly(true);
  CommentChanged = false;
  CommentBaseline.clear();
}
