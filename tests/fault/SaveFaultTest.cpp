// Saves that fail: whatever fails, the file already on disk keeps every byte, no temporary file
// is left, and the error is the one the user is shown.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/TestSupport.h"
#include "fault/FaultSupport.h"
#include "figures/Scenes.h"

namespace {

SimState Sample() {
  SimState s;
  s.TaonCount = MaxTaons;
  BuildCluster(s, 5);
  s.DT = 0.001L;
  return s;
}

// The three files the program writes, each saved to a target path.
struct Writer {
  const char* name;
  std::function<void(const std::string& target)> save;
};

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"configuration",
       [](const std::string& target) {
         SimState s = Sample();
         SaveConfiguration(s, target);
       }},
      {"start file",
       [](const std::string& target) {
         SimState s;
         WriteStartFile(s, "/home/user/new.dao", target);
       }},
      {"comment",
       [](const std::string& target) {
         // The comment file of x.dao is x.txt.
         SaveComment(target.substr(0, target.size() - 4) + ".dao", {"new line", "another"});
       }},
  };
  return writers;
}

// The comment writer cuts four characters off its target and adds .dao, so its target must end in
// .txt: notes.txt becomes notes.dao, whose comment file is notes.txt again.
std::string TargetName(const Writer& w) {
  return std::string(w.name) == "comment" ? "notes.txt" : "target.dao";
}

// The message of the IoError the action throws, or "" when it throws none.
std::string FailureOf(const std::function<void()>& action) {
  // Only IoError is turned into text; an exception of another type passes through and fails the
  // test. As "" stands for success, the same helper also checks saves that should work.
  try {
    action();
  } catch (const IoError& e) {
    return e.what();
  }
  return "";
}

const std::string OldBytes = "old content that must survive\r\n";

// Saves with every writer, over an existing file and to a new name, and checks the outcome.
void ExpectEverySaveFails(const std::string& folder, const std::string& message) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const std::string target = folder + "/" + TargetName(w);
    const std::string fresh = folder + "/fresh-" + TargetName(w);
    // PutOldFiles must have filled the folder first, or there would be no old content to lose.
    ASSERT_EQ(ReadBytes(target), OldBytes);
    // Taken before either save, so the comparison at the end finds a leftover under any name, not
    // just the names used here.
    const auto before = FolderEntries(folder);
    EXPECT_EQ(FailureOf([&] { w.save(target); }), message);
    EXPECT_EQ(ReadBytes(target), OldBytes);
    EXPECT_EQ(FailureOf([&] { w.save(fresh); }), message);
    EXPECT_FALSE(FileExists(fresh));
    EXPECT_EQ(FolderEntries(folder), before);  // no temporary file left behind
  }
}

// Call this before the fault or the read-only remount is in place, since WriteBytes has to
// succeed.
void PutOldFiles(const std::string& folder) {
  for (const Writer& w : Writers()) WriteBytes(folder + "/" + TargetName(w), OldBytes);
}

struct SeamCase {
  const char* what;
  SaveFault::Call call;
  int err;
  long partial;
  const char* message;
};

// gtest finds this by argument lookup and prints the case's name for the parameter, not its raw
// bytes.
void PrintTo(const SeamCase& c, std::ostream* os) { *os << c.what; }

class SaveSeamFault : public ::testing::TestWithParam<SeamCase> {};

TEST_P(SaveSeamFault, OldFileKeptAndErrorReported) {
  const SeamCase& c = GetParam();
  TempDir dir;
  PutOldFiles(dir.path());
  {
    // The inner block ends the fault's life, so the saves after it run with the real calls.
    SaveFault fault(c.call, c.err, c.partial);
    ExpectEverySaveFails(dir.path(), c.message);
  }
  // With the fault gone the same saves work, so it was the fault that stopped them.
  for (const Writer& w : Writers()) {
    const std::string target = dir.File(TargetName(w));
    EXPECT_EQ(FailureOf([&] { w.save(target); }), "") << w.name;
    EXPECT_NE(ReadBytes(target), OldBytes) << w.name;
  }
}

// The cases pair a call and an errno with the message expected: EACCES and EROFS are both denied
// access, ENOSPC and EDQUOT both a full disk, and EIO keeps its number, 5. The last argument makes
// the test names from what, so each must be unique and contain only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Faults, SaveSeamFault,
    ::testing::Values(
        SeamCase{"FolderWithoutRights", SaveFault::Call::MakeTemp, EACCES, -1,
                 "File access denied"},
        SeamCase{"ReadOnlyFileSystem", SaveFault::Call::MakeTemp, EROFS, -1, "File access denied"},
        SeamCase{"NoInodeLeft", SaveFault::Call::MakeTemp, ENOSPC, -1, "Disk full"},
        SeamCase{"DiskFullAtOnce", SaveFault::Call::Write, ENOSPC, -1, "Disk full"},
        SeamCase{"DiskFullHalfWay", SaveFault::Call::Write, ENOSPC, 10, "Disk full"},
        SeamCase{"QuotaExceeded", SaveFault::Call::Write, EDQUOT, -1, "Disk full"},
        SeamCase{"WriteError", SaveFault::Call::Write, EIO, -1, "I/O error 5"},
        SeamCase{"FlushError", SaveFault::Call::Fsync, EIO, -1, "I/O error 5"},
        SeamCase{"DelayedErrorAtClose", SaveFault::Call::Close, ENOSPC, -1, "Disk full"},
        SeamCase{"RenameRefused", SaveFault::Call::Rename, EACCES, -1, "File access denied"},
        SeamCase{"RenameIoError", SaveFault::Call::Rename, EIO, -1, "I/O error 5"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SaveMountFault, ReadOnlyFolder) {
  TempDir dir;
  // Declared after dir so that it is destroyed first: the tmpfs is gone before TempDir cleans up
  // the folder underneath.
  TmpfsMount mount(dir.path(), "size=64k");
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount here; the seam tests cover this fault";
  PutOldFiles(dir.path());
  // The old files go in before this, as nothing can be written afterwards.
  ASSERT_TRUE(mount.RemountReadOnly());
  ExpectEverySaveFails(dir.path(), "File access denied");
}

TEST(SaveMountFault, FullDisk) {
  TempDir dir;
  TmpfsMount mount(dir.path(), "size=32k");
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount here; the seam tests cover this fault";
  PutOldFiles(dir.path());
  // The old files are already on the disk, so the filler takes only the space that is left. A
  // result above 0 shows that it could be created at all.
  ASSERT_GT(FillUp(dir.path()), 0);
  ExpectEverySaveFails(dir.path(), "Disk full");
  // Room again: the saves go through.
  ASSERT_EQ(::unlink(dir.File("filler").c_str()), 0);
  // Removing the filler has freed its space, and a complete file of 1648 bytes now replaces the
  // old content.
  SimState s = Sample();
  SaveConfiguration(s, dir.File("target.dao"));
  EXPECT_EQ(ReadBytes(dir.File("target.dao")).size(), 1648u);
}

TEST(SaveFault, MissingFolderAndFolderInTheWay) {
  TempDir dir;
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    EXPECT_EQ(FailureOf([&] { w.save(dir.File("no/such/" + TargetName(w))); }), "Path not found");
    // A folder where the file should go stays a folder, with what it holds.
    const std::string folder = dir.File(TargetName(w));
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    WriteBytes(folder + "/inside", OldBytes);
    EXPECT_EQ(FailureOf([&] { w.save(folder); }), "File access denied");
    EXPECT_EQ(ReadBytes(folder + "/inside"), OldBytes);
    // Needed within the loop: the configuration and the start file share the name target.dao, so
    // the second mkdir would fail if the first folder were still there.
    std::filesystem::remove_all(folder);
  }
}

TEST(SaveFault, FailedConfigurationSaveFilledTheRecordAndChangedNoState) {
  TempDir dir;
  SimState s = Sample();
  const SimState before = s;
  // No partial count is given, so the first write fails without putting a byte on disk.
  SaveFault fault(SaveFault::Call::Write, ENOSPC);
  EXPECT_EQ(FailureOf([&] { SaveConfiguration(s, dir.File("a.dao")); }), "Disk full");
  EXPECT_EQ(TableDifference(s, before), "");
  // Converts DT to its stored form and compares it with its place in the record. A match shows
  // that the record was filled although the write failed, while the comparison above shows the
  // tables unchanged.
  std::uint8_t dt[ExtendedBytes];
  StoreExtended(dt, s.DT);
  EXPECT_EQ(std::memcmp(&s.ConfigRecord[RecordOffset::DT], dt, ExtendedBytes), 0);
}

TEST(SaveFault, FailedStartFileWriteHasSetTheName) {
  TempDir dir;
  SimState s;
  SaveFault fault(SaveFault::Call::Rename, EACCES);
  EXPECT_EQ(FailureOf([&] { WriteStartFile(s, "/x/y.dao", dir.File("Start.-f-")); }),
            "File access denied");
  // The name in memory is the new one even though the rename failed, so after an error it can
  // differ from what the start file on disk says.
  EXPECT_EQ(s.StartName, "/x/y.dao");
}

}  // namespace
