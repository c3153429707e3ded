/*
 * Checks the routines that rearrange or convert whole arrays: row flips, column rotation,
 * longitude conversion and compression by a mask. The flip and rotation tests work in place, so
 * they mostly fill an array with numbers that encode each element's position, keep a copy, run the
 * routine and look up in the copy the index each element should have come from. Calls expected to
 * stop the program go through run_captured, which hands back the stop flag, exit status and
 * printed lines for comparison. Each test builds its own data, so they can run in any order.
 */
#include "grid_tools/mod_manip.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace zirmo;
using namespace zirmo::mod_manip;
using zirmo::test::run_captured;

namespace {

// Element (i, j, k) = 100 k + 10 j + i: every element tells where it started.
template <class T> Array<T, 3> numbered3(int ni, int nj, int nk) {
    // Values are unique only while ni and nj stay at 10 or below: with 11 columns, (11, 1) and (1,
    // 2) would both hold 121 on level 1, and a misplaced element could go unnoticed.
    Array<T, 3> a(ni, nj, nk);
    for (int k = 1; k <= nk; ++k)
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) a(i, j, k) = static_cast<T>(100 * k + 10 * j + i);
    return a;
}

template <class T> Array<T, 2> numbered2(int ni, int nj) {
    Array<T, 2> a(ni, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) a(i, j) = static_cast<T>(10 * j + i);
    return a;
}

std::vector<double> values_of(const Array1d& a) { return a.values(); }

// -0.0 == 0.0 is true, so a plain comparison can't tell the two zeros apart; the sign bit has to
// be read as well.
bool negative_zero(double v) { return v == 0.0 && std::signbit(v); }

} // namespace

// ---- Row flips

TEST(FlipUd, VectorsAreReversed) {
    struct Case {
        std::vector<float> in, out;
    };
    // Odd and even lengths differ in having a middle element that stays put; one element and none
    // are the lengths where nothing may change.
    for (const Case& c :
         {Case{{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}}, Case{{1, 2, 3, 4}, {4, 3, 2, 1}}, Case{{7}, {7}}, Case{{}, {}}}) {
        Array1f v({static_cast<int>(c.in.size())}, c.in);
        flip_ud_1d_r4(v);
        EXPECT_EQ(v.values(), c.out);

        std::vector<double> in8(c.in.begin(), c.in.end()), out8(c.out.begin(), c.out.end());
        Array1d v8({static_cast<int>(in8.size())}, in8);
        flip_ud_1d_r8(v8);
        EXPECT_EQ(v8.values(), out8);
    }
}

TEST(FlipUd, ColumnOfA3dFieldIsReversedAndNothingElseMoves) {
    Array3f a = numbered3<float>(3, 2, 5);
    const Array3f before = a;
    // The column runs through the levels at i = 2, j = 1 and is a view into `a`, so the flip shows
    // up in the full field.
    flip_ud_1d_r4(a.column(2, 1));
    for (int k = 1; k <= 5; ++k)
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= 3; ++i) {
                // With 5 levels, level k takes the old level 6 - k: k = 1 gets level 5, and k = 3
                // keeps its own value.
                const bool on_column = i == 2 && j == 1;
                EXPECT_EQ(a(i, j, k), on_column ? before(i, j, 6 - k) : before(i, j, k)) << i << j << k;
            }
}

// Fields (single precision) and coordinates (double precision) alike.
template <class T> void expect_rows_of_2d_array_reversed() {
    Array<T, 2> x = numbered2<T>(3, 4);
    flip_ud_2d(x);
    // The old row 5 - j is expected at row j, so x(1, 1) becomes 41 while i keeps its place within
    // the row.
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(x(i, j), static_cast<T>(10 * (5 - j) + i));

    Array<T, 2> one = numbered2<T>(4, 1);
    const Array<T, 2> one_before = one;
    flip_ud_2d(one);
    EXPECT_TRUE(one == one_before);
}

TEST(FlipUd, RowsOf2dArrayAreReversedEachRowKeepingItsOrder) {
    expect_rows_of_2d_array_reversed<float>();
    expect_rows_of_2d_array_reversed<double>();
}

TEST(FlipUd, LevelOf3dFieldIsFlippedAlone) {
    Array3f a = numbered3<float>(2, 3, 3);
    const Array3f before = a;
    // Only level 2 is handed over; its row j takes row 4 - j, and levels 1 and 3 must still equal
    // the copy.
    flip_ud_2d(a.level(2));
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 2; ++i) EXPECT_EQ(a(i, j, k), before(i, k == 2 ? 4 - j : j, k));
}

// Masks (2-byte integers) and depths (single precision) alike.
template <class T> void expect_rows_of_3d_array_reversed() {
    Array<T, 3> m = numbered3<T>(2, 3, 2);
    const Array<T, 3> before = m;
    flip_ud_3d(m);
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 2; ++i) EXPECT_EQ(m(i, j, k), before(i, 4 - j, k));
}

TEST(FlipUd, RowsOf3dArrayAreReversedOnEveryLevelLevelsKeepTheirOrder) {
    expect_rows_of_3d_array_reversed<std::int16_t>();
    expect_rows_of_3d_array_reversed<float>();
}

// ---- Column rotation

TEST(LongReorg, OldColumnBecomesColumnOne) {
    struct Case {
        int c;
        std::vector<float> row;
    };
    for (const Case& c : {Case{1, {11, 12, 13, 14, 15}}, Case{2, {12, 13, 14, 15, 11}}, Case{4, {14, 15, 11, 12, 13}},
                          Case{5, {15, 11, 12, 13, 14}}}) {
        // Values are given with i fastest: the first five form row 1 and the next five row 2. Row
        // 2 is row 1 plus 10, so one expected row serves both.
        Array2f x({5, 2}, {11, 12, 13, 14, 15, 21, 22, 23, 24, 25});
        long_reorg_2d(c.c, x);
        for (int i = 1; i <= 5; ++i) {
            EXPECT_EQ(x(i, 1), c.row[static_cast<std::size_t>(i - 1)]) << "c = " << c.c;
            EXPECT_EQ(x(i, 2), c.row[static_cast<std::size_t>(i - 1)] + 10) << "c = " << c.c;
        }
    }
}

TEST(LongReorg, NineColumnsFromColumnFour) {
    Array2f x = numbered2<float>(9, 1);
    long_reorg_2d(4, x);
    const std::vector<float> expect{14, 15, 16, 17, 18, 19, 11, 12, 13};
    EXPECT_EQ(x.values(), expect);
}

TEST(LongReorg, LevelOf3dFieldIsShiftedAlone) {
    Array3f a = numbered3<float>(4, 2, 3);
    const Array3f before = a;
    long_reorg_2d(3, a.level(2));
    // For c = 3 and 4 columns, the new column i comes from (i + 1) % 4 + 1: columns 1, 2, 3, 4
    // take 3, 4, 1, 2.
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= 4; ++i) EXPECT_EQ(a(i, j, k), before(k == 2 ? (i + 1) % 4 + 1 : i, j, k));
}

TEST(LongReorg, MaskIsShiftedAlikeOnEveryRowAndLevel) {
    Array3i16 m = numbered3<std::int16_t>(4, 2, 2);
    const Array3i16 before = m;
    long_reorg_3d(2, m);
    // For c = 2, i % 4 + 1 makes columns 1, 2, 3 take 2, 3, 4, and column 4 wraps round to 1.
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= 4; ++i) EXPECT_EQ(m(i, j, k), before(i % 4 + 1, j, k));
}

// With 5 columns, 0 and 6 are the nearest values outside the valid range 1 to 5. Comparing with
// the copy shows that the column is checked before anything is moved.
TEST(LongReorg, ColumnOutsideTheArrayStopsAndTouchesNothing) {
    for (int c : {0, -3, 6}) {
        Array2f x = numbered2<float>(5, 2);
        const Array2f before = x;
        const auto o = run_captured([&] { long_reorg_2d(c, x); });
        const std::string tail =
            " of mod_manip): i_chg_lon = " + std::to_string(c) + " is not a column of the array, 1 to 5";
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.lines, std::vector<std::string>{"  ERROR (LONG_REORG_2D" + tail});
        EXPECT_TRUE(x == before);

        Array3i16 m = numbered3<std::int16_t>(5, 2, 2);
        const Array3i16 mbefore = m;
        const auto o3 = run_captured([&] { long_reorg_3d(c, m); });
        EXPECT_TRUE(o3.stopped);
        EXPECT_EQ(o3.status, 1);
        EXPECT_EQ(o3.lines, std::vector<std::string>{"  ERROR (LONG_REORG_3D" + tail});
        EXPECT_TRUE(m == mbefore);
    }
}

// Neither 2 nor 7 is a column of its array here, yet no stop is expected: an array without
// elements must be accepted before the column number is checked.
TEST(LongReorg, EmptyArraysAreLeftAsTheyAre) {
    Array2f x(0, 3);
    Array3i16 m(4, 0, 2);
    const auto o = run_captured([&] {
        long_reorg_2d(2, x);
        long_reorg_3d(7, m);
        flip_ud_2d(x);
        flip_ud_3d(m);
    });
    EXPECT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
}

// ---- Longitude conversion

TEST(DegeToDegwe, ScalarConversionTable) {
    struct Case {
        double lon, expect;
    };
    // 180 itself stays as it is, while 270 becomes -90, its distance to 360 with a minus sign.
    // Negative longitudes come back unchanged.
    for (const Case& c : {Case{0, 0}, Case{90, 90}, Case{180, 180}, Case{180.5, -179.5}, Case{270, -90},
                          Case{359.5, -0.5}, Case{-10, -10}, Case{-200, -200}, Case{370, -10}, Case{540, -180}}) {
        const double r = dege_to_degwe_scal(c.lon);
        EXPECT_EQ(r, c.expect) << c.lon;
        // EXPECT_EQ accepts either zero, so the sign is checked separately: longitude 0 must give
        // +0, whereas 360 below must give -0.
        EXPECT_FALSE(std::signbit(r) && c.expect == 0.0) << c.lon;
    }
    EXPECT_TRUE(negative_zero(dege_to_degwe_scal(360.0)));
    // NaN compares unequal even to itself, so it can't be a row of the table.
    EXPECT_TRUE(std::isnan(dege_to_degwe_scal(std::numeric_limits<double>::quiet_NaN())));
}

TEST(DegeToDegwe, ArraysKeepTheShapeAndLeaveTheArgument) {
    Array2d x({3, 2}, {0, 180, 180.5, 270, 360, -10});
    const Array2d before = x;
    const Array2d r = dege_to_degwe_2d(x);
    EXPECT_TRUE(x == before);
    // A fatal check, because the loops below index `r` with the extents of `x`.
    ASSERT_EQ(r.extents(), x.extents());
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(r(i, j), dege_to_degwe_scal(x(i, j)));
    // The fifth value, 360, sits at (2, 2); the comparison above would not notice a lost minus
    // sign.
    EXPECT_TRUE(negative_zero(r(2, 2)));

    // A strided section: the corners of a cell in the second column of a larger array.
    const Array2d big({2, 5}, {1, 200, 3, 350, 5, 181, 7, 90, 9, 400});
    // row(2) fixes the second index and yields the adjacent pair 3, 350. column(2) fixes the
    // first, so it steps over every other value: 200, 350, 181, 90, 400.
    EXPECT_EQ(values_of(dege_to_degwe_1d(big.row(2))), (std::vector<double>{3, -10}));
    const Array1d col2 = dege_to_degwe_1d(big.column(2));
    EXPECT_EQ(values_of(col2), (std::vector<double>{-160, -10, -179, 90, -40}));
}

// ---- Vector compression

TEST(ShrinkVector, KeepsTheElementsOfMaskOne) {
    const Array1d data({4}, {1.5, 2.5, 3.5, 4.5});
    const Array1i8 mask({4}, {1, 0, 1, 2});
    // The mask entry 2 does not select 4.5: an element is kept when its mask equals 1, not merely
    // when it is nonzero.
    EXPECT_EQ(values_of(shrink_vector(data, mask, 2)), (std::vector<double>{1.5, 3.5}));

    // More ones than places: only new_size are written, nothing past the result.
    const Array1i8 all({4}, {1, 1, 1, 1});
    EXPECT_EQ(values_of(shrink_vector(data, all, 3)), (std::vector<double>{1.5, 2.5, 3.5}));
    EXPECT_EQ(values_of(shrink_vector(data, all, 1)), (std::vector<double>{1.5}));

    // Fewer ones than places: the rest of the result is 0.
    const Array1i8 one({4}, {0, -1, 1, 0});
    // The kept 3.5 moves from place 3 to place 1, since selected elements are packed from the
    // front; -1 selects nothing.
    EXPECT_EQ(values_of(shrink_vector(data, one, 3)), (std::vector<double>{3.5, 0, 0}));
}

TEST(ShrinkVector, RefusedArgumentsStop) {
    const Array1d data({4}, {1.5, 2.5, 3.5, 4.5});
    const Array1i8 mask({4}, {1, 0, 1, 2});
    const Array1i8 short_mask({3}, {1, 0, 1});
    struct Case {
        const Array1i8* mask;
        int new_size;
        std::string line;
    };
    const std::string length =
        "  ERROR (SHRINK_VECTOR of mod_manip): data vector and mask vector do not agree in length!";
    const std::string size = "  ERROR (SHRINK_VECTOR of mod_manip): your new_size does not make sense!";
    // The short mask comes with a size that would otherwise be accepted, so only the length check
    // can stop it. For 4 elements, 0 and 5 lie just outside the accepted sizes.
    for (const Case& c :
         {Case{&short_mask, 2, length}, Case{&mask, 0, size}, Case{&mask, 5, size}, Case{&mask, -1, size}}) {
        const auto o = run_captured([&] { (void)shrink_vector(data, *c.mask, c.new_size); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.lines, std::vector<std::string>{c.line}) << c.new_size;
    }
}
