// The predefined content offered without a file: the spiral figure and the square configuration.
#pragma once

#include "core/Global.h"

struct Point3 {
  Extended x, y, z;
};

// (P*k + Q) / (k + 1) on each axis: the midpoint for k = 1, a triangle's centroid for k = 1/2
// with P a vertex and Q the midpoint of the opposite edge.
Point3 WeightedPoint(double k, const Point3& P, const Point3& Q);

// Image mode: the spiral figure (FigureKind 1) in the shown points, or nothing for another kind.
// Otherwise the square configuration of taons 1..4. Taons 5..20 keep their values.
void BuildFigure(SimState& s);
