// The picture export: the projected paths of the taons over a run, as SVG.
#pragma once

#include <string>
#include <vector>

#include "core/Global.h"
#include "display/ViewTransform.h"

// How the paths are looked at; the defaults are the program's view when it starts.
struct PlotView {
  Extended teta = 0, psi = 0, phi = 0;  // view angles, radians
  Extended scale = StartupScale;        // pixels per two length units
  int width = 596, height = 200;        // picture, pixels (the program's view area)
};

// Pixels further than this from the picture break a path instead of being drawn: a taon
// that flew off does not pull a line across the picture from a wrapped coordinate.
inline constexpr int PlotFarLimit = 1000000;

class PathPlot {
 public:
  explicit PathPlot(const PlotView& view);
  // As the window's view v shows them (its angles, scale, centre and shift) on a picture of
  // width x height pixels.
  PathPlot(const ViewState& v, int width, int height);

  // Adds the pixel of every present taon's position to its path.
  void Sample(const SimState& s);
  // Adds the pixel of taon i's position, present or not (its last place when it vanished).
  void SampleTaon(const SimState& s, int i);
  // Adds the pixel of point p to taon i's path.
  void SamplePoint(int i, const Point3& p);

  // Points stored so far, after merging repeats of the same pixel.
  long long PointCount() const { return points_; }

  // The picture: black background, one polyline per unbroken part of each path in the taon's
  // colour, a dot and the taon's number at the last point of each path.
  std::string Svg(const std::string& title) const;

  // Colour of taon i's path, "#rrggbb".
  static const char* Colour(int i);

 private:
  struct Pixel {
    int x, y;
  };
  struct Path {
    std::vector<std::vector<Pixel>> parts;
    bool broken = true;  // the next point starts a new part
  };

  ViewState view_;
  int width_, height_;
  Path paths_[MaxTaons + 1];
  long long points_ = 0;
};
