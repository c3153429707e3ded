// io_ezcdf: start and count vectors handed to the library.
#include "netcdf_io/io_ezcdf_nc.hpp"

#include <gtest/gtest.h>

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
