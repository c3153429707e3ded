// Whole runs of the built program, shared by the tables of tests/e2e: running zirmo and the
// generator in the case's directory, namelists, reading outputs back, the checks against the
// generator's analytic field, and the table of cases with its driver.
#pragma once

#include "common/test_common.hpp"
#include "grids/mod_scoord.hpp"
#include "netcdf_io/io_ezcdf.hpp"
#include "support/array.hpp"
#include "zirmo_gengrid/gengrid.hpp"

#include <gtest/gtest.h>

#include <netcdf.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zirmo::test::e2e {

namespace gg = zirmo::gengrid;
namespace io = zirmo::io_ezcdf;
using zirmo::Array1d;
using zirmo::Array2d;
using zirmo::Array2f;
using zirmo::Array2i16;
using zirmo::Array3f;
using zirmo::Array3i16;

// ---- Running the programs ------------------------------------------------------------------

struct Program {
    int status = -1;
    Lines lines; // standard output
    Lines err;   // standard error
};

inline Program run_program(const std::string& exe, const std::vector<std::string>& args) {
    Program p;
    p.status = run_to_files(exe, args);
    p.lines = file_lines("stdout.txt");
    p.err = file_lines("stderr.txt");
    return p;
}

// ---- Namelists -----------------------------------------------------------------------------

/// A namelist as four groups of `key = value` items, the values written as the namelist wants
/// them (texts quoted, flags .true./.false.).
struct Nml {
    std::map<std::string, std::string> ninput, n3d, noutput, nhtarget;

    [[nodiscard]] std::string text() const {
        std::ostringstream s;
        auto group = [&s](const char* name, const std::map<std::string, std::string>& items) {
            s << "&" << name << "\n";
            for (const auto& [k, v] : items) s << "    " << k << " = " << v << "\n";
            s << "/\n";
        };
        group("ninput", ninput);
        group("n3d", n3d);
        group("noutput", noutput);
        group("nhtarget", nhtarget);
        return s.str();
    }
};

inline std::string q(const std::string& s) { return "'" + s + "'"; }

// Bounds of every run: the analytic fields lie within -5 ... 30.
constexpr float vmin = -10.0F;
constexpr float vmax = 40.0F;
constexpr float rmask = -9999.0F;

/// The common case: the regular source "src.nc" with land as missing values, extrapolated over
/// land, interpolated bilinearly onto the ORCA-like grid "orca.nc" and masked by its mask.
inline Nml regular_to_orca() {
    Nml n;
    n.ninput = {{"lregin", ".true."},    {"cf_in", q("src.nc")},  {"cv_in", q("sst")},
                {"cv_t_in", q("time")},  {"jplev", "1"},          {"cf_x_in", q("src.nc")},
                {"cv_lon_in", q("lon")}, {"cv_lat_in", q("lat")}, {"cf_lsm_in", q("missing_value")},
                {"ldrown", ".true."},    {"ewper", "0"},          {"vmin", "-10."},
                {"vmax", "40."}};
    n.noutput = {{"cmethod", q("bilin")}, {"cv_t_out", q("time_counter")}, {"cv_out", q("sst")}, {"cd_out", q(".")},
                 {"csource", q("REG")},   {"ctarget", q("ORCA")},          {"cextra", q("run")}};
    n.nhtarget = {{"lregout", ".false."},       {"cf_x_out", q("orca.nc")},   {"cv_lon_out", q("nav_lon")},
                  {"cv_lat_out", q("nav_lat")}, {"cf_lsm_out", q("orca.nc")}, {"cv_lsm_out", q("tmask2d")},
                  {"lmout", ".true."},          {"rmaskvalue", "-9999."},     {"ewper_out", "2"}};
    return n;
}

/// A regular target of 6 degrees built by the program (60 x 30), unmasked.
inline std::map<std::string, std::string> spheric_target() {
    return {{"lregout", ".true."},
            {"cf_x_out", q("spheric")},
            {"cv_lon_out", q("6")},
            {"cv_lat_out", q("6")},
            {"lmout", ".false."}};
}

/// The 3-D case: the regular 3-D source "src3d.nc" onto the z levels and 3-D mask of "orca.nc".
inline Nml regular_3d_to_orca() {
    Nml n = regular_to_orca();
    n.ninput["cf_in"] = q("src3d.nc");
    n.ninput["cf_x_in"] = q("src3d.nc");
    n.ninput["cv_in"] = q("temp");
    n.ninput["jplev"] = "0";
    n.n3d = {{"cf_z_in", q("src3d.nc")}, {"cv_z_in", q("depth")}, {"cf_z_out", q("orca.nc")},
             {"cv_z_out", q("deptht")},  {"ctype_z_in", q("z")},  {"ctype_z_out", q("z")}};
    n.noutput["cv_out"] = q("temp");
    n.noutput["cextra"] = q("3d");
    n.nhtarget["cv_lsm_out"] = q("tmask");
    return n;
}

// ---- Reading the outputs back --------------------------------------------------------------

/// Reads what the file layer would print into a capture, so that a failed read shows as a stop.
template <class F> inline void quietly(F&& f) {
    const Outcome o = run_captured(std::forward<F>(f));
    ASSERT_FALSE(o.stopped) << ::testing::PrintToString(o.lines);
}

inline Array2f read_2d(const std::string& cf, const std::string& cv, int jt, int jlev = 0) {
    const io::var_dims d = io::dims(cf, cv);
    Array2f x(d.ni, d.nj);
    quietly([&] { io::getvar_2d_r4(cf, cv, jlev, jt, x); });
    return x;
}

inline Array3f read_3d(const std::string& cf, const std::string& cv, int jt) {
    const io::var_dims d = io::dims(cf, cv);
    Array3f x(d.ni, d.nj, d.nk);
    quietly([&] { io::getvar_3d(cf, cv, jt, x); });
    return x;
}

inline Array2d read_coord(const std::string& cf, const std::string& cv) {
    const io::var_dims d = io::dims(cf, cv);
    Array2d x(d.ni, std::max(d.nj, 1));
    if (d.nd == 1) {
        Array1d v(d.ni);
        io::getvar_1d_r8(cf, cv, v);
        for (int i = 1; i <= d.ni; ++i) x(i, 1) = v(i);
    } else {
        quietly([&] { io::getvar_2d_r8(cf, cv, 0, 0, x); });
    }
    return x;
}

inline Array1d read_vector(const std::string& cf, const std::string& cv) {
    Array1d v(io::dims(cf, cv).ni);
    io::getvar_1d_r8(cf, cv, v);
    return v;
}

inline Array2i16 read_mask_2d(const std::string& cf, const std::string& cv) {
    const io::var_dims d = io::dims(cf, cv);
    Array2i16 m(d.ni, d.nj);
    quietly([&] { io::getmask_2d(cf, cv, m); });
    return m;
}

inline Array3i16 read_mask_3d(const std::string& cf, const std::string& cv) {
    const io::var_dims d = io::dims(cf, cv);
    Array3i16 m(d.ni, d.nj, d.nk);
    quietly([&] { io::getmask_3d(cf, cv, m); });
    return m;
}

/// The attributes of variable `cv` of `cf`, by name.
inline std::map<std::string, io::vatt_entry> attributes(const std::string& cf, const std::string& cv) {
    io::vatt_set set;
    io::getvar_attributes(cf, cv, set);
    std::map<std::string, io::vatt_entry> m;
    for (const io::vatt_entry& e : set) m[e.att_name.str()] = e;
    return m;
}

/// The longitude and latitude of point (i, j) of an output: regular (ni, 1) and (nj, 1), or
/// curvilinear (ni, nj) each.
struct Coords {
    Array2d lon, lat;
    [[nodiscard]] bool regular() const { return lon.extent(1) == 1 && lat.extent(1) == 1; }
    [[nodiscard]] double lon_at(int i, int j) const { return regular() ? lon(i, 1) : lon(i, j); }
    [[nodiscard]] double lat_at(int i, int j) const { return regular() ? lat(j, 1) : lat(i, j); }
};

inline Coords read_coords(const std::string& cf, const std::string& cv_lon, const std::string& cv_lat) {
    return {read_coord(cf, cv_lon), read_coord(cf, cv_lat)};
}

/// True when no point within `radius` degrees of latitude and longitude (longitude degrees
/// widened by the latitude) is land: the source cells around the point hold the analytic field
/// itself, not values extrapolated over land.
inline bool clear_of_land(double lon, double lat, double radius) {
    const double widen = 1.0 / std::max(std::cos(lat * 3.14159265358979 / 180.0), 0.2);
    for (double dy = -radius; dy <= radius; dy += 1.0)
        for (double dx = -radius * widen; dx <= radius * widen; dx += 1.0)
            if (gg::is_land(lon + dx, std::clamp(lat + dy, -90.0, 90.0))) return false;
    return true;
}

/// Largest errors against an analytic field over the points of a record.
struct Errors {
    double open_ocean = 0.0; // points clear of land
    double coast = 0.0;      // other points compared
    int n_open = 0;
    int n_coast = 0;
    void add(double err, bool open) {
        if (open) {
            open_ocean = std::max(open_ocean, err);
            ++n_open;
        } else {
            coast = std::max(coast, err);
            ++n_coast;
        }
    }
};

// ---- The checks ----------------------------------------------------------------------------

/// The output of a run and the target grid it lies on.
struct Output {
    std::string cf;     // path of the output file
    std::string cv;     // field variable
    std::string cv_lon; // its coordinate variables
    std::string cv_lat;
};

/// Every sea point (mask 1) of record `jt` of a 2-D output within the bounds and close to the
/// analytic field of source record `jrec`: within `tol_open` clear of land, `tol_coast` near it.
inline void check_sea_points_2d(const Output& o, const Array2i16& mask, int jt, int jrec, double tol_open,
                                double tol_coast, double land_radius = 8.0) {
    const Array2f x = read_2d(o.cf, o.cv, jt);
    const Coords c = read_coords(o.cf, o.cv_lon, o.cv_lat);
    ASSERT_EQ(x.extents(), mask.extents());
    Errors e;
    for (int j = 1; j <= x.extent(1); ++j)
        for (int i = 1; i <= x.extent(0); ++i) {
            if (mask(i, j) != 1) continue;
            const float v = x(i, j);
            ASSERT_TRUE(v >= vmin && v <= vmax) << "(" << i << ", " << j << ") = " << v;
            const double lon = c.lon_at(i, j), lat = c.lat_at(i, j);
            e.add(std::abs(double(v) - gg::analytic_field(lon, lat, jrec)), clear_of_land(lon, lat, land_radius));
        }
    EXPECT_GT(e.n_open, 0);
    EXPECT_LE(e.open_ocean, tol_open);
    EXPECT_LE(e.coast, tol_coast);
}

/// The land points (mask 0) of a masked ORCA output hold the fill value, but row 1, which the
/// boundary exchange closes with 0 after the masking.
inline void check_land_points(const Output& o, const Array2i16& mask, int jt) {
    const Array2f x = read_2d(o.cf, o.cv, jt);
    for (int j = 1; j <= x.extent(1); ++j)
        for (int i = 1; i <= x.extent(0); ++i) {
            if (j == 1) {
                ASSERT_EQ(x(i, j), 0.0F) << "row 1, column " << i;
            } else if (mask(i, j) == 0) {
                ASSERT_EQ(x(i, j), rmask) << "(" << i << ", " << j << ")";
            }
        }
}

/// The field agrees with itself across the two overlapping columns and across the north fold.
inline void check_fold(const Output& o, gg::Pivot pivot, int jt) {
    const Array2f x = read_2d(o.cf, o.cv, jt);
    const int nx = x.extent(0), ny = x.extent(1);
    for (int j = 2; j <= ny; ++j) {
        ASSERT_EQ(x(1, j), x(nx - 1, j)) << "row " << j;
        ASSERT_EQ(x(nx, j), x(2, j)) << "row " << j;
    }
    for (int i = 2; i <= nx; ++i) {
        if (pivot == gg::Pivot::t_point) {
            ASSERT_EQ(x(i, ny), x(nx - i + 2, ny - 2)) << "column " << i;
            ASSERT_EQ(x(i, ny - 1), x(nx - i + 2, ny - 1)) << "column " << i;
        } else {
            ASSERT_EQ(x(i, ny), x(nx - i + 1, ny - 1)) << "column " << i;
        }
    }
}

// ---- The table -----------------------------------------------------------------------------

/// One run of zirmo in the case's directory.
struct Step {
    Nml nml;
    int status = 0;
    Lines lines;                     // lines printed, each found after the one before
    std::function<void()> check;     // checks of the files the run left
    std::vector<std::string> args{}; // command line; empty: -f run.nml
};

inline Step step(
    Nml nml, int status, Lines lines, std::function<void()> check = [] {}) {
    return Step{std::move(nml), status, std::move(lines), std::move(check), {}};
}

using Args = std::vector<std::string>;

struct RunCase {
    const char* name;
    std::vector<Args> generate;       // command lines of zirmo_gengrid
    std::function<void()> make_files; // files made by the generator's library, or derived from its files
    std::vector<Step> steps;
    bool skip_as_root = false; // the case needs a user whom file permissions bind
};

inline const Args source_2d = {"regular", "--size", "120x60", "--records", "3", "src.nc"};
inline const Args source_3d = {"regular", "--size", "120x60", "--levels", "12", "--records", "2", "src3d.nc"};
inline const Args orca_t = {"orca", "--size", "62x50", "--levels", "10", "orca.nc"};
inline const Args orca_f = {"orca", "--size", "62x50", "--pivot", "F", "--levels", "10", "orca.nc"};

inline const std::string output_2d = "./sst_REG-ORCA_run.nc";
inline const Output orca_output{output_2d, "sst", "nav_lon", "nav_lat"};

// Errors of a bilinear interpolation of the analytic field from cells of 3 degrees: the second
// derivatives of the field stay below 30 per square radian, so clear of land the error stays
// below 30 * (3 degrees)^2 / 8 = 0.01; near the coasts the values come from the extrapolation
// over land, whose error grows with the distance to the sea (the field varies by about 0.5 over
// a land cell).
constexpr double tol_open = 0.03;
constexpr double tol_coast = 1.0;
// Errors of the vertical stage (1-D Akima between levels up to 800 m apart, on a profile decaying
// as exp(-z / 1500 m)) added to the horizontal ones, clear of land and of the sea floor; near the
// floor the source levels below it hold values extrapolated over land.
constexpr double tol_vertical = 0.06;
constexpr double tol_floor = 1.0;

inline std::string ends_created(const std::string& cf) { return " " + cf + " is created"; }

/// The checks of the common case on record jt of the output (source record jrec): sea points,
/// land points, fold.
inline void common_case_record(gg::Pivot pivot, int jt, int jrec) {
    const Array2i16 mask = read_mask_2d("orca.nc", "tmask2d");
    SCOPED_TRACE("record " + std::to_string(jt));
    check_sea_points_2d(orca_output, mask, jt, jrec, tol_open, tol_coast);
    check_land_points(orca_output, mask, jt);
    check_fold(orca_output, pivot, jt);
}

inline std::function<void()> common_case_checks(gg::Pivot pivot) {
    return [pivot] {
        for (int jt = 1; jt <= 3; ++jt) common_case_record(pivot, jt, jt);
        const auto att = attributes(output_2d, "sst");
        ASSERT_TRUE(att.count("_FillValue"));
        EXPECT_EQ(att.at("_FillValue").att_values[0], rmask);
        EXPECT_EQ(io::dims(output_2d, "sst").nt, 3);
    };
}

/// The output of a regional source (lon lon0 ... lon1, lat lat0 ... lat1) on the ORCA-like grid:
/// the sea points inside it close to the analytic field, those in its outer half cells (whose
/// nearest source point lies on an edge) included, every other point masked.
inline void check_regional_output(double lon0, double lon1, double lat0, double lat1) {
    const Array2i16 mask = read_mask_2d("orca.nc", "tmask2d");
    const Array2f x = read_2d(output_2d, "sst", 1);
    const Coords c = read_coords(output_2d, "nav_lon", "nav_lat");
    Errors e;
    int n_edge = 0;
    for (int j = 2; j <= x.extent(1); ++j)
        for (int i = 1; i <= x.extent(0); ++i) {
            const double lat = c.lat_at(i, j);
            double lon = c.lon_at(i, j);
            if (lon < 0.0) lon += 360.0;
            const bool inside = lon >= lon0 && lon <= lon1 && lat >= lat0 && lat <= lat1;
            if (!inside || mask(i, j) == 0) {
                ASSERT_EQ(x(i, j), rmask) << "(" << i << ", " << j << ")";
                continue;
            }
            const float v = x(i, j);
            ASSERT_TRUE(v >= vmin && v <= vmax) << "(" << i << ", " << j << ") = " << v;
            const bool open = clear_of_land(lon, lat, 8.0);
            e.add(std::abs(double(v) - gg::analytic_field(lon, lat, 1)), open);
            const double margin = std::min({lon - lon0, lon1 - lon, lat - lat0, lat1 - lat});
            n_edge += open && margin < 1.25 ? 1 : 0;
        }
    EXPECT_GT(n_edge, 10);
    EXPECT_LE(e.open_ocean, tol_open);
    EXPECT_LE(e.coast, tol_coast);
}

/// The output's time values.
inline Array1d output_times(const std::string& cf, const std::string& cv_t) { return read_vector(cf, cv_t); }

/// Every value of `x` within the bounds.
inline void check_bounded(const Array2f& x) {
    for (int j = 1; j <= x.extent(1); ++j)
        for (int i = 1; i <= x.extent(0); ++i)
            ASSERT_TRUE(x(i, j) >= vmin && x(i, j) <= vmax) << "(" << i << ", " << j << ") = " << x(i, j);
}

/// The 3-D output `o` (record jt, source record jrec) on the levels `depth` of target points
/// where `sea`(i, j, k) holds: within the bounds, and close to the analytic profile clear of land.
inline void check_sea_points_3d(const Output& o, const std::function<bool(int, int, int)>& sea,
                                const std::function<double(int, int, int)>& depth, int jt, int jrec, double tol,
                                double tol_near) {
    const Array3f x = read_3d(o.cf, o.cv, jt);
    const Coords c = read_coords(o.cf, o.cv_lon, o.cv_lat);
    Array2i16 clear(x.extent(0), x.extent(1));
    for (int j = 1; j <= x.extent(1); ++j)
        for (int i = 1; i <= x.extent(0); ++i) clear(i, j) = clear_of_land(c.lon_at(i, j), c.lat_at(i, j), 8.0);
    Errors e;
    for (int k = 1; k <= x.extent(2); ++k)
        for (int j = 1; j <= x.extent(1); ++j)
            for (int i = 1; i <= x.extent(0); ++i) {
                if (!sea(i, j, k)) continue;
                const float v = x(i, j, k);
                ASSERT_TRUE(v >= vmin && v <= vmax) << "(" << i << ", " << j << ", " << k << ") = " << v;
                const double lon = c.lon_at(i, j), lat = c.lat_at(i, j);
                const double want = gg::analytic_field_3d(lon, lat, depth(i, j, k), jrec);
                // Clear of land and of the sea floor: the source column holds the profile itself
                // one level below the target depth.
                const bool open = clear(i, j) == 1 && double(gg::bathymetry_at(lon, lat)) > 1.5 * depth(i, j, k);
                e.add(std::abs(double(v) - want), open);
            }
    EXPECT_GT(e.n_open, 0);
    EXPECT_LE(e.open_ocean, tol);
    EXPECT_LE(e.coast, tol_near);
}

inline Nml with(Nml n, std::map<std::string, std::string> Nml::*group, const std::string& key,
                const std::string& value) {
    (n.*group)[key] = value;
    return n;
}

/// The last `n` lines of `lines`, one per line, for a failure message.
inline std::string tail_text(const Lines& lines, std::size_t n = 40) {
    std::string t;
    for (std::size_t k = lines.size() > n ? lines.size() - n : 0; k < lines.size(); ++k) t += lines[k] + "\n";
    return t;
}

/// Files of the working directory whose name begins with `prefix`.
inline std::vector<std::string> files_named(const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

/// No output file is left behind, under its own name or marked incomplete.
inline void no_output() {
    EXPECT_FALSE(std::filesystem::exists(output_2d));
    EXPECT_FALSE(std::filesystem::exists(output_2d + ".incomplete"));
}

/// The first half of the bytes of `from`, written as `to`.
inline void cut_in_half(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(to, std::filesystem::file_size(to) / 2);
}

/// The lines of the starred block of a failed library call that name the operation, the file,
/// the variable and the library's message.
inline Lines library_failure(const std::string& label, const std::string& cf, const std::string& cv, int status) {
    return {" Error occured in procedure " + label + " !",
            " Treated file     = " + cf,
            " Treated variable = " + cv,
            " --> aborting program",
            " Netcdf message was :",
            " " + std::string(nc_strerror(status))};
}

/// A small regular source "bad.nc" of 4 x 3 points and 3 records written from `cdl_variables`
/// (its variables and their data), for the malformed sources that stop the run in its set-up.
inline void small_source(const std::string& dimensions, const std::string& variables, const std::string& data) {
    ncgen("netcdf bad {\ndimensions:\n" + dimensions + "variables:\n" + variables + "data:\n" + data + "}\n", "bad.nc");
}

/// Sets the value at `index` (the file's order, from 0) of variable `cv` of the file `cf`.
inline void put_value(const std::string& cf, const std::string& cv, const std::vector<std::size_t>& index, double v) {
    int ncid = 0, varid = 0;
    ASSERT_EQ(nc_open(cf.c_str(), NC_WRITE, &ncid), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(ncid, cv.c_str(), &varid), NC_NOERR);
    EXPECT_EQ(nc_put_var1_double(ncid, varid, index.data(), &v), NC_NOERR);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

/// Writes `to`, a netCDF-4 copy of the netCDF file `from` (its dimensions, variables and
/// attributes) whose variables over the dimension `dim` hold, at index k along
/// it (from 0), the values `from` holds at `from_index(k)`.
inline void permuted_copy(const std::string& from, const std::string& to, const std::string& dim,
                          const std::function<std::size_t(std::size_t, std::size_t)>& from_index) {
    int in = 0, out = 0, ndims = 0, nvars = 0, ngatts = 0, unlim = -1;
    ASSERT_EQ(nc_open(from.c_str(), NC_NOWRITE, &in), NC_NOERR);
    ASSERT_EQ(nc_inq(in, &ndims, &nvars, &ngatts, &unlim), NC_NOERR);
    ASSERT_EQ(nc_create(to.c_str(), NC_CLOBBER | NC_NETCDF4, &out), NC_NOERR);
    std::vector<std::size_t> length(static_cast<std::size_t>(ndims));
    int moved = -1;
    for (int d = 0; d < ndims; ++d) {
        char name[NC_MAX_NAME + 1];
        int id = 0;
        ASSERT_EQ(nc_inq_dim(in, d, name, &length[static_cast<std::size_t>(d)]), NC_NOERR);
        ASSERT_EQ(nc_def_dim(out, name, d == unlim ? NC_UNLIMITED : length[static_cast<std::size_t>(d)], &id),
                  NC_NOERR);
        if (name == dim) moved = d;
    }
    ASSERT_GE(moved, 0);
    for (int v = 0; v < nvars; ++v) {
        char name[NC_MAX_NAME + 1];
        nc_type type = 0;
        int nd = 0, natts = 0, vid = 0;
        int dims[NC_MAX_VAR_DIMS];
        ASSERT_EQ(nc_inq_var(in, v, name, &type, &nd, dims, &natts), NC_NOERR);
        ASSERT_EQ(nc_def_var(out, name, type, nd, dims, &vid), NC_NOERR);
        for (int a = 0; a < natts; ++a) {
            char att[NC_MAX_NAME + 1];
            ASSERT_EQ(nc_inq_attname(in, v, a, att), NC_NOERR);
            ASSERT_EQ(nc_copy_att(in, v, att, out, vid), NC_NOERR);
        }
    }
    ASSERT_EQ(nc_enddef(out), NC_NOERR);
    for (int v = 0; v < nvars; ++v) {
        nc_type type = 0;
        int nd = 0;
        int dims[NC_MAX_VAR_DIMS];
        ASSERT_EQ(nc_inq_var(in, v, nullptr, &type, &nd, dims, nullptr), NC_NOERR);
        std::size_t size = 0, values = 1, inner = 1, along = 1;
        ASSERT_EQ(nc_inq_type(in, type, nullptr, &size), NC_NOERR);
        bool over = false;
        std::vector<std::size_t> start(static_cast<std::size_t>(nd), 0), count(static_cast<std::size_t>(nd));
        for (int k = 0; k < nd; ++k) {
            count[static_cast<std::size_t>(k)] = length[static_cast<std::size_t>(dims[k])];
            values *= count[static_cast<std::size_t>(k)];
            if (over) inner *= count[static_cast<std::size_t>(k)];
            if (dims[k] == moved) {
                over = true;
                along = count[static_cast<std::size_t>(k)];
            }
        }
        std::vector<char> a(values * size), b(values * size);
        if (values == 0) continue;
        ASSERT_EQ(nc_get_vara(in, v, start.data(), count.data(), a.data()), NC_NOERR);
        b = a;
        if (over) {
            const std::size_t block = inner * size;
            for (std::size_t o = 0; o < values / (inner * along); ++o)
                for (std::size_t k = 0; k < along; ++k)
                    std::copy_n(a.begin() + static_cast<std::ptrdiff_t>((o * along + from_index(k, along)) * block),
                                block, b.begin() + static_cast<std::ptrdiff_t>((o * along + k) * block));
        }
        ASSERT_EQ(nc_put_vara(out, v, start.data(), count.data(), b.data()), NC_NOERR);
    }
    ASSERT_EQ(nc_close(out), NC_NOERR);
    ASSERT_EQ(nc_close(in), NC_NOERR);
}

/// `permuted_copy` whose variables over the dimension `dim` hold their values along it in the
/// other order: levels stored from the deepest up when `from` stores them from the surface down.
inline void reversed_copy(const std::string& from, const std::string& to, const std::string& dim) {
    permuted_copy(from, to, dim, [](std::size_t k, std::size_t n) { return n - 1 - k; });
}

/// The levels of `x` in the other order.
inline Array3f reversed_levels(const Array3f& x) {
    Array3f r = x;
    const int nk = x.extent(2);
    for (int k = 1; k <= nk; ++k) zirmo::copy_view(x.level(nk + 1 - k), r.level(k));
    return r;
}

inline Nml with_source(const std::string& cf) {
    Nml n = regular_to_orca();
    n.ninput["cf_in"] = q(cf);
    n.ninput["cf_x_in"] = q(cf);
    return n;
}

// gtest names a failed case by this.
inline void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

/// Runs the case `c` in a scratch directory of its own: its generator runs and files, then each
/// step, its status, lines and checks.
inline void run_case(const RunCase& c) {
    if (c.skip_as_root && geteuid() == 0) GTEST_SKIP() << "run as root, whom no file permission stops";
    const ScratchDir scratch;
    for (const Args& g : c.generate) {
        const Program p = run_program(ZIRMO_GENGRID_EXE, g);
        ASSERT_EQ(p.status, 0) << tail_text(p.lines);
    }
    if (c.make_files) c.make_files();
    int n = 0;
    for (const Step& s : c.steps) {
        SCOPED_TRACE("run " + std::to_string(++n));
        std::ofstream("run.nml") << s.nml.text();
        const Program p = run_program(ZIRMO_EXE, s.args.empty() ? Args{"-f", "run.nml"} : s.args);
        EXPECT_EQ(p.status, s.status) << tail_text(p.lines) << tail_text(p.err);
        auto at = p.lines.begin();
        for (const std::string& l : s.lines) {
            const auto found = std::find(at, p.lines.end(), l);
            ASSERT_NE(found, p.lines.end()) << "line not printed (in this order): \"" << l << "\"\n"
                                            << tail_text(p.lines);
            at = found + 1;
        }
        s.check();
        if (::testing::Test::HasFatalFailure()) return;
    }
}

/// The built zirmo started in the working directory with `args`, its output in stdout.txt and
/// stderr.txt; the test signals it and waits for it.
class Started {
  public:
    explicit Started(const Args& args) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> words{ZIRMO_EXE};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        spawned_ = posix_spawn(&pid_, ZIRMO_EXE, &fa, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&fa);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started() {
        if (spawned_ && !waited_) {
            kill(pid_, SIGKILL);
            (void)wait();
        }
    }

    [[nodiscard]] bool spawned() const { return spawned_; }
    [[nodiscard]] pid_t pid() const { return pid_; }
    void signal(int sig) const { kill(pid_, sig); }

    /// True once the program has ended.
    [[nodiscard]] bool ended() {
        if (waited_) return true;
        int rc = 0;
        if (waitpid(pid_, &rc, WNOHANG) != pid_) return false;
        finish(rc);
        return true;
    }
    /// Waits for the end of the program; its exit status, -1 when a signal ended it.
    Program wait() {
        if (!waited_) {
            int rc = 0;
            waitpid(pid_, &rc, 0);
            finish(rc);
        }
        return result_;
    }

  private:
    void finish(int rc) {
        waited_ = true;
        result_.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        result_.lines = file_lines("stdout.txt");
        result_.err = file_lines("stderr.txt");
    }

    pid_t pid_ = 0;
    bool spawned_ = false;
    bool waited_ = false;
    Program result_;
};

/// Polls `ready` every 2 ms until it holds, for at most 60 s; false when the time ran out or
/// the program ended first.
template <class F> inline bool wait_until(Started& p, F&& ready) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
        if (ready()) return true;
        if (p.ended()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace zirmo::test::e2e
