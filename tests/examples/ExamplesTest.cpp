// The shipped examples: the committed files are what the generator makes, each loads and runs,
// and each does what its comment file promises.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../cli/CliRunner.h"
#include "core/ConfigFile.h"
#include "core/DataPaths.h"
#include "core/Law.h"
#include "examples/ExampleScenes.h"

namespace {

const std::string SourceExamples = std::string(TAONS_SOURCE_DIR) + "/examples";
const std::string BuildExamples = std::string(TAONS_BUILD_DIR) + "/examples";

// Loaded as the Open command loads it: the file's own DT, Ann and destruction switch.
SimState Open(const std::string& name) {
  // SimState is sized for MaxTaons before the load. A failed load is only an EXPECT, because
  // gtest's ASSERT macros need a void function, so the state is returned either way and the
  // calling test runs on into its own checks.
  SimState s;
  s.TaonCount = MaxTaons;
  const OpenResult opened = LoadConfiguration(s, SourceExamples + "/" + name + ".dao");
  EXPECT_TRUE(opened.opened) << name;
  return s;
}

struct V3 {
  Extended x, y, z;
};
V3 At(const SimState& s, int i) { return {s.X[i], s.Y[i], s.Z[i]}; }
Extended Distance(const V3& a, const V3& b) {
  return sqrtl((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
// Scans each slot from 1 to MaxTaons because the taons present need not be numbered without gaps:
// the destruction scene uses 1, 2, 3 and 5.
int PresentCount(const SimState& s) {
  int n = 0;
  for (int i = 1; i <= MaxTaons; ++i) n += s.Present[i] ? 1 : 0;
  return n;
}
// The plain mean of the positions, with no weighting by A or B. Each term is divided by n as it is
// added, so with no taon present nothing is divided and the origin comes back.
V3 Centre(const SimState& s) {
  V3 c{0, 0, 0};
  const int n = PresentCount(s);
  for (int i = 1; i <= MaxTaons; ++i)
    if (s.Present[i]) c.x += s.X[i] / n, c.y += s.Y[i] / n, c.z += s.Z[i] / n;
  return c;
}
// Times the angle of b - a about the y axis (the view's line of sight) went once round.
struct Turns {
  // atan2l gives angles between -pi and +pi, so a pair going round jumps by nearly 2 pi when it
  // crosses the negative x direction: from 3.1 to -3.1 is a change of 6.2, above the limit of 3.
  // Add must be called often enough that ordinary movement stays below 3 radians between calls. A
  // jump counts in either direction, and n crossings of a steady rotation prove n - 1 full turns
  // between them.
  int count = 0;
  // NAN marks that no angle has been seen yet, so the first call only stores its angle and cannot
  // count a turn.
  Extended last = NAN;
  void Add(const V3& a, const V3& b) {
    const Extended angle = atan2l(b.z - a.z, b.x - a.x);
    if (!std::isnan(last) && fabsl(angle - last) > 3) ++count;  // wrapped from +pi to -pi
    last = angle;
  }
};

TEST(Examples, CommittedFilesAreWhatTheGeneratorMakes) {
  TempDir dir;
  WriteExamples(dir.path());
  // Without this the loop below would pass on an empty list of scenes.
  ASSERT_GE(ExampleScenes().size(), 5u);
  for (const ExampleScene& e : ExampleScenes()) {
    for (const char* ext : {".dao", ".txt"}) {
      const std::string name = e.name + ext;
      EXPECT_EQ(ReadBytes(SourceExamples + "/" + name), ReadBytes(dir.File(name))) << name;
      // The build tree holds the same files where the programs look for them.
      EXPECT_EQ(ReadBytes(BuildExamples + "/" + name), ReadBytes(dir.File(name))) << name;
    }
    EXPECT_EQ(ReadBytes(dir.File(e.name + ".dao")).size(), 1648u);
  }
}

TEST(Examples, CommentsSayWhatToWatchForInShortCrLfLines) {
  for (const ExampleScene& e : ExampleScenes()) {
    const std::string text = ReadBytes(SourceExamples + "/" + e.name + ".txt");
    ASSERT_FALSE(text.empty()) << e.name;
    std::size_t lines = 0;
    // Cuts the text at each CR LF and goes on two bytes later: "ab\r\ncd\r\n" gives lines starting
    // at 0 and 4 and ends with at = 8, the size. A last line without CR LF makes find return npos
    // and stops the test.
    for (std::size_t at = 0; at < text.size();) {
      const auto end = text.find("\r\n", at);
      ASSERT_NE(end, std::string::npos) << e.name << ": every line ends with CR LF";
      const std::string line = text.substr(at, end - at);
      // Since the line was cut at the first CR LF pair, anything found here is a lone CR or a lone
      // LF.
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << e.name;
      EXPECT_LE(line.size(), 50u) << e.name << ": " << line;
      at = end + 2;
      ++lines;
    }
    EXPECT_EQ(lines, e.comment.size());
    EXPECT_NE(text.find("Watch"), std::string::npos) << e.name;
    EXPECT_NE(text.find("dt = "), std::string::npos) << e.name;
    // The time step the comment names is the file's.
    char dt[32];
    // %Lg prints a long double without trailing zeros, so a step of 0.001 becomes "dt = 0.001".
    // The comment has to write the number in that same form.
    std::snprintf(dt, sizeof dt, "dt = %Lg", Open(e.name).DT);
    EXPECT_NE(text.find(dt), std::string::npos) << e.name << " " << dt;
  }
}

TEST(Examples, EachRunsThroughTaonsCliLikeTheCore) {
  TempDir dir;
  for (const ExampleScene& e : ExampleScenes()) {
    const std::string in = SourceExamples + "/" + e.name + ".dao";
    const CliResult r =
        Cli("run " + Quote(in) + " --steps 1000 --out " + Quote(dir.File("o.dao")), dir);
    ASSERT_EQ(r.exit, 0) << e.name << ": " << r.err;
    // The same file is loaded afresh and stepped 1000 times in this process, then saved by the
    // core. Equal bytes therefore cover the program's loading, stepping and saving together, with
    // no tolerance for rounding.
    SimState s = Open(e.name);
    for (int k = 0; k < 1000; ++k) RunStep(s);
    SaveConfiguration(s, dir.File("expected.dao"));
    EXPECT_EQ(ReadBytes(dir.File("o.dao")), ReadBytes(dir.File("expected.dao"))) << e.name;
  }
}

TEST(Examples, TheSquareStaysASquareAndSwingsThroughItself) {
  SimState s = Open("square");
  ASSERT_EQ(PresentCount(s), 4);
  EXPECT_EQ(s.A[1], 5);
  EXPECT_EQ(s.B[1], 1.5L);
  // The L suffix matters in this exact comparison: 0.212 as a double is a different number from
  // 0.212 as a long double.
  EXPECT_EQ(s.X[1], 0.212L);
  // The taons are numbered round the square, so 1-3 and 2-4 are the diagonals and 1-2, 2-3, 3-4
  // and 4-1 the sides.
  const Extended start = Distance(At(s, 1), At(s, 3));  // the diagonal
  Extended smallest = start;
  int smallestStep = 0;
  for (int step = 1; step <= 3000; ++step) {
    RunStep(s);
    ASSERT_EQ(PresentCount(s), 4);
    const Extended d13 = Distance(At(s, 1), At(s, 3)), d24 = Distance(At(s, 2), At(s, 4));
    const Extended sides[4] = {Distance(At(s, 1), At(s, 2)), Distance(At(s, 2), At(s, 3)),
                               Distance(At(s, 3), At(s, 4)), Distance(At(s, 4), At(s, 1))};
    // Four equal sides alone would also fit a rhombus. Tying the side to the diagonal by sqrt(2),
    // and the two diagonals to each other below, leaves only a square.
    for (const Extended side : sides) {
      ASSERT_NEAR(side, sides[0], 1e-12L) << step;
      ASSERT_NEAR(side * sqrtl(2), d13, 1e-12L) << step;
    }
    ASSERT_NEAR(d13, d24, 1e-12L) << step;
    // The square may swing back to its starting size but not beyond it, apart from one part in ten
    // thousand.
    ASSERT_LE(d13, start * (1 + 1e-4L)) << step;
    const V3 c = Centre(s);
    ASSERT_NEAR(c.x, 0, 1e-12L);
    ASSERT_NEAR(c.z, 0, 1e-12L);
    // Compared exactly: y may not move by even the last bit. This is also why the centre is
    // checked in x and z only, as the plane lies at y = 0.212 and not at 0.
    for (int i = 1; i <= 4; ++i) ASSERT_EQ(s.Y[i], 0.212L) << "stays in its plane";
    if (d13 < smallest) smallest = d13, smallestStep = step;
    if (step == 990) {  // the same square, each taon at the opposite corner
      EXPECT_NEAR(s.X[1], -0.212L, 1e-3L);
      EXPECT_NEAR(s.Z[1], 0.212L, 1e-3L);
    }
  }
  EXPECT_LT(smallest, 0.01L);
  // The square passes through its centre about every 990 steps, near 490, 1480 and 2470. Which
  // pass comes closest does not matter, because the remainder is the same: 1480 % 990 = 490.
  EXPECT_NEAR(smallestStep % 990, 490, 20);
}

TEST(Examples, TheBoundPairCirclesItsStillCentre) {
  SimState s = Open("bound-pair");
  ASSERT_EQ(PresentCount(s), 2);
  Extended nearest = 1, farthest = 0;
  Turns turns;
  for (int step = 1; step <= 40000; ++step) {
    RunStep(s);
    const Extended d = Distance(At(s, 1), At(s, 2));
    nearest = std::min(nearest, d);
    farthest = std::max(farthest, d);
    const V3 c = Centre(s);
    ASSERT_LT(Distance(c, {0, 0, 0}), 1e-9L) << step;
    turns.Add(At(s, 1), At(s, 2));
  }
  // The distance runs between about 0.55 and 1, so the path is clearly oval. The narrow window for
  // the nearest approach catches a drift of the orbit that the count of turns would miss.
  EXPECT_GT(nearest, 0.55L);
  EXPECT_LT(nearest, 0.56L);
  EXPECT_LE(farthest, 1 + 1e-6L);
  EXPECT_GE(turns.count, 6);
}

TEST(Examples, OnlyTheOddEvenPairIsDestroyed) {
  SimState s = Open("destruction");
  ASSERT_TRUE(s.AnnOn);
  ASSERT_EQ(s.Ann, 0.01L);
  ASSERT_EQ(PresentCount(s), 4);
  int vanished = 0;
  int closeMeetings = 0;
  bool close = false;
  for (int step = 1; step <= 60000; ++step) {
    RunStep(s);
    // Runs once, at the first step after which taon 1 is absent. The coordinates of both are still
    // read after they have vanished, so this relies on RunStep leaving them in the arrays.
    if (!vanished && !s.Present[1]) {
      vanished = step;
      EXPECT_FALSE(s.Present[2]);
      // The limit holds for x and z separately, not for the distance: with Ann = 0.01, gaps of
      // 0.009 in both pass although the taons are then about 0.0127 apart.
      EXPECT_LT(fabsl(s.X[1] - s.X[2]), s.Ann);
      EXPECT_LT(fabsl(s.Z[1] - s.Z[2]), s.Ann);
    }
    ASSERT_TRUE(s.Present[3] && s.Present[5]) << step;
    const Extended d35 = Distance(At(s, 3), At(s, 5));
    ASSERT_LT(d35, 3.4L) << step;
    // Counts entries into the range 2 * Ann = 0.02, not the steps spent there. Distances of 0.03,
    // 0.015, 0.012, 0.03 and 0.018 give two meetings. The flag must be updated after this line, or
    // no entry would be seen.
    if (d35 < 2 * s.Ann && !close) ++closeMeetings;
    close = d35 < 2 * s.Ann;
  }
  // vanished is still 0 if the pair was not destroyed, so the lower bound fails in that case too.
  EXPECT_GE(vanished, 800);
  EXPECT_LE(vanished, 900);
  EXPECT_GE(closeMeetings, 3) << "3 and 5 meet again and again and stay";
}

TEST(Examples, TheBurstFliesApartKeepingItsShape) {
  SimState s = Open("burst");
  ASSERT_EQ(PresentCount(s), 12);
  for (int i = 1; i <= 12; ++i) ASSERT_LT(s.A[i] * s.B[i], 0);
  auto radii = [&](Extended& lo, Extended& hi) {
    // The starting values lie outside any expected radius, so the first taon replaces both.
    lo = 1e30L, hi = 0;
    for (int i = 1; i <= 12; ++i) {
      const Extended r = Distance(At(s, i), {0, 0, 0});
      lo = std::min(lo, r), hi = std::max(hi, r);
    }
  };
  Extended lo, hi, previous;
  // The largest starting radius goes into previous, ready for the first comparison in the loop; lo
  // is overwritten there.
  radii(lo, previous);
  ASSERT_NEAR(previous, 0.3L, 1e-12L);
  int left = 0;
  for (int step = 1; step <= 40000; ++step) {
    RunStep(s);
    if (step % 100 != 0) continue;
    radii(lo, hi);
    // The innermost taon must now be farther out than the outermost was 100 steps ago, which is
    // stricter than asking that the ball grows.
    ASSERT_GT(lo, previous) << step << ": every taon keeps flying outwards";
    // The tolerance grows with the ball: at a radius of 5 the taons may differ by 5e-9.
    ASSERT_LT(hi - lo, 1e-9L * hi) << step << ": the ball keeps its shape";
    ASSERT_LT(Distance(Centre(s), {0, 0, 0}), 1e-9L);
    previous = hi;
    if (!left) {
      // Dividing out the 60, a taon is outside once |z| exceeds about 1.67 or |x| about 4.97. Only
      // sampled steps are looked at, so left is a multiple of 100, and it stays 0, failing the
      // lower bound, if no taon gets there.
      for (int i = 1; i <= 12; ++i)
        if (fabsl(s.Z[i]) * 60 > 100 || fabsl(s.X[i]) * 60 > 298) left = step;
    }
  }
  EXPECT_GT(left, 37000);
  EXPECT_LT(left, 40000);
}

TEST(Examples, ThePlanetCirclesANearlyStillSun) {
  SimState s = Open("planet");
  ASSERT_EQ(PresentCount(s), 2);
  EXPECT_EQ(s.A[1] / s.A[2], 400);
  Turns turns;
  for (int step = 1; step <= 30000; ++step) {
    RunStep(s);
    const Extended d = Distance(At(s, 1), At(s, 2));
    ASSERT_GT(d, 1.03L) << step;
    ASSERT_LT(d, 1.201L) << step;
    // Taon 1 is the heavy one, with 400 times the A of taon 2. It is held to within 0.01 of the
    // origin instead of being required to stand still, since the planet moves it a little.
    ASSERT_LT(Distance(At(s, 1), {0, 0, 0}), 0.01L) << step;
    turns.Add(At(s, 1), At(s, 2));
  }
  EXPECT_GE(turns.count, 11);
}

TEST(Examples, TheChasingPairSpeedsUpAtAFixedDistance) {
  SimState s = Open("chase");
  ASSERT_GT(s.A[1] * s.B[1], 0);
  ASSERT_LT(s.A[2] * s.B[2], 0);
  // With the distance fixed at 1 the acceleration is constant, about 0.368, so the speed after
  // step k is k * DT * 0.368. The tolerance below is multiplied by the step because rounding adds
  // up with each addition.
  const Extended pull = expl(-1);  // A B exp(-B / r) / r^2 at r = 1
  for (int step = 1; step <= 5000; ++step) {
    RunStep(s);
    ASSERT_NEAR(Distance(At(s, 1), At(s, 2)), 1, 1e-12L) << step;
    ASSERT_NEAR(s.Uz[1], step * s.DT * pull, 1e-12L * step) << step;
    // The products A B have opposite signs, yet both taons must gain exactly the same velocity;
    // that is what keeps their distance fixed.
    ASSERT_EQ(s.Uz[1], s.Uz[2]) << step;
  }
  EXPECT_GT(s.Z[2], 4) << "the pair has fallen down the view";
}

TEST(Examples, TheClusterHoldsTogetherAroundAStillCentre) {
  SimState s = Open("cluster");
  ASSERT_EQ(PresentCount(s), 20);
  Extended smallest = 1e30L, largest = 0;
  int smallestStep = 0;
  for (int step = 1; step <= 30000; ++step) {
    RunStep(s);
    if (step % 10 != 0) continue;
    ASSERT_EQ(PresentCount(s), 20);
    ASSERT_LT(Distance(Centre(s), {0, 0, 0}), 1e-9L) << step;
    Extended radius = 0;
    for (int i = 1; i <= MaxTaons; ++i) radius = std::max(radius, Distance(At(s, i), {0, 0, 0}));
    // Remembers when the cluster was tightest. The radius is sampled every tenth step, so the
    // check at the end accepts steps from 300 to 340.
    if (radius < smallest) smallest = radius, smallestStep = step;
    largest = std::max(largest, radius);
  }
  EXPECT_LT(largest, 1.6L) << "no taon leaves the cluster";
  EXPECT_LT(smallest, 0.2L) << "it falls together first";
  EXPECT_NEAR(smallestStep, 320, 20);
}

TEST(Examples, TaonsCliListsTheExamplesBesideIt) {
  TempDir dir;
  const CliResult r = Cli("examples", dir);
  ASSERT_EQ(r.exit, 0) << r.err;
  const auto lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), ExampleScenes().size());
  for (const ExampleScene& e : ExampleScenes()) {
    // Each line is the path, a tab and the first line of the comment. The lines are searched for,
    // not compared by position, and the size check above rules out extra ones.
    const std::string line = BuildExamples + "/" + e.name + ".dao\t" + e.comment.front();
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
}

TEST(Examples, AnInstalledTaonsCliFindsTheInstalledExamples) {
  // The installed layout, made by hand: <prefix>/bin/taons-cli, <prefix>/share/taons/examples/.
  TempDir dir;
  const std::string bin = dir.File("bin"), share = dir.File("share/taons/examples");
  // mkdir makes one level at a time, so parents come before their children in this list.
  for (const std::string& folder : {bin, dir.File("share"), dir.File("share/taons"), share})
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  // A copy is needed because the program looks for examples relative to its own place. The bytes
  // alone do not make it executable, hence the chmod.
  WriteBytes(bin + "/taons-cli", ReadBytes(TAONS_CLI));
  ASSERT_EQ(::chmod((bin + "/taons-cli").c_str(), 0755), 0);
  WriteBytes(share + "/b.dao", ReadBytes(SourceExamples + "/square.dao"));
  WriteBytes(share + "/b.txt", "First line\r\nsecond\r\n");
  // Written after b and without a comment file: the expected output lists a first, with nothing
  // after its tab.
  WriteBytes(share + "/a.dao", ReadBytes(SourceExamples + "/burst.dao"));
  // Started from a folder with examples of its own, which must not count.
  ASSERT_EQ(::mkdir(dir.File("examples").c_str(), 0755), 0);
  WriteBytes(dir.File("examples/c.dao"), ReadBytes(SourceExamples + "/chase.dao"));
  const CliResult r =
      RunProgram(bin + "/taons-cli", "examples", dir, "cd " + Quote(dir.path()) + " && ");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, share + "/a.dao\t\n" + share + "/b.dao\tFirst line\n");

  // Without any examples folder: one line naming both places, exit 1.
  const CliResult none = RunProgram(TAONS_CLI, "examples", dir, "");
  ASSERT_EQ(none.exit, 0);  // the build tree's own copy is there
  ::unlink((share + "/a.dao").c_str());
  ::unlink((share + "/b.dao").c_str());
  ::unlink((share + "/b.txt").c_str());
  ::rmdir(share.c_str());
  // The installed copy has lost its share folder, which rmdir could remove only once its files
  // were unlinked. The folder called examples under the prefix is still there and must not be
  // picked up.
  const CliResult missing = RunProgram(bin + "/taons-cli", "examples", dir, "");
  EXPECT_EQ(missing.exit, 1);
  EXPECT_NE(missing.err.find("no examples folder beside the program (looked in " + bin +
                             "/examples or " + share + ")"),
            std::string::npos)
      << missing.err;
}

}  // namespace
