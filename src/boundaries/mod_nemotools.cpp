// mod_nemotools: the periodicity and fold maps, the north-fold exchange and the lateral boundary
// exchange.
#include "boundaries/mod_nemotools.hpp"

#include "support/console.hpp"
#include "support/create.hpp"
#include "support/fatal.hpp"

#include <array>

namespace zirmo::mod_nemotools {

namespace {

// ---- Fold tables. Each row of a table is one step: the row written (0 = nj, 1 = nj - 1), the first
// and last column written, the direction and base of the column read, the row read, the value formed.

constexpr ColumnRule col(int c) { return {0, 0, c}; }     // a fixed column
constexpr ColumnRule ni_plus(int c) { return {1, 0, c}; } // ni + c
// With ni = 10, col(2) stays 2, ni_plus(-1) gives 9 and h_plus(1) gives 6, so one table serves
// every field width.
constexpr ColumnRule h_plus(int c) { return {0, 1, c}; }  // ni / 2 + c

constexpr FoldValue sc = FoldValue::signed_copy;
constexpr int mirror = -1; // the column read is base - i
constexpr int fixed = 0;   // the column read is the base itself
constexpr int same = +1;   // the column read is i

// T-point pivot.
constexpr std::array<FoldStep, 3> t_pivot_t{{
    {0, col(2), ni_plus(0), mirror, ni_plus(2), 2, sc},
    {0, col(1), col(1), fixed, col(3), 2, sc},
    {1, h_plus(1), ni_plus(0), mirror, ni_plus(2), 1, sc},
}};
// The steps run in the order listed and later ones win. The first sweep writes column 1 of row nj
// from column ni, and the second replaces it with column 2. In the last sweep with ni = 10, column
// 5 takes s times column 6, then column 6 reads the column 5 just written, so for s = 1 or -1 it
// ends with the value it had.
constexpr std::array<FoldStep, 5> t_pivot_u{{
    {0, col(1), ni_plus(-1), mirror, ni_plus(1), 2, sc},
    {0, col(1), col(1), fixed, col(2), 2, sc},
    {0, ni_plus(0), ni_plus(0), fixed, ni_plus(-1), 2, sc},
    {1, col(1), col(1), fixed, ni_plus(0), 1, sc},
    {1, h_plus(0), ni_plus(-1), mirror, ni_plus(1), 1, sc},
}};
// Both sweeps read rows nj - 2 and nj - 3, which no step of this table writes, so no value is
// folded twice.
constexpr std::array<FoldStep, 3> t_pivot_v{{
    {1, col(2), ni_plus(0), mirror, ni_plus(2), 2, sc},
    {0, col(2), ni_plus(0), mirror, ni_plus(2), 3, sc},
    {0, col(1), col(1), fixed, col(3), 3, sc},
}};
// The single-column steps must follow the sweeps: each sweep writes column 1 from column ni, and
// the later step replaces that with column 2. Column ni lies outside the sweeps and is set only by
// its own steps.
constexpr std::array<FoldStep, 6> t_pivot_f{{
    {1, col(1), ni_plus(-1), mirror, ni_plus(1), 2, sc},
    {0, col(1), ni_plus(-1), mirror, ni_plus(1), 3, sc},
    {0, col(1), col(1), fixed, col(2), 3, sc},
    {0, ni_plus(0), ni_plus(0), fixed, ni_plus(-1), 3, sc},
    {1, ni_plus(0), ni_plus(0), fixed, ni_plus(-1), 2, sc},
    {1, col(1), col(1), fixed, col(2), 2, sc},
}};
// Column 1 of row nj is not written here. The mirror starts at column 3, which reads column ni,
// and ends at column ni, which reads column 3; column 2 would read ni + 1, outside the field, so
// it has a step of its own.
constexpr std::array<FoldStep, 2> t_pivot_ijk{{
    {0, col(2), col(2), fixed, col(3), 1, sc},
    {0, col(3), ni_plus(0), mirror, ni_plus(3), 1, sc},
}};

// F-point pivot.
constexpr std::array<FoldStep, 1> f_pivot_t{{
    {0, col(1), ni_plus(0), mirror, ni_plus(1), 1, sc},
}};
// The mirrored column is ni - i, which would be 0 for i = ni; the second step therefore gives
// column ni the value of column 1.
constexpr std::array<FoldStep, 2> f_pivot_u{{
    {0, col(1), ni_plus(-1), mirror, ni_plus(0), 1, sc},
    {0, ni_plus(0), ni_plus(0), fixed, col(1), 1, sc},
}};
// The second step writes only the right half of row nj - 1 from its left half. With ni = 10,
// columns 6 to 10 read columns 5 to 1, so the sweep reads nothing it has already written.
constexpr std::array<FoldStep, 2> f_pivot_v{{
    {0, col(1), ni_plus(0), mirror, ni_plus(1), 2, sc},
    {1, h_plus(1), ni_plus(0), mirror, ni_plus(1), 1, sc},
}};
// In row nj - 1 the mirror is ni - i: with ni = 10, columns 6 to 9 read 4 to 1, while columns 5
// and 10 keep their values.
constexpr std::array<FoldStep, 3> f_pivot_f{{
    {0, col(1), ni_plus(-1), mirror, ni_plus(0), 2, sc},
    {0, ni_plus(0), ni_plus(0), fixed, col(1), 2, sc},
    {1, h_plus(1), ni_plus(-1), mirror, ni_plus(0), 1, sc},
}};
// Columns 1 and ni of row nj are left as they stand, as in the two tables below.
constexpr std::array<FoldStep, 1> f_pivot_i{{
    {0, col(2), ni_plus(-1), mirror, ni_plus(2), 1, FoldValue::half_sum},
}};
// Row nj - 1 is copied straight up, column for column, and the vector sign is not applied.
constexpr std::array<FoldStep, 1> f_pivot_j{{
    {0, col(2), ni_plus(-1), same, col(0), 1, FoldValue::plain_copy},
}};
constexpr std::array<FoldStep, 1> f_pivot_k{{
    {0, col(2), ni_plus(-1), mirror, ni_plus(2), 1, FoldValue::plain_copy},
}};

// The smallest field every fold step reads and writes inside: rows down to nj - 3, columns up to 3.
constexpr int fold_min_ni = 3;
// At nj = 4 the deepest row read, nj - 3, is row 1. The same minimum holds for tables that read no
// deeper than nj - 1.
constexpr int fold_min_nj = 4;

// Stops the run with one line "ERROR, mod_nemotools => <label> : <what>".
template <class... Items> [[noreturn]] void refuse(const char* label, const Items&... what) {
    fail({console::list_text("ERROR, mod_nemotools => ", label, " : ", what...)});
}

void check_fold_size(const char* label, int ni, int nj) {
    if (ni < fold_min_ni || nj < fold_min_nj)
        refuse(label, "field too small for the north fold, ni =", ni, " and nj =", nj, " (needs ni >=", fold_min_ni,
               " and nj >=", fold_min_nj, ")!!!");
}

// The edge handling a lateral-boundary code selects.
enum class Columns { periodic, closed };
enum class Rows { symmetric_south, fold, closed };

// Columns and rows are decided separately from one code: 4 and 6 are periodic and also fold, 3 and
// 5 fold between closed columns, and 1 is periodic with closed rows. An unlisted code closes both.
Columns columns_of(int lbc_code) {
    return lbc_code == 1 || lbc_code == 4 || lbc_code == 6 ? Columns::periodic : Columns::closed;
}

Rows rows_of(int lbc_code) {
    if (lbc_code == 2) return Rows::symmetric_south;
    if (lbc_code >= 3 && lbc_code <= 6) return Rows::fold;
    return Rows::closed;
}

// The pivot of a folding code (3 to 6).
Pivot pivot_of(int lbc_code) { return lbc_code <= 4 ? Pivot::t_point : Pivot::f_point; }

bool is_one_of(PointType t, std::initializer_list<PointType> set) {
    for (PointType s : set)
        if (t == s) return true;
    return false;
}

using P = PointType;

// Works in place with i ascending, so a step that reads the row it writes can meet values it has
// just stored. The tables rely on this order; running the loop backwards or in parallel could
// change results.
void run_step(const FoldStep& step, View<double, 2> f, double s) {
    const int ni = f.extent(0);
    const int nj = f.extent(1);
    const int jw = nj - step.row;
    for (int i = step.first.at(ni); i <= step.last.at(ni); ++i) {
        const GridPoint from = fold_source(step, ni, nj, i);
        switch (step.value) {
        case FoldValue::signed_copy:
            f(i, jw) = s * f(from.i, from.j);
            break;
        case FoldValue::plain_copy:
            f(i, jw) = f(from.i, from.j);
            break;
        case FoldValue::half_sum:
            // The sign applies to the mirrored value alone, not to the one straight below. With s
            // = -1, a mirrored 4 and an own 10 give (-4 + 10) * 0.5 = 3.
            f(i, jw) = (s * f(from.i, from.j) + f(i, from.j)) * 0.5;
            break;
        }
    }
}

void fill_row(View<double, 2> f, int j, double v) { f.row(j).fill(v); }
void fill_column(View<double, 2> f, int i, double v) { f.column(i).fill(v); }

// Stops, naming `label`, when the field is too small for what `lbc_code` does with letter `type`.
void check_exchange_size(const char* label, int lbc_code, PointType type, int ni, int nj) {
    // With ni = 1 the copy into column 1 would read column ni - 1 = 0, and the copy into column ni
    // would read column 2, both outside the field.
    if (columns_of(lbc_code) == Columns::periodic && ni < 2)
        refuse(label, "field too narrow for periodic edge columns, ni =", ni, " (needs ni >= 2)!!!");
    switch (rows_of(lbc_code)) {
    case Rows::symmetric_south:
        if (is_one_of(type, {P::T, P::U, P::W}) && nj < 3)
            refuse(label, "field too small for a symmetric south row, nj =", nj, " (needs nj >= 3)!!!");
        if (is_one_of(type, {P::V, P::F}) && nj < 2)
            refuse(label, "field too small for a symmetric south row, nj =", nj, " (needs nj >= 2)!!!");
        break;
    case Rows::fold:
        // A letter without fold steps reads nothing in the fold, so no minimum size is imposed on
        // it.
        if (!fold_steps(pivot_of(lbc_code), type).empty()) check_fold_size(label, ni, nj);
        break;
    case Rows::closed:
        break;
    }
}

} // namespace

// Shifts by a single period, so i may lie at most one period outside 1..ni. With ni = 10 and ewper
// = 2 the period is 8: column 0 becomes 8 and column 11 becomes 3.
int periodic_column(int ni, int ewper, int i) {
    const int period = ni - ewper;
    if (i < 1) return i + period;
    if (i > ni) return i - period;
    return i;
}

// On a grid that is not periodic, 0 stands for no neighbour. Columns are 1-based, so callers must
// test for it before indexing.
EwNeighbours ew_neighbours(int ni, int ewper, int i) {
    const bool periodic = ewper >= 0;
    const int west = i > 1 ? i - 1 : periodic ? periodic_column(ni, ewper, i - 1) : 0;
    const int east = i < ni ? i + 1 : periodic ? periodic_column(ni, ewper, i + 1) : 0;
    return {west, east};
}

// Only these capitals are recognised; a lower-case letter becomes P::other, which has no fold
// steps and takes no fill, though periodic columns are still refreshed for it.
PointType point_type_of(char c) {
    switch (c) {
    case 'T':
        return P::T;
    case 'U':
        return P::U;
    case 'V':
        return P::V;
    case 'W':
        return P::W;
    case 'F':
        return P::F;
    case 'I':
        return P::I;
    case 'J':
        return P::J;
    case 'K':
        return P::K;
    default:
        return P::other;
    }
}

// The spans refer to tables at namespace scope and so stay valid for the whole run. W shares the T
// table under both pivots; I, J and K share one under the T pivot but have one each under the F
// pivot.
std::span<const FoldStep> fold_steps(Pivot pivot, PointType type) {
    if (pivot == Pivot::t_point) {
        switch (type) {
        case P::T:
        case P::W:
            return t_pivot_t;
        case P::U:
            return t_pivot_u;
        case P::V:
            return t_pivot_v;
        case P::F:
            return t_pivot_f;
        case P::I:
        case P::J:
        case P::K:
            return t_pivot_ijk;
        case P::other:
            return {};
        }
    } else {
        switch (type) {
        case P::T:
        case P::W:
            return f_pivot_t;
        case P::U:
            return f_pivot_u;
        case P::V:
            return f_pivot_v;
        case P::F:
            return f_pivot_f;
        case P::I:
            return f_pivot_i;
        case P::J:
            return f_pivot_j;
        case P::K:
            return f_pivot_k;
        case P::other:
            return {};
        }
    }
    return {};
}

// With ni = 10 and nj = 8, the first step of t_pivot_t sends i = 4 to column 12 - 4 = 8 of row 8 -
// 2 = 6.
GridPoint fold_source(const FoldStep& step, int ni, int nj, int i) {
    return {step.source.at(ni) + step.direction * i, nj - step.source_row};
}

void lbc_nfd_2d(int lbc_code, View<double, 2> field2d, char point_type, double vector_sign) {
    const PointType type = point_type_of(point_type);
    const int ni = field2d.extent(0);
    const int nj = field2d.extent(1);
    if (rows_of(lbc_code) == Rows::fold) {
        const std::span<const FoldStep> steps = fold_steps(pivot_of(lbc_code), type);
        // This return precedes the size check, so a letter without steps leaves a field of any
        // size unchanged. For other letters an empty field stops the run here, whereas without a
        // fold it is simply skipped.
        if (steps.empty()) return;
        check_fold_size("LBC_NFD_2D", ni, nj);
        for (const FoldStep& step : steps) run_step(step, field2d, vector_sign);
        return;
    }
    // No fold: the north and south rows are closed with a fixed 0.
    if (field2d.empty()) return;
    if (is_one_of(type, {P::T, P::U, P::V, P::W, P::I, P::J, P::K})) {
        fill_row(field2d, 1, 0.0);
        fill_row(field2d, nj, 0.0);
    } else if (type == P::F) {
        // An F field keeps its row 1; only the north row is closed.
        fill_row(field2d, nj, 0.0);
    }
}

namespace {

// Columns come first, then rows, because both the fold and the symmetric south row read the edge
// columns. Sizes are checked before the first write, so a refused field is left untouched.
void exchange(const char* label, int lbc_code, View<double, 2> f, char point_type, double s,
              std::optional<double> fill_value) {
    if (f.empty()) return;
    const PointType type = point_type_of(point_type);
    const int ni = f.extent(0);
    const int nj = f.extent(1);
    check_exchange_size(label, lbc_code, type, ni, nj);
    const double fill = fill_value.value_or(0.0);

    // Edge columns. The ORCA halo repeats two columns: column 1 is column ni - 1 and column ni is
    // column 2, refreshed row by row.
    if (columns_of(lbc_code) == Columns::periodic) {
        // This happens for every letter, P::other included. With ni = 10, column 1 takes column 9
        // and column 10 takes column 2, the same neighbours periodic_column gives for ewper = 2.
        for (int j = 1; j <= nj; ++j) {
            f(1, j) = f(ni - 1, j);
            f(ni, j) = f(2, j);
        }
    } else if (is_one_of(type, {P::T, P::U, P::V, P::W})) {
        fill_column(f, 1, fill);
        fill_column(f, ni, fill);
    } else if (type == P::F) {
        fill_column(f, ni, fill);
    }

    // Edge rows, on the columns as just set: a closed row takes the fill value at its corners too,
    // and the fold reads the refreshed edge columns.
    switch (rows_of(lbc_code)) {
    case Rows::symmetric_south:
        if (is_one_of(type, {P::T, P::U, P::W})) {
            for (int i = 1; i <= ni; ++i) f(i, 1) = f(i, 3); // before row nj, which may be row 3
            fill_row(f, nj, fill);
        } else if (is_one_of(type, {P::V, P::F})) {
            // Row 2 must be read before row nj is filled, since with nj = 2 they are the same row.
            // The sign is applied for V and F, not in the T, U and W branch above.
            for (int i = 1; i <= ni; ++i) f(i, 1) = s * f(i, 2);
            fill_row(f, nj, fill);
        }
        break;
    case Rows::fold:
        // Filled before the fold, so with nj = 4 a step reading row nj - 3 picks up the fill
        // value. F, J and K keep their row 1.
        if (is_one_of(type, {P::T, P::U, P::V, P::W, P::I})) fill_row(f, 1, fill);
        lbc_nfd_2d(lbc_code, f, point_type, s);
        break;
    case Rows::closed:
        if (is_one_of(type, {P::T, P::U, P::V, P::W})) {
            fill_row(f, 1, fill);
            fill_row(f, nj, fill);
        } else if (type == P::F) {
            fill_row(f, nj, fill);
        }
        break;
    }
}

} // namespace

void lbc_lnk_2d_r8(int lbc_code, View<double, 2> field2d, char point_type, double vector_sign,
                   std::optional<double> fill_value) {
    exchange("LBC_LNK_2D_R8", lbc_code, field2d, point_type, vector_sign, fill_value);
}

void lbc_lnk_2d_r4(int lbc_code, View<float, 2> field2d, char point_type, double vector_sign,
                   std::optional<double> fill_value) {
    if (field2d.empty()) return;
    const int ni = field2d.extent(0);
    const int nj = field2d.extent(1);
    // Checked before the work array is created, so an unsuitable size is refused without that
    // allocation and under this routine's own label.
    check_exchange_size("LBC_LNK_2D_R4", lbc_code, point_type_of(point_type), ni, nj);
    Array2d work = make_checked<Array2d>("lbc_work", ni, nj);
    copy_view(View<const float, 2>(field2d), work.view());
    exchange("LBC_LNK_2D_R4", lbc_code, work, point_type, vector_sign, fill_value);
    // The exchange is computed in double and rounded once, here. Points it did not touch regain
    // their value, since every float is exactly representable as a double.
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) field2d(i, j) = static_cast<float>(work(i, j));
}

} // namespace zirmo::mod_nemotools
