// mod_grids: the row order of a curvilinear source. In a bilinear run a source whose latitude falls
// with j is given the order of its copy with the rows reversed: coordinates, levels and mask.
#include "grids/test_mod_grids_src_helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::src;

namespace {

constexpr int nx = 5, ny = 4, nz = 3;

const std::string reversed_line = "  *** Source latitude decreases with j: the rows of the source grid, of its mask "
                                  "and of every record are reversed for the bilinear scheme";

using LatOf = std::function<double(int, int)>;

double lon_at(int i, int j) { return 10.0 + 2.0 * i + 0.5 * j; }
// The land point of the mask file, in the file's order.
bool land_at(int i, int j) { return i == 2 && j == 1; }

/// A curvilinear source of nx x ny points with the latitudes `lat`, a 2-D field "sst" of one
/// record, a 2-D mask "lsm" with one land point, a bathymetry "bathy" and the depths "depth".
std::string curvilinear_source(const LatOf& lat) {
    const std::vector<Var> vars{
        {"double time(time)", "0.5"},
        {"double lon(y, x)", cdl_list(field_values(nx, ny, lon_at))},
        {"double lat(y, x)", cdl_list(field_values(nx, ny, lat))},
        {"float sst(time, y, x)", cdl_list(field_values(nx, ny, [](int i, int j) { return i + 10.0 * j; }))},
        {"short lsm(y, x)", cdl_list(field_values(nx, ny, [](int i, int j) { return land_at(i, j) ? 0.0 : 1.0; }))},
        {"float bathy(y, x)", cdl_list(field_values(nx, ny, [](int i, int j) { return 100.0 * i + j; }))},
        {"float depth(z)", "5, 50, 500"},
    };
    return cdl("x = " + std::to_string(nx) + " ; y = " + std::to_string(ny) + " ; z = " + std::to_string(nz) +
                   " ; time = UNLIMITED ;",
               vars);
}

struct Case {
    const char* name; // an identifier: names the case in the test reports
    LatOf lat;
    const char* cmethod;
    bool reversed;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case cases[] = {
    {"Grows", [](int i, int j) { return 10.0 + 3.0 * j + 0.1 * i; }, "bilin", false},
    {"Falls", [](int i, int j) { return 40.0 - 3.0 * j + 0.1 * i; }, "bilin", true},
    {"ConstantRows", [](int i, int) { return 20.0 + 0.1 * i; }, "bilin", false},
    {"FallsOnlyOnTheMean", [](int i, int j) { return j == 1    ? 30.0 + i
                                                     : j == ny ? 28.0
                                                               : 29.0; }, "bilin", true},
    // "akima" takes regular sources only and "no_xy" keeps the grid as stored for its target.
    {"FallsAkima", [](int i, int j) { return 40.0 - 3.0 * j + 0.1 * i; }, "akima", false},
    {"FallsNoXy", [](int i, int j) { return 40.0 - 3.0 * j + 0.1 * i; }, "no_xy", false},
};

class CurvilinearRows : public ScratchParamTest<Case> {};

TEST_P(CurvilinearRows, ReversedForTheBilinearSchemeWhenTheLatitudeFalls) {
    const Case& c = GetParam();
    ncgen(curvilinear_source(c.lat), "curv.nc");
    SrcRun r("curv.nc", false);
    r.noutput.cmethod = c.cmethod;
    r.ninput.ldrown = true;
    r.ninput.cf_lsm_in = "curv.nc";
    r.ninput.cv_lsm_in = "lsm";
    const Outcome o = r.run();
    ASSERT_FALSE(o.stopped) << shown(o.lines);

    EXPECT_EQ(r.src.l_curv_rows_reversed, c.reversed);
    EXPECT_EQ(r.src.rows_reversed(), c.reversed);
    // The order flags of a regular source keep their values for a curvilinear one.
    EXPECT_EQ(r.src.nlat_inc_in, 0);
    EXPECT_EQ(r.src.nlon_inc_in, 0);
    EXPECT_EQ(std::count(o.lines.begin(), o.lines.end(), reversed_line), c.reversed ? 1 : 0) << shown(o.lines);

    // Row j of the set-up holds row jf of the file, the mask with it.
    for (int j = 1; j <= ny; ++j) {
        const int jf = c.reversed ? ny + 1 - j : j;
        for (int i = 1; i <= nx; ++i) {
            EXPECT_EQ(r.src.lon_in(i, j), lon_at(i, jf)) << i << " " << j;
            EXPECT_EQ(r.src.lat_in(i, j), c.lat(i, jf)) << i << " " << j;
            EXPECT_EQ(r.src.mask_in(i, j, 1), land_at(i, jf) ? 0 : 1) << i << " " << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CurvilinearRows, ::testing::ValuesIn(cases), CaseName());

// In 3-D the levels come along: a source stored north to south is set up as its copy stored south
// to north, bathymetry, depths and every level of the mask included.
std::string source_3d(bool north_first) {
    auto jf = [&](int j) { return north_first ? ny + 1 - j : j; };
    auto rows = [&](auto f) { return field_values(nx, ny, [&](int i, int j) { return f(i, jf(j)); }); };
    std::vector<double> mask;
    for (int k = 1; k <= nz; ++k)
        for (const double v : rows([&](int i, int j) { return i + j + k > 9 ? 0.0 : 1.0; })) mask.push_back(v);
    return cdl("x = " + std::to_string(nx) + " ; y = " + std::to_string(ny) + " ; z = " + std::to_string(nz) +
                   " ; time = UNLIMITED ;",
               {{"double time(time)", "0.5"},
                {"double lon(y, x)", cdl_list(rows(lon_at))},
                {"double lat(y, x)", cdl_list(rows([](int i, int j) { return 10.0 + 3.0 * j + 0.1 * i; }))},
                {"float sst(time, z, y, x)", cdl_list(std::vector<double>(nx * ny * nz, 1.0))},
                {"short tmask(z, y, x)", cdl_list(mask)},
                {"float bathy(y, x)", cdl_list(rows([](int i, int j) { return 100.0 * i + 7.0 * j; }))},
                {"float depth(z)", "5, 50, 500"}});
}

TEST(CurvilinearRows, LevelsAndMaskOfA3dSourceComeAlongWithTheRows) {
    const ScratchDir scratch;
    ncgen(source_3d(false), "up.nc");
    ncgen(source_3d(true), "down.nc");
    for (const char* ctype : {"sigma", "z"}) {
        SCOPED_TRACE(ctype);
        auto set_up = [&](const std::string& cf, bool reversed) {
            SrcRun r(cf, false);
            r.three_d(cf, "bilin", ctype, "tmask", nz);
            const Outcome o = r.run();
            EXPECT_FALSE(o.stopped) << shown(o.lines);
            EXPECT_TRUE(r.src.l_int_3d);
            EXPECT_EQ(r.src.l_curv_rows_reversed, reversed);
            return r;
        };
        const SrcRun up = set_up("up.nc", false);
        const SrcRun down = set_up("down.nc", true);
        EXPECT_TRUE(down.src.lon_in == up.src.lon_in);
        EXPECT_TRUE(down.src.lat_in == up.src.lat_in);
        EXPECT_TRUE(down.src.depth_in == up.src.depth_in);
        EXPECT_TRUE(down.src.mask_in == up.src.mask_in);
        if (std::string(ctype) == "sigma") {
            EXPECT_TRUE(down.src.bathy_in == up.src.bathy_in);
        }
        // The mask differs from row to row and, for z levels, from level to level, so that a row
        // or a level left in the file's order shows.
        EXPECT_NE(up.src.mask_in(5, 4, 1), up.src.mask_in(5, 1, 1));
        if (std::string(ctype) == "z") {
            EXPECT_NE(up.src.mask_in(4, 4, 2), up.src.mask_in(4, 4, 1));
        }
    }
}

} // namespace
