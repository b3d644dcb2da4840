// The trail picture after a view change against a fresh projection of the true path.
#include <gtest/gtest.h>

#include <QImage>

#include "core/ConfigFile.h"
#include "core/Law.h"
#include "display/TrailDrawing.h"
#include "display/Trails.h"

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
  store.On = true;
  store.SetLength(100);
  SimState s = start;
  store.Seed(s);
  constexpr long long Steps = 200'000;
  for (long long k = 1; k <= Steps; ++k) {
    RunStep(s);
    store.Record(s);
  }
  ASSERT_TRUE(store.Thinned());
  EXPECT_LE(store.MemoryBytes(), 2 * 101 * sizeof(Point3) + sizeof(SimState));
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

// A state changed between two steps (an edit) ends elsewhere than the replay: the kept points
// are drawn, and no path the taons never took.
TEST(TrailPicture, AnEditedStateFallsBackToTheKeptPoints) {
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
  std::vector<std::pair<int, Point3>> passed;
  EXPECT_FALSE(store.Replay([&](int i, const Point3& p) { passed.push_back({i, p}); }));
  EXPECT_FALSE(store.Replay([&](int, const Point3&) { ADD_FAILURE(); }));
  TrailPicture picture;
  picture.Update(Turned(0.3L, 120), store, Size, nullptr);
  EXPECT_GT(Differing(picture.image(), QImage(Size, QImage::Format_RGB32)), 0);
  store.Clear();  // a new start replays again
  store.Seed(s);
  RunStep(s);
  store.Record(s);
  EXPECT_TRUE(store.Replay([](int, const Point3&) {}));
}

}  // namespace
