// The 3-D interpolation driver: source levels, horizontal stage, vertical stage, bounds and mask.
#include "interp/mod_interp.hpp"

#include "boundaries/mod_drown.hpp"
#include "common/test_common.hpp"
#include "interp/mod_akima_1d.hpp"
#include "support/interrupt.hpp"
#include "test_mod_interp_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <string>
#include <vector>

using zirmo::Array1f;
using zirmo::Array3f;
using zirmo::mod_interp::extrp_hl;
using zirmo::test::concat;
using zirmo::test::drown_notice;
using zirmo::test::identity_run;
using zirmo::test::InterpRun;
using zirmo::test::Lines;
using zirmo::test::pattern;
using zirmo::test::pattern_field;
using zirmo::test::run_captured;
using zirmo::test::sigma_source;
using zirmo::test::sigma_target;

namespace {

// Compared word for word with the captured output, so the leading spaces count. It is expected
// once, after the lines of the last source level, in the completed runs with identical levels that
// check their whole output.
const std::string skip_line =
    "   *** skipping vertical interpolation as source and target vertical levels are identical!";

// Heads the lines of each source level; jk counts from 1 as the arrays do, so level 2 gives "
// Level : 2".
std::string level_line(int jk) { return "  Level : " + std::to_string(jk); }

// A run of identical levels: the horizontal stage's result is handed through.
InterpRun identical_levels_run(int ni, int nj, int nk) {
    // With the flag set no target levels are needed: the tests can compare data3d_out directly
    // with the source pattern, and a difference then comes from the source or horizontal stage, or
    // from the bounds and mask.
    InterpRun r = identity_run(ni, nj, nk);
    r.trg.l_identical_levels = true;
    return r;
}

// Target levels at `depths` (m), sea everywhere, the output created with them.
void set_target_levels(InterpRun& r, const std::vector<float>& depths) {
    const int ni = r.trg.ni_out, nj = r.trg.nj_out, nk = static_cast<int>(depths.size());
    r.trg.nk_out = nk;
    const bool once = zirmo::mod_conf::one_depth_column(r.trg.level_kind_out);
    r.trg.depth_out.create(once ? 1 : ni, once ? 1 : nj, nk);
    r.trg.mask_out.create(ni, nj, nk);
    r.trg.mask_out.fill(1);
    r.f.data3d_out.create(ni, nj, nk);
    for (int k = 1; k <= nk; ++k) r.trg.depth_out.level(k).fill(depths[static_cast<std::size_t>(k - 1)]);
}

} // namespace

// ---- Stage 1: the source levels

TEST(Interp3d, EachLevelIsAnnouncedThenReorientedAndDrownedOrNoticed) {
    InterpRun r = identical_levels_run(6, 5, 2);
    // A latitude increment of -1 makes the run turn the rows of the source field round.
    r.src.nlat_inc_in = -1;
    const auto o = run_captured([&] { r.run_3d(); });
    ASSERT_FALSE(o.stopped);
    // The lines alternate level by level, which shows that level 1 is fully prepared before level
    // 2 is announced, rather than all levels being announced first.
    EXPECT_EQ(o.lines, concat(concat(concat({level_line(1)}, drown_notice), concat({level_line(2)}, drown_notice)),
                              {skip_line}));
    Array3f expected(6, 5, 2);
    // With five rows, row j receives row 6 - j: row 1 takes row 5, row 2 takes row 4 and row 3
    // stays where it is.
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= 5; ++j)
            for (int i = 1; i <= 6; ++i) expected(i, j, k) = pattern(i, 6 - j, k);
    // The source field itself is changed by the run, not a copy of it, so it must equal the turned
    // field as well as the output.
    EXPECT_EQ(r.f.data3d_in, expected);
    EXPECT_EQ(r.f.data3d_out, expected);
}

TEST(Interp3d, LandOfEachLevelIsDrownedWithItsOwnMaskAndSmoothedWithIt) {
    // ni = 10: ni / 2 = 5 passes and 10 smoothing passes, whatever the output masking.
    const int ni = 10, nj = 7;
    // With 0 the smoothing and its message must both be absent; with 2 both must follow the
    // drowning of each level.
    for (const int ismooth : {0, 2}) {
        SCOPED_TRACE(ismooth);
        InterpRun r = identical_levels_run(ni, nj, 2);
        r.ninput.ldrown = true;
        r.ninput.ismooth = ismooth;
        r.nhtarget.lmout = true;
        // The land block covers i = 2 to 9 and j = 2 to 6 of a 10 by 7 grid, which leaves a ring
        // of sea one point wide to fill it from. Level 1 stays all sea, so using one level's mask
        // for the other would give different values.
        for (int j = 2; j <= 6; ++j)
            for (int i = 2; i <= 9; ++i) {
                r.src.mask_in(i, j, 2) = 0; // land on level 2 only
                r.f.data3d_in(i, j, 2) = 1.0E20F;
            }
        r.f.data3d_in(3, 3, 1) = 50.0F; // something for the smoothing of level 1
        // Copied after the land and the spike are set but before the run, because run_3d changes
        // data3d_in in place.
        Array3f expected = r.f.data3d_in;
        for (int k = 1; k <= 2; ++k) {
            // The reference applies the two operations directly, in the order the run must keep:
            // land is filled first, so that the smoothing works on the filled values and not on
            // 1.0E20.
            zirmo::mod_drown::drown(-1, expected.level(k), r.src.mask_in.level(k), ni / 2, 10);
            if (ismooth > 0) zirmo::mod_drown::smooth(-1, expected.level(k), ismooth, r.src.mask_in.level(k));
        }
        const auto o = run_captured([&] { r.run_3d(); });
        ASSERT_FALSE(o.stopped);
        Lines lines;
        for (int k = 1; k <= 2; ++k) {
            lines.push_back(level_line(k));
            lines.push_back(" *** Extrapolating source data over land at level jk = " + std::to_string(k));
            // The "#00" before the number holds for levels of one digit only, and the "2 times" is
            // the one nonzero ismooth of the loop. Change the text if either grows.
            if (ismooth > 0) lines.push_back("     --- sst: smoothing level #00" + std::to_string(k) + "  2 times!");
        }
        lines.push_back(skip_line);
        EXPECT_EQ(o.lines, lines);
        EXPECT_EQ(r.f.data3d_in, expected);
        EXPECT_EQ(r.f.data3d_out, expected);
        // The point (5, 4) lies inside the land block. This check does not depend on the
        // reference: were both sides to leave 1.0E20 in place, the equalities above would still
        // pass and only this line would fail.
        EXPECT_LT(r.f.data3d_out(5, 4, 2), 1000.0F);
    }
}

// ---- Stage 2: the horizontal stage and the methods

TEST(Interp3d, NoXyCopiesTheLevelsInTheOrderOfTheFileWithTheirDepths) {
    for (const bool sigma_in : {false, true}) {
        SCOPED_TRACE(sigma_in ? "sigma source" : "z source");
        InterpRun r = identical_levels_run(6, 5, 2);
        r.noutput.cmethod = "no_xy";
        r.src.nlat_inc_in = -1; // not reoriented
        if (sigma_in) sigma_source(r);
        // Depths varying from column to column, negative; z levels hold one depth per level.
        for (int j = 1; j <= r.src.depth_in.extent(1); ++j)
            for (int i = 1; i <= r.src.depth_in.extent(0); ++i) r.src.depth_in(i, j, 1) = -static_cast<float>(i + j);
        const auto o = run_captured([&] { r.run_3d(); });
        ASSERT_FALSE(o.stopped);
        EXPECT_EQ(o.lines, concat(concat(concat({level_line(1)}, drown_notice), concat({level_line(2)}, drown_notice)),
                                  {skip_line}));
        EXPECT_EQ(r.f.data3d_tmp, pattern_field(6, 5, 2));
        EXPECT_EQ(r.f.data3d_out, pattern_field(6, 5, 2));
        EXPECT_EQ(r.f.depth_in_trgt2d, r.src.depth_in);
        EXPECT_EQ(r.f.depth_in_trgt2d(1, 1, 2), 15.0F);
    }
}

// "no_xy" levels keep the order of the file, the mask the orientation of the coordinates: a
// source whose rows were reversed and columns rotated has each level extrapolated over the land
// of its own points, the mask turned back into the file's order.
TEST(Interp3d, NoXyLevelsAreDrownedWithTheirMaskInTheOrderOfTheFile) {
    const int ni = 8, nj = 6;
    InterpRun r = identical_levels_run(ni, nj, 2);
    r.noutput.cmethod = "no_xy";
    r.ninput.ldrown = true;
    r.src.nlat_inc_in = -1;
    r.src.nlon_inc_in = -1;
    r.src.i_chg_lon = 4; // the file's column 4 is the mask's column 1
    // Land in the file's order: a block at (2 ... 3, 5 ... 6) on level 1, (6 ... 7, 1 ... 2) on level 2.
    zirmo::Array3i16 stored(ni, nj, 2);
    stored.fill(1);
    for (int j = 5; j <= 6; ++j)
        for (int i = 2; i <= 3; ++i) stored(i, j, 1) = 0;
    for (int j = 1; j <= 2; ++j)
        for (int i = 6; i <= 7; ++i) stored(i, j, 2) = 0;
    // The mask as the source set-up holds it: rows reversed, then column i_chg_lon first.
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) r.src.mask_in(i, j, k) = stored((i + 2) % ni + 1, nj + 1 - j, k);
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i)
                if (stored(i, j, k) == 0) r.f.data3d_in(i, j, k) = 1.0E20F;
    Array3f expected = r.f.data3d_in;
    for (int k = 1; k <= 2; ++k) zirmo::mod_drown::drown(-1, expected.level(k), stored.level(k), ni / 2, 10);
    const auto o = run_captured([&] { r.run_3d(); });
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(o.lines, (Lines{level_line(1), " *** Extrapolating source data over land at level jk = 1", level_line(2),
                              " *** Extrapolating source data over land at level jk = 2", skip_line}));
    EXPECT_EQ(r.f.data3d_out, expected);
    for (const float v : r.f.data3d_out.values()) ASSERT_LT(v, 1000.0F);
    // The mask the driver holds is left as it was.
    EXPECT_EQ(r.src.mask_in(1, 1, 2), stored(3, 6, 2));
}

// Not extrapolated, identical levels: each target level is its source level, its missing values
// (and NaN) the fill value, declared as such by the run; other methods hand them through.
TEST(Interp3d, NoXyWithoutExtrapolationMarksMissingSourceValues) {
    for (const char* method : {"no_xy", "akima"}) {
        SCOPED_TRACE(method);
        InterpRun r = identical_levels_run(6, 5, 2);
        r.noutput.cmethod = method;
        r.nhtarget.rmaskvalue = -99.0F;
        r.state.missing_source = zirmo::mod_interp::MissingSource{1.0E20F};
        r.f.data3d_in(2, 3, 2) = 1.0E20F;
        r.f.data3d_in(4, 1, 1) = std::numeric_limits<float>::quiet_NaN();
        const auto o = run_captured([&] { r.run_3d(); });
        ASSERT_FALSE(o.stopped);
        const bool no_xy = std::string(method) == "no_xy";
        EXPECT_EQ(zirmo::mod_interp::marks_missing_source(r.ninput, r.noutput), no_xy);
        EXPECT_EQ(r.f.data3d_out(2, 3, 2), no_xy ? -99.0F : 1.0E6F); // else clipped to vmax
        if (no_xy) {
            EXPECT_EQ(r.f.data3d_out(4, 1, 1), -99.0F);
        }
        EXPECT_EQ(r.f.data3d_out(3, 3, 2), pattern(3, 3, 2));
    }
}

TEST(Interp3d, SourceDepthsAreInterpolatedUnlessOnZLevelsAndOnlyTheFieldRowsAreFilled) {
    for (const bool sigma_in : {false, true}) {
        SCOPED_TRACE(sigma_in ? "sigma source" : "z source");
        InterpRun r = identical_levels_run(6, 5, 2);
        if (sigma_in) sigma_source(r);
        r.trg.jj_ex_top = 4; // rows 4 and 5 copy row 3
        for (int j = 1; j <= r.src.depth_in.extent(1); ++j)
            for (int i = 1; i <= r.src.depth_in.extent(0); ++i)
                r.src.depth_in(i, j, 2) = -static_cast<float>(10 * i + j);
        const auto o = run_captured([&] { r.run_3d(); });
        ASSERT_FALSE(o.stopped);
        EXPECT_FALSE(r.f.l_first_call_interp_routine);
        Array3f expected = pattern_field(6, 5, 2);
        for (int k = 1; k <= 2; ++k) extrp_hl(4, 0, 1, expected.level(k));
        EXPECT_EQ(r.f.data3d_tmp, expected);
        // The depths as they are: the levels are identical, so none is made absolute. z levels
        // keep theirs as one column.
        EXPECT_EQ(r.f.depth_in_trgt2d.extent(0), sigma_in ? 6 : 1);
        for (int j = 1; j <= r.f.depth_in_trgt2d.extent(1); ++j)
            for (int i = 1; i <= r.f.depth_in_trgt2d.extent(0); ++i) {
                EXPECT_EQ(r.f.depth_in_trgt2d(i, j, 1), 5.0F);
                EXPECT_EQ(r.f.depth_in_trgt2d(i, j, 2), -static_cast<float>(10 * i + j));
            }
    }
}

TEST(Interp3d, NoXyWithSmoothingAndUnknownMethodsStop) {
    struct Case {
        const char* method;
        int ismooth;
        Lines lines;
    };
    const Case cases[] = {
        {"no_xy", 1,
         concat(concat({level_line(1)}, drown_notice),
                {" ERROR: makes no sense to perform \"no_xy\" vertical interpolation and to have ismooth > 0 !"})},
        // Detected at the first level of the horizontal stage, after every level is prepared.
        {"xy", 0,
         concat(concat(concat({level_line(1)}, drown_notice), concat({level_line(2)}, drown_notice)),
                {" Interpolation method \"xy\" is unknown!!!"})},
        {" akim", 0,
         concat(concat(concat({level_line(1)}, drown_notice), concat({level_line(2)}, drown_notice)),
                {" Interpolation method \" akim\" is unknown!!!"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        InterpRun r = identical_levels_run(6, 5, 2);
        r.noutput.cmethod = c.method;
        r.ninput.ismooth = c.ismooth;
        const auto o = run_captured([&] { r.run_3d(); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.lines, c.lines);
    }
}

TEST(Interp3d, SignalReceivedStopsTheRunBeforeTheHorizontalStage) {
    InterpRun r = identical_levels_run(6, 5, 2);
    const Array3f record = r.f.data3d_in;
    const zirmo::interrupt::Handlers handlers;
    zirmo::interrupt::detail::record(SIGTERM);
    const auto o = run_captured([&] { r.run_3d(); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 143);
    // The loop over the source levels looks at the signal before each of them: nothing is
    // prepared, interpolated nor handed through.
    EXPECT_EQ(o.lines, (Lines{" ", " Run interrupted by SIGTERM (status 143)"}));
    EXPECT_EQ(r.f.data3d_in, record);
    for (const float v : r.f.data3d_out.values()) ASSERT_EQ(v, 0.0F);
}

// ---- Stage 3: the vertical stage

TEST(Interp3d, ColumnsAreInterpolatedOntoTheTargetLevelsAndDepthsMadeAbsolute) {
    // Source levels 5, 15, 25 m; target levels 15, 20, 25, 40 m given negative. 15 and 25 hit
    // source levels; 40 lies below the source column and copies the level at 25 m.
    InterpRun r = identity_run(4, 3, 3);
    set_target_levels(r, {-15.0F, -20.0F, -25.0F, -40.0F});
    r.nhtarget.rmaskvalue = -99.0F;
    const auto o = run_captured([&] { r.run_3d(); });
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(o.lines, concat(concat(concat({level_line(1)}, drown_notice), concat({level_line(2)}, drown_notice)),
                              concat({level_line(3)}, drown_notice)));
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i) {
            SCOPED_TRACE(::testing::Message() << i << "," << j);
            const Array1f x({3}, {5.0F, 15.0F, 25.0F});
            const Array1f y({3}, {pattern(i, j, 1), pattern(i, j, 2), pattern(i, j, 3)});
            const Array1f t({1}, {20.0F});
            Array1f v(1);
            zirmo::mod_akima_1d::akima_1d(x, y, t, v);
            EXPECT_EQ(r.f.data3d_out(i, j, 1), pattern(i, j, 2));
            EXPECT_EQ(r.f.data3d_out(i, j, 2), v(1));
            EXPECT_EQ(r.f.data3d_out(i, j, 3), pattern(i, j, 3));
            EXPECT_EQ(r.f.data3d_out(i, j, 4), pattern(i, j, 3));
        }
    EXPECT_EQ(r.trg.depth_out(1, 1, 4), 40.0F); // z levels, held once
    EXPECT_EQ(r.f.nlev, 3);
}

TEST(Interp3d, SLevelColumnsAreInterpolatedInIncreasingDepthAndWrittenInSLevelOrder) {
    // Source levels at 5, 15, 25 m, target levels at 15, 20, 25 m; s-levels list them from the
    // deepest up and are computed negative. The values come from the source level of the same depth.
    struct Case {
        const char* name;
        bool sigma_in, sigma_out;
    };
    const Case cases[] = {{"z to sigma", false, true}, {"sigma to z", true, false}, {"sigma to sigma", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterpRun r = identity_run(4, 3, 3);
        const std::vector<float> z_src = {5.0F, 15.0F, 25.0F}, z_trg = {15.0F, 20.0F, 25.0F};
        auto level_in = [&](int k) { return c.sigma_in ? 4 - k : k; }; // the depth of level k
        auto level_out = [&](int k) { return c.sigma_out ? 4 - k : k; };
        if (c.sigma_in) sigma_source(r);
        if (c.sigma_out) sigma_target(r);
        set_target_levels(r, {-z_trg[static_cast<std::size_t>(level_out(1) - 1)], -20.0F,
                              -z_trg[static_cast<std::size_t>(level_out(3) - 1)]});
        for (int k = 1; k <= 3; ++k) {
            r.src.depth_in.level(k).fill(-z_src[static_cast<std::size_t>(level_in(k) - 1)]);
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 4; ++i) r.f.data3d_in(i, j, k) = pattern(i, j, level_in(k));
        }
        const auto o = run_captured([&] { r.run_3d(); });
        ASSERT_FALSE(o.stopped);
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 4; ++i) {
                SCOPED_TRACE(::testing::Message() << i << "," << j);
                // 15 m and 25 m are the source's levels 2 and 3 in increasing depth.
                EXPECT_EQ(r.f.data3d_out(i, j, level_out(1)), pattern(i, j, 2));
                EXPECT_EQ(r.f.data3d_out(i, j, level_out(3)), pattern(i, j, 3));
                EXPECT_NE(r.f.data3d_out(i, j, 2), pattern(i, j, 2));
                // Back in its order, absolute; z levels hold one column.
                const bool once = r.trg.depth_out.extent(0) == 1;
                EXPECT_EQ(r.trg.depth_out(once ? 1 : i, once ? 1 : j, level_out(3)), 25.0F);
            }
    }
}

TEST(Interp3d, MaskedOutputLeavesColumnsWithoutSeaOnTopAtRmaskvalue) {
    InterpRun r = identity_run(4, 3, 3);
    set_target_levels(r, {5.0F, 15.0F, 25.0F, 40.0F});
    // Sets the masked path of the vertical stage, where the sea levels of a column decide how far
    // it is filled.
    r.nhtarget.lmout = true;
    r.nhtarget.rmaskvalue = -99.0F;
    r.trg.mask_out(2, 2, 1) = 0; // a land column: its deeper sea levels stay rmaskvalue too
    r.trg.mask_out(3, 2, 4) = 0; // a column of three sea levels
    run_captured([&] { r.run_3d(); });
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(r.f.data3d_out(2, 2, k), -99.0F) << k;
    // Level 3 is at 25 m, a source level, and is still filled; only the land level under it keeps
    // rmaskvalue. Without the mask, that 40 m level would copy the 25 m value, as column (1, 1)
    // does below.
    EXPECT_EQ(r.f.data3d_out(3, 2, 3), pattern(3, 2, 3));
    EXPECT_EQ(r.f.data3d_out(3, 2, 4), -99.0F);
    EXPECT_EQ(r.f.data3d_out(1, 1, 4), pattern(1, 1, 3));
    // The count differs from an unmasked run, where the 40 m level would be left out and nlev
    // would be 3.
    EXPECT_EQ(r.f.nlev, 4); // the last column treated, (4, 3), has four sea levels
}

// ---- Bounds and mask

TEST(Interp3d, ValuesAreClippedToTheBoundsExceptRmaskvalue) {
    struct Case {
        const char* name;
        float vmin, vmax;
    };
    // Bounds of 0 and 0 are applied like others and do not mean "no bounds": each value except
    // rmaskvalue becomes 0.
    const Case cases[] = {{"bounds", 40.0F, 60.0F}, {"default bounds 0 and 0", 0.0F, 0.0F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterpRun r = identical_levels_run(6, 5, 2);
        r.ninput.vmin = c.vmin;
        r.ninput.vmax = c.vmax;
        r.f.data3d_in(3, 3, 2) = 1.0E6F; // rmaskvalue, beyond both bounds
        r.f.data3d_in(4, 3, 2) = 1.0E6F;
        r.nhtarget.rmaskvalue = 1.0E6F;
        run_captured([&] { r.run_3d(); });
        for (int k = 1; k <= 2; ++k)
            for (int j = 1; j <= 5; ++j)
                for (int i = 1; i <= 6; ++i) {
                    const float v = r.f.data3d_in(i, j, k);
                    // Worked with 40 and 60: a value of 30 is raised to 40, one of 75 is lowered
                    // to 60, and 1.0E6 stays because it equals rmaskvalue. Without that exception
                    // it would become 60 and no longer mark a masked point.
                    const float expected = v == 1.0E6F ? v : std::min(std::max(v, c.vmin), c.vmax);
                    EXPECT_EQ(r.f.data3d_out(i, j, k), expected) << i << "," << j << "," << k;
                }
        // States the exception without the formula above, which reads data3d_in after the run and
        // would follow a change made there.
        EXPECT_EQ(r.f.data3d_out(3, 3, 2), 1.0E6F);
    }
}

TEST(Interp3d, FinalMaskSelectsOnLandAndSeaAndBlendsOtherMaskValues) {
    InterpRun r = identical_levels_run(6, 5, 2);
    r.noutput.cmethod = "no_xy"; // the values go through as they are, NaN included
    r.ninput.ldrown = true;      // sea everywhere: nothing is extrapolated, no value is marked missing
    r.nhtarget.lmout = true;
    r.nhtarget.rmaskvalue = -99.0F;
    r.f.data3d_in(2, 2, 2) = std::numeric_limits<float>::quiet_NaN();
    r.trg.mask_out(2, 2, 2) = 0;                                      // a NaN on land: rmaskvalue, not NaN
    r.trg.mask_out(3, 3, 2) = 2;                                      // blended: (1 - 2) * rmaskvalue + 2 * value
    r.f.data3d_in(4, 4, 2) = std::numeric_limits<float>::quiet_NaN(); // a NaN at sea stays
    run_captured([&] { r.run_3d(); });
    EXPECT_EQ(r.f.data3d_out(2, 2, 2), -99.0F);
    EXPECT_EQ(r.f.data3d_out(3, 3, 2), (1.0F - 2.0F) * -99.0F + 2.0F * pattern(3, 3, 2));
    EXPECT_TRUE(std::isnan(r.f.data3d_out(4, 4, 2)));
    EXPECT_EQ(r.f.data3d_out(5, 4, 2), pattern(5, 4, 2));
}

// ---- The deepest source levels without sea

namespace {

/// The levels of `a` in the other order: level k becomes level nk + 1 - k.
template <class T> zirmo::Array<T, 3> reversed_levels(const zirmo::Array<T, 3>& a) {
    zirmo::Array<T, 3> r = a;
    const int nk = a.extent(2);
    for (int k = 1; k <= nk; ++k) zirmo::copy_view(a.level(nk + 1 - k), r.level(k));
    return r;
}

/// The source of `r` stored deepest first: its record, mask and depths reversed.
void store_source_deepest_first(InterpRun& r) {
    r.f.data3d_in = reversed_levels(r.f.data3d_in);
    r.src.mask_in = reversed_levels(r.src.mask_in);
    r.src.mask_in_b = r.src.mask_in;
    r.src.depth_in = reversed_levels(r.src.depth_in);
    r.src.nz_inc_in = -1;
}

/// The target of `r` stored deepest first: its depths and mask reversed.
void store_target_deepest_first(InterpRun& r) {
    r.trg.depth_out = reversed_levels(r.trg.depth_out);
    r.trg.mask_out = reversed_levels(r.trg.mask_out);
    r.trg.nz_inc_out = -1;
}

} // namespace

// Every level without sea below the deepest level that has sea takes that level's values; with
// no sea at any level the deepest level takes the values of the level above. Source levels
// stored deepest first count from their last level up.
TEST(Interp3d, AllLandDeepLevelsCopyTheDeepestLevelWithSea) {
    struct Case {
        const char* name;
        int ni, nj, nk;
        int land_levels;      // the deepest levels that are all land
        std::int16_t sea = 0; // the mask of the other points of the level above them (0: all land too)
        int from;             // the level (from the surface) the land levels take, 0 for none
    };
    const Case cases[] = {
        {"one all-land level", 6, 5, 4, 1, 0, 3},
        {"two all-land levels", 6, 5, 4, 2, 0, 2},
        {"three all-land levels", 6, 5, 4, 3, 0, 1},
        {"no sea at any level: the level above", 6, 5, 4, 4, 0, 3},
        // 65536 sea points: a 2-byte sum wraps to 0 and would take the level for land.
        {"65536 sea points", 256, 256, 2, 0, 0, 0},
        {"a single level has none above", 6, 5, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        for (const bool deepest_first : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (deepest_first ? ", stored deepest first" : ""));
            InterpRun r = identical_levels_run(c.ni, c.nj, c.nk);
            r.noutput.cmethod = "no_xy";
            for (int k = c.nk - c.land_levels + 1; k <= c.nk; ++k) r.src.mask_in.level(k).fill(0);
            if (c.land_levels < c.nk) r.src.mask_in(2, 2, c.nk - c.land_levels) = 0; // some land above them
            if (deepest_first) {
                store_source_deepest_first(r);
                store_target_deepest_first(r);
            }
            const auto o = run_captured([&] { r.run_3d(); });
            ASSERT_FALSE(o.stopped);
            const Array3f in = pattern_field(c.ni, c.nj, c.nk);
            for (int n = 1; n <= c.nk; ++n) {
                const int k = deepest_first ? c.nk + 1 - n : n; // level n from the surface
                const int from = c.from > 0 && n > c.from ? c.from : n;
                for (int j = 1; j <= c.nj; ++j)
                    for (int i = 1; i <= c.ni; ++i)
                        ASSERT_EQ(r.f.data3d_out(i, j, k), in(i, j, from)) << i << "," << j << ", level " << n;
            }
        }
    }
}

// A source whose one, two or three deepest levels are all land, extrapolated over land, onto
// target levels reaching below its sea: every target value lies within the values of the
// source column's sea levels, and those below its deepest sea level take that level's value
// (drowned, an all-land level would be 0 and pull the bottom towards it). Near the deepest sea
// level the target levels lie on source levels: between them the cubic of the vertical scheme
// may go a little beyond a profile that turns flat.
TEST(Interp3d, BottomValuesStayWithinTheSourceSeaValues) {
    for (int land_levels = 1; land_levels <= 3; ++land_levels) {
        SCOPED_TRACE(land_levels);
        const int ni = 6, nj = 5, nk = 5; // source levels 5, 15 ... 45 m
        InterpRun r = identity_run(ni, nj, nk);
        r.ninput.ldrown = true;
        const std::vector<float> levels = {10.0F, 20.0F, 35.0F, 45.0F, 50.0F};
        set_target_levels(r, levels);
        for (int k = nk - land_levels + 1; k <= nk; ++k) r.src.mask_in.level(k).fill(0);
        const auto o = run_captured([&] { r.run_3d(); });
        ASSERT_FALSE(o.stopped);
        const int sea_levels = nk - land_levels;
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) {
                // The pattern grows with the level: the sea values of the column span these.
                const float lo = pattern(i, j, 1), hi = pattern(i, j, sea_levels);
                for (int k = 1; k <= 5; ++k) {
                    const float v = r.f.data3d_out(i, j, k);
                    ASSERT_TRUE(v >= lo && v <= hi) << i << "," << j << "," << k << ": " << v;
                    // Below the deepest sea level, at 5 + 10 (sea_levels - 1) m.
                    if (levels[static_cast<std::size_t>(k - 1)] > 5.0F + 10.0F * static_cast<float>(sea_levels - 1)) {
                        ASSERT_EQ(v, hi) << i << "," << j << "," << k;
                    }
                }
            }
    }
}

// ---- z levels stored deepest first

// Source and target levels stored from the deepest up give, level for level, the values of the
// same grids stored from the surface down, in the target's stored order: with land levels deep in
// the source, a 3-D target mask (a column whose surface is land, a column with a deep land
// level), target levels below the source column, and identical levels.
TEST(Interp3d, LevelsStoredDeepestFirstGiveTheValuesOfTheirReversedCopy) {
    const int ni = 6, nj = 5, nk = 5; // source levels 5, 15 ... 45 m
    const auto configure = [&](bool identical) {
        InterpRun r = identity_run(ni, nj, nk);
        r.ninput.ldrown = true;
        r.nhtarget.lmout = true;
        r.nhtarget.rmaskvalue = -99.0F;
        for (int k = 4; k <= nk; ++k) r.src.mask_in.level(k).fill(0); // two all-land deep levels
        r.src.mask_in(3, 3, 2) = 0;
        r.src.mask_in_b = r.src.mask_in;
        if (identical) {
            r.trg.l_identical_levels = true;
        } else {
            set_target_levels(r, {-10.0F, -20.0F, -38.0F, -50.0F}); // negative: made absolute
        }
        r.trg.mask_out(2, 2, 1) = 0; // land at the surface: the column stays rmaskvalue
        r.trg.mask_out(4, 3, r.trg.nk_out) = 0;
        return r;
    };
    for (const bool identical : {false, true}) {
        InterpRun ref = configure(identical);
        const auto ref_lines = run_captured([&] { ref.run_3d(); });
        ASSERT_FALSE(ref_lines.stopped);
        if (!identical) {
            ASSERT_EQ(ref.f.data3d_out(2, 2, 2), -99.0F);
        }
        for (const bool src_first : {false, true})
            for (const bool trg_first : {false, true}) {
                if (!src_first && !trg_first) continue;
                SCOPED_TRACE(std::string(identical ? "identical levels, " : "") +
                             (src_first ? "source deepest first" : "source surface first") +
                             (trg_first ? ", target deepest first" : ", target surface first"));
                InterpRun r = configure(identical);
                if (src_first) store_source_deepest_first(r);
                if (trg_first) store_target_deepest_first(r);
                const auto o = run_captured([&] { r.run_3d(); });
                ASSERT_FALSE(o.stopped);
                const int nk_out = r.trg.nk_out;
                const auto stored = [&](int k) { return trg_first ? nk_out + 1 - k : k; };
                for (int k = 1; k <= nk_out; ++k) {
                    SCOPED_TRACE(k);
                    for (int j = 1; j <= nj; ++j)
                        for (int i = 1; i <= ni; ++i)
                            ASSERT_EQ(r.f.data3d_out(i, j, stored(k)), ref.f.data3d_out(i, j, k)) << i << "," << j;
                    // The depth axis the driver writes: column (1, 1) in the target's order.
                    EXPECT_EQ(r.trg.depth_out(1, 1, stored(k)), ref.trg.depth_out(1, 1, k));
                }
                EXPECT_EQ(r.f.nlev, ref.f.nlev);
            }
    }
}

// ---- The bilinear scheme level by level

TEST(Interp3d, BilinearMappingIsBuiltOnceForEveryLevelAndTheDepths) {
    zirmo::test::ScratchDir dir;
    InterpRun r = identical_levels_run(6, 5, 3);
    r.noutput.cmethod = "bilin";
    sigma_source(r);
    const auto o = run_captured([&] { r.run_3d(); });
    ASSERT_FALSE(o.stopped);
    int builds = 0;
    for (const std::string& l : o.lines) builds += l == " No mapping file found in the current directory!" ? 1 : 0;
    EXPECT_EQ(builds, 1);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        InterpRun d = identity_run(6, 5);
        zirmo::Array2f z(6, 5), depth(6, 5);
        d.f.l_first_call_interp_routine = false;
        run_captured([&] {
            d.state.bilin = r.state.bilin;
            zirmo::mod_bilin_2d::bilin_2d(d.state.bilin, d.f.l_first_call_interp_routine, false,
                                          zirmo::mod_manip::north_fold::none, -1, d.src.lon_in, d.src.lat_in,
                                          r.f.data3d_in.level(k), d.trg.lon_out, d.trg.lat_out, z, "src-trg");
            zirmo::mod_bilin_2d::bilin_2d(d.state.bilin, d.f.l_first_call_interp_routine, false,
                                          zirmo::mod_manip::north_fold::none, -1, d.src.lon_in, d.src.lat_in,
                                          r.src.depth_in.level(k), d.trg.lon_out, d.trg.lat_out, depth, "src-trg");
        });
        for (int j = 1; j <= 5; ++j)
            for (int i = 1; i <= 6; ++i) {
                EXPECT_EQ(r.f.data3d_tmp(i, j, k), z(i, j));
                EXPECT_EQ(r.f.depth_in_trgt2d(i, j, k), depth(i, j));
            }
    }
}
