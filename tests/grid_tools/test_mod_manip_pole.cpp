// The rows that close a regular grid at the North Pole.
#include "grid_tools/mod_manip.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zirmo::Array2d;
using zirmo::Array2f;
using zirmo::mod_manip::ext_north_to_90_regg;
using zirmo::test::run_captured;

namespace {

// Leads the first line of each expected stop message. Captured lines are compared whole, so its
// spacing and punctuation must match the routine's output exactly.
const std::string pole_error = " ERROR, mod_manip => EXT_NORTH_TO_90_REGG : ";

// A regular grid of the given longitudes and latitudes, with a field 1000 j + i.
struct Grid {
    Array2d X, Y;
    Array2f DAT;
};

// Each row repeats the same longitudes and each column the same latitudes. The arrays count from 1
// and the vectors from 0, hence the shifted subscripts.
Grid regular(const std::vector<double>& lon, const std::vector<double>& lat) {
    const int ni = static_cast<int>(lon.size());
    const int nj = static_cast<int>(lat.size());
    Grid g{Array2d(ni, nj), Array2d(ni, nj), Array2f(ni, nj)};
    for (int j = 1; j <= nj; ++j) {
        for (int i = 1; i <= ni; ++i) {
            g.X(i, j) = lon[i - 1];
            g.Y(i, j) = lat[j - 1];
            // The value tells where it came from as long as there are fewer than 1000 columns:
            // 3200 is row 3, column 200. Such whole numbers are exact in single precision, so the
            // tests can compare with EXPECT_EQ.
            g.DAT(i, j) = static_cast<float>(1000 * j + i);
        }
    }
    return g;
}

// Results of one extension, with the source's columns and two more rows: nj + 1 for the pole and
// nj + 2 for the row beyond it.
struct Extended {
    Array2d XP2, YP2;
    Array2f DATP2;
};

Extended extend(const Grid& g) {
    const int ni = g.X.extent(0), nj = g.X.extent(1);
    Extended e{Array2d(ni, nj + 2), Array2d(ni, nj + 2), Array2f(ni, nj + 2)};
    ext_north_to_90_regg(g.X, g.Y, g.DAT, e.XP2, e.YP2, e.DATP2);
    return e;
}

// Multiplies the step instead of adding it up, so rounding does not build up along the axis;
// evenly(360, 0.5, 1.0) ends at 359.5.
std::vector<double> evenly(int n, double first, double step) {
    std::vector<double> v;
    for (int k = 0; k < n; ++k) v.push_back(first + step * k);
    return v;
}

} // namespace

TEST(ExtNorthTo90Regg, OneDegreeGridGetsThePoleRowAndTheRowBeyond) {
    const int ni = 360, nj = 3;
    const Grid g = regular(evenly(ni, 0.5, 1.0), {87.5, 88.5, 89.5});
    Extended e;
    // The result is assigned inside the captured call, so `e` means something only once the run is
    // known not to have stopped.
    const auto o = run_captured([&] { e = extend(g); });
    ASSERT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
    for (int i = 1; i <= ni; ++i) {
        SCOPED_TRACE(::testing::Message() << "column " << i);
        for (int j = 1; j <= nj; ++j) {
            EXPECT_EQ(e.XP2(i, j), g.X(i, j));
            EXPECT_EQ(e.YP2(i, j), g.Y(i, j));
            EXPECT_EQ(e.DATP2(i, j), g.DAT(i, j));
        }
        EXPECT_EQ(e.YP2(i, nj + 1), 90.0);
        // The row beyond continues the last latitude step from the pole: (89.5 + 90) - 88.5 = 91.
        EXPECT_EQ(e.YP2(i, nj + 2), 91.0);
        EXPECT_EQ(e.XP2(i, nj + 1), g.X(i, nj));
        EXPECT_EQ(e.XP2(i, nj + 2), g.X(i, nj));
        // Columns half a turn apart are each other's opposite and share the pole value.
        const int i_op = i <= ni / 2 ? i + ni / 2 : i - ni / 2;
        // The pole value is the mean of the two opposite top-row values. Column 1 faces column
        // 181, so both get 3000 + (1 + 181) / 2 = 3091.
        EXPECT_EQ(e.DATP2(i, nj + 1), 3000.0f + static_cast<float>(i + i_op) / 2.0f);
        EXPECT_EQ(e.DATP2(i, nj + 1), e.DATP2(i_op, nj + 1));
        // Past the pole the field comes back down the other side, from the row below the top one:
        // column 1 takes row 2 of column 181, which is 2181.
        EXPECT_EQ(e.DATP2(i, nj + 2), g.DAT(i_op, nj - 1));
    }
}

TEST(ExtNorthTo90Regg, OppositeColumnIsTheNearestWithoutWrap) {
    // Each case: the longitudes of the top row, a column, and the column across the pole.
    struct Case {
        const char* what;
        std::vector<double> lon;
        int i, i_op;
    };
    // The column looked for is the one closest to the longitude plus 180, reduced by a remainder,
    // by plain difference. For -200 the target is -20, in column 3; a target of 340 would pick 160
    // in column 2. For 180.5, a wrapped distance would pick -179.5 in column 1.
    const Case cases[] = {
        {"180 is opposite to 0", {180.0, 0.0, -90.0, 90.0}, 1, 2},
        {"-90 is opposite to 90", {180.0, 0.0, -90.0, 90.0}, 3, 4},
        {"-200 is opposite to -20 (remainder keeps the sign)", {-200.0, 160.0, -20.0, 20.0}, 1, 3},
        {"a tie goes to the first column", {0.0, 90.0, 270.0}, 1, 2},
        {"0.5 looks at 180.5: 179.5 is nearer than -179.5", evenly(360, -179.5, 1.0), 181, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Grid g = regular(c.lon, {80.0, 85.0});
        const Extended e = extend(g);
        // With two source rows, row 4 is the one beyond the pole and mirrors row 1, while row 3
        // averages the top row. In the first case these are 1002 and 2001.5.
        EXPECT_EQ(e.DATP2(c.i, 4), g.DAT(c.i_op, 1));
        EXPECT_EQ(e.DATP2(c.i, 3), (g.DAT(c.i, 2) + g.DAT(c.i_op, 2)) * 0.5f);
    }
}

TEST(ExtNorthTo90Regg, RowBeyondThePoleUsesTheMiddleColumnStep) {
    // Only the top row must lie at one latitude; the step is measured on column ni / 2.
    Grid g = regular({0.0, 90.0, 180.0, 270.0, 300.0}, {86.0, 88.0});
    // Five columns make ni / 2 = 2, so only this column has a step of 1 degree. The expected 91
    // would be 92 if another column were measured.
    g.Y(2, 1) = 87.0;
    const Extended e = extend(g);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(e.YP2(i, 4), (88.0 + 90.0) - 87.0);
}

TEST(ExtNorthTo90Regg, TopRowRegularityTolerance) {
    // Columns of the top row moved off their latitude; the squared departures from the middle
    // column (ni / 2 = 4) are summed and compared with the single-precision 1.0E-12.
    struct Case {
        const char* what;
        double top;               // latitude of the top row
        std::vector<int> columns; // the columns moved
        double offset;
        bool stops;
    };
    // Two offsets of 8.0E-7 give 1.28E-12, though each square alone is under the limit. Moving
    // column 4 by 5.0E-7 makes seven departures, 1.75E-12. The last two cases straddle the
    // single-precision limit, slightly below 1.0E-12, and use latitude 0 because adding so fine an
    // offset to 89 would round it.
    const Case cases[] = {
        {"one column 1.0E-7 off", 89.0, {6}, 1.0e-7, false},
        {"one column 1.0E-5 off", 89.0, {6}, 1.0e-5, true},
        {"two columns 8.0E-7 off: their squares add up", 89.0, {5, 6}, 8.0e-7, true},
        {"the middle column 5.0E-7 off: every other column departs from it", 89.0, {4}, 5.0e-7, true},
        {"a square just above the single-precision threshold", 0.0, {6}, 9.99999999e-7, true},
        {"a square just below it", 0.0, {6}, 9.9999997e-7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g = regular(evenly(8, 0.0, 45.0), {c.top - 1.0, c.top});
        for (const int i : c.columns) g.Y(i, 2) += c.offset;
        Extended e;
        const auto o = run_captured([&] { e = extend(g); });
        EXPECT_EQ(o.stopped, c.stops);
        if (c.stops) {
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.lines,
                      std::vector<std::string>{
                          pole_error + "mhh well you shouldnt be here I guess, grid doesnt seem to be regular!..."});
        } else {
            EXPECT_TRUE(o.lines.empty());
            EXPECT_EQ(e.YP2(1, 3), 90.0);
        }
    }
}

TEST(ExtNorthTo90Regg, TopRowAtThePoleStopsAndListsIt) {
    Grid g = regular({0.0, 120.0, 240.0}, {88.0, 90.0});
    g.DAT.fill(-1.0e20f);
    // Allocated here rather than through extend(), so that the outputs can still be inspected
    // after the stop.
    Extended e{Array2d(3, 4), Array2d(3, 4), Array2f(3, 4)};
    const auto o = run_captured([&] { ext_north_to_90_regg(g.X, g.Y, g.DAT, e.XP2, e.YP2, e.DATP2); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, (std::vector<std::string>{pole_error + "mhh well you shouldnt be here I guess, 90 exists!...",
                                                 zirmo::console::list_text(90.0, 90.0, 90.0)}));
    for (int i = 1; i <= 3; ++i) {
        // Nothing fills these arrays beforehand, so the check relies on new arrays starting at
        // zero.
        EXPECT_EQ(e.YP2(i, 3), 0.0); // the new rows are not written
        EXPECT_EQ(e.YP2(i, 4), 0.0);
    }
}

TEST(ExtNorthTo90Regg, StopsBeforeWritingOnBadShapesAndSizes) {
    struct Case {
        const char* what;
        int ni, nj; // X and Y
        int di, dj; // DAT
        // One shape serves both arrays, so only YP2 can disagree with the other outputs.
        int ox, oy; // XP2 and DATP2
        int yx, yy; // YP2
        std::string message;
    };
    // The order of the checks matters where several would fail: outputs wrong both ways must
    // report the y dimension. The two small grids get outputs of matching shape, so that only the
    // size check can stop them.
    const Case cases[] = {
        {"DAT of another shape", 4, 3, 4, 2, 4, 5, 4, 5, pole_error + "size of input coor. and data do not match!!!"},
        {"YP2 of another shape", 4, 3, 4, 3, 4, 5, 4, 6, pole_error + "size of output coor. and data do not match!!!"},
        {"outputs of nj + 1 rows", 4, 3, 4, 3, 4, 4, 4, 4, pole_error + "target y dim is not nj+2!!!"},
        {"outputs wrong both ways", 4, 3, 4, 3, 5, 4, 5, 4, pole_error + "target y dim is not nj+2!!!"},
        {"outputs of ni + 1 columns", 4, 3, 4, 3, 5, 5, 5, 5, pole_error + "target x dim is not ni!!!"},
        {"one column", 1, 3, 1, 3, 1, 5, 1, 5,
         pole_error + "grid too small, ni = 1 and nj = 3 (needs ni >= 2 and nj >= 2)!!!"},
        {"one row", 4, 1, 4, 1, 4, 3, 4, 3,
         pole_error + "grid too small, ni = 4 and nj = 1 (needs ni >= 2 and nj >= 2)!!!"},
    };
    // Exactly representable in single precision, so the cast for DATP2 loses nothing.
    constexpr double sentinel = -7777.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Array2d X(c.ni, c.nj), Y(c.ni, c.nj);
        X.fill(10.0);
        // One latitude below 90 everywhere keeps the regularity and pole checks from being the
        // reason for a stop.
        Y.fill(80.0);
        Array2f DAT(c.di, c.dj);
        DAT.fill(1.0f);
        Array2d XP2(c.ox, c.oy), YP2(c.yx, c.yy);
        Array2f DATP2(c.ox, c.oy);
        XP2.fill(sentinel);
        YP2.fill(sentinel);
        DATP2.fill(static_cast<float>(sentinel));
        const auto o = run_captured([&] { ext_north_to_90_regg(X, Y, DAT, XP2, YP2, DATP2); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.lines, std::vector<std::string>{c.message});
        for (double v : XP2.values()) EXPECT_EQ(v, sentinel);
        for (double v : YP2.values()) EXPECT_EQ(v, sentinel);
        for (float v : DATP2.values()) EXPECT_EQ(v, static_cast<float>(sentinel));
    }
}

TEST(ExtNorthTo90Regg, SmallestGridAndSections) {
    // Two columns, two rows, outputs written into windows of larger arrays.
    const Grid g = regular({0.0, 180.0}, {88.0, 89.0});
    // One cell larger on each side than the 2 x 4 window, so a write outside it in either
    // direction shows up.
    Array2d bx(4, 6), by(4, 6);
    Array2f bd(4, 6);
    bx.fill(-1.0);
    by.fill(-1.0);
    bd.fill(-1.0f);
    // Window element (1, 1) is element (2, 2) of the larger array, so the pole row lands in row 4
    // and the row beyond in row 5.
    ext_north_to_90_regg(g.X, g.Y, g.DAT, bx.section(2, 3, 2, 5), by.section(2, 3, 2, 5), bd.section(2, 3, 2, 5));
    EXPECT_EQ(by(2, 4), 90.0);
    EXPECT_EQ(by(3, 5), 90.0 + 1.0);
    EXPECT_EQ(bd(2, 4), (g.DAT(1, 2) + g.DAT(2, 2)) * 0.5f);
    EXPECT_EQ(bd(2, 5), g.DAT(2, 1));
    // Longitude 180 plus half a turn must reduce to 0 to find column 1; left at 360, the nearest
    // column without wrap would be 180 itself.
    EXPECT_EQ(bd(3, 5), g.DAT(1, 1));
    for (int j = 1; j <= 6; ++j) {
        for (int i = 1; i <= 4; ++i) {
            if (i >= 2 && i <= 3 && j >= 2 && j <= 5) continue;
            EXPECT_EQ(bx(i, j), -1.0);
            EXPECT_EQ(by(i, j), -1.0);
            EXPECT_EQ(bd(i, j), -1.0f);
        }
    }
}
