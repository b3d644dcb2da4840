// View > Graphs: (1) a watched run with the graph window showing the total energy against the
// same run without it, on one thread and on the default threads; (2) the redraw of a graph of
// 10^7 steps after a resize, against one of 10^3 steps.
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimerEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchSupport.h"
#include "WindowBench.h"
#include "app/GraphWindow.h"
#include "app/HistoryCommands.h"
#include "app/MainForm.h"
#include "core/Law.h"
#include "core/ParallelStep.h"
#include "figures/Scenes.h"

namespace {

int Steps = 20000;
int Rounds = 3;
long long LongSteps = 10'000'000;

GraphWindow* Graphs(TMainForm& form) { return form.findChild<GraphWindow*>("GraphWindow"); }

// Steps per second of a watched run of the cluster, the graph window shown or not.
double WatchedRun(TMainForm& form, bool graph) {
  form.EndHistory();
  BuildCluster(Global);
  Global.StepCount = 0;
  if (graph) {
    form.findChild<QAction*>("Graphs1")->trigger();
  } else if (GraphWindow* g = Graphs(form)) {
    g->hide();
  }
  form.FormPaint();
  QApplication::processEvents();
  bench::StopAt stop(form, Steps);
  QElapsedTimer t;
  t.start();
  form.findChild<QPushButton*>("Go")->click();
  return Global.StepCount / (t.nsecsElapsed() / 1e9);
}

// A history of n steps of three taons, made as a run makes it, shown in the graph window.
void LongHistory(TMainForm& form, long long n) {
  form.EndHistory();
  SimState& s = Global;
  BuildCluster(s);
  for (int i = 4; i <= MaxTaons; ++i) s.Present[i] = 0;
  s.StepCount = 0;
  form.findChild<QAction*>("Graphs1")->trigger();
  form.BeforeSteps();  // as a run begins and ends, without the window's share of each step
  for (long long k = 1; k <= n; ++k) {
    RunStep(s);
    s.StepCount = static_cast<int>(k);
    History.Record(s, k);
  }
  form.AfterSteps();
  GraphWindow* g = Graphs(form);
  while (g->Sampler().Filling()) QApplication::processEvents(QEventLoop::AllEvents, 50);
  g->Redraw();
}

// Milliseconds from a resize to the graph drawn anew at the new size (median of the rounds).
double RedrawAfterResize(GraphWindow* g) {
  auto* view = g->findChild<QAbstractScrollArea*>("GraphChart");
  std::vector<double> ms;
  for (int round = 0; round < 10; ++round) {
    const QSize size = round % 2 == 0 ? QSize(900, 560) : QSize(700, 440);
    QElapsedTimer t;
    t.start();
    g->resize(size);
    QApplication::processEvents();  // the layout, the chart's new plot area, the redraw
    g->Redraw();
    view->viewport()->repaint();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  return bench::Median(ms);
}

}  // namespace

//   bench_graph [STEPS [ROUNDS [LONG_STEPS]]]
int main(int argc, char** argv) {
  bench::PrepareWindowBench();
  QApplication app(argc, argv);
  if (argc > 1) Steps = std::max(100, std::atoi(argv[1]));
  if (argc > 2) Rounds = std::max(1, std::atoi(argv[2]));
  if (argc > 3) LongSteps = std::max(1000LL, std::atoll(argv[3]));
  TMainForm form;
  form.show();
  QApplication::processEvents();
  form.findChild<QPushButton*>("Go")->setEnabled(true);
  form.findChild<QCheckBox*>("ShowList")->setChecked(false);
  Global.ImageMode = false;

  for (const int threads : {1, DefaultStepThreads()}) {
    SetStepThreads(threads);
    double without = 0, with = 0;
    std::vector<double> ratios;
    long long samples = 0;
    for (int round = 0; round < Rounds; ++round) {  // in turns, the best of each
      const double a = WatchedRun(form, false);
      const double b = WatchedRun(form, true);
      samples = Graphs(form)->Sampler().Samples();
      without = std::max(without, a);
      with = std::max(with, b);
      ratios.push_back(b / a);
    }
    bench::Figure("20 taons, %d steps each, best of %d, step on %d thread%s\n", Steps, Rounds,
                  threads, threads == 1 ? "" : "s");
    bench::Figure("(a) watched run, no graph window:         %8.0f steps/s\n", without);
    bench::Figure(
        "(b) watched run, graph of E shown:        %8.0f steps/s  b/a = %.3f "
        "(aim >= 0.95), median of rounds %.3f\n",
        with, with / without, bench::Median(ratios));
    bench::Figure(
        "    values measured by the end of the last round (live, then filled): %lld, %d steps\n\n",
        samples, Steps);
  }
  SetStepThreads(DefaultStepThreads());

  for (const long long n : {1000LL, LongSteps}) {
    const auto start = bench::Clock::now();
    LongHistory(form, n);
    const double made = bench::SecondsSince(start);
    GraphWindow* g = Graphs(form);
    const std::size_t blocks =
        g->Sampler().WithSeries([](const ObservableSeries& s) { return s.Blocks(); });
    const std::size_t bytes =
        g->Sampler().WithSeries([](const ObservableSeries& s) { return s.MemoryBytes(); });
    bench::Figure(
        "graph of %lld steps (history and fill %.1f s): %zu blocks, %.0f KB, %zu "
        "points drawn\n",
        n, made, blocks, bytes / 1e3, g->DrawnPoints().size());
    bench::Figure("    redraw after a resize: %.2f ms (aim <= 100 ms)\n", RedrawAfterResize(g));
  }
  form.EndHistory();
  return 0;
}
