// mod_bilin_2d: the target points to which a plan gives no value are those where it writes one of
// the special values whatever the field.
#include "interp/mod_bilin_2d.hpp"

#include "common/test_common.hpp"
#include "common/test_grids.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zirmo;
namespace bl = zirmo::mod_bilin_2d;

TEST(PlanWithoutValue, MarksThePointsWhoseValueIsASpecialValueWhateverTheField) {
    // A regional part of the 1-degree source onto the ORCA-like grid: points without a mapping,
    // cells beyond the source's edges, copies and weighted cells.
    const test::Grid2d g = test::regular_grid(360, 180);
    const test::Grid2d orca = test::orca_grid(122, 101);
    Array2d x(60, 40), y(60, 40);
    for (int j = 1; j <= 40; ++j)
        for (int i = 1; i <= 60; ++i) {
            x(i, j) = g.x(i + 100, j + 70);
            y(i, j) = g.y(i + 100, j + 70);
        }
    mod_manip::DistanceCache cache;
    bl::Mapping m;
    test::run_captured([&] { m = bl::compute_mapping(-1, x, y, orca.x, orca.y, std::nullopt, cache).mapping; });
    const bl::BilinPlan plan = bl::make_plan(m, -1, x, y, orca.x, orca.y);
    const Array2i8 none = bl::points_without_value(plan);
    ASSERT_EQ(none.extents(), orca.x.extents());

    Array2f sevens(60, 40), nans(60, 40);
    sevens.fill(7.0f);
    nans.fill(std::numeric_limits<float>::quiet_NaN());
    Array2f a(122, 101), b(122, 101);
    bl::apply_plan(plan, sevens, a);
    bl::apply_plan(plan, nans, b);
    int marked = 0, valued = 0;
    for (int jj = 1; jj <= 101; ++jj)
        for (int ji = 1; ji <= 122; ++ji) {
            const float v = a(ji, jj);
            const bool special = v == b(ji, jj) && v >= bl::bl_zero_weights && v <= bl::bl_no_mapping;
            EXPECT_EQ(none(ji, jj), special ? 1 : 0) << ji << ", " << jj << ": " << v;
            if (!special) {
                EXPECT_NEAR(v, 7.0f, 1.0E-5f) << ji << ", " << jj; // to the weights' rounding
            }
            (special ? marked : valued) += 1;
        }
    EXPECT_GT(marked, 1000);
    EXPECT_GT(valued, 50);
}
