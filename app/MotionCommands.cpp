// Items of the View menu for watching the motion: trails, a single step, the run's pace and a
// picture of the view.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "app/MainForm.h"
#include "app/PictureExport.h"
#include "app/RunPace.h"
#include "core/RunLoop.h"
#include "display/PathPlot.h"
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
  const char* caption;
  int rate;  // steps a second, 0 for full speed
} Speeds[] = {
    {"SpeedFull", "Full", 0},
    {"Speed10", "10 steps a second", 10},
    {"Speed100", "100 steps a second", 100},
    {"Speed1000", "1,000 steps a second", 1000},
    {"Speed10000", "10,000 steps a second", 10000},
};

// Points kept per taon; a longer trail is thinned evenly.
constexpr struct {
  const char* name;
  const char* caption;
  int points;
} Lengths[] = {
    {"TrailLength1000", "1,000 points", 1000},
    {"TrailLength5000", "5,000 points", 5000},
    {"TrailLength20000", "20,000 points", 20000},
};

}  // namespace

void TMainForm::BuildMotionItems() {
  // A new window starts as the program does: no trails, full speed.
  Trails.On = false;
  Trails.Clear();
  Trails.SetLength(TrailStore::DefaultLength);
  RunSpeed = 0;

  View1->addSeparator()->setObjectName("N2");
  QAction* trails = MakeAction(this, View1, "Trails1", "Trails", Qt::Key_F4);
  trails->setCheckable(true);
  ConnectGuarded(trails, &TMainForm::TrailsClick);
  ConnectGuarded(MakeAction(this, View1, "ClearTrails1", "Clear Trails"),
                 &TMainForm::ClearTrailsClick);
  QMenu* length = View1->addMenu("Trail Length");
  length->setObjectName("TrailLength1");
  auto* lengths = new QActionGroup(length);
  for (const auto& l : Lengths) {
    QAction* a = MakeAction(this, length, l.name, l.caption);
    a->setCheckable(true);
    a->setChecked(l.points == TrailStore::DefaultLength);
    lengths->addAction(a);
    const int points = l.points;
    connect(a, &QAction::triggered, this, [points] { Trails.SetLength(points); });
  }
  ConnectGuarded(MakeAction(this, View1, "Step1", "Step", Qt::Key_F9), &TMainForm::StepClick);

  QMenu* speed = View1->addMenu("Run Speed");
  speed->setObjectName("RunSpeed1");
  auto* group = new QActionGroup(speed);
  group->setExclusive(true);
  for (const auto& s : Speeds) {
    QAction* a = MakeAction(this, speed, s.name, s.caption);
    a->setCheckable(true);
    a->setChecked(s.rate == 0);
    group->addAction(a);
    const int rate = s.rate;
    connect(a, &QAction::triggered, this, [rate] { RunSpeed = rate; });
  }

  View1->addSeparator()->setObjectName("N3");
  ConnectGuarded(MakeAction(this, View1, "SavePicture1", "Save Picture ..."),
                 &TMainForm::SavePictureClick);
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
  StepHost host(*this, LTime, ShowList);
  RunLoop(Global, host, Global.StepCount);
}

namespace {

// The canvas holds a whole number of device pixels per view pixel; on a screen of another ratio
// (1.5) the picture is brought to the screen's own size.
QImage PictureAtDeviceRatio(const SceneView& view) {
  const QImage& canvas = view.canvas();
  const qreal ratio = view.devicePixelRatioF();
  if (ratio == view.scale() || ratio <= 0) return canvas;
  const QSize logical(canvas.width() / view.scale(), canvas.height() / view.scale());
  const QSize wanted(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
  QImage picture = canvas.scaled(wanted, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  picture.setDevicePixelRatio(ratio);
  return picture;
}

// The view as taons-cli plot draws paths: every trail (or each present taon's place) in its
// colour, with the taons' numbers at their ends.
std::string ViewSvg(const ViewState& view, const SimState& s, const TrailStore& store, QSize size,
                    const std::string& title) {
  PathPlot plot(view, size.width(), size.height());
  bool any = false;
  for (int i = 1; i <= MaxTaons; ++i) any = any || store.Of(i).recorded > 0;
  if (any &&
      !(store.Thinned() && store.Replay([&](int i, const Point3& p) { plot.SamplePoint(i, p); }))) {
    plot = PathPlot(view, size.width(), size.height());
    for (int i = 1; i <= MaxTaons; ++i) {
      const TrailStore::Trail& t = store.Of(i);
      if (t.recorded == 0) continue;
      for (const Point3& p : t.points) plot.SamplePoint(i, p);
      plot.SamplePoint(i, t.last);
    }
  }
  const int count = std::min(s.TaonCount, MaxTaons);
  for (int i = 1; i <= count; ++i)
    if (s.Present[i]) plot.SamplePoint(i, {s.XShown[i], s.YShown[i], s.ZShown[i]});
  return plot.Svg(title);
}

}  // namespace

void TMainForm::SavePictureClick() {
  PictureFacts facts;
  facts.name = QString::fromStdString(Global.FileName);
  facts.step = Global.StepCount;
  facts.time = QString::number(static_cast<double>(Global.StepCount * Global.DT), 'g', 15);
  const QSize size(ViewArea->canvas().width() / ViewArea->scale(),
                   ViewArea->canvas().height() / ViewArea->scale());
  const ViewState view = View;
  const std::string title = Global.FileName + ", " + std::to_string(Global.StepCount) + " steps";
  facts.svg = [view, size, title] { return ViewSvg(view, Global, Trails, size, title); };
  AskAndSavePicture(this, PictureAtDeviceRatio(*ViewArea), facts);
}
