// Exact trails over a long run: the step rate with trails off and on, the memory they hold, a
// redraw after a turn against a fresh projection of every step, and thirty turns queued on the
// view, each drawn against all drawn once.
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "BenchSupport.h"
#include "core/ConfigFile.h"
#include "core/Law.h"
#include "display/ListingGrid.h"
#include "display/SceneController.h"
#include "display/SceneView.h"
#include "display/TrailDrawing.h"
#include "display/Trails.h"

namespace {

const QSize Size(596, 200);

ViewState Turned(Extended teta) {
  ViewState v;
  ApplyViewStartupDefaults(v);
  UpdateCentre(v, Size.width(), Size.height());
  v.TetaView = teta;
  BuildViewMatrix(v);
  return v;
}

// Thirty turn clicks on a view whose trails are redrawn by their replay: each drawn as it comes
// (what the view did before it waited for the queued turns), and as the view draws them now.
void QueuedTurns(const SimState& start, long long steps) {
  QWidget window;
  SceneView canvas(&window);
  ListingGrid listing(&window);
  SimState s = start;
  ViewState view;
  ApplyViewStartupDefaults(view);
  TrailStore store;
  store.On = true;
  SceneController scene(canvas, listing, s, view, store, window, [] { return Size.height(); });
  window.resize(Size.width(), 377);
  canvas.setGeometry(0, 0, Size.width(), Size.height());
  window.show();
  QCoreApplication::processEvents();
  scene.Paint();
  for (long long k = 0; k < steps; ++k) {
    RunStep(s);
    store.Record(s);
  }
  scene.DrawTaons();
  constexpr int Turns = 30;
  const unsigned long long before = store.ReplaysBegun();
  const double each = bench::Seconds([&] {
    for (int k = 0; k < Turns; ++k) {
      view.TetaView = view.TetaView + view.AngleStep;
      scene.DrawTaons();
    }
  });
  const unsigned long long eachReplays = store.ReplaysBegun() - before;
  const double queued = bench::Seconds([&] {
    for (int k = 0; k < Turns; ++k) scene.DaoTeta1Click();
    QCoreApplication::processEvents();
  });
  const unsigned long long queuedReplays = store.ReplaysBegun() - before - eachReplays;
  std::printf(
      "30 queued turns, %lld-step trail: each drawn %8.3f s (%llu replays), drawn once %8.3f s "
      "(%llu replay)  each/once = %.1f\n",
      steps, each, eachReplays, queued, queuedReplays, each / queued);
}

}  // namespace

//   bench_trails [STEPS [TURN-STEPS]]
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const long long steps = argc > 1 ? std::atoll(argv[1]) : 10'000'000;
  const long long turnSteps = argc > 2 ? std::atoll(argv[2]) : std::min(steps, 1'000'000LL);
  SimState start;
  ApplyStartupDefaults(start);
  if (!LoadConfiguration(start, std::string(TAONS_SOURCE_DIR) + "/examples/planet.dao").opened)
    return 1;
  start.ImageMode = false;
  const ViewState v = Turned(0);

  SimState s = start;
  const double off = static_cast<double>(steps) / bench::Seconds([&] {
                       for (long long k = 0; k < steps; ++k) RunStep(s);
                     });

  // On: every step logged and the trail picture drawn from the log whenever it is full, as the
  // window's run does between its frames (there on a thread of its own).
  TrailStore store;
  store.On = true;
  TrailPicture picture;
  s = start;
  store.Seed(s);
  picture.Update(v, store, Size, nullptr);
  const double on = static_cast<double>(steps) / bench::Seconds([&] {
                      for (long long k = 0; k < steps; ++k) {
                        RunStep(s);
                        store.Record(s, TrailStore::Logged);
                        if (store.LogFull()) {
                          picture.Update(v, store, Size, nullptr);
                          store.DropLog();
                        }
                      }
                      picture.Update(v, store, Size, nullptr);
                      store.DropLog();
                    });

  // A 0.01-rad turn: the whole trail again, by the replay.
  const ViewState turned = Turned(0.01L);
  const double redraw = bench::Seconds([&] { picture.Update(turned, store, Size, nullptr); });

  // The true path's pixels at the turned view, drawn step by step as the run goes.
  TrailStore every;
  every.On = true;
  TrailPicture fresh;
  s = start;
  every.Seed(s);
  fresh.Update(turned, every, Size, nullptr);
  for (long long k = 0; k < steps; ++k) {
    RunStep(s);
    every.Record(s);
    fresh.Update(turned, every, Size, nullptr);
  }
  int trail = 0, off_path = 0;
  for (int y = 0; y < Size.height(); ++y)
    for (int x = 0; x < Size.width(); ++x) {
      const bool a = IsTrailColour(picture.image().pixel(x, y));
      const bool b = IsTrailColour(fresh.image().pixel(x, y));
      trail += b;
      if (a == b) continue;
      // A pixel is off the path when no pixel of the true path lies within one pixel of it.
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const QPoint q(x + dx, y + dy);
          if (!QRect(QPoint(0, 0), Size).contains(q)) continue;
          near = IsTrailColour((a ? fresh : picture).image().pixel(q));
        }
      off_path += !near;
    }
  std::printf("planet, %lld steps, trail memory %d points a taon\n", steps, store.Length());
  std::printf("step alone:               %10.0f steps/s\n", off);
  std::printf("step + trails recorded:   %10.0f steps/s  on/off = %.3f\n", on, on / off);
  std::printf(
      "trail store holds:        %10.2f MB (bound: %d taons x %d points x %zu B + %zu B + log "
      "%d x %zu B + %d checkpoints, %zu B)\n",
      store.MemoryBytes() / 1e6, MaxTaons, store.Length() + 1, PackedPoints::Bytes,
      sizeof(SimState), TrailStore::LogCapacity, sizeof(Point3) + 1, TrailStore::MaxCheckpoints,
      TrailStore::CheckpointBytes());
  std::printf(
      "redraw after a turn:      %10.3f s (replay of every step, in pieces on every core)\n",
      redraw);
  std::printf("trail pixels: %d; more than a pixel off the true path after the turn: %d\n", trail,
              off_path);
  QueuedTurns(start, turnSteps);
  return 0;
}
