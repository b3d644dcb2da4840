/*
 * Finds shipped data folders and files by paths built from the executable's folder. ExecutableDir
 * gives the starting folder, DataFolderCandidates turns it into an ordered list, and the two Find
 * functions return the first entry that exists with the right type. An empty starting folder gives
 * no candidates, and so an empty result.
 */
#include "core/DataPaths.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

// A NUL is refused because c_str() would end the path there, and another name would be tested.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool Is(const std::string& path, mode_t type) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

}  // namespace

std::string ExecutableDir() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  // readlink writes no ending NUL, so n alone gives the length.
  const std::string exe(buffer, static_cast<std::size_t>(n));
  const auto slash = exe.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : exe.substr(0, slash);
}

std::vector<std::string> DataFolderCandidates(const std::string& exeDir, const std::string& kind) {
  if (exeDir.empty() || !IsPlainName(kind)) return {};
  // exeDir comes resolved from the system, so a lexical ".." is the real parent folder.
  const std::filesystem::path base(exeDir);
  auto clean = [](const std::filesystem::path& p) {
    std::string s = p.lexically_normal().string();
    if (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  };
  // For /usr/bin and help these are /usr/bin/help and /usr/share/taons/help.
  return {clean(base / kind), clean(base / ".." / "share" / "taons" / kind)};
}

std::string FindDataFolder(const std::string& exeDir, const std::string& kind) {
  for (const std::string& folder : DataFolderCandidates(exeDir, kind))
    if (Is(folder, S_IFDIR)) return folder;
  return {};
}

std::string FindDataFile(const std::string& exeDir, const std::string& kind,
                         const std::string& name) {
  if (!IsPlainName(name)) return {};
  for (const std::string& folder : DataFolderCandidates(exeDir, kind)) {
    const std::string path = folder + "/" + name;
    if (Is(path, S_IFREG)) return path;
  }
  return {};
}
