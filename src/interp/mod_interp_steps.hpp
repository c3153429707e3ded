// mod_interp: the steps the 2-D and the 3-D drivers share.
#pragma once

#include "grids/mod_conf_values.hpp"
#include "support/array.hpp"

#include <string>
#include <vector>

namespace zirmo::mod_interp::detail {

/// Gives a source record, or one level of it, `x` [in,out] (ni_in, nj_in), the orientation the
/// source set-up gave to the source's coordinates and mask: rows reversed when `rows_reversed`
/// (a regular source whose latitude fell, a curvilinear one stored north to south in a bilinear
/// run), then columns rotated so that column `i_chg_lon` comes first when `nlon_inc_in` is -1.
void reorient(const mod_conf::source_domain& src, View<float, 2> x);

/// The three lines printed instead of the land extrapolation of the source.
std::vector<std::string> drown_not_called_lines();
/// Prints `drown_not_called_lines`.
void print_drown_not_called();

} // namespace zirmo::mod_interp::detail
