#include "core/SafeFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "core/Errors.h"

namespace {

[[noreturn]] void Fail(int err, const std::string& path) { throw IoError::FromErrno(err, path); }

bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// The folder part of a path with its slash ("" for a bare name).
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool MayWrite(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.empty() ? "." : path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool MayCreateIn(const std::string& folder) {
  return ::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Whether a new file of ours can take the old one's owner and group.
bool OwnerAndGroupKept(const struct stat& st) {
  if (::geteuid() == 0) return true;
  if (st.st_uid != ::geteuid()) return false;
  if (st.st_gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  const int got = ::getgroups(n, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, st.st_gid) != groups.end();
}

constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Six random letters and digits: temporary names stay short whatever the target's name.
std::string RandomSuffix() {
  // One generator per thread: saves on several threads at once draw without a race.
  thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<unsigned>(::getpid()) ^
                                      std::hash<std::thread::id>{}(std::this_thread::get_id())};
  std::string s;
  for (int k = 0; k < 6; ++k) s += Letters[random() % (sizeof Letters - 1)];
  return s;
}

constexpr const char* TempPrefix = ".taons-";
constexpr std::size_t SinkBuffer = 1 << 16;

std::string NameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes the temporary file a killed save of the target named stem left: one that no live
// writer holds locked.
void RemoveLeftover(const std::string& folder, const std::string& stem) {
  const std::string name = folder + TemporaryName(stem);
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  struct stat held {
  }, named{};
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(name.c_str(), &named) == 0 &&
      named.st_dev == held.st_dev && named.st_ino == held.st_ino)
    ::unlink(name.c_str());
  ::close(fd);
}

// Gives the unnamed file fd the name name; false with errno when the system cannot.
bool LinkUnnamed(int fd, const std::string& name) {
  // Without /proc: needs the right to open any file by its descriptor (root has it).
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Extended attributes of a file by path or descriptor, as one list of names.
std::vector<std::string> AttributeNames(const std::string* path, int fd) {
  std::vector<char> list(1024);
  for (;;) {
    const ssize_t n = path != nullptr ? ::listxattr(path->c_str(), list.data(), list.size())
                                      : ::flistxattr(fd, list.data(), list.size());
    if (n >= 0) {
      std::vector<std::string> names;
      for (ssize_t k = 0; k < n;) {
        const std::string name(list.data() + k);
        names.push_back(name);
        k += static_cast<ssize_t>(name.size()) + 1;
      }
      return names;
    }
    if (errno != ERANGE || list.size() > (1u << 24)) return {};
    list.resize(list.size() * 4);
  }
}

// The old file's ACL and extended attributes onto the new one; what the new one inherited
// from the folder and the old one lacks is removed. What the writer may not set stays unset.
void CopyAttributes(const std::string& from, int to) {
  const std::vector<std::string> old = AttributeNames(&from, -1);
  for (const std::string& name : AttributeNames(nullptr, to))
    if (std::find(old.begin(), old.end(), name) == old.end())
      (void)::fremovexattr(to, name.c_str());
  std::vector<char> value(4096);
  for (const std::string& name : old) {
    ssize_t n;
    while ((n = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size())) < 0 &&
           errno == ERANGE && value.size() < (1u << 24))
      value.resize(value.size() * 4);
    if (n >= 0) (void)::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(n), 0);
  }
}

// A new file gets the old one's owner, group, attributes and mode where the writer may set them.
void TakeOver(int fd, const SaveTarget& target) {
  // Only root may give a file away; another writer keeps the group where it is one of its own.
  // Where neither is allowed the new file is the writer's, as any program's new file is.
  const bool owned = ::fchown(fd, target.st.st_uid, target.st.st_gid) == 0 ||
                     ::fchown(fd, static_cast<uid_t>(-1), target.st.st_gid) == 0;
  static_cast<void>(owned);
  CopyAttributes(target.path, fd);
  ::fchmod(fd, target.st.st_mode & 07777);  // after chown, which clears set-id bits
}

// The message of a failure during the copy over a file written in place.
IoError PartlyWritten(int err, const std::string& path) {
  const int code = IoError::CodeFromErrno(err, path);
  return IoError(code, IoError::MessageOf(code) + IoError::PartlyWrittenNote).WithCause(err);
}

int RealFallocate(int fd, int mode, off_t offset, off_t length) {
  return ::fallocate(fd, mode, offset, length);
}

}  // namespace

SaveSystemCalls SaveCalls = {MakeTemporary, RealFallocate, ::write, ::fsync, ::close, ::rename};

std::string TemporaryName(const std::string& stem) {
  // FNV-1a: the same target always gets the same first name.
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : stem) h = (h ^ c) * 1099511628211ull;
  std::string s = TempPrefix;
  for (int k = 0; k < 6; ++k, h /= sizeof Letters - 1) s += Letters[h % (sizeof Letters - 1)];
  return s;
}

int MakeNamedTemporary(const std::string& folder, const std::string& stem, mode_t mode,
                       std::string& name) {
  for (int tries = 0; tries < 100; ++tries) {
    name = folder + (tries == 0 ? TemporaryName(stem) : TempPrefix + RandomSuffix());
    const int fd =
        ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      name.clear();
      return -1;
    }
    // Locked while it lives; should a cleaner have taken the name in between, another name.
    struct stat held {
    }, named{};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 &&
        ::lstat(name.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev)
      return fd;
    ::close(fd);
  }
  name.clear();
  errno = EEXIST;
  return -1;
}

int MakeTemporary(const std::string& folder, const std::string& stem, mode_t mode,
                  std::string& name) {
  name.clear();
  // An unnamed file can be named later only through /proc or with root's rights.
  if (::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                          O_TMPFILE | O_RDWR | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX);
      return fd;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
  }
  return MakeNamedTemporary(folder, stem, mode, name);
}

SaveTarget ResolveSaveTarget(const std::string& path) {
  if (path.empty() || HasNul(path)) throw IoError(IoCode::FileNotFound);
  SaveTarget t;
  if (::stat(path.c_str(), &t.st) == 0) {
    if (S_ISDIR(t.st.st_mode)) throw IoError(IoCode::AccessDenied);
    if (!S_ISREG(t.st.st_mode)) {
      // Opened by the name given: /proc descriptor links only resolve in the kernel.
      t.path = path;
      t.kind = SaveTarget::Kind::Other;
      return t;
    }
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) Fail(errno, path);
    t.path = resolved;
    t.kind = SaveTarget::Kind::Regular;
    return t;
  }
  if (errno != ENOENT) Fail(errno, path);
  // Nothing there, or a link to nothing: follow the links by hand to the name to create.
  std::string p = path;
  for (int hops = 0;; ++hops) {
    if (hops > 40) Fail(ELOOP, path);
    struct stat ls {};
    if (::lstat(p.c_str(), &ls) != 0) {
      if (errno == ENOENT) break;
      Fail(errno, p);
    }
    if (!S_ISLNK(ls.st_mode)) break;
    char to[PATH_MAX];
    const ssize_t n = ::readlink(p.c_str(), to, sizeof to - 1);
    if (n <= 0) Fail(n == 0 ? ENOENT : errno, p);
    const std::string next(to, static_cast<std::size_t>(n));
    p = next[0] == '/' ? next : FolderOf(p) + next;
  }
  t.path = p;
  t.kind = SaveTarget::Kind::Missing;
  return t;
}

void CheckSaveTarget(const std::string& path, OtherFiles others) {
  const SaveTarget t = ResolveSaveTarget(path);
  if (t.kind == SaveTarget::Kind::Other && others == OtherFiles::Refuse)
    throw IoError(IoCode::AccessDenied);
  if (t.kind != SaveTarget::Kind::Missing) {
    if (!MayWrite(t.path)) Fail(errno, t.path);
    return;
  }
  const std::string folder = FolderOf(t.path);
  struct stat st {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) Fail(errno, t.path);
  if (!S_ISDIR(st.st_mode)) throw IoError(IoCode::PathNotFound);
  if (!MayCreateIn(folder)) Fail(errno, t.path);
}

FileSink::FileSink(const std::string& path, OtherFiles others, bool streamed) {
  const SaveTarget t = ResolveSaveTarget(path);
  target_ = t.path;
  if (t.kind == SaveTarget::Kind::Other) {
    if (others == OtherFiles::Refuse) throw IoError(IoCode::AccessDenied);
    if (!MayWrite(t.path)) Fail(errno, t.path);
    mode_ = Mode::Straight;
    // Blocks on a FIFO until it has a reader, as a shell redirection does.
    fd_ = ::open(t.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) Fail(errno, t.path);
    return;
  }
  const std::string folder = FolderOf(t.path);
  if (t.kind == SaveTarget::Kind::Regular) {
    if (!MayWrite(t.path)) Fail(errno, t.path);
    if (t.st.st_nlink > 1 || !MayCreateIn(folder) || !OwnerAndGroupKept(t.st)) {
      OpenInPlace(t, streamed);
      return;
    }
  }
  mode_ = Mode::Replace;
  RemoveLeftover(folder, NameOf(t.path));
  // A new file is made as any new file there (umask, default ACL); a replacement is private
  // until it has the old one's rights.
  const bool fresh = t.kind != SaveTarget::Kind::Regular;
  fd_ = SaveCalls.maketemp(folder, NameOf(t.path), fresh ? 0666 : 0600, temp_);
  if (fd_ < 0) Fail(errno, t.path);
  if (!fresh) TakeOver(fd_, t);
}

void FileSink::OpenInPlace(const SaveTarget& t, bool streamed) {
  mode_ = Mode::InPlace;
  fd_ = ::open(t.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (fd_ < 0) Fail(errno, t.path);
  struct stat now {};
  if (::fstat(fd_, &now) != 0 || now.st_dev != t.st.st_dev || now.st_ino != t.st.st_ino) {
    ::close(fd_);
    fd_ = -1;
    throw IoError(IoCode::AccessDenied);  // replaced under our feet
  }
  if (!streamed) return;  // a record, a picture, a comment: kept in memory
  // A stream waits in an unnamed file: on the target's filesystem where the folder allows,
  // else in the temporary folder, else in memory.
  std::vector<std::string> places;
  if (MayCreateIn(FolderOf(t.path))) places.push_back(FolderOf(t.path));
  const char* tmp = std::getenv("TMPDIR");
  places.push_back(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
  for (const std::string& place : places) {
    stage_ = ::open(place.empty() ? "." : place.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (stage_ >= 0) return;
  }
}

FileSink::FileSink(int fd, std::string name)
    : mode_(Mode::Descriptor), fd_(fd), target_(std::move(name)) {}

FileSink::~FileSink() {
  if (done_) return;
  Close();
}

void FileSink::Close() {
  if (fd_ >= 0 && mode_ != Mode::Descriptor) SaveCalls.close(fd_);
  fd_ = -1;
  if (stage_ >= 0) ::close(stage_);
  stage_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

void FileSink::Abandon(int err) {
  Close();
  done_ = true;
  Fail(err, target_);
}

void FileSink::WriteAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = SaveCalls.write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Abandon(errno);
    }
    if (n == 0) Abandon(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  written_ += size;
}

void FileSink::Flush() {
  if (buffer_.empty()) return;
  if (mode_ == Mode::InPlace && stage_ < 0) return;  // the whole content stays in memory
  WriteAll(mode_ == Mode::InPlace ? stage_ : fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
}

void FileSink::Write(std::string_view bytes) {
  if (done_) throw IoError(IoCode::AccessDenied);
  buffer_.append(bytes);
  if (buffer_.size() >= SinkBuffer) Flush();
}

void FileSink::GiveName() {
  // Named only now, and at once renamed over the target: a kill in between leaves the first
  // name, which the next save of the same target removes.
  const std::string folder = FolderOf(target_);
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name =
        folder + (tries == 0 ? TemporaryName(NameOf(target_)) : TempPrefix + RandomSuffix());
    if (LinkUnnamed(fd_, name)) {
      temp_ = name;
      return;
    }
    if (errno != EEXIST) break;
  }
  // The system cannot name it: a named copy of it.
  std::string name;
  const int copy = MakeNamedTemporary(folder, NameOf(target_), 0600, name);
  if (copy < 0) Abandon(errno);
  temp_ = name;
  struct stat st {};
  if (::fstat(fd_, &st) == 0) {
    // A copy the writer may not give away stays its own, as its new files are.
    const bool owned = ::fchown(copy, st.st_uid, st.st_gid) == 0;
    static_cast<void>(owned);
    ::fchmod(copy, st.st_mode & 07777);
  }
  CopyAttributes("/proc/self/fd/" + std::to_string(fd_), copy);
  std::string chunk(SinkBuffer, '\0');
  const std::size_t size = written_;
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd_, chunk.data(), chunk.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(copy);
      Abandon(err);
    }
    if (n == 0) break;
    for (ssize_t put = 0; put < n;) {
      const ssize_t m =
          SaveCalls.write(copy, chunk.data() + put, static_cast<std::size_t>(n - put));
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) {
        const int err = m < 0 ? errno : ENOSPC;
        ::close(copy);
        Abandon(err);
      }
      put += m;
    }
    at += n;
  }
  written_ = size;
  if (SaveCalls.fsync(copy) != 0 && errno != EINVAL && errno != EROFS) {
    const int err = errno;
    ::close(copy);
    Abandon(err);
  }
  SaveCalls.close(fd_);
  fd_ = copy;
}

void FileSink::CopyOver() {
  // Everything is here before the target is touched; now one writer at a time.
  const bool inMemory = stage_ < 0;
  const std::size_t size = inMemory ? buffer_.size() : written_;
  while (::flock(fd_, LOCK_EX) != 0)
    if (errno != EINTR) break;  // a filesystem without locks: written all the same
  if (size > 0 && SaveCalls.fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
    Abandon(errno);  // room refused: the old bytes stay
  std::size_t copied = 0;
  const auto broken = [&](int err) {
    if (copied == 0) Abandon(err);  // not one byte written over: the old bytes stay
    Close();
    done_ = true;
    throw PartlyWritten(err, target_);
  };
  std::string chunk;
  while (copied < size) {
    const char* data = nullptr;
    std::size_t length = 0;
    if (inMemory) {
      data = buffer_.data() + copied;
      length = size - copied;
    } else {
      chunk.resize(std::min<std::size_t>(size - copied, 1 << 20));
      const ssize_t n = ::pread(stage_, chunk.data(), chunk.size(), static_cast<off_t>(copied));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) broken(n < 0 ? errno : EIO);
      data = chunk.data();
      length = static_cast<std::size_t>(n);
    }
    for (std::size_t put = 0; put < length;) {
      const ssize_t n = ::lseek(fd_, static_cast<off_t>(copied), SEEK_SET) < 0
                            ? -1
                            : SaveCalls.write(fd_, data + put, length - put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) broken(n < 0 ? errno : ENOSPC);
      put += static_cast<std::size_t>(n);
      copied += static_cast<std::size_t>(n);
    }
  }
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) broken(errno);
  if (SaveCalls.fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) broken(errno);
  if (stage_ >= 0) ::close(stage_);
  stage_ = -1;
  const int fd = fd_;
  fd_ = -1;
  done_ = true;
  if (SaveCalls.close(fd) != 0) throw PartlyWritten(errno, target_);
}

void FileSink::Commit() {
  if (done_) throw IoError(IoCode::AccessDenied);
  Flush();
  switch (mode_) {
    case Mode::Descriptor:
      done_ = true;
      return;
    case Mode::InPlace:
      CopyOver();
      return;
    case Mode::Straight: {
      const int fd = fd_;
      fd_ = -1;
      done_ = true;
      if (SaveCalls.close(fd) != 0) Fail(errno, target_);
      return;
    }
    case Mode::Replace:
      break;
  }
  if (SaveCalls.fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) Abandon(errno);
  if (temp_.empty()) GiveName();
  // Closed before the rename, so a late write error keeps the old file; the lock that tells
  // cleaners the name is alive stays on a second descriptor until the rename.
  const int hold = ::dup(fd_);
  const int fd = fd_;
  fd_ = -1;
  const auto release = [hold] {
    if (hold >= 0) ::close(hold);
  };
  if (SaveCalls.close(fd) != 0) {
    const int err = errno;
    release();
    Abandon(err);
  }
  if (SaveCalls.rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    release();
    Abandon(err);
  }
  temp_.clear();  // it is the target now
  release();
  done_ = true;
}

void FileSink::CommitFrom(const std::string& from) {
  if (done_) throw IoError(IoCode::AccessDenied);
  buffer_.clear();
  const int source = ::open(from.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (source < 0) Abandon(errno);
  struct stat st {};
  if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(source);
    Abandon(EINVAL);
  }
  const auto copyInto = [&](int fd) {
    std::string chunk(1 << 20, '\0');
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(source, chunk.data(), chunk.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;
      for (ssize_t put = 0; put < n;) {
        const ssize_t m =
            SaveCalls.write(fd, chunk.data() + put, static_cast<std::size_t>(n - put));
        if (m < 0 && errno == EINTR) continue;
        if (m <= 0) return m < 0 ? errno : ENOSPC;
        put += m;
      }
      at += n;
    }
  };
  switch (mode_) {
    case Mode::InPlace:
      // The finished file is the stage: nothing is kept in memory.
      if (stage_ >= 0) ::close(stage_);
      stage_ = source;
      written_ = static_cast<std::size_t>(st.st_size);
      CopyOver();
      ::unlink(from.c_str());
      return;
    case Mode::Straight:
    case Mode::Descriptor: {
      const int err = copyInto(fd_);
      ::close(source);
      if (err != 0) Abandon(err);
      Commit();
      ::unlink(from.c_str());
      return;
    }
    case Mode::Replace:
      break;
  }
  // Our own temporary file is not needed: the finished file takes the old one's place.
  Close();
  fd_ = source;
  const SaveTarget t = ResolveSaveTarget(target_);
  if (t.kind == SaveTarget::Kind::Regular) TakeOver(fd_, t);
  if (SaveCalls.fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    const int err = errno;
    SaveCalls.close(fd_);
    fd_ = -1;
    done_ = true;
    Fail(err, target_);
  }
  const int fd = fd_;
  fd_ = -1;
  done_ = true;
  if (SaveCalls.close(fd) != 0) Fail(errno, target_);
  if (SaveCalls.rename(from.c_str(), target_.c_str()) != 0) Fail(errno, target_);
}

void CommitFileOver(const std::string& from, const std::string& path, OtherFiles others) {
  FileSink sink(path, others, true);
  sink.CommitFrom(from);
}

void WriteFileAtomically(const std::string& path, std::string_view bytes, OtherFiles others) {
  FileSink sink(path, others);
  sink.Write(bytes);
  sink.Commit();
}

OpenResult ReadFileProbe(const std::string& path, std::string& out, std::size_t maxBytes) {
  out.clear();
  if (path.empty() || HasNul(path)) return {false, IoCode::FileNotFound};
  struct stat st {};
  // Only a regular file is a file here; a FIFO, socket or device is not even opened.
  if (::stat(path.c_str(), &st) != 0) return {false, IoError::CodeFromErrno(errno, path), errno};
  if (!S_ISREG(st.st_mode)) return {false, IoCode::AccessDenied};
  // O_NONBLOCK: should a FIFO take the file's place meanwhile, the open does not hang.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {false, IoError::CodeFromErrno(errno, path), errno};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {false, IoCode::AccessDenied};
  }
  char buffer[65536];
  while (out.size() < maxBytes) {
    const std::size_t want = std::min(sizeof buffer, maxBytes - out.size());
    const ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      Fail(err, path);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) Fail(errno, path);
  return {true, IoCode::Ok};
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return pw->pw_dir;
  return "/";
}
