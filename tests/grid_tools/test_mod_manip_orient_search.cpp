// The row order of a curvilinear source: the test that tells a source stored from north to south,
// and the search's refusal of one (the source set-up reverses its rows before any search).
#include "grid_tools/mod_manip.hpp"

#include "common/test_common.hpp"
#include "common/test_grids.hpp"
#include "support/fatal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace zirmo;
using namespace zirmo::mod_manip;
using zirmo::test::grid_of;
using zirmo::test::LonLat;

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(SourceRowOrder, DecidedByTheMeanLatitudesOfTheFirstAndLastRows) {
    struct Case {
        const char* what;
        int ni;
        std::vector<double> lats; // (ni, nj), i fastest
        bool north_to_south;
    };
    const std::vector<Case> cases{
        {"rising", 2, {0, 0, 1, 1, 2, 2}, false},
        {"falling", 2, {2, 2, 1, 1, 0, 0}, true},
        {"constant rows", 3, {7, 7, 7, 7, 7, 7, 7, 7, 7}, false},
        {"one row", 2, {5, 1}, false},
        {"first and last rows of equal means", 2, {10, 30, 50, 50, 30, 10}, false},
        {"first row higher on the mean, not at every point", 2, {5, 25, 10, 10}, true},
        {"last row higher on the mean, not at every point", 2, {10, 10, 5, 25}, false},
        {"a point without a latitude in the first row", 2, {not_a_number, 20, 10, 10}, true},
        {"a first row without latitudes", 2, {not_a_number, not_a_number, 10, 10}, false},
    };
    for (const Case& c : cases) {
        const int nj = static_cast<int>(c.lats.size()) / c.ni;
        const Array2d y({c.ni, nj}, c.lats);
        EXPECT_EQ(l_is_source_north_to_south(y), c.north_to_south) << c.what;
        // Its rows reversed, a source that falls no longer does: the set-up's reversal is final.
        Array2d r = y;
        flip_ud_2d(r);
        if (c.north_to_south) {
            EXPECT_FALSE(l_is_source_north_to_south(r)) << c.what;
        }
    }
}

TEST(SourceRowOrder, CurvilinearSearchRefusesASourceStoredNorthToSouth) {
    // The latitude bins of the curvilinear search hold their rows only when the latitude grows
    // with j: a source stored the other way is a caller's fault, never searched.
    const LonLat up = grid_of(25, 30, [](int i, int j) {
        return std::pair{20.0 + 1.5 * (i - 1) + 0.04 * (j - 1) * (j - 1),
                         35.0 + 1.1 * (j - 1) + 0.8 * std::sin(0.25 * i)};
    });
    LonLat down = up;
    flip_ud_2d(down.x);
    flip_ud_2d(down.y);
    const LonLat trg = grid_of(4, 3, [](int i, int j) { return std::pair{25.0 + 3.0 * i, 40.0 + 5.0 * j}; });
    Array2i ji(4, 3), jj(4, 3);
    EXPECT_FALSE(test::run_captured([&] { find_nearest_point(trg.x, trg.y, up.x, up.y, -1, ji, jj); }).stopped);
    EXPECT_GT(jj(2, 2), 0);
    EXPECT_THROW(find_nearest_point(trg.x, trg.y, down.x, down.y, -1, ji, jj), InternalError);
}
