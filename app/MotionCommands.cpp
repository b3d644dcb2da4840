// Items of the View menu for watching the motion: trails, a single step, the run's pace and a
// picture of the view.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>

#include "app/HistoryCommands.h"
#include "app/MainForm.h"
#include "app/PictureExport.h"
#include "app/RunPace.h"
#include "core/RunLoop.h"
#include "display/SceneView.h"
#include "display/Trails.h"
#include "ui/Shell.h"

namespace {

// The window side of a run of one step: as the run's, without handling events in between.
class StepHost : public RunHost {
 public:
  explicit StepHost(TMainForm& form, QLabel* time, QCheckBox* showList)
      : form_(form), time_(time), showList_(showList) {}
  void ShowStep(int step) override { time_->setText(QString::number(step)); }
  void DrawTaons() override {
    HistoryStepDone(Global.StepCount);
    Trails.Record(Global);
    form_.DrawTaons();
  }
  bool ShowListing() override { return showList_->isChecked(); }
  void FillListing() override { form_.FillListing(); }
  void HandlePendingEvents() override {}

 private:
  TMainForm& form_;
  QLabel* time_;
  QCheckBox* showList_;
};

constexpr struct {
  const char* name;
  int rate;  // steps a second, 0 for full speed
} Speeds[] = {
    {"SpeedFull", 0},    {"Speed10", 10},       {"Speed100", 100},
    {"Speed1000", 1000}, {"Speed10000", 10000},
};

// Points kept per taon; a longer trail is thinned evenly.
constexpr struct {
  const char* name;
  int points;
} Lengths[] = {
    {"TrailLength1000", 1000},
    {"TrailLength5000", 5000},
    {"TrailLength20000", 20000},
};

// A count as the user's language groups its digits (1,000 in C and English, 10 000 in
// Polish and Russian), never with the comma a comma locale reads as a decimal separator.
QString Grouped(int n) {
  QLocale locale;
  locale.setNumberOptions(QLocale::DefaultNumberOptions);
  return locale.toString(n);
}

}  // namespace

void TMainForm::BuildMotionItems() {
  // A new window starts as the program does: no trails, full speed.
  Trails.On = false;
  Trails.Clear();
  Trails.SetLength(TrailStore::DefaultLength);
  RunSpeed = 0;

  View1->addSeparator()->setObjectName("N2");
  QAction* trails = MakeAction(this, View1, "Trails1", tr("&Trails"), Qt::Key_F4);
  trails->setCheckable(true);
  ConnectGuarded(trails, &TMainForm::TrailsClick);
  ConnectGuarded(MakeAction(this, View1, "ClearTrails1", tr("&Clear Trails")),
                 &TMainForm::ClearTrailsClick);
  QMenu* length = View1->addMenu(tr("Trail &Length"));
  length->setObjectName("TrailLength1");
  auto* lengths = new QActionGroup(length);
  for (const auto& l : Lengths) {
    QAction* a =
        MakeAction(this, length, l.name, tr("%1 points", nullptr, l.points).arg(Grouped(l.points)));
    a->setCheckable(true);
    a->setChecked(l.points == TrailStore::DefaultLength);
    lengths->addAction(a);
    const int points = l.points;
    ConnectGuarded(a, &QAction::triggered, [points] { Trails.SetLength(points); });
  }
  ConnectGuarded(MakeAction(this, View1, "Step1", tr("St&ep"), Qt::Key_F9), &TMainForm::StepClick);
  BuildHistoryItems();

  QMenu* speed = View1->addMenu(tr("&Run Speed"));
  speed->setObjectName("RunSpeed1");
  auto* group = new QActionGroup(speed);
  group->setExclusive(true);
  for (const auto& s : Speeds) {
    const QString caption =
        s.rate == 0 ? tr("Full") : tr("%1 steps a second", nullptr, s.rate).arg(Grouped(s.rate));
    QAction* a = MakeAction(this, speed, s.name, caption);
    a->setCheckable(true);
    a->setChecked(s.rate == 0);
    group->addAction(a);
    const int rate = s.rate;
    ConnectGuarded(a, &QAction::triggered, [rate] { RunSpeed = rate; });
  }

  View1->addSeparator()->setObjectName("N3");
  ConnectGuarded(MakeAction(this, View1, "SavePicture1", tr("Save &Picture ...")),
                 &TMainForm::SavePictureClick);
  BuildSaveRunItem();
}

void TMainForm::TrailsClick() {
  auto* trails = findChild<QAction*>("Trails1");
  Trails.On = trails != nullptr && trails->isChecked();
  Trails.Clear();
  RedrawView();
}

void TMainForm::ClearTrailsClick() {
  Trails.Clear();
  RedrawView();
}

// One step as a run of one step does it: the loop ends after a step because Stopped is true.
void TMainForm::StepClick() {
  if (!Global.Stopped || Global.ImageMode || !Go->isEnabled()) return;
  BeforeSteps();
  StepHost host(*this, LTime, ShowList);
  // A failed step leaves the state as before it; the history then shows that state.
  struct After {
    TMainForm& form;
    ~After() { form.AfterSteps(); }
  } after{*this};
  RunLoop(Global, host, Global.StepCount);
}

void TMainForm::SavePictureClick() { AskAndSavePicture(this, ViewArea->canvas()); }
