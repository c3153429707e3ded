// mod_interp: the steps the 2-D and the 3-D drivers share.
#pragma once

#include "grids/mod_conf_values.hpp"
#include "support/array.hpp"

#include <string>
#include <vector>

namespace zirmo::mod_interp::detail {

/// The three lines printed instead of the land extrapolation of the source.
std::vector<std::string> drown_not_called_lines();
/// Prints `drown_not_called_lines`.
void print_drown_not_called();

} // namespace zirmo::mod_interp::detail
