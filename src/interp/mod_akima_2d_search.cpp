// mod_akima_2d: the box of the widened source grid and the cell search of the target points.
#include "interp/mod_akima_2d.hpp"

#include "support/fatal.hpp"
#include "support/interrupt.hpp"

#include <cmath>
#include <limits>

namespace zirmo::mod_akima_2d {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// True when the n values a(1) ... a(n) never decrease (a NaN breaks the order).
template <class A> bool non_decreasing(int n, A a) {
    for (int k = 1; k < n; ++k)
        if (!(a(k + 1) >= a(k))) return false;
    return true;
}

// The largest k in 1 ... n with a(k) <= s, or 0 when there is none, for non-decreasing values.
template <class A> int last_not_above(int n, A a, double s) {
    int lo = 0;     // a(lo) <= s, or lo = 0
    int hi = n + 1; // a(hi) > s, or hi = n + 1
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (a(mid) <= s)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// The walk's answer on non-decreasing values a(1) ... a(n) for the point s: the k with
// a(k) <= s < a(k + 1), or n - 1 when s lies before the first or at or after the last value.
template <class A> int interval_of(int n, A a, double s) {
    const int k = last_not_above(n, a, s);
    return k >= 1 && k < n ? k : n - 1;
}

} // namespace

Box source_box(View<const double, 2> xp4, View<const double, 2> yp4) {
    Box b{inf, -inf, inf, -inf};
    // Comparisons that a NaN fails leave the extremes as they are.
    xp4.for_each_offset([&](std::ptrdiff_t o) {
        const double x = xp4.data()[o];
        if (x < b.xmin) b.xmin = x;
        if (x > b.xmax) b.xmax = x;
    });
    yp4.for_each_offset([&](std::ptrdiff_t o) {
        const double y = yp4.data()[o];
        if (y < b.ymin) b.ymin = y;
        if (y > b.ymax) b.ymax = y;
    });
    return b;
}

bool inside(const Box& box, double x, double y) {
    return x >= box.xmin && x <= box.xmax && y >= box.ymin && y <= box.ymax;
}

Cell find_cell_walk(View<const double, 2> xp4, View<const double, 2> yp4, double x, double y) {
    const int nx = xp4.extent(0);
    const int ny = xp4.extent(1);
    int i = 1;
    int j = 1;
    while (true) {
        while (i < nx && !(xp4(i, j) <= x && x < xp4(i + 1, j))) ++i;
        if (i == nx) i = nx - 1;
        if (j < ny && !(yp4(i, j) <= y && y < yp4(i, j + 1))) {
            ++j;
            continue;
        }
        break;
    }
    if (j == ny) j = ny - 1;
    return {i, j};
}

bool cells_by_bisection(View<const double, 2> xp4, View<const double, 2> yp4) {
    const int nx = xp4.extent(0);
    const int ny = xp4.extent(1);
    if (yp4.extent(0) != nx || yp4.extent(1) != ny || nx < 2 || ny < 2) return false;
    if (!non_decreasing(nx, [&](int i) { return xp4(i, 1); })) return false;
    for (int j = 2; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i)
            if (!(xp4(i, j) == xp4(i, 1))) return false;
    for (int i = 1; i <= nx; ++i)
        if (!non_decreasing(ny, [&](int j) { return yp4(i, j); })) return false;
    return true;
}

Cell find_cell_bisection(View<const double, 2> xp4, View<const double, 2> yp4, double x, double y) {
    // Every row being the first, the walk keeps the column it finds in row 1 (or the last column
    // of cells when x is in no interval of it); it then climbs that column of yp4.
    const int i = interval_of(
        xp4.extent(0), [&](int k) { return xp4(k, 1); }, x);
    const int j = interval_of(
        yp4.extent(1), [&](int k) { return yp4(i, k); }, y);
    return {i, j};
}

void locate_cells(View<const double, 2> xp4, View<const double, 2> yp4, View<const double, 2> x_trg,
                  View<const double, 2> y_trg, View<std::int32_t, 3> ixy_pos) {
    const int ni2 = x_trg.extent(0);
    const int nj2 = x_trg.extent(1);
    ZIRMO_ASSERT(y_trg.extents() == x_trg.extents(), "target coordinates of one shape");
    ZIRMO_ASSERT(ixy_pos.extent(0) == ni2 && ixy_pos.extent(1) == nj2 && ixy_pos.extent(2) == 2,
                 "one cell per target point");
    const Box box = source_box(xp4, yp4);
    const bool bisect = cells_by_bisection(xp4, yp4);
    for (int jj = 1; jj <= nj2; ++jj) {
        interrupt::check();
        for (int ji = 1; ji <= ni2; ++ji) {
            const double x = x_trg(ji, jj);
            const double y = y_trg(ji, jj);
            if (!inside(box, x, y)) continue;
            const Cell c = bisect ? find_cell_bisection(xp4, yp4, x, y) : find_cell_walk(xp4, yp4, x, y);
            ixy_pos(ji, jj, 1) = c.i;
            ixy_pos(ji, jj, 2) = c.j;
        }
    }
}

} // namespace zirmo::mod_akima_2d
