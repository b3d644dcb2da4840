// The failures the program reports: floating point, file input/output, text to number, and a
// run archive that is not one or is damaged.
#pragma once

#include <stdexcept>
#include <string>

class FloatError : public std::runtime_error {
 public:
  enum class Kind { DivisionByZero, InvalidOperation, Overflow };

  explicit FloatError(Kind kind) : std::runtime_error(MessageOf(kind)), kind_(kind) {}
  Kind kind() const { return kind_; }

  static const char* MessageOf(Kind kind);

 private:
  Kind kind_;
};

// Result codes of file operations, as the user sees them in messages.
namespace IoCode {
inline constexpr int Ok = 0;
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int AccessDenied = 5;
inline constexpr int ReadBeyondEnd = 100;
inline constexpr int DiskFull = 101;
inline constexpr int CommentTooLarge = 102;
// Codes from here on carry an errno value that has no code of its own.
inline constexpr int FromErrno = 1000;
}  // namespace IoCode

class IoError : public std::runtime_error {
 public:
  explicit IoError(int code) : std::runtime_error(MessageOf(code)), code_(code) {}
  // A code whose message needs more words (what state a failure left a file in).
  IoError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }
  // The system's errno behind the failure, 0 when there is none.
  int cause() const { return cause_; }
  IoError& WithCause(int err) {
    cause_ = err;
    return *this;
  }
  // The message and, after it, the system's words for the cause: "Disk full (No space left on
  // device)". What taons-cli prints.
  std::string Describe() const;
  // The error for a failed system call on path.
  static IoError FromErrno(int err, const std::string& path) {
    return IoError(CodeFromErrno(err, path)).WithCause(err);
  }

  static std::string MessageOf(int code);
  // What follows the code's message when a copy over a file written in place failed.
  static constexpr const char* PartlyWrittenNote =
      " while the file was written over in place: it is left partly new, partly old";
  // Maps an errno value to our code (ENOENT with a missing folder becomes PathNotFound).
  static int CodeFromErrno(int err, const std::string& path);

 private:
  int code_;
  int cause_ = 0;
};

// text on one line: control characters shown as \n, \r, \t or \xNN (a name may hold any).
std::string OneLine(const std::string& text);

class ConvertError : public std::runtime_error {
 public:
  explicit ConvertError(const std::string& text)
      : std::runtime_error("'" + text + "' is not a valid floating point value"), text_(text) {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A run archive that cannot be built, is not one of ours, or is damaged. The message is English
// (taons-cli prints it); the window says the same by kind, in the user's language.
class ArchiveError : public std::runtime_error {
 public:
  enum class Kind {
    NotBuilt,      // HDF5 failed while the archive was made; part: what it was making
    NoFrames,      // nothing to store
    NotHdf5,       // path: not HDF5, or its header damaged
    DamagedHdf5,   // path: HDF5 that HDF5 cannot open
    NotH5md,       // path: HDF5 but not H5MD
    OtherProgram,  // path: H5MD made by part ("" when unnamed)
    Damaged,       // path: one of ours, damaged as flaw (with part, a data set's name) says
    StepOutside,   // step outside first..last
    OtherRun,      // path: an archive in progress of another run (another input or interval)
    InUse,         // path: an archive in progress that another run is writing
  };
  enum class Flaw {
    None,
    Missing,     // part is missing
    Unreadable,  // part cannot be read
    WrongShape,  // part has the wrong shape
    TaonCount,   // the taon count is out of range
    StepOrder,   // steps not strictly rising (step: the first out of order)
    WrongType,   // part is not stored as the layout's type
    Link,        // part is a link out of the archive (external, soft or user-defined)
    Virtual,     // part is a virtual dataset
    External,    // part keeps its data in another file
    Filter,      // part is stored through a filter we do not write
    TooLarge,    // part declares more than the file can hold
    Checksum,    // part fails its checksum (step: the first frame of the damaged block)
    StepRange,   // a step beyond the largest the program counts (step)
    Gap,         // frames further apart than the interval (step: where; first: the interval)
    Mismatch,    // part of a frame disagrees with its record (step)
    NotFinite,   // a frame's record holds a value that is not a finite number (step)
    Interval,    // the interval is not a whole number of 1 or more
  };

  struct Facts {
    Kind kind = Kind::NotBuilt;
    std::string path, part;
    Flaw flaw = Flaw::None;
    long long step = 0, first = 0, last = 0;
  };

  explicit ArchiveError(const Facts& facts) : std::runtime_error(MessageOf(facts)), facts_(facts) {}
  const Facts& facts() const { return facts_; }

  static std::string MessageOf(const Facts& facts);

 private:
  Facts facts_;
};
