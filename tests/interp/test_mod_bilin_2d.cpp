// mod_bilin_2d: the interpolation of fields: the first-call dialogue and the mapping file, values
// inside cells, coincident points, the pole rows of a regular source, points without a mapping,
// the top row of an ORCA target, and found files that do not fit.
#include "interp/mod_bilin_2d.hpp"

#include "common/test_grids.hpp"
#include "interp/test_mod_bilin_2d_helpers.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace zirmo;
using namespace zirmo::test;
namespace bl = zirmo::mod_bilin_2d;

namespace {

const std::string stars = " " + std::string(56, '*');

/// The arguments of one run of the scheme: the run's flag and the caller's state.
struct Scheme {
    bl::BilinState state;
    bool first = true;
    bool lregin = false;
    mod_manip::north_fold i_orca_out = mod_manip::north_fold::none;
    int ewper = -1;
    std::string cnpat = "src-trg  ";
    bool cover_changed = false; // the source set-up found the source's longitude cover changed

    /// One call on field z1, returning the target field and filling `o` with what it printed.
    Array2f call(const Coords& s, const Array2f& z1, const Coords& t, Outcome& o,
                 std::optional<View<const std::int8_t, 2>> mask = std::nullopt) {
        const int nx = t.x.extent(0);
        const int ny = z_rows > 0 ? z_rows : t.x.extent(1);
        Array2f z2(nx, ny);
        o = run_captured([&] {
            bl::bilin_2d(state, first, lregin, i_orca_out, ewper, s.x, s.y, z1, t.x, t.y, z2, cnpat, mask,
                         cover_changed);
        });
        return z2;
    }
    Array2f call(const Coords& s, const Array2f& z1, const Coords& t) {
        Outcome o;
        Array2f z2 = call(s, z1, t, o);
        EXPECT_FALSE(o.stopped);
        return z2;
    }
    int z_rows = 0; // rows of the target field when the target is given as two vectors
};

/// A field on a grid.
Array2f field(int ni, int nj, const std::function<double(int, int)>& f) {
    Array2f z(ni, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) z(i, j) = static_cast<float>(f(i, j));
    return z;
}

/// A curvilinear source whose cells are parallelograms: lon = 10 + i + 0.25 j, lat = -5 + 0.1 i + 0.8 j.
double affine_lon(double i, double j) { return 10.0 + i + 0.25 * j; }
double affine_lat(double i, double j) { return -5.0 + 0.1 * i + 0.8 * j; }
Coords affine_source() {
    return grid(
        12, 10, [](int i, int j) { return affine_lon(i, j); }, [](int i, int j) { return affine_lat(i, j); });
}
/// Target points at the grid positions (2.3 + 2.1 k, 2.6 + 1.9 l) of the affine source.
Coords affine_target() {
    return grid(
        4, 3, [](int k, int l) { return affine_lon(0.2 + 2.1 * k, 0.7 + 1.9 * l); },
        [](int k, int l) { return affine_lat(0.2 + 2.1 * k, 0.7 + 1.9 * l); });
}
/// A field linear in the grid indices, and its value at the target's grid positions.
Array2f linear_field() {
    return field(12, 10, [](int i, int j) { return 3.0 * i - 2.0 * j + 7.0; });
}
double linear_at(int k, int l) { return 3.0 * (0.2 + 2.1 * k) - 2.0 * (0.7 + 1.9 * l) + 7.0; }

const std::string cf_map = "zirmo_mapping_src-trg.nc";

/// The mapping that the file `cf_map` holds, of a target of nx x ny points, for a source of nxi x
/// nyi points.
bl::Mapping mapping_in_file(int nx, int ny, int nxi, int nyi) {
    bl::Mapping m;
    m.imetrics.create(nx, ny, 3);
    m.rab.create(nx, ny, 2);
    m.ipb.create(nx, ny);
    m.nxi = nxi;
    m.nyi = nyi;
    io_ezcdf::rd_mapping_ab(cf_map, m.imetrics, m.rab, m.ipb);
    return m;
}

} // namespace

TEST(Bilin2d, BuildsTheMappingFileOnTheFirstCallAndReusesItInTheNextRun) {
    ScratchDir dir;
    const Coords s = affine_source();
    const Coords t = affine_target();
    Scheme run;
    Outcome o;
    const Array2f z2 = run.call(s, linear_field(), t, o);
    ASSERT_FALSE(o.stopped);
    EXPECT_FALSE(run.first);
    ASSERT_GE(o.lines.size(), 15u);
    EXPECT_EQ(
        Lines(o.lines.begin(), o.lines.begin() + 7),
        (Lines{" ", stars, " No mapping file found in the current directory!", " We are going to build it: " + cf_map,
               " This is very time consuming, but only needs to be done once...",
               " Therefore, you should keep this file for any future interpolation",
               " using the same \"source-target\" setup"}));
    EXPECT_EQ(o.lines[7], "  Source domain size: 12 10"); // the search's report follows
    EXPECT_EQ(Lines(o.lines.end() - 8, o.lines.end()),
              (Lines{" ", " MAPPING_BL OK", stars, " ", " ", " ", " Mapping and weights read into " + cf_map, " "}));
    for (int l = 1; l <= 3; ++l)
        for (int k = 1; k <= 4; ++k) EXPECT_NEAR(z2(k, l), linear_at(k, l), 2e-5) << k << " " << l;

    // Later calls of the run print nothing and apply the mapping in memory.
    const Array2f shifted = field(12, 10, [](int i, int j) { return 3.0 * i - 2.0 * j + 107.0; });
    const Array2f z2b = run.call(s, shifted, t, o);
    EXPECT_TRUE(o.lines.empty());
    for (int l = 1; l <= 3; ++l)
        for (int k = 1; k <= 4; ++k) EXPECT_NEAR(z2b(k, l), linear_at(k, l) + 100.0, 2e-5);

    // The next run finds the file, says so, and gives the same values.
    const std::string bytes = file_bytes(cf_map);
    Scheme next;
    const Array2f z2c = next.call(s, linear_field(), t, o);
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(o.lines, (Lines{" ", stars, " Mapping file " + cf_map + " was found!",
                              " Still! Insure that this is really the one you need!!!",
                              " No need to build it, skipping routine MAPPING_BL !", " ", " MAPPING_BL OK", stars, " ",
                              " ", " ", " Mapping and weights read into " + cf_map, " "}));
    EXPECT_EQ(z2c, z2);
    EXPECT_EQ(file_bytes(cf_map), bytes);
}

TEST(Bilin2d, RegularGridsGivenAsVectorsAreSpread) {
    ScratchDir dir;
    Coords s{Array2d(8, 1), Array2d(6, 1)};
    for (int i = 1; i <= 8; ++i) s.x(i, 1) = 20.0 + 2.0 * i;
    for (int j = 1; j <= 6; ++j) s.y(j, 1) = 40.0 + 1.5 * j;
    const Array2f z1 = field(8, 6, [](int i, int j) { return 0.5 * i + 4.0 * j; });
    Coords t{Array2d(3, 1), Array2d(2, 1)};
    for (int i = 1; i <= 3; ++i) t.x(i, 1) = 24.7 + 3.1 * i;
    for (int j = 1; j <= 2; ++j) t.y(j, 1) = 43.9 + 1.7 * j;
    Scheme run;
    run.z_rows = 2;
    const Array2f z2 = run.call(s, z1, t);
    ASSERT_EQ(z2.extent(0), 3);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) {
            const double gi = (t.x(i, 1) - 20.0) / 2.0, gj = (t.y(j, 1) - 40.0) / 1.5; // grid positions
            EXPECT_NEAR(z2(i, j), 0.5 * gi + 4.0 * gj, 1e-4) << i << " " << j;
        }
}

TEST(Bilin2d, TargetOnItsNearestSourcePointCopiesIt) {
    ScratchDir dir;
    // A regional source across the 0 meridian, longitudes -30 ... 30, latitudes 0 ... 40.
    const Coords s = regular(7, -30.0, 10.0, 5, 0.0, 10.0);
    const Array2f z1 = field(7, 5, [](int i, int j) { return 100.0 * j + i; });
    // Beyond the top row the stored cell reaches beyond the source: only a point that coincides
    // with its nearest point has a value. One on the top row between two points lies in the cell
    // below it.
    const Coords t = points(
        {{350.0, 40.000005}, {350.000005, 40.0}, {349.99, 40.01}, {0.0, 40.0000001}, {350.0, 20.0}, {349.99, 40.0}});
    Scheme run;
    const Array2f z2 = run.call(s, z1, t);
    EXPECT_EQ(z2(1, 1), z1(3, 5)); // 350 is -10
    EXPECT_EQ(z2(2, 1), z1(3, 5));
    EXPECT_EQ(z2(3, 1), bl::bl_above_top_row);
    EXPECT_EQ(z2(4, 1), z1(4, 5));
    EXPECT_EQ(z2(5, 1), z1(3, 3));
    EXPECT_NEAR(z2(6, 1), 0.001f * z1(2, 5) + 0.999f * z1(3, 5), 1e-4f);
}

namespace {

/// A regular source of 24 columns (0 ... 345) and nyi rows whose two top rows lie at 88 and 89.5.
Coords near_pole_source(int nyi) {
    Coords s{Array2d(24, 1), Array2d(nyi, 1)};
    for (int i = 1; i <= 24; ++i) s.x(i, 1) = 15.0 * (i - 1);
    for (int j = 1; j <= nyi; ++j) s.y(j, 1) = 89.5 - 1.5 * (nyi - j);
    return s;
}

} // namespace

namespace {

/// The coordinates of a regular grid given as vectors (ni, 1), (nj, 1), as 2-D arrays (ni, nj).
Coords spread(const Coords& c) {
    const int ni = c.x.extent(0), nj = c.y.extent(0);
    Coords s{Array2d(ni, nj), Array2d(ni, nj)};
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            s.x(i, j) = c.x(i, 1);
            s.y(i, j) = c.y(j, 1);
        }
    return s;
}

/// A first call on a constant field of 5 on the source of `near_pole_source`(nyi).
struct PoleRun {
    Scheme scheme;
    Outcome o;
    Array2f z2;

    PoleRun(int nyi, bool lregin, const Coords& t) : s(near_pole_source(nyi)), z1(24, nyi) {
        z1.fill(5.0f);
        scheme.lregin = lregin;
        scheme.ewper = 0;
        z2 = scheme.call(s, z1, t, o);
    }
    Coords s;
    Array2f z1;
};

} // namespace

TEST(Bilin2d, RegularSourceNearThePoleGetsTwoRowsFrom21Rows) {
    const Coords t = points({{7.5, 89.8}, {100.0, 89.9}, {200.0, 89.2}});
    const Lines warning = {" ", "   ------ W A R N I N G ! ! ! ------",
                           "  *** your source grid is regular and seems to include the north pole.",
                           "      => yet the highest latitude in the latitude array is 89.5",
                           "      => will generate and use two extra upper J row where lat=90 and lat=90+dy on all 2D "
                           "source arrays !!! "};
    {
        ScratchDir dir;
        PoleRun run(21, true, t);
        ASSERT_FALSE(run.o.stopped);
        EXPECT_EQ(Lines(run.o.lines.begin(), run.o.lines.begin() + 5), warning);
        EXPECT_EQ(run.o.lines[6], stars);
        for (int k = 1; k <= 3; ++k) EXPECT_NEAR(run.z2(k, 1), 5.0f, 1e-5f) << k;
        // The pole rows are part of the source the mapping serves.
        int ncid = 0, sizes[2] = {0, 0};
        ASSERT_EQ(nc_open(cf_map.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
        ASSERT_EQ(nc_get_att_int(ncid, NC_GLOBAL, "source_sizes", sizes), NC_NOERR);
        nc_close(ncid);
        EXPECT_EQ(sizes[0], 24);
        EXPECT_EQ(sizes[1], 23);
        Outcome o;
        run.scheme.call(run.s, run.z1, t, o);
        EXPECT_TRUE(o.lines.empty()); // the warning comes with the first call only

        // A later run accepts the file: its indices reach into the pole rows.
        const PoleRun next(21, true, t);
        ASSERT_FALSE(next.o.stopped);
        EXPECT_EQ(next.o.lines[7], " Mapping file " + cf_map + " was found!");
        EXPECT_EQ(next.z2, run.z2);
    }
    // 21 rows not declared regular whose coordinates are a regular grid, as vectors or as 2-D
    // arrays: the pole rows of the declared grid, and its values.
    Array2f declared;
    {
        ScratchDir dir;
        declared = PoleRun(21, true, t).z2;
    }
    for (const bool as_2d : {false, true}) {
        ScratchDir dir;
        Scheme scheme;
        scheme.lregin = false;
        scheme.ewper = 0;
        const Coords s = as_2d ? spread(near_pole_source(21)) : near_pole_source(21);
        Array2f z1(24, 21);
        z1.fill(5.0f);
        Outcome o;
        const Array2f z2 = scheme.call(s, z1, t, o);
        ASSERT_FALSE(o.stopped);
        EXPECT_EQ(Lines(o.lines.begin(), o.lines.begin() + 5), warning) << as_2d;
        EXPECT_EQ(z2, declared) << as_2d;
    }
    // 20 rows, or 21 rows of a curvilinear source (one longitude moved off the regular grid): no
    // pole rows; the points north of the top row have no cell, the one below it lies in a cell of
    // the two top rows.
    for (const auto& [nyi, curvilinear] : {std::pair{20, false}, std::pair{21, true}}) {
        ScratchDir dir;
        Scheme scheme;
        scheme.lregin = !curvilinear;
        scheme.ewper = 0;
        Coords s = near_pole_source(nyi);
        if (curvilinear) {
            s = spread(s);
            s.x(5, 3) += 1.0e-3;
        }
        Array2f z1(24, nyi);
        z1.fill(5.0f);
        Outcome o;
        const Array2f z2 = scheme.call(s, z1, t, o);
        ASSERT_FALSE(o.stopped);
        EXPECT_EQ(o.lines[1], stars);
        for (int k = 1; k <= 2; ++k) EXPECT_EQ(z2(k, 1), bl::bl_above_top_row) << nyi << " " << k;
        EXPECT_NEAR(z2(3, 1), 5.0f, 1e-5f) << nyi;
    }
}

TEST(Bilin2d, LaterCallsOnRegularGridsWithPoleRowsGiveWhatAFirstCallGives) {
    ScratchDir dir;
    // A regular source near the pole and a regular target, both given as vectors; target rows
    // between the top source row and the pole take cells of the pole rows.
    const Coords s = near_pole_source(21);
    Coords t{Array2d(4, 1), Array2d(3, 1)};
    for (int i = 1; i <= 4; ++i) t.x(i, 1) = 10.0 + 95.0 * (i - 1);
    for (int j = 1; j <= 3; ++j) t.y(j, 1) = std::vector<double>{80.3, 88.7, 89.8}[static_cast<std::size_t>(j - 1)];
    const Array2f za = field(24, 21, [](int i, int j) { return 3.0 * i - 0.5 * j; });
    const Array2f zb = field(24, 21, [](int i, int j) { return std::sin(0.3 * i) + 0.1 * j * j; });
    const auto scheme = [] {
        Scheme run;
        run.lregin = true;
        run.ewper = 0;
        run.z_rows = 3;
        return run;
    };
    Scheme run = scheme();
    const Array2f a1 = run.call(s, za, t);
    const Array2f b2 = run.call(s, zb, t);
    const Array2f a3 = run.call(s, za, t);
    Scheme fresh = scheme(); // finds the file the first run built
    const Array2f b1 = fresh.call(s, zb, t);
    EXPECT_EQ(b2, b1);
    EXPECT_EQ(a3, a1);
    EXPECT_NE(a1, b1);
    for (int i = 1; i <= 4; ++i) EXPECT_NE(b1(i, 3), bl::bl_above_top_row) << i;

    // A state given only the mapping, with no first call: the later call makes the grids itself.
    Scheme handed = scheme();
    handed.state.mapping = mapping_in_file(4, 3, 24, 23);
    handed.first = false;
    Outcome o;
    const Array2f b3 = handed.call(s, zb, t, o);
    ASSERT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
    EXPECT_EQ(b3, b1);
    // The mapping is let go once its plan is made; the plan serves the later calls.
    EXPECT_FALSE(handed.state.mapping.imetrics.allocated());
    EXPECT_FALSE(handed.state.mapping.rab.allocated());
    EXPECT_FALSE(handed.state.mapping.ipb.allocated());
    EXPECT_EQ(handed.call(s, za, t), a1);
}

TEST(Bilin2d, PlanReadFromTheFileBandByBandGivesTheValuesOfThePlanBuilt) {
    ScratchDir dir;
    // A target of more points than a band of the read holds: the file is read in two bands.
    const test::Grid2d src = test::regular_grid(180, 90);
    const test::Grid2d trg = test::orca_grid(362, 292);
    const Coords s{src.x, src.y};
    Coords t{trg.x, trg.y};
    // Points of the second band within the coincidence distance of a source point copy its value.
    for (int k = 0; k < 8; ++k) {
        t.x(40 + 30 * k, 200 + 10 * k) = s.x(10 + 20 * k, 20 + 8 * k) + 3.0e-7;
        t.y(40 + 30 * k, 200 + 10 * k) = s.y(10 + 20 * k, 20 + 8 * k) - 2.0e-7;
    }
    const Array2f za = field(180, 90, [](int i, int j) { return std::sin(0.05 * i) * std::cos(0.07 * j) + 0.01 * i; });
    const Array2f zb = field(180, 90, [](int i, int j) { return 0.3 * j - 0.02 * i * j; });
    const auto scheme = [] {
        Scheme run;
        run.lregin = true;
        run.ewper = 0;
        run.i_orca_out = mod_manip::north_fold::t_pivot;
        return run;
    };
    Scheme built = scheme();
    const Array2f a_built = built.call(s, za, t);
    const Array2f b_built = built.call(s, zb, t);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(a_built(40 + 30 * k, 200 + 10 * k), za(10 + 20 * k, 20 + 8 * k)) << k;
    EXPECT_FALSE(built.state.mapping.imetrics.allocated()); // the run held its mapping only to plan it

    Scheme read = scheme();
    Outcome o;
    const Array2f a_read = read.call(s, za, t, o);
    ASSERT_FALSE(o.stopped);
    ASSERT_EQ(lines_from(o.lines, " Mapping file " + cf_map + " was found!", 1).size(), 1u);
    EXPECT_TRUE(same_bits(a_read, a_built));
    EXPECT_TRUE(same_bits(read.call(s, zb, t), b_built));
    EXPECT_FALSE(read.state.mapping.imetrics.allocated());

    Scheme handed = scheme();
    handed.state.mapping = mapping_in_file(362, 292, 180, 92); // with the pole rows
    handed.first = false;
    EXPECT_TRUE(same_bits(handed.call(s, za, t), a_built));
    EXPECT_TRUE(same_bits(handed.call(s, zb, t), b_built));
}

namespace {

/// A field linear in longitude and latitude on the source s: the exact bilinear value in every
/// cell that does not cross the 0 meridian.
double lonlat_linear(double lon, double lat) { return 3.0 + 0.5 * lon - 2.0 * lat; }
Array2f lonlat_field(const Coords& s) {
    return field(s.x.extent(0), s.x.extent(1), [&](int i, int j) { return lonlat_linear(s.x(i, j), s.y(i, j)); });
}

} // namespace

TEST(Bilin2d, PointsInTheCellsAlongTheEdgesOfARegionalSourceGetTheirBilinearValue) {
    ScratchDir dir;
    // lon 10 ... 21, lat 0 ... 7, 1 degree apart; points next to each edge and corner.
    const Coords s = regular(12, 10.0, 1.0, 8, 0.0, 1.0);
    const std::vector<std::pair<double, double>> inside = {
        {15.2, 0.2}, {14.8, 0.3}, {15.4, 0.0}, {15.2, 6.8}, {14.7, 6.9}, {20.9, 3.2}, {20.8, 2.9},  {10.1, 3.2},
        {10.3, 2.6}, {10.2, 0.3}, {20.6, 0.4}, {10.4, 6.9}, {20.7, 6.6}, {21.0, 7.0}, {10.0, 0.45}, {15.5, 3.5}};
    std::vector<std::pair<double, double>> all = inside;
    // Beyond the first row, the last column, the first column and the last row.
    for (const auto& p : std::vector<std::pair<double, double>>{{15.2, -0.3}, {21.3, 3.2}, {9.7, 3.2}, {15.2, 7.3}})
        all.push_back(p);
    const Coords t = points(all);
    const Array2f z1 = lonlat_field(s);
    Scheme run;
    const Array2f z2 = run.call(s, z1, t);
    for (std::size_t k = 0; k < inside.size(); ++k)
        EXPECT_NEAR(z2(static_cast<int>(k) + 1, 1), lonlat_linear(inside[k].first, inside[k].second), 1e-4)
            << inside[k].first << " " << inside[k].second;
    // Beyond the edges the values stay what they were: the nearest value, or no value beyond the
    // last row.
    const int n = static_cast<int>(inside.size());
    EXPECT_EQ(z2(n + 1, 1), z1(6, 1));
    EXPECT_EQ(z2(n + 2, 1), z1(12, 4));
    EXPECT_EQ(z2(n + 3, 1), z1(1, 4));
    EXPECT_EQ(z2(n + 4, 1), bl::bl_above_top_row);
}

TEST(Bilin2d, PointsNextToAnExactPoleRowGetTheirCellsValueAndTheFileIsTakenBack) {
    ScratchDir dir;
    // A regular 2.5-degree source given as vectors, rows at exactly -90 and 90: no pole rows are
    // added to it.
    Coords s{Array2d(144, 1), Array2d(73, 1)};
    for (int i = 1; i <= 144; ++i) s.x(i, 1) = 2.5 * (i - 1);
    for (int j = 1; j <= 73; ++j) s.y(j, 1) = -90.0 + 2.5 * (j - 1);
    const Array2f z1 = field(144, 73, [&](int i, int j) { return lonlat_linear(s.x(i, 1), s.y(j, 1)); });
    const std::vector<std::pair<double, double>> near_poles = {
        {90.5, 89.5}, {200.3, 88.9}, {45.0, 90.0}, {10.7, -89.2}, {300.1, -88.8}, {90.5, 88.6}, {181.2, 87.9}};
    const Coords t = points(near_poles);
    const auto scheme = [] {
        Scheme r;
        r.lregin = true;
        r.ewper = 0;
        return r;
    };
    Scheme run = scheme();
    Outcome o;
    const Array2f z2 = run.call(s, z1, t, o);
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(o.lines[1], stars); // no warning of pole rows
    for (std::size_t k = 0; k < near_poles.size(); ++k)
        EXPECT_NEAR(z2(static_cast<int>(k) + 1, 1), lonlat_linear(near_poles[k].first, near_poles[k].second), 1e-4)
            << near_poles[k].first << " " << near_poles[k].second;

    // A later run checks the file, accepts it and gives the same values.
    Scheme next = scheme();
    const Array2f z2_next = next.call(s, z1, t, o);
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(o.lines[2], " Mapping file " + cf_map + " was found!");
    EXPECT_EQ(z2_next, z2);
}

TEST(Bilin2d, PointsWithoutAMappingAreMinus9995AtEveryCallWhateverTheSource) {
    ScratchDir dir;
    const Coords s = affine_source();
    const Coords t = affine_target();
    Array2i8 mask(4, 3);
    mask.fill(1);
    mask(2, 2) = 0;
    mask(4, 1) = 0;
    Scheme run;
    Outcome o;
    const Array2f z2 = run.call(s, linear_field(), t, o, View<const std::int8_t, 2>(mask));
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(z2(2, 2), bl::bl_no_mapping);
    EXPECT_EQ(z2(4, 1), bl::bl_no_mapping);
    EXPECT_NEAR(z2(1, 1), linear_at(1, 1), 2e-5);

    // A second call, without the mask: the stored mapping decides. A source of NaN does not reach them.
    const Array2f nan = field(12, 10, [](int, int) { return std::numeric_limits<double>::quiet_NaN(); });
    const Array2f z2b = run.call(s, nan, t);
    EXPECT_EQ(z2b(2, 2), bl::bl_no_mapping);
    EXPECT_EQ(z2b(4, 1), bl::bl_no_mapping);
    EXPECT_TRUE(std::isnan(z2b(1, 1)));

    // A mask given to a run that finds the file has no effect.
    Array2i8 other(4, 3);
    other.fill(1);
    other(1, 1) = 0;
    Scheme next;
    const Array2f z2c = next.call(s, linear_field(), t, o, View<const std::int8_t, 2>(other));
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(z2c, z2);
}

namespace {

/// A regular source of 10 x 6 points (lon 0 ... 9, lat 0 ... 5) whose two top rows hold -9999, and a
/// target of 6 x 4 points whose top row falls between them.
struct TopRowCase {
    Coords s = regular(10, 0.0, 1.0, 6, 0.0, 1.0);
    Array2f z1 = field(10, 6, [](int i, int j) { return j >= 5 ? -9999.0 : i + 10.0 * j; });
    Coords t = grid(
        6, 4, [](int i, int) { return 1.3 + i; }, [](int, int j) { return j < 4 ? j - 0.4 : 4.4; });
};

} // namespace

TEST(Bilin2d, TopRowOfAnOrcaTargetAveragingMinus9999IsRebuiltAtEveryCall) {
    const TopRowCase c;
    {
        ScratchDir dir;
        Scheme run;
        run.i_orca_out = mod_manip::fold_t_pivot;
        const Array2f z2 = run.call(c.s, c.z1, c.t);
        EXPECT_TRUE(run.state.l_last_y_row_missing);
        EXPECT_NEAR(z2(1, 4), -9999.0f, 1e-2f); // column 1 keeps its value
        for (int i = 2; i <= 6; ++i) EXPECT_EQ(z2(i, 4), z2(8 - i, 2)) << i;
        EXPECT_NE(z2(2, 2), z2(3, 2));

        const Array2f z1b = field(10, 6, [](int i, int j) { return j >= 5 ? 7.0 : 2.0 * i + j; });
        const Array2f z2b = run.call(c.s, z1b, c.t);
        for (int i = 2; i <= 6; ++i) EXPECT_EQ(z2b(i, 4), z2b(8 - i, 2)) << i;
        EXPECT_NEAR(z2b(1, 4), 7.0f, 1e-5f);
    }
    {
        ScratchDir dir;
        Scheme run;
        run.i_orca_out = mod_manip::fold_f_pivot;
        const Array2f z2 = run.call(c.s, c.z1, c.t);
        for (int i = 2; i <= 5; ++i) EXPECT_EQ(z2(i, 4), z2(7 - i, 3)) << i;
        EXPECT_NEAR(z2(6, 4), -9999.0f, 1e-2f);
    }
    {
        // Not folded, or a top row of values: nothing is rebuilt.
        ScratchDir dir;
        Scheme plain;
        const Array2f z2 = plain.call(c.s, c.z1, c.t);
        EXPECT_FALSE(plain.state.l_last_y_row_missing);
        for (int i = 1; i <= 6; ++i) EXPECT_NEAR(z2(i, 4), -9999.0f, 1e-2f);
        Scheme valued;
        valued.i_orca_out = mod_manip::fold_t_pivot;
        const Array2f z1v = field(10, 6, [](int i, int j) { return i + 10.0 * j; });
        valued.call(c.s, z1v, c.t);
        EXPECT_FALSE(valued.state.l_last_y_row_missing);
    }
}

namespace {

/// The lines of a refused mapping file, with the texts of what differs.
Lines refusal(const Lines& misfits) {
    Lines l = {" ", stars, " ",
               " ERROR (BILIN_2D of mod_bilin_2d): the mapping file " + cf_map +
                   " does not fit the present source and target grids:"};
    for (const std::string& m : misfits) l.push_back("      => " + m);
    l.push_back("      => the file is left as it is: remove it to have it built again for these grids,");
    l.push_back("         or give this source/target pair its own csource/ctarget in the namelist");
    l.push_back(" ");
    return l;
}

/// Changes one value of "metrics" in the mapping file, in place.
void set_metrics(int i, int j, int k, int value) {
    int ncid = 0, varid = 0;
    ASSERT_EQ(nc_open(cf_map.c_str(), NC_WRITE, &ncid), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(ncid, "metrics", &varid), NC_NOERR);
    const std::size_t start[3] = {static_cast<std::size_t>(k - 1), static_cast<std::size_t>(j - 1),
                                  static_cast<std::size_t>(i - 1)};
    const std::size_t count[3] = {1, 1, 1};
    ASSERT_EQ(nc_put_vara_int(ncid, varid, start, count, &value), NC_NOERR);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

} // namespace

TEST(Bilin2d, FoundFileBuiltForOtherGridsIsRefusedAndKept) {
    ScratchDir dir;
    const Coords s = affine_source();
    const Coords t = affine_target();
    Scheme first;
    first.call(s, linear_field(), t);
    const std::string bytes = file_bytes(cf_map);

    struct Case {
        const char* name;
        Coords s, t;
        Lines misfits;
    };
    Coords t_moved = affine_target();
    t_moved.x(3, 2) += 0.5;
    Coords s_moved = affine_source();
    s_moved.y(4, 4) += 0.01;
    const Coords s_wider = grid(
        13, 10, [](int i, int j) { return affine_lon(i, j); }, [](int i, int j) { return affine_lat(i, j); });
    const Coords t_more = grid(
        4, 4, [](int k, int l) { return affine_lon(0.2 + 2.1 * k, 0.7 + 1.9 * l); },
        [](int k, int l) { return affine_lat(0.2 + 2.1 * k, 0.7 + 1.9 * l); });
    const std::string checksum_now = io_ezcdf::source_checksum(s_moved.x, s_moved.y);
    const std::string checksum_file = io_ezcdf::source_checksum(s.x, s.y);
    const std::string checksum_wider = io_ezcdf::source_checksum(s_wider.x, s_wider.y);
    std::ostringstream lon_file, lon_now;
    lon_file << console::real_text(t.x(3, 2));
    lon_now << console::real_text(t_moved.x(3, 2));
    for (const Case& c : {
             Case{"another target",
                  s,
                  t_moved,
                  {"its \"lon\" differs from the target longitudes by more than 1e-06 degree at 1 of 12 points, "
                   "first at (3, 2): " +
                   lon_file.str() + " in the file, " + lon_now.str() + " now"}},
             Case{"another target shape",
                  s,
                  t_more,
                  {"its dimensions x, y, n2, n3 are 4 3 2 3, the present target grid needs 4 4 2 3"}},
             Case{"other source coordinates",
                  s_moved,
                  t,
                  {"it was built from other source coordinates: checksum " + checksum_file + " in the file, " +
                   checksum_now + " now"}},
             Case{"another source shape",
                  s_wider,
                  t,
                  {"it was built for a source grid of 12 x 10 points, the present source grid has 13 x 10",
                   "it was built from other source coordinates: checksum " + checksum_file + " in the file, " +
                       checksum_wider + " now"}},
         }) {
        Scheme run;
        Outcome o;
        const Array2f z1 = field(c.s.x.extent(0), 10, [](int i, int j) { return i + j; });
        run.call(c.s, z1, c.t, o);
        EXPECT_TRUE(o.stopped) << c.name;
        EXPECT_EQ(o.status, 1) << c.name;
        EXPECT_EQ(o.lines, refusal(c.misfits)) << c.name;
        EXPECT_EQ(file_bytes(cf_map), bytes) << c.name;
    }
}

TEST(Bilin2d, FoundFileWithAnIndexBeyondTheSourceOrABadQuadrantIsRefused) {
    ScratchDir dir;
    const Coords s = affine_source();
    const Coords t = affine_target();
    Scheme first;
    first.call(s, linear_field(), t);
    const bl::Mapping built = mapping_in_file(4, 3, 12, 10);

    set_metrics(2, 3, 1, 13); // nearest i beyond the 12 columns
    Scheme run;
    Outcome o;
    run.call(s, linear_field(), t, o);
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines, refusal({"its nearest source point lies outside the source grid of 12 x 10 points at 1 target "
                                "points, first (13, " +
                                std::to_string(built.imetrics(2, 3, 2)) + ") at target point (2, 3)"}));

    set_metrics(2, 3, 1, built.imetrics(2, 3, 1));
    set_metrics(4, 1, 3, 0);
    Scheme bad_quadrant;
    bad_quadrant.call(s, linear_field(), t, o);
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines,
              refusal({"its quadrant is not 1, 2, 3 or 4 at 1 target points, first 0 at target point (4, 1)"}));

    // Restored, the file is used again.
    set_metrics(4, 1, 3, built.imetrics(4, 1, 3));
    Scheme again;
    const Array2f z2 = again.call(s, linear_field(), t, o);
    ASSERT_FALSE(o.stopped);
    EXPECT_NEAR(z2(2, 3), linear_at(2, 3), 2e-5);
}

namespace {

/// Makes the mapping file one of other mapping rules: `rules` 0 removes its "mapping_rules", as in
/// a file written before the rules were recorded; another value replaces it.
void set_rules(int rules) {
    int ncid = 0;
    ASSERT_EQ(nc_open(cf_map.c_str(), NC_WRITE, &ncid), NC_NOERR);
    ASSERT_EQ(nc_redef(ncid), NC_NOERR);
    if (rules == 0) {
        ASSERT_EQ(nc_del_att(ncid, NC_GLOBAL, "mapping_rules"), NC_NOERR);
    } else {
        ASSERT_EQ(nc_put_att_int(ncid, NC_GLOBAL, "mapping_rules", NC_INT, 1, &rules), NC_NOERR);
    }
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

/// Sets the problem code of target point (i, j) in the mapping file.
void set_iproblem(int i, int j, int code) {
    int ncid = 0, varid = 0;
    ASSERT_EQ(nc_open(cf_map.c_str(), NC_WRITE, &ncid), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(ncid, "iproblem", &varid), NC_NOERR);
    const std::size_t start[2] = {static_cast<std::size_t>(j - 1), static_cast<std::size_t>(i - 1)};
    const std::size_t count[2] = {1, 1};
    ASSERT_EQ(nc_put_vara_int(ncid, varid, start, count, &code), NC_NOERR);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

/// A source whose last row lies exactly at the north pole: lon 0 ... 330, lat 60 ... 90, 2-D.
Coords source_to_pole() { return regular(12, 0.0, 30.0, 4, 60.0, 10.0); }

/// A source of the rules' cases, its target and what the earlier rules changed for it.
struct RulesCase {
    const char* name;
    Coords s, t;
    bool lregin = false;
    int ewper = -1;
    bool cover_changed = false;
    bool moved_code = false; // the file holds an entry of code 4 ... 7
    std::string changed;     // what the refusal says changed; empty: a file of the earlier rules is taken
};

} // namespace

TEST(Bilin2d, FoundFileOfEarlierRulesIsRefusedForTheSourcesTheyChanged) {
    Coords vectors{Array2d(8, 1), Array2d(6, 1)}; // a regular source given as its vectors
    for (int i = 1; i <= 8; ++i) vectors.x(i, 1) = 20.0 + 2.0 * i;
    for (int j = 1; j <= 6; ++j) vectors.y(j, 1) = 40.0 + 1.5 * j;
    const Coords on_vectors = regular(3, 25.1, 3.1, 2, 42.2, 1.7);
    const Coords on_pole = points({{45.0, 65.0}, {100.0, 75.0}, {200.0, 85.0}, {10.0, 89.0}});
    const std::string seam = "the search across the east-west seam of a periodic curvilinear source";
    const std::vector<RulesCase> cases = {
        {"regular source of unchanged cover, an entry of code 5", vectors, on_vectors, true, 0, false, true, ""},
        {"regular source whose cover changed", vectors, on_vectors, true, 0, true, false,
         "the longitude window and the global class of this source"},
        {"curvilinear source, periodic", affine_source(), affine_target(), false, 0, false, false, seam},
        {"source declared regular, given 2-D coordinates, periodic", affine_source(), affine_target(), true, 1, false,
         false, seam},
        {"curvilinear source with a pole row", source_to_pole(), on_pole, false, -1, false, false,
         "the cells next to the pole rows of a curvilinear source"},
        {"curvilinear source, an entry of code 5", affine_source(), affine_target(), false, -1, false, true,
         "the cell of a point of code 4 to 7 on a curvilinear source"},
        {"curvilinear source without entries of code 4 to 7", affine_source(), affine_target(), false, -1, false, false,
         ""},
    };
    for (const RulesCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const int nxi = c.s.x.extent(0), nyi = c.lregin && c.s.x.extent(1) == 1 ? c.s.y.extent(0) : c.s.x.extent(1);
        const Array2f z1 = field(nxi, nyi, [](int i, int j) { return 2.0 * i - 0.5 * j; });
        auto scheme = [&c] {
            Scheme run;
            run.lregin = c.lregin;
            run.ewper = c.ewper;
            run.cover_changed = c.cover_changed;
            return run;
        };
        Scheme first = scheme();
        const Array2f built = first.call(c.s, z1, c.t);
        // Written now, the file is taken by the next run.
        const bl::Mapping m = mapping_in_file(c.t.x.extent(0), c.t.x.extent(1), nxi, nyi);
        for (std::int16_t code : m.ipb.values()) ASSERT_TRUE(code < 4 || code > 7) << code;
        if (c.moved_code) set_iproblem(1, 1, bl::ipb_alpha_above);
        Scheme now = scheme();
        Outcome o;
        EXPECT_EQ(now.call(c.s, z1, c.t, o), built);
        EXPECT_FALSE(o.stopped);

        for (const int rules : {0, 1}) { // recorded by none, or as version 1
            set_rules(rules);
            const std::string bytes = file_bytes(cf_map);
            Scheme old = scheme();
            const Array2f z2 = old.call(c.s, z1, c.t, o);
            if (c.changed.empty()) {
                EXPECT_FALSE(o.stopped) << rules;
                EXPECT_EQ(z2, built) << rules;
                continue;
            }
            EXPECT_TRUE(o.stopped) << rules;
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.lines, refusal({"it was built under earlier mapping rules (version 1, now 2), which changed " +
                                        c.changed}))
                << rules;
            EXPECT_EQ(file_bytes(cf_map), bytes) << rules;
        }
    }
}

TEST(Bilin2d, FoundFileWithoutItsSourceIsCheckedOnTheRest) {
    ScratchDir dir;
    const Coords s = affine_source();
    const Coords t = affine_target();
    Scheme first;
    const Array2f z2 = first.call(s, linear_field(), t);
    int ncid = 0;
    ASSERT_EQ(nc_open(cf_map.c_str(), NC_WRITE, &ncid), NC_NOERR);
    ASSERT_EQ(nc_redef(ncid), NC_NOERR);
    ASSERT_EQ(nc_del_att(ncid, NC_GLOBAL, "source_sizes"), NC_NOERR);
    ASSERT_EQ(nc_del_att(ncid, NC_GLOBAL, "source_checksum"), NC_NOERR);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);

    // Any source of the right extent passes; the target must still be the file's.
    Coords s_moved = affine_source();
    s_moved.y(4, 4) += 0.01;
    Scheme run;
    Outcome o;
    const Array2f z2b = run.call(s_moved, linear_field(), t, o);
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(o.lines[2], " Mapping file " + cf_map + " was found!");
    EXPECT_EQ(z2b, z2);
    Coords t_moved = affine_target();
    t_moved.y(1, 1) -= 1.0;
    Scheme moved;
    moved.call(s, linear_field(), t_moved, o);
    EXPECT_TRUE(o.stopped);
}

TEST(Bilin2d, CoordinatesThatDoNotFitTheFieldStopTheRun) {
    ScratchDir dir;
    const Coords s = affine_source();
    const Array2f z1(11, 10);
    Scheme run;
    Outcome o;
    run.call(s, z1, affine_target(), o);
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, (Lines{" ERROR, mod_manip = >TEST_XYZ 2: longitude and latitude array do not match data!", ""}));
}
