/*
 * Builds the texts of the program's exceptions and maps errno values to its own codes. The
 * one-argument constructors call the MessageOf functions, so the message is fixed when the
 * exception is made. For a failed system call the errno is reduced to a code, which picks the
 * message, and is also kept as the cause, which Describe appends. That keeps apart failures that
 * share a code, such as EACCES and EROFS.
 */
#include "core/Errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

const char* FloatError::MessageOf(Kind kind) {
  switch (kind) {
    case Kind::DivisionByZero:
      return "Floating point division by zero";
    case Kind::InvalidOperation:
      return "Invalid floating point operation";
    case Kind::Overflow:
      return "Floating point overflow";
  }
  return "Invalid floating point operation";
}

std::string IoError::MessageOf(int code) {
  switch (code) {
    case IoCode::FileNotFound:
      return "File not found";
    case IoCode::PathNotFound:
      return "Path not found";
    case IoCode::AccessDenied:
      return "File access denied";
    case IoCode::ReadBeyondEnd:
      return "Read beyond end of file";
    case IoCode::DiskFull:
      return "Disk full";
    case IoCode::CommentTooLarge:
      return "Comment file larger than 1 MB";
    default:
      return "I/O error " +
             std::to_string(code >= IoCode::FromErrno ? code - IoCode::FromErrno : code);
  }
}

static bool FolderExists(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;  // relative to the current folder
  // A slash at 0 is the root itself: /x has the folder /, where the substring would be empty.
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts; a failed stat counts as no folder.
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int IoError::CodeFromErrno(int err, const std::string& path) {
  switch (err) {
    case ENOENT:
      // ENOENT alone does not tell a missing file from a missing folder, so the folder is looked
      // up now, after the failure. For /a/b, PathNotFound means that /a is not there.
      return FolderExists(path) ? IoCode::FileNotFound : IoCode::PathNotFound;
    case ENOTDIR:
    case ELOOP:
      return IoCode::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return IoCode::AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return IoCode::DiskFull;
    default:
      // Keeps the number recoverable: EIO, 5, becomes 1005, and MessageOf takes the 1000 off again
      // to print I/O error 5.
      return IoCode::FromErrno + err;
  }
}

std::string IoError::Describe() const {
  std::string text = what();
  if (cause_ != 0) text += std::string(" (") + std::strerror(cause_) + ")";
  return text;
}

std::string OneLine(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // char is signed on x86-64, so without the cast the bytes of a UTF-8 letter would be negative,
    // pass the test below 0x20 and be escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      // Backslash, x, two digits and the ending zero: byte 0x1B becomes \x1B.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string ArchiveError::MessageOf(const Facts& f) {
  switch (f.kind) {
    case Kind::NotBuilt:
      return "the archive could not be built (" + f.part + ")";
    case Kind::NoFrames:
      return "the archive has no frames";
    case Kind::NotHdf5:
      return f.path + " is not an HDF5 file, or its HDF5 header is damaged";
    case Kind::DamagedHdf5:
      return f.path + " is a damaged HDF5 file";
    case Kind::NotH5md:
      return f.path + " is an HDF5 file but not an H5MD archive";
    case Kind::OtherProgram:
      return f.path + " is an H5MD archive made by " +
             (f.part.empty() ? std::string("an unnamed program") : f.part) +
             ", not a taons run archive";
    // The one kind that goes on past this switch: its message is put together from the flaw below.
    case Kind::Damaged:
      break;
    case Kind::StepOutside:
      return "step " + std::to_string(f.step) + " is outside the archive (steps " +
             std::to_string(f.first) + " to " + std::to_string(f.last) + ")";
    case Kind::OtherRun:
      return f.path +
             " is an archive in progress of another run (another FILE or --every); remove it "
             "to start afresh";
    case Kind::InUse:
      return f.path + " is an archive in progress that another run is writing";
  }
  const std::string at = " at step " + std::to_string(f.step);
  std::string flaw;
  switch (f.flaw) {
    case Flaw::None:
      break;
    case Flaw::Missing:
      flaw = f.part + " is missing";
      break;
    case Flaw::Unreadable:
      flaw = f.part + " cannot be read";
      break;
    case Flaw::WrongShape:
      flaw = f.part + " has the wrong shape";
      break;
    case Flaw::TaonCount:
      flaw = "the taon count is out of range";
      break;
    case Flaw::StepOrder:
      flaw = "its steps are not in order" + at;
      break;
    case Flaw::WrongType:
      flaw = f.part + " is not stored as the archive's type";
      break;
    case Flaw::Link:
      flaw = f.part + " is a link out of the archive";
      break;
    case Flaw::Virtual:
      flaw = f.part + " is a virtual dataset";
      break;
    case Flaw::External:
      flaw = f.part + " keeps its data in another file";
      break;
    case Flaw::Filter:
      flaw = f.part + " is not stored with the filters the program writes (its checksum)";
      break;
    case Flaw::TooLarge:
      flaw = f.part + " declares more data than the file holds";
      break;
    case Flaw::Checksum:
      // A negative step leaves the place out. The default step of 0 counts as a real one, so the
      // thrower must set a negative step when none is known.
      flaw = f.part + " fails its checksum" +
             (f.step >= 0 ? " from step " + std::to_string(f.step) : "");
      break;
    case Flaw::StepRange:
      flaw = "step " + std::to_string(f.step) +
             " is beyond the largest step a run counts (2147483647)";
      break;
    // Here first holds the interval, not a step: first 10 and step 40 report an interval of 10 at
    // step 40.
    case Flaw::Gap:
      flaw =
          "frames are more than its interval of " + std::to_string(f.first) + " steps apart" + at;
      break;
    case Flaw::Mismatch:
      flaw = f.part + " disagrees with the record" + at;
      break;
    case Flaw::NotFinite:
      flaw = "the record" + at + " holds a value that is not a finite number";
      break;
    case Flaw::Interval:
      flaw = "its interval is not a whole number of 1 or more";
      break;
  }
  return f.path + " is a damaged taons run archive (" + flaw + ")";
}
