// What the archive's writer and reader share below the public interface: HDF5 handles, the
// file's fixed names and a frame's values as the layout stores them.
#pragma once

#include <hdf5.h>

#include <array>
#include <cstdint>
#include <string>

#include "archive/ArchiveLayout.h"
#include "core/Errors.h"
#include "core/History.h"

namespace archive_detail {

// An HDF5 identifier closed with its own close call.
class Handle {
 public:
  Handle() = default;
  Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& o) noexcept : id_(o.id_), close_(o.close_) { o.id_ = H5I_INVALID_HID; }
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      Reset();
      id_ = o.id_;
      close_ = o.close_;
      o.id_ = H5I_INVALID_HID;
    }
    return *this;
  }
  ~Handle() { Reset(); }
  hid_t get() const { return id_; }
  bool ok() const { return id_ >= 0; }
  // Closes now; false when the close failed (for a file: its last writes did not land).
  bool Reset() {
    bool fine = true;
    if (id_ >= 0 && close_ != nullptr) fine = close_(id_) >= 0;
    id_ = H5I_INVALID_HID;
    return fine;
  }

 private:
  hid_t id_ = H5I_INVALID_HID;
  herr_t (*close_)(hid_t) = nullptr;
};

// HDF5 prints its error stack by default; our messages say what went wrong instead.
void QuietHdf5();

inline constexpr const char* Creator = "taons";
inline constexpr const char* Group = "particles/taons";

using Facts = ArchiveError::Facts;
using Kind = ArchiveError::Kind;
using Flaw = ArchiveError::Flaw;

[[noreturn]] void NotBuilt(const std::string& what);
void Check(herr_t status, const char* what);
Handle Checked(hid_t id, herr_t (*close)(hid_t), const char* what);

// The file type of a layout type, and the memory type it is read and written as.
hid_t FileType(ArchiveType t);
hid_t MemoryType(ArchiveType t);
std::size_t TypeSize(ArchiveType t);
// Values per frame (per-frame datasets) or in all (fixed ones, taons: the slot count).
std::size_t ValuesPerRow(ArchiveDims d, int taons);

// One frame's values as the per-frame datasets hold them.
struct FrameRow {
  long long step = 0;
  double time = 0;
  std::array<double, MaxTaons * 3> position{};
  std::array<double, MaxTaons * 3> velocity{};
  std::array<std::int32_t, MaxTaons> id{};
};
// The row a record gives (taons: the slot count).
void RowOf(long long step, const Record& record, int taons, FrameRow& row);
// Whether every value the step reads from the record (DT, Ann and the slots in use) is a
// finite number.
bool RecordFinite(const Record& record, int taons);
double ExtendedAt(const Record& r, int offset, int slot);

// The layout's field for a fill (its own dataset, not a link).
const ArchiveField& FieldOf(ArchiveFill fill);

}  // namespace archive_detail
