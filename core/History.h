// A run's exact history: the state every few steps as the configuration record, plus what the
// record does not hold, and any step between restored by replaying the step the run used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/Global.h"

using Record = std::array<std::uint8_t, ConfigRecordSize>;

// What a run's records do not hold, taken once at its first step: the slot count, which taons
// were present, and the next-step and shown copies of every slot (10 bytes each, slots 1..20 of
// XNext, YNext, ZNext, UxNext, UyNext, UzNext, XShown, YShown, ZShown). After a step the copies
// of a taon present at the first step equal its record values; the others never change.
struct HistoryBase {
  static constexpr int ExtraArrays = 9;
  static constexpr int ExtraSize = ExtraArrays * MaxTaons * ExtendedBytes;  // 1800 bytes
  int TaonCount = 0;
  std::array<std::uint8_t, MaxTaons> Present{};  // at the first step
  std::array<std::uint8_t, ExtraSize> Extra{};
};

// The record of s as a save writes it, without touching s (its reserved bytes are ConfigRecord's).
void MakeRecord(const SimState& s, Record& record);
// The base of a history that starts at the state s.
void CaptureBase(const SimState& s, HistoryBase& base);
// s becomes the run's state at a frame: record is the frame's, first tells whether it is the
// history's first frame. Slots beyond TaonCount, the names and the flags stay as they are.
void RestoreFrame(SimState& s, const HistoryBase& base, const Record& record, bool first);

// The window's history of one run, kept in memory. A snapshot is taken every Interval() steps
// from the first step; whenever MaxSnapshots are kept, every other one is dropped and the
// interval doubles. So the history never holds more than MaxSnapshots records (32,768 x 1,656
// bytes: 54.3 MB, whatever the run's length; a run of 10^7 steps ends with 19,532 of them),
// and a replay is never longer than the interval: 256 steps up to 8,388,608 steps from
// the first, 512 up to twice that, and so on. A history loaded from an archive has the archive's
// gaps, which may be far longer: its replays can be followed and cancelled (Progress).
class RunHistory {
 public:
  static constexpr int FirstInterval = 256;
  static constexpr std::size_t MaxSnapshots = 32768;

  struct Snapshot {
    long long step;
    Record record;
  };

  // A history keeping at most maxSnapshots (a small one for tests).
  explicit RunHistory(std::size_t maxSnapshots = MaxSnapshots) : max_(maxSnapshots) {}

  // Whether a history is kept; the steps it covers run from First() to Last().
  bool Active() const { return active_; }
  long long First() const { return first_; }
  long long Last() const { return last_; }
  long long Shown() const { return shown_; }
  long long Interval() const { return interval_; }
  bool CanStepBack() const { return active_ && shown_ > first_; }

  // Ends the history (the configuration changed).
  void End();
  // Before steps are run from s: keeps the history when s is the state it shows, else starts a
  // new one at s (s.StepCount is its first step) and returns true.
  bool Attach(const SimState& s);
  // After step `step` has been done on s. A step after the shown one drops the history beyond.
  void Record(const SimState& s, long long step) {
    if (!active_) return;
    if (step <= last_) Truncate(step - 1);
    last_ = shown_ = step;
    if ((step - first_) % interval_ == 0) Push(s, step);
  }
  // After a run (or a failed step): s is the state the history shows.
  void Settle(const SimState& s);

  // Called after each replayed step with the step reached; false cancels the replay.
  using Progress = std::function<bool(long long step)>;

  // Puts the state at step (First()..Last()) into s, exactly, and shows it: loads the nearest
  // snapshot at or before and replays with RunStep. A replay cancelled by progress (or a step
  // that throws) leaves s and the step shown as they were, and returns false.
  bool Restore(SimState& s, long long step, const Progress& progress = {});
  // Puts the state at step into s without showing it (a save of the run); false as Restore.
  bool StateAt(SimState& s, long long step, const Progress& progress = {}) const;
  // Restore from `from` (>= First()) to `to`, with atFrom called once the state is at `from` and
  // afterStep after each step from there on, on the state being replayed. Cancelled, s and the
  // step shown stay as they were; what the calls did is the caller's to undo.
  bool Replay(SimState& s, long long from, long long to,
              const std::function<void(const SimState&)>& atFrom,
              const std::function<void(const SimState&)>& afterStep, const Progress& progress = {});
  // The step of the snapshot a replay to step starts from.
  long long ReplayStart(long long step) const;

  // A history made elsewhere (an archive): frames in increasing step order, the first one the
  // base's; the last frame is the last step. The interval becomes the widest gap between frames.
  void Load(const HistoryBase& base, std::vector<Snapshot> frames);

  const HistoryBase& Base() const { return base_; }
  const std::vector<Snapshot>& Snapshots() const { return snapshots_; }
  std::size_t MemoryBytes() const;

 private:
  void Push(const SimState& s, long long step);
  void Truncate(long long last);
  const Snapshot& SnapshotBefore(long long step) const;
  bool ReplayTo(SimState& s, long long step, const Progress& progress) const;
  bool Shows(const SimState& s) const;
  void Fingerprint(const SimState& s);

  std::size_t max_;
  bool active_ = false;
  long long first_ = 0, last_ = 0, shown_ = 0;
  long long interval_ = FirstInterval;
  HistoryBase base_;
  std::vector<Snapshot> snapshots_;
  // The state shown when the history last saw it, to tell whether a command changed it since.
  TaonTable seen_{};
  Extended seenDT_ = 0, seenAnn_ = 0;
  Flag seenAnnOn_ = 0;
  int seenCount_ = 0;
};
