// The exports of taons-cli: the CSV trajectory of run --csv and the SVG picture of plot.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "core/ConfigFile.h"
#include "core/Law.h"
#include "display/ViewTransform.h"
#include "figures/Scenes.h"

namespace {

// Three taons in a loose, slowly moving group; taon 2 absent.
std::string SaveGroup(const TempDir& dir, const std::string& name = "group.dao") {
  // Leaving number 2 free makes a taon's number differ from its position among the present ones,
  // so an export that numbers rows by position would be caught.
  SimState s;
  s.TaonCount = MaxTaons;
  s.DT = 0.01L;
  s.Ann = 0.01L;
  PlaceTaon(s, 1, 1, 1, -0.5L, 0.1L, 0, 0, 0, 0.3L);
  PlaceTaon(s, 3, 1, 1, 0.5L, -0.1L, 0, 0, 0, -0.3L);
  PlaceTaon(s, 4, 0.5L, 2, 0, 0.7L, 0.4L, 0.1L);
  SaveConfiguration(s, dir.File(name));
  return dir.File(name);
}

// Starting from the saved file, not from the state that was saved, gives the expected run the same
// input the program reads.
SimState LoadAsCli(const std::string& path) {
  SimState s;
  s.TaonCount = MaxTaons;
  LoadConfiguration(s, path);
  return s;
}

// Splits at each comma and keeps empty fields, so "a,,b" gives three. A line without a comma comes
// back as one field.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto comma = line.find(',', start);
    // On the last field comma is npos, and the oversized length makes substr take the rest of the
    // line.
    out.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

// The points of every polyline of one taon's group, in order.
std::vector<std::vector<std::pair<int, int>>> Polylines(const std::string& svg, int taon) {
  // An empty result means that the picture has no group for this taon; callers use that to check
  // absence.
  std::vector<std::vector<std::pair<int, int>>> lines;
  // The closing quote belongs to the search text: without it, looking for taon-1 would also find
  // taon-10.
  const std::string open = "<g id=\"taon-" + std::to_string(taon) + "\"";
  auto at = svg.find(open);
  if (at == std::string::npos) return lines;
  // The group is taken to end at the first closing tag, so it must not contain nested groups.
  const auto end = svg.find("</g>", at);
  const std::regex polyline("<polyline points=\"([^\"]*)\"/>");
  const std::string group = svg.substr(at, end - at);
  // A default-constructed iterator marks the end of any match sequence, so e also serves the inner
  // loop.
  for (std::sregex_iterator m(group.begin(), group.end(), polyline), e; m != e; ++m) {
    std::vector<std::pair<int, int>> points;
    // The text is copied into a named string because the inner iterator refers to it for as long
    // as it runs.
    const std::string text = (*m)[1];
    // Each point at its pixel's centre, so a one-pixel stroke covers that pixel alone.
    const std::regex point("(-?[0-9]+\\.5),(-?[0-9]+\\.5)");
    // floor returns the pixel from its centre: 298.5 gives 298. It also holds left of or above the
    // picture, where -3.5 gives -4 and a plain cast would give -3.
    for (std::sregex_iterator p(text.begin(), text.end(), point); p != e; ++p)
      points.emplace_back(static_cast<int>(std::floor(std::stod((*p)[1]))),
                          static_cast<int>(std::floor(std::stod((*p)[2]))));
    // Every point has exactly one comma, so fewer matches than commas means that some coordinate
    // did not end in .5 and was skipped by the pattern.
    EXPECT_EQ(points.size(), static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')))
        << "a point off its pixel's centre: " << text;
    lines.push_back(points);
  }
  return lines;
}

// The pixel the program's view gives a point, with the plot's default picture of 596 x 200.
std::pair<int, int> ProgramPixel(Extended x, Extended y, Extended z, Extended teta = 0,
                                 Extended psi = 0, Extended phi = 0, Extended scale = 120,
                                 int width = 596, int height = 200) {
  // Builds the expected pixel with the display code itself, so the plot is compared with the
  // program's view and not with a second formula.
  ViewState v;
  ApplyViewStartupDefaults(v);
  // The arguments are set after the startup defaults, so they have the last word, and before the
  // matrix is built from the angles.
  v.Scale = scale;
  v.TetaView = teta;
  v.PsiView = psi;
  v.PhiView = phi;
  BuildViewMatrix(v);
  UpdateCentre(v, width, height);
  const Point3 t = TurnPoint(v, {x, y, z});
  int px = 0, py = 0;
  // The turned y is not passed on; the picture is spanned by x and z. A point that cannot be
  // projected fails the calling test.
  EXPECT_TRUE(ProjectPoint(v, t.x, t.z, px, py));
  return {px, py};
}

// Steps the core alongside the file and compares each value as text, so both the sampling pattern
// and the number format are pinned.
TEST(CsvExport, SamplesEveryKStepsAndTheLastWithFullPrecision) {
  TempDir dir;
  const std::string in = SaveGroup(dir);
  // A locale with a decimal comma must not change the file.
  const CliResult r = RunProgram(
      TAONS_CLI,
      "run " + Quote(in) + " --steps 10 --csv " + Quote(dir.File("t.csv")) + " --every 4", dir,
      "LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 ");
  ASSERT_EQ(r.exit, 0) << r.err;
  const auto lines = SplitLines(ReadBytes(dir.File("t.csv")));
  ASSERT_EQ(lines.size(), 1u + 4 * 3);  // steps 0, 4, 8 and 10; taons 1, 3, 4
  EXPECT_EQ(lines[0], "step,taon,x,y,z,ux,uy,uz");

  SimState s = LoadAsCli(in);
  std::size_t row = 1;
  for (int step = 0; step <= 10; ++step) {
    // Step 0 is the state as loaded, before any RunStep, and it is exported too.
    if (step > 0) RunStep(s);
    // With 10 steps and every 4th sampled, 0, 4 and 8 are multiples, and 10 is added as the last
    // step.
    if (step % 4 != 0 && step != 10) continue;
    for (int taon : {1, 3, 4}) {
      ASSERT_LT(row, lines.size());
      // row already points at the next line after this, which is why the message below uses row -
      // 1.
      const auto f = Fields(lines[row++]);
      ASSERT_EQ(f.size(), 8u) << lines[row - 1];
      EXPECT_EQ(f[0], std::to_string(step));
      EXPECT_EQ(f[1], std::to_string(taon));
      const Extended values[6] = {s.X[taon],  s.Y[taon],  s.Z[taon],
                                  s.Ux[taon], s.Uy[taon], s.Uz[taon]};
      for (int k = 0; k < 6; ++k) {
        char expected[64];
        // The expected text is formatted in the test's own process, which the locale variables
        // given to the child do not touch.
        std::snprintf(expected, sizeof expected, "%.17Lg", values[k]);
        EXPECT_EQ(f[2 + k], expected) << "step " << step << " taon " << taon << " value " << k;
      }
    }
  }
  // 17 significant digits: the text gives the value back to a relative 1e-16.
  const auto f = Fields(lines[1]);
  EXPECT_EQ(f[2], "-0.5");
  // The last line is taon 4 at step 10, field 4 is its z, and s has just been stepped to 10 as
  // well.
  EXPECT_NEAR(std::strtold(Fields(lines.back())[4].c_str(), nullptr), s.Z[4], 1e-16L);
}

TEST(CsvExport, DestroyedTaonsLeaveTheTrajectory) {
  TempDir dir;
  SimState s;
  s.TaonCount = MaxTaons;
  s.DT = 0.01L;
  // Taons 1 and 2 start 0.04 apart, below this 0.05, and are expected to be gone after the first
  // step. Taon 5 is far away and survives.
  s.Ann = 0.05L;
  s.AnnOn = 1;
  PlaceTaon(s, 1, 1, 1, -0.02L, 0, 0);
  PlaceTaon(s, 2, 1, 1, 0.02L, 0, 0);
  PlaceTaon(s, 5, 1, 1, 3, 0, 0);
  SaveConfiguration(s, dir.File("pair.dao"));
  // No --every is given, and rows for steps 0, 1 and 2 are expected, so the default is to sample
  // each step.
  const CliResult r = Cli(
      "run " + Quote(dir.File("pair.dao")) + " --steps 2 --csv " + Quote(dir.File("t.csv")), dir);
  ASSERT_EQ(r.exit, 0) << r.err;
  const auto lines = SplitLines(ReadBytes(dir.File("t.csv")));
  // Six lines: the header, three taons at step 0, then taon 5 alone at steps 1 and 2.
  ASSERT_EQ(lines.size(), 1u + 3 + 1 + 1);
  EXPECT_EQ(lines[1].substr(0, 4), "0,1,");
  EXPECT_EQ(lines[3].substr(0, 4), "0,5,");
  EXPECT_EQ(lines[4].substr(0, 4), "1,5,");
  EXPECT_EQ(lines[5].substr(0, 4), "2,5,");
}

TEST(CsvExport, RunWithOutAndCsvWritesBoth) {
  TempDir dir;
  const std::string in = SaveGroup(dir);
  // An interval of 100 is longer than the run of 7 steps, which leaves only the start and the last
  // step in the CSV.
  const CliResult r = Cli("run " + Quote(in) + " --steps 7 --out " + Quote(dir.File("o.dao")) +
                              " --csv " + Quote(dir.File("t.csv")) + " --every 100",
                          dir);
  ASSERT_EQ(r.exit, 0) << r.err;
  SimState s = LoadAsCli(in);
  for (int k = 0; k < 7; ++k) RunStep(s);
  SaveConfiguration(s, dir.File("expected.dao"));
  // Writing the trajectory must not disturb the run: the saved state equals that of a plain run
  // byte for byte.
  EXPECT_EQ(ReadBytes(dir.File("o.dao")), ReadBytes(dir.File("expected.dao")));
  const auto lines = SplitLines(ReadBytes(dir.File("t.csv")));
  ASSERT_EQ(lines.size(), 1u + 2 * 3);  // step 0 and the last step
  EXPECT_EQ(lines[4].substr(0, 4), "7,1,");
}

TEST(PlotExport, PathsFollowTheProgramsViewTransform) {
  TempDir dir;
  SimState s;
  s.TaonCount = MaxTaons;
  s.DT = 0.01L;
  // Far apart and weak: each taon moves very nearly in a straight line.
  PlaceTaon(s, 2, 1e-9L, 1, -1, 0, 0.5L, 0.5L, 0, -0.2L);
  PlaceTaon(s, 7, 1e-9L, 1, 1, 0.3L, -0.5L, -0.3L, 0.1L, 0.4L);
  SaveConfiguration(s, dir.File("lines.dao"));

  // The options text and the numbers beside it must describe the same view. The first row passes
  // no options, so it tests the program's defaults against those numbers.
  struct Case {
    std::string options;
    Extended teta, psi, phi, scale;
    int width, height;
  } cases[] = {
      {"", 0, 0, 0, 120, 596, 200},
      {" --teta 0.5 --psi -0.25 --phi 1.5 --scale 300 --width 800 --height 600", 0.5L, -0.25L, 1.5L,
       300, 800, 600},
  };
  for (const Case& c : cases) {
    const CliResult r =
        Cli("plot " + Quote(dir.File("lines.dao")) + " --steps 100 --every 10 --out " +
                Quote(dir.File("p.svg")) + c.options,
            dir);
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::string svg = ReadBytes(dir.File("p.svg"));
    EXPECT_NE(svg.find("width=\"" + std::to_string(c.width) + "\" height=\"" +
                       std::to_string(c.height) + "\""),
              std::string::npos);
    EXPECT_NE(svg.find("fill=\"black\""), std::string::npos);

    // Each view starts again from the unstepped state, since the loop below advances its copy.
    SimState run = s;
    // Indexed by taon number, which starts at 1, hence the extra element.
    std::vector<std::pair<int, int>> expected[MaxTaons + 1];
    for (int step = 0; step <= 100; ++step) {
      if (step > 0) RunStep(run);
      if (step % 10 != 0) continue;
      for (int i : {2, 7}) {
        const auto p = ProgramPixel(run.X[i], run.Y[i], run.Z[i], c.teta, c.psi, c.phi, c.scale,
                                    c.width, c.height);
        // Samples that fall on the same pixel as the one before are merged, because the plotted
        // path is expected to hold no repeated neighbours. A later return to an earlier pixel is
        // kept.
        if (expected[i].empty() || expected[i].back() != p) expected[i].push_back(p);
      }
    }
    for (int i : {2, 7}) {
      const auto lines = Polylines(svg, i);
      // Both taons are present throughout, so each path is a single unbroken line.
      ASSERT_EQ(lines.size(), 1u) << c.options << " taon " << i;
      EXPECT_EQ(lines[0], expected[i]) << c.options << " taon " << i;
      // The number stands beside the end of the path.
      const auto end = expected[i].back();
      // The label sits 4 pixels right of the end and 4 above it: a path ending at (298, 100) has
      // its text at (302, 96).
      EXPECT_NE(svg.find("<text x=\"" + std::to_string(end.first + 4) + "\" y=\"" +
                         std::to_string(end.second - 4) + "\""),
                std::string::npos);
    }
    // Taon 1 was never placed and must not get a path.
    EXPECT_TRUE(Polylines(svg, 1).empty());
    // One colour per taon.
    EXPECT_NE(svg.find("id=\"taon-2\" fill=\"none\" stroke=\"#ff4040\""), std::string::npos);
    EXPECT_NE(svg.find("id=\"taon-7\" fill=\"none\" stroke=\"#ff8c00\""), std::string::npos);
  }
  // The defaults are the program's start view: the origin at the centre of a 596 x 200 view.
  EXPECT_EQ(ProgramPixel(0, 0, 0), std::make_pair(298, 100));
}

// Two taons run towards each other along x until destruction removes them partway through the run.
TEST(PlotExport, APathEndsWhereItsTaonWasDestroyed) {
  TempDir dir;
  SimState s;
  s.TaonCount = MaxTaons;
  s.DT = 0.01L;
  s.Ann = 0.05L;
  s.AnnOn = 1;
  PlaceTaon(s, 1, 1, 1, -0.5L, 0, 0, 1, 0, 0);
  PlaceTaon(s, 2, 1, 1, 0.5L, 0, 0, -1, 0, 0);
  SaveConfiguration(s, dir.File("meet.dao"));
  // An interval of 1000 samples nothing between the start and step 400, so the point of
  // destruction can appear only if the plot adds it outside the regular sampling.
  const CliResult r = Cli("plot " + Quote(dir.File("meet.dao")) +
                              " --steps 400 --every 1000 --out " + Quote(dir.File("p.svg")),
                          dir);
  ASSERT_EQ(r.exit, 0) << r.err;
  SimState run = s;
  int vanished = 0;
  // The loop stops at the step that removes taon 1, so run still holds the coordinates at which it
  // vanished for the comparison at the end.
  for (int step = 1; step <= 400 && !vanished; ++step) {
    RunStep(run);
    if (!run.Present[1]) vanished = step;
  }
  ASSERT_GT(vanished, 0);
  // Vanishing before the last step matters: otherwise the second point could just as well be the
  // regular final sample.
  ASSERT_LT(vanished, 400);
  const auto lines = Polylines(ReadBytes(dir.File("p.svg")), 1);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), 2u);  // the start and the place it vanished, not the end of the run
  EXPECT_EQ(lines[0][0], ProgramPixel(-0.5L, 0, 0));
  EXPECT_EQ(lines[0][1], ProgramPixel(run.X[1], run.Y[1], run.Z[1]));
}

TEST(Exports, ErrorsGiveOneLineAndWriteNothing) {
  TempDir dir;
  const std::string in = SaveGroup(dir);
  // Two taons on one spot make step 1 divide by zero, for the rows that expect exit 3.
  SimState bad;
  bad.TaonCount = MaxTaons;
  bad.DT = 0.01L;
  PlaceTaon(bad, 1, 1, 1, 0, 0, 0);
  PlaceTaon(bad, 2, 1, 1, 0, 0, 0);
  SaveConfiguration(bad, dir.File("bad.dao"));
  ::mkdir(dir.File("folder").c_str(), 0755);
  // These files exist beforehand, so the rows that fail in step 1 can show that an earlier export
  // keeps its contents.
  WriteBytes(dir.File("old.csv"), "old");
  WriteBytes(dir.File("old.svg"), "old");
  const std::string csv = Quote(dir.File("t.csv")), svg = Quote(dir.File("p.svg"));
  // Exit 2 rows are wrong or conflicting options, exit 1 rows are paths that cannot be opened, and
  // exit 3 rows fail during the calculation.
  const struct {
    std::string args;
    int exit;
    std::string message;
  } cases[] = {
      {"run " + Quote(in) + " --steps 5 --every 2", 2, "--every goes with --csv FILE"},
      {"run " + Quote(in) + " --steps 5 --csv " + csv + " --every 0", 2,
       "--every needs a whole number of 1 or more, not '0'"},
      {"run " + Quote(in) + " --steps 5 --csv", 2, "--csv needs a value"},
      {"run " + Quote(in) + " --steps 5 --csv " + Quote(dir.File("no/t.csv")), 1,
       "no/t.csv: Path not found"},
      {"run " + Quote(in) + " --steps 5 --csv " + Quote(dir.File("folder")), 1,
       "folder: File access denied"},
      {"run " + Quote(in) + " --steps 5 --out " + Quote(dir.File("o.dao")) + " --csv " +
           Quote(dir.File("no/t.csv")),
       1, "Path not found"},
      // The export streams, so no length is refused for memory; an input is never replaced.
      {"run " + Quote(in) + " --steps 5 --csv " + Quote(in), 2, "is the input FILE"},
      {"run " + Quote(in) + " --steps 5 --out " + csv + " --csv " + csv, 2,
       "--out and --csv name the same file"},
      {"plot " + Quote(in) + " --steps 5 --out " + Quote(dir.File("p.png")), 2,
       "--out needs a name ending in .svg"},
      {"run " + Quote(dir.File("bad.dao")) + " --steps 5 --csv " + Quote(dir.File("old.csv")), 3,
       "step 1: Floating point division by zero"},
      {"plot " + Quote(in) + " --steps 5", 2, "plot needs --out PICTURE.svg"},
      {"plot " + Quote(in) + " --out " + svg, 2, "plot needs --steps N"},
      {"plot --steps 5 --out " + svg, 2, "plot needs a FILE"},
      {"plot " + Quote(in) + " --steps 5 --out " + svg + " --width 0", 2,
       "--width needs a whole number from 1 to 100000, not '0'"},
      {"plot " + Quote(in) + " --steps 5 --out " + svg + " --height 2.5", 2,
       "--height needs a whole number from 1 to 100000"},
      {"plot " + Quote(in) + " --steps 5 --out " + svg + " --scale abc", 2,
       "--scale needs a number such as 0.5 or -1.2E-3, not 'abc'"},
      {"plot " + Quote(in) + " --steps 5 --out " + svg + " --teta 1,5", 2, "--teta needs a number"},
      {"plot " + Quote(in) + " --steps 5 --out " + svg + " --psi", 2, "--psi needs a value"},
      {"plot " + Quote(in) + " --steps 5 --out " + svg + " --spin", 2, "unknown option --spin"},
      {"plot " + Quote(in) + " --steps 999999999999999999 --every 1 --out " + svg, 2,
       "too many points"},
      {"plot " + Quote(dir.File("none.dao")) + " --steps 5 --out " + svg, 1,
       "none.dao: File not found"},
      {"plot " + Quote(in) + " --steps 5 --out " + Quote(dir.File("no/p.svg")), 1,
       "no/p.svg: Path not found"},
      {"plot " + Quote(dir.File("bad.dao")) + " --steps 5 --out " + Quote(dir.File("old.svg")), 3,
       "step 1: Floating point division by zero"},
      {"examples extra", 2, "examples takes no arguments"},
  };
  for (const auto& c : cases) {
    const CliResult r = Cli(c.args, dir);
    EXPECT_EQ(r.exit, c.exit) << c.args << " -> " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << " -> " << r.err;
    // Unlike the usage text, each failure here has to fit on one line, whatever its exit code.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
  // Checked once after all rows: any single one that left a file or created the missing folder
  // fails here.
  EXPECT_FALSE(FileExists(dir.File("t.csv")));
  EXPECT_FALSE(FileExists(dir.File("p.svg")));
  EXPECT_FALSE(FileExists(dir.File("o.dao")));
  EXPECT_FALSE(FileExists(dir.File("no")));
  EXPECT_EQ(ReadBytes(dir.File("old.csv")), "old");
  EXPECT_EQ(ReadBytes(dir.File("old.svg")), "old");
}

}  // namespace
