#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "display/Trails.h"
#include "figures/Scenes.h"

namespace {

// Twenty taons whose shown x is the number of the step.
SimState Moving() {
  SimState s;
  s.TaonCount = MaxTaons;
  for (int i = 1; i <= MaxTaons; ++i) PlaceTaon(s, i, 1, 1, 0, i, 0);
  for (int i = 1; i <= MaxTaons; ++i) s.XShown[i] = 0, s.YShown[i] = i, s.ZShown[i] = 0;
  return s;
}

void MoveTo(SimState& s, long long step) {
  for (int i = 1; i <= MaxTaons; ++i) s.XShown[i] = static_cast<Extended>(step);
}

TEST(TrailStore, MemoryBoundedAndThinnedEvenlyOverAMillionSteps) {
  TrailStore store;
  store.On = true;
  SimState s = Moving();
  store.Seed(s);
  constexpr long long Steps = 1'000'000;
  for (long long k = 1; k <= Steps; ++k) {
    MoveTo(s, k);
    store.Record(s);
  }
  const std::size_t bound =
      MaxTaons * (static_cast<std::size_t>(TrailStore::DefaultLength) + 1) * PackedPoints::Bytes +
      sizeof(SimState) + TrailStore::CheckpointBytes();
  EXPECT_LE(store.MemoryBytes(), bound);
  // What the user guide says of twenty taons at 5,000 points: under 4 MB, the two logs of a
  // window's run included.
  EXPECT_LT(store.MemoryBytes() + 2 * TrailStore::LogCapacity * (sizeof(Point3) + 1), 4'000'000u);
  for (int i = 1; i <= MaxTaons; ++i) {
    const TrailStore::Trail& t = store.Of(i);
    ASSERT_LE(t.points.size(), static_cast<std::size_t>(TrailStore::DefaultLength));
    ASSERT_GT(t.points.size(), static_cast<std::size_t>(TrailStore::DefaultLength / 2));
    EXPECT_EQ(t.recorded, Steps + 1);
    EXPECT_EQ(t.last.x, Steps);
    // The kept points are the whole path at an even spacing, from its start.
    for (std::size_t k = 0; k < t.points.size(); ++k)
      ASSERT_EQ(t.points[k].x, static_cast<Extended>(k * t.stride)) << i << " " << k;
    EXPECT_GT(static_cast<long long>(t.points.size()) * t.stride, Steps - t.stride);
  }
}

TEST(TrailStore, LengthClearAbsentTaonsAndOff) {
  TrailStore store;
  SimState s = Moving();
  store.Record(s);
  EXPECT_EQ(store.Of(1).recorded, 0);  // off: nothing kept
  store.On = true;
  store.SetLength(100);
  for (long long k = 0; k < 1000; ++k) {
    MoveTo(s, k);
    store.Record(s);
  }
  EXPECT_LE(store.Of(3).points.size(), 100u);
  // A shorter length thins an existing trail at once, and at least half of the new length must
  // survive: 5 to 10 points here.
  store.SetLength(10);
  EXPECT_LE(store.Of(3).points.size(), 10u);
  EXPECT_GE(store.Of(3).points.size(), 5u);
  EXPECT_EQ(store.Length(), 10);
  store.SetLength(0);
  EXPECT_EQ(store.Length(), TrailStore::MinLength);

  // A destroyed taon's trail ends where it vanished.
  s.Present[4] = 0;
  const long long ended = store.Of(4).recorded;
  // Recording goes on for the others, while taon 4 keeps the x of the loop's last step, 999.
  MoveTo(s, 5000);
  store.Record(s);
  EXPECT_EQ(store.Of(4).recorded, ended);
  EXPECT_EQ(store.Of(4).last.x, 999);
  EXPECT_EQ(store.Of(5).last.x, 5000);

  const unsigned generation = store.Generation();
  store.Clear();
  EXPECT_NE(store.Generation(), generation);
  EXPECT_EQ(store.MemoryBytes(), 0u);
  for (int i = 1; i <= MaxTaons; ++i) EXPECT_EQ(store.Of(i).recorded, 0);
  store.Restart(s);  // starts where the present taons are
  EXPECT_EQ(store.Of(5).recorded, 1);
  EXPECT_EQ(store.Of(4).recorded, 0);
  store.Seed(s);  // only trails that have none
  EXPECT_EQ(store.Of(5).recorded, 1);
}

TEST(TrailRaster, LinesClippedToThePicture) {
  using Pixels = std::vector<std::pair<int, int>>;
  auto line = [](long long x0, long long y0, long long x1, long long y1) {
    Pixels p;
    RasterLine(x0, y0, x1, y1, 10, 5, [&](int x, int y) { p.push_back({x, y}); });
    return p;
  };
  EXPECT_EQ(line(2, 2, 2, 2), (Pixels{{2, 2}}));
  EXPECT_EQ(line(1, 1, 4, 1), (Pixels{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
  EXPECT_EQ(line(0, 0, 2, 2), (Pixels{{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_EQ(line(-5, -5, -1, -1), Pixels{});
  // A taon far away: the line ends at the edge, quickly, and stays inside.
  const Pixels far = line(3, 2, 4'000'000'000'000LL, 2);
  // Only x = 3 to 9 lie inside the picture, which gives the 7 pixels.
  EXPECT_EQ(far.front(), (std::pair{3, 2}));
  EXPECT_EQ(far.back(), (std::pair{9, 2}));
  EXPECT_EQ(far.size(), 7u);
  const Pixels across =
      line(-1'000'000'000'000LL, -1'000'000'000'000LL, 1'000'000'000'000LL, 1'000'000'000'000LL);
  EXPECT_FALSE(across.empty());
  EXPECT_LE(across.size(), 10u);
  for (auto [x, y] : across) EXPECT_TRUE(x >= 0 && x < 10 && y >= 0 && y < 5);
}

}  // namespace
