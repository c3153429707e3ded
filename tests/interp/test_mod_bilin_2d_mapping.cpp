// mod_bilin_2d: the mapping builder: nearest points, quadrants, local coordinates, problem codes,
// the "bound problem" block and the mapping file.
#include "interp/mod_bilin_2d.hpp"

#include "common/test_grids.hpp"
#include "interp/test_mod_bilin_2d_helpers.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace zirmo;
using namespace zirmo::test;
namespace bl = zirmo::mod_bilin_2d;

namespace {

/// The mapping of target points `t` on source `s`, and what the build printed.
struct Built {
    bl::MappingBuild b;
    Outcome o;
};

Built build(int ewper, const Coords& s, const Coords& t,
            std::optional<View<const std::int8_t, 2>> mask = std::nullopt) {
    Built r;
    mod_manip::DistanceCache cache;
    r.o = run_captured([&] { r.b = bl::compute_mapping(ewper, s.x, s.y, t.x, t.y, mask, cache); });
    return r;
}

/// What the mapping holds for target point (ji, 1).
struct Entry {
    int i, j, q;
    double alpha, beta;
    int code;
};

Entry entry(const bl::MappingBuild& b, int ji, int jj = 1) {
    const bl::Mapping& m = b.mapping;
    return {m.imetrics(ji, jj, 1), m.imetrics(ji, jj, 2), m.imetrics(ji, jj, 3),
            m.rab(ji, jj, 1),      m.rab(ji, jj, 2),      m.ipb(ji, jj)};
}

void expect_entry(const Entry& e, const Entry& want, const std::string& what) {
    EXPECT_EQ(e.i, want.i) << what;
    EXPECT_EQ(e.j, want.j) << what;
    EXPECT_EQ(e.q, want.q) << what;
    EXPECT_NEAR(e.alpha, want.alpha, 1e-9) << what;
    EXPECT_NEAR(e.beta, want.beta, 1e-9) << what;
    EXPECT_EQ(e.code, want.code) << what;
}

/// A regional regular source of 12 x 8 points: longitudes 10 ... 21, latitudes 0 ... 7.
Coords regional() { return regular(12, 10.0, 1.0, 8, 0.0, 1.0); }

/// Great-circle distance by the haversine formula, km.
double haversine(double lon1, double lat1, double lon2, double lat2) {
    const double d = std::numbers::pi / 180;
    const double a = std::pow(std::sin((lat2 - lat1) * d / 2), 2) +
                     std::cos(lat1 * d) * std::cos(lat2 * d) * std::pow(std::sin((lon2 - lon1) * d / 2), 2);
    return 2 * double(6367.445f) * std::asin(std::sqrt(a));
}

} // namespace

namespace {

/// A target point and what the mapping holds for it.
struct EdgePoint {
    const char* name;
    double lon, lat;
    Entry expected;
};

/// A point beyond the edge of the source: the nearest point, stored with quadrant 1, alpha = beta
/// = 0 and code 1.
Entry beyond(int i, int j) { return {i, j, 1, 0.0, 0.0, bl::ipb_unprocessed}; }

} // namespace

TEST(MappingBuilder, PointsInTheCellsAlongTheEdgesOfARegionalSourceGetThoseCells) {
    // Source points 1 degree apart, lon 10 ... 21 (i = 1 ... 12), lat 0 ... 7 (j = 1 ... 8). In
    // each quadrant alpha runs from the nearest point to corner 2 and beta to corner 4:
    // 1 east, north; 2 south, east; 3 west, south; 4 north, west.
    const std::vector<EdgePoint> table = {
        {"inside", 15.3, 3.6, {6, 5, 2, 0.4, 0.3, bl::ipb_found}},
        {"south edge, north-east", 15.2, 0.2, {6, 1, 1, 0.2, 0.2, bl::ipb_found}},
        {"south edge, north-west", 14.8, 0.3, {6, 1, 4, 0.3, 0.2, bl::ipb_found}},
        {"on the south edge", 15.4, 0.0, {6, 1, 1, 0.4, 0.0, bl::ipb_found}},
        {"north edge, south-east", 15.2, 6.8, {6, 8, 2, 0.2, 0.2, bl::ipb_found}},
        {"north edge, south-west", 14.7, 6.9, {6, 8, 3, 0.3, 0.1, bl::ipb_found}},
        {"east edge, north-west", 20.9, 3.2, {12, 4, 4, 0.2, 0.1, bl::ipb_found}},
        {"east edge, south-west", 20.8, 2.9, {12, 4, 3, 0.2, 0.1, bl::ipb_found}},
        {"west edge, north-east", 10.1, 3.2, {1, 4, 1, 0.1, 0.2, bl::ipb_found}},
        {"west edge, south-east", 10.3, 2.6, {1, 4, 2, 0.4, 0.3, bl::ipb_found}},
        {"south-west corner", 10.2, 0.3, {1, 1, 1, 0.2, 0.3, bl::ipb_found}},
        {"south-east corner", 20.6, 0.4, {12, 1, 4, 0.4, 0.4, bl::ipb_found}},
        {"north-west corner", 10.4, 6.9, {1, 8, 2, 0.1, 0.4, bl::ipb_found}},
        {"north-east corner", 20.7, 6.6, {12, 8, 3, 0.3, 0.4, bl::ipb_found}},
        {"on the north-east corner point", 21.0, 7.0, {12, 8, 3, 0.0, 0.0, bl::ipb_found}},
        {"south of the first row", 15.2, -0.3, beyond(6, 1)},
        {"north of the last row", 15.2, 7.3, beyond(6, 8)},
        {"east of the last column", 21.3, 3.2, beyond(12, 4)},
        {"west of the first column", 9.7, 3.2, beyond(1, 4)},
        {"beyond the south-west corner", 9.6, -0.4, beyond(1, 1)},
        {"beyond the north-east corner", 21.2, 7.2, beyond(12, 8)},
        // On the meridian of column 6, between the cells of quadrants 1 and 4, which both hold it:
        // the first of them.
        {"south edge, between two cells", 15.0, 0.3, {6, 1, 1, 0.0, 0.3, bl::ipb_found}},
    };
    std::vector<std::pair<double, double>> lonlat;
    for (const EdgePoint& p : table) lonlat.emplace_back(p.lon, p.lat);
    const Built r = build(-1, regional(), points(lonlat));
    ASSERT_FALSE(r.o.stopped);
    for (std::size_t k = 0; k < table.size(); ++k) {
        const int ji = static_cast<int>(k) + 1;
        expect_entry(entry(r.b, ji), table[k].expected, table[k].name);
        // Distances only for the points in a cell.
        if (table[k].expected.code == bl::ipb_found) {
            const Entry& e = table[k].expected;
            EXPECT_NEAR(r.b.dist_np(ji, 1), haversine(table[k].lon, table[k].lat, 9.0 + e.i, e.j - 1.0), 1e-3)
                << table[k].name;
        } else {
            EXPECT_EQ(r.b.dist_np(ji, 1), -9999.0f) << table[k].name;
        }
    }

    // The blocks of the points beyond the first row and the columns, in the order of the target
    // points; nothing for those beyond the last row, nor for the points in a cell.
    const Lines expected = concat(concat(concat(bound_block("15.2 -0.3", 12, 8, 6, 1, 5, 7, 0, 2, 16, 1),
                                                bound_block("21.3 3.2", 12, 8, 12, 4, 11, 13, 3, 5, 18, 1)),
                                         bound_block("9.7 3.2", 12, 8, 1, 4, 0, 2, 3, 5, 19, 1)),
                                  bound_block("9.6 -0.4", 12, 8, 1, 1, 0, 2, 0, 2, 20, 1));
    EXPECT_EQ(lines_from(r.o.lines, expected.front(), expected.size()), expected);
    int blocks = 0;
    for (const std::string& l : r.o.lines) blocks += l.find("bound problem") != std::string::npos ? 1 : 0;
    EXPECT_EQ(blocks, 4);
}

namespace {

/// A grid given by its coordinates at the (fractional) grid position (u, v).
struct Mapped {
    const char* name;
    std::function<double(double, double)> lon, lat;
    Coords at(int ni, int nj, double u0, double v0) const {
        return grid(
            ni, nj, [&](int i, int j) { return lon(u0 + i, v0 + j); },
            [&](int i, int j) { return lat(u0 + i, v0 + j); });
    }
};

} // namespace

TEST(MappingBuilder, PointsNextToTheEdgesGetWhatTheSameCellsGiveInsideALargerGrid) {
    // Inside a larger grid the points near the edges of a smaller one have every neighbour and
    // take the quadrant of the bearings; on these cells, parallelograms in longitude and latitude,
    // that is the cell that holds them. The smaller grid must give them the same cell, bit for
    // bit, as it gives every other point inside it; the points beyond its edges keep their
    // nearest point with code 1.
    const std::vector<Mapped> grids = {
        {"regular", [](double u, double) { return 7.0 + u; }, [](double, double v) { return -3.0 + v; }},
        {"sheared", [](double u, double v) { return 7.0 + u + 0.3 * v; },
         [](double u, double v) { return -3.0 + 0.9 * v + 0.2 * u; }},
    };
    constexpr int m = 3;             // columns and rows of the larger grid on each side
    constexpr int nxs = 12, nys = 8; // the smaller grid
    constexpr int nt = 41;           // target points along each side of a lattice over it
    for (const Mapped& g : grids) {
        SCOPED_TRACE(g.name);
        const Coords small = g.at(nxs, nys, m, m);
        const Coords big = g.at(nxs + 2 * m, nys + 2 * m, 0.0, 0.0);
        // The lattice reaches 0.55 of a cell beyond the smaller grid and lies on no grid line.
        const auto u = [](int k) { return 0.45 + (nxs - 1 + 1.1) * (k - 1) / (nt - 1); };
        const auto v = [](int l) { return 0.45 + (nys - 1 + 1.1) * (l - 1) / (nt - 1); };
        const Coords t = grid(
            nt, nt, [&](int k, int l) { return g.lon(m + u(k), m + v(l)); },
            [&](int k, int l) { return g.lat(m + u(k), m + v(l)); });
        const Built rs = build(-1, small, t);
        const Built rb = build(-1, big, t);
        ASSERT_FALSE(rs.o.stopped);
        ASSERT_FALSE(rb.o.stopped);
        int n_edge = 0, n_beyond = 0;
        for (int l = 1; l <= nt; ++l)
            for (int k = 1; k <= nt; ++k) {
                std::ostringstream where;
                where << "(" << k << ", " << l << ")";
                const std::string at = where.str();
                const Entry s = entry(rs.b, k, l), b = entry(rb.b, k, l);
                const bool beyond = u(k) < 1.0 || u(k) > nxs || v(l) < 1.0 || v(l) > nys;
                if (beyond) {
                    EXPECT_EQ(s.q, 1) << at;
                    if (s.i == mod_manip::no_nearest_point) {
                        // Not searched (beyond the source's latitudes), or given up by the search.
                        EXPECT_EQ(s.alpha, bl::bl_missing) << at;
                        continue;
                    }
                    EXPECT_EQ(s.code, bl::ipb_unprocessed) << at;
                    EXPECT_EQ(s.alpha, 0.0) << at;
                    EXPECT_EQ(s.beta, 0.0) << at;
                    ++n_beyond;
                    continue;
                }
                if (g.name == std::string("regular")) {
                    EXPECT_EQ(s.code, bl::ipb_found) << at;
                }
                // The cell the larger grid found, on the smaller one.
                const int bi = b.i - m, bj = b.j - m;
                bool cell_inside = b.code == bl::ipb_found;
                for (const bl::Point& c : bl::cell_corners(b.q, bi, bj, bi - 1, bi + 1))
                    cell_inside = cell_inside && c.i >= 1 && c.i <= nxs && c.j >= 1 && c.j <= nys;
                if (!cell_inside) continue;
                EXPECT_EQ(s.i, bi) << at;
                EXPECT_EQ(s.j, bj) << at;
                EXPECT_EQ(s.q, b.q) << at;
                EXPECT_EQ(s.alpha, b.alpha) << at;
                EXPECT_EQ(s.beta, b.beta) << at;
                EXPECT_EQ(s.code, b.code) << at;
                EXPECT_EQ(rs.b.dist_np(k, l), rb.b.dist_np(k, l)) << at;
                n_edge += bi == 1 || bi == nxs || bj == 1 || bj == nys ? 1 : 0;
            }
        EXPECT_GT(n_edge, 4 * 20);
        EXPECT_GT(n_beyond, 4 * 20);
    }
}

namespace {

/// A global source of 2.5 degrees whose first and last rows lie exactly at the poles: lon 0 ...
/// 357.5 (i = 1 ... 144), lat -90 ... 90 (j = 1 ... 73).
Coords pole_rows_source() { return regular(144, 0.0, 2.5, 73, -90.0, 2.5); }

} // namespace

TEST(MappingBuilder, PointsNextToAnExactPoleRowGetTheCellOfTheirLongitude) {
    // Every point of a pole row is the nearest one: the cell is the one between the row next to
    // it and the two columns around the point's longitude, stored from its corner on the pole
    // row in the west column. From there alpha runs south and beta east at the north pole (quadrant
    // 2), alpha east and beta north at the south pole (quadrant 1).
    const std::vector<EdgePoint> table = {
        {"north, 90.5 E", 90.5, 89.5, {37, 73, 2, 0.2, 0.2, bl::ipb_found}},
        {"north, across the 0 meridian", 358.9, 89.0, {144, 73, 2, 0.4, 0.56, bl::ipb_found}},
        {"north, the same point at -1.1", -1.1, 89.0, {144, 73, 2, 0.4, 0.56, bl::ipb_found}},
        {"north, on a meridian of the grid", 0.0, 89.9, {1, 73, 2, 0.04, 0.0, bl::ipb_found}},
        {"north, 200.3 E", 200.3, 88.9, {81, 73, 2, 0.44, 0.12, bl::ipb_found}},
        // On the meridian of column 19: the first of the two cells around it, in the order of
        // the columns.
        {"at the north pole", 45.0, 90.0, {18, 73, 2, 0.0, 1.0, bl::ipb_found}},
        {"south, 10.7 E", 10.7, -89.2, {5, 1, 1, 0.28, 0.32, bl::ipb_found}},
        {"south, across the 0 meridian", 359.0, -89.9, {144, 1, 1, 0.6, 0.04, bl::ipb_found}},
        // On the meridian of column 19: the first of the two cells around it, again.
        {"south, on a meridian of the grid", 45.0, -89.5, {18, 1, 1, 1.0, 0.2, bl::ipb_found}},
        // Nearer to the row next to the pole row: its cell, as inside the grid.
        {"next to the pole row", 90.5, 88.6, {37, 72, 1, 0.2, 0.44, bl::ipb_found}},
        {"next to the south pole row", 200.3, -88.6, {81, 2, 2, 0.44, 0.12, bl::ipb_found}},
        // Due north of its nearest point: quadrant 4 (the bearing to the pole corner is 0 as well).
        {"next to the pole row, due north", 90.0, 88.6, {37, 72, 4, 0.44, 0.0, bl::ipb_found}},
    };
    std::vector<std::pair<double, double>> lonlat;
    for (const EdgePoint& p : table) lonlat.emplace_back(p.lon, p.lat);
    // A longitude stored at a pole says nothing: the same cells whatever the pole points store,
    // found from the pole row or from the row next to it, on a regular grid and a curvilinear one.
    Coords at_0 = pole_rows_source();
    for (int i = 1; i <= 144; ++i) {
        at_0.x(i, 1) = 0.0;
        at_0.x(i, 73) = 0.0;
    }
    Coords curvilinear = at_0;
    curvilinear.x(100, 40) += 0.001;
    const std::vector<std::pair<const char*, Coords>> grids = {{"columns' longitudes at the poles", pole_rows_source()},
                                                               {"longitude 0 at the poles", at_0},
                                                               {"curvilinear, longitude 0 at the poles", curvilinear}};
    for (const auto& [name, src] : grids) {
        SCOPED_TRACE(name);
        const Built r = build(0, src, points(lonlat));
        ASSERT_FALSE(r.o.stopped);
        for (std::size_t k = 0; k < table.size(); ++k) {
            const int ji = static_cast<int>(k) + 1;
            expect_entry(entry(r.b, ji), table[k].expected, table[k].name);
            const double lat_p = -90.0 + 2.5 * (table[k].expected.j - 1);
            EXPECT_NEAR(r.b.dist_np(ji, 1),
                        haversine(table[k].lon, table[k].lat, 2.5 * (table[k].expected.i - 1), lat_p), 1e-3)
                << table[k].name;
        }
        for (const std::string& l : r.o.lines) EXPECT_EQ(l.find("bound problem"), std::string::npos) << l;
    }

    // The same grid stored with its first column repeated at 360 (ewper = 1): the cell east of
    // 357.5 ends on column 145; the one east of 360 is the one east of 0.
    const Built r1 = build(1, regular(145, 0.0, 2.5, 73, -90.0, 2.5), points({{358.9, 89.0}, {0.7, -89.0}}));
    ASSERT_FALSE(r1.o.stopped);
    expect_entry(entry(r1.b, 1), {144, 73, 2, 0.4, 0.56, bl::ipb_found}, "repeated column, north");
    expect_entry(entry(r1.b, 2), {1, 1, 1, 0.28, 0.4, bl::ipb_found}, "repeated column, south");
}

TEST(MappingBuilder, PointsBeyondTheColumnsOfARegionalSourceWithAPoleRowHaveNoCell) {
    // lon 100 ... 200 (i = 1 ... 41), lat 60 ... 90 (j = 1 ... 13).
    const Coords s = regular(41, 100.0, 2.5, 13, 60.0, 2.5);
    const Built r = build(-1, s, points({{150.3, 89.4}, {201.0, 89.5}, {99.0, 89.5}, {199.0, 89.5}}));
    ASSERT_FALSE(r.o.stopped);
    expect_entry(entry(r.b, 1), {21, 13, 2, 0.24, 0.12, bl::ipb_found}, "inside");
    expect_entry(entry(r.b, 4), {40, 13, 2, 0.2, 0.6, bl::ipb_found}, "in the last column's cell");
    // Beyond the last row's columns: the point the search found, as for any point beyond the
    // last row, and no block.
    for (int ji = 2; ji <= 3; ++ji) {
        const Entry e = entry(r.b, ji);
        EXPECT_GE(e.i, 1) << ji;
        EXPECT_LE(e.i, 41) << ji;
        expect_entry(e, beyond(e.i, 13), "beyond");
    }
    for (const std::string& l : r.o.lines) EXPECT_EQ(l.find("bound problem"), std::string::npos) << l;
}

TEST(MappingBuilder, MaskedAndUnsearchedPointsHaveNoNearestPoint) {
    const Coords s = regional();
    // Rows of a regular target: the one at 30 N lies outside the source and is not searched.
    const Coords t = regular(3, 14.3, 2.0, 2, 3.4, 26.6);
    Array2i8 mask(3, 2);
    mask.fill(1);
    mask(2, 1) = 0;
    const Built r = build(-1, s, t, View<const std::int8_t, 2>(mask));
    ASSERT_FALSE(r.o.stopped);
    expect_entry(entry(r.b, 1), {5, 4, 1, 0.3, 0.4, bl::ipb_found}, "inside");
    expect_entry(entry(r.b, 2), {-1, -1, 1, -9999.0, -9999.0, bl::ipb_masked}, "masked");
    for (int ji = 1; ji <= 3; ++ji)
        expect_entry(entry(r.b, ji, 2), {-1, -1, 1, -9999.0, -9999.0, bl::ipb_unprocessed}, "north of the source");
    EXPECT_EQ(r.b.dist_np(2, 1), -9999.0f);

    // On a curvilinear source the search marks every point without a result: code -1.
    const Coords c = grid(
        12, 8, [](int i, int j) { return 10.0 + i + 0.1 * j; }, [](int i, int j) { return j + 0.05 * i; });
    const Coords tc = points({{16.3, 3.5}, {17.3, 4.4}, {18.3, 5.2}});
    Array2i8 mc(3, 1);
    mc.fill(1);
    mc(2, 1) = 0;
    const Built rc = build(-1, c, tc, View<const std::int8_t, 2>(mc));
    ASSERT_FALSE(rc.o.stopped);
    EXPECT_EQ(entry(rc.b, 1).code, bl::ipb_found);
    expect_entry(entry(rc.b, 2), {-1, -1, 1, -9999.0, -9999.0, bl::ipb_mask_negative}, "masked, curvilinear");
}

namespace {

/// A source whose cells do not lie where the bearings to its neighbours put them, and a target
/// point beside its centre point (16, 0): the local coordinates fall outside the cell.
struct OffCell {
    const char* name;
    std::function<double(int, int)> lon, lat;
    double dx, dy;  // target point from the centre point, degrees
    Entry expected; // quadrant, the coordinates stored and the code
};

[[maybe_unused]] void PrintTo(const OffCell& c, std::ostream* os) { *os << c.name; }

class MappingOffCell : public ::testing::TestWithParam<OffCell> {};

} // namespace

TEST_P(MappingOffCell, StoresTheCentreOnTheAxisOutOfTheCell) {
    const OffCell& c = GetParam();
    const Coords s = grid(9, 9, c.lon, c.lat);
    const Built r = build(-1, s, points({{16.0 + c.dx, c.dy}}));
    ASSERT_FALSE(r.o.stopped);
    expect_entry(entry(r.b, 1), c.expected, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, MappingOffCell,
    ::testing::Values(
        // longitudes decreasing with i: the bearings' east neighbour lies to the west; the grid is
        // regular, and a regular source keeps the cell of the bearings though another one holds
        // the point
        OffCell{"AlphaNegative", [](int i, int) { return 16.0 - (i - 5); }, [](int, int j) { return j - 5.0; }, 0.3,
                0.2, Entry{5, 5, 1, 0.5, 0.2, bl::ipb_alpha_below}},
        OffCell{"BetaNegative", [](int i, int) { return 16.0 - (i - 5); }, [](int, int j) { return j - 5.0; }, -0.3,
                0.2, Entry{5, 5, 4, 0.2, 0.5, bl::ipb_beta_below}},
        // rows sheared: the cell beside the bearings' sector
        OffCell{"AlphaAboveOne", [](int i, int j) { return 16.0 + (i - 5) - 2.0 * (j - 5); },
                [](int, int j) { return j - 5.0; }, 0.45, 0.45, Entry{5, 5, 1, 0.5, 0.45, bl::ipb_alpha_above}},
        OffCell{"BetaAboveOne", [](int i, int j) { return 16.0 + (i - 5) + 2.0 * (j - 5); },
                [](int, int j) { return j - 5.0; }, -0.45, 0.45, Entry{5, 5, 4, 0.45, 0.5, bl::ipb_beta_above}}),
    [](const ::testing::TestParamInfo<OffCell>& p) { return std::string(p.param.name); });

TEST(MappingBuilder, PeriodicSourceTakesTheWestNeighbourOfColumn1AcrossTheSeam) {
    // Columns 13 and 14 repeat columns 1 and 2 (ewper = 2): longitudes 0, 30, ... 330, 0, 30.
    const Coords s = grid(
        14, 5, [](int i, int) { return 30.0 * ((i - 1) % 12); }, [](int, int j) { return -20.0 + 10.0 * j; });
    const Coords t = points({{-5.0, 12.5}});
    const Built periodic = build(2, s, t);
    ASSERT_FALSE(periodic.o.stopped);
    // North-west of (1, 3): corners (1, 3), (1, 4), (12, 4), (12, 3); beta runs west.
    expect_entry(entry(periodic.b, 1), {1, 3, 4, 0.25, 1.0 / 6.0, bl::ipb_found}, "periodic");

    const Built closed = build(-1, s, t);
    expect_entry(entry(closed.b, 1), {1, 3, 1, 0.0, 0.0, bl::ipb_unprocessed}, "not periodic");
    EXPECT_EQ(lines_from(closed.o.lines, " WARNING: mod_bilin_2d => bound problem => -5.0 12.5 14 5 1 3", 5),
              bound_block("-5.0 12.5", 14, 5, 1, 3, 0, 2, 2, 4, 1, 1));
}

TEST(MappingBuilder, PeriodicCurvilinearSourceWithoutOverlapHasTheCellsAcrossItsSeam) {
    // A global source of 2.5 degrees, curvilinear (one point moved by 0.001 degree), without
    // overlapping columns (ewper = 0) and without pole rows: its seam lies between 358.75 and 1.25.
    // Every target point of a 1-degree grid within its latitudes lies in a cell, those east of the
    // seam in the cells of its first columns, found from the nearest point across the seam.
    Coords s = regular(144, 1.25, 2.5, 72, -88.75, 2.5);
    s.x(50, 30) += 0.001;
    const Coords t = regular(360, 0.5, 1.0, 60, -88.5, 3.0);
    const Built r = build(0, s, t);
    ASSERT_FALSE(r.o.stopped);
    int not_found = 0, east_of_seam = 0;
    for (int jj = 1; jj <= t.x.extent(1); ++jj)
        for (int ji = 1; ji <= t.x.extent(0); ++ji) {
            const Entry e = entry(r.b, ji, jj);
            if (e.code != bl::ipb_found && ++not_found <= 5)
                ADD_FAILURE() << "code " << e.code << " at " << t.x(ji, jj) << " " << t.y(ji, jj);
            east_of_seam += ji == 1 && e.i == 1 ? 1 : 0;
        }
    EXPECT_EQ(not_found, 0);
    EXPECT_EQ(east_of_seam, t.x.extent(1));
}

TEST(MappingBuilder, WritesItsMappingWithTheDistancesAndTheSourceGrid) {
    ScratchDir dir;
    const Coords s = regional();
    const Coords t = points({{15.3, 3.6}, {15.2, 7.3}, {378.0, 2.6}});
    mod_manip::DistanceCache cache;
    io_ezcdf::mapping_state file_state;
    const Outcome o =
        run_captured([&] { bl::mapping_bl(-1, s.x, s.y, t.x, t.y, "zirmo_mapping_x-y.nc", {}, cache, file_state); });
    ASSERT_FALSE(o.stopped);

    bl::MappingBuild b = build(-1, s, t).b;
    // 378 is 18 east: the longitudes are taken modulo 360 before the bearings and the cell.
    expect_entry(entry(b, 3), {9, 4, 2, 0.4, 0.0, bl::ipb_found}, "378");
    EXPECT_NEAR(b.dist_np(1, 1), haversine(15.3, 3.6, 15.0, 4.0), 1e-3);
    EXPECT_NEAR(b.dist_np(3, 1), haversine(18.0, 2.6, 18.0, 3.0), 1e-3);

    Array3i metrics(3, 1, 3);
    Array3d alphabeta(3, 1, 2);
    Array2i16 iproblem(3, 1);
    io_ezcdf::rd_mapping_ab("zirmo_mapping_x-y.nc", metrics, alphabeta, iproblem);
    EXPECT_EQ(metrics, b.mapping.imetrics);
    EXPECT_EQ(alphabeta, b.mapping.rab);
    EXPECT_EQ(iproblem, b.mapping.ipb);

    int ncid = 0, varid = 0;
    ASSERT_EQ(nc_open("zirmo_mapping_x-y.nc", NC_NOWRITE, &ncid), NC_NOERR);
    std::vector<float> dist(3);
    std::vector<double> lon(3);
    ASSERT_EQ(nc_inq_varid(ncid, "dist_np", &varid), NC_NOERR);
    ASSERT_EQ(nc_get_var_float(ncid, varid, dist.data()), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(ncid, "lon", &varid), NC_NOERR);
    ASSERT_EQ(nc_get_var_double(ncid, varid, lon.data()), NC_NOERR);
    int sizes[2] = {0, 0};
    ASSERT_EQ(nc_get_att_int(ncid, NC_GLOBAL, "source_sizes", sizes), NC_NOERR);
    int fill = 0;
    ASSERT_EQ(nc_inq_varid(ncid, "metrics", &varid), NC_NOERR);
    ASSERT_EQ(nc_get_att_int(ncid, varid, "_FillValue", &fill), NC_NOERR);
    nc_close(ncid);
    EXPECT_EQ(dist, (std::vector<float>{b.dist_np(1, 1), -9999.0f, b.dist_np(3, 1)}));
    EXPECT_EQ(lon, (std::vector<double>{15.3, 15.2, 378.0}));
    EXPECT_EQ(sizes[0], 12);
    EXPECT_EQ(sizes[1], 8);
    EXPECT_EQ(fill, -9999);
}

TEST(MappingMisfits, FindIndicesBeyondTheSourceAndQuadrantsOutsideOneToFour) {
    bl::Mapping m;
    m.imetrics.create(3, 2, 3);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) {
            m.imetrics(i, j, 1) = i + 4;
            m.imetrics(i, j, 2) = j;
            m.imetrics(i, j, 3) = 1 + (i + j) % 4;
        }
    m.imetrics(1, 1, 1) = -1; // no nearest point
    m.imetrics(1, 1, 2) = -1;
    EXPECT_TRUE(bl::mapping_misfits(m, 7, 2).empty());
    EXPECT_EQ(bl::mapping_misfits(m, 6, 2),
              (Lines{"its nearest source point lies outside the source grid of 6 x 2 points at 2 target points, first "
                     "(7, 1) at target point (3, 1)"}));
    m.imetrics(2, 2, 2) = 0;
    m.imetrics(3, 1, 3) = 5;
    m.imetrics(1, 2, 3) = 0;
    EXPECT_EQ(bl::mapping_misfits(m, 7, 2),
              (Lines{"its nearest source point lies outside the source grid of 7 x 2 points at 1 target points, first "
                     "(6, 0) at target point (2, 2)",
                     "its quadrant is not 1, 2, 3 or 4 at 2 target points, first 5 at target point (3, 1)"}));
}

namespace {

/// The quadrant that the bearings from the nearest point (ip, jp) of the grid X, Y of periodicity
/// `ewper` to its four neighbours and to the target point (lon, lat) give, as the builder takes it
/// first.
int bearing_quadrant(View<const double, 2> X, View<const double, 2> Y, int ewper, int ip, int jp, double lon,
                     double lat) {
    const int ni = X.extent(0);
    const auto h = [&](int i, int j) { return bl::heading(X(ip, jp), X(i, j), Y(ip, jp), Y(i, j)); };
    return bl::quadrant(h(ip, jp + 1), h(bl::east_column(ip, ni, ewper), jp), h(ip, jp - 1),
                        h(bl::west_column(ip, ni, ewper), jp), bl::heading(X(ip, jp), lon, Y(ip, jp), lat));
}

/// P's cells other than that of quadrant `taken` that hold the target point (lon, lat), on a source
/// of periodicity `ewper` without pole rows.
std::vector<int> other_cells_holding(View<const double, 2> X, View<const double, 2> Y, int ewper, int ip, int jp,
                                     int taken, double lon, double lat) {
    const int ni = X.extent(0);
    std::vector<int> q;
    for (int k = 1; k <= 4; ++k) {
        if (k == taken) continue;
        const auto c = bl::cell_corners(k, ip, jp, bl::west_column(ip, ni, ewper), bl::east_column(ip, ni, ewper));
        if (bl::cell_holds(bl::cell_local_coord(X, Y, bl::PoleRows{}, c, lon, lat))) q.push_back(k);
    }
    return q;
}

} // namespace

TEST(MappingBuilder, ACellTheBearingsMissIsTheOneOtherCellOfTheNearestPointThatHoldsThePoint) {
    // A sheared grid at 62 ... 82 N whose cells are parallelograms in longitude and latitude. The
    // rhumb lines from a point to its neighbours bend away from the cells' straight edges there, so
    // next to an edge the bearings put some target points in the cell beside their own, where
    // their local coordinates fall outside [0, 1]. The one other cell of the nearest point that
    // holds such a point is its own: every point of a lattice over the inner cells must get code 0,
    // and the field linear in longitude and latitude, so linear in the local coordinates of a
    // parallelogram, its exact value.
    constexpr int n = 11;
    const auto lon_at = [](double u, double v) { return 30.0 + 6.0 * (u - 6) + 4.0 * (v - 6); };
    const auto lat_at = [](double u, double v) { return 72.0 + 2.0 * (v - 6) + 0.3 * (u - 6); };
    const Coords s = grid(
        n, n, [&](int i, int j) { return lon_at(i, j); }, [&](int i, int j) { return lat_at(i, j); });
    // Target points on a lattice of about 0.05 of a cell over the cells between rows and columns
    // 3 ... 9, off the grid lines.
    std::vector<std::pair<double, double>> lonlat;
    for (int b = 0; b < 120; ++b)
        for (int a = 0; a < 120; ++a)
            lonlat.emplace_back(lon_at(3.0123 + 0.0491 * a, 3.0171 + 0.0493 * b),
                                lat_at(3.0123 + 0.0491 * a, 3.0171 + 0.0493 * b));
    const Coords t = points(lonlat);
    const Built r = build(-1, s, t);
    ASSERT_FALSE(r.o.stopped);
    Array2f z(n, n);
    const auto field = [](double lon, double lat) { return 0.2 * lon - 0.5 * lat; };
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) z(i, j) = static_cast<float>(field(s.x(i, j), s.y(i, j)));
    int not_found = 0, missed_by_bearings = 0;
    double worst = 0.0;
    for (int k = 1; k <= t.x.extent(0); ++k) {
        const Entry e = entry(r.b, k);
        if (e.code != bl::ipb_found) {
            if (++not_found <= 5) ADD_FAILURE() << "code " << e.code << " at " << t.x(k, 1) << " " << t.y(k, 1);
            continue;
        }
        missed_by_bearings += bearing_quadrant(s.x, s.y, -1, e.i, e.j, t.x(k, 1), t.y(k, 1)) != e.q ? 1 : 0;
        const float v = bl::interp_bl(-1, e.i, e.j, e.q, e.alpha, e.beta, z);
        worst = std::max(worst, std::abs(double(v) - field(t.x(k, 1), t.y(k, 1))));
    }
    EXPECT_EQ(not_found, 0);
    EXPECT_LT(worst, 1.0E-5);
    EXPECT_GT(missed_by_bearings, 50);
}

namespace {

/// The mapping of the generator's ORCA-like target of 362 x 292 points onto its ORCA-like source
/// of 182 x 149 points of the other pivot (ewper = 2), with the grids.
struct OrcaOntoOrca {
    test::Grid2d src, trg;
    bl::MappingBuild b;
};

OrcaOntoOrca orca_onto_orca(gengrid::Pivot src_pivot, std::vector<bl::Point> targets = {}) {
    const gengrid::Pivot other =
        src_pivot == gengrid::Pivot::t_point ? gengrid::Pivot::f_point : gengrid::Pivot::t_point;
    OrcaOntoOrca r{test::orca_grid(182, 149, src_pivot), test::orca_grid(362, 292, other), {}};
    Coords t{Array2d(362, 292), Array2d(362, 292)};
    copy_view(View<const double, 2>(r.trg.x), t.x.view());
    copy_view(View<const double, 2>(r.trg.y), t.y.view());
    if (!targets.empty()) {
        // Only these points: north of 60 N, where the search takes the bands of the latitude bins,
        // their nearest points do not depend on the points searched before them.
        t = Coords{Array2d(static_cast<int>(targets.size()), 1), Array2d(static_cast<int>(targets.size()), 1)};
        for (std::size_t k = 0; k < targets.size(); ++k) {
            t.x(static_cast<int>(k) + 1, 1) = r.trg.x(targets[k].i, targets[k].j);
            t.y(static_cast<int>(k) + 1, 1) = r.trg.y(targets[k].i, targets[k].j);
        }
    }
    Coords s{r.src.x, r.src.y};
    const Built built = build(2, s, t);
    EXPECT_FALSE(built.o.stopped);
    r.b = built.b;
    return r;
}

} // namespace

TEST(MappingBuilder, ACellTheBearingsMissNextToTheFoldKeepsItsCodeWhenAnotherCellCannotBeTrusted) {
    // Next to the fold and the pole, where the grid folds onto itself, two cells can hold a point
    // by their local coordinates, and a cell with a corner on the fold row can hold one it does not
    // border: there the cell of the bearings is kept, with its code and 0.5 on the axis out of it.
    struct Case {
        const char* name;
        gengrid::Pivot src_pivot;
        bl::Point target;         // a point of the 362 x 292 target
        std::vector<int> holding; // the other cells of its nearest point that hold it
        bool fold_row;            // the one that holds it has a corner on the source's fold row
    };
    for (const Case& c : {Case{"two cells hold it", gengrid::Pivot::t_point, {106, 291}, {2, 3}, false},
                          Case{"one cell, on the fold row", gengrid::Pivot::f_point, {100, 290}, {4}, true}}) {
        SCOPED_TRACE(c.name);
        const OrcaOntoOrca r = orca_onto_orca(c.src_pivot, {c.target});
        const Entry e = entry(r.b, 1);
        const double lon = r.trg.x(c.target.i, c.target.j), lat = r.trg.y(c.target.i, c.target.j);
        ASSERT_GE(e.i, 1);
        EXPECT_EQ(e.j, 148); // the row below the fold row
        EXPECT_EQ(e.q, bearing_quadrant(r.src.x, r.src.y, 2, e.i, e.j, lon, lat));
        EXPECT_TRUE(e.code >= bl::ipb_alpha_below && e.code <= bl::ipb_beta_above) << e.code;
        EXPECT_EQ(e.code <= bl::ipb_alpha_above ? e.alpha : e.beta, 0.5);
        EXPECT_EQ(other_cells_holding(r.src.x, r.src.y, 2, e.i, e.j, e.q, lon, lat), c.holding);
        bool on_fold_row = false;
        for (const bl::Point& k : bl::cell_corners(c.holding.front(), e.i, e.j, e.i - 1, e.i + 1))
            on_fold_row = on_fold_row || k.j == 149;
        EXPECT_EQ(on_fold_row, c.fold_row);
    }
}

TEST(MappingBuilder, OrcaOntoTheOtherPivotKeepsNoCodeWhereExactlyOneOtherCellHoldsThePoint) {
    // The generator's F-pivot source onto its T-pivot target: north of 50 N the cells are skewed,
    // and the bearings miss the cell of about a thousand target points, nearly all of which lie in
    // exactly one other cell of their nearest point. Each of those takes that cell (code 0, its
    // bilinear value of the analytic field); a point keeps codes 4 ... 7 only where no other cell,
    // or more than one, holds it, or the one that does touches the fold row.
    const OrcaOntoOrca r = orca_onto_orca(gengrid::Pivot::f_point);
    Array2f z(182, 149);
    for (int j = 1; j <= 149; ++j)
        for (int i = 1; i <= 182; ++i)
            z(i, j) = static_cast<float>(gengrid::analytic_field(r.src.x(i, j), r.src.y(i, j), 1));
    int taken = 0, kept = 0;
    double error_taken = 0.0;
    for (int jj = 1; jj <= 292; ++jj)
        for (int ji = 1; ji <= 362; ++ji) {
            const Entry e = entry(r.b, ji, jj);
            if (e.i < 1 || e.j <= 1 || e.j >= 149) continue;
            const double lon = r.trg.x(ji, jj), lat = r.trg.y(ji, jj);
            if (e.code >= bl::ipb_alpha_below && e.code <= bl::ipb_beta_above) {
                ++kept;
                const std::vector<int> q = other_cells_holding(r.src.x, r.src.y, 2, e.i, e.j, e.q, lon, lat);
                if (q.size() == 1) {
                    bool on_fold_row = false;
                    for (const bl::Point& k :
                         bl::cell_corners(q[0], e.i, e.j, bl::west_column(e.i, 182, 2), bl::east_column(e.i, 182, 2)))
                        on_fold_row = on_fold_row || k.j == 149;
                    EXPECT_TRUE(on_fold_row) << "(" << ji << ", " << jj << ")";
                }
                continue;
            }
            if (e.code != bl::ipb_found || e.q == bearing_quadrant(r.src.x, r.src.y, 2, e.i, e.j, lon, lat)) continue;
            ++taken;
            const float v = bl::interp_bl(2, e.i, e.j, e.q, e.alpha, e.beta, z);
            error_taken += std::abs(double(v) - gengrid::analytic_field(lon, lat, 1));
        }
    EXPECT_GT(taken, 900);
    EXPECT_LT(kept, 150);
    EXPECT_LT(error_taken / std::max(taken, 1), 0.001);
}
