// What the graph window draws: one measured quantity against the step, kept in bounded memory,
// and the thread that measures it away from the stepping thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Global.h"
#include "core/History.h"

// The quantities a graph can show; the taon ones name one taon (or two for the distance).
enum class GraphQuantity {
  Kinetic,
  Potential,
  Total,
  RelativeChange,  // (E - E0) / |E0|, E0 the total energy at the history's first step
  MomentumX,
  MomentumY,
  MomentumZ,
  CenterX,
  CenterY,
  CenterZ,
  TaonX,
  TaonY,
  TaonZ,
  TaonSpeed,
  Distance,
};
inline constexpr int GraphQuantityCount = 15;

struct GraphChoice {
  GraphQuantity quantity = GraphQuantity::Total;
  int taon = 1, other = 2;  // slots 1..MaxTaons
  bool operator==(const GraphChoice&) const = default;
};

// Whether the quantity names a taon (one, or two for the distance).
bool NamesTaon(GraphQuantity q);
// The quantity on s; first is E0 for the relative change. A taon that is absent gives NaN.
Extended MeasureChoice(const SimState& s, const GraphChoice& c, Extended first);
// The CSV column's name: total_energy, taon_3_speed, distance_2_5, ...
std::string ChoiceColumn(const GraphChoice& c);

// One quantity's values at the steps measured, in any order. Each step falls in a block of
// Width() steps; a block keeps its lowest and its highest value, each with its step (one sample
// when it has one). Whenever more than the cap of blocks would be kept, the width doubles and
// neighbours merge, so memory stays under cap x 40 bytes (655 KB at the default cap) however
// long the run, and each kept point is an exact value at a measured step. Values that are not
// finite numbers are not kept (nothing to draw).
class ObservableSeries {
 public:
  static constexpr std::size_t DefaultMaxBlocks = 16384;
  struct Point {
    long long step;
    double value;
    bool operator==(const Point&) const = default;
  };

  explicit ObservableSeries(std::size_t maxBlocks = DefaultMaxBlocks);

  void Clear();
  void Add(long long step, double value);
  // Forgets the steps after `step` (the history was cut there).
  void TruncateAfter(long long step);

  bool Empty() const { return blocks_.empty(); }
  std::size_t Blocks() const { return blocks_.size(); }
  long long Width() const { return width_; }
  std::size_t MemoryBytes() const;

  // Every kept point in step order: the sample of a one-sample block, else its lowest and
  // highest.
  std::vector<Point> Points() const;
  // For `columns` pixel columns over steps from..to: each column's lowest and highest kept
  // point, in step order (one point when they are the same), columns without points left out.
  // The cost is one pass over the blocks, whatever the number of steps measured.
  std::vector<Point> Decimate(long long from, long long to, int columns) const;
  // The kept point nearest to step (the earlier on a tie).
  std::optional<Point> Nearest(long long step) const;

 private:
  struct Block {
    long long index;
    Point low, high;
  };
  void Merge();

  std::size_t max_;
  long long width_ = 1;
  std::vector<Block> blocks_;  // increasing index
};

// The series as CSV: "step,<column>" and a row per kept point, 17 significant digits, '.'.
std::string SeriesCsv(const ObservableSeries& series, const std::string& column);

// Measures a choice on a thread of its own, at idle priority (SCHED_IDLE), so it takes no core
// from the step: the stepping thread offers its state after each step, and the state is copied
// (positions, velocities, presence: O(N)) into a one-slot mailbox only when the slot is free,
// which the measurer looks at every half millisecond (so at most 2,000 live samples a second);
// otherwise the step is not sampled. While
// the run is stopped, a fill measures the history's snapshots (each restored into a copy, no
// replay) and then replays the history on a copy for the steps between.
class SeriesSampler {
 public:
  SeriesSampler();
  ~SeriesSampler();
  SeriesSampler(const SeriesSampler&) = delete;
  SeriesSampler& operator=(const SeriesSampler&) = delete;

  // Starts anew: the series emptied, the choice, the run's parameters (A, B, the slot count,
  // the names: a copy of the state shown) and E0. Cancels a fill first.
  void Start(const GraphChoice& choice, const SimState& like, Extended first);
  // A run begins from the state shown: its parameters taken again; points after its step go.
  void Begin(const SimState& like);

  // The stepping thread's share after each step: a relaxed look at the slot, and a copy when free.
  void Offer(const SimState& s) {
    if (slot_.full.load(std::memory_order_acquire) || !offering_.load(std::memory_order_relaxed))
      return;
    Hand(s);
  }

  // A fill of the history: its first frame is `history`'s first step. With detail the steps
  // between its frames are replayed (from where an earlier fill of this start got to) and
  // measured every `stride` steps. Replaces a fill going on.
  void Fill(std::unique_ptr<RunHistory> history, bool snapshots, bool detail, long long stride);
  // Stops a fill and waits until the measurer has let go of it.
  void Cancel();
  // Whether a fill is going on.
  bool Filling() const { return filling_.load(std::memory_order_acquire); }

  // Changes with every point added; the series under the lock.
  unsigned Generation() const { return generation_.load(std::memory_order_acquire); }
  template <typename F>
  auto WithSeries(F&& f) const {
    std::lock_guard lock(mutex_);
    return f(series_);
  }
  GraphChoice Choice() const;
  long long Samples() const { return samples_.load(std::memory_order_relaxed); }

 private:
  struct Slot {
    std::atomic<bool> full{false};
    int step = 0;
    TaonMotion motion;
  };
  void Hand(const SimState& s);
  void Work();
  // Measures the mailbox's state, if it holds one.
  void TakeSlot(SimState& live, unsigned& liveVersion);
  void Add(unsigned epoch, long long step, Extended value);
  void RunFill(RunHistory& history, unsigned epoch, SimState& live, unsigned& liveVersion);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  ObservableSeries series_;
  GraphChoice choice_;
  SimState like_;
  unsigned likeVersion_ = 0;
  Extended first_ = 0;
  unsigned epoch_ = 0;                // a Start or a Begin that cut the series
  long long filledTo_ = -1;           // the replay of this epoch measured up to here
  std::unique_ptr<RunHistory> fill_;  // the fill to do (the measurer's while it runs)
  bool fillSnapshots_ = false, fillDetail_ = false;
  long long fillStride_ = 1;
  bool stop_ = false;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> filling_{false};
  std::atomic<bool> offering_{false};
  std::atomic<unsigned> generation_{0};
  std::atomic<long long> samples_{0};
  Slot slot_;
  std::thread thread_;
};
