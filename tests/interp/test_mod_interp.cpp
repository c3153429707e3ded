// The 2-D interpolation driver and the row fill beyond the source latitudes.
#include "interp/mod_interp.hpp"

#include "boundaries/mod_drown.hpp"
#include "boundaries/mod_nemotools.hpp"
#include "common/test_common.hpp"
#include "interp/mod_bilin_2d.hpp"
#include "test_mod_interp_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using zirmo::Array2f;
using zirmo::View;
using zirmo::mod_interp::extrp_hl;
using zirmo::test::drown_notice;
using zirmo::test::identity_run;
using zirmo::test::InterpRun;
using zirmo::test::Lines;
using zirmo::test::pattern;
using zirmo::test::pattern_field;
using zirmo::test::run_captured;
using zirmo::test::ScratchDir;

namespace {

// The row of `x` that each row of `filled` copies: rows are told apart by their first value.
std::vector<int> row_sources(const Array2f& original, const Array2f& filled) {
    // Entry j - 1 of the result belongs to row j of `filled`. A row that matches nothing gives 0,
    // and among several matching rows the last wins, so the rows of `original` must differ from
    // one another.
    std::vector<int> rows;
    for (int j = 1; j <= filled.extent(1); ++j) {
        int from = 0;
        for (int jj = 1; jj <= original.extent(1); ++jj) {
            bool same = true;
            for (int i = 1; i <= original.extent(0); ++i) same = same && original(i, jj) == filled(i, j);
            if (same) from = jj;
        }
        rows.push_back(from);
    }
    return rows;
}

} // namespace

// ---- The scheme on the test grids

TEST(Interp2d, AkimaOnTheSourcePointsHandsTheRecordThrough) {
    // Source and target points coincide here, so the output can be compared exactly instead of
    // within a tolerance. The later tests rest on this: what they find changed in data_out comes
    // from the steps around the scheme.
    InterpRun r = identity_run(6, 5);
    const auto o = run_captured([&] { r.run_2d(); });
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(o.lines, drown_notice);
    EXPECT_EQ(r.f.data_out, pattern_field(6, 5));
    // The flag has to come back false, because the next record hands the same flag to the scheme.
    EXPECT_FALSE(r.f.l_first_call_interp_routine);
}

// ---- Orientation, mask reset, land extrapolation, smoothing

TEST(Interp2d, RecordIsReversedThenRotatedAsTheSourceWasAtSetUp) {
    struct Case {
        const char* name;
        int nlat_inc_in, nlon_inc_in, i_chg_lon;
    };
    // An increment of -1 switches the step on: nlat_inc_in for the rows, nlon_inc_in for the
    // columns. i_chg_lon has an effect only together with the latter.
    const Case cases[] = {
        {"as read", 1, 1, 0}, {"rows reversed", -1, 1, 0}, {"rotated", 1, -1, 3}, {"both", -1, -1, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterpRun r = identity_run(6, 5);
        r.src.nlat_inc_in = c.nlat_inc_in;
        r.src.nlon_inc_in = c.nlon_inc_in;
        r.src.i_chg_lon = c.i_chg_lon;
        const auto o = run_captured([&] { r.run_2d(); });
        ASSERT_FALSE(o.stopped);
        Array2f expected(6, 5);
        for (int j = 1; j <= 5; ++j)
            for (int i = 1; i <= 6; ++i) {
                // With 5 rows, row 1 takes row 5 and row 3 stays where it is.
                const int row = c.nlat_inc_in == -1 ? 6 - j : j;
                // i_chg_lon is the column that becomes the first. With 3, columns 1 to 6 take 3,
                // 4, 5, 6, 1, 2; the modulo wraps at column 5, where (4 + 2) % 6 + 1 = 1.
                const int col = c.nlon_inc_in == -1 ? (i - 1 + c.i_chg_lon - 1) % 6 + 1 : i;
                expected(i, j) = pattern(col, row);
            }
        // The record is turned in place, so data_in is checked too and not only the result of the
        // scheme.
        EXPECT_EQ(r.f.data_in, expected);
        EXPECT_EQ(r.f.data_out, expected);
    }
}

TEST(Interp2d, SourceMaskIsResetBeforeTheLandIsDrownedWithPassesByOutputMasking) {
    // A 10 x 7 source with a land block of 8 x 5 points: 2 passes (ni / 5, masked output) do not
    // reach its middle row, 5 passes (ni / 2) do, so the two results differ. A 4 x 7 source with
    // land in its two middle columns: 0 passes (4 / 5) or 2.
    struct Case {
        // i1 and i2 are the first and last land columns. The land spans rows 2 to 6 of 7, which
        // leaves a rim of sea one point wide around it.
        int ni, nj, i1, i2;
        bool lmout;
    };
    const Case cases[] = {{10, 7, 2, 9, false}, {10, 7, 2, 9, true}, {4, 7, 2, 3, false}, {4, 7, 2, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ni << " columns, " << (c.lmout ? "masked" : "unmasked"));
        InterpRun r = identity_run(c.ni, c.nj);
        r.ninput.ldrown = true;
        r.nhtarget.lmout = c.lmout;
        for (int j = 2; j <= 6; ++j)
            for (int i = c.i1; i <= c.i2; ++i) {
                // Land is marked in mask_in_b, the mask that the reset copies from, and holds
                // 1.0E20, so a point the passes do not reach stands out in the result.
                r.src.mask_in_b(i, j, 1) = 0;
                r.f.data_in(i, j) = 1.0E20F;
            }
        // mask_in as a previous record could have left it: all sea, so no drowning without the reset.
        r.src.mask_in.fill(1);

        // Copied before the run, since the run drowns data_in itself.
        Array2f expected = r.f.data_in;
        // The divisions are integer ones: 10 columns give 2 passes masked and 5 unmasked, 4
        // columns give 0 and 2.
        zirmo::mod_drown::drown(-1, expected, r.src.mask_in_b.level(1), c.lmout ? c.ni / 5 : c.ni / 2);
        Array2f other = r.f.data_in;
        // The same call with the two pass counts swapped. If both gave one result, the case could
        // not tell which count the driver used, so the assertion below stops it first.
        zirmo::mod_drown::drown(-1, other, r.src.mask_in_b.level(1), c.lmout ? c.ni / 2 : c.ni / 5);
        ASSERT_NE(expected, other);

        const auto o = run_captured([&] { r.run_2d(); });
        ASSERT_FALSE(o.stopped);
        // No notice is printed when the land is extrapolated; the notice belongs to runs without
        // it.
        EXPECT_TRUE(o.lines.empty());
        EXPECT_EQ(r.src.mask_in, r.src.mask_in_b);
        EXPECT_EQ(r.f.data_in, expected);
        EXPECT_EQ(r.f.data_out, expected);
    }
}

// Two records go through one run, so the notice is shown to come with each of them and not just
// with the first call.
TEST(Interp2d, WithoutLandExtrapolationEveryRecordPrintsTheNotice) {
    InterpRun r = identity_run(6, 5);
    r.src.mask_in_b(3, 3, 1) = 0;
    r.f.data_in(3, 3) = 1.0E20F;
    const auto o = run_captured([&] {
        r.run_2d();
        // A fresh record without the 1.0E20 value. The final comparison sees the second record
        // only, so it also shows that nothing of the first is carried over.
        r.f.data_in = pattern_field(6, 5);
        r.run_2d();
    });
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(o.lines, zirmo::test::concat(drown_notice, drown_notice));
    EXPECT_EQ(r.f.data_out, pattern_field(6, 5));
}

TEST(Interp2d, SmoothingPrintsItsTwoLinesAndSmoothsWithTheFirstMaskLevel) {
    struct Case {
        int ismooth;
        Lines lines;
    };
    // The first line prints the count in two columns, so 3 is padded with a blank and 100, which
    // does not fit, becomes **. The second line prints it at its full width.
    const Case cases[] = {
        {3, {"     --- sst: smoothing  3 times!", "  Smoothing sst! 3 times"}},
        {100, {"     --- sst: smoothing ** times!", "  Smoothing sst! 100 times"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ismooth);
        InterpRun r = identity_run(6, 5);
        r.ninput.ismooth = c.ismooth;
        // Both points are 0 in the first mask level only after identity_run has set it up; the
        // expected field below is smoothed with the same level.
        r.src.mask_in_b(3, 3, 1) = 0; // kept by the smoothing
        r.src.mask_in_b(4, 2, 1) = 0;
        r.f.data_in(4, 4) = 100.0F; // the pattern is linear, which the smoothing leaves as it is
        r.f.data_in(2, 3) = -40.0F;
        Array2f expected = r.f.data_in;
        zirmo::mod_drown::smooth(-1, expected, c.ismooth, r.src.mask_in_b.level(1));
        // Makes sure the smoothing changes this field at all. On the bare linear pattern a driver
        // that skipped the step would pass.
        ASSERT_NE(expected, r.f.data_in);

        const auto o = run_captured([&] { r.run_2d(); });
        ASSERT_FALSE(o.stopped);
        // The order of the lines shows that the land step comes before the smoothing.
        EXPECT_EQ(o.lines, zirmo::test::concat(drown_notice, c.lines));
        EXPECT_EQ(r.f.data_in, expected);
        EXPECT_EQ(r.f.data_in(3, 3), pattern(3, 3));
    }
}

// ---- Scheme choice

TEST(Interp2d, MethodsOtherThanAkimaAndBilinStopWithTheirLine) {
    struct Case {
        const char* method;
        const char* line;
    };
    // Only "no_xy" has a message of its own. The other names are printed padded to five
    // characters, so "xy" is followed by three blanks and the one before "is". The last two
    // entries show that a leading blank is not trimmed and that upper case is not accepted.
    const Case cases[] = {
        {"no_xy", " ERROR (mod_interp): method \"no_xy\" makes no sense for 2D interp!"},
        {"xy", " Interpolation method xy    is unknown!!!"},
        {" akim", " Interpolation method  akim is unknown!!!"},
        {"AKIMA", " Interpolation method AKIMA is unknown!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        InterpRun r = identity_run(6, 5);
        r.noutput.cmethod = c.method;
        const auto o = run_captured([&] { r.run_2d(); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        // The notice comes first, so the land step has already run when the scheme is chosen and
        // the run stops.
        EXPECT_EQ(o.lines, zirmo::test::concat(drown_notice, {c.line}));
    }
}

TEST(Interp2d, BilinearSchemeGetsTheLabelAndTheTargetPointsToInterpolate) {
    // Each case in a directory of its own: the mapping is built for the points of `ignore`.
    Array2f without_ignore;
    {
        ScratchDir dir;
        InterpRun r = identity_run(6, 5);
        r.noutput.cmethod = "bilin";
        const auto o = run_captured([&] { r.run_2d(); });
        ASSERT_FALSE(o.stopped);
        // The file name carries the label "src-trg", which shows that the driver passed it on to
        // the scheme.
        EXPECT_TRUE(std::filesystem::exists("zirmo_mapping_src-trg.nc"));
        EXPECT_FALSE(r.f.l_first_call_interp_routine);
        // Kept outside the block as the reference for the run with `ignore` below.
        without_ignore = r.f.data_out;
        // The second run expects this very value at (2, 2). It must not be there already without
        // `ignore`, or that check would prove nothing.
        EXPECT_NE(without_ignore(2, 2), zirmo::mod_bilin_2d::bl_no_mapping);

        // The scheme called directly, reading the same mapping file, gives the same field.
        InterpRun direct = identity_run(6, 5);
        // `direct` has its own state and its own first-call flag, so it shares nothing with `r`
        // except the mapping file in this directory.
        Array2f z(6, 5);
        run_captured([&] {
            zirmo::mod_bilin_2d::bilin_2d(direct.state.bilin, direct.f.l_first_call_interp_routine, false,
                                          zirmo::mod_manip::north_fold::none, -1, direct.src.lon_in, direct.src.lat_in,
                                          direct.f.data_in, direct.trg.lon_out, direct.trg.lat_out, z, "src-trg");
        });
        EXPECT_EQ(without_ignore, z);
    }
    {
        ScratchDir dir;
        InterpRun r = identity_run(6, 5);
        r.noutput.cmethod = "bilin";
        // The array is created here before it is filled: 1 marks a point to interpolate and 0 one
        // to leave out.
        r.trg.ignore.create(6, 5);
        r.trg.ignore.fill(1);
        r.trg.ignore(2, 2) = 0;
        const auto o = run_captured([&] { r.run_2d(); });
        ASSERT_FALSE(o.stopped);
        EXPECT_EQ(r.f.data_out(2, 2), zirmo::mod_bilin_2d::bl_no_mapping);
        // Puts the reference value back at the one ignored point, so that the comparison of whole
        // fields shows that no other point changed.
        r.f.data_out(2, 2) = without_ignore(2, 2);
        EXPECT_EQ(r.f.data_out, without_ignore);
    }
}

// ---- Rows beyond the source latitudes

TEST(ExtrpHl, RowsBeyondTheSourceCopyTheRowInsideAndNoRowOutsideIsTouched) {
    // With n = 1, rows from `top` to the last copy row top - 1 and rows 1 to `btm` copy row btm +
    // 1. With n = -1 the ends change places: rows 1 to `top` copy top + 1, rows from `btm` to the
    // last copy btm - 1. A limit of 0 fills nothing.
    struct Case {
        const char* name;
        int n, top, btm;
        std::vector<int> rows; // the row each of the 10 rows holds afterwards
    };
    // In the case where the ranges meet, the north goes first: rows 5 to 10 take row 4, then rows
    // 1 to 6 take row 7, which by then holds row 4 too. Where the row to copy from would be 0 or
    // 11, the fill is left out, and a limit of 11 makes an empty range.
    const Case cases[] = {
        {"north and south", 1, 8, 2, {3, 3, 3, 4, 5, 6, 7, 7, 7, 7}},
        {"latitude decreasing", -1, 3, 8, {4, 4, 4, 4, 5, 6, 7, 7, 7, 7}},
        {"nothing to fill", 1, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"north only", 1, 9, 0, {1, 2, 3, 4, 5, 6, 7, 8, 8, 8}},
        {"south only, decreasing", -1, 0, 9, {1, 2, 3, 4, 5, 6, 7, 8, 8, 8}},
        {"ranges meet: the south copies the filled north", 1, 5, 6, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
        {"north copy-from row 0", 1, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"south copy-from row 11", 1, 0, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"decreasing, copy-from rows 11 and 0", -1, 10, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"north limit beyond the last row", 1, 11, 3, {4, 4, 4, 4, 5, 6, 7, 8, 9, 10}},
        {"south limit beyond the last row, decreasing", -1, 2, 11, {3, 3, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Array2f original = pattern_field(3, 10);
        Array2f x = original;
        // The order of the arguments is top, btm, n, unlike that of the fields in Case.
        extrp_hl(c.top, c.btm, c.n, x);
        EXPECT_EQ(row_sources(original, x), c.rows);
    }
}

TEST(Interp2d, RegularTargetGetsItsRowsFilledOnlyWhenRegular) {
    for (const bool lregout : {true, false}) {
        SCOPED_TRACE(lregout);
        InterpRun r = identity_run(6, 5);
        r.nhtarget.lregout = lregout;
        // Rows 4 and 5 should take row 3, but only on a regular target. On the other kind the
        // limit is set all the same and must have no effect.
        r.trg.jj_ex_top = 4;
        const auto o = run_captured([&] { r.run_2d(); });
        ASSERT_FALSE(o.stopped);
        Array2f expected = pattern_field(6, 5);
        if (lregout) extrp_hl(4, 0, 1, expected);
        EXPECT_EQ(r.f.data_out, expected);
    }
}

// ---- Bounds, output extrapolation, target mask, boundary exchange

namespace {

// The values -2.5, -2, -1.5 ... 1 + 0.5 * (j - 1) along each row, through 0.
Array2f ramp(int ni, int nj) {
    // The steps of 0.5 are exact in binary, so the values on the bounds -1, 0 and 2 equal them
    // exactly and the test can tell a strict comparison from an inclusive one.
    Array2f a(ni, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) a(i, j) = -2.5F + 0.5F * static_cast<float>(i - 1 + j - 1);
    return a;
}

} // namespace

TEST(Interp2d, ValuesBeyondTheBoundsTakeTheReplacementValueStrictly) {
    struct Case {
        const char* name;
        float vmin, vmax;
        bool lmout;
        float rmaskvalue;
        float replacement;
    };
    // The unmasked case sets rmaskvalue to 7 as well, so a driver that used it there would be
    // caught. With both bounds at 0, only the points that hold exactly 0 survive.
    const Case cases[] = {
        {"masked output: rmaskvalue", -1.0F, 2.0F, true, 7.0F, 7.0F},
        {"unmasked output: 0 whatever rmaskvalue", -1.0F, 2.0F, false, 7.0F, 0.0F},
        {"default bounds 0 and 0", 0.0F, 0.0F, true, -99.0F, -99.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterpRun r = identity_run(6, 5);
        r.ninput.vmin = c.vmin;
        r.ninput.vmax = c.vmax;
        r.nhtarget.lmout = c.lmout;
        r.nhtarget.rmaskvalue = c.rmaskvalue;
        // The second record shows that the bounds are applied on each call and not only while the
        // scheme is being set up.
        for (int record = 1; record <= 2; ++record) {
            SCOPED_TRACE(record);
            r.f.data_in = ramp(6, 5);
            const auto o = run_captured([&] { r.run_2d(); });
            ASSERT_FALSE(o.stopped);
            const Array2f in = ramp(6, 5);
            for (int j = 1; j <= 5; ++j)
                for (int i = 1; i <= 6; ++i) {
                    const float v = in(i, j);
                    // A value equal to a bound counts as inside.
                    const bool inside = v >= c.vmin && v <= c.vmax;
                    EXPECT_EQ(r.f.data_out(i, j), inside ? v : c.replacement) << i << "," << j;
                }
        }
        EXPECT_EQ(r.f.data_out(3, 1), c.replacement);                           // -1.5: below vmin
        EXPECT_EQ(r.f.data_out(4, 1), c.vmin == -1.0F ? -1.0F : c.replacement); // -1: on vmin, kept
        EXPECT_EQ(r.f.data_out(6, 1), 0.0F);                                    // 0: kept by every case
        EXPECT_EQ(r.f.data_out(6, 5), c.vmax == 2.0F ? 2.0F : c.replacement);   // 2: on vmax, kept
    }
}

TEST(Interp2d, TargetReachingSouthOfTheSourceIsExtrapolatedOverItsSouthernRowsThenMasked) {
    // Rows 1 and 2 lie south of the source: the target set-up gives jj_ex_btm = 2 and masks them.
    for (const bool lmout : {false, true}) {
        SCOPED_TRACE(lmout ? "masked output" : "unmasked output");
        InterpRun r = identity_run(6, 5);
        // Without it each row of the linear pattern would keep the same shape, and the filled rows
        // would have less for the extrapolation to alter.
        r.f.data_in(4, 4) = 100.0F; // something for the smoothing of the filled rows to spread
        r.trg.jj_ex_btm = 2;
        r.nhtarget.ewper_out = -1;
        r.nhtarget.lmout = lmout;
        r.nhtarget.rmaskvalue = -99.0F;
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= 6; ++i) r.trg.mask_out(i, j, 1) = 0;

        // The expected field follows the driver's order: rows 1 and 2 copy row 3, the drowning
        // then works on the points where the target mask is 0, and the mask value comes last.
        // Masking earlier would let -99 enter the drowning.
        Array2f expected = r.f.data_in;
        extrp_hl(0, 2, 1, expected);
        // The -1 is the ewper_out set above; 100 and 5 are the arguments the driver has to use for
        // the result to match exactly.
        zirmo::mod_drown::drown(-1, expected, r.trg.mask_out.level(1), 100, 5);
        if (lmout)
            for (int j = 1; j <= 2; ++j)
                for (int i = 1; i <= 6; ++i) expected(i, j) = -99.0F;

        const auto o = run_captured([&] { r.run_2d(); });
        ASSERT_FALSE(o.stopped);
        EXPECT_EQ(r.f.data_out, expected);
        // After the copy alone, (3, 1) would equal (3, 3). In the masked case the difference comes
        // from the mask value instead.
        EXPECT_NE(r.f.data_out(3, 1), r.f.data_out(3, 3)); // the extrapolation changed the copies
    }
}

TEST(Interp2d, MaskedTargetPointsTakeRmaskvalueOnlyWhereTheMaskIs0) {
    InterpRun r = identity_run(6, 5);
    r.nhtarget.lmout = true;
    r.nhtarget.rmaskvalue = -99.0F;
    r.trg.mask_out(1, 1, 1) = 0;
    // Values 2 and -1 are neither 0 nor 1. Both points must keep their interpolated value, which
    // rules out tests such as "not 1" or "below 1".
    r.trg.mask_out(2, 1, 1) = 2;
    r.trg.mask_out(3, 1, 1) = -1;
    r.trg.mask_out(5, 4, 1) = 0;
    const auto o = run_captured([&] { r.run_2d(); });
    ASSERT_FALSE(o.stopped);
    Array2f expected = pattern_field(6, 5);
    expected(1, 1) = -99.0F;
    expected(5, 4) = -99.0F;
    EXPECT_EQ(r.f.data_out, expected);

    // Without an output mask the target mask changes nothing.
    InterpRun u = identity_run(6, 5);
    u.trg.mask_out(1, 1, 1) = 0;
    run_captured([&] { u.run_2d(); });
    EXPECT_EQ(u.f.data_out, pattern_field(6, 5));
}

TEST(Interp2d, OrcaTargetGetsTheBoundaryExchangeOfItsFoldLast) {
    struct Case {
        const char* name;
        zirmo::mod_manip::north_fold fold;
        const char* letter;
    };
    // The letter selects the grid points the exchange works for. Without a fold the driver makes
    // no exchange, and the masked values stand as they are.
    const Case cases[] = {
        {"T pivot, T points", zirmo::mod_manip::north_fold::t_pivot, "T"},
        {"F pivot, U points", zirmo::mod_manip::north_fold::f_pivot, "U"},
        {"no fold", zirmo::mod_manip::north_fold::none, "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterpRun r = identity_run(8, 6);
        r.nhtarget.lregout = false;
        r.nhtarget.lmout = true;
        r.nhtarget.rmaskvalue = -99.0F;
        for (int i = 1; i <= 8; ++i) r.trg.mask_out(i, 1, 1) = 0; // the closed south row
        // An interior masked point, beside the masked first row, to follow the mask value through
        // the exchange.
        r.trg.mask_out(4, 3, 1) = 0;
        r.trg.i_orca_out = c.fold;
        r.trg.c_orca_out = c.letter;

        Array2f expected = pattern_field(8, 6);
        for (int i = 1; i <= 8; ++i) expected(i, 1) = -99.0F;
        expected(4, 3) = -99.0F;
        if (c.fold != zirmo::mod_manip::north_fold::none) {
            // Applied to the field once it is masked. In the other order the south row would end
            // as -99 instead of the 0 that the exchange writes there.
            zirmo::mod_nemotools::lbc_lnk_2d_r4(zirmo::mod_manip::fold_code(c.fold), expected, c.letter[0], 1.0);
            EXPECT_EQ(expected(3, 1), 0.0F); // written by the exchange after the mask
            // Shows that the fold rewrites the top row for this field; otherwise a driver that
            // skipped it could not be told apart at the north.
            EXPECT_NE(expected(3, 6), pattern(3, 6));
        }

        const auto o = run_captured([&] { r.run_2d(); });
        ASSERT_FALSE(o.stopped);
        EXPECT_EQ(r.f.data_out, expected);
    }
}
