// io_ezcdf: the two reports that end a run, and the handles kept across calls.
#include "netcdf_io/io_ezcdf.hpp"

#include "netcdf_io/test_io_ezcdf_helpers.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

namespace io = zirmo::io_ezcdf;
using namespace zirmo::test;

namespace {

// Fixture for the tests that need no parameters. The handle tests look at files through their ids,
// so they copy an id out before the handles holding it are moved, closed or destroyed.
class Report : public EzcdfTest {};

} // namespace

TEST_F(Report, SherrWithStatusZeroPrintsNothingAndReturns) {
    const Outcome o = run_captured([] { io::sherr(NC_NOERR, "DIMS", "a.nc", "sst"); });
    EXPECT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
}

TEST_F(Report, SherrPrintsTheStarredBlockAndStops) {
    // The three names carry trailing blanks on purpose: the block expected below has them trimmed,
    // while the status is turned into the library's own text.
    const Outcome o = run_captured([] { io::sherr(NC_ENOTVAR, "GETVAR_2D_R4   ", "data/in.nc   ", "sst  "); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, sherr_block("GETVAR_2D_R4", "data/in.nc", "sst", "NetCDF: Variable not found"));
    EXPECT_TRUE(o.err_lines.empty());
}

TEST_F(Report, SherrCutsALongLibraryMessageTo80Characters) {
    const int status = NC_ECANTEXTEND;
    const std::string full = nc_strerror(status);
    // The check works only with a message longer than the limit. Should the library shorten this
    // text to 80 characters or fewer, the test fails here instead of passing without a cut.
    ASSERT_GT(full.size(), 80U);
    const Outcome o = run_captured([&] { io::sherr(status, "P2D_T", "out.nc", "sst"); });
    ASSERT_EQ(o.lines.size(), 14U);
    // Element 10 is the message line: one leading blank, then the first 80 characters, so 81 in
    // total. The size check before it keeps the index in range.
    EXPECT_EQ(o.lines[10], std::string(" ").append(full, 0, 80));
}

TEST_F(Report, PrintErrPutsTheMessageOnALineOfItsOwn) {
    const Outcome o = run_captured([] { io::print_err("DIMS", "the dimension is not realistic"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    // Unlike the starred block, this report is four lines: a blank one, the label, the message and
    // a closing blank one.
    EXPECT_EQ(o.lines, (Lines{" ", " ERROR in DIMS (io_ezcdf): ", " the dimension is not realistic", " "}));
}

// Every operation reports a file it cannot open under its own label, naming its variable
// although no variable was looked up yet.
struct MissingFileCase {
    const char* name;
    // Label expected in the report. It belongs to the operation that opens the file, which need
    // not be the function called: both mask readers are expected under "DIMS".
    const char* label;
    // The operations differ in signature, so each case wraps its call with the arguments bound;
    // run_captured can then take it as it is.
    std::function<void()> call;
};

// Names the case in test listings.
[[maybe_unused]] void PrintTo(const MissingFileCase& c, std::ostream* os) { *os << c.name; }

class MissingFile : public EzcdfTest, public ::testing::WithParamInterface<MissingFileCase> {};

TEST_P(MissingFile, EndsTheRunWithTheStarredBlock) {
    const auto& c = GetParam();
    const Outcome o = run_captured(c.call);
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    // The library returns system errors as positive errno values, and its message for them is the
    // system's. The expected text is therefore taken from strerror and not written out.
    EXPECT_EQ(o.lines, sherr_block(c.label, "absent.nc", "sst", std::strerror(ENOENT)));
}

namespace {

// These arrays have static storage, so the captureless lambdas in the table below can name them.
// Their contents do not matter, since opening the file fails first.
zirmo::Array1d vec_d(3);
zirmo::Array1f vec_f(3);
zirmo::Array2f field_f(4, 3);
zirmo::Array3f field_3d(4, 3, 2);
zirmo::Array2i16 mask_2d(4, 3);
zirmo::Array3i16 mask_3d(4, 3, 2);

} // namespace

INSTANTIATE_TEST_SUITE_P(
    EveryReader, MissingFile,
    ::testing::Values(MissingFileCase{"Dims", "DIMS", [] { (void)io::dims("absent.nc", "sst"); }},
                      MissingFileCase{"Vector8", "GETVAR_1D_R8", [] { io::getvar_1d_r8("absent.nc", "sst", vec_d); }},
                      MissingFileCase{"Vector4", "GETVAR_1D_R4", [] { io::getvar_1d_r4("absent.nc", "sst", vec_f); }},
                      MissingFileCase{"Mask2d", "DIMS", [] { io::getmask_2d("absent.nc", "sst", mask_2d); }},
                      MissingFileCase{"Mask3d", "DIMS", [] { io::getmask_3d("absent.nc", "sst", mask_3d); }},
                      MissingFileCase{"Missing", "CHECK_4_MISS", [] { (void)io::check_4_miss("absent.nc", "sst"); }},
                      MissingFileCase{"Info", "GET_VAR_INFO", [] { (void)io::get_var_info("absent.nc", "sst"); }},
                      MissingFileCase{"Attributes", "GETVAR_ATTRIBUTES",
                                      [] {
                                          io::vatt_set v;
                                          (void)io::getvar_attributes("absent.nc", "sst", v);
                                      }}),
    CaseName{});

// A variable the file does not hold is reported by the library's look-up.
TEST_F(Report, MissingVariableEndsTheRunUnderTheOperationsLabel) {
    // The fixture file exists, so opening succeeds and the stop can come only from the look-up of
    // "salinity".
    const std::string cf = ncgen_fixture("io_ezcdf_regular.cdl", "regular.nc");
    const Outcome o = run_captured([&] { (void)io::check_4_miss(cf, "salinity"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines, sherr_block("CHECK_4_MISS", cf, "salinity", NC_ENOTVAR));
}

TEST_F(Report, HandlesCloseTheirFileWhenDestroyedWhileOpen) {
    const std::string cf = ncgen_fixture("io_ezcdf_regular.cdl", "regular.nc");
    // Kept outside the inner block so that the file's state can still be asked for once the
    // handles are gone.
    int ncid = 0;
    {
        io::nc_handles none;
        EXPECT_FALSE(none.is_open());
        const io::nc_handles h = io::nc_handles::open("DIMS", cf, "sst");
        ncid = h.ncid();
        EXPECT_TRUE(h.is_open());
        EXPECT_TRUE(file_is_open(ncid));
        // Starts at -1 because 0 is a valid variable id; a look-up that left it untouched could
        // otherwise pass for the first variable.
        int varid = -1;
        ASSERT_EQ(nc_inq_varid(ncid, "sst", &varid), NC_NOERR);
        EXPECT_EQ(h.varid(), varid);
    }
    EXPECT_FALSE(file_is_open(ncid));
}

TEST_F(Report, MovedHandlesPassTheFileOnAndAssignmentClosesTheOldOne) {
    const std::string cf = ncgen_fixture("io_ezcdf_regular.cdl", "regular.nc");
    io::nc_handles a = io::nc_handles::open_file("DIMS", cf, "sst");
    // A nonzero variable id, chosen so that the move has something to carry: b must show 3 and a
    // must fall back to 0.
    a.select(3);
    const int first = a.ncid();

    io::nc_handles b(std::move(a));
    // The emptied object must give up its id. If it kept the number, its destructor would close
    // the file that b now holds.
    EXPECT_EQ(a.ncid(), 0);
    EXPECT_EQ(a.varid(), 0);
    EXPECT_EQ(b.ncid(), first);
    EXPECT_EQ(b.varid(), 3);

    io::nc_handles c = io::nc_handles::open_file("DIMS", cf, "sst");
    const int second = c.ncid();
    // The target already holds a file of its own. Assignment has to close that one before taking
    // over the other, or the second id would be lost and its file left open.
    c = std::move(b);
    EXPECT_FALSE(file_is_open(second));
    EXPECT_TRUE(file_is_open(first));
    c.close_quietly();
    EXPECT_FALSE(file_is_open(first));
    EXPECT_FALSE(c.is_open());
}

// Opening reports under the caller's names; a checked close lets the file go, and a failed one
// is reported under the names given to it.
TEST_F(Report, HandlesReportTheirOpenAndTheirCloseUnderTheGivenNames) {
    const std::string cf = ncgen_fixture("io_ezcdf_regular.cdl", "regular.nc");
    Outcome o = run_captured([&] { (void)io::nc_handles::open("GETVAR_2D_R4  ", "absent.nc  ", "sst  "); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines, sherr_block("GETVAR_2D_R4", "absent.nc", "sst", std::strerror(ENOENT)));
    // Here the file opens and the variable look-up fails, so the same label appears with a
    // different status than for the absent file above.
    o = run_captured([&] { (void)io::nc_handles::open("GETVAR_2D_R4", cf, "salinity"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines, sherr_block("GETVAR_2D_R4", cf, "salinity", NC_ENOTVAR));

    io::nc_handles h = io::nc_handles::open("GETVAR_2D_R4", cf, "sst");
    const int ncid = h.ncid();
    // Run under capture to show that a successful close prints nothing, besides letting the file
    // go.
    o = run_captured([&] { h.close("GETVAR_2D_R4", cf, "sst"); });
    EXPECT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
    EXPECT_FALSE(h.is_open());
    EXPECT_FALSE(file_is_open(ncid));
    // Closing what is no longer held does nothing.
    o = run_captured([&] { h.close("GETVAR_2D_R4", cf, "sst"); });
    EXPECT_FALSE(o.stopped);

    // A file closed behind the handles' back makes their close fail, reported, and let it go.
    io::nc_handles g = io::nc_handles::open("P2D_T", cf, "sst");
    // Closing through the library leaves g holding an id that is no longer valid, so the close
    // that follows gets NC_EBADID.
    ASSERT_EQ(nc_close(g.ncid()), NC_NOERR);
    o = run_captured([&] { g.close("P2D_T", cf, "sst"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines, sherr_block("P2D_T", cf, "sst", NC_EBADID));
    // The id is dropped even though the close failed, which leaves nothing for the destructor to
    // close a second time.
    EXPECT_FALSE(g.is_open());
}
