// mod_nemotools: the angles between the grid lines of a curvilinear grid and geographic north.
#include "boundaries/mod_nemotools.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zirmo::mod_nemotools {

namespace {

// The angles use the single-precision value of pi held in double precision (3.1415927410125732) and
// the constants derived from it in double precision; the last bits of every angle depend on it. With
// it a latitude of 90 maps exactly onto the pole of the plane: pi / 4 - 90 * (rad / 2) is exactly 0.
constexpr double pi = double(3.14159265358979323846f);
constexpr double rad = pi / 180.0;
constexpr double half_rad = rad / 2.0;
constexpr double quarter_pi = pi / 4.0;
// The product of the two lengths is never below this, so a segment of zero length (or a point at the
// pole) gives a sine and a cosine of 0 instead of 0 / 0.
constexpr double norm_floor = 1.0e-14;
// Longitudes (or latitudes) closer than this bound a segment along one meridian (or parallel); the
// threshold is the single-precision literal 1.0E-8 widened, 9.99999993922529e-9.
constexpr double singular = double(1.0E-8f);
constexpr double period = 360.0;

// A point of the north polar stereographic plane, the North Pole at its origin.
struct Plane {
    double x;
    double y;
};

Plane stereographic(double lon, double lat) {
    const double t = std::tan(quarter_pi - lat * half_rad);
    return {2.0 * std::cos(rad * lon) * t, 2.0 * std::sin(rad * lon) * t};
}

// The direction to the pole at `p` against the segment from `b` to `a`: the cross and the dot product
// over the product of their lengths, i.e. the sine and the cosine of the angle that turns the pole
// direction onto the segment (counter-clockwise positive).
struct Turn {
    double cross;
    double dot;
};

Turn turn(Plane p, Plane b, Plane a) {
    const double xn = 0.0 - p.x;
    const double yn = 0.0 - p.y;
    const double nn = xn * xn + yn * yn;
    const double xs = a.x - b.x;
    const double ys = a.y - b.y;
    const double norm = std::max(std::sqrt(nn * (xs * xs + ys * ys)), norm_floor);
    return {(xn * ys - yn * xs) / norm, (xn * xs + yn * ys) / norm};
}

// A segment between two longitudes that differ by a multiple of 360 runs along one meridian. The
// remainder keeps the dividend's sign, which the absolute value makes positive.
bool on_one_meridian(double lon_a, double lon_b) { return std::fmod(std::abs(lon_a - lon_b), period) < singular; }

// Latitudes are compared as they are: 10 and 370 are not one parallel.
bool on_one_parallel(double lat_a, double lat_b) { return std::abs(lat_a - lat_b) < singular; }

// The longitudes and latitudes of one kind of point.
struct Points {
    View<const double, 2> lon;
    View<const double, 2> lat;
    [[nodiscard]] Plane at(int i, int j) const { return stereographic(lon(i, j), lat(i, j)); }
};

// The cosines and sines of one kind of point.
struct Angles {
    View<double, 2> cosine;
    View<double, 2> sine;
    void set(int i, int j, double c, double s) const {
        cosine(i, j) = c;
        sine(i, j) = s;
    }
    void set_north(int i, int j) const { set(i, j, 1.0, 0.0); }
};

} // namespace

void angle(int lbc_code, View<const double, 2> lon_t, View<const double, 2> lat_t, View<const double, 2> lon_u,
           View<const double, 2> lat_u, View<const double, 2> lon_v, View<const double, 2> lat_v,
           View<const double, 2> lon_f, View<const double, 2> lat_f, View<double, 2> cos_t, View<double, 2> sin_t,
           View<double, 2> cos_u, View<double, 2> sin_u, View<double, 2> cos_v, View<double, 2> sin_v,
           View<double, 2> cos_f, View<double, 2> sin_f) {
    const std::array<int, 2> shape = lon_t.extents();
    for (const View<const double, 2>& a : {lat_t, lon_u, lat_u, lon_v, lat_v, lon_f, lat_f})
        ZIRMO_ASSERT(a.extents() == shape, "ANGLE: every coordinate array has the shape of lon_t");
    for (const View<double, 2>& a : {cos_t, sin_t, cos_u, sin_u, cos_v, sin_v, cos_f, sin_f})
        ZIRMO_ASSERT(a.extents() == shape, "ANGLE: every output array has the shape of lon_t");
    const int ni = shape[0];
    const int nj = shape[1];

    const Points t{lon_t, lat_t}, u{lon_u, lat_u}, v{lon_v, lat_v}, f{lon_f, lat_f};
    const Angles at_t{cos_t, sin_t}, at_u{cos_u, sin_u}, at_v{cos_v, sin_v}, at_f{cos_f, sin_f};

    for (int j = 2; j <= nj - 1; ++j) {
        for (int i = 2; i <= ni; ++i) {
            // T, U and F: the segment between the j neighbours gives the j direction.
            const Turn tt = turn(t.at(i, j), v.at(i, j - 1), v.at(i, j));
            at_t.set(i, j, tt.dot, tt.cross);
            const Turn tu = turn(u.at(i, j), f.at(i, j - 1), f.at(i, j));
            at_u.set(i, j, tu.dot, tu.cross);
            // V: the segment between the i neighbours gives the i direction; the j direction is it
            // turned by 90 degrees counter-clockwise.
            const Turn tv = turn(v.at(i, j), f.at(i - 1, j), f.at(i, j));
            at_v.set(i, j, -tv.cross, tv.dot);
            const Turn tf = turn(f.at(i, j), u.at(i, j), u.at(i, j + 1));
            at_f.set(i, j, tf.dot, tf.cross);

            // A segment along one meridian (or, for V, one parallel) points north: the angle is 0
            // exactly, whatever the rounding of the plane's coordinates gave.
            if (on_one_meridian(lon_v(i, j), lon_v(i, j - 1))) at_t.set_north(i, j);
            if (on_one_meridian(lon_f(i, j), lon_f(i, j - 1))) at_u.set_north(i, j);
            if (on_one_parallel(lat_f(i, j), lat_f(i - 1, j))) at_v.set_north(i, j);
            if (on_one_meridian(lon_u(i, j), lon_u(i, j + 1))) at_f.set_north(i, j);
        }
    }

    if (lbc_code > 0) {
        console::line("  *** ANGLE (mod_nemotools) => using LBC_LNK!");
        // Cosines and sines of a direction reverse across the north fold.
        lbc_lnk_2d_r8(lbc_code, cos_t, 'T', -1.0);
        lbc_lnk_2d_r8(lbc_code, sin_t, 'T', -1.0);
        lbc_lnk_2d_r8(lbc_code, cos_u, 'U', -1.0);
        lbc_lnk_2d_r8(lbc_code, sin_u, 'U', -1.0);
        lbc_lnk_2d_r8(lbc_code, cos_v, 'V', -1.0);
        lbc_lnk_2d_r8(lbc_code, sin_v, 'V', -1.0);
        lbc_lnk_2d_r8(lbc_code, cos_f, 'F', -1.0);
        lbc_lnk_2d_r8(lbc_code, sin_f, 'F', -1.0);
    }
}

} // namespace zirmo::mod_nemotools
