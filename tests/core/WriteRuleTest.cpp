// The write rule, target by target and writer by writer: what each save does with a regular
// file, a read-only one, nothing, links, streams and nodes, and what it leaves on disk. Run as
// root here and, through setpriv, again as the ordinary user nobody.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "StreamTargets.h"
#include "cli/CliRunner.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/SafeFile.h"
#include "core/TestSupport.h"
#include "fault/FaultSupport.h"
#include "figures/Scenes.h"

namespace {

const std::string OldBytes = "old bytes that must survive\r\n";

bool Root() { return ::geteuid() == 0; }

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.insert(e.path().filename().string());
  return names;
}

std::string MakeInput(const TempDir& dir) {
  SimState s;
  s.TaonCount = MaxTaons;
  BuildCluster(s, 5);
  s.DT = 0.001L;
  const std::string path = dir.File("in.dao");
  SaveConfiguration(s, path);
  return path;
}

// A writer: saves to target and returns the error it reported ("" when none). window: it
// refuses what is not a regular file, as the window does.
struct Writer {
  const char* name;
  const char* extension;
  bool window;
  std::function<std::string(const std::string& target, const TempDir& dir)> save;
  std::function<bool(const std::string& bytes)> isNew;
};

std::string IoFailure(const std::function<void()>& action) {
  try {
    action();
  } catch (const IoError& e) {
    return e.what();
  }
  return "";
}

std::string CliFailure(const std::string& args, const TempDir& dir) {
  const CliResult r = Cli(args, dir);
  if (r.exit == 0) return "";
  const auto colon = r.err.rfind(": ");
  std::string message = colon == std::string::npos ? r.err : r.err.substr(colon + 2);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  // The program's words, without the system's for the cause that follow them.
  if (const auto cause = message.find(" ("); cause != std::string::npos && message.back() == ')')
    message.erase(cause);
  return message.empty() ? "exit " + std::to_string(r.exit) : message;
}

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"window save", ".dao", true,
       [](const std::string& target, const TempDir& dir) {
         SimState s;
         s.TaonCount = MaxTaons;
         LoadConfiguration(s, dir.File("in.dao"));
         return IoFailure([&] { SaveConfiguration(s, target); });
       },
       [](const std::string& b) { return b.size() == ConfigRecordSize; }},
      {"start file", ".dao", true,
       [](const std::string& target, const TempDir&) {
         SimState s;
         return IoFailure([&] { WriteStartFile(s, "/x/new.dao", target); });
       },
       [](const std::string& b) { return b == "/x/new.dao"; }},
      {"comment", ".txt", true,
       [](const std::string& target, const TempDir&) {
         // The comment file of x.dao is x.txt.
         return IoFailure(
             [&] { SaveComment(target.substr(0, target.size() - 4) + ".dao", {"new line"}); });
       },
       [](const std::string& b) { return b == "new line\r\n"; }},
      {"run --out", ".dao", false,
       [](const std::string& target, const TempDir& dir) {
         return CliFailure("run " + Quote(dir.File("in.dao")) + " --steps 2 --out " + Quote(target),
                           dir);
       },
       [](const std::string& b) { return b.size() == ConfigRecordSize; }},
      {"run --csv", ".csv", false,
       [](const std::string& target, const TempDir& dir) {
         return CliFailure("run " + Quote(dir.File("in.dao")) + " --steps 2 --csv " + Quote(target),
                           dir);
       },
       [](const std::string& b) { return b.rfind("step,taon,x,y,z,ux,uy,uz\n0,1,", 0) == 0; }},
      {"plot --out", ".svg", false,
       [](const std::string& target, const TempDir& dir) {
         return CliFailure(
             "plot " + Quote(dir.File("in.dao")) + " --steps 2 --out " + Quote(target), dir);
       },
       [](const std::string& b) {
         return b.rfind("<?xml", 0) == 0 && b.find("</svg>") != std::string::npos;
       }},
      {"run --observables", ".csv", false,
       [](const std::string& target, const TempDir& dir) {
         return CliFailure(
             "run " + Quote(dir.File("in.dao")) + " --steps 2 --observables " + Quote(target), dir);
       },
       [](const std::string& b) { return b.rfind("step,time,kinetic_energy,", 0) == 0; }},
      // The archive streams into its archive in progress, which then takes the target's place.
      {"run --archive", ".h5", false,
       [](const std::string& target, const TempDir& dir) {
         return CliFailure(
             "run " + Quote(dir.File("in.dao")) + " --steps 2 --archive " + Quote(target), dir);
       },
       [](const std::string& b) { return b.rfind("\x89HDF\r\n\x1a\n", 0) == 0; }},
  };
  return writers;
}

enum class Target {
  Regular,
  ReadOnly,
  Missing,
  Dangling,
  LinkToRegular,
  Fifo,
  Device,
  Socket,
  LinkToStream
};

struct TargetCase {
  const char* name;
  Target kind;
};

const TargetCase Targets[] = {
    {"regular", Target::Regular},
    {"read-only", Target::ReadOnly},
    {"missing", Target::Missing},
    {"dangling link", Target::Dangling},
    {"link to a regular file", Target::LinkToRegular},
    {"FIFO with a reader", Target::Fifo},
    {"device node", Target::Device},
    {"socket", Target::Socket},
    {"link to a stream", Target::LinkToStream},
};

mode_t TypeOf(const std::string& path, bool follow) {
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return 0;
  return st.st_mode & S_IFMT;
}

// One case: makes the target, saves, checks the result and what is left on disk.
void Check(const TargetCase& t, const Writer& w) {
  SCOPED_TRACE(std::string(w.name) + " onto " + t.name);
  TempDir dir;
  MakeInput(dir);
  const std::string target = dir.File(std::string("t") + w.extension);
  const std::string final = dir.File(std::string("final") + w.extension);
  std::string stream;  // the FIFO a stream case reads
  switch (t.kind) {
    case Target::Regular:
      WriteBytes(target, OldBytes);
      break;
    case Target::ReadOnly:
      WriteBytes(target, OldBytes);
      ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
      break;
    case Target::Missing:
      break;
    case Target::Dangling:
      ASSERT_EQ(::symlink(("final" + std::string(w.extension)).c_str(), target.c_str()), 0);
      break;
    case Target::LinkToRegular:
      WriteBytes(final, OldBytes);
      ASSERT_EQ(::symlink(("final" + std::string(w.extension)).c_str(), target.c_str()), 0);
      break;
    case Target::Fifo:
      ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
      stream = target;
      break;
    case Target::Device:
      if (::mknod(target.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
        // The other cases go on; root runs this one.
        std::printf("skipped: %s onto a device node: mknod needs root (%s)\n", w.name,
                    std::strerror(errno));
        return;
      }
      break;
    case Target::Socket:
      ASSERT_TRUE(MakeSocket(target));
      break;
    case Target::LinkToStream:
      ASSERT_EQ(::mkfifo(final.c_str(), 0666), 0);
      ASSERT_EQ(::symlink(("final" + std::string(w.extension)).c_str(), target.c_str()), 0);
      stream = final;
      break;
  }
  const std::set<std::string> before = Entries(dir.path());
  const mode_t typeBefore = TypeOf(target, true);
  std::unique_ptr<FifoReader> reader;
  if (!stream.empty()) {
    reader = std::make_unique<FifoReader>(stream);
    ASSERT_TRUE(reader->ok());
  }

  const std::string failure = w.save(target, dir);
  const std::string received = reader ? reader->Stop() : "";

  // What each target must come to.
  const bool linked = t.kind == Target::Dangling || t.kind == Target::LinkToRegular ||
                      t.kind == Target::LinkToStream;
  const std::string written = linked ? final : target;
  std::set<std::string> after = before;
  switch (t.kind) {
    case Target::Regular:
    case Target::Missing:
    case Target::Dangling:
    case Target::LinkToRegular:
      EXPECT_EQ(failure, "");
      EXPECT_TRUE(w.isNew(ReadBytes(written))) << ReadBytes(written).substr(0, 80);
      EXPECT_EQ(TypeOf(written, false), S_IFREG);
      if (t.kind == Target::Missing) after.insert("t" + std::string(w.extension));
      if (t.kind == Target::Dangling) after.insert("final" + std::string(w.extension));
      break;
    case Target::ReadOnly:
      if (Root()) {
        EXPECT_EQ(failure, "");
        EXPECT_TRUE(w.isNew(ReadBytes(target)));
      } else {
        EXPECT_EQ(failure, "File access denied");
        EXPECT_EQ(ReadBytes(target), OldBytes);
      }
      {
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);  // the mode is kept
      }
      break;
    case Target::Fifo:
    case Target::LinkToStream:
    case Target::Device:
      if (w.window) {
        EXPECT_EQ(failure, "File access denied");
        EXPECT_EQ(received, "");
      } else {
        EXPECT_EQ(failure, "");
        if (t.kind != Target::Device) {
          EXPECT_TRUE(w.isNew(received)) << received.substr(0, 80);
        }
      }
      break;
    case Target::Socket:
      // Nothing opens a socket as a file: the window refuses it, taons-cli reports the open.
      EXPECT_EQ(failure, w.window ? "File access denied" : "I/O error " + std::to_string(ENXIO));
      break;
  }
  if (linked) {
    EXPECT_EQ(TypeOf(target, false), S_IFLNK);  // the link stays a link
  }
  if (t.kind != Target::Missing && t.kind != Target::Dangling) {
    EXPECT_EQ(TypeOf(target, true), typeBefore);  // a node stays what it was
  }
  std::set<std::string> now = Entries(dir.path());
  now.erase("stderr.txt");
  EXPECT_EQ(now, after);  // no temporary file, nothing else made
}

TEST(WriteRule, EveryTargetEveryWriter) {
  for (const TargetCase& t : Targets)
    for (const Writer& w : Writers()) Check(t, w);
}

// A folder of the tests' own that nobody may use.
class OpenFolder {
 public:
  OpenFolder() {
    path_ = (std::filesystem::temp_directory_path() / "taons-nobody-XXXXXX").string();
    if (::mkdtemp(path_.data()) == nullptr) path_.clear();
    if (!path_.empty()) ::chmod(path_.c_str(), 0777);
  }
  ~OpenFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Copies of this test program and of taons-cli in an open folder's bin, which any user may run:
// nobody may not reach the build folder itself. Empty paths when they cannot be made.
struct ProgramCopies {
  std::string self, cli;
};
ProgramCopies CopyPrograms(const OpenFolder& folder) {
  namespace fs = std::filesystem;
  if (folder.path().empty()) return {};
  const fs::path bin = fs::path(folder.path()) / "bin";
  std::error_code ec;
  fs::create_directory(bin, ec);
  const fs::path self = bin / "write_rule_tests";
  const fs::path cli = bin / "taons-cli";
  fs::copy_file(fs::read_symlink("/proc/self/exe"), self, ec);
  if (!ec) fs::copy_file(TAONS_CLI, cli, ec);
  if (ec) return {};
  ::chmod(bin.c_str(), 0755);
  ::chmod(self.c_str(), 0755);
  ::chmod(cli.c_str(), 0755);
  return {self.string(), cli.string()};
}

// Runs this test program's tests matching filter as nobody; returns its exit status.
int AsNobody(const std::string& filter, std::string& output) {
  OpenFolder folder;
  const ProgramCopies copies = CopyPrograms(folder);
  if (copies.self.empty()) return -1;
  const std::string& self = copies.self;
  const std::string& cli = copies.cli;
  const std::string command = "TMPDIR=" + Quote(folder.path()) + " TAONS_TEST_CLI=" + Quote(cli) +
                              " TAONS_AS_NOBODY=1 setpriv --reuid=nobody --regid=nogroup "
                              "--clear-groups " +
                              Quote(self) + " --gtest_filter=" + Quote(filter) + " 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// As nobody: the table (read-only files refused), the in-place cases, an unreadable start file,
// ACLs, concurrent writers and batch's refusals.
TEST(WriteRule, AsAnOrdinaryUser) {
  if (!Root()) GTEST_SKIP() << "already an ordinary user: the other tests ran as one";
  std::string output;
  const int status = AsNobody(
      "WriteRule.EveryTargetEveryWriter:WriteRule.InPlace*:WriteRule.Unreadable*:"
      "WriteRule.Acl*:WriteRule.Concurrent*:WriteRule.Batch*",
      output);
  if (status == 126 || status == 127)
    GTEST_SKIP() << "nobody cannot run the tests from here: " << output;
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 9 tests"), std::string::npos) << output;
}

// Writers that can save a configuration or a trajectory into an existing regular file.
const std::vector<const Writer*> FileWriters() {
  std::vector<const Writer*> list;
  for (const Writer& w : Writers()) list.push_back(&w);
  return list;
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A file with two names: the save goes into the file, so both names show the new content.
TEST(WriteRule, InPlaceForHardLinks) {
  for (const Writer* w : FileWriters()) {
    SCOPED_TRACE(w->name);
    TempDir dir;
    MakeInput(dir);
    const std::string target = dir.File(std::string("t") + w->extension);
    const std::string other = dir.File("other");
    WriteBytes(target, std::string(5000, 'x'));  // longer than most new contents
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    const ino_t inode = InodeOf(target);
    EXPECT_EQ(w->save(target, dir), "");
    EXPECT_TRUE(w->isNew(ReadBytes(other))) << ReadBytes(other).substr(0, 60);
    EXPECT_EQ(ReadBytes(other), ReadBytes(target));
    EXPECT_EQ(InodeOf(target), inode);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    std::set<std::string> now = Entries(dir.path());
    now.erase("stderr.txt");
    EXPECT_EQ(now, (std::set<std::string>{"in.dao", "other", "t" + std::string(w->extension)}));
  }
}

// A writable file in a folder the user may not write: written in place. Root may write any
// folder, so only an ordinary user (nobody, through AsAnOrdinaryUser) sees this case.
TEST(WriteRule, InPlaceInAFolderTheUserMayNotWrite) {
  if (Root()) GTEST_SKIP() << "root may write every folder; AsAnOrdinaryUser runs this as nobody";
  for (const Writer* w : FileWriters()) {
    SCOPED_TRACE(w->name);
    TempDir dir;
    MakeInput(dir);
    const std::string folder = dir.File("shut");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string target = folder + "/t" + w->extension;
    WriteBytes(target, OldBytes);
    const std::string fresh = folder + "/fresh" + w->extension;
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const ino_t inode = InodeOf(target);
    EXPECT_EQ(w->save(target, dir), "");
    EXPECT_TRUE(w->isNew(ReadBytes(target)));
    EXPECT_EQ(InodeOf(target), inode);
    // A new file there cannot be made.
    EXPECT_EQ(w->save(fresh, dir), "File access denied");
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"t" + std::string(w->extension)}));
    ::chmod(folder.c_str(), 0755);
  }
}

// A start file the user may not read is not opened, so start-up never empties it.
TEST(WriteRule, UnreadableStartFileIsNotOpened) {
  if (Root()) GTEST_SKIP() << "root may read every file; AsAnOrdinaryUser runs this as nobody";
  TempDir dir;
  const std::string start = dir.File("Start.-f-");
  WriteBytes(start, "/w/kept.dao");
  ASSERT_EQ(::chmod(start.c_str(), 0), 0);
  SimState s;
  const OpenResult r = ReadStartFile(s, start);
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(r.code, IoCode::AccessDenied);  // not FileNotFound, which start-up would replace
  ::chmod(start.c_str(), 0644);
  EXPECT_EQ(ReadBytes(start), "/w/kept.dao");
}

// Root saving a user's file keeps its owner, group and mode.
TEST(WriteRule, OwnerGroupAndModeKept) {
  if (!Root()) GTEST_SKIP() << "only root may give a file to another user";
  for (const Writer* w : FileWriters()) {
    SCOPED_TRACE(w->name);
    TempDir dir;
    MakeInput(dir);
    const std::string target = dir.File(std::string("t") + w->extension);
    WriteBytes(target, OldBytes);
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    EXPECT_EQ(w->save(target, dir), "");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_TRUE(w->isNew(ReadBytes(target)));
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

// The longest name a folder takes can be saved: the temporary name is short.
TEST(WriteRule, LongestNameSaves) {
  TempDir dir;
  SimState s;
  s.TaonCount = MaxTaons;
  BuildCluster(s, 5);
  const std::string name = dir.File(std::string(251, 'n') + ".dao");
  EXPECT_EQ(IoFailure([&] { SaveConfiguration(s, name); }), "");
  EXPECT_EQ(ReadBytes(name).size(), ConfigRecordSize);
  EXPECT_EQ(IoFailure([&] { SaveConfiguration(s, name); }), "");  // and over itself
  EXPECT_EQ(Entries(dir.path()).size(), 1u);
}

}  // namespace

// New files take the umask of the moment, and saves on many threads at once neither race on
// it nor leave it changed for a moment (taons-cli batch saves from every core).
TEST(WriteRule, NewFileModeFromTheUmaskWithSavesOnManyThreads) {
  TempDir dir;
  const auto umaskNow = [] {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    unsigned mask = 01000;
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr)
      if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    if (f != nullptr) std::fclose(f);
    return mask;
  };
  if (umaskNow() == 01000) GTEST_SKIP() << "no Umask line in /proc/self/status";
  const mode_t old = ::umask(027);
  auto state = std::make_unique<SimState>();
  SimState& s = *state;
  s.TaonCount = MaxTaons;
  BuildCluster(s, 5);
  std::atomic<bool> saving{true};
  std::atomic<unsigned> strayMask{0};
  std::thread watcher([&] {
    while (saving)
      if (const unsigned m = umaskNow(); m != 027) strayMask = m | 01000;
  });
  std::vector<std::thread> savers;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t)
    savers.emplace_back([&, t] {
      auto own = std::make_unique<SimState>(s);
      for (int k = 0; k < 40; ++k) {
        try {
          SaveConfiguration(*own, dir.File("t" + std::to_string(t) + "-" + std::to_string(k)));
        } catch (const IoError&) {
          ++failures;
        }
      }
    });
  for (std::thread& t : savers) t.join();
  saving = false;
  watcher.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(strayMask, 0u) << "umask seen as " << std::oct << (strayMask & 0777);
  EXPECT_EQ(Entries(dir.path()).size(), 8u * 40u) << "no temporary file left, none lost";
  for (const std::string& name : Entries(dir.path())) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.File(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
  }
  // A umask changed after start-up is the one that counts.
  ::umask(077);
  SaveConfiguration(s, dir.File("later"));
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("later").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(::umask(old), 077u);
}

namespace {

// The bytes a FileSink writes into target in pieces, committed or not; "" when it succeeded.
std::string StreamInto(const std::string& target, const std::string& bytes, bool commit) {
  return IoFailure([&] {
    FileSink sink(target, OtherFiles::WriteInto, true);
    for (std::size_t at = 0; at < bytes.size(); at += 7001) sink.Write(bytes.substr(at, 7001));
    if (commit) sink.Commit();
  });
}

}  // namespace

// A file written in place is whole too: every failure before the copy over it leaves the old
// bytes under both names; only a failure during the copy leaves it partly new, and says so.
TEST(WriteRule, InPlaceIsWholeOrSaysSo) {
  struct Row {
    const char* name;
    SaveFault::Call call;
    int err;
    long partial;
    bool kept;            // the old bytes stay
    const char* message;  // the message, or its start
  };
  const Row rows[] = {
      {"no room to reserve", SaveFault::Call::Fallocate, ENOSPC, -1, true, "Disk full"},
      {"no quota to reserve", SaveFault::Call::Fallocate, EDQUOT, -1, true, "Disk full"},
      {"full at the first byte", SaveFault::Call::Write, ENOSPC, -1, true, "Disk full"},
      {"full during the copy", SaveFault::Call::Write, ENOSPC, 100, false,
       "Disk full while the file was written over in place: it is left partly new, partly old"},
      {"I/O error during the copy", SaveFault::Call::Write, EIO, 100, false,
       "I/O error 5 while the file was written over in place: it is left partly new, partly old"},
      {"flush failing after the copy", SaveFault::Call::Fsync, EIO, -1, false,
       "I/O error 5 while the file was written over in place: it is left partly new, partly old"},
  };
  for (bool streamed : {false, true})
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (streamed ? ", streamed" : ", a record"));
      TempDir dir;
      const std::string target = dir.File("t.csv");
      const std::string other = dir.File("other");
      const std::string old(5000, 'o');
      WriteBytes(target, old);
      ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
      const std::string fresh(20000, 'n');
      std::string failure;
      {
        SaveFault fault(row.call, row.err, row.partial);
        failure = streamed ? StreamInto(target, fresh, true)
                           : IoFailure([&] { WriteFileAtomically(target, fresh); });
      }
      // A stream's writes go to its unnamed file first: they fail before the target is touched.
      const bool kept = row.kept || (streamed && row.call == SaveFault::Call::Write);
      const std::string message =
          kept ? IoError::MessageOf(IoError::CodeFromErrno(row.err, target)) : row.message;
      EXPECT_EQ(failure, message);
      EXPECT_TRUE(ReadBytes(other) == ReadBytes(target));
      EXPECT_EQ(ReadBytes(target) == old, kept) << ReadBytes(target).size();
      EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"other", "t.csv"}));
    }
}

// A stream that ends before its commit (a failed step, Ctrl+C) leaves the old bytes in place.
TEST(WriteRule, InPlaceStreamNotCommittedLeavesTheOldBytes) {
  TempDir dir;
  const std::string target = dir.File("t.csv");
  WriteBytes(target, OldBytes);
  ASSERT_EQ(::link(target.c_str(), dir.File("other").c_str()), 0);
  EXPECT_EQ(StreamInto(target, std::string(300000, 'n'), false), "");
  EXPECT_EQ(ReadBytes(target), OldBytes);
  EXPECT_EQ(StreamInto(target, std::string(300000, 'n'), true), "");
  EXPECT_EQ(ReadBytes(dir.File("other")), std::string(300000, 'n'));
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"other", "t.csv"}));
}

// Writers of one file in place at once, threads and processes: the file is always one whole
// version, never one's rows followed by the tail of another's.
TEST(WriteRule, ConcurrentInPlaceWritersLeaveOneWholeVersion) {
  TempDir dir;
  const std::string target = dir.File("t.csv");
  WriteBytes(target, OldBytes);
  ASSERT_EQ(::link(target.c_str(), dir.File("other").c_str()), 0);
  const std::string a(400000, 'a'), b(250000, 'b');
  for (int round = 0; round < 5; ++round) {
    std::thread first([&] { EXPECT_EQ(StreamInto(target, a, true), ""); });
    std::thread second([&] { EXPECT_EQ(StreamInto(target, b, true), ""); });
    first.join();
    second.join();
    const std::string now = ReadBytes(target);
    EXPECT_TRUE(now == a || now == b) << now.size();
  }
  // Two taons-cli exports of different runs into one in-place target at once.
  const std::string input = MakeInput(dir);
  const std::string shortRun = dir.File("short.csv"), longRun = dir.File("long.csv");
  ASSERT_EQ(Cli("run " + Quote(input) + " --steps 200 --csv " + Quote(shortRun), dir).exit, 0);
  ASSERT_EQ(Cli("run " + Quote(input) + " --steps 3000 --csv " + Quote(longRun), dir).exit, 0);
  const char* copy = std::getenv("TAONS_TEST_CLI");
  const std::string cli = Quote(copy != nullptr && *copy != '\0' ? copy : TAONS_CLI);
  const std::string both = "( " + cli + " run " + Quote(input) + " --steps 3000 --csv " +
                           Quote(target) + " & " + cli + " run " + Quote(input) +
                           " --steps 200 --csv " + Quote(target) + "; wait ) 2>/dev/null";
  ASSERT_EQ(std::system(both.c_str()), 0);
  const std::string now = ReadBytes(target);
  EXPECT_TRUE(now == ReadBytes(shortRun) || now == ReadBytes(longRun)) << now.size();
  EXPECT_EQ(ReadBytes(dir.File("other")), now);
}

namespace {

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return "popen failed";
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  ::pclose(p);
  return out;
}

std::string AclOf(const std::string& path) { return Shell("getfacl -c " + Quote(path)); }

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

// Every writer keeps a replaced file's ACL and extended attributes (and with them its group
// bits); a new file in a folder with a default ACL gets what touch gives it.
TEST(WriteRule, AclAndExtendedAttributesKept) {
  if (Shell("setfacl --version").find("setfacl") == std::string::npos)
    GTEST_SKIP() << "no setfacl here";
  for (const Writer* w : FileWriters()) {
    SCOPED_TRACE(w->name);
    TempDir dir;
    MakeInput(dir);
    const std::string target = dir.File(std::string("t") + w->extension);
    WriteBytes(target, OldBytes);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(Shell("setfacl -m u:root:rw,u:nobody:r " + Quote(target)), "");
    ASSERT_EQ(::setxattr(target.c_str(), "user.note", "kept", 4, 0), 0) << std::strerror(errno);
    const std::string acl = AclOf(target);
    const mode_t mode = ModeOf(target);
    EXPECT_EQ(w->save(target, dir), "");
    EXPECT_TRUE(w->isNew(ReadBytes(target)));
    EXPECT_EQ(AclOf(target), acl);
    EXPECT_EQ(ModeOf(target), mode);
    char value[16] = {};
    EXPECT_EQ(::getxattr(target.c_str(), "user.note", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");

    // A plain file saved in a folder with a default ACL stays plain.
    const std::string shared = dir.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    const std::string plain = shared + "/p" + w->extension;
    WriteBytes(plain, OldBytes);
    ASSERT_EQ(Shell("setfacl -d -m u:nobody:rwx,g::r-x,o::--- " + Quote(shared)), "");
    const std::string plainAcl = AclOf(plain);
    EXPECT_EQ(w->save(plain, dir), "");
    EXPECT_EQ(AclOf(plain), plainAcl);

    // A new file there is made as touch makes one.
    const std::string made = shared + "/new" + w->extension;
    const std::string touched = shared + "/touched";
    EXPECT_EQ(w->save(made, dir), "");
    ASSERT_EQ(Shell("touch " + Quote(touched)), "");
    EXPECT_EQ(AclOf(made), AclOf(touched));
    EXPECT_EQ(ModeOf(made), ModeOf(touched));
  }
}

namespace {

// Runs action in a child process as nobody (group nogroup, no other groups); its exit status.
int InChildAsNobody(const std::function<int()>& action) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0)
      ::_exit(126);
    ::_exit(action());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// A user's own file of a group the user is not in: a replacement could not keep the group, so
// the file is written in place and keeps it.
TEST(WriteRule, GroupThatCannotBeKeptIsWrittenInPlace) {
  if (!Root()) GTEST_SKIP() << "only root may give a file a group its owner is not in";
  OpenFolder folder;  // the CLI writers run a copy that nobody may reach
  const std::string cli = CopyPrograms(folder).cli;
  ASSERT_FALSE(cli.empty());
  for (const Writer* w : FileWriters()) {
    SCOPED_TRACE(w->name);
    TempDir dir;  // open to nobody: the writer's input, its target, its stderr file
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    ::chmod(MakeInput(dir).c_str(), 0644);
    const std::string target = dir.File(std::string("t") + w->extension);
    WriteBytes(target, OldBytes);
    ASSERT_EQ(::chown(target.c_str(), 65534, 0), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
    const ino_t inode = InodeOf(target);
    const int status = InChildAsNobody([&] {
      ::setenv("TAONS_TEST_CLI", cli.c_str(), 1);
      return w->save(target, dir).empty() ? 0 : 1;
    });
    if (status == 126) GTEST_SKIP() << "cannot become nobody here";
    EXPECT_EQ(status, 0);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_TRUE(w->isNew(ReadBytes(target)));
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(InodeOf(target), inode);
  }
}

// batch refuses, before it starts, any result that is an input, another result, or a link to
// either: nothing is written, every file stays as it was.
TEST(WriteRule, BatchRefusesResultsOverInputsOrEachOther) {
  struct Row {
    const char* name;
    std::function<void(const TempDir&)> make;
    const char* args;  // in the test's folder
    const char* message;
  };
  const auto copy = [](const TempDir& dir, const std::string& name) {
    WriteBytes(dir.File(name), ReadBytes(dir.File("in.dao")));
  };
  const Row rows[] = {
      {"a second run over the first one's results",
       [&](const TempDir& d) { copy(d, "in-result.dao"); }, "in.dao in-result.dao",
       "the result of in.dao would replace the input in-result.dao"},
      {"a result linked to another input",
       [&](const TempDir& d) {
         copy(d, "x.dao");
         ::mkdir(d.File("o").c_str(), 0777);
         ::symlink("../x.dao", d.File("o/in.dao").c_str());
       },
       "--out-dir o in.dao x.dao", "the result of in.dao would replace the input x.dao"},
      {"a result that is a hard link of another input",
       [&](const TempDir& d) {
         copy(d, "x.dao");
         ::mkdir(d.File("o").c_str(), 0777);
         ::link(d.File("x.dao").c_str(), d.File("o/in.dao").c_str());
       },
       "--out-dir o in.dao x.dao", "the result of in.dao would replace the input x.dao"},
      {"a result over its own input", [](const TempDir&) {}, "--out-dir . in.dao",
       "the result of in.dao would replace it; choose another --out-dir"},
      {"two results, one a link to the other",
       [&](const TempDir& d) {
         copy(d, "x.dao");
         ::mkdir(d.File("o").c_str(), 0777);
         WriteBytes(d.File("o/x.dao"), OldBytes);
         ::symlink("x.dao", d.File("o/in.dao").c_str());
       },
       "--out-dir o in.dao x.dao", "the results of in.dao and x.dao would both be o/x.dao"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    MakeInput(dir);
    row.make(dir);
    std::map<std::string, std::string> before;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      if (e.is_regular_file()) before[e.path().string()] = ReadBytes(e.path().string());
    const char* cli = std::getenv("TAONS_TEST_CLI");
    const std::string command = "cd " + Quote(dir.path()) + " && " +
                                Quote(cli != nullptr && *cli != '\0' ? cli : TAONS_CLI) +
                                " batch --steps 2 " + row.args + " 2>&1 >/dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[4096];
    std::string err;
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) err.append(buffer, n);
    const int status = ::pclose(p);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
    EXPECT_EQ(err, std::string("taons-cli: ") + row.message + " (see taons-cli --help)\n");
    std::map<std::string, std::string> after;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      if (e.is_regular_file() && e.path().filename() != "stderr.txt")
        after[e.path().string()] = ReadBytes(e.path().string());
    EXPECT_TRUE(after == before);
  }
}

// taons-cli's messages: one line whatever the name holds, the program's words then the
// system's for the cause, the path named.
TEST(WriteRule, MessagesAreOneLineWithTheirCause) {
  TempDir dir;
  const std::string input = MakeInput(dir);
  const std::string odd = dir.File("two\nlines/x.dao");
  const std::string shownOdd = dir.path() + "/two\\nlines/x.dao";
  const std::string longName = dir.File(std::string(300, 'n') + ".dao");
  struct Row {
    std::string args;
    std::string err;
  };
  ASSERT_EQ(::symlink("nowhere", dir.File("dangling").c_str()), 0);
  const Row rows[] = {
      {"batch --steps 1 --out-dir " + Quote(dir.File("dangling")) + " " + Quote(input),
       "taons-cli: " + dir.File("dangling") + ": Path not found (" + std::strerror(ENOENT) + ")\n"},
      {"run " + Quote(input) + " --steps 1 --out " + Quote(odd),
       "taons-cli: " + shownOdd + ": Path not found (" + std::strerror(ENOENT) + ")\n"},
      {"run " + Quote(input) + " --steps 1 --out " + Quote(longName),
       "taons-cli: " + longName + ": I/O error " + std::to_string(ENAMETOOLONG) + " (" +
           std::strerror(ENAMETOOLONG) + ")\n"},
      {"run " + Quote(dir.File("missing\t.dao")) + " --steps 1",
       "taons-cli: " + dir.path() + "/missing\\t.dao: File not found (" + std::strerror(ENOENT) +
           ")\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    const CliResult r = Cli(row.args, dir);
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, row.err);
  }
}

// A real full disk (a small tmpfs) under a file written in place: the reserved room is refused
// before a byte is copied, for a record and for a stream, and both names keep the old bytes.
TEST(WriteRule, InPlaceOnAFullDiskKeepsTheOldBytes) {
  TempDir dir;
  TmpfsMount mount(dir.path(), "size=64k");
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount here; InPlaceIsWholeOrSaysSo covers this";
  const std::string target = dir.File("t.csv");
  WriteBytes(target, OldBytes);
  ASSERT_EQ(::link(target.c_str(), dir.File("other").c_str()), 0);
  ASSERT_GT(FillUp(dir.path()), 0);
  ::setenv("TMPDIR", dir.path().c_str(), 1);  // the stream's unnamed file finds no room either
  const std::string fresh(20000, 'n');
  EXPECT_EQ(IoFailure([&] { WriteFileAtomically(target, fresh); }), "Disk full");
  EXPECT_EQ(StreamInto(target, fresh, true), "Disk full");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(ReadBytes(target), OldBytes);
  EXPECT_EQ(ReadBytes(dir.File("other")), OldBytes);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"filler", "other", "t.csv"}));
}

// A killed save's named temporary file (a filesystem without unnamed files) is removed by the
// next save of the same target; one that a live writer holds stays.
TEST(WriteRule, NextSaveRemovesAKilledSavesTemporaryFile) {
  TempDir dir;
  const std::string target = dir.File("t.dao");
  const std::string leftover = dir.File(TemporaryName("t.dao"));
  WriteBytes(leftover, "half a record");
  SimState s;
  s.TaonCount = MaxTaons;
  BuildCluster(s, 5);
  SaveConfiguration(s, target);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"t.dao"}));

  // A writer that is still at work keeps its file.
  std::string name;
  const int held = MakeNamedTemporary(dir.path() + "/", "t.dao", 0600, name);
  ASSERT_GE(held, 0);
  EXPECT_EQ(name, leftover);
  SaveConfiguration(s, target);
  EXPECT_TRUE(FileExists(leftover));
  ::close(held);
  SaveConfiguration(s, target);
  EXPECT_FALSE(FileExists(leftover));
  EXPECT_EQ(ReadBytes(target).size(), ConfigRecordSize);
}
