// The Akima scheme on one thread and on several: the same located cells and the same field, bit for
// bit, on a first call and on a later one.
#include "interp/mod_akima_2d.hpp"

#include "common/test_common.hpp"
#include "common/test_grids.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace zirmo;
namespace ak = zirmo::mod_akima_2d;
using test::Grid2d;
using test::same_bits;

namespace {

Array2f field_on(const Grid2d& g, int record) {
    Array2f z(g.x.extent(0), g.x.extent(1));
    for (int j = 1; j <= g.x.extent(1); ++j)
        for (int i = 1; i <= g.x.extent(0); ++i)
            z(i, j) = static_cast<float>(gengrid::analytic_field(g.x(i, j), g.y(i, j), record));
    return z;
}

// The source as the schemes get a regular grid: a longitude axis (ni, 1) and a latitude axis (nj, 1).
struct Axes {
    Array2d lon, lat;
};

Axes axes_of(const Grid2d& g) {
    Axes a{Array2d(g.x.extent(0), 1), Array2d(g.x.extent(1), 1)};
    for (int i = 1; i <= g.x.extent(0); ++i) a.lon(i, 1) = g.x(i, 1);
    for (int j = 1; j <= g.x.extent(1); ++j) a.lat(j, 1) = g.y(1, j);
    return a;
}

struct Calls {
    Array2f first, later; // the field of the first call and of a later one
    Array3i ixy_pos;      // the cells located by the first call
};

Calls two_calls(int threads, View<const double, 2> lon, View<const double, 2> lat, const Grid2d& src,
                const Grid2d& trg) {
    return test::on_threads(threads, [&] {
        const Array2f z1 = field_on(src, 1), z2 = field_on(src, 2);
        Calls c{Array2f(trg.x.extent(0), trg.x.extent(1)), Array2f(trg.x.extent(0), trg.x.extent(1)), {}};
        ak::Akima2dState state;
        bool first = true;
        ak::akima_2d(state, first, ak::north_fold::none, 0, lon, lat, z1, trg.x, trg.y, c.first);
        c.ixy_pos = state.ixy_pos;
        ak::akima_2d(state, first, ak::north_fold::none, 0, lon, lat, z2, trg.x, trg.y, c.later);
        return c;
    });
}

void expect_same(const Calls& one, const Calls& several) {
    EXPECT_TRUE(same_bits(one.ixy_pos, several.ixy_pos));
    EXPECT_TRUE(same_bits(one.first, several.first));
    EXPECT_TRUE(same_bits(one.later, several.later));
}

using AkimaThreads = test::SeveralThreads<>;

// Cells by bisection: a global regular source given as two axes onto the ORCA-like grid.
TEST_F(AkimaThreads, RegularAxesOntoOrcaTarget) {
    const Grid2d src = test::regular_grid(360, 180);
    const Axes a = axes_of(src);
    const Grid2d trg = test::orca_grid(242, 199);
    ASSERT_TRUE(test::rows_shared_out(242, 199));
    const Calls one = two_calls(1, a.lon, a.lat, src, trg);
    expect_same(one, two_calls(test::several_threads, a.lon, a.lat, src, trg));
    // The field is the analytic one within the scheme's accuracy.
    const int i = 60, j = 70;
    EXPECT_NEAR(one.later(i, j), gengrid::analytic_field(trg.x(i, j), trg.y(i, j), 2), 0.01);
}

// Cells by the walk: a source given as 2-D arrays whose rows do not all repeat the first.
TEST_F(AkimaThreads, WalkedCellsOntoOrcaTarget) {
    Grid2d src = test::regular_grid(120, 60);
    for (int j = 1; j <= src.x.extent(1); ++j)
        for (int i = 1; i <= src.x.extent(0); ++i) src.x(i, j) += 0.01 * std::sin(0.1 * j);
    ASSERT_NE(src.x(1, 1), src.x(1, 2));
    const Grid2d trg = test::orca_grid(242, 199);
    const Calls one = two_calls(1, src.x, src.y, src, trg);
    expect_same(one, two_calls(test::several_threads, src.x, src.y, src, trg));
}

} // namespace
