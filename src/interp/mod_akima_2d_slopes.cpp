// mod_akima_2d: the Akima estimates of the two slopes and the cross derivative.
#include "interp/mod_akima_2d.hpp"

#include "grid_tools/mod_manip.hpp"
#include "support/fatal.hpp"
#include "support/threads.hpp"

#include <algorithm>
#include <cmath>

namespace zirmo::mod_akima_2d {

namespace {

// Smallest magnitude of a coordinate difference that divides: the single-precision value of
// 1.0E-9, used in double precision (9.999999717180685E-10), so that coinciding coordinates give
// large but finite slopes.
constexpr double spacing_guard = double(1.0E-9f);

// The difference d kept away from 0: its sign (+ for 0) times max(|d|, guard).
double guarded(double d) {
    const double s = d < 0.0 ? -1.0 : 1.0;
    return s * std::max(std::abs(d), spacing_guard);
}

// Akima's slope at the middle point of a five-point stencil from its four divided differences,
// with the weights of the two central ones (both 0 when the outer pairs are equal).
struct Slope {
    double value;
    double w2; // weight of m2, |m4 - m3|
    double w3; // weight of m3, |m2 - m1|
};

Slope akima_slope(double m1, double m2, double m3, double m4) {
    // Exact comparisons: a NaN makes them false and goes into the weighted mean.
    if (m1 == m2 && m3 == m4) return {(m2 + m3) * 0.5, 0.0, 0.0};
    const double w2 = std::abs(m4 - m3);
    const double w3 = std::abs(m2 - m1);
    return {(w2 * m2 + w3 * m3) / (w2 + w3), w2, w3};
}

} // namespace

void slopes_akima(int ewper, north_fold i_orca_in, View<const double, 2> xp4, View<const double, 2> yp4,
                  View<const double, 2> zp4, View<double, 2> dzdx, View<double, 2> dzdy, View<double, 2> d2zdxdy,
                  SlopesWork& work) {
    const int nx = zp4.extent(0);
    const int ny = zp4.extent(1);
    ZIRMO_ASSERT(dzdx.extents() == zp4.extents() && dzdy.extents() == zp4.extents() &&
                     d2zdxdy.extents() == zp4.extents(),
                 "the derivatives have the shape of the field");
    dzdx.fill(0.0);
    dzdy.fill(0.0);
    d2zdxdy.fill(0.0);

    detail::hold_extents(work.xp8, "xp8", nx + 4, ny + 4);
    detail::hold_extents(work.yp8, "yp8", nx + 4, ny + 4);
    detail::hold_extents(work.zp8, "zp8", nx + 4, ny + 4);
    mod_manip::fill_extra_bands(ewper, xp4, yp4, zp4, work.xp8, work.yp8, work.zp8, i_orca_in);
    const View<const double, 2> X = work.xp8;
    const View<const double, 2> Y = work.yp8;
    const View<const double, 2> Z = work.zp8;

    // Every point's derivatives come from the widened field alone: the rows are shared among the
    // threads.
    threads::for_each(1, ny, nx, [&](int j) {
        for (int i = 1; i <= nx; ++i) {
            // Divided differences along row j + 2 and along column i + 2 (the point is (i + 2, j + 2)).
            double m[5];
            double q[5];
            for (int k = 1; k <= 4; ++k) {
                m[k] = (Z(i + k, j + 2) - Z(i + k - 1, j + 2)) / guarded(X(i + k, j + 2) - X(i + k - 1, j + 2));
                q[k] = (Z(i + 2, j + k) - Z(i + 2, j + k - 1)) / guarded(Y(i + 2, j + k) - Y(i + 2, j + k - 1));
            }
            const Slope sx = akima_slope(m[1], m[2], m[3], m[4]);
            const Slope sy = akima_slope(q[1], q[2], q[3], q[4]);
            dzdx(i, j) = sx.value;
            dzdy(i, j) = sy.value;

            // y slope of column c between rows j + r - 1 and j + r.
            auto t = [&](int c, int r) {
                return (Z(c, j + r) - Z(c, j + r - 1)) / guarded(Y(c, j + r) - Y(c, j + r - 1));
            };
            // Changes of the y slopes across the two x intervals next to the point, below and
            // above it; the first is measured on the spacing of row j + 1, the others on row j + 2.
            const double e22 = (t(i + 2, 2) - t(i + 1, 2)) / guarded(X(i + 2, j + 1) - X(i + 1, j + 1));
            const double e23 = (t(i + 2, 3) - t(i + 1, 3)) / guarded(X(i + 2, j + 2) - X(i + 1, j + 2));
            const double e32 = (t(i + 3, 2) - t(i + 2, 2)) / guarded(X(i + 3, j + 2) - X(i + 2, j + 2));
            const double e33 = (t(i + 3, 3) - t(i + 2, 3)) / guarded(X(i + 3, j + 2) - X(i + 2, j + 2));

            // Where the slope along a direction is a plain mean, the two sides weigh alike.
            double wx2 = sx.w2, wx3 = sx.w3, wy2 = sy.w2, wy3 = sy.w3;
            if (wx2 == 0.0 && wx3 == 0.0) wx2 = wx3 = 1.0;
            if (wy2 == 0.0 && wy3 == 0.0) wy2 = wy3 = 1.0;
            d2zdxdy(i, j) =
                (wx2 * (wy2 * e22 + wy3 * e23) + wx3 * (wy2 * e32 + wy3 * e33)) / ((wx2 + wx3) * (wy2 + wy3));
        }
    });
}

void slopes_akima(int ewper, north_fold i_orca_in, View<const double, 2> xp4, View<const double, 2> yp4,
                  View<const double, 2> zp4, View<double, 2> dzdx, View<double, 2> dzdy, View<double, 2> d2zdxdy) {
    SlopesWork work;
    slopes_akima(ewper, i_orca_in, xp4, yp4, zp4, dzdx, dzdy, d2zdxdy, work);
}

} // namespace zirmo::mod_akima_2d
