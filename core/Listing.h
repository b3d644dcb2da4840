// Texts of the listing grid: a header row and one row per taon slot.
#pragma once

#include <array>
#include <string>

#include "core/Global.h"

inline constexpr int ListingColumns = 6;
inline constexpr int ListingRows = MaxTaons + 1;

// Cells addressed [column][row], both from 0; row r belongs to taon r.
using ListingCells = std::array<std::array<std::string, ListingRows>, ListingColumns>;

// Rewrites the header row and rows 1..TaonCount from the state: positions, or velocities when
// velocities is true. Absent taons show only their number.
void FillListing(const SimState& s, bool velocities, char separator, ListingCells& cells);
