// The checked reader: nothing in a file is trusted until the layout's checks pass, and no read
// follows a link out of the file or takes more memory than a block of frames.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "archive/Archive.h"
#include "archive/Hdf5Support.h"
#include "core/ConfigFile.h"

using namespace archive_detail;

namespace {

// At 8 bytes a step, one block takes 512 KiB however long the run is.
constexpr std::size_t StepBlock = 65536;   // steps read at once when the file is checked
// HDF5 reads a checksummed chunk whole, so this bounds what one frame can cost: 1024 records of
// 1648 bytes are about 1.6 MiB.
constexpr hsize_t MostChunkFrames = 1024;  // a chunk larger than this is not ours
// A fixed-length string above this size is ignored, while a variable-length one is cut to it.
constexpr std::size_t MostAttributeBytes = 4096;

// For refusals that concern the file as a whole, so the flaw and the numbers stay empty.
[[noreturn]] void Refuse(Kind kind, const std::string& path, const std::string& part = {}) {
  throw ArchiveError(Facts{kind, path, part, Flaw::None, 0, 0, 0});
}

// The meaning of the two numbers depends on the flaw: for Flaw::Gap, step is the frame before the
// gap and first carries the interval that was exceeded.
[[noreturn]] void Damaged(const std::string& path, Flaw flaw, const std::string& part = {},
                          long long step = 0, long long first = 0) {
  throw ArchiveError(Facts{Kind::Damaged, path, part, flaw, step, first, 0});
}

// Whether the error HDF5 just reported came from its filter pipeline (a checksum that failed).
bool FilterFailed() {
  bool pipeline = false;
  // The callback captures nothing, as a C function pointer requires, so the flag travels through
  // the data pointer. Returning 0 lets the walk go on to the next error record.
  H5Ewalk2(
      H5E_DEFAULT, H5E_WALK_DOWNWARD,
      [](unsigned, const H5E_error2_t* e, void* data) -> herr_t {
        if (e->maj_num == H5E_PLINE) *static_cast<bool*>(data) = true;
        return 0;
      },
      &pipeline);
  return pipeline;
}

// How path (a/b/c) is reached: by hard links all the way, or where it stops (a component
// missing, one that cannot be read, or one that is a soft, external or user-defined link).
struct Walk {
  // Hard is the default, so an empty Walk means that the whole path was reached.
  enum { Hard, Missing, Unreadable, Link } end = Hard;
  std::string part;  // the component it stopped at
};

// Tests each prefix in turn: parameters/taons_exact/every is checked as parameters, then
// parameters/taons_exact, then the whole path, where find returns npos and ends the loop. A parent
// must prove to be a hard link before a longer prefix is looked up, because that lookup passes
// through it.
Walk WalkHard(hid_t file, const std::string& path) {
  for (std::size_t end = 0; end != std::string::npos;) {
    end = path.find('/', end + 1);
    const std::string part = path.substr(0, end);
    // H5Lexists follows no link at its last component: nothing out of the file is touched.
    if (H5Lexists(file, part.c_str(), H5P_DEFAULT) <= 0) return {Walk::Missing, part};
    H5L_info_t info{};
    if (H5Lget_info(file, part.c_str(), &info, H5P_DEFAULT) < 0) return {Walk::Unreadable, part};
    if (info.type != H5L_TYPE_HARD) return {Walk::Link, part};
  }
  return {};
}

// Opens the object at path reached by hard links alone: a soft, external or user-defined link
// on the way is refused before anything follows it.
Handle OpenHard(hid_t file, const std::string& archive, const std::string& path, H5I_type_t want) {
  // A link is reported by the component where it sits, the other failures by the full path that
  // was wanted.
  const Walk walk = WalkHard(file, path);
  if (walk.end == Walk::Missing) Damaged(archive, Flaw::Missing, path);
  if (walk.end == Walk::Unreadable) Damaged(archive, Flaw::Unreadable, path);
  if (walk.end == Walk::Link) Damaged(archive, Flaw::Link, walk.part);
  Handle object(H5Oopen(file, path.c_str(), H5P_DEFAULT), H5Oclose);
  if (!object.ok()) Damaged(archive, Flaw::Unreadable, path);
  // A hard link can lead to a group, a dataset or a named type, so the kind of object is checked
  // before the caller uses the handle as one.
  if (H5Iget_type(object.get()) != want) Damaged(archive, Flaw::WrongShape, path);
  return object;
}

// Tests the path alone, not the kind of object at its end, so it answers for a dataset as well as
// for a group.
bool HardGroup(hid_t file, const char* path) { return WalkHard(file, path).end == Walk::Hard; }

// Returns an empty string for anything but a readable scalar string attribute. It never refuses
// the archive itself; the caller decides whether an empty value matters.
std::string StringAttribute(hid_t file, const char* group, const char* name) {
  if (!HardGroup(file, group)) return {};
  Handle g(H5Oopen(file, group, H5P_DEFAULT), H5Oclose);
  if (!g.ok() || H5Aexists(g.get(), name) <= 0) return {};
  Handle attr(H5Aopen(g.get(), name, H5P_DEFAULT), H5Aclose);
  Handle type(attr.ok() ? H5Aget_type(attr.get()) : H5I_INVALID_HID, H5Tclose);
  if (!type.ok() || H5Tget_class(type.get()) != H5T_STRING) return {};
  Handle space(H5Aget_space(attr.get()), H5Sclose);
  // H5Aread fills one element for each point of the dataspace. The buffers below have room for a
  // single string, so an array attribute would write past them.
  if (!space.ok() || H5Sget_simple_extent_type(space.get()) != H5S_SCALAR) return {};
  if (H5Tis_variable_str(type.get()) > 0) {
    // As h5py writes strings: read through a variable-length memory type, then freed.
    Handle memory(H5Tcopy(H5T_C_S1), H5Tclose);
    // The memory type takes the attribute's own character set, since HDF5 does not convert between
    // ASCII and UTF-8 strings and the read would fail.
    if (!memory.ok() || H5Tset_size(memory.get(), H5T_VARIABLE) < 0 ||
        H5Tset_cset(memory.get(), H5Tget_cset(type.get())) < 0)
      return {};
    char* text = nullptr;
    if (H5Aread(attr.get(), memory.get(), &text) < 0 || text == nullptr) return {};
    std::string value(text, strnlen(text, MostAttributeBytes));
    // HDF5 allocated this text, so it must go back through HDF5's own free; the C library's may
    // belong to another heap.
    H5free_memory(text);
    return value;
  }
  const std::size_t size = H5Tget_size(type.get());
  // The size comes from the file, so it is bounded before it decides an allocation.
  if (size == 0 || size > MostAttributeBytes) return {};
  std::string value(size, '\0');
  if (H5Aread(attr.get(), type.get(), value.data()) < 0) return {};
  // Drops the padding: an 8-byte attribute holding taons and three zero bytes becomes 5
  // characters. c_str adds a terminator, so a string that fills its whole size still ends.
  value.resize(std::strlen(value.c_str()));
  return value;
}

// An open dataset with its layout row. The row belongs to the static table, so the pointer
// outlives the reader.
struct Set {
  const ArchiveField* field = nullptr;
  Handle set;
  std::size_t rowBytes = 0;
};

}  // namespace

// The state behind ArchiveReader. Open fills it once, and the const methods then rely on what Open
// checked: at least one frame, equal lengths in every column and a slot count within range.
struct ArchiveReader::Impl {
  std::string path;
  Handle file;
  std::vector<Set> columns;  // per-frame datasets of their own, in the layout's order
  // The first dimension shared by all columns; never 0 once Open has returned.
  std::size_t frames = 0;
  // All three are counted in steps, not in frame indices.
  long long first = 0, last = 0, every = 0;
  HistoryBase base;
  std::string author, version;
  // Taken from the first record at full precision, not from the rounded parameters/dt.
  long double dt = 0;
  int presentFirst = 0, presentLast = 0;
  // The upper bound for the size that any dataset may declare.
  long long fileSize = 0;
  // Set when the archive has no interval dataset; it relaxes the storage checks and changes how
  // every is found.
  bool legacy = false;

  // Linked datasets never enter columns, so Step and Time find position's own. Optional
  // observables may be absent from an archive, so ask here only for fills that every archive must
  // have.
  const Set& Column(ArchiveFill fill) const {
    for (const Set& s : columns)
      if (s.field->fill == fill) return s;
    NotBuilt("layout");
  }

  // Reads rows first .. first + count - 1 of a per-frame dataset (or all of a fixed one).
  void Read(const Set& s, std::size_t from, std::size_t count, void* out, long long step) const {
    const hid_t set = s.set.get();
    bool fine, pipeline = false;
    // A fixed dataset ignores from and count, so out must have room for all of it. CheckSet must
    // have passed first, as it ties the stored length to the expected one.
    if (!IsPerFrame(s.field->dims)) {
      fine = H5Dread(set, MemoryType(s.field->type), H5S_ALL, H5S_ALL, H5P_DEFAULT, out) >= 0;
      pipeline = !fine && FilterFailed();
    } else {
      Handle space(H5Dget_space(set), H5Sclose);
      const int rank = H5Sget_simple_extent_ndims(space.get());
      std::vector<hsize_t> dims(static_cast<std::size_t>(std::max(rank, 1)));
      H5Sget_simple_extent_dims(space.get(), dims.data(), nullptr);
      // Only the frame axis is narrowed; the others keep their full extent. For positions, from 64
      // and count 32 give start {64, 0, 0} and n {32, 20, 3}. The memory space has the same shape,
      // so the rows land packed at the start of out.
      std::vector<hsize_t> start(dims.size(), 0), n = dims;
      start[0] = from;
      n[0] = count;
      Handle memory(H5Screate_simple(rank, n.data(), nullptr), H5Sclose);
      fine =
          H5Sselect_hyperslab(space.get(), H5S_SELECT_SET, start.data(), nullptr, n.data(),
                              nullptr) >= 0 &&
          H5Dread(set, MemoryType(s.field->type), memory.get(), space.get(), H5P_DEFAULT, out) >= 0;
      // Asked before the handles close: any call clears HDF5's error stack.
      pipeline = !fine && FilterFailed();
    }
    if (!fine) {
      // The step is reported for a failed checksum only, where it tells about which frame the
      // damage begins.
      if (pipeline) Damaged(path, Flaw::Checksum, s.field->path, step);
      Damaged(path, Flaw::Unreadable, s.field->path);
    }
  }

  // Checks a dataset's type, storage, shape and size without reading its values. framesOut goes in
  // as 0 or as the frame count already found: the first per-frame dataset sets it and the later
  // ones must equal it. base.TaonCount must be known before a Slots dataset comes here.
  void CheckSet(const Set& s, hsize_t* framesOut) const {
    const ArchiveField& f = *s.field;
    const hid_t set = s.set.get();
    Handle type(H5Dget_type(set), H5Tclose);
    if (!type.ok() || H5Tequal(type.get(), FileType(f.type)) <= 0)
      Damaged(path, Flaw::WrongType, f.path);
    Handle dcpl(H5Dget_create_plist(set), H5Pclose);
    if (!dcpl.ok()) Damaged(path, Flaw::Unreadable, f.path);
    const H5D_layout_t layout = H5Pget_layout(dcpl.get());
    // A virtual dataset or one with external storage keeps its values in other files, which a read
    // would open. Checking the links on the path does not reveal this.
    if (layout == H5D_VIRTUAL) Damaged(path, Flaw::Virtual, f.path);
    if (H5Pget_external_count(dcpl.get()) != 0) Damaged(path, Flaw::External, f.path);
    // Scalars and the per-slot parameters carry no checksum: HDF5 applies filters to chunked
    // datasets only, and these are stored whole.
    const bool checksummed =
        IsPerFrame(f.dims) || f.dims == ArchiveDims::AllSlots || f.dims == ArchiveDims::Extra;
    const int filters = H5Pget_nfilters(dcpl.get());
    const bool plain = filters == 0 && (layout == H5D_CONTIGUOUS || layout == H5D_COMPACT);
    if (checksummed && legacy && plain) {
      // The first layout's: stored as it is.
    } else if (checksummed) {
      // Exactly one filter is allowed and it must be Fletcher-32, so a compressed dataset is
      // refused too. The size checks below depend on this, since without compression the stored
      // bytes cannot be fewer than the declared ones.
      unsigned flags = 0;
      std::size_t n = 0;
      if (layout != H5D_CHUNKED || filters != 1 ||
          H5Pget_filter2(dcpl.get(), 0, &flags, &n, nullptr, 0, nullptr, nullptr) !=
              H5Z_FILTER_FLETCHER32)
        Damaged(path, Flaw::Filter, f.path);
    } else if (filters != 0 || (layout != H5D_CONTIGUOUS && layout != H5D_COMPACT)) {
      Damaged(path, Flaw::Filter, f.path);
    }

    Handle space(H5Dget_space(set), H5Sclose);
    if (!space.ok()) Damaged(path, Flaw::Unreadable, f.path);
    const H5S_class_t cls = H5Sget_simple_extent_type(space.get());
    const int rank = H5Sget_simple_extent_ndims(space.get());
    // A failed rank query returns a negative number, which becomes an empty list here and then
    // fails the shape comparison.
    std::vector<hsize_t> dims(static_cast<std::size_t>(std::max(rank, 0)));
    if (rank > 0) H5Sget_simple_extent_dims(space.get(), dims.data(), nullptr);
    std::vector<hsize_t> want;
    const std::size_t values = ValuesPerRow(f.dims, base.TaonCount);
    switch (f.dims) {
      case ArchiveDims::Scalar:
        if (cls != H5S_SCALAR) Damaged(path, Flaw::WrongShape, f.path);
        break;
      case ArchiveDims::Slots:
      case ArchiveDims::AllSlots:
      case ArchiveDims::Extra:
        want = {values};
        break;
      case ArchiveDims::Frames:
        // The frame count is copied from the file itself, so the comparison below tests only the
        // rank and the other axes. With 500 frames, a position dataset must be {500, 20, 3}.
        want = {dims.empty() ? 0 : dims[0]};
        break;
      case ArchiveDims::FramesSlots:
        want = {dims.empty() ? 0 : dims[0], MaxTaons};
        break;
      case ArchiveDims::FramesSlots3:
        want = {dims.empty() ? 0 : dims[0], MaxTaons, 3};
        break;
      case ArchiveDims::FramesRecord:
        want = {dims.empty() ? 0 : dims[0], ConfigRecordSize};
        break;
      case ArchiveDims::Frames3:
        want = {dims.empty() ? 0 : dims[0], 3};
        break;
    }
    if (f.dims != ArchiveDims::Scalar && (cls != H5S_SIMPLE || dims != want))
      Damaged(path, Flaw::WrongShape, f.path);
    if (IsPerFrame(f.dims)) {
      // Refusing 0 frames here is what lets later code read frame 0 and frame frames - 1 without
      // asking.
      if (dims[0] == 0 || (*framesOut != 0 && dims[0] != *framesOut))
        Damaged(path, Flaw::WrongShape, f.path);
      *framesOut = dims[0];
    }
    // What the dataset declares must be in the file, before a byte of it is read.
    long double bytes = static_cast<long double>(TypeSize(f.type));
    // Multiplied in floating point because an integer product could wrap: 2^61 rows of 8 bytes
    // would come out as 0 in 64 bits and pass.
    for (hsize_t d : dims) bytes *= static_cast<long double>(d);
    if (bytes > static_cast<long double>(fileSize)) Damaged(path, Flaw::TooLarge, f.path);
    if (layout == H5D_CHUNKED) {
      std::vector<hsize_t> chunk(dims.size());
      if (H5Pget_chunk(dcpl.get(), static_cast<int>(chunk.size()), chunk.data()) != rank)
        Damaged(path, Flaw::WrongShape, f.path);
      for (std::size_t k = 0; k < chunk.size(); ++k) {
        // Only the frame axis may be split into chunks; each other axis must fit in one chunk, as
        // in {32, 20, 3}.
        const bool frameAxis = k == 0 && IsPerFrame(f.dims);
        if (frameAxis ? chunk[k] == 0 || chunk[k] > MostChunkFrames : chunk[k] != dims[k])
          Damaged(path, Flaw::WrongShape, f.path);
      }
      // Chunks that were never written take no storage and would read as fill values, so a dataset
      // must own at least the bytes it declares. A partly used last chunk passes: 33 frames in
      // chunks of 32 occupy two chunks, enough for 64.
      if (static_cast<long double>(H5Dget_storage_size(set)) < bytes)
        Damaged(path, Flaw::TooLarge, f.path);
    }
  }

  // Each stage depends on the one before: the file and its creator, the fixed datasets, the slot
  // count, the shapes of the columns, the steps, and last the first and final frames. Any failure
  // throws, so no half-checked reader reaches a caller.
  void Open() {
    QuietHdf5();
    {
      // Our codes for a file that is missing, not a regular file or may not be read.
      std::string head;
      const OpenResult probe = ReadFileProbe(path, head, 8);
      if (!probe.opened) throw IoError(probe.code).WithCause(probe.cause);
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0) throw IoError::FromErrno(errno, path);
      fileSize = st.st_size;
    }
    // Separates a file without HDF5's signature from one that has it but cannot be opened, which
    // is refused below as DamagedHdf5.
    if (H5Fis_hdf5(path.c_str()) <= 0) Refuse(Kind::NotHdf5, path);
    // HDF5's own locks first, as h5py opens (one process may not open a file both ways); a file
    // whose lock is refused, or one open here without locks (our writer's), without them; an
    // archive in progress as its live readers read it.
    Handle unlocked(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    H5Pset_file_locking(unlocked.get(), 0, 1);
    // Up to four attempts, the first success winning: with default locking as a plain reader, then
    // as a SWMR reader, then both again with locking off.
    for (const hid_t fapl : {hid_t{H5P_DEFAULT}, unlocked.get()}) {
      for (const unsigned mode : {H5F_ACC_RDONLY, H5F_ACC_RDONLY | H5F_ACC_SWMR_READ}) {
        file = Handle(H5Fopen(path.c_str(), mode, fapl), H5Fclose);
        if (file.ok()) break;
      }
      if (file.ok()) break;
    }
    if (!file.ok()) Refuse(Kind::DamagedHdf5, path);
    const hid_t f = file.get();

    if (!HardGroup(f, "h5md")) Refuse(Kind::NotH5md, path);
    const std::string creator = StringAttribute(f, "h5md/creator", "name");
    // The name that was found goes into the error, so the user can see which program made the
    // file.
    if (creator != Creator) Refuse(Kind::OtherProgram, path, creator);
    author = StringAttribute(f, "h5md/author", "name");
    version = StringAttribute(f, "h5md/creator", "version");

    // The fixed datasets first: the slot count shapes the others.
    std::vector<Set> fixed;
    // An archive of the first layout (taons 1.0) has no interval and no checksums: read as it
    // is, its frames checked as every other's, its longest gap taken as its interval.
    legacy = !HardGroup(f, "parameters/taons_exact/every");
    for (const ArchiveField& field : ArchiveLayout()) {
      // Without this skip, OpenHard would refuse the archive for the very dataset whose absence
      // marks the first layout.
      if (legacy && field.fill == ArchiveFill::Every) continue;
      // What later layouts added may be missing (a missing group too), never be anything else.
      if (field.optional && WalkHard(f, field.path).end == Walk::Missing) continue;
      Set s{&field, OpenHard(f, path, field.path, H5I_DATASET), 0};
      s.rowBytes = ValuesPerRow(field.dims, MaxTaons) * TypeSize(field.type);
      // A hard link and its target are one object, so equal addresses in the same file prove the
      // link. The dataset is then neither read nor compared again, and its handle closes at the
      // continue.
      if (field.linkOf != nullptr) {
        Handle of = OpenHard(f, path, field.linkOf, H5I_DATASET);
        H5O_info_t a{}, b{};
        if (H5Oget_info2(s.set.get(), &a, H5O_INFO_BASIC) < 0 ||
            H5Oget_info2(of.get(), &b, H5O_INFO_BASIC) < 0 || a.addr != b.addr ||
            a.fileno != b.fileno)
          Damaged(path, Flaw::WrongShape, field.path);
        continue;
      }
      (IsPerFrame(field.dims) ? columns : fixed).push_back(std::move(s));
    }
    // Returns a reference into fixed, so nothing may be added to that vector from here on.
    const auto fixedSet = [&](ArchiveFill fill) -> const Set& {
      for (const Set& s : fixed)
        if (s.field->fill == fill) return s;
      NotBuilt("layout");
    };
    {
      const Set& count = fixedSet(ArchiveFill::TaonCount);
      hsize_t none = 0;
      CheckSet(count, &none);
      std::int32_t n = -1;
      Read(count, 0, 1, &n, 0);
      // Later loops and buffer sizes run up to this count, so it is bounded before it is stored in
      // base.
      if (n < 0 || n > MaxTaons) Damaged(path, Flaw::TaonCount);
      base.TaonCount = n;
    }
    for (const Set& s : fixed) {
      hsize_t none = 0;
      CheckSet(s, &none);
    }
    // Starts at 0, meaning no length known yet; the first column sets it and every other column is
    // held to it.
    hsize_t n = 0;
    for (const Set& s : columns) CheckSet(s, &n);
    frames = n;

    std::int64_t interval = 0;
    if (!legacy) {
      Read(fixedSet(ArchiveFill::Every), 0, 1, &interval, 0);
      if (interval < 1) Damaged(path, Flaw::Interval);
    }
    // A legacy archive starts from 1, the smallest gap that rising steps can have, and grows in
    // the loop below.
    every = legacy ? 1 : interval;
    Read(fixedSet(ArchiveFill::FirstPresent), 0, MaxTaons, base.Present.data(), 0);
    Read(fixedSet(ArchiveFill::FirstCopies), 0, HistoryBase::ExtraSize, base.Extra.data(), 0);

    // Steps strictly rising, within a run's count, never further apart than the interval.
    const Set& steps = Column(ArchiveFill::Step);
    std::vector<std::int64_t> block;
    // -1 stands for no step yet and cannot be mistaken for one, as negative steps are refused. It
    // is carried from block to block, so the order is also checked across their borders.
    long long previous = -1;
    for (std::size_t at = 0; at < frames; at += StepBlock) {
      const std::size_t count = std::min(StepBlock, frames - at);
      block.resize(count);
      // previous + 1 is the lowest step this block may begin with, the best name for the place if
      // its checksum fails.
      Read(steps, at, count, block.data(), previous + 1);
      for (std::size_t k = 0; k < count; ++k) {
        const long long step = block[k];
        if (step < 0 || step > INT32_MAX) Damaged(path, Flaw::StepRange, {}, step);
        if (previous >= 0 && step <= previous) Damaged(path, Flaw::StepOrder, {}, step);
        // Raised before the gap test, so that test cannot fail for a legacy archive. Steps 0, 10,
        // 15, 40 leave every at 10, then 10, then 25.
        if (previous >= 0 && legacy) every = std::max(every, step - previous);
        // With an interval of 10, step 31 after step 20 is refused, and the error names 20, the
        // last frame before the gap.
        if (previous >= 0 && step - previous > every) Damaged(path, Flaw::Gap, {}, previous, every);
        previous = step;
      }
    }
    first = StepOf(0);
    last = StepOf(frames - 1);

    // The parameters are the first record's.
    const RunHistory::Snapshot head = ReadFrames(0, 1).front();
    const RunHistory::Snapshot tail = frames > 1 ? ReadFrames(frames - 1, 1).front() : head;
    namespace O = RecordOffset;
    LoadExtended(dt, &head.record[O::DT]);
    const int taons = base.TaonCount;
    for (const Set& s : fixed) {
      const ArchiveFill fill = s.field->fill;
      if (fill != ArchiveFill::A && fill != ArchiveFill::B && fill != ArchiveFill::Dt &&
          fill != ArchiveFill::Ann && fill != ArchiveFill::Destruction)
        continue;
      // At least one element, because dt and Ann use the first one even when there are no slots.
      std::vector<double> values(static_cast<std::size_t>(std::max(taons, 1)));
      std::int32_t flag = 0;
      if (fill == ArchiveFill::Destruction) {
        Read(s, 0, 1, &flag, first);
        // Any nonzero byte in the record counts as on, while the dataset must hold exactly 0 or 1.
        if (flag != (head.record[O::AnnOn] != 0 ? 1 : 0))
          Damaged(path, Flaw::Mismatch, s.field->path, first);
        continue;
      }
      if (fill == ArchiveFill::A || fill == ArchiveFill::B) {
        if (taons > 0) Read(s, 0, static_cast<std::size_t>(taons), values.data(), first);
        for (int i = 1; i <= taons; ++i) {
          const double want = ExtendedAt(head.record, fill == ArchiveFill::A ? O::A : O::B, i);
          // Compares bits, not values: there is no tolerance, and 0 differs from -0.
          if (std::memcmp(&values[static_cast<std::size_t>(i - 1)], &want, sizeof want) != 0)
            Damaged(path, Flaw::Mismatch, s.field->path, first);
        }
        continue;
      }
      Read(s, 0, 1, values.data(), first);
      const double want = ExtendedAt(head.record, fill == ArchiveFill::Dt ? O::DT : O::Ann, 1);
      if (std::memcmp(&values[0], &want, sizeof want) != 0)
        Damaged(path, Flaw::Mismatch, s.field->path, first);
    }
    const auto present = [&](const Record& r) {
      int count = 0;
      // Counts only the slots in use; the record has room for more.
      for (int i = 1; i <= taons; ++i)
        count += r[static_cast<std::size_t>(O::Present + i - 1)] != 0;
      return count;
    };
    presentFirst = present(head.record);
    presentLast = present(tail.record);
  }

  // Reads a single value from the file on each call; the -1 tells Read that no step is known yet
  // for an error.
  long long StepOf(std::size_t frame) const {
    std::int64_t step = 0;
    Read(Column(ArchiveFill::Step), frame, 1, &step, -1);
    return step;
  }

  // Returns frames whose time, positions, velocities and ids all agree with their exact records;
  // one bad frame throws and nothing is returned. Memory grows with count, so callers that want
  // many frames ask in blocks. The observables are not compared here.
  std::vector<RunHistory::Snapshot> ReadFrames(std::size_t from, std::size_t count) const {
    // The count is tested by subtraction because from + count could wrap around; the first test
    // keeps the subtraction from going below zero.
    if (from > frames || count > frames - from)
      throw std::out_of_range("frames outside the archive");
    std::vector<RunHistory::Snapshot> out(count);
    if (count == 0) return out;
    std::vector<std::int64_t> steps(count);
    Read(Column(ArchiveFill::Step), from, count, steps.data(), -1);
    // A checksum fails for the read as a whole, so the error can name only the first step of the
    // block.
    const long long at = steps.front();
    std::vector<std::uint8_t> records(count * ConfigRecordSize);
    Read(Column(ArchiveFill::Frame), from, count, records.data(), at);
    std::vector<double> times(count), positions(count * MaxTaons * 3),
        velocities(count * MaxTaons * 3);
    std::vector<std::int32_t> ids(count * MaxTaons);
    Read(Column(ArchiveFill::Time), from, count, times.data(), at);
    Read(Column(ArchiveFill::Position), from, count, positions.data(), at);
    Read(Column(ArchiveFill::Velocity), from, count, velocities.data(), at);
    Read(Column(ArchiveFill::Id), from, count, ids.data(), at);
    FrameRow row;
    for (std::size_t k = 0; k < count; ++k) {
      RunHistory::Snapshot& frame = out[k];
      frame.step = steps[k];
      std::memcpy(frame.record.data(), &records[k * ConfigRecordSize], ConfigRecordSize);
      // Checked before RowOf derives values from the record, so a bad number is reported as
      // NotFinite rather than as a mismatch.
      if (!RecordFinite(frame.record, base.TaonCount))
        Damaged(path, Flaw::NotFinite, {}, frame.step);
      // Every stored value is the record's, rounded as the writer rounds it.
      RowOf(frame.step, frame.record, base.TaonCount, row);
      // Works on raw bytes, so the writer and RowOf must round alike to the last bit; changing the
      // rounding in RowOf would make existing archives fail here.
      const auto same = [&](const void* stored, const void* derived, std::size_t n,
                            ArchiveFill fill) {
        if (std::memcmp(stored, derived, n) != 0)
          Damaged(path, Flaw::Mismatch, Column(fill).field->path, frame.step);
      };
      same(&times[k], &row.time, sizeof row.time, ArchiveFill::Time);
      // Frame k begins at k x 20 x 3 values, so frame 2 starts at index 120.
      same(&positions[k * MaxTaons * 3], row.position.data(), sizeof row.position,
           ArchiveFill::Position);
      same(&velocities[k * MaxTaons * 3], row.velocity.data(), sizeof row.velocity,
           ArchiveFill::Velocity);
      same(&ids[k * MaxTaons], row.id.data(), sizeof row.id, ArchiveFill::Id);
    }
    return out;
  }
};

// If Open throws, the Impl is destroyed with everything it holds, including the handles already
// open.
ArchiveReader::ArchiveReader(const std::string& path) : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  impl_->Open();
}

// Defaulted here, where Impl is a complete type, as the unique_ptr needs in order to delete it. A
// reader that was moved from has no Impl, so it may only be destroyed or assigned to.
ArchiveReader::~ArchiveReader() = default;
ArchiveReader::ArchiveReader(ArchiveReader&&) noexcept = default;
ArchiveReader& ArchiveReader::operator=(ArchiveReader&&) noexcept = default;

const std::string& ArchiveReader::Path() const { return impl_->path; }
std::size_t ArchiveReader::Frames() const { return impl_->frames; }
long long ArchiveReader::FirstStep() const { return impl_->first; }
long long ArchiveReader::LastStep() const { return impl_->last; }
// For an archive of the first layout this is the longest gap found, or 1 if it has a single frame.
long long ArchiveReader::Every() const { return impl_->every; }
const HistoryBase& ArchiveReader::Base() const { return impl_->base; }
const std::string& ArchiveReader::Author() const { return impl_->author; }
const std::string& ArchiveReader::CreatorVersion() const { return impl_->version; }
long double ArchiveReader::Dt() const { return impl_->dt; }
int ArchiveReader::PresentFirst() const { return impl_->presentFirst; }
int ArchiveReader::PresentLast() const { return impl_->presentLast; }
bool ArchiveReader::Checksummed() const { return !impl_->legacy; }
long long ArchiveReader::StepOf(std::size_t frame) const { return impl_->StepOf(frame); }

// Finds the last frame whose step is not above the given one by binary search, reading one step
// per probe. With steps 0, 10, 20, 30 and step 25 it tries frame 2, then frame 3, and returns 2. A
// step before the first frame gives frame 0, and one past the end gives the last frame.
std::size_t ArchiveReader::FrameAt(long long step) const {
  std::size_t lo = 0, hi = impl_->frames - 1;
  while (lo < hi) {
    // Rounds up, so that lo = mid always advances; rounding down would loop forever once hi is lo
    // + 1.
    const std::size_t mid = lo + (hi - lo + 1) / 2;
    if (impl_->StepOf(mid) <= step)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

std::vector<RunHistory::Snapshot> ArchiveReader::ReadFrames(std::size_t first,
                                                            std::size_t count) const {
  return impl_->ReadFrames(first, count);
}

RunHistory::Snapshot ArchiveReader::ReadFrame(std::size_t frame) const {
  return impl_->ReadFrames(frame, 1).front();
}

// Returns at most most frames, evenly spaced and with both ends included. If all of them fit, or
// most is below 2 and cannot cover both ends, every frame is returned.
std::vector<RunHistory::Snapshot> ArchiveReader::Spread(std::size_t most) const {
  const std::size_t n = impl_->frames;
  std::vector<RunHistory::Snapshot> out;
  if (n <= most || most < 2) {
    // Blocks of 1024 bound the temporary buffers, though the result still holds every frame.
    for (std::size_t at = 0; at < n; at += 1024) {
      auto block = impl_->ReadFrames(at, std::min<std::size_t>(1024, n - at));
      out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  }
  // The gaps to cover divided by the gaps allowed, rounded up. For 100 frames and most 10 it is
  // (99 + 8) / 9 = 11, giving frames 0, 11, up to 88, and then 99: ten in all.
  const std::size_t stride = (n - 1 + most - 2) / (most - 1);
  // Stops short of the last frame, which is added after the loop, so it appears exactly once even
  // when the stride lands on it.
  for (std::size_t at = 0; at < n - 1; at += stride)
    out.push_back(impl_->ReadFrames(at, 1).front());
  out.push_back(impl_->ReadFrames(n - 1, 1).front());
  return out;
}
