// Land extrapolation and masked smoothing.
#include "boundaries/mod_drown.hpp"

#include "boundaries/test_mod_drown_helpers.hpp"
#include "common/test_arrays.hpp"
#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using zirmo::Array2f;
using zirmo::Array2i16;
using zirmo::View;
using zirmo::mod_drown::drown;
using zirmo::mod_drown::drown_reference;
using zirmo::mod_drown::smooth;
using zirmo::test::run_captured;
using zirmo::test::same_bits;
using zirmo::test::drown::Random;

namespace {

using DrownFn = void (*)(int, View<float, 2>, View<const std::int16_t, 2>, int, int);

// Both forms of the passes: every behaviour holds for each.
struct Form {
    const char* name;
    DrownFn fn;
};
// Default arguments do not travel through a function pointer, so a call through `fn` spells out
// all five arguments. What `drown` does when the last two are left out can be tested just by
// naming it.
const Form forms[] = {{"frontier", &drown}, {"reference", &drown_reference}};

// NaN is unequal to itself, so EXPECT_EQ cannot check for it: tests use std::isnan or compare
// bits.
const float not_a_number = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

Array2f constant(int ni, int nj, float v) {
    Array2f a(ni, nj);
    a.fill(v);
    return a;
}

// Relies on a new array starting at zero. In the masks given to `drown`, 0 is land and 1 is sea,
// so callers set just their sea points to 1.
Array2i16 land(int ni, int nj) { return Array2i16(ni, nj); }

// A field of land holding `land_value` but for one sea point (i, j) holding `sea`, and its mask.
struct OneSeaPoint {
    Array2i16 mask;
    Array2f field;
};

OneSeaPoint one_sea_point(int ni, int nj, int i, int j, float sea, float land_value) {
    OneSeaPoint p{land(ni, nj), constant(ni, nj, land_value)};
    p.mask(i, j) = 1;
    p.field(i, j) = sea;
    return p;
}

// A field drawn as rows of digits, the northernmost row (nj) first.
Array2f digits(const std::vector<std::string>& rows) {
    // Needs at least one row, and rows as long as the first, because ni is taken from rows[0].
    const int nj = static_cast<int>(rows.size());
    const int ni = static_cast<int>(rows[0].size());
    Array2f a(ni, nj);
    // Row j is read from string nj - j and i is shifted to a 0-based character. With {"000",
    // "500", "550"}, a(2, 1) reads rows[2][1] and gives 5, while a(1, 3) reads rows[0][0] and
    // gives 0.
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) a(i, j) = static_cast<float>(rows[nj - j][i - 1] - '0');
    return a;
}

// Stricter than ==: it tells 0.0 from -0.0, and accepts a NaN where both sides hold the same NaN
// bits. A failed ASSERT_EQ leaves this helper, not the test that called it.
void expect_same_bits(const Array2f& got, const Array2f& want) {
    ASSERT_EQ(got.extents(), want.extents());
    for (int j = 1; j <= got.extent(1); ++j) {
        for (int i = 1; i <= got.extent(0); ++i) {
            std::uint32_t g, w;
            // The bits are copied out with memcpy because reading a float through an integer
            // pointer is undefined in C++.
            std::memcpy(&g, &got(i, j), sizeof g);
            std::memcpy(&w, &want(i, j), sizeof w);
            if (g != w) {
                ADD_FAILURE() << "(" << i << ", " << j << "): " << got(i, j) << " instead of " << want(i, j);
                // Stops at the first difference, so that one wrong pass does not print a line for
                // each point of a large grid.
                return;
            }
        }
    }
}

// Compares with ==, so 0.0 matches -0.0 and a NaN never matches. Unlike `expect_same_bits` it
// reports each differing point, which suits the small fields drawn by hand.
void expect_values(const Array2f& got, const Array2f& want) {
    ASSERT_EQ(got.extents(), want.extents());
    for (int j = 1; j <= got.extent(1); ++j)
        for (int i = 1; i <= got.extent(0); ++i) EXPECT_EQ(got(i, j), want(i, j)) << "(" << i << ", " << j << ")";
}

const std::string drown_error = " ERROR, mod_drown => DROWN : ";
const std::string smooth_error = " ERROR, mod_drown => SMOOTH : ";

} // namespace

// ---- Land extrapolation

TEST(Drown, SingleSeaPointGrowsOneRingPerPass) {
    // Land starts at 3, not 0, so the zeros in the drawings also check that land the passes do not
    // reach loses its old value. The sea point (3, 2) is the middle 8 of the third string.
    const auto [mask, start] = one_sea_point(5, 4, 3, 2, 8.0f, 3.0f);
    // Growth goes through direct neighbours, so the filled area is a diamond: after p passes it
    // holds the points whose column and row distances to the sea add up to at most p, cut off at
    // the grid's edge.
    const Array2f one = digits({"00000", "00800", "08880", "00800"});
    const Array2f two = digits({"00800", "08880", "88888", "08880"});
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Array2f f = start;
        form.fn(-1, f, mask, 1, 0);
        expect_values(f, one);
        f = start;
        form.fn(-1, f, mask, 2, 0);
        expect_values(f, two);
    }
}

TEST(Drown, FillWeighsDiagonalNeighboursBy0707) {
    // Centre (2, 2): direct sea neighbours 1 (west) and 2 (south), diagonal sea neighbour 4 (north-east).
    Array2i16 mask = land(3, 3);
    mask(1, 2) = mask(2, 1) = mask(3, 3) = 1;
    Array2f start = constant(3, 3, 0.0f);
    start(1, 2) = 1.0f;
    start(2, 1) = 2.0f;
    start(3, 3) = 4.0f;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Array2f f = start;
        form.fn(-1, f, mask, 1, 0);
        // Floats near 2 lie about 2.4e-7 apart, so the tolerance allows about two rounding steps.
        // It still tells 0.707 from 1/sqrt(2), which would give about 2.15301.
        EXPECT_NEAR(f(2, 2), 2.152937, 5e-7); // (1 + 2 + 0.707 * 4) / (2 + 0.707)
    }
}

TEST(Drown, OnlyDiagonalNeighboursDoNotFill) {
    const auto [mask, start] = one_sea_point(3, 3, 1, 1, 5.0f, 0.0f);
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Array2f f = start;
        form.fn(-1, f, mask, 1, 0);
        // (2, 1) and (1, 2) touch the sea point along a side and take its 5. (2, 2) touches it
        // just at a corner, so it is still 0 after one pass.
        expect_values(f, digits({"000", "500", "550"}));
    }
}

TEST(Drown, WithoutPassesTheSmoothingSharesSeaValuesWithLand) {
    // Sea 6 at (3, 2); land holds 9 before the call. No fill, one smoothing pass over the land.
    const auto [mask, start] = one_sea_point(5, 5, 3, 2, 6.0f, 9.0f);
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Array2f f = start;
        form.fn(-1, f, mask, 0, 1);
        // The land's own 9 must be cleared before the smoothing: otherwise the centre weight 0.35
        // would add 3.15 here, and the neighbouring land more.
        EXPECT_NEAR(f(3, 3), 0.975, 1e-6); // 0.1625 * 6, its only non-zero neighbour
        EXPECT_NEAR(f(2, 2), 0.975, 1e-6);
        EXPECT_NEAR(f(4, 2), 0.975, 1e-6);
        // Smoothing alone would turn the sea point into 0.35 * 6 = 2.1, so finding 6 shows that it
        // is put back.
        EXPECT_EQ(f(3, 2), 6.0f);
        EXPECT_EQ(f(3, 1), 0.0f); // row 1 is never smoothed
        EXPECT_EQ(f(1, 2), 0.0f); // nor a column at the edge of a grid that is not periodic
        // Two rows from the sea: a single smoothing pass carries a value one point further, so
        // nothing has arrived here yet.
        EXPECT_EQ(f(3, 4), 0.0f);
    }
}

TEST(Drown, AllSeaComesBackBitForBit) {
    Random rnd(7);
    const Array2f start = rnd.field(9, 6);
    Array2i16 sea(9, 6);
    sea.fill(1);
    for (const Form& form : forms) {
        // Zero passes, one pass and the default count are each crossed with and without smoothing,
        // since filling and smoothing could each disturb a sea point by itself.
        for (const int passes : {0, 1, 200}) {
            for (const int smoothing : {0, 5}) {
                SCOPED_TRACE(::testing::Message() << form.name << " " << passes << " " << smoothing);
                Array2f f = start;
                form.fn(0, f, sea, passes, smoothing);
                expect_same_bits(f, start);
            }
        }
    }
}

TEST(Drown, AllLandBecomesZeroSilently) {
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Array2f f = constant(6, 5, -4.5f);
        // There is no sea value to spread, so all 200 passes leave the cleared land at 0. The
        // temporary mask lives until the call returns, which keeps the view taken of it valid.
        const auto o = run_captured([&] { form.fn(0, f, land(6, 5), 200, 5); });
        EXPECT_FALSE(o.stopped);
        EXPECT_TRUE(o.lines.empty());
        for (float v : f.values()) EXPECT_EQ(v, 0.0f);
    }
}

TEST(Drown, CornersFillFromEitherDirectNeighbour) {
    struct Case {
        int corner_i, corner_j, sea_i, sea_j;
    };
    // Each of the four corners appears twice, once with sea beside it in its row and once in its
    // column. These are its two direct neighbours on a grid that is not periodic, and either one
    // must be enough.
    const Case cases[] = {
        {1, 1, 2, 1}, {1, 1, 1, 2}, {4, 1, 3, 1}, {4, 1, 4, 2}, {1, 3, 2, 3}, {1, 3, 1, 2}, {4, 3, 3, 3}, {4, 3, 4, 2},
    };
    for (const Form& form : forms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << form.name << " corner (" << c.corner_i << ", " << c.corner_j
                                              << ") from (" << c.sea_i << ", " << c.sea_j << ")");
            auto [mask, f] = one_sea_point(4, 3, c.sea_i, c.sea_j, 7.0f, 1.0f);
            form.fn(-1, f, mask, 1, 0);
            // Exact equality holds because one direct neighbour has weight 1: the fill is 7 / 1.
            EXPECT_EQ(f(c.corner_i, c.corner_j), 7.0f);
        }
    }
}

TEST(Drown, PeriodicColumnsAreNeighboursAcrossTheEdge) {
    // A row of land with one sea column; after one pass, is the edge column filled from across the edge?
    struct Case {
        int ewper, sea_i, edge_i;
        bool filled;
    };
    const int ni = 6, nj = 4;
    // For ewper >= 0 the west neighbour of column 1 is column ni - ewper and the east neighbour of
    // column ni is column 1 + ewper. With ni = 6 and ewper = 2 these are columns 4 and 3, so sea
    // in column 5 or 6 does not fill column 1. A negative ewper joins nothing.
    const Case cases[] = {
        {0, 6, 1, true},  {-1, 6, 1, false}, {0, 1, 6, true},  {-1, 1, 6, false}, {1, 5, 1, true},
        {1, 6, 1, false}, {1, 2, 6, true},   {1, 1, 6, false}, {2, 4, 1, true},   {2, 5, 1, false},
        {2, 6, 1, false}, {2, 3, 6, true},   {2, 2, 6, false}, {2, 1, 6, false},
    };
    for (const Form& form : forms) {
        for (const Case& c : cases) {
            // The bottom row, an inner row and the top row: the link across the edge must hold in
            // the first and last rows too, where a neighbour to the south or north is absent.
            for (const int j : {1, 2, nj}) {
                SCOPED_TRACE(::testing::Message() << form.name << " ewper " << c.ewper << " sea column " << c.sea_i
                                                  << " edge column " << c.edge_i << " row " << j);
                auto [mask, f] = one_sea_point(ni, nj, c.sea_i, j, 3.0f, 0.0f);
                form.fn(c.ewper, f, mask, 1, 0);
                EXPECT_EQ(f(c.edge_i, j), c.filled ? 3.0f : 0.0f);
            }
        }
    }
}

TEST(Drown, RegionFilledFromOneSeaValueHoldsIt) {
    const int ni = 40, nj = 20;
    const auto [mask, start] = one_sea_point(ni, nj, 3, 7, 0.3f, -50.0f);
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Array2f f = start;
        // 200 passes are plenty: across the periodic edge no column is more than 20 away from
        // column 3, and no row more than 13 from row 7, so 33 passes reach the whole grid.
        form.fn(0, f, mask, 200, 5);
        EXPECT_EQ(f(3, 7), 0.3f);
        // Averages of equal values change by rounding alone, hence the small tolerance. A trace of
        // the old -50, or a point left at 0, would lie far outside it.
        for (float v : f.values()) EXPECT_NEAR(v, 0.3f, 1e-5f);
    }
}

TEST(Drown, DefaultsAre200PassesAnd5SmoothingPasses) {
    // A strip of 2 rows (never smoothed) with sea in its first column: 200 passes reach column 201.
    const int ni = 205;
    Array2i16 mask = land(ni, 2);
    mask(1, 1) = mask(1, 2) = 1;
    Array2f start = constant(ni, 2, 9.0f);
    start(1, 1) = start(1, 2) = 2.0f;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Array2f f = start;
        // Each pass gains one column, so columns 2 to 201 are filled and 202 to 205 stay 0. One
        // pass more or fewer would move that limit.
        form.fn(-1, f, mask, zirmo::mod_drown::default_max_passes, zirmo::mod_drown::default_smooth_passes);
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= ni; ++i) EXPECT_EQ(f(i, j), i <= 201 ? 2.0f : 0.0f) << i << " " << j;
    }
    // Without the optional arguments: the same field.
    Array2f given = start;
    drown(-1, given, mask, 200, 5);
    Array2f defaults = start;
    drown(-1, defaults, mask);
    expect_same_bits(defaults, given);

    // Smoothing passes by default: 5, told apart from 4 and 6 on a field that smoothing changes.
    Random rnd(3);
    const Array2f field = rnd.field(12, 9);
    const Array2i16 m = rnd.mask(12, 9, 0.4);
    // Starts from a fresh copy each time, so the runs with 4, 5 and 6 smoothing passes differ in
    // that count alone.
    auto run = [&](int smoothing) {
        Array2f f = field;
        drown(0, f, m, 3, smoothing);
        return f;
    };
    Array2f f = field;
    drown(0, f, m, 3);
    expect_same_bits(f, run(5));
    // Without these two checks the comparison above would also hold on a field that smoothing
    // leaves unchanged, and would prove nothing about the count.
    EXPECT_FALSE(same_bits(run(5), run(4)));
    EXPECT_FALSE(same_bits(run(5), run(6)));
}

TEST(Drown, SeaValuesComeBackBitForBit) {
    Random rnd(11);
    for (const int ewper : {-1, 0, 2}) {
        // Drawn outside the loop over the forms, so that both get the same field and mask.
        const Array2f start = rnd.field(23, 17);
        const Array2i16 mask = rnd.mask(23, 17, 0.3);
        for (const Form& form : forms) {
            SCOPED_TRACE(::testing::Message() << form.name << " ewper " << ewper);
            Array2f f = start;
            form.fn(ewper, f, mask, 200, 5);
            for (int j = 1; j <= 17; ++j)
                for (int i = 1; i <= 23; ++i)
                    if (mask(i, j) == 1) {
                        EXPECT_EQ(f(i, j), start(i, j));
                    }
        }
    }
}

TEST(Drown, LandValuesThatAreNotNumbersNeverSpread) {
    // The same field with finite land values of the same signs gives the same bits, all finite.
    Random rnd(5);
    const Array2i16 mask = rnd.mask(30, 20, 0.4);
    const Array2f sea = rnd.field(30, 20);
    Array2f odd = sea, finite = sea;
    int k = 0;
    for (int j = 1; j <= 20; ++j) {
        for (int i = 1; i <= 30; ++i) {
            if (mask(i, j) == 1) continue;
            // k counts land points alone, so the three kinds of bad value take turns whatever the
            // mask looks like.
            const float bad[] = {not_a_number, inf, -inf};
            odd(i, j) = bad[k % 3];
            // Entry 2 of `bad` is -inf, so its finite twin is -1.5 and the others get 1.5. The
            // signs have to agree because the results are compared by bits, where 0.0 and -0.0
            // differ.
            finite(i, j) = k % 3 == 2 ? -1.5f : 1.5f;
            ++k;
        }
    }
    for (const Form& form : forms) {
        // With 0 passes the smoothing alone meets the land. 200 passes exceed the 30 columns and
        // 20 rows taken together, so the filling can reach all of it.
        for (const int passes : {0, 2, 200}) {
            SCOPED_TRACE(::testing::Message() << form.name << " " << passes << " passes");
            Array2f a = odd, b = finite;
            form.fn(0, a, mask, passes, 5);
            form.fn(0, b, mask, passes, 5);
            expect_same_bits(a, b);
            for (float v : a.values()) EXPECT_TRUE(std::isfinite(v));
        }
    }
}

TEST(Drown, MaskOfAnotherShapeStopsBeforeTheFieldIsTouched) {
    for (const Form& form : forms) {
        // Against the 5 x 4 field, the first mask differs in its rows, the second in its columns
        // and the third in both, so a check of one extent alone would not be enough.
        for (const Array2i16& mask : {Array2i16(5, 3), Array2i16(4, 4), Array2i16(4, 3)}) {
            SCOPED_TRACE(::testing::Message() << form.name << " mask " << mask.extent(0) << " x " << mask.extent(1));
            Array2f f = constant(5, 4, 2.5f);
            const auto o = run_captured([&] { form.fn(0, f, mask, 10, 5); });
            EXPECT_TRUE(o.stopped);
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.lines, std::vector<std::string>{drown_error + "size of data and mask do not match!!!"});
            // Land would be cleared to 0 by a call that runs, so 2.5 everywhere shows that the
            // shapes are checked before anything is written.
            for (float v : f.values()) EXPECT_EQ(v, 2.5f);
        }
    }
}

TEST(Drown, SizesOutsideItsLimitsStopNamingThem) {
    struct Case {
        int ni, nj, ewper;
        const char* message; // nullptr: the call runs
    };
    // The largest periodicity that fits is ni - 1: with ni = 4, 3 runs and 4 stops. A negative
    // value such as -5 means a grid that is not periodic, and is not checked against ni.
    const Case cases[] = {
        {1, 5, -1, "field too small, ni = 1 and nj = 5 (needs ni >= 2 and nj >= 2)!!!"},
        {5, 1, -1, "field too small, ni = 5 and nj = 1 (needs ni >= 2 and nj >= 2)!!!"},
        {0, 0, -1, "field too small, ni = 0 and nj = 0 (needs ni >= 2 and nj >= 2)!!!"},
        {4, 3, 4,
         "east-west periodicity does not fit the field, ewper = 4 with ni = 4 (a periodic field needs ni >= 2 and "
         "ewper <= ni-1)!!!"},
        {4, 3, 3, nullptr}, // column 1 is its own west neighbour
        {2, 2, 1, nullptr},
        {2, 2, -5, nullptr},
    };
    for (const Form& form : forms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << form.name << " " << c.ni << " x " << c.nj << " ewper " << c.ewper);
            Array2f f = constant(c.ni, c.nj, 2.5f);
            Array2i16 mask = land(c.ni, c.nj);
            // The 0 x 0 case has no point (1, 1) to set.
            if (c.ni > 0 && c.nj > 0) mask(1, 1) = 1;
            const auto o = run_captured([&] { form.fn(c.ewper, f, mask, 10, 5); });
            if (c.message != nullptr) {
                EXPECT_TRUE(o.stopped);
                EXPECT_EQ(o.lines, std::vector<std::string>{drown_error + c.message});
                for (float v : f.values()) EXPECT_EQ(v, 2.5f);
            } else {
                EXPECT_FALSE(o.stopped);
                // On 4 x 3 points the far corner is 3 + 2 = 5 steps from (1, 1), so 10 passes fill
                // it all. A point left out would be 0.
                for (float v : f.values()) EXPECT_EQ(v, 2.5f); // filled from the one sea value
            }
        }
    }
}

// The checks a caller asks before it runs many fields of one shape side by side: the lines each
// call stops with, none where it runs, and nothing printed by the question itself.
TEST(Drown, RefusalIsTheStopOfTheCallWithoutPrinting) {
    struct Case {
        int ni, nj, mask_ni, mask_nj, ewper;
    };
    // In order: a mask of another shape, too few columns, too few rows and a periodicity too large
    // for 2 columns. The last three run: two with ewper = ni - 1 and one that is not periodic.
    const Case cases[] = {{5, 4, 5, 3, 0}, {1, 5, 1, 5, -1}, {5, 1, 5, 1, 0}, {2, 6, 2, 6, 5},
                          {2, 6, 2, 6, 1}, {4, 3, 4, 3, 3},  {4, 3, 4, 3, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.ni << " x " << c.nj << ", mask " << c.mask_ni << " x " << c.mask_nj << ", ewper " << c.ewper);
        Array2f f = constant(c.ni, c.nj, 2.5f);
        Array2i16 mask = land(c.mask_ni, c.mask_nj);
        mask(1, 1) = 1;
        std::vector<std::string> refused;
        // Asked before the call, while the field is still as given. The answer is kept in
        // `refused`, outside the captured block, to be compared with what the call prints.
        const auto asked = run_captured([&] { refused = zirmo::mod_drown::drown_refusal(c.ewper, f, mask); });
        EXPECT_TRUE(asked.lines.empty());
        const auto o = run_captured([&] { drown(c.ewper, f, mask, 10, 5); });
        // Checks both directions: a refusal without a stop fails, and so does a stop that was not
        // announced.
        EXPECT_EQ(o.stopped, !refused.empty());
        if (o.stopped) {
            EXPECT_EQ(o.lines, refused);
        }
    }
}

TEST(Smooth, RefusalIsTheStopOfTheCallWithoutPrinting) {
    struct Case {
        int ni, nj, ewper, passes;
    };
    // A misfit periodicity on a field that no pass changes (no pass, fewer than 3 rows) is taken.
    const Case cases[] = {{1, 4, 0, 1}, {2, 6, 5, 1}, {2, 6, 5, 0}, {2, 2, 5, 3}, {2, 6, 1, 2}, {5, 3, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ni << " x " << c.nj << ", ewper " << c.ewper << ", passes " << c.passes);
        Array2f f = constant(c.ni, c.nj, 1.25f);
        std::vector<std::string> refused;
        // The pass count is part of the question: ewper = 5 on a 2 x 6 field is refused for 1 pass
        // and taken for 0.
        const auto asked = run_captured([&] { refused = zirmo::mod_drown::smooth_refusal(c.ewper, f, c.passes); });
        EXPECT_TRUE(asked.lines.empty());
        const auto o = run_captured([&] { smooth(c.ewper, f, c.passes); });
        EXPECT_EQ(o.stopped, !refused.empty());
        if (o.stopped) {
            EXPECT_EQ(o.lines, refused);
        }
    }
}

// ---- The frontier form against the reference form

namespace {

// A continent that crosses the periodic edge, a polar cap and islands, on a grid of ni x nj.
Array2i16 continents(int ni, int nj) {
    Array2i16 m(ni, nj);
    for (int j = 1; j <= nj; ++j) {
        for (int i = 1; i <= ni; ++i) {
            // Centres of the grid cells scaled to 0 ... 1, so that the shapes keep their
            // proportions on a grid of another size.
            const double x = (i - 0.5) / ni, y = (j - 0.5) / nj;
            // Distance to x = 0.05 the shorter way round: x = 0.95 is 0.9 away directly but 0.1
            // across the edge.
            const double dx = std::min(std::abs(x - 0.05), 1.0 - std::abs(x - 0.05)); // across the edge
            // An ellipse around (0.05, 0.55) with half-widths 0.2 and 0.3. It covers x up to 0.25
            // and, through the wrapped distance, x from 0.85 on.
            const bool continent = (dx / 0.2) * (dx / 0.2) + ((y - 0.55) / 0.3) * ((y - 0.55) / 0.3) < 1.0;
            const bool cap = y < 0.1;
            const bool island = std::abs(x - 0.6) < 0.03 && std::abs(y - 0.5) < 0.05;
            const bool lake = std::abs(x - 0.05) < 0.02 && std::abs(y - 0.55) < 0.03; // sea inside land
            // The conditional binds more loosely than ||, so the whole chain decides between land
            // (0) and sea (1). The lake takes points from the continent alone, not from the cap or
            // the island.
            m(i, j) = (continent && !lake) || cap || island ? 0 : 1;
        }
    }
    return m;
}

void expect_forms_agree(int ewper, const Array2f& start, const Array2i16& mask, int passes, int smoothing) {
    Array2f a = start, b = start;
    drown(ewper, a, mask, passes, smoothing);
    drown_reference(ewper, b, mask, passes, smoothing);
    expect_same_bits(a, b);
}

} // namespace

TEST(DrownFrontier, BitIdenticalToTheReferenceOnRandomMasks) {
    Random rnd(2024);
    struct Size {
        int ni, nj;
    };
    for (const Size s : {Size{2, 2}, Size{3, 7}, Size{17, 11}, Size{64, 40}}) {
        for (const double sea : {0.02, 0.3, 0.7, 0.97}) {
            for (const int ewper : {-1, 0, 1, 2, s.ni - 1}) {
                // A periodicity above ni - 1 stops the call. This drops the fixed value 2 on the
                // grid with 2 columns.
                if (ewper > s.ni - 1) continue;
                for (const int passes : {1, 3, s.ni / 2, 200}) {
                    SCOPED_TRACE(::testing::Message() << s.ni << " x " << s.nj << " sea " << sea << " ewper " << ewper
                                                      << " passes " << passes);
                    Array2f start = rnd.field(s.ni, s.nj);
                    const Array2i16 mask = rnd.mask(s.ni, s.nj, sea);
                    // NaN is put on land alone, where it must have no effect. On a sea point it
                    // would spread into the land filled from it.
                    for (int j = 1; j <= s.nj; ++j)
                        for (int i = 1; i <= s.ni; ++i)
                            if (mask(i, j) == 0 && (i + j) % 5 == 0) start(i, j) = not_a_number;
                    // Even pass counts are followed by 5 smoothing passes and odd ones by none, so
                    // that a difference in the filling also shows without smoothing over it.
                    expect_forms_agree(ewper, start, mask, passes, passes % 2 == 0 ? 5 : 0);
                }
            }
        }
    }
}

TEST(DrownFrontier, BitIdenticalToTheReferenceOnContinentsWithPeriodicEdges) {
    Random rnd(99);
    const int ni = 120, nj = 60;
    const Array2i16 mask = continents(ni, nj);
    long land_points = 0;
    for (std::int16_t v : mask.values()) land_points += v == 0 ? 1 : 0;
    // The limit is a fifth of the grid, 1440 of its 7200 points. Without it, a change to the
    // shapes could leave the forms agreeing on almost nothing.
    ASSERT_GT(land_points, ni * nj / 5); // the mask has continents to fill
    const Array2f start = rnd.field(ni, nj);
    // 7 passes do not close the 16 rows of land between the lake and the continent's southern
    // shore, so some land stays unreached. 60 passes fill it.
    for (const int ewper : {0, 2, -1})
        for (const int passes : {7, ni / 2})
            for (const int smoothing : {0, 5, 10}) {
                SCOPED_TRACE(::testing::Message()
                             << "ewper " << ewper << " passes " << passes << " smoothing " << smoothing);
                expect_forms_agree(ewper, start, mask, passes, smoothing);
            }
}

TEST(DrownFrontier, WindowOfALargerArrayGivesTheSameAsACopy) {
    // The field and its mask as windows of larger arrays (rows not adjacent in storage): the window
    // is drowned as a field of its own would be, and nothing outside it changes.
    Random rnd(8);
    const int ni = 15, nj = 9;
    const Array2f big = rnd.field(ni + 3, nj + 4);
    const Array2i16 big_mask = rnd.mask(ni + 3, nj + 4, 0.3);
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Array2f f = big;
        // The window covers columns 2 to 16 and rows 3 to 11 of the larger arrays, exactly 15 x 9
        // points, so its (i, j) is (i + 1, j + 2) outside.
        form.fn(1, f.section(2, ni + 1, 3, nj + 2), big_mask.section(2, ni + 1, 3, nj + 2), ni / 2, 10);
        Array2f alone(ni, nj);
        Array2i16 alone_mask(ni, nj);
        // Copied from `big`, not from `f`, whose window has already been drowned.
        zirmo::copy_view(big.section(2, ni + 1, 3, nj + 2), alone.view());
        zirmo::copy_view(big_mask.section(2, ni + 1, 3, nj + 2), alone_mask.view());
        form.fn(1, alone, alone_mask, ni / 2, 10);
        for (int j = 1; j <= nj + 4; ++j) {
            for (int i = 1; i <= ni + 3; ++i) {
                const bool inside = i >= 2 && i <= ni + 1 && j >= 3 && j <= nj + 2;
                // Inside, the indices are shifted back to those of the copy: f(2, 3) is compared
                // with alone(1, 1). Outside, the original value must remain.
                EXPECT_EQ(f(i, j), inside ? alone(i - 1, j - 2) : big(i, j)) << i << " " << j;
            }
        }
    }
}

// ---- Smoothing

namespace {

// 0 everywhere and 1 at (i0, j0).
Array2f spike(int ni, int nj, int i0, int j0) {
    Array2f a(ni, nj);
    a(i0, j0) = 1.0f;
    return a;
}

} // namespace

TEST(Smooth, NoPassLeavesTheField) {
    Random rnd(1);
    const Array2f start = rnd.field(6, 5);
    Array2i16 mask(6, 5);
    mask.fill(1);
    for (const int passes : {0, -1, -10}) {
        Array2f f = start;
        smooth(0, f, passes);
        expect_same_bits(f, start);
        // Goes on with the same field: the call without a mask has just been shown to leave it
        // unchanged.
        smooth(0, f, passes, mask);
        expect_same_bits(f, start);
    }
}

TEST(Smooth, OnePassSharesAPointWithItsFourDirectNeighbours) {
    Array2f f = spike(6, 5, 3, 3);
    smooth(-1, f, 1);
    Array2f want(6, 5);
    // The weights, 0.35 for the point itself and 0.1625 for each of four neighbours, add up to 1,
    // so a spike of 1 shows them directly.
    want(3, 3) = 0.35f;
    want(2, 3) = want(4, 3) = want(3, 2) = want(3, 4) = 0.1625f;
    expect_values(f, want); // diagonal neighbours stay 0
}

TEST(Smooth, MaskedPointIsRestoredAfterEveryPass) {
    Array2i16 mask(7, 7);
    mask.fill(1);
    // For `smooth` a 0 marks a point that keeps its value, whereas `drown` keeps the points where
    // its mask is 1.
    mask(4, 4) = 0;
    Array2f one = spike(7, 7, 4, 4);
    smooth(-1, one, 1, mask);
    EXPECT_EQ(one(4, 4), 1.0f);
    for (const auto& [i, j] : {std::pair{3, 4}, {5, 4}, {4, 3}, {4, 5}}) EXPECT_EQ(one(i, j), 0.1625f);

    // In the second pass the neighbours see the restored 1, not 0.35.
    Array2f two = spike(7, 7, 4, 4);
    smooth(-1, two, 2, mask);
    EXPECT_EQ(two(4, 4), 1.0f);
    // 0.35 * 0.1625 + 0.1625 * 1 = 0.219375. Without restoring the centre between the passes it
    // would be 0.1625 * 0.35 twice, 0.11375.
    for (const auto& [i, j] : {std::pair{3, 4}, {5, 4}, {4, 3}, {4, 5}}) EXPECT_FLOAT_EQ(two(i, j), 0.219375f);
}

TEST(Smooth, PeriodicEdgeColumnsUseTheColumnsAcrossTheEdge) {
    const int ni = 7, nj = 6, j0 = 3;
    {
        Array2f f = spike(ni, nj, ni, j0);
        smooth(0, f, 1);
        Array2f want(ni, nj);
        want(ni, j0) = 0.35f;
        want(1, j0) = want(ni - 1, j0) = want(ni, j0 - 1) = want(ni, j0 + 1) = 0.1625f;
        expect_values(f, want);
    }
    {
        Array2f f = spike(ni, nj, ni, j0);
        smooth(-1, f, 1);
        // Without periodicity the edge column is not smoothed, so the spike keeps its 1 and still
        // passes 0.1625 to the column inside.
        Array2f want = spike(ni, nj, ni, j0);
        want(ni - 1, j0) = 0.1625f;
        expect_values(f, want);
    }
    // Two overlapping columns: the neighbours beyond the edges are columns ni - 2 and 3.
    struct Case {
        int from, edge;
        float value;
    };
    const Case cases[] = {{ni - 2, 1, 0.1625f}, {ni - 1, 1, 0.0f}, {ni, 1, 0.0f},
                          {3, ni, 0.1625f},     {2, ni, 0.0f},     {1, ni, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "1 in column " << c.from << ", edge column " << c.edge);
        Array2f f = spike(ni, nj, c.from, j0);
        smooth(2, f, 1);
        EXPECT_EQ(f(c.edge, j0), c.value);
    }
}

TEST(Smooth, FirstAndLastRowsAreNeverSmoothed) {
    Array2i16 ones(6, 5);
    ones.fill(1);
    for (const int j0 : {1, 5}) {
        for (const bool masked : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "row " << j0 << (masked ? " masked" : ""));
            Array2f f = spike(6, 5, 3, j0);
            if (masked) {
                smooth(0, f, 1, ones);
            } else {
                smooth(0, f, 1);
            }
            EXPECT_EQ(f(3, j0), 1.0f);
            // A row that is not smoothed is still read: the inner row next to it takes its share
            // of the 1.
            EXPECT_EQ(f(3, j0 == 1 ? 2 : 4), 0.1625f);
        }
    }
}

TEST(Smooth, SmallFieldsAreUnchanged) {
    struct Case {
        int ni, nj, ewper;
    };
    // Two rows or fewer whatever the periodicity (even one that would not fit), two columns or fewer
    // when not periodic.
    const Case cases[] = {{6, 2, 0}, {6, 1, -1}, {1, 2, 0}, {3, 2, 7}, {2, 6, -1}, {1, 6, -1}};
    Random rnd(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ni << " x " << c.nj << " ewper " << c.ewper);
        const Array2f start = rnd.field(c.ni, c.nj);
        Array2f f = start;
        const auto o = run_captured([&] { smooth(c.ewper, f, 5); });
        // Matters above all for the 3 x 2 field with ewper = 7, which would be refused if it had
        // rows to smooth.
        EXPECT_FALSE(o.stopped);
        expect_same_bits(f, start);
    }
}

TEST(Smooth, ConstantFieldStaysConstant) {
    Array2f f = constant(9, 8, 0.7f);
    smooth(0, f, 10);
    // The weights add up to 1, so ten passes leave rounding alone, which EXPECT_FLOAT_EQ allows up
    // to 4 units in the last place.
    for (float v : f.values()) EXPECT_FLOAT_EQ(v, 0.7f);
}

TEST(Smooth, RestoredPointsAreSelectedNotMultiplied) {
    // Land (mask 0) at (3, 3) holds 2 next to land holding NaN and sea holding huge values whose
    // averages overflow: it keeps 2. The NaN point keeps NaN; the sea point next to it averages it in.
    Array2i16 mask(6, 6);
    mask.fill(1);
    mask(3, 3) = mask(4, 3) = mask(3, 4) = 0;
    Array2f f = constant(6, 6, 3.0e38f);
    f(3, 3) = 2.0f;
    f(4, 3) = not_a_number;
    f(3, 4) = -1.0f;
    smooth(-1, f, 2, mask);
    // The average at (3, 3) is NaN, because (4, 3) is one of its neighbours. Blending with weights
    // 1 and 0 would keep that NaN, since 0 * NaN is NaN; choosing between the two values does not.
    EXPECT_EQ(f(3, 3), 2.0f);
    EXPECT_TRUE(std::isnan(f(4, 3)));
    EXPECT_EQ(f(3, 4), -1.0f);
    // A kept point is still read by its neighbours: (5, 3) is smoothed and has the NaN directly to
    // its west.
    EXPECT_TRUE(std::isnan(f(5, 3)));
}

TEST(Smooth, PeriodicityOutsideTheFieldStops) {
    struct Case {
        int ni, nj, ewper;
        const char* message;
    };
    // Both fields have at least 3 rows and one pass is asked for, since a periodicity that does
    // not fit is accepted when no row would be smoothed.
    const Case cases[] = {
        {1, 4, 0,
         "east-west periodicity does not fit the field, ewper = 0 with ni = 1 (a periodic field needs ni >= 2 and "
         "ewper <= ni-1)!!!"},
        {5, 3, 5,
         "east-west periodicity does not fit the field, ewper = 5 with ni = 5 (a periodic field needs ni >= 2 and "
         "ewper <= ni-1)!!!"},
    };
    Array2i16 ones(5, 3);
    ones.fill(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ni << " x " << c.nj << " ewper " << c.ewper);
        Array2f f = constant(c.ni, c.nj, 1.25f);
        const auto o = run_captured([&] { smooth(c.ewper, f, 1); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.lines, std::vector<std::string>{smooth_error + c.message});
        for (float v : f.values()) EXPECT_EQ(v, 1.25f);
    }
    Array2f f = constant(5, 3, 1.25f);
    const auto o = run_captured([&] { smooth(4, f, 1, ones); }); // ewper = ni - 1 fits
    EXPECT_FALSE(o.stopped);
}
