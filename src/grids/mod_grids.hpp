// mod_grids: set-up and release of the source and target domains.
#pragma once

#include "grid_tools/mod_manip.hpp"
#include "support/text.hpp"

namespace zirmo::mod_grids {

// Fold kinds of an ORCA grid: no fold, fold about a T-point pivot, fold about an F-point pivot.
using mod_manip::fold_f_pivot;
using mod_manip::fold_none;
using mod_manip::fold_t_pivot;
using mod_manip::north_fold;

/// Result of the ORCA north-fold test of a grid.
struct orca_fold {
    north_fold ifold = north_fold::none; // printed and stored as its code 0, 4 or 6
    Text<1> cpoint;                      // grid-point letter "T", "U" or "V" with a fold, "X" without
};

} // namespace zirmo::mod_grids
