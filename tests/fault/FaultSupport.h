// Faults on demand: real mounts (read-only, full) in a mount namespace of the test's own, and
// failing system calls in a save through the save's seam.
#pragma once

#include <cerrno>
#include <string>
#include <vector>

#include "core/SafeFile.h"

// Whether this process may mount: it then has a mount namespace of its own, so what a test
// mounts vanishes with the process even when it crashes. Asked once.
bool CanMount();

// A tmpfs mounted over an existing folder for the object's life.
class TmpfsMount {
 public:
  TmpfsMount(const std::string& folder, const std::string& options);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool mounted() const { return mounted_; }
  // Makes the file system read-only (as a folder without write access behaves for saves).
  bool RemountReadOnly();

 private:
  std::string folder_;
  bool mounted_ = false;
};

// Fills the file system that holds folder until a write fails; returns the bytes written.
long long FillUp(const std::string& folder);

// A fault in one system call of every save while the object lives; the others stay real.
// Call numbers count from 1 within each save.
class SaveFault {
 public:
  enum class Call { MakeTemp, Fallocate, Write, Fsync, Close, Rename };
  // The call fails with err (a write after writing `partial` bytes of its data, when set).
  SaveFault(Call call, int err, long partial = -1);
  ~SaveFault();
  SaveFault(const SaveFault&) = delete;
  SaveFault& operator=(const SaveFault&) = delete;

 private:
  SaveSystemCalls saved_;
};

// Names in a folder (not . and ..), sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
