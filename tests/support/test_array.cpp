/*
 * Checks how arrays are created, zeroed, copied and indexed, and how views pick columns, rows,
 * levels and windows out of them. Indices start at one and the first varies fastest, so strides
 * are products of the leading extents. Several view tests fill an array with numbers that spell
 * their own indices and read them through a view, so a wrong value shows which element was picked
 * instead. Writes through views are read back from the array. The last test is built only when
 * ZIRMO_BOUNDS_CHECK is defined.
 */
#include "support/array.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstddef>
#include <cstdint>

using zirmo::Array;
using zirmo::Array2f;
using zirmo::Array3f;
using zirmo::InternalError;
using zirmo::View;

namespace {

// Element (i, j, k) holds 100 * k + 10 * j + i, so (2, 1, 3) reads 312. The extents of i and j
// must stay below 10, or two elements could share a number.
Array3f numbered(int ni, int nj, int nk) {
    Array3f a(ni, nj, nk);
    for (int k = 1; k <= nk; ++k)
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) a(i, j, k) = static_cast<float>(100 * k + 10 * j + i);
    return a;
}

} // namespace

TEST(Array, StartsNotCreatedAndIsCreatedZeroed) {
    Array<double, 2> a;
    EXPECT_FALSE(a.allocated());
    EXPECT_EQ(a.size(), 0);
    a.create(3, 2);
    EXPECT_TRUE(a.allocated());
    EXPECT_EQ(a.extent(0), 3);
    EXPECT_EQ(a.extent(1), 2);
    for (double v : a.values()) EXPECT_EQ(v, 0.0);
    a(3, 2) = 5.0;
    a.create(4, 4); // created anew with other extents: zeroed again
    EXPECT_EQ(a.size(), 16);
    EXPECT_EQ(a(3, 2), 0.0);
    a.release();
    EXPECT_FALSE(a.allocated());
    EXPECT_EQ(a.size(), 0);
}

TEST(Array, LargeArraysAreCreatedZeroedAndKeepTheirValues) {
    // Arrays from the size whose storage is asked for as huge pages, re-created larger, smaller and
    // the same: every element 0 each time, whatever the storage held, and the values written kept.
    const int n = static_cast<int>(zirmo::huge_page_bytes / sizeof(float));
    Array<float, 3> a;
    // There are 8 * 8 = 64 elements for each first index, so n / 64 fills about one huge page, n /
    // 64 + 3 a little more and n / 128 half of one.
    for (const int ni : {n / 64, n / 64 + 3, n / 128, n / 64 + 3}) {
        a.create(ni, 8, 8);
        ASSERT_GE(static_cast<std::size_t>(a.size()) * sizeof(float), zirmo::huge_page_bytes / 2);
        EXPECT_EQ(std::count(a.values().begin(), a.values().end(), 0.0F), a.size()) << ni;
        // The added 0.5 keeps every value nonzero, so anything left in reused storage would upset
        // the count of zeros in the next round.
        for (std::ptrdiff_t k = 0; k < a.size(); ++k) a.data()[k] = static_cast<float>(k % 1000) + 0.5F;
        const Array<float, 3> copy = a;
        EXPECT_TRUE(copy == a);
        EXPECT_EQ(a(ni, 8, 8), static_cast<float>((a.size() - 1) % 1000) + 0.5F);
    }
    a.release();
    EXPECT_FALSE(a.allocated());
}

TEST(Array, FirstIndexVariesFastestFromOne) {
    Array<std::int16_t, 3> m(2, 3, 2);
    m(1, 1, 1) = 1;
    m(2, 1, 1) = 2;
    m(1, 2, 1) = 3;
    m(2, 3, 2) = 4;
    EXPECT_EQ(m.data()[0], 1);
    EXPECT_EQ(m.data()[1], 2);
    EXPECT_EQ(m.data()[2], 3);
    // Offset of (2, 3, 2): 1 * 1 + 2 * 2 + 1 * 6 = 11, the last of 12 elements.
    EXPECT_EQ(m.data()[11], 4);
    EXPECT_EQ(m.stride(0), 1);
    EXPECT_EQ(m.stride(1), 2);
    EXPECT_EQ(m.stride(2), 6);
}

TEST(Array, BuiltFromValuesInStorageOrder) {
    Array<std::int8_t, 2> a({2, 2}, {1, 2, 3, 4});
    EXPECT_EQ(a(2, 1), 2);
    EXPECT_EQ(a(1, 2), 3);
    // Three values cannot fill four elements. The outer parentheses keep the commas from splitting
    // the macro's arguments.
    EXPECT_THROW((Array<std::int8_t, 2>({2, 2}, {1, 2, 3})), InternalError);
}

TEST(Array, CopyTakesTheShapeOfItsSource) {
    Array<std::int16_t, 3> a(2, 2, 2);
    a(2, 2, 2) = 7;
    Array<std::int16_t, 3> b(5, 1, 1);
    b = a;
    EXPECT_EQ(b.extents(), a.extents());
    EXPECT_EQ(b(2, 2, 2), 7);
    EXPECT_TRUE(b == a);
}

TEST(View, ColumnOfA3dArrayStepsWholeLevels) {
    Array3f a = numbered(3, 2, 4);
    // column(2, 1) fixes i and j and runs over k, so neighbours lie 3 * 2 = 6 elements apart.
    View<float, 1> col = a.column(2, 1);
    EXPECT_EQ(col.extent(0), 4);
    EXPECT_EQ(col.stride(0), 6);
    EXPECT_FALSE(col.is_contiguous());
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(col(k), a(2, 1, k));
    col(3) = -1.0F;
    EXPECT_EQ(a(2, 1, 3), -1.0F);
}

TEST(View, LevelAndWindowAddressTheirElements) {
    Array3f a = numbered(3, 2, 4);
    View<float, 2> lev = a.level(3);
    EXPECT_TRUE(lev.is_contiguous());
    EXPECT_EQ(lev(2, 2), 322.0F);

    Array2f b(5, 4);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 5; ++i) b(i, j) = static_cast<float>(10 * j + i);
    // Bounds are inclusive: i from 2 to 4, j from 3 to 4. So w(1, 1) is b(2, 3) and w(3, 2) is
    // b(4, 4).
    View<float, 2> w = b.section(2, 4, 3, 4);
    EXPECT_EQ(w.extent(0), 3);
    EXPECT_EQ(w.extent(1), 2);
    EXPECT_EQ(w(1, 1), 32.0F);
    EXPECT_EQ(w(3, 2), 44.0F);
    EXPECT_FALSE(w.is_contiguous());
    // The fill must step over the elements outside the window: b(1, 3) and b(5, 4) border it and
    // keep their values.
    w.fill(0.0F);
    EXPECT_EQ(b(1, 3), 31.0F);
    EXPECT_EQ(b(2, 3), 0.0F);
    EXPECT_EQ(b(5, 4), 45.0F);

    View<const float, 1> r = b.row(2);
    EXPECT_EQ(r(5), 25.0F);
    View<const float, 1> c = b.column(5);
    EXPECT_EQ(c(4), 45.0F);
}

TEST(View, ReadOnlyViewFromAnArray) {
    const Array3f a = numbered(2, 2, 2);
    View<const float, 3> v = a;
    EXPECT_EQ(v(2, 2, 2), 222.0F);
    View<const float, 1> col = v.column(1, 2);
    EXPECT_EQ(col(2), 221.0F);
}

TEST(View, ViewsOfViewsComposeTheirSteps) {
    const Array3f a = numbered(4, 3, 2);
    // A window of a level, then a row and a column of that window.
    View<const float, 2> w = a.level(2).section(2, 4, 2, 3);
    EXPECT_EQ(w(1, 1), 222.0F);
    EXPECT_EQ(w(3, 2), 234.0F);
    // ww(1, 1) is w(2, 2), which is a(3, 3, 2) = 233: the offset of each section adds to the one
    // before.
    View<const float, 2> ww = w.section(2, 3, 2, 2);
    EXPECT_EQ(ww.extent(0), 2);
    EXPECT_EQ(ww.extent(1), 1);
    EXPECT_EQ(ww(1, 1), 233.0F);
    EXPECT_EQ(ww(2, 1), 234.0F);
    EXPECT_EQ(w.row(2)(3), 234.0F);
    EXPECT_EQ(w.column(2)(2), 233.0F);
    EXPECT_EQ(w.row(1).section(2, 3)(2), 224.0F);
    // A column of a 3-D view that is itself a whole array's view.
    View<const float, 3> v = a;
    EXPECT_EQ(v.column(4, 3)(2), 234.0F);
}

TEST(View, EmptySectionsHoldNoElements) {
    // (i1:i2) with i2 < i1 holds no element, whatever the bounds, as a zero-size section does.
    Array2f b(3, 3);
    b.fill(1.0F);
    struct Case {
        int i1, i2, j1, j2;
        int ni, nj;
    };
    // Each case gives the bounds, then the extents expected: 3:1 gives 0, not -1. The section 4:3
    // starts one past the last index.
    for (const Case& c : {Case{2, 1, 1, 3, 0, 3}, Case{3, 1, 3, 1, 0, 0}, Case{1, 3, 4, 3, 3, 0},
                          Case{4, 3, 1, 3, 0, 3}, Case{1, 3, 1, 0, 3, 0}}) {
        View<float, 2> s = b.section(c.i1, c.i2, c.j1, c.j2);
        EXPECT_EQ(s.extent(0), c.ni) << c.i1 << ":" << c.i2 << ", " << c.j1 << ":" << c.j2;
        EXPECT_EQ(s.extent(1), c.nj) << c.i1 << ":" << c.i2 << ", " << c.j1 << ":" << c.j2;
        EXPECT_EQ(s.size(), 0);
        EXPECT_TRUE(s.empty());
        s.fill(0.0F);
    }
    View<float, 1> r = b.row(1).section(3, 1);
    EXPECT_EQ(r.extent(0), 0);
    r.fill(0.0F);
    for (float x : b.values()) EXPECT_EQ(x, 1.0F);
}

TEST(View, ColumnsRowsAndLevelsOfEmptyArraysAreEmpty) {
    Array3f nolevels(2, 2, 0);
    EXPECT_EQ(nolevels.column(2, 2).extent(0), 0);
    Array3f norows(2, 0, 3);
    EXPECT_EQ(norows.level(3).size(), 0);
    Array2f nocolumns(0, 3);
    EXPECT_EQ(nocolumns.row(3).extent(0), 0);
    EXPECT_EQ(nocolumns.section(1, 0, 1, 3).size(), 0);
    Array2f norows2(3, 0);
    EXPECT_EQ(norows2.column(3).extent(0), 0);
}

TEST(Array, ExtentsThatDoNotFitAreRefused) {
    Array2f a;
    EXPECT_THROW(a.create(3, -1), InternalError);
    // 2^31 is one more than the largest 32-bit int.
    EXPECT_THROW(a.create(std::size_t{1} << 31, 1), InternalError);
    EXPECT_FALSE(a.allocated());
    Array3f b;
    // Each extent fits an int here, but the element count would be 2^90.
    EXPECT_THROW(b.create(1 << 30, 1 << 30, 1 << 30), InternalError);
    EXPECT_FALSE(b.allocated());
}

#ifdef ZIRMO_BOUNDS_CHECK
TEST(ArrayBounds, EveryIndexIsChecked) {
    Array3f a = numbered(3, 2, 4);
    EXPECT_THROW(a(0, 1, 1), InternalError);
    EXPECT_THROW(a(4, 1, 1), InternalError);
    EXPECT_THROW(a(1, 3, 1), InternalError);
    EXPECT_THROW(a(1, 1, 5), InternalError);
    EXPECT_THROW(a.column(1, 1)(5), InternalError);
    EXPECT_THROW((void)a.level(5), InternalError);
    Array2f b(3, 3);
    EXPECT_THROW((void)b.section(2, 4, 1, 1), InternalError);
    // (3, 1) would still be inside b; the view must check against its own extents of 2.
    EXPECT_THROW(b.section(1, 2, 1, 2)(3, 1), InternalError);
    Array2f none;
    EXPECT_THROW(none(1, 1), InternalError);
}
#endif
