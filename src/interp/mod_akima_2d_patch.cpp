// mod_akima_2d: the bicubic patches of the cells and their evaluation.
#include "interp/mod_akima_2d.hpp"

#include "support/fatal.hpp"
#include "support/threads.hpp"

#include <array>

namespace zirmo::mod_akima_2d {

namespace {

// Coefficients p0 ... p3 of the cubic p0 + p1 s + p2 s^2 + p3 s^3 on [0, h] that takes the values
// f0, f1 and the slopes d0, d1 at its two ends (Hermite form). h is used as it is: a cell of zero
// width or height gives infinite or NaN coefficients, and only that cell's patch.
std::array<double, 4> hermite(double f0, double f1, double d0, double d1, double h) {
    const double s = (f1 - f0) / h;
    return {f0, d0, (3.0 * s - 2.0 * d0 - d1) / h, (d0 + d1 - 2.0 * s) / (h * h)};
}

} // namespace

void build_pol(View<const double, 2> xp4, View<const double, 2> yp4, View<const double, 2> zp4,
               View<const double, 2> dzdx, View<const double, 2> dzdy, View<const double, 2> d2zdxdy,
               View<double, 3> pol_coef) {
    const int nx = zp4.extent(0);
    const int ny = zp4.extent(1);
    ZIRMO_ASSERT(xp4.extents() == zp4.extents() && yp4.extents() == zp4.extents() && dzdx.extents() == zp4.extents() &&
                     dzdy.extents() == zp4.extents() && d2zdxdy.extents() == zp4.extents(),
                 "grid, field and derivatives of one shape");
    ZIRMO_ASSERT(pol_coef.extent(0) == n_coef && pol_coef.extent(1) == nx - 1 && pol_coef.extent(2) == ny - 1,
                 "one patch of 16 coefficients per cell");
    // Cells are independent: the rows of cells are shared among the threads.
    threads::for_each(1, ny - 1, nx, [&](int j) {
        for (int i = 1; i <= nx - 1; ++i) {
            const double dx = xp4(i + 1, j) - xp4(i, j);
            const double dy = yp4(i, j + 1) - yp4(i, j);
            // The patch along v on each of the two vertical edges (u = 0 and u = dx): the value
            // and the x slope, each a cubic in v from the corners below and above.
            const auto f0 = hermite(zp4(i, j), zp4(i, j + 1), dzdy(i, j), dzdy(i, j + 1), dy);
            const auto f1 = hermite(zp4(i + 1, j), zp4(i + 1, j + 1), dzdy(i + 1, j), dzdy(i + 1, j + 1), dy);
            const auto g0 = hermite(dzdx(i, j), dzdx(i, j + 1), d2zdxdy(i, j), d2zdxdy(i, j + 1), dy);
            const auto g1 = hermite(dzdx(i + 1, j), dzdx(i + 1, j + 1), d2zdxdy(i + 1, j), d2zdxdy(i + 1, j + 1), dy);
            // Each power v^b of the patch is then a cubic in u between the two edges; its
            // coefficient of u^a goes to number 16 - 4a - b.
            for (int b = 0; b <= 3; ++b) {
                const auto a = hermite(f0[b], f1[b], g0[b], g1[b], dx);
                for (int p = 0; p <= 3; ++p) pol_coef(n_coef - 4 * p - b, i, j) = a[p];
            }
        }
    });
}

double pol_val(double u, double v, View<const double, 1> c) {
    auto g = [&](int m) { return ((c(4 * m - 3) * v + c(4 * m - 2)) * v + c(4 * m - 1)) * v + c(4 * m); };
    return ((g(1) * u + g(2)) * u + g(3)) * u + g(4);
}

} // namespace zirmo::mod_akima_2d
