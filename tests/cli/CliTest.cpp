/*
 * Runs the built taons-cli as a child process and checks its exit code, its two output streams and
 * the files it leaves behind. A test writes a configuration into its own TempDir, passes the path
 * in quotes on a command line, and compares the outcome either with the core library stepped in
 * this process or with literal text. The expected codes are 0 for success, 1 for a file that
 * cannot be read or written, 2 for misuse and 3 for a floating point error during a step. Tables
 * of argument strings cover misuse and option syntax.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>
#include <string>

#include "CliRunner.h"
#include "core/ConfigFile.h"
#include "core/Law.h"
#include "figures/Scenes.h"

namespace {

using Result = CliResult;

// Clearing Present[2] leaves a gap in the middle of the cluster, which the list and dump tests
// look for by number. The returned path is unquoted, so callers wrap it in Quote before it goes to
// the shell.
std::string SaveSample(const TempDir& dir, const std::string& name) {
  SimState s;
  BuildCluster(s, 3);
  s.Present[2] = 0;
  SaveConfiguration(s, dir.File(name));
  return dir.File(name);
}

// The oracle is the core itself: the same input is loaded here, stepped 50 times with RunStep and
// saved, and both files must agree byte for byte.
TEST(Cli, RunMatchesTheCoreAndWritesOut) {
  TempDir dir;
  const std::string in = SaveSample(dir, "in.dao");
  // The default mode and --literal are both held to the same RunStep result, so a difference in
  // even the last bit of either one fails.
  for (const char* mode : {"", " --literal"}) {
    const Result r =
        Cli("run " + Quote(in) + " --steps 50 --out " + Quote(dir.File("out.dao")) + mode, dir);
    ASSERT_EQ(r.exit, 0) << r.err;
    // The summary is expected on stderr, not on stdout.
    EXPECT_NE(r.err.find("50 steps"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("steps/s"), std::string::npos) << r.err;

    SimState s;
    s.TaonCount = MaxTaons;
    LoadConfiguration(s, in);
    for (int k = 0; k < 50; ++k) RunStep(s);
    SaveConfiguration(s, dir.File("expected.dao"));
    EXPECT_EQ(ReadBytes(dir.File("out.dao")), ReadBytes(dir.File("expected.dao"))) << mode;
  }
}

// Two taons on the same spot have zero distance, which makes the very first step divide by zero.
TEST(Cli, FloatErrorWritesNothing) {
  TempDir dir;
  SimState s;
  s.TaonCount = MaxTaons;
  s.DT = 0.01L;
  PlaceTaon(s, 1, 1, 1, 0, 0, 0);
  PlaceTaon(s, 2, 1, 1, 0, 0, 0);
  SaveConfiguration(s, dir.File("bad.dao"));
  const Result r = Cli(
      "run " + Quote(dir.File("bad.dao")) + " --steps 3 --out " + Quote(dir.File("o.dao")), dir);
  EXPECT_EQ(r.exit, 3);
  // The whole of stderr is compared, so the message must be the only output there, must name the
  // input and must count steps from 1.
  EXPECT_EQ(r.err,
            "taons-cli: " + dir.File("bad.dao") + ": step 1: Floating point division by zero\n");
  EXPECT_FALSE(FileExists(dir.File("o.dao")));
}

TEST(Cli, AQuietNotANumberFailsTheFirstStep) {
  // Quiet NaNs pass the step's arithmetic without a flag: with destruction off nothing else
  // would stop the run, which would end "done" with a state of NaNs.
  TempDir dir;
  // Destruction is tried off and on because the two settings may meet the NaN in different places;
  // the outcome has to be the same.
  for (const bool destruction : {false, true}) {
    SimState s;
    s.TaonCount = MaxTaons;
    s.DT = 0.01L;
    s.AnnOn = destruction ? 1 : 0;
    PlaceTaon(s, 1, 1, 1, 0, 0, 0);
    // Only x of taon 2 is NaN; one bad coordinate is enough to fail the step.
    PlaceTaon(s, 2, 1, 1, std::numeric_limits<Extended>::quiet_NaN(), 0, 0);
    const std::string nan = dir.File("nan.dao");
    SaveConfiguration(s, nan);
    const std::string failing =
        "taons-cli: " + nan + ": step 1: Invalid floating point operation\n";
    // run and plot must report the failure in identical words, although they write different kinds
    // of output.
    for (const std::string& command :
         {"run " + Quote(nan) + " --steps 3 --out " + Quote(dir.File("o.dao")),
          "plot " + Quote(nan) + " --steps 3 --out " + Quote(dir.File("o.svg"))}) {
      const Result r = Cli(command, dir);
      EXPECT_EQ(r.exit, 3) << command;
      EXPECT_EQ(r.err, failing) << command;
    }
    EXPECT_FALSE(FileExists(dir.File("o.dao")));
    EXPECT_FALSE(FileExists(dir.File("o.svg")));
    // batch reports a failure as a row on stdout: the file, the steps completed, the failing step
    // and the message. Here 0 steps were completed and step 1 failed; a successful row leaves the
    // last two columns empty.
    const Result batch =
        Cli("batch " + Quote(nan) + " --steps 3 --out-dir " + Quote(dir.File("r")), dir);
    EXPECT_EQ(batch.exit, 3);
    EXPECT_EQ(batch.out, nan + "\t0\t1\tInvalid floating point operation\n");
    // No step reads it in a run of none.
    EXPECT_EQ(Cli("run " + Quote(nan) + " --steps 0", dir).exit, 0);
  }
}

TEST(Cli, ListShowsTheGrid) {
  TempDir dir;
  const std::string in = SaveSample(dir, "in.dao");
  SimState s;
  s.TaonCount = MaxTaons;
  LoadConfiguration(s, in);
  const Result r = Cli("list " + Quote(in) + " --separator ,", dir);
  ASSERT_EQ(r.exit, 0) << r.err;
  const auto lines = SplitLines(r.out);
  // One header line and 20 numbered rows, so absent taons keep their row.
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0], "=A= false\tA\tB\tX\tY\tZ");
  // Taon 2 is absent in the sample: its number stays, followed by five tabs around empty cells.
  EXPECT_EQ(lines[2], "2\t\t\t\t\t");
  EXPECT_EQ(lines[1].substr(0, 2), "1\t");
  // The separator option sets the decimal sign, while the columns stay divided by tabs. With a
  // point as separator, further down, the same row has no comma.
  EXPECT_NE(lines[1].find(','), std::string::npos);

  const Result v = Cli("list " + Quote(in) + " --velocities --separator .", dir);
  EXPECT_EQ(SplitLines(v.out)[0], "=A= false\tA\tB\tu(x)\tu(y)\tu(z)");
  EXPECT_EQ(SplitLines(v.out)[1].find(','), std::string::npos);
}

TEST(Cli, DumpShowsEveryField) {
  TempDir dir;
  const std::string in = SaveSample(dir, "in.dao");
  const Result r = Cli("dump " + Quote(in), dir);
  ASSERT_EQ(r.exit, 0) << r.err;
  const auto lines = SplitLines(r.out);
  // The sum is 190 lines. Its first terms put AnnOn at index 2 and the first reserved byte at
  // index 3, as the checks below expect.
  EXPECT_EQ(lines.size(), 2u + 1 + 3 + 8 * 20 + 20 + 4);
  // rfind with position 0 is a prefix test. The raw form pins the stored bits, and the text form
  // is checked separately.
  EXPECT_EQ(lines[0].rfind("Ann raw=3ff8:a3d70a3d70a3d70a hex=", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("text=0.01"), std::string::npos);
  EXPECT_EQ(lines[2], "AnnOn byte=00");
  EXPECT_EQ(lines[3], "Reserved21[1] byte=00");
  // The line breaks on both sides make this match a whole line, not a part of one.
  EXPECT_NE(r.out.find("\nPresent[2] byte=00\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nPresent[3] byte=01\n"), std::string::npos);
}

// Each row gives the arguments, the expected exit code and a fragment of the message. A fragment
// is enough because the full text may carry the temporary folder's path.
TEST(Cli, BadInputGivesOneLineAndNonZeroExit) {
  TempDir dir;
  const std::string in = SaveSample(dir, "in.dao");
  // 100 bytes are fewer than a configuration needs, so the load runs out of data.
  WriteBytes(dir.File("short.dao"), std::string(100, 'x'));
  const struct {
    std::string args;
    int exit;
    std::string message;
  } cases[] = {
      {"run " + Quote(dir.File("none.dao")) + " --steps 1", 1, "none.dao: File not found"},
      {"run " + Quote(dir.File("short.dao")) + " --steps 1", 1,
       "short.dao: Read beyond end of file"},
      {"run " + Quote(in) + " --steps 1 --out " + Quote(dir.File("no/o.dao")), 1, "Path not found"},
      {"run " + Quote(in) + " --steps -4", 2, "--steps needs a whole number"},
      {"run " + Quote(in) + " --steps x", 2, "--steps needs a whole number"},
      {"run " + Quote(in), 2, "run needs --steps N"},
      {"run " + Quote(in) + " --steps 1 --fast", 2, "unknown option --fast"},
      {"list " + Quote(in) + " --separator ab", 2, "--separator needs one character"},
      {"dump", 2, "dump needs exactly one FILE"},
      {"frobnicate", 2, "unknown command frobnicate"},
      {"", 2, "Usage:"},
  };
  for (const auto& c : cases) {
    const Result r = Cli(c.args, dir);
    EXPECT_EQ(r.exit, c.exit) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << " -> " << r.err;
    // The row without arguments is left out because it prints the usage text, which takes more
    // than one line.
    if (c.exit == 1 || (c.exit == 2 && !c.args.empty())) {
      // The first line break must also be the last character, which means exactly one line. An
      // empty stderr would pass this comparison, since npos equals size() - 1 there, but the
      // message check above rules that out.
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
  }
  // A failed save to no/o.dao must not create the missing folder.
  EXPECT_FALSE(FileExists(dir.File("no")));
}

// Help that was asked for goes to stdout with exit 0, whereas a call without arguments puts its
// usage on stderr with exit 2.
TEST(Cli, HelpDescribesEveryCommand) {
  TempDir dir;
  const Result r = Cli("--help", dir);
  EXPECT_EQ(r.exit, 0);
  for (const char* word :
       {"run FILE --steps N", "--out", "--literal", "--csv", "--every", "step,taon,x,y,z,ux,uy,uz",
        "plot FILE --steps N --out PICTURE.svg", "--teta", "--psi", "--phi", "--scale", "--width",
        "--height", "list FILE", "--velocities", "--separator", "dump FILE", "examples",
        "Exit codes"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

}  // namespace

namespace {

// The shell's conventions: --opt=value, --, COMMAND --help on stdout, one clear line for a
// misuse, each option at most once.
TEST(Cli, FollowsTheShellsConventions) {
  TempDir dir;
  const std::string in = SaveSample(dir, "in.dao");
  // A copy of the sample whose name begins with a dash can be given as a bare name only after --,
  // otherwise it reads as options.
  WriteBytes(dir.File("-dash.dao"), ReadBytes(in));
  const std::string out = Quote(dir.File("o.dao"));
  // An abbreviation counts as the option it resolves to: --ste 2 works as --steps 2, and --steps=1
  // --ste=2 is a repeat. One that fits several options is refused.
  const struct {
    std::string args;
    int exit;
    std::string out;  // found in stdout
    std::string err;  // found in stderr; empty: stderr empty (for exit 0) or one line
  } cases[] = {
      {"--version", 0, "taons-cli " TAONS_VERSION "\n", ""},
      {"run --help", 0, "Usage:\n  taons-cli run FILE --steps N", ""},
      {"plot --steps 5 --help", 0, "taons-cli plot FILE", ""},
      {"list --help", 0, "--separator C", ""},
      {"dump --help", 0, "taons-cli dump FILE", ""},
      {"examples --help", 0, "taons-cli examples", ""},
      {"help run", 0, "taons-cli run FILE", ""},
      {"help nothing", 2, "", "unknown command nothing"},
      {"run " + Quote(in) + " --steps=3 --out=" + out, 0, "", "3 steps"},
      {"run --steps 3 " + Quote(in) + " --out " + out, 0, "", "3 steps"},
      {"run --steps 1 --out " + out + " -- " + Quote(dir.File("-dash.dao")), 0, "", "1 steps"},
      {"list -- -dash.dao", 0, "\t", ""},
      {"dump -- -dash.dao", 0, "Ann raw=", ""},
      {"run " + Quote(in) + " --ste 2", 0, "", "2 steps"},
      {"run " + Quote(in) + " --steps 1 --steps 2", 2, "", "--steps given more than once"},
      {"run " + Quote(in) + " --steps=1 --ste=2", 2, "", "--steps given more than once"},
      {"run " + Quote(in) + " --steps 1 --literal --literal", 2, "",
       "--literal given more than once"},
      {"plot " + Quote(in) + " --steps 1 --out x.svg --width 5 --width=6", 2, "",
       "--width given more than once"},
      {"run " + Quote(in) + " --steps", 2, "", "--steps needs a value"},
      {"run " + Quote(in) + " --steps 1 --literal=yes", 2, "", "--literal takes no value"},
      {"plot " + Quote(in) + " --h 3", 2, "", "ambiguous option --h"},
      // Options alike (both take a value) are ambiguous too, naming every candidate.
      {"plot " + Quote(in) + " --s 300 --out x.svg", 2, "",
       "ambiguous option --s (--steps, --scale)"},
      {"movie " + Quote(in) + " --steps 1 --out x.gif --sh 3", 2, "",
       "ambiguous option --sh (--shift-x, --shift-y)"},
      {"run " + Quote(in) + " --st 1 --ou=o.dao", 0, "", "1 steps"},
      {"run " + Quote(in) + " --steps 1 -x", 2, "", "unknown option -x"},
      {"run " + Quote(in) + " --steps=", 2, "", "--steps needs a whole number"},
      {"run " + Quote(in) + " --steps 1 -- --steps", 2, "", "more than one FILE: --steps"},
      {"list -dash.dao", 2, "", "unknown option -d"},
      {"--frobnicate", 2, "", "unknown option --frobnicate"},
      {"batch --help", 0, "taons-cli batch FILE...", ""},
      {"help batch", 0, "[-j JOBS]", ""},
      {"run " + Quote(in) + " --steps 2 --threads=2", 0, "", "2 steps"},
      {"run " + Quote(in) + " --steps 1 --threads 2 --threads 3", 2, "",
       "--threads given more than once"},
      {"batch " + Quote(in) + " --steps=2 -j2 --out-dir=" + Quote(dir.File("res")), 0, "\t2\t\t\n",
       ""},
      {"batch --steps 1 -j 1 --out-dir " + Quote(dir.File("res")) + " -- " +
           Quote(dir.File("-dash.dao")),
       0, "-dash.dao\t1\t\t\n", ""},
      {"batch " + Quote(in) + " --steps 1 -j 2 --jobs 3", 2, "", "--jobs given more than once"},
      {"batch " + Quote(in) + " --steps 1 -j", 2, "", "-j needs a value"},
      {"batch " + Quote(in) + " --steps 1 -k", 2, "", "unknown option -k"},
      {"--version now", 2, "", "--version takes no arguments"},
  };
  // The output of the previous row is removed first, so the existence check at the end speaks for
  // this row alone.
  for (const auto& c : cases) {
    ::unlink(dir.File("o.dao").c_str());
    // RunProgram is called directly because Cli has no prefix parameter. The cd lets rows use
    // relative names such as -dash.dao and keeps relative outputs inside the temporary folder.
    const Result r = RunProgram(TAONS_CLI, c.args, dir, "cd " + Quote(dir.path()) + " && ");
    EXPECT_EQ(r.exit, c.exit) << c.args << " -> " << r.err;
    // Finding an empty string always succeeds, so a row with empty expected text asks nothing
    // here; the stricter checks below take over.
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args << " -> " << r.out;
    if (c.exit == 0 && c.err.empty()) {
      EXPECT_EQ(r.err, "") << c.args;
    }
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << " -> " << r.err;
    // Misuse must leave stdout empty, so that a pipeline reading it gets no stray text, and must
    // explain itself in one prefixed line.
    if (c.exit == 2) {
      EXPECT_EQ(r.out, "") << c.args;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
      EXPECT_EQ(r.err.rfind("taons-cli: ", 0), 0u) << r.err;
    }
    // Only successful run rows that spell out --out are checked for the file; the plot and batch
    // rows do not write o.dao.
    if (c.args.find("--out") != std::string::npos && c.exit == 0 && c.args.rfind("run", 0) == 0) {
      EXPECT_TRUE(FileExists(dir.File("o.dao"))) << c.args;
    }
  }
}

}  // namespace
