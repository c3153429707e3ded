// mod_manip: array and grid operations of the grid set-up and the interpolation
// schemes: row flips and column rotation, longitude conversion, great-circle
// distance, nearest-point search, pole rows above a regular grid, extension bands.
//
// (ji, jj, jk) are 1-based; ji runs east-west and varies fastest. Array arguments
// are views: they may be sections of larger arrays with any spacing of elements,
// and an operation touches only the elements of the view it is given.
#pragma once

#include "support/array.hpp"

#include <cstdint>
#include <vector>

namespace zirmo::mod_manip {

// ---- Flips, longitude reorganisation and conversion, distance, nearest-point search

// Row flips: each reverses the order of the elements along one index, in place; values are
// moved bit for bit. An empty view, or one of a single element along that index, is unchanged.

/// Reverses a single-precision vector in place: v(k) <- old v(n + 1 - k), k = 1 ... n.
/// `v` [in,out] may be strided (a column (i, j, :) of a 3-D field).
void flip_ud_1d_r4(View<float, 1> v);
/// Reverses a double-precision vector in place, as `flip_ud_1d_r4`.
void flip_ud_1d_r8(View<double, 1> v);
/// Reverses the rows of a single-precision 2-D array in place: x(i, j) <- old x(i, nj + 1 - j).
/// `x` [in,out] (ni, nj), may be one level (:, :, k) of a 3-D field.
void flip_ud_2d(View<float, 2> x);
/// Reverses the rows of a double-precision 2-D array (coordinates) in place, as `flip_ud_2d`.
void flip_ud_2d(View<double, 2> x);
/// Reverses the rows of every level of a 2-byte integer 3-D array (land-sea mask) in place:
/// m(i, j, k) <- old m(i, nj + 1 - j, k); the levels keep their order.
void flip_ud_3d(View<std::int16_t, 3> m);
/// Reverses the rows of every level of a single-precision 3-D array (depths) in place, as the mask's.
void flip_ud_3d(View<float, 3> x);

/// True when the source latitudes fall with j: the mean latitude of the first row (over its
/// values that are numbers) is greater than that of the last row. A grid of one row, rows of
/// equal means, or a first or last row without a number count as not falling. `Ysrc` (ni, nj),
/// degrees.
bool l_is_source_north_to_south(View<const double, 2> Ysrc);

/// Circular shift of the columns of a single-precision 2-D array in place, so that old column
/// `i_chg_lon` becomes column 1: x(i, j) <- old x(((i - 1 + i_chg_lon - 1) mod ni) + 1, j).
/// `i_chg_lon` is 1-based and must lie in 1 ... ni: any other value prints an error and stops the
/// run, the array untouched. `x` [in,out] (ni, nj), may be one level of a 3-D field. An empty
/// array is left as it is.
void long_reorg_2d(int i_chg_lon, View<float, 2> x);
/// The shift of `long_reorg_2d` applied to every level of a 2-byte integer array m (ni, nj, nk).
void long_reorg_3d(int i_chg_lon, View<std::int16_t, 3> m);

/// A longitude in degrees east [0, 360] converted to (-180, 180]: s * min(lon, |lon - 360|) with
/// s = -1 when lon > 180, else +1. 180 stays 180, 360 gives -0, negative values are unchanged,
/// values above 360 give 360 - lon; a NaN stays NaN.
double dege_to_degwe_scal(double lon);
/// `dege_to_degwe_scal` of every element of `v` (n), as a new array (n); `v` is unchanged.
Array1d dege_to_degwe_1d(View<const double, 1> v);
/// `dege_to_degwe_scal` of every element of `x` (ni, nj), as a new array (ni, nj); `x` is unchanged.
Array2d dege_to_degwe_2d(View<const double, 2> x);

/// The elements of `data` (n) whose `mask` (n) value is exactly 1, in order, in a new array of
/// `new_size` elements; at most `new_size` are kept, and the elements beyond the kept ones are 0.
/// Stops the run when the two lengths differ or `new_size` lies outside 1 ... n.
Array1d shrink_vector(View<const double, 1> data, View<const std::int8_t, 1> mask, int new_size);

// Great-circle distances in km on a sphere of radius 6367.44482421875 km (the single-precision
// value of 6367.445), between points given in degrees, longitudes first, then latitudes.

/// Degrees to radians, pi/180 in double precision.
inline constexpr double deg_to_rad = 0.017453292519943295;
/// Earth radius in km: the single-precision value of 6367.445, used in double precision.
inline constexpr double earth_radius_km = double(6367.445f);

/// The unit vector of the first point of the last `distance` call, so that a series of calls from
/// one point computes that point's sines and cosines once. Results never depend on it. Each
/// caller that measures series of distances owns one.
struct DistanceCache {
    bool lfirst_dist = true; // true until the first call has cached a vector
    double prevlon = 0;      // first point of the cached vector, degrees
    double prevlat = 0;
    double zux = 0; // cos(lon) cos(lat)
    double zuy = 0; // sin(lon) cos(lat)
    double zuz = 0; // sin(lat)
};

/// Distance in km from (lon1, lat1) to (lon2, lat2), in degrees; note the argument order.
/// The dot product of the two unit vectors is clamped to [-1, 1], so the result is 0 for one
/// point and never NaN for finite coordinates. Uses and updates `cache` [in,out].
double distance(DistanceCache& cache, double lon1, double lon2, double lat1, double lat2);

/// Distances in km from the point (lon1, lat1) to every point (lon2(i, j), lat2(i, j)), in degrees,
/// as a new array of the shape of `lon2` (which `lat2` must share). The views may be windows of
/// larger coordinate arrays.
Array2d distance_2d(double lon1, View<const double, 2> lon2, double lat1, View<const double, 2> lat2);

// Nearest-point search. Results: `JIp` and `JJp` hold, for every target point, the column and the
// row (1-based) of its nearest source point, or `no_nearest_point` in both where the point was not
// treated or nothing was found.

/// Index of a target point without a nearest source point.
inline constexpr std::int32_t no_nearest_point = -1;
/// Code left in the target mask, after a search on a curvilinear source, at every point without
/// a nearest source point.
inline constexpr std::int8_t mask_no_nearest_point = -2;

/// Source points made ready for repeated nearest-point queries over windows of the source grid:
/// the sines and cosines of every point's coordinates, and tiles of points, each bounded by a
/// spherical cap, which let a large window skip the tiles that cannot hold its nearest point;
/// groups of tiles, bounded by caps that hold their tiles' caps, let it skip many tiles at once.
/// A query returns exactly what `distance_2d` over the window followed by a first-minimum scan
/// gives. Built once per search by `prepare_source_points`.
struct SourcePoints {
    static constexpr int tile_ni = 16;    // points of a tile along i
    static constexpr int tile_nj = 16;    // and along j
    static constexpr int group_tiles = 4; // tiles of a group along i and along j

    /// One spherical cap per block of points (a tile or a group).
    struct Caps {
        int ni = 0;           // blocks along i
        int nj = 0;           // blocks along j
        Array2d x, y, z;      // (ni, nj): unit vector of the centre of each block's cap
        Array2d r;            // (ni, nj): angular radius of the cap in radians, with a margin;
                              // negative for a block without a point of finite coordinates
        Array2d cos_r, sin_r; // (ni, nj): its cosine and sine
    };

    int ni = 0;
    int nj = 0;
    Array2d cos_lon, sin_lon, cos_lat, sin_lat; // (ni, nj): of each point's longitude and latitude in radians

    Caps tiles;  // of the tiles: ceil(ni / tile_ni) x ceil(nj / tile_nj)
    Caps groups; // of the groups of tiles: ceil(tiles.ni / group_tiles) x ceil(tiles.nj / group_tiles)

    struct Candidate {
        int i, j;
        double dot;
    };
    using Candidates = std::vector<Candidate>; // work list of one query
    Candidates candidates;                     // the work list of the queries that bring none
};

/// Prepares `Xsrc`, `Ysrc` (ni, nj), degrees, for `nearest_in_window`.
SourcePoints prepare_source_points(View<const double, 2> Xsrc, View<const double, 2> Ysrc);

/// Nearest source point of a window.
struct WindowNearest {
    int i = 0;          // column of the point (1-based)
    int j = 0;          // row of the point
    double dist = 0;    // its distance in km
    bool found = false; // false when the window holds no point with a distance that is a number
};

/// Distance in km given for a window that holds no point; never accepted as a result.
inline constexpr double empty_window_distance = 1.0E12;

/// The point of the window (i1:i2, j1:j2) (1-based, inclusive) of the prepared source nearest to
/// (lon, lat), degrees, by the distance of `distance_2d`: the smallest distance wins, on ties the
/// first in storage order (rows from j1 up, within a row columns from i1 up); a NaN distance never
/// wins. A window without points gives (i1, j1) and `empty_window_distance`; one whose distances
/// are all NaN gives (i1, j1), a NaN distance and `found` false.
WindowNearest nearest_in_window(SourcePoints& src, double lon, double lat, int i1, int i2, int j1, int j2);
/// As above, with the work list `work` of the caller: threads that query one prepared source at
/// the same time each bring their own and share `src` unchanged. Same results.
WindowNearest nearest_in_window(const SourcePoints& src, SourcePoints::Candidates& work, double lon, double lat, int i1,
                                int i2, int j1, int j2);

/// True when every row of `Xlon` repeats its first row and every column of `Xlat` its first
/// column, each sum of absolute differences within 1.0E-12 (single precision); a NaN difference
/// makes the grid irregular. `Xlon`, `Xlat` (ni, nj), degrees; a shape mismatch stops the run.
bool l_is_grid_regular(View<const double, 2> Xlon, View<const double, 2> Xlat);

/// Nearest source point of every target point. `Xtrg`, `Ytrg` (ni_trg, nj_trg): target longitudes
/// and latitudes; `Xsrc`, `Ysrc` (ni_src, nj_src): source ones, all degrees; `ewper`: east-west
/// periodicity of the source (negative: not periodic; n >= 0: periodic with n overlapping columns).
/// `JIp`, `JJp` [out] (ni_trg, nj_trg): the results. Prints the sizes and the regularity of both
/// grids, limits the search to the target rows inside the source's latitude range when the target
/// rows are ordered by latitude or the target grid is regular, and runs `find_nearest_easy` on a
/// regular source, `find_nearest_twisted` on a curvilinear one, whose latitude must not fall with j
/// (the source set-up reverses the rows of one stored north to south). Shape mismatches stop the run.
void find_nearest_point(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
                        View<const double, 2> Ysrc, int ewper, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp);
/// As above, treating only the target points whose `mask_domain_trg` [in,out] (ni_trg, nj_trg) value
/// is 1. With a curvilinear source the mask comes back at `mask_no_nearest_point` wherever a point
/// got no result; with a regular source it comes back unchanged.
void find_nearest_point(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
                        View<const double, 2> Ysrc, int ewper, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp,
                        View<std::int8_t, 2> mask_domain_trg);

/// Search on a regular source: for each treated point, the nearest element of the longitude axis
/// (row 3 of `Xsrc`) and of the latitude axis (column 3 of `Ysrc`; the last row or column when the
/// source has fewer than 3) centre a window of at most 9 x 9 source points, whose nearest point is
/// the result. Rows j_start_trg, j_start_trg + j_step_trg, ... up to j_stop_trg are treated
/// (j_step_trg +1 or -1; none when the range is empty in that direction), and within them the
/// points whose `mask_domain_trg` value is 1. A point whose coordinates are not numbers gets no result.
void find_nearest_easy(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
                       View<const double, 2> Ysrc, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp,
                       View<const std::int8_t, 2> mask_domain_trg, int j_start_trg, int j_stop_trg, int j_step_trg);

/// Search on a curvilinear source, by latitude bins of the source rows and a local window that
/// follows the previous result; arguments as `find_nearest_easy`, with `ewper` the east-west
/// periodicity of the source as for `find_nearest_point`: on a periodic source the local window
/// goes on across the seam, the columns beyond column 1 being the west neighbour of column 1
/// (ni - ewper) and those before it, the columns beyond the last one the east neighbour of the last
/// column (ewper + 1) and those after it. On several threads the walk runs in bands of rows and gives
/// the results and the lines of the walk in order. A point given up keeps `no_nearest_point`; on
/// return `mask_domain_trg` [in,out] is `mask_no_nearest_point` at every point without a result.
/// Stops the run when the latitudes of the grids do not overlap or the bins are inconsistent.
void find_nearest_twisted(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
                          View<const double, 2> Ysrc, int ewper, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp,
                          View<std::int8_t, 2> mask_domain_trg, int j_start_trg, int j_stop_trg, int j_step_trg);

// ---- Extension bands, pole rows, row-only extension, index derivatives, point location

// Extended grids. `fill_extra_bands` widens a grid of (ni, nj) points into arrays of
// (nx, ny) = (ni + 4, nj + 4) whose cell (i + 2, j + 2) is the grid point (i, j): columns 1, 2
// are the western band (1 outermost), nx - 1, nx the eastern band, rows 1, 2 the southern band
// (1 outermost), ny - 1, ny the northern band. `fill_extra_north_south` adds the rows only:
// arrays of (ni, nj + 4), point (i, j) at (i, j + 2). Cells no rule sets hold 0.

/// Fold kinds of an ORCA grid's north fold. The values are the codes (`i_orca_in`, `i_orca_out`)
/// that the system prints and the fold test gives.
enum class north_fold : int {
    none = 0,    // no fold
    t_pivot = 4, // fold about a T point
    f_pivot = 6, // fold about an F point
};
inline constexpr north_fold fold_none = north_fold::none;
inline constexpr north_fold fold_t_pivot = north_fold::t_pivot;
inline constexpr north_fold fold_f_pivot = north_fold::f_pivot;

/// The code of a fold kind: 0, 4 or 6.
constexpr int fold_code(north_fold fold) { return static_cast<int>(fold); }
/// The fold kind of a code: 4 and 6 fold, any other code means no fold.
constexpr north_fold north_fold_of(int code) {
    if (code == fold_code(north_fold::t_pivot)) return north_fold::t_pivot;
    if (code == fold_code(north_fold::f_pivot)) return north_fold::f_pivot;
    return north_fold::none;
}

/// Where a cell of the two northern rows of an extended array takes its value under the fold.
struct FoldSource {
    bool copies; // false: the fold leaves the cell alone (it keeps 0)
    int I;       // column of the cell copied, 1-based
    int J;       // row of the cell copied, 1-based
};

/// The north-fold index map of the band filling: for the cell (I, J) of an extended array of
/// nx columns and ny rows (I, J 1-based), the cell whose value the fold copies into it.
/// Only rows ny - 1 and ny fold. `t_pivot`: (I, ny - 1) <- (nx + 2 - I, ny - 5) and
/// (I, ny) <- (nx + 2 - I, ny - 6) for I = 2 ... nx. `f_pivot`: (I, ny - 1) <- (nx + 1 - I,
/// ny - 4) and (I, ny) <- (nx + 1 - I, ny - 5) for I = 2 ... nx - 1. Every other cell, and every
/// cell without a fold, gets `copies` false.
FoldSource band_fold_source(north_fold fold, int nx, int ny, int I, int J);

/// Values at the two abscissae beyond an edge.
struct ExtraPoints {
    double y4; // value at x4, the first abscissa beyond the edge
    double y5; // value at x5, the second
};

/// Two-point extrapolation of a curve beyond its edge, walking east (or north).
/// (x1, y1), (x2, y2), (x3, y3): three known points in the order of walking towards the edge,
/// (x3, y3) the edge point; x4, x5: the two abscissae beyond it. Each new interval's slope
/// grows by the step between the two known slopes, so a quadratic on even abscissae is
/// continued exactly. When x2 - x1, x3 - x2 or x4 - x3 is 0 both values are y3.
ExtraPoints extra_2_east(double x1, double x2, double x3, double x4, double x5, double y1, double y2, double y3);

/// The same computation as `extra_2_east`, for a caller walking west (or south): it passes the
/// points from the inside outwards, x3 the edge point and x4, x5 the two outer abscissae.
ExtraPoints extra_2_west(double x1, double x2, double x3, double x4, double x5, double y1, double y2, double y3);

/// Widens a grid and its field by two bands on every side.
/// ewper: east-west periodicity (negative: not periodic; n >= 0: periodic with n overlapping
/// columns). X, Y: longitudes and latitudes (degrees), DAT: the field, all (ni, nj).
/// [out] XP4, YP4, DATP4: (ni + 4, nj + 4), written whole. fold: `t_pivot` or `f_pivot` fold the
/// two northern rows; the overload without it folds nothing.
/// Periodic bands copy the columns across the seam (longitudes shifted by -+360); otherwise
/// coordinates continue linearly and the field by `extra_2_east` / `extra_2_west`.
/// Needs ni, nj >= 3 (nj >= 4 for the F-point fold, >= 5 for the T-point fold) and, when
/// periodic, ewper <= ni - 2. Mismatched shapes or smaller grids print a line and stop the run.
void fill_extra_bands(int ewper, View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                      View<double, 2> XP4, View<double, 2> YP4, View<double, 2> DATP4, north_fold fold);
void fill_extra_bands(int ewper, View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                      View<double, 2> XP4, View<double, 2> YP4, View<double, 2> DATP4);

/// Closes a regular grid at the North Pole: two rows are added above row nj, one at latitude
/// 90 and one at 90 plus the last row step, both on the longitudes of row nj; the pole row holds
/// the mean of the top row and the top row across the pole, the row beyond it row nj - 1 across
/// the pole. X, Y: longitudes and latitudes (degrees, row nj the northernmost), DAT: the field,
/// all (ni, nj). [out] XP2, YP2, DATP2: (ni, nj + 2), rows 1 ... nj copies of the inputs.
/// Needs ni, nj >= 2; mismatched shapes, a top row at 90 or not at one latitude stop the run.
void ext_north_to_90_regg(View<const double, 2> X, View<const double, 2> Y, View<const float, 2> DAT,
                          View<double, 2> XP2, View<double, 2> YP2, View<float, 2> DATP2);
/// The two halves of `ext_north_to_90_regg`, for a scheme that closes the same grid under every
/// record of a run: `pole_rows` checks the grid, writes XP2, YP2 whole and gives, for each column of
/// the top row, the column nearest to its opposite meridian (same stops as above); `pole_field`
/// writes DATP2 (ni, nj + 2) from DAT (ni, nj) with those columns.
std::vector<int> pole_rows(View<const double, 2> X, View<const double, 2> Y, View<double, 2> XP2, View<double, 2> YP2);
void pole_field(View<const float, 2> DAT, const std::vector<int>& across, View<float, 2> DATP2);

/// Widens a grid and its field by two rows beyond the first and two beyond the last row, with
/// no extra columns. X, Y, DAT: (ni, nj). [out] XP4, YP4, DATP4: (ni, nj + 4), written whole.
/// fold: `t_pivot` or `f_pivot` fold the two last rows; the overload without it folds nothing. Needs nj >= 3 (>= 4 for
/// the F-point fold, >= 5 for the T-point fold); mismatched shapes or fewer rows print a line and stop the run.
void fill_extra_north_south(View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                            View<double, 2> XP4, View<double, 2> YP4, View<double, 2> DATP4, north_fold fold);
void fill_extra_north_south(View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                            View<double, 2> XP4, View<double, 2> YP4, View<double, 2> DATP4);

/// Derivatives of a field with respect to the grid indices, by centred differences on the field
/// widened by `fill_extra_bands` (no fold): dzdi along i, dzdj along j and the cross derivative
/// d2zdidj. ewper: east-west periodicity as for `fill_extra_bands`; X, Y: coordinates (degrees),
/// used only to extend the field at the edges; DAT: the field, all (ni, nj).
/// [out] dzdi, dzdj, d2zdidj: (ni, nj). Results of another shape stop the run.
void partial_deriv(int ewper, View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                   View<double, 2> dzdi, View<double, 2> dzdj, View<double, 2> d2zdidj);

/// The answer of `locate_point` when no cell holds the point.
inline constexpr int no_cell = -1;

/// The first corner (ji_cell, jj_cell) of a located cell, 1-based; `no_cell` in both when none.
struct LocatedCell {
    int ji_cell;
    int jj_cell;
};

/// Finds the cell (i, j) .. (i + 1, j + 1) of a grid whose corner box (the bounding box of its four
/// corners) holds the point (plon, plat), degrees. Cells are scanned row by row, each row from
/// west to east, and the last one that passes is returned; a cell 30 degrees wide or wider in
/// longitude (the 0/360 seam among them) never passes. Xgrid, Ygrid: (ni, nj), the same shape.
LocatedCell locate_point(double plon, double plat, View<const double, 2> Xgrid, View<const double, 2> Ygrid);

} // namespace zirmo::mod_manip
