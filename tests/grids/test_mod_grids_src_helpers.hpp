// Helpers of the source domain tests: CDL files of small sources, a set-up with its run-state
// values, and line checks.
#pragma once

#include "grids/mod_conf_values.hpp"
#include "grids/mod_grids.hpp"

#include "common/test_cdl.hpp"
#include "common/test_common.hpp"
#include "support/console.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace zirmo::test::src {

namespace mc = zirmo::mod_conf;
namespace mg = zirmo::mod_grids;

/// A parameterised test whose every case runs in a scratch directory of its own.
template <class C> class ScratchParamTest : public ::testing::TestWithParam<C> {
  protected:
    ScratchDir scratch_;
};

/// Cases print as their name in the test reports (a test file brings it in with
/// `using zirmo::test::src::PrintTo;` beside its cases).
template <class C>
requires requires(const C& c) { c.name; }
void PrintTo(const C& c, std::ostream* os) { *os << c.name; }

/// The last `n` lines printed (all of them when fewer were).
inline Lines last_lines(const Lines& lines, std::size_t n) {
    return Lines(lines.end() - static_cast<long>(std::min(n, lines.size())), lines.end());
}

/// One variable of a CDL file: its declaration (attributes may follow on further lines) and
/// its data, empty for none.
struct Var {
    std::string decl; // "float sst(lat, lon)", "float sst(lat, lon) ;\n  sst:_FillValue = -999.f"
    std::string data; // the data list, as CDL writes it
};

/// A CDL file of the dimensions `dims` ("lon = 4 ; lat = 3 ;") and the variables `vars`.
inline std::string cdl(const std::string& dims, const std::vector<Var>& vars) {
    std::string s = "netcdf src {\ndimensions:\n  " + dims + "\nvariables:\n";
    for (const Var& v : vars) s += "  " + v.decl + " ;\n";
    s += "data:\n";
    for (const Var& v : vars) {
        if (v.data.empty()) continue;
        const std::size_t b = v.decl.find(' ') + 1;
        s += "  " + v.decl.substr(b, v.decl.find('(') - b) + " = " + v.data + " ;\n";
    }
    return s + "}\n";
}

/// A regular source file: 1-D "lon" and "lat" of the values given and the 2-D field "sst"
/// (lat, lon) without records, of values f(i, j); more variables may follow.
template <class F>
std::string regular_source(const std::vector<double>& lon, const std::vector<double>& lat, F f,
                           const std::vector<Var>& more = {}) {
    const int nx = static_cast<int>(lon.size());
    const int ny = static_cast<int>(lat.size());
    std::vector<Var> vars{{"double lon(lon)", cdl_list(lon)},
                          {"double lat(lat)", cdl_list(lat)},
                          {"float sst(lat, lon)", cdl_list(field_values(nx, ny, f))}};
    vars.insert(vars.end(), more.begin(), more.end());
    return cdl("lon = " + std::to_string(nx) + " ; lat = " + std::to_string(ny) + " ; z = 3 ;", vars);
}

/// Longitudes first, first + step ... up to last, both included.
inline std::vector<double> axis(double first, double last, double step) {
    std::vector<double> v;
    const int n = static_cast<int>(std::lround((last - first) / step));
    for (int k = 0; k <= n; ++k) v.push_back(first + k * step);
    return v;
}

/// A source set-up with the values of the run state it reads and fills.
struct SrcRun {
    mc::ninput_group ninput;
    mc::n3d_group n3d;
    mc::noutput_group noutput;
    mc::nhtarget_group nhtarget;
    mc::source_domain src;
    mc::record_fields fields;
    mc::output_attributes attributes;
    mc::run_names names;

    /// A regular or curvilinear source whose field "sst" and coordinates "lon", "lat" are in `cf`.
    SrcRun(const std::string& cf, bool lregin) {
        ninput.cf_in = cf;
        ninput.cv_in = "sst";
        ninput.cv_t_in = "time";
        ninput.cf_x_in = cf;
        ninput.cv_lon_in = "lon";
        ninput.cv_lat_in = "lat";
        ninput.lregin = lregin;
    }

    /// A 3-D run by `cmethod` of the source of `cf` on levels of the kind `ctype` ("z": the depths
    /// "depth" of `cf`; "sigma": its bathymetry "bathy" and `nz` s-levels), its land read from the
    /// mask variable `cv_lsm` of `cf`.
    void three_d(const std::string& cf, const char* cmethod, const char* ctype, const char* cv_lsm, int nz) {
        noutput.cmethod = cmethod;
        ninput.jplev = 0;
        ninput.ldrown = true;
        ninput.cf_lsm_in = cf;
        ninput.cv_lsm_in = cv_lsm;
        n3d.ctype_z_in = ctype;
        n3d.cf_z_in = cf;
        n3d.cv_z_in = "depth";
        n3d.cf_bathy_in = cf;
        n3d.cv_bathy_in = "bathy";
        n3d.ssig_in = {2, 4, nz, 6.0F, 0.5F, 100.0F, 10.0F};
    }

    Outcome run() {
        return run_captured([&] { mg::src_domain(ninput, n3d, noutput, nhtarget, src, fields, attributes, names); });
    }
    Outcome dims() {
        return run_captured([&] { mg::know_dim_in(ninput, n3d, src); });
    }
};

/// The printed lines, one per line, for failure messages.
inline std::string shown(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += "[" + l + "]\n";
    return s;
}

/// The elements of a vector (:, 1) of a 2-D array.
inline std::vector<double> first_column(const Array2d& a) {
    std::vector<double> v;
    for (int i = 1; i <= a.extent(0); ++i) v.push_back(a(i, 1));
    return v;
}

/// A float in the list-line layout of the console, as every message prints it.
inline std::string num(float v) { return console::real_text(v); }

} // namespace zirmo::test::src
