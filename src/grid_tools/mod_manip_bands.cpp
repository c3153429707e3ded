// mod_manip: extension bands of a grid and its field, the row-only extension, the
// two-point extrapolation and the index derivatives.
#include "grid_tools/mod_manip.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

namespace zirmo::mod_manip {

namespace {

// Longitude shift of the periodic band columns, degrees.
constexpr double full_turn = 360.0;

bool folds(int fold_kind) { return fold_kind == fold_t_pivot || fold_kind == fold_f_pivot; }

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
void fold_north(View<double, 2> p, int fold_kind) {
    const int nx = p.extent(0);
    const int ny = p.extent(1);
    for (int J = ny - 1; J <= ny; ++J) {
        for (int I = 1; I <= nx; ++I) {
            const FoldSource s = band_fold_source(fold_kind, nx, ny, I, J);
            if (s.copies) p(I, J) = p(s.I, s.J);
        }
    }
}

// Stops when the rows that the north rules read would not all be rows of the grid.
void check_rows_for_fold(const char *label, int nj, int fold_kind) {
    if (fold_kind == fold_f_pivot && nj < 4) {
        console::line("ERROR, mod_manip => ", label, " : too few rows for the F-point fold, nj =", nj,
                      " (needs nj >= 4)!!!");
        stop();
    }
    if (fold_kind == fold_t_pivot && nj < 5) {
        console::line("ERROR, mod_manip => ", label, " : too few rows for the T-point fold, nj =", nj,
                      " (needs nj >= 5)!!!");
        stop();
    }
}

// A one-line message of the routine `label`, then the stop.
[[noreturn]] void fail(const char *label, const char *what) {
    console::line("ERROR, mod_manip => ", label, " : ", what);
    stop();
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

constexpr const char *bands_label = "FILL_EXTRA_BANDS";
constexpr const char *rows_label = "FILL_EXTRA_NORTH_SOUTH";

} // namespace

FoldSource band_fold_source(int fold_kind, int nx, int ny, int I, int J) {
    if (J != ny - 1 && J != ny) return {false, 0, 0};
    if (fold_kind == fold_t_pivot && I >= 2 && I <= nx) return {true, nx + 2 - I, J == ny - 1 ? ny - 5 : ny - 6};
    if (fold_kind == fold_f_pivot && I >= 2 && I <= nx - 1) return {true, nx + 1 - I, J == ny - 1 ? ny - 4 : ny - 5};
    return {false, 0, 0};
}

ExtraPoints extra_2_east(double x1, double x2, double x3, double x4, double x5, double y1, double y2, double y3) {
    return extra_2(x1, x2, x3, x4, x5, y1, y2, y3);
}

ExtraPoints extra_2_west(double x1, double x2, double x3, double x4, double x5, double y1, double y2, double y3) {
    return extra_2(x1, x2, x3, x4, x5, y1, y2, y3);
}

void fill_extra_bands(int ewper, View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                      View<double, 2> XP4, View<double, 2> YP4, View<double, 2> DATP4, int fold_kind) {
    const int ni = X.extent(0);
    const int nj = X.extent(1);
    if (Y.extents() != X.extents() || DAT.extents() != X.extents())
        fail(bands_label, "size of input coor. and data do not match!!!");
    if (YP4.extents() != XP4.extents() || DATP4.extents() != XP4.extents())
        fail(bands_label, "size of output coor. and data do not match!!!");
    if (XP4.extent(0) != ni + 4) fail(bands_label, "target x dim is not ni+4!!!");
    if (XP4.extent(1) != nj + 4) fail(bands_label, "target y dim is not nj+4!!!");
    // Below these sizes the band rules would read band cells or cells outside the arrays.
    if (ni < 3 || nj < 3) {
        console::line("ERROR, mod_manip => ", bands_label, " : grid too small, ni =", ni, " and nj =", nj,
                      " (needs ni >= 3 and nj >= 3)!!!");
        stop();
    }
    check_rows_for_fold(bands_label, nj, fold_kind);
    if (ewper > ni - 2) {
        console::line("ERROR, mod_manip => ", bands_label, " : too many overlapping columns, ewper =", ewper,
                      " with ni =", ni, " (needs ewper <= ni-2)!!!");
        stop();
    }

    const int nx = ni + 4;
    const int ny = nj + 4;
    const bool periodic = ewper >= 0;
    const bool fold = folds(fold_kind);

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
    // Longitudes: the periodic columns across the seam are shifted by a full turn.
    for (int J = 3; J <= ny - 2; ++J) {
        const int j = J - 2;
        if (periodic) {
            XP4(1, J) = X(ni - 1 - ewper, j) - full_turn;
            XP4(2, J) = X(ni - ewper, j) - full_turn;
            XP4(nx - 1, J) = X(1 + ewper, j) + full_turn;
            XP4(nx, J) = X(2 + ewper, j) + full_turn;
        } else {
            continue_low(XP4.row(J));
            continue_high(XP4.row(J));
        }
    }
    for (int I = 1; I <= nx; ++I) continue_low(XP4.column(I));
    if (fold) {
        fold_north(XP4, fold_kind);
    } else {
        for (int I = 1; I <= nx; ++I) continue_high(XP4.column(I));
    }

    // Latitudes: the same, the periodic columns copied without a shift.
    for (int J = 3; J <= ny - 2; ++J) {
        const int j = J - 2;
        if (periodic) {
            YP4(1, J) = Y(ni - 1 - ewper, j);
            YP4(2, J) = Y(ni - ewper, j);
            YP4(nx - 1, J) = Y(1 + ewper, j);
            YP4(nx, J) = Y(2 + ewper, j);
        } else {
            continue_low(YP4.row(J));
            continue_high(YP4.row(J));
        }
    }
    for (int I = 1; I <= nx; ++I) continue_low(YP4.column(I));
    if (fold) {
        fold_north(YP4, fold_kind);
    } else {
        for (int I = 1; I <= nx; ++I) continue_high(YP4.column(I));
    }

    // Field: periodic copies or the extrapolation along the rows on the completed longitudes,
    // then along the columns on the completed latitudes, northern rows before southern ones.
    for (int J = 3; J <= ny - 2; ++J) {
        const int j = J - 2;
        if (periodic) {
            DATP4(1, J) = DAT(ni - 1 - ewper, j);
            DATP4(2, J) = DAT(ni - ewper, j);
            DATP4(nx - 1, J) = DAT(1 + ewper, j);
            DATP4(nx, J) = DAT(2 + ewper, j);
        } else {
            extrapolate_high(XP4.row(J), DATP4.row(J));
            extrapolate_low(XP4.row(J), DATP4.row(J));
        }
    }
    if (fold) {
        if (fold_kind == fold_t_pivot) {
            console::line("ORCA north pole T-point folding type of extrapolation at northern boundary!");
        } else {
            console::line("ORCA north pole F-point folding type of extrapolation at northern boundary!");
        }
        fold_north(DATP4, fold_kind);
    } else {
        for (int I = 1; I <= nx; ++I) extrapolate_high(YP4.column(I), DATP4.column(I));
    }
    for (int I = 1; I <= nx; ++I) extrapolate_low(YP4.column(I), DATP4.column(I));
}

void fill_extra_bands(int ewper, View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                      View<double, 2> XP4, View<double, 2> YP4, View<double, 2> DATP4) {
    fill_extra_bands(ewper, X, Y, DAT, XP4, YP4, DATP4, fold_none);
}

void fill_extra_north_south(View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                            View<double, 2> XP4, View<double, 2> YP4, View<double, 2> DATP4, int fold_kind) {
    const int ni = X.extent(0);
    const int nj = X.extent(1);
    if (Y.extents() != X.extents() || DAT.extents() != X.extents())
        fail(rows_label, "size of input coor. and data do not match!!!");
    if (YP4.extents() != XP4.extents() || DATP4.extents() != XP4.extents())
        fail(rows_label, "size of output coor. and data do not match!!!");
    if (XP4.extent(0) != ni) fail(rows_label, "target x dim is not ni!!!");
    if (XP4.extent(1) != nj + 4) fail(rows_label, "target y dim is not nj+4!!!");
    // Below these sizes the row rules would read extension rows or rows outside the arrays.
    if (nj < 3) {
        console::line("ERROR, mod_manip => ", rows_label, " : too few rows, nj =", nj, " (needs nj >= 3)!!!");
        stop();
    }
    check_rows_for_fold(rows_label, nj, fold_kind);

    const bool fold = folds(fold_kind);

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

    // Longitudes: southern rows, then northern rows.
    for (int I = 1; I <= ni; ++I) continue_low(XP4.column(I));
    if (fold) {
        fold_north(XP4, fold_kind);
    } else {
        for (int I = 1; I <= ni; ++I) continue_high(XP4.column(I));
    }

    // Latitudes: northern rows first, then southern rows.
    if (fold) {
        fold_north(YP4, fold_kind);
    } else {
        for (int I = 1; I <= ni; ++I) continue_high(YP4.column(I));
    }
    for (int I = 1; I <= ni; ++I) continue_low(YP4.column(I));

    // Field: northern rows first (folded or extrapolated along the latitudes), then the southern
    // rows, which never fold.
    if (fold) {
        if (fold_kind == fold_t_pivot) {
            console::line("ORCA2 type of extrapolation at northern boundary!");
        } else {
            console::line("ORCA1 type of extrapolation at northern boundary!");
        }
        fold_north(DATP4, fold_kind);
    } else {
        for (int I = 1; I <= ni; ++I) extrapolate_high(YP4.column(I), DATP4.column(I));
    }
    for (int I = 1; I <= ni; ++I) extrapolate_low(YP4.column(I), DATP4.column(I));
}

void fill_extra_north_south(View<const double, 2> X, View<const double, 2> Y, View<const double, 2> DAT,
                            View<double, 2> XP4, View<double, 2> YP4, View<double, 2> DATP4) {
    fill_extra_north_south(X, Y, DAT, XP4, YP4, DATP4, fold_none);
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
        fail("PARTIAL_DERIV", "size of results and data do not match!!!");

    const Array2d &D = DATP4;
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
