// mod_akima_2d: one interpolation call, from the coordinate layouts to the evaluated patches.
#include "interp/mod_akima_2d.hpp"

#include "grid_tools/mod_manip.hpp"
#include "netcdf_io/io_ezcdf.hpp"
#include "support/console.hpp"
#include "support/fatal.hpp"
#include "support/threads.hpp"

namespace zirmo::mod_akima_2d {

namespace {

// Coordinates of one grid as two 2-D arrays of its field's shape: the caller's arrays as they
// are, or, for a grid given as two axes, the axes spread into `x_work` and `y_work` by a first
// call and read back from them by the later ones.
struct Coordinates {
    // Both are views: for a grid given as two axes they point into the state's spread arrays, so
    // they hold only as long as those arrays are not re-created.
    View<const double, 2> x, y;
};

Coordinates spread(View<const double, 2> lon, View<const double, 2> lat, View<const float, 2> field, Array2d& x_work,
                   Array2d& y_work, bool first_call) {
    // Full 2-D coordinates and lists of points already have the field's shape and need no work
    // array.
    if (io_ezcdf::test_xyz(lon, lat, field) != io_ezcdf::coord_layout::regular) return {lon, lat};
    const int ni = field.extent(0);
    const int nj = field.extent(1);
    // The loop overwrites the values even when the extents are unchanged, so a first call on new
    // axes of the same size does not keep the old ones.
    if (first_call) {
        detail::hold_extents(x_work, "x_spread", ni, nj);
        detail::hold_extents(y_work, "y_spread", ni, nj);
        threads::for_each(1, nj, ni, [&](int j) {
            for (int i = 1; i <= ni; ++i) {
                // For example, point (3, 2) takes its x from lon(3, 1) and its y from lat(2, 1).
                x_work(i, j) = lon(i, 1);
                y_work(i, j) = lat(j, 1);
            }
        });
    }
    // Only the shape is compared: a caller that changes the axis values must raise the first-call
    // flag again.
    ZIRMO_ASSERT(x_work.allocated() && x_work.extent(0) == ni && x_work.extent(1) == nj,
                 "a later call reads the axes spread for its own grid");
    return {x_work, y_work};
}

// Below 3 columns or rows the band extension has no three points to take its spacings from.
void check_source_size(int ni, int nj) {
    if (ni >= least_source_points && nj >= least_source_points) return;
    fail({console::list_text("ERROR, mod_akima_2d => AKIMA_2D: source grid too small, ni =", ni, " and nj =", nj,
                             " (needs ni >=", least_source_points, " and nj >=", least_source_points, ")!")});
}

} // namespace

// The field, its slopes and its patches are rebuilt on every call, because the field may differ
// each time; only the spread axes, the located cells and the box are carried over.
void akima_2d(Akima2dState& state, bool& l_first_call_interp_routine, north_fold i_orca_in, int ewper,
              View<const double, 2> lon_src, View<const double, 2> lat_src, View<const float, 2> z_src,
              View<const double, 2> lon_trg, View<const double, 2> lat_trg, View<float, 2> z_trg, int i_reset_first) {
    Akima2dState& s = state;
    // This must come before the flag is read into `first`, so that the resetting call itself
    // locates its cells.
    if (i_reset_first == 1) {
        l_first_call_interp_routine = true;
        s.l_always_first_call = true;
    }

    const bool first = l_first_call_interp_routine;
    const Coordinates src = spread(lon_src, lat_src, z_src, s.x_src, s.y_src, first);
    const Coordinates trg = spread(lon_trg, lat_trg, z_trg, s.x_trg, s.y_trg, first);
    const int ni = z_src.extent(0);
    const int nj = z_src.extent(1);
    const int ni2 = z_trg.extent(0);
    const int nj2 = z_trg.extent(1);
    check_source_size(ni, nj);

    if (first) create_checked(s.ixy_pos, "ixy_pos", ni2, nj2, 2);
    ZIRMO_ASSERT(s.ixy_pos.allocated() && s.ixy_pos.extent(0) == ni2 && s.ixy_pos.extent(1) == nj2,
                 "a later call reads the cells located for its own target grid");

    detail::hold_extents(s.z_src, "z_src", ni, nj);
    threads::for_each(1, nj, ni, [&](int j) {
        for (int i = 1; i <= ni; ++i) s.z_src(i, j) = double(z_src(i, j));
    });
    // With ni = 3 a row holds 7 points, and source column 1 sits at widened column 3.
    detail::hold_extents(s.xp4, "xp4", ni + 4, nj + 4);
    detail::hold_extents(s.yp4, "yp4", ni + 4, nj + 4);
    detail::hold_extents(s.zp4, "zp4", ni + 4, nj + 4);
    mod_manip::fill_extra_bands(ewper, src.x, src.y, s.z_src, s.xp4, s.yp4, s.zp4, i_orca_in);

    detail::hold_extents(s.dzdx, "dzdx", ni + 4, nj + 4);
    detail::hold_extents(s.dzdy, "dzdy", ni + 4, nj + 4);
    detail::hold_extents(s.d2zdxdy, "d2zdxdy", ni + 4, nj + 4);
    slopes_akima(ewper, i_orca_in, s.xp4, s.yp4, s.zp4, s.dzdx, s.dzdy, s.d2zdxdy, s.slopes);

    // There is one cell fewer than points along each axis, hence ni + 3 by nj + 3 patches.
    detail::hold_extents(s.pol_coef, "pol_coef", n_coef, ni + 3, nj + 3);
    build_pol(s.xp4, s.yp4, s.zp4, s.dzdx, s.dzdy, s.d2zdxdy, s.pol_coef);

    if (first) {
        // The search needs the filled bands, since the cached indices count cells of the widened
        // grid, not of the source.
        locate_cells(s.xp4, s.yp4, trg.x, trg.y, s.ixy_pos);
        s.box = source_box(s.xp4, s.yp4);
    }
    const Box& box = s.box;
    // Target points are independent: the rows are shared among the threads.
    threads::for_each(1, nj2, ni2, [&](int jj) {
        for (int ji = 1; ji <= ni2; ++ji) {
            const double x = trg.x(ji, jj);
            const double y = trg.y(ji, jj);
            // This is the same test on the same box as in `locate_cells`, so the entries it left
            // unset are never read.
            if (!inside(box, x, y)) {
                z_trg(ji, jj) = outside_source;
                continue;
            }
            const int i = s.ixy_pos(ji, jj, 1);
            const int j = s.ixy_pos(ji, jj, 2);
            // The 16 coefficients of a cell are contiguous, so a stride of 1 from the first one
            // covers them.
            const View<const double, 1> c{&s.pol_coef(1, i, j), {n_coef}, {1}};
            // Offsets start at the cell's lower-left corner; at (0, 0) the sum reduces to c(16),
            // the field value there.
            z_trg(ji, jj) = static_cast<float>(pol_val(x - s.xp4(i, j), y - s.yp4(i, j), c));
        }
    });

    l_first_call_interp_routine = false;
    // The cells are gone after the release, so the flag has to be raised again or the next call
    // would stop at the check of `ixy_pos`.
    if (s.l_always_first_call) {
        s.ixy_pos.release();
        l_first_call_interp_routine = true;
    }
}

void akima_2d(Akima2dState& state, bool& l_first_call_interp_routine, north_fold i_orca_in, int ewper,
              View<const double, 2> lon_src, View<const double, 2> lat_src, View<const float, 2> z_src,
              View<const double, 2> lon_trg, View<const double, 2> lat_trg, View<float, 2> z_trg) {
    // Passing 0 does not end reset mode in a state that an earlier call switched into it.
    akima_2d(state, l_first_call_interp_routine, i_orca_in, ewper, lon_src, lat_src, z_src, lon_trg, lat_trg, z_trg, 0);
}

} // namespace zirmo::mod_akima_2d
