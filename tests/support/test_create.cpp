/*
 * Checks that arrays and vectors are created with their size tested first, and that a refusal
 * stops the run with status 1 and a message giving name, extents and element size. Each call runs
 * inside `run_captured`, which turns the stop and the printed lines into an `Outcome` to compare.
 * Refusals come from two sources: extents that are negative or too large, and an element type
 * whose constructor throws.
 */
#include "support/create.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

using namespace zirmo;
using namespace zirmo::test;

namespace {

// The extents are `long long` so that a case can hold 3000000000, which a 32-bit int cannot.
struct RefusedCase {
    const char* name;
    long long ni, nj, nk;
    const char* line;
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, StopsNamingTheArrayAndItsExtents) {
    const RefusedCase& c = GetParam();
    // Declared outside the lambda so that it can be inspected after the stop: a refused array must
    // be left unallocated.
    Array3f a;
    const Outcome o = run_captured([&] { create_checked(a, "data3d_in", c.ni, c.nj, c.nk); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, (Lines{" ", c.line, " "}));
    EXPECT_FALSE(a.allocated());
}

// In the last case the product is 0, so the refusal can come only from the single extent beyond
// 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Refused,
    ::testing::Values(
        RefusedCase{"NegativeExtent", 4, -1, 2,
                    " ERROR: array data3d_in of 4 x -1 x 2 elements (4 bytes each) has a negative extent"},
        // 65536 x 32768 is 2^31, one beyond the largest 32-bit index.
        RefusedCase{"ProductBeyond32Bits", 65536, 32768, 1,
                    " ERROR: array data3d_in of 65536 x 32768 x 1 elements (4 bytes each) is larger than the "
                    "2147483647 elements of 32-bit indices"},
        RefusedCase{"LevelsTakeItBeyond", 46341, 46341, 2,
                    " ERROR: array data3d_in of 46341 x 46341 x 2 elements (4 bytes each) is larger than the "
                    "2147483647 elements of 32-bit indices"},
        RefusedCase{"ExtentBeyondAnInt", 3000000000LL, 0, 1,
                    " ERROR: array data3d_in of 3000000000 x 0 x 1 elements (4 bytes each) is larger than the "
                    "2147483647 elements of 32-bit indices"}),
    CaseName());

TEST(CreateChecked, SizesWithinTheLimitAreCreatedZeroed) {
    Array3f a(2, 2, 2);
    // Nonzero values in the old 2 x 2 x 2 array make the later check for zeros prove that creating
    // it again clears it.
    a.fill(5.0F);
    const Outcome o = run_captured([&] { create_checked(a, "data3d_in", 3, 2, 4); });
    EXPECT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
    EXPECT_EQ(a.extents(), (std::array<int, 3>{3, 2, 4}));
    for (float v : a.values()) EXPECT_EQ(v, 0.0F);
    // The largest product that 32-bit indices address passes the check (an empty level keeps it
    // from being allocated here).
    Array3f b;
    // 46341 x 46340 is 2147441940, within the limit; one more row would give 2147488281, beyond
    // it.
    EXPECT_FALSE(run_captured([&] { create_checked(b, "b", 46341, 46340, 0); }).stopped);
}

/// An element whose creation fails as an allocation beyond the memory would.
struct OutOfMemory {
    // Throwing here makes the failure certain on any machine, without asking for much memory.
    OutOfMemory() { throw std::bad_alloc(); }
};

TEST(CreateChecked, MemoryThatCannotBeHadStopsNamingTheArray) {
    Array<OutOfMemory, 2> a;
    const Outcome o = run_captured([&] { create_checked(a, "mask_out", 720, 360); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, (Lines{" ",
                              " ERROR: array mask_out of 720 x 360 elements (" + std::to_string(sizeof(OutOfMemory)) +
                                  " bytes each) cannot be allocated",
                              " "}));
    EXPECT_FALSE(a.allocated());
}

// A work array made where it is declared, and a vector sized at a grid's number of points, fail
// as the arrays of the domains do: naming the array and its extents.
TEST(CreateChecked, WorkArraysAndVectorsNameTheirArray) {
    Array2i made;
    EXPECT_FALSE(run_captured([&] { made = make_checked<Array2i>("JIp", 3, 2); }).stopped);
    EXPECT_EQ(made.extents(), (std::array<int, 2>{3, 2}));
    for (int v : made.values()) EXPECT_EQ(v, 0);

    // Shared check for a failed allocation; `array` holds the name and the extents as the message
    // prints them, joined by "of".
    const auto refused = [](const Outcome& o, const std::string& array) {
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.lines, (Lines{" ",
                                  " ERROR: array " + array + " elements (" + std::to_string(sizeof(OutOfMemory)) +
                                      " bytes each) cannot be allocated",
                                  " "}));
    };
    refused(run_captured([] { (void)make_checked<Array<OutOfMemory, 3>>("metrics", 1440, 720, 3); }),
            "metrics of 1440 x 720 x 3");

    // Unlike `create_checked`, resizing keeps the elements present: the 7 stays and only the three
    // added ones are zero.
    std::vector<int> v{7};
    EXPECT_FALSE(run_captured([&] { resize_checked(v, "bilinear_plan", 4); }).stopped);
    EXPECT_EQ(v, (std::vector<int>{7, 0, 0, 0}));
    std::vector<OutOfMemory> w;
    refused(run_captured([&] { resize_checked(w, "bilinear_plan", 1036800); }), "bilinear_plan of 1036800");
    // The failed resize leaves the vector as it was, with no elements.
    EXPECT_TRUE(w.empty());
}

} // namespace
