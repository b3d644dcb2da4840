// The streaming writer: frames appended to chunked, extendible datasets in HDF5's
// single-writer / multiple-reader mode, in a file beside the target that takes its place at the
// end.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/Archive.h"
#include "archive/Hdf5Support.h"
#include "core/ConfigFile.h"
#include "core/Observables.h"

using namespace archive_detail;

namespace {

// Holds the archive in progress against a second writer for as long as it lives: a lock on one
// byte far past its end (an open file description's own, so two writers in one process meet
// too), which leaves flock to HDF5's readers, such as h5py following the run.
int LockPartial(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) throw IoError::FromErrno(errno, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw IoError(IoCode::AccessDenied);
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = off_t{1} << 62;
  lock.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    const int err = errno;
    // A filesystem without such locks: written all the same, as the write rule does.
    if (err == EINVAL || err == ENOLCK) return fd;
    ::close(fd);
    if (err == EAGAIN || err == EACCES)
      throw ArchiveError(Facts{Kind::InUse, path, {}, Flaw::None, 0, 0, 0});
    throw IoError::FromErrno(err, path);
  }
  return fd;
}

void StringAttribute(hid_t at, const char* name, const std::string& value) {
  Handle type = Checked(H5Tcopy(H5T_C_S1), H5Tclose, name);
  Check(H5Tset_size(type.get(), std::max<std::size_t>(value.size(), 1)), name);
  Check(H5Tset_strpad(type.get(), H5T_STR_NULLTERM), name);
  Check(H5Tset_cset(type.get(), H5T_CSET_UTF8), name);
  Handle space = Checked(H5Screate(H5S_SCALAR), H5Sclose, name);
  Handle attr = Checked(H5Acreate2(at, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT),
                        H5Aclose, name);
  std::string padded = value;
  padded.resize(std::max<std::size_t>(value.size(), 1), '\0');
  Check(H5Awrite(attr.get(), type.get(), padded.data()), name);
}

void IntAttribute(hid_t at, const char* name, const std::vector<int>& values, bool scalar) {
  const hsize_t n = values.size();
  Handle space =
      Checked(scalar ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, &n, nullptr), H5Sclose, name);
  Handle attr = Checked(H5Acreate2(at, name, H5T_STD_I32LE, space.get(), H5P_DEFAULT, H5P_DEFAULT),
                        H5Aclose, name);
  Check(H5Awrite(attr.get(), H5T_NATIVE_INT, values.data()), name);
}

// Groups that only track what they must: no times, so two runs give the same bytes.
Handle GroupPlist() {
  Handle p = Checked(H5Pcreate(H5P_GROUP_CREATE), H5Pclose, "group");
  Check(H5Pset_obj_track_times(p.get(), 0), "group");
  return p;
}

Handle MakeGroup(hid_t at, const char* name) {
  Handle plist = GroupPlist();
  Handle link = Checked(H5Pcreate(H5P_LINK_CREATE), H5Pclose, name);
  Check(H5Pset_create_intermediate_group(link.get(), 1), name);
  return Checked(H5Gcreate2(at, name, link.get(), plist.get(), H5P_DEFAULT), H5Gclose, name);
}

std::vector<hsize_t> InnerDims(ArchiveDims d) {
  switch (d) {
    case ArchiveDims::FramesSlots:
      return {MaxTaons};
    case ArchiveDims::FramesSlots3:
      return {MaxTaons, 3};
    case ArchiveDims::FramesRecord:
      return {ConfigRecordSize};
    case ArchiveDims::Frames3:
      return {3};
    default:
      return {};
  }
}

// The values of a fixed dataset, taken from the base and the first record.
std::vector<std::uint8_t> FixedValues(const ArchiveField& f, const HistoryBase& base,
                                      const Record& r, long long every) {
  namespace O = RecordOffset;
  std::vector<std::uint8_t> bytes;
  const auto put = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  };
  const int taons = std::clamp(base.TaonCount, 0, MaxTaons);
  switch (f.fill) {
    case ArchiveFill::A:
    case ArchiveFill::B:
      for (int i = 1; i <= taons; ++i) {
        const double v = ExtendedAt(r, f.fill == ArchiveFill::A ? O::A : O::B, i);
        put(&v, sizeof v);
      }
      break;
    case ArchiveFill::Dt:
    case ArchiveFill::Ann: {
      const double v = ExtendedAt(r, f.fill == ArchiveFill::Dt ? O::DT : O::Ann, 1);
      put(&v, sizeof v);
      break;
    }
    case ArchiveFill::Destruction: {
      const std::int32_t v = r[O::AnnOn] != 0 ? 1 : 0;
      put(&v, sizeof v);
      break;
    }
    case ArchiveFill::TaonCount: {
      const std::int32_t v = base.TaonCount;
      put(&v, sizeof v);
      break;
    }
    case ArchiveFill::FirstPresent:
      put(base.Present.data(), base.Present.size());
      break;
    case ArchiveFill::FirstCopies:
      put(base.Extra.data(), base.Extra.size());
      break;
    case ArchiveFill::Every: {
      const std::int64_t v = every;
      put(&v, sizeof v);
      break;
    }
    default:
      NotBuilt(f.path);
  }
  return bytes;
}

// The per-frame datasets that are datasets of their own (not links), in the layout's order.
struct Column {
  const ArchiveField* field;
  Handle set;
  std::size_t rowBytes;
  std::vector<std::uint8_t> buffer;  // ArchiveChunkFrames rows
};

}  // namespace

struct ArchiveWriter::Impl {
  ArchiveStart start;
  std::string partial;
  int lock = -1;
  Handle file;
  std::vector<Column> columns;
  HistoryBase base;
  std::size_t chunkStart = 0;  // the frame the buffers start at
  std::size_t buffered = 0;    // frames in the buffers
  long long lastStep = -1;
  long long resumedFrom = -1;
  std::string note;
  std::chrono::steady_clock::time_point lastFlush = std::chrono::steady_clock::now();
  bool finished = false;
  FrameRow row;           // the writing side's
  bool observed = false;  // whether the layout has observables to fill
  SimState measured;      // a frame's state, to measure
  Observables measures;
  // Frames appended and not yet handed over, and what the writing thread has to do.
  struct Batch {
    std::vector<RunHistory::Snapshot> frames;
    bool flush;
  };
  std::vector<RunHistory::Snapshot> pending;
  bool background = true;
  std::thread writer;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Batch> queue;  // the front one is being written while busy
  bool busy = false, stopping = false;
  std::exception_ptr failure;

  ~Impl() {
    if (!finished) {
      try {
        if (file.ok()) Flush();
        Guarded([&] {
          columns.clear();
          file.Reset();
        });
      } catch (const std::exception&) {
        // The frames flushed before stay; a destructor has no one to tell.
      }
      if (writer.joinable()) {
        {
          std::lock_guard<std::mutex> hold(mutex);
          stopping = true;
          queue.clear();
          changed.notify_all();
        }
        writer.join();
      }
      columns.clear();
      file.Reset();
    }
    if (lock >= 0) ::close(lock);
  }

  // A write that failed: the system's cause when it gave one (a full disk, a file size limit),
  // else what HDF5 was making.
  void Written(herr_t status, const char* what) const {
    if (status >= 0) return;
    const int err = errno;
    if (err == ENOSPC || err == EFBIG || err == EDQUOT || err == EIO || err == EROFS)
      throw IoError::FromErrno(err, partial);
    NotBuilt(what);
  }

  void Create(const Record& first, long long firstStep) {
    QuietHdf5();
    // Emptied under our lock: HDF5 then makes the file anew.
    if (::ftruncate(lock, 0) != 0) throw IoError::FromErrno(errno, partial);
    Handle fapl = Checked(H5Pcreate(H5P_FILE_ACCESS), H5Pclose, "file access");
    // The newest format: superblock 3, which the single-writer / multiple-reader mode needs.
    Check(H5Pset_libver_bounds(fapl.get(), H5F_LIBVER_LATEST, H5F_LIBVER_LATEST), "file access");
    // Our own lock guards the file; HDF5's would collide with it.
    Check(H5Pset_file_locking(fapl.get(), 0, 1), "file access");
    Handle fcpl = Checked(H5Pcreate(H5P_FILE_CREATE), H5Pclose, "file creation");
    Check(H5Pset_obj_track_times(fcpl.get(), 0), "file creation");
    file = Handle(H5Fcreate(partial.c_str(), H5F_ACC_TRUNC, fcpl.get(), fapl.get()), H5Fclose);
    if (!file.ok()) throw IoError(IoCode::AccessDenied);
    const hid_t f = file.get();
    {
      Handle h5md = MakeGroup(f, "h5md");
      IntAttribute(h5md.get(), "version", {1, 1}, false);
      Handle author = MakeGroup(h5md.get(), "author");
      StringAttribute(author.get(), "name", start.author.empty() ? DefaultAuthor() : start.author);
      Handle creator = MakeGroup(h5md.get(), "creator");
      StringAttribute(creator.get(), "name", Creator);
      StringAttribute(creator.get(), "version", TAONS_VERSION);
    }
    {
      Handle box = MakeGroup(f, "particles/taons/box");
      IntAttribute(box.get(), "dimension", {3}, true);
      Handle type = Checked(H5Tcopy(H5T_C_S1), H5Tclose, "boundary");
      Check(H5Tset_size(type.get(), 5), "boundary");
      const hsize_t three = 3;
      Handle space = Checked(H5Screate_simple(1, &three, nullptr), H5Sclose, "boundary");
      Handle attr = Checked(
          H5Acreate2(box.get(), "boundary", type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT),
          H5Aclose, "boundary");
      const char none[15] = {'n', 'o', 'n', 'e', 0, 'n', 'o', 'n', 'e', 0, 'n', 'o', 'n', 'e', 0};
      Check(H5Awrite(attr.get(), type.get(), none), "boundary");
    }
    Handle link = Checked(H5Pcreate(H5P_LINK_CREATE), H5Pclose, "link");
    Check(H5Pset_create_intermediate_group(link.get(), 1), "link");
    for (const ArchiveField& field : ArchiveLayout()) {
      if (field.linkOf != nullptr) {
        Check(H5Lcreate_hard(f, field.linkOf, f, field.path, link.get(), H5P_DEFAULT), field.path);
        continue;
      }
      Handle dcpl = Checked(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, field.path);
      Check(H5Pset_obj_track_times(dcpl.get(), 0), field.path);
      const std::size_t values = ValuesPerRow(field.dims, base.TaonCount);
      if (IsPerFrame(field.dims)) {
        std::vector<hsize_t> dims{0}, maxdims{H5S_UNLIMITED}, chunk{ArchiveChunkFrames};
        for (hsize_t d : InnerDims(field.dims)) {
          dims.push_back(d);
          maxdims.push_back(d);
          chunk.push_back(d);
        }
        Check(H5Pset_chunk(dcpl.get(), static_cast<int>(chunk.size()), chunk.data()), field.path);
        Check(H5Pset_fletcher32(dcpl.get()), field.path);
        if (field.fill == ArchiveFill::Id) {
          const std::int32_t absent = ArchiveAbsentId;
          Check(H5Pset_fill_value(dcpl.get(), H5T_NATIVE_INT32, &absent), field.path);
        }
        Handle space =
            Checked(H5Screate_simple(static_cast<int>(dims.size()), dims.data(), maxdims.data()),
                    H5Sclose, field.path);
        Column c{&field, {}, values * TypeSize(field.type), {}};
        c.set = Checked(H5Dcreate2(f, field.path, FileType(field.type), space.get(), link.get(),
                                   dcpl.get(), H5P_DEFAULT),
                        H5Dclose, field.path);
        c.buffer.resize(c.rowBytes * ArchiveChunkFrames);
        observed = observed || field.fill >= ArchiveFill::Kinetic;
        columns.push_back(std::move(c));
        continue;
      }
      // The fixed datasets the restore needs bit for bit carry a checksum too.
      const bool checked = field.dims == ArchiveDims::AllSlots || field.dims == ArchiveDims::Extra;
      const hsize_t n = values;
      Handle space = Checked(field.dims == ArchiveDims::Scalar ? H5Screate(H5S_SCALAR)
                                                               : H5Screate_simple(1, &n, nullptr),
                             H5Sclose, field.path);
      if (checked) {
        Check(H5Pset_chunk(dcpl.get(), 1, &n), field.path);
        Check(H5Pset_fletcher32(dcpl.get()), field.path);
      }
      Handle set = Checked(H5Dcreate2(f, field.path, FileType(field.type), space.get(), link.get(),
                                      dcpl.get(), H5P_DEFAULT),
                           H5Dclose, field.path);
      const std::vector<std::uint8_t> bytes = FixedValues(field, base, first, start.every);
      if (!bytes.empty())
        Check(H5Dwrite(set.get(), MemoryType(field.type), H5S_ALL, H5S_ALL, H5P_DEFAULT,
                       bytes.data()),
              field.path);
    }
    // From here on readers may follow the file while it grows.
    Check(H5Fstart_swmr_write(f), "single-writer mode");
    Append(firstStep, first);
    Flush();
  }

  // A frame into the chunk buffers, written out when a chunk is full (the writing side).
  void Store(long long step, const Record& record) {
    if (!RecordFinite(record, base.TaonCount))
      throw ArchiveError(Facts{Kind::Damaged, start.target, {}, Flaw::NotFinite, step, 0, 0});
    RowOf(step, record, base.TaonCount, row);
    if (observed) {
      measured.TaonCount = base.TaonCount;
      measured.ConfigRecord = record;
      ApplyConfigRecord(measured);
      measures = Measure(measured);
    }
    for (Column& c : columns) {
      std::uint8_t* to = &c.buffer[buffered * c.rowBytes];
      switch (c.field->fill) {
        case ArchiveFill::Step: {
          const std::int64_t v = row.step;
          std::memcpy(to, &v, sizeof v);
          break;
        }
        case ArchiveFill::Time:
          std::memcpy(to, &row.time, sizeof row.time);
          break;
        case ArchiveFill::Position:
          std::memcpy(to, row.position.data(), c.rowBytes);
          break;
        case ArchiveFill::Velocity:
          std::memcpy(to, row.velocity.data(), c.rowBytes);
          break;
        case ArchiveFill::Id:
          std::memcpy(to, row.id.data(), c.rowBytes);
          break;
        case ArchiveFill::Frame:
          std::memcpy(to, record.data(), c.rowBytes);
          break;
        case ArchiveFill::Kinetic:
        case ArchiveFill::Potential:
        case ArchiveFill::Total: {
          const Extended v = c.field->fill == ArchiveFill::Kinetic     ? measures.kinetic
                             : c.field->fill == ArchiveFill::Potential ? measures.potential
                                                                       : measures.total;
          const double d = static_cast<double>(v);
          std::memcpy(to, &d, sizeof d);
          break;
        }
        case ArchiveFill::Momentum:
        case ArchiveFill::Center:
          for (int a = 0; a < 3; ++a) {
            const double d = static_cast<double>(
                c.field->fill == ArchiveFill::Momentum ? measures.momentum[a] : measures.center[a]);
            std::memcpy(to + a * sizeof d, &d, sizeof d);
          }
          break;
        default:
          NotBuilt(c.field->path);
      }
    }
    if (++buffered == ArchiveChunkFrames) {
      WriteBuffered();
      chunkStart += ArchiveChunkFrames;
      buffered = 0;
    }
  }

  // The run's side: a frame is only copied; the writing side turns it into rows and HDF5's
  // chunks, on a thread of its own once the run goes, so the run's step rarely waits for it.
  void Append(long long step, const Record& record) {
    if (step <= lastStep) NotBuilt("frames out of order");
    lastStep = step;
    pending.push_back({step, record});
    if (pending.size() == ArchiveChunkFrames) {
      Hand(false);
    } else if (std::chrono::steady_clock::now() - lastFlush >= std::chrono::seconds(1)) {
      Hand(true);
      lastFlush = std::chrono::steady_clock::now();
    }
  }

  // Runs HDF5 work as the caller asked (inside its guard), or as it is.
  void Guarded(const std::function<void()>& work) {
    if (start.guard && !background)
      start.guard(work);
    else
      work();
  }

  // Gives the pending frames to the writing side (and, with flush, has them flushed).
  void Hand(bool flush) {
    if (!background) {
      Guarded([&] {
        for (const RunHistory::Snapshot& f : pending) Store(f.step, f.record);
        if (flush) FlushFile();
      });
      pending.clear();
      return;
    }
    std::unique_lock<std::mutex> hold(mutex);
    // At most a few chunks wait: memory stays flat when the disk is slower than the run.
    changed.wait(hold, [&] { return queue.size() < 3 || failure; });
    Rethrow();
    if (!writer.joinable()) writer = std::thread([this] { WriterLoop(); });
    queue.push_back(Batch{std::move(pending), flush});
    pending = {};
    pending.reserve(ArchiveChunkFrames);
    changed.notify_all();
  }

  void WriterLoop() {
    // Signals are the run's to take (a stop between steps), never this thread's writes'.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock<std::mutex> hold(mutex);
    for (;;) {
      changed.wait(hold, [&] { return !queue.empty() || stopping; });
      if (queue.empty()) return;
      Batch batch = std::move(queue.front());
      busy = true;
      hold.unlock();
      std::exception_ptr error;
      try {
        for (const RunHistory::Snapshot& f : batch.frames) Store(f.step, f.record);
        if (batch.flush) FlushFile();
      } catch (...) {
        error = std::current_exception();
      }
      hold.lock();
      queue.pop_front();
      busy = false;
      if (error && !failure) failure = error;
      changed.notify_all();
      if (failure) {
        queue.clear();
        return;
      }
    }
  }

  void Rethrow() {
    if (failure) std::rethrow_exception(failure);
  }

  // Waits until the writing side has written all it was given, then ends it.
  void Drain() {
    if (writer.joinable()) {
      {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [&] { return (queue.empty() && !busy) || failure; });
        stopping = true;
        changed.notify_all();
      }
      writer.join();
      stopping = false;
    }
    Rethrow();
  }

  // The buffered frames into the file (a chunk not yet full is written again as it fills).
  void WriteBuffered() {
    if (buffered == 0) return;
    for (Column& c : columns) {
      const hid_t set = c.set.get();
      std::vector<hsize_t> dims{chunkStart + buffered}, offset{chunkStart}, count{buffered};
      for (hsize_t d : InnerDims(c.field->dims)) {
        dims.push_back(d);
        offset.push_back(0);
        count.push_back(d);
      }
      errno = 0;
      Written(H5Dset_extent(set, dims.data()), c.field->path);
      Handle space = Checked(H5Dget_space(set), H5Sclose, c.field->path);
      Check(H5Sselect_hyperslab(space.get(), H5S_SELECT_SET, offset.data(), nullptr, count.data(),
                                nullptr),
            c.field->path);
      Handle memory =
          Checked(H5Screate_simple(static_cast<int>(count.size()), count.data(), nullptr), H5Sclose,
                  c.field->path);
      errno = 0;
      Written(H5Dwrite(set, MemoryType(c.field->type), memory.get(), space.get(), H5P_DEFAULT,
                       c.buffer.data()),
              c.field->path);
    }
  }

  void FlushFile() {
    WriteBuffered();
    errno = 0;
    Written(H5Fflush(file.get(), H5F_SCOPE_LOCAL), "flush");
  }

  // Everything appended is in the file and flushed, when it returns.
  void Flush() {
    Hand(true);
    Drain();
    lastFlush = std::chrono::steady_clock::now();
  }
};

ArchiveWriter::ArchiveWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

namespace {
HistoryBase BaseOf(const SimState& s) {
  HistoryBase base;
  CaptureBase(s, base);
  return base;
}
Record RecordOf(const SimState& s) {
  Record record;
  MakeRecord(s, record);
  return record;
}
}  // namespace

ArchiveWriter::ArchiveWriter(const ArchiveStart& start, const SimState& s, long long first)
    : ArchiveWriter(start, BaseOf(s), first, RecordOf(s)) {}

ArchiveWriter::ArchiveWriter(const ArchiveStart& start, const HistoryBase& base, long long first,
                             const Record& record)
    : impl_(std::make_unique<Impl>()) {
  if (start.every < 1)
    throw ArchiveError(Facts{Kind::Damaged, start.target, {}, Flaw::Interval, 0, 0, 0});
  impl_->start = start;
  impl_->background = start.background;
  impl_->base = base;
  impl_->partial = PartialArchiveName(start.target);
  impl_->lock = LockPartial(impl_->partial);
  impl_->Guarded([&] { impl_->Create(record, first); });
}

std::unique_ptr<ArchiveWriter> ArchiveWriter::Resume(const ArchiveStart& start, SimState& s,
                                                     long long lastStep) {
  const std::string partial = PartialArchiveName(start.target);
  struct stat st {};
  if (::lstat(partial.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size == 0))
    return std::make_unique<ArchiveWriter>(start, s);
  // Held while it is read and copied: a second run of the same target waits for nothing.
  const int held = LockPartial(partial);
  struct Release {
    int fd;
    ~Release() { ::close(fd); }
  } release{held};
  const HistoryBase base = BaseOf(s);
  const Record record = RecordOf(s);
  std::unique_ptr<ArchiveReader> reader;
  std::string why;
  try {
    reader = std::make_unique<ArchiveReader>(partial);
  } catch (const ArchiveError& e) {
    why = e.what();
  } catch (const IoError& e) {
    why = partial + ": " + e.what();
  }
  if (!reader) {
    ::close(held);
    release.fd = -1;
    auto fresh = std::make_unique<ArchiveWriter>(start, s);
    fresh->impl_->note =
        "the archive in progress could not be read (" + why + "); the run starts afresh";
    return fresh;
  }
  const HistoryBase& theirs = reader->Base();
  if (reader->FirstStep() != 0 || reader->Every() != start.every ||
      theirs.TaonCount != base.TaonCount || theirs.Present != base.Present ||
      theirs.Extra != base.Extra || reader->ReadFrame(0).record != record)
    throw ArchiveError(Facts{Kind::OtherRun, partial, {}, Flaw::None, 0, 0, 0});

  // The frames of this run that are whole, copied into a new archive in progress that then
  // takes the old one's name: a kill meanwhile leaves the old one to resume from.
  auto impl = std::make_unique<Impl>();
  impl->start = start;
  impl->background = start.background;
  impl->base = base;
  impl->partial = partial + ".resume";
  impl->lock = LockPartial(impl->partial);
  impl->Create(record, 0);
  RunHistory::Snapshot lastGood{0, record};
  std::size_t goodIndex = 0;
  const auto take = [&](const RunHistory::Snapshot& frame, std::size_t k) {
    // Frames on the interval's grid, or the run's last step itself.
    const bool onGrid = frame.step == static_cast<long long>(k) * start.every;
    if (frame.step > lastStep || (!onGrid && frame.step != lastStep)) return false;
    impl->Append(frame.step, frame.record);
    lastGood = frame;
    goodIndex = k;
    return frame.step != lastStep;
  };
  bool going = true;
  for (std::size_t at = 1; going && at < reader->Frames(); at += 1024) {
    const std::size_t count = std::min<std::size_t>(1024, reader->Frames() - at);
    std::vector<RunHistory::Snapshot> block;
    try {
      block = reader->ReadFrames(at, count);
    } catch (const ArchiveError&) {
      // A damaged block: its frames before the damage still count.
      for (std::size_t k = at; going && k < at + count; ++k) {
        try {
          going = take(reader->ReadFrame(k), k);
        } catch (const ArchiveError&) {
          going = false;
        }
      }
      break;
    }
    for (std::size_t k = 0; going && k < block.size(); ++k) going = take(block[k], at + k);
  }
  reader.reset();
  impl->Flush();
  if (::rename(impl->partial.c_str(), partial.c_str()) != 0)
    throw IoError::FromErrno(errno, partial);
  impl->partial = partial;
  RestoreFrame(s, base, lastGood.record, goodIndex == 0);
  s.StepCount = static_cast<int>(lastGood.step);
  impl->resumedFrom = lastGood.step;
  return std::unique_ptr<ArchiveWriter>(new ArchiveWriter(std::move(impl)));
}

ArchiveWriter::~ArchiveWriter() = default;

void ArchiveWriter::Append(long long step, const SimState& s) {
  Record record;
  MakeRecord(s, record);
  impl_->Append(step, record);
}

void ArchiveWriter::Append(long long step, const Record& record) { impl_->Append(step, record); }

void ArchiveWriter::Flush() { impl_->Flush(); }

void ArchiveWriter::Finish() {
  Impl& w = *impl_;
  w.Hand(false);
  w.Drain();
  w.Guarded([&] {
    w.WriteBuffered();
    w.columns.clear();
    errno = 0;
    w.Written(w.file.Reset() ? 0 : -1, "close");
  });
  w.finished = true;
  CommitFileOver(w.partial, w.start.target, w.start.others);
  ::close(w.lock);
  w.lock = -1;
}

long long ArchiveWriter::LastStep() const { return impl_->lastStep; }
long long ArchiveWriter::ResumedFrom() const { return impl_->resumedFrom; }
const std::string& ArchiveWriter::PartialPath() const { return impl_->partial; }
const std::string& ArchiveWriter::Note() const { return impl_->note; }
