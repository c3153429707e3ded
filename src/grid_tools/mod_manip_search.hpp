// mod_manip: what the nearest-point searches on regular and curvilinear sources share, kept inside
// the unit.
#pragma once

#include "support/array.hpp"

#include <utility>

namespace zirmo::mod_manip::detail {

/// Smallest and largest value of `a` that is a number; +inf and -inf when there is none.
std::pair<double, double> extremes(View<const double, 2> a);

/// The rows start, start + step ... through stop (step +1 or -1), numbered 0 ... count - 1 in that
/// order; none when stop lies behind start.
struct RowSequence {
    int start, step, count;
    [[nodiscard]] int row(int k) const { return start + k * step; }
};

RowSequence row_sequence(int start, int stop, int step);

} // namespace zirmo::mod_manip::detail
