// mod_bilin_2d: the scalar kernels: bearings, quadrants, cell corners, the inversion of the cell map
// and the weighted sum of one target point.
#include "interp/mod_bilin_2d.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

using namespace zirmo;
namespace bl = zirmo::mod_bilin_2d;
using bl::Point;

namespace {

constexpr double qnan = std::numeric_limits<double>::quiet_NaN();
constexpr float fnan = std::numeric_limits<float>::quiet_NaN();
constexpr float finf = std::numeric_limits<float>::infinity();

/// Rhumb-line bearing from the Mercator ordinate psi = ln tan(pi/4 + lat/2), an independent form.
double mercator_bearing(double lonA, double lonB, double latA, double latB) {
    const double d = std::numbers::pi / 180;
    const double psi = std::log(std::tan(std::numbers::pi / 4 + latB * d / 2)) -
                       std::log(std::tan(std::numbers::pi / 4 + latA * d / 2));
    double dlon = (lonB - lonA) * d;
    while (dlon > std::numbers::pi) dlon -= 2 * std::numbers::pi;
    while (dlon < -std::numbers::pi) dlon += 2 * std::numbers::pi;
    const double h = std::atan2(dlon, psi) / d;
    return h < 0 ? h + 360 : h;
}

} // namespace

TEST(Heading, IsTheRhumbLineBearingTheShortWayRound) {
    struct Case {
        double lonA, lonB, latA, latB, expected;
    };
    for (const Case c : {Case{0, 0, 0, 10, 0}, Case{0, 10, 0, 0, 90}, Case{0, 0, 0, -10, 180}, Case{0, -10, 0, 0, 270},
                         Case{359, 1, 0, 0, 90}, Case{1, 359, 0, 0, 270}, Case{170, -170, 45, 45, 90}}) {
        EXPECT_NEAR(bl::heading(c.lonA, c.lonB, c.latA, c.latB), c.expected, 1e-9)
            << c.lonA << " " << c.lonB << " " << c.latA << " " << c.latB;
    }
    for (const auto& p : {std::array<double, 4>{0, 10, 0, 10}, std::array<double, 4>{20, 15, 60, 62},
                          std::array<double, 4>{300, 10, -40, -45}, std::array<double, 4>{5, 4, 10, -30}}) {
        EXPECT_NEAR(bl::heading(p[0], p[1], p[2], p[3]), mercator_bearing(p[0], p[1], p[2], p[3]), 1e-9);
    }
    // The pole has an infinite Mercator ordinate: the floor of the tangent keeps the bearing a number.
    EXPECT_EQ(bl::heading(30, 30, 80, 90), 0.0);
    EXPECT_EQ(bl::heading(30, 30, 90, 80), 180.0);
}

TEST(Heading, FromTheOriginOfItsStartPointIsTheSameBitForBit) {
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> lon(-400.0, 400.0), lat(-90.0, 90.0);
    std::vector<std::array<double, 4>> cases = {{0, 0, 90, 90},       {10, 10, -90, 89.999}, {359.9, 0.1, 0, 0},
                                                {0.1, 359.9, 45, 45}, {-10, 350, 5, 5},      {7, 7, 3, 3}};
    for (int n = 0; n < 100000; ++n) cases.push_back({lon(gen), lon(gen), lat(gen), lat(gen)});
    for (const auto& c : cases) {
        const double plain = bl::heading(c[0], c[1], c[2], c[3]);
        const double from = bl::heading_from(bl::rhumb_origin(c[0], c[2]), c[1], c[3]);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(plain), std::bit_cast<std::uint64_t>(from))
            << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
    }
}

TEST(Det, IsADMinusBC) {
    EXPECT_EQ(bl::det(1, 2, 3, 4), -2.0);
    EXPECT_EQ(bl::det(0.5, 0, 0, 4), 2.0);
}

TEST(Quadrant, FollowsTheSectorsBetweenTheNeighbours) {
    struct Case {
        double hN, hE, hS, hW, hT;
        int expected;
    };
    for (const Case c : {// neighbours due north, east, south, west
                         Case{0, 90, 180, 270, 45, 1}, Case{0, 90, 180, 270, 90, 1}, Case{0, 90, 180, 270, 135, 2},
                         Case{0, 90, 180, 270, 180, 2}, Case{0, 90, 180, 270, 200, 3}, Case{0, 90, 180, 270, 270, 3},
                         Case{0, 90, 180, 270, 300, 4}, Case{0, 90, 180, 270, 0, 4},
                         // a grid turned west, its north neighbour at 350: the north-east sector wraps through 0
                         Case{350, 80, 170, 260, 10, 1}, Case{350, 80, 170, 260, 355, 1},
                         Case{350, 80, 170, 260, 345, 4}, Case{350, 80, 170, 260, 100, 2}}) {
        EXPECT_EQ(bl::quadrant(c.hN, c.hE, c.hS, c.hW, c.hT), c.expected) << c.hN << " " << c.hT;
    }
}

TEST(CellCorners, RunCounterClockwiseFromTheNearestPoint) {
    const int ip = 5, jp = 7, w = 4, e = 6;
    EXPECT_EQ(bl::cell_corners(1, ip, jp, w, e), (std::array<Point, 4>{{{5, 7}, {6, 7}, {6, 8}, {5, 8}}}));
    EXPECT_EQ(bl::cell_corners(2, ip, jp, w, e), (std::array<Point, 4>{{{5, 7}, {5, 6}, {6, 6}, {6, 7}}}));
    EXPECT_EQ(bl::cell_corners(3, ip, jp, w, e), (std::array<Point, 4>{{{5, 7}, {4, 7}, {4, 6}, {5, 6}}}));
    EXPECT_EQ(bl::cell_corners(4, ip, jp, w, e), (std::array<Point, 4>{{{5, 7}, {5, 8}, {4, 8}, {4, 7}}}));
    // The neighbour columns come as given: across the seam of a periodic grid.
    EXPECT_EQ(bl::cell_corners(3, 1, 2, 10, 2), (std::array<Point, 4>{{{1, 2}, {10, 2}, {10, 1}, {1, 1}}}));
}

TEST(NeighbourColumns, WrapOnlyOnAPeriodicGrid) {
    struct Case {
        int ip, ni, ewper, west, east;
    };
    for (const Case c : {Case{5, 12, -1, 4, 6}, Case{1, 12, -1, 0, 2}, Case{12, 12, -1, 11, 13}, Case{1, 12, 0, 12, 2},
                         Case{12, 12, 0, 11, 1}, Case{1, 12, 2, 10, 2}, Case{12, 12, 2, 11, 3}}) {
        EXPECT_EQ(bl::west_column(c.ip, c.ni, c.ewper), c.west) << c.ip << " " << c.ewper;
        EXPECT_EQ(bl::east_column(c.ip, c.ni, c.ewper), c.east) << c.ip << " " << c.ewper;
    }
}

namespace {

/// Corners (x1..x4, y1..y4) of a cell and the target point at (alpha, beta) under its cell map.
struct Cell {
    std::array<double, 5> x, y;
    Cell(std::array<double, 4> cx, std::array<double, 4> cy, double alpha, double beta) {
        auto map = [&](const std::array<double, 4>& c) {
            return c[0] * (1 - alpha) * (1 - beta) + c[1] * alpha * (1 - beta) + c[2] * alpha * beta +
                   c[3] * (1 - alpha) * beta;
        };
        x = {map(cx), cx[0], cx[1], cx[2], cx[3]};
        y = {map(cy), cy[0], cy[1], cy[2], cy[3]};
    }
};

} // namespace

TEST(LocalCoord, InvertsTheCellMap) {
    // A point on corner 1: the first step has length 0.
    const bl::LocalCoord on = bl::local_coord({10, 10, 12, 13, 11}, {0, 0, 1, 3, 2});
    EXPECT_EQ(on.alpha, 0.0);
    EXPECT_EQ(on.beta, 0.0);
    EXPECT_EQ(on.iproblem, bl::ipb_found);

    // A parallelogram: one Newton step is exact.
    const Cell p({10, 12, 13, 11}, {0, 1, 3, 2}, 0.25, 0.6);
    const bl::LocalCoord lp = bl::local_coord(p.x, p.y);
    EXPECT_NEAR(lp.alpha, 0.25, 1e-12);
    EXPECT_NEAR(lp.beta, 0.6, 1e-12);
    EXPECT_EQ(lp.iproblem, bl::ipb_found);

    // A general quadrilateral, and one across the 0/360 seam, which is taken in (-180, 180].
    for (const Cell& c : {Cell({20, 21, 21.3, 19.8}, {40, 40.2, 41.1, 41}, 0.3, 0.7),
                          Cell({-0.5, 0.5, 0.5, -0.5}, {10, 10, 11, 11}, 0.4, 0.5)}) {
        std::array<double, 5> x = c.x;
        for (double& v : x) v = v <= 0 ? v + 360 : v;
        const bl::LocalCoord l = bl::local_coord(x, c.y);
        EXPECT_EQ(l.iproblem, bl::ipb_found);
        EXPECT_NEAR(l.alpha, c.x[1] < 0 ? 0.4 : 0.3, 1e-3);
        EXPECT_NEAR(l.beta, c.x[1] < 0 ? 0.5 : 0.7, 1e-3);
    }
}

TEST(LocalCoord, FlatOrUnresolvedCellsGetTheCentre) {
    struct Case {
        const char* name;
        std::array<double, 5> x, y;
        int code;
    };
    for (const Case& c : {
             // four corners at one latitude: flat, whatever the iteration gives
             Case{"flat", {10.5, 10, 11, 11, 10}, {5, 5, 5, 5, 5}, bl::ipb_flat_cell},
             Case{"flat, point off the cell", {10.5, 10, 11, 11, 10}, {6, 5, 5, 5, 5}, bl::ipb_flat_cell},
             // corners on one line and the point beside it: no solution, steps that grow
             Case{"collinear", {11, 10, 11, 12, 11}, {10.5, 10, 11, 12, 11}, bl::ipb_no_convergence},
             // a corner repeated: the iteration ends on values that are not numbers
             Case{"repeated corner", {11.5, 10, 12, 12, 10}, {0.5, 0, 0, 2, 0}, bl::ipb_no_convergence},
             Case{"point not a number", {qnan, 10, 11, 11, 10}, {5.5, 5, 5, 6, 6}, bl::ipb_no_convergence},
         }) {
        const bl::LocalCoord l = bl::local_coord(c.x, c.y);
        EXPECT_EQ(l.iproblem, c.code) << c.name;
        EXPECT_EQ(l.alpha, 0.5) << c.name;
        EXPECT_EQ(l.beta, 0.5) << c.name;
    }
}

namespace {

/// A field bilinear in the grid indices: bilinear interpolation reproduces it inside every cell.
Array2f bilinear_field(int ni, int nj) {
    Array2f z(ni, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) z(i, j) = static_cast<float>(2.0 * i + 3.0 * j + 0.5 * i * j);
    return z;
}
double bilinear_value(double i, double j) { return 2.0 * i + 3.0 * j + 0.5 * i * j; }

} // namespace

TEST(InterpBl, ReproducesAFieldBilinearInTheLocalCoordinatesInEveryQuadrant) {
    const Array2f z = bilinear_field(8, 6);
    const int ip = 4, jp = 3;
    for (const double alpha : {0.0, 0.3, 1.0})
        for (const double beta : {0.0, 0.8}) {
            // Where (alpha, beta) lies in grid indices, for the corner order of each quadrant.
            const std::array<std::array<double, 2>, 4> at = {
                {{ip + alpha, jp + beta}, {ip + beta, jp - alpha}, {ip - alpha, jp - beta}, {ip - beta, jp + alpha}}};
            for (int q = 1; q <= 4; ++q) {
                const auto& p = at[static_cast<std::size_t>(q - 1)];
                EXPECT_NEAR(bl::interp_bl(-1, ip, jp, q, alpha, beta, z), bilinear_value(p[0], p[1]), 1e-4)
                    << q << " " << alpha << " " << beta;
            }
        }
}

TEST(InterpBl, WestCornersOfColumnOneComeFromAcrossTheSeamOfAPeriodicGrid) {
    Array2f z(10, 4);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 10; ++i) z(i, j) = static_cast<float>(10 * i + j);
    // ewper = 2: the west neighbour of column 1 is column 8.
    const float w1 = 0.375f, w2 = 0.375f, w3 = 0.125f, w4 = 0.125f; // alpha 0.5, beta 0.25
    const float q3 = ((z(1, 3) * w1 + z(8, 3) * w2) + z(8, 2) * w3) + z(1, 2) * w4;
    EXPECT_EQ(bl::interp_bl(2, 1, 3, 3, 0.5, 0.25, z), q3);
    const float q4 = ((z(1, 3) * w1 + z(1, 4) * w2) + z(8, 4) * w3) + z(8, 3) * w4;
    EXPECT_EQ(bl::interp_bl(2, 1, 3, 4, 0.5, 0.25, z), q4);
    // Not periodic: the west corners have index 0.
    EXPECT_EQ(bl::interp_bl(-1, 1, 3, 3, 0.5, 0.25, z), bl::bl_corner_outside);
    EXPECT_EQ(bl::interp_bl(-1, 1, 3, 4, 0.0, 0.0, z), bl::bl_corner_outside);
    // Periodic with no overlap: column 10 is the west neighbour.
    EXPECT_EQ(bl::interp_bl(0, 1, 3, 3, 1.0, 0.0, z), z(10, 3));
}

TEST(InterpBl, CornersBeyondTheGridAreNeverRead) {
    // A bounds-checked view would stop the test on any read outside it.
    Array2f z(5, 4);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 5; ++i) z(i, j) = static_cast<float>(100 * i + j);
    // Nearest point on the east edge of a grid that is not periodic, stored with quadrant 1 and
    // alpha = beta = 0: the corners of column 6 carry no weight, the value is the point's own.
    EXPECT_EQ(bl::interp_bl(-1, 5, 2, 1, 0.0, 0.0, z), z(5, 2));
    EXPECT_EQ(bl::interp_bl(-1, 5, 2, 1, 0.0, 0.5, z), 0.5f * z(5, 2) + 0.5f * z(5, 3));
    // ... and with a weight on them, the value is refused.
    EXPECT_EQ(bl::interp_bl(-1, 5, 2, 1, 0.3, 0.0, z), bl::bl_corner_outside);
    EXPECT_EQ(bl::interp_bl(-1, 5, 2, 2, 0.0, 0.4, z), bl::bl_corner_outside);
    // A cell above the top row is refused whatever its weights.
    EXPECT_EQ(bl::interp_bl(-1, 2, 4, 1, 0.0, 0.0, z), bl::bl_above_top_row);
    EXPECT_EQ(bl::interp_bl(-1, 2, 4, 4, 0.5, 0.5, z), bl::bl_above_top_row);
    // A row below 1 is a corner index below 1.
    EXPECT_EQ(bl::interp_bl(-1, 2, 1, 2, 0.0, 0.0, z), bl::bl_corner_outside);
    // Weights that cancel in single precision.
    EXPECT_EQ(bl::interp_bl(-1, 2, 2, 1, 1.0E10, 0.0, z), bl::bl_zero_weights);
}

TEST(InterpBl, ValuesOfWeightZeroNeverReachTheResult) {
    Array2f z(3, 3);
    z.fill(2.0f);
    z(2, 2) = fnan; // corner 3 of quadrant 1 around (1, 1)
    z(2, 1) = finf; // corner 2
    EXPECT_EQ(bl::interp_bl(-1, 1, 1, 1, 0.0, 0.5, z), 2.0f);
    EXPECT_TRUE(std::isnan(bl::interp_bl(-1, 1, 1, 1, 0.1, 0.5, z)));

    // A zero keeps the sign its product would give: -0 from the Part's sum of products.
    z.fill(-1.0f);
    z(1, 1) = -0.0f;
    const float v = bl::interp_bl(-1, 1, 1, 1, 0.0, 0.0, z);
    EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(std::signbit(v));
    z(2, 1) = 5.0f; // a positive value of weight 0 turns the sum to +0
    EXPECT_FALSE(std::signbit(bl::interp_bl(-1, 1, 1, 1, 0.0, 0.0, z)));
}

namespace {

/// The weighted sum as a plain product of every corner, for finite data inside the grid.
float plain_sum(int ewper, int ip, int jp, int q, double alpha, double beta, const Array2f& z) {
    const int ni = z.extent(0);
    const auto c = bl::cell_corners(q, ip, jp, bl::west_column(ip, ni, ewper), bl::east_column(ip, ni, ewper));
    const float w1 = static_cast<float>((1.0 - alpha) * (1.0 - beta)), w2 = static_cast<float>(alpha * (1.0 - beta)),
                w3 = static_cast<float>(alpha * beta), w4 = static_cast<float>((1.0 - alpha) * beta);
    const float s = ((w1 + w2) + w3) + w4;
    return (((z(c[0].i, c[0].j) * w1 + z(c[1].i, c[1].j) * w2) + z(c[2].i, c[2].j) * w3) + z(c[3].i, c[3].j) * w4) / s;
}

} // namespace

TEST(InterpBl, GivesThePlainSumOfProductsBitForBitOnFiniteData) {
    std::mt19937 gen(12);
    std::uniform_real_distribution<float> value(-50.0f, 50.0f);
    std::uniform_real_distribution<double> local(0.0, 1.0);
    Array2f z(7, 6);
    for (float& v : z.values()) v = value(gen);
    z(3, 3) = 0.0f;
    z(4, 3) = -0.0f;
    long compared = 0;
    for (int n = 0; n < 20000; ++n) {
        const int q = 1 + n % 4;
        const int ip = 2 + static_cast<int>(gen() % 5), jp = 2 + static_cast<int>(gen() % 4);
        // Weights of exactly 0 and 1 are frequent in a mapping (edges, codes 1, 4 ... 7).
        double alpha = local(gen), beta = local(gen);
        if (n % 3 == 0) alpha = 0.0;
        if (n % 5 == 0) beta = n % 2 ? 1.0 : 0.0;
        const float a = bl::interp_bl(-1, ip, jp, q, alpha, beta, z);
        const float b = plain_sum(-1, ip, jp, q, alpha, beta, z);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b)) << ip << " " << jp << " " << q;
        ++compared;
    }
    EXPECT_EQ(compared, 20000);
}

TEST(TopRowSource, MirrorsTheRowBelowTheFold) {
    using bl::top_row_source;
    const mod_manip::north_fold t = mod_manip::fold_t_pivot, f = mod_manip::fold_f_pivot;
    EXPECT_EQ(top_row_source(t, 10, 5, 1), std::nullopt);
    EXPECT_EQ(top_row_source(t, 10, 5, 2), (Point{10, 3}));
    EXPECT_EQ(top_row_source(t, 10, 5, 7), (Point{5, 3}));
    EXPECT_EQ(top_row_source(t, 10, 5, 10), (Point{2, 3}));
    EXPECT_EQ(top_row_source(f, 10, 5, 1), std::nullopt);
    EXPECT_EQ(top_row_source(f, 10, 5, 2), (Point{9, 4}));
    EXPECT_EQ(top_row_source(f, 10, 5, 9), (Point{2, 4}));
    EXPECT_EQ(top_row_source(f, 10, 5, 10), std::nullopt);
    EXPECT_EQ(top_row_source(mod_manip::fold_none, 10, 5, 4), std::nullopt);
    EXPECT_EQ(top_row_source(mod_manip::north_fold_of(5), 10, 5, 4), std::nullopt);
    // Too few rows to fold.
    EXPECT_EQ(top_row_source(t, 10, 2, 4), std::nullopt);
    EXPECT_EQ(top_row_source(f, 10, 1, 4), std::nullopt);
    EXPECT_EQ(top_row_source(f, 10, 2, 4), (Point{7, 1}));
}
