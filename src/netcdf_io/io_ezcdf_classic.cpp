// io_ezcdf: the checks of a file of the classic formats: its names, and its size.
//
// The library reads the values of a classic file that lie beyond its end as zeros, without a
// failure: a file cut short (a copy broken off, a disk full) would be interpolated as if whole.
// Its header, which the library has read, tells how long the file must be at least.
//
// The library copies a name of a classic header (of a dimension, attribute or variable) whole
// into the caller's buffer, however long the header says it is, while a netCDF name has at most
// NC_MAX_NAME characters and every buffer is sized so: a damaged header that declares a longer
// name would make the library write beyond it. The header is therefore walked in the file's own
// bytes before the library is asked for any name, and such a file is refused.
#include "netcdf_io/io_ezcdf_classic.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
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

/// Tags of the header's lists; a list of no element may carry any tag (the library takes it).
constexpr std::uint64_t tag_dimension = 0x0A;
constexpr std::uint64_t tag_variable = 0x0B;
constexpr std::uint64_t tag_attribute = 0x0C;

std::uint64_t padded4(std::uint64_t n) { return (n + 3) / 4 * 4; }

/// Bytes of one value of a classic type, 0 for a type the classic formats do not have.
std::uint64_t type_size(std::uint64_t t) {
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
    case NC_DOUBLE:
    case NC_INT64:
    case NC_UINT64:
        return 8;
    default:
        return 0;
    }
}

/// Adds n to `total`, or sets `overflow` when the sum does not fit.
void add(std::uint64_t& total, std::uint64_t n, bool& overflow) {
    if (total > UINT64_MAX - n) overflow = true;
    total += n;
}

/// What the walk of a classic header found.
struct header_walk {
    std::uint64_t bytes = 0;        // bytes of the header, from the magic number to the last variable
    std::uint64_t longest_name = 0; // characters of its longest name
};

/// Reads the big-endian numbers of a classic header from its file, from the start; every read
/// and skip checks that the file holds the bytes.
class header_reader {
  public:
    header_reader(const std::string& path, std::uint64_t size, header_layout l)
        : f_(path, std::ios::binary), size_(size), l_(l) {}

    [[nodiscard]] std::uint64_t offset() const { return k_; }
    [[nodiscard]] std::uint64_t longest_name() const { return longest_; }

    bool number(std::uint64_t bytes, std::uint64_t& v) {
        if (!f_ || bytes > size_ - k_) return false;
        v = 0;
        for (std::uint64_t b = 0; b < bytes; ++b) {
            const int c = f_.get();
            if (c == std::ifstream::traits_type::eof()) return false;
            v = (v << 8) | static_cast<std::uint64_t>(c);
        }
        k_ += bytes;
        return true;
    }
    bool count(std::uint64_t& v) { return number(l_.count, v); }
    /// Skips n values of `width` bytes, padded to a multiple of 4.
    bool skip(std::uint64_t n, std::uint64_t width) {
        if (width == 0 || n > (size_ - k_) / width) return false;
        const std::uint64_t bytes = padded4(n * width);
        if (bytes > size_ - k_) return false;
        f_.seekg(static_cast<std::streamoff>(bytes), std::ios::cur);
        k_ += bytes;
        return static_cast<bool>(f_);
    }
    /// A name: its length and its characters; the longest is kept.
    bool name() {
        std::uint64_t len = 0;
        if (!count(len) || !skip(len, 1)) return false;
        longest_ = std::max(longest_, len);
        return true;
    }
    /// A list's tag and number of elements.
    bool list(std::uint64_t tag, std::uint64_t& nelems) {
        std::uint64_t t = 0;
        if (!number(4, t) || !count(nelems)) return false;
        return nelems == 0 || t == tag;
    }
    bool attributes() {
        std::uint64_t n = 0;
        if (!list(tag_attribute, n)) return false;
        for (std::uint64_t a = 0; a < n; ++a) {
            std::uint64_t type = 0, nvalues = 0;
            if (!name() || !number(4, type) || !count(nvalues) || !skip(nvalues, type_size(type))) return false;
        }
        return true;
    }
    bool dimensions() {
        std::uint64_t n = 0, len = 0;
        if (!list(tag_dimension, n)) return false;
        for (std::uint64_t d = 0; d < n; ++d) {
            if (!name() || !count(len)) return false;
        }
        return true;
    }
    bool variables() {
        std::uint64_t n = 0, ndims = 0, value = 0;
        if (!list(tag_variable, n)) return false;
        for (std::uint64_t v = 0; v < n; ++v) {
            if (!name() || !count(ndims) || !skip(ndims, l_.count) || !attributes() || !number(4, value) ||
                !count(value) || !number(l_.begin, value)) {
                return false;
            }
        }
        return true;
    }

  private:
    std::ifstream f_;
    std::uint64_t size_;
    header_layout l_;
    std::uint64_t k_ = 0;
    std::uint64_t longest_ = 0;
};

/// Walks the header of the classic file `path` of `size` bytes; none when its bytes do not hold
/// the header the layout describes.
std::optional<header_walk> walk_header(const std::string& path, std::uint64_t size, header_layout l) {
    header_reader r(path, size, l);
    std::uint64_t v = 0;
    // Magic number and record count, then the three lists.
    if (!r.number(4, v) || !r.count(v) || !r.dimensions() || !r.attributes() || !r.variables()) return std::nullopt;
    return header_walk{r.offset(), r.longest_name()};
}

/// The file's size; stops the run when it cannot be had.
std::uint64_t size_of(const call_site& at) {
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(std::string(at.cf), failed);
    if (failed) print_err(at.croutine, "file " + std::string(at.cf) + ": its size cannot be read");
    return size;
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

    // The header, in the file's bytes: no name is asked of the library before its length is known.
    const std::optional<header_walk> h = walk_header(std::string(at.cf), size_of(at), l);
    if (!h) print_err(at.croutine, "file " + std::string(at.cf) + " is damaged: its header cannot be read");
    if (h->longest_name > NC_MAX_NAME) {
        std::ostringstream m;
        m << "file " << at.cf << " is damaged: its header holds a name of " << h->longest_name
          << " characters, more than the " << NC_MAX_NAME << " of a netCDF name";
        print_err(at.croutine, m.str());
    }

    int ndims = 0, nvars = 0, unlimdim = -1;
    check(nc_inq(ncid, &ndims, &nvars, nullptr, &unlimdim), at);
    std::vector<std::uint64_t> len(static_cast<std::size_t>(ndims), 0);
    for (int d = 0; d < ndims; ++d) {
        std::size_t n = 0;
        check(nc_inq_dimlen(ncid, d, &n), at);
        len[static_cast<std::size_t>(d)] = n;
    }
    const std::uint64_t numrecs = unlimdim >= 0 ? len[static_cast<std::size_t>(unlimdim)] : 0;

    // The values: those of a fixed variable once, those of a record variable once per record.
    bool overflow = false;
    std::uint64_t need = h->bytes;
    for (int v = 0; v < nvars; ++v) {
        nc_type t = 0;
        int nd = 0;
        check(nc_inq_var(ncid, v, nullptr, &t, &nd, nullptr, nullptr), at);
        std::vector<int> dimids(static_cast<std::size_t>(nd > 0 ? nd : 1), 0);
        check(nc_inq_vardimid(ncid, v, dimids.data()), at);
        std::uint64_t bytes = type_size(static_cast<std::uint64_t>(t));
        for (int k = 0; k < nd; ++k) {
            const int dimid = dimids[static_cast<std::size_t>(k)];
            const std::uint64_t n = dimid == unlimdim ? numrecs : len[static_cast<std::size_t>(dimid)];
            if (n != 0 && bytes > UINT64_MAX / n) overflow = true;
            bytes *= n;
        }
        add(need, bytes, overflow);
    }
    // A header the library took could not describe more bytes than a file holds: the sum is
    // then no size, and the check leaves the file to the library.
    if (overflow) return std::nullopt;
    return need;
}

void check_classic_whole(int ncid, const call_site& at) {
    const std::optional<std::uint64_t> need = classic_size_needed(ncid, at);
    if (!need) return;
    const std::uint64_t size = size_of(at);
    if (size >= *need) return;
    std::ostringstream m;
    m << "file " << at.cf << " is truncated: it holds " << size << " bytes, its header needs at least " << *need;
    print_err(at.croutine, m.str());
}

} // namespace zirmo::io_ezcdf::nc
