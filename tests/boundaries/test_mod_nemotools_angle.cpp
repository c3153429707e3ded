// The angles between the grid lines of a curvilinear grid and geographic north.
#include "boundaries/mod_nemotools.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using zirmo::Array2d;
using zirmo::mod_nemotools::angle;
using zirmo::mod_nemotools::lbc_lnk_2d_r8;
using zirmo::test::run_captured;

namespace {

constexpr double deg = std::numbers::pi / 180.0;

// Longitudes and latitudes in degrees of the four kinds of points of a grid.
struct Grid {
    Array2d lon_t, lat_t, lon_u, lat_u, lon_v, lat_v, lon_f, lat_f;
    Grid(int ni, int nj)
        : lon_t(ni, nj), lat_t(ni, nj), lon_u(ni, nj), lat_u(ni, nj), lon_v(ni, nj), lat_v(ni, nj), lon_f(ni, nj),
          lat_f(ni, nj) {}
    [[nodiscard]] int ni() const { return lon_t.extent(0); }
    [[nodiscard]] int nj() const { return lon_t.extent(1); }
};

// The cosines and sines of the four kinds, in the order the routine takes them.
struct Angles {
    std::array<Array2d, 8> a; // cos_t, sin_t, cos_u, sin_u, cos_v, sin_v, cos_f, sin_f
    Angles(int ni, int nj) {
        for (int k = 0; k < 8; ++k) {
            a[k].create(ni, nj);
            a[k].fill(untouched(k));
        }
    }
    // What the caller put in output k before the call: a value no angle has.
    static double untouched(int k) { return 10.0 + k; }
    Array2d& cos(int kind) { return a[2 * kind]; }
    Array2d& sin(int kind) { return a[2 * kind + 1]; }
};

enum Kind { T = 0, U = 1, V = 2, F = 3 };
constexpr std::array<char, 4> letters{'T', 'U', 'V', 'F'};

void run_angle(int lbc_code, const Grid& g, Angles& out) {
    angle(lbc_code, g.lon_t, g.lat_t, g.lon_u, g.lat_u, g.lon_v, g.lat_v, g.lon_f, g.lat_f, out.a[0], out.a[1],
          out.a[2], out.a[3], out.a[4], out.a[5], out.a[6], out.a[7]);
}

// The points the routine writes: rows 2 ... nj - 1, columns 2 ... ni.
bool written(int i, int j, int nj) { return i >= 2 && j >= 2 && j <= nj - 1; }

// A regular grid: T points at (lon0 + (i - 1) dlon, lat0 + (j - 1) dlat), U half a step east, V half a
// step north, F both.
Grid regular(int ni, int nj, double lon0, double dlon, double lat0, double dlat) {
    Grid g(ni, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            const double lon = lon0 + (i - 1) * dlon, lat = lat0 + (j - 1) * dlat;
            g.lon_t(i, j) = g.lon_v(i, j) = lon;
            g.lon_u(i, j) = g.lon_f(i, j) = lon + 0.5 * dlon;
            g.lat_t(i, j) = g.lat_u(i, j) = lat;
            g.lat_v(i, j) = g.lat_f(i, j) = lat + 0.5 * dlat;
        }
    return g;
}

using Vec = std::array<double, 3>;

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A longitude-latitude grid about a displaced pole, like the northern part of an ORCA grid: a point
// of rotated longitude and latitude (lam, phi) is turned by `tilt` degrees about the y axis. Its
// geographic north pole lies at rotated (180, 90 - tilt); the grid's j lines are its rotated meridians.
struct RotatedPole {
    double tilt;

    [[nodiscard]] Vec turned(const Vec& p) const {
        const double c = std::cos(tilt * deg), s = std::sin(tilt * deg);
        return {c * p[0] + s * p[2], p[1], -s * p[0] + c * p[2]};
    }
    [[nodiscard]] Vec position(double lam, double phi) const {
        return turned({std::cos(phi * deg) * std::cos(lam * deg), std::cos(phi * deg) * std::sin(lam * deg),
                       std::sin(phi * deg)});
    }
    // Geographic longitude (-180, 180] and latitude of the rotated point, in degrees.
    [[nodiscard]] std::pair<double, double> lon_lat(double lam, double phi) const {
        const Vec p = position(lam, phi);
        return {std::atan2(p[1], p[0]) / deg, std::asin(p[2]) / deg};
    }
    // The cosine and sine of the angle, counter-clockwise seen from above, from geographic north to the
    // rotated meridian through the point: cosine = j.north, sine = j.west, j the meridian's unit tangent.
    [[nodiscard]] std::pair<double, double> north_angle(double lam, double phi) const {
        const Vec j = turned({-std::sin(phi * deg) * std::cos(lam * deg), -std::sin(phi * deg) * std::sin(lam * deg),
                              std::cos(phi * deg)});
        const auto [lon, lat] = lon_lat(lam, phi);
        const Vec east{-std::sin(lon * deg), std::cos(lon * deg), 0.0};
        const Vec north{-std::sin(lat * deg) * std::cos(lon * deg), -std::sin(lat * deg) * std::sin(lon * deg),
                        std::cos(lat * deg)};
        return {dot(j, north), -dot(j, east)};
    }
};

// Rotated coordinates of each kind of point: T at (lam0 + (i - 1) d, phi0 + (j - 1) d), U half a step
// along i, V half a step along j, F both.
struct Stagger {
    double lam0, phi0, d;
    [[nodiscard]] std::pair<double, double> at(Kind k, int i, int j) const {
        const double di = (k == U || k == F) ? 0.5 : 0.0, dj = (k == V || k == F) ? 0.5 : 0.0;
        return {lam0 + (i - 1 + di) * d, phi0 + (j - 1 + dj) * d};
    }
};

Grid rotated_grid(const RotatedPole& rp, const Stagger& s, int ni, int nj) {
    Grid g(ni, nj);
    const std::array<std::pair<Array2d*, Array2d*>, 4> kinds{
        {{&g.lon_t, &g.lat_t}, {&g.lon_u, &g.lat_u}, {&g.lon_v, &g.lat_v}, {&g.lon_f, &g.lat_f}}};
    for (int k = 0; k < 4; ++k)
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) {
                const auto [lam, phi] = s.at(Kind(k), i, j);
                const auto [lon, lat] = rp.lon_lat(lam, phi);
                (*kinds[k].first)(i, j) = lon;
                (*kinds[k].second)(i, j) = lat;
            }
    return g;
}

// Longitude and latitude arrays of one kind of a grid.
std::pair<Array2d*, Array2d*> coordinates(Grid& g, Kind k) {
    switch (k) {
    case T:
        return {&g.lon_t, &g.lat_t};
    case U:
        return {&g.lon_u, &g.lat_u};
    case V:
        return {&g.lon_v, &g.lat_v};
    case F:
        return {&g.lon_f, &g.lat_f};
    }
    return {nullptr, nullptr};
}

void place(Grid& g, Kind k, int i, int j, double lon, double lat) {
    auto [lons, lats] = coordinates(g, k);
    (*lons)(i, j) = lon;
    (*lats)(i, j) = lat;
}

// The segment that gives the direction at point (2, 2) of each kind: from the point `b` to the point
// `a` of kind `ends`.
struct Stencil {
    Kind ends;
    zirmo::mod_nemotools::GridPoint b, a;
};
constexpr std::array<Stencil, 4> stencils{{
    {V, {2, 1}, {2, 2}}, // T: along j
    {F, {2, 1}, {2, 2}}, // U: along j
    {F, {1, 2}, {2, 2}}, // V: along i
    {U, {2, 2}, {2, 3}}, // F: along j
}};

const std::string lbc_line = "   *** ANGLE (mod_nemotools) => using LBC_LNK!";

} // namespace

TEST(Angle, RegularGridPointsNorthExactly) {
    // Longitudes across the 0 meridian, as a grid stored in [0, 360) has them, and latitudes up to 85.
    const Grid g = regular(9, 7, 354.0, 1.5, 55.0, 5.0);
    for (const int code : {0, -1, -4}) {
        SCOPED_TRACE(::testing::Message() << "lbc_code " << code);
        Angles out(g.ni(), g.nj());
        const auto o = run_captured([&] { run_angle(code, g, out); });
        EXPECT_FALSE(o.stopped);
        EXPECT_TRUE(o.lines.empty());
        for (int k = 0; k < 8; ++k)
            for (int j = 1; j <= g.nj(); ++j)
                for (int i = 1; i <= g.ni(); ++i) {
                    SCOPED_TRACE(::testing::Message() << "output " << k << " (" << i << ", " << j << ")");
                    const double want = !written(i, j, g.nj()) ? Angles::untouched(k) : k % 2 == 0 ? 1.0 : 0.0;
                    EXPECT_EQ(out.a[k](i, j), want);
                }
    }
}

TEST(Angle, RotatedPoleGridMatchesTheAnalyticAngle) {
    // A 1-degree grid about a pole tilted 60 degrees: geographic latitudes 60 to 80, longitudes across
    // the 180 meridian (where the stored longitude jumps from 180 to -180), angles up to some 60
    // degrees either way, the geographic pole 10 degrees beyond the last row.
    const RotatedPole rp{60.0};
    const Stagger s{150.0, 0.0, 1.0};
    const int ni = 61, nj = 21;
    const Grid g = rotated_grid(rp, s, ni, nj);
    Angles out(ni, nj);
    run_angle(0, g, out);
    double widest = 0.0;
    for (const Kind k : {T, U, V, F}) {
        for (int j = 2; j <= nj - 1; ++j)
            for (int i = 2; i <= ni; ++i) {
                SCOPED_TRACE(::testing::Message() << letters[k] << " point (" << i << ", " << j << ")");
                const auto [lam, phi] = s.at(k, i, j);
                const auto [c, sn] = rp.north_angle(lam, phi);
                // A centred segment of one degree: its chord turns away from the grid line's tangent
                // by terms of second order in the spacing, a few 1e-6 here; a segment or a pole
                // direction taken one point off would be wrong by some 1e-2.
                EXPECT_NEAR(out.cos(k)(i, j), c, 1.0e-5);
                EXPECT_NEAR(out.sin(k)(i, j), sn, 1.0e-5);
                EXPECT_NEAR(out.cos(k)(i, j) * out.cos(k)(i, j) + out.sin(k)(i, j) * out.sin(k)(i, j), 1.0, 1.0e-12);
                widest = std::max(widest, std::abs(sn));
            }
    }
    EXPECT_GT(widest, 0.85); // the grid turns far from north
}

TEST(Angle, SegmentAlongOneMeridianOrParallelPointsNorth) {
    // Point (2, 2) of one kind, its segment's ends (`stencils`) and the point itself placed by hand.
    // For T, U and F the segment runs north along the meridian `lon_b` (A being north of B), the point
    // 15 degrees east of it: unless reset, the angle is that between the two meridians, -15 degrees.
    // For V the ends lie on one circle of the plane at longitudes 0 and 60, the point at longitude 15
    // on it: unless reset, the chord turns 15 degrees from the point's parallel.
    struct Case {
        Kind kind;
        double lon_b, lon_a; // longitudes of the segment's ends B and A (T, U, F)
        double lat_b, lat_a; // latitudes of the segment's ends (V)
        bool reset;
    };
    const Case cases[] = {
        {T, 10.0, 370.0, 0, 0, true},
        {T, 10.0, 730.0, 0, 0, true},
        {T, 370.0, 10.0, 0, 0, true},
        {T, -170.0, 190.0, 0, 0, true},
        {T, 0.0, 359.99999999, 0, 0, false},
        {T, 0.0, 1.0e-8, 0, 0, false},
        {T, 0.0, 9.9e-9, 0, 0, true},
        {T, 0.0, 9.99999995e-9, 0, 0, false},
        {U, 10.0, 370.0, 0, 0, true},
        {U, 10.0, 10.0, 0, 0, true},
        {U, 0.0, 359.99999999, 0, 0, false},
        {U, 0.0, 9.99999995e-9, 0, 0, false},
        {F, 10.0, 370.0, 0, 0, true},
        {F, -360.0, 0.0, 0, 0, true},
        {F, 0.0, 359.99999999, 0, 0, false},
        {F, 0.0, 9.99999995e-9, 0, 0, false},
        {V, 0, 0, 10.0, 10.0, true},
        {V, 0, 0, 0.0, 9.9e-9, true},
        {V, 0, 0, 0.0, 9.99999995e-9, false},
        {V, 0, 0, 10.0, 370.0, false}, // latitudes are compared without the remainder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << letters[c.kind] << " segment " << c.lon_b << ", " << c.lon_a << " / "
                                          << c.lat_b << ", " << c.lat_a);
        Grid g = regular(4, 4, 0.0, 1.0, 0.0, 1.0);
        const Stencil& st = stencils[c.kind];
        double want = 0.0; // the angle when not reset, degrees
        if (c.kind == V) {
            place(g, st.ends, st.b.i, st.b.j, 0.0, c.lat_b);
            place(g, st.ends, st.a.i, st.a.j, 60.0, c.lat_a);
            place(g, V, 2, 2, 15.0, c.lat_b);
            want = 15.0;
        } else {
            place(g, st.ends, st.b.i, st.b.j, c.lon_b, 20.0);
            place(g, st.ends, st.a.i, st.a.j, c.lon_a, 30.0);
            place(g, c.kind, 2, 2, c.lon_b + 15.0, 25.0);
            want = -15.0;
        }
        Angles out(4, 4);
        run_angle(0, g, out);
        const double got_c = out.cos(c.kind)(2, 2), got_s = out.sin(c.kind)(2, 2);
        if (c.reset) {
            EXPECT_EQ(got_c, 1.0);
            EXPECT_EQ(got_s, 0.0);
        } else {
            EXPECT_NEAR(got_c, std::cos(want * deg), 1.0e-6);
            EXPECT_NEAR(got_s, std::sin(want * deg), 1.0e-6);
        }
    }
}

TEST(Angle, PoleAndSegmentsOfZeroLengthGiveZeroNotNan) {
    // Latitude 90 maps exactly onto the pole of the plane, whatever the longitude: a point there has no
    // direction to the pole, two ends there at other longitudes make a segment of zero length that no
    // reset catches (V compares latitudes, so its ends at the pole are reset instead).
    for (const Kind k : {T, U, V, F}) {
        for (const bool at_pole : {true, false}) {
            if (k == V && !at_pole) continue;
            SCOPED_TRACE(::testing::Message()
                         << letters[k] << (at_pole ? " point at the pole" : " segment of zero length"));
            // No segment of this grid lies on a meridian or a parallel.
            Grid g = rotated_grid(RotatedPole{60.0}, Stagger{150.0, 0.0, 1.0}, 4, 4);
            const Stencil& st = stencils[k];
            if (at_pole) {
                place(g, k, 2, 2, 40.0, 90.0);
            } else {
                place(g, st.ends, st.b.i, st.b.j, 0.0, 90.0);
                place(g, st.ends, st.a.i, st.a.j, 10.0, 90.0);
            }
            Angles out(4, 4);
            run_angle(0, g, out);
            EXPECT_EQ(out.cos(k)(2, 2), 0.0);
            EXPECT_EQ(out.sin(k)(2, 2), 0.0);
        }
    }
}

TEST(Angle, ComputedWithSinglePrecisionPi) {
    // The T angle written out with the constants of single-precision pi: it is reproduced bit for bit,
    // and the same formula with double-precision pi gives other values at these points.
    const auto t_angle = [](double pi, double lon_p, double lat_p, double lon_b, double lat_b, double lon_a,
                            double lat_a) {
        const double rad = pi / 180.0;
        const auto x = [&](double lon, double lat) {
            return 2.0 * std::cos(rad * lon) * std::tan(pi / 4.0 - lat * (rad / 2.0));
        };
        const auto y = [&](double lon, double lat) {
            return 2.0 * std::sin(rad * lon) * std::tan(pi / 4.0 - lat * (rad / 2.0));
        };
        const double xn = 0.0 - x(lon_p, lat_p), yn = 0.0 - y(lon_p, lat_p);
        const double xs = x(lon_a, lat_a) - x(lon_b, lat_b), ys = y(lon_a, lat_a) - y(lon_b, lat_b);
        const double n = std::max(std::sqrt((xn * xn + yn * yn) * (xs * xs + ys * ys)), 1.0e-14);
        return std::pair{(xn * xs + yn * ys) / n, (xn * ys - yn * xs) / n};
    };
    const RotatedPole rp{60.0};
    const Stagger s{150.0, 0.0, 1.0};
    const Grid g = rotated_grid(rp, s, 8, 6);
    Angles out(8, 6);
    run_angle(0, g, out);
    int differ = 0;
    for (int j = 2; j <= 5; ++j)
        for (int i = 2; i <= 8; ++i) {
            SCOPED_TRACE(::testing::Message() << "(" << i << ", " << j << ")");
            const auto args = std::array{g.lon_t(i, j),     g.lat_t(i, j), g.lon_v(i, j - 1),
                                         g.lat_v(i, j - 1), g.lon_v(i, j), g.lat_v(i, j)};
            const auto [c, sn] = t_angle(3.1415927410125732, args[0], args[1], args[2], args[3], args[4], args[5]);
            EXPECT_EQ(out.cos(T)(i, j), c);
            EXPECT_EQ(out.sin(T)(i, j), sn);
            const auto [cd, sd] = t_angle(std::numbers::pi, args[0], args[1], args[2], args[3], args[4], args[5]);
            if (cd != c || sd != sn) ++differ;
        }
    EXPECT_GT(differ, 0);
}

TEST(Angle, PositiveCodeExchangesTheEightOutputsAsDirections) {
    // The results of a positive code are those of code 0 passed through the exchange with each kind's
    // letter and the sign -1, after the one line that says so.
    const RotatedPole rp{60.0};
    const Stagger s{150.0, 0.0, 1.0};
    const int ni = 10, nj = 7;
    const Grid g = rotated_grid(rp, s, ni, nj);
    for (const int code : {1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(::testing::Message() << "lbc_code " << code);
        Angles want(ni, nj);
        run_angle(0, g, want);
        for (int k = 0; k < 8; ++k) lbc_lnk_2d_r8(code, want.a[k], letters[k / 2], -1.0);
        Angles out(ni, nj);
        const auto o = run_captured([&] { run_angle(code, g, out); });
        EXPECT_FALSE(o.stopped);
        EXPECT_EQ(o.lines, std::vector<std::string>{lbc_line});
        for (int k = 0; k < 8; ++k) EXPECT_EQ(out.a[k], want.a[k]) << "output " << k;
    }
}

TEST(Angle, OrcaCodeFourPeriodicColumnsClosedSouthRowsFoldWithSignMinusOne) {
    const RotatedPole rp{60.0};
    const Stagger s{150.0, 0.0, 1.0};
    const int ni = 10, nj = 7;
    const Grid g = rotated_grid(rp, s, ni, nj);
    Angles inner(ni, nj), out(ni, nj);
    run_angle(0, g, inner);
    const auto o = run_captured([&] { run_angle(4, g, out); });
    EXPECT_EQ(o.lines, std::vector<std::string>{lbc_line});
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(::testing::Message() << "output " << k);
        const Array2d& a = out.a[k];
        for (int j = 2; j <= nj - 2; ++j) {
            EXPECT_EQ(a(1, j), inner.a[k](ni - 1, j));
            EXPECT_EQ(a(ni, j), inner.a[k](2, j));
        }
        for (int i = 1; i <= ni; ++i) EXPECT_EQ(a(i, 1), k < 6 ? 0.0 : Angles::untouched(k)) << i;
    }
    // T: row nj is row nj - 2 mirrored about column (ni + 2) / 2 with its sign reversed.
    for (int i = 2; i <= ni; ++i) EXPECT_EQ(out.cos(T)(i, nj), -out.cos(T)(ni - i + 2, nj - 2)) << i;
    for (int i = 2; i <= ni; ++i) EXPECT_EQ(out.sin(T)(i, nj), -out.sin(T)(ni - i + 2, nj - 2)) << i;
}

TEST(Angle, SouthSymmetricCodeTwo) {
    const RotatedPole rp{60.0};
    const Stagger s{150.0, 0.0, 1.0};
    const int ni = 6, nj = 5;
    const Grid g = rotated_grid(rp, s, ni, nj);
    Angles out(ni, nj);
    const auto o = run_captured([&] { run_angle(2, g, out); });
    EXPECT_EQ(o.lines, std::vector<std::string>{lbc_line});
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(::testing::Message() << "output " << k);
        const Array2d& a = out.a[k];
        const bool f_point = k >= 6;
        for (int j = 2; j <= nj; ++j) {
            EXPECT_EQ(a(ni, j), 0.0) << j;
            EXPECT_EQ(a(1, j), f_point && j < nj ? Angles::untouched(k) : 0.0) << j;
        }
        for (int i = 1; i <= ni; ++i) {
            EXPECT_EQ(a(i, nj), 0.0) << i;
            EXPECT_EQ(a(i, 1), k < 4 ? a(i, 3) : -a(i, 2)) << i;
        }
    }
    // Row 1 of V and F took row 2 with the sign reversed: the angles there are not zero.
    EXPECT_NE(out.sin(V)(3, 1), 0.0);
    EXPECT_NE(out.sin(F)(3, 1), 0.0);
}

TEST(Angle, GridTooSmallForTheFoldStopsAfterTheLine) {
    const Grid g = regular(5, 3, 0.0, 1.0, 0.0, 1.0);
    Angles out(5, 3);
    const auto o = run_captured([&] { run_angle(4, g, out); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, (std::vector<std::string>{lbc_line, " ERROR, mod_nemotools => LBC_LNK_2D_R8 : field too small "
                                                           "for the north fold, ni = 5 and nj = 3 (needs ni >= 3 and "
                                                           "nj >= 4)!!!"}));
    // A code whose edges fit so small a grid runs.
    const auto p = run_captured([&] { run_angle(1, g, out); });
    EXPECT_FALSE(p.stopped);
}

TEST(Angle, GridOfTwoRowsOrOneColumnWritesNothing) {
    for (const auto& [ni, nj] : {std::pair{5, 2}, std::pair{1, 5}, std::pair{0, 0}}) {
        SCOPED_TRACE(::testing::Message() << ni << " x " << nj);
        const Grid g = regular(ni, nj, 0.0, 1.0, 0.0, 1.0);
        Angles out(ni, nj);
        run_angle(0, g, out);
        for (int k = 0; k < 8; ++k)
            for (const double v : out.a[k].values()) EXPECT_EQ(v, Angles::untouched(k));
    }
}

TEST(Angle, ArraysOfAnotherShapeAreAProgrammingError) {
    Grid g = regular(5, 4, 0.0, 1.0, 0.0, 1.0);
    g.lat_f.create(5, 3);
    Angles out(5, 4);
    EXPECT_THROW(run_angle(0, g, out), zirmo::InternalError);
    Grid h = regular(5, 4, 0.0, 1.0, 0.0, 1.0);
    out.a[7].create(4, 4);
    EXPECT_THROW(run_angle(0, h, out), zirmo::InternalError);
}
