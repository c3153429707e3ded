// The bilinear scheme on one thread and on several: the same mapping, bit for bit, the same field
// and the same lines in the same order.
#include "interp/mod_bilin_2d.hpp"

#include "common/test_common.hpp"
#include "common/test_grids.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

using namespace zirmo;
namespace bl = zirmo::mod_bilin_2d;
using test::Grid2d;
using test::same_bits;

namespace {

// Keeps the mapping and the captured output of one build together, so that a comparison covers the
// stored arrays and the printed lines alike.
struct Built {
    bl::MappingBuild b;
    test::Outcome out;
};

// Runs one whole build under the given thread count. The distance cache is local to the call, so
// the second build of a comparison cannot start from anything the first one stored.
Built build(int threads, int ewper, const Grid2d& src, const Grid2d& trg, bool masked) {
    return test::on_threads(threads, [&] {
        Built r;
        // Declared outside the `if` because `mask` is only a view of it: the array has to live
        // until compute_mapping returns.
        const Array2i8 domain = test::domain_of(trg.mask);
        std::optional<View<const std::int8_t, 2>> mask;
        if (masked) mask = domain.view();
        mod_manip::DistanceCache cache;
        r.out = test::run_captured([&] { r.b = bl::compute_mapping(ewper, src.x, src.y, trg.x, trg.y, mask, cache); });
        return r;
    });
}

// Compares bits and not values within a tolerance, so a sum taken in another order on several
// threads fails here even when it differs only in the last digit. The lines are compared as a
// sequence, which makes their order part of the check.
void expect_same(const Built& one, const Built& several) {
    EXPECT_FALSE(one.out.stopped);
    EXPECT_TRUE(same_bits(one.b.mapping.imetrics, several.b.mapping.imetrics));
    EXPECT_TRUE(same_bits(one.b.mapping.rab, several.b.mapping.rab));
    EXPECT_TRUE(same_bits(one.b.mapping.ipb, several.b.mapping.ipb));
    EXPECT_TRUE(same_bits(one.b.dist_np, several.b.dist_np));
    EXPECT_EQ(one.out.lines, several.out.lines);
}

int count_found(const Built& b) {
    int n = 0;
    for (const std::int16_t c : b.b.mapping.ipb.values()) n += c == bl::ipb_found ? 1 : 0;
    return n;
}

struct BuildCase {
    const char* name;
    bool orca_source; // the ORCA-like grid onto the regular one, else the other way round
    bool masked;
};

class MappingThreads : public test::SeveralThreads<::testing::TestWithParam<BuildCase>> {};
using BoundsThreads = test::SeveralThreads<>;

TEST_P(MappingThreads, SameMappingOnSeveralThreads) {
    const BuildCase& c = GetParam();
    // The four cases share these two grids and only swap their roles. The ORCA grid as source goes
    // with ewper = 2, the regular one with ewper = 0.
    const Grid2d orca = test::orca_grid(242, 199);
    const Grid2d regular = test::regular_grid(360, 180);
    const Grid2d& src = c.orca_source ? orca : regular;
    const Grid2d& trg = c.orca_source ? regular : orca;
    const int ewper = c.orca_source ? 2 : 0;
    // A precondition of the comparison: if a target of this size were not shared out among the
    // threads, equal results would say nothing about threading.
    ASSERT_TRUE(test::rows_shared_out(trg.x.extent(0), trg.x.extent(1)));
    const Built one = build(1, ewper, src, trg, c.masked);
    expect_same(one, build(test::several_threads, ewper, src, trg, c.masked));
    // Keeps the comparison from passing on two mappings that are equal but nearly empty. With the
    // 242 x 199 target, 48158 points, more than 24079 must be found, in the masked cases too.
    EXPECT_GT(count_found(one), trg.x.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Grids, MappingThreads,
                         ::testing::Values(BuildCase{"RegularOntoOrca", false, false},
                                           BuildCase{"RegularOntoOrcaSea", false, true},
                                           BuildCase{"OrcaOntoRegular", true, false},
                                           BuildCase{"OrcaOntoRegularSea", true, true}),
                         test::CaseName{});

// A regional source without periodicity: the target points in the cells along its edges take
// them, those beyond its west and south edges print their "bound problem" blocks, in the order of
// the target's rows and columns.
TEST_F(BoundsThreads, BoundProblemsInTheOrderOfTheTarget) {
    Grid2d src = test::regular_grid(360, 180);
    // The third array stays unfilled, since `build` reads only x and y of its source.
    Grid2d region{Array2d(60, 40), Array2d(60, 40), Array2i16(60, 40)};
    for (int j = 1; j <= 40; ++j)
        for (int i = 1; i <= 60; ++i) {
            // Point (1, 1) of the region is (101, 71) of the global grid and (60, 40) is (160,
            // 110), so the region has four real edges inside the area the target covers.
            region.x(i, j) = src.x(i + 100, j + 70);
            region.y(i, j) = src.y(i + 100, j + 70);
        }
    const Grid2d trg = test::orca_grid(242, 199);
    const Built one = build(1, -1, region, trg, false);
    expect_same(one, build(test::several_threads, -1, region, trg, false));
    // Counts the lines holding the phrase. More than 20 are wanted so that expect_same has enough
    // of them to find out of order.
    int blocks = 0;
    for (const std::string& l : one.out.lines) blocks += l.find("bound problem") != std::string::npos ? 1 : 0;
    EXPECT_GT(blocks, 20);
}

// A global source of 2.5 degrees whose first and last rows lie exactly at the poles: the target
// points next to them take the cells of their longitudes.
TEST_F(BoundsThreads, CellsNextToAnExactPoleRow) {
    Grid2d src{Array2d(144, 73), Array2d(144, 73), Array2i16(144, 73)};
    for (int j = 1; j <= 73; ++j)
        for (int i = 1; i <= 144; ++i) {
            src.x(i, j) = 2.5 * (i - 1);
            src.y(i, j) = -90.0 + 2.5 * (j - 1);
        }
    const Grid2d trg = test::orca_grid(242, 199);
    const Built one = build(1, 0, src, trg, false);
    expect_same(one, build(test::several_threads, 0, src, trg, false));
    int on_pole_row = 0;
    const bl::Mapping& m = one.b.mapping;
    for (int jj = 1; jj <= m.ipb.extent(1); ++jj)
        for (int ji = 1; ji <= m.ipb.extent(0); ++ji)
            on_pole_row += m.imetrics(ji, jj, 2) == 73 && m.ipb(ji, jj) == bl::ipb_found ? 1 : 0;
    EXPECT_GT(on_pole_row, 4);
}

struct Applied {
    Array2f z2;
    Array3d rab; // "alphabeta" of the mapping file the first call wrote
    test::Outcome out;
};

// Two calls of a run, the first building the mapping file in a scratch directory, on `threads`.
Applied two_calls(int threads, bool lregin, int ewper, const Grid2d& src, const Array2f& z1, const Grid2d& trg,
                  bl::north_fold fold) {
    return test::on_threads(threads, [&] {
        test::ScratchDir scratch;
        const int nx = trg.x.extent(0), ny = trg.x.extent(1);
        Applied a{Array2f(nx, ny), Array3d(nx, ny, 2), {}};
        bl::BilinState state;
        bool first = true;
        a.out = test::run_captured([&] {
            for (int call = 1; call <= 2; ++call)
                bl::bilin_2d(state, first, lregin, fold, ewper, src.x, src.y, z1, trg.x, trg.y, a.z2, "threads");
        });
        Array3i metrics(nx, ny, 3);
        Array2i16 iproblem(nx, ny);
        io_ezcdf::rd_mapping_ab(bl::mapping_file_name("threads"), metrics, a.rab, iproblem);
        return a;
    });
}

// Samples the analytic field at the grid's own points, which gives a source field whose true value
// is known at any target point as well.
Array2f field_on(const Grid2d& g) {
    Array2f z(g.x.extent(0), g.x.extent(1));
    for (int j = 1; j <= g.x.extent(1); ++j)
        for (int i = 1; i <= g.x.extent(0); ++i)
            z(i, j) = static_cast<float>(gengrid::analytic_field(g.x(i, j), g.y(i, j), 1));
    return z;
}

using BilinearThreads = test::SeveralThreads<>;

// Through the scheme: the mapping file written and read back, the field interpolated, the top row
// of the ORCA target rebuilt.
TEST_F(BilinearThreads, SameFieldOnSeveralThreads) {
    const Grid2d regular = test::regular_grid(360, 180);
    const Grid2d orca = test::orca_grid(242, 199);
    {
        const Array2f z1 = field_on(regular);
        const Applied one = two_calls(1, true, 0, regular, z1, orca, bl::north_fold::t_pivot);
        const Applied several = two_calls(test::several_threads, true, 0, regular, z1, orca, bl::north_fold::t_pivot);
        ASSERT_FALSE(one.out.stopped);
        EXPECT_TRUE(same_bits(one.z2, several.z2));
        EXPECT_TRUE(same_bits(one.rab, several.rab));
        EXPECT_EQ(one.out.lines, several.out.lines);
        EXPECT_LT(std::abs(one.z2(121, 90) -
                           static_cast<float>(gengrid::analytic_field(orca.x(121, 90), orca.y(121, 90), 1))),
                  0.05F);
    }
    {
        const Array2f z1 = field_on(orca);
        const Applied one = two_calls(1, false, 2, orca, z1, regular, bl::north_fold::none);
        const Applied several = two_calls(test::several_threads, false, 2, orca, z1, regular, bl::north_fold::none);
        ASSERT_FALSE(one.out.stopped);
        EXPECT_TRUE(same_bits(one.z2, several.z2));
        EXPECT_EQ(one.out.lines, several.out.lines);
    }
}

} // namespace
