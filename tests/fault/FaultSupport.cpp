/*
 * Gives the fault tests two ways to make a save fail. TmpfsMount puts a small real file system
 * over a folder, which can then be filled with FillUp or made read-only; this needs the right to
 * mount, which CanMount finds out once. SaveFault works without that right: it swaps the SaveCalls
 * table for the Failing functions below, which read the chosen fault from shared variables and
 * pass the other calls on to the real ones. Its destructor puts the old table back.
 */
#include "FaultSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The table holds plain functions that carry no data of their own, so the fault is kept here and
// one fault at a time is in force for the whole process.
SaveFault::Call faultCall;
int faultErrno = 0;
long faultPartial = -1;

int FailingMakeTemp(const std::string& folder, const std::string& stem, mode_t mode,
                    std::string& name) {
  if (faultCall != SaveFault::Call::MakeTemp) return MakeTemporary(folder, stem, mode, name);
  errno = faultErrno;
  return -1;
}

int FailingFallocate(int fd, int mode, off_t offset, off_t length) {
  if (faultCall != SaveFault::Call::Fallocate) return ::fallocate(fd, mode, offset, length);
  errno = faultErrno;
  return -1;
}

ssize_t FailingWrite(int fd, const void* data, std::size_t size) {
  if (faultCall != SaveFault::Call::Write) return ::write(fd, data, size);
  // With a partial of 10, a write of 1648 bytes returns 10 and the next one fails. The count is
  // used up by then, so later saves under the same SaveFault fail at their first write.
  if (faultPartial > 0) {
    // The first part goes to disk; the rest finds the disk full.
    const std::size_t part = std::min(size, static_cast<std::size_t>(faultPartial));
    faultPartial = 0;
    return ::write(fd, data, part);
  }
  errno = faultErrno;
  return -1;
}

int FailingFsync(int fd) {
  if (faultCall != SaveFault::Call::Fsync) return ::fsync(fd);
  errno = faultErrno;
  return -1;
}

int FailingClose(int fd) {
  ::close(fd);  // the descriptor goes in any case, as after a delayed write error
  if (faultCall != SaveFault::Call::Close) return 0;
  errno = faultErrno;
  return -1;
}

int FailingRename(const char* from, const char* to) {
  if (faultCall != SaveFault::Call::Rename) return ::rename(from, to);
  errno = faultErrno;
  return -1;
}

}  // namespace

bool CanMount() {
  static const bool can = [] {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // Nothing mounted here propagates back to the system's namespace.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  return can;
}

namespace {
// Asked before main: a new mount namespace needs a process that has no other threads yet.
[[maybe_unused]] const bool askedEarly = CanMount();
}  // namespace

TmpfsMount::TmpfsMount(const std::string& folder, const std::string& options) : folder_(folder) {
  // The mount is tried only when CanMount succeeded, so nothing is mounted in the system's own
  // namespace.
  mounted_ = CanMount() && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TmpfsMount::~TmpfsMount() {
  // MNT_DETACH takes the mount out of the folder tree at once, even if a file on it is still open.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool TmpfsMount::RemountReadOnly() {
  return mounted_ &&
         ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

long long FillUp(const std::string& folder) {
  const std::string path = folder + "/filler";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  static const char block[512] = {};
  long long total = 0;
  for (;;) {
    const ssize_t n = ::write(fd, block, sizeof block);
    // A short write is counted and the loop tries again; it ends when nothing more can be written.
    // A filler that cannot be created gives 0, which callers take as failure.
    if (n <= 0) break;
    total += n;
  }
  ::close(fd);
  return total;
}

// The old table is copied into saved_ before the body replaces it, which is what lets the
// destructor restore it.
SaveFault::SaveFault(Call call, int err, long partial) : saved_(SaveCalls) {
  faultCall = call;
  faultErrno = err;
  faultPartial = partial;
  SaveCalls = {FailingMakeTemp, FailingFallocate, FailingWrite,
               FailingFsync,    FailingClose,     FailingRename};
}

SaveFault::~SaveFault() { SaveCalls = saved_; }

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  // readdir promises no order, so sorting is what makes listings from before and after a save
  // comparable.
  std::sort(names.begin(), names.end());
  return names;
}
