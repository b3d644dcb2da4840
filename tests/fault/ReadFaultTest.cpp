// Reads of files that are gone or are no files: each is reported (or, for a probe, taken as
// absent) at once, and what was already loaded stays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/TestSupport.h"
#include "figures/Scenes.h"

namespace {

SimState Loaded() {
  SimState s;
  s.TaonCount = MaxTaons;
  BuildCluster(s, 9);
  FillConfigRecord(s);
  return s;
}

// A file the open dialog chose and that went away before it was read.
TEST(ReadFault, ConfigurationRemovedAfterTheDialog) {
  TempDir dir;
  const std::string chosen = dir.File("chosen.dao");
  SimState other = Loaded();
  other.DT = 0.5L;
  SaveConfiguration(other, chosen);
  ASSERT_EQ(::unlink(chosen.c_str()), 0);

  SimState s = Loaded();
  const SimState before = s;
  const OpenResult read = ReadConfigRecord(s, chosen);
  EXPECT_FALSE(read.opened);
  EXPECT_EQ(read.code, IoCode::FileNotFound);
  EXPECT_STREQ(IoError(read.code).what(), "File not found");
  EXPECT_EQ(s.ConfigRecord, before.ConfigRecord);
  EXPECT_FALSE(LoadConfiguration(s, chosen).opened);
  EXPECT_EQ(TableDifference(s, before), "");
  EXPECT_TRUE(SameBits(s.DT, before.DT));
}

TEST(ReadFault, FolderRemovedAfterTheDialog) {
  TempDir dir;
  const std::string folder = dir.File("gone");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::rmdir(folder.c_str()), 0);
  SimState s = Loaded();
  const OpenResult read = ReadConfigRecord(s, folder + "/chosen.dao");
  EXPECT_FALSE(read.opened);
  EXPECT_STREQ(IoError(read.code).what(), "Path not found");
}

// Things that are not files, where a configuration, the start file or a comment should be.
class NotAFile : public ::testing::TestWithParam<const char*> {
 protected:
  void Make(const std::string& path) {
    const std::string kind = GetParam();
    if (kind == "folder") {
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
      WriteBytes(path + "/inside", "kept");
    } else {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);  // nobody writes to it: a read would wait
    }
  }
};

TEST_P(NotAFile, IsRefusedWithoutWaiting) {
  TempDir dir;
  SimState s = Loaded();
  const SimState before = s;

  Make(dir.File("x.dao"));
  const OpenResult config = ReadConfigRecord(s, dir.File("x.dao"));
  EXPECT_FALSE(config.opened);
  EXPECT_STREQ(IoError(config.code).what(), "File access denied");
  EXPECT_EQ(s.ConfigRecord, before.ConfigRecord);

  s.StartName = "/kept/name.dao";
  Make(dir.File("Start.-f-"));
  EXPECT_FALSE(ReadStartFile(s, dir.File("Start.-f-")).opened);
  EXPECT_EQ(s.StartName, "/kept/name.dao");

  Make(dir.File("y.txt"));
  std::vector<std::string> lines{"No Comment"};
  EXPECT_FALSE(LoadComment(dir.File("y.dao"), lines).opened);
  EXPECT_EQ(lines, std::vector<std::string>{"No Comment"});

  if (std::string(GetParam()) == "folder") {
    EXPECT_EQ(ReadBytes(dir.File("x.dao/inside")), "kept");
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFile, ::testing::Values("folder", "fifo"));

}  // namespace
