// mod_grids: the coordinate readers and their checks of the stored shapes.
#include "grids/mod_grids.hpp"

#include "common/test_cdl.hpp"
#include "common/test_common.hpp"
#include "netcdf_io/io_ezcdf.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace mg = zirmo::mod_grids;
using namespace zirmo::test;
using zirmo::Array1f;
using zirmo::Array2d;
using Lines = std::vector<std::string>;

namespace {

/// One variable of a CDL file: its declaration and its values in the file's order.
struct Var {
    std::string decl; // "double nav_lon(y, x)", attributes on following lines allowed
    std::vector<double> values;
};

/// A CDL file of the given dimensions (CDL text, "x = 3 ; y = 2 ;") and variables.
std::string cdl(const std::string& dims, const std::vector<Var>& vars) {
    std::string s = "netcdf grid {\ndimensions:\n" + dims + "\nvariables:\n";
    for (const Var& v : vars) s += "  " + v.decl + " ;\n";
    s += "data:\n";
    for (const Var& v : vars) {
        const std::string name = v.decl.substr(v.decl.find(' ') + 1, v.decl.find('(') - v.decl.find(' ') - 1);
        s += " " + name + " = " + cdl_list(v.values) + " ;\n";
    }
    return s + "}\n";
}

/// Longitudes 10, 20, 30 ... of a regular grid, as they would be stored on every row.
double reg_lon(int i) { return 10.0 * i; }
/// Latitudes -40, -35, ... of a regular grid.
double reg_lat(int j) { return -45.0 + 5.0 * j; }

Lines read_2d(const std::string& cf) {
    return {" ", "  --- GETVAR_2D: opening file " + cf + " !", "  --- GETVAR_2D: closing file " + cf + " !", " "};
}

Lines not_1d_warning(const std::string& domain, const std::string& axis, const std::string& cv, const std::string& cf,
                     const std::string& key) {
    return {" ", " Warning! " + domain + " " + axis + " " + cv + " is not 1D!", " In the file " + cf,
            "  => maybe you should specify " + key + " = F in the namelist?",
            "  => anyway we assume you know what you are doing!"};
}

Lines assuming_block(const std::string& domain, const std::string& key) {
    const std::string rule = " " + std::string(98, '=');
    return {" ",
            rule,
            "  *** Assuming that " + domain + " grid is regular even though longitude and latidude are 2D!",
            "                      (because you set " + key + "=.TRUE. in the namelist)",
            rule,
            " "};
}

Lines not_qualified(const std::string& domain, const std::string& key) {
    return {" Error! We checked, and 2D " + domain + " longitude/latitude do not qualify for a regular grid!!!!",
            "        => so set " + key + " to .FALSE. !"};
}

/// A reader call with its arrays and the flags of both domains (source, target); the call is
/// handed the flag of the domain it reads, as the domain set-up hands its own.
struct Read {
    int iv = mg::domain_source;
    bool lreg = true;
    std::string cf, cv_lon = "nav_lon", cv_lat = "nav_lat";
    Array2d xlon, xlat;
    std::array<bool, 2> flags{};

    Outcome run() {
        bool& flag = flags[iv == mg::domain_source ? 0 : 1];
        return run_captured([&] { mg::rd_grid(iv, lreg, cf, cv_lon, cv_lat, xlon, xlat, flag); });
    }
};

/// 2-D coordinates nx by ny of a regular grid, with `dlon(i, j)` added to the longitudes and
/// `dlat(i, j)` to the latitudes.
template <class FL, class FT> std::string regular_as_2d(int nx, int ny, FL dlon, FT dlat) {
    return cdl("  x = " + std::to_string(nx) + " ; y = " + std::to_string(ny) + " ;",
               {{"double nav_lon(y, x)", field_values(nx, ny, [&](int i, int j) { return reg_lon(i) + dlon(i, j); })},
                {"double nav_lat(y, x)", field_values(nx, ny, [&](int i, int j) { return reg_lat(j) + dlat(i, j); })}});
}

auto no_change = [](int, int) { return 0.0; };

class RdGrid : public ::testing::Test {
  protected:
    ScratchDir scratch_;
};

} // namespace

// ---- Regular grids -----------------------------------------------------------------------

// Two 1-D variables, one of them with a time dimension, which does not count: no warning, the
// vectors land in the first columns.
TEST_F(RdGrid, RegularGridOfTwoVectors) {
    Read r;
    r.cf = ncgen(cdl("  lon = 4 ; lat = 3 ; time = UNLIMITED ;",
                     {{"double lon(lon)", {10, 20, 30, 40}}, {"double lat(time, lat)", {-40, -35, -30}}}),
                 "reg1d.nc");
    r.cv_lon = "lon";
    r.cv_lat = "lat";
    r.xlon.create(4, 1);
    r.xlat.create(3, 1);
    r.xlon.fill(99.0);
    const Outcome o = r.run();
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(o.lines, (Lines{" ", " Opening regular grid lon , lat in file reg1d.nc ."}));
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(r.xlon(i, 1), reg_lon(i));
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(r.xlat(j, 1), reg_lat(j));
    EXPECT_EQ(r.flags, (std::array<bool, 2>{false, false}));
}

TEST_F(RdGrid, RegularGridOfVectorsOfOtherLengthsStops) {
    Read r;
    r.cf = ncgen(cdl("  lon = 4 ; lat = 3 ;", {{"double lon(lon)", {10, 20, 30, 40}}, {"double lat(lat)", {1, 2, 3}}}),
                 "reg1d.nc");
    r.cv_lon = "lon";
    r.cv_lat = "lat";
    r.xlon.create(4, 1);
    r.xlat.create(4, 1);
    const Outcome o = r.run();
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines,
              (Lines{" ", " Opening regular grid lon , lat in file reg1d.nc .",
                     " Error! source longitude lon and latitude lat do not agree in dimension with configuration "
                     "dimension!",
                     " In the file reg1d.nc"}));
}

// 2-D coordinates declared regular are accepted when the deviations of each row (column) from
// the first cancel: the vectors are then row 2 of the longitudes and column 2 of the latitudes,
// deviations included.
TEST_F(RdGrid, RegularGridStoredIn2DWithCancellingDeviations) {
    auto dlon = [](int i, int j) { return j == 2 ? (i == 1 ? 1.0E-3 : i == 3 ? -1.0E-3 : 0.0) : 0.0; };
    auto dlat = [](int i, int j) { return i == 2 ? (j == 1 ? -1.0E-3 : j == 2 ? 1.0E-3 : 0.0) : 0.0; };
    for (const int iv : {mg::domain_source, 1, 2}) {
        const bool source = iv == mg::domain_source;
        const std::string domain = source ? "source" : "target", key = source ? "lregin" : "lregout";
        Read r;
        r.iv = iv;
        r.cf = ncgen(regular_as_2d(4, 3, dlon, dlat), "reg2d.nc");
        r.xlon.create(4, 1);
        r.xlat.create(3, 1);
        const Outcome o = r.run();
        ASSERT_FALSE(o.stopped) << iv;
        const std::string cf = r.cf;
        const Lines expected = concat(
            concat(concat(concat(Lines{" ", " Opening regular grid nav_lon , nav_lat in file reg2d.nc ."},
                                 not_1d_warning(domain, "longitude", "nav_lon", cf, key)),
                          not_1d_warning(domain, "latitude", "nav_lat", cf, key)),
                   concat(assuming_block(domain, key), concat(read_2d(cf), read_2d(cf)))),
            Lines{"  *** OK! You were right, " + domain + " longitude and latitude are 2D but the grid is regular!",
                  " "});
        EXPECT_EQ(o.lines, expected) << iv;
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(r.xlon(i, 1), reg_lon(i) + dlon(i, 2)) << i;
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(r.xlat(j, 1), reg_lat(j) + dlat(2, j)) << j;
        EXPECT_EQ(r.flags, (std::array<bool, 2>{source, !source})) << iv;
    }
}

// The tolerance is the single-precision 1.0E-6 compared strictly: a row (a column) whose
// deviations add up to exactly that passes, one beyond it fails, and a single deviation of
// 2.0E-6 fails.
TEST_F(RdGrid, RegularityToleranceOfRowsAndColumns) {
    const double tol = double(1.0E-6F);
    struct Case {
        const char* name;
        double lon_dev, lat_dev; // added at one point of row 3 (longitudes), column 3 (latitudes)
        bool passes;
    } cases[] = {
        {"at_tolerance", tol, -tol, true},
        {"lon_beyond", std::nextafter(tol, 1.0), 0.0, false},
        {"lat_beyond", 0.0, -std::nextafter(tol, 1.0), false},
        {"single_deviation", 2.0E-6, 0.0, false},
        {"both_fail", 2.0E-6, 2.0E-6, false},
    };
    for (const Case& c : cases) {
        // Deviations on points whose stored values are 0, so that each difference is exact.
        const std::string text =
            cdl("  x = 3 ; y = 3 ;", {{"double nav_lon(y, x)", {0, 1, 2, 0, 1, 2, c.lon_dev, 1, 2}},
                                      {"double nav_lat(y, x)", {0, 0, c.lat_dev, 1, 1, 1, 2, 2, 2}}});
        Read r;
        r.cf = ncgen(text, std::string(c.name) + ".nc");
        r.xlon.create(3, 1);
        r.xlat.create(3, 1);
        const Outcome o = r.run();
        EXPECT_EQ(o.stopped, !c.passes) << c.name;
        ASSERT_GE(o.lines.size(), 2U);
        const Lines tail(o.lines.end() - 2, o.lines.end());
        if (c.passes) {
            EXPECT_EQ(tail[0],
                      "  *** OK! You were right, source longitude and latitude are 2D but the grid is regular!")
                << c.name;
        } else {
            EXPECT_EQ(tail, not_qualified("source", "lregin")) << c.name;
        }
    }
}

// With a single column or a single row there is no second row or column to take the vectors
// from: such 2-D coordinates do not qualify for a regular grid.
TEST_F(RdGrid, TwoDimensionalCoordinatesOfOneColumnOrRowAreNotRegular) {
    for (const auto& [nx, ny] : {std::pair{1, 3}, std::pair{4, 1}}) {
        Read r;
        r.iv = 0;
        r.cf = ncgen(regular_as_2d(nx, ny, no_change, no_change), "thin.nc");
        r.xlon.create(nx, 1);
        r.xlat.create(ny, 1);
        const Outcome o = r.run();
        EXPECT_TRUE(o.stopped) << nx << "x" << ny;
        EXPECT_EQ(Lines(o.lines.end() - 2, o.lines.end()), not_qualified("target", "lregout")) << nx << "x" << ny;
        EXPECT_EQ(Lines(o.lines.end() - 6, o.lines.end() - 2), read_2d("thin.nc")) << nx << "x" << ny;
    }
}

// Declared regular with one 1-D and one 2-D variable, whichever is which.
TEST_F(RdGrid, RegularGridMixing1DAnd2DStops) {
    const std::string mixed_error = " Error! source longitude and latidude do not agree in shape (1D vs 2D)!";
    for (const bool lon_is_2d : {true, false}) {
        Read r;
        const std::vector<Var> vars =
            lon_is_2d
                ? std::vector<Var>{{"double nav_lon(y, x)", field_values(3, 2, [](int i, int) { return reg_lon(i); })},
                                   {"double nav_lat(y)", {1, 2}}}
                : std::vector<Var>{{"double nav_lon(x)", {10, 20, 30}},
                                   {"double nav_lat(y, x)", field_values(3, 2, [](int, int j) { return reg_lat(j); })}};
        r.cf = ncgen(cdl("  x = 3 ; y = 2 ;", vars), "mixed.nc");
        r.xlon.create(3, 1);
        r.xlat.create(2, 1);
        const Outcome o = r.run();
        EXPECT_TRUE(o.stopped);
        const Lines warning = lon_is_2d ? not_1d_warning("source", "longitude", "nav_lon", r.cf, "lregin")
                                        : not_1d_warning("source", "latitude", "nav_lat", r.cf, "lregin");
        EXPECT_EQ(o.lines,
                  concat(concat(Lines{" ", " Opening regular grid nav_lon , nav_lat in file mixed.nc ."}, warning),
                         Lines{mixed_error}))
            << lon_is_2d;
        EXPECT_EQ(r.flags, (std::array<bool, 2>{false, false}));
    }
}

// Once a domain's 2-D coordinates were found regular, its later regular reads go through the
// regularity check; the other domain's flag is left alone.
TEST_F(RdGrid, TheFlagOfADomainKeepsItsReadsOnTheRegularityCheck) {
    Read r;
    r.cf = ncgen(regular_as_2d(3, 2, no_change, no_change), "reg2d.nc");
    r.xlon.create(3, 1);
    r.xlat.create(2, 1);
    r.flags = {false, true};
    ASSERT_FALSE(r.run().stopped);
    EXPECT_EQ(r.flags, (std::array<bool, 2>{true, true}));
    const Outcome again = r.run();
    ASSERT_FALSE(again.stopped);
    EXPECT_EQ(again.lines.back(), " ");
    EXPECT_EQ(again.lines[again.lines.size() - 2],
              "  *** OK! You were right, source longitude and latitude are 2D but the grid is regular!");
}

// ---- Curvilinear grids -------------------------------------------------------------------

TEST_F(RdGrid, CurvilinearGridReadWhole) {
    Read r;
    r.lreg = false;
    auto lon = [](int i, int j) { return 100.0 + i + 0.25 * j; };
    auto lat = [](int i, int j) { return 10.0 * j - 0.5 * i; };
    r.cf = ncgen(cdl("  x = 3 ; y = 2 ;", {{"double nav_lon(y, x)", field_values(3, 2, lon)},
                                           {"double nav_lat(y, x)", field_values(3, 2, lat)}}),
                 "curvi.nc");
    r.xlon.create(3, 2);
    r.xlat.create(3, 2);
    const Outcome o = r.run();
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(o.lines, concat(concat(Lines{" ", " Opening irregular grid nav_lon , nav_lat in file curvi.nc .", " "},
                                     read_2d(r.cf)),
                              read_2d(r.cf)));
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(r.xlon(i, j), lon(i, j));
            EXPECT_EQ(r.xlat(i, j), lat(i, j));
        }
}

// Coordinates stored with a depth dimension are read at the first level (each read warns of
// nothing: the file has an unlimited dimension).
TEST_F(RdGrid, CurvilinearCoordinatesWithLevelsAreReadAtTheFirst) {
    Read r;
    r.lreg = false;
    r.iv = 2;
    r.cf = ncgen(
        cdl("  x = 2 ; y = 2 ; z = 2 ; t = UNLIMITED ;", {{"double glamt(z, y, x)", {1, 2, 3, 4, 91, 92, 93, 94}},
                                                          {"double gphit(z, y, x)", {5, 6, 7, 8, 95, 96, 97, 98}}}),
        "levels.nc");
    r.cv_lon = "glamt";
    r.cv_lat = "gphit";
    r.xlon.create(2, 2);
    r.xlat.create(2, 2);
    const Outcome o = r.run();
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(r.xlon.values(), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(r.xlat.values(), (std::vector<double>{5, 6, 7, 8}));
    EXPECT_EQ(r.flags, (std::array<bool, 2>{false, false}));
}

TEST_F(RdGrid, CurvilinearGridThatDoesNotFitStops) {
    const std::string head = " Eror! target longitude nav_lon and latitude nav_lat";
    struct Case {
        const char* name;
        std::string dims;
        std::vector<Var> vars;
        int nx, ny;
        Lines tail; // after the opening lines
    } cases[] = {
        {"vectors_of_other_lengths",
         "  x = 3 ; y = 2 ;",
         {{"double nav_lon(x)", {1, 2, 3}}, {"double nav_lat(y)", {1, 2}}},
         3,
         2,
         {head + " seem to be regular (1D), check namelist!", " In the file bad.nc",
          "        => so maybe try to set lregout to .TRUE. in the namelist!"}},
        {"vectors_of_one_length",
         "  x = 3 ;",
         {{"double nav_lon(x)", {1, 2, 3}}, {"double nav_lat(x)", {1, 2, 3}}},
         3,
         2,
         {head + " do not agree in dimension with configuration dimension!", " In the file bad.nc"}},
        {"arrays_of_other_shapes",
         "  x = 3 ; y = 2 ; y3 = 3 ;",
         {{"double nav_lon(y, x)", std::vector<double>(6, 1.0)},
          {"double nav_lat(y3, x)", std::vector<double>(9, 1.0)}},
         3,
         2,
         {head + " do not agree in dimension!", " In the file bad.nc"}},
        {"arrays_smaller_than_the_grid",
         "  x = 3 ; y = 2 ;",
         {{"double nav_lon(y, x)", std::vector<double>(6, 1.0)}, {"double nav_lat(y, x)", std::vector<double>(6, 1.0)}},
         3,
         3,
         {head + " do not agree in dimension with configuration dimension!", " In the file bad.nc"}},
    };
    for (const Case& c : cases) {
        Read r;
        r.iv = 1;
        r.lreg = false;
        r.cf = ncgen(cdl(c.dims, c.vars), "bad.nc");
        r.xlon.create(c.nx, c.ny);
        r.xlat.create(c.nx, c.ny);
        const Outcome o = r.run();
        EXPECT_TRUE(o.stopped) << c.name;
        EXPECT_EQ(o.lines,
                  concat(Lines{" ", " Opening irregular grid nav_lon , nav_lat in file bad.nc .", " "}, c.tail))
            << c.name;
    }
}

// ---- The caller's arrays -------------------------------------------------------------------

TEST_F(RdGrid, ArraysThatDoNotFitTheDeclarationStopBeforeAnyRead) {
    struct Case {
        const char* name;
        bool lreg;
        int lon_i, lon_j, lat_i, lat_j;
        std::string line;
    } cases[] = {
        {"regular_with_columns", true, 3, 2, 2, 2, " ERROR 1: rd_grid (mod_grids)!"},
        {"regular_of_other_widths", true, 3, 1, 2, 2, " ERROR 1: rd_grid (mod_grids)!"},
        {"curvilinear_of_other_columns", false, 3, 2, 2, 2, " ERROR 2: rd_grid (mod_grids)!"},
    };
    for (const Case& c : cases) {
        Read r;
        r.lreg = c.lreg;
        r.cf = "absent.nc"; // never opened
        r.xlon.create(c.lon_i, c.lon_j);
        r.xlat.create(c.lat_i, c.lat_j);
        const Outcome o = r.run();
        EXPECT_TRUE(o.stopped) << c.name;
        EXPECT_EQ(o.lines, Lines{c.line}) << c.name;
    }
}

// ---- Depth vectors -------------------------------------------------------------------------

TEST_F(RdGrid, DepthVectorReadsItsFirstValuesUnpacked) {
    const std::string cf =
        ncgen(cdl("  z = 5 ;", {{"short deptht(z) ;\n  deptht:scale_factor = 0.5f", {2, 4, 6, 8, 10}}}), "depth.nc");
    Array1f v(4);
    v.fill(-1.0F);
    const Outcome o = run_captured([&] { mg::rd_vgrid(3, cf, "deptht", v); });
    ASSERT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
    EXPECT_EQ(v.values(), (std::vector<float>{1.0F, 2.0F, 3.0F, -1.0F}));
}
