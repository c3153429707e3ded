// mod_grids: the source grid configuration: coordinates and levels, the increasing order of a
// regular source, the global or regional classification in longitude and the latitude coverage.
#include "grids/mod_conf_values.hpp"
#include "grids/mod_grids.hpp"

#include "grid_tools/mod_manip.hpp"
#include "netcdf_io/io_ezcdf.hpp"
#include "support/console.hpp"
#include "support/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <tuple>
#include <utility>

namespace zirmo::mod_grids {

using mod_conf::n3d_group;
using mod_conf::ninput_group;
using mod_conf::noutput_group;
using mod_conf::source_domain;

namespace {

// End points of exactly -180 and 180 are moved inwards to this single-precision value, widened:
// 179.99000549316406, not 179.99 in double precision.
constexpr double lon_end_nudged = double(179.99f);

// Largest latitude from which a source counts as reaching the pole.
constexpr double lat_global = 88.0;

// Longitude steps of a source count as equal within this (degrees): the steps of an evenly spaced
// regular axis and the gap from its largest longitude back round to its smallest, the closing
// step of a curvilinear row and its mean step, the sum of a row's steps and 360, a repeated
// column and the one it repeats, and the spans of the two windows of a regional source.
constexpr double lon_step_tolerance = 1.0E-4;

[[noreturn]] void stop_lon_mess() {
    fail(console::list_lines({"Your longitude array is a mess!", " --> Fix it (positive and increasing)!"}));
}

/// The first i >= 2 at which X(i - 1) > X(i), 0 when there is none; a second one stops the run.
/// A comparison with NaN is false, so NaN makes no decrease.
int single_wrap(View<const double, 1> X) {
    int ichg = 0;
    for (int i = 2; i <= X.extent(0); ++i) {
        if (!(X(i - 1) > X(i))) continue;
        if (ichg != 0) stop_lon_mess();
        ichg = i;
    }
    return ichg;
}

/// Rotates X circularly so that old element `ichg` becomes element 1.
void rotate_to(View<double, 1> X, int ichg) {
    const int nx = X.extent(0);
    Array1d old(nx);
    for (int i = 1; i <= nx; ++i) old(i) = X(i);
    for (int i = 1; i <= nx; ++i) X(i) = old((i - 1 + ichg - 1) % nx + 1);
}

// ---- Latitudes of a regular source

/// The latitudes Y (ny) of a regular source are finite and strictly monotonic (in the order of
/// their first two), or the run stops naming the file `cf`, the variable `cv` and the places
/// where they are not: every later step takes the rows as one ordered axis (the reversal looks
/// only at the end values, the search bands and the row fill beyond the source at the extremes).
void check_latitude_order(View<const double, 1> Y, std::string_view cf, std::string_view cv) {
    const int ny = Y.extent(0);
    const auto head = [&](std::string_view what) {
        return console::list_text("ERROR (mod_grids): the latitudes of variable ", cv, " in file ", cf, what);
    };
    for (int j = 1; j <= ny; ++j) {
        if (std::isfinite(Y(j))) continue;
        fail({head(" are not all finite numbers!"), console::list_text("   => latitude", j, " is ", Y(j)),
              console::list_text("   => a regular source needs finite latitudes, strictly increasing or strictly "
                                 "decreasing with j")});
    }
    if (ny < 2) return;
    const bool up = Y(2) > Y(1);
    for (int j = 1; j < ny; ++j) {
        if (up ? Y(j + 1) > Y(j) : Y(j + 1) < Y(j)) continue;
        fail({head(" are not strictly monotonic!"),
              console::list_text("   => latitude", j, " is ", Y(j), " and latitude", j + 1, " is ", Y(j + 1)),
              console::list_text("   => they must strictly increase, or strictly decrease, with j")});
    }
}

// ---- Levels

void read_levels(const n3d_group& n3d, source_domain& src) {
    if (n3d.ctype_z_in == "sigma") {
        io_ezcdf::getvar_2d_r4(n3d.cf_bathy_in, n3d.cv_bathy_in, 0, 0, src.bathy_in);
        mod_scoord::depth_from_scoord(n3d.ssig_in, src.bathy_in, src.depth_in);
    } else if (n3d.ctype_z_in == "z") {
        ZIRMO_ASSERT(mod_conf::one_depth_column(src.level_kind_in), "z levels held as one column");
        rd_vgrid(src.nk_in, n3d.cf_z_in, n3d.cv_z_in, src.depth_in.column(1, 1));
        src.nz_inc_in = z_level_order(src.depth_in.column(1, 1), n3d.cf_z_in, n3d.cv_z_in);
    } else {
        fail(console::list_lines({"", "Not a valid source vertical coordinate", ""}));
    }
}

void report_levels(const n3d_group& n3d, const source_domain& src) {
    console::line();
    if (n3d.ctype_z_in == "z") {
        console::line("Source has z coordinates and depth vector is:");
        console::ListLine l;
        for (int jk = 1; jk <= src.nk_in; ++jk) l.add(src.depth_in(1, 1, jk));
        console::formatted(l.str());
        if (src.nz_inc_in == -1)
            console::line(" => depths decreasing with the level index: the levels are interpolated in reversed order");
    } else {
        const auto [lo, hi] = std::minmax_element(src.depth_in.values().begin(), src.depth_in.values().end());
        console::line("Source has sigma coordinates and depth range is ", *lo, " to ", *hi);
    }
    console::line();
}

// ---- Row order of a curvilinear source

/// The bilinear scheme takes the neighbour of row j + 1 as the northern one: a curvilinear source
/// stored north to south (as many ocean-model outputs are) is given the order of its copy with the
/// rows reversed, coordinates here, levels (`orient_levels`), the mask, every record and every
/// level later, so that the whole run equals the run of the reversed copy. A regular source is
/// brought into increasing latitude by `fix_latd_1d`; "akima" takes only regular sources and
/// "no_xy" keeps the source grid as stored for its target.
void order_curvilinear_rows(const noutput_group& noutput, source_domain& src) {
    if (noutput.cmethod != "bilin" || !mod_manip::l_is_source_north_to_south(src.lat_in)) return;
    src.l_curv_rows_reversed = true;
    console::line(" *** Source latitude decreases with j: the rows of the source grid, of its mask and of "
                  "every record are reversed for the bilinear scheme");
    mod_manip::flip_ud_2d(src.lon_in.view());
    mod_manip::flip_ud_2d(src.lat_in.view());
}

/// The s-levels of a 3-D source, laid out on its grid (the bathymetry and the depths of every
/// column, read and computed in the file's order), are given the order of the coordinates, as the
/// mask and every record are: rows reversed first (`rows_reversed`), then columns rotated so that
/// column `i_chg_lon` comes first, so that each column's depths stay with its values. z levels,
/// one column for all points, have no order of their own. A "no_xy" run keeps its levels, and so
/// their depths, in the file's order.
void orient_levels(const noutput_group& noutput, source_domain& src) {
    if (!src.l_int_3d || mod_conf::one_depth_column(src.level_kind_in) || noutput.cmethod == "no_xy") return;
    orient_as_coordinates(src, src.bathy_in.view());
    for (int jk = 1; jk <= src.depth_in.extent(2); ++jk) orient_as_coordinates(src, src.depth_in.level(jk));
}

// ---- Longitude classification

/// Extremes of an array of coordinates, smallest first.
std::pair<double, double> extremes(const Array2d& x) {
    const auto [lo, hi] = std::minmax_element(x.values().begin(), x.values().end());
    return {*lo, *hi};
}

/// A longitude difference as a signed step in (-180, 180]: the shorter way round the circle.
double signed_step(double d) {
    const double r = std::remainder(d, 360.0); // exact, in [-180, 180]
    return r == -180.0 ? 180.0 : r;
}

/// A regular longitude axis, in its current order, that is evenly spaced and closes the circle:
/// every step, and the gap from the largest longitude round to the smallest, within the
/// tolerance of the mean step. Such an axis covers every longitude however coarse it is: a
/// 2.5-degree axis 0 ... 357.5 leaves no column out. NaN makes every comparison fail.
bool closes_the_circle(View<const double, 1> X) {
    const int nx = X.extent(0);
    if (nx < 2) return false;
    const double d = (X(nx) - X(1)) / (nx - 1);
    for (int i = 2; i <= nx; ++i) {
        if (!(std::abs(X(i) - X(i - 1) - d) <= lon_step_tolerance)) return false;
    }
    const auto [lo, hi] = std::minmax_element(X.data(), X.data() + nx);
    return std::abs(*lo + 360.0 - *hi - d) <= lon_step_tolerance;
}

/// A row of a curvilinear grid that goes once round the circle: its signed steps, and the step
/// from its last point back to its first, all of one sign, adding up to 360 (the row may hold
/// its own +360 wrap anywhere), the closing step within the tolerance of the mean step, so that
/// no gap is left at the seam. A grid whose last `ewper` columns repeat its first ones (periodic
/// with overlap) is tested on the columns before the repeated ones. NaN makes it fail.
bool row_closes(View<const double, 1> X, int ewper) {
    int n = X.extent(0);
    if (ewper >= 1 && n - ewper >= 2) {
        bool repeats = true;
        for (int k = 1; k <= ewper; ++k)
            repeats = repeats && std::abs(signed_step(X(n - ewper + k) - X(k))) <= lon_step_tolerance;
        if (repeats) n -= ewper;
    }
    if (n < 2) return false;
    double sum = 0.0;
    int positive = 0, negative = 0;
    for (int i = 1; i <= n; ++i) {
        const double d = signed_step(X(i == n ? 1 : i + 1) - X(i));
        sum += d;
        positive += d > 0.0 ? 1 : 0;
        negative += d < 0.0 ? 1 : 0;
    }
    if (positive != n && negative != n) return false;
    const double closing = signed_step(X(1) - X(n));
    return std::abs(std::abs(sum) - 360.0) <= lon_step_tolerance && std::abs(closing - sum / n) <= lon_step_tolerance;
}

/// A curvilinear grid whose every row goes once round the circle (`row_closes`) covers every
/// longitude, however coarse it is. Rows at exactly 90 S or 90 N, whose points are one point
/// whatever longitudes they store, are left out; a grid of no other row does not close.
bool rows_close_the_circle(const Array2d& lon, const Array2d& lat, int ewper) {
    int tested = 0;
    for (int jj = 1; jj <= lon.extent(1); ++jj) {
        const View<const double, 1> y = lat.row(jj);
        if (std::all_of(y.data(), y.data() + y.extent(0), [](double v) { return std::abs(v) == 90.0; })) continue;
        if (!row_closes(lon.row(jj), ewper)) return false;
        ++tested;
    }
    return tested > 0;
}

/// True when the source is global in longitude by its extremes, or, for a regular source, by
/// the axis that closes the circle. `lon_min_1`, `lon_max_1`: the extremes as read; `now_min`,
/// `now_max`: the current ones, in single precision.
bool global_in_longitude(const ninput_group& in, const source_domain& src, float now_min, float now_max) {
    const bool regional_as_read =
        -175.0 < src.lon_min_1 && src.lon_min_1 < 0.0 && 0.0 < src.lon_max_1 && src.lon_max_1 < 175.0;
    if (!regional_as_read && 0.0F <= now_min && now_min < 2.5F && 357.5F < now_max && now_max <= 360.0F) return true;
    return in.lregin && closes_the_circle(src.lon_in.row(1));
}

/// The largest step in longitude between neighbouring source points, along i and along j, each
/// taken the shorter way round (degrees, 0 ... 180). NaN steps do not count.
double largest_lon_step(const Array2d& lon) {
    double step = 0.0;
    const int ni = lon.extent(0), nj = lon.extent(1);
    for (int jj = 1; jj <= nj; ++jj) {
        for (int ji = 1; ji <= ni; ++ji) {
            if (ji < ni) step = std::max(step, std::abs(signed_step(lon(ji + 1, jj) - lon(ji, jj))));
            if (jj < nj) step = std::max(step, std::abs(signed_step(lon(ji, jj + 1) - lon(ji, jj))));
        }
    }
    return step;
}

/// True when the extremes after +360 on the negative longitudes, `now_lo` ... `now_hi`, are the
/// coverage of a regional source rather than its extremes as read: a source across 180 E stored
/// in -180 ... 180, whose extremes as read span the circle round the other way. Each window
/// leaves out one arc, the one round 180 E for the extremes as read, the one round 0 E for the
/// others; these are taken when they span less (beyond a rounding tolerance), so leave out the
/// wider arc, and when the arc they leave out is wider than the largest step between
/// neighbouring points: an arc no wider is a cell of the source, not a gap in it, and a source
/// that reaches round to within one step of itself (a 2.5-degree axis stored exactly
/// -180 ... 180) keeps the window as read, every point.
bool covers_across_180(const source_domain& src, double now_lo, double now_hi) {
    const double span = now_hi - now_lo;
    return span < src.lon_max_1 - src.lon_min_1 - lon_step_tolerance &&
           360.0 - span > largest_lon_step(src.lon_in) + lon_step_tolerance;
}

/// Classes the source in longitude and gives a regional one its window (`lon_cover_min`,
/// `lon_cover_max`); `l_lon_cover_changed` when the class or the window is not the one the
/// extremes alone gave (before the row test of a curvilinear source and the window across 180).
void classify_longitudes(const ninput_group& in, source_domain& src) {
    const auto [lo, hi] = extremes(src.lon_in);
    const auto now_min = static_cast<float>(lo);
    const auto now_max = static_cast<float>(hi);
    console::line(" *** Minimum longitude on source domain now: ", now_min);
    console::line(" *** Maximum longitude on source domain now: ", now_max);

    const bool global_by_extremes = global_in_longitude(in, src, now_min, now_max);
    src.l_glob_lon_wize = global_by_extremes || (!in.lregin && rows_close_the_circle(src.lon_in, src.lat_in, in.ewper));
    const bool across_180 = !src.l_glob_lon_wize && covers_across_180(src, lo, hi);
    src.lon_cover_min = across_180 ? lo : src.lon_min_1;
    src.lon_cover_max = across_180 ? hi : src.lon_max_1;
    src.l_lon_cover_changed = src.l_glob_lon_wize != global_by_extremes || across_180;

    if (src.l_glob_lon_wize) {
        console::line("Looks like global setup (longitude-wise at least...)");
    } else {
        console::line("Looks like regional setup (longitude-wise at least...)");
        console::formatted("  => going to disregard points of target domain with lon < " +
                           console::fmt_f(src.lon_min_1, 7, 2) + " and lon > " + console::fmt_f(src.lon_max_1, 7, 2));
    }
    console::line();
}

} // namespace

lon_order fix_long_1d(View<double, 1> X, int& ewper) {
    const int nx = X.extent(0);
    lon_order res;
    if (nx == 0) return res;
    if (X(1) == -180.0 && X(nx) == 180.0) {
        X(1) = -lon_end_nudged;
        X(nx) = lon_end_nudged;
        if (ewper != 0) {
            ewper = 0;
            console::line("mod_grids: FIX_LONG_1D => \"ewper\" forced to 0 !");
            console::line();
        }
    }
    for (int i = 1; i <= nx; ++i)
        if (X(i) < 0.0) X(i) += 360.0;

    res.i_chg_lon = single_wrap(X);
    if (res.i_chg_lon == 0) return res;
    res.nlon_inc = -1;
    rotate_to(X, res.i_chg_lon);
    // One wrap rotated away leaves an increasing axis only when the last longitude does not
    // exceed the first (100, 200, 50, 150 would become 50, 150, 100, 200): every later look-up
    // on any other axis would go wrong.
    if (single_wrap(X) != 0) stop_lon_mess();
    return res;
}

void orient_as_coordinates(const source_domain& src, View<float, 2> x) {
    if (src.rows_reversed()) mod_manip::flip_ud_2d(x);
    if (src.nlon_inc_in == -1) mod_manip::long_reorg_2d(src.i_chg_lon, x);
}

void orient_as_coordinates(const source_domain& src, View<std::int16_t, 3> m) {
    if (src.rows_reversed()) mod_manip::flip_ud_3d(m);
    if (src.nlon_inc_in == -1) mod_manip::long_reorg_3d(src.i_chg_lon, m);
}

void to_stored_order(const source_domain& src, View<std::int16_t, 3> m) {
    if (src.nlon_inc_in == -1) {
        // The rotation that brings the old first column back to the front.
        const int ni = m.extent(0);
        mod_manip::long_reorg_3d((ni - src.i_chg_lon + 1) % ni + 1, m);
    }
    if (src.rows_reversed()) mod_manip::flip_ud_3d(m);
}

int fix_latd_1d(bool lregin, View<double, 1> Y, std::string_view cf, std::string_view cv) {
    const int ny = Y.extent(0);
    if (!lregin) return 1;
    check_latitude_order(Y, cf, cv);
    if (ny == 0 || !(Y(1) > Y(ny))) return 1;
    console::line();
    console::line("Latitude does not seem to increase with j");
    console::line("--> We reverse 1D source latitude array!");
    mod_manip::flip_ud_1d_r8(Y);
    return -1;
}

void get_src_conf(ninput_group& ninput, const n3d_group& n3d, const noutput_group& noutput, source_domain& src,
                  mod_conf::run_names& names) {
    rd_grid(domain_source, ninput.lregin, ninput.cf_x_in, ninput.cv_lon_in, ninput.cv_lat_in, src.lon_in, src.lat_in,
            src.l_2d_grid_yet_regular);
    if (src.l_int_3d) {
        read_levels(n3d, src);
        report_levels(n3d, src);
    }

    std::tie(src.lon_min_1, src.lon_max_1) = extremes(src.lon_in);
    console::line(" *** Minimum longitude on source domain before reorg. : ", static_cast<float>(src.lon_min_1));
    console::line(" *** Maximum longitude on source domain before reorg. : ", static_cast<float>(src.lon_max_1));

    if (ninput.lregin) {
        const lon_order o = fix_long_1d(src.lon_in.row(1), ninput.ewper);
        src.nlon_inc_in = o.nlon_inc;
        src.i_chg_lon = o.i_chg_lon;
        src.nlat_inc_in = fix_latd_1d(ninput.lregin, src.lat_in.row(1), ninput.cf_x_in, ninput.cv_lat_in);
    } else {
        for (double& v : src.lon_in.values())
            if (v < 0.0) v += 360.0;
        order_curvilinear_rows(noutput, src);
    }
    orient_levels(noutput, src);

    classify_longitudes(ninput, src);
    src.l_glob_lat_wize = extremes(src.lat_in).second >= lat_global;

    get_src_mask(ninput, n3d, src, names);
}

} // namespace zirmo::mod_grids
