// The paths of the taons as points in space, kept per taon with a bounded length.
#pragma once

#include <cstddef>
#include <vector>

#include "core/Global.h"
#include "figures/Figures.h"

struct ViewState;

class TrailStore {
 public:
  static constexpr int DefaultLength = 5000;  // points kept per taon
  static constexpr int MinLength = 2;

  struct Trail {
    std::vector<Point3> points;  // every stride-th recorded position, from the trail's start
    Point3 last{};               // the latest recorded position, kept or not
    long long recorded = 0;      // positions recorded since the start; 0: no trail
    long long stride = 1;        // recorded positions per kept point
  };

  bool On = false;  // trails are recorded and drawn

  // Points kept per taon; a longer trail is thinned evenly (every other point) until it fits.
  void SetLength(int points);
  int Length() const { return length_; }

  // Every trail ends; Generation() changes.
  void Clear();
  // Clear, then the trails start where the present taons are.
  void Restart(const SimState& s);
  // Adds the shown points of the present taons (while On); an absent taon's trail stays as it
  // ended. A taon without a trail starts one.
  void Record(const SimState& s);
  // Starts the trails of the present taons that have none (while On).
  void Seed(const SimState& s);

  const Trail& Of(int i) const { return trails_[i]; }
  unsigned Generation() const { return generation_; }
  std::size_t MemoryBytes() const;  // what the kept points hold

 private:
  void Add(Trail& t, const Point3& p);
  void Thin(Trail& t);
  Trail trails_[MaxTaons + 1];
  int length_ = DefaultLength;
  unsigned generation_ = 0;
};

// The program's one store.
extern TrailStore Trails;

// The pixel of a point in space as the taon view projects it (view matrix in RotMatrix), as a
// 64-bit pair without the 32-bit wrap of the taons' pixels; false when it does not fit.
bool TrailPixel(const ViewState& v, const Point3& p, long long& x, long long& y);

// Pixels of the line from (x0, y0) to (x1, y1), both ends included, clipped to the rectangle
// 0..width-1 x 0..height-1; the visitor takes (int x, int y).
template <class Visit>
void RasterLine(long long x0, long long y0, long long x1, long long y1, int width, int height,
                Visit&& visit);

#include "display/TrailsRaster.inl"
