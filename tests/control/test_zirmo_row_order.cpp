// Whole bilinear runs, in process, from curvilinear sources stored north to south: each gives,
// value for value, the output and the mapping file of its copy stored south to north (grid, field,
// mask, bathymetry with their rows reversed), in 2-D and in 3-D, and prints the same lines but the
// one that says its rows are reversed. A mapping file built from the rows as stored is refused.
#include "common/test_cdl.hpp"
#include "common/test_common.hpp"
#include "control/test_zirmo_helpers.hpp"
#include "netcdf_io/io_ezcdf.hpp"
#include "zirmo_gengrid/gengrid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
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
namespace gg = zirmo::gengrid;
namespace io = zirmo::io_ezcdf;
namespace fs = std::filesystem;

namespace {

const std::string reversed_line = "  *** Source latitude decreases with j: the rows of the source grid, of its mask "
                                  "and of every record are reversed for the bilinear scheme";

constexpr int records = 2;

/// A curvilinear source as its rows are stored in the file "as stored"; `write` writes it in
/// that order or with its rows reversed.
struct CurvSource {
    int nx = 0, ny = 0, nz = 0;
    Array2d lon, lat;                                // (nx, ny) degrees
    Array2f bathy;                                   // (nx, ny) m, positive
    Array1f depth;                                   // (nz) m, increasing
    Array3i16 mask3;                                 // (nx, ny, nz) 1 sea, 0 land
    std::function<double(int, int, int, int)> value; // (i, j, k, record) at sea
};

/// Writes the source, rows reversed when `reversed`: dimensions x, y, z, time; "nav_lon",
/// "nav_lat", "bathy", "tmask2d" (y, x), "deptht" (z), "tmask" (z, y, x), "time", "sst" (time, y,
/// x; NaN on land) and "temp" (time, z, y, x; -1 on land).
void write(const CurvSource& s, bool reversed, const std::string& path) {
    auto jf = [&](int j) { return reversed ? s.ny + 1 - j : j; };
    auto plane = [&](auto f) {
        std::vector<double> v;
        for (int j = 1; j <= s.ny; ++j)
            for (int i = 1; i <= s.nx; ++i) v.push_back(f(i, jf(j)));
        return cdl_list(v);
    };
    auto levels = [&](auto f) {
        std::string out;
        for (int k = 1; k <= s.nz; ++k) out += (k > 1 ? ", " : "") + plane([&](int i, int j) { return f(i, j, k); });
        return out;
    };
    std::string sst, temp;
    for (int n = 1; n <= records; ++n) {
        sst += (n > 1 ? ", " : "") + plane([&](int i, int j) {
                   return s.mask3(i, j, 1) == 1 ? double(static_cast<float>(s.value(i, j, 1, n))) : std::nan("");
               });
        temp += (n > 1 ? ", " : "") + levels([&](int i, int j, int k) {
                    return s.mask3(i, j, k) == 1 ? double(static_cast<float>(s.value(i, j, k, n))) : -1.0;
                });
    }
    std::vector<double> depth;
    for (int k = 1; k <= s.nz; ++k) depth.push_back(s.depth(k));
    const std::string cdl =
        "netcdf src {\ndimensions:\n x = " + std::to_string(s.nx) + " ; y = " + std::to_string(s.ny) +
        " ; z = " + std::to_string(s.nz) + " ; time = UNLIMITED ;\nvariables:\n" +
        " double time(time) ;\n double nav_lon(y, x) ;\n double nav_lat(y, x) ;\n float deptht(z) ;\n"
        " float bathy(y, x) ;\n short tmask2d(y, x) ;\n short tmask(z, y, x) ;\n float sst(time, y, x) ;\n"
        " float temp(time, z, y, x) ;\ndata:\n time = 0.5, 1.5 ;\n nav_lon = " +
        plane([&](int i, int j) { return s.lon(i, j); }) +
        " ;\n nav_lat = " + plane([&](int i, int j) { return s.lat(i, j); }) + " ;\n deptht = " + cdl_list(depth) +
        " ;\n bathy = " + plane([&](int i, int j) { return s.bathy(i, j); }) +
        " ;\n tmask2d = " + plane([&](int i, int j) { return s.mask3(i, j, 1); }) +
        " ;\n tmask = " + levels([&](int i, int j, int k) { return s.mask3(i, j, k); }) + " ;\n sst = " + sst +
        " ;\n temp = " + temp + " ;\n}\n";
    test::ncgen(cdl, path);
}

/// The ORCA-like grid of the generator (stored south to north), with its 3-D mask and the
/// analytic field.
CurvSource generated() {
    const gg::OrcaGrid o = gg::make_orca(60, 50, gg::Pivot::t_point, 5);
    CurvSource s{60, 50, 5, o.lon, o.lat, o.bathy, o.depth, o.mask3, {}};
    for (float& h : s.bathy.values()) h = std::max(h, gg::min_sea_depth);
    s.value = [lon = o.lon, lat = o.lat, depth = o.depth](int i, int j, int k, int n) {
        return gg::analytic_field_3d(lon(i, j), lat(i, j), depth(k), n);
    };
    return s;
}

/// A small regional grid stored north to south: sheared, bent rows from about 50 N down to 27 N,
/// with a round island and a sea floor that deepens eastward and southward, so that the deep levels
/// hold land and no two rows have the same s-level depths.
CurvSource hand_made() {
    const int nx = 30, ny = 24, nz = 4;
    CurvSource s{nx, ny, nz, Array2d(nx, ny), Array2d(nx, ny), Array2f(nx, ny), Array1f(nz), Array3i16(nx, ny, nz), {}};
    const float depths[] = {10.0F, 100.0F, 400.0F, 900.0F};
    for (int k = 1; k <= nz; ++k) s.depth(k) = depths[k - 1];
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            s.lon(i, j) = 100.0 + 1.2 * (i - 1) + 0.25 * (j - 1);
            s.lat(i, j) = 50.0 - 1.0 * (j - 1) - 0.15 * (i - 1) + 0.3 * std::sin(0.4 * i);
            const bool island = std::hypot(s.lon(i, j) - 115.0, s.lat(i, j) - 40.0) < 3.0;
            s.bathy(i, j) = 150.0F + 30.0F * static_cast<float>(i) + 12.0F * static_cast<float>(j);
            for (int k = 1; k <= nz; ++k) s.mask3(i, j, k) = !island && s.depth(k) < s.bathy(i, j) ? 1 : 0;
        }
    s.value = [lon = s.lon, lat = s.lat](int i, int j, int k, int n) {
        return gg::analytic_field_3d(lon(i, j), lat(i, j), 300.0 * k, n);
    };
    return s;
}

/// A bilinear run of "src.nc" onto a built regular target of `step` degrees, unmasked; `in` and
/// `n3d` complete the source's settings.
std::string namelist(const Group& in, const Group& n3d, const std::string& step) {
    Group ninput{{"lregin", ".false."},
                 {"cf_in", q("src.nc")},
                 {"cv_t_in", q("time")},
                 {"cf_x_in", q("src.nc")},
                 {"cv_lon_in", q("nav_lon")},
                 {"cv_lat_in", q("nav_lat")},
                 {"ldrown", ".true."},
                 {"vmin", "-10."},
                 {"vmax", "40."}};
    for (const auto& [k, v] : in) ninput[k] = v;
    return group("ninput", ninput) + group("n3d", n3d) +
           group("noutput", {{"cmethod", q("bilin")},
                             {"cv_t_out", q("time_counter")},
                             {"cv_out", q("x")},
                             {"cd_out", q(".")},
                             {"csource", q("CURV")},
                             {"ctarget", q("SPH")},
                             {"cextra", q("t")}}) +
           group("nhtarget", {{"lregout", ".true."},
                              {"cf_x_out", q("spheric")},
                              {"cv_lon_out", q(step)},
                              {"cv_lat_out", q(step)},
                              {"lmout", ".false."}});
}

/// Target levels of the 3-D runs.
const char* levels_cdl = "netcdf lev {\ndimensions:\n z = 3 ;\nvariables:\n float depth_out(z) ;\n"
                         "data:\n depth_out = 20, 250, 700 ;\n}\n";

const Group n3d_z{{"cf_z_in", q("src.nc")},     {"cv_z_in", q("deptht")}, {"cf_z_out", q("lev.nc")},
                  {"cv_z_out", q("depth_out")}, {"ctype_z_in", q("z")},   {"ctype_z_out", q("z")}};

Group n3d_sigma() {
    Group g = n3d_z;
    g["ctype_z_in"] = q("sigma");
    g["cf_bathy_in"] = q("src.nc");
    g["cv_bathy_in"] = q("bathy");
    g["ssig_in"] = "2, 4, 4, 6.0, 0.5, 100., 10.";
    return g;
}

/// Runs zirmo in the directory `dir` on the source written in the order `reversed`; returns what
/// it printed.
Lines run_in(const std::string& dir, const CurvSource& s, bool reversed, const std::string& nml) {
    return zirmo::test::runs::run_in_dir(
        dir,
        [&] {
            write(s, reversed, "src.nc");
            test::ncgen(levels_cdl, "lev.nc");
        },
        nml);
}

const std::string output = "x_CURV-SPH_t.nc";
const std::string mapping = "zirmo_mapping_CURV-SPH.nc";

/// Target points of the mapping file whose cell was found (code 0), and those with a nearest point.
std::pair<long, long> found_cells(const std::string& path) {
    const io::var_dims d = io::dims(path, "iproblem");
    Array3i m(d.ni, d.nj, 3);
    Array3d ab(d.ni, d.nj, 2);
    Array2i16 code(d.ni, d.nj);
    io::rd_mapping_ab(path, m, ab, code);
    long found = 0, mapped = 0;
    for (int j = 1; j <= d.nj; ++j)
        for (int i = 1; i <= d.ni; ++i) {
            if (m(i, j, 1) < 1) continue;
            ++mapped;
            found += code(i, j) == 0 ? 1 : 0;
        }
    return {found, mapped};
}

struct RunCase {
    const char* name;
    std::function<CurvSource()> source;
    bool north_first; // the source as made is stored north to south
    Group ninput;
    Group n3d;
    std::string step; // of the target, degrees
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const RunCase cases[] = {
    {"Generated2dMaskFile",
     generated,
     false,
     {{"cv_in", q("sst")}, {"jplev", "1"}, {"ewper", "2"}, {"cf_lsm_in", q("src.nc")}, {"cv_lsm_in", q("tmask2d")}},
     {},
     "4"},
    {"Generated3dZLevels",
     generated,
     false,
     {{"cv_in", q("temp")}, {"jplev", "0"}, {"ewper", "2"}, {"cf_lsm_in", q("src.nc")}, {"cv_lsm_in", q("tmask")}},
     n3d_z,
     "4"},
    {"HandMade2dNanLand",
     hand_made,
     true,
     {{"cv_in", q("sst")}, {"jplev", "1"}, {"ewper", "-1"}, {"cf_lsm_in", q("nan")}},
     {},
     "1.5"},
    {"HandMade3dSigmaLevels",
     hand_made,
     true,
     {{"cv_in", q("temp")}, {"jplev", "0"}, {"ewper", "-1"}, {"cf_lsm_in", q("src.nc")}, {"cv_lsm_in", q("tmask2d")}},
     n3d_sigma(),
     "1.5"},
};

class NorthToSouthRun : public ::testing::TestWithParam<RunCase> {
  protected:
    ScratchDir scratch_;
};

TEST_P(NorthToSouthRun, GivesTheOutputAndMappingOfTheCopyStoredSouthToNorth) {
    const RunCase& c = GetParam();
    const CurvSource s = c.source();
    const std::string nml = namelist(c.ninput, c.n3d, c.step);
    // "down" is stored north to south, "up" south to north.
    const Lines down = run_in("down", s, !c.north_first, nml);
    const Lines up = run_in("up", s, c.north_first, nml);

    EXPECT_EQ(std::count(down.begin(), down.end(), reversed_line), 1);
    EXPECT_EQ(std::count(up.begin(), up.end(), reversed_line), 0);
    Lines down_but_one;
    std::copy_if(down.begin(), down.end(), std::back_inserter(down_but_one),
                 [](const std::string& l) { return l != reversed_line; });
    EXPECT_EQ(down_but_one, up);

    EXPECT_EQ(dump("down/" + output), dump("up/" + output));
    EXPECT_EQ(dump("down/" + mapping), dump("up/" + mapping));

    // Both are the right answer: the target points with a nearest point have their cell, but for
    // some along the edges of the source.
    const auto [found, mapped] = found_cells("down/" + mapping);
    EXPECT_GT(mapped, 300);
    EXPECT_GT(found, mapped * 3 / 4) << found << " of " << mapped;
}

INSTANTIATE_TEST_SUITE_P(Table, NorthToSouthRun, ::testing::ValuesIn(cases), test::CaseName());

// The earlier form handed the coordinates as stored to the bilinear scheme, whose mapping file
// stores their checksum: such a file no longer fits the source, now reversed, and is refused.
TEST(NorthToSouthRunMapping, FileBuiltFromTheRowsAsStoredIsRefused) {
    const ScratchDir scratch;
    const CurvSource s = hand_made();
    const std::string nml = namelist(cases[2].ninput, {}, cases[2].step);
    run_in("up", s, true, nml);

    fs::create_directory("old");
    write(s, false, "old/src.nc");
    const io::var_dims d = io::dims("up/" + mapping, "iproblem");
    Array3i m(d.ni, d.nj, 3);
    Array3d ab(d.ni, d.nj, 2);
    Array2i16 code(d.ni, d.nj);
    Array2d lon(d.ni, d.nj), lat(d.ni, d.nj);
    Array2d x0(s.nx, s.ny), y0(s.nx, s.ny);
    run_captured([&] {
        io::rd_mapping_ab("up/" + mapping, m, ab, code);
        io::getvar_2d_r8("up/" + mapping, "lon", 0, 0, lon);
        io::getvar_2d_r8("up/" + mapping, "lat", 0, 0, lat);
        io::getvar_2d_r8("old/src.nc", "nav_lon", 0, 0, x0);
        io::getvar_2d_r8("old/src.nc", "nav_lat", 0, 0, y0);
    });
    // The rows of the points found, as the earlier form stored them, in the file's order.
    for (int j = 1; j <= d.nj; ++j)
        for (int i = 1; i <= d.ni; ++i)
            if (m(i, j, 2) >= 1) m(i, j, 2) = s.ny + 1 - m(i, j, 2);
    for (double& v : x0.values())
        if (v < 0.0) v += 360.0;
    io::mapping_state st;
    run_captured([&] {
        io::p2d_mapping_ab(st, "old/" + mapping, lon, lat, m, ab, -9999.0, code, {}, io::mapping_source_of(x0, y0));
    });
    const std::string before = test::file_bytes("old/" + mapping);

    const fs::path home = fs::current_path();
    fs::current_path("old");
    test::ncgen(levels_cdl, "lev.nc");
    const zirmo::test::runs::RunOutcome o = zirmo::test::runs::run_namelist(nml);
    fs::current_path(home);

    EXPECT_EQ(o.status, 1);
    const auto refused = std::find_if(o.lines.begin(), o.lines.end(), [](const std::string& l) {
        return l.find("ERROR (BILIN_2D of mod_bilin_2d): the mapping file " + mapping + " does not fit") !=
               std::string::npos;
    });
    ASSERT_NE(refused, o.lines.end()) << ::testing::PrintToString(o.lines);
    ASSERT_NE(refused + 1, o.lines.end());
    EXPECT_NE((refused + 1)->find("it was built from other source coordinates: checksum"), std::string::npos)
        << *(refused + 1);
    EXPECT_EQ(test::file_bytes("old/" + mapping), before); // left as it is
}

} // namespace
