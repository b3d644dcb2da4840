// Whole-file reads and the one write rule every save follows, with our error codes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

struct OpenResult {
  bool opened = false;
  int code = 0;   // IoCode or errno-derived code when not opened
  int cause = 0;  // the errno behind code, 0 when there is none
};

// What a write does with a target that is not a regular file (FIFO, socket, device, a /proc
// descriptor link): the window refuses it; taons-cli writes straight into it, as Unix tools do.
enum class OtherFiles { Refuse, WriteInto };

// What stands at a path once its links are followed to the end.
struct SaveTarget {
  enum class Kind { Missing, Regular, Other };
  std::string path;  // the final target; for a link to nothing, the name the link points to
  Kind kind = Kind::Missing;
  struct stat st {};  // when it exists
};

// Follows links to the final target, also when that target does not exist yet. A folder is
// refused. Throws IoError.
SaveTarget ResolveSaveTarget(const std::string& path);

// Judges a write to path as WriteFile would, creating and changing nothing: a folder, a target
// the user may not write, a new file in a folder the user may not write, and (with Refuse) a
// target that is not a regular file all throw IoError.
void CheckSaveTarget(const std::string& path, OtherFiles others);

// One write by the rule. A regular file (or nothing) is replaced through a temporary file
// beside it, renamed over it at Commit: the target is always the old or the new content, with
// its mode, owner, group, ACL and extended attributes kept where the writer may set them; a new
// file gets what any new file there gets (the umask, or the folder's default ACL). The
// temporary file has no name until Commit where the filesystem allows (O_TMPFILE), else a short
// one that the next save of the same target removes should the writer be killed.
// A file with several hard links, a file in a folder the user may not write, and a file whose
// owner or group the writer cannot keep are written in place instead (links, owner, group and
// folder stay): the whole content is first kept aside (in memory, or for a stream in an unnamed
// temporary file), then copied over the target under an advisory lock (flock) with room
// reserved first, so a failure before the copy leaves the old bytes and concurrent writers
// leave one whole version. Only a failure during that copy (a disk that fills although room
// was reserved, an I/O error) leaves the file part new, and its message says so.
// A target the user may not write is refused before anything changes.
// Destroyed without Commit, a write leaves the old file and no temporary file.
class FileSink {
 public:
  // streamed: the content comes in pieces over a long time (an export): written in place, it
  // is kept aside in a temporary file rather than in memory.
  FileSink(const std::string& path, OtherFiles others, bool streamed = false);
  // Writes into an open descriptor (standard output); Commit flushes, the descriptor stays open.
  FileSink(int fd, std::string name);
  ~FileSink();
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void Write(std::string_view bytes);  // throws IoError
  void Commit();                       // throws IoError; the sink is done either way
  // Commit with the content of the finished regular file `from` (the writer's own, beside the
  // target) in place of what was written: renamed over a target that is replaced, copied over
  // one written in place or into a stream. from is gone once the sink is done, unless the
  // commit failed. Throws IoError.
  void CommitFrom(const std::string& from);

 private:
  enum class Mode { Replace, InPlace, Straight, Descriptor };
  void OpenInPlace(const SaveTarget& t, bool streamed);
  void Flush();
  void WriteAll(int fd, const char* data, std::size_t size);
  void GiveName();
  void CopyOver();
  void Close();
  [[noreturn]] void Abandon(int err);

  Mode mode_ = Mode::Replace;
  int fd_ = -1;     // the temporary file, or the target itself
  int stage_ = -1;  // in place: where the content waits (-1: in memory)
  bool done_ = false;
  std::string target_;  // the final target, for renames and messages
  std::string temp_;    // the temporary file's name once it has one
  std::string buffer_;
  std::size_t written_ = 0;  // bytes in the temporary file or the stage
};

// FileSink(path, others) committed from the finished file `from` (see CommitFrom).
void CommitFileOver(const std::string& from, const std::string& path,
                    OtherFiles others = OtherFiles::Refuse);

// FileSink(path, others), all of bytes, Commit. Throws IoError.
void WriteFileAtomically(const std::string& path, std::string_view bytes,
                         OtherFiles others = OtherFiles::Refuse);

// Opens a regular file for reading (a folder, FIFO or device is refused before it is opened);
// reads at most maxBytes into out (all of it when maxBytes is npos). Throws IoError for read
// failures after a successful open.
OpenResult ReadFileProbe(const std::string& path, std::string& out,
                         std::size_t maxBytes = std::string::npos);

// Whether both paths name one existing file (links followed).
bool SameFile(const std::string& a, const std::string& b);

// The system calls a save makes; the real ones unless a test put in faults (no rights, a full
// disk, a failing rename) that a real folder cannot make on demand.
struct SaveSystemCalls {
  // Makes the temporary file for the target named stem in folder ("" or ending in '/'):
  // unnamed (name left empty) where the filesystem allows, else named; -1 with errno.
  int (*maketemp)(const std::string& folder, const std::string& stem, mode_t mode,
                  std::string& name);
  int (*fallocate)(int fd, int mode, off_t offset, off_t length);
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};
extern SaveSystemCalls SaveCalls;

// The real maketemp, and its named form alone (what a filesystem without unnamed files gets).
int MakeTemporary(const std::string& folder, const std::string& stem, mode_t mode,
                  std::string& name);
int MakeNamedTemporary(const std::string& folder, const std::string& stem, mode_t mode,
                       std::string& name);
// The name the temporary file for the target named stem takes first: a killed save leaves at
// most this name, which the next save of the same target removes.
std::string TemporaryName(const std::string& stem);

// The user's home folder ($HOME, else the password database).
std::string HomeFolder();
