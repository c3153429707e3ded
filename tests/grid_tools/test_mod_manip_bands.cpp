// Extension bands, the two-point extrapolation, the band fold, the row-only extension and the
// index derivatives.
#include "grid_tools/mod_manip.hpp"

#include "common/test_arrays.hpp"
#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using zirmo::Array2d;
using zirmo::View;
using zirmo::mod_manip::band_fold_source;
using zirmo::mod_manip::extra_2_east;
using zirmo::mod_manip::extra_2_west;
using zirmo::mod_manip::ExtraPoints;
using zirmo::mod_manip::fill_extra_bands;
using zirmo::mod_manip::fill_extra_north_south;
using zirmo::mod_manip::fold_code;
using zirmo::mod_manip::fold_f_pivot;
using zirmo::mod_manip::fold_t_pivot;
using zirmo::mod_manip::FoldSource;
using zirmo::mod_manip::north_fold_of;
using zirmo::mod_manip::partial_deriv;
using zirmo::test::array_of;
using zirmo::test::run_captured;

namespace {

constexpr double sentinel = -7777.0; // fills outputs that a stopped call must leave alone

// Compares exactly, so a single overwritten cell or a NaN makes it false. An array without cells
// counts as equal.
bool all_equal(const Array2d& a, double v) {
    for (double x : a.values())
        if (x != v) return false;
    return true;
}

// A grid (X, Y, DAT) and the three outputs of one band filling.
struct Bands {
    // The members can be default-constructed, so a test may declare an empty Bands outside a
    // captured lambda, assign it inside and still read the results afterwards.
    Array2d XP4, YP4, DATP4;
};

// The codes of the two fold kinds; the tables give kinds as codes, converted where they are passed.
constexpr int t_code = fold_code(fold_t_pivot);
constexpr int f_code = fold_code(fold_f_pivot);

// Allocates outputs four columns and four rows larger than the input, two on each side, so input
// cell (i, j) lands at (i + 2, j + 2). The tests write I, J for output indices and i, j for input
// indices. The arguments are not checked here; fill_extra_bands does that itself.
Bands bands(int ewper, const Array2d& X, const Array2d& Y, const Array2d& DAT, int fold_kind = 0) {
    Bands b{Array2d(X.extent(0) + 4, X.extent(1) + 4), Array2d(X.extent(0) + 4, X.extent(1) + 4),
            Array2d(X.extent(0) + 4, X.extent(1) + 4)};
    // The int code becomes a fold kind here, and an unknown code turns into no fold. That lets a
    // test pass 3 or 5 and expect plain extrapolation.
    fill_extra_bands(ewper, X, Y, DAT, b.XP4, b.YP4, b.DATP4, north_fold_of(fold_kind));
    return b;
}

// Row-only counterpart of bands: the width stays that of the input and two rows are added at each
// end, so input cell (i, j) lands at (i, j + 2). There is no ewper argument because no columns are
// added.
Bands rows_only(const Array2d& X, const Array2d& Y, const Array2d& DAT, int fold_kind = 0) {
    Bands b{Array2d(X.extent(0), X.extent(1) + 4), Array2d(X.extent(0), X.extent(1) + 4),
            Array2d(X.extent(0), X.extent(1) + 4)};
    fill_extra_north_south(X, Y, DAT, b.XP4, b.YP4, b.DATP4, north_fold_of(fold_kind));
    return b;
}

// These prefixes are joined to the rest of a message and compared as whole lines, so the leading
// blank and the spacing inside them are part of what is tested.
const std::string bands_error = " ERROR, mod_manip => FILL_EXTRA_BANDS : ";
const std::string rows_error = " ERROR, mod_manip => FILL_EXTRA_NORTH_SOUTH : ";
// Logged once by fill_extra_bands when it folds. The row-only routine logs different text for the
// same two fold kinds, so these two constants must not be reused for it.
const std::string t_line = " ORCA north pole T-point folding type of extrapolation at northern boundary!";
const std::string f_line = " ORCA north pole F-point folding type of extrapolation at northern boundary!";

} // namespace

// ---- Two-point extrapolation

struct ExtraCase {
    const char* what;
    // Abscissae x1 to x5: three known points in walking order towards the edge, then the two
    // points to extrapolate to. They may rise or fall, but x3 belongs to the edge point.
    double x[5];
    // Values at x1 to x3; y[2] is the edge value that is held when a gap between abscissae is
    // zero.
    double y[3];
    double y4, y5;
};

// Each new interval's slope changes by the same amount as the last known one. For values 0, 1, 4
// at 0, 1, 2 the slopes are 1 and 3, so the next are 5 and 7, which gives 4 + 5 = 9 and 9 + 7 =
// 16. With x5 = x4 the second step has no length and y5 repeats y4. The last three cases have a
// zero gap among x1 to x4, where both results are the edge value 7.
TEST(ExtraTwo, ContinuesTheSlopeStepOrHoldsTheEdgeValue) {
    const ExtraCase cases[] = {
        {"quadratic on even abscissae", {0, 1, 2, 3, 4}, {0, 1, 4}, 9, 16},
        {"quadratic walking west", {2, 1, 0, -1, -2}, {4, 1, 0}, 1, 4},
        {"line on uneven abscissae", {0, 1, 3, 7, 8}, {1, 3, 7}, 15, 17},
        {"second abscissa beyond repeats the first", {0, 1, 2, 3, 3}, {0, 1, 4}, 9, 9},
        {"x2 = x1", {1, 1, 2, 3, 4}, {5, 6, 7}, 7, 7},
        {"x3 = x2", {0, 2, 2, 3, 4}, {5, 6, 7}, 7, 7},
        {"x4 = x3", {0, 1, 2, 2, 4}, {5, 6, 7}, 7, 7},
    };
    for (const ExtraCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both functions take their points in the same order, from the inside outwards, so each
        // case must give identical numbers through either one, whichever way the abscissae run.
        for (auto f : {&extra_2_east, &extra_2_west}) {
            const ExtraPoints e = f(c.x[0], c.x[1], c.x[2], c.x[3], c.x[4], c.y[0], c.y[1], c.y[2]);
            EXPECT_EQ(e.y4, c.y4);
            EXPECT_EQ(e.y5, c.y5);
        }
    }
}

// With x1 a NaN, x2 - x1 is NaN and does not equal zero, so the edge value is not held and the NaN
// spreads through the slopes into both results. A guard rewritten as "not greater than zero" would
// hide the bad input by returning 4, 4.
TEST(ExtraTwo, NotANumberGapIsNotAZeroGap) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ExtraPoints e = extra_2_east(nan, 1, 2, 3, 4, 0, 1, 4);
    EXPECT_TRUE(std::isnan(e.y4));
    EXPECT_TRUE(std::isnan(e.y5));
}

TEST(ExtraTwo, SecondPointUsesTheSlopeReached) {
    // Uneven abscissae where the slope reached over the first new interval differs from
    // 2*m2 - m1 by rounding: the second point grows it by m2 - m1, in that order.
    const double x1 = 0.0, x2 = 0.1, x3 = 0.2, x4 = 0.3, x5 = 1.4;
    const double y1 = 0.4, y2 = 0.9, y3 = 0.5;
    const double m1 = (y2 - y1) / (x2 - x1);
    const double m2 = (y3 - y2) / (x3 - x2);
    const double y4 = y3 + (x4 - x3) * (2.0 * m2 - m1);
    // The slope is recomputed from the rounded y4 instead of reusing 2 m2 - m1. The two agree in
    // exact arithmetic but can differ in the last bits, and the comparison below is exact.
    const double m3 = (y4 - y3) / (x4 - x3);
    const double expected = y4 + (x5 - x4) * (m3 + m2 - m1);
    ASSERT_NE(expected, y4 + (x5 - x4) * (2.0 * m3 - m2)); // the case tells the two orders apart
    const ExtraPoints e = extra_2_east(x1, x2, x3, x4, x5, y1, y2, y3);
    EXPECT_EQ(e.y4, y4);
    EXPECT_EQ(e.y5, expected);
}

// ---- Fold kinds and their codes

TEST(BandFold, FoldKindsHaveTheirCodesAndOtherCodesDoNotFold) {
    using zirmo::mod_manip::north_fold;
    // Converting a kind to its code and back must return the same kind, since the tests pass kinds
    // around as codes.
    for (const north_fold k : {north_fold::none, north_fold::t_pivot, north_fold::f_pivot})
        EXPECT_EQ(north_fold_of(fold_code(k)), k);
    EXPECT_EQ(fold_code(north_fold::none), 0);
    EXPECT_EQ(t_code, 4);
    EXPECT_EQ(f_code, 6);
    // Codes next to the real ones, negative ones and large ones all map to none instead of
    // stopping, so a caller with an unknown code gets plain extrapolation in the north.
    for (const int other : {-1, 1, 3, 5, 7, 40}) EXPECT_EQ(north_fold_of(other), north_fold::none) << other;
}

// ---- The band fold map

struct FoldCase {
    // nx and ny are the sizes of the output with its bands, not of the input grid, and (I, J) is a
    // cell of that output.
    int kind, nx, ny, I, J;
    bool copies;
    // Source cell of the copy, compared only when copies is true; the zeros in the other rows of
    // the table are fillers.
    int from_I, from_J;
};

TEST(BandFold, MapsTheTwoNorthernRowsAcrossThePivot) {
    const FoldCase cases[] = {
        // T-point pivot on 12 x 10 (a grid of 8 x 6 with its bands)
        {t_code, 12, 10, 2, 9, true, 12, 5},
        {t_code, 12, 10, 3, 9, true, 11, 5},
        {t_code, 12, 10, 12, 9, true, 2, 5},
        {t_code, 12, 10, 7, 9, true, 7, 5},
        {t_code, 12, 10, 2, 10, true, 12, 4},
        {t_code, 12, 10, 1, 9, false, 0, 0},
        {t_code, 12, 10, 1, 10, false, 0, 0},
        {t_code, 12, 10, 5, 8, false, 0, 0},
        // T-point pivot without band columns (8 columns)
        {t_code, 8, 10, 2, 9, true, 8, 5},
        {t_code, 8, 10, 8, 9, true, 2, 5},
        // F-point pivot
        {f_code, 12, 10, 2, 9, true, 11, 6},
        {f_code, 12, 10, 11, 9, true, 2, 6},
        {f_code, 12, 10, 2, 10, true, 11, 5},
        {f_code, 12, 10, 1, 9, false, 0, 0},
        {f_code, 12, 10, 12, 10, false, 0, 0},
        {f_code, 11, 10, 6, 9, true, 6, 6}, // odd width: the middle column copies its own
        {f_code, 11, 10, 6, 10, true, 6, 5},
        {f_code, 8, 10, 2, 9, true, 7, 6},
        {f_code, 8, 10, 7, 9, true, 2, 6},
        {f_code, 12, 10, 4, 3, false, 0, 0},
        // no fold
        {0, 12, 10, 2, 9, false, 0, 0},
        {3, 12, 10, 2, 9, false, 0, 0},
        {5, 12, 10, 2, 10, false, 0, 0},
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "kind " << c.kind << " nx " << c.nx << " cell (" << c.I << ", " << c.J << ")");
        const FoldSource s = band_fold_source(north_fold_of(c.kind), c.nx, c.ny, c.I, c.J);
        EXPECT_EQ(s.copies, c.copies);
        if (c.copies) {
            EXPECT_EQ(s.I, c.from_I);
            EXPECT_EQ(s.J, c.from_J);
        }
    }
}

// ---- fill_extra_bands

TEST(FillExtraBands, LinearGridAndFieldContinueLinearlyCornersIncluded) {
    const int ni = 5, nj = 4;
    const Array2d X = array_of(ni, nj, [](int i, int j) { return 10.0 * i + 2.0 * j; });
    const Array2d Y = array_of(ni, nj, [](int, int j) { return 5.0 * j - 50.0; });
    auto field = [](double x, double y) { return 0.5 * x - 0.25 * y + 3.0; };
    const Array2d DAT = array_of(ni, nj, [&](int i, int j) { return field(X(i, j), Y(i, j)); });
    const auto o = run_captured([&] {
        const Bands b = bands(-1, X, Y, DAT);
        for (int J = 1; J <= nj + 4; ++J) {
            for (int I = 1; I <= ni + 4; ++I) {
                SCOPED_TRACE(::testing::Message() << "(" << I << ", " << J << ")");
                EXPECT_EQ(b.XP4(I, J), 10.0 * (I - 2) + 2.0 * (J - 2));
                EXPECT_EQ(b.YP4(I, J), 5.0 * (J - 2) - 50.0);
                // The field bands come from divided slopes, which can round, hence the tolerance
                // here while coordinates are compared exactly.
                EXPECT_NEAR(b.DATP4(I, J), field(b.XP4(I, J), b.YP4(I, J)), 1e-12);
            }
        }
        // Input cells are copied, not computed, so the interior must match bit for bit.
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) EXPECT_EQ(b.DATP4(i + 2, j + 2), DAT(i, j));
    });
    // An ordinary call without a fold neither stops nor logs anything.
    EXPECT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
}

TEST(FillExtraBands, UnevenSpacingRepeatsTheEndIncrements) {
    // One column rising 10.5, 12, 14.5 (south) and ending 20, 21, 23 (north); rows run the same way.
    const double col[] = {10.5, 12.0, 14.5, 20.0, 21.0, 23.0};
    const Array2d X = array_of(3, 6, [&](int i, int j) { return col[j - 1] + 100.0 * i; });
    const Array2d Y = array_of(3, 6, [&](int i, int j) { return col[j - 1] + (i == 1 ? 0.0 : i == 2 ? 2.0 : 5.0); });
    // The field is of no interest here, so X doubles as DAT.
    const Bands b = bands(-1, X, Y, X);
    // The point next to the edge repeats the increment between the second and third points, 2.5
    // here: 110.5 + 112 - 114.5 = 108. The outer one is 2 * 110.5 - 114.5 = 106.5, so its distance
    // from the edge is that between the edge and the third point.
    EXPECT_EQ(b.XP4(3, 2), 108.0);
    EXPECT_EQ(b.XP4(3, 1), 106.5);
    EXPECT_EQ(b.XP4(3, 9), 124.0); // 23 + 21 - 20
    EXPECT_EQ(b.XP4(3, 10), 126.0);
    EXPECT_EQ(b.YP4(3, 2), 8.0);
    EXPECT_EQ(b.YP4(3, 1), 6.5);
    // Along a row 0, 2, 5 (uneven): west 0 + 2 - 5 and 2 * 0 - 5, east 5 + 2 - 0 and 2 * 5 - 0.
    EXPECT_EQ(b.YP4(2, 3) - b.YP4(3, 3), -3.0);
    EXPECT_EQ(b.YP4(1, 3) - b.YP4(3, 3), -5.0);
    EXPECT_EQ(b.YP4(6, 3) - b.YP4(3, 3), 7.0);
    EXPECT_EQ(b.YP4(7, 3) - b.YP4(3, 3), 10.0);
}

// Doubles near 1.0E16 are 2 apart. Adding 1 first is lost to rounding and subtracting 3 then gives
// 1.0E16 - 4, whereas subtracting 3 - 1 = 2 in one step gives 1.0E16 - 2. Regrouping the sum in
// the band rule would therefore change results.
TEST(FillExtraBands, BandRuleAddsTheNeighbourBeforeSubtracting) {
    // (edge + second) - third and (edge - (third - second)) round differently here.
    const double big = 1.0e16;
    const Array2d X = array_of(3, 3, [&](int i, int) { return i == 1 ? big : i == 2 ? 1.0 : 3.0; });
    const Array2d Y = array_of(3, 3, [](int, int j) { return 1.0 * j; });
    const Bands b = bands(-1, X, Y, Y);
    const double a3 = big, a4 = 1.0, a5 = X(3, 1);
    ASSERT_NE(a3 + a4 - a5, a3 - (a5 - a4));
    EXPECT_EQ(b.XP4(2, 3), a3 + a4 - a5);
}

TEST(BandRule, KeepsTheOrderOfItsSumsAtEveryEdge) {
    // Along every line the values 3, 7, 1.0E16, 7, 3: at both ends the band point next to the edge
    // is (edge + second) - third and the outer one 2 edge - third, each rounding differently from
    // edge - (third - second) and edge - (third - edge).
    const double line[] = {3.0, 7.0, 1.0e16, 7.0, 3.0};
    // 3 + 7 - 1.0E16 is exactly 10 - 1.0E16. The other grouping rounds twice and ends at 12 -
    // 1.0E16.
    const double near = (line[0] + line[1]) - line[2];
    const double outer = 2.0 * line[0] - line[2];
    // These two assertions guard the test itself: if the chosen numbers no longer told the
    // groupings apart, the checks below would pass for either rule and prove nothing.
    ASSERT_NE(near, line[0] - (line[2] - line[1]));
    ASSERT_NE(outer, line[0] - (line[2] - line[0]));
    const int n = 5;
    const Array2d along_i = array_of(n, n, [&](int i, int) { return line[i - 1]; });
    const Array2d along_j = array_of(n, n, [&](int, int j) { return line[j - 1]; });
    const Array2d DAT = array_of(n, n, [](int i, int j) { return 1.0 * i + j; });

    const Bands b = bands(-1, along_i, along_j, DAT);
    const int nx = n + 4, ny = n + 4;
    // Corner rows and columns are left out of both loops, because their values are continued from
    // band values and not straight from the input line.
    for (int J = 3; J <= ny - 2; ++J) {
        SCOPED_TRACE(::testing::Message() << "row " << J);
        EXPECT_EQ(b.XP4(2, J), near);
        EXPECT_EQ(b.XP4(1, J), outer);
        EXPECT_EQ(b.XP4(nx - 1, J), near);
        EXPECT_EQ(b.XP4(nx, J), outer);
    }
    for (int I = 3; I <= nx - 2; ++I) {
        SCOPED_TRACE(::testing::Message() << "column " << I);
        EXPECT_EQ(b.YP4(I, 2), near);
        EXPECT_EQ(b.YP4(I, 1), outer);
        EXPECT_EQ(b.YP4(I, ny - 1), near);
        EXPECT_EQ(b.YP4(I, ny), outer);
    }

    // The row-only routine has no west and east bands, so both coordinates run along J here and ny
    // keeps its value n + 4.
    const Bands r = rows_only(along_j, along_j, DAT);
    for (int I = 1; I <= n; ++I) {
        SCOPED_TRACE(::testing::Message() << "rows only, column " << I);
        for (const Array2d* p : {&r.XP4, &r.YP4}) {
            EXPECT_EQ((*p)(I, 2), near);
            EXPECT_EQ((*p)(I, 1), outer);
            EXPECT_EQ((*p)(I, ny - 1), near);
            EXPECT_EQ((*p)(I, ny), outer);
        }
    }
}

struct PeriodicCase {
    // An ewper of 0 or more makes the grid periodic, with that many columns shared by its two
    // ends. With -1, as in the tests above, the side bands are extrapolated instead.
    int ewper, ni;
    double x0, dx;      // X(i, j) = x0 + dx * i
    double band_lon[4]; // columns 1, 2, nx - 1, nx
    int band_from[4];   // the input columns the field bands copy
};

// The western bands read columns ni - ewper - 1 and ni - ewper, the eastern ones ewper + 1 and
// ewper + 2. For ni = 8 and ewper = 2 these are 5, 6 and 3, 4. Longitudes move by a full turn so
// that they keep rising over the seam: column 5 holds 240 and becomes -120, column 3 holds 120 and
// becomes 480. Latitudes and the field are copied without a shift.
TEST(FillExtraBands, PeriodicBandsCopyAcrossTheSeam) {
    const PeriodicCase cases[] = {
        {0, 6, -30.0, 60.0, {-90.0, -30.0, 390.0, 450.0}, {5, 6, 1, 2}},
        {2, 8, -60.0, 60.0, {-120.0, -60.0, 480.0, 540.0}, {5, 6, 3, 4}},
    };
    for (const PeriodicCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ewper " << c.ewper);
        const int nj = 3, nx = c.ni + 4;
        const Array2d X = array_of(c.ni, nj, [&](int i, int) { return c.x0 + c.dx * i; });
        const Array2d Y = array_of(c.ni, nj, [](int i, int j) { return 10.0 * j + 0.5 * i; });
        const Array2d DAT = array_of(c.ni, nj, [](int i, int j) { return 100.0 * j + i; });
        const Bands b = bands(c.ewper, X, Y, DAT);
        const int cols[4] = {1, 2, nx - 1, nx};
        // The loop stays on rows that exist in the input; the corner rows need the checks that
        // follow it.
        for (int J = 3; J <= nj + 2; ++J) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(b.XP4(cols[k], J), c.band_lon[k]);
                EXPECT_EQ(b.YP4(cols[k], J), Y(c.band_from[k], J - 2));
                EXPECT_EQ(b.DATP4(cols[k], J), DAT(c.band_from[k], J - 2));
            }
        }
        // The corner rows continue the band columns along J (the field is linear in J there).
        EXPECT_EQ(b.DATP4(1, 2), DAT(c.band_from[0], 1) - 100.0);
        EXPECT_EQ(b.DATP4(nx, nj + 4), DAT(c.band_from[3], nj) + 200.0);
        // X does not vary along J, so the corner keeps the shifted longitude of its band column.
        EXPECT_EQ(b.XP4(1, 1), c.band_lon[0]);
    }
}

// The values i * i sit at abscissa i, which is I - 2 in the output, so every row should read (I -
// 2) squared: 1 and 0 in the west, 25 and 36 in the east. The field is constant along J, so the
// southern and northern rows, corners included, must repeat the same numbers.
TEST(FillExtraBands, QuadraticRowContinuedInEveryRow) {
    const Array2d X = array_of(4, 3, [](int i, int) { return 1.0 * i; });
    const Array2d Y = array_of(4, 3, [](int i, int j) { return 7.0 * j + 0.3 * i; });
    const Array2d DAT = array_of(4, 3, [](int i, int) { return 1.0 * i * i; });
    const Bands b = bands(-1, X, Y, DAT);
    const double expected[] = {1, 0, 1, 4, 9, 16, 25, 36};
    for (int J = 1; J <= 7; ++J)
        for (int I = 1; I <= 8; ++I) EXPECT_EQ(b.DATP4(I, J), expected[I - 1]) << "(" << I << ", " << J << ")";
}

TEST(FillExtraBands, EqualLongitudesAtTheWesternEdgeHoldTheEdgeValue) {
    // The first three longitudes are 10, 10, 20. Walking west the points are 20, 10, 10, so the
    // gap next to the edge is zero and no slope can be formed there.
    const Array2d X = array_of(4, 3, [](int i, int) { return i == 1 ? 10.0 : 10.0 * (i - 1); });
    const Array2d Y = array_of(4, 3, [](int, int j) { return 1.0 * j; });
    const Array2d DAT = array_of(4, 3, [](int i, int j) { return i * i + 10.0 * j; });
    const Bands b = bands(-1, X, Y, DAT);
    for (int J = 3; J <= 5; ++J) {
        EXPECT_EQ(b.DATP4(1, J), DAT(1, J - 2));
        EXPECT_EQ(b.DATP4(2, J), DAT(1, J - 2));
    }
}

// Here nx = 12 and ny = 10, so the copied rows 9 and 10 read rows 5 and 4. Each value is compared
// with another output cell, which shows that coordinates and field follow the same map.
TEST(FillExtraBands, TPointFoldRepeatsRowsBelowTheFold) {
    const int ni = 8, nj = 6;
    const Array2d X = array_of(ni, nj, [](int i, int j) { return 10.0 * i + 0.5 * j; });
    const Array2d Y = array_of(ni, nj, [](int i, int j) { return 60.0 + 3.0 * j + 0.01 * i; });
    const Array2d DAT = array_of(ni, nj, [](int i, int j) { return 100.0 * j + i; });
    Bands b;
    const auto o = run_captured([&] { b = bands(-1, X, Y, DAT, t_code); });
    // The fold writes exactly one line, even though it is applied to three arrays.
    EXPECT_EQ(o.lines, std::vector<std::string>{t_line});
    const int pairs[][4] = {{2, 9, 12, 5}, {3, 9, 11, 5}, {12, 9, 2, 5}, {7, 9, 7, 5}, {2, 10, 12, 4}};
    for (const Array2d* p : {&b.XP4, &b.YP4, &b.DATP4}) {
        for (const auto& q : pairs) EXPECT_EQ((*p)(q[0], q[1]), (*p)(q[2], q[3]));
        // Column 1 has no partner on this pivot and is expected to read zero in both folded rows.
        EXPECT_EQ((*p)(1, 9), 0.0);
        EXPECT_EQ((*p)(1, 10), 0.0);
    }
    EXPECT_EQ(b.DATP4(7, 9), DAT(5, 3)); // in input numbering row nj + 1 repeats row nj - 3
}

// With nj = 4 the lower source row is ny - 5 = 3, the first row that holds input, so this is the
// shortest grid the F-point fold accepts. The odd width of 11 is needed to reach the middle column
// 6, which mirrors onto itself as 11 + 1 - 6 = 6.
TEST(FillExtraBands, FPointFoldRepeatsRowsBelowTheFold) {
    for (const int ni : {8, 7}) {
        SCOPED_TRACE(::testing::Message() << "ni " << ni);
        const int nj = 4, nx = ni + 4, ny = nj + 4;
        const Array2d X = array_of(ni, nj, [](int i, int j) { return 10.0 * i + 0.5 * j; });
        const Array2d Y = array_of(ni, nj, [](int i, int j) { return 60.0 + 3.0 * j + 0.01 * i; });
        const Array2d DAT = array_of(ni, nj, [](int i, int j) { return 100.0 * j + i; });
        Bands b;
        const auto o = run_captured([&] { b = bands(-1, X, Y, DAT, f_code); });
        EXPECT_EQ(o.lines, std::vector<std::string>{f_line});
        for (const Array2d* p : {&b.XP4, &b.YP4, &b.DATP4}) {
            EXPECT_EQ((*p)(2, ny - 1), (*p)(nx - 1, ny - 4));
            EXPECT_EQ((*p)(nx - 1, ny - 1), (*p)(2, ny - 4));
            EXPECT_EQ((*p)(2, ny), (*p)(nx - 1, ny - 5));
            for (int J : {ny - 1, ny}) {
                EXPECT_EQ((*p)(1, J), 0.0);
                EXPECT_EQ((*p)(nx, J), 0.0);
            }
            if (nx % 2 == 1) {
                const int mid = (nx + 1) / 2;
                EXPECT_EQ((*p)(mid, ny - 1), (*p)(mid, ny - 4));
                EXPECT_EQ((*p)(mid, ny), (*p)(mid, ny - 5));
            }
        }
    }
}

// Output cells (2, 8) and (12, 8) take their values from band columns 12 and 2. Those side bands
// must therefore be filled before the fold runs, or the fold would copy cells that are not yet
// set.
TEST(FillExtraBands, FoldOfAPeriodicGridKeepsTheBandShift) {
    // An ORCA-like grid with two overlapping columns: the fold copies band longitudes as they stand.
    const int ni = 8, nj = 5;
    const Array2d X = array_of(ni, nj, [](int i, int) { return 60.0 * (i - 1); });
    const Array2d Y = array_of(ni, nj, [](int, int j) { return 50.0 + 5.0 * j; });
    const Array2d DAT = array_of(ni, nj, [](int i, int j) { return 100.0 * j + i; });
    Bands b;
    // The call is captured so that the fold line does not reach the test output; the result of the
    // capture is not needed.
    run_captured([&] { b = bands(2, X, Y, DAT, t_code); });
    EXPECT_EQ(b.XP4(2, nj + 3), 540.0);  // from band column 12: X(4) + 360
    EXPECT_EQ(b.XP4(12, nj + 3), -60.0); // from band column 2: X(6) - 360
    EXPECT_EQ(b.XP4(11, nj + 3), 0.0);   // from column 3: X(1)
    EXPECT_EQ(b.YP4(2, nj + 3), Y(4, nj - 3));
    EXPECT_EQ(b.DATP4(2, nj + 3), DAT(4, nj - 3));
    EXPECT_EQ(b.DATP4(2, nj + 4), DAT(4, nj - 4));
}

// The field and latitudes are curved along J, so a wrongly copied or folded row would differ from
// the extrapolated one. Cells are compared exactly, because a fold kind must not alter the
// arithmetic of rows it does not replace.
TEST(FillExtraBands, OtherFoldKindsExtrapolateTheNorthAndTheSouthNeverFolds) {
    const int ni = 5, nj = 6;
    const Array2d X = array_of(ni, nj, [](int i, int j) { return 10.0 * i + j; });
    const Array2d Y = array_of(ni, nj, [](int i, int j) { return 2.0 * j * j + 0.1 * i; });
    const Array2d DAT = array_of(ni, nj, [](int i, int j) { return 1.0 * i * j + j * j; });
    const Bands plain = bands(-1, X, Y, DAT);
    for (const int kind : {0, 3, 5, t_code, f_code}) {
        SCOPED_TRACE(::testing::Message() << "kind " << kind);
        Bands b;
        const auto o = run_captured([&] { b = bands(-1, X, Y, DAT, kind); });
        const bool folded = kind == t_code || kind == f_code;
        EXPECT_EQ(o.lines.size(), folded ? 1U : 0U);
        for (int J = 1; J <= nj + 4; ++J) {
            // A folded grid differs from the plain one in its two northern rows, so just those are
            // skipped; rows 1 and 2 in the south must still match.
            if (folded && J >= nj + 3) continue;
            for (int I = 1; I <= ni + 4; ++I) {
                EXPECT_EQ(b.XP4(I, J), plain.XP4(I, J));
                EXPECT_EQ(b.YP4(I, J), plain.YP4(I, J));
                EXPECT_EQ(b.DATP4(I, J), plain.DATP4(I, J));
            }
        }
    }
}

TEST(FillExtraBands, WorksOnSectionsAndTouchesNothingElse) {
    const int ni = 4, nj = 3;
    // Inputs: every other column of wider arrays; outputs: windows inside larger arrays.
    Array2d wide(2 * ni, nj);
    // The even columns hold the sentinel. Code that ignored the stride of the view would read
    // them, and the results would no longer match the compact reference.
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= 2 * ni; ++i) wide(i, j) = (i % 2 == 1) ? 10.0 * i + 3.0 * j * j : sentinel;
    // Element (i, j) of the view is wide(2 i - 1, j): neighbours along i are 2 elements apart and
    // rows are 2 ni elements apart.
    const View<const double, 2> X(wide.data(), {ni, nj}, {2, 2 * ni});
    const Array2d Xc = array_of(ni, nj, [&](int i, int j) { return X(i, j); });
    const Array2d Y = array_of(ni, nj, [](int i, int j) { return 4.0 * j + i; });
    const Array2d DAT = array_of(ni, nj, [](int i, int j) { return 1.0 * i * i - j; });
    Array2d big[3] = {Array2d(ni + 8, nj + 8), Array2d(ni + 8, nj + 8), Array2d(ni + 8, nj + 8)};
    for (Array2d& a : big) a.fill(sentinel);
    // Each window spans columns 3 to ni + 6 and rows 2 to nj + 5, which is the required ni + 4 by
    // nj + 4. The offsets differ in the two directions, so mixing them up would show.
    fill_extra_bands(-1, X, Y, DAT, big[0].section(3, ni + 6, 2, nj + 5), big[1].section(3, ni + 6, 2, nj + 5),
                     big[2].section(3, ni + 6, 2, nj + 5));
    const Bands ref = bands(-1, Xc, Y, DAT);
    const Array2d* refs[3] = {&ref.XP4, &ref.YP4, &ref.DATP4};
    for (int k = 0; k < 3; ++k) {
        for (int j = 1; j <= nj + 8; ++j) {
            for (int i = 1; i <= ni + 8; ++i) {
                // Window cell (1, 1) is cell (3, 2) of the large array, hence the shifts of 2 and
                // 1 into the reference. Outside the window the sentinel must survive.
                const bool inside = i >= 3 && i <= ni + 6 && j >= 2 && j <= nj + 5;
                EXPECT_EQ(big[k](i, j), inside ? (*refs[k])(i - 2, j - 1) : sentinel)
                    << k << " (" << i << ", " << j << ")";
            }
        }
    }
}

struct StopCase {
    const char* what;
    // The row-only cases also fill in ewper, but their call does not use it.
    int ewper, kind;
    int ni, nj;           // the grid X
    int yi, yj, di, dj;   // Y and DAT
    // XP4 and DATP4 share one shape, so a mismatch among the outputs is always made through YP4.
    int ox, oy, pyx, pyy; // XP4 and DATP4, YP4
    std::string message;
};

/// Calls `fill` on the case's grid X, Y, DAT and outputs XP4, YP4, DATP4 filled with the sentinel,
/// with the case's fold: it stops with the case's message and leaves every output as it was.
template <class F> void expect_stop_leaving_outputs(const StopCase& c, F fill) {
    SCOPED_TRACE(c.what);
    const Array2d X = array_of(c.ni, c.nj, [](int i, int j) { return 1.0 * i + j; });
    const Array2d Y = array_of(c.yi, c.yj, [](int i, int j) { return 1.0 * i * j; });
    const Array2d DAT = array_of(c.di, c.dj, [](int i, int j) { return 2.0 * i + j; });
    Array2d XP4(c.ox, c.oy), YP4(c.pyx, c.pyy), DATP4(c.ox, c.oy);
    for (Array2d* a : {&XP4, &YP4, &DATP4}) a->fill(sentinel);
    const auto o = run_captured([&] { fill(X, Y, DAT, XP4, YP4, DATP4, north_fold_of(c.kind)); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    // The message must be the only line. For the fold cases this means that the row count is
    // checked before the fold line is logged.
    EXPECT_EQ(o.lines, std::vector<std::string>{c.message});
    for (const Array2d* a : {&XP4, &YP4, &DATP4}) EXPECT_TRUE(all_equal(*a, sentinel));
}

// Each case breaks one rule except "outputs wrong both ways", which fixes the order: the x size is
// reported before the y size. The fold limits follow from the source rows. The lower one is ny - 5
// = nj - 1 for the F-point fold and ny - 6 = nj - 2 for the T-point fold, and it must be at least
// 3, the first input row. An overlap of 4 with ni = 5 would make the western band read column 5 -
// 4 - 1 = 0.
TEST(FillExtraBands, StopsBeforeWritingOnBadShapesAndSizes) {
    const StopCase cases[] = {
        {"DAT with nj + 1 rows", -1, 0, 5, 4, 5, 4, 5, 5, 9, 8, 9, 8,
         bands_error + "size of input coor. and data do not match!!!"},
        {"Y with ni + 1 columns", -1, 0, 5, 4, 6, 4, 5, 4, 9, 8, 9, 8,
         bands_error + "size of input coor. and data do not match!!!"},
        {"YP4 not the shape of XP4", -1, 0, 5, 4, 5, 4, 5, 4, 9, 8, 9, 9,
         bands_error + "size of output coor. and data do not match!!!"},
        {"outputs of ni + 5 columns", -1, 0, 5, 4, 5, 4, 5, 4, 10, 8, 10, 8,
         bands_error + "target x dim is not ni+4!!!"},
        {"outputs of nj + 5 rows", -1, 0, 5, 4, 5, 4, 5, 4, 9, 9, 9, 9, bands_error + "target y dim is not nj+4!!!"},
        {"outputs wrong both ways", -1, 0, 5, 4, 5, 4, 5, 4, 8, 9, 8, 9, bands_error + "target x dim is not ni+4!!!"},
        {"two columns", -1, 0, 2, 4, 2, 4, 2, 4, 6, 8, 6, 8,
         bands_error + "grid too small, ni = 2 and nj = 4 (needs ni >= 3 and nj >= 3)!!!"},
        {"two rows", -1, 0, 5, 2, 5, 2, 5, 2, 9, 6, 9, 6,
         bands_error + "grid too small, ni = 5 and nj = 2 (needs ni >= 3 and nj >= 3)!!!"},
        {"F-point fold on three rows", -1, f_code, 5, 3, 5, 3, 5, 3, 9, 7, 9, 7,
         bands_error + "too few rows for the F-point fold, nj = 3 (needs nj >= 4)!!!"},
        {"T-point fold on four rows", -1, t_code, 5, 4, 5, 4, 5, 4, 9, 8, 9, 8,
         bands_error + "too few rows for the T-point fold, nj = 4 (needs nj >= 5)!!!"},
        {"overlap of ni - 1 columns", 4, 0, 5, 4, 5, 4, 5, 4, 9, 8, 9, 8,
         bands_error + "too many overlapping columns, ewper = 4 with ni = 5 (needs ewper <= ni-2)!!!"},
    };
    // The lambda puts ewper in front of the shared arguments, as only this routine takes it.
    for (const StopCase& c : cases)
        expect_stop_leaving_outputs(c, [&](auto&&... a) { fill_extra_bands(c.ewper, a...); });
}

// These grids sit exactly on the limits tested above: three columns and rows, an overlap of ni - 2
// = 1, four rows for the F-point fold and five for the T-point fold. They must be accepted, so a
// limit tightened by one would fail here.
TEST(FillExtraBands, SmallestGridsOfEachRuleStayInside) {
    struct Small {
        int ewper, kind, ni, nj;
    };
    for (const Small s : {Small{-1, 0, 3, 3}, Small{1, 0, 3, 3}, Small{-1, f_code, 3, 4}, Small{0, t_code, 3, 5}}) {
        SCOPED_TRACE(::testing::Message() << "ewper " << s.ewper << " kind " << s.kind);
        const Array2d X = array_of(s.ni, s.nj, [](int i, int j) { return 10.0 * i + j; });
        const Array2d Y = array_of(s.ni, s.nj, [](int, int j) { return 3.0 * j; });
        Bands b;
        const auto o = run_captured([&] { b = bands(s.ewper, X, Y, X, s.kind); });
        EXPECT_FALSE(o.stopped);
        // Every band cell the rules set is a finite value taken from input points.
        for (double v : b.DATP4.values()) EXPECT_TRUE(std::isfinite(v));
    }
}

// ---- fill_extra_north_south

TEST(FillExtraNorthSouth, EvenRowsContinueLinearly) {
    const int ni = 3, nj = 4, ny = nj + 4;
    const Array2d X = array_of(ni, nj, [](int i, int j) { return 10.0 * i + 2.0 * j; });
    const Array2d Y = array_of(ni, nj, [](int, int j) { return 2.0 * j; });
    const Array2d DAT = array_of(ni, nj, [&](int i, int j) { return Y(i, j) * Y(i, j) + i; });
    const auto o = run_captured([&] {
        const Bands b = rows_only(X, Y, DAT);
        for (int i = 1; i <= ni; ++i) {
            EXPECT_EQ(b.XP4(i, 2), 10.0 * i);
            EXPECT_EQ(b.XP4(i, 1), 10.0 * i - 2.0);
            EXPECT_EQ(b.XP4(i, ny - 1), 10.0 * i + 2.0 * nj + 2.0);
            EXPECT_EQ(b.XP4(i, ny), 10.0 * i + 2.0 * nj + 4.0);
            for (int J = 1; J <= ny; ++J) {
                // Latitudes 2 (J - 2) and a field quadratic in them, continued exactly.
                const double y = 2.0 * (J - 2);
                EXPECT_EQ(b.YP4(i, J), y);
                EXPECT_EQ(b.DATP4(i, J), y * y + i) << "(" << i << ", " << J << ")";
            }
        }
    });
    EXPECT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
}

// The rule is that of the full bands: 11.5 + 13 - 15.5 = 9 next to the edge and 2 * 11.5 - 15.5 =
// 7.5 beyond it. Only coordinates are checked, so X stands in for all three inputs.
TEST(FillExtraNorthSouth, UnevenRowsRepeatTheEndIncrements) {
    const double col[] = {10.5, 12.0, 14.5};
    const Array2d X = array_of(2, 3, [&](int i, int j) { return col[j - 1] + i; });
    const Bands b = rows_only(X, X, X);
    EXPECT_EQ(b.XP4(1, 2), 9.0);
    EXPECT_EQ(b.XP4(1, 1), 7.5);
    EXPECT_EQ(b.YP4(2, 2), 10.0);
}

// Without side bands the map works on the width ni itself. For ni = 8 column 2 pairs with column 8
// on the T-point pivot and with column 7 on the F-point pivot. For ni = 7 the middle column 4
// mirrors onto itself.
TEST(FillExtraNorthSouth, FoldsRepeatRowsBelowTheFold) {
    struct FoldRows {
        int kind, ni;
        std::string line;
    };
    for (const FoldRows& c : {FoldRows{t_code, 8, " ORCA2 type of extrapolation at northern boundary!"},
                              FoldRows{f_code, 8, " ORCA1 type of extrapolation at northern boundary!"},
                              FoldRows{f_code, 7, " ORCA1 type of extrapolation at northern boundary!"}}) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " ni " << c.ni);
        const int ni = c.ni, nj = 5, ny = nj + 4;
        const Array2d X = array_of(ni, nj, [](int i, int j) { return 10.0 * i + 0.5 * j; });
        const Array2d Y = array_of(ni, nj, [](int i, int j) { return 60.0 + 3.0 * j + 0.01 * i; });
        const Array2d DAT = array_of(ni, nj, [](int i, int j) { return 100.0 * j + i; });
        Bands b;
        const auto o = run_captured([&] { b = rows_only(X, Y, DAT, c.kind); });
        EXPECT_EQ(o.lines, std::vector<std::string>{c.line});
        for (const Array2d* p : {&b.XP4, &b.YP4, &b.DATP4}) {
            if (c.kind == t_code) {
                EXPECT_EQ((*p)(2, ny - 1), (*p)(8, ny - 5));
                EXPECT_EQ((*p)(8, ny - 1), (*p)(2, ny - 5));
                EXPECT_EQ((*p)(3, ny), (*p)(7, ny - 6));
                // Column 1 has no source column on the T-point pivot and is expected to stay zero
                // in both folded rows.
                EXPECT_EQ((*p)(1, ny - 1), 0.0);
                EXPECT_EQ((*p)(1, ny), 0.0);
            } else if (ni == 8) {
                EXPECT_EQ((*p)(2, ny - 1), (*p)(7, ny - 4));
                EXPECT_EQ((*p)(7, ny - 1), (*p)(2, ny - 4));
                EXPECT_EQ((*p)(3, ny), (*p)(6, ny - 5));
                // On the F-point pivot both outer columns are without a source, unlike the T-point
                // pivot, where the last column is copied.
                for (int J : {ny - 1, ny}) {
                    EXPECT_EQ((*p)(1, J), 0.0);
                    EXPECT_EQ((*p)(8, J), 0.0);
                }
            } else {
                EXPECT_EQ((*p)(4, ny - 1), (*p)(4, ny - 4));
                EXPECT_EQ((*p)(4, ny), (*p)(4, ny - 5));
            }
        }
    }
}

TEST(FillExtraNorthSouth, OtherFoldKindsExtrapolateTheNorthAndTheSouthNeverFolds) {
    const int ni = 4, nj = 5;
    const Array2d X = array_of(ni, nj, [](int i, int j) { return 10.0 * i + j; });
    const Array2d Y = array_of(ni, nj, [](int i, int j) { return 2.0 * j * j + 0.1 * i; });
    const Array2d DAT = array_of(ni, nj, [](int i, int j) { return 1.0 * i * j + j * j; });
    Bands plain(Bands{Array2d(ni, nj + 4), Array2d(ni, nj + 4), Array2d(ni, nj + 4)});
    // Called without a fold argument, so the comparison with kind 0 below also shows that the
    // default is no fold.
    fill_extra_north_south(X, Y, DAT, plain.XP4, plain.YP4, plain.DATP4);
    for (const int kind : {0, 3, 5, t_code, f_code}) {
        SCOPED_TRACE(::testing::Message() << "kind " << kind);
        Bands b;
        const auto o = run_captured([&] { b = rows_only(X, Y, DAT, kind); });
        const bool folded = kind == t_code || kind == f_code;
        EXPECT_EQ(o.lines.size(), folded ? 1U : 0U);
        // When folded, the loop ends at the last input row, nj + 2; otherwise it covers the two
        // northern rows as well.
        for (int J = 1; J <= (folded ? nj + 2 : nj + 4); ++J) {
            for (int I = 1; I <= ni; ++I) {
                EXPECT_EQ(b.XP4(I, J), plain.XP4(I, J));
                EXPECT_EQ(b.YP4(I, J), plain.YP4(I, J));
                EXPECT_EQ(b.DATP4(I, J), plain.DATP4(I, J));
            }
        }
    }
}

// The output width must equal ni here, not ni + 4. The row limits of the two folds are the same as
// for the full bands, since the source rows are the same distance below the northern edge.
TEST(FillExtraNorthSouth, StopsBeforeWritingOnBadShapesAndSizes) {
    const StopCase cases[] = {
        {"DAT of another shape", 0, 0, 4, 5, 4, 5, 4, 6, 4, 9, 4, 9,
         rows_error + "size of input coor. and data do not match!!!"},
        {"YP4 not the shape of XP4", 0, 0, 4, 5, 4, 5, 4, 5, 4, 9, 5, 9,
         rows_error + "size of output coor. and data do not match!!!"},
        {"outputs of ni + 1 columns", 0, 0, 4, 5, 4, 5, 4, 5, 5, 9, 5, 9, rows_error + "target x dim is not ni!!!"},
        {"outputs of nj + 5 rows", 0, 0, 4, 5, 4, 5, 4, 5, 4, 10, 4, 10, rows_error + "target y dim is not nj+4!!!"},
        {"two rows", 0, 0, 4, 2, 4, 2, 4, 2, 4, 6, 4, 6, rows_error + "too few rows, nj = 2 (needs nj >= 3)!!!"},
        {"F-point fold on three rows", 0, f_code, 4, 3, 4, 3, 4, 3, 4, 7, 4, 7,
         rows_error + "too few rows for the F-point fold, nj = 3 (needs nj >= 4)!!!"},
        {"T-point fold on four rows", 0, t_code, 4, 4, 4, 4, 4, 4, 4, 8, 4, 8,
         rows_error + "too few rows for the T-point fold, nj = 4 (needs nj >= 5)!!!"},
    };
    for (const StopCase& c : cases) expect_stop_leaving_outputs(c, [](auto&&... a) { fill_extra_north_south(a...); });
}

// ---- partial_deriv

TEST(PartialDeriv, IndexDerivativesOfAPolynomialEdgesIncluded) {
    const int ni = 5, nj = 4;
    const Array2d X = array_of(ni, nj, [](int i, int) { return 10.0 * i; });
    const Array2d Y = array_of(ni, nj, [](int, int j) { return 5.0 * j; });
    const Array2d DAT = array_of(ni, nj, [](int i, int j) { return 1.0 * i * i + 100.0 * j + 0.25 * i * j * j; });
    // Results as windows of larger arrays: only the windows are written.
    Array2d big[3] = {Array2d(ni + 2, nj + 2), Array2d(ni + 2, nj + 2), Array2d(ni + 2, nj + 2)};
    for (Array2d& a : big) a.fill(sentinel);
    // The windows leave a border one cell wide around each result, which the last loops check for
    // stray writes.
    View<double, 2> dzdi = big[0].section(2, ni + 1, 2, nj + 1);
    View<double, 2> dzdj = big[1].section(2, ni + 1, 2, nj + 1);
    View<double, 2> d2 = big[2].section(2, ni + 1, 2, nj + 1);
    partial_deriv(-1, X, Y, DAT, dzdi, dzdj, d2);
    for (int j = 1; j <= nj; ++j) {
        for (int i = 1; i <= ni; ++i) {
            SCOPED_TRACE(::testing::Message() << "(" << i << ", " << j << ")");
            EXPECT_NEAR(dzdi(i, j), 2.0 * i + 0.25 * j * j, 1e-9);
            EXPECT_NEAR(dzdj(i, j), 100.0 + 0.5 * i * j, 1e-9);
            EXPECT_NEAR(d2(i, j), 0.5 * j, 1e-9);
        }
    }
    for (const Array2d& a : big) {
        for (int j = 1; j <= nj + 2; ++j) {
            EXPECT_EQ(a(1, j), sentinel);
            EXPECT_EQ(a(ni + 2, j), sentinel);
        }
        for (int i = 1; i <= ni + 2; ++i) {
            EXPECT_EQ(a(i, 1), sentinel);
            EXPECT_EQ(a(i, nj + 2), sentinel);
        }
    }
}

// The five longitudes step by 72 and close the circle with no shared column, so ewper is 0. The
// neighbour west of column 1 is column 5, and the one east of column 5 is column 1.
TEST(PartialDeriv, PeriodicEdgesUseTheColumnsAcrossTheSeam) {
    const int ni = 5, nj = 3;
    const Array2d X = array_of(ni, nj, [](int i, int) { return 72.0 * (i - 1); });
    const Array2d Y = array_of(ni, nj, [](int, int j) { return 5.0 * j; });
    const Array2d DAT = array_of(ni, nj, [](int i, int j) { return std::sin(1.3 * i) + 0.1 * j * i; });
    Array2d dzdi(ni, nj), dzdj(ni, nj), d2(ni, nj);
    partial_deriv(0, X, Y, DAT, dzdi, dzdj, d2);
    for (int j = 1; j <= nj; ++j) {
        // The comparison is exact, so the difference has to be formed first and then halved.
        EXPECT_EQ(dzdi(1, j), (DAT(2, j) - DAT(5, j)) * 0.5);
        EXPECT_EQ(dzdi(ni, j), (DAT(1, j) - DAT(ni - 1, j)) * 0.5);
        EXPECT_EQ(dzdi(3, j), (DAT(4, j) - DAT(2, j)) * 0.5);
    }
    EXPECT_EQ(dzdj(2, 2), (DAT(2, 3) - DAT(2, 1)) * 0.5);
    // The mixed derivative uses the four diagonal neighbours. The brackets fix the order of the
    // subtractions; with sine values in the field another order could change the last bits and
    // break the exact comparison.
    EXPECT_EQ(d2(3, 2), (((DAT(4, 3) - DAT(4, 1)) - DAT(2, 3)) + DAT(2, 1)) * 0.25);
}

TEST(PartialDeriv, StopsOnBadShapesAndSizes) {
    const Array2d X = array_of(4, 3, [](int i, int) { return 1.0 * i; });
    const Array2d DAT5 = array_of(4, 4, [](int i, int) { return 1.0 * i; });
    Array2d ok(4, 3), small(3, 3);
    for (Array2d* a : {&ok, &small}) a->fill(sentinel);
    // The same array serves as all three results, because the call must stop before it writes any
    // of them.
    const auto bad_data = run_captured([&] { partial_deriv(-1, X, X, DAT5, ok, ok, ok); });
    EXPECT_TRUE(bad_data.stopped);
    EXPECT_EQ(bad_data.status, 1);
    // Input errors carry the prefix of FILL_EXTRA_BANDS although partial_deriv was called; a shape
    // error in the results has a PARTIAL_DERIV message of its own.
    EXPECT_EQ(bad_data.lines, std::vector<std::string>{bands_error + "size of input coor. and data do not match!!!"});
    const Array2d two_rows = array_of(4, 2, [](int i, int) { return 1.0 * i; });
    Array2d out2(4, 2);
    const auto too_small = run_captured([&] { partial_deriv(-1, two_rows, two_rows, two_rows, out2, out2, out2); });
    EXPECT_TRUE(too_small.stopped);
    EXPECT_EQ(too_small.status, 1);
    EXPECT_EQ(too_small.lines, std::vector<std::string>{
                                   bands_error + "grid too small, ni = 4 and nj = 2 (needs ni >= 3 and nj >= 3)!!!"});
    // Only the second result has the wrong shape, so checking the first one alone would miss it.
    const auto bad_result = run_captured([&] { partial_deriv(-1, X, X, X, ok, small, ok); });
    EXPECT_TRUE(bad_result.stopped);
    EXPECT_EQ(bad_result.status, 1);
    EXPECT_EQ(bad_result.lines, std::vector<std::string>{
                                    " ERROR, mod_manip => PARTIAL_DERIV : size of results and data do not match!!!"});
    // Checked after all the calls, so it covers both the stop on bad data and the stop on a bad
    // result.
    EXPECT_TRUE(all_equal(ok, sentinel));
    EXPECT_TRUE(all_equal(small, sentinel));
}
