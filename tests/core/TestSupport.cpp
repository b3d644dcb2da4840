/*
 * Gives the tests a temporary folder that removes itself, whole-file reading and writing, a
 * bitwise comparison of taon tables, a hash for golden files, and the switching of the step's
 * thread settings. Those settings outlast a test, so UseParallelStep has to be followed by
 * RestoreStepSettings.
 */
#include "TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/ParallelStep.h"

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "taons-test-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer itself, so pattern holds the real folder name
  // afterwards. If it fails, the exception leaves no object, and the destructor does not run.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Give back rights a test may have taken away, so the folder can go.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  // The iterator yields the folder's contents but not the folder itself.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// lstat does not follow links, so a link whose target is gone still counts as existing.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Returns the first difference found, or an empty string. SameBits is used because == would call a
// NaN different from itself and 0 equal to -0. Slot 0 is not compared, nor are settings such as
// DT.
std::string TableDifference(const TaonTable& a, const TaonTable& b) {
  const struct {
    const char* name;
    const TaonValues TaonTable::*field;
  } fields[] = {{"A", &TaonTable::A},           {"B", &TaonTable::B},
                {"X", &TaonTable::X},           {"Y", &TaonTable::Y},
                {"Z", &TaonTable::Z},           {"Ux", &TaonTable::Ux},
                {"Uy", &TaonTable::Uy},         {"Uz", &TaonTable::Uz},
                {"XNext", &TaonTable::XNext},   {"YNext", &TaonTable::YNext},
                {"ZNext", &TaonTable::ZNext},   {"UxNext", &TaonTable::UxNext},
                {"UyNext", &TaonTable::UyNext}, {"UzNext", &TaonTable::UzNext},
                {"XShown", &TaonTable::XShown}, {"YShown", &TaonTable::YShown},
                {"ZShown", &TaonTable::ZShown}};
  for (const auto& f : fields)
    for (int i = 1; i <= MaxTaons; ++i)
      if (!SameBits((a.*f.field)[i], (b.*f.field)[i])) {
        char text[128];
        // Hexadecimal output is exact, so even a difference in the last bit can be seen.
        std::snprintf(text, sizeof text, "%s[%d]: %La vs %La", f.name, i, (a.*f.field)[i],
                      (b.*f.field)[i]);
        return text;
      }
  for (int i = 1; i <= MaxTaons; ++i)
    if (a.Present[i] != b.Present[i]) return "Present[" + std::to_string(i) + "]";
  return {};
}

std::uint64_t Fnv1a(const std::string& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  // Bytes must be unsigned here, or those from 0x80 up could be sign-extended and spoil the upper
  // bits of h.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

void UseParallelStep(int threads) {
  SetStepThreads(threads);
  SetParallelMinTaons(2);
  SetStepBackOff(false);
}

// The spin time is not reset here; a test that changes it has to put it back.
void RestoreStepSettings() {
  SetStepThreads(DefaultStepThreads());
  SetParallelMinTaons(DefaultParallelMinTaons);
  SetStepBackOff(true);
}
