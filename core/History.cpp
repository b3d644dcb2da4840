/*
 * Keeps a run as one base plus records at spaced steps, and reaches a step between them by running
 * RunStep on from the nearest earlier record. Attach comes before a run, Record after each step
 * done and Settle at its end; Record hands Push the steps that fall on the interval. Fingerprint
 * keeps a copy of the state last shown, and Shows compares against it, so a state changed
 * elsewhere begins a new history instead of extending the old one.
 */
#include "core/History.h"

#include <algorithm>
#include <cstring>

#include "core/ConfigFile.h"
#include "core/Law.h"

namespace {

// The extra arrays in their stored order.
Extended* ExtraArray(TaonTable& t, int a) {
  // This order is the byte layout of HistoryBase::Extra. Changed, a base captured under the old
  // order would be restored into the wrong arrays.
  Extended* arrays[HistoryBase::ExtraArrays] = {t.XNext,  t.YNext,  t.ZNext,  t.UxNext, t.UyNext,
                                                t.UzNext, t.XShown, t.YShown, t.ZShown};
  return arrays[a];
}

// Arrays lie one after the other, each with a 10-byte value per slot: a = 1 (YNext), i = 3 gives
// (20 + 2) * 10 = byte 220.
std::size_t ExtraOffset(int a, int i) {
  return static_cast<std::size_t>(a * MaxTaons + (i - 1)) * ExtendedBytes;
}

}  // namespace

void MakeRecord(const SimState& s, Record& record) {
  record = s.ConfigRecord;
  FillRecord(s, record);
}

void CaptureBase(const SimState& s, HistoryBase& base) {
  base.TaonCount = s.TaonCount;
  // Slots past TaonCount are not written below, so they stay zero and hold nothing from an earlier
  // capture.
  base.Extra.fill(0);
  base.Present.fill(0);
  auto& t = const_cast<SimState&>(s);  // read only: ExtraArray names the arrays
  for (int i = 1; i <= std::min(s.TaonCount, MaxTaons); ++i) {
    base.Present[i - 1] = s.Present[i];
    for (int a = 0; a < HistoryBase::ExtraArrays; ++a)
      StoreExtended(&base.Extra[ExtraOffset(a, i)], ExtraArray(t, a)[i]);
  }
}

// Later frames take from the base only the taons absent at the first step. The first frame takes
// the copies of every used slot from it, because before any step they may differ from the record.
// ApplyConfigRecord is given only the state, so the record has to be put there first.
void RestoreFrame(SimState& s, const HistoryBase& base, const Record& record, bool first) {
  s.TaonCount = base.TaonCount;
  s.ConfigRecord = record;
  ApplyConfigRecord(s);
  for (int i = 1; i <= std::min(s.TaonCount, MaxTaons); ++i) {
    if (!first && base.Present[i - 1]) continue;  // its copies are its record values
    for (int a = 0; a < HistoryBase::ExtraArrays; ++a)
      LoadExtended(ExtraArray(s, a)[i], &base.Extra[ExtraOffset(a, i)]);
  }
}

void RunHistory::End() {
  active_ = false;
  snapshots_.clear();
  // clear() alone would keep the capacity of the dropped records.
  snapshots_.shrink_to_fit();
  first_ = last_ = shown_ = 0;
  interval_ = FirstInterval;
}

// Compares bits, not values: a not-a-number equals itself, while 0 and -0 differ. The fields
// tested one by one lie outside TaonTable, so the memcmp does not reach them.
bool RunHistory::Shows(const SimState& s) const {
  return active_ && !s.ImageMode && s.StepCount == shown_ && s.TaonCount == seenCount_ &&
         std::memcmp(static_cast<const TaonTable*>(&s), &seen_, sizeof(TaonTable)) == 0 &&
         SameBits(s.DT, seenDT_) && SameBits(s.Ann, seenAnn_) && s.AnnOn == seenAnnOn_;
}

void RunHistory::Fingerprint(const SimState& s) {
  std::memcpy(&seen_, static_cast<const TaonTable*>(&s), sizeof(TaonTable));
  CopyExtended(seenDT_, s.DT);
  CopyExtended(seenAnn_, s.Ann);
  seenAnnOn_ = s.AnnOn;
  seenCount_ = s.TaonCount;
}

bool RunHistory::Attach(const SimState& s) {
  if (Shows(s)) return false;
  End();
  active_ = true;
  first_ = last_ = shown_ = s.StepCount;
  CaptureBase(s, base_);
  Push(s, first_);
  Fingerprint(s);
  return true;
}

void RunHistory::Settle(const SimState& s) {
  if (!active_) return;
  // A command in the run's event handling (a figure, an edit, Open) changed the state: the
  // history no longer leads to it.
  if (s.StepCount != shown_) {
    End();
    return;
  }
  Fingerprint(s);
}

void RunHistory::Push(const SimState& s, long long step) {
  // Full: the even entries stay, so the first snapshot survives and the gaps double. The new step
  // may then miss the wider interval: with a maximum of 3 and snapshots at 0, 256 and 512, step
  // 768 leaves 0 and 512, and 768 % 512 is not 0, so it is not kept.
  if (snapshots_.size() >= max_) {
    std::size_t kept = 0;
    for (std::size_t k = 0; k < snapshots_.size(); k += 2) snapshots_[kept++] = snapshots_[k];
    snapshots_.resize(kept);
    interval_ *= 2;
    if ((step - first_) % interval_ != 0) return;
  }
  snapshots_.push_back({step, {}});
  MakeRecord(s, snapshots_.back().record);
}

// The first snapshot stays whatever last is, since base_ belongs to it and SnapshotBefore needs an
// entry to return.
void RunHistory::Truncate(long long last) {
  while (snapshots_.size() > 1 && snapshots_.back().step > last) snapshots_.pop_back();
  last_ = last;
}

bool RunHistory::Restore(SimState& s, long long step, const Progress& progress) {
  return Replay(s, step, step, {}, {}, progress);
}

// Success moves shown_ but not last_, so the later steps stay reachable until Record gets a step
// at or before last_.
bool RunHistory::Replay(SimState& s, long long from, long long to,
                        const std::function<void(const SimState&)>& atFrom,
                        const std::function<void(const SimState&)>& afterStep,
                        const Progress& progress) {
  if (!active_ || from < first_ || from > to || to > last_) return false;
  // Replayed aside, so a cancel or a failing step leaves s as it was shown.
  SimState work = s;
  if (!ReplayTo(work, from, progress)) return false;
  if (atFrom) atFrom(work);
  for (long long k = from + 1; k <= to; ++k) {
    RunStep(work);
    work.StepCount = static_cast<int>(k);
    if (afterStep) afterStep(work);
    if (progress && !progress(k)) return false;
  }
  s = std::move(work);
  shown_ = to;
  Fingerprint(s);
  return true;
}

bool RunHistory::StateAt(SimState& s, long long step, const Progress& progress) const {
  if (!active_ || step < first_ || step > last_) return false;
  SimState work = s;
  if (!ReplayTo(work, step, progress)) return false;
  s = std::move(work);
  return true;
}

// Needs step >= first_ and a snapshot, or prev would step before the beginning. With snapshots at
// 0, 256 and 512, step 300 finds 512 as the first one beyond and returns 256.
const RunHistory::Snapshot& RunHistory::SnapshotBefore(long long step) const {
  auto at = std::upper_bound(snapshots_.begin(), snapshots_.end(), step,
                             [](long long v, const Snapshot& x) { return v < x.step; });
  return *std::prev(at);
}

// A step outside the history gives itself back, so the caller counts no steps to replay.
long long RunHistory::ReplayStart(long long step) const {
  if (!active_ || step < first_ || step > last_) return step;
  return SnapshotBefore(step).step;
}

bool RunHistory::ReplayTo(SimState& s, long long step, const Progress& progress) const {
  const Snapshot& snap = SnapshotBefore(step);
  RestoreFrame(s, base_, snap.record, snap.step == first_);
  // The run's own step: bit for bit the same states, serial or parallel.
  for (long long k = snap.step + 1; k <= step; ++k) {
    RunStep(s);
    if (progress && !progress(k)) return false;
  }
  s.StepCount = static_cast<int>(step);
  return true;
}

// No state is given, so no fingerprint is taken here; Restore or Replay takes it once a step is
// put into a state.
void RunHistory::Load(const HistoryBase& base, std::vector<Snapshot> frames) {
  End();
  if (frames.empty()) return;
  active_ = true;
  base_ = base;
  snapshots_ = std::move(frames);
  first_ = shown_ = snapshots_.front().step;
  last_ = snapshots_.back().step;
  // No replay is longer than the interval, and a run on from the last step keeps to it.
  if (snapshots_.size() > 1) {
    interval_ = 1;
    for (std::size_t k = 1; k < snapshots_.size(); ++k)
      interval_ = std::max(interval_, snapshots_[k].step - snapshots_[k - 1].step);
  }
}

std::size_t RunHistory::MemoryBytes() const {
  return snapshots_.capacity() * sizeof(Snapshot) + sizeof(*this);
}
