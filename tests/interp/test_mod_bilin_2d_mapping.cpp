// mod_bilin_2d: the mapping builder: nearest points, quadrants, local coordinates, problem codes,
// the "bound problem" block and the mapping file.
#include "interp/mod_bilin_2d.hpp"

#include "interp/test_mod_bilin_2d_helpers.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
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

} // namespace

TEST(MappingBuilder, PointsItCannotProcessGetCode1AndTheEdgePointsTheBoundBlock) {
    const Coords s = regional();
    const Coords t = points({{15.3, 3.6},   // inside: quadrant 2 (south-east) of (6, 5)
                             {15.2, 6.8},   // nearest point on the top row
                             {15.2, 0.2},   // nearest point on the first row
                             {20.9, 3.2},   // on the east column
                             {10.1, 3.2},   // on the west column
                             {16.0, 5.0}}); // on a source point
    const Built r = build(-1, s, t);
    ASSERT_FALSE(r.o.stopped);
    expect_entry(entry(r.b, 1), {6, 5, 2, 0.4, 0.3, bl::ipb_found}, "inside");
    expect_entry(entry(r.b, 2), {6, 8, 1, 0.0, 0.0, bl::ipb_unprocessed}, "top row");
    expect_entry(entry(r.b, 3), {6, 1, 1, 0.0, 0.0, bl::ipb_unprocessed}, "first row");
    expect_entry(entry(r.b, 4), {12, 4, 1, 0.0, 0.0, bl::ipb_unprocessed}, "east column");
    expect_entry(entry(r.b, 5), {1, 4, 1, 0.0, 0.0, bl::ipb_unprocessed}, "west column");
    const Entry on = entry(r.b, 6);
    EXPECT_EQ(on.alpha, 0.0);
    EXPECT_EQ(on.beta, 0.0);
    EXPECT_EQ(on.code, bl::ipb_found);

    // The three blocks, after the search's lines, in the order of the target points; the top row
    // prints nothing.
    const Lines expected = concat(concat(bound_block("15.2 0.2", 12, 8, 6, 1, 5, 7, 0, 2, 3, 1),
                                         bound_block("20.9 3.2", 12, 8, 12, 4, 11, 13, 3, 5, 4, 1)),
                                  bound_block("10.1 3.2", 12, 8, 1, 4, 0, 2, 3, 5, 5, 1));
    EXPECT_EQ(lines_from(r.o.lines, expected.front(), 100), expected);

    // Distances only for the points processed.
    EXPECT_EQ(r.b.dist_np(2, 1), -9999.0f);
    EXPECT_EQ(r.b.dist_np(3, 1), -9999.0f);
    EXPECT_NEAR(r.b.dist_np(6, 1), 0.0f, 1e-3f);
    EXPECT_GT(r.b.dist_np(1, 1), 0.0f);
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
        // longitudes decreasing with i: the bearings' east neighbour lies to the west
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

namespace {

/// Great-circle distance by the haversine formula, km.
double haversine(double lon1, double lat1, double lon2, double lat2) {
    const double d = std::numbers::pi / 180;
    const double a = std::pow(std::sin((lat2 - lat1) * d / 2), 2) +
                     std::cos(lat1 * d) * std::cos(lat2 * d) * std::pow(std::sin((lon2 - lon1) * d / 2), 2);
    return 2 * double(6367.445f) * std::asin(std::sqrt(a));
}

} // namespace

TEST(MappingBuilder, WritesItsMappingWithTheDistancesAndTheSourceGrid) {
    ScratchDir dir;
    const Coords s = regional();
    const Coords t = points({{15.3, 3.6}, {15.2, 6.8}, {378.0, 2.6}});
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
