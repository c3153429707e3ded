// Helpers of the io_ezcdf tests: the expected report blocks and a per-test scratch directory.
#pragma once

#include "netcdf_io/io_ezcdf.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>
#include <vector>

namespace zirmo::test {

using Lines = std::vector<std::string>;

/// Names the cases of a parameterised test after their `name` field.
struct CaseName {
    template <class P> std::string operator()(const ::testing::TestParamInfo<P>& p) const {
        return std::string(p.param.name);
    }
};

/// The starred block that a failed library call prints.
inline Lines sherr_block(const std::string& label, const std::string& cf, const std::string& cv,
                         const std::string& message) {
    const std::string stars = " ************************************************";
    return {" ",
            stars,
            " Error occured in procedure " + label + " !",
            " ",
            " Treated file     = " + cf,
            " Treated variable = " + cv,
            " ",
            " --> aborting program",
            " ",
            " Netcdf message was :",
            " " + message,
            " ",
            stars,
            " "};
}

/// The starred block for library status `status`, with the library's own message.
inline Lines sherr_block(const std::string& label, const std::string& cf, const std::string& cv, int status) {
    return sherr_block(label, cf, cv, nc_strerror(status));
}

/// The four lines of a failed check of the file layer.
inline Lines print_err_lines(const std::string& label, const std::string& message) {
    return {" ", " ERROR in " + label + " (io_ezcdf): ", " " + message, " "};
}

inline Lines concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// True when `ncid` names a file the library holds open.
inline bool file_is_open(int ncid) {
    int ndims = 0;
    return nc_inq_ndims(ncid, &ndims) == NC_NOERR;
}

/// Each test in a fresh working directory, with the unit's remembered state at its start values.
class EzcdfTest : public ::testing::Test {
  protected:
    void SetUp() override { io_ezcdf::unit_state = {}; }
    void TearDown() override { io_ezcdf::unit_state = {}; }
    ScratchDir scratch_;
};

/// The nine lines of the warning about a file without an unlimited dimension.
inline Lines no_unlimited_warning(const std::string& cf, const std::string& cv) {
    return {" WARNING: DIMS of io_ezcdf",
            "    => variable " + cv + " in file:",
            "       " + cf,
            "       does not have an UNLIMITED dimension !!!",
            "    => if it is supposed to depend on a time-record, this time-record should be",
            "       an unlimited DIMENSION into the netcdf file!!!",
            "    => otherwize time dimension might be confused with a space dimension!!!",
            "    => maybe ZIRMO can overcome this, but at your own risks... ;)",
            " "};
}

} // namespace zirmo::test
