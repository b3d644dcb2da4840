// Soak of the real window: a watched run of 100000 steps of twenty taons with the listing and
// the point numbers shown, resident memory printed along the way. Under LeakSanitizer the
// windows are destroyed at the end and a leak makes the exit status non-zero.
//   window_soak [STEPS] [ALLOWED_GROWTH_KIB]
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/MainForm.h"
#include "app/Program.h"
#include "core/ConfigFile.h"
#include "core/TestSupport.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "soak/Rss.h"

namespace {

// Runs until StepCount reaches target; a 0 ms timer looks between steps and presses Stop.
void RunUntil(TMainForm& form, int target, int report) {
  QTimer stopper;
  int reported = Global.StepCount;
  QObject::connect(&stopper, &QTimer::timeout, [&] {
    if (Global.StepCount - reported >= report) {
      reported = Global.StepCount;
      std::printf("  step %6d: %ld KiB\n", Global.StepCount, ResidentKiB());
    }
    if (!Global.Stopped && Global.StepCount >= target) Control<QPushButton>(&form, "Go")->click();
  });
  stopper.start(0);
  Control<QPushButton>(&form, "Go")->click();  // returns when the run has ended
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::atoi(argv[1]) : 100000;
  const long allowed = argc > 2 ? std::atol(argv[2]) : 2048;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TempDir home;
  qputenv("HOME", home.path().c_str());
  SimState s;
  s.TaonCount = MaxTaons;
  BuildCluster(s);
  SaveConfiguration(s, home.File("cluster.dao"));
  WriteBytes(home.File("Start.-f-"), home.File("cluster.dao"));

  int result = 0;
  {
    QApplication app(argc, argv);
    ProgramWindows windows = CreateProgramWindows();
    TMainForm& form = *windows.mainForm;
    form.show();
    QApplication::processEvents();
    if (Global.ImageMode || !Control<QPushButton>(&form, "Go")->isEnabled() ||
        !Control<QCheckBox>(&form, "ShowList")->isChecked()) {
      std::printf("the window did not open the cluster with the listing shown\n");
      return 1;
    }
    Control<QAction>(&form, "ShowNumbersOfPoints")->trigger();
    const long shown = ResidentKiB();
    // Caches (glyphs, the listing's texts) fill during the first steps.
    RunUntil(form, 1000, steps);
    const long start = ResidentKiB();
    std::printf(
        "window soak: resident memory with the window shown %ld KiB, after 1000 steps "
        "%ld KiB\n",
        shown, start);
    RunUntil(form, steps, steps / 10);
    const long end = ResidentKiB();
    std::printf(
        "window soak: %d steps, resident memory at start %ld KiB, at end %ld KiB "
        "(growth allowed %ld KiB)\n",
        Global.StepCount, start, end, allowed);
    if (Global.StepCount < steps || end - start > allowed) result = 1;
    windows.Reset();
  }
  return result;
}
