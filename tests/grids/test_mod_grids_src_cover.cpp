// mod_grids: the longitude cover of a source: global or regional, the window of a regional source
// whichever longitude convention its file uses, the fact that the cover differs from the one the
// extremes alone give, and the target points kept by that window.
#include "grids/test_mod_grids_src_helpers.hpp"
#include "grids/test_mod_grids_trg.hpp"

#include "zirmo_gengrid/gengrid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::src;
namespace gg = zirmo::gengrid;

namespace {

using zirmo::test::src::PrintTo;

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;

using Field = std::function<double(int, int)>;

/// A curvilinear source file of nx by ny points: "lon" and "lat" (y, x) of the functions of
/// (i, j), and the field "sst" (y, x).
std::string curvilinear_source(int nx, int ny, const Field& lon, const Field& lat) {
    return ncgen(cdl("x = " + std::to_string(nx) + " ; y = " + std::to_string(ny) + " ;",
                     {{"double lon(y, x)", cdl_list(field_values(nx, ny, lon))},
                      {"double lat(y, x)", cdl_list(field_values(nx, ny, lat))},
                      {"float sst(y, x)", cdl_list(field_values(nx, ny, [](int, int) { return 0.0; }))}}),
                 "src.nc");
}

/// A regular source file of the longitudes and latitudes given.
std::string regular_file(const std::vector<double>& lon, const std::vector<double>& lat) {
    return ncgen(regular_source(lon, lat, [](int, int) { return 0.0; }), "src.nc");
}

/// Longitudes of `v` above 180 taken 360 lower: the same points stored in -180 ... 180.
std::vector<double> stored_from_minus_180(std::vector<double> v) {
    for (double& x : v)
        if (x > 180.0) x -= 360.0;
    return v;
}

/// In degrees, a longitude in -180 ... 180.
double minus_180_to_180(double x) { return x > 180.0 ? x - 360.0 : x; }

// ---- Curvilinear grids: a point (lon, lat) of the grid at (i, j)

struct Point {
    double lon, lat;
};

/// A Lambert-conformal grid (tangent cone at 50 N) of nx by ny points `step_km` apart, centred
/// on 45 N and `lon0`: the rows curve, and the columns fan out from the cone's apex.
Point lambert(int i, int j, int nx, int ny, double step_km, double lon0) {
    const double r = 6371.0, phi1 = 50.0 * deg, phi0 = 45.0 * deg;
    const double n = std::sin(phi1);
    const double f = std::cos(phi1) * std::pow(std::tan(pi / 4 + phi1 / 2), n) / n;
    const double rho0 = r * f / std::pow(std::tan(pi / 4 + phi0 / 2), n);
    const double x = (i - (nx + 1) / 2.0) * step_km, y = (j - (ny + 1) / 2.0) * step_km;
    const double rho = std::sqrt(x * x + (rho0 - y) * (rho0 - y));
    const double theta = std::atan2(x, rho0 - y);
    return {lon0 + theta / n / deg, (2.0 * std::atan(std::pow(r * f / rho, 1.0 / n)) - pi / 2) / deg};
}

/// A rotated-pole grid: rotated longitudes and latitudes -20 ... 20 by 2 degrees, the pole of
/// the rotated grid at 39.25 N, 162 W, as a European regional model has it.
Point rotated_pole(int i, int j) {
    const double rlon = (-20.0 + 2.0 * (i - 1)) * deg, rlat = (-20.0 + 2.0 * (j - 1)) * deg;
    const double plat = 39.25 * deg, plon = -162.0 * deg;
    // The rotated point as a vector, turned by the colatitude of the pole about the y axis,
    // then by the pole's longitude (plus 180) about the z axis.
    const double x = std::cos(rlat) * std::cos(rlon), y = std::cos(rlat) * std::sin(rlon), z = std::sin(rlat);
    const double t = pi / 2 - plat;
    const double x1 = std::cos(t) * x + std::sin(t) * z, z1 = -std::sin(t) * x + std::cos(t) * z;
    const double lon = std::atan2(y, x1) + plon + pi;
    return {minus_180_to_180(std::fmod(lon / deg + 720.0, 360.0)), std::asin(z1) / deg};
}

// ---- Global or regional, and whether the class changed

struct CurvCase {
    const char* name;
    int nx, ny;
    Field lon, lat;
    int ewper;
    bool global;
    bool changed; // l_lon_cover_changed
};

/// A 2.5-degree global grid stored as 2-D coordinates: longitudes `first` + 2.5 (i - 1),
/// latitudes -88.75 ... 88.75.
CurvCase coarse_global(const char* name, double first, int ewper = 0, int nx = 144) {
    return {name,
            nx,
            72,
            [first](int i, int) { return first + 2.5 * (i - 1); },
            [](int, int j) { return -88.75 + 2.5 * (j - 1); },
            ewper,
            true,
            true};
}

Field lat_rows(double first, double step) {
    return [first, step](int, int j) { return first + step * (j - 1); };
}

const CurvCase curv_cases[] = {
    // Every row goes once round the circle: global, which the extremes alone did not give.
    coarse_global("TwoAndAHalfFromZero", 0.0),
    coarse_global("TwoAndAHalfFromMinus180", -180.0),
    coarse_global("TwoAndAHalfFrom100", 100.0), // the +360 wrap inside each row
    {"TwoAndAHalfWestward", 144, 72, [](int i, int) { return 357.5 - 2.5 * (i - 1); }, lat_rows(-88.75, 2.5), 0, true,
     true},
    {"T42", 128, 64, [](int i, int) { return 2.8125 * (i - 1); }, lat_rows(-87.1875, 2.8125 * 0.98), 0, true, true},
    // Not regular (one interior longitude moved by 1e-3), so not a regular grid stored in 2-D.
    {"OneLongitudeMoved", 144, 72, [](int i, int) { return 2.5 * (i - 1) + (i == 40 ? 1.0E-3 : 0.0); },
     lat_rows(-88.75, 2.5), 0, true, true},
    // Rows at exactly 90 S and 90 N, whose points store one longitude, are left out.
    {"PoleRowsOfOneLongitude", 144, 73, [](int i, int j) { return j == 1 || j == 73 ? 0.0 : 2.5 * (i - 1); },
     lat_rows(-90.0, 2.5), 0, true, true},
    // The last two columns repeat the first two: with ewper = 2 they close the rows.
    coarse_global("TwoOverlapColumns", 0.0, 2, 146),
    // Within the tolerance of 1e-4 degrees: the closing step 2.5 + 5e-5.
    {"ClosingStepWithinTolerance", 144, 72, [](int i, int) { return i == 144 ? 357.49995 : 2.5 * (i - 1); },
     lat_rows(-88.75, 2.5), 0, true, true},

    // Stays regional.
    {"OverlapColumnsWithoutEwper", 146, 72, [](int i, int) { return 2.5 * (i - 1); }, lat_rows(-88.75, 2.5), 0, false,
     false},
    {"OneColumnMissing", 143, 72, [](int i, int) { return 2.5 * (i - 1); }, lat_rows(-88.75, 2.5), 0, false, false},
    {"ClosingStepBeyondTolerance", 144, 72, [](int i, int) { return i == 144 ? 357.4998 : 2.5 * (i - 1); },
     lat_rows(-88.75, 2.5), 0, false, false},
    {"OneRowShort", 144, 72, [](int i, int j) { return j == 30 ? 2.48 * (i - 1) : 2.5 * (i - 1); },
     lat_rows(-88.75, 2.5), 0, false, false},
    {"StepOfTheWrongSign", 144, 72, [](int i, int) { return i == 50 ? 2.5 * 47.5 : 2.5 * (i - 1); },
     lat_rows(-88.75, 2.5), 0, false, false},
    // Going twice round: steps of 5 degrees over 144 columns.
    {"TwiceRound", 144, 72, [](int i, int) { return std::fmod(5.0 * (i - 1), 360.0); }, lat_rows(-88.75, 2.5), 0, false,
     false},
    {"OnlyPoleRows", 144, 2, [](int i, int) { return 2.5 * (i - 1); }, [](int, int j) { return j == 1 ? -90.0 : 90.0; },
     0, false, false},
    {"OneColumn", 1, 72, [](int, int) { return 0.0; }, lat_rows(-88.75, 2.5), 0, false, false},
    {"NotANumber", 144, 72,
     [](int i, int j) { return i == 3 && j == 4 ? std::numeric_limits<double>::quiet_NaN() : 2.5 * (i - 1); },
     lat_rows(-88.75, 2.5), 0, false, false},
    {"LambertConformal", 60, 40, [](int i, int j) { return lambert(i, j, 60, 40, 50.0, -100.0).lon; },
     [](int i, int j) { return lambert(i, j, 60, 40, 50.0, -100.0).lat; }, -1, false, false},
    {"RotatedPole", 21, 21, [](int i, int j) { return rotated_pole(i, j).lon; },
     [](int i, int j) { return rotated_pole(i, j).lat; }, -1, false, false},
    {"RegionalBox", 13, 13, [](int i, int) { return 150.0 + 5.0 * (i - 1); }, lat_rows(0.0, 5.0), -1, false, false},
};

using CurvClass = ScratchParamTest<CurvCase>;

TEST_P(CurvClass, GlobalWhenEveryRowClosesTheCircle) {
    const CurvCase& c = GetParam();
    SrcRun r(curvilinear_source(c.nx, c.ny, c.lon, c.lat), false);
    r.ninput.ewper = c.ewper;
    const Outcome o = r.run();
    ASSERT_FALSE(o.stopped) << shown(o.lines);
    EXPECT_EQ(r.src.l_glob_lon_wize, c.global);
    EXPECT_EQ(r.src.l_lon_cover_changed, c.changed);
    const std::string line = c.global ? " Looks like global setup (longitude-wise at least...)"
                                      : " Looks like regional setup (longitude-wise at least...)";
    EXPECT_TRUE(has_block(o.lines, {line})) << shown(o.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, CurvClass, ::testing::ValuesIn(curv_cases), CaseName{});

// The grids of the test-grid generator keep their class: the ORCA-like grids (with their two
// overlapping columns, `ewper` = 2) and a regular grid stored with 2-D coordinates.
TEST(CurvClassGenerated, GeneratedGridsKeepTheirClass) {
    const struct {
        int nx, ny;
        gg::Pivot pivot;
    } orca[] = {{182, 149, gg::Pivot::t_point}, {62, 50, gg::Pivot::t_point}, {62, 50, gg::Pivot::f_point}};
    for (const auto& g : orca) {
        ScratchDir scratch;
        gg::write_orca("grid.nc", gg::make_orca(g.nx, g.ny, g.pivot, 1));
        gg::write_sample("sst.nc", gg::make_orca(g.nx, g.ny, g.pivot, 1), 1);
        SrcRun r("sst.nc", false);
        r.ninput.cf_x_in = "grid.nc";
        r.ninput.cv_lon_in = "nav_lon";
        r.ninput.cv_lat_in = "nav_lat";
        r.ninput.ewper = 2;
        const Outcome o = r.run();
        ASSERT_FALSE(o.stopped) << shown(o.lines);
        SCOPED_TRACE(std::to_string(g.nx) + " x " + std::to_string(g.ny));
        // By the extremes alone, as before, or by the rows: the fact tells which.
        EXPECT_EQ(r.src.l_lon_cover_changed,
                  r.src.l_glob_lon_wize && !(r.src.min_lon_in < 2.5 && r.src.max_lon_in > 357.5));
    }
}

// A curvilinear source's class does not depend on the row order of its file.
TEST(CurvClassRows, StoredNorthToSouthAsSouthToNorth) {
    for (const bool reversed : {false, true}) {
        ScratchDir scratch;
        SrcRun r(curvilinear_source(
                     144, 72, [](int i, int) { return 2.5 * (i - 1); },
                     [reversed](int, int j) { return reversed ? 88.75 - 2.5 * (j - 1) : -88.75 + 2.5 * (j - 1); }),
                 false);
        r.noutput.cmethod = "bilin";
        ASSERT_FALSE(r.run().stopped);
        EXPECT_EQ(r.src.l_curv_rows_reversed, reversed);
        EXPECT_TRUE(r.src.l_glob_lon_wize);
    }
}

// ---- The window of a regional source

struct WindowCase {
    const char* name;
    std::vector<double> lon; // of a regular source, or of every row of a curvilinear one
    double cover_min, cover_max;
    bool changed;
    const char* range; // the printed line's extremes, as read
};

const WindowCase window_cases[] = {
    // The window as read, bit for bit, wherever it is the coverage.
    {"EastOf180", axis(200.0, 250.0, 5.0), 200.0, 250.0, false, " 200.00 and lon >  250.00"},
    {"AcrossGreenwich", axis(-30.0, 40.0, 5.0), -30.0, 40.0, false, " -30.00 and lon >   40.00"},
    {"Across180From0To360", axis(150.0, 210.0, 5.0), 150.0, 210.0, false, " 150.00 and lon >  210.00"},
    // Reaching round to within one step of itself: the window as read keeps every point.
    {"TwoAndAHalfExactlyMinus180To180", axis(-180.0, 180.0, 2.5), -180.0, 180.0, false, "-180.00 and lon >  180.00"},
    {"NinetyExactlyMinus180To180", {-180, -90, 0, 90, 180}, -180.0, 180.0, false, "-180.00 and lon >  180.00"},
    // Across 180 E stored in -180 ... 180: the window is the coverage after +360.
    {"Across180FromMinus180To180", stored_from_minus_180(axis(150.0, 210.0, 5.0)), 150.0, 210.0, true,
     "-175.00 and lon >  180.00"},
    {"Across180CellCentres", stored_from_minus_180(axis(152.5, 207.5, 5.0)), 152.5, 207.5, true,
     "-177.50 and lon >  177.50"},
    // Everything but the longitudes round Greenwich (0 E missing), stored in -180 ... 180: the
    // window as read would leave out the cell from 180 to 190 E and keep the gap round 0 E.
    {"GapAtGreenwich", stored_from_minus_180(axis(10.0, 350.0, 10.0)), 10.0, 350.0, true, "-170.00 and lon >  180.00"},
};

struct Storage {
    const char* name;
    bool lregin;
};

class SourceWindow : public ::testing::TestWithParam<std::tuple<WindowCase, Storage>> {
  protected:
    ScratchDir scratch_;
};

TEST_P(SourceWindow, CoverageWhicheverConvention) {
    const auto& [w, st] = GetParam();
    const std::vector<double> lat = axis(0.0, 60.0, 5.0);
    const int nx = static_cast<int>(w.lon.size()), ny = static_cast<int>(lat.size());
    const std::vector<double> lon = w.lon;
    SrcRun r(st.lregin ? regular_file(lon, lat)
                       : curvilinear_source(
                             nx, ny, [&lon](int i, int) { return lon[static_cast<std::size_t>(i - 1)]; },
                             [&lat](int, int j) { return lat[static_cast<std::size_t>(j - 1)]; }),
             st.lregin);
    r.ninput.ewper = -1;
    const Outcome o = r.run();
    ASSERT_FALSE(o.stopped) << shown(o.lines);
    EXPECT_FALSE(r.src.l_glob_lon_wize);
    EXPECT_EQ(r.src.lon_cover_min, w.cover_min);
    EXPECT_EQ(r.src.lon_cover_max, w.cover_max);
    EXPECT_EQ(r.src.l_lon_cover_changed, w.changed);
    // The extremes as read, kept and printed as before.
    EXPECT_EQ(r.src.lon_min_1, *std::min_element(lon.begin(), lon.end()));
    EXPECT_EQ(r.src.lon_max_1, *std::max_element(lon.begin(), lon.end()));
    EXPECT_TRUE(
        has_block(o.lines, {" Looks like regional setup (longitude-wise at least...)",
                            std::string("  => going to disregard points of target domain with lon < ") + w.range}))
        << shown(o.lines);
}

std::string window_name(const ::testing::TestParamInfo<std::tuple<WindowCase, Storage>>& p) {
    return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name;
}

const Storage storages[] = {{"Regular", true}, {"Curvilinear", false}};

INSTANTIATE_TEST_SUITE_P(Cases, SourceWindow,
                         ::testing::Combine(::testing::ValuesIn(window_cases), ::testing::ValuesIn(storages)),
                         window_name);

// A Lambert-conformal grid across 180 E, stored in -180 ... 180: its window is its coverage.
TEST(SourceWindowCurvilinear, LambertAcross180) {
    ScratchDir scratch;
    const auto at = [](int i, int j) { return lambert(i, j, 60, 40, 50.0, 180.0); };
    SrcRun r(curvilinear_source(
                 60, 40, [&](int i, int j) { return minus_180_to_180(at(i, j).lon); },
                 [&](int i, int j) { return at(i, j).lat; }),
             false);
    r.ninput.ewper = -1;
    ASSERT_FALSE(r.run().stopped);
    EXPECT_FALSE(r.src.l_glob_lon_wize);
    EXPECT_TRUE(r.src.l_lon_cover_changed);
    double lo = 360.0, hi = 0.0;
    for (int j = 1; j <= 40; ++j)
        for (int i = 1; i <= 60; ++i) {
            lo = std::min(lo, at(i, j).lon);
            hi = std::max(hi, at(i, j).lon);
        }
    EXPECT_GT(lo, 90.0);
    EXPECT_LT(hi, 270.0);
    EXPECT_NEAR(r.src.lon_cover_min, lo, 1.0E-9);
    EXPECT_NEAR(r.src.lon_cover_max, hi, 1.0E-9);
}

// ---- The target points the window keeps

/// The source set up from `cf`, then a 1-degree built target (0.5 ... 359.5, -89.5 ... 89.5).
struct PairRun {
    trg::TargetRun t;

    PairRun(const std::string& cf, bool lregin, int ewper) {
        mc::ninput_group& in = t.c.ninput;
        in.cf_in = cf;
        in.cv_in = "sst";
        in.cf_x_in = cf;
        in.cv_lon_in = "lon";
        in.cv_lat_in = "lat";
        in.lregin = lregin;
        in.ewper = ewper;
    }
    Outcome run() {
        mc::RunState& c = t.c;
        return run_captured([&] {
            mg::src_domain(c.ninput, c.n3d, c.noutput, c.nhtarget, c.src, c.fields, c.attributes, c.names);
            mg::trg_domain(t.setup());
        });
    }
    /// The target points kept: (lon, lat) of every point whose `ignore` is 1.
    [[nodiscard]] int kept(const std::function<bool(double, double)>& expected) const {
        const mc::target_domain& trg = t.c.trg;
        int n = 0;
        for (int jj = 1; jj <= trg.nj_out; ++jj)
            for (int ji = 1; ji <= trg.ni_out; ++ji) {
                const double lon = trg.lon_out(ji, 1), lat = trg.lat_out(jj, 1);
                EXPECT_EQ(trg.ignore(ji, jj), expected(lon, lat) ? 1 : 0) << "at " << lon << ", " << lat;
                if (::testing::Test::HasFailure()) return -1;
                n += trg.ignore(ji, jj);
            }
        return n;
    }
};

// A box 150 ... 210 E by 0 ... 60 N, stored either way, regular or curvilinear: the same target
// points, those within the box, keep 1 (60 x 60 of a 1-degree grid).
TEST(SourceWindowTarget, BoxAcross180KeepsThePointsWithinIt) {
    const std::vector<double> lats = axis(0.0, 60.0, 5.0);
    const auto inside = [](double lon, double lat) {
        return lon >= 150.0 && lon <= 210.0 && lat >= 0.0 && lat <= 60.0;
    };
    for (const bool lregin : {true, false}) {
        for (const bool from_minus_180 : {false, true}) {
            ScratchDir scratch;
            SCOPED_TRACE(std::string(lregin ? "regular" : "curvilinear") +
                         (from_minus_180 ? ", -180 ... 180" : ", 0 ... 360"));
            std::vector<double> lon = axis(150.0, 210.0, 5.0);
            if (from_minus_180) lon = stored_from_minus_180(lon);
            const std::string cf =
                lregin ? regular_file(lon, lats)
                       : curvilinear_source(
                             13, 13, [&lon](int i, int) { return lon[static_cast<std::size_t>(i - 1)]; },
                             [&lats](int, int j) { return lats[static_cast<std::size_t>(j - 1)]; });
            PairRun r(cf, lregin, -1);
            const Outcome o = r.run();
            ASSERT_FALSE(o.stopped) << shown(o.lines);
            EXPECT_EQ(r.kept(inside), 60 * 60);
            // The line keeps the extremes as read.
            const std::string range = from_minus_180 ? "-175.00 and lon >  180.00" : " 150.00 and lon >  210.00";
            EXPECT_TRUE(has_block(o.lines, {" Latitude min on target grid = -89.5", " ",
                                            "  => going to disregard points of target domain with lon < " + range}))
                << shown(o.lines);
        }
    }
}

// A regular 2.5-degree source stored exactly -180 ... 180 stays regional, and its window keeps
// every target point, those from 357.5 E round to 360 E included; a 2.5-degree source with 2-D
// coordinates 0 ... 357.5 is global and keeps every point too.
TEST(SourceWindowTarget, CoarseSourcesKeepEveryPoint) {
    const std::vector<double> lat = axis(-88.75, 88.75, 2.5);
    {
        ScratchDir scratch;
        PairRun r(regular_file(axis(-180.0, 180.0, 2.5), lat), true, 0);
        ASSERT_FALSE(r.run().stopped);
        EXPECT_FALSE(r.t.c.src.l_glob_lon_wize);
        EXPECT_EQ(r.kept([](double, double) { return true; }), 360 * 180);
    }
    {
        ScratchDir scratch;
        PairRun r(curvilinear_source(
                      144, 72, [](int i, int) { return 2.5 * (i - 1); },
                      [&lat](int, int j) { return lat[static_cast<std::size_t>(j - 1)]; }),
                  false, 0);
        ASSERT_FALSE(r.run().stopped);
        EXPECT_TRUE(r.t.c.src.l_glob_lon_wize);
        EXPECT_EQ(r.kept([](double, double) { return true; }), 360 * 180);
    }
}

// The window of the target set-up is the source's cover, the line its extremes as read.
TEST(SourceWindowTarget, CoverDecidesTheLineKeepsTheExtremesAsRead) {
    ScratchDir scratch;
    trg::TargetRun r;
    r.regional(-175.0, 180.0, -89.5, 89.5, false, true);
    r.c.src.lon_cover_min = 150.0;
    r.c.src.lon_cover_max = 210.0;
    const Outcome o = r.trg_domain();
    ASSERT_FALSE(o.stopped);
    EXPECT_TRUE(
        has_block(o.lines, {"  => going to disregard points of target domain with lon < -175.00 and lon >  180.00"}));
    int kept = 0;
    for (int ji = 1; ji <= r.c.trg.ni_out; ++ji) {
        const double lon = r.c.trg.lon_out(ji, 1);
        EXPECT_EQ(r.c.trg.ignore(ji, 1), lon >= 150.0 && lon <= 210.0 ? 1 : 0) << lon;
        kept += r.c.trg.ignore(ji, 1);
    }
    EXPECT_EQ(kept, 60);
    // The extremes as read are converted as before; the cover is left as it is.
    EXPECT_EQ(r.c.src.lon_min_1, -175.0);
    EXPECT_EQ(r.c.src.lon_max_1, 180.0);
    EXPECT_EQ(r.c.src.lon_cover_min, 150.0);
    EXPECT_EQ(r.c.src.lon_cover_max, 210.0);
}

} // namespace
