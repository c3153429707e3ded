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

// ---- Extension bands, pole rows, row-only extension, index derivatives, point location

// Extended grids. `fill_extra_bands` widens a grid of (ni, nj) points into arrays of
// (nx, ny) = (ni + 4, nj + 4) whose cell (i + 2, j + 2) is the grid point (i, j): columns 1, 2
// are the western band (1 outermost), nx - 1, nx the eastern band, rows 1, 2 the southern band
// (1 outermost), ny - 1, ny the northern band. `fill_extra_north_south` adds the rows only:
// arrays of (ni, nj + 4), point (i, j) at (i, j + 2). Cells no rule sets hold 0.

/// Fold kinds of an ORCA grid's north fold (the `i_orca` codes); any other value means no fold.
inline constexpr int fold_none = 0;    // no fold
inline constexpr int fold_t_pivot = 4; // fold about a T point
inline constexpr int fold_f_pivot = 6; // fold about an F point

/// Where a cell of the two northern rows of an extended array takes its value under the fold.
struct FoldSource {
    bool copies; // false: the fold leaves the cell alone (it keeps 0)
    int I;       // column of the cell copied, 1-based
    int J;       // row of the cell copied, 1-based
};

/// The north-fold index map of the band filling: for the cell (I, J) of an extended array of
/// nx columns and ny rows (I, J 1-based), the cell whose value the fold copies into it.
/// Only rows ny - 1 and ny fold. `fold_t_pivot`: (I, ny - 1) <- (nx + 2 - I, ny - 5) and
/// (I, ny) <- (nx + 2 - I, ny - 6) for I = 2 ... nx. `fold_f_pivot`: (I, ny - 1) <- (nx + 1 - I,
/// ny - 4) and (I, ny) <- (nx + 1 - I, ny - 5) for I = 2 ... nx - 1. Every other cell, and every
/// cell under another fold kind, gets `copies` false.
FoldSource band_fold_source(int fold_kind, int nx, int ny, int I, int J);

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
/// [out] XP4, YP4, DATP4: (ni + 4, nj + 4), written whole. fold_kind: `fold_t_pivot` or
/// `fold_f_pivot` fold the two northern rows; the overload without it folds nothing.
/// Periodic bands copy the columns across the seam (longitudes shifted by -+360); otherwise
/// coordinates continue linearly and the field by `extra_2_east` / `extra_2_west`.
/// Needs ni, nj >= 3 (nj >= 4 for the F-point fold, >= 5 for the T-point fold) and, when
/// periodic, ewper <= ni - 2. Mismatched shapes or smaller grids print a line and stop the run.
void fill_extra_bands(int ewper, View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                      View<double, 2> XP4, View<double, 2> YP4, View<double, 2> DATP4, int fold_kind);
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

/// Widens a grid and its field by two rows beyond the first and two beyond the last row, with
/// no extra columns. X, Y, DAT: (ni, nj). [out] XP4, YP4, DATP4: (ni, nj + 4), written whole.
/// fold_kind: `fold_t_pivot` or `fold_f_pivot` fold the two last rows; the overload without it
/// folds nothing. Needs nj >= 3 (>= 4 for the F-point fold, >= 5 for the T-point fold);
/// mismatched shapes or fewer rows print a line and stop the run.
void fill_extra_north_south(View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                            View<double, 2> XP4, View<double, 2> YP4, View<double, 2> DATP4, int fold_kind);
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
