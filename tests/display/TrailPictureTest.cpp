// The trail picture after a view change against a fresh projection of the true path.
#include <gtest/gtest.h>

#include <QImage>

#include "core/ConfigFile.h"
#include "core/Law.h"
#include "display/MovieFrame.h"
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
            2 * 101 * PackedPoints::Bytes + sizeof(SimState) + TrailStore::CheckpointBytes());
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
      // Where trails cross the order of the steps shows: drawn taon by taon they come out
      // otherwise, drawn whole from the kept points they come out as drawn step by step.
      QImage taonByTaon(Size, QImage::Format_RGB32);
      taonByTaon.fill(Qt::black);
      TrailPen pen;
      for (int i = 1; i <= MaxTaons; ++i) {
        const TrailStore::Trail& t = each.Of(i);
        if (t.recorded == 0) continue;
        for (const Point3& p : t.points)
          PenTo(v, Size.width(), Size.height(), pen, i, p,
                [&](int x, int y) { taonByTaon.setPixel(x, y, TrailColour(i)); });
      }
      EXPECT_GT(Differing(taonByTaon, everyStep.image()), 0);
      TrailPicture whole;
      EXPECT_TRUE(whole.Update(v, each, Size, nullptr));
      EXPECT_EQ(Differing(whole.image(), everyStep.image()), 0);
    }
  }
}

QImage BlackImage() {
  QImage image(Size, QImage::Format_RGB32);
  image.fill(Qt::black);
  return image;
}

// The trails of store drawn taon by taon, each whole before the next: where trails cross, this
// is what the step order changes.
QImage TaonByTaon(const ViewState& v, const TrailStore& store) {
  QImage image(Size, QImage::Format_RGB32);
  image.fill(Qt::black);
  TrailPen pen;
  for (int i = 1; i <= MaxTaons; ++i) {
    const TrailStore::Trail& t = store.Of(i);
    if (t.recorded == 0) continue;
    for (const Point3& p : t.points)
      PenTo(v, Size.width(), Size.height(), pen, i, p,
            [&](int x, int y) { image.setPixel(x, y, TrailColour(i)); });
    PenTo(v, Size.width(), Size.height(), pen, i, t.last,
          [&](int x, int y) { image.setPixel(x, y, TrailColour(i)); });
  }
  return image;
}

// A movie frame, trails and taons, is the window's picture of the same step with the taons'
// pixels over it: the frame traced after every step, the window's picture drawn whole after
// the recording (its log holds none of the recorded steps), with the trails kept whole or
// thinned, started with the recording or before it.
TEST(TrailPicture, MovieFramesAreTheWindowsPicture) {
  struct Case {
    int length;
    long long before, recorded;
  };
  for (const Case c :
       {Case{TrailStore::DefaultLength, 0, 1500}, Case{TrailStore::DefaultLength, 700, 800},
        Case{64, 0, 1500}, Case{64, 900, 600}}) {
    SimState s;
    BuildCluster(s);
    TrailStore store;
    store.On = true;
    store.SetLength(c.length);
    store.Seed(s);
    for (long long k = 0; k < c.before; ++k) {
      RunStep(s);
      store.Record(s);
    }
    ViewState v = Turned(0.3L, 120);
    MovieFrame frame(Size.width(), Size.height());
    frame.Draw(v, s, &store, false, false);
    for (long long k = 1; k <= c.recorded; ++k) {
      RunStep(s);
      store.Record(s);
      if (k == c.recorded)
        frame.Draw(v, s, &store, false, false);
      else
        frame.Trace(v, s, &store);
    }
    TrailPicture window;
    ASSERT_TRUE(window.Update(v, store, Size, nullptr));
    QImage expected = window.image().copy();
    for (int i = 1; i <= std::min(s.TaonCount, MaxTaons); ++i)
      if (s.Present[i] && v.Projected[i] &&
          QRect(QPoint(0, 0), Size).contains(v.ScreenX[i], v.ScreenY[i]))
        expected.setPixel(v.ScreenX[i], v.ScreenY[i], qRgb(0, 255, 0));
    QImage movie(Size, QImage::Format_RGB32);
    for (int y = 0; y < Size.height(); ++y)
      for (int x = 0; x < Size.width(); ++x)
        movie.setPixel(x, y, frame.pixels()[static_cast<std::size_t>(y) * Size.width() + x]);
    EXPECT_EQ(c.length < 1000, store.Thinned());
    // The case has crossings that the order of drawing decides.
    EXPECT_GT(Differing(TaonByTaon(v, store), window.image()), 20) << c.length << " " << c.before;
    EXPECT_GT(Differing(expected, BlackImage()), 1000);
    EXPECT_EQ(Differing(movie, expected), 0) << c.length << " " << c.before;
  }
}

// A movie frame's numbers, as the window's: no box, so the arrows and the taons stay lit under
// them, and taon 1's arrow is its trail's colour, not the taons' lime.
TEST(TrailPicture, MovieFrameNumbersHideNoArrows) {
  SimState s;
  BuildCluster(s);
  s.Uz[1] = 10;
  ViewState v = Turned(0, 120);
  MovieFrame without(Size.width(), Size.height()), with(Size.width(), Size.height());
  without.Draw(v, s, nullptr, false, true);
  with.Draw(v, s, nullptr, true, true);
  int lit = 0, digits = 0, first = 0;
  for (std::size_t k = 0; k < without.pixels().size(); ++k) {
    const std::uint32_t was = without.pixels()[k], is = with.pixels()[k];
    if (was != 0xff000000u) {
      ++lit;
      EXPECT_NE(is, 0xff000000u) << k % Size.width() << "," << k / Size.width();
    }
    digits += is == 0xff00ff00u && was != 0xff00ff00u;
    first += was == TrailColourOf(1);
  }
  EXPECT_GT(lit, 100);
  EXPECT_GT(digits, 100);
  EXPECT_GT(first, 10);
}

// A time step changed while the trails are on is replayed as the run went: a turn redraws the
// path the run took, not the kept points.
TEST(TrailPicture, ReplayKeepsTheTimeStepChanges) {
  const SimState start = Planet();
  SimState s = start;
  TrailStore store;
  RecordRun(store, s, 100, 20'000);
  s.DT = s.DT * 2;
  for (int k = 0; k < 20'000; ++k) {
    RunStep(s);
    store.Record(s);
  }
  s.DT = s.DT / 4;
  for (int k = 0; k < 20'000; ++k) {
    RunStep(s);
    store.Record(s);
  }
  ASSERT_TRUE(store.Thinned());
  const ViewState v = Turned(0.7L, 150);
  TrailPicture picture;
  picture.Update(v, store, Size, nullptr);
  EXPECT_GT(store.ReplayPieces(), 0) << "the replay was refused";
  // The true path, stepped with the same changes.
  QImage fresh(Size, QImage::Format_RGB32);
  fresh.fill(Qt::black);
  {
    TrailStore every;
    SimState t = start;
    RecordRun(every, t, 1'000'000, 20'000);
    t.DT = t.DT * 2;
    for (int k = 0; k < 20'000; ++k) {
      RunStep(t);
      every.Record(t);
    }
    t.DT = t.DT / 4;
    for (int k = 0; k < 20'000; ++k) {
      RunStep(t);
      every.Record(t);
    }
    ASSERT_FALSE(every.Thinned());
    TrailPicture kept;
    kept.Update(v, every, Size, nullptr);
    fresh = kept.image().copy();
  }
  EXPECT_GT(Differing(fresh, BlackImage()), 200);
  EXPECT_EQ(Differing(picture.image(), fresh), 0);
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
  EXPECT_LE(store.MemoryBytes(), MaxTaons * (TrailStore::DefaultLength + 1) * PackedPoints::Bytes +
                                     TrailStore::LogCapacity * (sizeof(Point3) + 1) +
                                     sizeof(SimState) + TrailStore::CheckpointBytes());
}

}  // namespace
