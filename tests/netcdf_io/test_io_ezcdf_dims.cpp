// io_ezcdf: sizes of a variable, with time found as the file's unlimited dimension.
#include "netcdf_io/io_ezcdf.hpp"

#include "netcdf_io/test_io_ezcdf_helpers.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace io = zirmo::io_ezcdf;
using namespace zirmo::test;

namespace {

struct DimsCase {
    const char* name;
    const char* fixture;
    const char* cv;
    io::var_dims expected;
    int nd;
    bool warned;     // the nine-line warning about a file without an unlimited dimension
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
    const Outcome o = run_captured([&] { d = io::dims(cf, c.cv); });
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(d.ni, c.expected.ni);
    EXPECT_EQ(d.nj, c.expected.nj);
    EXPECT_EQ(d.nk, c.expected.nk);
    EXPECT_EQ(d.nt, c.expected.nt);
    EXPECT_EQ(d.nd, c.nd);
    Lines expected;
    if (c.warned) expected = no_unlimited_warning(cf, c.cv);
    if (c.error_line) expected.push_back(" ERROR: file " + cf + " doesnt have an unlimited dimension (time record)!");
    EXPECT_EQ(o.lines, expected);
}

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

TEST_F(EzcdfTest, DimsOfAScalarIsNotRealistic) {
    const std::string cf = ncgen_fixture("io_ezcdf_fixed.cdl", "fixed.nc");
    const Outcome o = run_captured([&] { (void)io::dims(cf, "scalar"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, print_err_lines("DIMS", "the dimension is not realistic"));
}

TEST_F(EzcdfTest, DimsOfFiveDimensionsWarnsThenStops) {
    const std::string cf = ncgen_fixture("io_ezcdf_fixed.cdl", "fixed.nc");
    const Outcome o = run_captured([&] { (void)io::dims(cf, "v5"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines,
              concat(no_unlimited_warning(cf, "v5"), print_err_lines("DIMS", "the dimension is not realistic")));
}

TEST_F(EzcdfTest, DimsOfAMissingVariableEndsTheRun) {
    const std::string cf = ncgen_fixture("io_ezcdf_fixed.cdl", "fixed.nc");
    const Outcome o = run_captured([&] { (void)io::dims(cf, "v9"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines, sherr_block("DIMS", cf, "v9", NC_ENOTVAR));
}

// A classic-format file reports its record dimension like a netCDF-4 one.
TEST_F(EzcdfTest, DimsFindsTheRecordDimensionOfAClassicFile) {
    const std::string cf = ncgen_fixture("io_ezcdf_regular.cdl", "classic.nc", "classic");
    io::var_dims d;
    const Outcome o = run_captured([&] { d = io::dims(cf, "sst"); });
    EXPECT_TRUE(o.lines.empty());
    EXPECT_EQ(d.ni, 4);
    EXPECT_EQ(d.nj, 3);
    EXPECT_EQ(d.nk, -1);
    EXPECT_EQ(d.nt, 2);
}
