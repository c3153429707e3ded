// mod_bilin_2d: the plan made once from a mapping gives, applied to a field, what the per-point
// steps written out here give (no mapping, a coincident point, the weighted corners), bit for bit,
// and `interp_bl`, the plan of one point, gives it too: on the generator's grids
// (with edge and pole cells, land of NaN, infinities), on a table of hand-made mappings that reach
// every special value and weights of 0, and through the scheme's later calls.
#include "interp/mod_bilin_2d.hpp"

#include "common/test_common.hpp"
#include "common/test_grids.hpp"
#include "interp/test_mod_bilin_2d_helpers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace zirmo;
namespace bl = zirmo::mod_bilin_2d;
using test::Grid2d;

namespace {

constexpr float fnan = std::numeric_limits<float>::quiet_NaN();
constexpr float finf = std::numeric_limits<float>::infinity();

/// The per-point step written out, the plan's reference: the value of field Z (ni, nj) at a target
/// point whose nearest source point is (ip, jp), in quadrant q with local coordinates alpha, beta.
float cell_value(int ewper, int ip, int jp, int q, double alpha, double beta, View<const float, 2> Z) {
    const int ni = Z.extent(0), nj = Z.extent(1);
    // The neighbour columns, across the seam of a periodic grid.
    const int west = ip == 1 && ewper >= 0 ? ni - ewper : ip - 1;
    const int east = ip == ni && ewper >= 0 ? ewper + 1 : ip + 1;
    // Corners 1 ... 4, counter-clockwise from the nearest point, corner 3 the diagonal one.
    std::array<std::array<int, 2>, 4> c{};
    if (q == 1) c = {{{ip, jp}, {east, jp}, {east, jp + 1}, {ip, jp + 1}}};
    if (q == 2) c = {{{ip, jp}, {ip, jp - 1}, {east, jp - 1}, {east, jp}}};
    if (q == 3) c = {{{ip, jp}, {west, jp}, {west, jp - 1}, {ip, jp - 1}}};
    if (q == 4) c = {{{ip, jp}, {ip, jp + 1}, {west, jp + 1}, {west, jp}}};
    // Each weight formed in double precision, applied in single precision.
    const std::array<float, 4> w = {static_cast<float>((1.0 - alpha) * (1.0 - beta)),
                                    static_cast<float>(alpha * (1.0 - beta)), static_cast<float>(alpha * beta),
                                    static_cast<float>((1.0 - alpha) * beta)};
    const float sum = ((w[0] + w[1]) + w[2]) + w[3];
    if (sum == 0.0f) return -9998.0f;
    for (const auto& [i, j] : c)
        if (i < 1 || j < 1) return -9997.0f;
    for (const auto& [i, j] : c)
        if (j > nj) return -9996.0f;
    for (std::size_t k = 0; k < 4; ++k)
        if (c[k][0] > ni && w[k] != 0.0f) return -9997.0f;
    // A corner of weight 0 adds the zero its product would give for a number: a NaN or an infinity
    // there never reaches the value; one beyond the last column is never read.
    const auto term = [&](std::size_t k) {
        if (w[k] != 0.0f) return Z(c[k][0], c[k][1]) * w[k];
        if (c[k][0] > ni) return 0.0f * w[k];
        return std::copysign(0.0f, Z(c[k][0], c[k][1])) * w[k];
    };
    return (((term(0) + term(1)) + term(2)) + term(3)) / sum;
}

/// The straightforward value of target point (ji, jj): `bl_no_mapping` without a nearest point,
/// the nearest source value on a coincident point, else `cell_value`.
float per_point(const bl::Mapping& m, int ewper, View<const double, 2> X1, View<const double, 2> Y1,
                View<const double, 2> X2, View<const double, 2> Y2, View<const float, 2> Z1, int ji, int jj) {
    const int ip = m.imetrics(ji, jj, 1), jp = m.imetrics(ji, jj, 2);
    if (ip < 1 || jp < 1) return -9995.0f;
    const double dlon = std::abs(mod_manip::dege_to_degwe_scal(X1(ip, jp)) - mod_manip::dege_to_degwe_scal(X2(ji, jj)));
    if (dlon < double(1.0E-5f) && std::abs(Y1(ip, jp) - Y2(ji, jj)) < double(1.0E-5f)) return Z1(ip, jp);
    return cell_value(ewper, ip, jp, m.imetrics(ji, jj, 3), m.rab(ji, jj, 1), m.rab(ji, jj, 2), Z1);
}

/// How many target points of each kind a plan holds, by kind.
std::map<bl::PointKind, int> kinds_of(const bl::BilinPlan& p) {
    std::map<bl::PointKind, int> n;
    for (const bl::PointPlan& q : p.points) ++n[q.kind];
    return n;
}

/// Compares the plan of m applied to Z1 with the per-point steps at every target point, bit for
/// bit, and `interp_bl` with `cell_value` at every point that has a nearest point.
void expect_plan_is_per_point(const bl::Mapping& m, int ewper, View<const double, 2> X1, View<const double, 2> Y1,
                              View<const double, 2> X2, View<const double, 2> Y2, const Array2f& Z1,
                              const bl::BilinPlan& plan) {
    Array2f Z2(X2.extent(0), X2.extent(1));
    bl::apply_plan(plan, Z1, Z2);
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    long differ = 0, differ_bl = 0;
    for (int jj = 1; jj <= Z2.extent(1); ++jj)
        for (int ji = 1; ji <= Z2.extent(0); ++ji) {
            const float want = per_point(m, ewper, X1, Y1, X2, Y2, Z1, ji, jj);
            if (bits(Z2(ji, jj)) != bits(want) && ++differ <= 5)
                ADD_FAILURE() << "point " << ji << " " << jj << ": " << Z2(ji, jj) << " for " << want;
            const int ip = m.imetrics(ji, jj, 1), jp = m.imetrics(ji, jj, 2), q = m.imetrics(ji, jj, 3);
            if (ip < 1 || jp < 1) continue;
            const double alpha = m.rab(ji, jj, 1), beta = m.rab(ji, jj, 2);
            const float bl_value = bl::interp_bl(ewper, ip, jp, q, alpha, beta, Z1);
            if (bits(bl_value) != bits(cell_value(ewper, ip, jp, q, alpha, beta, Z1)) && ++differ_bl <= 5)
                ADD_FAILURE() << "interp_bl at point " << ji << " " << jj << ": " << bl_value;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(differ_bl, 0);
}

/// A field on grid g: the generator's analytic field at sea, NaN on land, an infinity of either
/// sign at every 37th point and a zero of either sign at every 41st.
Array2f field_with_holes(const Grid2d& g) {
    Array2f z(g.x.extent(0), g.x.extent(1));
    std::ptrdiff_t k = 0;
    for (int j = 1; j <= z.extent(1); ++j)
        for (int i = 1; i <= z.extent(0); ++i, ++k) {
            float v = static_cast<float>(gengrid::analytic_field(g.x(i, j), g.y(i, j), 1));
            if (g.mask(i, j) == 0) v = fnan;
            if (k % 37 == 0) v = k % 2 ? finf : -finf;
            if (k % 41 == 0) v = k % 2 ? 0.0f : -0.0f;
            z(i, j) = v;
        }
    return z;
}

struct GridCase {
    const char* name;
    Grid2d src;
    int ewper;
    Grid2d trg;
    bool masked; // the mapping built for the sea points of the target only
};

/// A regional source without periodicity, cut out of the 1-degree grid.
Grid2d regional() {
    const Grid2d g = test::regular_grid(360, 180);
    Grid2d r{Array2d(60, 40), Array2d(60, 40), Array2i16(60, 40)};
    for (int j = 1; j <= 40; ++j)
        for (int i = 1; i <= 60; ++i) {
            r.x(i, j) = g.x(i + 100, j + 70);
            r.y(i, j) = g.y(i + 100, j + 70);
            r.mask(i, j) = g.mask(i + 100, j + 70);
        }
    return r;
}

/// A global source of 2.5 degrees whose first and last rows lie exactly at the poles.
Grid2d exact_poles() {
    Grid2d s{Array2d(144, 73), Array2d(144, 73), Array2i16(144, 73)};
    for (int j = 1; j <= 73; ++j)
        for (int i = 1; i <= 144; ++i) {
            s.x(i, j) = 2.5 * (i - 1);
            s.y(i, j) = -90.0 + 2.5 * (j - 1);
            s.mask(i, j) = (i + j) % 9 == 0 ? 0 : 1;
        }
    return s;
}

/// The 1-degree regular source with the two rows at and beyond the pole that the scheme adds to it.
Grid2d with_pole_rows(const Grid2d& g) {
    const int ni = g.x.extent(0), nj = g.x.extent(1);
    Grid2d e{Array2d(ni, nj + 2), Array2d(ni, nj + 2), Array2i16(ni, nj + 2)};
    mod_manip::pole_rows(g.x, g.y, e.x, e.y);
    e.mask.fill(1);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) e.mask(i, j) = g.mask(i, j);
    return e;
}

std::vector<GridCase> grid_cases() {
    const Grid2d regular = test::regular_grid(360, 180);
    const Grid2d orca = test::orca_grid(242, 199);
    return {
        {"RegularOntoOrca", regular, 0, orca, false},
        {"RegularOntoOrcaSea", regular, 0, orca, true},
        {"OrcaOntoRegular", orca, 2, regular, false},
        {"RegionalOntoOrca", regional(), -1, orca, false},
        {"ExactPoleRowsOntoOrca", exact_poles(), 0, orca, false},
        {"PoleRowsAddedOntoOrca", with_pole_rows(regular), 0, orca, false},
    };
}

class PlanOnGrids : public ::testing::TestWithParam<GridCase> {};

TEST_P(PlanOnGrids, GivesThePerPointValuesBitForBit) {
    const GridCase& c = GetParam();
    const Array2i8 domain = test::domain_of(c.trg.mask);
    std::optional<View<const std::int8_t, 2>> mask;
    if (c.masked) mask = domain.view();
    mod_manip::DistanceCache cache;
    bl::Mapping m;
    const test::Outcome o = test::run_captured(
        [&] { m = bl::compute_mapping(c.ewper, c.src.x, c.src.y, c.trg.x, c.trg.y, mask, cache).mapping; });
    ASSERT_FALSE(o.stopped);
    const bl::BilinPlan plan = bl::make_plan(m, c.ewper, c.src.x, c.src.y, c.trg.x, c.trg.y);
    const Array2f z = field_with_holes(c.src);
    expect_plan_is_per_point(m, c.ewper, c.src.x, c.src.y, c.trg.x, c.trg.y, z, plan);
    // Many points weigh four corners; a field without holes gives the same too.
    std::map<bl::PointKind, int> n = kinds_of(plan);
    EXPECT_GT(n[bl::PointKind::weighted], 500);
    Array2f plain(z.extent(0), z.extent(1));
    for (int j = 1; j <= z.extent(1); ++j)
        for (int i = 1; i <= z.extent(0); ++i) plain(i, j) = static_cast<float>(0.01 * i - 0.02 * j);
    expect_plan_is_per_point(m, c.ewper, c.src.x, c.src.y, c.trg.x, c.trg.y, plain, plan);
}

INSTANTIATE_TEST_SUITE_P(Generator, PlanOnGrids, ::testing::ValuesIn(grid_cases()), test::CaseName{});

// ---- Hand-made mappings on a 6 x 5 source that reach every kind of point

struct PointCase {
    const char* name;
    int ewper;
    int ip, jp, iqdrn;
    double alpha, beta;
    double lon, lat; // the target point (a point of the source grid copies it)
    bl::PointKind kind;
    float special; // the value of a fixed point
};

const double nan_d = std::numeric_limits<double>::quiet_NaN();

std::vector<PointCase> point_cases() {
    using K = bl::PointKind;
    // Source points lie at lon 10 i, lat 5 j; targets off the grid unless they copy.
    return {
        {"NoNearestPoint", -1, -1, -1, 1, bl::bl_missing, bl::bl_missing, 1.0, 1.0, K::fixed, bl::bl_no_mapping},
        {"NoNearestRowOnly", -1, 3, -1, 1, 0.2, 0.3, 1.0, 1.0, K::fixed, bl::bl_no_mapping},
        {"CoincidentPoint", -1, 3, 2, 1, 0.2, 0.3, 30.000001, 10.0, K::copy, 0.0f},
        {"CoincidentInLatitudeOnly", -1, 3, 2, 1, 0.2, 0.3, 30.0, 10.00002, K::weighted, 0.0f},
        {"Quadrant1", -1, 3, 2, 1, 0.25, 0.5, nan_d, 0.0, K::weighted, 0.0f},
        {"Quadrant2", -1, 3, 2, 2, 0.75, 0.125, nan_d, 0.0, K::weighted, 0.0f},
        {"Quadrant3", -1, 3, 2, 3, 0.5, 0.5, nan_d, 0.0, K::weighted, 0.0f},
        {"Quadrant4", -1, 3, 3, 4, 0.3, 0.6, nan_d, 0.0, K::weighted, 0.0f},
        {"PeriodicWestOfColumn1", 1, 1, 3, 3, 0.4, 0.3, nan_d, 0.0, K::weighted, 0.0f},
        {"PeriodicEastOfTheLastColumn", 0, 6, 3, 1, 0.4, 0.3, nan_d, 0.0, K::weighted, 0.0f},
        {"AlphaZero", -1, 3, 2, 1, 0.0, 0.5, nan_d, 0.0, K::weighted_zeros, 0.0f},
        {"BetaOne", -1, 3, 2, 2, 0.7, 1.0, nan_d, 0.0, K::weighted_zeros, 0.0f},
        {"NearestPointOnly", -1, 3, 2, 4, 0.0, 0.0, nan_d, 0.0, K::weighted_zeros, 0.0f},
        {"EastEdgeWithoutWeightBeyond", -1, 6, 2, 1, 0.0, 0.5, nan_d, 0.0, K::weighted_zeros, 0.0f},
        {"EastEdgeWithAWeightBeyond", -1, 6, 2, 1, 0.3, 0.5, nan_d, 0.0, K::fixed, bl::bl_corner_outside},
        {"WestOfColumn1", -1, 1, 3, 3, 0.4, 0.3, nan_d, 0.0, K::fixed, bl::bl_corner_outside},
        {"BelowRow1", -1, 2, 1, 2, 0.0, 0.0, nan_d, 0.0, K::fixed, bl::bl_corner_outside},
        {"AboveTheTopRow", -1, 2, 5, 1, 0.0, 0.0, nan_d, 0.0, K::fixed, bl::bl_above_top_row},
        {"AboveTheTopRowEastEdge", -1, 6, 5, 1, 0.5, 0.5, nan_d, 0.0, K::fixed, bl::bl_above_top_row},
        {"WeightsCancel", -1, 2, 2, 1, 1.0E10, 0.0, nan_d, 0.0, K::fixed, bl::bl_zero_weights},
        // Two failures at once: the first in the order zero sum, corner index below 1, corner row
        // beyond the grid, weighted corner column beyond it.
        {"WeightsCancelWestOfColumn1", -1, 1, 3, 3, 1.0E10, 0.0, nan_d, 0.0, K::fixed, bl::bl_zero_weights},
        {"WestOfColumn1AboveTheTopRow", -1, 1, 5, 4, 0.3, 0.4, nan_d, 0.0, K::fixed, bl::bl_corner_outside},
    };
}

class PlanOfAPoint : public ::testing::TestWithParam<PointCase> {};

TEST_P(PlanOfAPoint, IsWhatThePerPointStepsGiveOnEveryField) {
    const PointCase& c = GetParam();
    constexpr int ni = 6, nj = 5;
    const test::Coords s = test::regular(ni, 10.0, 10.0, nj, 5.0, 5.0);
    // The target point: the given one, or one that lies off every source point.
    const test::Coords t = test::points({{std::isnan(c.lon) ? 33.3 : c.lon, std::isnan(c.lon) ? 12.1 : c.lat}});
    bl::Mapping m;
    m.imetrics.create(1, 1, 3);
    m.rab.create(1, 1, 2);
    m.ipb.create(1, 1);
    m.imetrics(1, 1, 1) = c.ip;
    m.imetrics(1, 1, 2) = c.jp;
    m.imetrics(1, 1, 3) = c.iqdrn;
    m.rab(1, 1, 1) = c.alpha;
    m.rab(1, 1, 2) = c.beta;
    m.nxi = ni;
    m.nyi = nj;
    const bl::BilinPlan plan = bl::make_plan(m, c.ewper, s.x, s.y, t.x, t.y);
    ASSERT_EQ(plan.points.size(), 1u);
    EXPECT_EQ(plan.points[0].kind, c.kind);
    if (c.kind == bl::PointKind::fixed) {
        EXPECT_EQ(plan.points[0].value, c.special);
    }

    // Fields whose every point in turn is a NaN, an infinity, a zero of either sign: a corner of
    // weight 0 never lets them through, the others do as the per-point routine does.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> value(-20.0f, 20.0f);
    Array2f z(ni, nj);
    for (const float odd : {fnan, finf, -finf, 0.0f, -0.0f}) {
        for (int p = 0; p < ni * nj; ++p) {
            for (float& v : z.values()) v = value(gen);
            z.data()[p] = odd;
            expect_plan_is_per_point(m, c.ewper, s.x, s.y, t.x, t.y, z, plan);
        }
    }
    // Every value a zero of a random sign: the sign of the sum is the per-point routine's.
    for (int n = 0; n < 64; ++n) {
        for (float& v : z.values()) v = gen() % 2 ? 0.0f : -0.0f;
        expect_plan_is_per_point(m, c.ewper, s.x, s.y, t.x, t.y, z, plan);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PlanOfAPoint, ::testing::ValuesIn(point_cases()), test::CaseName{});

// ---- Through the scheme: later calls by the plan, and the calls that change nothing in the state

using PlanThroughScheme = test::SeveralThreads<>;

// A regular source near the pole (pole rows added) onto the ORCA-like grid. After a first call
// that finds the top target row without values (and one that does not), a later call by
// `bilin_2d`, and by `bilin_2d_again` on one thread and on several, gives what a first call on
// that field gives, under the first call's decision on the top row.
TEST_F(PlanThroughScheme, LaterCallsGiveWhatAFirstCallGives) {
    test::ScratchDir dir;
    const Grid2d src = test::regular_grid(360, 180);
    const Grid2d trg = test::orca_grid(242, 199);
    constexpr int nx = 242, ny = 199;
    Array2f later(360, 180);
    for (int j = 1; j <= 180; ++j)
        for (int i = 1; i <= 360; ++i) later(i, j) = static_cast<float>(std::sin(0.1 * i) * 3.0 + 0.05 * j);
    // A field whose northern source rows hold -9999: the top target row averages it.
    Array2f north_missing = later;
    for (int j = 150; j <= 180; ++j)
        for (int i = 1; i <= 360; ++i) north_missing(i, j) = -9999.0f;

    const auto call = [&](bl::BilinState& state, bool& first, const Array2f& z1) {
        Array2f z2(nx, ny);
        const test::Outcome o = test::run_captured([&] {
            bl::bilin_2d(state, first, true, bl::north_fold::t_pivot, 0, src.x, src.y, z1, trg.x, trg.y, z2, "plan");
        });
        EXPECT_FALSE(o.stopped);
        return z2;
    };
    bl::BilinState fresh;
    bool fresh_first = true;
    const Array2f first_on_later = call(fresh, fresh_first, later);
    ASSERT_FALSE(fresh.l_last_y_row_missing);

    for (const bool rebuilt : {true, false}) {
        SCOPED_TRACE(rebuilt ? "top row rebuilt" : "top row kept");
        bl::BilinState state;
        bool first = true;
        call(state, first, rebuilt ? north_missing : field_with_holes(src));
        ASSERT_EQ(state.l_last_y_row_missing, rebuilt);
        ASSERT_TRUE(state.plan.made);

        Array2f want = first_on_later;
        if (rebuilt)
            for (int i = 2; i <= nx; ++i) want(i, ny) = want(nx - i + 2, ny - 2);
        EXPECT_TRUE(test::same_bits(call(state, first, later), want));
        for (const int threads : {1, test::several_threads}) {
            Array2f again(nx, ny);
            test::on_threads(threads, [&] {
                bl::BilinWork work;
                bl::bilin_2d_again(state, bl::north_fold::t_pivot, later, again, work);
                return 0;
            });
            EXPECT_TRUE(test::same_bits(again, want)) << threads << " threads";
        }
    }
}

} // namespace
