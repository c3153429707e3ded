// The file layer on the files that once broke the netCDF fuzz target through the project's own
// code, kept under tests/data/fuzz/netcdf. (The files whose fault lies in the netCDF or HDF5
// libraries themselves are kept apart, under tests/data/fuzz/library, and replayed by `make fuzz`.)
#include "netcdf_io/io_ezcdf.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <netcdf.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace io = zirmo::io_ezcdf;
using zirmo::test::error_lines;
using zirmo::test::Outcome;
using zirmo::test::run_captured;

namespace {

const std::filesystem::path cases = std::filesystem::path(ZIRMO_TEST_DATA) / "fuzz" / "netcdf";

/// The names of the variables of `cf` as the library lists them, none when it cannot open the
/// file; the buffer holds any name a file of its size can declare.
std::vector<std::string> variable_names(const std::string& cf) {
    std::vector<std::string> names;
    int ncid = 0;
    if (nc_open(cf.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return names;
    int nvars = 0;
    if (nc_inq_nvars(ncid, &nvars) == NC_NOERR) {
        std::vector<char> name(std::filesystem::file_size(cf) + NC_MAX_NAME + 1);
        for (int v = 0; v < nvars; ++v) {
            std::fill(name.begin(), name.end(), '\0');
            if (nc_inq_varname(ncid, v, name.data()) == NC_NOERR) names.emplace_back(name.data());
        }
    }
    nc_close(ncid);
    return names;
}

/// True when the call returned, or stopped the run with status 1 and a message.
template <class F> bool refused_or_done(F&& f, const std::string& what) {
    const Outcome o = run_captured(std::forward<F>(f));
    const bool message =
        std::any_of(o.lines.begin(), o.lines.end(), [](const std::string& l) { return l.find_first_not_of(' ') != std::string::npos; });
    EXPECT_TRUE(!o.stopped || (o.status == 1 && message)) << what << ": " << ::testing::PrintToString(o.lines);
    return !o.stopped;
}

} // namespace

TEST(NetcdfRegressions, EveryKeptFileIsReadOrRefusedWithAMessage) {
    ASSERT_TRUE(std::filesystem::is_directory(cases)) << cases;
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(cases)) {
        const std::string cf = e.path().string();
        std::vector<std::string> names = variable_names(cf);
        if (names.empty()) names.emplace_back("x");
        for (const std::string& cv : names) {
            const std::string what = e.path().filename().string() + " " + cv;
            if (!refused_or_done([&] { (void)io::dims(cf, cv); }, what + " dims")) continue;
            refused_or_done([&] { (void)io::check_4_miss(cf, cv); }, what + " check_4_miss");
            refused_or_done(
                [&] {
                    io::vatt_set att;
                    (void)io::getvar_attributes(cf, cv, att);
                },
                what + " getvar_attributes");
        }
        ++n;
    }
    EXPECT_GT(n, 0);
}

TEST(NetcdfRegressions, AClassicHeaderNamingADimensionBeyondANetCdfNameIsRefused) {
    // The library once copied the name of its third dimension, 378 characters, into the 257
    // bytes of a name.
    const std::string cf = (cases / "long_dimension_name").string();
    const Outcome o = run_captured([&] { (void)io::dims(cf, "n"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, error_lines("DIMS", "io_ezcdf",
                                   "file " + cf +
                                       " is damaged: its header holds a name of 378 characters, more than the 256 of "
                                       "a netCDF name"));
}
