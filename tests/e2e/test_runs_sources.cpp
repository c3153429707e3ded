// Whole runs of the built program on sources of the kinds their set-up classes apart: a regional
// box across 180 E stored in either longitude convention, regular and curvilinear; a coarse global
// field with 1-D and with 2-D coordinates; a regular source stored exactly -180 ... 180; sources
// too small for the method; and malformed sources (a dimension of length 0, latitudes that are no
// ordered axis), each of which stops the run before any output is made.
#include "common/test_cdl.hpp"
#include "e2e/e2e_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::e2e;

namespace {

constexpr double deg = 3.14159265358979323846 / 180.0;

/// A smooth field (hPa), the same whatever convention its longitude is written in.
double pressure(double lon, double lat) { return 1000.0 + 20.0 * std::sin(lat * deg) + 10.0 * std::cos(lon * deg); }

std::vector<double> steps(double first, double last, double step) {
    std::vector<double> v;
    const int n = static_cast<int>(std::lround((last - first) / step));
    for (int k = 0; k <= n; ++k) v.push_back(first + k * step);
    return v;
}

/// A source file "cf" of one record of `pressure` on the longitudes `lon` (as stored) and the
/// latitudes `lat`: 1-D coordinates "lon", "lat" when `regular`, else 2-D ones (y, x).
void write_source(const std::string& cf, const std::vector<double>& lon, const std::vector<double>& lat, bool regular) {
    const std::size_t nx = lon.size(), ny = lat.size();
    std::vector<double> field, lon2, lat2;
    for (const double y : lat)
        for (const double x : lon) {
            field.push_back(pressure(x, y));
            lon2.push_back(x);
            lat2.push_back(y);
        }
    const std::string x = regular ? "lon" : "x", y = regular ? "lat" : "y";
    std::string cdl = "netcdf src {\ndimensions:\n  " + x + " = " + std::to_string(nx) + " ;\n  " + y + " = " +
                      std::to_string(ny) + " ;\n  time = UNLIMITED ;\nvariables:\n";
    cdl += regular ? "  double lon(lon) ;\n  double lat(lat) ;\n" : "  double lon(y, x) ;\n  double lat(y, x) ;\n";
    cdl += "  double time(time) ;\n  float slp(time, " + y + ", " + x + ") ;\ndata:\n";
    cdl += " lon = " + cdl_list(regular ? lon : lon2) + " ;\n lat = " + cdl_list(regular ? lat : lat2) + " ;\n";
    cdl += " time = 0.5 ;\n slp = " + cdl_list(field) + " ;\n}\n";
    ncgen(cdl, cf);
}

/// Longitudes above 180 written 360 lower: the same points in the convention -180 ... 180.
std::vector<double> from_minus_180(std::vector<double> v) {
    for (double& x : v)
        if (x > 180.0) x -= 360.0;
    return v;
}

/// The run of source `cf` (label `csource`) onto a built 1-degree grid, masked (`lmout`, with
/// the mask of the bounds only) or not.
Nml onto_one_degree(const std::string& cf, bool regular, const std::string& csource, bool lmout, int ewper) {
    Nml n;
    n.ninput = {{"lregin", regular ? ".true." : ".false."},
                {"cf_in", q(cf)},
                {"cv_in", q("slp")},
                {"cv_t_in", q("time")},
                {"jplev", "1"},
                {"cf_x_in", q(cf)},
                {"cv_lon_in", q("lon")},
                {"cv_lat_in", q("lat")},
                {"ewper", std::to_string(ewper)},
                {"vmin", "900."},
                {"vmax", "1100."}};
    n.noutput = {{"cmethod", q("bilin")},
                 {"cv_t_out", q("time_counter")},
                 {"cv_out", q("slp")},
                 {"cd_out", q(".")},
                 {"csource", q(csource)},
                 {"ctarget", q("SPH")},
                 {"cextra", q(lmout ? "masked" : "plain")}};
    n.nhtarget = {{"lregout", ".true."},
                  {"cf_x_out", q("spheric")},
                  {"cv_lon_out", q("1")},
                  {"cv_lat_out", q("1")},
                  {"lmout", lmout ? ".true." : ".false."},
                  {"cf_lsm_out", q("val")},
                  {"rmaskvalue", "-9999."}};
    return n;
}

std::string output_of(const std::string& csource, bool lmout) {
    return "./slp_" + csource + "-SPH_" + (lmout ? "masked" : "plain") + ".nc";
}

/// The run of source `cf` (label `csource`) onto the generator's ORCA-like grid "orca.nc",
/// unmasked; its output is "./slp_<csource>-ORCA_plain.nc".
Nml onto_orca(const std::string& cf, bool regular, const std::string& csource) {
    Nml n = onto_one_degree(cf, regular, csource, false, 0);
    n.noutput["ctarget"] = q("ORCA");
    n.nhtarget = {{"lregout", ".false."},       {"cf_x_out", q("orca.nc")}, {"cv_lon_out", q("nav_lon")},
                  {"cv_lat_out", q("nav_lat")}, {"lmout", ".false."},       {"ewper_out", "2"}};
    return n;
}

/// The four runs of a box 150 ... 210 E by 0 ... 60 N stored 0 ... 360 ("B360") and -180 ... 180
/// ("B180"), with and without `lmout`; the last one checks that each storage gives the other's
/// output, byte for byte in its values, and that the masked output holds values exactly at the
/// target points within the box (within the source's latitudes).
std::vector<Step> box_steps(bool regular) {
    std::vector<Step> s;
    for (const bool lmout : {false, true})
        for (const std::string label : {"B360", "B180"})
            s.push_back(step(onto_one_degree(label + ".nc", regular, label, lmout, -1), 0,
                             {" Looks like regional setup (longitude-wise at least...)",
                              label == "B360" ? "  => going to disregard points of target domain with lon <  150.00 "
                                                "and lon >  210.00"
                                              : "  => going to disregard points of target domain with lon < -179.00 "
                                                "and lon >  180.00",
                              ends_created(output_of(label, lmout))}));
    s.back().check = [] {
        for (const bool lmout : {false, true}) {
            SCOPED_TRACE(lmout ? "lmout" : "not lmout");
            EXPECT_TRUE(read_2d(output_of("B180", lmout), "slp", 1) == read_2d(output_of("B360", lmout), "slp", 1));
        }
        // Within the source's latitudes: the row at 0.5 N is masked with the southern rows, and
        // the row at 59.5 N copies the one south of it.
        const Array2f x = read_2d(output_of("B180", true), "slp", 1);
        const Coords c = read_coords(output_of("B180", true), "lon", "lat");
        int inside = 0;
        for (int j = 1; j <= x.extent(1); ++j)
            for (int i = 1; i <= x.extent(0); ++i) {
                const double lon = c.lon_at(i, j), lat = c.lat_at(i, j);
                if (lat < 0.0 || lat > 60.0) continue;
                if (lon < 150.0 || lon > 210.0) {
                    ASSERT_EQ(x(i, j), rmask) << lon << ", " << lat;
                } else if (lat > 1.0 && lat < 59.0) {
                    ASSERT_NEAR(x(i, j), pressure(lon, lat), 0.01) << lon << ", " << lat;
                    ++inside;
                }
            }
        EXPECT_EQ(inside, 60 * 58);
    };
    return s;
}

std::function<void()> box_files(bool regular) {
    return [regular] {
        const std::vector<double> lon = steps(150.0, 210.0, 1.0), lat = steps(0.0, 60.0, 1.0);
        write_source("B360.nc", lon, lat, regular);
        write_source("B180.nc", from_minus_180(lon), lat, regular);
    };
}

/// A source of `nx` by `ny` points (regular, 1-D coordinates) for the runs onto the ORCA grid,
/// as "bad.nc"; with `levels`, a field of 4 levels and its depths.
void tiny_source(int nx, int ny, bool levels = false) {
    std::vector<double> lon, lat, field;
    for (int i = 0; i < nx; ++i) lon.push_back(10.0 + 5.0 * i);
    for (int j = 0; j < ny; ++j) lat.push_back(-20.0 + 5.0 * j);
    for (int n = 0; n < nx * ny * (levels ? 4 : 1); ++n) field.push_back(15.0);
    small_source("    lon = " + std::to_string(nx) + " ;\n    lat = " + std::to_string(ny) +
                     " ;\n    depth = 4 ;\n    time = UNLIMITED ;\n",
                 std::string("    double lon(lon) ;\n    double lat(lat) ;\n    double depth(depth) ;\n") +
                     "    double time(time) ;\n" +
                     (levels ? "    float sst(time, depth, lat, lon) ;\n" : "    float sst(time, lat, lon) ;\n"),
                 "    lon = " + cdl_list(lon) + " ;\n    lat = " + cdl_list(lat) +
                     " ;\n    depth = 5, 50, 200, 1000 ;\n    time = 0.5 ;\n    sst = " + cdl_list(field) + " ;\n");
}

Nml tiny_run(const std::string& method) {
    Nml n = with_source("bad.nc");
    n.ninput["ldrown"] = ".false.";
    n.noutput["cmethod"] = q(method);
    return n;
}

Lines too_few(int nx, int ny, const std::string& method, int least) {
    const std::string m = "\"" + method + "\"";
    const std::string l = std::to_string(least);
    return {" ERROR (mod_interp): the source field sst of bad.nc is " + std::to_string(nx) + " x " +
                std::to_string(ny) + " points, too few for method " + m + "!",
            "    => method " + m + " needs at least " + l + " x " + l + " source points, one cell of the scheme"};
}

/// The regular source "bad.nc" of 4 x 3 points at the latitudes `lat`.
void source_at_latitudes(const std::string& lat) {
    small_source("    lon = 4 ;\n    lat = 3 ;\n    time = UNLIMITED ;\n",
                 "    double lon(lon) ;\n    double lat(lat) ;\n    double time(time) ;\n"
                 "    float sst(time, lat, lon) ;\n",
                 "    lon = 0, 90, 180, 270 ;\n    lat = " + lat +
                     " ;\n    time = 0.5 ;\n    sst = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;\n");
}

Lines latitudes_not_monotonic(const std::string& where) {
    return {" ERROR (mod_grids): the latitudes of variable lat in file bad.nc are not strictly monotonic!",
            "    => " + where};
}

std::vector<RunCase> cases() {
    std::vector<RunCase> t;

    // ---- A regional box across 180 E: the same output whichever convention stores it

    t.push_back({"BoxAcross180Regular", {}, box_files(true), box_steps(true)});
    t.push_back({"BoxAcross180Curvilinear", {}, box_files(false), box_steps(false)});

    // ---- A 2.5-degree global field with 2-D coordinates: global, as its copy with 1-D ones

    {
        const auto files = [] {
            const std::vector<double> lon = steps(0.0, 357.5, 2.5), lat = steps(-88.75, 88.75, 2.5);
            write_source("G1.nc", lon, lat, true);
            write_source("G2.nc", lon, lat, false);
        };
        // Onto an ORCA-like grid as well, whose points north of the source's last row (88.75 N)
        // lie in the cells of the pole rows that both copies get.
        const auto same_onto_orca = [] {
            EXPECT_TRUE(read_2d("./slp_G2-ORCA_plain.nc", "slp", 1) == read_2d("./slp_G1-ORCA_plain.nc", "slp", 1));
        };
        t.push_back(
            {"CoarseGlobalWith2dCoordinates",
             {{"orca", "--size", "182x149", "orca.nc"}},
             files,
             {step(onto_one_degree("G1.nc", true, "G1", false, 0), 0,
                   {" Looks like global setup (longitude-wise at least...)", ends_created(output_of("G1", false))}),
              step(onto_one_degree("G2.nc", false, "G2", false, 0), 0,
                   {" Looks like global setup (longitude-wise at least...)", ends_created(output_of("G2", false))},
                   [] {
                       // Every point, those east of 357.5 E included, as from the 1-D copy.
                       const Array2f x = read_2d(output_of("G2", false), "slp", 1);
                       EXPECT_TRUE(x == read_2d(output_of("G1", false), "slp", 1));
                       const Coords c = read_coords(output_of("G2", false), "lon", "lat");
                       for (int j = 1; j <= x.extent(1); ++j)
                           for (int i = 1; i <= x.extent(0); ++i) {
                               if (c.lon_at(i, j) < 357.5 || std::abs(c.lat_at(i, j)) > 88.75) continue;
                               ASSERT_NEAR(x(i, j), pressure(c.lon_at(i, j), c.lat_at(i, j)), 0.05);
                           }
                   }),
              step(onto_orca("G1.nc", true, "G1"), 0, {ends_created("./slp_G1-ORCA_plain.nc")}),
              step(onto_orca("G2.nc", false, "G2"), 0,
                   {"      => yet the highest latitude in the latitude array is 88.75",
                    ends_created("./slp_G2-ORCA_plain.nc")},
                   same_onto_orca)}});
    }

    // ---- A 2.5-degree regular source stored exactly -180 ... 180 stays regional, and loses no point

    t.push_back({"CoarseRegularExactlyMinus180To180",
                 {},
                 [] { write_source("E.nc", steps(-180.0, 180.0, 2.5), steps(-88.75, 88.75, 2.5), true); },
                 {step(onto_one_degree("E.nc", true, "E", true, 0), 0,
                       {" Looks like regional setup (longitude-wise at least...)",
                        "  => going to disregard points of target domain with lon < -180.00 and lon >  180.00",
                        ends_created(output_of("E", true))},
                       [] {
                           const Array2f x = read_2d(output_of("E", true), "slp", 1);
                           const Coords c = read_coords(output_of("E", true), "lon", "lat");
                           for (int j = 1; j <= x.extent(1); ++j)
                               for (int i = 1; i <= x.extent(0); ++i) {
                                   if (std::abs(c.lat_at(i, j)) > 88.0) continue; // the rows filled beyond the source
                                   ASSERT_NEAR(x(i, j), pressure(c.lon_at(i, j), c.lat_at(i, j)), 0.05)
                                       << c.lon_at(i, j) << ", " << c.lat_at(i, j);
                               }
                       })}});

    // ---- A source too small for the method stops before any output is made

    const auto stops_small = [&t](const char* name, int nx, int ny, const std::string& method, int least) {
        t.push_back({name,
                     {orca_t},
                     [nx, ny] { tiny_source(nx, ny); },
                     {step(tiny_run(method), 1, too_few(nx, ny, method, least), [] {
                         no_output();
                         EXPECT_EQ(files_named("zirmo_mapping"), std::vector<std::string>{});
                     })}});
    };
    stops_small("OnePointBilinear", 1, 1, "bilin", 2);
    stops_small("OneRowBilinear", 10, 1, "bilin", 2);
    stops_small("OnePointAkima", 1, 1, "akima", 3);
    stops_small("OneRowAkima", 10, 1, "akima", 3);
    stops_small("TwoRowsAkima", 10, 2, "akima", 3);
    {
        Nml n = regular_3d_to_orca();
        n.ninput["cf_in"] = q("bad.nc");
        n.ninput["cf_x_in"] = q("bad.nc");
        n.ninput["cv_in"] = q("sst");
        n.ninput["ldrown"] = ".false.";
        n.n3d["cf_z_in"] = q("bad.nc");
        const Output o{"./temp_REG-ORCA_3d.nc", "temp", "nav_lon", "nav_lat"};
        t.push_back({"OnePointBilinear3d",
                     {orca_t},
                     [] { tiny_source(1, 1, true); },
                     {step(n, 1, too_few(1, 1, "bilin", 2), [o] {
                         EXPECT_FALSE(std::filesystem::exists(o.cf));
                         EXPECT_FALSE(std::filesystem::exists(o.cf + ".incomplete"));
                     })}});
    }
    {
        // One profile interpolated onto other levels where it stands: a lawful run.
        Nml n;
        n.ninput = {{"lregin", ".true."}, {"cf_in", q("bad.nc")},   {"cv_in", q("sst")},     {"cv_t_in", q("time")},
                    {"jplev", "0"},       {"cf_x_in", q("bad.nc")}, {"cv_lon_in", q("lon")}, {"cv_lat_in", q("lat")},
                    {"vmin", "-10."},     {"vmax", "40."}};
        n.n3d = {{"cf_z_in", q("bad.nc")},  {"cv_z_in", q("depth")}, {"cf_z_out", q("levels.nc")},
                 {"cv_z_out", q("deptht")}, {"ctype_z_in", q("z")},  {"ctype_z_out", q("z")}};
        n.noutput = {{"cmethod", q("no_xy")}, {"cv_t_out", q("time_counter")}, {"cv_out", q("sst")},
                     {"cd_out", q(".")},      {"csource", q("ONE")},           {"ctarget", q("LEV")},
                     {"cextra", q("profile")}};
        n.nhtarget = {{"cf_x_out", q("bad.nc")}, {"lmout", ".false."}};
        t.push_back({"OnePointVerticalOnly",
                     {},
                     [] {
                         tiny_source(1, 1, true);
                         ncgen("netcdf levels {\ndimensions:\n  z = 3 ;\nvariables:\n  double deptht(z) ;\ndata:\n"
                               " deptht = 10, 100, 500 ;\n}\n",
                               "levels.nc");
                     },
                     {step(n, 0, {ends_created("./sst_ONE-LEV_profile.nc")}, [] {
                         const Array3f x = read_3d("./sst_ONE-LEV_profile.nc", "sst", 1);
                         ASSERT_EQ(x.extent(0), 1);
                         ASSERT_EQ(x.extent(1), 1);
                         ASSERT_EQ(x.extent(2), 3);
                         // The profile is 15 at every level.
                         for (int k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(x(1, 1, k), 15.0F) << k;
                     })}});
    }

    // ---- Malformed sources: one message naming the file and what is wrong, status 1, no output

    t.push_back({"LongitudeDimensionOfLengthZero",
                 {orca_t},
                 [] {
                     small_source("    time = UNLIMITED ;\n    lon = UNLIMITED ;\n    lat = 3 ;\n",
                                  "    double lon(lon) ;\n    double lat(lat) ;\n    double time(time) ;\n"
                                  "    float sst(time, lat, lon) ;\n",
                                  "    lat = -60, 0, 60 ;\n    time = 0.5 ;\n");
                 },
                 {step(with_source("bad.nc"), 1,
                       {" ERROR (know_dim_in)! variable sst of bad.nc has no point along its first (longitude) "
                        "dimension!"},
                       no_output)}});
    t.push_back({"LatitudeDimensionOfLengthZero",
                 {orca_t},
                 [] {
                     small_source("    time = UNLIMITED ;\n    lon = 4 ;\n    lat = UNLIMITED ;\n",
                                  "    double lon(lon) ;\n    double lat(lat) ;\n    double time(time) ;\n"
                                  "    float sst(time, lat, lon) ;\n",
                                  "    lon = 0, 90, 180, 270 ;\n    time = 0.5 ;\n");
                 },
                 {step(with_source("bad.nc"), 1,
                       {" ERROR (know_dim_in)! variable sst of bad.nc has no point along its second (latitude) "
                        "dimension!"},
                       no_output)}});
    const auto stops_on_latitudes = [&t](const char* name, const std::string& lat, const std::string& where) {
        t.push_back({name,
                     {orca_t},
                     [lat] { source_at_latitudes(lat); },
                     {step(with_source("bad.nc"), 1, latitudes_not_monotonic(where), no_output)}});
    };
    stops_on_latitudes("LatitudesShuffled", "-60, 60, 0", "latitude 2 is 60.0 and latitude 3 is 0.0");
    stops_on_latitudes("LatitudeDuplicated", "-60, 0, 0", "latitude 2 is 0.0 and latitude 3 is 0.0");
    stops_on_latitudes("LatitudesAllEqual", "10, 10, 10", "latitude 1 is 10.0 and latitude 2 is 10.0");
    t.push_back({"LatitudesStoredNorthToSouthStillTaken",
                 {orca_t},
                 [] { source_at_latitudes("60, 0, -60"); },
                 {step(with(tiny_run("bilin"), &Nml::ninput, "cf_in", q("bad.nc")), 0,
                       {" --> We reverse 1D source latitude array!", ends_created(output_2d)})}});
    return t;
}

class SourceRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(SourceRun, EndsAsExpected) { run_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, SourceRun, ::testing::ValuesIn(cases()), CaseName());

} // namespace
