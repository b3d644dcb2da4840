/*
 * Turns a run archive into flat arrays of doubles, one row per frame, and gives archive errors
 * fixed text names. ReadArchiveArrays fetches frames in blocks and hands each record to two
 * helpers: one decodes times, positions, velocities and ids straight from the bytes, the other
 * rebuilds a state from the record and measures it. FirstParameters uses the same decoding on
 * frame 0 alone. The arrays belong to the caller and must already have room for the archive's
 * frames.
 */
#include "python/ArchiveSupport.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "archive/Archive.h"
#include "core/ConfigFile.h"
#include "core/Extended.h"
#include "core/Observables.h"
#include "python/FpEnvironment.h"

namespace {

namespace O = RecordOffset;

// Slots count from 1, as taons do: slot 3 starts 2 * ExtendedBytes after the offset. A single
// value such as DT is read as slot 1.
Extended ValueAt(const Record& r, int offset, int slot) {
  Extended v;
  LoadExtended(v, &r[static_cast<std::size_t>(offset + ExtendedBytes * (slot - 1))]);
  return v;
}

// The values of one frame, from its record alone, rounded as the archive stores them.
void FrameValues(const RunHistory::Snapshot& frame, int taons, double& time, double* position,
                 double* velocity, std::int32_t* id) {
  const Record& r = frame.record;
  // The product is formed in extended precision and rounded once, at the end: step 250 with a DT
  // of 0.001 gives 0.25.
  time = static_cast<double>(static_cast<Extended>(frame.step) * ValueAt(r, O::DT, 1));
  // Filled first, so that slots above the taon count hold zeros and the absent id instead of what
  // the caller's memory held.
  std::fill(position, position + MaxTaons * 3, 0.0);
  std::fill(velocity, velocity + MaxTaons * 3, 0.0);
  std::fill(id, id + MaxTaons, ArchiveAbsentId);
  // The clamp keeps the slots inside the record and the rows, whatever count the archive gives.
  for (int i = 1; i <= std::clamp(taons, 0, MaxTaons); ++i) {
    double* p = position + (i - 1) * 3;
    double* u = velocity + (i - 1) * 3;
    p[0] = static_cast<double>(ValueAt(r, O::X, i));
    p[1] = static_cast<double>(ValueAt(r, O::Y, i));
    p[2] = static_cast<double>(ValueAt(r, O::Z, i));
    u[0] = static_cast<double>(ValueAt(r, O::Ux, i));
    u[1] = static_cast<double>(ValueAt(r, O::Uy, i));
    u[2] = static_cast<double>(ValueAt(r, O::Uz, i));
    // Position and velocity are copied for absent taons too, so only the id tells whether a slot
    // is in use.
    if (r[static_cast<std::size_t>(O::Present + i - 1)] != 0) id[i - 1] = i;
  }
}

// The frame's observables, measured as the archive's writer measures them: on the record alone.
void FrameMeasures(SimState& s, int taons, const Record& record, const ArchiveArrays& a,
                   std::size_t f) {
  // The state is reused from frame to frame, so the count and record are replaced and applied
  // before Measure reads it.
  s.TaonCount = taons;
  s.ConfigRecord = record;
  ApplyConfigRecord(s);
  const Observables o = Measure(s);
  a.kinetic[f] = o.kinetic;
  a.potential[f] = o.potential;
  a.total[f] = o.total;
  std::copy(o.momentum, o.momentum + 3, a.momentum + f * 3);
  std::copy(o.center, o.center + 3, a.center + f * 3);
}

}  // namespace

void ReadArchiveArrays(const ArchiveReader& archive, const ArchiveArrays& a,
                       const std::function<void()>& between) {
  const std::size_t frames = archive.Frames();
  const int taons = archive.Base().TaonCount;
  constexpr std::size_t Row3 = MaxTaons * 3;
  const auto measured = std::make_unique<SimState>();
  for (std::size_t at = 0; at < frames; at += ArchiveBlockFrames) {
    // The last block may be shorter: blocks of 64 would split 150 frames into 64, 64 and 22.
    const std::size_t count = std::min(ArchiveBlockFrames, frames - at);
    const std::vector<RunHistory::Snapshot> block = archive.ReadFrames(at, count);
    DefaultFpEnvironment fp;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t f = at + k;
      a.steps[f] = block[k].step;
      std::memcpy(a.records + f * ConfigRecordSize, block[k].record.data(), ConfigRecordSize);
      // Rows are frame first, then taon, then axis: with 20 taons, y of taon 3 in frame 2 is at 2
      // * 60 + 2 * 3 + 1 = 127.
      FrameValues(block[k], taons, a.times[f], a.positions + f * Row3, a.velocities + f * Row3,
                  a.ids + f * MaxTaons);
      FrameMeasures(*measured, taons, block[k].record, a, f);
    }
    // Runs only while frames remain, so not after the last block; an empty function is skipped.
    if (between && at + count < frames) between();
  }
}

ArchiveParameters FirstParameters(const ArchiveReader& archive) {
  const Record r = archive.ReadFrame(0).record;
  DefaultFpEnvironment fp;
  ArchiveParameters p;
  // Index 0 belongs to taon 1, and absent taons keep their entries, so the indices stay aligned
  // with the slots.
  for (int i = 1; i <= std::clamp(archive.Base().TaonCount, 0, MaxTaons); ++i) {
    p.A.push_back(static_cast<double>(ValueAt(r, O::A, i)));
    p.B.push_back(static_cast<double>(ValueAt(r, O::B, i)));
  }
  p.ann = static_cast<double>(ValueAt(r, O::Ann, 1));
  p.destruction = r[O::AnnOn] != 0;
  return p;
}

const char* KindName(ArchiveError::Kind kind) {
  using K = ArchiveError::Kind;
  // Without a default case, a compiler can warn about an enumerator that has no name here.
  switch (kind) {
    case K::NotBuilt:
      return "not_built";
    case K::NoFrames:
      return "no_frames";
    case K::NotHdf5:
      return "not_hdf5";
    case K::DamagedHdf5:
      return "damaged_hdf5";
    case K::NotH5md:
      return "not_h5md";
    case K::OtherProgram:
      return "other_program";
    case K::Damaged:
      return "damaged";
    case K::StepOutside:
      return "step_outside";
    case K::OtherRun:
      return "other_run";
    case K::InUse:
      return "in_use";
  }
  // Reached only by a value outside the cases above.
  return "damaged";
}

const char* FlawName(ArchiveError::Flaw flaw) {
  using F = ArchiveError::Flaw;
  switch (flaw) {
    case F::None:
      return "none";
    case F::Missing:
      return "missing";
    case F::Unreadable:
      return "unreadable";
    case F::WrongShape:
      return "wrong_shape";
    case F::TaonCount:
      return "taon_count";
    case F::StepOrder:
      return "step_order";
    case F::WrongType:
      return "wrong_type";
    case F::Link:
      return "link";
    case F::Virtual:
      return "virtual";
    case F::External:
      return "external";
    case F::Filter:
      return "filter";
    case F::TooLarge:
      return "too_large";
    case F::Checksum:
      return "checksum";
    case F::StepRange:
      return "step_range";
    case F::Gap:
      return "gap";
    case F::Mismatch:
      return "mismatch";
    case F::NotFinite:
      return "not_finite";
    case F::Interval:
      return "interval";
  }
  return "none";
}
