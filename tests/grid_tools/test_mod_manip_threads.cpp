// The nearest-point searches on one thread and on several: the same indices, the same mask and
// the same lines, in the same order.
#include "grid_tools/mod_manip.hpp"

#include "common/test_common.hpp"
#include "common/test_grids.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

using namespace zirmo;
using namespace zirmo::mod_manip;
using test::Grid2d;

namespace {

struct Found {
    Array2i ji, jj;
    Array2i8 mask;
    test::Outcome out;
};

// find_nearest_point of the target onto the source of periodicity `ewper`, over the target's sea
// points when `masked`.
Found search(const Grid2d& trg, const Grid2d& src, int ewper, bool masked) {
    const int ni = trg.x.extent(0), nj = trg.x.extent(1);
    Found f{Array2i(ni, nj), Array2i(ni, nj), test::domain_of(trg.mask), {}};
    f.out = test::run_captured([&] {
        if (masked)
            find_nearest_point(trg.x, trg.y, src.x, src.y, ewper, f.ji, f.jj, f.mask);
        else
            find_nearest_point(trg.x, trg.y, src.x, src.y, ewper, f.ji, f.jj);
    });
    return f;
}

void expect_same(const Found& one, const Found& several) {
    EXPECT_FALSE(one.out.stopped);
    EXPECT_TRUE(one.ji == several.ji);
    EXPECT_TRUE(one.jj == several.jj);
    EXPECT_TRUE(one.mask == several.mask);
    EXPECT_EQ(one.out.lines, several.out.lines);
}

Found on(int threads, const Grid2d& trg, const Grid2d& src, int ewper, bool masked) {
    return test::on_threads(threads, [&] { return search(trg, src, ewper, masked); });
}

using NearestPointThreads = test::SeveralThreads<>;

TEST_F(NearestPointThreads, RegularSourceOntoOrcaTarget) {
    const Grid2d src = test::regular_grid(360, 180);
    const Grid2d trg = test::orca_grid(242, 199);
    ASSERT_TRUE(test::rows_shared_out(242, 199));
    for (const bool masked : {false, true}) {
        const Found one = on(1, trg, src, 0, masked);
        expect_same(one, on(test::several_threads, trg, src, 0, masked));
        EXPECT_GT(one.out.lines.size(), 10U); // the progress lines are compared too
    }
}

// On the ORCA-like source the last two columns repeat columns 1 and 2. A search over whole rows
// gives the first copy; a local window on the east side gives the other. The target's columns are
// turned so that its rows start on the source's first column: the first point of a row, met by
// the walk coming from the east end of the row before, gets the east copy. The seed of the walk
// decides there, so the bands of rows the threads walk from a guessed seed must be taken up again
// from the walk in order to give what it gives.
TEST_F(NearestPointThreads, OrcaSourceOntoRegularTarget) {
    const Grid2d src = test::orca_grid(182, 149);
    Grid2d trg = test::regular_grid(360, 180);
    ASSERT_TRUE(test::rows_shared_out(360, 180));
    const double turn = src.x(1, 1) - trg.x(1, 1);
    for (double& x : trg.x.values()) x = std::fmod(x + turn, 360.0);
    for (const bool masked : {false, true}) {
        const Found one = on(1, trg, src, 2, masked);
        const Found several = on(test::several_threads, trg, src, 2, masked);
        expect_same(one, several);
        int row_starts_on_east_copies = 0;
        for (int j = 1; j <= trg.x.extent(1); ++j) row_starts_on_east_copies += one.ji(1, j) >= 181 ? 1 : 0;
        EXPECT_GT(row_starts_on_east_copies, 10);
    }
}

// A global curvilinear source of 2.5 degrees without overlapping columns (ewper = 0; one point
// moved by 0.001 degree), its seam between 358.75 and 1.25: each row's walk comes from the east end
// of the row before, and its first points, east of the seam, are found across it in the first
// columns. Bands of rows taken up again across the seam give what the walk in order gives.
TEST_F(NearestPointThreads, PeriodicSourceWithoutOverlapOntoRegularTarget) {
    Grid2d src{Array2d(144, 72), Array2d(144, 72), Array2i16(144, 72)};
    for (int j = 1; j <= 72; ++j)
        for (int i = 1; i <= 144; ++i) {
            src.x(i, j) = 1.25 + 2.5 * (i - 1);
            src.y(i, j) = -88.75 + 2.5 * (j - 1);
        }
    src.x(50, 30) += 0.001;
    const Grid2d trg = test::regular_grid(360, 180);
    ASSERT_TRUE(test::rows_shared_out(360, 180));
    for (const bool masked : {false, true}) {
        const Found one = on(1, trg, src, 0, masked);
        expect_same(one, on(test::several_threads, trg, src, 0, masked));
        int rows_start_in_column_1 = 0;
        for (int j = 1; j <= trg.x.extent(1); ++j) rows_start_in_column_1 += one.ji(1, j) == 1 ? 1 : 0;
        EXPECT_GT(rows_start_in_column_1, 100);
    }
}

// Points given up print their warning where the walk meets them: a dense source of 20 x 20 points
// 0.01 degree apart, turned by 20 degrees, and targets every 0.002 by 0.003 degree around it. The targets
// beside the source, within half a degree of it, are farther from their nearest point than its
// spacing allows, and are given up.
TEST_F(NearestPointThreads, WarningsOfPointsGivenUpInTheOrderOfTheWalk) {
    constexpr double pi = 3.14159265358979323846;
    const int n = 20;
    Grid2d src{Array2d(n, n), Array2d(n, n), Array2i16(n, n)};
    const double a = 20.0 * pi / 180.0;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            const double u = 0.01 * (i - 10.5), v = 0.01 * (j - 10.5);
            src.x(i, j) = 10.0 + u * std::cos(a) - v * std::sin(a);
            src.y(i, j) = 10.0 + u * std::sin(a) + v * std::cos(a);
        }
    const int ni = 401, nj = 101;
    ASSERT_TRUE(test::rows_shared_out(ni, nj));
    Grid2d trg{Array2d(ni, nj), Array2d(ni, nj), Array2i16(ni, nj)};
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            trg.x(i, j) = 9.6 + 0.002 * (i - 1);
            trg.y(i, j) = 9.85 + 0.003 * (j - 1);
        }
    const Found one = on(1, trg, src, -1, false);
    expect_same(one, on(test::several_threads, trg, src, -1, false));
    int warnings = 0, found = 0;
    for (const std::string& l : one.out.lines) warnings += l.find("Giving up") != std::string::npos ? 1 : 0;
    for (const std::int32_t v : one.ji.values()) found += v != no_nearest_point ? 1 : 0;
    EXPECT_GT(warnings, 20);
    EXPECT_GT(found, 20);
}

} // namespace
