// Whole runs of the built program on curvilinear sources whose cells the bilinear mapping finds
// across the seam and next to exact pole rows: the problem codes of the mapping file and the
// values of the output.
#include "e2e/e2e_support.hpp"

#include <gtest/gtest.h>

#include <netcdf.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::e2e;

namespace {

/// A global curvilinear source "cf" of 2.5 degrees, longitudes 1.25 ... 358.75 (the seam between
/// the last column and the first, no overlapping columns), one point moved by 0.001 degree so that
/// the grid is not regular, the analytic field sampled on its points. With `poles` its rows run
/// from -90 to 90, the pole points storing longitude `pole_lon` or, when it is not a number, the
/// longitudes of their columns; without, they run from -88.75 to 88.75.
void curvilinear_source(const std::string& cf, bool poles, double pole_lon) {
    const int ni = 144, nj = poles ? 73 : 72;
    gg::OrcaGrid g;
    g.lon.create(ni, nj);
    g.lat.create(ni, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            g.lat(i, j) = (poles ? -90.0 : -88.75) + 2.5 * (j - 1);
            const bool at_pole = std::abs(g.lat(i, j)) == 90.0;
            g.lon(i, j) = at_pole && !std::isnan(pole_lon) ? pole_lon : 1.25 + 2.5 * (i - 1);
        }
    g.lon(50, 30) += 0.001;
    gg::write_sample(cf, g, 1);
}

/// The curvilinear source `cf` (label `csource`, periodic without overlap) onto the 1-degree
/// regular target the program builds, without land.
Nml curvilinear_onto_spheric(const std::string& cf, const std::string& csource) {
    Nml n;
    n.ninput = {{"lregin", ".false."},
                {"cf_in", q(cf)},
                {"cv_in", q("sst")},
                {"cv_t_in", q("time")},
                {"jplev", "1"},
                {"cf_x_in", q(cf)},
                {"cv_lon_in", q("nav_lon")},
                {"cv_lat_in", q("nav_lat")},
                {"ldrown", ".false."},
                {"ewper", "0"},
                {"vmin", "-10."},
                {"vmax", "40."}};
    n.noutput = {{"cmethod", q("bilin")}, {"cv_t_out", q("time_counter")}, {"cv_out", q("sst")}, {"cd_out", q(".")},
                 {"csource", q(csource)}, {"ctarget", q("SPH")},           {"cextra", q("run")}};
    n.nhtarget = {{"lregout", ".true."},
                  {"cf_x_out", q("spheric")},
                  {"cv_lon_out", q("1")},
                  {"cv_lat_out", q("1")},
                  {"lmout", ".false."}};
    return n;
}

/// The problem codes of a mapping file, in the file's order.
std::vector<short> problem_codes(const std::string& cf) {
    int ncid = 0, varid = 0, ndims = 0;
    int dims[NC_MAX_VAR_DIMS];
    EXPECT_EQ(nc_open(cf.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    EXPECT_EQ(nc_inq_varid(ncid, "iproblem", &varid), NC_NOERR);
    EXPECT_EQ(nc_inq_var(ncid, varid, nullptr, nullptr, &ndims, dims, nullptr), NC_NOERR);
    std::size_t n = 1;
    for (int d = 0; d < ndims; ++d) {
        std::size_t len = 0;
        EXPECT_EQ(nc_inq_dimlen(ncid, dims[d], &len), NC_NOERR);
        n *= len;
    }
    std::vector<short> codes(n);
    EXPECT_EQ(nc_get_var_short(ncid, varid, codes.data()), NC_NOERR);
    nc_close(ncid);
    return codes;
}

/// Target points with codes 4 ... 7 (a coordinate outside its cell, stored as the middle of its
/// axis) in a mapping file.
int off_cell_codes(const std::string& cf) {
    int n = 0;
    for (const short c : problem_codes(cf)) n += c >= 4 && c <= 7 ? 1 : 0;
    return n;
}

/// Every point of the output `cf` between `lat0` and `lat1` lies within `tol` of the analytic
/// field.
void check_field(const std::string& cf, double lat0, double lat1, double tol) {
    const Array2f x = read_2d(cf, "sst", 1);
    const Coords c = read_coords(cf, "lon", "lat");
    double worst = 0.0;
    int n = 0;
    for (int j = 1; j <= x.extent(1); ++j)
        for (int i = 1; i <= x.extent(0); ++i) {
            const double lon = c.lon_at(i, j), lat = c.lat_at(i, j);
            if (lat < lat0 || lat > lat1) continue;
            worst = std::max(worst, std::abs(double(x(i, j)) - gg::analytic_field(lon, lat, 1)));
            ++n;
        }
    EXPECT_GT(n, 0);
    EXPECT_LE(worst, tol);
}

// Errors of a bilinear interpolation of the analytic field from cells of 2.5 degrees: below
// 30 * (2.5 degrees)^2 / 8 = 0.007. The value the middle of a cell's axis gives is farther off.
constexpr double tol_cells = 0.01;

std::vector<RunCase> cases() {
    std::vector<RunCase> t;

    // East of the seam, each row's walk comes from the last column: the target points there find
    // their nearest points in the first columns, and their cells, across the seam.
    t.push_back(
        {"CurvilinearSourceAcrossItsSeam",
         {},
         [] { curvilinear_source("src.nc", false, 0.0); },
         {step(curvilinear_onto_spheric("src.nc", "CRV"), 0,
               {" Looks like global setup (longitude-wise at least...)", ends_created("./sst_CRV-SPH_run.nc")}, [] {
                   EXPECT_EQ(off_cell_codes("zirmo_mapping_CRV-SPH.nc"), 0);
                   check_field("./sst_CRV-SPH_run.nc", -87.5, 87.5, tol_cells);
               })}});

    // The pole points all store longitude 0, which says nothing at a pole: the run gives the
    // values of the same grid storing its columns' longitudes there, the target points next to
    // the poles within the cells of their longitudes.
    const double columns = std::nan("");
    t.push_back(
        {"CurvilinearSourceWithPolePointsOfOneLongitude",
         {},
         [columns] {
             curvilinear_source("src.nc", true, 0.0);
             curvilinear_source("src_columns.nc", true, columns);
         },
         {step(curvilinear_onto_spheric("src.nc", "POLE0"), 0, {ends_created("./sst_POLE0-SPH_run.nc")},
               [] {
                   EXPECT_EQ(off_cell_codes("zirmo_mapping_POLE0-SPH.nc"), 0);
                   check_field("./sst_POLE0-SPH_run.nc", -89.5, 89.5, tol_cells);
               }),
          step(curvilinear_onto_spheric("src_columns.nc", "POLES"), 0, {ends_created("./sst_POLES-SPH_run.nc")}, [] {
              const Array2f a = read_2d("./sst_POLE0-SPH_run.nc", "sst", 1);
              const Array2f b = read_2d("./sst_POLES-SPH_run.nc", "sst", 1);
              ASSERT_EQ(a.extents(), b.extents());
              double worst = 0.0;
              for (int j = 1; j <= a.extent(1); ++j)
                  for (int i = 1; i <= a.extent(0); ++i)
                      worst = std::max(worst, std::abs(double(a(i, j)) - double(b(i, j))));
              EXPECT_LE(worst, 1.0E-4);
          })}});
    return t;
}

class CellsRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(CellsRun, EndsAsExpected) { run_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, CellsRun, ::testing::ValuesIn(cases()), CaseName());

} // namespace
