// Items of the View menu for watching the motion: trails, a single step, the run's pace and a
// picture of the view.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

#include "app/HistoryCommands.h"
#include "app/MainForm.h"
#include "app/PictureExport.h"
#include "app/RunPace.h"
#include "core/Law.h"
#include "core/RunLoop.h"
#include "display/MovieFile.h"
#include "display/MovieFrame.h"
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

// Points kept per taon for the trails: a longer trail is thinned evenly. The trails are drawn
// from a replay of the run whatever this is; the kept points are drawn only when the run cannot
// be replayed (the state was changed during the trail).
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

// The remembered viewing settings: a file of the user's configuration folder, read afresh each
// time (so a changed HOME is followed).
QString SettingsPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
  return base + "/taons/taons.conf";
}

void Remember(const char* key, const QVariant& value) {
  QSettings settings(SettingsPath(), QSettings::IniFormat);
  settings.setValue(key, value);
}

void CheckNamed(QObject* form, const QString& name) {
  if (auto* a = form->findChild<QAction*>(name)) a->setChecked(true);
}

}  // namespace

void TMainForm::BuildMotionItems() {
  // A new window starts as the program does: no trails, full speed; RestoreViewSettings then
  // brings back what the user chose before.
  Trails.On = false;
  Trails.Follow = FollowNone;
  Trails.Clear();
  Trails.SetLength(TrailStore::DefaultLength);
  RunSpeed = 0;

  View1->addSeparator()->setObjectName("N2");
  QAction* trails = MakeAction(this, View1, "Trails1", tr("&Trails"), Qt::Key_F4);
  trails->setCheckable(true);
  ConnectGuarded(trails, &TMainForm::TrailsClick);
  ConnectGuarded(MakeAction(this, View1, "ClearTrails1", tr("&Clear Trails")),
                 &TMainForm::ClearTrailsClick);
  QMenu* length = View1->addMenu(tr("Trail Mem&ory"));
  length->setObjectName("TrailLength1");
  auto* lengths = new QActionGroup(length);
  for (const auto& l : Lengths) {
    QAction* a = MakeAction(this, length, l.name,
                            tr("%1 points a taon", nullptr, l.points).arg(Grouped(l.points)));
    a->setCheckable(true);
    a->setChecked(l.points == TrailStore::DefaultLength);
    lengths->addAction(a);
    const int points = l.points;
    ConnectGuarded(a, &QAction::triggered, [points] {
      Trails.SetLength(points);
      Remember("view/trailPoints", points);
    });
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
    ConnectGuarded(a, &QAction::triggered, [rate] {
      RunSpeed = rate;
      Remember("view/runSpeed", rate);
    });
  }

  QMenu* follow = View1->addMenu(tr("&Follow"));
  follow->setObjectName("Follow1");
  auto* follows = new QActionGroup(follow);
  auto addFollow = [&](const char* name, const QString& caption, int what) {
    QAction* a = MakeAction(this, follow, name, caption);
    a->setCheckable(true);
    a->setChecked(what == FollowNone);
    follows->addAction(a);
    ConnectGuarded(a, &QAction::triggered, [this, what] { FollowClick(what); });
  };
  addFollow("FollowNone", tr("None"), FollowNone);
  for (int i = 1; i <= MaxTaons; ++i) {
    const QByteArray name = "FollowTaon" + QByteArray::number(i);
    addFollow(name.constData(), tr("Taon %1").arg(i), i);
  }
  addFollow("FollowMean", tr("Mean of the Present Taons"), FollowMean);
  // Only the taons there are can be followed.
  connect(follow, &QMenu::aboutToShow, this, [this] {
    for (int i = 1; i <= MaxTaons; ++i)
      if (auto* a = findChild<QAction*>("FollowTaon" + QString::number(i)))
        a->setEnabled(!Global.ImageMode && i <= std::min(Global.TaonCount, MaxTaons) &&
                      Global.Present[i]);
  });
  QAction* arrows = MakeAction(this, View1, "VelocityArrows1", tr("&Velocity Arrows"));
  arrows->setCheckable(true);
  ConnectGuarded(arrows, &TMainForm::VelocityArrowsClick);

  View1->addSeparator()->setObjectName("N3");
  ConnectGuarded(MakeAction(this, View1, "SavePicture1", tr("Save &Picture ...")),
                 &TMainForm::SavePictureClick);
  ConnectGuarded(MakeAction(this, View1, "RecordMovie1", tr("Recor&d Movie ...")),
                 &TMainForm::RecordMovieClick);
  BuildSaveRunItem();
  View1->addSeparator()->setObjectName("N4");
  ConnectGuarded(MakeAction(this, View1, "ResetViewSettings1", tr("Reset Vie&wing Settings")),
                 &TMainForm::ResetViewSettingsClick);
  ConnectGuarded(ShowNumbersOfPoints, &QAction::triggered,
                 [this] { Remember("view/numbers", ShowNumbersOfPoints->isChecked()); });
}

// What the user chose in an earlier session: run speed, trails, their memory, numbers, follow
// and arrows. Runs after start-up's view defaults.
void TMainForm::RestoreViewSettings() {
  QSettings settings(SettingsPath(), QSettings::IniFormat);
  const int rate = settings.value("view/runSpeed", 0).toInt();
  for (const auto& s : Speeds)
    if (s.rate == rate) {
      RunSpeed = rate;
      CheckNamed(this, s.name);
    }
  const int points = settings.value("view/trailPoints", TrailStore::DefaultLength).toInt();
  for (const auto& l : Lengths)
    if (l.points == points) {
      Trails.SetLength(points);
      CheckNamed(this, l.name);
    }
  const bool trails = settings.value("view/trails", false).toBool();
  findChild<QAction*>("Trails1")->setChecked(trails);
  Trails.On = trails;
  const bool numbers = settings.value("view/numbers", false).toBool();
  ShowNumbersOfPoints->setChecked(numbers);
  View.ShowNumbers = numbers;
  const bool arrows = settings.value("view/arrows", false).toBool();
  findChild<QAction*>("VelocityArrows1")->setChecked(arrows);
  View.Arrows = arrows;
  int follow = settings.value("view/follow", FollowNone).toInt();
  if (follow != FollowMean && (follow < 0 || follow > MaxTaons)) follow = FollowNone;
  View.Follow = Trails.Follow = follow;
  CheckNamed(this, follow == FollowNone   ? QString("FollowNone")
                   : follow == FollowMean ? QString("FollowMean")
                                          : "FollowTaon" + QString::number(follow));
  Trails.Clear();
}

void TMainForm::ResetViewSettingsClick() {
  {
    QSettings settings(SettingsPath(), QSettings::IniFormat);
    settings.remove("view");
  }
  RestoreViewSettings();
  RedrawView();
}

// The view's centre goes with the followed point: trails start afresh, seen from it.
void TMainForm::FollowClick(int what) {
  View.Follow = Trails.Follow = what;
  View.ShiftX = View.ShiftY = 0;
  Trails.Clear();
  Remember("view/follow", what);
  RedrawView();
}

void TMainForm::VelocityArrowsClick() {
  auto* arrows = findChild<QAction*>("VelocityArrows1");
  View.Arrows = arrows != nullptr && arrows->isChecked();
  Remember("view/arrows", View.Arrows);
  RedrawView();
}

void TMainForm::TrailsClick() {
  auto* trails = findChild<QAction*>("Trails1");
  Trails.On = trails != nullptr && trails->isChecked();
  Remember("view/trails", Trails.On);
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

namespace {

// The canvas has the screen's own device ratio (1.5 gives 1.5 times the view), and so has the
// picture.
QImage PictureAtDeviceRatio(const SceneView& view) { return view.canvas(); }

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
  const QSize size = ViewArea->size();
  const ViewState view = View;
  const std::string title = Global.FileName + ", " + std::to_string(Global.StepCount) + " steps";
  facts.svg = [view, size, title] { return ViewSvg(view, Global, Trails, size, title); };
  AskAndSavePicture(this, PictureAtDeviceRatio(*ViewArea), facts);
}

namespace {

// Steps and steps a frame for a recording; false when cancelled.
bool AskMovieSteps(QWidget* parent, int& steps, int& every) {
  QDialog dialog(parent);
  dialog.setObjectName("MovieDialog");
  dialog.setWindowTitle(QCoreApplication::translate("TMainForm", "Record Movie"));
  auto* form = new QFormLayout(&dialog);
  auto* stepsBox = new QSpinBox(&dialog);
  stepsBox->setObjectName("MovieSteps");
  stepsBox->setRange(1, 100000000);
  stepsBox->setValue(steps);
  auto* everyBox = new QSpinBox(&dialog);
  everyBox->setObjectName("MovieEvery");
  everyBox->setRange(1, 100000000);
  everyBox->setValue(every);
  form->addRow(QCoreApplication::translate("TMainForm", "&Steps to record:"), stepsBox);
  form->addRow(QCoreApplication::translate("TMainForm", "Steps a &frame:"), everyBox);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return false;
  steps = stepsBox->value();
  every = everyBox->value();
  return true;
}

}  // namespace

// Runs the configuration on from the shown step and records the view as the movie frames draw
// it: a frame now, every K steps and at the last one. Cancelling leaves no file.
void TMainForm::RecordMovieClick() {
  if (!Global.Stopped || Global.ImageMode || !Go->isEnabled()) return;
  static int steps = 1000, every = 10;
  if (!AskMovieSteps(this, steps, every)) return;
  const QString base = QFileInfo(QString::fromStdString(Global.FileName)).completeBaseName();
  const SaveQuestion question{
      tr("Record Movie"), tr("WebM movies (*.webm);;MP4 movies (*.mp4);;GIF animations (*.gif)"),
      (base.isEmpty() ? QString("taons") : base) + ".webm", "webm"};
  const QString path = AskSavePath(this, question);
  if (path.isEmpty()) return;
  const int w = ViewArea->width(), h = ViewArea->height();
  if (!IsMovieName(path.toStdString()))
    throw MovieError(
        tr("A movie is saved as WebM, MP4 or GIF: name it .webm, .mp4 or .gif").toStdString());
  MovieFile movie(QFile::encodeName(path).toStdString(), w, h, 25);
  MovieFrame frame(w, h);
  ViewState view = View;
  QProgressDialog progress(tr("Recording the movie ..."), tr("Cancel"), 0, steps, this);
  progress.setObjectName("MovieProgress");
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);
  auto record = [&] {
    frame.Draw(view, Global, &Trails, view.ShowNumbers, view.Arrows);
    movie.Add(frame.Rgb24());
  };
  record();
  const int from = Global.StepCount;
  for (int k = 1; k <= steps; ++k) {
    RunStep(Global);  // a failing step ends the recording: no file
    Global.StepCount = from + k;
    Trails.Record(Global);
    if (k % every == 0 || k == steps)
      record();
    else
      frame.Trace(view, Global, &Trails);
    if (k % 64 == 0 || k == steps) {
      progress.setValue(k);
      if (progress.wasCanceled()) break;
    }
  }
  LTime->setText(QString::number(Global.StepCount));
  RedrawView();
  FillListing();
  if (progress.wasCanceled()) return;
  movie.Finish();
}
