// Helpers of the io_ezcdf tests: the expected report blocks and a per-test scratch directory.
#pragma once

#include "netcdf_io/io_ezcdf.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zirmo::test {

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
    return error_lines(label, "io_ezcdf", message);
}

/// True when `ncid` names a file the library holds open.
inline bool file_is_open(int ncid) {
    int ndims = 0;
    return nc_inq_ndims(ncid, &ndims) == NC_NOERR;
}

/// Each test in a fresh working directory, with the states that callers keep between calls at
/// their start values.
class EzcdfTest : public ::testing::Test {
  protected:
    ScratchDir scratch_;
    io_ezcdf::writer_state ws_;  // the writers' state of a run
    io_ezcdf::mapping_state ms_; // the mapping writer's state
    io_ezcdf::sf_ao_state ss_;   // the report level of the packing look-up
};

/// The layout of code `code` ("1d", "y1" or "2d"); none for any other code.
inline std::optional<io_ezcdf::coord_layout> layout_of(std::string_view code) {
    using io_ezcdf::coord_layout;
    for (const coord_layout l : {coord_layout::regular, coord_layout::row, coord_layout::curvilinear})
        if (io_ezcdf::layout_code(l) == code) return l;
    return std::nullopt;
}

/// The code of a layout a writer left, "none" when it left none.
inline std::string code_of(const std::optional<io_ezcdf::coord_layout>& l) {
    return l ? std::string(io_ezcdf::layout_code(*l)) : "none";
}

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

// ---- written files ---------------------------------------------------------------------------

/// The global "About" text of the written files, ending with the project's repository address.
inline const std::string about_text =
    "Created by ZIRMO interpolation environement => https://github.com/zirmo-dev/zirmo";

/// Single-precision values widened, to compare with what `ReadFile::values` returns.
inline std::vector<double> as_doubles(const std::vector<float>& v) { return {v.begin(), v.end()}; }

/// One attribute of a set built in a test: a text, or numbers when `values` is not empty.
struct att_spec {
    std::string name;
    std::string text;
    std::vector<float> values;
};

/// An attribute set made of `atts` (text entries of type NC_CHAR, numbers of type NC_FLOAT),
/// ended by a free entry.
inline io_ezcdf::vatt_set vatt_of(std::initializer_list<att_spec> atts) {
    io_ezcdf::vatt_set v;
    std::size_t n = 0;
    for (const att_spec& a : atts) {
        io_ezcdf::vatt_entry& e = v[n++];
        e.att_name = a.name;
        if (a.values.empty()) {
            e.att_type = io_ezcdf::attribute_type::nc_char;
            e.att_len = static_cast<int>(a.text.size());
            e.att_text = a.text;
        } else {
            e.att_type = io_ezcdf::attribute_type::nc_float;
            e.att_len = static_cast<int>(a.values.size());
            std::copy(a.values.begin(), a.values.end(), e.att_values.begin());
        }
    }
    return v;
}

/// A file opened read-only for a test, closed at the end of the scope.
class ReadFile {
  public:
    explicit ReadFile(const std::string& path) {
        const int status = nc_open(path.c_str(), NC_NOWRITE, &ncid_);
        if (status != NC_NOERR) throw std::runtime_error("cannot open " + path + ": " + nc_strerror(status));
    }
    ~ReadFile() { (void)nc_close(ncid_); }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    [[nodiscard]] int id() const { return ncid_; }
    /// Id of variable `name`, -1 when the file has none.
    [[nodiscard]] int varid(const std::string& name) const {
        int v = -1;
        return nc_inq_varid(ncid_, name.c_str(), &v) == NC_NOERR ? v : -1;
    }
    /// Names of the dimensions of variable `name`, as the file lists them (slowest first).
    [[nodiscard]] std::vector<std::string> var_dims(const std::string& name) const {
        int ndims = 0;
        const int v = varid(name);
        if (v < 0) return {};
        nc_inq_varndims(ncid_, v, &ndims);
        std::vector<int> ids(static_cast<std::size_t>(ndims));
        nc_inq_vardimid(ncid_, v, ids.data());
        std::vector<std::string> names;
        for (int d : ids) {
            char buf[NC_MAX_NAME + 1] = {};
            nc_inq_dimname(ncid_, d, buf);
            names.emplace_back(buf);
        }
        return names;
    }
    /// Every value of variable `name`, converted to double, in the system's order (i fastest).
    [[nodiscard]] std::vector<double> values(const std::string& name) const {
        const int v = varid(name);
        if (v < 0) throw std::runtime_error("no variable " + name);
        int ndims = 0;
        nc_inq_varndims(ncid_, v, &ndims);
        std::vector<int> ids(static_cast<std::size_t>(ndims));
        nc_inq_vardimid(ncid_, v, ids.data());
        std::size_t n = 1;
        for (int d : ids) {
            std::size_t len = 0;
            nc_inq_dimlen(ncid_, d, &len);
            n *= len;
        }
        std::vector<double> out(n);
        if (n > 0 && nc_get_var_double(ncid_, v, out.data()) != NC_NOERR)
            throw std::runtime_error("cannot read " + name);
        return out;
    }
    /// Type of attribute `att` of variable `var` ("" for the file's own), NC_NAT when absent.
    [[nodiscard]] nc_type att_type(const std::string& var, const std::string& att) const {
        nc_type t = NC_NAT;
        return nc_inq_atttype(ncid_, var_or_global(var), att.c_str(), &t) == NC_NOERR ? t : NC_NAT;
    }
    /// Values of a numeric attribute as doubles (empty when absent).
    [[nodiscard]] std::vector<double> att_numbers(const std::string& var, const std::string& att) const {
        std::size_t len = 0;
        if (nc_inq_attlen(ncid_, var_or_global(var), att.c_str(), &len) != NC_NOERR) return {};
        std::vector<double> out(len);
        if (nc_get_att_double(ncid_, var_or_global(var), att.c_str(), out.data()) != NC_NOERR) return {};
        return out;
    }
    /// Text of a text attribute (empty when absent).
    [[nodiscard]] std::string att_text(const std::string& var, const std::string& att) const {
        std::size_t len = 0;
        if (nc_inq_attlen(ncid_, var_or_global(var), att.c_str(), &len) != NC_NOERR) return {};
        std::string out(len, ' ');
        if (nc_get_att_text(ncid_, var_or_global(var), att.c_str(), out.data()) != NC_NOERR) return {};
        return out;
    }
    /// Id of the unlimited dimension, -1 when there is none.
    [[nodiscard]] int unlimited() const {
        int u = -1;
        nc_inq_unlimdim(ncid_, &u);
        return u;
    }

  private:
    [[nodiscard]] int var_or_global(const std::string& var) const { return var.empty() ? NC_GLOBAL : varid(var); }
    int ncid_ = 0;
};

/// The file at `path` is a netCDF-4 file and every variable is deflated at level 9, shuffle off.
inline void expect_netcdf4_deflated(const std::string& path) {
    const ReadFile f(path);
    int format = 0;
    ASSERT_EQ(nc_inq_format(f.id(), &format), NC_NOERR);
    EXPECT_EQ(format, NC_FORMAT_NETCDF4) << path;
    int nvars = 0;
    ASSERT_EQ(nc_inq_nvars(f.id(), &nvars), NC_NOERR);
    for (int v = 0; v < nvars; ++v) {
        char name[NC_MAX_NAME + 1] = {};
        nc_inq_varname(f.id(), v, name);
        int shuffle = -1;
        int deflate = -1;
        int level = -1;
        ASSERT_EQ(nc_inq_var_deflate(f.id(), v, &shuffle, &deflate, &level), NC_NOERR);
        EXPECT_EQ(shuffle, 0) << name;
        EXPECT_EQ(deflate, 1) << name;
        EXPECT_EQ(level, 9) << name;
    }
}

} // namespace zirmo::test
