// The run history: Step Back and Go to Step latency deep into a run, the history's memory over
// 10^7 steps, a watched run with the history against one without, and archive writing.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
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

#include "app/HistoryCommands.h"
#include "app/MainForm.h"
#include "core/ConfigFile.h"
#include "core/History.h"
#include "core/Law.h"
#include "core/ParallelStep.h"
#include "display/Trails.h"
#include "figures/Scenes.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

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
  constexpr long long Steps = 1000000;
  static SimState s;
  BuildCluster(s);
  RunHistory h;
  const auto t0 = Clock::now();
  RunRecorded(s, h, Steps);
  std::printf("20 taons, %lld steps recorded in %.1f s; interval %lld, %zu snapshots\n", Steps,
              Ms(Clock::now() - t0) / 1000, h.Interval(), h.Snapshots().size());
  // Step Back from the end, ten times one after another (each replays up to the interval).
  double worst = 0, sum = 0;
  for (int k = 0; k < 10; ++k) {
    const auto t = Clock::now();
    h.Restore(s, h.Shown() - 1);
    const double ms = Ms(Clock::now() - t);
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
    const double ms = Ms(Clock::now() - t);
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
  const double step = Ms(Clock::now() - t) * 1e6 / Steps;
  RunHistory h;
  h.Attach(s);
  constexpr long long Records = 10000000;
  t = Clock::now();
  for (long long k = 1; k <= Records; ++k) h.Record(s, k);
  const double record = Ms(Clock::now() - t) * 1e6 / Records;
  std::printf("History per step: %.1f ns against %.0f ns for the step; ratio %.5f\n\n", record,
              step, step / (step + record));
}

void Memory() {
  // Two taons: the history's size does not depend on the scene, and the run is quick.
  constexpr long long Steps = 10000000;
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

class StopAt : public QObject {
 public:
  StopAt(TMainForm& form, int steps) : form_(form), steps_(steps) { startTimer(1); }
  void timerEvent(QTimerEvent*) override {
    if (Global.StepCount >= steps_ && !Global.Stopped) form_.findChild<QPushButton*>("Go")->click();
  }

 private:
  TMainForm& form_;
  int steps_;
};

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
    StopAt stop(form, Steps);
    form.findChild<QPushButton*>("Go")->click();
  }
  const double rate = Global.StepCount / (t.nsecsElapsed() / 1e9);
  SetHistoryKept(true);
  return rate;
}

double CliSeconds(const std::string& args) {
  const auto t = Clock::now();
  const std::string command = std::string("'") + TAONS_CLI + "' " + args + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return Ms(Clock::now() - t) / 1000;
}

void Archive(const QString& folder) {
  constexpr int Steps = 100000;
  static SimState s;
  BuildCluster(s);
  const std::string file = folder.toStdString() + "/cluster.dao";
  SaveConfiguration(s, file);
  const std::string archive = folder.toStdString() + "/run.h5";
  // The machine's load drifts from second to second: the two runs go in turns, and the ratio is
  // the median of the rounds' ratios.
  constexpr int Rounds = 7;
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
  std::sort(ratios.begin(), ratios.end());
  std::printf("taons-cli run, 20 taons, %d steps, %d rounds in turns, one thread\n", Steps, Rounds);
  std::printf("  no archive:              best %.3f s\n", plain);
  std::printf(
      "  archive every 100 steps: best %.3f s  best/best %.3f, median ratio %.3f (goal >= "
      "0.9)\n",
      archived, plain / archived, ratios[Rounds / 2]);
  std::printf("  archive size: %.1f MB for %d frames\n",
              QFileInfo(QString::fromStdString(archive)).size() / 1e6, Steps / 100 + 1);
  std::remove(archive.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  SetStepThreads(1);
  Latency();
  CostPerStep();
  Memory();

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QByteArray home = QDir::tempPath().toUtf8() + "/taons-bench-home";
  QDir().mkpath(QString::fromUtf8(home));
  qputenv("HOME", home);
  QApplication app(argc, argv);
  TMainForm form;
  form.show();
  QApplication::processEvents();
  form.findChild<QPushButton*>("Go")->setEnabled(true);
  Global.ImageMode = false;
  double on = 0, off = 0;
  for (int round = 0; round < 7; ++round) {  // best of seven, alternating
    off = std::max(off, WatchedRun(form, false));
    on = std::max(on, WatchedRun(form, true));
  }
  std::printf("Watched run, 20 taons, listing shown, best of 7, one thread\n");
  std::printf(
      "  history off: %8.0f steps/s\n  history on:  %8.0f steps/s  on/off = %.3f (goal >= "
      "0.98)\n\n",
      off, on, on / off);

  Archive(QString::fromUtf8(home));
  return 0;
}
