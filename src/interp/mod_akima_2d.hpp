// mod_akima_2d: interpolation of a field on a rectilinear source grid (one longitude per column,
// one latitude per row, longitudes increasing with i and latitudes with j) onto any target grid
// by bicubic Akima patches, one per cell of the source grid widened by two bands on every side;
// and the Akima estimates of the slopes and the cross derivative at the corners of the patches.
//
// (ji, jj) are 1-based; ji runs east-west and varies fastest. Coordinates are in degrees. A
// widened grid of (ni + 4, nj + 4) points holds the source point (i, j) at (i + 2, j + 2).
//
// The scheme keeps no state of its own: the located cells and the work arrays live in an
// `Akima2dState` that the caller owns and passes to every call; the first-call flag of the run
// and the fold kind of the source come in as arguments.
#pragma once

#include "grid_tools/mod_manip.hpp"
#include "support/array.hpp"
#include "support/create.hpp"

#include <array>
#include <cstdint>

namespace zirmo::mod_akima_2d {

using mod_manip::north_fold;

/// Value given to a target point outside the box of the widened source grid.
inline constexpr float outside_source = 0.0f;

/// Least number of source points along each axis: the band extension takes the spacings of its
/// bands from the three outermost points of each row and column.
inline constexpr int least_source_points = 3;

/// Number of coefficients of one patch.
inline constexpr int n_coef = 16;

namespace detail {
/// Creates `a`, named `name` when its memory cannot be had, with the given extents unless it holds
/// them already (its values are then kept).
template <class T, int R, class... N> void hold_extents(Array<T, R>& a, std::string_view name, N... extents) {
    if (!a.allocated() || a.extents() != std::array<int, R>{static_cast<int>(extents)...})
        create_checked(a, name, extents...);
}
} // namespace detail

/// Work arrays of one slope estimation, held between calls of one shape.
struct SlopesWork {
    Array2d xp8, yp8, zp8; // (nx + 4, ny + 4): the widened grid and field widened once more
};

/// The box of a widened source grid: the extremes of all its coordinates (NaN ignored).
struct Box {
    double xmin, xmax, ymin, ymax;
};

/// Everything the scheme keeps between calls; one per pair of source and target grids, owned by
/// the caller for the whole run. The work arrays are re-created only when the shapes change.
struct Akima2dState {
    Array3i ixy_pos;                  // (ni2, nj2, 2): cell (i, j) of the widened source grid of
                                      // every target point inside the box; created by a first
                                      // call, entries of points outside the box unused
    bool l_always_first_call = false; // reset mode: set by `i_reset_first` = 1, never cleared
    Box box{};                        // the box of the widened source grid, made by a first call

    Array2d x_src, y_src;        // (ni, nj): coordinates of a source given as two axes, spread by a first call
    Array2d x_trg, y_trg;        // (ni2, nj2): coordinates of a target given as two axes, spread by a first call
    Array2d z_src;               // (ni, nj): the source field in double precision
    Array2d xp4, yp4, zp4;       // (ni + 4, nj + 4): source coordinates and field, widened
    Array2d dzdx, dzdy, d2zdxdy; // (ni + 4, nj + 4): slopes and cross derivative
    Array3d pol_coef;            // (16, ni + 3, nj + 3): coefficient k of the patch of cell
                                 // (i, j) at (k, i, j), so that one cell's are contiguous
    SlopesWork slopes;
};

/// Interpolates `z_src` onto the target points by Akima patches.
/// l_first_call_interp_routine [in,out]: the run's first-call flag; while it is set the call
/// locates every target point inside the source box and caches the cells in `state.ixy_pos`,
/// otherwise it reads the cells back from the cache; the call clears it (and sets it again in
/// reset mode). i_orca_in: north-fold kind of the source, for the band extension. ewper:
/// east-west periodicity of the source (negative: not periodic; n >= 0: n overlapping columns).
/// lon_src (ni, 1) or (ni, nj), lat_src (nj, 1) or (ni, nj), z_src (ni, nj): the source;
/// lon_trg, lat_trg, z_trg [out]: the target, as two axes ((ni2, 1), (nj2, 1), field (ni2, nj2)),
/// as 2-D arrays of the field's shape, or as a list of points (all (n, 1)). Every element of
/// `z_trg` is written: `outside_source` outside the box of the widened source grid.
/// Coordinates that do not match their field, or a source of fewer than 3 columns or rows,
/// print their lines and stop the run.
void akima_2d(Akima2dState& state, bool& l_first_call_interp_routine, north_fold i_orca_in, int ewper,
              View<const double, 2> lon_src, View<const double, 2> lat_src, View<const float, 2> z_src,
              View<const double, 2> lon_trg, View<const double, 2> lat_trg, View<float, 2> z_trg);
/// As above; `i_reset_first` = 1 switches the state into reset mode: this call and every later
/// one end by releasing `state.ixy_pos` and setting the first-call flag again. Any other value
/// changes nothing.
void akima_2d(Akima2dState& state, bool& l_first_call_interp_routine, north_fold i_orca_in, int ewper,
              View<const double, 2> lon_src, View<const double, 2> lat_src, View<const float, 2> z_src,
              View<const double, 2> lon_trg, View<const double, 2> lat_trg, View<float, 2> z_trg, int i_reset_first);

/// Akima estimates of dz/dx, dz/dy and d2z/dxdy at every point of a rectilinear grid (x increasing
/// along each row, y along each column; not checked). xp4, yp4, zp4 (nx, ny): coordinates and
/// field; [out] dzdx, dzdy, d2zdxdy (nx, ny). The grid is widened once more by `fill_extra_bands`
/// with `ewper` and `i_orca_in` into `work`, so that the outermost points get a full five-point
/// stencil. Coordinate differences that divide are kept at least 1.0E-9 (single precision) in
/// magnitude. Shape errors of the inputs stop the run through the band extension.
void slopes_akima(int ewper, north_fold i_orca_in, View<const double, 2> xp4, View<const double, 2> yp4,
                  View<const double, 2> zp4, View<double, 2> dzdx, View<double, 2> dzdy, View<double, 2> d2zdxdy,
                  SlopesWork& work);
/// As above with work arrays of its own.
void slopes_akima(int ewper, north_fold i_orca_in, View<const double, 2> xp4, View<const double, 2> yp4,
                  View<const double, 2> zp4, View<double, 2> dzdx, View<double, 2> dzdy, View<double, 2> d2zdxdy);

/// The patch coefficients of every cell (i, j), i = 1 ... nx - 1, j = 1 ... ny - 1, of a widened
/// grid xp4, yp4 (nx, ny) with the field zp4 and its derivatives dzdx, dzdy, d2zdxdy (nx, ny).
/// The patch is P(u, v) = sum of c_k u^a v^b over a, b = 0 ... 3 with k = 16 - 4a - b, in the
/// offsets u = x - xp4(i, j), v = y - yp4(i, j) (degrees); it takes the field and the three
/// derivatives at the four corners of the cell, whose width is measured along row j and whose
/// height along column i. [out] pol_coef (16, nx - 1, ny - 1): c_k of cell (i, j) at (k, i, j).
void build_pol(View<const double, 2> xp4, View<const double, 2> yp4, View<const double, 2> zp4,
               View<const double, 2> dzdx, View<const double, 2> dzdy, View<const double, 2> d2zdxdy,
               View<double, 3> pol_coef);

/// Value of the patch of coefficients c (16) at the offsets (u, v), by Horner's rule:
/// ((G1 u + G2) u + G3) u + G4 with Gm = ((c(4m-3) v + c(4m-2)) v + c(4m-1)) v + c(4m).
double pol_val(double u, double v, View<const double, 1> c);

// ---- Cell search on a widened source grid

/// A cell (i, j) of a widened grid: the one whose lower-left corner is the point (i, j).
struct Cell {
    int i;
    int j;
};

/// The box of xp4, yp4 (nx, ny), bands included. A grid without a number gives an empty box.
Box source_box(View<const double, 2> xp4, View<const double, 2> yp4);

/// True when (x, y) lies in the box, edges included; a coordinate that is not a number does not.
bool inside(const Box& box, double x, double y);

/// The cell of a point of the box by the forward walk: from (1, 1), along row j while not
/// xp4(i, j) <= x < xp4(i + 1, j), up column i while not yp4(i, j) <= y < yp4(i, j + 1), i
/// keeping its value from row to row. A point on a grid line belongs to the cell east or north of
/// it; one on the east or north edge of the box, or found in no cell, to the last column
/// (nx - 1) or row (ny - 1) of cells.
Cell find_cell_walk(View<const double, 2> xp4, View<const double, 2> yp4, double x, double y);

/// True when the walk can be replaced by bisection: every row of xp4 repeats its first row, which
/// is non-decreasing, and every column of yp4 is non-decreasing. A periodic grid whose `ewper`
/// does not match its overlap columns, or a folded grid, has rows that are not.
bool cells_by_bisection(View<const double, 2> xp4, View<const double, 2> yp4);

/// The cell `find_cell_walk` gives, by bisection along the first row of xp4 and along the found
/// column of yp4; valid only where `cells_by_bisection` holds.
Cell find_cell_bisection(View<const double, 2> xp4, View<const double, 2> yp4, double x, double y);

/// The cell of every target point (x_trg(ji, jj), y_trg(ji, jj)) (ni2, nj2) inside the box of
/// xp4, yp4 into [out] ixy_pos (ni2, nj2, 2): i at (ji, jj, 1), j at (ji, jj, 2); entries of the
/// points outside are left as they are. Bisection where `cells_by_bisection` holds, else the walk.
void locate_cells(View<const double, 2> xp4, View<const double, 2> yp4, View<const double, 2> x_trg,
                  View<const double, 2> y_trg, View<std::int32_t, 3> ixy_pos);

} // namespace zirmo::mod_akima_2d
