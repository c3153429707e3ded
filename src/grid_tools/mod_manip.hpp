// mod_manip: array and grid operations of the grid set-up and the interpolation
// schemes: row flips and column rotation, longitude conversion, great-circle
// distance, nearest-point search, pole rows above a regular grid, extension bands.
//
// (ji, jj, jk) are 1-based; ji runs east-west and varies fastest. Array arguments
// are views: they may be sections of larger arrays with any spacing of elements,
// and an operation touches only the elements of the view it is given.
#pragma once

#include "support/array.hpp"

namespace zirmo::mod_manip {

// ---- Flips, longitude reorganisation and conversion, distance, nearest-point search

// ---- Extension bands, pole rows, row-only extension, index derivatives, point location

} // namespace zirmo::mod_manip
