// Items of the View menu for watching the motion: trails, a single step, the run's pace and a
// picture of the view.
#include <sys/stat.h>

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
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/HistoryCommands.h"
#include "app/MainForm.h"
#include "app/PictureExport.h"
#include "app/RunPace.h"
#include "core/Errors.h"
#include "core/Law.h"
#include "core/RunLoop.h"
#include "core/SafeFile.h"
#include "display/MovieFile.h"
#include "display/MovieFrame.h"
#include "display/PathPlot.h"
#include "display/SceneController.h"
#include "display/SceneView.h"
#include "display/Trails.h"
#include "ui/DialogTitle.h"
#include "ui/FileDialogs.h"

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

// The remembered viewing settings: an INI file of the user's configuration folder (the format
// QSettings writes), read afresh each time (so a changed HOME is followed), bounded, and written
// by the write rule: a link, a hard link, the mode and the owner are kept; a stream, a device,
// a link loop, a file too large or one that cannot be read is never opened or replaced. Such a
// file is said once on standard error and the window goes on with its defaults, unremembered.
std::string SettingsPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
  return QFile::encodeName(base + "/taons/taons.conf").toStdString();
}

constexpr std::size_t SettingsLimit = 64 * 1024;  // ours is a few lines
constexpr const char* SettingsSection = "view";

// Once for each file and cause: the window starts however often it is opened, and says it once.
void ReportSettings(const std::string& path, const std::string& what) {
  static std::set<std::string> said;
  if (!said.insert(path + '\0' + what).second) return;
  std::fprintf(stderr, "taons: %s: %s\n", OneLine(path).c_str(), OneLine(what).c_str());
}

// The settings file's text; false (said) when it is there but is not read: the window then
// neither reads it nor writes it. A file that is not there is an empty one.
bool ReadSettings(const std::string& path, std::string& text) {
  text.clear();
  std::string cause;
  try {
    const OpenResult r = ReadFileProbe(path, text, SettingsLimit + 1);
    if (r.opened && text.size() <= SettingsLimit) return true;
    // Not there (a dangling link's target is made at the first save): an empty file.
    if (!r.opened && r.cause == ENOENT) return true;
    if (r.opened)
      cause = "larger than " + std::to_string(SettingsLimit) + " bytes, not a settings file";
    else if (r.code == IoCode::AccessDenied && r.cause == 0)
      cause = IoError(r.code).Describe() + " (not a regular file)";
    else
      cause = IoError(r.code).WithCause(r.cause).Describe();
  } catch (const IoError& e) {
    cause = e.Describe();
  }
  text.clear();
  ReportSettings(path, cause + ": the viewing settings are neither read nor kept");
  return false;
}

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The lines of an INI text, each with what it is: a section's header, a key of the section it
// stands in, or anything else (kept as it is).
struct IniLine {
  std::string text, section, key;  // key "" for a header or another line
  bool header = false;
};

std::vector<IniLine> IniLines(const std::string& text) {
  std::vector<IniLine> lines;
  std::string section = "General";
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    IniLine line{text.substr(start, end - start), section, {}};
    const std::string t = Trimmed(line.text);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      section = line.section = Trimmed(t.substr(1, t.size() - 2));
      line.header = true;
    } else if (const auto eq = t.find('='); eq != std::string::npos && t[0] != ';' && t[0] != '#') {
      line.key = Trimmed(t.substr(0, eq));
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string IniText(const std::vector<IniLine>& lines) {
  std::string text;
  for (const IniLine& l : lines) text += l.text + "\n";
  return text;
}

// The value of a key of the viewing settings, "" when it is not there.
std::string SettingsValue(const std::string& text, const std::string& key) {
  std::string value;
  for (const IniLine& l : IniLines(text))
    if (l.section == SettingsSection && l.key == key)
      value = Trimmed(l.text.substr(l.text.find('=') + 1));
  return value;
}

int SettingsInt(const std::string& text, const char* key, int otherwise) {
  const std::string v = SettingsValue(text, key);
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(v.c_str(), &end, 10);
  if (v.empty() || *end != '\0' || errno != 0 || n < INT_MIN || n > INT_MAX) return otherwise;
  return static_cast<int>(n);
}

bool SettingsBool(const std::string& text, const char* key) {
  const std::string v = SettingsValue(text, key);
  return v == "true" || v == "1";
}

// Writes text as the settings file by the write rule (the window's: a stream is refused);
// false (said) when it cannot be.
bool WriteSettings(const std::string& path, const std::string& text) {
  try {
    // The folders a first save needs, private as a configuration folder is.
    const SaveTarget t = ResolveSaveTarget(path);
    if (t.kind == SaveTarget::Kind::Missing) {
      const std::string folder = t.path.substr(0, t.path.find_last_of('/') + 1);
      for (std::size_t at = folder.find('/', 1); at != std::string::npos;
           at = folder.find('/', at + 1))
        if (::mkdir(folder.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST)
          throw IoError::FromErrno(errno, path);
    }
    WriteFileAtomically(path, text, OtherFiles::Refuse);
    return true;
  } catch (const IoError& e) {
    std::string cause = e.Describe();
    if (e.code() == IoCode::AccessDenied && e.cause() == 0) cause += " (not a regular file)";
    ReportSettings(path, cause + ": the viewing settings chosen are not kept");
    return false;
  }
}

// key=value in the viewing settings' section, every other line of the file as it was.
void Remember(const char* key, const std::string& value) {
  const std::string path = SettingsPath();
  std::string text;
  if (!ReadSettings(path, text)) return;
  std::vector<IniLine> lines = IniLines(text);
  bool set = false;
  std::size_t last = lines.size();  // the section's last line
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].section != SettingsSection) continue;
    last = k;
    if (lines[k].key != key) continue;
    if (set) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(k--));
      continue;
    }
    lines[k].text = std::string(key) + "=" + value;
    set = true;
  }
  if (!set) {
    IniLine line{std::string(key) + "=" + value, SettingsSection, key};
    if (last == lines.size()) {
      while (!lines.empty() && Trimmed(lines.back().text).empty()) lines.pop_back();
      if (!lines.empty()) lines.push_back({"", lines.back().section, {}});
      lines.push_back({std::string("[") + SettingsSection + "]", SettingsSection, {}, true});
      lines.push_back(line);
    } else {
      while (last > 0 && !lines[last].header && Trimmed(lines[last].text).empty()) --last;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1), line);
    }
  }
  const std::string now = IniText(lines);
  if (now != text) WriteSettings(path, now);
}
void Remember(const char* key, int value) { Remember(key, std::to_string(value)); }
void Remember(const char* key, bool value) { Remember(key, std::string(value ? "true" : "false")); }

// The viewing settings' section gone, the rest of the file as it was.
void ForgetViewSettings() {
  const std::string path = SettingsPath();
  std::string text;
  if (!ReadSettings(path, text) || text.empty()) return;
  std::vector<IniLine> lines = IniLines(text);
  std::erase_if(lines, [](const IniLine& l) { return l.section == SettingsSection; });
  const std::string now = IniText(lines);
  if (now != text) WriteSettings(path, now);
}

void CheckNamed(QObject* form, const QString& name) {
  if (auto* a = form->findChild<QAction*>(name)) a->setChecked(true);
}

// Gives the items a loop made a mnemonic each that no other item of their menu has: a free digit
// of the item's number first (Taon 1 to 9 their digit, Taon 10 its 0, the first digit of a trail
// length); else, where the words may carry it, the first free letter that starts a word, then
// any free letter; else the next free letter of the user's alphabet after the caption, "(&A)".
void MarkListKeys(QMenu* menu, const QList<QAction*>& items, bool inWords) {
  QString taken;
  for (const QAction* a : menu->actions())
    if (const QKeySequence key = QKeySequence::mnemonic(a->text()); !key.isEmpty())
      taken += QChar(static_cast<char16_t>(key[0].key())).toUpper();
  auto isFree = [&](QChar c) { return c.isLetterOrNumber() && !taken.contains(c.toUpper()); };
  // Letters the user's keyboard types without a modifier, in the alphabet's order.
  const QString alphabet =
      QCoreApplication::translate("TMainForm", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                  "keys of numbered menu items, in order; unaccented capitals");
  for (QAction* a : items) {
    QString text = a->text();
    if (!QKeySequence::mnemonic(text).isEmpty()) continue;
    qsizetype at = -1;
    for (qsizetype i = 0; i < text.size() && at < 0; ++i)
      if (text[i].isDigit() && isFree(text[i])) at = i;
    for (qsizetype i = 0; inWords && i < text.size() && at < 0; ++i)
      if ((i == 0 || !text[i - 1].isLetterOrNumber()) && text[i].isLetter() && isFree(text[i]))
        at = i;
    for (qsizetype i = 0; inWords && i < text.size() && at < 0; ++i)
      if (text[i].isLetter() && isFree(text[i])) at = i;
    if (at >= 0) {
      taken += text[at].toUpper();
      text.insert(at, u'&');
    } else {
      const auto key = std::find_if(alphabet.begin(), alphabet.end(), isFree);
      if (key == alphabet.end()) continue;  // more items than keys: the arrows still reach them
      taken += *key;
      text += QStringLiteral(" (&") + *key + u')';
    }
    a->setText(text);
  }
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
  QList<QAction*> made;
  for (const auto& l : Lengths) {
    QAction* a = MakeAction(this, length, l.name,
                            tr("%1 points a taon", nullptr, l.points).arg(Grouped(l.points)));
    a->setCheckable(true);
    a->setChecked(l.points == TrailStore::DefaultLength);
    lengths->addAction(a);
    made << a;
    const int points = l.points;
    ConnectGuarded(a, &QAction::triggered, [points] {
      Trails.SetLength(points);
      Remember("trailPoints", points);
    });
  }
  MarkListKeys(length, made, true);
  ConnectGuarded(MakeAction(this, View1, "Step1", tr("St&ep"), Qt::Key_F9), &TMainForm::StepClick);
  BuildHistoryItems();

  QMenu* speed = View1->addMenu(tr("&Run Speed"));
  speed->setObjectName("RunSpeed1");
  auto* group = new QActionGroup(speed);
  group->setExclusive(true);
  for (const auto& s : Speeds) {
    const QString caption =
        s.rate == 0 ? tr("&Full") : tr("%1 steps a second", nullptr, s.rate).arg(Grouped(s.rate));
    QAction* a = MakeAction(this, speed, s.name, caption);
    a->setCheckable(true);
    a->setChecked(s.rate == 0);
    group->addAction(a);
    const int rate = s.rate;
    ConnectGuarded(a, &QAction::triggered, [rate] {
      RunSpeed = rate;
      Remember("runSpeed", rate);
    });
  }
  MarkListKeys(speed, group->actions(), true);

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
  addFollow("FollowNone", tr("&None"), FollowNone);
  for (int i = 1; i <= MaxTaons; ++i) {
    const QByteArray name = "FollowTaon" + QByteArray::number(i);
    addFollow(name.constData(), tr("Taon %1").arg(i), i);
  }
  addFollow("FollowMean", tr("&Mean of the Present Taons"), FollowMean);
  follow->addSeparator();
  // A command, not a state: it checks the picked taon's own row, so picking another later does
  // not move the view.
  QAction* selected = MakeAction(this, follow, "FollowSelected",
                                 QCoreApplication::translate("TaonPick", "&Selected Taon"));
  ConnectGuarded(selected, &TMainForm::FollowSelectedClick);
  // Only the taons there are can be followed.
  connect(follow, &QMenu::aboutToShow, this, [this, selected] {
    for (int i = 1; i <= MaxTaons; ++i)
      if (auto* a = findChild<QAction*>("FollowTaon" + QString::number(i)))
        a->setEnabled(!Global.ImageMode && i <= std::min(Global.TaonCount, MaxTaons) &&
                      Global.Present[i]);
    selected->setEnabled(!scene_->Selection().empty());
  });
  // The taons' words are the same in every item: their number, or a letter after it.
  QList<QAction*> taons;
  for (int i = 1; i <= MaxTaons; ++i)
    taons << findChild<QAction*>("FollowTaon" + QString::number(i), Qt::FindDirectChildrenOnly);
  MarkListKeys(follow, taons, false);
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
                 [this] { Remember("numbers", ShowNumbersOfPoints->isChecked()); });
}

// What the user chose in an earlier session: run speed, trails, their memory, numbers, follow
// and arrows. Runs after start-up's view defaults.
void TMainForm::RestoreViewSettings() {
  std::string settings;
  ReadSettings(SettingsPath(), settings);  // what cannot be read leaves the defaults
  const int rate = SettingsInt(settings, "runSpeed", 0);
  for (const auto& s : Speeds)
    if (s.rate == rate) {
      RunSpeed = rate;
      CheckNamed(this, s.name);
    }
  const int points = SettingsInt(settings, "trailPoints", TrailStore::DefaultLength);
  for (const auto& l : Lengths)
    if (l.points == points) {
      Trails.SetLength(points);
      CheckNamed(this, l.name);
    }
  const bool trails = SettingsBool(settings, "trails");
  findChild<QAction*>("Trails1")->setChecked(trails);
  Trails.On = trails;
  const bool numbers = SettingsBool(settings, "numbers");
  ShowNumbersOfPoints->setChecked(numbers);
  View.ShowNumbers = numbers;
  const bool arrows = SettingsBool(settings, "arrows");
  findChild<QAction*>("VelocityArrows1")->setChecked(arrows);
  View.Arrows = arrows;
  int follow = SettingsInt(settings, "follow", FollowNone);
  if (follow != FollowMean && (follow < 0 || follow > MaxTaons)) follow = FollowNone;
  View.Follow = Trails.Follow = follow;
  CheckNamed(this, follow == FollowNone   ? QString("FollowNone")
                   : follow == FollowMean ? QString("FollowMean")
                                          : "FollowTaon" + QString::number(follow));
  Trails.Clear();
}

void TMainForm::ResetViewSettingsClick() {
  ForgetViewSettings();
  RestoreViewSettings();
  RedrawView();
}

// The view's centre goes with the followed point: trails start afresh, seen from it.
void TMainForm::FollowClick(int what) {
  View.Follow = Trails.Follow = what;
  View.ShiftX = View.ShiftY = 0;
  Trails.Clear();
  Remember("follow", what);
  RedrawView();
}

void TMainForm::FollowSelectedClick() {
  if (scene_->Selection().empty()) return;
  const int taon = scene_->Selection().front();
  CheckNamed(this, "FollowTaon" + QString::number(taon));
  FollowClick(taon);
}

void TMainForm::VelocityArrowsClick() {
  auto* arrows = findChild<QAction*>("VelocityArrows1");
  View.Arrows = arrows != nullptr && arrows->isChecked();
  Remember("arrows", View.Arrows);
  RedrawView();
}

void TMainForm::TrailsClick() {
  auto* trails = findChild<QAction*>("Trails1");
  Trails.On = trails != nullptr && trails->isChecked();
  Remember("trails", Trails.On);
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

// "A, B or C" in the user's language.
QString OrList(QStringList items) {
  if (items.size() < 2) return items.join(QString());
  const QString last = items.takeLast();
  return QCoreApplication::translate("TMainForm", "%1 or %2").arg(items.join(", "), last);
}

// The movie formats' names ("WebM, MP4 or GIF") or suffixes (".webm, ..."): all, or those that
// need even sides, or those that don't.
enum class Sides { Any, Even, Odd };
QString FormatNames(Sides sides, bool suffixes = false) {
  QStringList names;
  for (const MovieFormat& f : MovieFormats())
    if (sides == Sides::Any || f.evenSides == (sides == Sides::Even))
      names << (suffixes ? "." + QString(f.suffix) : QString(f.name));
  return OrList(names);
}

// The save dialog's filter: a line per movie format.
QString MovieFilter() {
  QStringList lines;
  for (const MovieFormat& f : MovieFormats())
    lines << QString("%1 (*.%2)")
                 .arg(QCoreApplication::translate("TMainForm", f.description), QString(f.suffix));
  return lines.join(";;");
}

// Steps and steps a frame for a recording; false when cancelled. A view of odd sides is told
// what a WebM or MP4 movie makes of it.
bool AskMovieSteps(QWidget* parent, int& steps, int& every, int width, int height) {
  QDialog dialog(parent);
  dialog.setObjectName("MovieDialog");
  SetDialogTitle(&dialog, QCoreApplication::translate("TMainForm", "Record Movie"));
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
  if (width % 2 != 0 || height % 2 != 0) {
    auto* note = new QLabel(QCoreApplication::translate(
                                "TMainForm",
                                "The view is %1 x %2 pixels. %5 needs even sides: its frames "
                                "are %3 x %4, with a black edge added. %6 keeps the view's size.")
                                .arg(width)
                                .arg(height)
                                .arg(width + width % 2)
                                .arg(height + height % 2)
                                .arg(FormatNames(Sides::Even), FormatNames(Sides::Odd)),
                            &dialog);
    note->setObjectName("MovieEvenSides");
    note->setWordWrap(true);
    form->addRow(note);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return false;
  steps = stepsBox->value();
  every = everyBox->value();
  return true;
}

// The movie's name as the window shows it: on one line, whatever it holds.
QString ShownName(const std::string& path) { return QFile::decodeName(OneLine(path).c_str()); }

// What the window says for a movie that cannot be made, in the user's language.
QString MovieErrorText(const MovieError& e, const std::string& path) {
  const QString detail = QString::fromStdString(OneLine(e.detail()));
  switch (e.kind()) {
    case MovieError::Kind::NotAMovieName:
      break;
    case MovieError::Kind::NoFfmpeg:
      return QCoreApplication::translate(
          "TMainForm",
          "Movies are made by ffmpeg, which was not found on PATH: install the package ffmpeg");
    case MovieError::Kind::NotStarted:
      return QCoreApplication::translate("TMainForm", "ffmpeg could not be started for %1: %2")
          .arg(ShownName(path), detail);
    case MovieError::Kind::Failed:
      return QCoreApplication::translate("TMainForm", "ffmpeg could not make the movie %1: %2")
          .arg(ShownName(path), detail);
    case MovieError::Kind::FramesLost:
      return QCoreApplication::translate(
                 "TMainForm", "ffmpeg made %1 of the %2 frames of the movie %3: it is not kept")
          .arg(e.made())
          .arg(e.given())
          .arg(ShownName(path));
  }
  return QCoreApplication::translate("TMainForm", "A movie is saved as %1: name it %2")
      .arg(FormatNames(Sides::Any), FormatNames(Sides::Any, true));
}

}  // namespace

// Runs the configuration on from the shown step and records the view as the movie frames draw
// it: a frame now, every K steps and at the last one. Cancelling, or a failure, leaves no file;
// a target that is not a regular file is refused, as every save of the window refuses one.
void TMainForm::RecordMovieClick() {
  if (!Global.Stopped || Global.ImageMode || !Go->isEnabled()) return;
  // Said before anything is asked: without ffmpeg there is no movie to ask about.
  if (FindFfmpeg().empty())
    throw std::runtime_error(
        MovieErrorText(MovieError(MovieError::Kind::NoFfmpeg), "").toStdString());
  static int steps = 1000, every = 10;
  const int w = ViewArea->width(), h = ViewArea->height();
  if (!AskMovieSteps(this, steps, every, w, h)) return;
  const QString base = QFileInfo(QString::fromStdString(Global.FileName)).completeBaseName();
  const SaveQuestion question{
      tr("Record Movie"), MovieFilter(),
      (base.isEmpty() ? QString("taons") : base) + "." + MovieFormats().front().suffix,
      MovieFormats().front().suffix};
  const QString path = AskSavePath(this, question);
  if (path.isEmpty()) return;
  const std::string target = QFile::encodeName(path).toStdString();
  try {
    MovieFile movie(target, w, h, 25, OtherFiles::Refuse);
    MovieFrame frame(w, h);
    ViewState view = View;
    QProgressDialog progress(tr("Recording the movie ..."), tr("Cancel"), 0, steps, this);
    progress.setObjectName("MovieProgress");
    SetDialogTitle(&progress, tr("Record Movie"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    auto record = [&] {
      frame.Draw(view, Global, &Trails, view.ShowNumbers, view.Arrows);
      movie.Add(frame.Rgb24());
    };
    // Cancel leaves the run, its trails and the time label as they were before the recording.
    const SimState before = Global;
    const TrailStore trailsBefore = Trails;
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
        LTime->setText(QString::number(Global.StepCount));  // the step the recording reached
        progress.setValue(k);
        if (progress.wasCanceled()) break;
      }
    }
    if (progress.wasCanceled()) {
      Global = before;
      Trails.PutBack(trailsBefore);
    }
    LTime->setText(QString::number(Global.StepCount));
    RedrawView();
    FillListing();
    if (progress.wasCanceled()) return;
    movie.Finish();
  } catch (const MovieError& e) {
    throw std::runtime_error(MovieErrorText(e, target).toStdString());
  } catch (const IoError& e) {
    // The write rule's message names no file: the one chosen, on one line.
    throw IoError(e.code(), std::string(e.what()) + ": " + OneLine(target)).WithCause(e.cause());
  }
}
