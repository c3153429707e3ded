// The project's test grids: their folds as the fold test sees them, their symmetries, their
// land, their files, and the generator's command line.
#include "grids/mod_grids.hpp"

#include "common/test_common.hpp"
#include "common/test_grids.hpp"
#include "netcdf_io/io_ezcdf.hpp"
#include "zirmo_gengrid/gengrid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace gg = zirmo::gengrid;
namespace mg = zirmo::mod_grids;
namespace io = zirmo::io_ezcdf;
using namespace zirmo::test;
using zirmo::Array1d;
using zirmo::Array2d;
using zirmo::Array2f;
using zirmo::Array2i16;
using zirmo::Array3i16;
using Lines = std::vector<std::string>;

namespace {

constexpr gg::Pivot pivots[] = {gg::Pivot::t_point, gg::Pivot::f_point};

mg::north_fold fold_kind(gg::Pivot p) { return p == gg::Pivot::t_point ? mg::fold_t_pivot : mg::fold_f_pivot; }
const char* pivot_name(gg::Pivot p) { return p == gg::Pivot::t_point ? "T" : "F"; }

/// The point of the polar stereographic plane of a longitude and latitude.
struct plane_point {
    double x, y;
};
plane_point on_plane(double lon, double lat) {
    const double d = M_PI / 180.0;
    const double r = std::tan((90.0 - lat) * d / 2.0);
    return {r * std::cos(lon * d), r * std::sin(lon * d)};
}

/// The source (i, j) whose value the fold or the east-west overlap repeats at (i, j), or
/// (0, 0) for a point of its own.
std::pair<int, int> repeated_point(gg::Pivot p, int nx, int ny, int i, int j) {
    if (i == 1) return {nx - 1, j};
    if (i == nx) return {2, j};
    if (p == gg::Pivot::t_point) {
        if (j == ny) return {nx - i + 2, ny - 2};
        if (j == ny - 1 && i > nx / 2 + 1) return {nx - i + 2, ny - 1};
    } else if (j == ny) {
        return {nx - i + 1, ny - 1};
    }
    return {0, 0};
}

} // namespace

// ---- The grids as the fold test sees them ------------------------------------------------

// The source is tested on its latitudes, the target on its longitudes made positive, under the
// names these grids carry: every size, from the smallest that can fold to the quarter-degree
// size, is recognised with the kind of its pivot and the T letter.
TEST(GeneratedGrids, FoldTestRecognisesTheirPivot) {
    const int widths[] = {4, 6, 8, 10, 12, 20, 182, 362};
    const int heights[] = {4, 5, 6, 7, 10, 149, 292};
    for (const gg::Pivot p : pivots) {
        for (const int nx : widths) {
            for (const int ny : heights) {
                if (p == gg::Pivot::f_point && nx < gg::min_orca_columns_f) continue;
                const gg::OrcaGrid g = gg::make_orca(nx, ny, p, 1);
                const std::string where =
                    std::string(pivot_name(p)) + " " + std::to_string(nx) + "x" + std::to_string(ny);
                for (const char* name : {"nav_lon", "glamt"}) {
                    const mg::orca_fold on_lat = mg::is_orca_north_fold(g.lat, name);
                    EXPECT_EQ(on_lat.ifold, fold_kind(p)) << where << " latitudes " << name;
                    EXPECT_EQ(on_lat.cpoint.str(), "T") << where << " latitudes " << name;
                    const mg::orca_fold on_lon = mg::is_orca_north_fold(positive_longitudes(g.lon), name);
                    EXPECT_EQ(on_lon.ifold, fold_kind(p)) << where << " longitudes " << name;
                    EXPECT_EQ(on_lon.cpoint.str(), "T") << where << " longitudes " << name;
                }
            }
        }
    }
    for (const gg::Pivot p : pivots) {
        const gg::OrcaGrid g = gg::make_orca(1442, 1021, p, 1);
        EXPECT_EQ(mg::is_orca_north_fold(g.lat).ifold, fold_kind(p));
        EXPECT_EQ(mg::is_orca_north_fold(positive_longitudes(g.lon)).ifold, fold_kind(p));
    }
}

// The fold test tells these grids apart from near misses: longitudes that do not vary with j
// near the top also fit the V-point test, which wins; one unit in the last place of a single
// top-row value breaks the fold.
TEST(GeneratedGrids, NearMissesOfTheFold) {
    const int nx = 30, ny = 20;
    for (const gg::Pivot p : pivots) {
        const gg::OrcaGrid g = gg::make_orca(nx, ny, p, 1);
        Array2d off = positive_longitudes(g.lon);
        off(4, ny) = std::nextafter(off(4, ny), 1000.0);
        EXPECT_EQ(mg::is_orca_north_fold(off).ifold, mg::fold_none) << pivot_name(p);
        EXPECT_EQ(mg::is_orca_north_fold(off).cpoint.str(), "X") << pivot_name(p);
        Array2d lat_off = g.lat;
        lat_off(nx / 2, ny) = std::nextafter(lat_off(nx / 2, ny), -100.0);
        EXPECT_EQ(mg::is_orca_north_fold(lat_off).ifold, mg::fold_none) << pivot_name(p);
    }
    const gg::OrcaGrid g = gg::make_orca(nx, ny, gg::Pivot::t_point, 1);
    Array2d still = positive_longitudes(g.lon);
    for (int i = 1; i <= nx; ++i) still(i, ny - 3) = still(i, ny - 2);
    const mg::orca_fold f = mg::is_orca_north_fold(still);
    EXPECT_EQ(f.ifold, mg::fold_t_pivot);
    EXPECT_EQ(f.cpoint.str(), "V");
}

// ---- Their symmetries and geometry -------------------------------------------------------

// The fold rows and the overlap columns are bit-for-bit copies of the points they repeat, in
// the coordinates, the bathymetry and both masks.
TEST(GeneratedGrids, FoldRowsAndOverlapColumnsAreCopies) {
    for (const gg::Pivot p : pivots) {
        for (const auto& [nx, ny] : {std::pair{6, 4}, std::pair{10, 7}, std::pair{182, 149}}) {
            const gg::OrcaGrid g = gg::make_orca(nx, ny, p, 5);
            int copies = 0;
            for (int j = 1; j <= ny; ++j) {
                for (int i = 1; i <= nx; ++i) {
                    const auto [si, sj] = repeated_point(p, nx, ny, i, j);
                    if (si == 0) continue;
                    ++copies;
                    ASSERT_EQ(g.lon(i, j), g.lon(si, sj)) << pivot_name(p) << " " << i << "," << j;
                    ASSERT_EQ(g.lat(i, j), g.lat(si, sj)) << pivot_name(p) << " " << i << "," << j;
                    ASSERT_EQ(g.bathy(i, j), g.bathy(si, sj));
                    ASSERT_EQ(g.mask(i, j), g.mask(si, sj));
                    for (int k = 1; k <= 5; ++k) ASSERT_EQ(g.mask3(i, j, k), g.mask3(si, sj, k));
                }
            }
            EXPECT_GT(copies, 2 * ny) << pivot_name(p);
        }
    }
}

// The cells keep one orientation on the polar plane, across a T-point fold too (the grid never
// folds over itself: the rows beyond the fold continue it; across an F-point fold the cells beside
// the pivot collapse, as they do on every such grid), and near the top the longitudes change from
// one row to the next at every column but the two on the axis of the poles.
TEST(GeneratedGrids, CellsKeepTheirOrientationAndTheTopRowsTurn) {
    for (const gg::Pivot p : pivots) {
        const int nx = 182, ny = 149;
        const gg::OrcaGrid g = gg::make_orca(nx, ny, p, 1);
        const int jlast = p == gg::Pivot::t_point ? ny - 1 : ny - 2; // last row of cells checked
        for (int j = 1; j <= jlast; ++j) {
            for (int i = 1; i < nx; ++i) {
                const plane_point a = on_plane(g.lon(i, j), g.lat(i, j)),
                                  b = on_plane(g.lon(i + 1, j), g.lat(i + 1, j)),
                                  c = on_plane(g.lon(i + 1, j + 1), g.lat(i + 1, j + 1)),
                                  d = on_plane(g.lon(i, j + 1), g.lat(i, j + 1));
                const double area2 =
                    (a.x - c.x) * (b.y - d.y) - (b.x - d.x) * (a.y - c.y); // twice the signed area of abcd
                ASSERT_GT(area2, 0.0) << pivot_name(p) << " cell " << i << "," << j;
            }
        }
        int turning = 0;
        for (int i = 2; i < nx; ++i)
            if (g.lon(i, ny - 2) != g.lon(i, ny - 3)) ++turning;
        EXPECT_GE(turning, nx - 4) << pivot_name(p);
    }
}

// The two poles of the cap lie on land; the grid has sea; the 3-D mask is sea where the level
// lies above the sea floor, so its first level is the 2-D mask.
TEST(GeneratedGrids, LandMaskAndBathymetryAgree) {
    const int nx = 182, ny = 149, nz = 12;
    const gg::OrcaGrid g = gg::make_orca(nx, ny, gg::Pivot::t_point, nz);
    EXPECT_EQ(g.mask(2, ny - 1), 0);          // the pole on the axis of column 2
    EXPECT_EQ(g.mask(nx / 2 + 1, ny - 1), 0); // the pole across
    int sea = 0;
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            const bool land = gg::is_land(g.lon(i, j), g.lat(i, j));
            ASSERT_EQ(g.mask(i, j), land ? 0 : 1) << i << "," << j;
            ASSERT_EQ(g.bathy(i, j) == 0.0F, land);
            if (!land) {
                ++sea;
                ASSERT_GE(g.bathy(i, j), gg::min_sea_depth);
            }
            ASSERT_EQ(g.mask3(i, j, 1), g.mask(i, j));
            for (int k = 1; k <= nz; ++k) ASSERT_EQ(g.mask3(i, j, k), g.bathy(i, j) > g.depth(k) ? 1 : 0);
        }
    }
    EXPECT_GT(sea, nx * ny / 2);
    EXPECT_LT(sea, nx * ny);
    for (int k = 2; k <= nz; ++k) EXPECT_GT(g.depth(k), g.depth(k - 1));
}

// The regular source: cell centres over the globe; the field holds the fill value exactly on
// land and the analytic value, in single precision, elsewhere; the records differ.
TEST(GeneratedGrids, RegularSourceHoldsTheAnalyticFieldAndMissingLand) {
    const gg::RegularGrid g = gg::make_regular(36, 18);
    EXPECT_EQ(g.lon(1), 5.0);
    EXPECT_EQ(g.lon(36), 355.0);
    EXPECT_EQ(g.lat(1), -85.0);
    EXPECT_EQ(g.lat(18), 85.0);
    const zirmo::Array3f f = gg::regular_field(g, 3);
    int land = 0;
    for (int n = 1; n <= 3; ++n)
        for (int j = 1; j <= 18; ++j)
            for (int i = 1; i <= 36; ++i) {
                if (gg::is_land(g.lon(i), g.lat(j))) {
                    ++land;
                    ASSERT_EQ(f(i, j, n), gg::fill_value);
                } else {
                    ASSERT_EQ(f(i, j, n), static_cast<float>(gg::analytic_field(g.lon(i), g.lat(j), n)));
                }
            }
    EXPECT_GT(land, 0);
    EXPECT_NE(f(10, 9, 1), f(10, 9, 2));
    // The field is a function of the point: one value at a pole whatever the longitude.
    EXPECT_NEAR(gg::analytic_field(0.0, 90.0, 2), gg::analytic_field(123.0, 90.0, 2), 1.0E-12);
    EXPECT_NEAR(gg::analytic_field(-30.0, 10.0, 1), gg::analytic_field(330.0, 10.0, 1), 1.0E-12);
}

// ---- Their files -------------------------------------------------------------------------

class GeneratedFiles : public ::testing::Test {
  protected:
    ScratchDir scratch_;
};

// The grid file read back by the coordinate reader as a curvilinear grid (under both pairs of
// names) folds as the grid in memory; its masks, depths and bathymetry read back as made.
TEST_F(GeneratedFiles, OrcaFileReadsBackThroughTheFileLayer) {
    for (const gg::Pivot p : pivots) {
        const int nx = 20, ny = 12, nz = 4;
        const gg::OrcaGrid g = gg::make_orca(nx, ny, p, nz);
        gg::write_orca("orca.nc", g);
        for (const auto& [cv_lon, cv_lat] : {std::pair{"nav_lon", "nav_lat"}, std::pair{"glamt", "gphit"}}) {
            Array2d lon(nx, ny), lat(nx, ny);
            bool l_2d_grid_yet_regular = false;
            const Outcome o = run_captured(
                [&] { mg::rd_grid(1, false, "orca.nc", cv_lon, cv_lat, lon, lat, l_2d_grid_yet_regular); });
            ASSERT_FALSE(o.stopped) << cv_lon;
            EXPECT_EQ(lon, g.lon);
            EXPECT_EQ(lat, g.lat);
            EXPECT_EQ(mg::is_orca_north_fold(lat, cv_lon).ifold, fold_kind(p));
            EXPECT_EQ(mg::is_orca_north_fold(positive_longitudes(lon), cv_lon).ifold, fold_kind(p));
        }
        Array2i16 mask(nx, ny);
        Array3i16 mask3(nx, ny, nz);
        const Outcome o = run_captured([&] {
            io::getmask_2d("orca.nc", "tmask2d", mask);
            io::getmask_3d("orca.nc", "tmask", mask3);
        });
        ASSERT_FALSE(o.stopped);
        EXPECT_TRUE(o.lines.empty()); // no warning: the file has its unlimited dimension
        EXPECT_EQ(mask, g.mask);
        EXPECT_EQ(mask3, g.mask3);
        zirmo::Array1f depth(nz);
        mg::rd_vgrid(nz, "orca.nc", "deptht", depth);
        EXPECT_EQ(depth, g.depth);
        Array2f bathy(nx, ny);
        run_captured([&] { io::getvar_2d_r4("orca.nc", "bathymetry", 0, 0, bathy); });
        EXPECT_EQ(bathy, g.bathy);
    }
}

// The regular source reads as a regular grid of two vectors, its records through the unlimited
// dimension and its land through the fill value; the sampled field holds the analytic field at
// the grid's points.
TEST_F(GeneratedFiles, SourceAndSampleReadBackThroughTheFileLayer) {
    const gg::RegularGrid g = gg::make_regular(24, 12);
    gg::write_regular("source.nc", g, 4);
    Array2d lon(24, 1), lat(12, 1);
    bool l_2d_grid_yet_regular = false;
    Outcome o = run_captured(
        [&] { mg::rd_grid(mg::domain_source, true, "source.nc", "lon", "lat", lon, lat, l_2d_grid_yet_regular); });
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(o.lines, (Lines{" ", " Opening regular grid lon , lat in file source.nc ."}));
    for (int i = 1; i <= 24; ++i) EXPECT_EQ(lon(i, 1), g.lon(i));
    for (int j = 1; j <= 12; ++j) EXPECT_EQ(lat(j, 1), g.lat(j));

    const io::var_dims d = io::dims("source.nc", "sst");
    EXPECT_EQ(d.ni, 24);
    EXPECT_EQ(d.nj, 12);
    EXPECT_EQ(d.nk, -1);
    EXPECT_EQ(d.nt, 4);
    io::miss_info miss;
    run_captured([&] { miss = io::check_4_miss("source.nc", "sst"); });
    EXPECT_TRUE(miss.lmv);
    EXPECT_EQ(miss.rmiss, gg::fill_value);
    EXPECT_EQ(miss.cmiss, "_FillValue");
    const zirmo::Array3f f = gg::regular_field(g, 4);
    Array2f rec(24, 12);
    run_captured([&] { io::getvar_2d_r4("source.nc", "sst", 0, 3, rec); });
    for (int j = 1; j <= 12; ++j)
        for (int i = 1; i <= 24; ++i) ASSERT_EQ(rec(i, j), f(i, j, 3));
    Array1d t(4);
    io::getvar_1d_r8("source.nc", "time", t);
    EXPECT_EQ(t(1), 0.5);
    EXPECT_EQ(t(4), 3.5);

    const gg::OrcaGrid og = gg::make_orca(10, 8, gg::Pivot::f_point, 1);
    gg::write_sample("sample.nc", og, 2);
    EXPECT_EQ(io::dims("sample.nc", "sst").nt, 2);
    Array2f srec(10, 8);
    run_captured([&] { io::getvar_2d_r4("sample.nc", "sst", 0, 2, srec); });
    for (int j = 1; j <= 8; ++j)
        for (int i = 1; i <= 10; ++i)
            ASSERT_EQ(srec(i, j), static_cast<float>(gg::analytic_field(og.lon(i, j), og.lat(i, j), 2)));
}

TEST_F(GeneratedFiles, ThreeDimensionalSourceHoldsTheProfileAboveTheSeaFloor) {
    const gg::RegularGrid g = gg::make_regular(24, 12);
    gg::write_regular_3d("source3d.nc", g, 6, 2);
    const io::var_dims d = io::dims("source3d.nc", "temp");
    EXPECT_EQ(d.ni, 24);
    EXPECT_EQ(d.nj, 12);
    EXPECT_EQ(d.nk, 6);
    EXPECT_EQ(d.nt, 2);
    zirmo::Array1f depth(6);
    io::getvar_1d_r4("source3d.nc", "depth", depth);
    EXPECT_EQ(depth(1), 5.0F);
    EXPECT_EQ(depth(6), 5000.0F);
    for (int k = 2; k <= 6; ++k) EXPECT_GT(depth(k), depth(k - 1));

    zirmo::Array3f rec(24, 12, 6);
    run_captured([&] { io::getvar_3d("source3d.nc", "temp", 2, rec); });
    int sea = 0, below_floor = 0;
    for (int k = 1; k <= 6; ++k)
        for (int j = 1; j <= 12; ++j)
            for (int i = 1; i <= 24; ++i) {
                if (gg::bathymetry_at(g.lon(i), g.lat(j)) > depth(k)) {
                    ++sea;
                    // The surface value of the 2-D field, decayed by exp(-z / 1500 m).
                    const double want =
                        gg::analytic_field(g.lon(i), g.lat(j), 2) * std::exp(-double(depth(k)) / 1500.0);
                    ASSERT_NEAR(rec(i, j, k), want, 1.0E-5 * (1.0 + std::abs(want)));
                } else {
                    if (!gg::is_land(g.lon(i), g.lat(j))) ++below_floor;
                    ASSERT_EQ(rec(i, j, k), gg::fill_value);
                }
            }
    EXPECT_GT(sea, 0);
    EXPECT_GT(below_floor, 0); // levels below the sea floor of sea points are missing too
}

// ---- The command line --------------------------------------------------------------------

TEST_F(GeneratedFiles, CommandLineWritesFilesThatNcdumpReads) {
    struct Case {
        std::vector<std::string> args;
        std::string file;
        std::vector<std::string> header; // lines ncdump -h prints, each found in order
    } cases[] = {
        {{"orca", "--size", "12x9", "--pivot", "F", "--levels", "3", "g.nc"},
         "g.nc",
         {"x = 12 ;", "y = 9 ;", "z = 3 ;", "time_counter = UNLIMITED ; // (1 currently)", "double nav_lon(y, x) ;",
          "double nav_lat(y, x) ;", "double glamt(y, x) ;", "glamt:coordinates = \"nav_lon nav_lat\" ;",
          "double gphit(y, x) ;", "gphit:coordinates = \"nav_lon nav_lat\" ;", "float deptht(z) ;",
          "float bathymetry(y, x) ;", "bathymetry:coordinates = \"nav_lon nav_lat\" ;",
          "byte tmask2d(time_counter, y, x) ;", "tmask2d:coordinates = \"nav_lon nav_lat\" ;",
          "byte tmask(time_counter, z, y, x) ;", "tmask:coordinates = \"nav_lon nav_lat\" ;"}},
        {{"regular", "--records", "2", "--size", "8x4", "r.nc"},
         "r.nc",
         {"lon = 8 ;", "lat = 4 ;", "time = UNLIMITED ; // (2 currently)", "double lon(lon) ;", "double lat(lat) ;",
          "double time(time) ;", "float sst(time, lat, lon) ;", "sst:_FillValue = 1.e+20f ;"}},
        {{"regular", "--levels", "4", "--size", "8x4", "r3.nc"},
         "r3.nc",
         {"lon = 8 ;", "lat = 4 ;", "depth = 4 ;", "time = UNLIMITED ; // (3 currently)", "float depth(depth) ;",
          "float temp(time, depth, lat, lon) ;", "temp:_FillValue = 1.e+20f ;"}},
        {{"sample", "s.nc"},
         "s.nc",
         {"x = 182 ;", "y = 149 ;", "time = UNLIMITED ; // (3 currently)", "double nav_lon(y, x) ;",
          "float sst(time, y, x) ;", "sst:coordinates = \"nav_lon nav_lat\" ;"}},
    };
    for (const Case& c : cases) {
        int status = -1;
        const Outcome o = run_captured([&] { status = gg::run(c.args); });
        EXPECT_EQ(status, 0) << c.file;
        ASSERT_EQ(o.lines.size(), 1U) << c.file;
        EXPECT_EQ(o.lines[0].rfind(" zirmo_gengrid: wrote " + c.file + " (", 0), 0U) << o.lines[0];
        const std::string dump = ncdump(c.file);
        std::size_t at = 0;
        for (const std::string& l : c.header) {
            const std::size_t found = dump.find(l, at);
            EXPECT_NE(found, std::string::npos) << c.file << ": " << l << "\n" << dump;
            if (found != std::string::npos) at = found;
        }
    }
    EXPECT_EQ(io::dims("g.nc", "tmask").nk, 3);
    Array2d lat(12, 9);
    run_captured([&] { io::getvar_2d_r8("g.nc", "nav_lat", 0, 0, lat); });
    EXPECT_EQ(mg::is_orca_north_fold(lat).ifold, mg::fold_f_pivot);
}

TEST_F(GeneratedFiles, CommandLineRefusesWhatItCannotDo) {
    const std::string hint = "Try 'zirmo_gengrid --help'.";
    struct Case {
        std::vector<std::string> args;
        Lines lines;
    } cases[] = {
        {{}, {"zirmo_gengrid: no kind of file given", hint}},
        {{"ring", "x.nc"}, {"zirmo_gengrid: unknown kind 'ring' (orca, regular or sample)", hint}},
        {{"orca"}, {"zirmo_gengrid: no output file given", hint}},
        {{"orca", "--size", "12by9", "x.nc"},
         {"zirmo_gengrid: --size wants NIxNJ with two positive integers, not '12by9'", hint}},
        {{"orca", "--size", "0x9", "x.nc"},
         {"zirmo_gengrid: --size wants NIxNJ with two positive integers, not '0x9'", hint}},
        {{"orca", "--pivot", "U", "x.nc"}, {"zirmo_gengrid: --pivot wants T or F, not 'U'", hint}},
        {{"orca", "--levels", "-2", "x.nc"}, {"zirmo_gengrid: --levels wants a positive integer, not '-2'", hint}},
        {{"orca", "--levels"}, {"zirmo_gengrid: --levels wants a value", hint}},
        {{"orca", "--depth", "3", "x.nc"}, {"zirmo_gengrid: unknown option --depth", hint}},
        {{"orca", "a.nc", "b.nc"}, {"zirmo_gengrid: unexpected argument 'b.nc'", hint}},
        {{"regular", "--pivot", "F", "x.nc"}, {"zirmo_gengrid: --pivot does not apply to a regular source", hint}},
        {{"sample", "--levels", "3", "x.nc"},
         {"zirmo_gengrid: --levels applies to an orca grid or a regular source only", hint}},
        {{"orca", "--records", "3", "x.nc"}, {"zirmo_gengrid: --records does not apply to an orca grid", hint}},
        {{"orca", "--size", "13x9", "x.nc"}, {" ERROR (zirmo_gengrid): nx (even, at least 4) = 13 is out of range"}},
        {{"sample", "--size", "12x3", "x.nc"}, {" ERROR (zirmo_gengrid): ny (at least 4) = 3 is out of range"}},
        {{"orca", "--pivot", "F", "--size", "4x9", "x.nc"},
         {" ERROR (zirmo_gengrid): nx (even, at least 6 with an F-point pivot) = 4 is out of range"}},
    };
    int status = -1;
    for (const Case& c : cases) {
        status = -1;
        const Outcome o = run_captured([&] { status = gg::run(c.args); });
        EXPECT_EQ(status, 1) << c.lines.front();
        EXPECT_EQ(o.lines, c.lines);
    }
    EXPECT_FALSE(std::filesystem::exists("x.nc"));

    status = -1;
    const Outcome unwritable = run_captured([&] { status = gg::run({"orca", "no_such_dir/x.nc"}); });
    EXPECT_EQ(status, 1);
    ASSERT_EQ(unwritable.lines.size(), 1U);
    EXPECT_EQ(unwritable.lines[0].rfind(" ERROR (zirmo_gengrid): no_such_dir/x.nc (create): ", 0), 0U)
        << unwritable.lines[0];

    status = -1;
    const Outcome help = run_captured([&] { status = gg::run({"orca", "--help"}); });
    EXPECT_EQ(status, 0);
    ASSERT_GT(help.lines.size(), 10U);
    EXPECT_EQ(help.lines[2], "Usage: zirmo_gengrid <kind> [options] <file.nc>");
}
