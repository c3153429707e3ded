// io_ezcdf: the size check of a file of the classic formats.
//
// The library reads the values of a classic file that lie beyond its end as zeros, without a
// failure: a file cut short (a copy broken off, a disk full) would be interpolated as if whole.
// Its header, which the library has read, tells how long the file must be at least.
#include "netcdf_io/io_ezcdf_classic.hpp"

#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace zirmo::io_ezcdf::nc {

namespace {

/// How the header of one classic format encodes its counts and offsets.
struct header_layout {
    std::uint64_t count; // bytes of a count, a length, a dimension id or a size (NON_NEG)
    std::uint64_t begin; // bytes of the offset of a variable's values
};

std::uint64_t padded4(std::uint64_t n) { return (n + 3) / 4 * 4; }

/// Bytes of one value of a classic type.
std::uint64_t type_size(nc_type t) {
    switch (t) {
    case NC_BYTE:
    case NC_UBYTE:
    case NC_CHAR:
        return 1;
    case NC_SHORT:
    case NC_USHORT:
        return 2;
    case NC_INT:
    case NC_UINT:
    case NC_FLOAT:
        return 4;
    default:
        return 8;
    }
}

/// Adds n to `total`, or sets `overflow` when the sum does not fit.
void add(std::uint64_t& total, std::uint64_t n, bool& overflow) {
    if (total > UINT64_MAX - n) overflow = true;
    total += n;
}

std::uint64_t name_bytes(const header_layout& l, const char* name) {
    return l.count + padded4(std::string(name).size());
}

/// Bytes of the attribute list of variable `varid` (NC_GLOBAL for the global one).
std::uint64_t attribute_list_bytes(int ncid, int varid, int natts, const header_layout& l, const call_site& at,
                                   bool& overflow) {
    std::uint64_t n = 4 + l.count; // the list's tag and count, also for an absent list
    for (int a = 0; a < natts; ++a) {
        char name[NC_MAX_NAME + 1] = {};
        check(nc_inq_attname(ncid, varid, a, name), at);
        nc_type t = 0;
        std::size_t len = 0;
        check(nc_inq_att(ncid, varid, name, &t, &len), at);
        add(n, name_bytes(l, name) + 4 + l.count, overflow);
        add(n, padded4(static_cast<std::uint64_t>(len) * type_size(t)), overflow);
    }
    return n;
}

} // namespace

std::optional<std::uint64_t> classic_size_needed(int ncid, const call_site& at) {
    int format = 0;
    check(nc_inq_format(ncid, &format), at);
    header_layout l{};
    if (format == NC_FORMAT_CLASSIC) {
        l = {4, 4};
    } else if (format == NC_FORMAT_64BIT_OFFSET) {
        l = {4, 8};
    } else if (format == NC_FORMAT_CDF5) {
        l = {8, 8};
    } else {
        return std::nullopt;
    }

    int ndims = 0, nvars = 0, ngatts = 0, unlimdim = -1;
    check(nc_inq(ncid, &ndims, &nvars, &ngatts, &unlimdim), at);
    bool overflow = false;
    std::uint64_t numrecs = 0;
    std::vector<std::uint64_t> len(static_cast<std::size_t>(ndims), 0);

    // Magic number and record count, then the dimension list.
    std::uint64_t need = 4 + l.count + 4 + l.count;
    for (int d = 0; d < ndims; ++d) {
        char name[NC_MAX_NAME + 1] = {};
        std::size_t n = 0;
        check(nc_inq_dim(ncid, d, name, &n), at);
        len[static_cast<std::size_t>(d)] = n;
        if (d == unlimdim) numrecs = n;
        add(need, name_bytes(l, name) + l.count, overflow);
    }
    add(need, attribute_list_bytes(ncid, NC_GLOBAL, ngatts, l, at, overflow), overflow);

    // The variable list, and the values: those of a fixed variable once, those of a record
    // variable once per record.
    add(need, 4 + l.count, overflow);
    std::uint64_t values = 0;
    for (int v = 0; v < nvars; ++v) {
        char name[NC_MAX_NAME + 1] = {};
        nc_type t = 0;
        int nd = 0, natts = 0;
        check(nc_inq_var(ncid, v, name, &t, &nd, nullptr, &natts), at);
        std::vector<int> dimids(static_cast<std::size_t>(nd > 0 ? nd : 1), 0);
        check(nc_inq_vardimid(ncid, v, dimids.data()), at);
        add(need, name_bytes(l, name) + l.count + static_cast<std::uint64_t>(nd) * l.count, overflow);
        add(need, attribute_list_bytes(ncid, v, natts, l, at, overflow) + 4 + l.count + l.begin, overflow);

        std::uint64_t bytes = type_size(t);
        for (int k = 0; k < nd; ++k) {
            const int dimid = dimids[static_cast<std::size_t>(k)];
            const std::uint64_t n = dimid == unlimdim ? numrecs : len[static_cast<std::size_t>(dimid)];
            if (n != 0 && bytes > UINT64_MAX / n) overflow = true;
            bytes *= n;
        }
        add(values, bytes, overflow);
    }
    add(need, values, overflow);
    // A header the library took could not describe more bytes than a file holds: the sum is
    // then no size, and the check leaves the file to the library.
    if (overflow) return std::nullopt;
    return need;
}

void check_classic_whole(int ncid, const call_site& at) {
    const std::optional<std::uint64_t> need = classic_size_needed(ncid, at);
    if (!need) return;
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(std::string(at.cf), failed);
    if (failed || size >= *need) return;
    std::ostringstream m;
    m << "file " << at.cf << " is truncated: it holds " << size << " bytes, its header needs at least " << *need;
    print_err(at.croutine, m.str());
}

} // namespace zirmo::io_ezcdf::nc
