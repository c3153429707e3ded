// Whole runs, in process, of a regular source on s-levels stored in the four orders a file may
// hold: rows south to north or north to south, columns from 0 E or from 180 W. The set-up brings
// the coordinates, the mask and every record into increasing order, and the bathymetry and the
// s-level depths of every column with them: bilinear and Akima runs give the same output, value
// for value, and the same mapping file, whatever the order. A "no_xy" run keeps every array in
// the file's order: each order gives the values of the others, at the same points.
#include "common/test_cdl.hpp"
#include "common/test_common.hpp"
#include "control/test_zirmo_helpers.hpp"
#include "netcdf_io/io_ezcdf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace zirmo;
using zirmo::test::cdl_list;
using zirmo::test::Lines;
using zirmo::test::run_captured;
using zirmo::test::ScratchDir;
using zirmo::test::runs::dump;
using zirmo::test::runs::group;
using zirmo::test::runs::Group;
using zirmo::test::runs::q;
namespace io = zirmo::io_ezcdf;

namespace {

// The source: a global 10-degree axis 0 ... 350 E, latitudes 55 S ... 55 N by 5 degrees, four
// s-levels, two records.
constexpr int nx = 36, ny = 23, nk = 4, records = 2;

double lon_at(int i) { return 10.0 * (i - 1); }
double lat_at(int j) { return -55.0 + 5.0 * (j - 1); }

/// A sea floor that deepens eastward and northward and undulates along both axes, so that no two
/// columns have the same depths: a column's depths taken at a mirrored or rotated point show.
double bathy_at(int i, int j) { return 300.0 + 12.0 * i + 40.0 * j + 150.0 * std::sin(0.7 * i) * std::cos(0.45 * j); }

/// Land: a round island across the equator and a strip in the north, all levels.
bool land_at(int i, int j) {
    return std::hypot(lon_at(i) - 120.0, lat_at(j) - 5.0) < 22.0 || (lat_at(j) > 38.0 && i >= 21 && i <= 26);
}

/// The field at sea: smooth in longitude and latitude, rising from level 1 (the deepest) to the
/// surface, turning from one record to the next.
double value_at(int i, int j, int k, int n) {
    const double lon = lon_at(i) * std::numbers::pi / 180.0, lat = lat_at(j) * std::numbers::pi / 180.0;
    return 8.0 + 6.0 * std::cos(lat) + 2.0 * std::sin(2.0 * lon + 0.5 * n) + 1.5 * k - 0.02 * lat_at(j) * k;
}

/// One of the four orders of a file: which grid point its element (i, j) holds.
struct Order {
    const char* dir;
    bool north_first; // rows from 55 N down to 55 S
    bool from_180w;   // columns from 180 W (stored as -180 ... -10), then 0 ... 170 E
    [[nodiscard]] int i_of(int i) const { return from_180w ? (i - 1 + nx / 2) % nx + 1 : i; }
    [[nodiscard]] int j_of(int j) const { return north_first ? ny + 1 - j : j; }
};

const Order orders[] = {{"sn0", false, false}, {"ns0", true, false}, {"sn180", false, true}, {"ns180", true, true}};
const Order& as_made = orders[0];

/// Writes the source in the order `o`: dimensions lon, lat, s, time; "lon", "lat", "deptht" (s:
/// the target levels of the built target), "bathy" and "tmask2d" (lat, lon), "time" and "temp"
/// (time, s, lat, lon; NaN on land).
void write(const Order& o, const std::string& path) {
    auto plane = [&](auto f) {
        return cdl_list(test::field_values(nx, ny, [&](int i, int j) { return f(o.i_of(i), o.j_of(j)); }));
    };
    std::vector<double> lon, lat;
    for (int i = 1; i <= nx; ++i) {
        const double x = lon_at(o.i_of(i));
        lon.push_back(o.from_180w && x >= 180.0 ? x - 360.0 : x);
    }
    for (int j = 1; j <= ny; ++j) lat.push_back(lat_at(o.j_of(j)));
    std::string temp;
    for (int n = 1; n <= records; ++n)
        for (int k = 1; k <= nk; ++k)
            temp += (temp.empty() ? "" : ", ") + plane([&](int i, int j) {
                        return land_at(i, j) ? std::nan("") : double(static_cast<float>(value_at(i, j, k, n)));
                    });
    const std::string cdl =
        "netcdf src {\ndimensions:\n lon = " + std::to_string(nx) + " ; lat = " + std::to_string(ny) +
        " ; s = " + std::to_string(nk) +
        " ; time = UNLIMITED ;\nvariables:\n double time(time) ;\n"
        " double lon(lon) ;\n double lat(lat) ;\n float deptht(s) ;\n float bathy(lat, lon) ;\n"
        " short tmask2d(lat, lon) ;\n float temp(time, s, lat, lon) ;\ndata:\n time = 0.5, 1.5 ;\n lon = " +
        cdl_list(lon) + " ;\n lat = " + cdl_list(lat) + " ;\n deptht = 10, 150, 600, 1200 ;\n bathy = " +
        plane([](int i, int j) { return double(static_cast<float>(bathy_at(i, j))); }) +
        " ;\n tmask2d = " + plane([](int i, int j) { return land_at(i, j) ? 0.0 : 1.0; }) + " ;\n temp = " + temp +
        " ;\n}\n";
    test::ncgen(cdl, path);
}

/// A 3-D run of the "sigma" source "src.nc" by `method`, its land from `lsm` ("nan" or the mask
/// file), onto a built regular target of 3 degrees and the levels "deptht" ("bilin", "akima"), or
/// onto the source grid as stored and the levels of "lev.nc" ("no_xy"); unmasked.
std::string namelist(const std::string& method, const std::string& lsm) {
    const bool no_xy = method == "no_xy";
    Group ninput{{"lregin", ".true."},
                 {"cf_in", q("src.nc")},
                 {"cv_in", q("temp")},
                 {"cv_t_in", q("time")},
                 {"jplev", "0"},
                 {"cf_x_in", q("src.nc")},
                 {"cv_lon_in", q("lon")},
                 {"cv_lat_in", q("lat")},
                 {"ldrown", ".true."},
                 {"ewper", "0"},
                 {"vmin", "-10."},
                 {"vmax", "40."},
                 {"cf_lsm_in", q(lsm == "nan" ? "nan" : "src.nc")}};
    if (lsm != "nan") ninput["cv_lsm_in"] = q("tmask2d");
    const Group n3d{
        {"cf_z_in", q("src.nc")},     {"cv_z_in", q("deptht")},    {"cf_z_out", q("lev.nc")},
        {"cv_z_out", q("depth_out")}, {"ctype_z_in", q("sigma")},  {"ctype_z_out", q("z")},
        {"cf_bathy_in", q("src.nc")}, {"cv_bathy_in", q("bathy")}, {"ssig_in", "2, 4, 4, 6.0, 0.5, 100., 10."}};
    Group nhtarget{{"lregout", ".true."}, {"lmout", ".false."}};
    if (!no_xy) {
        nhtarget["cf_x_out"] = q("spheric");
        nhtarget["cv_lon_out"] = q("3");
        nhtarget["cv_lat_out"] = q("3");
    }
    return group("ninput", ninput) + group("n3d", n3d) +
           group("noutput", {{"cmethod", q(method)},
                             {"cv_t_out", q("time_counter")},
                             {"cv_out", q("x")},
                             {"cd_out", q(".")},
                             {"csource", q("REG")},
                             {"ctarget", q("SPH")},
                             {"cextra", q("t")}}) +
           group("nhtarget", nhtarget);
}

/// Target levels of the "no_xy" runs.
const char* levels_cdl = "netcdf lev {\ndimensions:\n z = 3 ;\nvariables:\n float depth_out(z) ;\n"
                         "data:\n depth_out = 40, 350, 900 ;\n}\n";

const std::string output = "x_REG-SPH_t.nc";
const std::string mapping = "zirmo_mapping_REG-SPH.nc";

/// Runs zirmo in the directory named after the order `o` on the source written in that order;
/// returns what it printed.
Lines run_in(const Order& o, const std::string& nml) {
    return zirmo::test::runs::run_in_dir(
        o.dir,
        [&] {
            write(o, "src.nc");
            test::ncgen(levels_cdl, "lev.nc");
        },
        nml);
}

/// The lines of a run but those that tell the order of its file: the longitude extremes as read
/// and the block that says the latitudes are reversed.
Lines but_the_order(Lines lines, const Order& o) {
    const Lines reversed = {" ", " Latitude does not seem to increase with j",
                            " --> We reverse 1D source latitude array!"};
    const auto at = std::search(lines.begin(), lines.end(), reversed.begin(), reversed.end());
    EXPECT_EQ(at != lines.end(), o.north_first) << o.dir;
    if (at != lines.end()) lines.erase(at, at + static_cast<long>(reversed.size()));
    const auto before = std::remove_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("longitude on source domain before reorg.") != std::string::npos;
    });
    EXPECT_EQ(lines.end() - before, 2) << o.dir;
    lines.erase(before, lines.end());
    return lines;
}

struct RunCase {
    const char* name;
    const char* method;
    const char* lsm; // "nan", or "file" for "tmask2d"
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const RunCase cases[] = {
    {"BilinMaskFile", "bilin", "file"},
    {"BilinNanLand", "bilin", "nan"},
    {"AkimaMaskFile", "akima", "file"},
    {"AkimaNanLand", "akima", "nan"},
};

class SigmaSourceOrder : public ::testing::TestWithParam<RunCase> {
  protected:
    ScratchDir scratch_;
};

TEST_P(SigmaSourceOrder, EveryOrderOfTheFileGivesTheSameOutput) {
    const RunCase& c = GetParam();
    const std::string nml = namelist(c.method, c.lsm);
    const Lines made = but_the_order(run_in(as_made, nml), as_made);
    const std::string out_made = dump(std::string(as_made.dir) + "/" + output);
    for (const Order& o : orders) {
        if (&o == &as_made) continue;
        SCOPED_TRACE(o.dir);
        EXPECT_EQ(but_the_order(run_in(o, nml), o), made);
        EXPECT_EQ(dump(std::string(o.dir) + "/" + output), out_made);
        if (std::string(c.method) == "bilin") {
            EXPECT_EQ(dump(std::string(o.dir) + "/" + mapping), dump(std::string(as_made.dir) + "/" + mapping));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SigmaSourceOrder, ::testing::ValuesIn(cases), test::CaseName());

/// Record n of the output field of the run in the directory `dir`, (nx, ny, levels).
Array3f output_record(const std::string& dir, int n) {
    const io::var_dims d = io::dims(dir + "/" + output, "x");
    Array3f x(d.ni, d.nj, d.nk);
    run_captured([&] { io::getvar_3d(dir + "/" + output, "x", n, x); });
    return x;
}

// "no_xy" interpolates every column where it stands, from its own depths, and writes it there, in
// the file's order: the output of each order holds, at each sea point, the values that the run of
// the source as made gives at the same grid point. (Land points take the values the land
// extrapolation spreads over them, sweeping the rows in the file's order.)
TEST(SigmaSourceOrderNoXy, EveryColumnKeepsItsDepthsInTheFilesOrder) {
    const ScratchDir scratch;
    const std::string nml = namelist("no_xy", "file");
    for (const Order& o : orders) run_in(o, nml);
    for (int n = 1; n <= records; ++n) {
        const Array3f made = output_record(as_made.dir, n);
        ASSERT_EQ(made.extent(0), nx);
        ASSERT_EQ(made.extent(1), ny);
        for (const Order& o : orders) {
            SCOPED_TRACE(o.dir);
            const Array3f x = output_record(o.dir, n);
            int sea = 0, differing = 0;
            for (int k = 1; k <= x.extent(2); ++k)
                for (int j = 1; j <= ny; ++j)
                    for (int i = 1; i <= nx; ++i) {
                        if (land_at(o.i_of(i), o.j_of(j))) continue;
                        ++sea;
                        differing += x(i, j, k) == made(o.i_of(i), o.j_of(j), k) ? 0 : 1;
                    }
            EXPECT_GT(sea, x.extent(2) * nx * ny * 3 / 4);
            EXPECT_EQ(differing, 0);
        }
    }
}

} // namespace
