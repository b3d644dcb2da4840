#include "core/Listing.h"

#include <algorithm>

#include "core/NumberText.h"

void FillListing(const SimState& s, bool velocities, char separator, ListingCells& cells) {
  cells[0][0] = s.AnnOn ? "=A= true" : "=A= false";
  cells[1][0] = "A";
  cells[2][0] = "B";
  cells[3][0] = velocities ? "u(x)" : "X";
  cells[4][0] = velocities ? "u(y)" : "Y";
  cells[5][0] = velocities ? "u(z)" : "Z";
  const int rows = std::min(s.TaonCount, MaxTaons);
  for (int r = 1; r <= rows; ++r) cells[0][r] = std::to_string(r);
  for (int r = 1; r <= rows; ++r) {
    const bool present = s.Present[r];
    const Extended values[5] = {s.A[r], s.B[r], velocities ? s.Ux[r] : s.X[r],
                                velocities ? s.Uy[r] : s.Y[r], velocities ? s.Uz[r] : s.Z[r]};
    for (int c = 1; c <= 5; ++c)
      cells[c][r] = present ? FloatToText(values[c - 1], separator) : std::string();
  }
}
