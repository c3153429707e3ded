// The periodicity and fold maps, the north-fold exchange and the lateral boundary exchange.
#include "boundaries/mod_nemotools.hpp"

#include "common/test_arrays.hpp"
#include "common/test_common.hpp"
#include "grid_tools/mod_manip.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using zirmo::Array2d;
using zirmo::Array2f;
using zirmo::mod_nemotools::ew_neighbours;
using zirmo::mod_nemotools::EwNeighbours;
using zirmo::mod_nemotools::fold_source;
using zirmo::mod_nemotools::fold_steps;
using zirmo::mod_nemotools::FoldStep;
using zirmo::mod_nemotools::GridPoint;
using zirmo::mod_nemotools::lbc_lnk_2d_r4;
using zirmo::mod_nemotools::lbc_lnk_2d_r8;
using zirmo::mod_nemotools::lbc_nfd_2d;
using zirmo::mod_nemotools::periodic_column;
using zirmo::mod_nemotools::Pivot;
using zirmo::mod_nemotools::point_type_of;
using zirmo::mod_nemotools::PointType;
using zirmo::test::array_of;
using zirmo::test::run_captured;

namespace {

// The value f(i, j) of `numbered`.
double at(int i, int j) { return 100.0 * j + i; }

// A field whose every value names its point: f(i, j) = 100 j + i.
Array2d numbered(int ni, int nj) { return array_of(ni, nj, at); }

// Every point of `got` equal to `want` but those `changed` says are not.
template <class Changed> void expect_unchanged_but(const Array2d& got, const Array2d& want, Changed changed) {
    // Indices run from 1 in both directions, and the equality is exact because the tests move
    // whole numbers about without rounding them. A point that `changed` accepts is merely skipped,
    // so the caller has to check its new value separately.
    for (int j = 1; j <= got.extent(1); ++j)
        for (int i = 1; i <= got.extent(0); ++i)
            if (!changed(i, j)) {
                EXPECT_EQ(got(i, j), want(i, j)) << "(" << i << ", " << j << ")";
            }
}

// The assignments of a fold in the order they run, "(i,j)<-(i',j')", for a field of (ni, nj).
std::vector<std::string> assignments(Pivot pivot, char letter, int ni, int nj) {
    // No field is involved: the strings come from the step table alone, so a point written twice
    // appears twice and a read of a point rewritten earlier is still visible from the order.
    std::vector<std::string> out;
    for (const FoldStep& s : fold_steps(pivot, point_type_of(letter))) {
        // The column bounds of a step depend on the width, so they are resolved for `ni` here.
        // `s.row` counts down from the top: 0 is row nj and 1 is row nj - 1.
        for (int i = s.first.at(ni); i <= s.last.at(ni); ++i) {
            const GridPoint p = fold_source(s, ni, nj, i);
            std::ostringstream o;
            o << "(" << i << "," << nj - s.row << ")<-(" << p.i << "," << p.j << ")";
            out.push_back(o.str());
        }
    }
    return out;
}

// Every expected stop message begins with this prefix, followed by the routine's name in capitals
// and the reason.
const std::string nemo_error = " ERROR, mod_nemotools => ";

} // namespace

// ---- East-west periodicity

TEST(PeriodicColumn, ColumnsBeyondAnEdgeStandForColumnsOnePeriodAway) {
    struct Case {
        int ni, ewper, i, want;
    };
    // The period is ni - ewper. With ni = 10 and ewper = 2 it is 8, so column 0 stands for 8 and
    // column 11 for 3, while columns 1 and 10 are already inside and stay as they are. With ewper
    // = 9 the period is 1, and column 0 stands for column 1.
    const Case cases[] = {
        {10, 0, 0, 10}, {10, 0, 11, 1},  {10, 0, -1, 9}, {10, 0, 12, 2}, {10, 2, 0, 8}, {10, 2, 11, 3},
        {10, 2, -1, 7}, {10, 2, 12, 4},  {10, 1, 0, 9},  {10, 1, 11, 2}, {10, 2, 1, 1}, {10, 2, 10, 10},
        {10, 9, 0, 1},  {10, 9, 11, 10}, {2, 0, 0, 2},   {2, 0, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ni " << c.ni << " ewper " << c.ewper << " column " << c.i);
        EXPECT_EQ(periodic_column(c.ni, c.ewper, c.i), c.want);
    }
}

TEST(PeriodicColumn, IsTheMapOfThePeriodicExtensionBands) {
    // The periodic bands of the grid tools copy columns -1, 0, ni + 1 and ni + 2 of the map.
    const int ni = 9, nj = 4;
    Array2d X(ni, nj), Y(ni, nj), DAT(ni, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            X(i, j) = 10.0 * i;
            Y(i, j) = 1.0 * j;
            // Each value is its own column number, so a band value read back later tells directly
            // which column it was copied from.
            DAT(i, j) = i;
        }
    // Stopping at ni - 2 keeps the period at 2 or more, so one shift is enough to bring columns -1
    // and ni + 2 back inside. With ni = 9 and ewper = 7, column -1 becomes 1 and column 11 becomes
    // 9.
    for (int ewper = 0; ewper <= ni - 2; ++ewper) {
        SCOPED_TRACE(::testing::Message() << "ewper " << ewper);
        Array2d XP4(ni + 4, nj + 4), YP4(ni + 4, nj + 4), DATP4(ni + 4, nj + 4);
        zirmo::mod_manip::fill_extra_bands(ewper, X, Y, DAT, XP4, YP4, DATP4);
        // The extended arrays have two extra columns and rows on each side, hence the offset i +
        // 2. Row 3 is row 1 of the input.
        for (const int i : {-1, 0, ni + 1, ni + 2}) EXPECT_EQ(DATP4(i + 2, 3), periodic_column(ni, ewper, i)) << i;
    }
}

TEST(EwNeighbours, EdgeColumnsSeeAcrossTheEdgeOnlyWhenPeriodic) {
    struct Case {
        int ni, ewper, i, west, east;
    };
    // A negative ewper means closed edges, and 0 then marks the absent neighbour. With ni = 6 and
    // ewper = 2 the period is 4, so the west of column 1 is 0 + 4 = 4 and the east of column 6 is
    // 7 - 4 = 3. With ewper = 5 the period is 1 and each edge column is its own outer neighbour.
    const Case cases[] = {
        {6, -1, 1, 0, 2}, {6, -1, 6, 5, 0}, {6, -1, 3, 2, 4}, {6, 0, 1, 6, 2}, {6, 0, 6, 5, 1},
        {6, 1, 1, 5, 2},  {6, 1, 6, 5, 2},  {6, 2, 1, 4, 2},  {6, 2, 6, 5, 3}, {6, 2, 3, 2, 4},
        {6, 5, 1, 1, 2},  {6, 5, 6, 5, 6},  {2, 0, 1, 2, 2},  {2, 0, 2, 1, 1}, {2, -3, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ni " << c.ni << " ewper " << c.ewper << " column " << c.i);
        const EwNeighbours n = ew_neighbours(c.ni, c.ewper, c.i);
        EXPECT_EQ(n.west, c.west);
        EXPECT_EQ(n.east, c.east);
    }
}

// ---- The fold map

TEST(PointType, LettersAreComparedExactly) {
    // Only the eight capitals have a type. Lower case is not converted: 't' gives `other`, which
    // folds nothing in the later tests.
    const std::pair<char, PointType> cases[] = {
        {'T', PointType::T},     {'U', PointType::U},     {'V', PointType::V},     {'W', PointType::W},
        {'F', PointType::F},     {'I', PointType::I},     {'J', PointType::J},     {'K', PointType::K},
        {'t', PointType::other}, {'f', PointType::other}, {' ', PointType::other}, {'X', PointType::other},
    };
    for (const auto& [c, t] : cases) EXPECT_EQ(point_type_of(c), t) << c;
}

TEST(FoldMap, AssignsEachPointFromItsMirrorInTableOrder) {
    struct Case {
        Pivot pivot;
        char letter;
        int ni, nj;
        std::vector<std::string> want;
    };
    const Pivot T = Pivot::t_point, F = Pivot::f_point;
    // In the first case a point takes column ni - i + 2 = 7 - i, so column 2 reads 5. Column 1
    // would need column 6, which does not exist, and reads column 3 instead. The half row starts
    // at column h + 1 = 3, where h = ni / 2 rounded down.
    const Case cases[] = {
        // T pivot, h = 2: row nj from row nj - 2 mirrored about column 3.5, then the right half of nj - 1.
        {T,
         'T',
         5,
         6,
         {"(2,6)<-(5,4)", "(3,6)<-(4,4)", "(4,6)<-(3,4)", "(5,6)<-(2,4)", "(1,6)<-(3,4)", "(3,5)<-(4,5)",
          "(4,5)<-(3,5)", "(5,5)<-(2,5)"}},
        {T,
         'W',
         5,
         6,
         {"(2,6)<-(5,4)", "(3,6)<-(4,4)", "(4,6)<-(3,4)", "(5,6)<-(2,4)", "(1,6)<-(3,4)", "(3,5)<-(4,5)",
          "(4,5)<-(3,5)", "(5,5)<-(2,5)"}},
        {T,
         'U',
         5,
         6,
         {"(1,6)<-(5,4)", "(2,6)<-(4,4)", "(3,6)<-(3,4)", "(4,6)<-(2,4)", "(1,6)<-(2,4)", "(5,6)<-(4,4)",
          "(1,5)<-(5,5)", "(2,5)<-(4,5)", "(3,5)<-(3,5)", "(4,5)<-(2,5)"}},
        {T,
         'V',
         4,
         5,
         {"(2,4)<-(4,3)", "(3,4)<-(3,3)", "(4,4)<-(2,3)", "(2,5)<-(4,2)", "(3,5)<-(3,2)", "(4,5)<-(2,2)",
          "(1,5)<-(3,2)"}},
        {T,
         'F',
         4,
         5,
         {"(1,4)<-(4,3)", "(2,4)<-(3,3)", "(3,4)<-(2,3)", "(1,5)<-(4,2)", "(2,5)<-(3,2)", "(3,5)<-(2,2)",
          "(1,5)<-(2,2)", "(4,5)<-(3,2)", "(4,4)<-(3,3)", "(1,4)<-(2,3)"}},
        {T, 'I', 4, 5, {"(2,5)<-(3,4)", "(3,5)<-(4,4)", "(4,5)<-(3,4)"}},
        {T, 'K', 4, 5, {"(2,5)<-(3,4)", "(3,5)<-(4,4)", "(4,5)<-(3,4)"}},
        // F pivot, h = 2: mirrored about column 2.5 (T), 2 (U).
        {F, 'T', 4, 5, {"(1,5)<-(4,4)", "(2,5)<-(3,4)", "(3,5)<-(2,4)", "(4,5)<-(1,4)"}},
        {F, 'U', 4, 5, {"(1,5)<-(3,4)", "(2,5)<-(2,4)", "(3,5)<-(1,4)", "(4,5)<-(1,4)"}},
        {F,
         'V',
         4,
         5,
         {"(1,5)<-(4,3)", "(2,5)<-(3,3)", "(3,5)<-(2,3)", "(4,5)<-(1,3)", "(3,4)<-(2,4)", "(4,4)<-(1,4)"}},
        {F,
         'F',
         5,
         5,
         {"(1,5)<-(4,3)", "(2,5)<-(3,3)", "(3,5)<-(2,3)", "(4,5)<-(1,3)", "(5,5)<-(1,3)", "(3,4)<-(2,4)",
          "(4,4)<-(1,4)"}},
        {F, 'I', 5, 4, {"(2,4)<-(5,3)", "(3,4)<-(4,3)", "(4,4)<-(3,3)"}},
        {F, 'J', 5, 4, {"(2,4)<-(2,3)", "(3,4)<-(3,3)", "(4,4)<-(4,3)"}},
        {F, 'K', 5, 4, {"(2,4)<-(5,3)", "(3,4)<-(4,3)", "(4,4)<-(3,3)"}},
        // Letters outside the eight fold nothing.
        {T, 't', 5, 6, {}},
        {F, 'f', 5, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.pivot == T ? "T" : "F") << " pivot, letter " << c.letter << ", " << c.ni << " x " << c.nj);
        // The whole list is compared, order and repeats included. For letter U on 5 x 6 under the
        // T pivot, point (1, 6) is written from column 5 and then from column 2, and swapping the
        // two would leave a different value.
        EXPECT_EQ(assignments(c.pivot, c.letter, c.ni, c.nj), c.want);
    }
}

TEST(FoldMap, ValuesFormedBySignCopyOrHalfSum) {
    using zirmo::mod_nemotools::FoldValue;
    // Under the T pivot the sign is applied for all eight letters, I, J and K included. Under the
    // F pivot that holds only for the five letters of the next loop.
    for (const char letter : {'T', 'W', 'U', 'V', 'F', 'I', 'J', 'K'}) {
        for (const FoldStep& s : fold_steps(Pivot::t_point, point_type_of(letter)))
            EXPECT_EQ(s.value, FoldValue::signed_copy) << letter;
    }
    for (const char letter : {'T', 'W', 'U', 'V', 'F'}) {
        for (const FoldStep& s : fold_steps(Pivot::f_point, point_type_of(letter)))
            EXPECT_EQ(s.value, FoldValue::signed_copy) << letter;
    }
    EXPECT_EQ(fold_steps(Pivot::f_point, PointType::I)[0].value, FoldValue::half_sum);
    EXPECT_EQ(fold_steps(Pivot::f_point, PointType::J)[0].value, FoldValue::plain_copy);
    EXPECT_EQ(fold_steps(Pivot::f_point, PointType::K)[0].value, FoldValue::plain_copy);
}

// ---- North-fold exchange

TEST(NorthFold, TPivotTHalfRowReadsWhatItRewrote) {
    const int nj = 5;
    // A sign of -1 squared is 1, which puts point 5 back to its old value. The sign 2 makes the
    // number of times it was applied visible in the size of the result.
    for (const double s : {-1.0, 2.0}) {
        SCOPED_TRACE(::testing::Message() << "sign " << s);
        Array2d f = numbered(7, nj); // h = 3
        // Columns 4 to 7 read 9 - i from left to right. With sign 2, point 4 becomes 2 * 405 =
        // 810, and point 5 then reads that 810 and becomes 1620. Columns 6 and 7 read 3 and 2,
        // which the loop doesn't write.
        lbc_nfd_2d(4, f, 'T', s);
        EXPECT_EQ(f(4, nj - 1), s * at(5, nj - 1));
        EXPECT_EQ(f(5, nj - 1), s * s * at(5, nj - 1)); // from the f(4, nj - 1) just written
        EXPECT_EQ(f(6, nj - 1), s * at(3, nj - 1));
        EXPECT_EQ(f(7, nj - 1), s * at(2, nj - 1));
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(f(i, nj - 1), at(i, nj - 1));
    }
    // Even width, h = 4: the middle point of the half row takes s times its own value.
    Array2d f = numbered(8, nj);
    // Columns 5 to 8 read 10 - i, so column 5 reads itself and the others read 4, 3 and 2, all
    // left of the rewritten half. No value gets the sign twice here, unlike in the odd width.
    // Codes 3 and 4 both fold about the T pivot.
    lbc_nfd_2d(3, f, 'T', -1.0);
    EXPECT_EQ(f(5, nj - 1), -at(5, nj - 1));
    EXPECT_EQ(f(6, nj - 1), -at(4, nj - 1));
    EXPECT_EQ(f(7, nj - 1), -at(3, nj - 1));
    EXPECT_EQ(f(8, nj - 1), -at(2, nj - 1));
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(f(i, nj - 1), at(i, nj - 1));
    // Row nj: row nj - 2 mirrored, and its first point from column 3.
    for (int i = 2; i <= 8; ++i) EXPECT_EQ(f(i, nj), -at(10 - i, nj - 2));
    EXPECT_EQ(f(1, nj), -at(3, nj - 2));
}

TEST(NorthFold, TPivotUHalfRows) {
    const int nj = 5;
    {
        Array2d f = numbered(8, nj); // h = 4
        // The half row for U runs from column h to ni - 1 and reads 9 - i, so even widths now have
        // the double sign: column 4 becomes -405 from column 5, then column 5 reads that and
        // returns to 405.
        lbc_nfd_2d(4, f, 'U', -1.0);
        EXPECT_EQ(f(4, nj - 1), -at(5, nj - 1));
        EXPECT_EQ(f(5, nj - 1), at(5, nj - 1));
        EXPECT_EQ(f(6, nj - 1), -at(3, nj - 1));
        EXPECT_EQ(f(7, nj - 1), -at(2, nj - 1));
        // Column 1 of this row is assigned before the half row and takes column ni. Column ni
        // itself is never a target in this row.
        EXPECT_EQ(f(1, nj - 1), -at(8, nj - 1));
        EXPECT_EQ(f(8, nj - 1), at(8, nj - 1));
        for (int i = 2; i <= 3; ++i) EXPECT_EQ(f(i, nj - 1), at(i, nj - 1));
        // Step 2 overrides what step 1 gave f(1, nj); step 3 sets f(ni, nj).
        EXPECT_EQ(f(1, nj), -at(2, nj - 2));
        EXPECT_EQ(f(8, nj), -at(7, nj - 2));
        for (int i = 2; i <= 7; ++i) EXPECT_EQ(f(i, nj), -at(9 - i, nj - 2));
    }
    {
        const double s = 3.0;
        Array2d f = numbered(7, nj); // h = 3
        // Columns 3 to 6 read 8 - i. Column 3 becomes 3 * 405 = 1215, column 4 reads itself, and
        // column 5 reads the new column 3 and becomes 3645.
        lbc_nfd_2d(4, f, 'U', s);
        EXPECT_EQ(f(3, nj - 1), s * at(5, nj - 1));
        EXPECT_EQ(f(4, nj - 1), s * at(4, nj - 1));
        EXPECT_EQ(f(5, nj - 1), s * s * at(5, nj - 1));
        EXPECT_EQ(f(6, nj - 1), s * at(2, nj - 1));
        EXPECT_EQ(f(2, nj - 1), at(2, nj - 1));
    }
}

TEST(NorthFold, FPivotIJKRows) {
    const int ni = 6, nj = 5;
    Array2d before = numbered(ni, nj);
    Array2d i_field = before, j_field = before, k_field = before;
    lbc_nfd_2d(6, i_field, 'I', -1.0);
    lbc_nfd_2d(5, j_field, 'J', -1.0);
    lbc_nfd_2d(5, k_field, 'K', -1.0);
    // The edge columns 1 and ni are no targets for these three letters, so the loop leaves them
    // out and the check at the end requires them to be unchanged.
    for (int i = 2; i <= ni - 1; ++i) {
        SCOPED_TRACE(::testing::Message() << "column " << i);
        EXPECT_EQ(j_field(i, nj), at(i, nj - 1));          // straight, sign not applied
        EXPECT_EQ(k_field(i, nj), at(ni - i + 2, nj - 1)); // mirrored about column (ni + 2) / 2
        // For column 3 the mirror is column 5, which gives (-405 + 403) / 2 = -1. Column 4 is its
        // own mirror, so with sign -1 the two halves cancel to 0.
        EXPECT_EQ(i_field(i, nj), (-at(ni - i + 2, nj - 1) + at(i, nj - 1)) * 0.5);
    }
    for (const Array2d* f : {&i_field, &j_field, &k_field}) {
        expect_unchanged_but(*f, before, [&](int i, int j) { return j == nj && i >= 2 && i <= ni - 1; });
    }
}

TEST(NorthFold, FoldTouchesOnlyTheTwoTopRows) {
    for (const int code : {3, 4, 5, 6}) {
        for (const char letter : {'T', 'U', 'V', 'W', 'F', 'I', 'J', 'K'}) {
            // Width 3 is the smallest that folds, while 7 and 8 cover the odd and even halves,
            // whose loops start and meet differently.
            for (const int ni : {3, 7, 8}) {
                SCOPED_TRACE(::testing::Message() << "code " << code << " letter " << letter << " ni " << ni);
                const Array2d before = numbered(ni, 6);
                Array2d f = before;
                lbc_nfd_2d(code, f, letter, -1.0);
                expect_unchanged_but(f, before, [](int, int j) { return j >= 5; });
            }
        }
    }
}

TEST(NorthFold, SmallestFieldReadsRowOneAndColumnThree) {
    // 3 x 4, T pivot, letter V: row nj takes row nj - 3 = 1, its first point from column 3.
    Array2d f = numbered(3, 4);
    // Reading row nj - 3 and column 3 is what ties the fold to nj >= 4 and ni >= 3. With anything
    // smaller one of these reads would fall outside the field.
    lbc_nfd_2d(4, f, 'V', 1.0);
    // Columns 1 and 2 share source column 3 in this width: column 2 mirrors to 5 - 2 = 3, and
    // column 1 has column 3 as its fixed source. Both become 103.
    EXPECT_EQ(f(1, 4), at(3, 1));
    EXPECT_EQ(f(2, 4), at(3, 1));
    EXPECT_EQ(f(3, 4), at(2, 1));
    EXPECT_EQ(f(2, 3), at(3, 2));
    EXPECT_EQ(f(3, 3), at(2, 2));
}

TEST(NorthFold, OtherCodesCloseTheRowsWithZero) {
    // Only codes 3 to 6 fold. The routine treats negative codes and codes above 6 like 0, 1 and 2.
    for (const int code : {0, 1, 2, 7, -1}) {
        SCOPED_TRACE(::testing::Message() << "code " << code);
        const Array2d before = numbered(5, 4);
        for (const char letter : {'T', 'U', 'V', 'W', 'I', 'J', 'K'}) {
            Array2d f = before;
            lbc_nfd_2d(code, f, letter, 1.0);
            for (int i = 1; i <= 5; ++i) {
                EXPECT_EQ(f(i, 1), 0.0) << letter;
                EXPECT_EQ(f(i, 4), 0.0) << letter;
            }
            expect_unchanged_but(f, before, [](int, int j) { return j == 1 || j == 4; });
        }
        Array2d f = before;
        // Letter F closes only the north row, so row 1 must keep its values here.
        lbc_nfd_2d(code, f, 'F', 1.0);
        for (int i = 1; i <= 5; ++i) EXPECT_EQ(f(i, 4), 0.0);
        expect_unchanged_but(f, before, [](int, int j) { return j == 4; });
        for (const char letter : {'X', 't', 'f'}) {
            Array2d g = before;
            lbc_nfd_2d(code, g, letter, 1.0);
            EXPECT_EQ(g, before) << letter;
        }
    }
}

TEST(NorthFold, LowerCaseLettersAreInert) {
    // Fold codes and closing codes are both swept, so a letter read without regard to case would
    // show in either branch.
    for (const int code : {0, 1, 2, 3, 4, 5, 6, 7, -1}) {
        for (const char letter : {'t', 'f', 'u', 'v'}) {
            const Array2d before = numbered(6, 5);
            Array2d f = before;
            lbc_nfd_2d(code, f, letter, -1.0);
            EXPECT_EQ(f, before) << code << " " << letter;
        }
    }
}

TEST(NorthFold, FieldTooSmallForAFoldStops) {
    struct Case {
        int ni, nj;
    };
    // The sizes break the width limit, the height limit and both at once. The empty field stops
    // too: unlike `lbc_lnk_2d_r8`, this routine makes no exception for it.
    for (const Case c : {Case{2, 5}, Case{5, 3}, Case{0, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.ni << " x " << c.nj);
        const Array2d before = numbered(c.ni, c.nj);
        Array2d f = before;
        const auto o = run_captured([&] { lbc_nfd_2d(4, f, 'T', 1.0); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        std::ostringstream want;
        want << nemo_error << "LBC_NFD_2D : field too small for the north fold, ni = " << c.ni << " and nj = " << c.nj
             << " (needs ni >= 3 and nj >= 4)!!!";
        EXPECT_EQ(o.lines, std::vector<std::string>{want.str()});
        // The size check comes before the first write, so a stop leaves no half-folded field
        // behind.
        EXPECT_EQ(f, before);
        // A letter that folds nothing reads nothing: no stop.
        const auto inert = run_captured([&] { lbc_nfd_2d(6, f, 't', 1.0); });
        EXPECT_FALSE(inert.stopped);
    }
}

// ---- Lateral boundary exchange

TEST(LbcLnk, OrcaTargetPeriodicColumnsClosedSouthRowFoldReadingTheRefreshedEdge) {
    const int ni = 8, nj = 6;
    const Array2d before = numbered(ni, nj);
    Array2d f = before;
    lbc_lnk_2d_r8(4, f, 'T', 1.0);
    // Row 1 is left out because it is closed afterwards, and the top two rows because the fold
    // rewrites parts of them.
    for (int j = 2; j <= nj - 2; ++j) {
        EXPECT_EQ(f(1, j), at(ni - 1, j));
        EXPECT_EQ(f(ni, j), at(2, j));
    }
    for (int i = 1; i <= ni; ++i) EXPECT_EQ(f(i, 1), 0.0);
    // The fold reads column ni after it became a copy of column 2.
    EXPECT_EQ(f(2, nj), at(2, nj - 2));
    for (int i = 3; i <= ni; ++i) EXPECT_EQ(f(i, nj), at(ni - i + 2, nj - 2));
    EXPECT_EQ(f(1, nj), at(3, nj - 2));
    // Column 8 gets 502 either way: first as the periodic copy of column 2, then from the fold,
    // whose source for column ni is column 2 as well.
    EXPECT_EQ(f(ni, nj - 1), at(2, nj - 1));
    for (int i = 2; i <= ni / 2; ++i) EXPECT_EQ(f(i, nj - 1), at(i, nj - 1));
    EXPECT_EQ(f(1, nj - 1), at(ni - 1, nj - 1));
}

TEST(LbcLnk, FPivotVFoldAfterPeriodicColumnsAndFilledSouthRow) {
    const int ni = 6, nj = 5;
    Array2d f = numbered(ni, nj);
    lbc_lnk_2d_r8(6, f, 'V', -1.0, 4.0);
    // The fill value is stored as given. The sign -1 belongs to the fold and does not touch it.
    for (int i = 1; i <= ni; ++i) EXPECT_EQ(f(i, 1), 4.0);
    // Row nj - 1 is left out because the V fold under the F pivot also rewrites its right half.
    for (int j = 2; j <= nj - 2; ++j) {
        EXPECT_EQ(f(1, j), at(ni - 1, j));
        EXPECT_EQ(f(ni, j), at(2, j));
    }
    // Row nj from row nj - 2 mirrored about the F point, the edge columns already refreshed.
    EXPECT_EQ(f(1, nj), -at(2, nj - 2)); // column ni of row nj - 2 holds column 2
    for (int i = 2; i <= ni - 1; ++i) EXPECT_EQ(f(i, nj), -at(ni - i + 1, nj - 2));
    EXPECT_EQ(f(ni, nj), -at(ni - 1, nj - 2)); // column 1 of row nj - 2 holds column ni - 1
}

TEST(LbcLnk, ClosedEdgesTakeTheFillValueByLetter) {
    struct Case {
        int code;
        char letter;
        bool periodic, west, east, south, north; // what changes
    };
    const Case cases[] = {
        {1, 'T', true, false, false, true, true},    {1, 'F', true, false, false, false, true},
        {1, 'I', true, false, false, false, false},  {0, 'T', false, true, true, true, true},
        {7, 'U', false, true, true, true, true},     {-1, 'W', false, true, true, true, true},
        {0, 'F', false, false, true, false, true},   {0, 'J', false, false, false, false, false},
        {0, 't', false, false, false, false, false}, {4, 't', true, false, false, false, false},
    };
    const int ni = 6, nj = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " letter " << c.letter);
        const Array2d before = numbered(ni, nj);
        Array2d f = before;
        lbc_lnk_2d_r8(c.code, f, c.letter, 1.0, 9.0);
        for (int j = 1; j <= nj; ++j) {
            for (int i = 1; i <= ni; ++i) {
                double want = before(i, j);
                // Columns ni - 1 and 2 are interior at this width, so their original values are
                // the right sources whichever edge is copied first.
                if (c.periodic && i == 1) want = at(ni - 1, j);
                if (c.periodic && i == ni) want = at(2, j);
                // The fill is tested last because it wins at the corners. Under code 1 with letter
                // T, point (1, 1) would be 105 from the periodic copy but ends as 9.
                if ((c.west && i == 1) || (c.east && i == ni) || (c.south && j == 1) || (c.north && j == nj))
                    want = 9.0;
                EXPECT_EQ(f(i, j), want) << "(" << i << ", " << j << ")";
            }
        }
    }
}

TEST(LbcLnk, SymmetricSouthRow) {
    {
        // V: columns closed first, then row 1 = s * row 2, corners included.
        const int ni = 5, nj = 4;
        Array2d f = numbered(ni, nj);
        lbc_lnk_2d_r8(2, f, 'V', 2.0, 7.5);
        // The closed column puts 7.5 into (1, 2), and row 1 doubles it to 15. Had the columns been
        // closed after the south row, the corner would be 7.5.
        EXPECT_EQ(f(1, 1), 15.0);
        EXPECT_EQ(f(ni, 1), 15.0);
        for (int i = 2; i <= ni - 1; ++i) EXPECT_EQ(f(i, 1), 2.0 * at(i, 2));
        for (int i = 1; i <= ni; ++i) EXPECT_EQ(f(i, nj), 7.5);
        for (int j = 2; j <= nj - 1; ++j) EXPECT_EQ(f(1, j), 7.5);
    }
    {
        // U with 3 rows: row 1 takes the old row 3 before row 3 becomes the fill value.
        Array2d f = numbered(4, 3);
        lbc_lnk_2d_r8(2, f, 'U', -1.0);
        for (int i = 2; i <= 3; ++i) {
            // The sign passed is -1, yet the value comes over unchanged: the U row is a plain copy
            // of row 3. Point (2, 1) becomes 302, and filling row 3 first would have made it 0.
            EXPECT_EQ(f(i, 1), at(i, 3));
            EXPECT_EQ(f(i, 3), 0.0);
        }
        EXPECT_EQ(f(1, 1), 0.0); // from the closed column
    }
    {
        // F: the west column stays, so row 1 gets s times its row 2 there.
        Array2d f = numbered(4, 3);
        lbc_lnk_2d_r8(2, f, 'F', -1.0);
        EXPECT_EQ(f(1, 1), -at(1, 2));
        // The east column is closed for F, so row 1 mirrors a zero there. A product of -0.0 would
        // pass too, since it compares equal to 0.0.
        EXPECT_EQ(f(4, 1), 0.0);
        EXPECT_EQ(f(4, 2), 0.0);
    }
}

TEST(LbcLnk, PeriodicColumnsOfThreeColumnsBothRepeatTheMiddle) {
    Array2d f = numbered(3, 5);
    lbc_lnk_2d_r8(1, f, 'I', 1.0);
    for (int j = 1; j <= 5; ++j) {
        EXPECT_EQ(f(1, j), at(2, j));
        EXPECT_EQ(f(3, j), at(2, j));
    }
}

TEST(LbcLnk, SinglePrecisionGoesThroughOneDoubleCopy) {
    // Copies only: bit for bit what a copy in single precision gives.
    Array2f f(6, 5);
    // These values are mostly not exact in binary, so any arithmetic on the way could alter their
    // last bits. Widening a float to double and narrowing it again is exact.
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 6; ++i) f(i, j) = 0.1f * static_cast<float>(i) + 1.0e-7f * static_cast<float>(j);
    Array2f want = f;
    for (int j = 1; j <= 5; ++j) {
        want(1, j) = want(5, j);
        want(6, j) = want(2, j);
    }
    lbc_lnk_2d_r4(1, f, 'I', 1.0);
    // Comparing bytes is stricter than comparing values. The 30 is the full 6 x 5 field, so
    // untouched points are covered as well.
    EXPECT_EQ(std::memcmp(f.data(), want.data(), sizeof(float) * 30), 0);

    // With a fold, signs, half-sums and a fill value: the double exchange rounded once.
    for (const int code : {0, 2, 4, 6}) {
        for (const char letter : {'T', 'U', 'V', 'F', 'I', 'J', 'K'}) {
            SCOPED_TRACE(::testing::Message() << "code " << code << " letter " << letter);
            Array2f single(7, 6);
            Array2d wide(7, 6);
            for (int j = 1; j <= 6; ++j)
                for (int i = 1; i <= 7; ++i) {
                    single(i, j) = 1.0f / static_cast<float>(i + 7 * j);
                    wide(i, j) = single(i, j);
                }
            // The fill 0.1 is passed as a double and differs from 0.1f, and half-sums may need
            // more digits than a float holds. Rounding only at the end must give the same float as
            // rounding the result of the double routine.
            lbc_lnk_2d_r4(code, single, letter, -1.0, 0.1);
            lbc_lnk_2d_r8(code, wide, letter, -1.0, 0.1);
            for (int j = 1; j <= 6; ++j)
                for (int i = 1; i <= 7; ++i) EXPECT_EQ(single(i, j), static_cast<float>(wide(i, j)));
        }
    }
}

TEST(LbcLnk, FillValueAbsentIsZero) {
    Array2d f = numbered(5, 4);
    lbc_lnk_2d_r8(0, f, 'T', 1.0);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(f(i, 1), 0.0);
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(f(5, j), 0.0);
}

TEST(LbcLnk, EmptyFieldIsLeftAlone) {
    // A width of 0 is below the limits for periodic columns and for the fold, so the test for an
    // empty field has to come before the size checks.
    Array2d f(0, 4);
    const auto o = run_captured([&] { lbc_lnk_2d_r8(4, f, 'T', 1.0); });
    EXPECT_FALSE(o.stopped);
    Array2f g(5, 0);
    const auto p = run_captured([&] { lbc_lnk_2d_r4(1, g, 'T', 1.0); });
    EXPECT_FALSE(p.stopped);
}

TEST(LbcLnk, FieldsTooSmallForTheirCodeStopUntouched) {
    struct Case {
        int code;
        char letter;
        int ni, nj;
        const char* message; // nullptr: the call runs
    };
    const Case cases[] = {
        {1, 'T', 1, 4, "field too narrow for periodic edge columns, ni = 1 (needs ni >= 2)!!!"},
        {6, 'x', 1, 4, "field too narrow for periodic edge columns, ni = 1 (needs ni >= 2)!!!"},
        {2, 'T', 4, 2, "field too small for a symmetric south row, nj = 2 (needs nj >= 3)!!!"},
        {2, 'W', 4, 2, "field too small for a symmetric south row, nj = 2 (needs nj >= 3)!!!"},
        {2, 'V', 4, 1, "field too small for a symmetric south row, nj = 1 (needs nj >= 2)!!!"},
        {4, 'T', 2, 6, "field too small for the north fold, ni = 2 and nj = 6 (needs ni >= 3 and nj >= 4)!!!"},
        {5, 'K', 4, 3, "field too small for the north fold, ni = 4 and nj = 3 (needs ni >= 3 and nj >= 4)!!!"},
        {2, 'F', 4, 2, nullptr},
        {2, 'I', 4, 1, nullptr},
        {4, 'X', 2, 2, nullptr},
        {0, 'T', 1, 1, nullptr},
        {3, 'T', 3, 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "code " << c.code << " letter " << c.letter << " " << c.ni << " x " << c.nj);
        const Array2d before = numbered(c.ni, c.nj);
        Array2d f = before;
        const auto o = run_captured([&] { lbc_lnk_2d_r8(c.code, f, c.letter, 1.0, 3.0); });
        Array2f g(c.ni, c.nj);
        // The field is 2 throughout and the fill is 3, so a fill written before the stop would
        // stand out.
        g.fill(2.0f);
        const auto o4 = run_captured([&] { lbc_lnk_2d_r4(c.code, g, c.letter, 1.0, 3.0); });
        if (c.message == nullptr) {
            EXPECT_FALSE(o.stopped);
            EXPECT_FALSE(o4.stopped);
            continue;
        }
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.lines, std::vector<std::string>{nemo_error + "LBC_LNK_2D_R8 : " + c.message});
        // The fold limit is checked before the periodic columns are copied. The 2 x 6 case with
        // code 4 is wide enough for the copy but not for the fold, and must still come back
        // unchanged.
        EXPECT_EQ(f, before);
        EXPECT_TRUE(o4.stopped);
        // The single precision call reports its own name, although its work is done on a double
        // copy.
        EXPECT_EQ(o4.lines, std::vector<std::string>{nemo_error + "LBC_LNK_2D_R4 : " + c.message});
        for (float v : g.values()) EXPECT_EQ(v, 2.0f);
    }
}
