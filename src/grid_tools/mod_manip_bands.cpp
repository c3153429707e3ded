// mod_manip: extension bands of a grid and its field, the row-only extension, the
// two-point extrapolation and the index derivatives.
#include "grid_tools/mod_manip.hpp"
#include "grid_tools/mod_manip_report.hpp"

#include "support/console.hpp"

namespace zirmo::mod_manip {

namespace {

// Longitude shift of the periodic band columns, degrees.
constexpr double full_turn = 360.0;

bool folds(north_fold fold) { return fold == north_fold::t_pivot || fold == north_fold::f_pivot; }

// The linear band rule at the low end of a line (a row or a column of an extended array):
// element 2 is the edge value 3 minus the increment from 4 to 5, element 1 the edge value minus
// the increment from 3 to 5. Written in this order, as the rounding of the result depends on it.
void continue_low(View<double, 1> a) {
    a(2) = a(3) + a(4) - a(5);
    a(1) = 2.0 * a(3) - a(5);
}

// The same rule mirrored at the high end of a line of n elements.
void continue_high(View<double, 1> a) {
    const int n = a.extent(0);
    a(n - 1) = a(n - 2) + a(n - 3) - a(n - 4);
    a(n) = 2.0 * a(n - 2) - a(n - 4);
}

// The field at the two low band points of a line, extrapolated along abscissae x.
void extrapolate_low(View<const double, 1> x, View<double, 1> d) {
    const ExtraPoints e = extra_2_west(x(5), x(4), x(3), x(2), x(1), d(5), d(4), d(3));
    d(2) = e.y4;
    d(1) = e.y5;
}

// The field at the two high band points of a line of n elements.
void extrapolate_high(View<const double, 1> x, View<double, 1> d) {
    const int n = d.extent(0);
    const ExtraPoints e = extra_2_east(x(n - 4), x(n - 3), x(n - 2), x(n - 1), x(n), d(n - 4), d(n - 3), d(n - 2));
    d(n - 1) = e.y4;
    d(n) = e.y5;
}

// Copies the cells of the two northern rows that the fold maps, values as they stand.
void fold_north(View<double, 2> p, north_fold fold) {
    const int nx = p.extent(0);
    const int ny = p.extent(1);
    for (int J = ny - 1; J <= ny; ++J) {
        for (int I = 1; I <= nx; ++I) {
            const FoldSource s = band_fold_source(fold, nx, ny, I, J);
            if (s.copies) p(I, J) = p(s.I, s.J);
        }
    }
}

// A coordinate's two southern rows, by the linear band rule down every column.
void coordinate_south(View<double, 2> p) {
    for (int I = 1; I <= p.extent(0); ++I) continue_low(p.column(I));
}

// A coordinate's two northern rows: the fold, or the linear band rule up every column.
void coordinate_north(View<double, 2> p, north_fold fold) {
    if (folds(fold)) {
        fold_north(p, fold);
    } else {
        for (int I = 1; I <= p.extent(0); ++I) continue_high(p.column(I));
    }
}

// The field's two northern rows: the fold, or the extrapolation up every column along the
// completed latitudes `lat`.
void field_north(View<const double, 2> lat, View<double, 2> d, north_fold fold) {
    if (folds(fold)) {
        fold_north(d, fold);
    } else {
        for (int I = 1; I <= d.extent(0); ++I) extrapolate_high(lat.column(I), d.column(I));
    }
}

// The field's two southern rows, extrapolated down every column; they never fold.
void field_south(View<const double, 2> lat, View<double, 2> d) {
    for (int I = 1; I <= d.extent(0); ++I) extrapolate_low(lat.column(I), d.column(I));
}

// The four band cells of one row `p` (nx) of a periodic grid: copies of the columns of the
// input row `in` (ni) across the seam, ewper of them overlapping.
void copy_across_seam(View<const double, 1> in, View<double, 1> p, int ewper) {
    const int ni = in.extent(0);
    const int nx = p.extent(0);
    p(1) = in(ni - 1 - ewper);
    p(2) = in(ni - ewper);
    p(nx - 1) = in(1 + ewper);
    p(nx) = in(2 + ewper);
}

enum class Coordinate { longitude, latitude };

// The western and eastern bands of every interior row of a coordinate: periodic copies (longitudes
// shifted by a full turn west and east) or the linear band rule along the row.
void coordinate_bands(View<const double, 2> in, View<double, 2> p, int ewper, Coordinate which) {
    const int nx = p.extent(0);
    for (int j = 1; j <= in.extent(1); ++j) {
        const View<double, 1> row = p.row(j + 2);
        if (ewper >= 0) {
            copy_across_seam(in.row(j), row, ewper);
            if (which == Coordinate::longitude) {
                row(1) -= full_turn;
                row(2) -= full_turn;
                row(nx - 1) += full_turn;
                row(nx) += full_turn;
            }
        } else {
            continue_low(row);
            continue_high(row);
        }
    }
}

using detail::refuse;

// Stops when the coordinates and the field of the grid, or those of the extended grid, differ in size.
void check_same_sizes(const char* label, View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                      View<double, 2> XP4, View<double, 2> YP4, View<double, 2> DATP4) {
    if (Y.extents() != X.extents() || DAT.extents() != X.extents())
        refuse(label, "size of input coor. and data do not match!!!");
    if (YP4.extents() != XP4.extents() || DATP4.extents() != XP4.extents())
        refuse(label, "size of output coor. and data do not match!!!");
}

// Stops when the rows that the north rules read would not all be rows of the grid.
void check_rows_for_fold(const char* label, int nj, north_fold fold) {
    if (fold == north_fold::f_pivot && nj < 4)
        refuse(label, "too few rows for the F-point fold, nj =", nj, " (needs nj >= 4)!!!");
    if (fold == north_fold::t_pivot && nj < 5)
        refuse(label, "too few rows for the T-point fold, nj =", nj, " (needs nj >= 5)!!!");
}

// The common computation of the two-point extrapolation.
ExtraPoints extra_2(double x1, double x2, double x3, double x4, double x5, double y1, double y2, double y3) {
    const double d1 = x2 - x1;
    const double d2 = x3 - x2;
    const double d3 = x4 - x3;
    // Coinciding abscissae: continue the edge value (a NaN gap is not 0 and goes on).
    if (d1 == 0.0 || d2 == 0.0 || d3 == 0.0) return {y3, y3};
    const double m1 = (y2 - y1) / d1;
    const double m2 = (y3 - y2) / d2;
    const double y4 = y3 + d3 * (2.0 * m2 - m1);
    // The slope actually reached over the first new interval, rounding included.
    const double m3 = (y4 - y3) / d3;
    const double y5 = y4 + (x5 - x4) * (m3 + m2 - m1);
    return {y4, y5};
}

constexpr const char* bands_label = "FILL_EXTRA_BANDS";
constexpr const char* rows_label = "FILL_EXTRA_NORTH_SOUTH";

} // namespace

FoldSource band_fold_source(north_fold fold, int nx, int ny, int I, int J) {
    if (J != ny - 1 && J != ny) return {false, 0, 0};
    if (fold == north_fold::t_pivot && I >= 2 && I <= nx) return {true, nx + 2 - I, J == ny - 1 ? ny - 5 : ny - 6};
    if (fold == north_fold::f_pivot && I >= 2 && I <= nx - 1) return {true, nx + 1 - I, J == ny - 1 ? ny - 4 : ny - 5};
    return {false, 0, 0};
}

ExtraPoints extra_2_east(double x1, double x2, double x3, double x4, double x5, double y1, double y2, double y3) {
    return extra_2(x1, x2, x3, x4, x5, y1, y2, y3);
}

ExtraPoints extra_2_west(double x1, double x2, double x3, double x4, double x5, double y1, double y2, double y3) {
    return extra_2(x1, x2, x3, x4, x5, y1, y2, y3);
}

void fill_extra_bands(int ewper, View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                      View<double, 2> XP4, View<double, 2> YP4, View<double, 2> DATP4, north_fold fold) {
    const int ni = X.extent(0);
    const int nj = X.extent(1);
    check_same_sizes(bands_label, X, Y, DAT, XP4, YP4, DATP4);
    if (XP4.extent(0) != ni + 4) refuse(bands_label, "target x dim is not ni+4!!!");
    if (XP4.extent(1) != nj + 4) refuse(bands_label, "target y dim is not nj+4!!!");
    // Below these sizes the band rules would read band cells or cells outside the arrays.
    if (ni < 3 || nj < 3)
        refuse(bands_label, "grid too small, ni =", ni, " and nj =", nj, " (needs ni >= 3 and nj >= 3)!!!");
    check_rows_for_fold(bands_label, nj, fold);
    if (ewper > ni - 2)
        refuse(bands_label, "too many overlapping columns, ewper =", ewper, " with ni =", ni,
               " (needs ewper <= ni-2)!!!");

    XP4.fill(0.0);
    YP4.fill(0.0);
    DATP4.fill(0.0);
    for (int j = 1; j <= nj; ++j) {
        for (int i = 1; i <= ni; ++i) {
            XP4(i + 2, j + 2) = X(i, j);
            YP4(i + 2, j + 2) = Y(i, j);
            DATP4(i + 2, j + 2) = DAT(i, j);
        }
    }

    // Each array is completed by the bands of its interior rows first, then by its southern and
    // northern rows over every column, so the corners come from the row rules on band columns.
    coordinate_bands(X, XP4, ewper, Coordinate::longitude);
    coordinate_south(XP4);
    coordinate_north(XP4, fold);

    coordinate_bands(Y, YP4, ewper, Coordinate::latitude);
    coordinate_south(YP4);
    coordinate_north(YP4, fold);

    // Field: periodic copies or the extrapolation along the rows on the completed longitudes,
    // then along the columns on the completed latitudes, northern rows before southern ones.
    for (int j = 1; j <= nj; ++j) {
        if (ewper >= 0) {
            copy_across_seam(DAT.row(j), DATP4.row(j + 2), ewper);
        } else {
            extrapolate_high(XP4.row(j + 2), DATP4.row(j + 2));
            extrapolate_low(XP4.row(j + 2), DATP4.row(j + 2));
        }
    }
    if (fold == north_fold::t_pivot)
        console::line("ORCA north pole T-point folding type of extrapolation at northern boundary!");
    if (fold == north_fold::f_pivot)
        console::line("ORCA north pole F-point folding type of extrapolation at northern boundary!");
    field_north(YP4, DATP4, fold);
    field_south(YP4, DATP4);
}

void fill_extra_bands(int ewper, View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                      View<double, 2> XP4, View<double, 2> YP4, View<double, 2> DATP4) {
    fill_extra_bands(ewper, X, Y, DAT, XP4, YP4, DATP4, north_fold::none);
}

void fill_extra_north_south(View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                            View<double, 2> XP4, View<double, 2> YP4, View<double, 2> DATP4, north_fold fold) {
    const int ni = X.extent(0);
    const int nj = X.extent(1);
    check_same_sizes(rows_label, X, Y, DAT, XP4, YP4, DATP4);
    if (XP4.extent(0) != ni) refuse(rows_label, "target x dim is not ni!!!");
    if (XP4.extent(1) != nj + 4) refuse(rows_label, "target y dim is not nj+4!!!");
    // Below these sizes the row rules would read extension rows or rows outside the arrays.
    if (nj < 3) refuse(rows_label, "too few rows, nj =", nj, " (needs nj >= 3)!!!");
    check_rows_for_fold(rows_label, nj, fold);

    XP4.fill(0.0);
    YP4.fill(0.0);
    DATP4.fill(0.0);
    for (int J = 3; J <= nj + 2; ++J) {
        for (int I = 1; I <= ni; ++I) {
            XP4(I, J) = X(I, J - 2);
            YP4(I, J) = Y(I, J - 2);
            DATP4(I, J) = DAT(I, J - 2);
        }
    }

    // Longitudes south then north, latitudes north then south, the field north then south.
    coordinate_south(XP4);
    coordinate_north(XP4, fold);
    coordinate_north(YP4, fold);
    coordinate_south(YP4);
    if (fold == north_fold::t_pivot) console::line("ORCA2 type of extrapolation at northern boundary!");
    if (fold == north_fold::f_pivot) console::line("ORCA1 type of extrapolation at northern boundary!");
    field_north(YP4, DATP4, fold);
    field_south(YP4, DATP4);
}

void fill_extra_north_south(View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                            View<double, 2> XP4, View<double, 2> YP4, View<double, 2> DATP4) {
    fill_extra_north_south(X, Y, DAT, XP4, YP4, DATP4, north_fold::none);
}

void partial_deriv(int ewper, View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                   View<double, 2> dzdi, View<double, 2> dzdj, View<double, 2> d2zdidj) {
    const int ni = X.extent(0);
    const int nj = X.extent(1);
    Array2d XP4(ni + 4, nj + 4);
    Array2d YP4(ni + 4, nj + 4);
    Array2d DATP4(ni + 4, nj + 4);
    fill_extra_bands(ewper, X, Y, DAT, XP4, YP4, DATP4);
    // The input shapes now agree; results of another shape would leave points uncomputed.
    if (dzdi.extents() != DAT.extents() || dzdj.extents() != DAT.extents() || d2zdidj.extents() != DAT.extents())
        refuse("PARTIAL_DERIV", "size of results and data do not match!!!");

    const Array2d& D = DATP4;
    for (int j = 1; j <= nj; ++j) {
        for (int i = 1; i <= ni; ++i) {
            const int I = i + 2;
            const int J = j + 2;
            dzdi(i, j) = (D(I + 1, J) - D(I - 1, J)) * 0.5;
            dzdj(i, j) = (D(I, J + 1) - D(I, J - 1)) * 0.5;
            d2zdidj(i, j) = (((D(I + 1, J + 1) - D(I + 1, J - 1)) - D(I - 1, J + 1)) + D(I - 1, J - 1)) * 0.25;
        }
    }
}

} // namespace zirmo::mod_manip
