#include "display/Trails.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <thread>

#include "core/Errors.h"
#include "core/FpFlags.h"
#include "core/Law.h"
#include "display/TaonColours.h"
#include "display/ViewTransform.h"

TrailStore Trails;

static_assert(std::numeric_limits<Extended>::digits == 64, "x87 extended values: ten bytes");

void PackedPoints::push_back(const Point3& p) {
  const std::size_t at = bytes_.size();
  bytes_.resize(at + Bytes);
  std::memcpy(&bytes_[at], &p.x, ValueBytes);
  std::memcpy(&bytes_[at + ValueBytes], &p.y, ValueBytes);
  std::memcpy(&bytes_[at + 2 * ValueBytes], &p.z, ValueBytes);
}

Point3 PackedPoints::operator[](std::size_t k) const {
  Point3 p;
  std::memset(&p, 0, sizeof p);  // the padding too
  const unsigned char* at = &bytes_[k * Bytes];
  std::memcpy(&p.x, at, ValueBytes);
  std::memcpy(&p.y, at + ValueBytes, ValueBytes);
  std::memcpy(&p.z, at + 2 * ValueBytes, ValueBytes);
  return p;
}

void PackedPoints::KeepEven() {
  std::size_t kept = 0;
  for (std::size_t k = 0; k < size(); k += 2, ++kept)
    std::memmove(&bytes_[kept * Bytes], &bytes_[k * Bytes], Bytes);
  bytes_.resize(kept * Bytes);
}

TrailLog::TrailLog() { std::fill(std::begin(first), std::end(first), -1); }

void TrailLog::Clear() {
  points.clear();
  taons.clear();
  std::fill(std::begin(first), std::end(first), -1);
}

TrailStore::TrailStore(const TrailStore& other) { *this = other; }

TrailStore& TrailStore::operator=(const TrailStore& other) {
  if (this == &other) return *this;
  On = other.On;
  Follow = other.Follow;
  std::copy(std::begin(other.trails_), std::end(other.trails_), std::begin(trails_));
  extent_ = other.extent_;
  log_ = other.log_;
  logLast_ = other.logLast_;
  start_ = other.start_ != nullptr ? std::make_unique<SimState>(*other.start_) : nullptr;
  checkpoints_ = other.checkpoints_;
  checkpointSpacing_ = other.checkpointSpacing_;
  steps_ = other.steps_;
  ref_ = other.ref_;
  startRef_ = other.startRef_;
  replayFailed_ = other.replayFailed_;
  replaysBegun_ = other.replaysBegun_;
  changes_ = other.changes_;
  settings_ = other.settings_;
  length_ = other.length_;
  generation_ = other.generation_;
  return *this;
}

void TrailStore::PutBack(const TrailStore& kept) {
  const unsigned generation = generation_;
  const unsigned long long replays = replaysBegun_;
  *this = kept;
  // The pictures drawn since kept was taken are of other trails.
  generation_ = std::max(generation, kept.generation_) + 1;
  replaysBegun_ = replays;
}

bool TrailStore::Settings::operator==(const Settings& o) const {
  return std::memcmp(&dt, &o.dt, 10) == 0 && std::memcmp(&ann, &o.ann, 10) == 0 && annOn == o.annOn;
}

TrailStore::Settings TrailStore::SettingsOf(const SimState& s) { return {s.DT, s.Ann, s.AnnOn}; }

void TrailStore::Apply(const Settings& settings, SimState& s) {
  s.DT = settings.dt;
  s.Ann = settings.ann;
  s.AnnOn = settings.annOn;
}

void TrailStore::SetLength(int points) {
  length_ = std::max(points, MinLength);
  for (Trail& t : trails_)
    while (static_cast<int>(t.points.size()) > length_) Thin(t);
}

void TrailStore::Clear() {
  for (Trail& t : trails_) {
    t.points.clear();
    t.points.shrink_to_fit();
    t.recorded = 0;
    t.stride = 1;
    t.first = 0;
  }
  extent_ = 0;
  DropLog();
  log_.points.shrink_to_fit();
  log_.taons.shrink_to_fit();
  start_.reset();
  checkpoints_.clear();
  checkpoints_.shrink_to_fit();
  checkpointSpacing_ = FirstCheckpointSpacing;
  steps_ = 0;
  ref_ = startRef_ = Point3{};
  replayFailed_ = false;
  changes_.clear();
  changes_.shrink_to_fit();
  ++generation_;
}

// Taon i's shown point, less the followed point (which stays where it was while it is absent).
Point3 TrailStore::Relative(const SimState& s, int i, const Point3& ref) const {
  if (Follow == FollowNone) return {s.XShown[i], s.YShown[i], s.ZShown[i]};
  return {s.XShown[i] - ref.x, s.YShown[i] - ref.y, s.ZShown[i] - ref.z};
}

void TrailStore::Start(const SimState& s) {
  startRef_ = ref_;
  start_ = std::make_unique<SimState>(s);
  start_->FileName.clear();
  start_->StartName.clear();
  steps_ = 0;
  settings_ = SettingsOf(s);
}

// Checkpoints lie at multiples of the spacing, so thinning keeps every other one and doubles it.
void TrailStore::AddCheckpoint(const SimState& s) {
  if (checkpoints_.size() == MaxCheckpoints) {
    std::size_t kept = 0;
    for (std::size_t k = 1; k < checkpoints_.size(); k += 2)
      checkpoints_[kept++] = std::move(checkpoints_[k]);
    checkpoints_.resize(kept);
    checkpointSpacing_ *= 2;
    if (steps_ % checkpointSpacing_ != 0) return;
  }
  if (checkpoints_.capacity() == 0) checkpoints_.reserve(MaxCheckpoints);
  checkpoints_.push_back({steps_, s, ref_});
  checkpoints_.back().state.FileName.clear();
  checkpoints_.back().state.StartName.clear();
}

void TrailStore::Restart(const SimState& s) {
  Clear();
  Record(s);
}

void TrailStore::DropLog() {
  log_.Clear();
  logLast_ = 0;
}

void TrailStore::TakeLog(TrailLog& into) {
  std::swap(log_, into);
  DropLog();
}

void TrailStore::Record(const SimState& s, bool logged) {
  if (!On) return;
  // A full log starts again: the pictures that missed its points are redrawn whole.
  if (!logged || LogFull()) DropLog();
  // Each record after the first is the state one step on.
  if (start_ == nullptr) {
    Start(s);
  } else {
    ++steps_;
    // A changed time step (or annihilation) is replayed from the record it led to.
    const Settings now = SettingsOf(s);
    if (!(now == settings_)) {
      settings_ = now;
      if (changes_.size() < MaxSettingsChanges)
        changes_.push_back({steps_, now});
      else
        replayFailed_ = true;
    }
    if (steps_ % checkpointSpacing_ == 0) AddCheckpoint(s);
  }
  FollowedPoint(s, Follow, ref_);
  const int count = std::min(s.TaonCount, MaxTaons);
  if (logged && log_.points.capacity() < LogCapacity) {
    log_.points.reserve(LogCapacity);
    log_.taons.reserve(LogCapacity);
  }
  if (logged) logLast_ = LogSize();
  for (int i = 1; i <= count; ++i) {
    if (!s.Present[i]) continue;
    Point3 p;
    if (Follow == FollowNone) {
      // The bytes as they are: cheaper than through the floating-point stack.
      std::memcpy(&p.x, &s.XShown[i], sizeof(Extended));
      std::memcpy(&p.y, &s.YShown[i], sizeof(Extended));
      std::memcpy(&p.z, &s.ZShown[i], sizeof(Extended));
    } else {
      p = Relative(s, i, ref_);
    }
    Trail& t = trails_[i];
    if (logged) {
      if (log_.first[i] < 0) log_.first[i] = t.recorded;
      log_.points.push_back(p);
      log_.taons.push_back(static_cast<unsigned char>(i));
    }
    // Most steps only move the last point on.
    if (t.recorded != 0 && (t.recorded & (t.stride - 1)) != 0) {
      t.last = p;
      ++t.recorded;
    } else {
      Add(i, p);
    }
  }
}

void TrailStore::Seed(const SimState& s) {
  if (!On) return;
  if (start_ == nullptr) Start(s);
  FollowedPoint(s, Follow, ref_);
  const int count = std::min(s.TaonCount, MaxTaons);
  for (int i = 1; i <= count; ++i)
    if (s.Present[i] && trails_[i].recorded == 0) Add(i, Relative(s, i, ref_));
}

// Kept points lie at multiples of the stride (a power of two), so thinning keeps the even ones
// and doubles it.
void TrailStore::Add(int i, const Point3& p) {
  Trail& t = trails_[i];
  if (t.recorded == 0) {
    t.first = steps_;
    extent_ = std::max(extent_, i);
  }
  if ((t.recorded & (t.stride - 1)) == 0) {
    if (t.points.empty()) t.points.reserve(static_cast<std::size_t>(length_) + 1);
    t.points.push_back(p);
    if (static_cast<int>(t.points.size()) > length_) Thin(t);
  }
  t.last = p;
  ++t.recorded;
}

void TrailStore::Thin(Trail& t) {
  t.points.KeepEven();
  t.stride *= 2;
}

std::size_t TrailStore::MemoryBytes() const {
  std::size_t bytes = 0;
  for (const Trail& t : trails_) bytes += t.points.MemoryBytes();
  bytes += log_.points.capacity() * sizeof(Point3) + log_.taons.capacity();
  bytes += checkpoints_.capacity() * sizeof(Checkpoint);
  bytes += changes_.capacity() * sizeof(SettingsChange);
  return bytes + (start_ != nullptr ? sizeof(SimState) : 0);
}

bool TrailStore::Thinned() const {
  for (const Trail& t : trails_)
    if (t.stride > 1) return true;
  return false;
}

void TrailStore::VisitKept(const std::function<void(int, const Point3&)>& visit) const {
  // Kept point k of a trail is its record k * stride, its latest point the record before
  // `recorded`; the records of all trails are merged by their step, the lower taon first.
  std::size_t next[MaxTaons + 1] = {};
  bool lastDone[MaxTaons + 1] = {};
  for (int i = 1; i <= extent_; ++i) {
    const Trail& t = trails_[i];
    lastDone[i] = t.recorded == 0 ||
                  (!t.points.empty() &&
                   static_cast<long long>(t.points.size() - 1) * t.stride == t.recorded - 1);
  }
  constexpr long long None = std::numeric_limits<long long>::max();
  const auto at = [&](int i) {
    const Trail& t = trails_[i];
    if (next[i] < t.points.size()) return t.first + static_cast<long long>(next[i]) * t.stride;
    return lastDone[i] ? None : t.first + t.recorded - 1;
  };
  for (;;) {
    int taon = 0;
    long long step = None;
    for (int i = 1; i <= extent_; ++i) {
      const long long a = at(i);
      if (a < step) {
        step = a;
        taon = i;
      }
    }
    if (taon == 0) return;
    const Trail& t = trails_[taon];
    if (next[taon] < t.points.size()) {
      visit(taon, t.points[next[taon]++]);
    } else {
      visit(taon, t.last);
      lastDone[taon] = true;
    }
  }
}

namespace {

bool SameBits(const Point3& a, const Point3& b) {
  return std::memcmp(&a.x, &b.x, 10) == 0 && std::memcmp(&a.y, &b.y, 10) == 0 &&
         std::memcmp(&a.z, &b.z, 10) == 0;
}

}  // namespace

bool TrailStore::Replay(const std::function<void(int, const Point3&)>& visit) const {
  const int pieces = ReplayPieces();
  if (pieces == 0) return false;
  for (int k = 0; k < pieces; ++k)
    if (!ReplayPiece(k, [&](int i, const Point3& p, bool seam) {
          if (!seam) visit(i, p);
        }))
      return replayFailed_ = true, false;
  return true;
}

std::size_t TrailStore::CheckpointBytes() { return MaxCheckpoints * sizeof(Checkpoint); }

int TrailStore::ReplayPieces() const {
  if (start_ == nullptr || replayFailed_) return 0;
  return static_cast<int>(checkpoints_.size()) + 1;
}

namespace {

// The values a step goes on from, bit for bit (a long double's padding aside).
bool SameTaons(const SimState& a, const SimState& b) {
  if (a.TaonCount != b.TaonCount) return false;
  const auto same = [](const Extended& x, const Extended& y) {
    return std::memcmp(&x, &y, 10) == 0;
  };
  for (int i = 1; i <= std::min(a.TaonCount, MaxTaons); ++i)
    for (const TaonValues TaonTable::*v :
         {&TaonTable::A, &TaonTable::B, &TaonTable::X, &TaonTable::Y, &TaonTable::Z, &TaonTable::Ux,
          &TaonTable::Uy, &TaonTable::Uz, &TaonTable::XNext, &TaonTable::YNext, &TaonTable::ZNext,
          &TaonTable::UxNext, &TaonTable::UyNext, &TaonTable::UzNext, &TaonTable::XShown,
          &TaonTable::YShown, &TaonTable::ZShown})
      if (a.Present[i] != b.Present[i] || !same((a.*v)[i], (b.*v)[i])) return false;
  return std::memcmp(&a.DT, &b.DT, 10) == 0 && std::memcmp(&a.Ann, &b.Ann, 10) == 0 &&
         a.AnnOn == b.AnnOn;
}

}  // namespace

bool TrailStore::ReplayPiece(int k, const PieceVisit& visit) const {
  const int pieces = ReplayPieces();
  if (k < 0 || k >= pieces) return false;
  if (k == 0) ++replaysBegun_;
  SimState s = k == 0 ? *start_ : checkpoints_[k - 1].state;
  Point3 ref = k == 0 ? startRef_ : checkpoints_[k - 1].ref;
  const long long from = k == 0 ? 0 : checkpoints_[k - 1].record;
  const long long to = k + 1 < pieces ? checkpoints_[k].record : steps_;
  const int count = std::min(s.TaonCount, MaxTaons);
  for (int i = count + 1; i <= MaxTaons; ++i)
    if (trails_[i].recorded != 0) return false;
  for (long long r = from;; ++r) {
    FollowedPoint(s, Follow, ref);
    for (int i = 1; i <= count; ++i) {
      const Trail& t = trails_[i];
      if (t.recorded == 0 || r < t.first || r >= t.first + t.recorded) continue;
      const Point3 p = Relative(s, i, ref);
      // A state changed between the steps (an edit) does not end where its trails do.
      if (!s.Present[i] || (r == t.first + t.recorded - 1 && !SameBits(p, t.last))) return false;
      visit(i, p, k > 0 && r == from);
    }
    if (r == to) break;
    // The settings the run stepped into record r + 1 with.
    const auto change = std::lower_bound(
        changes_.begin(), changes_.end(), r + 1,
        [](const SettingsChange& c, long long record) { return c.record < record; });
    if (change != changes_.end() && change->record == r + 1) Apply(change->settings, s);
    try {
      RunStep(s);
    } catch (const FloatError&) {
      return false;
    }
  }
  // Nor does it reach the next checkpoint.
  return k + 1 == pieces || SameTaons(s, checkpoints_[k].state);
}

// Each piece draws into a picture of its own, from its checkpoint on; the pictures are then laid
// over each other in the pieces' order, so every pixel ends as the last step that drew it left
// it, as in one replay from the start. A piece's first record only places the pens (the piece
// before drew it). Memory: a picture a thread, in waves of as many pieces as threads.
bool ReplayTrails(const ViewState& v, const TrailStore& store, int width, int height,
                  std::uint32_t* pixels, std::size_t stride, TrailPen& pen) {
  const int pieces = store.ReplayPieces();
  if (pieces == 0) return false;
  // Every core, as the user waits for the picture, with a picture each of at most 256 MB.
  const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const int byMemory = static_cast<int>(std::clamp<std::size_t>(
      (256u << 20) / std::max<std::size_t>(area * sizeof(std::uint32_t), 1), 1, 64));
  const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                 std::min(pieces, byMemory));
  const FpControl control = ReadFpControl();  // the projection's bits depend on it
  struct Piece {
    std::vector<std::uint32_t> pixels;  // 0: not drawn (a trail colour is opaque)
    TrailPen pen;
    bool seen[MaxTaons + 1];
    bool ok;
  };
  std::vector<Piece> wave(static_cast<std::size_t>(threads));
  for (int first = 0; first < pieces; first += threads) {
    const int count = std::min(threads, pieces - first);
    auto run = [&](int slot) {
      Piece& piece = wave[static_cast<std::size_t>(slot)];
      piece.ok = false;
      try {
        AdoptFpControl(control);
        piece.pixels.assign(area, 0);
        piece.pen = TrailPen{};
        std::fill(std::begin(piece.seen), std::end(piece.seen), false);
        piece.ok = store.ReplayPiece(first + slot, [&](int i, const Point3& p, bool seam) {
          piece.seen[i] = true;
          if (seam) {
            PenTo(v, width, height, piece.pen, i, p, [](int, int) {});
            return;
          }
          const std::uint32_t colour = TrailColourOf(i);
          PenTo(v, width, height, piece.pen, i, p, [&](int x, int y) {
            piece.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)] = colour;
          });
        });
      } catch (...) {
        piece.ok = false;  // out of memory: the kept points then
      }
    };
    std::vector<std::thread> workers;
    for (int slot = 1; slot < count; ++slot) workers.emplace_back(run, slot);
    run(0);
    for (std::thread& t : workers) t.join();
    for (int slot = 0; slot < count; ++slot) {
      const Piece& piece = wave[static_cast<std::size_t>(slot)];
      if (!piece.ok) {
        store.ReplayFailed();
        return false;
      }
      for (int y = 0; y < height; ++y) {
        std::uint32_t* line = pixels + static_cast<std::size_t>(y) * stride;
        const std::uint32_t* from = piece.pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
          if (from[x] != 0) line[x] = from[x];
      }
      for (int i = 1; i <= MaxTaons; ++i)
        if (piece.seen[i]) {
          pen.reached[i] = piece.pen.reached[i];
          pen.x[i] = piece.pen.x[i];
          pen.y[i] = piece.pen.y[i];
        }
    }
  }
  return true;
}

bool DrawWholeTrails(const ViewState& v, const TrailStore& store, int width, int height,
                     std::uint32_t* pixels, std::size_t stride, TrailPen& pen) {
  constexpr std::uint32_t Black = 0xff000000u;
  const auto clear = [&] {
    for (int y = 0; y < height; ++y)
      std::fill_n(pixels + static_cast<std::size_t>(y) * stride, width, Black);
    pen = TrailPen{};
  };
  clear();
  if (store.Thinned()) {
    if (ReplayTrails(v, store, width, height, pixels, stride, pen)) return true;
    clear();  // not the run's path after all: the kept points then
  }
  store.VisitKept([&](int i, const Point3& p) {
    const std::uint32_t colour = TrailColourOf(i);
    PenTo(v, width, height, pen, i, p, [&](int x, int y) {
      pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = colour;
    });
  });
  return !store.Thinned();
}

bool TrailPixel(const ViewState& v, const Point3& p, long long& x, long long& y) {
  // TurnPoint's x and z, the same operations in the same order (the depth is not needed).
  const auto& m = v.RotMatrix;
  const Extended tx = m[1][1] * p.x + m[1][2] * p.y + m[1][3] * p.z;
  const Extended tz = m[3][1] * p.x + m[3][2] * p.y + m[3][3] * p.z;
  // As ProjectPoint, without the wrap: lines need the true distance between their ends.
  const Extended ax = (v.CentreX + tx * v.Scale / 2) + v.ShiftX;
  const Extended ay = (v.CentreY + tz * v.Scale / 2) + v.ShiftY;
  constexpr Extended Limit = 4611686018427387904.0L;  // 2^62: differences still fit
  // Well inside the limit one rounding to the nearest integer does (the same as rounding twice).
  if (fabsl(ax) < Limit / 2 && fabsl(ay) < Limit / 2) {
    x = llrintl(ax);
    y = llrintl(ay);
    return true;
  }
  const Extended fx = rintl(ax), fy = rintl(ay);
  if (!std::isfinite(fx) || !std::isfinite(fy) || fabsl(fx) >= Limit || fabsl(fy) >= Limit)
    return false;
  x = llrintl(fx);
  y = llrintl(fy);
  return true;
}
