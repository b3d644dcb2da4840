// The options plot and movie share for the picture's view: the turn, the scale and the size.
#pragma once

#include <string>
#include <vector>

#include "cli/CliSupport.h"
#include "display/PathPlot.h"

inline const std::vector<LongOption> ViewOptions = {{"teta", true},  {"psi", true},
                                                    {"phi", true},   {"scale", true},
                                                    {"width", true}, {"height", true}};

// Takes a view option into view (the sides from minSide to maxSide pixels); false for an option
// that is not one of ViewOptions.
inline bool TakeViewOption(const std::string& a, const std::string& value, PlotView& view,
                           long long minSide, long long maxSide) {
  if (a == "--teta")
    view.teta = ParseNumber(a, value);
  else if (a == "--psi")
    view.psi = ParseNumber(a, value);
  else if (a == "--phi")
    view.phi = ParseNumber(a, value);
  else if (a == "--scale")
    view.scale = ParseNumber(a, value);
  else if (a == "--width")
    view.width = static_cast<int>(ParseWhole(a, value, minSide, maxSide));
  else if (a == "--height")
    view.height = static_cast<int>(ParseWhole(a, value, minSide, maxSide));
  else
    return false;
  return true;
}
