#include "core/SafeFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "core/Errors.h"

namespace {

[[noreturn]] void Fail(int err, const std::string& path) {
  throw IoError(IoError::CodeFromErrno(err, path));
}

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

// The umask as the process had it when it started, read while one thread runs.
const mode_t StartUmask = [] {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}();

// The umask without setting it (umask() can only be read by changing it, which would race with
// a save on another thread): the kernel shows it in /proc; else the one at start-up.
mode_t CurrentUmask() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return StartUmask;
  char text[4096];
  ssize_t n;
  do n = ::read(fd, text, sizeof text - 1);
  while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return StartUmask;
  text[n] = '\0';
  const char* line = std::strstr(text, "\nUmask:");
  if (line == nullptr) return StartUmask;
  char* end = nullptr;
  const unsigned long mask = std::strtoul(line + 7, &end, 8);
  return end == line + 7 ? StartUmask : static_cast<mode_t>(mask & 0777);
}

mode_t NewFileMode() { return 0666 & ~CurrentUmask(); }

// Six random letters and digits: temporary names stay short whatever the target's name.
std::string RandomSuffix() {
  // One generator per thread: saves on several threads at once draw without a race.
  thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<unsigned>(::getpid()) ^
                                      std::hash<std::thread::id>{}(std::this_thread::get_id())};
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s;
  for (int k = 0; k < 6; ++k) s += letters[random() % (sizeof letters - 1)];
  return s;
}

constexpr const char* TempPrefix = ".taons-";
constexpr std::size_t SinkBuffer = 1 << 16;

// A new file gets the old one's owner, group and mode where the writer may set them.
void TakeOver(int fd, const SaveTarget& target) {
  if (target.kind != SaveTarget::Kind::Regular) {
    ::fchmod(fd, NewFileMode());
    return;
  }
  // Only root may give a file away; another writer keeps the group where it is one of its own.
  // Where neither is allowed the new file is the writer's, as any program's new file is.
  const bool owned = ::fchown(fd, target.st.st_uid, target.st.st_gid) == 0 ||
                     ::fchown(fd, static_cast<uid_t>(-1), target.st.st_gid) == 0;
  static_cast<void>(owned);
  ::fchmod(fd, target.st.st_mode & 07777);  // after chown, which clears set-id bits
}

}  // namespace

SaveSystemCalls SaveCalls = {::mkstemp, ::write, ::fsync, ::close, ::rename};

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
    const bool ownerKept = ::geteuid() == 0 || t.st.st_uid == ::geteuid();
    if (t.st.st_nlink > 1 || !MayCreateIn(folder) || !ownerKept) {
      mode_ = Mode::InPlace;
      fd_ = ::open(t.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
      if (fd_ < 0) Fail(errno, t.path);
      struct stat now {};
      if (::fstat(fd_, &now) != 0 || now.st_dev != t.st.st_dev || now.st_ino != t.st.st_ino) {
        ::close(fd_);
        fd_ = -1;
        throw IoError(IoCode::AccessDenied);  // replaced under our feet
      }
      return;
    }
  }
  if (streamed && ::access("/proc/self/fd", X_OK) == 0) {
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      mode_ = Mode::Unnamed;
      TakeOver(fd_, t);
      return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(errno, t.path);
  }
  mode_ = Mode::Replace;
  temp_ = folder + TempPrefix + "XXXXXX";
  fd_ = SaveCalls.mkstemp(temp_.data());
  if (fd_ < 0) {
    temp_.clear();
    Fail(errno, t.path);
  }
  TakeOver(fd_, t);
}

FileSink::FileSink(int fd, std::string name)
    : mode_(Mode::Descriptor), fd_(fd), target_(std::move(name)) {}

FileSink::~FileSink() {
  if (done_) return;
  if (fd_ >= 0 && mode_ != Mode::Descriptor) SaveCalls.close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void FileSink::Abandon(int err) {
  if (fd_ >= 0 && mode_ != Mode::Descriptor) SaveCalls.close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  done_ = true;
  Fail(err, target_);
}

void FileSink::WriteOut(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = SaveCalls.write(fd_, data + done, size - done);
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
  WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void FileSink::Reserve(std::size_t size) {
  // Blocks only, the size stays: a file system without the call just goes on.
  if (size > 0 && ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
    Abandon(errno);
}

void FileSink::Write(std::string_view bytes) {
  if (done_) throw IoError(IoCode::AccessDenied);
  if (mode_ == Mode::InPlace && written_ == 0 && buffer_.empty() && bytes.size() >= SinkBuffer) {
    // Room for a large whole write first, so a full disk stops it before the file is touched.
    Reserve(bytes.size());
  }
  buffer_.append(bytes);
  if (buffer_.size() >= SinkBuffer) Flush();
}

void FileSink::Commit() {
  if (done_) throw IoError(IoCode::AccessDenied);
  if (mode_ == Mode::InPlace && written_ == 0) {
    Reserve(buffer_.size());
  }
  Flush();
  switch (mode_) {
    case Mode::Descriptor:
      done_ = true;
      return;
    case Mode::Straight:
      break;
    case Mode::InPlace:
      if (::ftruncate(fd_, static_cast<off_t>(written_)) != 0) Abandon(errno);
      [[fallthrough]];
    case Mode::Replace:
    case Mode::Unnamed:
      if (SaveCalls.fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) Abandon(errno);
      break;
  }
  if (mode_ == Mode::Unnamed) {
    // The content gets a name only now, and at once takes the target's.
    const std::string folder = FolderOf(target_);
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int tries = 0;; ++tries) {
      temp_ = folder + TempPrefix + RandomSuffix();
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      const int err = errno;
      temp_.clear();
      if (err != EEXIST || tries > 100) Abandon(err);
    }
  }
  if (mode_ == Mode::Unnamed) {
    // Renamed at once, so the name lives for microseconds; the descriptor closes after.
    const int err = SaveCalls.rename(temp_.c_str(), target_.c_str()) != 0 ? errno : 0;
    if (err != 0) ::unlink(temp_.c_str());
    SaveCalls.close(fd_);
    fd_ = -1;
    done_ = true;
    if (err != 0) Fail(err, target_);
    return;
  }
  const int fd = fd_;
  fd_ = -1;
  done_ = true;
  if (SaveCalls.close(fd) != 0) {
    const int err = errno;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    Fail(err, target_);
  }
  if (temp_.empty()) return;
  if (SaveCalls.rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    Fail(err, target_);
  }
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
  if (::stat(path.c_str(), &st) != 0) return {false, IoError::CodeFromErrno(errno, path)};
  if (!S_ISREG(st.st_mode)) return {false, IoCode::AccessDenied};
  // O_NONBLOCK: should a FIFO take the file's place meanwhile, the open does not hang.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {false, IoError::CodeFromErrno(errno, path)};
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
