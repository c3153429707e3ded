// mod_manip: row flips and the row order of a source, column rotation, longitude conversion and
// vector compression.
#include "grid_tools/mod_manip.hpp"

#include "support/console.hpp"
#include "support/create.hpp"
#include "support/fatal.hpp"

#include <cmath>
#include <utility>
#include <vector>

namespace zirmo::mod_manip {

namespace {

// Exchanges the mirrored pairs of a vector: the same as writing element k from old element n + 1 - k.
template <class T> void reverse_vector(View<T, 1> v) {
    const int n = v.extent(0);
    for (int k = 1; k <= n / 2; ++k) std::swap(v(k), v(n + 1 - k));
}

// Exchanges the mirrored rows of one level.
template <class T> void reverse_rows(View<T, 2> x) {
    const int ni = x.extent(0);
    const int nj = x.extent(1);
    for (int j = 1; j <= nj / 2; ++j)
        for (int i = 1; i <= ni; ++i) std::swap(x(i, j), x(i, nj + 1 - j));
}

// Rotates every row of one level so that old column c becomes column 1; `row` is the work copy of one row.
template <class T> void rotate_rows(int c, View<T, 2> x, std::vector<T>& row) {
    const int ni = x.extent(0);
    row.resize(static_cast<std::size_t>(ni));
    for (int j = 1; j <= x.extent(1); ++j) {
        for (int i = 1; i <= ni; ++i) row[static_cast<std::size_t>(i - 1)] = x(i, j);
        for (int i = 1; i <= ni; ++i) x(i, j) = row[static_cast<std::size_t>((i - 1 + c - 1) % ni)];
    }
}

// Mean of the values of row j that are numbers; NaN when the row has none.
double row_mean(View<const double, 2> y, int j) {
    double sum = 0;
    int n = 0;
    for (int i = 1; i <= y.extent(0); ++i) {
        const double v = y(i, j);
        if (std::isnan(v)) continue;
        sum += v;
        ++n;
    }
    return n == 0 ? std::nan("") : sum / n;
}

// The rotation column must name a column of the array: anything else would read outside it.
void check_rotation(const char* routine, int i_chg_lon, int ni) {
    if (i_chg_lon >= 1 && i_chg_lon <= ni) return;
    fail({console::list_text(" ERROR (", routine, " of mod_manip): i_chg_lon =", i_chg_lon,
                             " is not a column of the array, 1 to", ni)});
}

} // namespace

void flip_ud_1d_r4(View<float, 1> v) { reverse_vector(v); }

void flip_ud_1d_r8(View<double, 1> v) { reverse_vector(v); }

void flip_ud_2d(View<float, 2> x) { reverse_rows(x); }

void flip_ud_2d(View<double, 2> x) { reverse_rows(x); }

void flip_ud_3d(View<std::int16_t, 3> m) {
    if (m.empty()) return; // a level of an empty array has no first element to start from
    for (int k = 1; k <= m.extent(2); ++k) reverse_rows(m.level(k));
}

void flip_ud_3d(View<float, 3> x) {
    if (x.empty()) return;
    for (int k = 1; k <= x.extent(2); ++k) reverse_rows(x.level(k));
}

bool l_is_source_north_to_south(View<const double, 2> Ysrc) {
    const int nj = Ysrc.extent(1);
    if (nj <= 1) return false;
    // A NaN mean makes the comparison false: the grid keeps its order.
    return row_mean(Ysrc, 1) > row_mean(Ysrc, nj);
}

void long_reorg_2d(int i_chg_lon, View<float, 2> x) {
    if (x.empty()) return;
    check_rotation("LONG_REORG_2D", i_chg_lon, x.extent(0));
    std::vector<float> row;
    rotate_rows(i_chg_lon, x, row);
}

void long_reorg_3d(int i_chg_lon, View<std::int16_t, 3> m) {
    if (m.empty()) return;
    check_rotation("LONG_REORG_3D", i_chg_lon, m.extent(0));
    std::vector<std::int16_t> row;
    for (int k = 1; k <= m.extent(2); ++k) rotate_rows(i_chg_lon, m.level(k), row);
}

double dege_to_degwe_scal(double lon) {
    // Written as comparisons rather than std::min / copysign so that a NaN argument gives NaN and
    // 360 gives -0, a zero with the sign bit set.
    const double away = std::abs(lon - 360.0);
    const double m = lon < away ? lon : away;
    const double s = 180.0 - lon < 0.0 ? -1.0 : 1.0;
    return s * m;
}

Array1d dege_to_degwe_1d(View<const double, 1> v) {
    Array1d r(v.extent(0));
    for (int k = 1; k <= v.extent(0); ++k) r(k) = dege_to_degwe_scal(v(k));
    return r;
}

Array2d dege_to_degwe_2d(View<const double, 2> x) {
    Array2d r = make_checked<Array2d>("lon_degwe", x.extent(0), x.extent(1));
    for (int j = 1; j <= x.extent(1); ++j)
        for (int i = 1; i <= x.extent(0); ++i) r(i, j) = dege_to_degwe_scal(x(i, j));
    return r;
}

Array1d shrink_vector(View<const double, 1> data, View<const std::int8_t, 1> mask, int new_size) {
    const int n = data.extent(0);
    if (mask.extent(0) != n) {
        fail({console::list_text(
            " ERROR (SHRINK_VECTOR of mod_manip): data vector and mask vector do not agree in length!")});
    }
    if (new_size > n || new_size < 1)
        fail({console::list_text(" ERROR (SHRINK_VECTOR of mod_manip): your new_size does not make sense!")});
    Array1d r(new_size);
    int kept = 0;
    for (int k = 1; k <= n && kept < new_size; ++k) {
        if (mask(k) == 1) r(++kept) = data(k);
    }
    return r;
}

} // namespace zirmo::mod_manip
