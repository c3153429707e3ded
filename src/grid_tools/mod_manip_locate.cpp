// mod_manip: the grid cell whose corner box holds a point.
#include "grid_tools/mod_manip.hpp"

#include "support/fatal.hpp"

#include <array>

namespace zirmo::mod_manip {

namespace {

// A cell at least this wide in longitude (degrees) never holds a point: it straddles the
// 0/360 seam or is too coarse for its bounding box to mean anything.
constexpr double max_cell_width = 30.0;

struct Range {
    double lo;
    double hi;
};

Range range_of(const std::array<double, 4>& v) {
    Range r{v[0], v[0]};
    for (double x : v) {
        if (x < r.lo) r.lo = x;
        if (x > r.hi) r.hi = x;
    }
    return r;
}

} // namespace

LocatedCell locate_point(double plon, double plat, View<const double, 2> Xgrid, View<const double, 2> Ygrid) {
    ZIRMO_ASSERT(Ygrid.extents() == Xgrid.extents(), "locate_point: Xgrid and Ygrid differ in shape");
    LocatedCell cell{no_cell, no_cell};
    const int ni = Xgrid.extent(0);
    const int nj = Xgrid.extent(1);
    if (nj < 2) return cell;
    // Every cell is tested and the last one that passes wins.
    for (int j = 1; j <= nj - 1; ++j) {
        for (int i = 1; i <= ni - 1; ++i) {
            const std::array<double, 4> v4x{Xgrid(i, j), Xgrid(i + 1, j), Xgrid(i + 1, j + 1), Xgrid(i, j + 1)};
            const std::array<double, 4> v4y{Ygrid(i, j), Ygrid(i + 1, j), Ygrid(i + 1, j + 1), Ygrid(i, j + 1)};
            const Range x = range_of(v4x);
            const Range y = range_of(v4y);
            if (x.lo <= plon && plon <= x.hi && x.hi - x.lo < max_cell_width && y.lo <= plat && plat <= y.hi) {
                cell = {i, j};
            }
        }
    }
    return cell;
}

} // namespace zirmo::mod_manip
