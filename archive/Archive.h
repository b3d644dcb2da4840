// Run archives: a run's frames as an H5MD 1.1 file, each with the exact configuration record
// beside its positions and velocities, so any step can be restored bit for bit. Written as a
// stream (memory flat at any length, readable while the run goes, resumable after a kill) and
// read trusting nothing in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/ArchiveLayout.h"
#include "core/Errors.h"  // ArchiveError
#include "core/History.h"
#include "core/SafeFile.h"

// Whether a path names an archive by its name (".h5", any case).
bool IsArchivePath(const std::string& path);

// Where the archive of target waits while it is written: "TARGET.partial" beside the target
// when its folder may be written, else a name of the target's in the temporary folder
// ($TMPDIR, else /tmp). Links to the target are followed first.
std::string PartialArchiveName(const std::string& target);

// The author written into an archive when none is given: the user's full name from the user
// database (its first comma field), else the login name.
std::string DefaultAuthor();

// --- writing ---

struct ArchiveStart {
  std::string target;   // the archive's name
  long long every = 1;  // the interval: frames at first, first + every, ... and the last
  std::string author;   // "" for DefaultAuthor()
  OtherFiles others = OtherFiles::Refuse;
  // Whether the frames are written on a thread of the writer's own, so the run rarely waits
  // for HDF5. false: the appending thread writes them itself, for a process where something
  // else uses HDF5 meanwhile (an HDF5 may be built without thread safety) and serialises it.
  bool background = true;
  // With background false, every HDF5 call of the writer runs inside guard (when set): a
  // process with other users of HDF5 serialises them there (the Python module takes the GIL,
  // which h5py holds for its own calls).
  std::function<void(const std::function<void()>&)> guard = {};
};

// An archive being written. Frames go to chunked, extendible datasets as they come; at most
// ArchiveChunkFrames of them wait in memory, and whatever was appended is flushed to the
// archive in progress (PartialArchiveName) at least once a second, in HDF5's single-writer /
// multiple-reader mode, so h5py can follow it live and a killed run can be resumed. Finish puts
// the whole archive in place by the write rule; until then an old archive at the target stays
// as it was. Destroyed without Finish (an error, a signal), it flushes and leaves the archive
// in progress where PartialPath() says.
class ArchiveWriter {
 public:
  // Starts a new archive in progress (an old one of that target is replaced) whose first frame
  // is s at step `first`. Throws IoError (naming nothing: the caller names the target) or
  // ArchiveError.
  ArchiveWriter(const ArchiveStart& start, const SimState& s, long long first = 0);
  // The same from a history: its base and its first frame's record.
  ArchiveWriter(const ArchiveStart& start, const HistoryBase& base, long long first,
                const Record& record);
  // Takes up the archive in progress of the run that starts at s (at step 0): when one is
  // there and is of this run (the same first record, base and interval), s becomes the state
  // at its last good frame at or before lastStep and the writer goes on from there; with none
  // it starts afresh. An archive in progress of another run throws ArchiveError (OtherRun).
  static std::unique_ptr<ArchiveWriter> Resume(const ArchiveStart& start, SimState& s,
                                               long long lastStep);
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Appends the frame at step (after the last one) from s, or from a record made elsewhere.
  void Append(long long step, const SimState& s);
  void Append(long long step, const Record& record);
  // What was appended is in the archive in progress and visible to its readers.
  void Flush();
  // Closes the archive and puts it at the target by the write rule. The last frame appended is
  // the run's last step. Throws IoError or ArchiveError; the archive in progress then stays.
  void Finish();

  long long LastStep() const;     // of the last frame appended
  long long ResumedFrom() const;  // the step a resumed run goes on from; -1 when it did not
  const std::string& PartialPath() const;
  // What a resume could not take up and did instead ("" when nothing): for the user.
  const std::string& Note() const;

 private:
  struct Impl;
  explicit ArchiveWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// --- reading ---

// An open archive, checked when opened: no links out of the file, no virtual datasets,
// external storage or filters but ours, every dataset of the layout's type and shape and no
// larger than the file can hold, the steps strictly rising and no two frames further apart
// than the archive's interval. Frames are read one block at a time, each checked against its
// checksum and its positions, velocities and ids against its record. Every refusal throws
// IoError (a file that cannot be opened) or ArchiveError.
class ArchiveReader {
 public:
  explicit ArchiveReader(const std::string& path);
  ~ArchiveReader();
  ArchiveReader(ArchiveReader&&) noexcept;
  ArchiveReader& operator=(ArchiveReader&&) noexcept;

  const std::string& Path() const;
  std::size_t Frames() const;
  long long FirstStep() const;
  long long LastStep() const;
  long long Every() const;
  const HistoryBase& Base() const;
  const std::string& Author() const;
  const std::string& CreatorVersion() const;
  // The first frame's DT (the records hold each frame's own).
  long double Dt() const;
  // Taons present at the first and at the last frame.
  int PresentFirst() const;
  int PresentLast() const;
  // false for an archive of the first layout (taons 1.0): no checksums, and its interval is its
  // longest gap between frames.
  bool Checksummed() const;

  long long StepOf(std::size_t frame) const;
  // The frame at or before step (FirstStep() <= step <= LastStep()).
  std::size_t FrameAt(long long step) const;
  // Frames first .. first + count - 1, checked.
  std::vector<RunHistory::Snapshot> ReadFrames(std::size_t first, std::size_t count) const;
  RunHistory::Snapshot ReadFrame(std::size_t frame) const;
  // At most `most` frames spread over the archive, the first and the last among them, for a
  // history kept in memory (the window).
  std::vector<RunHistory::Snapshot> Spread(std::size_t most) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Called after each replayed step with the step reached; false cancels the seek.
using SeekProgress = std::function<bool(long long step)>;
// Thrown when a SeekProgress cancelled.
struct SeekCancelled {
  long long step;  // the step reached
};

// s becomes the state at step: the nearest frame at or before, then the run's own steps. A step
// outside the archive throws ArchiveError (StepOutside); a failing replayed step throws its
// FloatError, with s.StepCount the step before it.
void SeekArchive(const ArchiveReader& archive, long long step, SimState& s,
                 const SeekProgress& progress = {});

// --- whole archives in memory, for tests and small tools ---

// The frames of an archive, written by an ArchiveWriter: the first one the base's.
struct RunArchive {
  HistoryBase base;
  std::vector<RunHistory::Snapshot> frames;
  std::string author;
  long long every = 0;  // 0: the largest gap between the frames
};
// Writes a whole archive at once through an ArchiveWriter. Throws IoError or ArchiveError.
void WriteArchive(const std::string& path, const RunArchive& archive,
                  OtherFiles others = OtherFiles::Refuse);
