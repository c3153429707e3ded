// Whole runs of the vertical step alone ("no_xy"): a regular 3-D source stored in every order
// (latitudes south to north or north to south, longitudes 0 ... 360 or -180 ... 180) gives each
// value at the coordinates its file gives it, extrapolated over land or not, masked or not; and
// targets of no point along a dimension (coordinates, levels, mask), each of which stops the run
// before any output is made.
#include "common/test_cdl.hpp"
#include "e2e/e2e_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::e2e;

namespace {

constexpr float missing = 1.0E20F; // the source's _FillValue
constexpr float fill = -9999.0F;   // rmaskvalue
const std::string output = "temp_SRC-LEV_vert.nc";

/// A longitude in [0, 360): the same point whichever convention the file writes it in.
double position(double lon) { return lon < 0.0 ? lon + 360.0 : lon; }

/// A few land columns, placed by their coordinates so that they are the same points in every order.
bool is_land(double lon, double lat) {
    const double p = position(lon);
    return (p == 60.0 && lat == 45.0) || (p == 270.0 && lat == -15.0) || (p == 180.0 && lat == 75.0);
}

std::vector<double> steps(double first, double step, int n) {
    std::vector<double> v;
    for (int k = 0; k < n; ++k) v.push_back(first + k * step);
    return v;
}

/// The source "src.nc": the field temp (time, depth, lat, lon) on 4 levels, one record, its value
/// at (lon, lat) lat + position(lon) / 1000 at every level (a different value at every point), the
/// missing value at the land columns; the coordinates `lon`, `lat` in the order given.
void write_source(const std::vector<double>& lon, const std::vector<double>& lat) {
    const std::vector<double> depth = {0.0, 100.0, 300.0, 600.0};
    std::vector<double> field;
    for (std::size_t k = 0; k < depth.size(); ++k)
        for (const double y : lat)
            for (const double x : lon) field.push_back(is_land(x, y) ? double(missing) : y + position(x) / 1000.0);
    ncgen("netcdf src {\ndimensions:\n  time = UNLIMITED ;\n  depth = 4 ;\n  lat = " + std::to_string(lat.size()) +
              " ;\n  lon = " + std::to_string(lon.size()) +
              " ;\nvariables:\n  double lon(lon) ;\n    lon:units = \"degrees_east\" ;\n  double lat(lat) ;\n"
              "    lat:units = \"degrees_north\" ;\n  float depth(depth) ;\n  double time(time) ;\n"
              "  float temp(time, depth, lat, lon) ;\n    temp:_FillValue = 1.e20f ;\ndata:\n lon = " +
              cdl_list(lon) + " ;\n lat = " + cdl_list(lat) + " ;\n depth = " + cdl_list(depth) +
              " ;\n time = 0.5 ;\n temp = " + cdl_list(field) + " ;\n}\n",
          "src.nc");
}

/// The target levels "lev.nc", inside the source's.
void write_levels() {
    ncgen("netcdf lev {\ndimensions:\n  z = 3 ;\nvariables:\n  float deptht(z) ;\ndata:\n deptht = 50, 200, 450 ;\n}\n",
          "lev.nc");
}

/// "no_xy" from "src.nc" onto the levels of "lev.nc": without land extrapolation and unmasked, or
/// extrapolated over land and masked by the target mask of the source grid file, where the field
/// holds its missing value.
Nml vertical_only(bool drowned_and_masked) {
    Nml n;
    n.ninput = {{"lregin", ".true."},
                {"cf_in", q("src.nc")},
                {"cv_in", q("temp")},
                {"cv_t_in", q("time")},
                {"jplev", "0"},
                {"cf_x_in", q("src.nc")},
                {"cv_lon_in", q("lon")},
                {"cv_lat_in", q("lat")},
                {"cf_lsm_in", q("missing_value")},
                {"ewper", "0"},
                {"vmin", "-1.e30"},
                {"vmax", "1.e30"},
                {"ldrown", drowned_and_masked ? ".true." : ".false."}};
    n.n3d = {{"cf_z_in", q("src.nc")},  {"cv_z_in", q("depth")}, {"cf_z_out", q("lev.nc")},
             {"cv_z_out", q("deptht")}, {"ctype_z_in", q("z")},  {"ctype_z_out", q("z")}};
    n.noutput = {{"cmethod", q("no_xy")}, {"cv_t_out", q("time")}, {"cv_out", q("temp")}, {"cd_out", q(".")},
                 {"csource", q("SRC")},   {"ctarget", q("LEV")},   {"cextra", q("vert")}};
    n.nhtarget = {{"cf_x_out", q("src.nc")}, {"rmaskvalue", "-9999."}};
    if (drowned_and_masked) {
        n.nhtarget.insert({{"lmout", ".true."}, {"cf_lsm_out", q("missing_value")}, {"cv_lsm_out", q("temp")}});
    } else {
        n.nhtarget["lmout"] = ".false.";
    }
    return n;
}

/// Every value of the output at the coordinates the output writes for it: the value the source
/// file holds at the same coordinates at every level (its column is the same at every depth), the
/// fill value at its land columns. The output writes the source's coordinates as its file stores
/// them, in its order and as read.
void check_at_written_coordinates() {
    const Array1d src_lon = read_vector("src.nc", "lon"), src_lat = read_vector("src.nc", "lat");
    const Array3f src = read_3d("src.nc", "temp", 1);
    const Array1d lon = read_vector(output, "lon"), lat = read_vector(output, "lat");
    const Array3f out = read_3d(output, "temp", 1);
    EXPECT_EQ(lon.values(), src_lon.values());
    EXPECT_EQ(lat.values(), src_lat.values());
    ASSERT_EQ(out.extent(0), lon.extent(0));
    ASSERT_EQ(out.extent(1), lat.extent(0));
    ASSERT_EQ(out.extent(2), 3);
    const auto index_of = [](const Array1d& v, double x) {
        for (int n = 1; n <= v.extent(0); ++n)
            if (v(n) == x) return n;
        return 0;
    };
    int land = 0;
    for (int j = 1; j <= out.extent(1); ++j)
        for (int i = 1; i <= out.extent(0); ++i) {
            const int is = index_of(src_lon, lon(i)), js = index_of(src_lat, lat(j));
            ASSERT_TRUE(is > 0 && js > 0) << "no source point at " << lon(i) << ", " << lat(j);
            const float v = src(is, js, 1);
            land += v == missing ? 1 : 0;
            for (int k = 1; k <= out.extent(2); ++k)
                ASSERT_EQ(out(i, j, k), v == missing ? fill : v)
                    << "at " << lon(i) << ", " << lat(j) << ", level " << k;
        }
    EXPECT_GE(land, 3);
}

struct OrderCase {
    const char* name;
    bool north_to_south;    // latitudes 75 ... -75, else -75 ... 75
    bool from_minus_180;    // longitudes -180 ... 150, else 0 ... 330
    bool both_ends = false; // longitudes -180 ... 180, the column at 180 repeating the one at -180
};

const OrderCase order_cases[] = {
    {"SouthToNorthFrom0", false, false},
    {"NorthToSouthFrom0", true, false},
    {"SouthToNorthFrom180W", false, true},
    {"NorthToSouthFrom180W", true, true},
    {"NorthToSouthFrom180WTo180E", true, true, true},
};

// gtest names a failed case by this.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class VerticalOnlyOrder : public ::testing::TestWithParam<OrderCase> {
  protected:
    ScratchDir scratch_;
};

// The levels keep the file's order, and so does the target grid: each value lies at its own
// coordinates, whether the land is extrapolated (and masked by the target mask read from the
// source file, in the file's order too) or written as the fill value.
TEST_P(VerticalOnlyOrder, EveryValueAtItsOwnCoordinates) {
    const OrderCase& c = GetParam();
    std::vector<double> lat = steps(-75.0, 30.0, 6);
    if (c.north_to_south) lat = steps(75.0, -30.0, 6);
    const std::vector<double> lon =
        c.from_minus_180 ? steps(-180.0, 30.0, c.both_ends ? 13 : 12) : steps(0.0, 30.0, 12);
    write_source(lon, lat);
    write_levels();
    for (const bool drowned : {false, true}) {
        SCOPED_TRACE(drowned ? "extrapolated over land, masked" : "not extrapolated, unmasked");
        std::filesystem::remove(output);
        std::ofstream("run.nml") << vertical_only(drowned).text();
        const Program p = run_program(ZIRMO_EXE, {"-f", "run.nml"});
        ASSERT_EQ(p.status, 0) << tail_text(p.lines);
        check_at_written_coordinates();
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, VerticalOnlyOrder, ::testing::ValuesIn(order_cases), CaseName());

// ---- Malformed targets: one message naming the file, the variable and the dimension, status 1,
// no output

/// The first level of "src.nc" onto the regular or curvilinear target "trg.nc", bilinearly.
Nml onto_target(bool lregout) {
    Nml n = vertical_only(false);
    n.ninput["jplev"] = "1";
    n.n3d.clear();
    n.noutput["cmethod"] = q("bilin");
    n.nhtarget = {{"lregout", lregout ? ".true." : ".false."},
                  {"cf_x_out", q("trg.nc")},
                  {"cv_lon_out", q(lregout ? "lon" : "nav_lon")},
                  {"cv_lat_out", q(lregout ? "lat" : "nav_lat")},
                  {"lmout", ".false."},
                  {"rmaskvalue", "-9999."}};
    return n;
}

void source_and(const std::string& cdl, const std::string& cf) {
    write_source(steps(0.0, 30.0, 12), steps(-75.0, 30.0, 6));
    ncgen(cdl, cf);
}

/// Nothing is left under the output's name, marked incomplete or temporary, nor a mapping file.
void nothing_written() {
    EXPECT_TRUE(files_named("temp_").empty());
    EXPECT_TRUE(files_named("zirmo_mapping").empty());
}

Lines no_point(const std::string& cv, const std::string& cf, const std::string& axis, const std::string& need) {
    return {" ERROR (know_dim_out)! variable " + cv + " of " + cf + " has no point along its " + axis + " dimension!",
            "    => its length is 0: " + need};
}

const std::string grid_need = "a target grid needs points along both horizontal dimensions";

std::vector<RunCase> malformed_cases() {
    std::vector<RunCase> t;
    t.push_back(
        {"TargetLongitudesOfLengthZero",
         {},
         [] {
             source_and("netcdf trg {\ndimensions:\n  lon = UNLIMITED ;\n  lat = 3 ;\nvariables:\n"
                        "  double lon(lon) ;\n  double lat(lat) ;\ndata:\n lat = -30, 0, 30 ;\n}\n",
                        "trg.nc");
         },
         {step(onto_target(true), 1, no_point("lon", "trg.nc", "first (longitude)", grid_need), nothing_written)}});
    // In a netCDF-4 file the first unlimited dimension is the record dimension; another one may be
    // a dimension of the grid, empty.
    t.push_back({"CurvilinearTargetRowsOfLengthZero",
                 {},
                 [] {
                     source_and("netcdf trg {\ndimensions:\n  time = UNLIMITED ;\n  y = UNLIMITED ;\n  x = 4 ;\n"
                                "variables:\n  double nav_lon(y, x) ;\n  double nav_lat(y, x) ;\n}\n",
                                "trg.nc");
                 },
                 {step(onto_target(false), 1, no_point("nav_lon", "trg.nc", "second (latitude)", grid_need),
                       nothing_written)}});
    t.push_back(
        {"TargetLevelsOfLengthZero",
         {},
         [] {
             source_and("netcdf lev {\ndimensions:\n  z = UNLIMITED ;\nvariables:\n  float deptht(z) ;\n}\n", "lev.nc");
         },
         {step(vertical_only(false), 1,
               no_point("deptht", "lev.nc", "first (level)", "a 3-D interpolation needs at least one target level"),
               nothing_written)}});
    // A mask is read on the target's own points: one of no point does not fit them.
    t.push_back({"TargetMaskOfNoPoint",
                 {},
                 [] {
                     source_and("netcdf trg {\ndimensions:\n  lon = 4 ;\n  lat = 3 ;\nvariables:\n"
                                "  double lon(lon) ;\n  double lat(lat) ;\ndata:\n lon = 0, 90, 180, 270 ;\n"
                                " lat = -30, 0, 30 ;\n}\n",
                                "trg.nc");
                     ncgen("netcdf mask {\ndimensions:\n  time = UNLIMITED ;\n  x = UNLIMITED ;\n  y = 3 ;\n"
                           "variables:\n  short lsm(y, x) ;\n}\n",
                           "mask.nc");
                 },
                 {step(with(with(with(onto_target(true), &Nml::nhtarget, "lmout", ".true."), &Nml::nhtarget,
                                 "cf_lsm_out", q("mask.nc")),
                            &Nml::nhtarget, "cv_lsm_out", q("lsm")),
                       1,
                       {" ERROR in GETMASK_2D (io_ezcdf): ", " data and mask file dont have same horizontal dimensions",
                        "   => mask lsm of mask.nc is 0 x 3, the data 4 x 3"},
                       nothing_written)}});
    return t;
}

class MalformedTarget : public ::testing::TestWithParam<RunCase> {};

TEST_P(MalformedTarget, StopsBeforeAnyOutput) { run_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, MalformedTarget, ::testing::ValuesIn(malformed_cases()), CaseName());

} // namespace
