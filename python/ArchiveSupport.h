// What the module reads of a run archive, and the names its errors carry in Python.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/Extended.h"

class ArchiveReader;

// Where the arrays of a whole archive go: buffers of the caller's, Frames() rows each.
struct ArchiveArrays {
  std::int64_t* steps;    // frames
  double* times;          // frames: step x dt of each frame's record, rounded
  double* positions;      // frames x 20 x 3: the record's X, Y, Z rounded; 0 beyond the slots
  double* velocities;     // frames x 20 x 3
  std::int32_t* ids;      // frames x 20: the taon's number while present, else -1
  std::uint8_t* records;  // frames x 1648
  // Each frame's observables, measured from its record (core/Observables.h), in 80 bits.
  Extended* kinetic;    // frames
  Extended* potential;  // frames
  Extended* total;      // frames
  Extended* momentum;   // frames x 3
  Extended* center;     // frames x 3
};

// Frames read at once: a few of the writer's chunks, so a block is one read of each dataset.
inline constexpr std::size_t ArchiveBlockFrames = 256;

// Reads every frame into arrays, a block at a time through the reader's checks, so no more than
// a block is held beside the arrays. between() is called after each block but the last; it may
// throw to stop.
void ReadArchiveArrays(const ArchiveReader& archive, const ArchiveArrays& arrays,
                       const std::function<void()>& between);

// The run's parameters as its first frame's record holds them (A and B per slot in use).
struct ArchiveParameters {
  std::vector<double> A, B;
  double ann = 0;
  bool destruction = false;
};
ArchiveParameters FirstParameters(const ArchiveReader& archive);

// The kind and flaw of an ArchiveError as Python sees them: the names in lower case, words
// joined by "_" ("not_hdf5", "step_outside", "wrong_type").
const char* KindName(ArchiveError::Kind kind);
const char* FlawName(ArchiveError::Flaw flaw);
