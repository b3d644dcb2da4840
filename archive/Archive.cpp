/*
 * Turns a RunArchive into the bytes of an H5MD file, reads such a file back, and brings a
 * simulation state to any step in its range. ArchiveImage builds the file in memory through the
 * checked helpers, and WriteArchive passes the finished bytes to the atomic writer. ReadArchive
 * tests origin, shapes and step order before it returns frames, and SeekArchive relies on that
 * order for its binary search. Positions, velocities, ids and plain parameters are written for
 * other H5MD readers; the way back uses the raw records, their steps and the taons_exact group.
 * Writing helpers throw NotBuilt, reading helpers throw Damaged.
 */
#include "archive/Archive.h"

#include <hdf5.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/Law.h"

namespace {

// An HDF5 identifier closed with its own close call.
class Handle {
 public:
  Handle() = default;
  // Takes ownership of id. A negative id from a failed call may be held too: the destructor skips
  // it, and the reading code tests ok() afterwards.
  Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // The source gives up its id, so the identifier is closed once, by the new holder.
  Handle(Handle&& o) noexcept : id_(o.id_), close_(o.close_) { o.id_ = H5I_INVALID_HID; }
  ~Handle() {
    if (id_ >= 0 && close_ != nullptr) close_(id_);
  }
  hid_t get() const { return id_; }
  bool ok() const { return id_ >= 0; }

 private:
  hid_t id_ = H5I_INVALID_HID;
  herr_t (*close_)(hid_t) = nullptr;
};

// HDF5 prints its error stack by default; our messages say what went wrong instead.
void QuietHdf5() {
  // ArchiveImage and ReadArchive both come through here before their other HDF5 calls; the flag
  // keeps the switch to one time even when threads arrive together.
  static std::once_flag once;
  std::call_once(once, [] { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); });
}

// Written as h5md/creator's name and demanded again by ReadArchive, so a changed value makes
// archives written before unreadable.
constexpr const char* Creator = "taons";
// The reader's path to the group. ArchiveImage makes the same path from "particles" and "taons"
// separately, so the two must change together.
constexpr const char* Group = "/particles/taons";

// --- writing ---

using Facts = ArchiveError::Facts;
using Kind = ArchiveError::Kind;
using Flaw = ArchiveError::Flaw;

// The path stays empty because the image is built in memory; what names the object that HDF5
// refused.
[[noreturn]] void NotBuilt(const char* what) {
  throw ArchiveError(Facts{Kind::NotBuilt, {}, what, Flaw::None, 0, 0, 0});
}

[[noreturn]] void NotOurs(Kind kind, const std::string& path, const std::string& part = {}) {
  throw ArchiveError(Facts{kind, path, part, Flaw::None, 0, 0, 0});
}

void Check(herr_t status, const char* what) {
  if (status < 0) NotBuilt(what);
}

// Tests the id before wrapping it, so the writing code goes on only with valid handles.
Handle Checked(hid_t id, herr_t (*close)(hid_t), const char* what) {
  if (id < 0) NotBuilt(what);
  return Handle(id, close);
}

Handle MakeGroup(hid_t at, const char* name) {
  return Checked(H5Gcreate2(at, name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose, name);
}

void StringAttribute(hid_t at, const char* name, const std::string& value) {
  Handle type = Checked(H5Tcopy(H5T_C_S1), H5Tclose, name);
  // HDF5 has no string type of size 0, so an empty value is stored as one NUL byte.
  Check(H5Tset_size(type.get(), std::max<std::size_t>(value.size(), 1)), name);
  Check(H5Tset_strpad(type.get(), H5T_STR_NULLTERM), name);
  Handle space = Checked(H5Screate(H5S_SCALAR), H5Sclose, name);
  Handle attr = Checked(H5Acreate2(at, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT),
                        H5Aclose, name);
  // H5Awrite reads as many bytes as the type is long, so the buffer gets that same length.
  std::string padded = value;
  padded.resize(std::max<std::size_t>(value.size(), 1), '\0');
  Check(H5Awrite(attr.get(), type.get(), padded.data()), name);
}

// With scalar set the space has one element whatever the length of values, so values must not be
// empty.
void IntAttribute(hid_t at, const char* name, const std::vector<int>& values, bool scalar) {
  const hsize_t n = values.size();
  Handle space =
      Checked(scalar ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, &n, nullptr), H5Sclose, name);
  // The stored type is fixed at 32-bit little-endian, and HDF5 converts from the machine's int on
  // writing.
  Handle attr = Checked(H5Acreate2(at, name, H5T_STD_I32LE, space.get(), H5P_DEFAULT, H5P_DEFAULT),
                        H5Aclose, name);
  Check(H5Awrite(attr.get(), H5T_NATIVE_INT, values.data()), name);
}

// A dataset of the given shape (empty: a scalar), stored as file and given as memory type.
void Dataset(hid_t at, const char* name, hid_t file, hid_t memory, std::vector<hsize_t> dims,
             const void* data) {
  Handle space =
      Checked(dims.empty() ? H5Screate(H5S_SCALAR)
                           : H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr),
              H5Sclose, name);
  Handle set =
      Checked(H5Dcreate2(at, name, file, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
              H5Dclose, name);
  // H5S_ALL on both sides writes the whole dataset, so data must hold the product of dims
  // elements, or one for a scalar.
  Check(H5Dwrite(set.get(), memory, H5S_ALL, H5S_ALL, H5P_DEFAULT, data), name);
}

// i counts from 1: taon 3 lies at offset + 2 * ExtendedBytes. A field with a single value is
// therefore read with i = 1. The result is rounded to double where Extended is wider; the exact
// bytes travel in the record dataset.
double Value(const Record& r, int offset, int i) {
  Extended v;
  LoadExtended(v, &r[offset + ExtendedBytes * (i - 1)]);
  return static_cast<double>(v);
}

std::string UserName() {
  // getpwuid gives null for a user id without an entry, as can happen in a container.
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_name != nullptr)
    return pw->pw_name;
  return "unknown";
}

// --- reading ---

[[noreturn]] void Damaged(const std::string& path, Flaw flaw, const std::string& part = {}) {
  throw ArchiveError(Facts{Kind::Damaged, path, part, flaw, 0, 0, 0});
}

Handle OpenSet(hid_t file, const std::string& path, const std::string& name) {
  // H5Lexists gives 0 for an absent link and a negative value on failure, for instance when a
  // group earlier in the path is absent; both count as missing.
  if (H5Lexists(file, name.c_str(), H5P_DEFAULT) <= 0) Damaged(path, Flaw::Missing, name);
  Handle set(H5Dopen2(file, name.c_str(), H5P_DEFAULT), H5Dclose);
  if (!set.ok()) Damaged(path, Flaw::Unreadable, name);
  return set;
}

std::vector<hsize_t> Shape(hid_t set) {
  Handle space(H5Dget_space(set), H5Sclose);
  const int rank = space.ok() ? H5Sget_simple_extent_ndims(space.get()) : -1;
  // An unreadable space must not look like a scalar, whose shape is the empty list, so it becomes
  // one dimension of the largest hsize_t and fails the callers' shape tests.
  if (rank < 0) return {~hsize_t{0}};
  std::vector<hsize_t> dims(static_cast<std::size_t>(rank));
  H5Sget_simple_extent_dims(space.get(), dims.data(), nullptr);
  return dims;
}

template <class T>
std::vector<T> ReadAll(hid_t file, const std::string& path, const std::string& name, hid_t memory,
                       const std::vector<hsize_t>& expected) {
  Handle set = OpenSet(file, path, name);
  // This must come before the read: H5Dread with H5S_ALL fills the dataset's full extent, and the
  // buffer is sized from expected.
  if (Shape(set.get()) != expected) Damaged(path, Flaw::WrongShape, name);
  // Starting at 1 makes the empty shape read one element, which is how taon_count arrives as
  // data[0].
  std::size_t n = 1;
  for (hsize_t d : expected) n *= d;
  std::vector<T> data(n);
  if (H5Dread(set.get(), memory, H5S_ALL, H5S_ALL, H5P_DEFAULT, data.data()) < 0)
    Damaged(path, Flaw::Unreadable, name);
  return data;
}

// Gives an empty string for an attribute that is absent, unreadable, not a string, or of an
// unaccepted length. For the creator's name ReadArchive then reports another program; for the
// author it leaves the name empty.
std::string ReadStringAttribute(hid_t at, const char* name) {
  if (H5Aexists(at, name) <= 0) return {};
  Handle attr(H5Aopen(at, name, H5P_DEFAULT), H5Aclose);
  Handle type(attr.ok() ? H5Aget_type(attr.get()) : H5I_INVALID_HID, H5Tclose);
  // A variable-length string is turned down because H5Aread would deliver a pointer instead of
  // characters.
  if (!type.ok() || H5Tget_class(type.get()) != H5T_STRING || H5Tis_variable_str(type.get()) > 0)
    return {};
  const std::size_t size = H5Tget_size(type.get());
  // The size comes from the file, so it is bounded before memory is taken for it.
  if (size == 0 || size > 4096) return {};
  std::string value(size, '\0');
  if (H5Aread(attr.get(), type.get(), value.data()) < 0) return {};
  // Cuts at the first NUL, so the single byte stored for an empty value becomes empty again. Text
  // that fills its whole size is ended by the std::string's own terminator.
  value.resize(std::strlen(value.c_str()));
  return value;
}

}  // namespace

bool IsArchivePath(const std::string& path) {
  // Without this test size() - 3 would wrap round for a shorter path.
  if (path.size() < 3) return false;
  std::string end = path.substr(path.size() - 3);
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF,
  // which a plain char may hold.
  std::transform(end.begin(), end.end(), end.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return end == ".h5";
}

std::string ArchiveImage(const RunArchive& archive) {
  QuietHdf5();
  const auto& frames = archive.frames;
  if (frames.empty()) NotOurs(Kind::NoFrames, {});
  const hsize_t count = frames.size();
  // Bounds the loops below to the MaxTaons columns that each frame has.
  const int taons = std::clamp(archive.base.TaonCount, 0, MaxTaons);

  // Built in memory, then written out by the write rule in one piece.
  Handle fapl = Checked(H5Pcreate(H5P_FILE_ACCESS), H5Pclose, "file access");
  // The core driver keeps the file in memory and grows it in steps of 1 MiB. The last argument, 0,
  // turns off the backing store, so the name given to H5Fcreate does not appear on disk.
  Check(H5Pset_fapl_core(fapl.get(), 1 << 20, 0), "file access");
  Handle file =
      Checked(H5Fcreate("taons-run.h5", H5F_ACC_TRUNC, H5P_DEFAULT, fapl.get()), H5Fclose, "file");

  {
    Handle h5md = MakeGroup(file.get(), "h5md");
    IntAttribute(h5md.get(), "version", {1, 1}, false);
    Handle author = MakeGroup(h5md.get(), "author");
    // An archive that was read with an author keeps that name when written again; the login name
    // only fills a gap.
    StringAttribute(author.get(), "name", archive.author.empty() ? UserName() : archive.author);
    Handle creator = MakeGroup(h5md.get(), "creator");
    StringAttribute(creator.get(), "name", Creator);
    StringAttribute(creator.get(), "version", TAONS_VERSION);
  }

  std::vector<long long> steps(count);
  // Each frame has MaxTaons rows whatever the taon count, since an HDF5 dataset is rectangular.
  // Rows past the count keep position 0 and id -1.
  std::vector<double> times(count), positions(count * MaxTaons * 3, 0.0),
      velocities(count * MaxTaons * 3, 0.0);
  std::vector<int> ids(count * MaxTaons, -1);
  std::vector<std::uint8_t> records(count * ConfigRecordSize);
  namespace O = RecordOffset;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const Record& r = frames[f].record;
    steps[f] = frames[f].step;
    Extended dt;
    LoadExtended(dt, &r[O::DT]);
    // The product is formed in Extended with the frame's own dt and rounded to double once: step
    // 200 with dt 0.5 gives time 100.
    times[f] = static_cast<double>(static_cast<Extended>(frames[f].step) * dt);
    std::memcpy(&records[f * ConfigRecordSize], r.data(), ConfigRecordSize);
    for (int i = 1; i <= taons; ++i) {
      // Row-major index of the x component: taon 2 of frame 1 starts at (MaxTaons + 1) * 3.
      const std::size_t at = (f * MaxTaons + (i - 1)) * 3;
      positions[at] = Value(r, O::X, i);
      positions[at + 1] = Value(r, O::Y, i);
      positions[at + 2] = Value(r, O::Z, i);
      velocities[at] = Value(r, O::Ux, i);
      velocities[at + 1] = Value(r, O::Uy, i);
      velocities[at + 2] = Value(r, O::Uz, i);
      // Coordinates are copied for absent taons as well, so a reader has to tell them by the id
      // that stays -1.
      if (r[O::Present + i - 1]) ids[f * MaxTaons + (i - 1)] = i;
    }
  }

  {
    Handle particles = MakeGroup(file.get(), "particles");
    Handle group = MakeGroup(particles.get(), "taons");
    Handle box = MakeGroup(group.get(), "box");
    IntAttribute(box.get(), "dimension", {3}, true);
    {
      Handle type = Checked(H5Tcopy(H5T_C_S1), H5Tclose, "boundary");
      // Five bytes hold "none" with its NUL; the three strings lie end to end in the 15 bytes
      // below, one for each dimension.
      Check(H5Tset_size(type.get(), 5), "boundary");
      const hsize_t three = 3;
      Handle space = Checked(H5Screate_simple(1, &three, nullptr), H5Sclose, "boundary");
      Handle attr = Checked(
          H5Acreate2(box.get(), "boundary", type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT),
          H5Aclose, "boundary");
      const char none[15] = {'n', 'o', 'n', 'e', 0, 'n', 'o', 'n', 'e', 0, 'n', 'o', 'n', 'e', 0};
      Check(H5Awrite(attr.get(), type.get(), none), "boundary");
    }
    // Every element shares the position's step and time (hard links, as H5MD allows).
    Handle position = MakeGroup(group.get(), "position");
    Dataset(position.get(), "step", H5T_STD_I64LE, H5T_NATIVE_LLONG, {count}, steps.data());
    Dataset(position.get(), "time", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {count}, times.data());
    Dataset(position.get(), "value", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {count, MaxTaons, 3},
            positions.data());
    for (const char* name : {"velocity", "id", "record"}) {
      Handle element = MakeGroup(group.get(), name);
      // A hard link needs an existing target, which is why position's step and time are written
      // before this loop.
      Check(H5Lcreate_hard(position.get(), "step", element.get(), "step", H5P_DEFAULT, H5P_DEFAULT),
            name);
      Check(H5Lcreate_hard(position.get(), "time", element.get(), "time", H5P_DEFAULT, H5P_DEFAULT),
            name);
      // The name chooses both element type and shape. The record branch writes one row of raw
      // bytes per frame, and ReadArchive takes the frame count from that dataset.
      if (std::strcmp(name, "velocity") == 0)
        Dataset(element.get(), "value", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {count, MaxTaons, 3},
                velocities.data());
      else if (std::strcmp(name, "id") == 0)
        Dataset(element.get(), "value", H5T_STD_I32LE, H5T_NATIVE_INT, {count, MaxTaons},
                ids.data());
      else
        Dataset(element.get(), "value", H5T_STD_U8LE, H5T_NATIVE_UINT8, {count, ConfigRecordSize},
                records.data());
    }
  }

  {
    // These plain parameters describe the first frame only; a value that changes during the run is
    // found in the later records.
    const Record& r = frames.front().record;
    Handle parameters = MakeGroup(file.get(), "parameters");
    std::vector<double> a(static_cast<std::size_t>(taons)), b(a.size());
    for (int i = 1; i <= taons; ++i) {
      a[i - 1] = Value(r, O::A, i);
      b[i - 1] = Value(r, O::B, i);
    }
    const double dt = Value(r, O::DT, 1), ann = Value(r, O::Ann, 1);
    const int destruction = r[O::AnnOn] != 0 ? 1 : 0;
    Dataset(parameters.get(), "A", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {static_cast<hsize_t>(taons)},
            a.data());
    Dataset(parameters.get(), "B", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {static_cast<hsize_t>(taons)},
            b.data());
    Dataset(parameters.get(), "dt", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {}, &dt);
    Dataset(parameters.get(), "Ann", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {}, &ann);
    Dataset(parameters.get(), "destruction", H5T_STD_I32LE, H5T_NATIVE_INT, {}, &destruction);
    // What the records do not hold, for an exact restore.
    Handle exact = MakeGroup(parameters.get(), "taons_exact");
    // A local int, because Dataset hands HDF5 an address to be read as H5T_NATIVE_INT.
    const int taonCount = archive.base.TaonCount;
    Dataset(exact.get(), "taon_count", H5T_STD_I32LE, H5T_NATIVE_INT, {}, &taonCount);
    Dataset(exact.get(), "first_present", H5T_STD_U8LE, H5T_NATIVE_UINT8, {MaxTaons},
            archive.base.Present.data());
    Dataset(exact.get(), "first_copies", H5T_STD_U8LE, H5T_NATIVE_UINT8, {HistoryBase::ExtraSize},
            archive.base.Extra.data());
  }

  // Brings buffered data and metadata into the memory file, so that the image taken next is
  // complete.
  Check(H5Fflush(file.get(), H5F_SCOPE_GLOBAL), "flush");
  // With a null buffer the call only reports the size; the second call must then copy exactly that
  // many bytes.
  const ssize_t size = H5Fget_file_image(file.get(), nullptr, 0);
  if (size <= 0) NotBuilt("image");
  std::string image(static_cast<std::size_t>(size), '\0');
  if (H5Fget_file_image(file.get(), image.data(), image.size()) != size) NotBuilt("image");
  return image;
}

void WriteArchive(const std::string& path, const RunArchive& archive, OtherFiles others) {
  // The image is complete before the writer is called, so a failure in HDF5 leaves an existing
  // file at path untouched.
  WriteFileAtomically(path, ArchiveImage(archive), others);
}

RunArchive ReadArchive(const std::string& path) {
  QuietHdf5();
  {
    // Our codes for a file that is missing or may not be read, before HDF5 sees it.
    std::string head;
    const OpenResult probe = ReadFileProbe(path, head, 8);
    if (!probe.opened) throw IoError(probe.code);
  }
  // Two different refusals: a file that HDF5 does not recognise is NotHdf5, while one that is
  // recognised but fails to open is DamagedHdf5.
  if (H5Fis_hdf5(path.c_str()) <= 0) NotOurs(Kind::NotHdf5, path);
  Handle file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  if (!file.ok()) NotOurs(Kind::DamagedHdf5, path);
  const hid_t f = file.get();

  if (H5Lexists(f, "h5md", H5P_DEFAULT) <= 0) NotOurs(Kind::NotH5md, path);
  std::string creator;
  if (H5Lexists(f, "h5md/creator", H5P_DEFAULT) > 0) {
    Handle group(H5Gopen2(f, "h5md/creator", H5P_DEFAULT), H5Gclose);
    if (group.ok()) creator = ReadStringAttribute(group.get(), "name");
  }
  // Tested before the layout, so that another program's H5MD file is reported as such and not as
  // damaged. The name found goes along for the message.
  if (creator != Creator) NotOurs(Kind::OtherProgram, path, creator);

  RunArchive archive;
  if (H5Lexists(f, "h5md/author", H5P_DEFAULT) > 0) {
    Handle group(H5Gopen2(f, "h5md/author", H5P_DEFAULT), H5Gclose);
    if (group.ok()) archive.author = ReadStringAttribute(group.get(), "name");
  }
  if (H5Lexists(f, "particles", H5P_DEFAULT) <= 0 || H5Lexists(f, Group, H5P_DEFAULT) <= 0)
    Damaged(path, Flaw::Missing, "particles/taons");

  const std::string record = std::string(Group) + "/record/value";
  // The temporary Handle lives to the end of this statement, long enough for Shape to use it. The
  // row count found here is the length demanded of the steps.
  const std::vector<hsize_t> shape = Shape(OpenSet(f, path, record).get());
  if (shape.size() != 2 || shape[1] != ConfigRecordSize || shape[0] == 0)
    Damaged(path, Flaw::WrongShape, record);
  const hsize_t count = shape[0];
  const auto steps =
      ReadAll<long long>(f, path, std::string(Group) + "/record/step", H5T_NATIVE_LLONG, {count});
  const auto bytes = ReadAll<std::uint8_t>(f, path, record, H5T_NATIVE_UINT8, shape);
  const auto taonCount =
      ReadAll<int>(f, path, "parameters/taons_exact/taon_count", H5T_NATIVE_INT, {});
  const auto present = ReadAll<std::uint8_t>(f, path, "parameters/taons_exact/first_present",
                                             H5T_NATIVE_UINT8, {MaxTaons});
  const auto extra = ReadAll<std::uint8_t>(f, path, "parameters/taons_exact/first_copies",
                                           H5T_NATIVE_UINT8, {HistoryBase::ExtraSize});
  if (taonCount[0] < 0 || taonCount[0] > MaxTaons) Damaged(path, Flaw::TaonCount);
  archive.base.TaonCount = taonCount[0];
  // ReadAll has fixed the lengths at MaxTaons and ExtraSize, the same ones ArchiveImage writes
  // from these two arrays.
  std::copy(present.begin(), present.end(), archive.base.Present.begin());
  std::copy(extra.begin(), extra.end(), archive.base.Extra.begin());
  archive.frames.resize(count);
  for (hsize_t k = 0; k < count; ++k) {
    // Steps must rise strictly and fit an int: SeekArchive searches them by bisection and casts
    // the step to int. Steps 0, 100, 100 are refused at k = 2.
    if (steps[k] < 0 || steps[k] > INT32_MAX || (k > 0 && steps[k] <= steps[k - 1]))
      Damaged(path, Flaw::StepOrder);
    archive.frames[k].step = steps[k];
    std::memcpy(archive.frames[k].record.data(), &bytes[k * ConfigRecordSize], ConfigRecordSize);
  }
  return archive;
}

void SeekArchive(const RunArchive& archive, long long step, SimState& s) {
  const auto& frames = archive.frames;
  // The empty test comes first, because front() and back() need at least one frame; the error then
  // reports 0 for both ends of the range.
  if (frames.empty() || step < frames.front().step || step > frames.back().step)
    throw ArchiveError(Facts{Kind::StepOutside,
                             {},
                             {},
                             Flaw::None,
                             step,
                             frames.empty() ? 0 : frames.front().step,
                             frames.empty() ? 0 : frames.back().step});
  // Finds the first frame past step; the one before it exists because step is not below the first
  // frame. With frames at 0, 100 and 200, step 150 finds 200 and goes back to 100, while step 200
  // finds end() and goes back to the last frame.
  auto at = std::upper_bound(frames.begin(), frames.end(), step,
                             [](long long v, const RunHistory::Snapshot& x) { return v < x.step; });
  const RunHistory::Snapshot& frame = *std::prev(at);
  // The last argument is true only for the first frame, the one whose state the base describes.
  RestoreFrame(s, archive.base, frame.record, frame.step == frames.front().step);
  // The run's own step: the same states, bit for bit, serial or parallel.
  for (long long k = frame.step + 1; k <= step; ++k) RunStep(s);
  s.StepCount = static_cast<int>(step);
}
