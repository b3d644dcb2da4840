#include "core/SafeFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/Errors.h"

namespace {

[[noreturn]] void Fail(int err, const std::string& path) {
  throw IoError(IoError::CodeFromErrno(err, path));
}

bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// The file a save really replaces: a symbolic link is followed so the link stays a link.
std::string SaveTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  }
  return path;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

SaveSystemCalls SaveCalls = {::mkstemp, ::write, ::fsync, ::close, ::rename};

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  if (path.empty() || HasNul(path)) throw IoError(IoCode::FileNotFound);
  const std::string target = SaveTarget(path);

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw IoError(IoCode::AccessDenied);

  const auto slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = folder + "." + base + ".XXXXXX";
  const int fd = SaveCalls.mkstemp(temp.data());
  if (fd < 0) Fail(errno, target);

  auto abandon = [&](int err) {
    SaveCalls.close(fd);
    ::unlink(temp.c_str());
    Fail(err, target);
  };
  const mode_t mode = exists ? (existing.st_mode & 07777) : NewFileMode();
  if (::fchmod(fd, mode) != 0 && errno != EPERM) abandon(errno);

  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = SaveCalls.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    if (n == 0) abandon(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  if (SaveCalls.fsync(fd) != 0 && errno != EINVAL && errno != EROFS) abandon(errno);
  if (SaveCalls.close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Fail(err, target);
  }
  if (SaveCalls.rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Fail(err, target);
  }
}

OpenResult ReadFileProbe(const std::string& path, std::string& out, std::size_t maxBytes) {
  out.clear();
  if (path.empty() || HasNul(path)) return {false, IoCode::FileNotFound};
  // Without O_NONBLOCK a FIFO would block the open until someone writes to it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {false, IoError::CodeFromErrno(errno, path)};
  struct stat st {};
  // Only a regular file is a file here: a folder, FIFO, socket or device is refused.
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

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return pw->pw_dir;
  return "/";
}
