// taons-cli run --archive and seek: exact restores, what h5py and h5dump see, and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../core/HistoryScenes.h"
#include "CliRunner.h"
#include "archive/Archive.h"
#include "core/ConfigFile.h"
#include "figures/Scenes.h"

namespace {

// Exercises the command-line program from outside and judges it by exit code, output streams and
// the files it leaves. The tests work in a temporary folder of their own: a starting state is
// saved as a .dao file, `run` turns it into an HDF5 archive, and `seek`, `info`, `export`, h5dump
// or a Python script read that archive back. Exactness is tested by comparing whole files or
// records, so a single differing bit fails. Two tests also use the archive library directly, one
// to build an archive that cannot be replayed and one to compare frames. Exit codes follow one
// pattern: 2 for a bad command line, 1 for a bad file or step, 3 for a floating-point error in the
// simulation.
std::string Saved(const TempDir& dir, const std::string& name, SimState s) {
  SaveConfiguration(s, dir.File(name));
  return dir.File(name);
}

// Runs a Python check (Debian's python3, with h5py) on the files given.
CliResult Python(const std::string& script, const TempDir& dir,
                 const std::vector<std::string>& files) {
  // The script is passed as a file, so it needs no shell quoting of its own; the files follow it
  // and arrive as sys.argv[1], sys.argv[2] and so on, in the order given.
  WriteBytes(dir.File("check.py"), script);
  std::string args = Quote(dir.File("check.py"));
  for (const std::string& f : files) args += " " + Quote(f);
  return RunProgram("/usr/bin/python3", args, dir);
}

// Saves a cluster under the fixed name cluster.dao and returns its path. Other tests rely on what
// it holds: 20 slots, which appear as the 20 in the dataset shapes, and the file name itself,
// which the killed-run test expects in its folder listing.
std::string ClusterFile(const TempDir& dir) {
  SimState s;
  BuildCluster(s);
  return Saved(dir, "cluster.dao", s);
}

// For each step in a scene's table, the state that `seek` restores from the archive must equal,
// byte for byte, the state of a new run from the start to that step. Frames are only asked for at
// intervals of 100, so a step such as 150 has to be recomputed from an earlier frame.
TEST(CliArchive, SeekEqualsAFreshRun) {
  TempDir dir;
  for (const HistoryScene& scene : HistoryScenes()) {
    // scene.dao is overwritten for each scene, while the archive carries the scene's name. The
    // absence check below therefore can't be upset by an archive left from an earlier scene.
    const std::string file = Saved(dir, "scene.dao", scene.start);
    const std::string archive = dir.File(std::string(scene.name) + ".h5");
    const CliResult run = Cli("run " + Quote(file) + " --steps " + std::to_string(scene.steps) +
                                  " --archive " + Quote(archive) + " --every 100",
                              dir);
    // A lastStep below steps marks a scene that breaks down on the way. It is first run past that
    // point to see the failure, then again to exactly lastStep, so that the seeks below have an
    // archive to read.
    if (scene.lastStep < scene.steps) {
      // A failing run writes no archive.
      EXPECT_EQ(run.exit, 3) << run.err;
      // This has to come before the second run, which creates the archive under the same name.
      EXPECT_FALSE(FileExists(archive));
      ASSERT_EQ(Cli("run " + Quote(file) + " --steps " + std::to_string(scene.lastStep) +
                        " --archive " + Quote(archive) + " --every 100",
                    dir)
                    .exit,
                0);
    } else {
      ASSERT_EQ(run.exit, 0) << run.err;
    }
    // Both files are written anew for each step. The asserts on the exit codes stop the test when
    // a command fails, so a stale file from the previous step is not compared.
    for (long long s : scene.table) {
      const std::string step = std::to_string(s);
      ASSERT_EQ(
          Cli("run " + Quote(file) + " --steps " + step + " --out " + Quote(dir.File("fresh.dao")),
              dir)
              .exit,
          0);
      const CliResult seek = Cli(
          "seek " + Quote(archive) + " " + step + " --out " + Quote(dir.File("sought.dao")), dir);
      ASSERT_EQ(seek.exit, 0) << seek.err;
      EXPECT_EQ(ReadBytes(dir.File("sought.dao")), ReadBytes(dir.File("fresh.dao")))
          << scene.name << " step " << s;
    }
  }
}

// Checks the archive with an independent HDF5 reader against the csv written by the same run. With
// 45 steps and an interval of 10 the frames are 0, 10, 20, 30, 40 and 45: the final step gets a
// frame although it is no multiple of 10, which gives the 6 in the shapes and in the row count.
TEST(CliArchive, H5pyReadsThePositionsTheCsvHolds) {
  TempDir dir;
  const std::string file = ClusterFile(dir);
  ASSERT_EQ(Cli("run " + Quote(file) + " --steps 45 --every 10 --archive " +
                    Quote(dir.File("run.h5")) + " --csv " + Quote(dir.File("run.csv")),
                dir)
                .exit,
            0);
  // A record holds each coordinate as 20 packed values of 10 bytes, so the offsets lie 200 apart:
  // y of taon 3 (i = 2) starts at 624 + 10 * 2 = 644. Six zero bytes pad a value to the 16 that
  // numpy's longdouble takes on x86-64. With precision=16 there is one digit before the point and
  // 16 after, hence 17 in all, and comparing as Decimal ignores how the number is written. The
  // float64 datasets must equal the extended value rounded once, not the csv text.
  const std::string script = R"(
import csv, sys, h5py, numpy
from decimal import Decimal
f = h5py.File(sys.argv[1], "r")
assert list(f["h5md"].attrs["version"]) == [1, 1]
assert f["h5md/creator"].attrs["name"] == b"taons"
assert f["h5md/author"].attrs["name"]
t = f["particles/taons"]
assert t["box"].attrs["dimension"] == 3
assert [b.decode() if isinstance(b, bytes) else b for b in t["box"].attrs["boundary"]] == ["none"] * 3
pos, vel, ids = t["position/value"], t["velocity/value"], t["id/value"]
steps = list(t["position/step"])
assert steps == [0, 10, 20, 30, 40, 45], steps
assert pos.dtype == numpy.float64 and pos.shape == (6, 20, 3)
assert t["record/value"].shape == (6, 1648)
assert list(t["velocity/step"]) == steps
dt = float(f["parameters/dt"][()])
assert numpy.array_equal(t["position/time"][:], numpy.array(steps) * dt)
# Each value as its frame's record holds it (80-bit extended): the csv prints it to 17 digits,
# the float64 datasets hold it rounded to the nearest double.
records = t["record/value"]
offsets = {"x": 424, "y": 624, "z": 824, "ux": 1024, "uy": 1224, "uz": 1424}
def extended(k, offset, i):
    raw = bytes(records[k, offset + 10 * i:offset + 10 * i + 10]) + bytes(6)
    return numpy.frombuffer(raw, dtype=numpy.longdouble)[0]
rows = 0
for row in csv.DictReader(open(sys.argv[2])):
    k = steps.index(int(row["step"]))
    i = int(row["taon"]) - 1
    assert ids[k, i] == i + 1
    for a, name in enumerate("xyz"):
        for key, data in ((name, pos), ("u" + name, vel)):
            x = extended(k, offsets[key], i)
            digits = numpy.format_float_scientific(x, precision=16, unique=False)
            assert Decimal(row[key]) == Decimal(digits), (row[key], digits)
            assert data[k, i, a] == numpy.float64(x), (key, data[k, i, a], x)
    rows += 1
assert rows == 6 * 20, rows
for p in ("A", "B", "dt", "Ann", "destruction"):
    assert p in f["parameters"], p
print("ok")
)";
  const CliResult r = Python(script, dir, {dir.File("run.h5"), dir.File("run.csv")});
  // A failed Python assert ends the script with a nonzero code and a traceback on stderr, which is
  // printed here. The "ok" shows that the script got to its last line.
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");
}

TEST(CliArchive, DestroyedTaonIsMarkedFromItsStepOn) {
  TempDir dir;
  const HistoryScene scene = HistoryScenes()[0];
  // The position in the table matters: entry 6 of the first scene must remain its destruction
  // step, or the expected ids below no longer fit.
  const long long d = scene.table[6];  // the destruction step
  ASSERT_EQ(Cli("run " + Quote(Saved(dir, "d.dao", scene.start)) + " --steps " +
                    std::to_string(d + 1) + " --archive " + Quote(dir.File("d.h5")),
                dir)
                .exit,
            0);
  // Reads the first five ids of the last three frames, counted from the end because the run stops
  // at step d + 1. Taons 1 and 2 are present in the third-last frame and are -1 in the two after
  // it, while 3 and 4 keep their ids. Slot 5 is -1 in all three, so the mark also stands for a
  // slot that holds no taon.
  const CliResult r = RunProgram(
      "/usr/bin/python3",
      "-c " +
          Quote("import h5py, sys; i = h5py.File(sys.argv[1])['particles/taons/id/value']; "
                "print(list(i[-3, :5]), list(i[-2, :5]), list(i[-1, :5]))") +
          " " + Quote(dir.File("d.h5")),
      dir);
  EXPECT_EQ(r.out, "[1, 2, 3, 4, -1] [-1, -1, 3, 4, -1] [-1, -1, 3, 4, -1]\n") << r.err;
}

TEST(CliArchive, H5dumpShowsAnH5mdLayout) {
  TempDir dir;
  ASSERT_EQ(Cli("run " + Quote(ClusterFile(dir)) + " --steps 20 --every 10 --archive " +
                    Quote(dir.File("run.h5")),
                dir)
                .exit,
            0);
  // Only the structure is printed here, without the datasets' values. Steps 0, 10 and 20 make
  // three frames, which explains ( 3, 20, 3 ): frames, slots, coordinates. The frame dimension
  // must be unlimited, since frames are appended along it.
  const CliResult r = RunProgram("h5dump", "-H -A " + Quote(dir.File("run.h5")), dir);
  ASSERT_EQ(r.exit, 0) << r.err;
  for (const char* part :
       {"GROUP \"h5md\"", "ATTRIBUTE \"version\"", "GROUP \"author\"", "GROUP \"creator\"",
        "GROUP \"particles\"", "GROUP \"taons\"", "GROUP \"box\"", "ATTRIBUTE \"dimension\"",
        "ATTRIBUTE \"boundary\"", "GROUP \"position\"", "GROUP \"velocity\"", "GROUP \"id\"",
        "DATASET \"step\"", "DATASET \"time\"",
        "SIMPLE { ( 3, 20, 3 ) / ( H5S_UNLIMITED, 20, 3 ) }", "GROUP \"parameters\""})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  // The header listing shows that the attributes exist; this second call checks the values stored
  // in two of them.
  const CliResult values = RunProgram(
      "h5dump", "-a /h5md/version -a /particles/taons/box/boundary " + Quote(dir.File("run.h5")),
      dir);
  EXPECT_NE(values.out.find("(0): 1, 1"), std::string::npos) << values.out;
  EXPECT_NE(values.out.find("(0): \"none\", \"none\", \"none\""), std::string::npos) << values.out;
}

// A new archive grows under the name run.h5.partial and must not touch an existing run.h5 before
// it is complete. SIGKILL can't be caught, so the program has no chance to tidy up and the folder
// shows what it had on disk at that moment.
TEST(CliArchive, KilledRunLeavesTheOldArchiveAndItsArchiveInProgress) {
  TempDir dir;
  const std::string file = ClusterFile(dir);
  const std::string archive = dir.File("run.h5");
  ASSERT_EQ(Cli("run " + Quote(file) + " --steps 10 --archive " + Quote(archive), dir).exit, 0);
  const std::string old = ReadBytes(archive);
  // The step count is far beyond what half a second allows, so the signal meets a run still in
  // progress.
  const CliResult killed =
      RunProgram("timeout",
                 "-s KILL 0.5 " + Quote(TAONS_CLI) + " run " + Quote(file) +
                     " --steps 100000000 --archive " + Quote(archive) + " --every 100",
                 dir);
  // 137 is 128 + 9, the code for an end by SIGKILL. Any other value means that the run ended in
  // another way and the checks below would prove nothing.
  EXPECT_EQ(killed.exit, 137);
  EXPECT_EQ(ReadBytes(archive), old);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives entries in no fixed order, so they are sorted before the
  // comparison. The full list is compared, so an unexpected extra file fails too.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"cluster.dao", "run.h5", "run.h5.partial", "stderr.txt"}));
}

TEST(CliArchive, ErrorsAreClear) {
  TempDir dir;
  const std::string file = ClusterFile(dir);
  const std::string archive = dir.File("run.h5");
  ASSERT_EQ(Cli("run " + Quote(file) + " --steps 10 --archive " + Quote(archive), dir).exit, 0);
  // An existing file with the wrong content; it is a separate case from missing.h5, which is not
  // there at all.
  WriteBytes(dir.File("text.h5"), "not hdf5\n");
  // Each case gives the arguments, the exit code and a part of the message. The first six are
  // faults in the command line itself and give 2; the others are well-formed commands that fail on
  // the step or the archive and give 1.
  const struct {
    std::string args;
    int exit;
    std::string message;
  } cases[] = {
      {"run " + Quote(file) + " --steps 5 --every 2", 2,
       "--every goes with --csv FILE, --observables FILE or --archive RUN.h5"},
      {"run " + Quote(file) + " --steps 5 --archive -", 2,
       "an archive cannot go to standard output"},
      {"run " + Quote(file) + " --steps 5 --archive " + Quote(file), 2, "is the input FILE"},
      {"seek " + Quote(archive), 2, "seek needs a STEP after the archive"},
      {"seek " + Quote(archive) + " 3", 2, "seek needs --out STATE"},
      {"seek " + Quote(archive) + " x --out o.dao", 2, "STEP"},
      {"seek " + Quote(archive) + " 11 --out " + Quote(dir.File("o.dao")), 1,
       "step 11 is outside the archive (steps 0 to 10)"},
      {"seek " + Quote(dir.File("text.h5")) + " 1 --out " + Quote(dir.File("o.dao")), 1,
       "text.h5 is not an HDF5 file"},
      {"seek " + Quote(file) + " 1 --out " + Quote(dir.File("o.dao")), 1, "is not an HDF5 file"},
      {"seek " + Quote(dir.File("missing.h5")) + " 1 --out " + Quote(dir.File("o.dao")), 1,
       "missing.h5"},
  };
  for (const auto& c : cases) {
    const CliResult r = Cli(c.args, dir);
    EXPECT_EQ(r.exit, c.exit) << c.args << ": " << r.err;
    // Only a fragment is looked for, so the text around it, such as the program's name or the
    // path, may change without breaking the case.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    EXPECT_FALSE(FileExists(dir.File("o.dao"))) << c.args;
  }
  EXPECT_EQ(Cli("seek --help", dir).exit, 0);
}

TEST(CliArchive, HostileArchivesAreRefusedByEveryCommand) {
  TempDir dir;
  // The Python script fills the folder h with archives and prints one line for each bad one. It is
  // told which program to use through the TAONS_CLI variable, set by the prefix in front of the
  // command.
  const CliResult made = RunProgram(
      "/usr/bin/python3",
      Quote(TAONS_SOURCE_DIR "/tests/archive/hostile_archives.py") + " " + Quote(dir.File("h")),
      dir, "TAONS_CLI=" + Quote(TAONS_CLI) + " ");
  ASSERT_EQ(made.exit, 0) << made.err;
  std::istringstream lines(made.out);
  std::string line;
  int cases = 0;
  while (std::getline(lines, line)) {
    // A line has three fields separated by tabs. The first is the archive's name without .h5 and
    // the last is the text its error must contain; the middle one is skipped. The second search
    // starts at tab + 1, or it would find the first tab again.
    const auto tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
    const std::string name = line.substr(0, tab), fragment = line.substr(tab2 + 1);
    const std::string file = dir.File("h/" + name + ".h5");
    // The same damage must be reported alike whichever command opens the file, including `export`
    // to standard output.
    for (const std::string& command :
         {"seek " + Quote(file) + " 5 --out " + Quote(dir.File("o.dao")), "info " + Quote(file),
          "info --json " + Quote(file),
          "export " + Quote(file) + " --csv " + Quote(dir.File("o.csv")),
          "export " + Quote(file) + " --xyz -"}) {
      const CliResult r = Cli(command, dir);
      EXPECT_EQ(r.exit, 1) << command << ": " << r.err;
      // rfind with position 0 can match only at the start, so a result of 0 means that the message
      // begins with the program's name and the file.
      EXPECT_EQ(r.err.rfind("taons-cli: " + file, 0), 0u) << command << ": " << r.err;
      EXPECT_NE(r.err.find(fragment), std::string::npos) << command << ": " << r.err;
      // Exactly one newline: the error is a single line, without further messages from a library
      // beneath it.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(r.out, "") << command;
    }
    EXPECT_FALSE(FileExists(dir.File("o.dao")));
    EXPECT_FALSE(FileExists(dir.File("o.csv")));
    ++cases;
  }
  // A lower bound guards against a script that prints little or nothing, in which case the loop
  // above would pass without testing much. New cases can be added without changing it.
  EXPECT_GE(cases, 19);
  EXPECT_EQ(Cli("info " + Quote(dir.File("h/good.h5")), dir).exit, 0);

  // An archive of the first layout (no checksums, no interval) is still read, exactly.
  const std::string first = dir.File("h/first_layout.h5");
  // This layout stores no interval, so `info` reports the longest gap between frames in its place
  // and says so.
  const CliResult info = Cli("info " + Quote(first), dir);
  EXPECT_EQ(info.exit, 0) << info.err;
  EXPECT_NE(info.out.find("interval: 10 (the longest gap: an archive of taons 1.0, without "
                          "checksums)"),
            std::string::npos)
      << info.out;
  // Both archives must restore the same states. Step 155 is no multiple of the interval of 10, so
  // it tests the replay as well as the reading of stored frames.
  for (const char* step : {"0", "155", "300"}) {
    ASSERT_EQ(
        Cli("seek " + Quote(first) + " " + step + " --out " + Quote(dir.File("a.dao")), dir).exit,
        0);
    ASSERT_EQ(Cli("seek " + Quote(dir.File("h/good.h5")) + " " + step + " --out " +
                      Quote(dir.File("b.dao")),
                  dir)
                  .exit,
              0);
    EXPECT_EQ(ReadBytes(dir.File("a.dao")), ReadBytes(dir.File("b.dao"))) << step;
  }
}

TEST(CliArchive, InfoExportAndSeekToStandardOutput) {
  TempDir dir;
  const std::string file = ClusterFile(dir);
  const std::string archive = dir.File("run.h5");
  // The author's name contains double quotes on purpose: plain `info` must print them as they are,
  // while the JSON form must escape them.
  ASSERT_EQ(
      Cli("run " + Quote(file) + " --steps 45 --every 10 --archive " + Quote(archive) +
              " --author " + Quote("Ada \"L\" Lovelace") + " --csv " + Quote(dir.File("run.csv")),
          dir)
          .exit,
      0);
  const CliResult info = Cli("info " + Quote(archive), dir);
  ASSERT_EQ(info.exit, 0) << info.err;
  // Six frames come from steps 0, 10, 20, 30, 40 and 45. The newline in most of these parts makes
  // the match exact, so "frames: 6" can't be satisfied by "frames: 60".
  for (const char* part : {"frames: 6\n", "steps: 0 to 45\n", "interval: 10\n", "slots: 20\n",
                           "author: Ada \"L\" Lovelace\n", "creator: taons "})
    EXPECT_NE(info.out.find(part), std::string::npos) << part << info.out;
  const CliResult json = Cli("info --json " + Quote(archive), dir);
  EXPECT_NE(json.out.find("\"frames\":6,\"first_step\":0,\"last_step\":45,\"every\":10"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"author\":\"Ada \\\"L\\\" Lovelace\""), std::string::npos) << json.out;

  // The export of the archive is the run's own trajectory, byte for byte.
  ASSERT_EQ(Cli("export " + Quote(archive) + " --csv " + Quote(dir.File("export.csv")), dir).exit,
            0);
  EXPECT_EQ(ReadBytes(dir.File("export.csv")), ReadBytes(dir.File("run.csv")));
  const CliResult xyz = Cli("export " + Quote(archive) + " --xyz -", dir);
  ASSERT_EQ(xyz.exit, 0) << xyz.err;
  // An extended XYZ frame starts with the number of particles on one line, followed by a line
  // naming the columns. Only the start is compared, as the rest depends on the state.
  EXPECT_EQ(xyz.out.rfind("20\nProperties=species:S:1:pos:R:3:vel:R:3:id:I:1 Time=0 step=0 ", 0),
            0u)
      << xyz.out.substr(0, 200);

  // Step 33 lies between the frames at 30 and 40, so both forms of output have to give a replayed
  // state, not a stored one.
  ASSERT_EQ(Cli("seek " + Quote(archive) + " 33 --out " + Quote(dir.File("33.dao")), dir).exit, 0);
  const CliResult piped = Cli("seek " + Quote(archive) + " 33 --out -", dir);
  EXPECT_EQ(piped.exit, 0) << piped.err;
  EXPECT_EQ(piped.out, ReadBytes(dir.File("33.dao")));
  EXPECT_FALSE(FileExists(dir.File("-")));
}

TEST(CliArchive, SeekMessages) {
  TempDir dir;
  const std::string file = ClusterFile(dir);
  const std::string archive = dir.File("run.h5");
  ASSERT_EQ(Cli("run " + Quote(file) + " --steps 10 --archive " + Quote(archive), dir).exit, 0);
  // A replay that meets a floating-point error: a frame past a failing scene's failing step.
  const std::vector<HistoryScene> scenes = HistoryScenes();
  // There is no break, so the last failing scene is the one used. The pointer refers into the
  // local vector, which must therefore outlive it.
  const HistoryScene* failing = nullptr;
  for (const HistoryScene& scene : scenes)
    if (scene.lastStep < scene.steps) failing = &scene;
  ASSERT_NE(failing, nullptr);
  // Builds by hand an archive that `run` would not produce, with a frame beyond the failing step.
  // If lastStep were 4, the frames would be 0 and 6 with an interval of 14, and seeking step 5
  // would replay from frame 0 into the error.
  RunArchive a;
  a.every = failing->lastStep + 10;
  CaptureBase(failing->start, a.base);
  a.frames.push_back({0, {}});
  MakeRecord(failing->start, a.frames.back().record);
  // The first record is reused merely to fill this frame. Its content doesn't matter for the test,
  // because the step sought lies before it.
  a.frames.push_back({failing->lastStep + 2, a.frames.front().record});
  WriteArchive(dir.File("fails.h5"), a);
  const std::string failStep = std::to_string(failing->lastStep + 1);
  // The first two cases differ in kind: -3 is accepted as a number and then found to be outside
  // the archive (1), while 9223372036854775807 exceeds the 18 digits allowed and is refused as an
  // argument (2). The replay that breaks down gives 3, as a failing run does.
  const struct {
    std::string args;
    int exit;
    std::string message;
  } cases[] = {
      {"seek " + Quote(archive) + " -3 --out " + Quote(dir.File("o.dao")), 1,
       "step -3 is outside the archive (steps 0 to 10)"},
      {"seek " + Quote(archive) + " 9223372036854775807 --out " + Quote(dir.File("o.dao")), 2,
       "STEP needs a whole number from 0 to 999999999999999999, not '9223372036854775807'"},
      {"seek " + Quote(dir.File("fails.h5")) + " " + failStep + " --out " +
           Quote(dir.File("o.dao")),
       3, dir.File("fails.h5") + ": step " + failStep + ": "},
      {"seek - 3 --out " + Quote(dir.File("o.dao")), 2,
       "an archive cannot come from standard input"},
      {"run " + Quote(file) + " --steps 5 --resume", 2, "--resume goes with --archive RUN.h5"},
  };
  for (const auto& c : cases) {
    const CliResult r = Cli(c.args, dir);
    EXPECT_EQ(r.exit, c.exit) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    EXPECT_FALSE(FileExists(dir.File("o.dao"))) << c.args;
  }
}

// Unlike SIGKILL, SIGTERM lets the program end in order: it reports the step, names the partial
// archive and keeps it. A later run with --resume must then give the same state and frames as one
// that was not interrupted.
TEST(CliArchive, StoppedBySignalKeepsTheArchiveToResume) {
  TempDir dir;
  const std::string file = ClusterFile(dir);
  const std::string archive = dir.File("run.h5");
  // The uninterrupted reference. Its step count and interval must match those of the resumed run
  // below, or the frames can't be compared one by one.
  ASSERT_EQ(Cli("run " + Quote(file) + " --steps 3000 --every 10 --archive " +
                    Quote(dir.File("ref.h5")) + " --out " + Quote(dir.File("ref.dao")),
                dir)
                .exit,
            0);
  const CliResult stopped =
      RunProgram("timeout",
                 "-s TERM 1 " + Quote(TAONS_CLI) + " run " + Quote(file) +
                     " --steps 100000000 --threads 1 --every 10 --archive " + Quote(archive),
                 dir);
  EXPECT_EQ(stopped.exit, 124);  // timeout's own code when its command ended on the signal
  EXPECT_NE(stopped.err.find("stopped at step"), std::string::npos) << stopped.err;
  EXPECT_NE(stopped.err.find(archive + ".partial"), std::string::npos) << stopped.err;
  // A stopped run must not pass for a finished one, so nothing may stand under the final name; the
  // partial file is what --resume picks up.
  EXPECT_FALSE(FileExists(archive));
  ASSERT_TRUE(FileExists(archive + ".partial"));
  // Resumed with a shorter run than was stopped: the frames up to its end are taken up.
  const CliResult resumed =
      Cli("run " + Quote(file) + " --steps 3000 --every 10 --archive " + Quote(archive) +
              " --resume --out " + Quote(dir.File("run.dao")),
          dir);
  ASSERT_EQ(resumed.exit, 0) << resumed.err;
  EXPECT_EQ(ReadBytes(dir.File("run.dao")), ReadBytes(dir.File("ref.dao")));
  // The archives are compared frame by frame through the reader, not as files, so the test makes
  // no demand on how HDF5 lays out the bytes on disk.
  const ArchiveReader a(archive), ref(dir.File("ref.h5"));
  // The frame counts must agree before the loop, which uses one index for both lists.
  ASSERT_EQ(a.Frames(), ref.Frames());
  const auto frames = a.ReadFrames(0, a.Frames()), refFrames = ref.ReadFrames(0, ref.Frames());
  for (std::size_t k = 0; k < frames.size(); ++k) {
    EXPECT_EQ(frames[k].step, refFrames[k].step);
    EXPECT_EQ(frames[k].record, refFrames[k].record) << k;
  }
}

TEST(CliArchive, ObservablesInTheCsvAndTheArchiveAgree) {
  TempDir dir;
  const std::string file = ClusterFile(dir);
  const CliResult run =
      Cli("run " + Quote(file) + " --steps 45 --every 10 --archive " + Quote(dir.File("run.h5")) +
              " --observables " + Quote(dir.File("obs.csv")) + " --csv " + Quote(dir.File("t.csv")),
          dir);
  ASSERT_EQ(run.exit, 0) << run.err;
  // Row k of the csv belongs to frame k, because the steps on both sides are checked first.
  // Comparing the ids of the time datasets tests that the observables share the very object used
  // by the positions, not a copy. For vectors the axis picks the column: axis 1 of momentum goes
  // with momentum_y. The tolerance is absolute for small values and relative above 1, so 0.5 may
  // differ by 1e-15 and 2000 by 2e-12.
  const std::string script = R"(
import csv, sys, h5py, numpy
f = h5py.File(sys.argv[1], "r")
rows = list(csv.DictReader(open(sys.argv[2])))
assert [int(r["step"]) for r in rows] == [0, 10, 20, 30, 40, 45], rows
steps = list(f["particles/taons/position/step"])
for name in ("kinetic_energy", "potential_energy", "total_energy", "momentum", "center_of_mass"):
    o = f["observables/" + name]
    assert list(o["step"]) == steps and o["time"].id == f["particles/taons/position/time"].id
for k, r in enumerate(rows):
    pairs = [("kinetic_energy", None, "kinetic_energy"), ("potential_energy", None, "potential_energy"),
             ("total_energy", None, "total_energy")]
    pairs += [("momentum", a, "momentum_" + x) for a, x in enumerate("xyz")]
    pairs += [("center_of_mass", a, "center_" + x) for a, x in enumerate("xyz")]
    for name, axis, column in pairs:
        v = f["observables/" + name + "/value"][k]
        v = v if axis is None else v[axis]
        want = float(r[column])
        assert abs(v - want) <= 1e-15 * max(1.0, abs(want)), (name, k, v, want)
print("ok")
)";
  const CliResult r = Python(script, dir, {dir.File("run.h5"), dir.File("obs.csv")});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");
  // The export of the archive is unchanged by them.
  ASSERT_EQ(
      Cli("export " + Quote(dir.File("run.h5")) + " --csv " + Quote(dir.File("e.csv")), dir).exit,
      0);
  // The trajectory exported from an archive that also holds observables must still equal the csv
  // that the run wrote itself.
  EXPECT_EQ(ReadBytes(dir.File("e.csv")), ReadBytes(dir.File("t.csv")));
}

}  // namespace
