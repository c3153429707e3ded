// The vertical stage of one target column, and the walk over a column's intervals.
#include "interp/mod_akima_1d.hpp"
#include "interp/mod_interp.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using zirmo::Array1f;
using zirmo::View;
using zirmo::mod_akima_1d::Akima1dWork;
using zirmo::mod_akima_1d::akima_1d;
using zirmo::mod_interp::akima_1d_walk;
using zirmo::mod_interp::ColumnLevels;
using zirmo::mod_interp::last_level_within;
using zirmo::mod_interp::vertical_column;
using zirmo::mod_interp::VerticalKinds;
using zirmo::mod_interp::walk_applies;

namespace {

// The array takes its length from the list; v[0] becomes element 1. An empty list gives an array
// of length 0, which the walk tests use.
Array1f values(const std::vector<float>& v) { return Array1f({static_cast<int>(v.size())}, v); }

using Mask1 = zirmo::Array<std::int16_t, 1>;
Mask1 mask_of(const std::vector<std::int16_t>& v) { return Mask1({static_cast<int>(v.size())}, v); }

// The 1-D scheme's value at each of `t`, for the source profile (x, y).
std::vector<float> scheme(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& t) {
    // The reference calls the scheme directly, without the reordering, the mask or the copying
    // below the source that vertical_column adds.
    const Array1f vx1 = values(x), vy1 = values(y), vx2 = values(t);
    Array1f vy2(static_cast<int>(t.size()));
    akima_1d(vx1, vy1, vx2, vy2);
    return vy2.values();
}

// Compares floats by their representation: 0 and -0 count as different, and a NaN equals another
// with the same bits, neither of which holds for ==.
std::vector<std::uint32_t> bits(const std::vector<float>& v) {
    std::vector<std::uint32_t> b;
    for (float x : v) b.push_back(std::bit_cast<std::uint32_t>(x));
    return b;
}

// Lies outside the values 1 to 4 of the source profiles, so an element that was never written can
// be recognised.
constexpr float rmask = -99.0F;

} // namespace

// ---- The deepest target level within the source column

TEST(InterpColumn, LastLevelWithinTheSourceColumn) {
    struct Case {
        std::vector<float> depth;
        // The depth the target levels are held against. A level exactly at zin is still within it,
        // as the first case shows with 30 and 30.
        float zin;
        int jklast;
    };
    const Case cases[] = {
        {{10, 20, 30}, 30, 3},         // none deeper: every level
        {{10, 20, 30}, 1000, 3},       //
        {{10, 20, 35, 50, 60}, 40, 3}, // the run stops at the first level deeper
        {{45, 50}, 40, 1},             // level 1 already deeper: level 1 all the same
        {{10, 50, 20}, 40, 1},         // level 2 deeper: the run ends there, whatever follows
        {{10, 20, 50, 30}, 40, 2},     //
        {{10}, 5, 1},                  //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "zin " << c.zin << ", " << c.depth.size() << " levels");
        // The result is a level number from 1 and never 0, even if level 1 is too deep, so the
        // caller has at least one level to work with.
        EXPECT_EQ(last_level_within(values(c.depth), c.zin), c.jklast);
    }
}

// ---- One column, z and s-levels

TEST(InterpColumn, ShortProfilesOnZAndSLevels) {
    // Source: depths 10 ... 40 m, values 1 ... 4 (s-levels list them from the deepest up).
    const std::vector<float> z_depth = {10, 20, 30, 40}, z_value = {1, 2, 3, 4};
    const float v35 = scheme(z_depth, z_value, {35})[0];
    const float v25 = scheme(z_depth, z_value, {25})[0];
    ASSERT_NEAR(v35, 3.5F, 1e-5F);
    struct Case {
        const char* name;
        VerticalKinds kinds;
        bool lmout;
        std::vector<float> depth_trg;
        std::vector<std::int16_t> mask;
        std::vector<float> expected;
        int jklast, nlev;
    };
    const std::vector<std::int16_t> sea5 = {1, 1, 1, 1, 1};
    const Case cases[] = {
        {"z to z: levels below the source copy the deepest level within it",
         {false, false},
         false,
         {10, 20, 35, 50, 60},
         sea5,
         {1, 2, v35, v35, v35},
         3,
         3},
        {"z to z: first target deeper than the source", {false, false}, false, {45, 50}, {1, 1}, {4, 4}, 1, 1},
        {"z to z: every target within", {false, false}, false, {10, 25, 40}, {1, 1, 1}, {1, v25, 4}, 3, 3},
        {"z to z, masked: the sea levels are interpolated",
         {false, false},
         true,
         {10, 20, 35, 50, 60},
         {1, 1, 0, 0, 0},
         {1, 2, rmask, rmask, rmask},
         3,
         2},
        {"z to sigma: in increasing depth, written back in s-level order",
         {false, true},
         false,
         {35, 20, 10},
         {1, 1, 1},
         {v35, 2, 1},
         3,
         3},
        {"sigma to z", {true, false}, false, {10, 20, 35, 50, 60}, sea5, {1, 2, v35, v35, v35}, 3, 3},
        {"sigma to sigma", {true, true}, false, {50, 35, 20, 10}, {1, 1, 1, 1}, {v35, v35, 2, 1}, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> sd = z_depth, sv = z_value;
        if (c.kinds.deepest_first_in) {
            std::reverse(sd.begin(), sd.end());
            std::reverse(sv.begin(), sv.end());
        }
        Array1f depth_src = values(sd), data_src = values(sv), depth_trg = values(c.depth_trg);
        Array1f data_trg(static_cast<int>(c.depth_trg.size()));
        data_trg.fill(rmask);
        const Mask1 mask = mask_of(c.mask);
        Akima1dWork work;
        const ColumnLevels got =
            vertical_column(c.kinds, c.lmout, depth_src, data_src, depth_trg, mask, data_trg, work);
        EXPECT_EQ(data_trg.values(), c.expected);
        EXPECT_EQ(got.jklast, c.jklast);
        EXPECT_EQ(got.nlev, c.nlev);
        EXPECT_EQ(depth_trg.values(), c.depth_trg); // the target depths come back in their order
        EXPECT_EQ(depth_src.values(), z_depth);     // the source column ends in increasing depth
        EXPECT_EQ(data_src.values(), z_value);
    }
}

TEST(InterpColumn, ColumnsOfAThreeDimensionalFieldAreStridedViews) {
    // The column (2, 1, :) of (2, 1, nk) arrays: the values of the other column stay as they are.
    zirmo::Array3f depth_src(2, 1, 3), data_src(2, 1, 3), depth_trg(2, 1, 2), data_trg(2, 1, 2);
    zirmo::Array<std::int16_t, 3> mask(2, 1, 2);
    for (int k = 1; k <= 3; ++k) {
        // The other column gets depths that would spoil the result. The two columns alternate in
        // memory, so a view that ignored its stride would read -1 between the real depths.
        depth_src(1, 1, k) = -1.0F;
        depth_src(2, 1, k) = 10.0F * static_cast<float>(k);
        data_src(2, 1, k) = static_cast<float>(k);
    }
    depth_trg(2, 1, 1) = 20.0F;
    depth_trg(2, 1, 2) = 30.0F;
    data_trg.fill(rmask);
    Akima1dWork work;
    // Masking is off, so the mask column is passed without having been filled. The targets 20 and
    // 30 m are source levels 2 and 3, which makes the expected values exact.
    vertical_column({}, false, depth_src.column(2, 1), data_src.column(2, 1), depth_trg.column(2, 1), mask.column(2, 1),
                    data_trg.column(2, 1), work);
    EXPECT_EQ(data_trg(2, 1, 1), 2.0F);
    EXPECT_EQ(data_trg(2, 1, 2), 3.0F);
    // The neighbouring output column must keep its fill; a write with the wrong stride would land
    // here.
    EXPECT_EQ(data_trg(1, 1, 1), rmask);
    EXPECT_EQ(data_trg(1, 1, 2), rmask);
}

// ---- The source levels the scheme reads, and the target levels made from missing values

// The levels `source_levels_read` gives for a target are those whose values the scheme's value
// depends on: changing any other source value leaves it bit for bit, changing one of them moves
// it (generic values, no slope tie), on profiles of 1, 2, 3, 5 and 8 points and targets between,
// on and beyond the points.
TEST(InterpColumn, SourceLevelsReadAreThoseTheValueDependsOn) {
    using zirmo::mod_interp::source_levels_read;
    for (const int ns : {1, 2, 3, 5, 8}) {
        std::vector<float> x, y;
        for (int k = 1; k <= ns; ++k) {
            x.push_back(10.0F * static_cast<float>(k * k));
            y.push_back(std::sin(0.7F * static_cast<float>(k)) + 0.1F * static_cast<float>(k));
        }
        std::vector<float> targets = {1.0F, x.front(), x.back(), x.back() + 5.0F};
        for (int k = 1; k < ns; ++k) targets.push_back(0.5F * (x[k - 1] + x[k]) + 1.0F);
        for (const float t : targets) {
            SCOPED_TRACE(::testing::Message() << ns << " points, target " << t);
            const auto r = source_levels_read(values(x), t);
            ASSERT_TRUE(r.first >= 1 && r.first <= r.last && r.last <= ns);
            const float v = scheme(x, y, {t})[0];
            for (int l = 1; l <= ns; ++l) {
                std::vector<float> moved = y;
                moved[static_cast<std::size_t>(l - 1)] += 1.0E20F;
                const float w = scheme(x, moved, {t})[0];
                if (l < r.first || l > r.last) {
                    EXPECT_EQ(bits({w}), bits({v})) << "level " << l << " is read";
                } else {
                    EXPECT_NE(bits({w}), bits({v})) << "level " << l << " is not read";
                }
            }
        }
    }
    EXPECT_GT(source_levels_read(values({}), 5.0F).first, source_levels_read(values({}), 5.0F).last);
}

// A column whose deepest source levels hold the missing value (below the sea floor), or a NaN:
// each target level made from one of them takes the fill value, and the levels below the source
// column copy it; the others keep the scheme's value bit for bit.
TEST(InterpColumn, TargetLevelsMadeFromAMissingValueTakeTheFillValue) {
    const float missing = 1.0E20F;
    const std::vector<float> depth = {5, 15, 30, 50, 80, 120, 170, 230};
    const std::vector<float> sea = {9, 8.5F, 8, 7, 6, 5, 4.5F, 4};
    const std::vector<float> t = {10, 40, 60, 100, 150, 200, 230, 300};
    const zirmo::mod_interp::MissingSource m{missing, rmask};
    struct Case {
        const char* name;
        std::vector<float> data;
        std::vector<bool> filled; // by target level
    };
    std::vector<float> floor = sea;
    floor[6] = floor[7] = missing; // the floor at 120 m
    std::vector<float> nan = sea;
    nan[0] = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        // 10 m reads levels 1 ... 4; 40 m 1 ... 6; 60 m 2 ... 7; 100 m 3 ... 8; then every level reads 7 or 8.
        {"a sea floor", floor, {false, false, true, true, true, true, true, true}},
        {"a NaN at the surface", nan, {true, true, false, false, false, false, false, false}},
        {"no missing value", sea, {false, false, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool deepest_first : {false, true}) {
            SCOPED_TRACE(deepest_first ? "source stored deepest first" : "source stored from the surface");
            std::vector<float> d = depth, v = c.data;
            if (deepest_first) {
                std::reverse(d.begin(), d.end());
                std::reverse(v.begin(), v.end());
            }
            Array1f depth_src = values(d), data_src = values(v), depth_trg = values(t);
            Array1f got(static_cast<int>(t.size()));
            const Mask1 mask = mask_of(std::vector<std::int16_t>(t.size(), 1));
            Akima1dWork work;
            vertical_column({deepest_first, false}, false, depth_src, data_src, depth_trg, mask, got, work, &m);
            const std::vector<float> want = scheme(depth, c.data, t);
            for (std::size_t k = 0; k < t.size(); ++k) {
                if (c.filled[k]) {
                    EXPECT_EQ(got.values()[k], rmask) << t[k] << " m";
                } else {
                    EXPECT_EQ(bits({got.values()[k]}), bits({want[k]})) << t[k] << " m";
                }
            }
        }
    }
}

// ---- The walk against the 1-D scheme

TEST(InterpColumn, WalkAppliesToStrictlyIncreasingSourcesAndTargetsThatDoNotDecrease) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> x, t;
        bool applies;
    };
    // The walk moves forward through the intervals and does not go back, so it needs ordered
    // depths, and at least three source points. Repeated targets are allowed, since they stay in
    // the same place. A NaN fails the ordering because comparisons with it are false.
    const Case cases[] = {
        {"increasing, targets repeated", {1, 2, 3}, {0, 2, 2, 5}, true},
        {"no target", {1, 2, 3}, {}, true},
        {"two source points", {1, 2}, {1.5F}, false},
        {"a repeated source depth", {1, 2, 2, 3}, {1.5F}, false},
        {"a source of zeros beyond the data", {5, 10, 0, 0}, {1}, false},
        {"targets going up again", {1, 2, 3}, {2.5F, 1.5F}, false},
        {"a target that is not a number", {1, 2, 3}, {nan}, false},
        {"a source depth that is not a number", {1, nan, 3}, {1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk_applies(values(c.x), values(c.t)), c.applies);
    }
}

TEST(InterpColumn, WalkGivesTheValuesOfTheSchemeBitForBit) {
    // The fixed seed repeats the same engine sequence on every run, so a trial named in a failure
    // can be reached again.
    std::mt19937 gen(20240611);
    std::uniform_real_distribution<float> step(0.01F, 80.0F), value(-5.0F, 30.0F), unit(0.0F, 1.0F);
    // The ranges start at 0 so that empty sources, empty targets and sources of one or two points
    // occur too.
    std::uniform_int_distribution<int> ns_of(0, 60), nt_of(0, 80);
    // Both work areas are kept through all trials while the sizes go up and down, so values left
    // by a longer column must not affect a shorter one.
    Akima1dWork walk_work, scheme_work;
    int walked = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const int ns = ns_of(gen), nt = nt_of(gen);
        std::vector<float> x, y, t;
        // Each step is positive, so the source depths increase. After the loop d lies one step
        // beyond the last of them and sets the range of the targets.
        float d = step(gen);
        for (int k = 0; k < ns; ++k) {
            x.push_back(d);
            y.push_back(value(gen));
            d += step(gen);
        }
        for (int k = 0; k < nt; ++k) {
            const float u = unit(gen);
            // About three in ten targets repeat a source depth exactly, which random numbers would
            // hardly ever do. The test on ns also keeps the remainder below from dividing by 0.
            if (ns > 0 && u < 0.3F) {
                t.push_back(x[static_cast<std::size_t>(gen() % static_cast<unsigned>(ns))]); // hits
            } else {
                t.push_back(-10.0F + u * (d + 20.0F)); // below, inside and beyond the source
            }
        }
        const int kind = trial % 4; // sorted targets mostly; some cases the walk must leave alone
        if (kind != 3) std::sort(t.begin(), t.end());
        // Two equal depths break the strict increase, so walk_applies must refuse the column while
        // the values still have to agree.
        if (kind == 2 && ns >= 3) x[1] = x[2]; // a repeated source depth
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", ns " << ns << ", nt " << nt);
        const Array1f vx1 = values(x), vy1 = values(y), vx2 = values(t);
        Array1f fast(nt), plain(nt);
        if (walk_applies(vx1, vx2)) ++walked;
        // Called even where walk_applies is false: the function must then give the scheme's values
        // all the same.
        akima_1d_walk(vx1, vy1, vx2, fast, walk_work);
        akima_1d(vx1, vy1, vx2, plain, scheme_work);
        ASSERT_EQ(bits(fast.values()), bits(plain.values()));
        // The Part's scan of the intervals from the first: hits, ends and points beyond.
        for (int jt = 1; jt <= nt && ns >= 2; ++jt) {
            const float tt = vx2(jt);
            if (tt < vx1(1)) {
                ASSERT_EQ(fast(jt), vy1(1));
                continue;
            }
            const auto p = zirmo::mod_akima_1d::place_by_scan(vx1, tt);
            if (p.kind == zirmo::mod_akima_1d::Place::Kind::hit) {
                ASSERT_EQ(fast(jt), vy1(p.k));
            } else if (p.kind == zirmo::mod_akima_1d::Place::Kind::beyond) {
                ASSERT_EQ(fast(jt), vy1(ns));
            }
        }
    }
    // Guards against a test that passes without walking. Kinds 0 and 1 are 1500 of the 3000
    // trials, and 58 of the 61 possible source sizes have 3 points or more, which makes about 1426
    // expected.
    EXPECT_GT(walked, 1200); // the sorted targets on increasing sources of 3 points or more
}
