// Run archives: a run's frames as an H5MD 1.1 file, each with the exact configuration record
// beside its positions and velocities, so any step can be restored bit for bit.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/Errors.h"  // ArchiveError
#include "core/History.h"
#include "core/SafeFile.h"

// A run as stored: frames in increasing step order, the first one at the base's state.
struct RunArchive {
  HistoryBase base;
  std::vector<RunHistory::Snapshot> frames;
  std::string author;  // who made it (h5md/author), when read
};

// Whether a path names an archive by its name (".h5", any case).
bool IsArchivePath(const std::string& path);

// The archive as the bytes of its HDF5 file. Throws ArchiveError when HDF5 fails.
std::string ArchiveImage(const RunArchive& archive);
// ArchiveImage written to path by the write rule: the old file or the whole new one, never a
// part. Throws IoError.
void WriteArchive(const std::string& path, const RunArchive& archive,
                  OtherFiles others = OtherFiles::Refuse);

// Reads an archive. A file that cannot be opened throws IoError; one that is not HDF5, not
// H5MD, made by another program or damaged throws ArchiveError.
RunArchive ReadArchive(const std::string& path);

// s becomes the state at step (the first frame's step up to the last frame's): the nearest frame
// at or before, then the run's step. Throws ArchiveError for a step outside the archive.
void SeekArchive(const RunArchive& archive, long long step, SimState& s);
