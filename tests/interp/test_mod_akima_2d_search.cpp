// The box of a widened source grid and the two forms of the cell search.
#include "interp/mod_akima_2d.hpp"

#include "grid_tools/mod_manip.hpp"

#include "common/test_arrays.hpp"
#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using zirmo::Array2d;
using zirmo::Array3i;
using zirmo::mod_akima_2d::Box;
using zirmo::mod_akima_2d::Cell;
using zirmo::mod_akima_2d::cells_by_bisection;
using zirmo::mod_akima_2d::find_cell_bisection;
using zirmo::mod_akima_2d::find_cell_walk;
using zirmo::mod_akima_2d::inside;
using zirmo::mod_akima_2d::locate_cells;
using zirmo::mod_akima_2d::source_box;
using zirmo::test::axis;
using zirmo::test::run_captured;

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// A source grid of axes xs, ys widened as the scheme widens it.
struct Widened {
    Array2d xp4, yp4;
};

Widened widen(const std::vector<double>& xs, const std::vector<double>& ys, int ewper,
              zirmo::mod_manip::north_fold fold_kind = zirmo::mod_manip::north_fold::none) {
    const int ni = static_cast<int>(xs.size()), nj = static_cast<int>(ys.size());
    Array2d x(ni, nj), y(ni, nj), z(ni, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            x(i, j) = xs[i - 1];
            y(i, j) = ys[j - 1];
        }
    Widened w{Array2d(ni + 4, nj + 4), Array2d(ni + 4, nj + 4)};
    Array2d zp4(ni + 4, nj + 4);
    run_captured([&] { zirmo::mod_manip::fill_extra_bands(ewper, x, y, z, w.xp4, w.yp4, zp4, fold_kind); });
    return w;
}

// Points of the box of a widened grid: random ones, every node, the midpoints and the edges.
std::vector<std::pair<double, double>> probe_points(const Array2d& xp4, const Array2d& yp4) {
    const Box b = source_box(xp4, yp4);
    std::vector<std::pair<double, double>> p;
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> rx(b.xmin, b.xmax), ry(b.ymin, b.ymax);
    for (int k = 0; k < 2000; ++k) p.emplace_back(rx(gen), ry(gen));
    for (int j = 1; j <= xp4.extent(1); ++j)
        for (int i = 1; i <= xp4.extent(0); ++i) p.emplace_back(xp4(i, j), yp4(i, j));
    for (double x : {b.xmin, b.xmax, 0.5 * (b.xmin + b.xmax)})
        for (double y : {b.ymin, b.ymax, 0.5 * (b.ymin + b.ymax)}) p.emplace_back(x, y);
    return p;
}

} // namespace

TEST(SourceBox, HoldsTheBandsAndItsEdgesAndNoNotANumber) {
    const Widened w = widen(axis(10.0, 2.0, 5), axis(-4.0, 1.0, 4), -1);
    const Box b = source_box(w.xp4, w.yp4);
    EXPECT_EQ(b.xmin, 6.0); // two band columns of 2 degrees west of 10
    EXPECT_EQ(b.xmax, 22.0);
    EXPECT_EQ(b.ymin, -6.0);
    EXPECT_EQ(b.ymax, 1.0);
    EXPECT_TRUE(inside(b, 6.0, -6.0));
    EXPECT_TRUE(inside(b, 22.0, 1.0));
    EXPECT_FALSE(inside(b, 22.000001, 0.0));
    EXPECT_FALSE(inside(b, 10.0, -6.000001));
    EXPECT_FALSE(inside(b, not_a_number, 0.0));
    EXPECT_FALSE(inside(b, 10.0, not_a_number));
    // A coordinate that is not a number is left out of the extremes.
    Array2d x = w.xp4, y = w.yp4;
    x(3, 3) = not_a_number;
    y(4, 4) = not_a_number;
    const Box bn = source_box(x, y);
    EXPECT_EQ(bn.xmin, 6.0);
    EXPECT_EQ(bn.ymax, 1.0);
}

TEST(CellSearch, GridLinesBelongEastAndNorthAndTheFarEdgesToTheLastCell) {
    // Widened axes 6, 8, 10, 12, 14, 16, 18, 20, 22 and -6, -5, ..., 1 (9 x 8 points, 8 x 7 cells).
    const Widened w = widen(axis(10.0, 2.0, 5), axis(-4.0, 1.0, 4), -1);
    struct Case {
        double x, y;
        int i, j;
    };
    const Case cases[] = {
        {11.0, -2.5, 3, 4}, // inside a cell
        {10.0, -2.0, 3, 5}, // on a node: the cell east and north of it
        {12.0, -2.5, 4, 4}, // on a vertical line
        {11.0, -3.0, 3, 4}, // on a horizontal line
        {6.0, -6.0, 1, 1},  // the south-west corner of the box
        {22.0, -2.5, 8, 4}, // on the east edge: the last column of cells
        {11.0, 1.0, 3, 7},  // on the north edge: the last row
        {22.0, 1.0, 8, 7},  // the north-east corner
        {21.9, 0.9, 8, 7},  // inside the last cell
        {7.0, -5.5, 1, 1},  // inside a band cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
        const Cell walk = find_cell_walk(w.xp4, w.yp4, c.x, c.y);
        EXPECT_EQ(walk.i, c.i);
        EXPECT_EQ(walk.j, c.j);
        const Cell bis = find_cell_bisection(w.xp4, w.yp4, c.x, c.y);
        EXPECT_EQ(bis.i, c.i);
        EXPECT_EQ(bis.j, c.j);
    }
}

// Grids whose widened rows are copies of one non-decreasing row: bisection finds the walk's cells.
TEST(CellSearch, BisectionFindsTheWalksCellsOnRectilinearGrids) {
    struct Grid {
        const char* what;
        std::vector<double> xs, ys;
        int ewper;
    };
    const Grid grids[] = {
        {"regional, even", axis(-20.0, 0.5, 30), axis(30.0, 0.5, 20), -1},
        {"regional, uneven", {0.0, 0.1, 0.5, 2.0, 2.1, 7.0, 7.5}, {-3.0, -2.9, 0.0, 4.0, 4.5}, -1},
        {"global, periodic", axis(1.0, 2.0, 180), axis(-89.0, 2.0, 90), 0},
        {"global with two overlap columns", axis(1.0, 2.0, 182), axis(-88.0, 4.0, 45), 2},
        {"three points", {0.0, 1.0, 3.0}, {5.0, 6.0, 8.0}, -1},
    };
    for (const Grid& g : grids) {
        SCOPED_TRACE(g.what);
        const Widened w = widen(g.xs, g.ys, g.ewper);
        ASSERT_TRUE(cells_by_bisection(w.xp4, w.yp4));
        long differ = 0;
        for (const auto& [x, y] : probe_points(w.xp4, w.yp4)) {
            const Cell a = find_cell_walk(w.xp4, w.yp4, x, y);
            const Cell b = find_cell_bisection(w.xp4, w.yp4, x, y);
            if (a.i != b.i || a.j != b.j) ++differ;
        }
        EXPECT_EQ(differ, 0);
    }
}

// Widened grids where bisection, were it used, would give other cells than the walk somewhere:
// the search falls back to the walk.
TEST(CellSearch, OtherGridsAreWalked) {
    struct Grid {
        const char* what;
        Widened w;
    };
    // An ewper of 0 on a grid whose last four columns repeat the first four, shifted by 360: the
    // band columns then step back across the seam.
    const Widened mismatch = widen(axis(0.5, 1.0, 364), axis(-80.5, 1.0, 20), 0);
    // A north fold copies the rows below it in reverse column order.
    const Widened folded = widen(axis(0.5, 1.0, 40), axis(-10.5, 1.0, 12), 0, zirmo::mod_manip::fold_t_pivot);
    // Rows that are not copies of one another.
    Widened sheared = widen(axis(0.0, 1.0, 12), axis(0.0, 1.0, 10), -1);
    for (int j = 1; j <= sheared.xp4.extent(1); ++j)
        for (int i = 1; i <= sheared.xp4.extent(0); ++i) sheared.xp4(i, j) += 0.05 * j;
    const Grid grids[] = {
        {"ewper not matching the overlap", mismatch},
        {"T-point fold", folded},
        {"sheared rows", sheared},
    };
    for (const Grid& g : grids) {
        SCOPED_TRACE(g.what);
        EXPECT_FALSE(cells_by_bisection(g.w.xp4, g.w.yp4));
        const auto points = probe_points(g.w.xp4, g.w.yp4);
        const int n = static_cast<int>(points.size());
        Array2d xt(n, 1), yt(n, 1);
        for (int k = 1; k <= n; ++k) std::tie(xt(k, 1), yt(k, 1)) = points[k - 1];
        Array3i ixy(n, 1, 2);
        locate_cells(g.w.xp4, g.w.yp4, xt, yt, ixy);
        long differ_walk = 0, differ_bisection = 0;
        for (int k = 1; k <= n; ++k) {
            const Cell a = find_cell_walk(g.w.xp4, g.w.yp4, xt(k, 1), yt(k, 1));
            const Cell b = find_cell_bisection(g.w.xp4, g.w.yp4, xt(k, 1), yt(k, 1));
            if (ixy(k, 1, 1) != a.i || ixy(k, 1, 2) != a.j) ++differ_walk;
            if (b.i != a.i || b.j != a.j) ++differ_bisection;
        }
        EXPECT_EQ(differ_walk, 0);
        EXPECT_GT(differ_bisection, 0);
    }
}

TEST(LocateCells, FillsThePointsInsideTheBoxOnly) {
    const Widened w = widen(axis(10.0, 2.0, 5), axis(-4.0, 1.0, 4), -1);
    Array2d xt(3, 2), yt(3, 2);
    const double pts[3][2][2] = {
        {{11.0, -2.5}, {5.9, 0.0}}, {{22.0, 1.0}, {not_a_number, 0.0}}, {{15.0, 1.5}, {7.0, -5.5}}};
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) {
            xt(i, j) = pts[i - 1][j - 1][0];
            yt(i, j) = pts[i - 1][j - 1][1];
        }
    Array3i ixy(3, 2, 2);
    ixy.fill(-5);
    locate_cells(w.xp4, w.yp4, xt, yt, ixy);
    const int expected[3][2][2] = {{{3, 4}, {-5, -5}}, {{8, 7}, {-5, -5}}, {{-5, -5}, {1, 1}}};
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(ixy(i, j, 1), expected[i - 1][j - 1][0]) << "(" << i << ", " << j << ")";
            EXPECT_EQ(ixy(i, j, 2), expected[i - 1][j - 1][1]) << "(" << i << ", " << j << ")";
        }
}
