// Steps per second of a watched run in the real window (offscreen), against the step alone.
#include <sys/resource.h>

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
#include "app/MainForm.h"
#include "app/RunPace.h"
#include "core/ConfigFile.h"
#include "core/Law.h"
#include "core/ParallelStep.h"
#include "display/Trails.h"
#include "figures/Scenes.h"

namespace {

using bench::CpuSeconds;
using bench::Median;

// Steps of each run and rounds of each setting: the command's two arguments.
int Steps = 20000;
int Rounds = 3;

double StepAlone() {
  SimState s;
  BuildCluster(s);
  QElapsedTimer t;
  t.start();
  for (int k = 0; k < Steps; ++k) RunStep(s);
  return Steps / (t.nsecsElapsed() / 1e9);
}

double WatchedRun(TMainForm& form, bool showListing, bool trails = false, int steps = Steps,
                  bool arrows = false) {
  // Trails and arrows on or off through the menu items, as the user does; each run starts the
  // trails afresh.
  QAction* trailsItem = form.findChild<QAction*>("Trails1");
  if (trailsItem->isChecked()) trailsItem->trigger();
  if (trails) trailsItem->trigger();
  QAction* arrowsItem = form.findChild<QAction*>("VelocityArrows1");
  if (arrowsItem->isChecked() != arrows) arrowsItem->trigger();
  BuildCluster(Global);
  Global.StepCount = 0;
  form.findChild<QCheckBox*>("ShowList")->setChecked(showListing);
  form.FormPaint();
  QApplication::processEvents();
  QElapsedTimer t;
  t.start();
  {
    bench::StopAt stop(form, steps);
    form.findChild<QPushButton*>("Go")->click();  // returns when the run has ended
  }
  const double seconds = t.nsecsElapsed() / 1e9;
  return Global.StepCount / seconds;
}

}  // namespace

//   bench_watched_run [STEPS [ROUNDS [THREADS]]]
int main(int argc, char** argv) {
  bench::PrepareWindowBench();
  QApplication app(argc, argv);
  if (argc > 1) Steps = std::max(100, std::atoi(argv[1]));
  if (argc > 2) Rounds = std::max(1, std::atoi(argv[2]));
  TMainForm form;
  form.show();
  QApplication::processEvents();
  form.findChild<QPushButton*>("Go")->setEnabled(true);
  Global.ImageMode = false;

  // The window's cost per step against the core's, on one thread and on the threads the
  // program uses by default: the faster the step, the more the window's share shows.
  // A third argument: that thread count alone.
  std::vector<int> counts = {1, DefaultStepThreads()};
  if (argc > 3) counts = {std::max(1, std::atoi(argv[3]))};
  for (const int threads : counts) {
    SetStepThreads(threads);
    double a = 0, b = 0, c = 0, d = 0, e = 0;
    // Each round's ratios to its own step alone, taken just before: the machine's speed drifts
    // less within a round than between rounds.
    std::vector<double> rb, rc, rd, re;
    std::size_t trailBytes = 0;
    for (int round = 0; round < Rounds; ++round) {  // the best of each, in turns
      const double ra = StepAlone();
      a = std::max(a, ra);
      const double xb = WatchedRun(form, false), xc = WatchedRun(form, true),
                   xd = WatchedRun(form, true, true),
                   xe = WatchedRun(form, true, true, Steps, true);
      b = std::max(b, xb);
      c = std::max(c, xc);
      d = std::max(d, xd);
      e = std::max(e, xe);
      rb.push_back(xb / ra);
      rc.push_back(xc / ra);
      rd.push_back(xd / ra);
      re.push_back(xe / ra);
      trailBytes = Trails.MemoryBytes();
    }
    std::printf("20 taons, %d steps each, best of %d, step on %d thread%s\n", Steps, Rounds,
                threads, threads == 1 ? "" : "s");
    std::printf("(a) RunStep alone:                 %8.0f steps/s\n", a);
    std::printf("(b) window run, listing unchecked: %8.0f steps/s  b/a = %.3f\n", b, b / a);
    std::printf("(c) window run, listing checked:   %8.0f steps/s  c/a = %.3f (aim >= 0.9)\n", c,
                c / a);
    std::printf("(d) as (c) with trails on:         %8.0f steps/s  d/a = %.3f (aim >= 0.85)\n", d,
                d / a);
    std::printf("(e) as (d) with velocity arrows:   %8.0f steps/s  e/a = %.3f (aim >= 0.85)\n", e,
                e / a);
    std::printf("    median of the rounds' own ratios: b/a %.3f, c/a %.3f, d/a %.3f, e/a %.3f\n",
                Median(rb), Median(rc), Median(rd), Median(re));
    std::printf("    trails: %d points a taon kept, %.1f MB held\n\n", Trails.Length(),
                trailBytes / 1e6);
  }

  // A paced run should sleep between its steps: the process's CPU time per second of the run.
  SetStepThreads(DefaultStepThreads());
  for (const int speed : {1000, 10000}) {
    RunSpeed = speed;
    const double cpu0 = CpuSeconds();
    QElapsedTimer t;
    t.start();
    // About 2 s at the default steps of a run, as much less as the runs are shorter.
    const int steps = std::max(10, static_cast<int>(2LL * speed * Steps / 20000));
    const double rate = WatchedRun(form, true, false, steps);
    const double wall = t.nsecsElapsed() / 1e9;
    std::printf("run speed %5d steps/s, listing checked: %8.0f steps/s, CPU %.2f s a second\n",
                speed, rate, (CpuSeconds() - cpu0) / wall);
  }
  RunSpeed = 0;
  form.findChild<QAction*>("ResetViewSettings1")->trigger();
  return 0;
}
