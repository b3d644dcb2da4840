/*
 * Defines the constant table that describes an archive's datasets: path, stored type, shape,
 * source of the values and help text. A row whose linkOf is set has no data of its own and names
 * the dataset that it shares. The OBSERVABLE macro expands to three such rows, a value with its
 * linked step and time, and marks them optional. Callers get a read-only view of the table, so a
 * change to a row reaches everything that walks it.
 */
#include "archive/ArchiveLayout.h"

#include <array>

namespace {

using T = ArchiveType;
using D = ArchiveDims;
using F = ArchiveFill;

// These serve both as the paths of position's own step and time and as the link targets of the
// other elements. Sharing one constant keeps a link from naming a path that the table does not
// define.
constexpr const char* Step = "particles/taons/position/step";
constexpr const char* Time = "particles/taons/position/time";

// An observable's value and its step and time, which are position's (hard links).
#define OBSERVABLE(name, dims, fill, holds)                                                    \
  {"observables/" name "/value", T::F64, dims, fill, holds, nullptr, true},                    \
      {"observables/" name "/step",      T::I64, D::Frames, F::Step,                           \
       "a hard link to position's step", Step,   true},                                        \
  {                                                                                            \
    "observables/" name "/time", T::F64, D::Frames, F::Time, "a hard link to position's time", \
        Time, true                                                                             \
  }

// The count must follow the rows: 12 for the particles, 9 parameters and 5 observables of 3 rows
// each make 36. Too many rows fail to compile, but too few leave zeroed entries with a null path
// at the end. Per-frame rows stand on both sides of the fixed parameters, so tell them apart with
// IsPerFrame, not by position.
constexpr std::array<ArchiveField, 36> Layout{{
    {Step, T::I64, D::Frames, F::Step, "the frames' steps, strictly rising"},
    {Time, T::F64, D::Frames, F::Time, "step x dt of each frame"},
    {"particles/taons/position/value", T::F64, D::FramesSlots3, F::Position,
     "X, Y, Z per slot (slot i at index i - 1; 0 beyond the slot count)"},
    {"particles/taons/velocity/step", T::I64, D::Frames, F::Step, "a hard link to position's step",
     Step},
    {"particles/taons/velocity/time", T::F64, D::Frames, F::Time, "a hard link to position's time",
     Time},
    {"particles/taons/velocity/value", T::F64, D::FramesSlots3, F::Velocity, "Ux, Uy, Uz per slot"},
    {"particles/taons/id/step", T::I64, D::Frames, F::Step, "a hard link to position's step", Step},
    {"particles/taons/id/time", T::F64, D::Frames, F::Time, "a hard link to position's time", Time},
    {"particles/taons/id/value", T::I32, D::FramesSlots, F::Id,
     "the taon's number while present; the declared fill value -1 where absent or destroyed"},
    {"particles/taons/record/step", T::I64, D::Frames, F::Step, "a hard link to position's step",
     Step},
    {"particles/taons/record/time", T::F64, D::Frames, F::Time, "a hard link to position's time",
     Time},
    {"particles/taons/record/value", T::U8, D::FramesRecord, F::Frame,
     "each frame's exact 1648-byte configuration record"},
    {"parameters/A", T::F64, D::Slots, F::A, "A per slot in use, at the first frame"},
    {"parameters/B", T::F64, D::Slots, F::B, "B per slot in use, at the first frame"},
    {"parameters/dt", T::F64, D::Scalar, F::Dt, "DT at the first frame"},
    {"parameters/Ann", T::F64, D::Scalar, F::Ann, "the destruction distance at the first frame"},
    {"parameters/destruction", T::I32, D::Scalar, F::Destruction,
     "the destruction switch at the first frame (0 or 1)"},
    {"parameters/taons_exact/taon_count", T::I32, D::Scalar, F::TaonCount,
     "the slot count (0 to 20)"},
    {"parameters/taons_exact/first_present", T::U8, D::AllSlots, F::FirstPresent,
     "which slots were present at the first frame"},
    {"parameters/taons_exact/first_copies", T::U8, D::Extra, F::FirstCopies,
     "the 1800 bytes of next-step and shown copies at the first frame"},
    {"parameters/taons_exact/every", T::I64, D::Scalar, F::Every,
     "the interval: no two frames are further apart"},
    // H5MD's observables, for other programs: the program itself restores from the records.
    OBSERVABLE("kinetic_energy", D::Frames, F::Kinetic,
               "K = 1/2 sum of |u|^2 over the present taons"),
    OBSERVABLE("potential_energy", D::Frames, F::Potential,
               "V = 1/2 sum over ordered pairs i != j of A[j] exp(-B[j] / r)"),
    OBSERVABLE("total_energy", D::Frames, F::Total, "E = K + V"),
    OBSERVABLE("momentum", D::Frames3, F::Momentum, "the sum of the present taons' velocities"),
    OBSERVABLE("center_of_mass", D::Frames3, F::Center, "the mean position of the present taons"),
}};
#undef OBSERVABLE

}  // namespace

// The span views an array with static storage, so pointers to its fields stay valid for the whole
// run and callers may keep them.
std::span<const ArchiveField> ArchiveLayout() { return Layout; }
