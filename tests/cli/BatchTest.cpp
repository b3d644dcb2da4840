#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "CliRunner.h"
#include "core/ConfigFile.h"
#include "figures/Scenes.h"

namespace {

using Result = CliResult;

// Runs taons-cli inside dir, so the files are named as a user in that folder names them.
Result CliIn(const TempDir& dir, const std::string& args) {
  return RunProgram(TAONS_CLI, args, dir, "cd " + Quote(dir.path()) + " && ");
}

void SaveCluster(const TempDir& dir, const std::string& name, std::uint32_t seed) {
  SimState s;
  BuildCluster(s, seed);
  SaveConfiguration(s, dir.File(name));
}

// Taon 1 reaches taon 2 exactly after 4 steps, so step 5 divides by zero.
void SaveLateFailure(const TempDir& dir, const std::string& name) {
  SimState s;
  s.TaonCount = MaxTaons;
  s.DT = 0.25L;
  PlaceTaon(s, 1, 0, 1, 0, 0, 0, 1);
  PlaceTaon(s, 2, 0, 1, 1, 0, 0);
  SaveConfiguration(s, dir.File(name));
}

// The batch's mix: good files, a step failing late, a short file and a missing one.
struct Fixture {
  TempDir dir;
  Fixture() {
    for (int k = 1; k <= 4; ++k) SaveCluster(dir, "c" + std::to_string(k) + ".dao", k);
    SaveLateFailure(dir, "late.dao");
    WriteBytes(dir.File("short.dao"), std::string(100, 'x'));
  }
  const char* files = "c1.dao c2.dao late.dao short.dao c3.dao missing.dao c4.dao";
};

const char* const MixedSummary =
    "c1.dao\t300\t\t\n"
    "c2.dao\t300\t\t\n"
    "late.dao\t4\t5\tFloating point division by zero\n"
    "short.dao\t0\t\tshort.dao: Read beyond end of file\n"
    "c3.dao\t300\t\t\n"
    "missing.dao\t0\t\tmissing.dao: File not found (No such file or directory)\n"
    "c4.dao\t300\t\t\n";

TEST(Batch, EachResultAsIfRunAlone) {
  Fixture f;
  for (const char* jobs : {"-j 1", "-j 3", ""}) {
    const Result r =
        CliIn(f.dir, std::string("batch ") + f.files + " --steps 300 " + jobs + " --out-dir out");
    EXPECT_EQ(r.exit, 1) << jobs << r.err;
    EXPECT_EQ(r.out, MixedSummary) << jobs;
    // Each failure is also one line on stderr naming its file, in the files' order.
    EXPECT_EQ(r.err,
              "taons-cli: late.dao: step 5: Floating point division by zero\n"
              "taons-cli: short.dao: Read beyond end of file\n"
              "taons-cli: missing.dao: File not found (No such file or directory)\n")
        << jobs;
    for (int k = 1; k <= 4; ++k) {
      const std::string name = "c" + std::to_string(k) + ".dao";
      for (const char* threads : {"1", "4"}) {
        const Result alone =
            CliIn(f.dir, "run " + name + " --steps 300 --threads " + threads + " --out alone.dao");
        ASSERT_EQ(alone.exit, 0) << alone.err;
        EXPECT_EQ(ReadBytes(f.dir.File("out/" + name)), ReadBytes(f.dir.File("alone.dao")))
            << name << ", " << jobs << ", run on " << threads << " threads";
      }
    }
    // What failed wrote nothing; the inputs are as they were.
    for (const char* name : {"late.dao", "short.dao", "missing.dao"})
      EXPECT_FALSE(FileExists(f.dir.File(std::string("out/") + name))) << name;
    EXPECT_EQ(ReadBytes(f.dir.File("short.dao")), std::string(100, 'x'));
  }
}

TEST(Batch, ResultsBesideTheInputsAndExitCodes) {
  Fixture f;
  const struct {
    const char* files;
    int exit;
    const char* written;
  } cases[] = {
      {"c1.dao c2.dao", 0, "c1-result.dao"},
      {"c1.dao late.dao", 3, "c1-result.dao"},
      {"late.dao missing.dao", 1, ""},
  };
  for (const auto& c : cases) {
    const Result r = CliIn(f.dir, std::string("batch ") + c.files + " --steps 10");
    EXPECT_EQ(r.exit, c.exit) << c.files << ": " << r.err;
    if (*c.written) {
      EXPECT_TRUE(FileExists(f.dir.File(c.written))) << c.files;
    }
  }
  EXPECT_FALSE(FileExists(f.dir.File("late-result.dao")));
  EXPECT_FALSE(FileExists(f.dir.File("missing-result.dao")));
  // A name without an extension gets the suffix at its end.
  SaveCluster(f.dir, "plain", 9);
  EXPECT_EQ(CliIn(f.dir, "batch plain --steps 1").exit, 0);
  EXPECT_TRUE(FileExists(f.dir.File("plain-result")));
}

// --json: the same summary, one JSON object a line; --quiet leaves stderr to the errors.
TEST(Batch, JsonLinesAndQuiet) {
  Fixture f;
  WriteBytes(f.dir.File("odd\t\"name\xff.dao"), ReadBytes(f.dir.File("c1.dao")));
  const Result r =
      CliIn(f.dir, std::string("batch ") + f.files + " " + Quote("odd\t\"name\xff.dao") +
                       " --steps 300 -q --json --out-dir out");
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_EQ(
      r.out,
      "{\"file\":\"c1.dao\",\"result\":\"out/c1.dao\",\"steps_done\":300,\"failed_step\":null,"
      "\"error\":null}\n"
      "{\"file\":\"c2.dao\",\"result\":\"out/c2.dao\",\"steps_done\":300,\"failed_step\":null,"
      "\"error\":null}\n"
      "{\"file\":\"late.dao\",\"result\":null,\"steps_done\":4,\"failed_step\":5,"
      "\"error\":\"Floating point division by zero\"}\n"
      "{\"file\":\"short.dao\",\"result\":null,\"steps_done\":0,\"failed_step\":null,"
      "\"error\":\"short.dao: Read beyond end of file\"}\n"
      "{\"file\":\"c3.dao\",\"result\":\"out/c3.dao\",\"steps_done\":300,\"failed_step\":null,"
      "\"error\":null}\n"
      "{\"file\":\"missing.dao\",\"result\":null,\"steps_done\":0,\"failed_step\":null,"
      "\"error\":\"missing.dao: File not found (No such file or directory)\"}\n"
      "{\"file\":\"c4.dao\",\"result\":\"out/c4.dao\",\"steps_done\":300,\"failed_step\":null,"
      "\"error\":null}\n"
      "{\"file\":\"odd\\u0009\\\"name\\ufffd.dao\",\"result\":\"out/"
      "odd\\u0009\\\"name\\ufffd.dao\","
      "\"steps_done\":300,\"failed_step\":null,\"error\":null}\n");
  // Each line is JSON as Python reads it.
  WriteBytes(f.dir.File("lines.json"), r.out);
  EXPECT_EQ(std::system(("/usr/bin/python3 -c 'import json,sys; [json.loads(l) for l in "
                         "open(sys.argv[1], encoding=\"utf-8\")]' " +
                         Quote(f.dir.File("lines.json")))
                            .c_str()),
            0);
  EXPECT_EQ(ReadBytes(f.dir.File("out/c1.dao")).size(), 1648u);

  // Quiet runs print only errors; a run's figures are gone, its failures are not.
  const Result quiet = CliIn(f.dir, "run c1.dao --steps 5 --quiet --out q.dao");
  EXPECT_EQ(quiet.exit, 0);
  EXPECT_EQ(quiet.err, "");
  const Result failing = CliIn(f.dir, "run late.dao --steps 9 -q");
  EXPECT_EQ(failing.exit, 3);
  EXPECT_EQ(failing.err, "taons-cli: late.dao: step 5: Floating point division by zero\n");
}

// --out-dir makes its parents as mkdir -p does; batches started at once into the same new
// folders all succeed (a folder another one made meanwhile is no failure).
TEST(Batch, OutDirMadeWithParentsByManyAtOnce) {
  Fixture f;
  for (int round = 0; round < 10; ++round) {
    const std::string dir = "new" + std::to_string(round) + "/a//b/c/";
    std::string script;
    for (int k = 1; k <= 4; ++k)
      script += Quote(TAONS_CLI) + " batch c" + std::to_string(k) + ".dao --steps 1 --out-dir " +
                dir + " >batch" + std::to_string(k) + ".out 2>&1 & ";
    script +=
        "fails=0; for job in $(jobs -p); do wait $job || fails=$((fails+1)); done; "
        "exit $fails";
    const Result r =
        RunProgram("bash", "-c " + Quote(script), f.dir, "cd " + Quote(f.dir.path()) + " && ");
    ASSERT_EQ(r.exit, 0) << "round " << round << ": " << ReadBytes(f.dir.File("batch1.out"))
                         << ReadBytes(f.dir.File("batch2.out"));
    for (int k = 1; k <= 4; ++k)
      EXPECT_TRUE(FileExists(f.dir.File(dir + "c" + std::to_string(k) + ".dao"))) << round;
  }
  WriteBytes(f.dir.File("plain"), "x");
  const Result r = CliIn(f.dir, "batch c1.dao --steps 1 --out-dir plain/sub");
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "taons-cli: plain: Path not found\n");
}

// On a terminal the progress bar fits the terminal's width: no line wraps and scrolls. The
// terminal is a pseudo-terminal of script(1), set to the width.
TEST(Batch, ProgressBarFitsTheTerminal) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  Fixture f;
  for (int columns : {40, 12}) {
    for (const std::string command : {"batch c1.dao c2.dao c3.dao --steps 15000 -j 1 --out-dir bar",
                                      "run c4.dao --steps 20000", "run c4.dao --steps 20000 -q"}) {
      const std::string inner = "stty cols " + std::to_string(columns) + "; " + Quote(TAONS_CLI) +
                                " " + command + " >/dev/null";
      const Result r = CliIn(f.dir, "true; script -qfec " + Quote(inner) + " /dev/null");
      SCOPED_TRACE(command + " at " + std::to_string(columns) + " columns");
      const bool quiet = command.find(" -q") != std::string::npos;
      EXPECT_EQ(r.out.find('%') != std::string::npos, !quiet) << "a bar, except with -q: " << r.out;
      // Every drawing of the bar: what comes before each carriage return (the terminal ends
      // lines with CR LF).
      std::size_t longest = 0, from = 0;
      for (std::size_t k = 0; k < r.out.size(); ++k) {
        if (r.out[k] == '\n') from = k + 1;
        if (r.out[k] != '\r' || (k + 1 < r.out.size() && r.out[k + 1] == '\n')) continue;
        longest = std::max(longest, k - from);
        from = k + 1;
      }
      EXPECT_LT(longest, static_cast<std::size_t>(columns)) << r.out;
    }
  }
}

TEST(Batch, BadCommandLines) {
  Fixture f;
  ASSERT_EQ(std::system(("mkdir " + Quote(f.dir.File("sub"))).c_str()), 0);
  SaveCluster(f.dir, "sub/c1.dao", 5);
  WriteBytes(f.dir.File("afile"), "x");
  const struct {
    const char* args;
    int exit;
    const char* message;
  } cases[] = {
      {"batch --steps 5", 2, "batch needs at least one FILE"},
      {"batch c1.dao", 2, "batch needs --steps N"},
      {"batch c1.dao --steps 5 -j 0", 2, "-j needs a whole number from 1 to 1024, not '0'"},
      {"batch c1.dao --steps 5 --fast", 2, "unknown option --fast"},
      {"batch c1.dao sub/c1.dao --steps 5 --out-dir out", 2,
       "the results of c1.dao and sub/c1.dao would both be out/c1.dao"},
      {"batch c1.dao --steps 5 --out-dir .", 2,
       "the result of c1.dao would replace it; choose another --out-dir"},
      {"batch c1.dao --steps 5 --out-dir afile", 1, "afile: Path not found"},
      {"run c1.dao --steps 5 --threads 0", 2,
       "--threads needs a whole number from 1 to 64, not '0'"},
  };
  for (const auto& c : cases) {
    const Result r = CliIn(f.dir, c.args);
    EXPECT_EQ(r.exit, c.exit) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.args;
  }
  EXPECT_FALSE(FileExists(f.dir.File("out")));
}

TEST(Batch, HelpDescribesBatchAndThreads) {
  TempDir dir;
  const Result r = Cli("--help", dir);
  EXPECT_EQ(r.exit, 0);
  for (const char* word : {"batch FILE... --steps N [-j JOBS] [--out-dir DIR]", "NAME-result.EXT",
                           "--threads T", "tab-separated"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

// The many-machine recipe of docs/cluster.md, on this one: parallel's host ':' is this machine.
TEST(Batch, GnuParallelRecipeGivesTheSameResults) {
  if (std::system("command -v parallel >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "GNU parallel is not installed (scripts/setup-deps installs it)";
  Fixture f;
  const Result batch = CliIn(f.dir, std::string("batch ") + f.files + " --steps 300 --out-dir out");
  const std::string cli = Quote(TAONS_CLI);
  const Result spread =
      RunProgram("parallel",
                 "--will-cite --sshlogin : --keep-order " + cli + " batch {} --steps 300 " +
                     "--out-dir far ::: " + f.files,
                 f.dir, "cd " + Quote(f.dir.path()) + " && HOME=" + Quote(f.dir.path()) + " ");
  // parallel's exit code is the number of jobs that failed.
  ASSERT_EQ(spread.exit, 3) << spread.err;
  EXPECT_EQ(spread.out, batch.out);
  for (int k = 1; k <= 4; ++k) {
    const std::string name = "c" + std::to_string(k) + ".dao";
    EXPECT_EQ(ReadBytes(f.dir.File("far/" + name)), ReadBytes(f.dir.File("out/" + name))) << name;
  }
}

}  // namespace
