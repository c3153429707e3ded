// io_ezcdf: the land-sea mask readers.
#include "netcdf_io/io_ezcdf.hpp"

#include "netcdf_io/test_io_ezcdf_helpers.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace io = zirmo::io_ezcdf;
using namespace zirmo::test;
using zirmo::Array2i16;
using zirmo::Array3i16;

namespace {

// Checks the land-sea mask readers on a small curvilinear netCDF file made from a CDL fixture. The
// expected masks are small formulas of the indices, so the checks need no copied tables of data. A
// read goes through run_captured, which hands back the printed lines and whether the run stopped,
// and the tests compare these together with the array. Good 2-D reads and failures are tables of
// cases run by one test body each, while the good 3-D reads share a single test.
class Masks : public EzcdfTest {
  protected:
    // Returns the name of the generated file; failure cases build their expected report from this
    // same string, so it must be the one handed to the reader.
    std::string curvilinear() { return ncgen_fixture("io_ezcdf_curvilinear.cdl", "curvi.nc"); }
};

// Values of the curvilinear fixture's masks.
std::int16_t tmask_value(int i, int j, int k) { return (i + j + k) % 2 == 0 ? 1 : 0; }
// Column 2 is masked in both rows, so the value needs no j.
std::int16_t mask2d_value(int i) { return i != 2 ? 1 : 0; }
// Record 1 gives 11, 12, 13 and record 2 would give 21, 22, 23, so a read from the wrong record
// cannot pass.
std::int16_t mask_t_value(int i, int t) { return static_cast<std::int16_t>(10 * t + i); }
// Each index has its own decimal place: i = 3 at level 2 of record 1 is 100 + 20 + 3 = 123.
std::int16_t mask_tz_value(int i, int k, int t) { return static_cast<std::int16_t>(100 * t + 10 * k + i); }

// Lines are compared as whole strings, so the leading blank belongs to the expected text.
const std::string mask_3d_warning =
    " GETMASK_2D: WARNING => mask is 3D, should specify a level to extract, defaulting to 1st level!";

} // namespace

// ---- 2-D masks ---------------------------------------------------------------------------------

struct Mask2dCase {
    const char* name;
    const char* cv;
    // Empty means that no level is asked for, which is not the same as level 1: on a flat mask
    // level 1 prints a line and an empty level prints none.
    std::optional<int> jlev;
    // The whole output in order; an empty list demands that nothing is printed.
    Lines lines;
    // Indices count from 1, as in the arrays.
    std::function<std::int16_t(int i, int j)> expected;
};

// Names the case in test listings.
[[maybe_unused]] void PrintTo(const Mask2dCase& c, std::ostream* os) { *os << c.name; }

class Mask2d : public Masks, public ::testing::WithParamInterface<Mask2dCase> {};

TEST_P(Mask2d, ReadsTheLevelAsStored) {
    const auto& c = GetParam();
    const std::string cf = curvilinear();
    Array2i16 mask(3, 2);
    // No expected value is negative, so an element the reader leaves unwritten fails the
    // comparison.
    mask.fill(-7);
    const Outcome o = run_captured([&] { io::getmask_2d(cf, c.cv, mask, c.jlev); });
    // After a stop the array holds no result worth comparing, so the test ends here.
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(o.lines, c.lines);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(mask(i, j), c.expected(i, j)) << i << ' ' << j;
}

// The levelled masks take their values from the formulas above: tmask at level 1 is 0 at (1, 1),
// since 1 + 1 + 1 = 3 is odd, and 1 at (2, 1). For mask_tz at level 2 a row must read 121, 122,
// 123, which settles both the level and the record.
INSTANTIATE_TEST_SUITE_P(
    Table, Mask2d,
    ::testing::Values(Mask2dCase{"FlatMaskAtLevelOne",
                                 "mask2d",
                                 1,
                                 {" Getting mask at level 1"},
                                 [](int i, int) { return mask2d_value(i); }},
                      Mask2dCase{"FlatMaskWithoutLevel", "mask2d", {}, {}, [](int i, int) { return mask2d_value(i); }},
                      Mask2dCase{"LevelledMaskWithoutLevel",
                                 "tmask",
                                 {},
                                 {mask_3d_warning},
                                 [](int i, int j) { return tmask_value(i, j, 1); }},
                      Mask2dCase{"LevelledMaskAtLevelThree",
                                 "tmask",
                                 3,
                                 {" Getting mask at level 3"},
                                 [](int i, int j) { return tmask_value(i, j, 3); }},
                      // a mask with records is read at its first record
                      Mask2dCase{
                          "FlatMaskWithRecords", "mask_t", {}, {}, [](int i, int) { return mask_t_value(i, 1); }},
                      Mask2dCase{"LevelledMaskWithRecords",
                                 "mask_tz",
                                 2,
                                 {" Getting mask at level 2"},
                                 [](int i, int) { return mask_tz_value(i, 2, 1); }}),
    CaseName{});

// ---- 3-D masks ---------------------------------------------------------------------------------

TEST_F(Masks, ThreeDimensionalMaskReadsTheArraysLevelsOrARange) {
    const std::string cf = curvilinear();
    // Without a range the third size of the array sets how many levels are read: three here,
    // though tmask has four.
    Array3i16 first(3, 2, 3);
    // The two numbers in the call are the first and the last level, both included, so 2 to 4 needs
    // 4 - 2 + 1 = 3 levels in the array.
    Array3i16 range(3, 2, 3);
    Array3i16 timed(3, 2, 4);
    const Outcome o = run_captured([&] {
        io::getmask_3d(cf, "tmask", first);
        io::getmask_3d(cf, "tmask", range, 2, 4);
        io::getmask_3d(cf, "mask_tz", timed);
    });
    ASSERT_FALSE(o.stopped);
    // Unlike the 2-D reader, the 3-D reader prints nothing on a good read, with or without a
    // range.
    EXPECT_TRUE(o.lines.empty());
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) {
            for (int k = 1; k <= 3; ++k) {
                EXPECT_EQ(first(i, j, k), tmask_value(i, j, k));
                // The range lands at the start of the array: its level 1 holds level 2 of the
                // file, hence k + 1.
                EXPECT_EQ(range(i, j, k), tmask_value(i, j, k + 1));
            }
            // No record can be chosen in this call, and the first one is read: the last element is
            // 100 + 40 + 3 = 143.
            for (int k = 1; k <= 4; ++k) EXPECT_EQ(timed(i, j, k), mask_tz_value(i, k, 1));
        }
}

// ---- failures ----------------------------------------------------------------------------------

struct MaskFailure {
    const char* name;
    // Each case builds its own array inside the call, because the shape is often what makes the
    // read fail.
    std::function<void(const std::string& cf)> call;
    // A function rather than a fixed list, since many reports contain the file name, which is
    // known only once the test has made the file.
    std::function<Lines(const std::string& cf)> expected;
};

// Names the case in test listings.
[[maybe_unused]] void PrintTo(const MaskFailure& c, std::ostream* os) { *os << c.name; }

class MaskFailures : public Masks, public ::testing::WithParamInterface<MaskFailure> {};

TEST_P(MaskFailures, StopWithTheirReport) {
    const auto& c = GetParam();
    const std::string cf = curvilinear();
    // The file is made before the capture starts, so the captured lines come from the reader call
    // alone.
    const Outcome o = run_captured([&] { c.call(cf); });
    // A case that fails to stop still goes on to compare the status and the lines, which shows
    // what the reader did instead.
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, c.expected(cf));
}

INSTANTIATE_TEST_SUITE_P(
    Table, MaskFailures,
    ::testing::Values(
        // refused before the file is touched: a missing file is not reported
        MaskFailure{
            "LevelZero",
            [](const std::string&) {
                Array2i16 m(3, 2);
                io::getmask_2d("absent.nc", "mask2d", m, 0);
            },
            [](const std::string&) { return print_err_lines("GETMASK_2D", "you cannot specify a level jlev <= 0"); }},
        MaskFailure{"LevelOfAFlatMask",
                    [](const std::string& cf) {
                        // The shape is right, so the level is the one thing to refuse. Level 1 of
                        // this same mask is accepted in the table of good reads.
                        Array2i16 m(3, 2);
                        io::getmask_2d(cf, "mask2d", m, 2);
                    },
                    [](const std::string&) {
                        // The level is announced before the rank of the mask is checked, so that
                        // line comes ahead of the error.
                        return concat({" Getting mask at level 2"},
                                      print_err_lines("GETMASK_2D",
                                                      "you want mask at a given level (jlev > 1) but mask is 2D!!!"));
                    }},
        MaskFailure{"LevelBeyondTheMask",
                    [](const std::string& cf) {
                        // tmask has four levels. The reader does not check the upper bound itself:
                        // the report carries the library's code for a start index out of range.
                        Array2i16 m(3, 2);
                        io::getmask_2d(cf, "tmask", m, 5);
                    },
                    [](const std::string& cf) {
                        return concat({" Getting mask at level 5"},
                                      sherr_block("GETMASK_2D", cf, "tmask", NC_EINVALCOORDS));
                    }},
        MaskFailure{"HorizontalSizes",
                    [](const std::string& cf) {
                        // Swapped sizes hold the same six values as the 3 x 2 mask, so a check of
                        // the total count would let them through; each dimension has to be
                        // compared.
                        Array2i16 m(2, 3);
                        io::getmask_2d(cf, "mask2d", m);
                    },
                    [](const std::string& cf) {
                        // The sizes of the file come first, then those of the array. The blank
                        // lines at both ends are part of the report.
                        return Lines{" ", " ERROR in GETMASK_2D (io_ezcdf): ",
                                     " data and mask file dont have same horizontal dimensions",
                                     "   => mask mask2d of " + cf + " is 3 x 2, the data 2 x 3", " "};
                    }},
        MaskFailure{"ValueBeyondTwoBytes",
                    [](const std::string& cf) {
                        // The library reports NC_ERANGE when a stored value does not fit the
                        // two-byte type of the array.
                        Array2i16 m(3, 2);
                        io::getmask_2d(cf, "big", m);
                    },
                    [](const std::string& cf) { return sherr_block("GETMASK_2D", cf, "big", NC_ERANGE); }},
        MaskFailure{"FlatMaskAsThreeDimensional",
                    [](const std::string& cf) {
                        // One level of 3 x 2 would hold the flat mask exactly, so the refusal
                        // rests on the rank of the variable and not on its size.
                        Array3i16 m(3, 2, 1);
                        io::getmask_3d(cf, "mask2d", m);
                    },
                    [](const std::string& cf) {
                        return concat({" mask 3D file => " + cf, " mask 3D name => mask2d"},
                                      print_err_lines("GETMASK_3D", "mask is not 3D"));
                    }},
        MaskFailure{"MoreLevelsThanTheFile",
                    [](const std::string& cf) {
                        // The start at level 1 is valid but five levels run past the four in the
                        // file, so the code is NC_EEDGE and not the NC_EINVALCOORDS of a start
                        // beyond the end.
                        Array3i16 m(3, 2, 5);
                        io::getmask_3d(cf, "tmask", m);
                    },
                    [](const std::string& cf) { return sherr_block("GETMASK_3D", cf, "tmask", NC_EEDGE); }},
        MaskFailure{"SizesOfA3dMask",
                    [](const std::string& cf) {
                        // Levels 1 to 3 are three levels and the array has room for two, so the
                        // read is refused before it could overrun the array.
                        Array3i16 m(3, 2, 2);
                        io::getmask_3d(cf, "tmask", m, 1, 3);
                    },
                    [](const std::string& cf) {
                        // The nk reported is the full level count of the file, 4, not the length
                        // of the range asked for; lz is that of the array.
                        return Lines{" ",
                                     " ERROR in GETMASK_3D (io_ezcdf): ",
                                     " data and mask file dont have same dimensions",
                                     "   => nx, ny, nk = 3 2 4",
                                     "   => lx, ly, lz = 3 2 2",
                                     "   => mask tmask of " + cf,
                                     " "};
                    }},
        MaskFailure{
            "RangeFromLevelZero",
            [](const std::string& cf) {
                // Levels 0 to 1 would count as two and match the array, which leaves the lower
                // bound as the reason for the stop.
                Array3i16 m(3, 2, 2);
                io::getmask_3d(cf, "tmask", m, 0, 1);
            },
            [](const std::string&) { return print_err_lines("GETMASK_3D", "you cannot specify a level jz1 <= 0"); }}),
    CaseName{});
