// io_ezcdf: the look-up of packing attributes and its report.
#include "netcdf_io/io_ezcdf.hpp"

#include "netcdf_io/test_io_ezcdf_helpers.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

namespace io = zirmo::io_ezcdf;
using namespace zirmo::test;

namespace {

// Checks the look-up of scale_factor and add_offset, which returns them as a pair or else the
// neutral 1 and 0. The variables in this CDL text differ in which attributes they have, in their
// type and in the number of values. The table compares the returned pair with reporting off, and
// the later tests follow the printed report and the stops. The report level is kept in the state
// object between calls, so the order of the calls matters within a test.
constexpr const char* packing_cdl = R"(netcdf packing {
dimensions:
    x = 2 ;
variables:
    float both(x) ;
        both:scale_factor = 0.01f ;
        both:add_offset = 273.15f ;
    short only_sf(x) ;
        only_sf:scale_factor = 0.01f ;
    float only_ao(x) ;
        only_ao:add_offset = 5.f ;
    float none(x) ;
    float several(x) ;
        several:scale_factor = 2.f, 3.f ;
        several:add_offset = 1.f, 7.f ;
    float as_text(x) ;
        as_text:scale_factor = "0.5" ;
        as_text:add_offset = 1.f ;
    float as_double(x) ;
        as_double:scale_factor = 0.5 ;
        as_double:add_offset = -1.25 ;
}
)";

/// Each test with the report level at its start value.
class Packing : public EzcdfTest {
  protected:
    // The base class goes first, then the level is set to 0, since a level given to one call stays
    // in force for the next.
    void SetUp() override {
        EzcdfTest::SetUp();
        ss_.itlk = 0;
    }
    // The level is put back while the base fixture is still set up, in the reverse order of SetUp.
    void TearDown() override {
        ss_.itlk = 0;
        EzcdfTest::TearDown();
    }
    // The CDL has no data section; the look-up needs just the variables and their attributes.
    std::string file() { return ncgen(packing_cdl, "packing.nc"); }
};

struct SfAoCase {
    const char* name; // the variable
    // Compared for exact equality: a float attribute comes back bit for bit, and the double values
    // 0.5 and -1.25 fit a float without rounding.
    float sf;
    float ao;
};

[[maybe_unused]] void PrintTo(const SfAoCase& c, std::ostream* os) { *os << c.name; }

class PackingPair : public Packing, public ::testing::WithParamInterface<SfAoCase> {};

} // namespace

TEST_P(PackingPair, HoldsBothAttributesOrNeither) {
    const auto& c = GetParam();
    const std::string cf = file();
    io::sf_ao r;
    const Outcome o = run_captured([&] { r = io::get_sf_ao(ss_, cf, c.name); });
    ASSERT_FALSE(o.stopped);
    // With the level at 0 even the cases that fall back to the neutral pair stay silent.
    EXPECT_TRUE(o.lines.empty());
    EXPECT_EQ(r.sf, c.sf);
    EXPECT_EQ(r.ao, c.ao);
}

INSTANTIATE_TEST_SUITE_P(Packing, PackingPair,
                         ::testing::Values(SfAoCase{"both", 0.01f, 273.15f},
                                           // A single attribute found is dropped too.
                                           SfAoCase{"only_sf", 1.0f, 0.0f}, SfAoCase{"only_ao", 1.0f, 0.0f},
                                           SfAoCase{"none", 1.0f, 0.0f},
                                           // Several values: the first of each.
                                           SfAoCase{"several", 2.0f, 1.0f},
                                           // A text is no number: the pair is neutral.
                                           SfAoCase{"as_text", 1.0f, 0.0f}, SfAoCase{"as_double", 0.5f, -1.25f}),
                         CaseName{});

TEST_F(Packing, ReportLevelHoldsForLaterCalls) {
    const std::string cf = file();
    const Outcome quiet = run_captured([&] { (void)io::get_sf_ao(ss_, cf, "both", 0); });
    EXPECT_TRUE(quiet.lines.empty());

    // This call raises the level to 1, and the calls below depend on it.
    const Outcome found = run_captured([&] { (void)io::get_sf_ao(ss_, cf, "both", 1); });
    EXPECT_EQ(found.lines, (Lines{"  --- GET_SF_AO: variable both of file packing.nc :",
                                  "        => scale_factor = 0.01", "        => add_offset = 273.15", " "}));

    // No level given: the last one holds.
    const Outcome absent = run_captured([&] { (void)io::get_sf_ao(ss_, cf, "only_sf"); });
    // A variable with just one of the attributes is reported as having neither, and the values
    // printed are the neutral ones returned, not the 0.01 in the file.
    EXPECT_EQ(absent.lines, (Lines{"  --- GET_SF_AO: variable only_sf of file packing.nc :",
                                   "        does not have a \"scale_factor\" and \"add_offset\" attributes",
                                   "        => scale_factor = 1.0", "        => add_offset = 0.0", " "}));

    (void)run_captured([&] { (void)io::get_sf_ao(ss_, cf, "none", -2); });
    // The -2 of the call before is remembered like any other level and keeps this one quiet.
    const Outcome silenced = run_captured([&] { (void)io::get_sf_ao(ss_, cf, "both"); });
    EXPECT_TRUE(silenced.lines.empty());
}

TEST_F(Packing, MissingFileOrVariableEndsTheRun) {
    const std::string cf = file();
    // Level 1 is on, yet the output is the error block alone: the heading of the report is not
    // printed before the variable is found.
    const Outcome var = run_captured([&] { (void)io::get_sf_ao(ss_, cf, "sst", 1); });
    EXPECT_TRUE(var.stopped);
    EXPECT_EQ(var.status, 1);
    EXPECT_EQ(var.lines, sherr_block("GET_SF_AO", cf, "sst", NC_ENOTVAR));

    const Outcome missing = run_captured([&] { (void)io::get_sf_ao(ss_, "absent.nc", "both"); });
    EXPECT_TRUE(missing.stopped);
    // A file that cannot be opened is reported with the system's error text rather than with a
    // netCDF error code.
    EXPECT_EQ(missing.lines, sherr_block("GET_SF_AO", "absent.nc", "both", std::strerror(ENOENT)));
}
