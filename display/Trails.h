// The paths of the taons as points in space, kept per taon with a bounded length, and the
// state the trails started from, so that the exact path can be recomputed by a replay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Global.h"
#include "figures/Figures.h"

struct ViewState;

// Points kept without their long doubles' padding: the ten bytes of each value, 30 a point in
// place of 48, bit for bit.
class PackedPoints {
 public:
  static constexpr std::size_t ValueBytes = 10, Bytes = 3 * ValueBytes;
  std::size_t size() const { return bytes_.size() / Bytes; }
  bool empty() const { return bytes_.empty(); }
  void reserve(std::size_t points) { bytes_.reserve(points * Bytes); }
  void clear() { bytes_.clear(); }
  void shrink_to_fit() { bytes_.shrink_to_fit(); }
  std::size_t MemoryBytes() const { return bytes_.capacity(); }
  void push_back(const Point3& p);
  Point3 operator[](std::size_t k) const;
  void KeepEven();  // drops every other point, the first kept

  class const_iterator {
   public:
    const_iterator(const PackedPoints& points, std::size_t k) : points_(&points), k_(k) {}
    Point3 operator*() const { return (*points_)[k_]; }
    const_iterator& operator++() {
      ++k_;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return k_ == o.k_; }
    bool operator!=(const const_iterator& o) const { return k_ != o.k_; }

   private:
    const PackedPoints* points_;
    std::size_t k_;
  };
  const_iterator begin() const { return {*this, 0}; }
  const_iterator end() const { return {*this, size()}; }

 private:
  std::vector<unsigned char> bytes_;
};

// Points of logged records, in record order (taon by taon within a record). A taon's points are
// consecutive positions of its trail, the first of them its recorded count first[i] (-1: none).
struct TrailLog {
  TrailLog();
  void Clear();
  std::vector<Point3> points;
  std::vector<unsigned char> taons;
  long long first[MaxTaons + 1];
};

class TrailStore {
 public:
  static constexpr int DefaultLength = 5000;  // points kept per taon
  static constexpr int MinLength = 2;

  struct Trail {
    PackedPoints points;     // every stride-th recorded position, from the trail's start
    Point3 last{};           // the latest recorded position, kept or not
    long long recorded = 0;  // positions recorded since the start; 0: no trail
    long long stride = 1;    // recorded positions per kept point
    long long first = 0;     // steps after the store's start state of the first position
  };

  TrailStore() = default;
  TrailStore(const TrailStore& other);
  TrailStore& operator=(const TrailStore& other);
  // Back to what kept held (a copy taken earlier); the generation moves on all the same, so
  // every picture of the trails is drawn again.
  void PutBack(const TrailStore& kept);

  bool On = false;  // trails are recorded and drawn
  // What the view follows (as ViewState::Follow): points are kept relative to it, so a trail is
  // the path seen from the followed taon. Change it only with a Clear.
  int Follow = 0;

  // Points kept per taon; a longer trail is thinned evenly (every other point) until it fits.
  void SetLength(int points);
  int Length() const { return length_; }

  // Every trail ends; Generation() changes.
  void Clear();
  // Clear, then the trails start where the present taons are.
  void Restart(const SimState& s);
  // Adds the shown points of the present taons (while On); an absent taon's trail stays as it
  // ended. A taon without a trail starts one. Logged, the points also go to the log, from which a
  // picture draws every step it missed since its last update; unlogged, the log empties, so a
  // picture that missed this step is redrawn whole.
  static constexpr bool Logged = true;
  void Record(const SimState& s, bool logged = false);
  // Starts the trails of the present taons that have none (while On).
  void Seed(const SimState& s);

  const Trail& Of(int i) const { return trails_[i]; }
  unsigned Generation() const { return generation_; }
  // Taons 1..Extent() may have a trail (0: none has).
  int Extent() const { return extent_; }
  std::size_t MemoryBytes() const;  // what the kept points, the log and the start state hold

  // The log: the points of the logged records since it last emptied, at most LogCapacity of
  // them (small, so it stays in the cache); a taon's logged points run on to its last position.
  static constexpr int LogCapacity = 2048;
  const TrailLog& Log() const { return log_; }
  int LogSize() const { return static_cast<int>(log_.taons.size()); }
  long long LogFirst(int i) const { return log_.first[i]; }
  int LogLastRecord() const { return logLast_; }  // where the latest record's points begin
  // The next logged record might not fit: bring the pictures up to date and DropLog.
  bool LogFull() const { return LogSize() > LogCapacity - MaxTaons; }
  void DropLog();
  // Hands the log over in exchange for into's buffers, and empties it.
  void TakeLog(TrailLog& into);

  // Some trail holds fewer points than it recorded: only a replay draws it exactly.
  bool Thinned() const;
  // The kept points and each trail's latest point in the order they were recorded: record by
  // record, taon by taon within a record, as a picture updated after every record drew them.
  void VisitKept(const std::function<void(int, const Point3&)>& visit) const;
  // Recomputes every recorded position from the start state by running the steps again (runs
  // are bit-reproducible) and passes them on in step order as visit(taon, point). False, now
  // and from then on until Clear, once a replay does not end where the trails do (after some points
  // were passed on): the state was changed by other means than steps since the trails started, and
  // the kept points are all there is. Costs one step per recorded step; holds one state besides the
  // start state.
  bool Replay(const std::function<void(int, const Point3&)>& visit) const;

  // The same replay in pieces that can run at once on several threads: each starts from a
  // checkpoint, a state the run passed through, kept at evenly spaced records (at most
  // MaxCheckpoints, thinned as the points are: 64 states, about half a megabyte).
  static constexpr int MaxCheckpoints = 64;
  int ReplayPieces() const;  // 0: nothing to replay (no start state, or a replay failed)
  // Piece k passes on the records from its checkpoint to the next one, both included (the last
  // piece to the latest record), as visit(taon, point, seam): seam marks the first record of a
  // piece after the first, which the piece before drew already. False when the piece does not end
  // where the run went on from there, or a trail ends elsewhere than it did; the caller then calls
  // ReplayFailed, as Replay does itself.
  using PieceVisit = std::function<void(int, const Point3&, bool)>;
  bool ReplayPiece(int k, const PieceVisit& visit) const;
  void ReplayFailed() const { replayFailed_ = true; }
  static std::size_t CheckpointBytes();  // what the checkpoints hold at most
  // Whole replays begun since the program started (every piece 0 is one), for the tests and
  // benchmarks that count redraws.
  unsigned long long ReplaysBegun() const { return replaysBegun_; }

 private:
  void Start(const SimState& s);
  void AddCheckpoint(const SimState& s);
  Point3 Relative(const SimState& s, int i, const Point3& ref) const;
  void Add(int i, const Point3& p);
  void Thin(Trail& t);
  Trail trails_[MaxTaons + 1];
  int extent_ = 0;
  TrailLog log_;
  int logLast_ = 0;
  std::unique_ptr<SimState> start_;  // the state of the trails' first recorded positions
  struct Checkpoint {
    long long record = 0;  // Record calls since start_
    SimState state;
    Point3 ref;  // the followed point before that record
  };
  std::vector<Checkpoint> checkpoints_;
  long long checkpointSpacing_ = FirstCheckpointSpacing;
  static constexpr long long FirstCheckpointSpacing = 1024;
  long long steps_ = 0;        // Record calls since start_
  Point3 ref_{}, startRef_{};  // the followed point now and before start_
  mutable bool replayFailed_ = false;
  mutable unsigned long long replaysBegun_ = 0;
  // The step's settings (time step, annihilation) as the records went: a change is kept with
  // the record its step led to, so a replay steps with the settings the run stepped with.
  struct Settings {
    Extended dt = 0, ann = 0;
    Flag annOn = 0;
    bool operator==(const Settings& o) const;
  };
  static Settings SettingsOf(const SimState& s);
  static void Apply(const Settings& settings, SimState& s);
  struct SettingsChange {
    long long record;  // the step into this record used them
    Settings settings;
  };
  static constexpr std::size_t MaxSettingsChanges = 4096;  // beyond: the kept points are drawn
  std::vector<SettingsChange> changes_;
  Settings settings_;
  int length_ = DefaultLength;
  unsigned generation_ = 0;
};

// The program's one store.
extern TrailStore Trails;

// The pixel of a point in space as the taon view projects it (view matrix in RotMatrix), as a
// 64-bit pair without the 32-bit wrap of the taons' pixels; false when it does not fit.
bool TrailPixel(const ViewState& v, const Point3& p, long long& x, long long& y);

// Pixels of the line from (x0, y0) to (x1, y1), both ends included, clipped to the rectangle
// 0..width-1 x 0..height-1; the visitor takes (int x, int y).
template <class Visit>
void RasterLine(long long x0, long long y0, long long x1, long long y1, int width, int height,
                Visit&& visit);

#include "display/TrailsRaster.inl"

// Where each taon's trail line has reached, in pixels: the next point is joined to it.
struct TrailPen {
  bool reached[MaxTaons + 1] = {};
  long long x[MaxTaons + 1] = {}, y[MaxTaons + 1] = {};
};

// The whole trails of store as the window's picture and the movies draw them, over black: by the
// replay when the store is thinned (ReplayTrails), else, or when the replay fails, from the kept
// points in the order they were recorded; pen left where each trail ends. False when a thinned
// store had to be drawn from its kept points.
bool DrawWholeTrails(const ViewState& v, const TrailStore& store, int width, int height,
                     std::uint32_t* pixels, std::size_t stride, TrailPen& pen);

// The whole trails of store, by its replay run in pieces at once on the cores, drawn into
// pixels (0xAARRGGBB, rows of `stride`, width x height, their trail pixels set over what is
// there), and pen left where each trail ends, as one replay from the start would leave them.
// False when the replay fails: the trails are then to be drawn from the kept points.
bool ReplayTrails(const ViewState& v, const TrailStore& store, int width, int height,
                  std::uint32_t* pixels, std::size_t stride, TrailPen& pen);

// Taon i's trail line on to p, its pixels handed to plot(x, y), as the window and the movies
// draw trails; a point off the pixel range ends the line, which starts again at the next
// drawable point.
template <class Plot>
void PenTo(const ViewState& v, int w, int h, TrailPen& pen, int i, const Point3& p, Plot&& plot) {
  long long x = 0, y = 0;
  if (!TrailPixel(v, p, x, y)) {
    pen.reached[i] = false;
    return;
  }
  if (pen.reached[i])
    RasterLine(pen.x[i], pen.y[i], x, y, w, h, plot);
  else
    RasterLine(x, y, x, y, w, h, plot);
  pen.reached[i] = true;
  pen.x[i] = x;
  pen.y[i] = y;
}
