// io_ezcdf: start and count vectors handed to the library, and the check of a failed write.
#include "netcdf_io/io_ezcdf_nc.hpp"

#include "netcdf_io/test_io_ezcdf_helpers.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <ostream>
#include <vector>

namespace nc = zirmo::io_ezcdf::nc;
using Sizes = std::vector<std::size_t>;

namespace {

// Checks how a read window becomes the start and count vectors of the netCDF library. The input
// counts from 1 with the fastest dimension first; the library counts from 0 with the slowest
// first.
struct WindowCase {
    const char* name;
    int ndims;
    std::vector<int> start; // system's order, from 1
    std::vector<int> count;
    Sizes lib_start; // library's order, from 0
    Sizes lib_count;
    // Product of the counts that are kept: a dropped count of 5 leaves 4 * 3 = 12.
    std::size_t values;
};

// Names the case in test listings.
[[maybe_unused]] void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class Window : public ::testing::TestWithParam<WindowCase> {};

} // namespace

TEST_P(Window, IsReversedFromZeroAndFitsTheVariablesRank) {
    const auto& c = GetParam();
    const nc::library_window w = nc::to_library(c.ndims, c.start, c.count);
    EXPECT_EQ(w.start, c.lib_start);
    EXPECT_EQ(w.count, c.lib_count);
    EXPECT_EQ(w.values(), c.values);
}

// In the first case start {1, 1, 3, 2} less one is {0, 0, 2, 1}, and reversed {1, 2, 0, 0}. Short
// input is padded with 1 before the reversal.
INSTANTIATE_TEST_SUITE_P(
    Table, Window,
    ::testing::Values(WindowCase{"SameRank", 4, {1, 1, 3, 2}, {4, 3, 1, 1}, {1, 2, 0, 0}, {1, 1, 3, 4}, 12},
                      WindowCase{"MissingEntriesStartAtOneCountOne", 3, {2, 3}, {4, 5}, {0, 2, 1}, {1, 5, 4}, 20},
                      WindowCase{"ExtraEntriesDropped", 2, {1, 1, 7}, {4, 3, 1}, {0, 0}, {3, 4}, 12},
                      WindowCase{"ExtraCountDropped", 2, {1, 1, 1}, {4, 3, 5}, {0, 0}, {3, 4}, 12},
                      WindowCase{"ScalarGetsOneUnusedEntry", 0, {1}, {6}, {0}, {1}, 1}),
    [](const ::testing::TestParamInfo<WindowCase>& tp) { return std::string(tp.param.name); });

namespace {

struct WriteCheckCase {
    const char* name;
    int status;         // the library's status
    int err;            // errno as the failed call left it
    const char* reason; // the system's reason printed; empty: the library's starred block
};

[[maybe_unused]] void PrintTo(const WriteCheckCase& c, std::ostream* os) { *os << c.name; }

class WriteCheck : public ::testing::TestWithParam<WriteCheckCase> {};

} // namespace

TEST_P(WriteCheck, NamesTheSystemsReasonOfAFailedWriteOnly) {
    const WriteCheckCase& c = GetParam();
    const zirmo::test::Outcome o = zirmo::test::run_captured([&] {
        errno = c.err;
        nc::check_write(c.status, {"P2D_T", "out/sst.nc  ", "sst"});
    });
    EXPECT_EQ(o.stopped, c.status != NC_NOERR);
    if (c.status == NC_NOERR) {
        EXPECT_TRUE(o.lines.empty());
    } else if (*c.reason != '\0') {
        EXPECT_EQ(o.lines,
                  zirmo::test::print_err_lines("P2D_T", std::string("file out/sst.nc cannot be written: ") + c.reason));
    } else {
        EXPECT_EQ(o.lines, zirmo::test::sherr_block("P2D_T", "out/sst.nc", "sst", c.status));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteCheck,
    ::testing::Values(WriteCheckCase{"NoSpaceBehindAnHdfError", NC_EHDFERR, ENOSPC, "no space left on the device"},
                      // Creating a file on a full disk, the library says "Permission denied".
                      WriteCheckCase{"NoSpaceBehindASystemStatus", EACCES, ENOSPC, "no space left on the device"},
                      WriteCheckCase{"QuotaExceeded", NC_EHDFERR, EDQUOT, "the disk quota is exceeded"},
                      WriteCheckCase{"FileSizeLimit", NC_EIO, EFBIG, "the file-size limit is reached"},
                      WriteCheckCase{"OtherSystemErrorIsTheLibrarys", NC_EHDFERR, EACCES, ""},
                      // A refused name is no failure of the disk, whatever an earlier call left in errno.
                      WriteCheckCase{"LibrarysOwnRefusal", NC_EBADNAME, ENOSPC, ""},
                      WriteCheckCase{"Success", NC_NOERR, ENOSPC, ""}),
    zirmo::test::CaseName());
