// The Go/Stop button, the run loop's window side, and "Make Null".
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "app/GraphWindow.h"
#include "app/HistoryCommands.h"
#include "app/Lamp.h"
#include "app/MainForm.h"
#include "app/RunPace.h"
#include "core/ConfigFile.h"
#include "core/RunLoop.h"
#include "display/DisplayPacer.h"
#include "display/ListingGrid.h"
#include "display/SceneView.h"
#include "display/Trails.h"
#include "ui/ErrorBox.h"
#include "ui/FileDialogs.h"
#include "ui/Palette.h"

namespace {

using namespace Palette;

// The window's share of a run does not grow with the step rate: each step logs the trails'
// points; the view (trails, arrows, taons) and the time label are handed the state as it
// stands, and the window's events are handled, once per display frame; the listing at most 20
// times a second.
class WindowRunHost : public RunHost {
 public:
  WindowRunHost(TMainForm& form, QLabel& time, const QCheckBox& showList)
      : form_(form), time_(time), showList_(showList) {
    listingClock_.start();
  }
  // The last step is shown when the run ends, whichever frame it fell in.
  ~WindowRunHost() override {
    time_.setText(QString::number(Global.StepCount));
    if (!Global.ImageMode) form_.DrawTaons();
    if (listingBehind_ && showList_.isChecked()) form_.FillListing();
  }
  void ShowStep(int step) override {
    frame_ = pacer_.Due(&time_);
    if (frame_) time_.setText(QString::number(step));
  }
  // The trails log each step; their picture draws the logged steps at the frames (and when the
  // log is full), not after every step.
  void DrawTaons() override {
    HistoryStepDone(Global.StepCount);
    GraphStepDone(Global);                      // a look at the graph's mailbox
    Trails.Record(Global, TrailStore::Logged);  // trails
    if (frame_)
      form_.DrawTaons();
    else if (Trails.LogFull())
      form_.RecordTrails();
  }
  bool ShowListing() override { return showList_.isChecked(); }
  // Numbers that change sixty times a second cannot be read, and each refresh of the grid costs
  // about half a millisecond: the listing follows the run at most twenty times a second.
  void FillListing() override {
    const bool due = frame_ && listingClock_.nsecsElapsed() - listedAt_ >= ListingNanoseconds;
    listingBehind_ = !due;
    if (!due) return;
    listedAt_ = listingClock_.nsecsElapsed();
    form_.FillListing();
  }
  // Input is taken once per display frame, with the drawing: a pass over the event queue asks
  // the X connection and the timers each time (about a microsecond, a twentieth of a step on
  // eight threads), and a command is never later than one frame.
  void HandlePendingEvents() override {
    if (frame_) QApplication::processEvents();
    pace_.Wait();  // run speed
  }

 private:
  TMainForm& form_;
  QLabel& time_;
  const QCheckBox& showList_;
  DisplayPacer pacer_;
  bool frame_ = true;
  bool listingBehind_ = false;  // the listing shows an earlier step than the last
  static constexpr qint64 ListingNanoseconds = 50'000'000;
  QElapsedTimer listingClock_;
  qint64 listedAt_ = -ListingNanoseconds;
  RunPace pace_;
};

// The disabled group keeps the style's grey, so a disabled button looks disabled.
void SetFontColour(QWidget* w, QColor colour) {
  QPalette p = w->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::ButtonText, colour);
    p.setColor(g, QPalette::WindowText, colour);
  }
  w->setPalette(p);
}

}  // namespace

void TMainForm::ConnectRunControl() {
  ConnectGuarded(Go, &QPushButton::clicked, &TMainForm::GoClick);
  ConnectGuarded(Null00, &TMainForm::Null00Click);
  ConnectGuarded(MakeNull1, &TMainForm::Null00Click);
}

bool TMainForm::Running() const { return !Global.Stopped; }

void TMainForm::SetImagesEnabled(bool enabled) {
  Images->setEnabled(enabled);
  Images->menuAction()->setEnabled(enabled);
  Daons1->setEnabled(enabled);
  Spiral1->setEnabled(enabled);
}

void TMainForm::GoClick() {
  if (Global.Stopped) {
    SetGoKind(ButtonKind::Cancel);
    Go->setText(tr("Stop"));
    ShapeRed->SetFill(Red);
    ShapeLime->SetFill(Green);
    Global.Stopped = false;
    SetImagesEnabled(false);
    Null00->setEnabled(false);
    Null00->setText(tr("Make Null"));
    SetFontColour(Null00, Maroon);
    BeforeSteps();
    WindowRunHost host(*this, *LTime, *ShowList);
    inRunLoop_ = true;
    Guarded(this, [&] { RunLoop(Global, host, Global.StepCount); });
    inRunLoop_ = false;
    AfterSteps();
    if (closeAfterRun_) close();
  } else {
    SetGoKind(ButtonKind::Ok);
    Go->setText(tr("Go"));
    ShapeRed->SetFill(Maroon);
    ShapeLime->SetFill(Lime);
    Global.Stopped = true;
    SetImagesEnabled(true);
    Null00->setEnabled(true);
  }
}

void TMainForm::Null00Click() {
  if (Global.ImageMode || !Global.Stopped) return;
  for (int i = 1; i <= std::min(Global.TaonCount, MaxTaons); ++i) {
    Global.Ux[i] = Global.Uy[i] = Global.Uz[i] = 0;
    Global.UxNext[i] = Global.UyNext[i] = Global.UzNext[i] = 0;
  }
  Trails.Restart(Global);  // trails
  EndHistory();
  Null00->setText(tr("Yes Null"));
  SetFontColour(Null00, Maroon);
  FillListing();
  const QString path = AskSavePath(this);
  if (path.isEmpty()) return;
  SaveUnderNewName(path);
}

// Closing during a run stops it first; the window closes once the run loop has returned.
void TMainForm::closeEvent(QCloseEvent* event) {
  if (Running()) GoClick();
  if (inRunLoop_) {
    closeAfterRun_ = true;
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

// Enter presses Go while it has the OK kind, Escape while it has the cancel kind; controls that
// use Enter themselves (the memo) get it first and keep it.
void TMainForm::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // A focused Go or Stop is pressed by Enter, as a focused button is.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier &&
      focusWidget() == Go && Go->isEnabled()) {
    Go->click();
    return;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier &&
      GoKind == ButtonKind::Ok && Go->isEnabled()) {
    // The field keeps the focus, so it is taken here as leaving it would; a bad text stops.
    if (focusWidget() == EditDT && !Guarded(this, [&] { EditDTExit(); })) return;
    Go->click();
    return;
  }
  if (key == Qt::Key_Escape && GoKind == ButtonKind::Cancel && Go->isEnabled()) {
    Go->click();
    return;
  }
  QMainWindow::keyPressEvent(event);
}
