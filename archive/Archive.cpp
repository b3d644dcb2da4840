/*
 * Converts configuration records into the rows of an HDF5 archive, names the file an archive is
 * written under, and brings a simulation to a step inside an archive. The helpers in
 * archive_detail map the layout's types and shapes to HDF5 ones and turn failed HDF5 calls into
 * ArchiveError through NotBuilt. WriteArchive feeds a list of frames to an ArchiveWriter and must
 * reach Finish for the target to be replaced. SeekArchive goes the other way, from a stored frame
 * to a running state.
 */
#include "archive/Archive.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "archive/Hdf5Support.h"
#include "core/ConfigFile.h"
#include "core/Law.h"

namespace archive_detail {

// HDF5 prints its error stack to stderr by default; with that off, a failure shows as a negative
// result, which Check and Checked turn into an exception. The once flag lets repeated calls do the
// work a single time.
void QuietHdf5() {
  static std::once_flag once;
  std::call_once(once, [] { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); });
}

void NotBuilt(const std::string& what) {
  throw ArchiveError(Facts{Kind::NotBuilt, {}, what, Flaw::None, 0, 0, 0});
}

void Check(herr_t status, const char* what) {
  if (status < 0) NotBuilt(what);
}

// An id of 0 or more is good. The close function has to match the kind of id, since HDF5 has
// separate ones for files, datasets, types and so on.
Handle Checked(hid_t id, herr_t (*close)(hid_t), const char* what) {
  if (id < 0) NotBuilt(what);
  return Handle(id, close);
}

// Fixed little-endian types keep the stored bytes the same whatever the machine; HDF5 converts to
// and from MemoryType's native ones. These are the library's predefined ids, so they must not be
// closed.
hid_t FileType(ArchiveType t) {
  switch (t) {
    case ArchiveType::I32:
      return H5T_STD_I32LE;
    case ArchiveType::I64:
      return H5T_STD_I64LE;
    case ArchiveType::U8:
      return H5T_STD_U8LE;
    case ArchiveType::F64:
      break;
  }
  return H5T_IEEE_F64LE;
}

hid_t MemoryType(ArchiveType t) {
  switch (t) {
    case ArchiveType::I32:
      return H5T_NATIVE_INT32;
    case ArchiveType::I64:
      return H5T_NATIVE_INT64;
    case ArchiveType::U8:
      return H5T_NATIVE_UINT8;
    case ArchiveType::F64:
      break;
  }
  return H5T_NATIVE_DOUBLE;
}

std::size_t TypeSize(ArchiveType t) {
  switch (t) {
    case ArchiveType::I32:
      return 4;
    case ArchiveType::U8:
      return 1;
    case ArchiveType::I64:
    case ArchiveType::F64:
      break;
  }
  return 8;
}

std::size_t ValuesPerRow(ArchiveDims d, int taons) {
  switch (d) {
    case ArchiveDims::Scalar:
    case ArchiveDims::Frames:
      return 1;
    case ArchiveDims::Slots:
      return static_cast<std::size_t>(taons);
    case ArchiveDims::AllSlots:
    case ArchiveDims::FramesSlots:
      return MaxTaons;
    case ArchiveDims::Extra:
      return HistoryBase::ExtraSize;
    case ArchiveDims::FramesSlots3:
      return MaxTaons * 3;
    case ArchiveDims::Frames3:
      return 3;
    case ArchiveDims::FramesRecord:
      break;
  }
  return ConfigRecordSize;
}

// Slots count from 1: slot 3 starts 2 * ExtendedBytes past offset.
double ExtendedAt(const Record& r, int offset, int slot) {
  Extended v;
  LoadExtended(v, &r[static_cast<std::size_t>(offset + ExtendedBytes * (slot - 1))]);
  return static_cast<double>(v);
}

void RowOf(long long step, const Record& r, int taons, FrameRow& row) {
  namespace O = RecordOffset;
  row.step = step;
  Extended dt;
  LoadExtended(dt, &r[O::DT]);
  // The product is formed in Extended and only then narrowed to double. It uses this record's own
  // DT: step 200 with DT 0.5 gives 100, whatever DT earlier frames had.
  row.time = static_cast<double>(static_cast<Extended>(step) * dt);
  row.position.fill(0);
  row.velocity.fill(0);
  // Slots past taons keep these fill values, so a reused row carries nothing over from the frame
  // before.
  row.id.fill(ArchiveAbsentId);
  for (int i = 1; i <= std::clamp(taons, 0, MaxTaons); ++i) {
    const std::size_t at = static_cast<std::size_t>(i - 1) * 3;
    row.position[at] = ExtendedAt(r, O::X, i);
    row.position[at + 1] = ExtendedAt(r, O::Y, i);
    row.position[at + 2] = ExtendedAt(r, O::Z, i);
    row.velocity[at] = ExtendedAt(r, O::Ux, i);
    row.velocity[at + 1] = ExtendedAt(r, O::Uy, i);
    row.velocity[at + 2] = ExtendedAt(r, O::Uz, i);
    // A slot whose present byte is 0 still gets its position and velocity; its id stays
    // ArchiveAbsentId.
    if (r[static_cast<std::size_t>(O::Present + i - 1)] != 0)
      row.id[static_cast<std::size_t>(i - 1)] = i;
  }
}

// Slots up to taons are checked whether present or not, and later ones are ignored. DT and Ann are
// single values, so slot 1 reads them at the offset itself.
bool RecordFinite(const Record& r, int taons) {
  namespace O = RecordOffset;
  const auto finite = [&](int offset, int slot) {
    Extended v;
    LoadExtended(v, &r[static_cast<std::size_t>(offset + ExtendedBytes * (slot - 1))]);
    return std::isfinite(v);
  };
  if (!finite(O::DT, 1) || !finite(O::Ann, 1)) return false;
  for (int i = 1; i <= std::clamp(taons, 0, MaxTaons); ++i)
    for (int offset : {O::A, O::B, O::X, O::Y, O::Z, O::Ux, O::Uy, O::Uz})
      if (!finite(offset, i)) return false;
  return true;
}

const ArchiveField& FieldOf(ArchiveFill fill) {
  for (const ArchiveField& f : ArchiveLayout())
    if (f.fill == fill && f.linkOf == nullptr) return f;
  NotBuilt("layout");
}

}  // namespace archive_detail

using namespace archive_detail;

bool IsArchivePath(const std::string& path) {
  if (path.size() < 3) return false;
  std::string end = path.substr(path.size() - 3);
  std::transform(end.begin(), end.end(), end.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return end == ".h5";
}

std::string PartialArchiveName(const std::string& target) {
  std::string resolved = target;
  try {
    const SaveTarget t = ResolveSaveTarget(target);
    if (t.kind != SaveTarget::Kind::Other) resolved = t.path;
  } catch (const IoError&) {
    // The write itself says what is wrong with the target.
  }
  const auto slash = resolved.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : resolved.substr(0, slash + 1);
  if (::access(folder.c_str(), W_OK | X_OK) == 0 && resolved.rfind("/dev/", 0) != 0 &&
      resolved.rfind("/proc/", 0) != 0) {
    // A target that does not exist yet fails stat and also gets its partial file beside it; an
    // existing device or pipe does not.
    struct stat st {};
    if (::stat(resolved.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return resolved + ".partial";
  }
  // A target in a folder that may not be written (or a stream): the temporary folder, under a
  // name that only this target's path gives.
  const char* tmp = std::getenv("TMPDIR");
  std::string place = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  if (place.back() != '/') place += '/';
  return place + ".taons-archive-" + TemporaryName(resolved).substr(7) + "-" +
         resolved.substr(slash == std::string::npos ? 0 : slash + 1) + ".partial";
}

std::string DefaultAuthor() {
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr) {
    if (pw->pw_gecos != nullptr) {
      std::string full = pw->pw_gecos;
      full = full.substr(0, full.find(','));
      if (!full.empty()) return full;
    }
    if (pw->pw_name != nullptr) return pw->pw_name;
  }
  return "unknown";
}

void WriteArchive(const std::string& path, const RunArchive& archive, OtherFiles others) {
  if (archive.frames.empty())
    throw ArchiveError(Facts{Kind::NoFrames, {}, {}, Flaw::None, 0, 0, 0});
  long long every = archive.every;
  // With no interval given, the widest gap is taken, since a reader refuses frames further apart
  // than the interval: steps 0, 10 and 25 give 15, and a single frame gives 1.
  if (every <= 0) {
    every = 1;
    for (std::size_t k = 1; k < archive.frames.size(); ++k)
      every = std::max(every, archive.frames[k].step - archive.frames[k - 1].step);
  }
  ArchiveWriter writer(ArchiveStart{path, every, archive.author, others, true}, archive.base,
                       archive.frames.front().step, archive.frames.front().record);
  for (std::size_t k = 1; k < archive.frames.size(); ++k)
    writer.Append(archive.frames[k].step, archive.frames[k].record);
  writer.Finish();
}

void SeekArchive(const ArchiveReader& archive, long long step, SimState& s,
                 const SeekProgress& progress) {
  if (step < archive.FirstStep() || step > archive.LastStep())
    throw ArchiveError(Facts{Kind::StepOutside,
                             archive.Path(),
                             {},
                             Flaw::None,
                             step,
                             archive.FirstStep(),
                             archive.LastStep()});
  // With frames at 0 and 100, step 103 restores frame 100 and replays 101 to 103; a step that has
  // its own frame replays nothing.
  const std::size_t at = archive.FrameAt(step);
  const RunHistory::Snapshot frame = archive.ReadFrame(at);
  RestoreFrame(s, archive.Base(), frame.record, at == 0);
  // The run's own step: the same states, bit for bit, serial or parallel.
  for (long long k = frame.step + 1; k <= step; ++k) {
    // Set before the step runs, so if RunStep throws, the count names the last step completed.
    s.StepCount = static_cast<int>(k - 1);
    RunStep(s);
    if (progress && !progress(k)) throw SeekCancelled{k};
  }
  s.StepCount = static_cast<int>(step);
}
