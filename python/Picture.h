// The module's pictures: a state drawn as taons-cli movie draws its frames, and points turned
// by the view's matrix for plots of paths.
#pragma once

#include <cstddef>
#include <string>

#include "core/Global.h"
#include "display/PathPlot.h"
#include "display/ViewTransform.h"

// The sides a picture may have: those of a movie frame.
inline constexpr int PictureMinSide = 2, PictureMaxSide = 10000;

// taons-cli movie's view options, with its defaults.
struct PictureOptions {
  PlotView view;  // sides, turn angles, scale
  Extended shiftX = 0, shiftY = 0;
  int follow = FollowNone;  // FollowNone, a taon 1..MaxTaons or FollowMean
  bool numbers = false, arrows = false;
};

// The frame taons-cli movie draws of s with these options (without trails): three bytes a
// pixel, rows from the top.
std::string DrawPicture(const SimState& s, const PictureOptions& options);

// count points (x, y, z in a row) turned as the view of these angles turns them, into out.
void TurnPoints(Extended teta, Extended psi, Extended phi, const Extended* in, Extended* out,
                std::size_t count);
