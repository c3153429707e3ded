// mod_manip: array and grid operations of the grid set-up and the interpolation
// schemes: row flips and column rotation, longitude conversion, great-circle
// distance, nearest-point search, pole rows above a regular grid, extension bands.
//
// (ji, jj, jk) are 1-based; ji runs east-west and varies fastest. Array arguments
// are views: they may be sections of larger arrays with any spacing of elements,
// and an operation touches only the elements of the view it is given.
#pragma once

#include "support/array.hpp"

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
/// Reverses the rows of every level of a 2-byte integer 3-D array (land-sea mask) in place:
/// m(i, j, k) <- old m(i, nj + 1 - j, k); the levels keep their order.
void flip_ud_3d(View<std::int16_t, 3> m);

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
/// one point computes that point's sines and cosines once. Results never depend on it.
struct DistanceCache {
    bool filled = false; // false until the first call
    double prevlon = 0;  // first point of the cached vector, degrees
    double prevlat = 0;
    double zux = 0; // cos(lon) cos(lat)
    double zuy = 0; // sin(lon) cos(lat)
    double zuz = 0; // sin(lat)
};

/// The cache of the four-argument `distance`; it lives for the whole run.
extern DistanceCache distance_cache;

/// Distance in km from (lon1, lat1) to (lon2, lat2), in degrees; note the argument order.
/// The dot product of the two unit vectors is clamped to [-1, 1], so the result is 0 for one
/// point and never NaN for finite coordinates. Uses and updates `cache`.
double distance(DistanceCache& cache, double lon1, double lon2, double lat1, double lat2);
/// `distance` with the unit's cache `distance_cache`.
double distance(double lon1, double lon2, double lat1, double lat2);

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
/// spherical cap, which let a large window skip the tiles that cannot hold its nearest point.
/// A query returns exactly what `distance_2d` over the window followed by a first-minimum scan
/// gives. Built once per search by `prepare_source_points`.
struct SourcePoints {
    static constexpr int tile_ni = 16; // points of a tile along i
    static constexpr int tile_nj = 16; // and along j

    int ni = 0;
    int nj = 0;
    Array2d cos_lon, sin_lon, cos_lat, sin_lat; // (ni, nj): of each point's longitude and latitude in radians

    int nti = 0;                  // tiles along i: ceil(ni / tile_ni)
    int ntj = 0;                  // tiles along j
    Array2d cap_x, cap_y, cap_z;  // (nti, ntj): unit vector of the centre of each tile's cap
    Array2d cap_r;                // (nti, ntj): angular radius of the cap in radians, with a margin;
                                  // negative for a tile without a point of finite coordinates
    Array2d cap_cos_r, cap_sin_r; // (nti, ntj): its cosine and sine

    struct Candidate {
        int i, j;
        double dot;
    };
    std::vector<Candidate> candidates; // work list of one query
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

/// True when every row of `Xlon` repeats its first row and every column of `Xlat` its first
/// column, each sum of absolute differences within 1.0E-12 (single precision); a NaN difference
/// makes the grid irregular. `Xlon`, `Xlat` (ni, nj), degrees; a shape mismatch stops the run.
bool l_is_grid_regular(View<const double, 2> Xlon, View<const double, 2> Xlat);

/// Nearest source point of every target point. `Xtrg`, `Ytrg` (ni_trg, nj_trg): target longitudes
/// and latitudes; `Xsrc`, `Ysrc` (ni_src, nj_src): source ones, all degrees. `JIp`, `JJp` [out]
/// (ni_trg, nj_trg): the results. Prints the sizes and the regularity of both grids, limits the
/// search to the target rows inside the source's latitude range when the target rows are ordered by
/// latitude or the target grid is regular, and runs `find_nearest_easy` on a regular source,
/// `find_nearest_twisted` on a curvilinear one. Shape mismatches stop the run.
void find_nearest_point(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
                        View<const double, 2> Ysrc, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp);
/// As above, treating only the target points whose `mask_domain_trg` [in,out] (ni_trg, nj_trg) value
/// is 1. With a curvilinear source the mask comes back at `mask_no_nearest_point` wherever a point
/// got no result; with a regular source it comes back unchanged.
void find_nearest_point(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
                        View<const double, 2> Ysrc, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp,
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
/// follows the previous result; arguments as `find_nearest_easy`. A point given up keeps
/// `no_nearest_point`; on return `mask_domain_trg` [in,out] is `mask_no_nearest_point` at every
/// point without a result. Stops the run when the latitudes of the grids do not overlap or the
/// bins are inconsistent.
void find_nearest_twisted(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
                          View<const double, 2> Ysrc, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp,
                          View<std::int8_t, 2> mask_domain_trg, int j_start_trg, int j_stop_trg, int j_step_trg);

// ---- Extension bands, pole rows, row-only extension, index derivatives, point location

} // namespace zirmo::mod_manip
