// Comment files in the encodings users have them in, their names, limits and the start file's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/TextEncoding.h"

namespace {

// Sets LANG for one scope (LC_ALL and LC_CTYPE cleared, so LANG decides).
class Language {
 public:
  explicit Language(const char* lang) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* v = std::getenv(name);
      saved_.push_back({name, v != nullptr, v != nullptr ? v : ""});
      ::unsetenv(name);
    }
    ::setenv("LANG", lang, 1);
  }
  ~Language() {
    for (const auto& s : saved_) {
      if (s.set)
        ::setenv(s.name, s.value.c_str(), 1);
      else
        ::unsetenv(s.name);
    }
  }

 private:
  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

struct RoundTrip {
  const char* what;
  const char* lang;
  std::string bytes;      // the file as another program wrote it
  std::string firstLine;  // its first line as UTF-8
  const char* encoding;   // what it is read in
};

// "Привет мир" in CP1251, "Zażółć gęślą" in CP1250, both with a non-breaking space.
const std::string Cp1251Text = "\xCF\xF0\xE8\xE2\xE5\xF2\xA0\xEC\xE8\xF0";
const std::string Cp1251Utf8 =
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\xC2\xA0\xD0\xBC\xD0\xB8\xD1\x80";
const std::string Cp1250Text = "Za\xBF\xF3\xB3\xE6\xA0g\xEA\x9Cl\xB9";
const std::string Cp1250Utf8 =
    "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\xC2\xA0g\xC4\x99\xC5\x9Bl\xC4\x85";
const std::string Utf8Text = "caf\xC3\xA9\xC2\xA0\xE2\x82\xAC \xF0\x9F\x99\x82";

std::vector<RoundTrip> Cases() {
  return {
      {"CP1251 under Russian", "ru_RU.UTF-8", Cp1251Text + "\r\n2\r\n", Cp1251Utf8, "CP1251"},
      {"CP1250 under Polish", "pl_PL.UTF-8", Cp1250Text + "\r\n\r\nend\r\n", Cp1250Utf8, "CP1250"},
      {"UTF-8 under Russian", "ru_RU.UTF-8", Utf8Text + "\r\nx\r\n", Utf8Text, "UTF-8"},
      {"UTF-8 under English", "en_US.UTF-8", Utf8Text + "\r\n", Utf8Text, "UTF-8"},
      {"CP1252 under English", "en_GB", "na\xEFve\xA0\x80\x81\r\n",
       "na\xC3\xAFve\xC2\xA0\xE2\x82\xAC\xC2\x81", "CP1252"},
  };
}

// Load, save unchanged: a CR LF file is byte for byte the same.
TEST(CommentFile, UnchangedRoundTripKeepsEveryByte) {
  for (const RoundTrip& c : Cases()) {
    SCOPED_TRACE(c.what);
    Language language(c.lang);
    TempDir dir;
    WriteBytes(dir.File("c.txt"), c.bytes);
    std::vector<std::string> lines;
    std::string encoding;
    ASSERT_TRUE(LoadComment(dir.File("c.dao"), lines, &encoding).opened);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.firstLine);
    EXPECT_EQ(encoding, c.encoding);
    SaveComment(dir.File("c.dao"), lines, encoding);
    EXPECT_EQ(ReadBytes(dir.File("c.txt")), c.bytes);
  }
}

// LF files come back with CR LF and nothing else changed.
TEST(CommentFile, LfFilesOnlyChangeTheirLineEnds) {
  Language language("ru_RU.UTF-8");
  TempDir dir;
  WriteBytes(dir.File("c.txt"), Cp1251Text + "\nsecond\n");
  std::vector<std::string> lines;
  std::string encoding;
  ASSERT_TRUE(LoadComment(dir.File("c.dao"), lines, &encoding).opened);
  SaveComment(dir.File("c.dao"), lines, encoding);
  EXPECT_EQ(ReadBytes(dir.File("c.txt")), Cp1251Text + "\r\nsecond\r\n");
}

// A changed comment keeps its encoding while its characters fit, else becomes UTF-8.
TEST(CommentFile, ChangedCommentKeepsItsEncoding) {
  Language language("pl_PL.UTF-8");
  TempDir dir;
  WriteBytes(dir.File("c.txt"), Cp1250Text + "\r\n");
  std::vector<std::string> lines;
  std::string encoding;
  ASSERT_TRUE(LoadComment(dir.File("c.dao"), lines, &encoding).opened);
  lines.push_back("\xC5\x81\xC3\xB3\x64\xC5\xBA");  // "Łódź" fits CP1250
  SaveComment(dir.File("c.dao"), lines, encoding);
  EXPECT_EQ(ReadBytes(dir.File("c.txt")), Cp1250Text +
                                              "\r\n\xA3\xF3"
                                              "d\x9F\r\n");
  lines.push_back("\xD0\x96");  // a Cyrillic letter does not
  SaveComment(dir.File("c.dao"), lines, encoding);
  const std::string bytes = ReadBytes(dir.File("c.txt"));
  EXPECT_TRUE(IsValidUtf8(bytes));
  EXPECT_EQ(bytes, Cp1250Utf8 + "\r\n\xC5\x81\xC3\xB3\x64\xC5\xBA\r\n\xD0\x96\r\n");
}

TEST(CommentFile, LegacyCodePageFollowsTheLanguage) {
  const struct {
    const char* lang;
    const char* page;
  } cases[] = {{"ru_RU.UTF-8", "CP1251"}, {"uk_UA", "CP1251"},       {"pl_PL.UTF-8", "CP1250"},
               {"cs_CZ", "CP1250"},       {"de_DE.UTF-8", "CP1252"}, {"C", "CP1252"}};
  for (const auto& c : cases) {
    Language language(c.lang);
    EXPECT_EQ(LegacyCodePage(), c.page) << c.lang;
  }
}

TEST(CommentFile, PathCountsCharacters) {
  const struct {
    std::string config, comment;
  } cases[] = {
      {"/w/orbit.dao", "/w/orbit.txt"},
      {"/w/\xD0\xBE\xD1\x80\xD0\xB1\xD0\xB8\xD1\x82\xD0\xB0",  // орбита: drops "бита"
       "/w/\xD0\xBE\xD1\x80.txt"},
      {"/w/caf\xC3\xA9.d\xC3\xA0o", "/w/caf\xC3\xA9.txt"},  // café.dào
      {"/w/x\xFF\xFE\xFD\xFC", "/w/x.txt"},                 // stray bytes count one each
      {"ab\xC3\xA9", "ab\xC3\xA9.txt"},                     // fewer than 4 characters
  };
  for (const auto& c : cases) EXPECT_EQ(CommentPath(c.config), c.comment) << c.config;
}

// c.txt is its own comment path: nothing is read from it, nothing written over it.
TEST(CommentFile, ConfigurationThatIsItsOwnCommentHasNone) {
  TempDir dir;
  const std::string config = dir.File("c.txt");
  const std::string record(ConfigRecordSize, '\x01');
  WriteBytes(config, record);
  std::vector<std::string> lines{"kept"};
  EXPECT_FALSE(HasCommentFile(config));
  EXPECT_FALSE(LoadComment(config, lines).opened);
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});
  SaveComment(config, {"memo text"});
  EXPECT_EQ(ReadBytes(config), record);
  // Also when the comment name is another name of the configuration.
  ASSERT_EQ(::symlink(config.c_str(), dir.File("d.txt").c_str()), 0);
  const std::string other = dir.File("d.dao");
  ASSERT_EQ(::link(config.c_str(), other.c_str()), 0);
  EXPECT_FALSE(HasCommentFile(other));
  SaveComment(other, {"memo text"});
  EXPECT_EQ(ReadBytes(config), record);
}

TEST(CommentFile, SizeLimit) {
  TempDir dir;
  WriteBytes(dir.File("big.txt"), std::string(CommentSizeLimit, 'a'));
  std::vector<std::string> lines;
  EXPECT_TRUE(LoadComment(dir.File("big.dao"), lines).opened);
  WriteBytes(dir.File("big.txt"), std::string(CommentSizeLimit + 1, 'a'));
  lines = {"kept"};
  try {
    LoadComment(dir.File("big.dao"), lines);
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_STREQ(e.what(), "Comment file larger than 1 MB");
  }
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});
}

// Only the first line of the start file is read, whatever follows it.
TEST(StartFileLimit, OnlyTheFirstLineIsRead) {
  TempDir dir;
  const std::string start = dir.File("Start.-f-");
  WriteBytes(start, "/w/x.dao\r\n" + std::string(10 << 20, 'z'));
  SimState s;
  EXPECT_TRUE(ReadStartFile(s, start).opened);
  EXPECT_EQ(s.StartName, "/w/x.dao");
}

TEST(StartFileLimit, NotARegularFileIsNotOpened) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(::symlink(fifo.c_str(), dir.File("Start.-f-").c_str()), 0);
  SimState s;
  const OpenResult r = ReadStartFile(s, dir.File("Start.-f-"));  // must not hang
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(r.code, IoCode::AccessDenied);
}

}  // namespace

// Files the window must write back unedited byte for byte: marks, UTF-16, separators that the
// page splits at, a file of line ends only, bytes that are no text.
TEST(CommentFile, UneditedSaveWritesTheBytesThatWereRead) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;  // as shown
    const char* encoding;
  };
  const std::vector<Case> cases = {
      {"UTF-8 with a mark",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9\r\nx\r\n",
       {"caf\xC3\xA9", "x"},
       "UTF-8"},
      {"UTF-16 LE",
       std::string("\xFF\xFEh\0i\0\r\0\n\0\x16\x04\r\0\n\0", 14),
       {"hi", "\xD0\x96"},
       "UTF-16LE"},
      {"UTF-16 BE", std::string("\xFE\xFF\0h\0i\0\r\0\n", 10), {"hi"}, "UTF-16BE"},
      {"a paragraph separator",
       "a\xE2\x80\xA9"
       "b\r\n",
       {"a\xE2\x80\xA9"
        "b"},
       "UTF-8"},
      {"line ends only", "\r\n\r\n", {"", ""}, "UTF-8"},
      {"no line end at the end", "last", {"last"}, "UTF-8"},
      {"bytes that are no text", std::string("\x00\x81\xFF\xC0\r\x01\n", 7), {}, nullptr},
  };
  Language language("en_US.UTF-8");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteBytes(dir.File("c.txt"), c.bytes);
    LoadedComment comment;
    ASSERT_TRUE(LoadComment(dir.File("c.dao"), comment).opened);
    if (c.encoding != nullptr) {
      EXPECT_EQ(comment.lines, c.lines);
      EXPECT_EQ(comment.encoding, c.encoding);
    }
    WriteBytes(dir.File("c.txt"), "changed meanwhile");
    SaveComment(dir.File("c.dao"), comment.lines, comment);
    EXPECT_EQ(ReadBytes(dir.File("c.txt")), c.bytes);
  }
}

// An edited comment keeps its mark and its UTF-16.
TEST(CommentFile, EditedCommentKeepsItsMarkAndUtf16) {
  TempDir dir;
  for (const std::string& mark :
       {std::string("\xEF\xBB\xBF"), std::string("\xFF\xFE"), std::string("\xFE\xFF")}) {
    SCOPED_TRACE(mark.size());
    std::string body;
    for (char c : std::string("ab\r\n")) {
      if (mark == "\xFF\xFE")
        body += std::string{c, '\0'};
      else if (mark == "\xFE\xFF")
        body += std::string{'\0', c};
      else
        body += c;
    }
    WriteBytes(dir.File("c.txt"), mark + body);
    LoadedComment comment;
    ASSERT_TRUE(LoadComment(dir.File("c.dao"), comment).opened);
    ASSERT_EQ(comment.lines, std::vector<std::string>{"ab"});
    SaveComment(dir.File("c.dao"), {"ab", "ab"}, comment);
    EXPECT_EQ(ReadBytes(dir.File("c.txt")), mark + body + body);
  }
}

// A configuration that is its own comment file: Yes must say why nothing is written.
TEST(CommentFile, SavingOverTheConfigurationItselfIsRefused) {
  TempDir dir;
  WriteBytes(dir.File("c.txt"), "record");
  LoadedComment comment;
  try {
    SaveComment(dir.File("c.txt"), {"x"}, comment);
    FAIL() << "saved";
  } catch (const IoError& e) {
    EXPECT_STREQ(e.what(), "File access denied: the comment file is the configuration itself");
  }
  EXPECT_EQ(ReadBytes(dir.File("c.txt")), "record");
}

// Any name but one with a NUL survives the start file; an old start file still reads.
TEST(StartFileLimit, EveryNameSurvives) {
  TempDir dir;
  const std::string start = dir.File("Start.-f-");
  for (const std::string& name :
       {std::string("/w/plain.dao"), std::string("/w/two\nlines.dao"), std::string("/w/cr\r.dao"),
        std::string("/w/\n"), std::string("/w/\xFF\x01\x7F.dao"), std::string("\n/etc/notes")}) {
    SCOPED_TRACE(name);
    SimState s;
    WriteStartFile(s, name, start);
    SimState next;
    ASSERT_TRUE(ReadStartFile(next, start).opened);
    EXPECT_EQ(next.StartName, name);
  }
  // The name alone, as always, when a first line holds it.
  SimState s;
  WriteStartFile(s, "/w/plain.dao", start);
  EXPECT_EQ(ReadBytes(start), "/w/plain.dao");
  WriteBytes(start, "/w/old.dao\r\n");
  ASSERT_TRUE(ReadStartFile(s, start).opened);
  EXPECT_EQ(s.StartName, "/w/old.dao");
}
