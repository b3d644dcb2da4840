// View > Graphs on the real window: the values drawn, a click or the keys going to a step, the
// controls' keys and names in three languages, the saves, and the help's section.
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTranslator>
#include <charconv>
#include <cmath>
#include <set>
#include <sstream>
#include <thread>

#include "app/GraphWindow.h"
#include "app/HistoryCommands.h"
#include "app/Program.h"
#include "core/Law.h"
#include "core/Observables.h"
#include "display/SceneController.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"

namespace {

class GraphWindowTest : public MainFormFixture {
 protected:
  // Three taons; 1 and 2 alike, 3 unlike them.
  Form OpenTrio() {
    path_ = StartWith("trio.dao", [](SimState& s) {
      PlaceTaon(s, 1, 1, 1, 1, 0, 0, 0, 0, 1);
      PlaceTaon(s, 2, 1, 1, -1, 0, 0, 0, 0, -1);
      PlaceTaon(s, 3, 1, 2, 0, 1, 0.5L, 0.3L);
    });
    return Open();
  }
  static GraphWindow* Graphs(TMainForm& form) {
    Control<QAction>(&form, "Graphs1")->trigger();
    auto* g = Control<GraphWindow>(&form, "GraphWindow");
    EXPECT_TRUE(QTest::qWaitForWindowExposed(g));
    return g;
  }
  // Runs at least `steps` steps in the window and stops.
  void Run(TMainForm& form, int steps) {
    DuringRun(form, steps, [&] { Control<QPushButton>(&form, "Go")->click(); });
  }
  // Exactly `steps` steps, one at a time (View > Step).
  static void Step(TMainForm& form, int steps) {
    for (int k = 0; k < steps; ++k) Control<QAction>(&form, "Step1")->trigger();
    ASSERT_EQ(Global.StepCount, steps);
  }
  // Until the measurer is done and the window has drawn what it measured.
  static bool Drawn(GraphWindow* g) {
    return WaitFor(
        [&] {
          if (g->Sampler().Filling()) return false;
          g->Redraw();
          return !g->DrawnPoints().empty();
        },
        60000);
  }
  // The last step whose value is kept.
  static long long LastMeasured(GraphWindow* g) {
    return g->Sampler().WithSeries([](const ObservableSeries& s) {
      const auto points = s.Points();
      return points.empty() ? -1 : points.back().step;
    });
  }
  // A number of the CSV, read as written ('.' whatever the locale).
  static double CsvNumber(const std::string& text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
  }
  std::string path_;
};

TEST_F(GraphWindowTest, DrawnValuesAreTheMeasuresAtTheirSteps) {
  Form form = OpenTrio();
  Run(*form, 700);
  const long long last = Global.StepCount;
  GraphWindow* g = Graphs(*form);
  SimState first = Global;
  ASSERT_TRUE(History.StateAt(first, History.First()));
  const Extended e0 = Measure(first).total;
  struct Case {
    GraphChoice choice;
  };
  const Case cases[] = {
      {{GraphQuantity::Total}},          {{GraphQuantity::RelativeChange}},
      {{GraphQuantity::Kinetic}},        {{GraphQuantity::MomentumZ}},
      {{GraphQuantity::CenterX}},        {{GraphQuantity::TaonSpeed, 3, 1}},
      {{GraphQuantity::Distance, 1, 3}}, {{GraphQuantity::TaonY, 2, 1}},
  };
  for (const Case& c : cases) {
    g->SetChoice(c.choice);
    ASSERT_TRUE(Drawn(g)) << ChoiceColumn(c.choice);
    const std::vector<QPointF> drawn = g->DrawnPoints();
    // Every step measured, thinned to two points a column at most.
    EXPECT_GT(drawn.size(), 100u);
    EXPECT_EQ(LastMeasured(g), last);
    for (const QPointF& p : drawn) {
      SimState s = Global;
      const long long step = std::llround(p.x());
      ASSERT_TRUE(History.StateAt(s, step));
      EXPECT_EQ(p.y(), static_cast<double>(MeasureChoice(s, c.choice, e0)))
          << ChoiceColumn(c.choice) << " at step " << step;
    }
  }
  EXPECT_EQ(Global.StepCount, last);  // measuring moved nothing

  // Taons picked in the view choose the taons.
  g->SetSelectedTaons({3, 1});
  EXPECT_EQ(g->Choice().taon, 3);
  EXPECT_EQ(g->Choice().other, 1);
  g->SetSelectedTaons({2});
  EXPECT_EQ(g->Choice().taon, 2);
  EXPECT_EQ(g->Choice().other, 1);

  // A new configuration clears the graph.
  form->EndHistory();
  g->Redraw();
  EXPECT_TRUE(g->DrawnPoints().empty());
}

// The taons picked in the view choose the per-taon quantities' taons: those picked before the
// window was opened, and each pick after.
TEST_F(GraphWindowTest, TaonsPickedInTheViewAreTheGraphsTaons) {
  Form form = OpenTrio();
  form->Scene()->PickTaon(3, false);
  GraphWindow* g = Graphs(*form);
  EXPECT_EQ(g->Choice().taon, 3);
  form->Scene()->PickTaon(2, true);
  EXPECT_EQ(g->Choice().taon, 3);
  EXPECT_EQ(g->Choice().other, 2);
  form->Scene()->PickTaon(1, false);
  EXPECT_EQ(g->Choice().taon, 1);
}

TEST_F(GraphWindowTest, ARunIsSampledLiveAndOpenedMidRunShowsTheSnapshots) {
  Form form = OpenTrio();
  GraphWindow* g = nullptr;
  DuringRun(*form, 3000, [&] {
    // Opened during the run: the history's snapshots at once, then the run's own samples.
    g = Graphs(*form);
    EXPECT_EQ(LiveGraphSampler, &g->Sampler());
    Control<QPushButton>(&*form, "Go")->click();
  });
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(Drawn(g));
  // A second run goes on from the same history: the measurer takes the steps it offers.
  const long long before = g->Sampler().Samples();
  DuringRun(*form, 2000, [&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (g->Sampler().Samples() == before && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Control<QPushButton>(&*form, "Go")->click();
  });
  EXPECT_GT(g->Sampler().Samples(), before);
  ASSERT_TRUE(Drawn(g));
  EXPECT_EQ(LastMeasured(g), Global.StepCount);
  g->hide();
  EXPECT_EQ(LiveGraphSampler, nullptr);
}

TEST_F(GraphWindowTest, AClickOrTheKeysGoToAStepAsTheCliRunsTo) {
  Form form = OpenTrio();
  Step(*form, 300);  // fewer steps than the chart has pixel columns: a pixel is a step
  GraphWindow* g = Graphs(*form);
  ASSERT_TRUE(Drawn(g));
  auto* chart = Control<QWidget>(g, "GraphChart");
  QWidget* viewport = qobject_cast<QAbstractScrollArea*>(chart)->viewport();
  const auto cliState = [&](long long step) {
    const std::string out = home_.dir().File("cli-" + std::to_string(step) + ".dao");
    QProcess cli;
    cli.start(QStringLiteral(TAONS_CLI),
              {"run", QString::fromStdString(path_), "--steps", QString::number(step), "--out",
               QString::fromStdString(out)});
    EXPECT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    return ReadBytes(out);
  };
  const auto windowState = [&] {
    const std::string out = home_.dir().File("window.dao");
    SaveConfiguration(Global, out);
    return ReadBytes(out);
  };
  // A click at each step's place on the chart.
  for (long long step : {123LL, 7LL, 288LL}) {
    QTest::mouseClick(viewport, Qt::LeftButton, {}, g->PointOfStep(step));
    ASSERT_EQ(Global.StepCount, step);
    EXPECT_EQ(g->CursorStep(), step);
    EXPECT_EQ(windowState(), cliState(step)) << "step " << step;
  }
  // The keys: the cursor a step back with Ctrl+Left, Enter goes there.
  chart->setFocus();
  QTest::keyClick(chart, Qt::Key_Left, Qt::ControlModifier);
  QTest::keyClick(chart, Qt::Key_Left, Qt::ControlModifier);
  QTest::keyClick(chart, Qt::Key_Return);
  ASSERT_EQ(Global.StepCount, 286);
  EXPECT_EQ(windowState(), cliState(286));
  QTest::keyClick(chart, Qt::Key_Home);
  QTest::keyClick(chart, Qt::Key_Enter);
  EXPECT_EQ(Global.StepCount, 0);
  // The step field and Go.
  auto* field = Control<QSpinBox>(g, "GraphStep");
  field->setValue(42);
  Control<QPushButton>(g, "GraphGo")->click();
  ASSERT_EQ(Global.StepCount, 42);
  EXPECT_EQ(windowState(), cliState(42));
  // The field holds the history's steps only; beyond it nothing moves and the status line
  // says why.
  field->setValue(100000);
  EXPECT_EQ(field->value(), 300);
  EXPECT_FALSE(g->GoToStep(5000));
  EXPECT_EQ(Global.StepCount, 42);
  EXPECT_FALSE(Control<QLabel>(g, "GraphStatus")->text().isEmpty());
}

TEST_F(GraphWindowTest, ControlsAreReachedByTabAndNamedInEachLanguage) {
  const QString dir = QStringLiteral(TAONS_BUILD_DIR "/translations");
  for (const char* language : {"en", "pl", "ru"}) {
    InstallProgramTranslations(QLocale(QString::fromLatin1(language)), dir);
    Form form = OpenTrio();
    GraphWindow* g = Graphs(*form);
    const char* names[] = {"GraphQuantity", "GraphTaon1", "GraphTaon2", "GraphChart",
                           "GraphStep",     "GraphGo",    "GraphSave"};
    std::set<QString> reached;
    g->activateWindow();
    QApplication::setActiveWindow(g);
    Control<QWidget>(g, "GraphQuantity")->setFocus();
    ASSERT_TRUE(WaitFor([&] { return Control<QWidget>(g, "GraphQuantity")->hasFocus(); }));
    for (int k = 0; k < 10; ++k) {
      if (QWidget* f = QApplication::focusWidget()) reached.insert(f->objectName());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (const char* name : names) {
      EXPECT_TRUE(reached.count(QString::fromLatin1(name))) << name << " in " << language;
      auto* w = Control<QWidget>(g, name);
      const auto* button = qobject_cast<QPushButton*>(w);
      EXPECT_FALSE(w->accessibleName().isEmpty() && button == nullptr) << name;
      EXPECT_FALSE(w->accessibleDescription().isEmpty()) << name << " in " << language;
    }
    const QString english = "Quantity drawn";
    const QString shown = Control<QWidget>(g, "GraphQuantity")->accessibleName();
    if (std::string(language) == "en")
      EXPECT_EQ(shown, english);
    else
      EXPECT_NE(shown, english) << language;
    const QString total = Control<QComboBox>(g, "GraphQuantity")->currentText();
    EXPECT_EQ(total == "Total energy E", std::string(language) == "en") << language;
    windows_.Reset();
  }
  InstallProgramTranslations(QLocale(QLocale::English), dir);
}

TEST_F(GraphWindowTest, SavesTheValuesAsCsvAndRefusesWhatTheWriteRuleRefuses) {
  Form form = OpenTrio();
  Run(*form, 500);
  GraphWindow* g = Graphs(*form);
  g->SetChoice({GraphQuantity::Distance, 1, 2});
  ASSERT_TRUE(Drawn(g));
  const std::string csv = home_.dir().File("d.csv");
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(csv); });
  Control<QPushButton>(g, "GraphSave")->click();
  std::istringstream in(ReadBytes(csv));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "step,distance_1_2");
  int rows = 0;
  while (std::getline(in, line)) {
    ++rows;
    const long long step = std::stoll(line.substr(0, line.find(',')));
    SimState s = Global;
    ASSERT_TRUE(History.StateAt(s, step));
    EXPECT_EQ(CsvNumber(line.substr(line.find(',') + 1)), static_cast<double>(Distance(s, 1, 2)))
        << line;
  }
  EXPECT_EQ(rows, Global.StepCount + 1);  // every step from 0

  // PNG and SVG pictures of the graph.
  for (const char* name : {"g.png", "g.svg"}) {
    const std::string picture = home_.dir().File(name);
    SetFileDialogAnswer([&](bool) { return QString::fromStdString(picture); });
    Control<QPushButton>(g, "GraphSave")->click();
    const std::string bytes = ReadBytes(picture);
    EXPECT_EQ(bytes.substr(0, 4), std::string(name).ends_with("png") ? "\x89PNG" : "<?xm");
  }
  EXPECT_NE(ReadBytes(home_.dir().File("g.svg")).find("<polyline"), std::string::npos);

  // Targets the write rule refuses: a FIFO, a folder that is not there; and a folder that may
  // not be written to, where the test is not root. Each says the file and the cause.
  const std::string fifo = home_.dir().File("fifo.csv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  std::vector<std::string> refused = {fifo, home_.dir().File("none/g.csv")};
  const std::string locked = home_.dir().File("locked");
  ::mkdir(locked.c_str(), 0555);
  if (::geteuid() != 0) refused.push_back(locked + "/g.csv");
  for (const std::string& target : refused) {
    SetFileDialogAnswer([&](bool) { return QString::fromStdString(target); });
    QStringList errors;
    ModalWatcher boxes([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box != nullptr && box->text().contains("replace")) {
        ModalWatcher::PressButton(box, "&Yes");  // the question before an existing file
        return;
      }
      if (box != nullptr) errors << box->text();
      ModalWatcher::CloseBox(modal);
    });
    Control<QPushButton>(g, "GraphSave")->click();
    ASSERT_EQ(errors.size(), 1) << target;
    EXPECT_TRUE(errors[0].contains(QString::fromStdString(target))) << errors[0].toStdString();
    EXPECT_EQ(errors[0].count('\n'), 0) << errors[0].toStdString();
  }
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ::chmod(locked.c_str(), 0755);
}

TEST_F(GraphWindowTest, HelpHasAMeasuringSectionInEachLanguage) {
  for (const char* file : {"Hlpen20n.hlp", "Hlppl20n.hlp", "Hlpru20n.hlp"}) {
    const std::string help = ReadBytes(std::string(TAONS_SOURCE_DIR "/help/") + file);
    EXPECT_NE(help.find("href=\"#measuring\""), std::string::npos) << file;
    EXPECT_NE(help.find("name=\"measuring\""), std::string::npos) << file;
    EXPECT_NE(help.find("exp(-B"), std::string::npos) << file;
  }
}

}  // namespace
