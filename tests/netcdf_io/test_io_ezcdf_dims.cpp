// io_ezcdf: sizes of a variable, with time found as the file's unlimited dimension.
#include "netcdf_io/io_ezcdf.hpp"

#include "netcdf_io/test_io_ezcdf_helpers.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace io = zirmo::io_ezcdf;
using namespace zirmo::test;

namespace {

// One variable of a fixture file with the sizes and messages expected from dims.
struct DimsCase {
    const char* name;
    const char* fixture;
    const char* cv;
    // Sizes in the order ni, nj, nk, nt, where -1 marks an axis the variable lacks. The number of
    // dimensions is checked against nd below, not against this value.
    io::var_dims expected;
    int nd;
    // Expected from three dimensions upward when the file has no unlimited dimension; one or two
    // fixed dimensions pass silently.
    bool warned;     // the nine-line warning about a file without an unlimited dimension
    // Follows the warning for four fixed dimensions. The call still returns, with the fourth size
    // taken as nt.
    bool error_line; // the "ERROR: file ... doesnt have an unlimited dimension" line
};

// Names the case in test listings.
[[maybe_unused]] void PrintTo(const DimsCase& c, std::ostream* os) { *os << c.name; }

class Dims : public EzcdfTest, public ::testing::WithParamInterface<DimsCase> {};

} // namespace

TEST_P(Dims, GivesTheSizesInTheSystemsOrder) {
    const auto& c = GetParam();
    const std::string cf = ncgen_fixture(c.fixture, "in.nc");
    io::var_dims d;
    // The sizes leave through d because run_captured returns only the outcome of the run.
    const Outcome o = run_captured([&] { d = io::dims(cf, c.cv); });
    // After a stop d would still hold its initial values, and the comparisons below would mislead.
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(d.ni, c.expected.ni);
    EXPECT_EQ(d.nj, c.expected.nj);
    EXPECT_EQ(d.nk, c.expected.nk);
    EXPECT_EQ(d.nt, c.expected.nt);
    EXPECT_EQ(d.nd, c.nd);
    Lines expected;
    // The order matters, since the lines are compared as a sequence: the warning comes before the
    // error line.
    if (c.warned) expected = no_unlimited_warning(cf, c.cv);
    if (c.error_line) expected.push_back(" ERROR: file " + cf + " doesnt have an unlimited dimension (time record)!");
    EXPECT_EQ(o.lines, expected);
}

// A single dimension is reported as ni even for the time series, which gives {2, -1, -1, -1}. With
// two dimensions the record size goes to nt (tx) and a fixed one to nj (v2). Three fixed
// dimensions fill nk; v3 is warned about but "still" is not, because its file has an unlimited
// dimension that the variable does not use.
INSTANTIATE_TEST_SUITE_P(
    Table, Dims,
    ::testing::Values(
        DimsCase{"OneDimension", "io_ezcdf_fixed.cdl", "v1", {3, -1, -1, -1}, 1, false, false},
        DimsCase{"TimeSeries", "io_ezcdf_regular.cdl", "series", {2, -1, -1, -1}, 1, false, false},
        DimsCase{"TwoDimensionsFixed", "io_ezcdf_fixed.cdl", "v2", {3, 2, -1, -1}, 2, false, false},
        DimsCase{"TwoDimensionsWithRecords", "io_ezcdf_records.cdl", "tx", {3, -1, -1, 2}, 2, false, false},
        DimsCase{"RecordsOfAField", "io_ezcdf_regular.cdl", "sst", {4, 3, -1, 2}, 3, false, false},
        DimsCase{"LevelsWithoutUnlimited", "io_ezcdf_fixed.cdl", "v3", {3, 2, 2, -1}, 3, true, false},
        DimsCase{"FixedVariableBesideRecords", "io_ezcdf_records.cdl", "still", {3, 2, 4, -1}, 3, false, false},
        DimsCase{"LevelsAndRecords", "io_ezcdf_curvilinear.cdl", "votemper", {3, 2, 4, 3}, 4, false, false},
        DimsCase{"RecordsInsideLevels", "io_ezcdf_records.cdl", "odd", {3, 2, 4, 2}, 4, false, false},
        DimsCase{"FourDimensionsWithoutUnlimited", "io_ezcdf_fixed.cdl", "v4", {3, 2, 2, 2}, 4, true, true}),
    CaseName{});

// Zero dimensions is below the accepted range of one to four. The file has no unlimited dimension
// either, yet no warning is printed before the stop.
TEST_F(EzcdfTest, DimsOfAScalarIsNotRealistic) {
    const std::string cf = ncgen_fixture("io_ezcdf_fixed.cdl", "fixed.nc");
    const Outcome o = run_captured([&] { (void)io::dims(cf, "scalar"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, (Lines{" ", " ERROR in DIMS (io_ezcdf): ", " the dimension is not realistic",
                              "    => variable scalar of " + cf + " has 0 dimensions", " "}));
}

// The rank of any variable, the scalar that `dims` refuses and five dimensions included, without
// a line; a missing variable ends the run as in `dims`.
TEST_F(EzcdfTest, VarRankCountsTheDimensionsOfAnyVariable) {
    const std::string cf = ncgen_fixture("io_ezcdf_fixed.cdl", "fixed.nc");
    for (const auto& [cv, rank] : {std::pair{"scalar", 0}, std::pair{"v1", 1}, std::pair{"v3", 3}, std::pair{"v5", 5}}) {
        int nd = -1;
        const Outcome o = run_captured([&] { nd = io::var_rank(cf, cv); });
        ASSERT_FALSE(o.stopped) << cv;
        EXPECT_TRUE(o.lines.empty()) << cv;
        EXPECT_EQ(nd, rank) << cv;
    }
    const Outcome o = run_captured([&] { (void)io::var_rank(cf, "v9"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines, sherr_block("DIMS", cf, "v9", NC_ENOTVAR));
}

// Five dimensions is above the range. The look-up for an unlimited dimension runs before the count
// is refused, so the warning precedes the error.
TEST_F(EzcdfTest, DimsOfFiveDimensionsWarnsThenStops) {
    const std::string cf = ncgen_fixture("io_ezcdf_fixed.cdl", "fixed.nc");
    const Outcome o = run_captured([&] { (void)io::dims(cf, "v5"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines, concat(no_unlimited_warning(cf, "v5"),
                              {" ", " ERROR in DIMS (io_ezcdf): ", " the dimension is not realistic",
                               "    => variable v5 of " + cf + " has 5 dimensions", " "}));
}

// The failure comes from the library, so it is reported in the starred block with the message of
// NC_ENOTVAR and not as an unrealistic dimension.
TEST_F(EzcdfTest, DimsOfAMissingVariableEndsTheRun) {
    const std::string cf = ncgen_fixture("io_ezcdf_fixed.cdl", "fixed.nc");
    const Outcome o = run_captured([&] { (void)io::dims(cf, "v9"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines, sherr_block("DIMS", cf, "v9", NC_ENOTVAR));
}

// A classic-format file reports its record dimension like a netCDF-4 one.
TEST_F(EzcdfTest, DimsFindsTheRecordDimensionOfAClassicFile) {
    // The last argument selects the file format. The sizes must equal those of the RecordsOfAField
    // case, which reads the same variable from the same fixture.
    const std::string cf = ncgen_fixture("io_ezcdf_regular.cdl", "classic.nc", "classic");
    io::var_dims d;
    const Outcome o = run_captured([&] { d = io::dims(cf, "sst"); });
    EXPECT_TRUE(o.lines.empty());
    EXPECT_EQ(d.ni, 4);
    EXPECT_EQ(d.nj, 3);
    EXPECT_EQ(d.nk, -1);
    EXPECT_EQ(d.nt, 2);
}

namespace {

// A variable too large for 32-bit indices. The shape and the sizes run in opposite directions: "y,
// x" in the file is reported as x then y, as in 65536 x 32768.
struct SizeCase {
    const char* name;
    const char* dimensions; // the CDL of the file's dimensions
    const char* shape;      // the variable's dimensions, slowest first
    const char* sizes;      // its sizes in the message, i first
};

[[maybe_unused]] void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class DimsTooLarge : public EzcdfTest, public ::testing::WithParamInterface<SizeCase> {};

/// A netCDF-4 file whose variable "v" has the given dimensions and no data (which takes no room).
std::string large_file(const SizeCase& c) {
    // For PointsOfTwoSizes this gives "netcdf big { dimensions: x = 65536 ; y = 32768 ; variables:
    // float v(y, x) ; }".
    return ncgen(std::string("netcdf big { dimensions: ") + c.dimensions + " variables: float v(" + c.shape + ") ; }",
                 "big.nc");
}

} // namespace

TEST_P(DimsTooLarge, IsRefusedWithItsSizesBeforeAnythingIsRead) {
    const auto& c = GetParam();
    const std::string cf = large_file(c);
    // One text serves both calls below, so the wording and the label DIMS must be the same whether
    // dims is called directly or through a reader.
    const Lines expected =
        print_err_lines("DIMS", std::string("variable v in big.nc is too large: its sizes are ") + c.sizes +
                                    " (i first); a size or the points of one record (ni x nj x "
                                    "nk) exceed the 2147483647 that 32-bit indices address");
    const Outcome o = run_captured([&] { io::dims(cf, "v"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, expected);

    // The readers, which look at the sizes first, refuse it the same way, whatever the array.
    zirmo::Array2f x(2, 2);
    // The 2 x 2 array fits none of the cases, yet the report is about the size of the variable:
    // that check comes before any comparison with the array.
    const Outcome r = run_captured([&] { io::getvar_2d_r4(cf, "v", 0, 1, x); });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.lines, expected);
}

// The limit is 2147483647. The first case exceeds it with one size; 65536 x 32768 is 2147483648,
// just one too many; 2000 x 1100 x 1000 is 2200000000. The last case has no records yet and is
// still refused, since one record would hold 3000000000 points. The cases of three and four
// dimensions declare an unlimited dimension, which keeps the warning out of the expected lines.
INSTANTIATE_TEST_SUITE_P(
    Table, DimsTooLarge,
    ::testing::Values(SizeCase{"OneSizeBeyondAnInt", "x = 3000000000 ;", "x", "3000000000"},
                      SizeCase{"PointsOfTwoSizes", "x = 65536 ; y = 32768 ;", "y, x", "65536 x 32768"},
                      SizeCase{"PointsOfThreeSizes", "x = 2000 ; y = 1100 ; z = 1000 ; t = UNLIMITED ;", "z, y, x",
                               "2000 x 1100 x 1000"},
                      SizeCase{"LevelsOfARecord", "x = 3000 ; y = 1000 ; z = 1000 ; t = UNLIMITED ;", "t, z, y, x",
                               "3000 x 1000 x 1000 x 0"}),
    CaseName());

// The accepted side of the limit: 46340 x 46340 is 2147395600, while 46341 squared would already
// exceed 2147483647.
TEST_F(EzcdfTest, DimsCountsThePointsOfOneRecordNotTheRecords) {
    // 46340 x 46340 points fit 32-bit indices; the records are read one at a time and do not count.
    const std::string cf = ncgen("netcdf big { dimensions: x = 46340 ; y = 46340 ; t = UNLIMITED ; "
                                 "variables: float v(t, y, x) ; }",
                                 "big.nc");
    io::var_dims d;
    const Outcome o = run_captured([&] { d = io::dims(cf, "v"); });
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(d.ni, 46340);
    EXPECT_EQ(d.nj, 46340);
    // Zero, not -1: the variable has a record dimension that holds no records yet.
    EXPECT_EQ(d.nt, 0);
}
