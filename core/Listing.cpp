/*
 * Copies the displayed values out of the state, then turns cells into text on request. Take must
 * run before Cell, which reads just the copy; FillListing does both for a whole grid.
 */
#include "core/Listing.h"

#include <algorithm>

#include "core/NumberText.h"

void ListingSnapshot::Take(const SimState& s, bool listVelocities) {
  velocities = listVelocities;
  annOn = s.AnnOn;
  // Keeps the loop inside the 1-based arrays whatever TaonCount holds.
  rows = std::clamp(s.TaonCount, 0, MaxTaons);
  for (int r = 1; r <= rows; ++r) {
    present[r] = s.Present[r];
    a[r] = s.A[r];
    b[r] = s.B[r];
    x[r] = velocities ? s.Ux[r] : s.X[r];
    y[r] = velocities ? s.Uy[r] : s.Y[r];
    z[r] = velocities ? s.Uz[r] : s.Z[r];
  }
}

std::string ListingSnapshot::Cell(int column, int row, char separator) const {
  if (row == 0) {
    static const char* const positions[] = {"", "A", "B", "X", "Y", "Z"};
    static const char* const speeds[] = {"", "A", "B", "u(x)", "u(y)", "u(z)"};
    if (column == 0) return annOn ? "=A= true" : "=A= false";
    return velocities ? speeds[column] : positions[column];
  }
  if (row > rows) return {};
  // Comes before the presence test, so an absent taon still shows its number.
  if (column == 0) return std::to_string(row);
  if (!present[row]) return {};
  const TaonValues* columns[] = {nullptr, &a, &b, &x, &y, &z};
  return FloatToText((*columns[column])[row], separator);
}

void FillListing(const SimState& s, bool velocities, char separator, ListingCells& cells) {
  ListingSnapshot snapshot;
  snapshot.Take(s, velocities);
  for (int c = 0; c < ListingColumns; ++c) cells[c][0] = snapshot.Cell(c, 0, separator);
  // Rows beyond snapshot.rows are not written and keep the texts they had.
  for (int r = 1; r <= snapshot.rows; ++r)
    for (int c = 0; c < ListingColumns; ++c) cells[c][r] = snapshot.Cell(c, r, separator);
}
