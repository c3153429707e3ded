// Akima slopes, the patch coefficients and their evaluation.
#include "interp/mod_akima_2d.hpp"

#include "common/test_arrays.hpp"
#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using zirmo::Array2d;
using zirmo::Array3d;
using zirmo::View;
using zirmo::mod_akima_2d::build_pol;
using zirmo::mod_akima_2d::n_coef;
using zirmo::mod_akima_2d::pol_val;
using zirmo::mod_akima_2d::slopes_akima;
using zirmo::test::array_of;

namespace {

struct Derivatives {
    Array2d dzdx, dzdy, d2zdxdy;
};

Derivatives slopes(int ewper, const Array2d& x, const Array2d& y, const Array2d& z) {
    const int nx = z.extent(0), ny = z.extent(1);
    Derivatives d{Array2d(nx, ny), Array2d(nx, ny), Array2d(nx, ny)};
    slopes_akima(ewper, zirmo::mod_akima_2d::north_fold::none, x, y, z, d.dzdx, d.dzdy, d.d2zdxdy);
    return d;
}

} // namespace

// ---- Slopes

TEST(SlopesAkima, LinearFieldGivesItsGradientEverywhereBandsIncluded) {
    const int nx = 9, ny = 7;
    const double xs[nx] = {-3.0, -1.0, 0.5, 1.0, 4.0, 4.5, 7.0, 10.0, 10.25};
    const Array2d x = array_of(nx, ny, [&](int i, int) { return xs[i - 1]; });
    const Array2d y = array_of(nx, ny, [](int, int j) { return -20.0 + 3.0 * j * j; });
    const double a = 0.7, b = -1.3;
    const Array2d z = array_of(nx, ny, [&](int i, int j) { return a * x(i, j) + b * y(i, j) + 4.0; });
    const Derivatives d = slopes(-1, x, y, z);
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            SCOPED_TRACE(::testing::Message() << "(" << i << ", " << j << ")");
            EXPECT_NEAR(d.dzdx(i, j), a, 1e-9);
            EXPECT_NEAR(d.dzdy(i, j), b, 1e-9);
            EXPECT_NEAR(d.d2zdxdy(i, j), 0.0, 1e-9);
        }
    }
}

// z = s(x) * y with a kink of s at x = 0 (|x|), or the same field transposed: at the kink the two
// differences on each side are equal pairs (plain mean, and weights 1 and 1 in the cross
// derivative); one point off the kink, the two equal differences on the far side win.
TEST(SlopesAkima, EqualPairsTakeThePlainMeanAndAJumpDoesNotBendTheFarSide) {
    const int n = 9;      // points -4 ... 4 along the kinked direction
    const int m = 5;      // points along the other one
    const double h = 0.5; // spacing along both
    for (bool along_x : {true, false}) {
        SCOPED_TRACE(along_x ? "kink along x" : "kink along y");
        const int nx = along_x ? n : m, ny = along_x ? m : n;
        const Array2d x = array_of(nx, ny, [&](int i, int) { return h * (i - (along_x ? 5 : 1)); });
        const Array2d y = array_of(nx, ny, [&](int, int j) { return h * (j - (along_x ? 1 : 5)) + 1.0; });
        const Array2d z = array_of(nx, ny, [&](int i, int j) {
            return along_x ? std::abs(x(i, j)) * y(i, j) : std::abs(y(i, j) - 1.0) * (x(i, j) + 1.0);
        });
        const Derivatives d = slopes(-1, x, y, z);
        const Array2d& along = along_x ? d.dzdx : d.dzdy;
        for (int k = 2; k <= m - 1; ++k) {
            SCOPED_TRACE(::testing::Message() << "line " << k);
            // c: the factor of |.|, the other coordinate (+1 for the transposed field)
            auto at = [&](int p) { return along_x ? std::pair{p, k} : std::pair{k, p}; };
            const auto [i0, j0] = at(5);
            const double c = along_x ? y(i0, j0) : x(i0, j0) + 1.0;
            EXPECT_EQ(along(i0, j0), 0.0); // (-c + c) / 2
            const auto [ie, je] = at(6);
            EXPECT_NEAR(along(ie, je), c, 1e-12); // differences -c, c, c, c: the east pair wins
            const auto [iw, jw] = at(4);
            EXPECT_NEAR(along(iw, jw), -c, 1e-12); // mirrored
            // The slope of y (or x) changes from -1 to +1 across the kink: with weights 1 and 1
            // the cross derivative is their mean, 0; without them it would be 0 / 0.
            EXPECT_NEAR(d.d2zdxdy(i0, j0), 0.0, 1e-12);
        }
    }
}

// Where the four differences around a point differ, its slope is Akima's weighted mean of the two
// central ones, each weighted by how much the outer pair on the far side changes:
// (|m4 - m3| m2 + |m2 - m1| m3) / (|m4 - m3| + |m2 - m1|). A profile laid along x, then along y,
// evenly and unevenly spaced, at the points whose four differences come from the data.
TEST(SlopesAkima, WeightedMeanOfTheCentralDifferencesAtEveryPointOfDataAlongXAndY) {
    const std::vector<double> values = {0, 0, 0, 1, 3, 6, 6.5, 9};
    const std::vector<double> even = {0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<double> uneven = {-2, -1.5, 0, 0.25, 2, 2.5, 4.75, 8};
    const int n = static_cast<int>(values.size());
    const int m = 5; // points across the profile
    for (const std::vector<double>* at : {&even, &uneven}) {
        for (bool along_x : {true, false}) {
            SCOPED_TRACE(::testing::Message() << (at == &even ? "even" : "uneven") << (along_x ? " along x" : " along y"));
            const std::vector<double>& c = *at;
            const int nx = along_x ? n : m, ny = along_x ? m : n;
            const Array2d x = array_of(nx, ny, [&](int i, int) { return along_x ? c[i - 1] : 10.0 * i; });
            const Array2d y = array_of(nx, ny, [&](int, int j) { return along_x ? -5.0 * j : c[j - 1]; });
            const Array2d z = array_of(nx, ny, [&](int i, int j) { return values[(along_x ? i : j) - 1]; });
            const Derivatives d = slopes(-1, x, y, z);
            // The differences between points p and p + 1 of the profile (1-based).
            auto diff = [&](int p) { return (values[p] - values[p - 1]) / (c[p] - c[p - 1]); };
            for (int p = 3; p <= n - 2; ++p) {
                const double m1 = diff(p - 2), m2 = diff(p - 1), m3 = diff(p), m4 = diff(p + 1);
                const double w2 = std::abs(m4 - m3), w3 = std::abs(m2 - m1);
                const double expected = m1 == m2 && m3 == m4 ? (m2 + m3) / 2 : (w2 * m2 + w3 * m3) / (w2 + w3);
                for (int q = 1; q <= m; ++q) {
                    const double got = along_x ? d.dzdx(p, q) : d.dzdy(q, p);
                    EXPECT_NEAR(got, expected, 1e-12 * (1.0 + std::abs(expected))) << "point " << p << ", line " << q;
                }
            }
        }
    }
    // Where the differences are those of this profile, the two weights tell the mean apart from
    // the one with the weights swapped: at point 3, 0 and not 1.
    const Array2d x = array_of(n, m, [&](int i, int) { return even[i - 1]; });
    const Array2d y = array_of(n, m, [](int, int j) { return 1.0 * j; });
    const Array2d z = array_of(n, m, [&](int i, int) { return values[i - 1]; });
    const Derivatives d = slopes(-1, x, y, z);
    EXPECT_EQ(d.dzdx(3, 2), 0.0);
    EXPECT_NEAR(d.dzdx(5, 2), 8.0 / 3.5, 1e-12);
    EXPECT_NEAR(d.dzdx(6, 2), 6.5 / 3.0, 1e-12);
}

TEST(SlopesAkima, CoincidingCoordinatesGiveLargeFiniteSlopes) {
    const int nx = 7, ny = 6;
    const double xs[nx] = {0, 1, 2, 2, 2, 3, 4}; // columns 3, 4 and 5 coincide
    const Array2d x = array_of(nx, ny, [&](int i, int) { return xs[i - 1]; });
    const Array2d y = array_of(nx, ny, [](int, int j) { return 1.0 * j; });
    const Array2d z = array_of(nx, ny, [](int i, int j) { return 1.0 * i + 0.5 * j; });
    const Derivatives d = slopes(-1, x, y, z);
    // Each zero spacing divides by the guard, 1.0E-9 in single precision.
    const double steep = 1.0 / double(1.0E-9f);
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            EXPECT_TRUE(std::isfinite(d.dzdx(i, j)) && std::isfinite(d.dzdy(i, j)) && std::isfinite(d.d2zdxdy(i, j)))
                << "(" << i << ", " << j << ")";
        }
        // Differences 1, steep, steep, 1 around the middle column: equal weights, the mean of the two
        // steep ones; the columns beside it see a single steep difference, which Akima's rule isolates.
        EXPECT_NEAR(d.dzdx(4, j), steep, 1e-6 * steep);
        EXPECT_NEAR(d.dzdx(2, j), 1.0, 1e-9);
        EXPECT_NEAR(d.dzdx(6, j), 1.0, 1e-9);
    }
}

// A periodic grid without overlap: its edge points get the derivatives that the same points get
// inside a copy of the grid shifted by ten columns, across the seam.
TEST(SlopesAkima, PeriodicEdgesUseTheOppositeSide) {
    const int ni = 36, nj = 8, shift = 10;
    auto value = [](int i, int j) { // the field at column i (mod ni) and row j
        const int ii = (i - 1) % ni + 1;
        return std::sin(0.3 * ii) * std::cos(0.4 * j) + 0.01 * ii * j;
    };
    const Array2d y = array_of(ni, nj, [](int, int j) { return -40.0 + 10.0 * j; });
    const Array2d x = array_of(ni, nj, [](int i, int) { return 5.0 + 10.0 * (i - 1); });
    const Array2d z = array_of(ni, nj, value);
    const Array2d xs = array_of(ni, nj, [&](int i, int) { return 5.0 + 10.0 * (i - 1 + shift); });
    const Array2d zs = array_of(ni, nj, [&](int i, int j) { return value(i + shift, j); });
    const Derivatives d = slopes(0, x, y, z);
    const Derivatives ds = slopes(0, xs, y, zs);
    for (int j = 1; j <= nj; ++j) {
        for (int i : {1, 2, ni - 1, ni}) {
            const int is = (i - 1 - shift + ni) % ni + 1; // the same point in the shifted grid
            SCOPED_TRACE(::testing::Message() << "(" << i << ", " << j << ") at column " << is);
            EXPECT_EQ(d.dzdx(i, j), ds.dzdx(is, j));
            EXPECT_EQ(d.dzdy(i, j), ds.dzdy(is, j));
            EXPECT_EQ(d.d2zdxdy(i, j), ds.d2zdxdy(is, j));
        }
    }
    // Without periodicity the edge points are extrapolated instead, and differ.
    const Derivatives dr = slopes(-1, x, y, z);
    EXPECT_NE(dr.dzdx(1, 3), d.dzdx(1, 3));
}

// ---- Patches

namespace {

// Value and derivatives of the polynomial sum c_k u^a v^b, k = 16 - 4a - b, from its coefficients.
double poly(const Array3d& c, double u, double v, int du, int dv) {
    double s = 0;
    for (int a = 0; a <= 3; ++a) {
        for (int b = 0; b <= 3; ++b) {
            if (a < du || b < dv) continue;
            double fa = 1, fb = 1;
            for (int q = 0; q < du; ++q) fa *= a - q;
            for (int q = 0; q < dv; ++q) fb *= b - q;
            s += c(16 - 4 * a - b, 1, 1) * fa * fb * std::pow(u, a - du) * std::pow(v, b - dv);
        }
    }
    return s;
}

} // namespace

TEST(BuildPol, PatchMatchesValuesAndDerivativesAtItsFourCorners) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> r(-2.0, 2.0);
    const double x0 = 10.0, y0 = -5.0, dx = 1.25, dy = 0.75;
    Array2d xp(2, 2), yp(2, 2), z(2, 2), zx(2, 2), zy(2, 2), zxy(2, 2);
    for (int j = 1; j <= 2; ++j) {
        for (int i = 1; i <= 2; ++i) {
            // The width is measured along row 1 and the height along column 1: row 2 is wider
            // and column 2 taller, which the patch must not use.
            xp(i, j) = x0 + (i - 1) * dx * (1.0 + 0.4 * (j - 1));
            yp(i, j) = y0 + (j - 1) * dy * (1.0 + 0.5 * (i - 1));
            z(i, j) = r(gen);
            zx(i, j) = r(gen);
            zy(i, j) = r(gen);
            zxy(i, j) = r(gen);
        }
    }
    Array3d c(n_coef, 1, 1);
    build_pol(xp, yp, z, zx, zy, zxy, c);
    for (int j = 1; j <= 2; ++j) {
        for (int i = 1; i <= 2; ++i) {
            SCOPED_TRACE(::testing::Message() << "corner (" << i << ", " << j << ")");
            const double u = (i - 1) * dx, v = (j - 1) * dy;
            EXPECT_NEAR(poly(c, u, v, 0, 0), z(i, j), 1e-12);
            EXPECT_NEAR(poly(c, u, v, 1, 0), zx(i, j), 1e-12);
            EXPECT_NEAR(poly(c, u, v, 0, 1), zy(i, j), 1e-12);
            EXPECT_NEAR(poly(c, u, v, 1, 1), zxy(i, j), 1e-12);
        }
    }
    // The numbering: the constant, the v, u and uv terms are the corner's own data.
    EXPECT_EQ(c(16, 1, 1), z(1, 1));
    EXPECT_EQ(c(15, 1, 1), zy(1, 1));
    EXPECT_EQ(c(12, 1, 1), zx(1, 1));
    EXPECT_EQ(c(11, 1, 1), zxy(1, 1));
    EXPECT_NEAR(c(14, 1, 1), (3 * (z(1, 2) - z(1, 1)) / dy - 2 * zy(1, 1) - zy(1, 2)) / dy, 1e-12);
    EXPECT_NEAR(c(13, 1, 1), (zy(1, 1) + zy(1, 2)) / (dy * dy) - 2 * (z(1, 2) - z(1, 1)) / (dy * dy * dy), 1e-12);
}

TEST(BuildPol, OnePatchPerCellFromItsOwnCorners) {
    // Three cells by two: each patch takes the value of its lower-left corner at (0, 0) and of
    // its upper-right corner at (dx, dy).
    const Array2d x = array_of(4, 3, [](int i, int) { return 1.0 * i * i; });
    const Array2d y = array_of(4, 3, [](int, int j) { return 2.0 * j; });
    const Array2d z = array_of(4, 3, [](int i, int j) { return 10.0 * i + j; });
    const Array2d zero(4, 3);
    Array3d c(n_coef, 3, 2);
    build_pol(x, y, z, zero, zero, zero, c);
    for (int j = 1; j <= 2; ++j) {
        for (int i = 1; i <= 3; ++i) {
            const View<const double, 1> ck{&c(1, i, j), {n_coef}, {1}};
            EXPECT_EQ(pol_val(0, 0, ck), z(i, j));
            EXPECT_NEAR(pol_val(x(i + 1, j) - x(i, j), y(i, j + 1) - y(i, j), ck), z(i + 1, j + 1), 1e-12);
        }
    }
}

TEST(PolVal, EvaluatesEachCoefficientOnItsPower) {
    // With small integers every product is exact: c_k = k at u = 2, v = 3.
    Array3d c(n_coef, 1, 1);
    for (int k = 1; k <= n_coef; ++k) c(k, 1, 1) = k;
    double expected = 0;
    for (int a = 0; a <= 3; ++a)
        for (int b = 0; b <= 3; ++b) expected += (16 - 4 * a - b) * std::pow(2.0, a) * std::pow(3.0, b);
    const View<const double, 1> ck{&c(1, 1, 1), {n_coef}, {1}};
    EXPECT_EQ(pol_val(2.0, 3.0, ck), expected);
    EXPECT_EQ(pol_val(0.0, 0.0, ck), 16.0);
}
