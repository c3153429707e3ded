// io_ezcdf: the checked layer over the netCDF C library.
#include "netcdf_io/io_ezcdf_nc.hpp"

#include "support/fatal.hpp"
#include "support/text.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <utility>

namespace zirmo::io_ezcdf::nc {

// The netCDF C functions need a terminated string, which a string_view does not promise. The
// returned string lives until the end of the calling expression, so `c_text(name).c_str()` can be
// an argument of a library call but must not be kept.
std::string c_text(std::string_view s) { return std::string(trim(s)); }

// An empty result means the error has no wording of its own here, and check_write() then leaves
// the report to the library's status.
std::optional<std::string_view> write_fault(int err) {
    switch (err) {
    case ENOSPC:
        return "no space left on the device";
    case EDQUOT:
        return "the disk quota is exceeded";
    case EFBIG:
        return "the file-size limit is reached";
    default:
        return std::nullopt;
    }
}

// Meant to take the library call itself as its argument, so that errno is still the one that call
// left. With NC_EHDFERR and ENOSPC the report says that the device has no space left; with a
// refused name and the same stale ENOSPC, check() reports the library's status instead.
void check_write(int status, const call_site& at) {
    const int err = errno; // before anything else can set it
    if (status == NC_NOERR) return;
    // Only a failure of the input and output is the system's; a refused name or shape, say, is
    // the library's own, whatever an earlier failed call left in errno.
    const bool io_failure = status > 0 || status == NC_EHDFERR || status == NC_EIO || status == NC_EFILEMETA;
    if (const std::optional<std::string_view> why = write_fault(err); io_failure && why) {
        std::string m = "file ";
        m.append(at.cf).append(" cannot be written: ").append(*why);
        print_err(at.croutine, m);
    }
    check(status, at);
}

// Call it once `tmp` is complete and closed. A rename does not copy, so both names have to be on
// one file system. A failure leaves `tmp` where it is: its removal is the caller's task.
void put_in_place(const std::string& tmp, std::string_view cf, std::string_view what, std::string_view croutine) {
    std::error_code ec;
    // The error_code form does not throw for a failed rename, so the failure is reported below
    // with both names.
    std::filesystem::rename(tmp, std::filesystem::path(cf), ec);
    if (!ec) return;
    std::ostringstream m;
    m << "the complete " << what << " " << tmp << " cannot be renamed to " << cf << ": " << ec.message();
    print_err(croutine, m.str());
}

// The variable looked up is `at.cv`, the same name the reports show, so the call site must carry a
// real variable name and not a placeholder.
int inq_varid(int ncid, const call_site& at) {
    int varid = 0;
    check(nc_inq_varid(ncid, c_text(at.cv).c_str(), &varid), at);
    return varid;
}

int var_ndims(int ncid, int varid, const call_site& at) {
    int ndims = 0;
    check(nc_inq_var(ncid, varid, nullptr, nullptr, &ndims, nullptr, nullptr), at);
    return ndims;
}

// Only a missing dimension gives an empty result; another failure goes to check(). The length of
// an unlimited dimension is the number of records it holds so far.
std::optional<long long> probe_dim_length(int ncid, std::string_view name, const call_site& at) {
    int dimid = 0;
    const int status = nc_inq_dimid(ncid, std::string(name).c_str(), &dimid);
    if (status == NC_EBADDIM) return {};
    check(status, at);
    std::size_t len = 0;
    check(nc_inq_dimlen(ncid, dimid, &len), at);
    return static_cast<long long>(len);
}

// A scalar gives 1, as its window has one entry of count 1; a zero count makes the whole product
// 0.
std::size_t library_window::values() const {
    std::size_t n = 1;
    for (std::size_t c : count) n *= c;
    return n;
}

// Turns vectors that count from 1, i first, into the library's offsets from 0, slowest dimension
// first. With three dimensions, start {1, 5, 2} and count {10, 4, 1} become {1, 4, 0} and {1, 4,
// 10}. Dimensions not given keep offset 0 and count 1, so a two-entry window on a
// three-dimensional variable is its first record; entries beyond `ndims` are ignored.
library_window to_library(int ndims, const std::vector<int>& start, const std::vector<int>& count) {
    ZIRMO_ASSERT(ndims >= 0, "negative number of dimensions");
    library_window w;
    // A scalar still gets one entry, so the vectors have an element to point to.
    const std::size_t n = ndims > 0 ? static_cast<std::size_t>(ndims) : 1;
    w.start.assign(n, 0);
    w.count.assign(n, 1);
    // System dimension r (0-based, i first) is the library's dimension ndims - 1 - r.
    int r = 0;
    for (int s : start) {
        ZIRMO_ASSERT(s >= 1, "start vectors count from 1");
        if (r < ndims) w.start[static_cast<std::size_t>(ndims - 1 - r)] = static_cast<std::size_t>(s - 1);
        ++r;
    }
    r = 0;
    for (int c : count) {
        ZIRMO_ASSERT(c >= 0, "negative count");
        if (r < ndims) w.count[static_cast<std::size_t>(ndims - 1 - r)] = static_cast<std::size_t>(c);
        ++r;
    }
    return w;
}

// The library takes a length of 0 as NC_UNLIMITED, so a zero `len` makes an unlimited dimension.
int def_dim(int ncid, std::string_view name, std::size_t len, const call_site& at) {
    int dimid = 0;
    check_write(nc_def_dim(ncid, c_text(name).c_str(), len, &dimid), at);
    return dimid;
}

// Works on lengths listed slowest first. A chunk takes the whole fastest dimension, then as much
// of each slower one as fits in chunk_bytes. If 200 rows fit, lengths {10, 50, 500} give room 200,
// then 200 / 50 = 4, hence chunks {4, 50, 500}; lengths {10, 1000, 500} give {1, 200, 500}.
std::vector<std::size_t> chunk_sizes(const std::vector<std::size_t>& lengths, const std::vector<bool>& unlimited,
                                     std::size_t value_bytes) {
    ZIRMO_ASSERT(lengths.size() >= 2 && unlimited.size() == lengths.size() && value_bytes > 0,
                 "chunks of a variable of two or more dimensions");
    const std::size_t n = lengths.size();
    std::vector<std::size_t> c(n, 1);
    // A row is not split even when it alone exceeds chunk_bytes. The lower bound of 1 keeps the
    // division below from dividing by zero.
    c[n - 1] = unlimited[n - 1] ? 1 : std::max<std::size_t>(lengths[n - 1], 1);
    std::size_t room = std::max<std::size_t>(chunk_bytes / (c[n - 1] * value_bytes), 1); // chunk's slower extent
    for (std::size_t d = n - 1; d-- > 0;) {
        // An unlimited dimension, and those slower than it, keep a chunk length of 1, so a chunk
        // holds values of one record only.
        if (unlimited[d]) break;
        // `room` is kept at 1 or more because std::clamp needs its lower bound not to exceed its
        // upper one.
        c[d] = std::clamp<std::size_t>(lengths[d], 1, room);
        // Once a dimension is taken only in part, the slower ones stay at 1; a chunk is thus one
        // unbroken run of the array's values.
        if (c[d] < lengths[d]) break;
        room = std::max<std::size_t>(room / c[d], 1);
    }
    return c;
}

namespace {

/// Lengths of the dimensions of variable `varid`, and which is the unlimited one, slowest first.
void var_shape(int ncid, int varid, std::vector<std::size_t>& lengths, std::vector<bool>& unlimited,
               const call_site& at) {
    const int ndims = var_ndims(ncid, varid, at);
    std::vector<int> dimids(static_cast<std::size_t>(ndims));
    check(nc_inq_vardimid(ncid, varid, dimids.data()), at);
    int nunlim = 0;
    // The first call asks only for the count, which sizes the buffer of the second; a netCDF-4
    // file may have several unlimited dimensions.
    check(nc_inq_unlimdims(ncid, &nunlim, nullptr), at);
    std::vector<int> unlim(static_cast<std::size_t>(nunlim));
    if (nunlim > 0) check(nc_inq_unlimdims(ncid, &nunlim, unlim.data()), at);
    lengths.assign(dimids.size(), 0);
    unlimited.assign(dimids.size(), false);
    for (std::size_t d = 0; d < dimids.size(); ++d) {
        check(nc_inq_dimlen(ncid, dimids[d], &lengths[d]), at);
        unlimited[d] = std::find(unlim.begin(), unlim.end(), dimids[d]) != unlim.end();
    }
}

} // namespace

// `dimids` come i first: {x, y, t} is stored as (t, y, x). Chunking and compression can be set
// only after the variable is defined and before its data are written, so both are settled here.
int def_var(int ncid, std::string_view name, nc_type type, const std::vector<int>& dimids, const call_site& at) {
    // The file lists a variable's dimensions slowest first: the system's order reversed.
    const std::vector<int> file_order(dimids.rbegin(), dimids.rend());
    int varid = 0;
    check_write(
        nc_def_var(ncid, c_text(name).c_str(), type, static_cast<int>(file_order.size()), file_order.data(), &varid),
        at);
    // chunk_sizes() asserts two or more dimensions; variables with fewer keep the library's own
    // layout.
    if (file_order.size() >= 2) {
        std::vector<std::size_t> lengths;
        std::vector<bool> unlimited;
        var_shape(ncid, varid, lengths, unlimited, at);
        std::size_t value_bytes = 0;
        check(nc_inq_type(ncid, type, nullptr, &value_bytes), at);
        const std::vector<std::size_t> sizes = chunk_sizes(lengths, unlimited, value_bytes);
        check_write(nc_def_var_chunking(ncid, varid, NC_CHUNKED, sizes.data()), at);
    }
    // The 0 leaves the shuffle filter off and the 1 turns deflate on.
    check_write(nc_def_var_deflate(ncid, varid, 0, 1, deflate_level), at);
    return varid;
}

// Tells whether a write of `count` values (i first) from the first element fills the variable
// exactly. For a variable stored as (y = 50, x = 100), {100, 50} does and {50, 100} does not. An
// unlimited dimension gives false whatever its present length, since it can grow.
bool covers(int ncid, int varid, const std::vector<int>& count, const call_site& at) {
    std::vector<std::size_t> lengths;
    std::vector<bool> unlimited;
    var_shape(ncid, varid, lengths, unlimited, at);
    if (lengths.size() != count.size()) return false;
    for (std::size_t d = 0; d < lengths.size(); ++d) {
        // The system's dimension d is the file's dimension n - 1 - d.
        const std::size_t f = lengths.size() - 1 - d;
        if (unlimited[f] || count[d] < 0 || lengths[f] != static_cast<std::size_t>(count[d])) return false;
    }
    return true;
}

// Gives the name under which the HDF5 file holds the variable. The netCDF library prefixes a
// variable that shares a dimension's name without being its coordinate: "x" stored as (x) stays
// "x", while "x" stored as (y, x) becomes "_nc4_non_coord_x".
std::string dataset_name(int ncid, int varid, const call_site& at) {
    std::array<char, NC_MAX_NAME + 1> work{};
    check(nc_inq_varname(ncid, varid, work.data()), at);
    const std::string name(work.data());
    int dimid = -1;
    if (nc_inq_dimid(ncid, name.c_str(), &dimid) != NC_NOERR) return name;
    const int ndims = var_ndims(ncid, varid, at);
    std::vector<int> dimids(static_cast<std::size_t>(ndims));
    if (ndims > 0) check(nc_inq_vardimid(ncid, varid, dimids.data()), at);
    // Only the slowest dimension counts. A scalar named like a dimension has none and takes the
    // prefix.
    if (ndims > 0 && dimids.front() == dimid) return name;
    return "_nc4_non_coord_" + name;
}

// The length is passed explicitly, so `text` needs no terminator and none is stored.
void put_att_text(int ncid, int varid, std::string_view name, std::string_view text, const call_site& at) {
    check_write(nc_put_att_text(ncid, varid, c_text(name).c_str(), text.size(), text.data()), at);
}

void put_att_float(int ncid, int varid, std::string_view name, const std::vector<float>& values, const call_site& at) {
    check_write(nc_put_att_float(ncid, varid, c_text(name).c_str(), NC_FLOAT, values.size(), values.data()), at);
}

// Stored as NC_DOUBLE. The type matters for "_FillValue", which netCDF-4 accepts only in the
// variable's own type; an integer variable needs put_att_int().
void put_att_double(int ncid, int varid, std::string_view name, const std::vector<double>& values,
                    const call_site& at) {
    check_write(nc_put_att_double(ncid, varid, c_text(name).c_str(), NC_DOUBLE, values.size(), values.data()), at);
}

void put_att_int(int ncid, int varid, std::string_view name, const std::vector<int>& values, const call_site& at) {
    check_write(nc_put_att_int(ncid, varid, c_text(name).c_str(), NC_INT, values.size(), values.data()), at);
}

void put_about(int ncid, const call_site& at) { put_att_text(ncid, NC_GLOBAL, "About", cabout, at); }

void enddef(int ncid, const call_site& at) { check_write(nc_enddef(ncid), at); }

// Data still buffered may reach the disk only here, so a full device can show up at this call
// rather than at the write that caused it.
void sync(int ncid, const call_site& at) { check_write(nc_sync(ncid), at); }

// Handles both text forms, NC_CHAR and NC_STRING, and returns the status instead of stopping the
// run. A number gives NC_ECHAR and leaves `text` as it was. `type` and `len` must be those
// nc_inq_att() reported for this attribute.
int get_att_text(int ncid, int varid, const std::string& cname, nc_type type, std::size_t len, std::string& text) {
    if (type == NC_CHAR) {
        std::string work(len, ' ');
        const int status = nc_get_att_text(ncid, varid, cname.c_str(), work.data());
        if (status == NC_NOERR) text = std::move(work);
        return status;
    }
    if (type != NC_STRING) return NC_ECHAR;
    if (len == 0) {
        text.clear();
        return NC_NOERR;
    }
    // The library allocates every string; only the first is kept.
    std::vector<char*> strings(len, nullptr);
    const int status = nc_get_att_string(ncid, varid, cname.c_str(), strings.data());
    if (status != NC_NOERR) return status;
    // Copied before the library's strings are freed below; a null entry counts as empty text,
    // since std::string cannot be built from a null pointer.
    text = strings.front() != nullptr ? std::string(strings.front()) : std::string();
    return nc_free_string(len, strings.data());
}

// With `len` 0 the library still gets a valid pointer, and the resize then returns an empty
// vector.
int get_att_floats(int ncid, int varid, const std::string& cname, std::size_t len, std::vector<float>& values) {
    // The library writes every value of the attribute: the buffer holds them all.
    values.assign(len > 0 ? len : 1, 0.0f);
    const int status = nc_get_att_float(ncid, varid, cname.c_str(), values.data());
    values.resize(len);
    return status;
}

// `value` changes only on success. Text is refused before reading, and of several values the first
// is taken.
int probe_att_float(int ncid, int varid, std::string_view name, float& value) {
    const std::string cname = c_text(name);
    nc_type type = NC_NAT;
    std::size_t len = 0;
    int status = nc_inq_att(ncid, varid, cname.c_str(), &type, &len);
    if (status != NC_NOERR) return status;
    if (type == NC_CHAR || type == NC_STRING) return NC_ECHAR;
    if (len == 0) return NC_EINVAL; // an attribute without a value holds no number
    std::vector<float> work;
    status = get_att_floats(ncid, varid, cname, len, work);
    if (status == NC_NOERR) value = work.front();
    return status;
}

// Returns the library's status, so a caller can tell an absent attribute (NC_ENOTATT) from one
// that is not text (NC_ECHAR).
int probe_att_text(int ncid, int varid, std::string_view name, std::string& text) {
    const std::string cname = c_text(name);
    nc_type type = NC_NAT;
    std::size_t len = 0;
    const int status = nc_inq_att(ncid, varid, cname.c_str(), &type, &len);
    if (status != NC_NOERR) return status;
    return get_att_text(ncid, varid, cname, type, len, text);
}

// `attnum` counts from 0, as in the library. `name` is left alone on failure.
int probe_attname(int ncid, int varid, int attnum, std::string& name) {
    std::array<char, NC_MAX_NAME + 1> work{};
    const int status = nc_inq_attname(ncid, varid, attnum, work.data());
    if (status == NC_NOERR) name.assign(work.data(), strnlen(work.data(), work.size()));
    return status;
}

// The two attributes are probed independently: one that is absent, textual or empty leaves its
// field at the default of `packing` and does not stop the run.
packing probe_packing(int ncid, int varid) {
    packing p;
    float v = 0.0f;
    if (probe_att_float(ncid, varid, "scale_factor", v) == NC_NOERR) p.scale_factor = v;
    if (probe_att_float(ncid, varid, "add_offset", v) == NC_NOERR) p.add_offset = v;
    return p;
}

} // namespace zirmo::io_ezcdf::nc
