// Finding shipped data relative to the program: the build tree, the installed layout, nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../core/TestSupport.h"
#include "core/DataPaths.h"

namespace {

// Creates the folder and its missing parents. The search for a slash starts at index 1 to skip the
// root of an absolute path, so "/a/b" makes "/a", then "/a/b". The result of mkdir is ignored
// because parents often exist already; a real failure only shows up in later expectations.
void MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0755);
    // Tested after mkdir, since at npos substr yields the whole path and the last folder must
    // still be made.
    if (slash == std::string::npos) return;
  }
}

TEST(DataPaths, BuildTreeFirstThenInstalledLayout) {
  TempDir dir;
  // An installed prefix: <prefix>/bin/<program>, <prefix>/share/taons/examples/.
  MakeFolders(dir.File("usr/bin"));
  MakeFolders(dir.File("usr/share/taons/examples"));
  WriteBytes(dir.File("usr/share/taons/examples/square.dao"), "installed");
  const std::string bin = dir.File("usr/bin");
  EXPECT_EQ(FindDataFile(bin, "examples", "square.dao"),
            dir.File("usr/share/taons/examples/square.dao"));
  EXPECT_EQ(FindDataFolder(bin, "examples"), dir.File("usr/share/taons/examples"));
  // A trailing slash must neither double up in the result nor change which folder counts as the
  // parent of bin.
  EXPECT_EQ(FindDataFile(bin + "/", "examples", "square.dao"),
            dir.File("usr/share/taons/examples/square.dao"));

  // A build tree: the data beside the program wins.
  MakeFolders(dir.File("usr/bin/examples"));
  WriteBytes(dir.File("usr/bin/examples/square.dao"), "build");
  EXPECT_EQ(FindDataFile(bin, "examples", "square.dao"), dir.File("usr/bin/examples/square.dao"));
  EXPECT_EQ(FindDataFolder(bin, "examples"), dir.File("usr/bin/examples"));
  // A file only in the second place is still found there.
  WriteBytes(dir.File("usr/share/taons/examples/only.dao"), "x");
  EXPECT_EQ(FindDataFile(bin, "examples", "only.dao"),
            dir.File("usr/share/taons/examples/only.dao"));

  // No help folder exists here: candidates are listed in search order without checking the disk.
  EXPECT_EQ(DataFolderCandidates(bin, "help"),
            (std::vector<std::string>{dir.File("usr/bin/help"), dir.File("usr/share/taons/help")}));
}

TEST(DataPaths, MissingFilesAndFoldersAreEmpty) {
  TempDir dir;
  MakeFolders(dir.File("bin/examples/sub.dao"));  // a folder is not a data file
  EXPECT_EQ(FindDataFile(dir.File("bin"), "examples", "sub.dao"), "");
  EXPECT_EQ(FindDataFile(dir.File("bin"), "examples", "none.dao"), "");
  EXPECT_EQ(FindDataFolder(dir.File("bin"), "help"), "");
  // An empty program folder yields no candidates, so the lookup cannot fall back to "/examples" or
  // a relative path.
  EXPECT_EQ(FindDataFile("", "examples", "square.dao"), "");
  EXPECT_TRUE(DataFolderCandidates("", "examples").empty());
}

TEST(DataPaths, NamesThatCouldLeaveTheDataFoldersAreRefused) {
  TempDir dir;
  MakeFolders(dir.File("bin/examples"));
  MakeFolders(dir.File("share/taons/examples"));
  // Seen from bin/examples, "../secret" reaches this real file, so an empty result proves the name
  // was refused, not just missing.
  WriteBytes(dir.File("bin/secret"), "x");
  WriteBytes(dir.File("bin/examples/ok.dao"), "x");
  const std::string bin = dir.File("bin");
  for (const char* name : {"../secret", "/etc/passwd", "..", ".", "", "sub/ok.dao"})
    EXPECT_EQ(FindDataFile(bin, "examples", name), "") << name;
  // Joined to bin, each of these resolves to an existing folder, so only a check of the name
  // itself can give the empty result.
  for (const char* kind : {"..", "../bin", "", "examples/"})
    EXPECT_EQ(FindDataFolder(bin, kind), "") << kind;
  EXPECT_EQ(FindDataFile(bin, "examples", "ok.dao"), dir.File("bin/examples/ok.dao"));
}

TEST(DataPaths, TheCurrentFolderIsNeverSearched) {
  TempDir dir;
  MakeFolders(dir.File("work/examples"));
  WriteBytes(dir.File("work/examples/square.dao"), "x");
  MakeFolders(dir.File("bin"));
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(dir.File("work").c_str()), 0);
  // Both lookups run inside work, but their results are checked after the return, because the
  // working folder is shared by the whole process and a failed check must not leave it changed.
  const std::string found = FindDataFile(dir.File("bin"), "examples", "square.dao");
  const std::string relative = FindDataFile(".", "examples", "square.dao");
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_EQ(found, "");
  // Only a caller that names the current folder as the program's folder gets it.
  EXPECT_EQ(relative, "examples/square.dao");
}

TEST(DataPaths, ExecutableDirIsTheFolderOfThisProgram) {
  const std::string exeDir = ExecutableDir();
  // Must stop the test here, as front() on an empty string is undefined.
  ASSERT_FALSE(exeDir.empty());
  EXPECT_EQ(exeDir.front(), '/');
  // Ties the test to the binary's name: renaming the examples_tests target breaks it.
  EXPECT_TRUE(FileExists(exeDir + "/examples_tests"));
}

}  // namespace
