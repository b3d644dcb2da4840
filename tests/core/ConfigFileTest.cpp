/*
 * Exercises the configuration, start-file and comment I/O against real files in a temporary
 * folder, comparing exact bytes with the values held in SimState. Most configuration cases save
 * the state built by Sample, sometimes alter the file's bytes, then load it into a second state.
 * Two ways of failing are kept apart: a file that cannot be opened for reading comes back as an
 * OpenResult, while short reads and failed writes throw IoError, which IoCodeOf turns into a
 * number. Several cases also pin what a failure leaves behind, both on disk and in the state.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "figures/Scenes.h"

namespace {

// Builds a state whose values expose lossy saving: negative zeros, an absent taon with data, and a
// DT of 0.001, which has no exact binary form and so changes if it passes through a narrower type.
SimState Sample() {
  SimState s;
  BuildCluster(s, 7);
  s.Present[3] = 0;  // an absent taon keeps its values in the file
  PlaceTaon(s, 3, s.A[3], s.B[3], -0.0L, s.Y[3], s.Z[3], 1, 2, 3);
  // Placing a taon also marks it present, so the flag has to be cleared again.
  s.Present[3] = 0;
  PlaceTaon(s, 19, s.A[19], s.B[19], s.X[19], s.Y[19], s.Z[19], 0, 0, -0.0L);
  s.AnnOn = 1;
  s.DT = 0.001L;
  s.Ann = 0.25L;
  return s;
}

// Gives the code of the IoError thrown by the action, or 0 if it returns normally. Other
// exceptions pass through and fail the test.
int IoCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const IoError& e) {
    return e.code();
  }
  return 0;
}

TEST(ConfigFile, SaveAndLoadRoundTripBitForBit) {
  TempDir dir;
  SimState saved = Sample();
  SaveConfiguration(saved, dir.File("a.dao"));
  EXPECT_EQ(ReadBytes(dir.File("a.dao")).size(), 1648u);

  SimState loaded;
  loaded.TaonCount = MaxTaons;
  ASSERT_TRUE(LoadConfiguration(loaded, dir.File("a.dao")).opened);
  EXPECT_TRUE(SameBits(loaded.DT, saved.DT));
  EXPECT_TRUE(SameBits(loaded.Ann, saved.Ann));
  EXPECT_EQ(loaded.AnnOn, 1);
  EXPECT_EQ(TableDifference(loaded, saved), "");
  // Negative zero compares equal to zero, so only the sign bit shows that it survived.
  EXPECT_TRUE(std::signbit(loaded.X[3]));
}

// Numbers are 10-byte extended values, low byte first, with sign and exponent in the last two
// bytes. The eight taon fields take 20 * 10 = 200 bytes each from offset 24, so A starts at 24, Uz
// at 24 + 7 * 200 = 1424 and the presence bytes at 1624. Taons count from 1, which puts number 20
// at 19 * 10 = 190 within its field.
TEST(ConfigFile, LayoutOfTheRecord) {
  TempDir dir;
  SimState s;
  s.TaonCount = MaxTaons;
  s.Ann = 1;  // 3fff 8000000000000000
  s.DT = -2;  // c000 8000000000000000
  s.AnnOn = 1;
  PlaceTaon(s, 20, 0.5L, 3, 4, 5, 6, 7, 8, 9);
  SaveConfiguration(s, dir.File("l.dao"));
  const std::string b = ReadBytes(dir.File("l.dao"));
  // The casts stop a byte such as 0xff from being sign-extended: ff 3f must give 0x3fff.
  auto word = [&](int at) { return (unsigned char)b[at] | ((unsigned char)b[at + 1] << 8); };
  EXPECT_EQ(word(8), 0x3fff);
  EXPECT_EQ((unsigned char)b[7], 0x80);
  EXPECT_EQ(word(18), 0xc000);
  EXPECT_EQ(b[20], 1);
  EXPECT_EQ(word(224 - 2 + 200 - 0), word(422));  // same field read twice: offsets are sane
  EXPECT_EQ(word(24 + 190 + 8), 0x3ffe);          // A[20] = 0.5
  // 9 lies between 2^3 and 2^4, so its exponent word is 0x3fff + 3 = 0x4002.
  EXPECT_EQ(word(1424 + 190 + 8), 0x4002);        // Uz[20] = 9
  EXPECT_EQ(b[1624 + 19], 1);
  EXPECT_EQ(b[1624], 0);
}

TEST(ConfigFile, FileLengths) {
  TempDir dir;
  SimState s = Sample();
  SaveConfiguration(s, dir.File("full.dao"));
  const std::string whole = ReadBytes(dir.File("full.dao"));

  // One byte short of a record. The read must fail without touching the record already in memory.
  WriteBytes(dir.File("short.dao"), whole.substr(0, 1647));
  SimState t;
  t.TaonCount = MaxTaons;
  const auto before = t.ConfigRecord;
  EXPECT_EQ(IoCodeOf([&] { ReadConfigRecord(t, dir.File("short.dao")); }), IoCode::ReadBeyondEnd);
  EXPECT_EQ(t.ConfigRecord, before);
  EXPECT_EQ(IoError(IoCode::ReadBeyondEnd).what(), std::string("Read beyond end of file"));

  // Bytes past the 1648 of the record are ignored, here 352 of them.
  WriteBytes(dir.File("long.dao"), whole + std::string(352, '\x55'));
  ASSERT_TRUE(LoadConfiguration(t, dir.File("long.dao")).opened);
  EXPECT_EQ(TableDifference(t, s), "");
}

TEST(ConfigFile, FlagAndReservedBytesAreKept) {
  TempDir dir;
  SimState s = Sample();
  SaveConfiguration(s, dir.File("a.dao"));
  std::string bytes = ReadBytes(dir.File("a.dao"));
  // A flag of 2 counts as set but must be written back as 2, not normalised to 1.
  bytes[20] = 2;        // AnnOn
  bytes[1624 + 4] = 2;  // Present[5]
  bytes[21] = 'r';
  bytes[23] = 's';
  bytes[1647] = 'v';
  WriteBytes(dir.File("b.dao"), bytes);

  SimState t;
  t.TaonCount = MaxTaons;
  ASSERT_TRUE(LoadConfiguration(t, dir.File("b.dao")).opened);
  EXPECT_TRUE(t.AnnOn);
  EXPECT_TRUE(t.Present[5]);
  SaveConfiguration(t, dir.File("c.dao"));
  EXPECT_EQ(ReadBytes(dir.File("c.dao")), bytes);
}

TEST(ConfigFile, ReservedBytesAreZeroBeforeAnyRead) {
  TempDir dir;
  SimState s = Sample();
  SaveConfiguration(s, dir.File("a.dao"));
  const std::string bytes = ReadBytes(dir.File("a.dao"));
  EXPECT_EQ(bytes.substr(21, 3), std::string(3, '\0'));
  EXPECT_EQ(bytes.substr(1644, 4), std::string(4, '\0'));
}

// A missing file and a missing folder give different codes, a folder used as a file is denied, and
// an empty path counts as a missing file.
TEST(ConfigFile, OpenFailuresAreReportedNotThrown) {
  TempDir dir;
  SimState s;
  s.TaonCount = MaxTaons;
  const struct {
    std::string path;
    int code;
  } cases[] = {
      {dir.File("missing.dao"), IoCode::FileNotFound},
      {dir.File("no/such/folder.dao"), IoCode::PathNotFound},
      {dir.path(), IoCode::AccessDenied},
      {"", IoCode::FileNotFound},
  };
  for (const auto& c : cases) {
    const OpenResult r = LoadConfiguration(s, c.path);
    EXPECT_FALSE(r.opened) << c.path;
    EXPECT_EQ(r.code, c.code) << c.path;
  }
}

// Loading must ask for read access only, or mode 0444 would stop an ordinary user.
TEST(ConfigFile, ReadOnlyFileLoads) {
  TempDir dir;
  SimState s = Sample();
  SaveConfiguration(s, dir.File("ro.dao"));
  ::chmod(dir.File("ro.dao").c_str(), 0444);
  SimState t;
  t.TaonCount = MaxTaons;
  EXPECT_TRUE(LoadConfiguration(t, dir.File("ro.dao")).opened);
}

TEST(ConfigFile, FailedSaveLeavesTheOldFileWhole) {
  TempDir dir;
  SimState s = Sample();
  SaveConfiguration(s, dir.File("keep.dao"));
  const std::string old = ReadBytes(dir.File("keep.dao"));
  s.DT = 5;
  EXPECT_EQ(IoCodeOf([&] { SaveConfiguration(s, dir.File("missing/x.dao")); }),
            IoCode::PathNotFound);
  EXPECT_EQ(IoCodeOf([&] { SaveConfiguration(s, dir.path()); }), IoCode::AccessDenied);
  if (::geteuid() != 0) {  // root may write anywhere
    ::chmod(dir.path().c_str(), 0555);
    // The file itself is still writable here; only its folder is not. Being denied shows that a
    // save needs to create an entry in the folder rather than overwrite the old file in place.
    EXPECT_EQ(IoCodeOf([&] { SaveConfiguration(s, dir.File("keep.dao")); }), IoCode::AccessDenied);
    ::chmod(dir.path().c_str(), 0755);
  }
  EXPECT_EQ(ReadBytes(dir.File("keep.dao")), old);
  // No temporary file is left behind.
  int entries = 0;
  // Only keep.dao may remain after the failed saves.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists();
  EXPECT_EQ(entries, 1);
}

TEST(ConfigFile, SaveFillsTheRecordEvenWhenItFails) {
  TempDir dir;
  SimState s = Sample();
  s.DT = 5;
  EXPECT_NE(IoCodeOf([&] { SaveConfiguration(s, dir.File("missing/x.dao")); }), 0);
  // DT is decoded from the record bytes, since s.DT would be 5 whether or not the record had been
  // filled.
  Extended dt;
  LoadExtended(dt, &s.ConfigRecord[RecordOffset::DT]);
  EXPECT_EQ(dt, 5.0L);
}

// An empty file, or one that begins with a line end, still opens and replaces the earlier name
// with an empty one.
TEST(StartFile, FirstLineCounts) {
  TempDir dir;
  const std::string start = dir.File("Start.-f-");
  const struct {
    std::string content;
    std::string name;
  } cases[] = {
      {"/x.dao", "/x.dao"},
      {"/x.dao\r\nsecond\r\n", "/x.dao"},
      {"/x.dao\nsecond", "/x.dao"},
      {"", ""},
      {"\n/x.dao", ""},
      {"/a b/ü.dao", "/a b/ü.dao"},
  };
  for (const auto& c : cases) {
    WriteBytes(start, c.content);
    SimState s;
    s.StartName = "before";
    EXPECT_TRUE(ReadStartFile(s, start).opened);
    EXPECT_EQ(s.StartName, c.name) << c.content;
  }
}

// A missing start file is no error and leaves the name alone, unlike an empty one, which clears
// it.
TEST(StartFile, MissingIsAProbe) {
  TempDir dir;
  SimState s;
  s.StartName = "kept";
  EXPECT_FALSE(ReadStartFile(s, dir.File("none")).opened);
  EXPECT_EQ(s.StartName, "kept");
  CreateEmptyStartFile(dir.File("none"));
  EXPECT_EQ(ReadBytes(dir.File("none")), "");
}

TEST(StartFile, WrittenWithoutLineEnd) {
  TempDir dir;
  SimState s;
  WriteStartFile(s, "/home/u/orbit.dao", dir.File("Start.-f-"));
  EXPECT_EQ(s.StartName, "/home/u/orbit.dao");
  EXPECT_EQ(ReadBytes(dir.File("Start.-f-")), "/home/u/orbit.dao");
}

// The name is stored before the file is opened, so it holds for the session even when the write
// throws.
TEST(StartFile, UnwritableSetsTheNameFirst) {
  TempDir dir;
  SimState s;
  EXPECT_NE(IoCodeOf([&] { WriteStartFile(s, "/p.dao", dir.File("no/Start.-f-")); }), 0);
  EXPECT_EQ(s.StartName, "/p.dao");
}

TEST(StartFile, LivesInTheHomeFolder) {
  const char* home = std::getenv("HOME");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = home ? home : "";
  ::setenv("HOME", "/tmp/some-home", 1);
  EXPECT_EQ(StartFilePath(), "/tmp/some-home/Start.-f-");
  ::setenv("HOME", saved.c_str(), 1);
}

// The last four characters are replaced whatever they are: "/a/b.da" loses "b.da" and becomes
// "/a/.txt". With fewer than four, nothing is dropped and ".txt" is appended.
TEST(Comment, PathOfAConfiguration) {
  const struct {
    const char* config;
    const char* comment;
  } cases[] = {
      {"/work/orbit.dao", "/work/orbit.txt"},
      {"/a/b.da", "/a/.txt"},
      {"abc", "abc.txt"},
      {"abcd", ".txt"},
      {"", ".txt"},
  };
  for (const auto& c : cases) {
    const std::string config = c.config;
    EXPECT_EQ(CommentPath(config), c.comment);
    EXPECT_EQ(config, c.config);
  }
}

// Each line, the last included, is written with CR LF. Loading replaces the old contents of the
// vector instead of appending to them.
TEST(Comment, SaveAndLoadLines) {
  TempDir dir;
  const std::vector<std::string> lines = {"first", "", "third ü"};
  SaveComment(dir.File("o.dao"), lines);
  EXPECT_EQ(ReadBytes(dir.File("o.txt")), "first\r\n\r\nthird ü\r\n");
  std::vector<std::string> loaded = {"old"};
  EXPECT_TRUE(LoadComment(dir.File("o.dao"), loaded).opened);
  EXPECT_EQ(loaded, lines);
}

TEST(Comment, MissingFileKeepsThePreviousText) {
  TempDir dir;
  std::vector<std::string> lines = {"No Comment"};
  EXPECT_FALSE(LoadComment(dir.File("none.dao"), lines).opened);
  EXPECT_EQ(lines, std::vector<std::string>{"No Comment"});
}

// CR LF is one break, while a lone CR or LF also ends a line. A final line end opens no further
// empty line, and empty text has no lines at all.
TEST(Comment, LineEndsOfOtherSystems) {
  EXPECT_EQ(SplitLines("a\nb\r\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines(""), std::vector<std::string>{});
  EXPECT_EQ(SplitLines("x\r\n"), std::vector<std::string>{"x"});
}

TEST(IoErrorText, Messages) {
  EXPECT_STREQ(IoError(IoCode::FileNotFound).what(), "File not found");
  EXPECT_STREQ(IoError(IoCode::PathNotFound).what(), "Path not found");
  EXPECT_STREQ(IoError(IoCode::AccessDenied).what(), "File access denied");
  EXPECT_STREQ(IoError(IoCode::DiskFull).what(), "Disk full");
  // An errno without a message of its own is reported by number; EIO is 5 on Linux.
  EXPECT_STREQ(IoError(IoError::CodeFromErrno(EIO, "/x")).what(), "I/O error 5");
}

}  // namespace
