// The run archive's datasets, each named once: the writer makes them from this table, the
// reader checks a file against it, and the Python module and the README's table read it.
#pragma once

#include <cstddef>
#include <span>

// How a dataset is stored in the file.
enum class ArchiveType { I32, I64, U8, F64 };

// A dataset's shape: per frame (a first dimension that grows as the run goes) or fixed.
enum class ArchiveDims {
  Scalar,        // one value
  Slots,         // one value per slot in use (taon_count)
  AllSlots,      // 20 values, slot i at index i - 1
  Extra,         // the 1800 bytes of first copies
  Frames,        // frames
  FramesSlots,   // frames x 20
  FramesSlots3,  // frames x 20 x 3
  FramesRecord,  // frames x 1648
  Frames3,       // frames x 3
};

// What a frame (or, for the fixed datasets, the first frame) puts into a dataset.
enum class ArchiveFill {
  Step,      // the frame's step
  Time,      // step x dt, rounded to float64
  Position,  // X, Y, Z of each slot, rounded (0 beyond the slot count)
  Velocity,  // Ux, Uy, Uz likewise
  Id,        // the taon's number while present, the fill value -1 otherwise
  Frame,     // the frame's exact configuration record
  A,         // the first frame's A and B per slot in use
  B,
  Dt,  // the first frame's DT, Ann and destruction switch (0 or 1)
  Ann,
  Destruction,
  TaonCount,     // what the records do not hold: the slot count,
  FirstPresent,  // which slots were present at the first frame,
  FirstCopies,   // and their next-step and shown copies there
  Every,         // the archive's interval: no two frames are further apart
  Kinetic,       // the frame's observables (core/Observables.h), rounded to float64
  Potential,
  Total,
  Momentum,
  Center,
};

struct ArchiveField {
  const char* path;  // from the file's root
  ArchiveType type;
  ArchiveDims dims;
  ArchiveFill fill;
  const char* holds;  // what it holds, for the README and Python's help
  // A hard link to this path's dataset (H5MD lets elements share step and time), or nullptr.
  const char* linkOf = nullptr;
  // Archives made before it was added lack it; a reader takes them without it.
  bool optional = false;
};

// Every dataset of an archive, per-frame ones first.
std::span<const ArchiveField> ArchiveLayout();

inline bool IsPerFrame(ArchiveDims d) { return d >= ArchiveDims::Frames; }
// Frames per chunk of every per-frame dataset: what the writer holds before it writes.
inline constexpr std::size_t ArchiveChunkFrames = 32;
// The fill value of the id datasets, declared in the file: an absent or destroyed taon.
inline constexpr int ArchiveAbsentId = -1;
