// taons-cli movie: frames, their pixels, every kind of target, and no file (nor ffmpeg) left by
// a recording that fails or is killed. The target and failure tables run as root here and,
// through setpriv, again as the ordinary user nobody.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "../core/StreamTargets.h"
#include "CliRunner.h"
#include "Processes.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/Law.h"
#include "display/MovieFile.h"
#include "display/MovieFrame.h"
#include "display/Trails.h"

namespace {

// The planet example; a run as nobody gets a copy it can reach (the source tree may be closed).
std::string PlanetFile() {
  const char* copy = std::getenv("TAONS_TEST_PLANET");
  return copy != nullptr && *copy != '\0' ? copy
                                          : std::string(TAONS_SOURCE_DIR) + "/examples/planet.dao";
}
const std::string Planet = PlanetFile();

bool Root() { return ::geteuid() == 0; }

// The frames of a movie decoded by ffmpeg, three bytes a pixel each.
std::vector<std::string> Decode(const std::string& movie, const TempDir& dir, int w, int h) {
  const std::string raw = dir.File("frames.rgb");
  const std::string command =
      "ffmpeg -v error -y -i " + Quote(movie) + " -f rawvideo -pix_fmt rgb24 " + Quote(raw);
  EXPECT_EQ(std::system(command.c_str()), 0);
  const std::string bytes = ReadBytes(raw);
  std::filesystem::remove(raw);
  const std::size_t frame = static_cast<std::size_t>(w) * h * 3;
  std::vector<std::string> frames;
  for (std::size_t at = 0; at + frame <= bytes.size(); at += frame)
    frames.push_back(bytes.substr(at, frame));
  return frames;
}

// The frame the view draws at `steps` steps, in this process.
std::string ExpectedFrame(long long steps, bool trails, bool arrows, bool numbers) {
  SimState s;
  ApplyStartupDefaults(s);
  EXPECT_TRUE(LoadConfiguration(s, Planet).opened);
  s.ImageMode = false;
  ViewState v;
  ApplyViewStartupDefaults(v);
  UpdateCentre(v, 596, 200);
  TrailStore store;
  store.On = trails;
  MovieFrame frame(596, 200);
  // Drawn before the first step, so that a call with 0 steps returns the starting picture.
  frame.Draw(v, s, &store, numbers, arrows);
  for (long long k = 1; k <= steps; ++k) {
    RunStep(s);
    store.Record(s);
    // Only the last step is drawn in full. The steps before it are traced, because the trails must
    // contain every step and not just those that became frames.
    if (k == steps)
      frame.Draw(v, s, &store, numbers, arrows);
    else
      frame.Trace(v, s, &store);
  }
  return frame.Rgb24();
}

// The taons-cli the tests run: this build's, or the copy TAONS_TEST_CLI names (as nobody).
std::string CliPath() {
  const char* copy = std::getenv("TAONS_TEST_CLI");
  return copy != nullptr && *copy != '\0' ? copy : TAONS_CLI;
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename() != "stderr.txt") names.insert(e.path().filename().string());
  return names;
}

// A stand-in for ffmpeg: a folder holding an ffmpeg script, to put first on PATH.
std::string StandIn(const TempDir& dir, const std::string& name, const std::string& script) {
  const std::string bin = dir.File(name);
  std::filesystem::create_directory(bin);
  WriteBytes(bin + "/ffmpeg", "#!/bin/sh\n" + script + "\n");
  ::chmod((bin + "/ffmpeg").c_str(), 0755);
  return bin;
}

std::string PathWith(const std::string& bin) { return "PATH=" + Quote(bin) + ":/usr/bin:/bin "; }

bool IsGif(const std::string& bytes) {
  return bytes.size() > 20 && bytes.rfind("GIF89a", 0) == 0 && bytes.back() == ';';
}

struct stat StatOf(const std::string& path, bool follow = true) {
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) st.st_mode = 0;
  return st;
}

TEST(Movie, FramesAreTheViewsPicturesAtEveryKSteps) {
  TempDir dir;
  // 300 is not a multiple of 7, so the first case also covers a last frame that comes after a
  // shorter interval.
  const struct {
    const char* name;
    long long steps, every;
    bool lossless;
  } cases[] = {{"run.gif", 300, 7, true}, {"run.webm", 40, 10, false}, {"run.mp4", 45, 10, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.File(c.name);
    const CliResult r =
        Cli("movie " + Quote(Planet) + " --steps " + std::to_string(c.steps) + " --every " +
                std::to_string(c.every) + " --trails --arrows --numbers --out " + Quote(out),
            dir);
    ASSERT_EQ(r.exit, 0) << r.err;
    const auto frames = Decode(out, dir, 596, 200);
    // The steps are divided by the interval and rounded up, plus the starting frame: (300 + 6) / 7
    // + 1 = 44 for the GIF, 5 for the WebM file and 6 for the MP4 file.
    ASSERT_EQ(static_cast<long long>(frames.size()), (c.steps + c.every - 1) / c.every + 1);
    if (!c.lossless) continue;  // the 4:2:0 codecs change colours
    // Comparing inside EXPECT_TRUE keeps a failure from printing whole frames of binary data.
    EXPECT_TRUE(frames.front() == ExpectedFrame(0, true, true, true));
    EXPECT_TRUE(frames.back() == ExpectedFrame(c.steps, true, true, true));
  }
}

// WebM keeps full-resolution colour (4:4:4), so a one-pixel taon stays lime (4:2:0 made it
// (126,170,125)) and any side is taken; MP4's 4:2:0 halves the colour's resolution, for the
// players that take nothing else.
TEST(Movie, WebmKeepsTheTaonsColourAndAnySide) {
  TempDir dir;
  const std::string out = dir.File("lone.webm");
  const CliResult r =
      Cli("movie " + Quote(Planet) + " --steps 20 --every 10 --out " + Quote(out), dir);
  ASSERT_EQ(r.exit, 0) << r.err;
  const auto frames = Decode(out, dir, 596, 200);
  ASSERT_EQ(frames.size(), 3u);
  const std::string expected = ExpectedFrame(20, false, false, false);
  int lit = 0, worst = 0;
  for (std::size_t k = 0; k + 2 < expected.size(); k += 3) {
    if (expected.compare(k, 3, std::string("\0\xff\0", 3)) != 0) continue;
    ++lit;
    for (int c = 0; c < 3; ++c)
      worst = std::max(worst, std::abs(static_cast<unsigned char>(frames.back()[k + c]) -
                                       static_cast<unsigned char>(expected[k + c])));
  }
  EXPECT_GT(lit, 0);
  EXPECT_LE(worst, 32) << "a taon's colour in the WebM, off by up to this in a channel";

  const std::string odd = dir.File("odd.webm"), probe = dir.File("probe.txt");
  ASSERT_EQ(
      Cli("movie " + Quote(Planet) + " --steps 2 --width 597 --height 201 --out " + Quote(odd), dir)
          .exit,
      0);
  ASSERT_EQ(std::system(("ffprobe -v error -show_entries stream=width,height,profile -of csv=p=0 " +
                         Quote(odd) + " >" + Quote(probe))
                            .c_str()),
            0);
  EXPECT_EQ(ReadBytes(probe), "Profile 1,597,201\n");
}

// Every movie format of the table is named wherever the formats are listed: the usage (which the
// bash completion reads for --out's names), the man page and the help in each language; and no
// other movie suffix is.
TEST(Movie, EveryFormatIsNamedWhereTheFormatsAreListed) {
  TempDir dir;
  const CliResult help = Cli("movie --help", dir);
  ASSERT_EQ(help.exit, 0);
  const std::string usage = help.out;
  std::string names;
  for (const MovieFormat& f : MovieFormats())
    names += std::string(names.empty() ? "" : "|") + "RUN." + f.suffix;
  EXPECT_NE(usage.find("--out " + names + " "), std::string::npos) << usage;
  const std::string source = TAONS_SOURCE_DIR;
  for (const std::string file : {"/data/man/taons-cli.1", "/help/Hlpen20n.hlp",
                                 "/help/Hlppl20n.hlp", "/help/Hlpru20n.hlp"}) {
    SCOPED_TRACE(file);
    const std::string text = ReadBytes(source + file);
    for (const MovieFormat& f : MovieFormats())
      EXPECT_NE(text.find(std::string(".") + f.suffix), std::string::npos) << f.suffix;
    for (const char* other : {".avi", ".mkv", ".mov", ".ogv"})
      EXPECT_EQ(text.find(other), std::string::npos) << other;
  }
}

// The write rule's targets under taons-cli movie, as under every other writer of taons-cli: a
// file is replaced whole (mode and links kept, written in place for a second hard link or a
// folder that may not be written), a stream is written into, a socket refused; nothing is left
// beside the target or in the temporary folder.
TEST(Movie, EveryKindOfTarget) {
  enum class Kind {
    Regular,
    ReadOnly,
    Missing,
    Dangling,
    LinkToRegular,
    HardLink,
    Fifo,
    LinkToFifo,
    Device,
    Socket,
    ShutFolder,
    NewInShutFolder,
  };
  const struct {
    const char* name;
    Kind kind;
  } rows[] = {
      {"regular file", Kind::Regular},
      {"read-only file", Kind::ReadOnly},
      {"nothing", Kind::Missing},
      {"dangling link", Kind::Dangling},
      {"link to a regular file", Kind::LinkToRegular},
      {"file with a second hard link", Kind::HardLink},
      {"FIFO with a reader", Kind::Fifo},
      {"link to a FIFO", Kind::LinkToFifo},
      {"device node", Kind::Device},
      {"socket", Kind::Socket},
      {"file in a folder the user may not write", Kind::ShutFolder},
      {"new file in a folder the user may not write", Kind::NewInShutFolder},
  };
  const std::string old = "old bytes that must survive\n";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if ((row.kind == Kind::ShutFolder || row.kind == Kind::NewInShutFolder) && Root()) {
      std::printf("skipped as root: a %s (root writes every folder)\n", row.name);
      continue;
    }
    TempDir dir;
    const std::string tmp = dir.File("tmp");
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    std::string target = dir.File("t.gif");
    const std::string final = dir.File("final.gif");
    std::string stream;
    std::set<std::string> after = {"tmp"};
    switch (row.kind) {
      case Kind::Regular:
        WriteBytes(target, old);
        ::chmod(target.c_str(), 0640);
        after.insert("t.gif");
        break;
      case Kind::ReadOnly:
        WriteBytes(target, old);
        ::chmod(target.c_str(), 0444);
        after.insert("t.gif");
        break;
      case Kind::Missing:
        after.insert("t.gif");
        break;
      case Kind::Dangling:
        ASSERT_EQ(::symlink("final.gif", target.c_str()), 0);
        after.insert({"t.gif", "final.gif"});
        break;
      case Kind::LinkToRegular:
        WriteBytes(final, old);
        ASSERT_EQ(::symlink("final.gif", target.c_str()), 0);
        after.insert({"t.gif", "final.gif"});
        break;
      case Kind::HardLink:
        WriteBytes(target, old);
        ASSERT_EQ(::link(target.c_str(), final.c_str()), 0);
        after.insert({"t.gif", "final.gif"});
        break;
      case Kind::Fifo:
        ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
        stream = target;
        after.insert("t.gif");
        break;
      case Kind::LinkToFifo:
        ASSERT_EQ(::mkfifo(final.c_str(), 0666), 0);
        ASSERT_EQ(::symlink("final.gif", target.c_str()), 0);
        stream = final;
        after.insert({"t.gif", "final.gif"});
        break;
      case Kind::Device:
        if (::mknod(target.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
          std::printf("skipped: a device node as the movie: mknod needs root (%s)\n",
                      std::strerror(errno));
          continue;
        }
        after.insert("t.gif");
        break;
      case Kind::Socket:
        ASSERT_TRUE(MakeSocket(target));
        after.insert("t.gif");
        break;
      case Kind::ShutFolder:
      case Kind::NewInShutFolder: {
        const std::string shut = dir.File("shut");
        ASSERT_EQ(::mkdir(shut.c_str(), 0755), 0);
        target = shut + "/t.gif";
        if (row.kind == Kind::ShutFolder) WriteBytes(target, old);
        ::chmod(shut.c_str(), 0555);
        after.insert("shut");
        break;
      }
    }
    const struct stat before = StatOf(target);
    std::unique_ptr<FifoReader> reader;
    if (!stream.empty()) reader = std::make_unique<FifoReader>(stream);
    const CliResult r =
        RunProgram(CliPath(), "movie " + Quote(Planet) + " --steps 3 --out " + Quote(target), dir,
                   "TMPDIR=" + Quote(tmp) + " ");
    const std::string received = reader ? reader->Stop() : "";
    const std::string shown = target;
    switch (row.kind) {
      case Kind::ReadOnly:
        if (!Root()) {
          EXPECT_EQ(r.exit, 1);
          EXPECT_EQ(r.err, "taons-cli: " + shown + ": File access denied (" +
                               std::strerror(EACCES) + ")\n");
          EXPECT_EQ(ReadBytes(target), old);
          break;
        }
        [[fallthrough]];
      case Kind::Regular:
      case Kind::ShutFolder:
      case Kind::HardLink:
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_TRUE(IsGif(ReadBytes(target)));
        if (row.kind == Kind::HardLink || row.kind == Kind::ShutFolder) {
          EXPECT_EQ(StatOf(target).st_ino, before.st_ino);  // written in place
        }
        EXPECT_EQ(StatOf(target).st_mode & 07777, before.st_mode & 07777);
        if (row.kind == Kind::HardLink) {
          EXPECT_EQ(StatOf(target).st_nlink, 2u);
          EXPECT_EQ(ReadBytes(final), ReadBytes(target));
        }
        break;
      case Kind::Missing:
      case Kind::Dangling:
      case Kind::LinkToRegular: {
        EXPECT_EQ(r.exit, 0) << r.err;
        const std::string written = row.kind == Kind::Missing ? target : final;
        EXPECT_TRUE(IsGif(ReadBytes(written)));
        EXPECT_TRUE(S_ISREG(StatOf(written, false).st_mode));
        if (row.kind != Kind::Missing) {
          EXPECT_TRUE(S_ISLNK(StatOf(target, false).st_mode));
        }
        break;
      }
      case Kind::Fifo:
      case Kind::LinkToFifo:
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_TRUE(IsGif(received)) << received.size();
        EXPECT_TRUE(S_ISFIFO(StatOf(target).st_mode));
        if (row.kind == Kind::LinkToFifo) {
          EXPECT_TRUE(S_ISLNK(StatOf(target, false).st_mode));
        }
        break;
      case Kind::Device:
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_TRUE(S_ISCHR(StatOf(target).st_mode));
        break;
      case Kind::Socket:
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.err, "taons-cli: " + shown + ": I/O error " + std::to_string(ENXIO) + " (" +
                             std::strerror(ENXIO) + ")\n");
        EXPECT_TRUE(S_ISSOCK(StatOf(target).st_mode));
        break;
      case Kind::NewInShutFolder:
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.err,
                  "taons-cli: " + shown + ": File access denied (" + std::strerror(EACCES) + ")\n");
        EXPECT_FALSE(FileExists(target));
        break;
    }
    if (r.exit == 0) {
      EXPECT_EQ(r.err, OneLine(shown) + ": 4 frames\n");
    }
    EXPECT_EQ(Entries(dir.path()), after);  // no temporary file beside the target
    EXPECT_TRUE(Entries(tmp).empty());      // nor in the temporary folder
    if (row.kind == Kind::ShutFolder || row.kind == Kind::NewInShutFolder) {
      EXPECT_EQ(Entries(dir.File("shut")).size(), row.kind == Kind::ShutFolder ? 1u : 0u);
      ::chmod(dir.File("shut").c_str(), 0755);
    }
  }
}

// Every way a movie can fail ends with exit 1 (2 for a bad command line) and one line naming
// the movie and the cause, and leaves no file: never a count of frames and exit 0.
TEST(Movie, FailuresSayTheFileAndTheCause) {
  TempDir dir;
  const std::string out = dir.File("run.webm");
  const std::string nothing = dir.File("nothing");
  const std::string failing = StandIn(dir, "failing", "cat >/dev/null\nexit 3");
  const std::string talking =
      StandIn(dir, "talking",
              "cat >/dev/null\necho '[webm @ 0x55d0c8a0] Encoder gave up: Invalid argument' >&2\n"
              "exit 1");
  const std::string silent = StandIn(dir, "silent", "cat >/dev/null\nexit 0");
  const std::string early = StandIn(dir, "early", "head -c 1000 >/dev/null\nexit 0");
  const std::string killed = StandIn(dir, "killed", "head -c 1000 >/dev/null\nkill -9 $$");
  const std::string full = StandIn(dir, "full",
                                   "cat >/dev/null\necho 'Error writing trailer of "
                                   "/proc/self/fd/3: No space left on device' >&2\n"
                                   "exit 1");
  const std::string cut = StandIn(dir, "cut",
                                  "cat >/dev/null\necho 'Error writing trailer of /proc/self/fd/3: "
                                  "Input/output error' >&2\nexit 0");
  const std::string odd = dir.File("two\nlines\x1b[31m");  // a folder that is not there
  const std::string shownOdd = dir.path() + "/two\\nlines\\x1B[31m/run.webm";
  const std::string steps = " --steps 5 --out ";
  const struct {
    const char* name;
    std::string prefix, args;
    int exit;
    std::string err;
  } rows[] = {
      {"no ffmpeg on PATH", "PATH=" + Quote(nothing) + " ", steps + Quote(out), 1,
       out + ": ffmpeg was not found on PATH: movies are made by it (Debian package ffmpeg)"},
      {"ffmpeg fails silently", PathWith(failing), steps + Quote(out), 1,
       out + ": ffmpeg could not make the movie: exit status 3"},
      {"ffmpeg says why it fails", PathWith(talking), steps + Quote(out), 1,
       out + ": ffmpeg could not make the movie: [webm] Encoder gave up: Invalid argument"},
      {"ffmpeg makes nothing and says all is well", PathWith(silent), steps + Quote(out), 1,
       out + ": ffmpeg made 0 of the movie's 6 frames"},
      {"ffmpeg stops taking frames", PathWith(early), steps + Quote(out), 1,
       out + ": ffmpeg made 0 of the movie's 1 frames"},
      {"ffmpeg killed", PathWith(killed), steps + Quote(out), 1,
       out + ": ffmpeg could not make the movie: ffmpeg was ended by signal 9 (KILL)"},
      {"ffmpeg finds the disk full", PathWith(full), steps + Quote(out), 1,
       out + ": Disk full (" + std::strerror(ENOSPC) + ")"},
      {"ffmpeg's write fails though it exits 0", PathWith(cut), steps + Quote(out), 1,
       out + ": I/O error 5 (" + std::strerror(EIO) + ")"},
      {"an odd width for MP4", "", " --width 597" + steps + Quote(dir.File("run.mp4")), 2,
       "--width 597: .mp4 movies need even sides; give 596 or 598, or make a .webm or .gif, "
       "which takes any (see taons-cli --help)"},
      {"an odd height for MP4", "", " --height 201" + steps + Quote(dir.File("run.mp4")), 2,
       "--height 201: .mp4 movies need even sides; give 200 or 202, or make a .webm or .gif, "
       "which takes any (see taons-cli --help)"},
      {"not a movie name", "", steps + Quote(dir.File("run.avi")), 2,
       "movie makes .webm, .mp4 or .gif: --out needs a name ending in one, not '" +
           dir.File("run.avi") + "' (see taons-cli --help)"},
      {"a name with a newline and an escape in a missing folder", "",
       steps + Quote(odd + "/run.webm"), 1,
       shownOdd + ": Path not found (" + std::strerror(ENOENT) + ")"},
  };
  const std::set<std::string> folder = Entries(dir.path());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CliResult r = RunProgram(CliPath(), "movie " + Quote(Planet) + row.args, dir, row.prefix);
    EXPECT_EQ(r.exit, row.exit);
    EXPECT_EQ(r.err, "taons-cli: " + row.err + "\n");
    EXPECT_EQ(Entries(dir.path()), folder);  // no movie, nothing beside it
  }
  // Odd sides are a GIF's own: made at the size asked.
  const std::string gif = dir.File("odd.gif");
  const CliResult r = RunProgram(
      CliPath(),
      "movie " + Quote(Planet) + " --width 597 --height 201 --steps 2 --out " + Quote(gif), dir);
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(Decode(gif, dir, 597, 201).size(), 3u);
  // A name that needs escaping is shown on one line when the movie is made, too.
  const std::string strange = dir.File("a\nb\x1b.gif");
  const CliResult named =
      RunProgram(CliPath(), "movie " + Quote(Planet) + " --steps 2 --out " + Quote(strange), dir);
  EXPECT_EQ(named.exit, 0);
  EXPECT_EQ(named.err, dir.path() + "/a\\nb\\x1B.gif: 3 frames\n");
}

// A real full disk (a small tmpfs mounted in the test's own folder, in a mount namespace of its
// own): under the movie, filled before or while it is made, the movie fails naming itself and
// the cause and leaves nothing; a full temporary folder does not touch a movie made elsewhere.
TEST(Movie, FullDisksAreErrors) {
  if (!Root()) GTEST_SKIP() << "mounting a small disk needs root; the stand-in ffmpegs cover this";
  TempDir dir;
  const std::string disk = dir.File("disk");
  ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
  // Runs taons-cli with a 48 KB tmpfs at disk (filled first when asked); the listing of the
  // disk afterwards goes to listing.txt. Exit 77 when nothing can be mounted here.
  const auto onDisk = [&](const std::string& args, bool filled, const std::string& env) {
    const std::string script = dir.File("on-disk.sh");
    WriteBytes(
        script,
        "mount -t tmpfs -o size=48k tmpfs \"$1\" || exit 77\n"
        "if [ \"$2\" = filled ]; then dd if=/dev/zero of=\"$1/filler\" bs=4k 2>/dev/null; fi\n"
        "shift 2\n"
        "\"$@\"\n"
        "status=$?\n"
        "ls -A \"" +
            disk + "\" >\"" + dir.File("listing.txt") +
            "\"\n"
            "exit $status\n");
    return RunProgram("/usr/bin/unshare",
                      "-m sh " + Quote(script) + " " + Quote(disk) + " " +
                          (filled ? "filled" : "empty") + " env " + env + " " + Quote(CliPath()) +
                          " " + args,
                      dir);
  };
  const struct {
    const char* name;
    const char* suffix;
    bool filled;
  } rows[] = {
      {"WebM on a full disk", "webm", true},  {"MP4 on a full disk", "mp4", true},
      {"GIF on a full disk", "gif", true},    {"WebM filling the disk", "webm", false},
      {"MP4 filling the disk", "mp4", false}, {"GIF filling the disk", "gif", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string out = disk + "/t." + row.suffix;
    const CliResult r =
        onDisk("movie " + Quote(Planet) + " --steps 3000 --trails --out " + Quote(out), row.filled,
               "TMPDIR=" + Quote(dir.path()));
    if (r.exit == 77) GTEST_SKIP() << "no tmpfs can be mounted here: " << r.err;
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "taons-cli: " + out + ": Disk full (" + std::strerror(ENOSPC) + ")\n");
    EXPECT_EQ(ReadBytes(dir.File("listing.txt")), row.filled ? "filler\n" : "");
  }
  // The temporary folder full, the movie elsewhere: every frame is there.
  const std::string out = dir.File("t.webm");
  const CliResult r =
      onDisk("movie " + Quote(Planet) + " --steps 3000 --every 10 --trails --out " + Quote(out),
             true, "TMPDIR=" + Quote(disk));
  if (r.exit == 77) GTEST_SKIP() << "no tmpfs can be mounted here: " << r.err;
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, out + ": 301 frames\n");
  EXPECT_EQ(Decode(out, dir, 596, 200).size(), 301u);
}

// A recorder killed midway takes its ffmpeg with it at once (the real one, and one that would
// otherwise wait for ever), and leaves nothing at the movie's name or beside it.
TEST(Movie, KilledRecorderTakesFfmpegWithIt) {
  TempDir dir;
  const std::string sleeper = StandIn(dir, "sleeper", "exec sleep 600");
  const struct {
    const char* name;
    std::string path;  // PATH for the recorder
    bool reads;        // whether frames reach it
  } rows[] = {
      {"ffmpeg", std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin", true},
      {"an ffmpeg that takes no frames", sleeper + ":/usr/bin:/bin", false},
  };
  const std::string folder = dir.File("movies");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string out = folder + "/orbit.webm";
    const std::string cli = CliPath();
    const pid_t child = fork();
    if (child == 0) {
      ::setenv("PATH", row.path.c_str(), 1);
      ::setenv("TMPDIR", folder.c_str(), 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      execl(cli.c_str(), cli.c_str(), "movie", Planet.c_str(), "--steps", "100000000", "--trails",
            "--out", out.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(child, 0);
    pid_t maker = 0;
    EXPECT_TRUE(WaitUntil([&] {
      const std::vector<pid_t> c = ChildrenOf(child);
      maker = c.empty() ? 0 : c.front();
      return maker > 0;
    })) << "no ffmpeg started";
    if (row.reads) {
      EXPECT_TRUE(WaitUntil([&] { return BytesRead(maker) > 3 * 596 * 200 * 3; }))
          << "no frames reached ffmpeg";
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the recording ended early";
    if (maker > 0) {
      EXPECT_TRUE(WaitUntil([&] { return Ended(maker); }, 3000)) << "ffmpeg outlived its recorder";
      if (!Ended(maker)) ::kill(maker, SIGKILL);
    }
    EXPECT_FALSE(FileExists(out));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
}

// The writer killed at random moments over a whole recording, from its start to its exit, as
// the kill test kills every other writer: the target is always the old movie or the whole new
// one, its ffmpeg never outlives it, and a temporary file is left only by a kill that lands
// between naming it and renaming it over the target (rare), and the next save removes it.
TEST(Movie, KilledAtRandomMomentsLeavesTheOldOrTheNewMovie) {
  TempDir dir;
  const std::string cli = CliPath();
  const auto run = [&](const std::string& out, int steps) {
    return RunProgram(cli,
                      "movie " + Quote(Planet) + " --trails --steps " + std::to_string(steps) +
                          " --out " + Quote(out),
                      dir);
  };
  const std::string oldMovie = dir.File("old.gif"), newMovie = dir.File("new.gif");
  ASSERT_EQ(run(oldMovie, 20).exit, 0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run(newMovie, 60).exit, 0);
  const auto runTime = std::chrono::steady_clock::now() - start;
  const std::string oldBytes = ReadBytes(oldMovie), newBytes = ReadBytes(newMovie);
  ASSERT_NE(oldBytes, newBytes);
  const std::string folder = dir.File("movies");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string target = folder + "/t.gif";
  std::mt19937 random(12345);
  const long long window =
      std::chrono::duration_cast<std::chrono::microseconds>(runTime).count() * 12 / 10 + 1000;
  // A kill that lands after the writer's exit proves nothing, and the run's length was taken
  // once: on a machine whose load changes many may land late, so the trials go on until enough
  // writers were killed midway, up to a bound.
  int killed = 0, left = 0, whole = 0, trials = 0;
  const int wanted = 24, most = 240;
  for (int t = 0; t < most && killed < wanted; ++t, ++trials) {
    WriteBytes(target, oldBytes);
    const pid_t child = fork();
    if (child == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      execl(cli.c_str(), cli.c_str(), "movie", Planet.c_str(), "--trails", "--steps", "60", "--out",
            target.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(child, 0);
    // The kill comes at a random moment of the run: the moment is the test's subject here.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % window));
    std::vector<pid_t> makers = ChildrenOf(child);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    killed += WIFSIGNALED(status);
    for (const pid_t maker : makers) {
      EXPECT_TRUE(WaitUntil([&] { return Ended(maker); }, 3000)) << "ffmpeg outlived its recorder";
    }
    const std::string now = ReadBytes(target);
    whole += now == oldBytes || now == newBytes;
    EXPECT_TRUE(now == oldBytes || now == newBytes)
        << "trial " << t << ": " << now.size() << " bytes, neither the old nor the new movie";
    for (const std::string& name : Entries(folder))
      if (name != "t.gif") {
        ++left;
        std::filesystem::remove(folder + "/" + name);
      }
  }
  std::printf("movie kill test: %d trials, %d killed, movies whole: %d, temporary files left: %d\n",
              trials, killed, whole, left);
  EXPECT_GE(killed, wanted) << "the kills landed after the writers' exits";
  EXPECT_LE(left * 10, killed);
}

// A folder of the tests' own that nobody may use, with copies of this test program and of
// taons-cli in its bin: nobody may not reach the build folder itself.
class OpenFolder {
 public:
  OpenFolder() {
    path_ = (std::filesystem::temp_directory_path() / "taons-nobody-XXXXXX").string();
    if (::mkdtemp(path_.data()) == nullptr) path_.clear();
    if (path_.empty()) return;
    ::chmod(path_.c_str(), 0777);
    namespace fs = std::filesystem;
    const fs::path bin = fs::path(path_) / "bin";
    std::error_code ec;
    fs::create_directory(bin, ec);
    fs::copy_file(fs::read_symlink("/proc/self/exe"), bin / "cli_tests", ec);
    if (!ec) fs::copy_file(TAONS_CLI, bin / "taons-cli", ec);
    if (ec) return;
    for (const fs::path& p : {bin, bin / "cli_tests", bin / "taons-cli"}) ::chmod(p.c_str(), 0755);
    self_ = (bin / "cli_tests").string();
    cli_ = (bin / "taons-cli").string();
  }
  ~OpenFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  const std::string& self() const { return self_; }
  const std::string& cli() const { return cli_; }

 private:
  std::string path_, self_, cli_;
};

// The target table, the failures and the kill as nobody: read-only files and folders refused,
// the in-place cases, the same messages.
TEST(Movie, AsAnOrdinaryUser) {
  if (!Root()) GTEST_SKIP() << "already an ordinary user: the other tests ran as one";
  OpenFolder folder;
  ASSERT_FALSE(folder.self().empty());
  const std::string planet = folder.path() + "/planet.dao";
  WriteBytes(planet, ReadBytes(Planet));
  ::chmod(planet.c_str(), 0644);
  const std::string command =
      "TMPDIR=" + Quote(folder.path()) + " TAONS_TEST_CLI=" + Quote(folder.cli()) +
      " TAONS_TEST_PLANET=" + Quote(planet) +
      " setpriv --reuid=nobody --regid=nogroup --clear-groups " + Quote(folder.self()) +
      " --gtest_filter=Movie.EveryKindOfTarget:Movie.FailuresSayTheFileAndTheCause:"
      "Movie.KilledRecorderTakesFfmpegWithIt 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) output.append(buffer, n);
  const int status = ::pclose(p);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 126 || code == 127)
    GTEST_SKIP() << "nobody cannot run the tests from here: " << output;
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 3 tests"), std::string::npos) << output;
}

}  // namespace
