// Texts of the listing grid: a header row and one row per taon slot.
#pragma once

#include <array>
#include <string>

#include "core/Global.h"

inline constexpr int ListingColumns = 6;
inline constexpr int ListingRows = MaxTaons + 1;

// The values the listing shows, taken from the state at a fill; texts are made from it on demand
// so a fill after every run step costs a copy, not 100 conversions.
struct ListingSnapshot {
  bool velocities = false;
  Flag annOn = 0;
  int rows = 0;  // rows written by the fill (TaonCount, at most 20)
  TaonFlags present{};
  TaonValues a{}, b{};       // columns 1 and 2
  TaonValues x{}, y{}, z{};  // columns 3..5: the position, or the velocity when velocities is set

  void Take(const SimState& s, bool listVelocities);
  // Text of cell (column, row), both from 0.
  std::string Cell(int column, int row, char separator) const;
};

// Cells addressed [column][row], both from 0; row r belongs to taon r.
using ListingCells = std::array<std::array<std::string, ListingRows>, ListingColumns>;

// Rewrites the header row and rows 1..TaonCount from the state: positions, or velocities when
// velocities is true. Absent taons show only their number.
void FillListing(const SimState& s, bool velocities, char separator, ListingCells& cells);
