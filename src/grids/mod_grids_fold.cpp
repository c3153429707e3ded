// mod_grids: the ORCA north-fold test.
#include "grids/mod_grids.hpp"

#include <array>
#include <string_view>

namespace zirmo::mod_grids {

namespace {

/// One test of the fold: the top row is compared with row ny - `rows_down`, at the mirrored
/// column nx - ji + `mirror`; `name` (when not empty) must be the array's name.
struct fold_case {
    int mirror;
    int rows_down;
    std::string_view name;
    north_fold ifold;
    const char* cpoint;
};

// In this order: a later success overwrites an earlier one, and only a failure of the first
// test resets the result.
constexpr std::array<fold_case, 6> fold_cases = {{
    {2, 2, "", fold_t_pivot, "T"},
    {1, 2, "glamu", fold_t_pivot, "U"},
    {2, 3, "", fold_t_pivot, "V"},
    {1, 1, "", fold_f_pivot, "T"},
    {0, 1, "", fold_f_pivot, "U"},
    {1, 2, "glamv", fold_f_pivot, "V"},
}};

/// Fewest rows and columns of an array that can fold: with fewer columns the sums are empty.
constexpr int min_fold_rows = 4;
constexpr int min_fold_columns = 4;

} // namespace

orca_fold is_orca_north_fold(View<const double, 2> xcoord, std::string_view cname) {
    const Text<128> cnlon = cname;
    const int nx = xcoord.extent(0);
    const int ny = xcoord.extent(1);
    orca_fold res{fold_none, "X"};
    if (ny < min_fold_rows || nx < min_fold_columns) return res;

    const int m = nx / 2;
    for (const fold_case& t : fold_cases) {
        double sum = 0.0;
        for (int ji = 2; ji <= m; ++ji) sum += xcoord(ji, ny) - xcoord(nx - ji + t.mirror, ny - t.rows_down);
        const bool named = t.name.empty() || cnlon.str() == t.name;
        if (sum == 0.0 && named) {
            res = {t.ifold, t.cpoint};
        } else if (&t == &fold_cases.front()) {
            res = {fold_none, "X"};
        }
    }
    return res;
}

} // namespace zirmo::mod_grids
