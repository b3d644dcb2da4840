/*
 * Measures one chosen quantity along a run and keeps its curve in bounded memory. ObservableSeries
 * groups steps into blocks of width_ steps, each keeping only its lowest and highest point, and
 * doubles the width when there are too many. SeriesSampler fills such a series on its own thread
 * from two sources: states passed through a one-place slot while a run goes on, and a history
 * replayed by a fill. The mutex guards the series, the choice and the reference state like_, while
 * atomic flags hand over the slot and signal a cancel. Start or Begin has to set like_ before
 * states are handed over, since the slot carries only the motion.
 */
#include "core/ObservableSeries.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/Observables.h"

bool NamesTaon(GraphQuantity q) {
  return q == GraphQuantity::TaonX || q == GraphQuantity::TaonY || q == GraphQuantity::TaonZ ||
         q == GraphQuantity::TaonSpeed || q == GraphQuantity::Distance;
}

namespace {

// Stands for a quantity that has no value, such as the position of an absent taon.
// ObservableSeries::Add drops it, so the curve has no point there.
constexpr Extended NaN = std::numeric_limits<Extended>::quiet_NaN();

// The range is tested before Present is read, so any i may be passed.
bool Slot(const SimState& s, int i) {
  return i >= 1 && i <= std::min(s.TaonCount, MaxTaons) && s.Present[i];
}

// Rounds down for negative a too, with b > 0: -1 over 4 gives -1, where plain division gives 0.
// Halving an index this way gives the same block as dividing the step by the doubled width, which
// Merge relies on.
long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// Quantities of single taons are answered first, so that Measure, which computes the whole set,
// runs only for the others.
Extended MeasureChoice(const SimState& s, const GraphChoice& c, Extended first) {
  switch (c.quantity) {
    case GraphQuantity::TaonX:
      return Slot(s, c.taon) ? s.X[c.taon] : NaN;
    case GraphQuantity::TaonY:
      return Slot(s, c.taon) ? s.Y[c.taon] : NaN;
    case GraphQuantity::TaonZ:
      return Slot(s, c.taon) ? s.Z[c.taon] : NaN;
    case GraphQuantity::TaonSpeed:
      return Slot(s, c.taon) ? Speed(s, c.taon) : NaN;
    case GraphQuantity::Distance:
      return Slot(s, c.taon) && Slot(s, c.other) ? Distance(s, c.taon, c.other) : NaN;
    default:
      break;
  }
  const Observables o = Measure(s);
  switch (c.quantity) {
    case GraphQuantity::Kinetic:
      return o.kinetic;
    case GraphQuantity::Potential:
      return o.potential;
    case GraphQuantity::Total:
      return o.total;
    case GraphQuantity::RelativeChange:
      return RelativeChange(o.total, first);
    case GraphQuantity::MomentumX:
    case GraphQuantity::MomentumY:
    case GraphQuantity::MomentumZ:
      // Needs the X, Y and Z values to follow each other in the enumeration; the center below
      // needs the same.
      return o.momentum[static_cast<int>(c.quantity) - static_cast<int>(GraphQuantity::MomentumX)];
    case GraphQuantity::CenterX:
    case GraphQuantity::CenterY:
    case GraphQuantity::CenterZ:
      return o.center[static_cast<int>(c.quantity) - static_cast<int>(GraphQuantity::CenterX)];
    default:
      return NaN;
  }
}

std::string ChoiceColumn(const GraphChoice& c) {
  // Indexed by the enumeration's value, so both must keep the same order. Taon 2's speed becomes
  // "taon_2_speed", the distance of 3 and 7 "distance_3_7".
  static constexpr const char* Names[] = {"kinetic_energy",
                                          "potential_energy",
                                          "total_energy",
                                          "relative_energy_change",
                                          "momentum_x",
                                          "momentum_y",
                                          "momentum_z",
                                          "center_x",
                                          "center_y",
                                          "center_z",
                                          "x",
                                          "y",
                                          "z",
                                          "speed",
                                          "distance"};
  const std::string name = Names[static_cast<int>(c.quantity)];
  if (c.quantity == GraphQuantity::Distance)
    return name + "_" + std::to_string(c.taon) + "_" + std::to_string(c.other);
  if (NamesTaon(c.quantity)) return "taon_" + std::to_string(c.taon) + "_" + name;
  return name;
}

// At least 2, or Merge might not end: halving downwards brings indexes to 0 or -1, and those two
// never join.
ObservableSeries::ObservableSeries(std::size_t maxBlocks)
    : max_(std::max<std::size_t>(maxBlocks, 2)) {}

void ObservableSeries::Clear() {
  blocks_.clear();
  width_ = 1;
}

// Steps may come in any order, as a fill adds points before those of the live run. At width 4,
// step 10 belongs to block 2, steps 8 to 11. On equal values the point already kept stays.
void ObservableSeries::Add(long long step, double value) {
  if (!std::isfinite(value)) return;
  const long long index = FloorDiv(step, width_);
  auto it = !blocks_.empty() && blocks_.back().index < index
                ? blocks_.end()
                : std::lower_bound(blocks_.begin(), blocks_.end(), index,
                                   [](const Block& b, long long i) { return b.index < i; });
  const Point p{step, value};
  if (it != blocks_.end() && it->index == index) {
    if (value < it->low.value) it->low = p;
    if (value > it->high.value) it->high = p;
    return;
  }
  if (blocks_.capacity() <= max_) {
    // Room for the cap and the one block past it at once, so the vector never grows beyond.
    const std::size_t at = static_cast<std::size_t>(it - blocks_.begin());
    // reserve invalidates it, hence the position saved before and rebuilt after.
    blocks_.reserve(max_ + 1);
    it = blocks_.begin() + static_cast<std::ptrdiff_t>(at);
  }
  blocks_.insert(it, Block{index, p, p});
  if (blocks_.size() > max_) Merge();
}

// Five blocks 0 to 4 at width 1 with a cap of 4 become 0, 1 and 2 at width 2. One pass may join
// nothing, as with indexes 0, 2 and 4, so it repeats until they fit. Writing in place is possible
// because out never passes k.
void ObservableSeries::Merge() {
  while (blocks_.size() > max_) {
    width_ *= 2;
    std::size_t out = 0;
    for (std::size_t k = 0; k < blocks_.size(); ++k) {
      Block b = blocks_[k];
      b.index = FloorDiv(b.index, 2);
      if (out > 0 && blocks_[out - 1].index == b.index) {
        Block& into = blocks_[out - 1];
        if (b.low.value < into.low.value) into.low = b.low;
        if (b.high.value > into.high.value) into.high = b.high;
      } else {
        blocks_[out++] = b;
      }
    }
    blocks_.resize(out);
  }
}

// Goes from the back and stops at the first block wholly kept, as earlier blocks hold earlier
// steps. With a low at 8 and a high at 11, cutting after 9 leaves the point at 8 as both.
void ObservableSeries::TruncateAfter(long long step) {
  while (!blocks_.empty()) {
    Block& b = blocks_.back();
    const bool low = b.low.step <= step, high = b.high.step <= step;
    if (low && high) break;
    if (!low && !high) {
      blocks_.pop_back();
      continue;
    }
    // What the block held between its two kept points is not known: the one left stands alone.
    b.low = b.high = low ? b.low : b.high;
    break;
  }
}

std::size_t ObservableSeries::MemoryBytes() const {
  return sizeof(*this) + blocks_.capacity() * sizeof(Block);
}

// A block whose low and high are the same step gives one point, otherwise two in step order.
std::vector<ObservableSeries::Point> ObservableSeries::Points() const {
  std::vector<Point> out;
  out.reserve(blocks_.size() * 2);
  for (const Block& b : blocks_) {
    const Point& a = b.low.step <= b.high.step ? b.low : b.high;
    const Point& z = b.low.step <= b.high.step ? b.high : b.low;
    out.push_back(a);
    if (z.step != a.step) out.push_back(z);
  }
  return out;
}

std::vector<ObservableSeries::Point> ObservableSeries::Decimate(long long from, long long to,
                                                                int columns) const {
  std::vector<Point> out;
  if (columns < 1 || to < from) return out;
  // The + 1 keeps the last step inside the last column: for 0 to 99 in 10 columns, step 99 gives
  // 990 / 100, column 9.
  const long double span = static_cast<long double>(to - from) + 1;
  const auto column = [&](long long step) {
    return static_cast<long long>(static_cast<long double>(step - from) * columns / span);
  };
  long long current = -1;
  Point low{}, high{};
  const auto emit = [&] {
    if (current < 0) return;
    const Point& a = low.step <= high.step ? low : high;
    const Point& z = low.step <= high.step ? high : low;
    out.push_back(a);
    if (!(z == a)) out.push_back(z);
  };
  const auto take = [&](const Point& p) {
    if (p.step < from || p.step > to) return;
    const long long c = column(p.step);
    if (c != current) {
      emit();
      current = c;
      low = high = p;
      return;
    }
    if (p.value < low.value) low = p;
    if (p.value > high.value) high = p;
  };
  // Starts at the block containing from. The blocks at either end may reach outside the range, so
  // take tests each point again.
  auto it = std::lower_bound(blocks_.begin(), blocks_.end(), FloorDiv(from, width_),
                             [](const Block& b, long long i) { return b.index < i; });
  for (; it != blocks_.end() && it->index <= FloorDiv(to, width_); ++it) {
    // In step order, so the columns come in order.
    if (it->low.step <= it->high.step) {
      take(it->low);
      if (it->high.step != it->low.step) take(it->high);
    } else {
      take(it->high);
      take(it->low);
    }
  }
  // A column is written when the next one begins, so the last one is still pending here.
  emit();
  return out;
}

// Of two points equally far the earlier wins: with 10 and 20, step 15 gives 10. An empty series
// gives no value.
std::optional<ObservableSeries::Point> ObservableSeries::Nearest(long long step) const {
  std::optional<Point> best;
  for (const Point& p : Points())
    if (!best || std::llabs(p.step - step) < std::llabs(best->step - step)) best = p;
  return best;
}

std::string SeriesCsv(const ObservableSeries& series, const std::string& column) {
  std::string out = "step," + column + "\n";
  char buffer[64];
  for (const ObservableSeries::Point& p : series.Points()) {
    out += std::to_string(p.step);
    out += ',';
    // 17 significant digits bring back the same double when read, and to_chars writes a full stop
    // in any locale.
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, p.value, std::chars_format::general, 17);
    out.append(buffer, r.ptr);
    out += '\n';
  }
  return out;
}

// Work uses the other members at once, so thread_ must be declared after them.
SeriesSampler::SeriesSampler() : thread_([this] { Work(); }) {}

SeriesSampler::~SeriesSampler() {
  // Work tests stop_ only between fills, so a running fill is ended first to keep the join short.
  Cancel();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// Cancel takes the mutex itself, so it comes before the lock. The new epoch makes Add refuse a
// value still being measured for the old choice, and the new version makes TakeSlot reload its
// reference state.
void SeriesSampler::Start(const GraphChoice& choice, const SimState& like, Extended first) {
  Cancel();
  std::lock_guard lock(mutex_);
  series_.Clear();
  choice_ = choice;
  like_ = like;
  ++likeVersion_;
  first_ = first;
  ++epoch_;
  filledTo_ = -1;
  offering_.store(true, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
}

// Keeps the choice, the epoch and the curve up to like's step, so a run continued from there
// extends it. filledTo_ is lowered too, or the next fill would skip the steps cut off.
void SeriesSampler::Begin(const SimState& like) {
  Cancel();
  std::lock_guard lock(mutex_);
  like_ = like;
  ++likeVersion_;
  series_.TruncateAfter(like.StepCount);
  filledTo_ = std::min<long long>(filledTo_, like.StepCount);
  generation_.fetch_add(1, std::memory_order_release);
}

GraphChoice SeriesSampler::Choice() const {
  std::lock_guard lock(mutex_);
  return choice_;
}

// Takes no lock, so the run does not wait for a measurement. The caller must have seen full as
// false, since TakeSlot reads the slot while it is true; the release store publishes the step and
// motion written before it.
void SeriesSampler::Hand(const SimState& s) {
  slot_.step = s.StepCount;
  CopyMotion(slot_.motion, s);
  slot_.full.store(true, std::memory_order_release);
}

void SeriesSampler::Fill(std::unique_ptr<RunHistory> history, bool snapshots, bool detail,
                         long long stride) {
  Cancel();
  {
    std::lock_guard lock(mutex_);
    fill_ = std::move(history);
    fillSnapshots_ = snapshots;
    fillDetail_ = detail;
    // RunFill divides by the stride, so it may not be 0.
    fillStride_ = std::max(1LL, stride);
    filling_.store(fill_ != nullptr, std::memory_order_release);
  }
  wake_.notify_all();
}

void SeriesSampler::Cancel() {
  std::unique_lock lock(mutex_);
  if (!filling_.load(std::memory_order_acquire)) return;
  cancel_.store(true, std::memory_order_release);
  // Waiting frees the mutex, which the fill needs for its last Add and to clear filling_.
  wake_.wait(lock, [this] { return !filling_.load(std::memory_order_acquire); });
  cancel_.store(false, std::memory_order_release);
}

// The epoch is tested under the lock that guards the series, so Start cannot come between test and
// change. samples_ also counts values the series drops.
void SeriesSampler::Add(unsigned epoch, long long step, Extended value) {
  std::lock_guard lock(mutex_);
  if (epoch != epoch_) return;
  series_.Add(step, static_cast<double>(value));
  samples_.fetch_add(1, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
}

void SeriesSampler::TakeSlot(SimState& live, unsigned& liveVersion) {
  if (!slot_.full.load(std::memory_order_acquire)) return;
  unsigned epoch = 0;
  GraphChoice choice;
  Extended first = 0;
  {
    std::lock_guard lock(mutex_);
    if (liveVersion != likeVersion_) {
      live = like_;
      liveVersion = likeVersion_;
    }
    epoch = epoch_;
    choice = choice_;
    first = first_;
  }
  CopyMotion(live, slot_.motion);
  const long long step = slot_.step;
  // Freed before measuring: live is this thread's own copy, so the run can hand over its next
  // state meanwhile.
  slot_.full.store(false, std::memory_order_release);
  Add(epoch, step, MeasureChoice(live, choice, first));
}

void SeriesSampler::RunFill(RunHistory& history, unsigned epoch, SimState& live,
                            unsigned& liveVersion) {
  SimState s;
  GraphChoice choice;
  Extended first = 0;
  long long from = history.First();
  {
    std::lock_guard lock(mutex_);
    s = like_;
    choice = choice_;
    first = first_;
    // Resumes after the last step an earlier fill measured, or at the history's start.
    from = std::max(from, filledTo_ + 1);
  }
  const auto cancelled = [this] { return cancel_.load(std::memory_order_acquire); };
  // A quick pass over the snapshots gives the whole curve coarsely before the slow replay refines
  // it. Live states are taken in between, so a run going on is not left out.
  if (fillSnapshots_)
    for (const RunHistory::Snapshot& snap : history.Snapshots()) {
      if (cancelled()) return;
      RestoreFrame(s, history.Base(), snap.record, snap.step == history.First());
      s.StepCount = static_cast<int>(snap.step);
      Add(epoch, snap.step, MeasureChoice(s, choice, first));
      TakeSlot(live, liveVersion);
    }
  if (!fillDetail_ || from > history.Last()) return;
  const long long stride = fillStride_, origin = history.First();
  long long step = from;
  // Measures every stride-th step from the origin and also the last: stride 100 over 0 to 250
  // gives 0, 100, 200 and 250. Add releases the mutex before it is locked here again.
  const auto measure = [&](const SimState& t) {
    if ((step - origin) % stride != 0 && step != history.Last()) return;
    Add(epoch, step, MeasureChoice(t, choice, first));
    std::lock_guard lock(mutex_);
    if (epoch == epoch_) filledTo_ = std::max(filledTo_, step);
  };
  history.Replay(
      s, from, history.Last(), measure,
      [&](const SimState& t) {
        ++step;
        measure(t);
      },
      [&](long long) { return !cancelled(); });
}

void SeriesSampler::Work() {
  // Idle priority: the measurer runs only on time no other thread wants.
  sched_param none{};
  // If idle scheduling is refused, the lowest nice value is set for this thread alone, by its
  // thread id.
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &none) != 0)
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
  SimState live;
  unsigned liveVersion = ~0u;
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (fill_) {
      std::unique_ptr<RunHistory> history = std::move(fill_);
      const unsigned epoch = epoch_;
      lock.unlock();
      RunFill(*history, epoch, live, liveVersion);
      // The history is freed without the lock and before filling_ is cleared, so its memory is
      // gone once Cancel returns.
      history.reset();
      lock.lock();
      if (!fill_) filling_.store(false, std::memory_order_release);
      wake_.notify_all();
      continue;
    }
    if (slot_.full.load(std::memory_order_acquire)) {
      lock.unlock();
      TakeSlot(live, liveVersion);
      lock.lock();
      // At most one live sample each half millisecond: the graph needs no more while the run
      // goes on (the steps between are replayed once it stops), and a measurer kept busy would
      // take from the step the core's turbo and the memory it shares.
      wake_.wait_for(lock, std::chrono::microseconds(500), [this] { return stop_ || fill_; });
      continue;
    }
    // Hand does not notify, so the slot is polled; an early wake-up only tests it sooner.
    wake_.wait_for(lock, std::chrono::microseconds(500));
  }
}
