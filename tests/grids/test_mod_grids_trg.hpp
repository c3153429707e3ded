// What the tests of the target set-up share: a run state whose source domain is filled by hand,
// the set-up handed its parts, small CDL targets and line helpers.
#pragma once

#include "common/test_arrays.hpp"
#include "common/test_cdl.hpp"
#include "common/test_common.hpp"
#include "control/mod_conf.hpp"
#include "grids/mod_grids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace zirmo::test::trg {

namespace mg = zirmo::mod_grids;

/// A run state with a global 2-D source (latitudes -89.5 ... 89.5, one level, both coverage
/// flags set) and a "spheric" target of steps 1 and 1, unmasked, interpolated bilinearly.
struct TargetRun {
    mod_conf::RunState c;

    TargetRun() {
        c.noutput.cmethod = "bilin";
        c.nhtarget.lregout = true;
        c.nhtarget.cf_x_out = "spheric";
        c.nhtarget.cv_lon_out = "1";
        c.nhtarget.cv_lat_out = "1";
        mod_conf::source_domain& s = c.src;
        s.ni_in = 4;
        s.nj_in = 3;
        s.nk_in = 1;
        s.l_glob_lon_wize = true;
        s.l_glob_lat_wize = true;
        s.lon_min_1 = s.lon_cover_min = 0.5;
        s.lon_max_1 = s.lon_cover_max = 359.5;
        s.min_lat_in = -89.5;
        s.max_lat_in = 89.5;
        s.nlat_inc_in = 1;
    }

    /// The steps of the built spherical target, as the namelist texts give them.
    void steps(const std::string& dx, const std::string& dy) {
        c.nhtarget.cv_lon_out = dx;
        c.nhtarget.cv_lat_out = dy;
    }

    /// A regional source: longitudes as read `lon_min` ... `lon_max`, its window the same,
    /// latitudes `lat_min` ... `lat_max`; a window of a coverage flag that stays set is not looked at.
    void regional(double lon_min, double lon_max, double lat_min, double lat_max, bool glob_lon = false,
                  bool glob_lat = false) {
        c.src.l_glob_lon_wize = glob_lon;
        c.src.l_glob_lat_wize = glob_lat;
        c.src.lon_min_1 = c.src.lon_cover_min = lon_min;
        c.src.lon_max_1 = c.src.lon_cover_max = lon_max;
        c.src.min_lat_in = lat_min;
        c.src.max_lat_in = lat_max;
    }

    /// A target read from file `cf` (variables `cv_lon`, `cv_lat`), regular or curvilinear.
    void target_file(const std::string& cf, bool lregout, const std::string& cv_lon = "nav_lon",
                     const std::string& cv_lat = "nav_lat") {
        c.nhtarget.cf_x_out = cf;
        c.nhtarget.lregout = lregout;
        c.nhtarget.cv_lon_out = cv_lon;
        c.nhtarget.cv_lat_out = cv_lat;
    }

    /// A 3-D interpolation from `nk_in` source z levels, all of them `depths` at every point.
    void source_levels(const std::vector<float>& depths) {
        c.src.l3d = true;
        c.src.l_int_3d = true;
        c.src.nk_in = static_cast<int>(depths.size());
        c.src.depth_in.create(c.src.ni_in, c.src.nj_in, c.src.nk_in);
        for (int jk = 1; jk <= c.src.nk_in; ++jk)
            c.src.depth_in.level(jk).fill(depths[static_cast<std::size_t>(jk - 1)]);
    }

    [[nodiscard]] mg::target_setup setup() {
        return {c.ninput, c.noutput, c.n3d, c.nhtarget, c.src, c.trg, c.fields, c.attributes, c.names};
    }

    Outcome trg_domain() {
        return run_captured([&] { mg::trg_domain(setup()); });
    }
    Outcome know_dim_out() {
        return run_captured([&] { mg::know_dim_out(setup()); });
    }
};

inline bool has_line(const Lines& lines, const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
}

/// Lines that begin with `head`.
inline Lines lines_starting(const Lines& lines, const std::string& head) {
    Lines r;
    for (const std::string& l : lines)
        if (l.rfind(head, 0) == 0) r.push_back(l);
    return r;
}

/// A regular target file: "lon" (lon) and "lat" (lat) with their units.
inline std::string regular_target(const std::string& name, const std::vector<double>& lon,
                                  const std::vector<double>& lat) {
    const std::string cdl = "netcdf " + name + " {\ndimensions:\n  lon = " + std::to_string(lon.size()) +
                            " ;\n  lat = " + std::to_string(lat.size()) +
                            " ;\nvariables:\n  double lon(lon) ;\n    lon:units = \"degrees_east\" ;\n"
                            "  double lat(lat) ;\n    lat:units = \"degrees_north\" ;\ndata:\n lon = " +
                            cdl_list(lon) + " ;\n lat = " + cdl_list(lat) + " ;\n}\n";
    return ncgen(cdl, name + ".nc");
}

/// A curvilinear target file of nx by ny points: "nav_lon" and "nav_lat" (y, x) from the
/// functions of (ji, jj).
inline std::string curvilinear_target(const std::string& name, int nx, int ny,
                                      const std::function<double(int, int)>& lon,
                                      const std::function<double(int, int)>& lat) {
    const std::string cdl =
        "netcdf " + name + " {\ndimensions:\n  x = " + std::to_string(nx) + " ;\n  y = " + std::to_string(ny) +
        " ;\nvariables:\n  double nav_lon(y, x) ;\n  double nav_lat(y, x) ;\ndata:\n nav_lon = " +
        cdl_list(field_values(nx, ny, lon)) + " ;\n nav_lat = " + cdl_list(field_values(nx, ny, lat)) + " ;\n}\n";
    return ncgen(cdl, name + ".nc");
}

} // namespace zirmo::test::trg
