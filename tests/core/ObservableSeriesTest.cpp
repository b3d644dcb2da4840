// The graph's store of measured values, its thinning to pixel columns, and its measuring thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "core/Law.h"
#include "core/ObservableSeries.h"
#include "core/Observables.h"
#include "figures/Scenes.h"

namespace {

using Point = ObservableSeries::Point;

// A wandering value with spikes, so columns have extremes away from their edges.
std::vector<Point> Walk(long long n, unsigned seed) {
  // The seed alone fixes the sequence, so a test can build the same walk again. Step k sits at
  // index k, which is what lets a test look up a drawn point's true value as walk[step].
  std::mt19937 random(seed);
  std::normal_distribution<double> d(0, 1);
  std::vector<Point> out;
  double v = 0;
  for (long long k = 0; k < n; ++k) {
    // The spike goes only into the stored sample, not into v: steps 13, 110, 207 and so on jump by
    // up to a few hundred, and the next step is back on the walk.
    v += d(random);
    out.push_back({k, (k % 97 == 13) ? v + 50 * d(random) : v});
  }
  return out;
}

// Waits for a condition of another thread, failing after a generous deadline.
template <typename F>
bool Eventually(F done) {
  // The steady clock keeps the deadline independent of changes to the system time. A condition
  // that never comes true ends in false, so the calling test fails instead of hanging.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Works out each column's lowest and highest value directly from the raw samples and demands the
// same from the points Decimate returns. Comparing whole maps also catches a column that is
// missing or one that should be empty.
TEST(ObservableSeries, DecimationKeepsEachColumnsLowestAndHighest) {
  struct Case {
    long long samples;
    int columns;
    std::size_t cap;
    // Both ends are inclusive. In the fifth case at most 256 blocks hold 16384 steps, so a block
    // averages at least 64 steps while a column spans 128.
    long long from, to;
  };
  // Without thinning, a column at any offset; thinned, columns holding whole blocks.
  const Case cases[] = {
      {1000, 300, 1 << 16, 0, 999},
      {1000, 7, 1 << 16, 100, 900},
      {50, 200, 1 << 16, 0, 49},
      {100000, 640, 1 << 17, 0, 99999},
      {1 << 14, 128, 256, 0, (1 << 14) - 1},
      {1 << 16, 64, 512, 0, (1 << 16) - 1},
  };
  for (const Case& c : cases) {
    const std::vector<Point> walk = Walk(c.samples, static_cast<unsigned>(c.samples));
    ObservableSeries series(c.cap);
    for (const Point& p : walk) series.Add(p.step, p.value);
    ASSERT_LE(series.Blocks(), c.cap);
    const long long span = c.to - c.from + 1;
    std::map<long long, std::pair<double, double>> want;  // column: lowest, highest
    for (const Point& p : walk) {
      if (p.step < c.from || p.step > c.to) continue;
      // Integer division spreads from..to over columns 0 to columns - 1. For 100..900 in 7 columns
      // the span is 801: step 214 gives 798 / 801 = 0, step 215 gives 805 / 801 = 1, and step 900
      // gives 5600 / 801 = 6. With 50 samples in 200 columns only every fourth column is filled.
      const long long col = (p.step - c.from) * c.columns / span;
      auto [it, fresh] = want.try_emplace(col, p.value, p.value);
      if (!fresh) {
        it->second.first = std::min(it->second.first, p.value);
        it->second.second = std::max(it->second.second, p.value);
      }
    }
    const std::vector<Point> drawn = series.Decimate(c.from, c.to, c.columns);
    std::map<long long, std::pair<double, double>> got;
    // Starts below the first step, so that step 0 passes the strict comparison.
    long long previous = -1;
    for (const Point& p : drawn) {
      EXPECT_EQ(p.value, walk[static_cast<std::size_t>(p.step)].value) << "not a sample";
      EXPECT_GT(p.step, previous) << "not in step order";
      previous = p.step;
      const long long col = (p.step - c.from) * c.columns / span;
      auto [it, fresh] = got.try_emplace(col, p.value, p.value);
      if (!fresh) {
        it->second.first = std::min(it->second.first, p.value);
        it->second.second = std::max(it->second.second, p.value);
      }
    }
    // One lowest and one highest point per column at most, however many samples fall into it.
    EXPECT_LE(drawn.size(), 2 * static_cast<std::size_t>(c.columns));
    EXPECT_EQ(got, want) << c.samples << " samples in " << c.columns << " columns, cap " << c.cap;
  }
}

TEST(ObservableSeries, TenMillionStepsStayWithinTheBound) {
  ObservableSeries series;
  const long long n = 10'000'000;
  // The argument runs from 0 to just under 100, nearly 16 periods, so the sine reaches both
  // extremes many times.
  for (long long k = 0; k < n; ++k) series.Add(k, std::sin(static_cast<double>(k) * 1e-5));
  EXPECT_LE(series.Blocks(), ObservableSeries::DefaultMaxBlocks);
  EXPECT_LE(series.MemoryBytes(), 700'000u);
  // The extremes of the whole run are kept, at their steps.
  double low = 2, high = -2;
  for (const Point& p : series.Decimate(0, n - 1, 800)) {
    // Recomputing the sine from the point's own step shows that thinning kept value and step
    // together.
    EXPECT_EQ(p.value, std::sin(static_cast<double>(p.step) * 1e-5));
    low = std::min(low, p.value);
    high = std::max(high, p.value);
  }
  // Neighbouring samples are 1e-5 apart in the argument, so one lies within 5e-6 of a peak and
  // misses 1 by about 1e-11, far inside this limit.
  EXPECT_LT(low, -0.999999);
  EXPECT_GT(high, 0.999999);
}

TEST(ObservableSeries, OrderOfArrivalDoesNotMatter) {
  const std::vector<Point> walk = Walk(5000, 7);
  // 5000 samples against a cap of 300 force both series to thin, one while steps arrive in order
  // and one while they arrive mixed.
  ObservableSeries forward(300), shuffled(300);
  for (const Point& p : walk) forward.Add(p.step, p.value);
  std::vector<Point> mixed = walk;
  std::shuffle(mixed.begin(), mixed.end(), std::mt19937(3));
  for (const Point& p : mixed) shuffled.Add(p.step, p.value);
  // The same blocks' extremes; a tie may keep another step of the same value.
  const auto a = forward.Points(), b = shuffled.Points();
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k].value, b[k].value);
}

TEST(ObservableSeries, TruncateForgetsLaterStepsAndNonNumbersAreNotKept) {
  ObservableSeries series;
  for (long long k = 0; k < 100; ++k) series.Add(k, static_cast<double>(k));
  series.Add(100, std::nan(""));
  series.Add(101, INFINITY);
  EXPECT_EQ(series.Points().back().step, 99);
  // The named step itself stays; only those after it go.
  series.TruncateAfter(41);
  EXPECT_EQ(series.Points().back(), (Point{41, 41}));
  // A forgotten step can be added again with a new value, as a run continued from an earlier point
  // would do.
  series.Add(60, -1);
  // Step 58 is 2 away from 60 and 17 from 41; step 44 is 3 away from 41 and 16 from 60.
  EXPECT_EQ(series.Nearest(58), (Point{60, -1}));
  EXPECT_EQ(series.Nearest(44), (Point{41, 41}));
}

TEST(ObservableSeries, CsvHoldsTheExactValues) {
  ObservableSeries series;
  // Hard cases for printing: the smallest positive double, the double just above 1, and fractions
  // with no finite binary form.
  const double values[] = {0.1, -1.0 / 3, 6.02214076e23, 5e-324, -0.0, 1.0000000000000002};
  for (int k = 0; k < 6; ++k) series.Add(k * 10, values[k]);
  const std::string csv = SeriesCsv(series, ChoiceColumn({GraphQuantity::Total}));
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "step,total_energy");
  for (int k = 0; k < 6; ++k) {
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(k * 10));
    const std::string number = line.substr(line.find(',') + 1);
    // Admits only plain decimal notation, so a comma as decimal separator, hexadecimal digits or
    // grouping marks would fail.
    EXPECT_EQ(number.find_first_not_of("0123456789.e+-"), std::string::npos) << number;
    EXPECT_EQ(std::strtod(number.c_str(), nullptr), values[k]) << number;
  }
  EXPECT_EQ(ChoiceColumn({GraphQuantity::TaonSpeed, 3, 1}), "taon_3_speed");
  EXPECT_EQ(ChoiceColumn({GraphQuantity::Distance, 2, 5}), "distance_2_5");
}

TEST(ObservableSeries, ChoicesMeasureTheirQuantities) {
  SimState s;
  BuildCluster(s);
  for (int k = 0; k < 20; ++k) RunStep(s);
  const Observables o = Measure(s);
  // A reference 0.1% off the present total, so the relative change is tested on something other
  // than equal arguments.
  const Extended first = o.total * 1.001L;
  struct Case {
    GraphChoice choice;
    Extended want;
  };
  const Case cases[] = {
      {{GraphQuantity::Kinetic}, o.kinetic},
      {{GraphQuantity::Potential}, o.potential},
      {{GraphQuantity::Total}, o.total},
      {{GraphQuantity::RelativeChange}, RelativeChange(o.total, first)},
      {{GraphQuantity::MomentumY}, o.momentum[1]},
      {{GraphQuantity::CenterZ}, o.center[2]},
      {{GraphQuantity::TaonX, 3}, s.X[3]},
      {{GraphQuantity::TaonZ, 4}, s.Z[4]},
      {{GraphQuantity::TaonSpeed, 2}, Speed(s, 2)},
      {{GraphQuantity::Distance, 1, 5}, Distance(s, 1, 5)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MeasureChoice(s, c.choice, first), c.want) << ChoiceColumn(c.choice);
  // An absent taon measures as NaN, alone or as either end of a distance; a series does not keep
  // such values.
  s.Present[3] = 0;
  EXPECT_TRUE(std::isnan(MeasureChoice(s, {GraphQuantity::TaonX, 3}, first)));
  EXPECT_TRUE(std::isnan(MeasureChoice(s, {GraphQuantity::Distance, 1, 3}, first)));
}

// A run of n steps recorded in a history as the window records it.
std::unique_ptr<RunHistory> Recorded(SimState& s, long long n, std::vector<Extended>& totals) {
  auto h = std::make_unique<RunHistory>();
  h->Attach(s);
  // Entry 0 is the total before any step, so totals[k] belongs to step k throughout.
  totals.push_back(Measure(s).total);
  for (long long k = 1; k <= n; ++k) {
    RunStep(s);
    // The count is set before Record, so the recorded state carries its own step number.
    s.StepCount = static_cast<int>(k);
    h->Record(s, k);
    totals.push_back(Measure(s).total);
  }
  h->Settle(s);
  return h;
}

TEST(SeriesSampler, FillMeasuresSnapshotsThenEveryStep) {
  SimState s;
  BuildCluster(s);
  // Kept because Recorded advances s to the end of the run.
  const SimState start = s;
  std::vector<Extended> totals;
  // The 40 extra steps end the run between two multiples of the interval, so the replay must also
  // go past the last snapshot.
  const long long n = 3 * RunHistory::FirstInterval + 40;
  auto history = Recorded(s, n, totals);
  SeriesSampler sampler;
  sampler.Start({GraphQuantity::Total}, start, totals[0]);
  // Snapshots only: their steps, nothing between.
  auto copy = std::make_unique<RunHistory>(*history);
  // Fill takes ownership of the history it is given, so it gets a copy and the original stays for
  // the comparison and the second fill.
  sampler.Fill(std::move(copy), true, false, 1);
  ASSERT_TRUE(Eventually([&] { return !sampler.Filling(); }));
  auto points = sampler.WithSeries([](const ObservableSeries& x) { return x.Points(); });
  ASSERT_EQ(points.size(), history->Snapshots().size());
  for (const Point& p : points) {
    EXPECT_EQ(p.step % RunHistory::FirstInterval, 0);
    EXPECT_EQ(p.value, static_cast<double>(totals[static_cast<std::size_t>(p.step)]));
  }
  // Then the replay: every step, each the value of the run at that step.
  sampler.Fill(std::make_unique<RunHistory>(*history), false, true, 1);
  ASSERT_TRUE(Eventually([&] { return !sampler.Filling(); }));
  points = sampler.WithSeries([](const ObservableSeries& x) { return x.Points(); });
  // Steps 0 to n once each: the snapshot steps measured by the first fill do not appear twice.
  ASSERT_EQ(points.size(), static_cast<std::size_t>(n + 1));
  for (const Point& p : points)
    EXPECT_EQ(p.value, static_cast<double>(totals[static_cast<std::size_t>(p.step)])) << p.step;
}

TEST(SeriesSampler, OfferedStatesAreMeasuredAndACancelStopsAFill) {
  SimState s;
  BuildCluster(s);
  SeriesSampler sampler;
  const GraphChoice choice{GraphQuantity::Distance, 2, 7};
  sampler.Start(choice, s, 0);
  // Holds every offered step, because which of them get measured depends on the timing of the
  // threads.
  std::map<long long, Extended> want;
  for (int k = 1; k <= 2000; ++k) {
    RunStep(s);
    s.StepCount = k;
    want[k] = Distance(s, 2, 7);
    sampler.Offer(s);
    if (k % 100 == 0) {  // slower than the measurer looks, now and then
      // Waiting for k / 100 samples, such as 10 at step 1000, guarantees the 20 samples expected
      // after step 2000.
      ASSERT_TRUE(Eventually([&] { return sampler.Samples() >= k / 100; }));
    }
  }
  const auto points = sampler.WithSeries([](const ObservableSeries& x) { return x.Points(); });
  EXPECT_GE(points.size(), 20u);
  // at() throws for a step that was never offered, so a stray sample fails the test as well.
  for (const Point& p : points) EXPECT_EQ(p.value, static_cast<double>(want.at(p.step)));

  // A long replay, cancelled: Cancel returns once the measurer has let go.
  SimState r;
  BuildCluster(r);
  std::vector<Extended> totals;
  auto history = Recorded(r, 20000, totals);
  sampler.Start({GraphQuantity::Total}, r, totals[0]);
  sampler.Fill(std::move(history), false, true, 1);
  sampler.Cancel();
  // Checked without waiting, since the fill must already be over when Cancel returns.
  EXPECT_FALSE(sampler.Filling());
}

}  // namespace
