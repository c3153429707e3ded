// mod_grids: the target domain set-up. It sizes the target, creates its arrays, has the target
// grid configured, then works out what the interpolation needs to know about the pair of grids:
// identical levels, target points outside a regional source, the row orientation, the rows of a
// regular target beyond the source's latitudes, and the north fold of the target.
#include "grids/mod_conf_values.hpp"
#include "grids/mod_grids.hpp"
#include "grids/mod_grids_trg.hpp"
#include "grids/mod_scoord.hpp"

#include "grid_tools/mod_manip.hpp"
#include "netcdf_io/io_ezcdf.hpp"
#include "support/console.hpp"
#include "support/create.hpp"
#include "support/fatal.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace zirmo::mod_grids {

using mod_conf::n3d_group;
using mod_conf::nhtarget_group;
using mod_conf::source_domain;
using mod_conf::target_domain;

namespace {

bool is_no_xy(const target_setup& s) { return s.noutput.cmethod == "no_xy"; }
bool is_spheric(const nhtarget_group& h) { return h.cf_x_out == "spheric"; }
bool is_sigma_target(const target_setup& s) { return s.n3d.ctype_z_out == "sigma"; }

/// An extent read from a file, where -1 stands for a missing dimension: arrays of a missing
/// extent are created empty, and the coordinate reader then refuses the file with its message.
int extent_of(int n) { return std::max(n, 0); }

// ---- Sizes

/// A dimension of length 0 (an unlimited one with no entry yet) along which the target would have
/// no point stops the run naming the variable `cv` of `cf` whose dimension it is, which one
/// (`axis`: "first (longitude)" ...) and what the target needs (`need`), before any array is made.
void check_points(std::string_view cf, std::string_view cv, int n, std::string_view axis, std::string_view need) {
    if (n != 0) return;
    fail({console::list_text("ERROR (know_dim_out)! variable ", cv, " of ", cf, " has no point along its ", axis,
                             " dimension!"),
          console::list_text("   => its length is 0: ", need)});
}

constexpr std::string_view need_grid_points = "a target grid needs points along both horizontal dimensions";

/// The horizontal dimensions of a target coordinate variable: the first (and the second of a 2-D
/// one) must hold points. `first_axis` names the first dimension of a 1-D variable.
void check_grid_points(std::string_view cf, std::string_view cv, const io_ezcdf::var_dims& d,
                       std::string_view first_axis) {
    const bool one_d = d.nj == -1 && d.nk == -1;
    check_points(cf, cv, d.ni, one_d ? first_axis : "first (longitude)", need_grid_points);
    if (!one_d) check_points(cf, cv, d.nj, "second (latitude)", need_grid_points);
}

void spheric_sizes(const target_setup& s) {
    console::line();
    console::line("Building regular spherical target grid!");
    const trg_detail::spheric_steps st =
        trg_detail::read_spheric_steps("know_dim_out", s.nhtarget.cv_lon_out, s.nhtarget.cv_lat_out);
    s.trg.ni_out = st.ni;
    s.trg.nj_out = st.nj;
}

/// A regular target counts its latitudes along the first dimension of a 1-D latitude variable
/// and along the second of a 2-D one (records do not count).
void regular_file_sizes(const target_setup& s) {
    const nhtarget_group& h = s.nhtarget;
    const io_ezcdf::var_dims dlon = io_ezcdf::dims(h.cf_x_out, h.cv_lon_out);
    const io_ezcdf::var_dims d = io_ezcdf::dims(h.cf_x_out, h.cv_lat_out);
    check_grid_points(h.cf_x_out, h.cv_lon_out, dlon, "first (longitude)");
    check_grid_points(h.cf_x_out, h.cv_lat_out, d, "first (latitude)");
    s.trg.ni_out = dlon.ni;
    s.trg.nj_out = d.nj == -1 && d.nk == -1 ? d.ni : d.nj;
}

void curvilinear_file_sizes(const target_setup& s) {
    const nhtarget_group& h = s.nhtarget;
    const io_ezcdf::var_dims d = io_ezcdf::dims(h.cf_x_out, h.cv_lon_out);
    check_grid_points(h.cf_x_out, h.cv_lon_out, d, "first (longitude)");
    check_grid_points(h.cf_x_out, h.cv_lat_out, io_ezcdf::dims(h.cf_x_out, h.cv_lat_out), "first (latitude)");
    s.trg.ni_out = d.ni;
    s.trg.nj_out = d.nj;
}

void target_levels_count(const target_setup& s) {
    n3d_group& z = s.n3d;
    target_domain& trg = s.trg;
    console::line();
    if (is_spheric(s.nhtarget)) {
        console::line("Since we are building our own spherical target grid,");
        console::line("we are going to use source levels as target levels!");
    }
    console::line();
    console::line(" => we read target levels in the following file:");
    console::line(z.cf_z_out);
    console::line();
    if (is_sigma_target(s)) {
        trg.nk_out = z.ssig_out.nlevels;
    } else {
        trg.nk_out = io_ezcdf::dims(z.cf_z_out, z.cv_z_out).ni;
        check_points(z.cf_z_out, z.cv_z_out, trg.nk_out, "first (level)",
                     "a 3-D interpolation needs at least one target level");
    }
    console::line("nk_out = ", trg.nk_out);
    console::line();
    const std::string rule(71, '~');
    console::line(rule);
    console::line("Target grid dimension is", trg.ni_out, "x", trg.nj_out, "x", trg.nk_out);
    console::line(rule);
}

// ---- Arrays

/// The arrays of the target domain, created before its coordinates are read or built: sizes
/// beyond what the arrays take, or memory that cannot be had, stop the run naming the array and
/// its extents.
void create_target_arrays(const target_setup& s) {
    target_domain& trg = s.trg;
    mod_conf::record_fields& f = s.fields;
    const int ni = extent_of(trg.ni_out);
    const int nj = extent_of(trg.nj_out);
    const int nk = extent_of(trg.nk_out);
    const int nk_in = extent_of(s.src.nk_in);
    const bool lreg = s.nhtarget.lregout;

    create_checked(trg.mask_out, "mask_out", ni, nj, nk);
    if (!s.nhtarget.lmout) trg.mask_out.fill(1);
    create_checked(trg.ignore, "ignore", ni, nj);
    create_checked(trg.lon_out, "lon_out", ni, lreg ? 1 : nj);
    create_checked(trg.lat_out, "lat_out", lreg ? nj : ni, lreg ? 1 : nj);
    create_checked(trg.lon_out_b, "lon_out_b", ni, lreg ? 1 : nj);
    // The 2-D record is not made in a 3-D run, which never reads it.
    if (!s.src.l_int_3d) {
        create_checked(f.data_out, "data_out", ni, nj);
        return;
    }
    // z levels have the same depths in every column: they are held once, as column (1, 1); the
    // source depths on the target grid are held as the source holds its own.
    trg.level_kind_out = is_sigma_target(s) ? mod_conf::level_kind::s : mod_conf::level_kind::z;
    const bool z_in = mod_conf::one_depth_column(s.src.level_kind_in);
    const bool z_out = mod_conf::one_depth_column(trg.level_kind_out);
    create_checked(f.depth_in_trgt2d, "depth_in_trgt2d", z_in ? 1 : ni, z_in ? 1 : nj, nk_in);
    create_checked(trg.depth_out, "depth_out", z_out ? 1 : ni, z_out ? 1 : nj, nk);
    create_checked(f.data3d_tmp, "data3d_tmp", ni, nj, nk_in);
    create_checked(f.data3d_out, "data3d_out", ni, nj, nk);
    if (!is_sigma_target(s)) return;
    create_checked(trg.bathy_out, "bathy_out", ni, nj);
    create_checked(trg.cs_rho, "cs_rho", nk);
    create_checked(trg.sc_rho, "sc_rho", nk);
}

// ---- Method "no_xy": the target horizontal grid is the source grid

/// The target grid of a "no_xy" run is the source grid as its file stores it, since the levels are
/// interpolated where they stand, in the file's order: the grid configuration reads the source's
/// grid file under the source's names as it reads any target grid file, so that the coordinates
/// (the longitudes as read in `lon_out_b`, which the output carries), a target mask read from that
/// file and the bathymetry come in the file's order. The source's own coordinates would not: those
/// of a regular source are reversed and rotated into increasing order.
void source_grid_as_target(const target_setup& s) {
    const mod_conf::ninput_group& in = s.ninput;
    nhtarget_group& h = s.nhtarget;
    h.lregout = in.lregin;
    h.cf_x_out = in.cf_x_in;
    h.cv_lon_out = in.cv_lon_in;
    h.cv_lat_out = in.cv_lat_in;
}

/// The target depth vector of a "no_xy" run, read into column (1, 1) of `depth_out` and copied
/// into every column it holds. Without a 3-D interpolation there is no `depth_out`: the vector is read
/// (a missing file still stops the run) and printed, and nothing is written.
void no_xy_levels(const target_setup& s) {
    const n3d_group& z = s.n3d;
    target_domain& trg = s.trg;
    std::vector<float> depths;
    if (s.src.l_int_3d) {
        rd_vgrid(trg.nk_out, z.cf_z_out, z.cv_z_out, trg.depth_out.column(1, 1));
        depths = trg_detail::first_column(trg.depth_out);
    } else {
        Array1f scratch(extent_of(trg.nk_out));
        rd_vgrid(trg.nk_out, z.cf_z_out, z.cv_z_out, scratch);
        depths = scratch.values();
    }
    trg_detail::print_target_depths(depths);
    s.attributes.nb_att_z = io_ezcdf::getvar_attributes(z.cf_z_out, z.cv_z_out, s.attributes.vatt_info_z);
    if (s.src.l_int_3d) spread_first_column(trg.depth_out);
}

void no_xy_target(const target_setup& s) {
    const source_domain& src = s.src;
    target_domain& trg = s.trg;
    get_trg_conf(s);
    trg.max_lat_out = src.max_lat_in;
    trg.nlat_inc_out = src.nlat_inc_in;
    no_xy_levels(s);
}

// ---- What the interpolation needs to know about the pair of grids

/// z levels of source and target count as identical when the first columns differ by less
/// than about a millimetre in all: the sum of the squared differences in mm, in single
/// precision, below 1. The levels are compared from the surface down, whatever order each
/// file stores them in.
void compare_levels(const target_setup& s) {
    const source_domain& src = s.src;
    target_domain& trg = s.trg;
    if (!(s.n3d.ctype_z_in == "z" && src.nk_in > 1 && src.nk_in == trg.nk_out)) return;
    console::formatted("Mhhh interesting, target and vertical both have " + console::fmt_i(src.nk_in, 4, 4) +
                       " vertical levels!");
    float sum = 0.0F;
    for (int jk = 1; jk <= trg.nk_out; ++jk) {
        const int k_out = level_from_top(jk, trg.nk_out, trg.nz_inc_out);
        const int k_in = level_from_top(jk, src.nk_in, src.nz_inc_in);
        const float d = (trg.depth_out(1, 1, k_out) - src.depth_in(1, 1, k_in)) * 1000.0F;
        sum += d * d;
    }
    if (sum < 1.0F) {
        console::line(" => well, they are actually identical!", sum);
        trg.l_identical_levels = true;
    } else {
        console::line(" => well, they are not identical...");
    }
    console::line();
}

void latitude_extremes(const target_setup& s) {
    const source_domain& src = s.src;
    target_domain& trg = s.trg;
    trg.max_lat_out = std::numeric_limits<double>::lowest();
    trg.min_lat_out = std::numeric_limits<double>::max();
    for (const double v : trg.lat_out.values()) {
        trg.max_lat_out = std::max(trg.max_lat_out, v);
        trg.min_lat_out = std::min(trg.min_lat_out, v);
    }
    console::line();
    console::line("Latitude max on source grid =", src.max_lat_in);
    console::line("Latitude max on target grid =", trg.max_lat_out);
    console::line();
    console::line("Latitude min on source grid =", src.min_lat_in);
    console::line("Latitude min on target grid =", trg.min_lat_out);
    console::line();
}

/// A target coordinate at every point (ni_out, nj_out): a regular target's vector `v` spread
/// along rows (`along_i`: v(ji) at every jj) or along columns (v(jj) at every ji); a curvilinear
/// target's array as it is.
Array2d at_every_point(const Array2d& v, bool regular, bool along_i, int ni, int nj) {
    if (!regular) return v;
    Array2d w = make_checked<Array2d>(along_i ? "lon_at_every_point" : "lat_at_every_point", ni, nj);
    for (int jj = 1; jj <= nj; ++jj)
        for (int ji = 1; ji <= ni; ++ji) w(ji, jj) = along_i ? v(ji, 1) : v(jj, 1);
    return w;
}

/// The longitude window of a regional source, its coverage `lon_cover_min` ... `lon_cover_max`
/// (the printed line and the conversion keep the extremes as read, `lon_min_1` and `lon_max_1`).
/// Longitudes are compared in (-180, 180]; a window from at most 180 to beyond 180 crosses 180 E
/// and becomes [min, 180] and (-180, max] after the conversion (min > max): a point is then
/// outside only when it lies between the two, below min and above max.
void longitude_window(const target_setup& s) {
    source_domain& src = s.src;
    target_domain& trg = s.trg;
    console::formatted("  => going to disregard points of target domain with lon < " +
                       console::fmt_f(src.lon_min_1, 7, 2) + " and lon > " + console::fmt_f(src.lon_max_1, 7, 2));
    const Array2d w =
        mod_manip::dege_to_degwe_2d(at_every_point(trg.lon_out, s.nhtarget.lregout, true, trg.ni_out, trg.nj_out));
    // A window beyond 180 is taken into (-180, 180], both its ends.
    const auto to_180 = [](double& lo, double& hi) {
        if (!(lo > 180.0 || hi > 180.0)) return;
        lo = mod_manip::dege_to_degwe_scal(lo);
        hi = mod_manip::dege_to_degwe_scal(hi);
    };
    to_180(src.lon_min_1, src.lon_max_1);
    double lon_min = src.lon_cover_min, lon_max = src.lon_cover_max;
    const bool crosses_180 = lon_min <= 180.0 && lon_max > 180.0;
    to_180(lon_min, lon_max);
    const std::vector<double>& lon = w.values();
    std::vector<std::int8_t>& ignore = trg.ignore.values();
    for (std::size_t n = 0; n < lon.size(); ++n) {
        const bool west = lon[n] < lon_min;
        const bool east = lon[n] > lon_max;
        if (crosses_180 ? west && east : west || east) ignore[n] = 0;
    }
}

void latitude_window(const target_setup& s) {
    const source_domain& src = s.src;
    target_domain& trg = s.trg;
    console::formatted("  => going to disregard points of target domain with lat < " +
                       console::fmt_f(src.min_lat_in, 7, 2) + " and lat > " + console::fmt_f(src.max_lat_in, 7, 2));
    const Array2d w = at_every_point(trg.lat_out, s.nhtarget.lregout, false, trg.ni_out, trg.nj_out);
    const std::vector<double>& lat = w.values();
    std::vector<std::int8_t>& ignore = trg.ignore.values();
    for (std::size_t n = 0; n < lat.size(); ++n)
        if (lat[n] < src.min_lat_in || lat[n] > src.max_lat_in) ignore[n] = 0;
    console::line();
}

/// `ignore` is 1 at the target points to interpolate and 0 at those outside the longitude or
/// the latitude range of a regional source.
void mark_outside_source(const target_setup& s) {
    s.trg.ignore.fill(1);
    if (!s.src.l_glob_lon_wize) longitude_window(s);
    if (!s.src.l_glob_lat_wize) latitude_window(s);
}

void row_orientation(const target_setup& s) {
    target_domain& trg = s.trg;
    const bool lreg = s.nhtarget.lregout;
    if (trg.lat_out.size() == 0) {
        trg.nlat_inc_out = 1;
        return;
    }
    const double first = trg.lat_out(1, 1);
    const double last = lreg ? trg.lat_out(trg.nj_out, 1) : trg.lat_out(1, trg.nj_out);
    trg.nlat_inc_out = first > last ? -1 : 1;
}

/// The rows of a regular target from jS towards jN (n = nlat_inc_out): jS and jN its southern and
/// northern end rows.
struct row_walk {
    int n, js, jn, nj;
    [[nodiscard]] bool inside(int jj) const { return jj >= 1 && jj <= nj; }
};

row_walk walk_of(const target_domain& trg) {
    const int n = trg.nlat_inc_out;
    return {n, n == 1 ? 1 : trg.nj_out, n == 1 ? trg.nj_out : 1, trg.nj_out};
}

/// The last row inside the source's range, found by walking from `start` by `step` until
/// `stop_at(row)` holds: the row before the one it stops at, or 0 when that row lies outside
/// the target (the walk stopped at its first row: no target row is inside the range on that
/// side). No row outside the target is read.
template <class Stop> int last_row_inside(const row_walk& w, int start, int step, Stop stop_at) {
    int jj = start;
    while (w.inside(jj) && !stop_at(jj)) jj += step;
    const int last = jj - step;
    return w.inside(last) ? last : 0;
}

/// The last rows of a regular target inside the source's latitudes: `jj_ex_top`, walking north
/// from the southern end, and `jj_ex_btm`, walking south from the northern end; each only when
/// the target reaches beyond the source on that side. A side with no target row inside the
/// range keeps 0 (nothing to fill there) and prints nothing.
void rows_beyond_source(const target_setup& s) {
    const source_domain& src = s.src;
    target_domain& trg = s.trg;
    const row_walk w = walk_of(trg);
    const auto lat = [&](int jj) { return trg.lat_out(jj, 1); };
    if (trg.max_lat_out > src.max_lat_in) {
        trg.jj_ex_top = last_row_inside(w, w.js, w.n, [&](int jj) { return !(lat(jj) < src.max_lat_in); });
    }
    if (src.min_lat_in > trg.min_lat_out) {
        trg.jj_ex_btm = last_row_inside(w, w.jn, -w.n, [&](int jj) { return !(lat(jj) > src.min_lat_in); });
    }
    if (trg.jj_ex_top > 0) console::line("jj_ex_top =", trg.jj_ex_top, lat(trg.jj_ex_top));
    if (trg.jj_ex_btm > 0) console::line("jj_ex_btm =", trg.jj_ex_btm, lat(trg.jj_ex_btm));
}

/// The rows of the target from its southern end through `jj_ex_btm` are masked at every level:
/// the interpolation fills them by extrapolation from the rows north of them.
void mask_southern_rows(target_domain& trg) {
    if (trg.jj_ex_btm <= 0) return;
    const row_walk w = walk_of(trg);
    for (int jj = w.js; w.inside(jj); jj += w.n) {
        for (int jk = 1; jk <= trg.mask_out.extent(2); ++jk)
            for (int ji = 1; ji <= trg.mask_out.extent(0); ++ji) trg.mask_out(ji, jj, jk) = 0;
        if (jj == trg.jj_ex_btm) break;
    }
}

void target_fold(const target_setup& s) {
    target_domain& trg = s.trg;
    trg.gt_orca_out = is_orca_north_fold(trg.lon_out, s.nhtarget.cv_lon_out);
    trg.i_orca_out = trg.gt_orca_out.ifold;
    trg.c_orca_out = trg.gt_orca_out.cpoint;
    if (trg.i_orca_out == fold_t_pivot) {
        console::line(" Target grid is an ORCA ", trg.c_orca_out, " grid with north-pole T-point folding!");
    } else if (trg.i_orca_out == fold_f_pivot) {
        console::line(" Target grid is an ORCA ", trg.c_orca_out, " grid with north-pole F-point folding!");
    }
    console::line();
}

} // namespace

void know_dim_out(const target_setup& s) {
    nhtarget_group& h = s.nhtarget;
    target_domain& trg = s.trg;
    trg.nk_out = 1;
    if (is_no_xy(s)) {
        trg.ni_out = s.src.ni_in;
        trg.nj_out = s.src.nj_in;
    } else {
        if (s.src.l_int_3d && is_spheric(h)) {
            s.n3d.cf_z_out = s.n3d.cf_z_in;
            s.n3d.cv_z_out = s.n3d.cv_z_in;
        }
        if (h.lregout && is_spheric(h)) {
            spheric_sizes(s);
        } else if (h.lregout) {
            regular_file_sizes(s);
        } else {
            curvilinear_file_sizes(s);
        }
    }
    if (s.src.l_int_3d) {
        target_levels_count(s);
    } else {
        const std::string rule(59, '~');
        console::line(rule);
        console::line("Target grid dimension is", trg.ni_out, "x", trg.nj_out);
        console::line(rule);
    }
    console::line();
    console::line();
}

void trg_domain(const target_setup& s) {
    target_domain& trg = s.trg;
    if (is_no_xy(s)) source_grid_as_target(s);
    know_dim_out(s);
    create_target_arrays(s);
    if (s.src.l_int_3d && is_sigma_target(s)) mod_scoord::compute_scoord_2_4(s.n3d.ssig_out, trg.cs_rho, trg.sc_rho);
    trg.jj_ex_top = 0;
    trg.jj_ex_btm = 0;
    if (is_no_xy(s)) {
        no_xy_target(s);
    } else {
        get_trg_conf(s);
        compare_levels(s);
        latitude_extremes(s);
        mark_outside_source(s);
        row_orientation(s);
        if (s.nhtarget.lregout) rows_beyond_source(s);
    }
    mask_southern_rows(trg);
    target_fold(s);
}

} // namespace zirmo::mod_grids
