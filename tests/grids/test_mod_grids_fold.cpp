// mod_grids: the ORCA north-fold test on arrays built to fit one test each.
#include "grids/mod_grids.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace mg = zirmo::mod_grids;
using zirmo::Array2d;

namespace {

/// Values that fit no fold: no two points hold the same value, and no sum of differences
/// between rows cancels.
Array2d scrambled(int nx, int ny) {
    Array2d x(nx, ny);
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) x(i, j) = 360.0 * std::fmod(0.6180339887 * i + 0.41421356 * j * j, 1.0);
    return x;
}

/// Makes the top row of x the mirror of row ny - rows_down read from column nx + shift - ji.
void mirror_top(Array2d& x, int shift, int rows_down) {
    const int nx = x.extent(0), ny = x.extent(1);
    for (int ji = 1; ji <= nx; ++ji) {
        const int src = nx + shift - ji;
        if (src >= 1 && src <= nx) x(ji, ny) = x(src, ny - rows_down);
    }
}

/// A fold test's result by the code it is printed and stored as (0, 4 or 6) and its letter.
struct Expect {
    int ifold;
    std::string cpoint;
};

Expect fold_of(const Array2d& x, const char* name = nullptr) {
    const mg::orca_fold f = name ? mg::is_orca_north_fold(x, name) : mg::is_orca_north_fold(x);
    return {zirmo::mod_manip::fold_code(f.ifold), f.cpoint.str()};
}

bool operator==(const Expect& a, const Expect& b) { return a.ifold == b.ifold && a.cpoint == b.cpoint; }
std::ostream& operator<<(std::ostream& os, const Expect& e) { return os << e.ifold << " \"" << e.cpoint << "\""; }

const Expect no_fold{0, "X"};

} // namespace

// Each relation of the top row to a row below, under the names that steer tests 2 and 6.
TEST(IsOrcaNorthFold, EachMirrorGivesItsKindAndLetter) {
    struct Case {
        const char* what;
        int shift, rows_down;
        const char* name; // nullptr: the default name
        Expect expected;
    } cases[] = {
        {"T pivot", 2, 2, nullptr, {4, "T"}},
        {"T pivot named glamt", 2, 2, "glamt", {4, "T"}},
        {"U relation, default name", 1, 2, nullptr, no_fold},
        {"U relation, glamu", 1, 2, "glamu", {4, "U"}},
        {"U relation, glamu with trailing blanks", 1, 2, "glamu   ", {4, "U"}},
        {"U relation, GLAMU", 1, 2, "GLAMU", no_fold},
        {"U relation, glamv", 1, 2, "glamv", {6, "V"}},
        {"U relation, nav_lon", 1, 2, "nav_lon", no_fold},
        {"V relation", 2, 3, nullptr, {4, "V"}},
        {"F pivot", 1, 1, nullptr, {6, "T"}},
        {"F pivot named glamv", 1, 1, "glamv", {6, "T"}},
        {"F pivot of U points", 0, 1, nullptr, {6, "U"}},
        {"F pivot of U points named glamu", 0, 1, "glamu", {6, "U"}},
    };
    for (const Case& c : cases) {
        for (const int nx : {6, 7, 12}) {
            Array2d x = scrambled(nx, 6);
            mirror_top(x, c.shift, c.rows_down);
            EXPECT_EQ(fold_of(x, c.name), c.expected) << c.what << ", nx = " << nx;
        }
    }
    EXPECT_EQ(fold_of(scrambled(8, 5)), no_fold);
}

// A top row that fits tests 1 and 3 (rows ny - 2 and ny - 3 alike, as when the longitudes do not
// vary with j near the top) ends with the later success.
TEST(IsOrcaNorthFold, LaterSuccessWins) {
    Array2d x = scrambled(10, 6);
    for (int i = 1; i <= 10; ++i) x(i, 3) = x(i, 4);
    mirror_top(x, 2, 2);
    EXPECT_EQ(fold_of(x), (Expect{4, "V"}));
}

// The sums are exact: one unit in the last place breaks the fold, while differences of opposite
// sign that cancel count as symmetry, and a NaN fails.
TEST(IsOrcaNorthFold, TheComparisonIsExact) {
    Array2d x = scrambled(10, 6);
    mirror_top(x, 2, 2);
    ASSERT_EQ(fold_of(x), (Expect{4, "T"}));

    Array2d off = x;
    off(3, 6) = std::nextafter(off(3, 6), 1000.0);
    EXPECT_EQ(fold_of(off), no_fold);

    Array2d cancel = x;
    cancel(2, 6) += 0.5;
    cancel(4, 6) -= 0.5;
    EXPECT_EQ(fold_of(cancel), (Expect{4, "T"}));

    Array2d nan = x;
    nan(3, 6) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(fold_of(nan), no_fold);

    // Columns beyond nx/2 are not compared.
    Array2d east = x;
    east(9, 6) += 1.0;
    EXPECT_EQ(fold_of(east), (Expect{4, "T"}));
}

// Arrays of 3 rows or fewer, or of fewer than 4 columns (where every sum would be empty), and
// the single column of a regular grid do not fold.
TEST(IsOrcaNorthFold, SmallArraysDoNotFold) {
    for (const auto& [nx, ny] :
         {std::pair{10, 3}, std::pair{10, 1}, std::pair{1, 10}, std::pair{3, 6}, std::pair{2, 8}, std::pair{3, 4}}) {
        Array2d x(nx, ny); // all 0: every relation holds
        EXPECT_EQ(fold_of(x), no_fold) << nx << "x" << ny;
        EXPECT_EQ(fold_of(x, "glamv"), no_fold) << nx << "x" << ny;
    }
    Array2d smallest(4, 4); // all 0: each test succeeds, the last one under the default name is 6 "U"
    EXPECT_EQ(fold_of(smallest), (Expect{6, "U"}));
    EXPECT_EQ(fold_of(smallest, "glamv"), (Expect{6, "V"}));
}
