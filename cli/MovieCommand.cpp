// taons-cli movie: runs a configuration and records its view as a movie through ffmpeg.
#include <cstdio>
#include <optional>

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/ViewOptions.h"
#include "core/Errors.h"
#include "display/MovieFile.h"
#include "display/MovieFrame.h"
#include "display/PathPlot.h"
#include "display/Trails.h"

namespace {

constexpr long long MaxPictureSide = 10000;

}  // namespace

// Works in three stages: options are read and checked, then the configuration is loaded and the
// output tested, and only then is the movie opened and the run started. Mistakes on the command
// line therefore show before any step is computed.
int MovieCommand(const std::vector<std::string>& args) {
  std::optional<std::string> file, out;
  std::optional<long long> steps;
  long long every = 1, fps = 25;
  PlotView view;
  bool trails = false, numbers = false, arrows = false;
  int follow = FollowNone;
  Extended shiftX = 0, shiftY = 0;
  std::vector<LongOption> options = {{"steps", true},   {"out", true},     {"every", true},
                                     {"fps", true},     {"trails", false}, {"numbers", false},
                                     {"arrows", false}, {"follow", true},  {"shift-x", true},
                                     {"shift-y", true}};
  // The view options are shared with plot; they join the list here so that ParseArgs accepts them,
  // and TakeViewOption picks them out first in the loop below.
  options.insert(options.end(), ViewOptions.begin(), ViewOptions.end());
  const ParsedArgs parsed = ParseArgs("movie", args, options);
  for (const auto& [a, value] : parsed.options) {
    if (TakeViewOption(a, value, view, 2, MaxPictureSide))
      continue;
    else if (a == "--steps")
      steps = ParseWhole(a, value, 0, WholeMax);
    else if (a == "--out")
      out = value;
    else if (a == "--every")
      every = ParseWhole(a, value, 1, WholeMax);
    else if (a == "--fps")
      fps = ParseWhole(a, value, 1, 120);
    else if (a == "--trails")
      trails = true;
    else if (a == "--numbers")
      numbers = true;
    else if (a == "--arrows")
      arrows = true;
    else if (a == "--follow")
      follow = value == "mean" ? FollowMean : static_cast<int>(ParseWhole(a, value, 1, MaxTaons));
    else if (a == "--shift-x")
      shiftX = ParseNumber(a, value);
    else if (a == "--shift-y")
      shiftY = ParseNumber(a, value);
  }
  for (const std::string& a : parsed.operands) TakeFile(a, file);
  // These test whether an option was given, not its value: --steps 0 passes, and gives a movie of
  // the start.
  if (!file) throw UsageError{"movie needs a FILE"};
  if (!steps) throw UsageError{"movie needs --steps N"};
  if (!out) throw UsageError{"movie needs --out " + MovieFormatList("RUN.")};
  if (!IsMovieName(*out))
    throw UsageError{"movie makes " + MovieSuffixList() +
                     ": --out needs a name ending in one, not '" + *out + "'"};
  // Said before the run rather than made even behind the user's back.
  if (NeedsEvenSides(*out))
    for (const auto& [option, side] : {std::pair{"--width", view.width}, {"--height", view.height}})
      if (side % 2 != 0)
        throw UsageError{std::string(option) + " " + std::to_string(side) + ": ." +
                         MovieFormatOf(*out)->suffix + " movies need even sides; give " +
                         std::to_string(side - 1) + " or " + std::to_string(side + 1) +
                         ", or make a " + MovieFormatList(".", true) + ", which takes any"};
  if (SameTarget(*out, *file))
    throw UsageError{"--out " + *out + " is the input FILE; the movie would replace it"};

  static SimState s;
  Load(s, *file);
  CheckWritable(*out);
  // The view as the window's at start-up, with the options' angles, scale and size.
  ViewState v = MovieView(view, numbers, follow, shiftX, shiftY);
  static TrailStore store;
  store.On = trails;
  store.Follow = follow;
  // The store is static and would keep the trails of an earlier call, so it is emptied before the
  // first frame.
  store.Clear();

  // Declared outside the try block because movie is gone by the time the count is printed.
  long long frames = 0;
  try {
    MovieFile movie(*out, view.width, view.height, static_cast<int>(fps), OtherFiles::WriteInto);
    MovieFrame frame(view.width, view.height);
    auto record = [&] {
      frame.Draw(v, s, &store, numbers, arrows);
      movie.Add(frame.Rgb24());
    };
    record();
    // The state is recorded in the store before drawing, so a frame's trails include its own step.
    // With N = 10 and K = 4, frames come from the start and steps 4, 8 and 10: four, as
    // ceil(10/4)+1 says. When the last step is also a multiple of K, the single condition still
    // makes one frame, not two.
    RunSteps(s, *steps, false, [&](long long k) {
      store.Record(s);
      if (k % every == 0 || k == *steps)
        record();
      else if (trails)
        frame.Trace(v, s, &store);
    });
    movie.Finish();
    frames = movie.Frames();
  } catch (const MovieError& e) {
    // Both kinds of failure leave as a FileError that names the movie, not the input.
    throw FileError{*out, e.what()};
  } catch (const IoError& e) {
    throw FileError{*out, e.Describe()};
  }
  if (!Quiet()) std::fprintf(stderr, "%s: %lld frames\n", OneLine(*out).c_str(), frames);
  return ExitOk;
}
