// Whole runs of a regional source, regular or curved, onto a built regular target that reaches
// south of it, bilinear scheme: a constant field gives that constant at every target point that
// gets a value, the rows beyond the source included within its longitudes, and the replacement
// value everywhere else.
#include "e2e/e2e_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::e2e;

namespace {

constexpr float field_value = 290.0F; // the constant field of every source
constexpr double pi = 3.14159265358979323846;

bool is_field_value(float v) { return std::abs(v - field_value) <= 1.0E-5F * field_value; }

/// A regular source "box.nc" of 2.5-degree steps, lon 150 ... 210 (stored 0 ... 360, across 180 E)
/// and lat 0 ... 60, holding the constant field.
void write_box() {
    std::ostringstream s;
    s << "netcdf box {\ndimensions:\n lon = 25 ;\n lat = 25 ;\n time = UNLIMITED ;\nvariables:\n"
      << " double lon(lon) ;\n double lat(lat) ;\n double time(time) ;\n float t2m(time, lat, lon) ;\ndata:\n";
    s << " lon = ";
    for (int i = 0; i < 25; ++i) s << (i ? ", " : "") << 150.0 + 2.5 * i;
    s << " ;\n lat = ";
    for (int j = 0; j < 25; ++j) s << (j ? ", " : "") << 2.5 * j;
    s << " ;\n time = 0 ;\n t2m = ";
    for (int k = 0; k < 25 * 25; ++k) s << (k ? ", " : "") << field_value;
    s << " ;\n}\n";
    ncgen(s.str(), "box.nc");
}

/// The points of a Lambert conformal grid (tangent at 38.5 N, centred on 262.5 E) of nx x ny points
/// dx apart on the unit sphere's projection plane, shifted south by 0.08: from 12.6 N at its
/// southern corners to 15.6 N in the middle of its southern edge, curved, up to 52.7 N.
struct Lambert {
    int nx = 60, ny = 45;
    std::vector<double> lon, lat; // (nx, ny), i fastest
    Lambert() {
        const double dx = 0.015, yc = -0.08, lat0 = 38.5 * pi / 180.0, lon0 = 262.5;
        const double n = std::sin(lat0);
        const double F = std::cos(lat0) * std::pow(std::tan(pi / 4 + lat0 / 2), n) / n;
        const double rho0 = F * std::pow(std::tan(pi / 4 + lat0 / 2), -n);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const double x = (i - (nx - 1) / 2.0) * dx, y = (j - (ny - 1) / 2.0) * dx + yc;
                const double rho = std::sqrt(x * x + (rho0 - y) * (rho0 - y));
                lon.push_back(lon0 + std::atan2(x, rho0 - y) / n * 180.0 / pi);
                lat.push_back((2.0 * std::atan(std::pow(F / rho, 1.0 / n)) - pi / 2) * 180.0 / pi);
            }
    }
};

/// The Lambert grid as the curvilinear source "lam.nc" holding the constant field.
void write_lambert() {
    const Lambert g;
    std::ostringstream s;
    s.precision(17);
    s << "netcdf lam {\ndimensions:\n x = " << g.nx << " ;\n y = " << g.ny << " ;\n time = UNLIMITED ;\n"
      << "variables:\n double nav_lon(y, x) ;\n double nav_lat(y, x) ;\n double time(time) ;\n"
      << " float t2m(time, y, x) ;\ndata:\n nav_lon = ";
    for (std::size_t k = 0; k < g.lon.size(); ++k) s << (k ? ", " : "") << g.lon[k];
    s << " ;\n nav_lat = ";
    for (std::size_t k = 0; k < g.lat.size(); ++k) s << (k ? ", " : "") << g.lat[k];
    s << " ;\n time = 0 ;\n t2m = ";
    for (std::size_t k = 0; k < g.lon.size(); ++k) s << (k ? ", " : "") << field_value;
    s << " ;\n}\n";
    ncgen(s.str(), "lam.nc");
}

/// The land-sea mask "tmask" of the built 2-degree target (180 x 90) in "mask.nc": land where
/// 170 < lon < 190 and 20 < lat < 40, sea elsewhere.
bool box_land(double lon, double lat) { return lon > 170.0 && lon < 190.0 && lat > 20.0 && lat < 40.0; }

void write_mask() {
    std::ostringstream s;
    s << "netcdf mask {\ndimensions:\n lon = 180 ;\n lat = 90 ;\nvariables:\n short tmask(lat, lon) ;\ndata:\n"
      << " tmask = ";
    for (int j = 1; j <= 90; ++j)
        for (int i = 1; i <= 180; ++i)
            s << (i + j > 2 ? ", " : "") << (box_land(-1.0 + 2.0 * i, -91.0 + 2.0 * j) ? 0 : 1);
    s << " ;\n}\n";
    ncgen(s.str(), "mask.nc");
}

/// The constant field of `cf` (regular with "lon", "lat", else "nav_lon", "nav_lat") onto a target
/// of 2 degrees built by the program, bilinear, output masked by `cf_lsm_out` when it is given.
Nml beyond(const std::string& cf, bool regular, const std::string& cf_lsm_out = "") {
    Nml n;
    n.ninput = {{"lregin", regular ? ".true." : ".false."},
                {"cf_in", q(cf)},
                {"cv_in", q("t2m")},
                {"cv_t_in", q("time")},
                {"jplev", "1"},
                {"cf_x_in", q(cf)},
                {"cv_lon_in", q(regular ? "lon" : "nav_lon")},
                {"cv_lat_in", q(regular ? "lat" : "nav_lat")},
                {"ldrown", ".false."},
                {"ewper", "-1"},
                {"vmin", "100."},
                {"vmax", "400."}};
    n.noutput = {{"cmethod", q("bilin")}, {"cv_t_out", q("time")}, {"cv_out", q("t2m")}, {"cd_out", q(".")},
                 {"csource", q("SRC")},   {"ctarget", q("SPH")},   {"cextra", q("run")}};
    n.nhtarget = {{"lregout", ".true."},
                  {"cf_x_out", q("spheric")},
                  {"cv_lon_out", q("2")},
                  {"cv_lat_out", q("2")},
                  {"lmout", cf_lsm_out.empty() ? ".false." : ".true."},
                  {"ewper_out", "0"}};
    if (!cf_lsm_out.empty()) {
        n.nhtarget["cf_lsm_out"] = q(cf_lsm_out);
        n.nhtarget["cv_lsm_out"] = q("tmask");
        n.nhtarget["rmaskvalue"] = "-9999.";
    }
    return n;
}

const std::string output = "./t2m_SRC-SPH_run.nc";

/// What a run of the constant field onto the 2-degree target must hold: the constant at the points
/// `valued` says get a value, the replacement value at every other point; and no other value.
struct Expected {
    double lon_w, lon_e; // the source's longitude window
    double lat_btm;      // the latitude of jj_ex_btm, the last row inside the source's latitudes
    bool lmout;
    std::function<bool(double, double)> land = [](double, double) { return false; };
};

void check_beyond(const Expected& e, const std::function<bool(double, double)>& inside) {
    const Array2f x = read_2d(output, "t2m", 1);
    const Coords c = read_coords(output, "lon", "lat");
    ASSERT_EQ(x.extent(0), 180);
    ASSERT_EQ(x.extent(1), 90);
    const float replacement = e.lmout ? rmask : 0.0F;
    int beyond = 0, in_source = 0;
    for (int j = 1; j <= 90; ++j)
        for (int i = 1; i <= 180; ++i) {
            const double lon = c.lon_at(i, j), lat = c.lat_at(i, j);
            const float v = x(i, j);
            SCOPED_TRACE(::testing::Message() << "(" << lon << ", " << lat << ") = " << v);
            ASSERT_TRUE(v == replacement || is_field_value(v));
            const bool in_window = lon >= e.lon_w && lon <= e.lon_e;
            if (!in_window) {
                ASSERT_EQ(v, replacement);
            } else if (lat <= e.lat_btm) {
                // The rows the target set-up masks, through jj_ex_btm: masked with the output,
                // filled from source values without it.
                ASSERT_TRUE(e.lmout ? v == replacement : is_field_value(v));
                ++beyond;
            } else if (inside(lon, lat) && !(e.lmout && e.land(lon, lat))) {
                ASSERT_TRUE(is_field_value(v));
                ++in_source;
            }
            if (e.lmout && e.land(lon, lat)) {
                ASSERT_EQ(v, replacement);
            }
        }
    EXPECT_GT(beyond, 1000);
    EXPECT_GT(in_source, 100);
}

// Points well inside the box and the Lambert grid (a margin of a source cell or so).
bool inside_box(double lon, double lat) { return lon >= 150.0 && lon <= 210.0 && lat >= 0.0 && lat <= 60.0; }
bool inside_lambert(double lon, double lat) { return lon > 240.0 && lon < 285.0 && lat > 20.0 && lat < 50.0; }

Expected box_expected(bool lmout) {
    Expected e{150.0, 210.0, 1.0, lmout};
    if (lmout) e.land = box_land;
    return e;
}

Expected lambert_expected(bool lmout) {
    const Lambert g;
    return {*std::min_element(g.lon.begin(), g.lon.end()), *std::max_element(g.lon.begin(), g.lon.end()), 13.0, lmout};
}

std::vector<RunCase> cases() {
    std::vector<RunCase> t;
    t.push_back({"RegularBoxAcross180",
                 {},
                 write_box,
                 {step(beyond("box.nc", true), 0, {" jj_ex_btm = 46 1.0", ends_created(output)},
                       [] { check_beyond(box_expected(false), inside_box); })}});
    t.push_back({"RegularBoxAcross180Masked",
                 {},
                 [] {
                     write_box();
                     write_mask();
                 },
                 {step(beyond("box.nc", true, "mask.nc"), 0, {ends_created(output)},
                       [] { check_beyond(box_expected(true), inside_box); })}});
    t.push_back({"CurvedLambertSource",
                 {},
                 write_lambert,
                 {step(beyond("lam.nc", false), 0, {" jj_ex_btm = 52 13.0", ends_created(output)},
                       [] { check_beyond(lambert_expected(false), inside_lambert); })}});
    t.push_back({"CurvedLambertSourceMasked",
                 {},
                 write_lambert,
                 {step(beyond("lam.nc", false, "val"), 0, {ends_created(output)},
                       [] { check_beyond(lambert_expected(true), inside_lambert); })}});
    return t;
}

class BeyondRun : public ::testing::TestWithParam<RunCase> {};

} // namespace

TEST_P(BeyondRun, GivesTheConstantWhereItGivesAValue) { run_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, BeyondRun, ::testing::ValuesIn(cases()), CaseName());
