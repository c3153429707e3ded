// mod_grids: what the files of the target set-up share (private to the grids folder).
#pragma once

#include "support/array.hpp"
#include "support/console.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace zirmo::mod_grids::trg_detail {

/// The steps of a built spherical target grid, in degrees, and the sizes they give.
struct spheric_steps {
    float dx = 0.0F; // longitude step
    float dy = 0.0F; // latitude step
    int ni = 0;      // 360 / dx, formed in single precision and truncated toward zero
    int nj = 0;      // 180 / dy, likewise
};

/// Reads the steps of a built spherical grid from the texts of `cv_lon_out` and `cv_lat_out`,
/// each one number written in free form (the first item of the text), read in single precision.
/// A step that does not read as a positive number, or whose quotient gives fewer than 1 point or
/// more than an int holds, stops the run with a message naming the setting and its text;
/// `routine` names the caller in it.
spheric_steps read_spheric_steps(std::string_view routine, std::string_view cv_lon_out, std::string_view cv_lat_out);

/// The depths of column (1, 1) of `depth` (ni, nj, nk), in level order.
std::vector<float> first_column(View<const float, 3> depth);

/// Prints a blank line, "Target Depths =", the depths on one list line and a blank line.
void print_target_depths(const std::vector<float>& depths);

/// One list line holding every value of `values` (any range of numbers), in its order.
template <class Range> std::string values_line(const Range& values) {
    console::ListLine l;
    for (const auto& v : values) l.add(v);
    return l.str();
}

} // namespace zirmo::mod_grids::trg_detail
