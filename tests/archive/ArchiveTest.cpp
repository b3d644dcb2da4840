// Run archives: written, read back and sought bit for bit; foreign and damaged files refused.
#include <gtest/gtest.h>
#include <hdf5.h>

#include "../core/HistoryScenes.h"
#include "../core/TestSupport.h"
#include "archive/Archive.h"
#include "core/Errors.h"

namespace {

// The scene's run with a frame every `every` steps and at the last step, as taons-cli makes it.
RunArchive Archived(const HistoryScene& scene, long long every) {
  RunArchive a;
  // The run steps a copy, so scene.start stays untouched for the fresh runs it is later compared
  // with.
  SimState s = scene.start;
  // The base and frame 0 are both taken before the first RunStep, so they describe the start
  // itself.
  CaptureBase(s, a.base);
  a.frames.push_back({0, {}});
  MakeRecord(s, a.frames.back().record);
  for (long long k = 1; k <= scene.lastStep; ++k) {
    RunStep(s);
    // The last step gets a frame even when it is off the grid: every = 100 with lastStep = 250
    // gives frames 0, 100, 200 and 250. If lastStep is itself a multiple, the single condition
    // still adds it only once.
    if (k % every == 0 || k == scene.lastStep) {
      a.frames.push_back({k, {}});
      MakeRecord(s, a.frames.back().record);
    }
  }
  return a;
}

// Gives an empty string when ReadArchive succeeds, so comparing with "" tests acceptance, and
// searching it for a message fails if a bad file was let through.
std::string ErrorOf(const std::string& path) {
  try {
    ReadArchive(path);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(Archive, SeekEqualsAFreshRun) {
  TempDir dir;
  for (const HistoryScene& scene : HistoryScenes()) {
    const std::string path = dir.File(std::string(scene.name) + ".h5");
    const RunArchive written = Archived(scene, 100);
    WriteArchive(path, written);
    const RunArchive read = ReadArchive(path);
    // Ends the test on a mismatch, because the loop below indexes written.frames by the size of
    // read.frames.
    ASSERT_EQ(read.frames.size(), written.frames.size());
    for (std::size_t f = 0; f < read.frames.size(); ++f) {
      EXPECT_EQ(read.frames[f].step, written.frames[f].step);
      EXPECT_EQ(read.frames[f].record, written.frames[f].record) << f;
    }
    EXPECT_EQ(read.base.Extra, written.base.Extra);
    EXPECT_EQ(read.base.TaonCount, MaxTaons);
    for (long long s : scene.table) {
      // Each seek fills a new state, so nothing left by an earlier seek can help it match.
      SimState sought;
      SeekArchive(read, s, sought);
      EXPECT_EQ(SameState(sought, FreshRun(scene.start, s)), "") << scene.name << " " << s;
    }
    SimState beyond;
    EXPECT_THROW(SeekArchive(read, scene.lastStep + 1, beyond), ArchiveError);
  }
}

// A file made with HDF5 directly: an H5MD file of another program, or ours less a part.
void MakeForeign(const std::string& path, const char* creator) {
  hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  hid_t h5md = H5Gcreate2(f, "h5md", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  hid_t c = H5Gcreate2(h5md, "creator", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  hid_t type = H5Tcopy(H5T_C_S1);
  // H5T_C_S1 is one character long by default, so the copy is widened to the text and its closing
  // null: 18 bytes for "another simulator".
  H5Tset_size(type, strlen(creator) + 1);
  hid_t space = H5Screate(H5S_SCALAR);
  hid_t attr = H5Acreate2(c, "name", type, space, H5P_DEFAULT, H5P_DEFAULT);
  H5Awrite(attr, type, creator);
  // HDF5 keeps a file open while objects in it are open, so every id is closed before H5Fclose for
  // the file to be complete on return.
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

  WriteBytes(dir.File("text.h5"), "step,taon,x\n1,1,0\n");
  WriteBytes(dir.File("half.h5"), bytes.substr(0, bytes.size() / 2));
  // These 200 bytes still begin with the HDF5 signature, so the file must be reported as damaged,
  // where text.h5 is no HDF5 file at all.
  WriteBytes(dir.File("headless.h5"), bytes.substr(0, 200));
  MakeForeign(dir.File("other.h5"), "another simulator");
  {
    hid_t f = H5Fcreate(dir.File("plain.h5").c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    H5Fclose(f);
  }
  WriteBytes(dir.File("part.h5"), bytes);
  {
    hid_t f = H5Fopen(dir.File("part.h5").c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    // Removing the link leaves a valid HDF5 file, so only the reader's own check for the dataset
    // can refuse it.
    H5Ldelete(f, "particles/taons/record/value", H5P_DEFAULT);
    H5Fclose(f);
  }
  const struct {
    const char* file;
    const char* message;  // a part of the error
  } cases[] = {
      {"text.h5", "is not an HDF5 file"},
      {"headless.h5", "is a damaged HDF5 file"},
      {"half.h5", "damaged"},
      {"plain.h5", "not an H5MD archive"},
      {"other.h5", "made by another simulator, not a taons run archive"},
      {"part.h5", "damaged taons run archive (/particles/taons/record/value is missing)"},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf(dir.File(c.file));
    EXPECT_NE(error.find(c.message), std::string::npos) << c.file << ": " << error;
  }
  EXPECT_THROW(ReadArchive(dir.File("missing.h5")), IoError);
  EXPECT_EQ(ErrorOf(good), "");
}

TEST(Archive, WriteFollowsTheWriteRule) {
  // A failing build or write leaves the old file as it was.
  TempDir dir;
  const std::string path = dir.File("run.h5");
  WriteBytes(path, "old");
  // An archive without frames cannot be built, and the error must come before the old file is
  // touched.
  EXPECT_THROW(WriteArchive(path, RunArchive{}), ArchiveError);
  EXPECT_EQ(ReadBytes(path), "old");
  WriteArchive(path, Archived(HistoryScenes()[0], 100));
  EXPECT_EQ(ErrorOf(path), "");
}

}  // namespace
