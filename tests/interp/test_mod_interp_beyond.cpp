// The 2-D driver on a regular target that reaches beyond a regional source, bilinear scheme: the
// points the scheme gives no value are neither copied into the rows inside nor spread into the
// rows beyond.
#include "interp/mod_interp.hpp"

#include "boundaries/mod_drown.hpp"
#include "common/test_arrays.hpp"
#include "common/test_common.hpp"
#include "interp/mod_bilin_2d.hpp"
#include "test_mod_interp_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using zirmo::Array2f;
using zirmo::Array2i8;
using zirmo::mod_interp::extrp_hl;
using zirmo::test::InterpRun;
using zirmo::test::pattern;
using zirmo::test::pattern_field;
using zirmo::test::run_captured;
using zirmo::test::ScratchDir;

namespace {

// Rows of the target below and the row fill of the target set-up: lat -30 ... 60 by 10, the
// source lat 0 ... 50: jj_ex_btm = 5 (lat 10), jj_ex_top = 8 (lat 40).
constexpr int nj_out = 10;
constexpr int btm = 5;
constexpr int top = 8;
double target_lat(int j) { return -30.0 + 10.0 * (j - 1); }

// A regional regular source of 10-degree steps, lon 10 ... 50 and lat 0 ... 50, holding `pattern`,
// and a regular target of 10-degree steps, lon lon0, lon0 + 10 ... (ni_out points) and lat -30 ...
// 60, set up as the target set-up leaves it: `ignore` 0 outside the source's longitudes and
// latitudes, the southern rows through jj_ex_btm masked. Bilinear, no extrapolation of the source,
// bounds 1 ... 1000, output not masked. Every target point inside the source lies on a source point.
InterpRun beyond_run(double lon0, int ni_out) {
    InterpRun r = zirmo::test::identity_run(5, 6);
    r.noutput.cmethod = "bilin";
    r.ninput.vmin = 1.0F;
    r.ninput.vmax = 1000.0F;
    r.nhtarget.ewper_out = -1;
    r.nhtarget.rmaskvalue = -99.0F;
    auto& s = r.src;
    for (int i = 1; i <= 5; ++i) s.lon_in(i, 1) = 10.0 * i;
    for (int j = 1; j <= 6; ++j) s.lat_in(j, 1) = 10.0 * (j - 1);

    auto& t = r.trg;
    t.ni_out = ni_out;
    t.nj_out = nj_out;
    t.lon_out.create(ni_out, 1);
    t.lat_out.create(nj_out, 1);
    for (int i = 1; i <= ni_out; ++i) t.lon_out(i, 1) = lon0 + 10.0 * (i - 1);
    for (int j = 1; j <= nj_out; ++j) t.lat_out(j, 1) = target_lat(j);
    t.lon_out_b = t.lon_out;
    t.ignore.create(ni_out, nj_out);
    for (int j = 1; j <= nj_out; ++j)
        for (int i = 1; i <= ni_out; ++i) {
            const double lon = t.lon_out(i, 1), lat = target_lat(j);
            t.ignore(i, j) = lon >= 10.0 && lon <= 50.0 && lat >= 0.0 && lat <= 50.0 ? 1 : 0;
        }
    t.mask_out.create(ni_out, nj_out, 1);
    t.mask_out.fill(1);
    for (int j = 1; j <= btm; ++j)
        for (int i = 1; i <= ni_out; ++i) t.mask_out(i, j, 1) = 0;
    t.jj_ex_btm = btm;
    t.jj_ex_top = top;
    t.nlat_inc_out = 1;
    r.f.data_out.create(ni_out, nj_out);
    return r;
}

// The source value at the target point (lon, lat) of a target point inside the source.
float source_at(double lon, double lat) {
    return pattern(static_cast<int>(std::lround(lon / 10.0)), static_cast<int>(std::lround(lat / 10.0)) + 1);
}

void run(InterpRun& r) {
    const auto o = run_captured([&] { r.run_2d(); });
    ASSERT_FALSE(o.stopped);
}

} // namespace

TEST(ExtrpHlNoValue, RowsInsideKeepTheirOwnValueWhereTheCopiedRowHasNone) {
    // Ten rows of 3 columns; the rows copied are 3 (south fill of rows 1, 2) and 7 (north fill of
    // rows 8, 9, 10), without a value in column 2; row 8 has no value in column 3.
    for (const int n : {1, -1}) {
        SCOPED_TRACE(n == 1 ? "latitude increasing" : "latitude decreasing");
        const auto row = [n](int j) { return n == 1 ? j : 11 - j; }; // row j counted from the south
        const Array2f original = pattern_field(3, 10);
        Array2f x = original;
        Array2i8 none(3, 10);
        none(2, row(3)) = 1;
        none(2, row(7)) = 1;
        none(3, row(8)) = 1;
        extrp_hl(row(8), row(2), n, x, none);
        for (int j = 1; j <= 10; ++j)
            for (int i = 1; i <= 3; ++i) {
                SCOPED_TRACE(::testing::Message() << "column " << i << ", row " << j << " from the south");
                int from = j; // the row whose value and mark the point holds
                if (j <= 2) from = 3;
                if (j >= 8) from = 7;
                if (i == 2 && (j == 2 || j == 8)) from = j; // the rows inside keep their own
                EXPECT_EQ(x(i, row(j)), original(i, row(from)));
                EXPECT_EQ(none(i, row(j)), from == 3 || from == 7 ? (i == 2 ? 1 : 0) : (i == 3 && j == 8 ? 1 : 0));
            }
    }
}

TEST(ExtrpHlNoValue, WithEveryPointValuedItIsTheRowFill) {
    const Array2f original = pattern_field(4, 10);
    for (const int n : {1, -1}) {
        Array2f plain = original, marked = original;
        Array2i8 none(4, 10);
        extrp_hl(n == 1 ? 8 : 3, n == 1 ? 2 : 9, n, plain);
        extrp_hl(n == 1 ? 8 : 3, n == 1 ? 2 : 9, n, marked, none);
        EXPECT_EQ(marked, plain);
        for (std::int8_t v : none.values()) EXPECT_EQ(v, 0);
    }
}

TEST(Interp2dBeyond, ConstantRegionalFieldGivesTheConstantWhereverItGivesAValue) {
    // Target lon 0 ... 60: the columns at 0 and 60 lie outside the source's longitudes.
    for (const bool lmout : {false, true}) {
        SCOPED_TRACE(lmout ? "masked output" : "unmasked output");
        ScratchDir dir;
        InterpRun r = beyond_run(0.0, 7);
        r.nhtarget.lmout = lmout;
        r.f.data_in.fill(290.0F);
        run(r);
        const float replacement = lmout ? -99.0F : 0.0F;
        for (int j = 1; j <= nj_out; ++j)
            for (int i = 1; i <= 7; ++i) {
                SCOPED_TRACE(::testing::Message() << "(" << i << ", " << j << ")");
                const bool in_window = i >= 2 && i <= 6;
                if (!in_window || (lmout && j <= btm)) {
                    EXPECT_EQ(r.f.data_out(i, j), replacement);
                } else {
                    // The rows beyond are filled from source values only, to rounding.
                    EXPECT_NEAR(r.f.data_out(i, j), 290.0F, 1.0E-4F);
                }
            }
    }
}

TEST(Interp2dBeyond, NoValueOutsideTheFieldsRangeAndTheRefilledRowsKeepTheirOwn) {
    // The rows copied into the rows beyond have no value at one column each (outside `ignore`):
    // row 6 (lat 20) at lon 20 and row 7 (lat 30) at lon 40.
    ScratchDir dir;
    InterpRun r = beyond_run(0.0, 7);
    r.trg.ignore(3, 6) = 0;
    r.trg.ignore(5, 7) = 0;
    run(r);
    const Array2f& x = r.f.data_out;
    // The refilled rows keep their own value where the row they copy has none.
    EXPECT_EQ(x(3, btm), source_at(20.0, 10.0));
    EXPECT_EQ(x(5, top), source_at(40.0, 40.0));
    EXPECT_EQ(x(2, top), source_at(10.0, 30.0)); // elsewhere the copy of the row they copy
    // The points without a value hold the replacement value, and so do the rows beyond that copy
    // one.
    EXPECT_EQ(x(3, 6), 0.0F);
    EXPECT_EQ(x(5, 7), 0.0F);
    EXPECT_EQ(x(5, 9), 0.0F);
    EXPECT_EQ(x(5, 10), 0.0F);
    EXPECT_EQ(x(4, 10), source_at(30.0, 30.0));
    // The rows beyond hold values of the source's range only: the zeros are never spread.
    const float lo = pattern(1, 1), hi = pattern(5, 6);
    for (int j = 1; j < btm; ++j)
        for (int i = 2; i <= 6; ++i) {
            EXPECT_GE(x(i, j), lo) << i << ", " << j;
            EXPECT_LE(x(i, j), hi) << i << ", " << j;
        }
}

TEST(Interp2dBeyond, WhereEveryPointNorthOfTheRowsBeyondHasAValueTheExtrapolationIsDrownOnTheTargetMask) {
    // Target lon 10 ... 50: every point north of jj_ex_btm lies in the source. The result is the row
    // fill, the bounds and the extrapolation with the target's mask, bit for bit.
    for (const int ewper_out : {-1, 0}) {
        SCOPED_TRACE(ewper_out);
        ScratchDir dir;
        InterpRun r = beyond_run(10.0, 5);
        r.nhtarget.ewper_out = ewper_out;
        for (int j = 1; j <= nj_out; ++j)
            for (int i = 1; i <= 5; ++i) r.trg.ignore(i, j) = target_lat(j) >= 0.0 && target_lat(j) <= 50.0 ? 1 : 0;
        r.f.data_in(3, 4) = 2000.0F; // above vmax: the replacement value, a donor as any value
        InterpRun direct = r;
        run(r);

        Array2f expected(5, nj_out);
        run_captured([&] {
            zirmo::mod_bilin_2d::bilin_2d(direct.state.bilin, direct.f.l_first_call_interp_routine, true,
                                          zirmo::mod_manip::north_fold::none, -1, direct.src.lon_in, direct.src.lat_in,
                                          direct.f.data_in, direct.trg.lon_out, direct.trg.lat_out, expected,
                                          direct.cpat, direct.trg.ignore.view());
        });
        extrp_hl(top, btm, 1, expected);
        for (float& v : expected.values())
            if (v > 1000.0F || v < 1.0F) v = 0.0F;
        zirmo::mod_drown::drown(ewper_out, expected, r.trg.mask_out.level(1), 100, 5);
        EXPECT_TRUE(zirmo::test::same_bits(r.f.data_out, expected));
        EXPECT_EQ(r.f.data_out(3, 7), 0.0F);
    }
}
