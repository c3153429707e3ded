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

/// The one-degree box test of the curvilinear search: whether some source point lies strictly
/// inside the box (max(lon - 0.5, 0), min(lon + 0.5, 360)) x (max(lat - 0.5, -90), min(lat + 0.5, 90))
/// with its stored coordinates; a coordinate of the box that is not a number gives an empty box.
/// Built once per search: the bounding box of every block of points lets a query skip the blocks
/// that cannot hold a point inside, with the answer of a scan of every point.
class PointBoxes {
  public:
    static constexpr int block_ni = 16; // points of a block along i
    static constexpr int block_nj = 16; // and along j

    /// `X`, `Y` (ni, nj), degrees, viewed (not copied): they outlive the boxes.
    PointBoxes(View<const double, 2> X, View<const double, 2> Y);
    [[nodiscard]] bool holds_points(double lon, double lat) const;

  private:
    View<const double, 2> X_, Y_;
    // (blocks along i, blocks along j): extremes of the coordinates of each block's points whose
    // coordinates are both numbers; +inf and -inf for a block without one.
    Array2d xmin_, xmax_, ymin_, ymax_;
};

} // namespace zirmo::mod_manip::detail
