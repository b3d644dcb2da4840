// Run archives: streamed, read back and sought bit for bit, resumed as if never stopped;
// foreign and damaged files refused.
#include <gtest/gtest.h>
#include <hdf5.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "../core/HistoryScenes.h"
#include "../core/TestSupport.h"
#include "archive/Archive.h"
#include "core/Errors.h"

namespace {

// The scene's run with a frame every `every` steps and at the last step, as taons-cli makes it.
RunArchive Archived(const HistoryScene& scene, long long every, long long last = -1) {
  RunArchive a;
  a.every = every;
  SimState s = scene.start;
  // The base and frame 0 are taken before the first RunStep, so the archive holds the starting
  // state even when end is 0.
  CaptureBase(s, a.base);
  a.frames.push_back({0, {}});
  MakeRecord(s, a.frames.back().record);
  // A negative last means the scene's own last step; 0 is a real value and gives an archive of
  // frame 0 alone.
  const long long end = last < 0 ? scene.lastStep : last;
  for (long long k = 1; k <= end; ++k) {
    RunStep(s);
    // The end gets a frame even off the interval, and just one when both tests hold: every 100
    // with end 250 gives steps 0, 100, 200 and 250.
    if (k % every == 0 || k == end) {
      a.frames.push_back({k, {}});
      MakeRecord(s, a.frames.back().record);
    }
  }
  return a;
}

ArchiveStart Start(const std::string& path, long long every, const std::string& author = "") {
  return ArchiveStart{path, every, author, OtherFiles::Refuse, true};
}

// Opens the archive and drops it again, so it sees the errors of opening but not those of later
// reads. An empty result means the file was accepted.
std::string ErrorOf(const std::string& path) {
  try {
    ArchiveReader reader(path);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

std::vector<RunHistory::Snapshot> AllFrames(const std::string& path) {
  ArchiveReader reader(path);
  return reader.ReadFrames(0, reader.Frames());
}

bool SameFrames(const std::vector<RunHistory::Snapshot>& a,
                const std::vector<RunHistory::Snapshot>& b) {
  // Equal sizes come first because the loop indexes b by a's length. Steps are compared as well as
  // records, so a right record under a wrong step number counts as a difference.
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k].step != b[k].step || a[k].record != b[k].record) return false;
  return true;
}

TEST(Archive, SeekEqualsAFreshRun) {
  TempDir dir;
  for (const HistoryScene& scene : HistoryScenes()) {
    const std::string path = dir.File(std::string(scene.name) + ".h5");
    const RunArchive written = Archived(scene, 100);
    WriteArchive(path, written);
    const ArchiveReader read(path);
    ASSERT_EQ(read.Frames(), written.frames.size());
    EXPECT_TRUE(SameFrames(read.ReadFrames(0, read.Frames()), written.frames));
    EXPECT_EQ(read.Base().Extra, written.base.Extra);
    EXPECT_EQ(read.Base().TaonCount, MaxTaons);
    EXPECT_EQ(read.Every(), 100);
    EXPECT_EQ(read.LastStep(), scene.lastStep);
    // With frames 100 steps apart, a step between two of them has to be replayed from a frame;
    // comparing with a run from the start shows that the detour leaves no trace in the state.
    for (long long s : scene.table) {
      SimState sought;
      SeekArchive(read, s, sought);
      EXPECT_EQ(SameState(sought, FreshRun(scene.start, s)), "") << scene.name << " " << s;
    }
    // Valid steps run from 0 to the last one inclusive; these are the nearest values outside each
    // end.
    SimState beyond;
    EXPECT_THROW(SeekArchive(read, scene.lastStep + 1, beyond), ArchiveError);
    EXPECT_THROW(SeekArchive(read, -1, beyond), ArchiveError);
  }
}

TEST(Archive, SpreadKeepsTheEndsAndAtMostItsCount) {
  TempDir dir;
  const HistoryScene scene = HistoryScenes()[0];
  // A frame at every step up to 300 makes 301 frames, which the counts below are chosen around.
  WriteArchive(dir.File("run.h5"), Archived(scene, 1, 300));
  const ArchiveReader read(dir.File("run.h5"));
  // 2 leaves room for the ends alone, 7 and 100 force thinning, 301 is exactly the number stored
  // and 1000 asks for more than there are.
  for (std::size_t most : {2u, 7u, 100u, 301u, 1000u}) {
    const auto frames = read.Spread(most);
    EXPECT_LE(frames.size(), most);
    EXPECT_EQ(frames.front().step, 0);
    EXPECT_EQ(frames.back().step, 300);
    // Strictly rising steps also rule out a frame given twice, which a request for 1000 out of 301
    // could tempt it to do.
    for (std::size_t k = 1; k < frames.size(); ++k) EXPECT_LT(frames[k - 1].step, frames[k].step);
  }
}

TEST(Archive, ProgressCancelsAndAFailedReplayStepSaysWhere) {
  TempDir dir;
  // A failing scene's frames, then a frame past its failing step: a replay across it fails.
  const std::vector<HistoryScene> scenes = HistoryScenes();
  // Points into the local vector scenes, which therefore has to outlive it. A scene whose lastStep
  // is below its steps stopped early; if several did, the last one is taken.
  const HistoryScene* failing = nullptr;
  for (const HistoryScene& scene : scenes)
    if (scene.lastStep < scene.steps) failing = &scene;
  ASSERT_NE(failing, nullptr);
  // The interval is longer than the run, so the only frames are step 0 and lastStep.
  RunArchive a = Archived(*failing, failing->lastStep + 10);
  a.frames.resize(1);
  // The lastStep frame is dropped and one at lastStep + 2 put in, which brings lastStep + 1 into
  // range while leaving frame 0 as the only place to replay from. Its record is merely a copy of
  // frame 0's: the seek fails before getting there.
  a.frames.push_back({failing->lastStep + 2, a.frames.front().record});
  a.every = failing->lastStep + 10;
  WriteArchive(dir.File("fails.h5"), a);
  const ArchiveReader read(dir.File("fails.h5"));
  SimState s;
  long long reached = 0;
  EXPECT_THROW(SeekArchive(read, failing->lastStep + 1, s,
                           [&](long long k) {
                             reached = k;
                             return true;
                           }),
               FloatError);
  // The failing step is not reported as progress, and the state stays at the last step that
  // succeeded.
  EXPECT_EQ(reached, failing->lastStep);
  EXPECT_EQ(s.StepCount, failing->lastStep);
  try {
    // The callback answers true to go on. It first answers false at step 5, and that is the step
    // the exception carries.
    SeekArchive(read, failing->lastStep, s, [](long long k) { return k < 5; });
    ADD_FAILURE() << "not cancelled";
  } catch (const SeekCancelled& c) {
    EXPECT_EQ(c.step, 5);
  }
}

// A file made with HDF5 directly: an H5MD file of another program.
void MakeForeign(const std::string& path, const char* creator) {
  // Writes just the h5md group and the creator's name, enough to pass for H5MD while naming
  // another program.
  hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  hid_t h5md = H5Gcreate2(f, "h5md", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  hid_t c = H5Gcreate2(h5md, "creator", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  hid_t type = H5Tcopy(H5T_C_S1);
  // H5T_C_S1 is a string of one character; it is widened to the name's length plus its terminating
  // zero. Being of fixed length, it is written from the characters themselves, not from a pointer
  // to them.
  H5Tset_size(type, strlen(creator) + 1);
  hid_t space = H5Screate(H5S_SCALAR);
  hid_t attr = H5Acreate2(c, "name", type, space, H5P_DEFAULT, H5P_DEFAULT);
  H5Awrite(attr, type, creator);
  // Every handle is closed, since HDF5 by default keeps a file open while an object in it still
  // is, and the reader is to open this one afresh.
  H5Aclose(attr);
  H5Sclose(space);
  H5Tclose(type);
  H5Gclose(c);
  H5Gclose(h5md);
  H5Fclose(f);
}

TEST(Archive, ForeignAndDamagedFilesAreRefused) {
  TempDir dir;
  const std::string good = dir.File("good.h5");
  WriteArchive(good, Archived(HistoryScenes()[0], 50));
  const std::string bytes = ReadBytes(good);

  // Plain text lacks the HDF5 signature, whereas the two cut files below keep it at their start;
  // hence "not an HDF5 file" for one and "damaged" for the others.
  WriteBytes(dir.File("text.h5"), "step,taon,x\n1,1,0\n");
  WriteBytes(dir.File("half.h5"), bytes.substr(0, bytes.size() / 2));
  WriteBytes(dir.File("headless.h5"), bytes.substr(0, 200));
  MakeForeign(dir.File("other.h5"), "another simulator");
  {
    // A sound HDF5 file with nothing but its root group.
    hid_t f = H5Fcreate(dir.File("plain.h5").c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    H5Fclose(f);
  }
  const struct {
    const char* file;
    const char* message;  // a part of the error
  } cases[] = {
      {"text.h5", "is not an HDF5 file"},
      {"headless.h5", "damaged"},
      {"half.h5", "damaged"},
      {"plain.h5", "not an H5MD archive"},
      {"other.h5", "made by another simulator, not a taons run archive"},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf(dir.File(c.file));
    EXPECT_NE(error.find(c.message), std::string::npos) << c.file << ": " << error;
  }
  EXPECT_THROW(ArchiveReader(dir.File("missing.h5")), IoError);
  // The control: the uncut source of the damaged copies opens, so their refusals come from the
  // cuts.
  EXPECT_EQ(ErrorOf(good), "");
}

TEST(Archive, TheOldArchiveStaysUntilTheRunEnds) {
  TempDir dir;
  const std::string path = dir.File("run.h5");
  WriteBytes(path, "old");
  // An archive without frames is refused before the target is touched.
  EXPECT_THROW(WriteArchive(path, RunArchive{}), ArchiveError);
  EXPECT_EQ(ReadBytes(path), "old");
  const HistoryScene scene = HistoryScenes()[0];
  {
    ArchiveWriter writer(Start(path, 10, "A. Author"), scene.start);
    EXPECT_EQ(writer.PartialPath(), path + ".partial");
    SimState s = scene.start;
    for (long long k = 1; k <= 100; ++k) {
      RunStep(s);
      if (k % 10 == 0) writer.Append(k, s);
    }
    // Without the flush, appended frames could still sit in the writer's buffers, out of the
    // reader's sight.
    writer.Flush();
    // Readable while it grows, and the old file untouched.
    const ArchiveReader live(path + ".partial");
    // Ten appended frames, at steps 10 to 100, and the starting frame, which the constructor
    // writes itself.
    EXPECT_EQ(live.Frames(), 11u);
    EXPECT_EQ(ReadBytes(path), "old");
    writer.Finish();
  }
  EXPECT_FALSE(FileExists(path + ".partial"));
  const ArchiveReader done(path);
  EXPECT_EQ(done.LastStep(), 100);
  EXPECT_EQ(done.Author(), "A. Author");
}

TEST(Archive, ResumedRunEqualsOneNeverStopped) {
  TempDir dir;
  const HistoryScene scene = HistoryScenes()[0];
  // 250 is no multiple of 7 (the last one is 245), so the closing frame falls off the interval and
  // has to survive a resume too.
  const long long steps = 250, every = 7;
  WriteArchive(dir.File("whole.h5"), Archived(scene, every, steps));
  const auto whole = AllFrames(dir.File("whole.h5"));
  const std::string path = dir.File("run.h5");
  // Stopped at several points (the writer destroyed without Finish, as a signal leaves it).
  for (long long stop : {0LL, 3LL, 70LL, 224LL, 250LL}) {
    {
      ArchiveWriter first(Start(path, every), scene.start);
      SimState s = scene.start;
      for (long long k = 1; k <= stop; ++k) {
        RunStep(s);
        if (k % every == 0 || k == steps) first.Append(k, s);
      }
    }
    ASSERT_TRUE(FileExists(path + ".partial"));
    SimState s = scene.start;
    // The state passed in must be the run's start, by which another run is told apart; on return
    // it is the state at the frame resumed from.
    auto writer = ArchiveWriter::Resume(Start(path, every), s, steps);
    EXPECT_EQ(writer->Note(), "");
    const long long from = writer->ResumedFrom();
    // Integer division finds the last frame before the stop: 3 gives 0, and 224 gives 224. A stop
    // at 250 gives 250 and not 245, because the end had its own frame.
    EXPECT_EQ(from, stop == steps ? steps : stop / every * every) << stop;
    EXPECT_EQ(SameState(s, FreshRun(scene.start, from)), "") << stop;
    for (long long k = from + 1; k <= steps; ++k) {
      RunStep(s);
      if (k % every == 0 || k == steps) writer->Append(k, s);
    }
    writer->Finish();
    // Each round after the first also runs with the finished archive of the round before under the
    // same path.
    EXPECT_TRUE(SameFrames(AllFrames(path), whole)) << stop;
    EXPECT_FALSE(FileExists(path + ".partial"));
  }
  // With nothing to resume it starts afresh.
  SimState s = scene.start;
  // -1 means started afresh, as distinct from 0, which is a run resumed at its first frame.
  EXPECT_EQ(ArchiveWriter::Resume(Start(dir.File("new.h5"), every), s, steps)->ResumedFrom(), -1);
}

TEST(Archive, ResumeRefusesAnotherRunAndASecondWriter) {
  TempDir dir;
  const std::string path = dir.File("run.h5");
  const HistoryScene scene = HistoryScenes()[0];
  { ArchiveWriter stopped(Start(path, 5), scene.start); }
  SimState s = scene.start;
  // The stopped writer left a partial file with interval 5, so 6 cannot continue it.
  try {
    ArchiveWriter::Resume(Start(path, 6), s, 100);
    ADD_FAILURE() << "another interval resumed";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.facts().kind, ArchiveError::Kind::OtherRun);
  }
  // Here the interval matches and only the starting state differs.
  SimState other = HistoryScenes()[1].start;
  EXPECT_THROW(ArchiveWriter::Resume(Start(path, 5), other, 100), ArchiveError);
  // A plain constructor may take over the abandoned partial file. This writer has to stay alive
  // through the block below, since it is its hold on the file that makes the second one fail.
  ArchiveWriter live(Start(path, 5), scene.start);
  try {
    ArchiveWriter second(Start(path, 5), scene.start);
    ADD_FAILURE() << "two writers of one archive";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.facts().kind, ArchiveError::Kind::InUse);
  }
}

TEST(Archive, HardLinkedTargetKeepsItsOldBytesWhenTheFileSizeLimitHits) {
  TempDir dir;
  const std::string path = dir.File("run.h5");
  WriteArchive(path, Archived(HistoryScenes()[0], 50, 50));
  const std::string old = ReadBytes(path);
  // Two names for one inode: a write in place through either would show under both, so both are
  // checked at the end.
  ASSERT_EQ(::link(path.c_str(), dir.File("other-name.h5").c_str()), 0);
  // In a child: the limit (and its SIGXFSZ) must not reach the test.
  const pid_t child = ::fork();
  if (child == 0) {
    // By default SIGXFSZ kills the process; ignored, it lets the write fail with an error that can
    // surface as IoError.
    std::signal(SIGXFSZ, SIG_IGN);
    // Room for the old archive's size and 4096 bytes more, while the new one has 401 frames
    // against the old one's 2.
    const rlimit limit{static_cast<rlim_t>(old.size() + 4096),
                       static_cast<rlim_t>(old.size() + 4096)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The exit code carries the outcome to the parent: 3 for the expected IoError, 4 for another
    // exception, 0 for a write that went through. _exit skips destructors and exit handlers, so
    // the child cannot clean up the directory the parent still reads.
    try {
      WriteArchive(path, Archived(HistoryScenes()[0], 1, 400));
    } catch (const IoError&) {
      ::_exit(3);
    } catch (...) {
      ::_exit(4);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WEXITSTATUS has a meaning only for a child that exited, not for one killed by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(ReadBytes(dir.File("other-name.h5")), old);
}

TEST(Archive, TheLayoutTableNamesEveryDatasetOnce) {
  std::vector<std::string> paths;
  for (const ArchiveField& f : ArchiveLayout()) {
    ASSERT_NE(f.path, nullptr);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), f.path), 0) << f.path;
    paths.push_back(f.path);
    // The target is sought among the rows read so far, so a link has to come after the dataset it
    // points to.
    if (f.linkOf != nullptr) {
      EXPECT_NE(std::find(paths.begin(), paths.end(), f.linkOf), paths.end());
    }
  }
}

// docs/file-formats.md's table of datasets, as the layout table gives it.
std::string LayoutRows() {
  // The last kind breaks out to the return below instead of a default label, so the compiler can
  // still warn when a new kind is not handled.
  const auto type = [](ArchiveType t) {
    switch (t) {
      case ArchiveType::I32:
        return "int32";
      case ArchiveType::I64:
        return "int64";
      case ArchiveType::U8:
        return "uint8";
      case ArchiveType::F64:
        break;
    }
    return "float64";
  };
  const auto shape = [](ArchiveDims d) {
    switch (d) {
      case ArchiveDims::Scalar:
        return "scalar";
      case ArchiveDims::Slots:
        return "slots in use";
      case ArchiveDims::AllSlots:
        return "20";
      case ArchiveDims::Extra:
        return "1800";
      case ArchiveDims::Frames:
        return "frames";
      case ArchiveDims::FramesSlots:
        return "frames x 20";
      case ArchiveDims::FramesSlots3:
        return "frames x 20 x 3";
      case ArchiveDims::Frames3:
        return "frames x 3";
      case ArchiveDims::FramesRecord:
        break;
    }
    return "frames x 1648";
  };
  std::string rows = "| dataset | type | shape | holds |\n|---|---|---|---|\n";
  // An F64 field of FramesSlots3, for example, gets float64 and frames x 20 x 3 in its middle
  // columns. The page is compared character by character, so spacing counts.
  for (const ArchiveField& f : ArchiveLayout())
    rows += std::string("| `/") + f.path + "` | " + type(f.type) + " | " + shape(f.dims) + " | " +
            f.holds + " |\n";
  return rows;
}

TEST(Archive, TheFileFormatsTableIsTheLayoutTable) {
  const std::string page = ReadBytes(TAONS_SOURCE_DIR "/docs/file-formats.md");
  // The begin mark includes its line break and the end mark has none before it, so the text
  // between them starts at the header row and ends with the last row's line break, just as
  // LayoutRows builds it.
  const std::string begin = "<!-- archive layout: begin -->\n",
                    end = "<!-- archive layout: end -->";
  const auto from = page.find(begin), to = page.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string table = LayoutRows();
  // With from at 100, the begin mark 31 characters long and to at 500, the text compared starts at
  // 131 and is 369 long.
  if (page.substr(from + begin.size(), to - from - begin.size()) != table) {
    // The table to paste between the marks.
    WriteBytes(TAONS_BUILD_DIR "/archive-layout.md", table);
    ADD_FAILURE() << "docs/file-formats.md's dataset table is not the layout table; it is in "
                  << TAONS_BUILD_DIR "/archive-layout.md";
  }
}

}  // namespace
