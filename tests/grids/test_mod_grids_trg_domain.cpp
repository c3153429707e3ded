// mod_grids: the target domain set-up: sizes, the built spherical grid, the points outside a
// regional source, the rows beyond its latitudes, the row orientation and identical levels.
#include "grids/test_mod_grids_trg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::trg;
using zirmo::Array2d;

namespace {

std::string tilde_rule(int n) {
    std::string s(static_cast<std::size_t>(n) + 1, '~');
    s[0] = ' ';
    return s;
}

/// " v1 v2 ..." of the cell centres first, first + 1 ... (n of them), as the list layout prints
/// numbers ending in .5.
std::string centres_line(double first, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) {
        char buf[32];
        std::snprintf(buf, sizeof buf, " %.1f", first + k);
        s += buf;
    }
    return s;
}

Lines spheric_size_lines(const std::string& sizes) {
    return {" ",
            " Building regular spherical target grid!",
            tilde_rule(59),
            " Target grid dimension is " + sizes,
            tilde_rule(59),
            " ",
            " "};
}

} // namespace

// ---- The built spherical grid --------------------------------------------------------------

// Steps 1 and 1: every line of the set-up of a 2-D run onto a global source, the centred
// cells, the names and attribute sets the output will carry, and the untouched window.
TEST(SphericTarget, OneDegreeGridInTwoDimensions) {
    ScratchDir scratch;
    TargetRun r;
    const Outcome o = r.trg_domain();
    ASSERT_FALSE(o.stopped);

    const Lines expected =
        concat(spheric_size_lines("360x 180"),
               {"   * dx, dy = 1.0 1.0", "   * ni_out, nj_out = 360 180", " ", " ", " Target Longitude array (deg.E):",
                centres_line(0.5, 360), " ", " Target Latitude array (deg.N):", centres_line(-89.5, 180), " ", " ", " ",
                " Latitude max on source grid = 89.5", " Latitude max on target grid = 89.5", " ",
                " Latitude min on source grid = -89.5", " Latitude min on target grid = -89.5", " ", " "});
    EXPECT_EQ(o.lines, expected);

    const auto& t = r.c.trg;
    EXPECT_EQ(t.ni_out, 360);
    EXPECT_EQ(t.nj_out, 180);
    EXPECT_EQ(t.nk_out, 1);
    ASSERT_EQ(t.lon_out.extents(), (std::array<int, 2>{360, 1}));
    ASSERT_EQ(t.lat_out.extents(), (std::array<int, 2>{180, 1}));
    EXPECT_EQ(t.lon_out(1, 1), 0.5);
    EXPECT_EQ(t.lon_out(360, 1), 359.5);
    EXPECT_EQ(t.lat_out(1, 1), -89.5);
    EXPECT_EQ(t.lat_out(180, 1), 89.5);
    EXPECT_EQ(t.lon_out_b, t.lon_out);
    EXPECT_EQ(r.c.nhtarget.cv_lon_out.str(), "lon");
    EXPECT_EQ(r.c.nhtarget.cv_lat_out.str(), "lat");

    const auto& a = r.c.attributes;
    EXPECT_EQ(a.nb_att_lon, 1);
    EXPECT_EQ(a.nb_att_lat, 1);
    EXPECT_EQ(a.vatt_info_lon.size(), 1);
    EXPECT_EQ(a.vatt_info_lon[0].att_name.str(), "units");
    EXPECT_EQ(a.vatt_info_lon[0].att_type, zirmo::io_ezcdf::attribute_type::nc_char);
    EXPECT_EQ(a.vatt_info_lon[0].att_text.str(), "degrees_east");
    EXPECT_EQ(a.vatt_info_lon[0].att_len, 12);
    EXPECT_EQ(a.vatt_info_lat[0].att_text.str(), "degrees_north");
    EXPECT_EQ(a.vatt_info_lat[0].att_len, 13);
    EXPECT_EQ(a.vatt_info_lat.size(), 1);

    EXPECT_EQ(r.c.fields.data_out.extents(), (std::array<int, 2>{360, 180}));
    EXPECT_EQ(t.mask_out.extents(), (std::array<int, 3>{360, 180, 1}));
    for (const auto m : t.mask_out.values()) ASSERT_EQ(m, 1);
    for (const auto g : t.ignore.values()) ASSERT_EQ(g, 1);
    EXPECT_EQ(t.jj_ex_top, 0);
    EXPECT_EQ(t.jj_ex_btm, 0);
    EXPECT_EQ(t.nlat_inc_out, 1);
    EXPECT_EQ(t.i_orca_out, mg::fold_none);
    EXPECT_EQ(t.c_orca_out.str(), "X");
    EXPECT_FALSE(t.depth_out.allocated());
    EXPECT_FALSE(r.c.fields.data3d_out.allocated());
    EXPECT_FALSE(t.l_identical_levels);
}

// The quotients 360 / dx and 180 / dy are formed in single precision and truncated: with the
// step 0.1 they are exactly 3600 and 1800, where the double quotient of the same step would
// truncate to 3599 (and 180 / 0.3 to 599). The steps are read in free form.
TEST(SphericTarget, SizesFromTheSteps) {
    // What double quotients would give.
    ASSERT_EQ(static_cast<int>(360.0 / double(0.1F)), 3599);
    ASSERT_EQ(static_cast<int>(180.0 / double(0.3F)), 599);

    struct Case {
        const char *dx, *dy;
        int ni, nj;
    };
    const Case cases[] = {
        {"1", "1", 360, 180},        {"0.1", "0.1", 3600, 1800}, {"0.7", "0.7", 514, 257},
        {"2.5", "2", 144, 90},       {"360", "180", 1, 1},       {" 0.5 ", "1.0d0", 720, 180},
        {"5e-1,", ".25/", 720, 720}, {"+3", "0.3", 120, 600},    {"1.5 deg", "1E0", 240, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dx) + " / " + c.dy);
        TargetRun r;
        r.steps(c.dx, c.dy);
        const Outcome o = r.know_dim_out();
        ASSERT_FALSE(o.stopped);
        EXPECT_EQ(r.c.trg.ni_out, c.ni);
        EXPECT_EQ(r.c.trg.nj_out, c.nj);
        EXPECT_EQ(r.c.trg.nk_out, 1);
        EXPECT_EQ(o.lines, spheric_size_lines(std::to_string(c.ni) + "x " + std::to_string(c.nj)));
        // The sizing leaves the steps where the grid configuration reads them again.
        EXPECT_EQ(r.c.nhtarget.cv_lon_out.str(), zirmo::trim(c.dx));
    }
}

// The constant terms of the centres are single-precision values widened, the products double.
TEST(SphericTarget, CentresMixSingleAndDoublePrecision) {
    TargetRun r;
    r.steps("0.3", "0.3");
    ASSERT_FALSE(r.trg_domain().stopped);
    EXPECT_EQ(r.c.trg.lat_out(1, 1), -89.8499984741211);
    EXPECT_EQ(r.c.trg.lat_out(2, 1), -89.54999846220016);
    EXPECT_EQ(r.c.trg.lon_out(1, 1), double(0.5F * 0.3F));
    EXPECT_EQ(r.c.trg.lon_out(3, 1), 2.0 * double(0.3F) + double(0.5F * 0.3F));
}

// A step that is not a positive number, or that gives no point, stops the sizing with a
// message that names the setting and its text.
TEST(SphericTarget, UnusableStepsStop) {
    const std::string lon_hint = "  => cv_lon_out must hold the longitude step in degrees, a number that gives ni_out "
                                 "= 360.0 / step of at least 1";
    const std::string lat_hint = "  => cv_lat_out must hold the latitude step in degrees, a number that gives nj_out = "
                                 "180.0 / step of at least 1";
    const std::string head = " ERROR (know_dim_out of mod_grids): spheric target grid: ";
    struct Case {
        const char *dx, *dy;
        Lines lines;
    };
    const Case cases[] = {
        {"lon", "lat", {head + "cv_lon_out = \"lon\" is not a positive number!", lon_hint}},
        {"", "1", {head + "cv_lon_out = \"\" is not a positive number!", lon_hint}},
        {"0", "1", {head + "cv_lon_out = \"0\" is not a positive number!", lon_hint}},
        {"-1", "1", {head + "cv_lon_out = \"-1\" is not a positive number!", lon_hint}},
        {"1e40", "1", {head + "cv_lon_out = \"1e40\" is not a positive number!", lon_hint}},
        {"1.e", "1", {head + "cv_lon_out = \"1.e\" is not a positive number!", lon_hint}},
        {"400", "1", {head + "cv_lon_out = \"400\" gives ni_out = 0!", lon_hint}},
        {"1e-9", "1", {head + "cv_lon_out = \"1e-9\" gives too many points for ni_out!", lon_hint}},
        {"1", "abc", {head + "cv_lat_out = \"abc\" is not a positive number!", lat_hint}},
        {"1", "200", {head + "cv_lat_out = \"200\" gives nj_out = 0!", lat_hint}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dx) + " / " + c.dy);
        TargetRun r;
        r.steps(c.dx, c.dy);
        const Outcome o = r.know_dim_out();
        ASSERT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.lines, concat({" ", " Building regular spherical target grid!"}, c.lines));
    }
}

// A 3-D interpolation onto a built grid takes the source's depth file and variable, whatever the
// target ones say; the size block then shows three sizes in its wider frame.
TEST(SphericTarget, ThreeDimensionsUseTheSourceLevels) {
    ScratchDir scratch;
    const std::string cf_z = ncgen("netcdf d {\ndimensions:\n z = 3 ;\nvariables:\n float depth(z) ;\n"
                                   "  depth:units = \"m\" ;\ndata:\n depth = 5, 10, 20 ;\n}\n",
                                   "levels.nc");
    TargetRun r;
    r.steps("90", "90");
    r.source_levels({5.0F, 10.0F, 20.0F});
    r.c.n3d.cf_z_in = cf_z;
    r.c.n3d.cv_z_in = "depth";
    r.c.n3d.cf_z_out = "target_levels.nc";
    r.c.n3d.cv_z_out = "deptht";
    const Outcome o = r.trg_domain();
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(r.c.n3d.cf_z_out.str(), cf_z);
    EXPECT_EQ(r.c.n3d.cv_z_out.str(), "depth");
    EXPECT_EQ(r.c.trg.nk_out, 3);
    EXPECT_TRUE(
        has_block(o.lines, {" ", " Building regular spherical target grid!", " ",
                            " Since we are building our own spherical target grid,",
                            " we are going to use source levels as target levels!", " ",
                            "  => we read target levels in the following file:", " " + cf_z, " ", " nk_out = 3", " ",
                            tilde_rule(71), " Target grid dimension is 4x 2x 3", tilde_rule(71), " ", " "}));
    EXPECT_TRUE(has_block(o.lines, {" ", " Target Depths =", " 5.0 10.0 20.0", " "}));
    // No mask file for a 3-D target: unmasked, with a warning.
    EXPECT_TRUE(has_block(o.lines, {" WARNING: no target 3D land-sea mask provided (cf_lsm_out)!", " "}));
    for (const auto m : r.c.trg.mask_out.values()) ASSERT_EQ(m, 1);
    // z levels are held once, as column (1, 1); the fields are whole, and no 2-D record is made.
    EXPECT_EQ(r.c.trg.depth_out.extents(), (std::array<int, 3>{1, 1, 3}));
    EXPECT_EQ(r.c.trg.depth_out(1, 1, 3), 20.0F);
    EXPECT_EQ(r.c.fields.data3d_tmp.extents(), (std::array<int, 3>{4, 2, 3}));
    EXPECT_EQ(r.c.fields.depth_in_trgt2d.extents(), (std::array<int, 3>{1, 1, 3}));
    EXPECT_EQ(r.c.fields.data3d_out.extents(), (std::array<int, 3>{4, 2, 3}));
    EXPECT_FALSE(r.c.fields.data_out.allocated());
    EXPECT_EQ(r.c.attributes.nb_att_z, 1);
    EXPECT_EQ(r.c.attributes.vatt_info_z[0].att_text.str(), "m");
    // The same levels on both sides.
    EXPECT_TRUE(r.c.trg.l_identical_levels);
}

// ---- Sizes of a target read from a file -------------------------------------------------------

// A regular target counts its latitudes along the first dimension of 1-D variables and along the
// second of 2-D ones; a curvilinear one takes both sizes from its longitudes.
TEST(TargetSizes, RegularTargetWithOneOrTwoDimensionalVariables) {
    ScratchDir scratch;
    const std::string one_d = regular_target("one_d", axis(0.5, 1.0, 8), axis(-1.5, 1.0, 4));
    const std::string two_d = curvilinear_target(
        "two_d", 8, 4, [](int i, int) { return i - 0.5; }, [](int, int j) { return j - 2.5; });
    struct Case {
        std::string cf, cv_lon, cv_lat;
        bool lregout;
    };
    const Case cases[] = {
        {one_d, "lon", "lat", true}, {two_d, "nav_lon", "nav_lat", true}, {two_d, "nav_lon", "nav_lat", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cf + (c.lregout ? " regular" : " curvilinear"));
        TargetRun r;
        r.target_file(c.cf, c.lregout, c.cv_lon, c.cv_lat);
        const Outcome o = r.know_dim_out();
        ASSERT_FALSE(o.stopped);
        EXPECT_EQ(r.c.trg.ni_out, 8);
        EXPECT_EQ(r.c.trg.nj_out, 4);
        EXPECT_EQ(o.lines, Lines({tilde_rule(59), " Target grid dimension is 8x 4", tilde_rule(59), " ", " "}));
    }
}

// A coordinate or depth variable of no point along a dimension (an unlimited one with no entry
// yet; a second unlimited one in a netCDF-4 file, as the file's own record dimension is the first)
// stops the set-up before any target array is made, naming the variable, its file and the
// dimension.
TEST(TargetSizes, DimensionOfNoPointStops) {
    ScratchDir scratch;
    const auto file = [](const std::string& name, const std::string& dims, const std::string& vars) {
        return ncgen("netcdf " + name + " {\ndimensions:\n" + dims + "variables:\n" + vars + "}\n", name + ".nc");
    };
    const std::string reg_lon =
        file("reg_lon", " lon = UNLIMITED ;\n lat = 3 ;\n", " double lon(lon) ;\n double lat(lat) ;\n");
    const std::string reg_lat =
        file("reg_lat", " lat = UNLIMITED ;\n lon = 4 ;\n", " double lon(lon) ;\n double lat(lat) ;\n");
    const std::string curv_x = file("curv_x", " t = UNLIMITED ;\n x = UNLIMITED ;\n y = 3 ;\n",
                                    " double nav_lon(y, x) ;\n double nav_lat(y, x) ;\n");
    const std::string curv_y = file("curv_y", " t = UNLIMITED ;\n y = UNLIMITED ;\n x = 4 ;\n",
                                    " double nav_lon(y, x) ;\n double nav_lat(y, x) ;\n");
    const std::string curv_lat = file("curv_lat", " t = UNLIMITED ;\n y0 = UNLIMITED ;\n y = 3 ;\n x = 4 ;\n",
                                      " double nav_lon(y, x) ;\n double nav_lat(y0, x) ;\n");
    const std::string reg = regular_target("reg", axis(0.5, 1.0, 4), axis(-1.5, 1.0, 3));
    const std::string levels = file("levels", " z = UNLIMITED ;\n", " float deptht(z) ;\n");
    struct Case {
        const char* name;
        std::string cf;
        bool lregout;
        bool levels; // a 3-D interpolation onto the levels of "levels.nc"
        std::string cv, axis, need;
    };
    const std::string grid = "a target grid needs points along both horizontal dimensions";
    const Case cases[] = {
        {"RegularLongitudes", reg_lon, true, false, "lon", "first (longitude)", grid},
        {"RegularLatitudes", reg_lat, true, false, "lat", "first (latitude)", grid},
        {"CurvilinearColumns", curv_x, false, false, "nav_lon", "first (longitude)", grid},
        {"CurvilinearRows", curv_y, false, false, "nav_lon", "second (latitude)", grid},
        {"CurvilinearRowsOfLatitudes", curv_lat, false, false, "nav_lat", "second (latitude)", grid},
        {"RegularGridAsRegularTargetOfTwoDimensions", curv_y, true, false, "nav_lon", "second (latitude)", grid},
        {"Levels", reg, true, true, "deptht", "first (level)", "a 3-D interpolation needs at least one target level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetRun r;
        const bool lon_lat = c.cf == reg_lon || c.cf == reg_lat || c.cf == reg;
        r.target_file(c.cf, c.lregout, lon_lat ? "lon" : "nav_lon", lon_lat ? "lat" : "nav_lat");
        if (c.levels) {
            r.source_levels({5.0F, 15.0F});
            r.c.n3d.cf_z_out = levels;
            r.c.n3d.cv_z_out = "deptht";
        }
        const std::string cf = c.levels ? levels : c.cf;
        const Outcome o = r.trg_domain();
        ASSERT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        ASSERT_GE(o.lines.size(), 2U);
        EXPECT_EQ(Lines(o.lines.end() - 2, o.lines.end()),
                  Lines({" ERROR (know_dim_out)! variable " + c.cv + " of " + cf + " has no point along its " + c.axis +
                             " dimension!",
                         "    => its length is 0: " + c.need}));
        EXPECT_FALSE(r.c.trg.mask_out.allocated());
        EXPECT_FALSE(r.c.trg.lon_out.allocated());
    }
}

// ---- Points outside a regional source ---------------------------------------------------------

namespace {

std::string lon_window(const std::string& lo, const std::string& hi) {
    return "  => going to disregard points of target domain with lon < " + lo + " and lon > " + hi;
}
std::string lat_window(const std::string& lo, const std::string& hi) {
    return "  => going to disregard points of target domain with lat < " + lo + " and lat > " + hi;
}

struct WindowCase {
    const char* name;
    double lon_min, lon_max, lat_min, lat_max;
    bool glob_lon, glob_lat;
    Lines window_lines;                     // the window lines, in order (each a line of its own)
    double lon_min_after, lon_max_after;    // the source's window once the set-up is done
    std::function<bool(double, double)> in; // the target point (lon, lat) keeps 1
};

// Onto the 1-degree spheric target (longitudes 0.5 ... 359.5, latitudes -89.5 ... 89.5).
const WindowCase window_cases[] = {
    {"GlobalSource", 0.5, 359.5, -89.5, 89.5, true, true, {}, 0.5, 359.5, [](double, double) { return true; }},
    {"EastOf180",
     200.0,
     250.0,
     -89.5,
     89.5,
     false,
     true,
     {lon_window(" 200.00", " 250.00")},
     -160.0,
     -110.0,
     [](double lon, double) { return lon >= 200.0 && lon <= 250.0; }},
    {"AcrossGreenwich",
     -20.0,
     40.0,
     -89.5,
     89.5,
     false,
     true,
     {lon_window(" -20.00", "  40.00")},
     -20.0,
     40.0,
     [](double lon, double) { return lon <= 40.0 || lon >= 340.0; }},
    // A window that crosses 180 E: read 120 ... 290, converted 120 ... -70.
    {"AcrossTheDateLine",
     120.0,
     290.0,
     -89.5,
     89.5,
     false,
     true,
     {lon_window(" 120.00", " 290.00")},
     120.0,
     -70.0,
     [](double lon, double) { return lon >= 120.0 && lon <= 290.0; }},
    // A 2.5-degree grid stored 0 ... 357.5 and classed regional, with a latitude window too.
    {"CoarseGridStoredFromZero",
     0.0,
     357.5,
     -60.0,
     60.0,
     false,
     false,
     {lon_window("   0.00", " 357.50"), lat_window(" -60.00", "  60.00"), " "},
     0.0,
     -2.5,
     [](double lon, double lat) { return lon <= 357.5 && lat >= -60.0 && lat <= 60.0; }},
    {"LatitudesOnly",
     0.5,
     359.5,
     -60.0,
     70.0,
     true,
     false,
     {lat_window(" -60.00", "  70.00"), " "},
     0.5,
     359.5,
     [](double, double lat) { return lat >= -60.0 && lat <= 70.0; }},
};

class Window : public ::testing::TestWithParam<WindowCase> {};

} // namespace

TEST_P(Window, IgnoreIsOneExactlyInsideTheSource) {
    const WindowCase& w = GetParam();
    TargetRun r;
    r.regional(w.lon_min, w.lon_max, w.lat_min, w.lat_max, w.glob_lon, w.glob_lat);
    const Outcome o = r.trg_domain();
    ASSERT_FALSE(o.stopped);
    const auto& t = r.c.trg;
    int kept = 0, expected_kept = 0;
    for (int jj = 1; jj <= t.nj_out; ++jj) {
        for (int ji = 1; ji <= t.ni_out; ++ji) {
            const bool in = w.in(t.lon_out(ji, 1), t.lat_out(jj, 1));
            ASSERT_EQ(t.ignore(ji, jj), in ? 1 : 0) << "at " << t.lon_out(ji, 1) << ", " << t.lat_out(jj, 1);
            kept += t.ignore(ji, jj);
            expected_kept += in ? 1 : 0;
        }
    }
    EXPECT_EQ(kept, expected_kept);
    EXPECT_GT(kept, 0);
    EXPECT_EQ(r.c.src.lon_min_1, w.lon_min_after);
    EXPECT_EQ(r.c.src.lon_max_1, w.lon_max_after);
    if (w.window_lines.empty()) {
        EXPECT_TRUE(lines_starting(o.lines, "  => going to disregard").empty());
    } else {
        // The window lines follow the latitude report.
        EXPECT_TRUE(has_block(o.lines, concat({" Latitude min on target grid = -89.5", " "}, w.window_lines)));
    }
}

INSTANTIATE_TEST_SUITE_P(TargetDomain, Window, ::testing::ValuesIn(window_cases), CaseName());

// A target point exactly on a bound of the window keeps 1; the comparisons are in (-180, 180].
TEST(TargetDomain, WindowBoundsAreInside) {
    ScratchDir scratch;
    TargetRun r;
    r.target_file(regular_target("bounds", {339.5, 340.0, 40.0, 40.5}, {0.0, 1.0}), true, "lon", "lat");
    r.regional(-20.0, 40.0, -89.5, 89.5, false, true);
    ASSERT_FALSE(r.trg_domain().stopped);
    for (int jj = 1; jj <= 2; ++jj) {
        EXPECT_EQ(r.c.trg.ignore(1, jj), 0);
        EXPECT_EQ(r.c.trg.ignore(2, jj), 1);
        EXPECT_EQ(r.c.trg.ignore(3, jj), 1);
        EXPECT_EQ(r.c.trg.ignore(4, jj), 0);
    }
}

// ---- Rows beyond the source's latitudes -------------------------------------------------------

namespace {

struct RowsCase {
    const char* name;
    std::vector<double> lat; // the target latitudes, row by row
    double min_lat_in, max_lat_in;
    int nlat_inc_out, jj_ex_top, jj_ex_btm;
    Lines row_lines;      // the lines of jj_ex_top and jj_ex_btm
    std::set<int> masked; // the target rows masked at every level
};

std::set<int> rows(int from, int to) {
    std::set<int> s;
    for (int j = from; j <= to; ++j) s.insert(j);
    return s;
}

const RowsCase rows_cases[] = {
    {"Increasing",
     axis(-89.5, 1.0, 180),
     -60.0,
     70.0,
     1,
     160,
     31,
     {" jj_ex_top = 160 69.5", " jj_ex_btm = 31 -59.5"},
     rows(1, 31)},
    {"Decreasing",
     axis(89.5, -1.0, 180),
     -60.0,
     70.0,
     -1,
     21,
     150,
     {" jj_ex_top = 21 69.5", " jj_ex_btm = 150 -59.5"},
     rows(150, 180)},
    // The target's northern end at the source's: no walk on that side.
    {"NorthEndAtTheSourceEnd", axis(-89.5, 1.0, 180), -60.0, 89.5, 1, 0, 31, {" jj_ex_btm = 31 -59.5"}, rows(1, 31)},
    {"SouthEndAtTheSourceEnd", axis(-89.5, 1.0, 180), -89.5, 70.0, 1, 160, 0, {" jj_ex_top = 160 69.5"}, {}},
    // Walks that stop at their first row: no target row inside the source on that side.
    {"NorthOfTheSource", {0.0, 5.0, 10.0}, -60.0, -30.0, 1, 0, 0, {}, {}},
    {"NorthOfTheSourceDecreasing", {10.0, 5.0, 0.0}, -60.0, -30.0, -1, 0, 0, {}, {}},
    {"SouthOfTheSource", {-85.0, -80.0, -75.0}, -60.0, -30.0, 1, 0, 0, {}, {}},
    {"SouthOfTheSourceDecreasing", {-75.0, -80.0, -85.0}, -60.0, -30.0, -1, 0, 0, {}, {}},
    // One row inside, at the northern end: the southern walk ends on it.
    {"OneRowInside", {-85.0, -80.0, -50.0}, -60.0, -30.0, 1, 0, 3, {" jj_ex_btm = 3 -50.0"}, rows(1, 3)},
};

class Rows : public ::testing::TestWithParam<RowsCase> {};

} // namespace

TEST_P(Rows, LastRowsInsideTheSourceAndTheSouthernMaskRows) {
    const RowsCase& c = GetParam();
    ScratchDir scratch;
    TargetRun r;
    r.target_file(regular_target("rows", {0.5, 1.5}, c.lat), true, "lon", "lat");
    r.regional(0.5, 359.5, c.min_lat_in, c.max_lat_in, true, true);
    const Outcome o = r.trg_domain();
    ASSERT_FALSE(o.stopped);
    const auto& t = r.c.trg;
    EXPECT_EQ(t.nlat_inc_out, c.nlat_inc_out);
    EXPECT_EQ(t.jj_ex_top, c.jj_ex_top);
    EXPECT_EQ(t.jj_ex_btm, c.jj_ex_btm);
    EXPECT_EQ(concat(lines_starting(o.lines, " jj_ex_top"), lines_starting(o.lines, " jj_ex_btm")), c.row_lines);
    for (int jj = 1; jj <= t.nj_out; ++jj)
        for (int ji = 1; ji <= t.ni_out; ++ji)
            ASSERT_EQ(t.mask_out(ji, jj, 1), c.masked.count(jj) ? 0 : 1) << "row " << jj;
}

INSTANTIATE_TEST_SUITE_P(TargetDomain, Rows, ::testing::ValuesIn(rows_cases), CaseName());

// The southern rows are masked at every level of a 3-D target.
TEST(TargetDomain, SouthernRowsMaskedAtEveryLevel) {
    ScratchDir scratch;
    const std::string cf = regular_target("rows3d", {0.5, 1.5, 2.5}, axis(-89.5, 1.0, 180));
    TargetRun r;
    r.target_file(cf, true, "lon", "lat");
    r.regional(0.5, 359.5, -60.0, 70.0, true, true);
    r.source_levels({5.0F, 10.0F});
    r.c.n3d.cf_z_out = ncgen("netcdf d {\ndimensions:\n z = 2 ;\nvariables:\n float depth(z) ;\ndata:\n"
                             " depth = 5, 10 ;\n}\n",
                             "levels.nc");
    r.c.n3d.cv_z_out = "depth";
    ASSERT_FALSE(r.trg_domain().stopped);
    const auto& m = r.c.trg.mask_out;
    ASSERT_EQ(m.extent(2), 2);
    for (int jk = 1; jk <= 2; ++jk)
        for (int jj = 1; jj <= 180; ++jj)
            for (int ji = 1; ji <= 3; ++ji) ASSERT_EQ(m(ji, jj, jk), jj <= 31 ? 0 : 1);
}

// A curvilinear target keeps 0 in both rows and takes its orientation from column 1 alone.
TEST(TargetDomain, CurvilinearTargetOrientationFromItsFirstColumn) {
    ScratchDir scratch;
    struct Case {
        const char* name;
        std::function<double(int, int)> lat;
        int nlat_inc_out;
    };
    const Case cases[] = {
        // Column 1 runs south, the others north.
        {"FirstColumnSouthward", [](int i, int j) { return i == 1 ? 80.0 - 20.0 * j : -80.0 + 20.0 * j; }, -1},
        {"FirstColumnNorthward", [](int i, int j) { return i == 1 ? -80.0 + 20.0 * j : 80.0 - 20.0 * j; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetRun r;
        r.target_file(curvilinear_target(
                          c.name, 3, 7, [](int i, int) { return 10.0 * i; }, c.lat),
                      false);
        r.regional(0.5, 359.5, -30.0, 30.0, true, false);
        const Outcome o = r.trg_domain();
        ASSERT_FALSE(o.stopped);
        EXPECT_EQ(r.c.trg.nlat_inc_out, c.nlat_inc_out);
        EXPECT_EQ(r.c.trg.jj_ex_top, 0);
        EXPECT_EQ(r.c.trg.jj_ex_btm, 0);
        EXPECT_TRUE(lines_starting(o.lines, " jj_ex").empty());
        EXPECT_EQ(r.c.trg.max_lat_out, 60.0);
        EXPECT_EQ(r.c.trg.min_lat_out, -60.0);
        // No coordinate arrays are printed for a curvilinear target.
        EXPECT_FALSE(has_line(o.lines, " Target Longitude array (deg.E):"));
        for (const auto m : r.c.trg.mask_out.values()) ASSERT_EQ(m, 1);
    }
}

// ---- Identical levels -------------------------------------------------------------------------

namespace {

struct LevelsCase {
    const char* name;
    std::vector<float> src, trg; // the depths of the source and of the target file
    bool compared, identical;
    int src_order = 1; // the source's nz_inc_in: -1 for depths decreasing with the index
};

// Levels are compared from the surface down, whatever order each grid stores them in.
const LevelsCase levels_cases[] = {
    {"WithinAMillimetre", {5.0F, 10.0F, 20.0F}, {5.0F, 10.0009F, 20.0F}, true, true},
    {"JustBeyond", {5.0F, 10.0F, 20.0F}, {5.0F, 10.001F, 20.0F}, true, false},
    {"OneLevel", {10.0F}, {10.0F}, false, false},
    {"OtherCount", {5.0F, 10.0F, 20.0F}, {5.0F, 10.0F, 20.0F, 40.0F}, false, false},
    {"SourceStoredDeepestFirst", {20.0F, 10.0F, 5.0F}, {5.0F, 10.0009F, 20.0F}, true, true, -1},
    {"TargetStoredDeepestFirst", {5.0F, 10.0F, 20.0F}, {20.0F, 10.0009F, 5.0F}, true, true},
    {"BothStoredDeepestFirst", {20.0F, 10.0F, 5.0F}, {20.0F, 10.0009F, 5.0F}, true, true, -1},
    {"OppositeOrdersJustBeyond", {20.0F, 10.0F, 5.0F}, {5.0F, 10.001F, 20.0F}, true, false, -1},
};

class Levels : public ::testing::TestWithParam<LevelsCase> {};

} // namespace

TEST_P(Levels, SourceAndTargetLevelsCompared) {
    const LevelsCase& c = GetParam();
    ScratchDir scratch;
    std::vector<double> d(c.trg.begin(), c.trg.end());
    const std::string cf = ncgen("netcdf d {\ndimensions:\n z = " + std::to_string(d.size()) +
                                     " ;\nvariables:\n float depth(z) ;\ndata:\n depth = " + cdl_list(d) + " ;\n}\n",
                                 "levels.nc");
    TargetRun r;
    r.steps("90", "90");
    r.source_levels(c.src);
    r.c.src.nz_inc_in = c.src_order;
    r.c.n3d.cf_z_in = cf;
    r.c.n3d.cv_z_in = "depth";
    const Outcome o = r.trg_domain();
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(r.c.trg.l_identical_levels, c.identical);
    const Lines mhhh = lines_starting(o.lines, "Mhhh");
    if (!c.compared) {
        EXPECT_TRUE(mhhh.empty());
        EXPECT_TRUE(lines_starting(o.lines, "  => well").empty());
        return;
    }
    EXPECT_EQ(mhhh, Lines{"Mhhh interesting, target and vertical both have 0003 vertical levels!"});
    const Lines verdict = lines_starting(o.lines, "  => well");
    ASSERT_EQ(verdict.size(), 1U);
    if (c.identical) {
        const std::string head = "  => well, they are actually identical! ";
        ASSERT_EQ(verdict[0].substr(0, head.size()), head);
        // (0.0009 m in mm)^2, about 0.81.
        EXPECT_NEAR(std::stod(verdict[0].substr(head.size())), 0.81, 0.005);
    } else {
        EXPECT_EQ(verdict[0], "  => well, they are not identical...");
    }
    EXPECT_TRUE(has_block(o.lines, {verdict[0], " "}));
}

INSTANTIATE_TEST_SUITE_P(TargetDomain, Levels, ::testing::ValuesIn(levels_cases), CaseName());

// Whether the depths of the levels are held once is the kind of the levels, set where their arrays
// are made: z levels in one column; s-levels in every column, also on a target of one point, whose
// array of depths has the shape of one column.
TEST(SphericTarget, LevelsOfOnePointHoldTheirDepthsByTheirKind) {
    ScratchDir scratch;
    const std::string cf_z =
        ncgen("netcdf d {\ndimensions:\n z = 2 ;\n y = 1 ;\n x = 1 ;\nvariables:\n"
              " float depth(z) ;\n float bathy(y, x) ;\ndata:\n depth = 5, 15 ;\n bathy = 100 ;\n}\n",
              "levels.nc");
    for (const bool sigma : {false, true}) {
        SCOPED_TRACE(sigma ? "s-levels" : "z levels");
        TargetRun r;
        r.steps("360", "180"); // one point
        r.source_levels({5.0F, 15.0F});
        r.c.n3d.cf_z_in = cf_z;
        r.c.n3d.cv_z_in = "depth";
        if (sigma) {
            r.c.n3d.ctype_z_out = "sigma";
            r.c.n3d.ssig_out = {2, 4, 2, 6.0F, 2.0F, 10.0F, 10.0F};
            r.c.n3d.cf_bathy_out = cf_z;
            r.c.n3d.cv_bathy_out = "bathy";
        }
        const Outcome o = r.trg_domain();
        ASSERT_FALSE(o.stopped) << ::testing::PrintToString(o.lines);
        EXPECT_EQ(r.c.trg.depth_out.extents(), (std::array<int, 3>{1, 1, 2}));
        EXPECT_EQ(r.c.trg.level_kind_out, sigma ? zirmo::mod_conf::level_kind::s : zirmo::mod_conf::level_kind::z);
        EXPECT_EQ(zirmo::mod_conf::one_depth_column(r.c.trg.level_kind_out), !sigma);
        EXPECT_EQ(r.c.fields.depth_in_trgt2d.extents(), (std::array<int, 3>{1, 1, 2})); // z source levels
    }
}
