// The trail picture after a view change against a fresh projection of the true path.
#include <gtest/gtest.h>

#include <QImage>

#include "core/ConfigFile.h"
#include "core/Law.h"
#include "display/TrailDrawing.h"
#include "display/Trails.h"
#include "figures/Scenes.h"

namespace {

const QSize Size(596, 200);

SimState Planet() {
  SimState s;
  ApplyStartupDefaults(s);
  EXPECT_TRUE(LoadConfiguration(s, std::string(TAONS_SOURCE_DIR) + "/examples/planet.dao").opened);
  ApplyStartupRunParameters(s);
  s.ImageMode = false;
  return s;
}

ViewState Turned(Extended teta, Extended scale) {
  ViewState v;
  ApplyViewStartupDefaults(v);
  UpdateCentre(v, Size.width(), Size.height());
  v.TetaView = teta;
  v.Scale = scale;
  BuildViewMatrix(v);
  return v;
}

// The true path: every step's shown position from `from`, projected by v, joined step by step.
QImage FreshProjection(SimState s, long long steps, const ViewState& v) {
  QImage image(Size, QImage::Format_RGB32);
  image.fill(Qt::black);
  bool reached[MaxTaons + 1] = {};
  long long rx[MaxTaons + 1] = {}, ry[MaxTaons + 1] = {};
  for (long long k = 0; k <= steps; ++k) {
    if (k > 0) RunStep(s);
    for (int i = 1; i <= s.TaonCount; ++i) {
      if (!s.Present[i]) continue;
      long long x = 0, y = 0;
      if (!TrailPixel(v, {s.XShown[i], s.YShown[i], s.ZShown[i]}, x, y)) {
        reached[i] = false;
        continue;
      }
      auto plot = [&](int px, int py) { image.setPixel(px, py, TrailColour(i)); };
      RasterLine(reached[i] ? rx[i] : x, reached[i] ? ry[i] : y, x, y, Size.width(), Size.height(),
                 plot);
      reached[i] = true;
      rx[i] = x;
      ry[i] = y;
    }
  }
  return image;
}

// Trails of `length` points a taon over `steps` steps from s, each step recorded unlogged.
void RecordRun(TrailStore& store, SimState& s, int length, long long steps) {
  store.On = true;
  store.SetLength(length);
  store.Seed(s);
  for (long long k = 1; k <= steps; ++k) {
    RunStep(s);
    store.Record(s);
  }
}

int Differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// Far beyond the kept points, a turn, a zoom and a resize each redraw the run's own path.
TEST(TrailPicture, ViewChangesRedrawTheTruePath) {
  const SimState start = Planet();
  TrailStore store;
  SimState s = start;
  constexpr long long Steps = 200'000;
  RecordRun(store, s, 100, Steps);
  ASSERT_TRUE(store.Thinned());
  EXPECT_LE(store.MemoryBytes(),
            2 * 101 * sizeof(Point3) + sizeof(SimState) + TrailStore::CheckpointBytes());
  TrailPicture picture;
  for (const auto& [teta, scale] :
       {std::pair<Extended, Extended>{0, 120}, {0.01L, 120}, {0.7L, 120}, {0.7L, 333}}) {
    const ViewState v = Turned(teta, scale);
    EXPECT_TRUE(picture.Update(v, store, Size, nullptr));
    const QImage fresh = FreshProjection(start, Steps, v);
    EXPECT_GT(Differing(fresh, QImage(Size, QImage::Format_RGB32)), 0);
    EXPECT_EQ(Differing(picture.image(), fresh), 0) << static_cast<double>(teta);
  }
  // Steps recorded after the redraw go on from where it ended.
  ViewState v = Turned(0.7L, 333);
  for (int k = 0; k < 500; ++k) {
    RunStep(s);
    store.Record(s);
    ASSERT_FALSE(picture.Update(v, store, Size, nullptr)) << k;
  }
  EXPECT_EQ(Differing(picture.image(), FreshProjection(start, Steps + 500, v)), 0);
  // Steps recorded with no drawing between them (a recording) redraw the picture whole.
  for (int k = 0; k < 30; ++k) {
    RunStep(s);
    store.Record(s);
  }
  EXPECT_TRUE(picture.Update(v, store, Size, nullptr));
  EXPECT_EQ(Differing(picture.image(), FreshProjection(start, Steps + 530, v)), 0);
}

// The replay runs in pieces from checkpoints, on several threads, and lays their pictures over
// each other: the twenty crossing trails of the cluster, thinned, with the checkpoints thinned
// too, after a turn are still the fresh projection of every step, overlaps in step order.
TEST(TrailPicture, ReplayInPiecesDrawsTheWholePath) {
  SimState start;
  BuildCluster(start);
  TrailStore store;
  SimState s = start;
  // More records than MaxCheckpoints times the first spacing: the checkpoints are thinned once.
  constexpr long long Steps = 70'000;
  RecordRun(store, s, 50, Steps);
  ASSERT_TRUE(store.Thinned());
  EXPECT_GT(store.ReplayPieces(), 8);  // more pieces than threads: several waves
  const ViewState v = Turned(0.7L, 400);
  TrailPicture picture;
  EXPECT_TRUE(picture.Update(v, store, Size, nullptr));
  const QImage fresh = FreshProjection(start, Steps, v);
  EXPECT_GT(Differing(fresh, QImage(Size, QImage::Format_RGB32)), 1000);
  EXPECT_EQ(Differing(picture.image(), fresh), 0);
  // And the picture goes on from where the pieces left each trail.
  for (int k = 0; k < 40; ++k) {
    RunStep(s);
    store.Record(s, TrailStore::Logged);
  }
  EXPECT_FALSE(picture.Update(v, store, Size, nullptr));
  EXPECT_EQ(Differing(picture.image(), FreshProjection(start, Steps + 40, v)), 0);
}

// A state changed between two steps (an edit) ends elsewhere than the replay: the kept points
// are drawn, and no path the taons never took. So it is when the edit falls between two of the
// replay's checkpoints, and later pieces of the replay would end where the trails do.
TEST(TrailPicture, AnEditedStateFallsBackToTheKeptPoints) {
  for (const auto& [steps, edit] : {std::pair{1000, 500}, std::pair{5000, 1500}}) {
    SCOPED_TRACE(edit);
    SimState s = Planet();
    TrailStore store;
    store.On = true;
    store.SetLength(10);
    store.Seed(s);
    for (int k = 1; k <= steps; ++k) {
      RunStep(s);
      if (k == edit) s.X[2] += 0.5L;
      store.Record(s);
    }
    TrailPicture picture;
    picture.Update(Turned(0.3L, 120), store, Size, nullptr);
    EXPECT_GT(Differing(picture.image(), QImage(Size, QImage::Format_RGB32)), 0);
    EXPECT_EQ(store.ReplayPieces(), 0);
    int passed = 0;
    EXPECT_FALSE(store.Replay([&](int, const Point3&) { ++passed; }));
    EXPECT_EQ(passed, 0);
  }
  SimState s = Planet();
  TrailStore store;
  store.On = true;
  store.SetLength(10);
  store.Seed(s);
  for (int k = 1; k <= 1000; ++k) {
    RunStep(s);
    if (k == 500) s.X[2] += 0.5L;
    store.Record(s);
  }
  EXPECT_FALSE(store.Replay([&](int, const Point3&) {}));
  store.Clear();  // a new start replays again
  store.Seed(s);
  RunStep(s);
  store.Record(s);
  EXPECT_TRUE(store.Replay([](int, const Point3&) {}));
}

// A run that logs its steps and brings the picture up to date only at irregular frames (and
// when the log is full) draws what an update after every step draws: the twenty crossing trails
// of the cluster, their overlaps in step order, through thinning, follow and a turn; and the
// pixels reported as changed bring a copy of the picture along with it. Both the picture on its
// own and the view's holder, whose painter draws the full logs on its thread, as a run does.
TEST(TrailPicture, UpdatedAtFramesAsAfterEveryStep) {
  struct Case {
    int length, follow;
  };
  for (const Case c : {Case{64, FollowNone}, Case{TrailStore::DefaultLength, 3}}) {
    SimState s;
    BuildCluster(s);
    TrailStore each, framed, painted;
    for (TrailStore* store : {&each, &framed, &painted}) {
      store->On = true;
      store->Follow = c.follow;
      store->SetLength(c.length);
      store->Seed(s);
    }
    ViewState v = Turned(0.3L, 120);
    TrailPicture everyStep, atFrames;
    TrailPictureHolder holder;
    everyStep.Update(v, each, Size, nullptr);
    atFrames.Update(v, framed, Size, nullptr);
    UpdateTrailPicture(holder, Size, v, s, painted);
    holder.pendingWhole = false;  // put on the canvas below
    // What the canvas shows, from the reported pixels.
    QImage screen = atFrames.image().copy(), paintedScreen = holder.picture.image().copy();
    std::vector<QPoint> changed;
    bool paintedWhole = false;
    auto frame = [&] {
      changed.clear();
      if (atFrames.Update(v, framed, Size, &changed))
        screen = atFrames.image().copy();
      else
        for (const QPoint& p : changed) screen.setPixel(p, atFrames.image().pixel(p));
      framed.DropLog();
      paintedWhole = UpdateTrailPicture(holder, Size, v, s, painted);
      if (holder.pendingWhole)
        paintedScreen = holder.picture.image().copy();
      else
        for (const QPoint& p : holder.pending)
          paintedScreen.setPixel(p, holder.picture.image().pixel(p));
      holder.pending.clear();
      holder.pendingWhole = false;
    };
    unsigned seed = 7;
    int untilFrame = 1, frames = 0, fullLogs = 0;
    for (int k = 1; k <= 4000; ++k) {
      RunStep(s);
      each.Record(s);
      framed.Record(s, TrailStore::Logged);
      painted.Record(s, TrailStore::Logged);
      if (k == 2500) {
        v = Turned(0.9L, 150);  // the view turns: both are drawn at once, whole
        frame();
      }
      ASSERT_EQ(everyStep.Update(v, each, Size, nullptr), k == 2500) << k;
      // Frames every 1 to 150 steps (the log fills in some), and one long gap.
      seed = seed * 1103515245u + 12345u;
      if (--untilFrame == 0 || k == 4000) {
        frame();
        // Only the turn redraws the painted picture whole: the painter left nothing undrawn.
        EXPECT_FALSE(paintedWhole) << k;
        ++frames;
        untilFrame = 1 + static_cast<int>(seed >> 16) % 150;
      } else if (framed.LogFull()) {
        ASSERT_FALSE(atFrames.Update(v, framed, Size, &changed));
        framed.DropLog();
        for (const QPoint& p : changed) screen.setPixel(p, atFrames.image().pixel(p));
        changed.clear();
        ASSERT_TRUE(painted.LogFull());
        PassTrailsOn(holder, Size, v, s, painted);
        EXPECT_EQ(painted.LogSize(), 0);
        ++fullLogs;
      }
      if (k == 200) untilFrame = 2000;
    }
    EXPECT_GT(frames, 20);
    EXPECT_GT(fullLogs, 10);
    EXPECT_EQ(c.length < 1000, each.Thinned());
    QImage black(Size, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_GT(Differing(everyStep.image(), black), 1000);
    EXPECT_EQ(Differing(atFrames.image(), everyStep.image()), 0) << c.length;
    EXPECT_EQ(Differing(screen, atFrames.image()), 0) << c.length;
    EXPECT_EQ(Differing(holder.picture.image(), everyStep.image()), 0) << c.length;
    EXPECT_EQ(Differing(paintedScreen, everyStep.image()), 0) << c.length;
    if (!each.Thinned()) {
      // Drawn taon by taon the overlaps come out otherwise: the order of the steps shows.
      TrailPicture taonByTaon;
      taonByTaon.Update(v, each, Size, nullptr);
      EXPECT_GT(Differing(taonByTaon.image(), everyStep.image()), 0);
    }
  }
}

// A log that overflowed, or a step recorded unlogged, does not hold every missed step: the
// picture is drawn whole.
TEST(TrailPicture, StepsTheLogMissedRedrawWhole) {
  SimState s;
  BuildCluster(s);
  TrailStore store;
  store.On = true;
  store.Seed(s);
  const ViewState v = Turned(0.3L, 120);
  TrailPicture picture;
  picture.Update(v, store, Size, nullptr);
  for (int k = 0; k < 10; ++k) {
    RunStep(s);
    store.Record(s, TrailStore::Logged);
  }
  EXPECT_FALSE(picture.Update(v, store, Size, nullptr));
  store.DropLog();
  while (!store.LogFull()) {
    RunStep(s);
    store.Record(s, TrailStore::Logged);
  }
  RunStep(s);
  store.Record(s, TrailStore::Logged);  // no room: the log starts again
  EXPECT_EQ(store.LogSize(), MaxTaons);
  EXPECT_TRUE(picture.Update(v, store, Size, nullptr));
  store.DropLog();
  for (int k = 0; k < 3; ++k) {
    RunStep(s);
    store.Record(s, k == 1 ? TrailStore::Logged : false);
  }
  EXPECT_TRUE(picture.Update(v, store, Size, nullptr));
  EXPECT_LE(store.MemoryBytes(), MaxTaons * (TrailStore::DefaultLength + 1) * sizeof(Point3) +
                                     TrailStore::LogCapacity * (sizeof(Point3) + 1) +
                                     sizeof(SimState) + TrailStore::CheckpointBytes());
}

}  // namespace
