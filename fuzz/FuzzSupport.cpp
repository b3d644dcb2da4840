#include "FuzzSupport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string MakeFolder() {
  // In memory where there is such a folder: every save ends with fsync, slow on a disk.
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  std::string pattern = (base / "taons-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

}  // namespace

const std::string& FuzzFolder() {
  // Never destroyed, so the exit handler that removes the folder can still read its name.
  static const std::string* const folder = [] {
    auto* f = new std::string(MakeFolder());
    ::setenv("HOME", f->c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(FuzzFolder(), ec);
    });
    return f;
  }();
  return *folder;
}

void EnterFuzzFolder() {
  if (::chdir(FuzzFolder().c_str()) != 0) std::abort();
}

void WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
