// Small helpers shared by the tests: temporary folders, files as bytes, state comparison.
#pragma once

#include <string>

#include "core/Global.h"

// A fresh folder removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// Empty when both tables hold the same bits everywhere, else the first difference.
std::string TableDifference(const TaonTable& a, const TaonTable& b);

// The parallel step on `threads` threads from two present taons on, without back-off, and the
// shipped settings back.
void UseParallelStep(int threads);
void RestoreStepSettings();

// 64-bit FNV-1a of a byte string.
std::uint64_t Fnv1a(const std::string& bytes);
