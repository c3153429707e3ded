// mod_nemotools: the lateral boundaries of fields on ORCA-type grids: the east-west periodicity and
// the north fold as index maps, the north-fold exchange and the lateral boundary exchange.
//
// (ji, jj) are 1-based; ji runs east-west and varies fastest, jj runs along the rows, the last row
// being the northernmost. Array arguments are views and may be sections of larger arrays.
//
// The lateral-boundary code `lbc_code` sets the edge columns and the edge rows independently:
//   1, 4, 6  east-west periodic: column 1 repeats column ni - 1, column ni repeats column 2;
//   2        symmetric south row (row 3, or s times row 2 for V and F points), closed north row;
//   3, 4     north rows folded about a T-point pivot, closed south row;
//   5, 6     north rows folded about an F-point pivot, closed south row;
//   others   every edge closed.
// A closed edge receives a fill value (0 unless the caller gives one). The grid-point letter is one of
// "T", "U", "V", "W", "F", "I", "J", "K", compared exactly (a lower-case letter is none of them);
// "T" and "W" behave alike. The sign s multiplies the values carried across the fold and into a
// symmetric south row: +1 for a scalar field, -1 for a vector component or a direction cosine or sine.
#pragma once

#include "support/array.hpp"

#include <optional>
#include <span>

namespace zirmo::mod_nemotools {

// ---- East-west periodicity as an index map

/// The column that column `i` stands for on a grid of `ni` columns that is east-west periodic with
/// `ewper` overlapping columns (ewper >= 0, ewper <= ni - 1), so that its period is ni - ewper
/// columns. Columns 1 ... ni stand for themselves; a column beyond the west edge (i < 1) stands for
/// i + (ni - ewper), one beyond the east edge (i > ni) for i - (ni - ewper). So column 0, the west
/// neighbour of column 1, is column ni - ewper and column ni + 1, the east neighbour of column ni, is
/// column ewper + 1; the columns -1, 0, ni + 1 and ni + 2 are those the periodic extension bands copy.
/// `i` must lie within one period of the edges.
int periodic_column(int ni, int ewper, int i);

/// West and east neighbour columns of a column of a field; 0 where the column has none.
struct EwNeighbours {
    int west;
    int east;
};

/// The neighbours of column `i` (1 ... ni) of a field of `ni` columns: i - 1 and i + 1 inside the
/// field; beyond an edge the `periodic_column` when `ewper` >= 0, none (0) when `ewper` < 0.
EwNeighbours ew_neighbours(int ni, int ewper, int i);

// ---- The north fold as an index map

/// Where the fold's mirror lies.
enum class Pivot { t_point, f_point };

/// The grid-point letter of a field; `other` for any character that is none of the eight.
enum class PointType { T, U, V, W, F, I, J, K, other };

/// The letter `c` as a point type, compared exactly: 'T' is T, 't' is `other`.
PointType point_type_of(char c);

/// How a fold step forms the value it writes.
enum class FoldValue {
    signed_copy, // s * f(source)
    plain_copy,  // f(source), whatever the sign
    half_sum,    // (s * f(source) + f(i, source row)) * 0.5, in this order
};

/// A column of a fold rule, given by the field's width: per_ni * ni + per_h * h + plus, h = ni / 2
/// rounded down.
struct ColumnRule {
    int per_ni;
    int per_h;
    int plus;
    [[nodiscard]] int at(int ni) const { return per_ni * ni + per_h * (ni / 2) + plus; }
};

/// One step of a fold: a loop over the columns `first` ... `last` of one of the two top rows, in
/// ascending order, each point taking the value formed from the point the map gives it. Every
/// assignment reads the field as it stands, so a later pass of the loop may read what an earlier
/// pass has just written; that order is part of the result.
struct FoldStep {
    int row;           // the row written, counted down from the top: 0 is row nj, 1 is row nj - 1
    ColumnRule first;  // first column written
    ColumnRule last;   // last column written; the loop is empty when last < first
    int direction;     // the column read is source.at(ni) + direction * i: -1 mirrors, 0 one column,
    ColumnRule source; // +1 the same column
    int source_row;    // the row read, counted down from the top
    FoldValue value;
};

/// The steps of the fold about `pivot` of a field of points `type`, in the order they run; none for
/// `PointType::other`.
std::span<const FoldStep> fold_steps(Pivot pivot, PointType type);

/// A point of a field (i, j), 1-based.
struct GridPoint {
    int i;
    int j;
};

/// The point that the step reads when it writes column `i` of a field of (ni, nj) points.
GridPoint fold_source(const FoldStep& step, int ni, int nj, int i);

// ---- The exchanges

/// North-fold exchange: rewrites the top rows of `field2d` [in,out] (ni, nj) in place so that the
/// field agrees with itself across the fold. `lbc_code` 3 or 4 folds about a T-point pivot, 5 or 6
/// about an F-point pivot, with the steps of `fold_steps` for the letter `point_type`; values carried
/// across are multiplied by `vector_sign` (except for the plain copies). Any other code closes the
/// north and south rows with 0 (letters T, U, V, W, I, J, K: rows 1 and nj; F: row nj). A letter
/// outside the eight changes nothing. A fold needs ni >= 3 and nj >= 4: on a smaller field the call
/// prints an error naming the sizes and stops the run, the field untouched. Prints nothing otherwise.
void lbc_nfd_2d(int lbc_code, View<double, 2> field2d, char point_type, double vector_sign);

/// Lateral boundary exchange of a double-precision field `field2d` [in,out] (ni, nj): first the edge
/// columns (periodic copies, or `fill_value` on closed columns: T, U, V, W both, F the east one),
/// then the edge rows (symmetric south row for code 2, `fill_value` on closed rows, the north fold of
/// `lbc_nfd_2d` for codes 3 to 6), each on the field as the previous step left it. `fill_value`
/// absent means 0. Sizes the rules need (ni >= 2 for periodic columns, nj >= 3 for a symmetric T, U
/// or W south row and nj >= 2 for V or F, ni >= 3 and nj >= 4 for a fold) are checked first: a
/// smaller field prints an error naming the sizes and stops the run, the field untouched.
void lbc_lnk_2d_r8(int lbc_code, View<double, 2> field2d, char point_type, double vector_sign,
                   std::optional<double> fill_value = std::nullopt);

/// `lbc_lnk_2d_r8` on a single-precision field through one double-precision copy of it: the field
/// is widened, exchanged and rounded back once, so points the exchange leaves alone come back bit
/// for bit and computed values (sign products, half-sums) are rounded once.
void lbc_lnk_2d_r4(int lbc_code, View<float, 2> field2d, char point_type, double vector_sign,
                   std::optional<double> fill_value = std::nullopt);

// ---- Grid angles

/// Cosines and sines of the angle between the local grid direction and geographic north at the four
/// kinds of points of a curvilinear grid, measured in the north polar stereographic plane (a conformal
/// map, so plane angles are the angles on the sphere). The angle runs counter-clockwise (seen from
/// above the North Pole, towards the west) from the direction to the pole to the grid's j direction:
/// a grid whose j lines point north gets cosine 1 and sine 0, one whose j lines point east sine -1.
/// T, U and F take the j direction from the segment between their j neighbours (V, F and U points),
/// V takes the i direction between its F neighbours turned by 90 degrees.
///
/// Inputs: longitudes and latitudes in degrees of the T, U, V and F points, all of one shape (ni, nj),
/// taken from `lon_t`. Outputs [in,out], of the same shape: only the points j = 2 ... nj - 1,
/// i = 2 ... ni are written; a point whose segment lies on one meridian (longitudes equal up to a
/// multiple of 360) or, for V, on one parallel gets cosine 1 and sine 0 exactly. When `lbc_code` > 0
/// the line "  *** ANGLE (mod_nemotools) => using LBC_LNK!" is printed and the eight outputs go
/// through `lbc_lnk_2d_r8` with that code, their letter and the sign -1 (direction cosines and sines
/// reverse across the fold); the edge rows and column 1 are then those of the exchange. When
/// `lbc_code` <= 0 nothing is printed and rows 1 and nj and column 1 keep the caller's values.
void angle(int lbc_code, View<const double, 2> lon_t, View<const double, 2> lat_t, View<const double, 2> lon_u,
           View<const double, 2> lat_u, View<const double, 2> lon_v, View<const double, 2> lat_v,
           View<const double, 2> lon_f, View<const double, 2> lat_f, View<double, 2> cos_t, View<double, 2> sin_t,
           View<double, 2> cos_u, View<double, 2> sin_u, View<double, 2> cos_v, View<double, 2> sin_v,
           View<double, 2> cos_f, View<double, 2> sin_f);

} // namespace zirmo::mod_nemotools
