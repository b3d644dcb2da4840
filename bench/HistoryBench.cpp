// The run history: Step Back and Go to Step latency deep into a run, the history's memory over
// 10^7 steps, a watched run with the history against one without, and archive writing.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTimerEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "WindowBench.h"
#include "app/HistoryCommands.h"
#include "app/MainForm.h"
#include "core/ConfigFile.h"
#include "core/History.h"
#include "core/Law.h"
#include "core/ParallelStep.h"
#include "display/Trails.h"
#include "figures/Scenes.h"

namespace {

using bench::Clock;
using bench::MillisecondsSince;

// The scale of the run: steps of the latency's run (the memory's run and the records of the
// cost per step are ten times as many, the archived runs a tenth), and rounds in turns.
long long LongRun = 1000000;
int Rounds = 7;

// n steps of s with the history recording each, as the window's run does.
void RunRecorded(SimState& s, RunHistory& h, long long n) {
  h.Attach(s);
  for (long long k = s.StepCount + 1; k <= n; ++k) {
    RunStep(s);
    s.StepCount = static_cast<int>(k);
    h.Record(s, k);
  }
  h.Settle(s);
}

void Latency() {
  const long long Steps = LongRun;
  static SimState s;
  BuildCluster(s);
  RunHistory h;
  const auto t0 = Clock::now();
  RunRecorded(s, h, Steps);
  bench::Figure("20 taons, %lld steps recorded in %.1f s; interval %lld, %zu snapshots\n", Steps,
                MillisecondsSince(t0) / 1000, h.Interval(), h.Snapshots().size());
  // Step Back from the end, ten times one after another (each replays up to the interval).
  double worst = 0, sum = 0;
  for (int k = 0; k < 10; ++k) {
    const auto t = Clock::now();
    h.Restore(s, h.Shown() - 1);
    const double ms = MillisecondsSince(t);
    worst = std::max(worst, ms);
    sum += ms;
  }
  std::printf("Step Back at step %lld: mean %.2f ms, worst %.2f ms (goal <= 50 ms)\n", Steps,
              sum / 10, worst);
  std::mt19937_64 random(25);
  worst = sum = 0;
  for (int k = 0; k < 100; ++k) {
    const long long step = static_cast<long long>(random() % (Steps + 1));
    const auto t = Clock::now();
    h.Restore(s, step);
    const double ms = MillisecondsSince(t);
    worst = std::max(worst, ms);
    sum += ms;
  }
  std::printf("Go to Step to 100 random steps: mean %.2f ms, worst %.2f ms (goal <= 50 ms)\n\n",
              sum / 100, worst);
}

// What the history adds to each step, timed alone: the step's own time is what the window's
// run spends besides, so this ratio is the bound a watched run can show.
void CostPerStep() {
  static SimState s;
  BuildCluster(s);
  constexpr int Steps = 20000;
  auto t = Clock::now();
  for (int k = 0; k < Steps; ++k) RunStep(s);
  const double step = MillisecondsSince(t) * 1e6 / Steps;
  RunHistory h;
  h.Attach(s);
  const long long Records = 10 * LongRun;
  t = Clock::now();
  for (long long k = 1; k <= Records; ++k) h.Record(s, k);
  const double record = MillisecondsSince(t) * 1e6 / static_cast<double>(Records);
  std::printf("History per step: %.1f ns against %.0f ns for the step; ratio %.5f\n\n", record,
              step, step / (step + record));
}

void Memory() {
  // Two taons: the history's size does not depend on the scene, and the run is quick.
  const long long Steps = 10 * LongRun;
  static SimState s;
  s.TaonCount = MaxTaons;
  s.DT = 0.01L;
  PlaceTaon(s, 1, 1, 1, 1, 0, 0, 0, 0, 1);
  PlaceTaon(s, 2, 1, 1, -1, 0, 0, 0, 0, -1);
  RunHistory h;
  RunRecorded(s, h, Steps);
  std::printf(
      "History over %lld steps: %zu snapshots, interval %lld, %.1f MB held (bound %.1f MB, "
      "goal < 64 MB)\n\n",
      Steps, h.Snapshots().size(), h.Interval(), h.MemoryBytes() / 1e6,
      (RunHistory::MaxSnapshots * sizeof(RunHistory::Snapshot)) / 1e6);
}

double WatchedRun(TMainForm& form, bool history) {
  constexpr int Steps = 20000;
  SetHistoryKept(history);
  BuildCluster(Global);
  Global.StepCount = 0;
  form.findChild<QCheckBox*>("ShowList")->setChecked(true);
  form.FormPaint();
  QApplication::processEvents();
  QElapsedTimer t;
  t.start();
  {
    bench::StopAt stop(form, Steps);
    form.findChild<QPushButton*>("Go")->click();
  }
  const double rate = Global.StepCount / (t.nsecsElapsed() / 1e9);
  SetHistoryKept(true);
  return rate;
}

// Whether every command of taons-cli succeeded.
bool CliOk = true;

double CliSeconds(const std::string& args) {
  bool ok = true;
  const double seconds =
      bench::CommandSeconds(std::string("'") + TAONS_CLI + "' " + args + " 2>/dev/null", ok);
  CliOk = CliOk && ok;
  return seconds;
}

void Archive(const QString& folder) {
  const long long Steps = std::max(100LL, LongRun / 10);
  static SimState s;
  BuildCluster(s);
  const std::string file = folder.toStdString() + "/cluster.dao";
  SaveConfiguration(s, file);
  const std::string archive = folder.toStdString() + "/run.h5";
  // The machine's load drifts from second to second: the two runs go in turns, and the ratio is
  // the median of the rounds' ratios.
  double plain = 1e9, archived = 1e9;
  std::vector<double> ratios;
  for (int round = 0; round < Rounds; ++round) {
    const double p =
        CliSeconds("run '" + file + "' --steps " + std::to_string(Steps) + " --threads 1");
    const double a = CliSeconds("run '" + file + "' --steps " + std::to_string(Steps) +
                                " --threads 1 --archive '" + archive + "' --every 100");
    plain = std::min(plain, p);
    archived = std::min(archived, a);
    ratios.push_back(p / a);
  }
  bench::Figure("taons-cli run, 20 taons, %lld steps, %d rounds in turns, one thread\n", Steps,
                Rounds);
  std::printf("  no archive:              best %.3f s\n", plain);
  std::printf(
      "  archive every 100 steps: best %.3f s  best/best %.3f, median ratio %.3f (goal >= "
      "0.9)\n",
      archived, plain / archived, bench::Median(ratios));
  std::printf("  archive size: %.1f MB for %lld frames\n",
              QFileInfo(QString::fromStdString(archive)).size() / 1e6, Steps / 100 + 1);
  std::remove(archive.c_str());
}

}  // namespace

//   bench_history [STEPS [ROUNDS]]
int main(int argc, char** argv) {
  if (argc > 1) LongRun = std::max(1000LL, std::atoll(argv[1]));
  if (argc > 2) Rounds = std::max(1, std::atoi(argv[2]));
  SetStepThreads(1);
  Latency();
  CostPerStep();
  Memory();

  const QString home = bench::PrepareWindowBench();
  QApplication app(argc, argv);
  TMainForm form;
  form.show();
  QApplication::processEvents();
  form.findChild<QPushButton*>("Go")->setEnabled(true);
  Global.ImageMode = false;
  double on = 0, off = 0;
  for (int round = 0; round < Rounds; ++round) {  // the best of the rounds, alternating
    off = std::max(off, WatchedRun(form, false));
    on = std::max(on, WatchedRun(form, true));
  }
  bench::Figure("Watched run, 20 taons, listing shown, best of %d, one thread\n", Rounds);
  std::printf(
      "  history off: %8.0f steps/s\n  history on:  %8.0f steps/s  on/off = %.3f (goal >= "
      "0.98)\n\n",
      off, on, on / off);

  Archive(home);
  return CliOk ? 0 : 1;
}
