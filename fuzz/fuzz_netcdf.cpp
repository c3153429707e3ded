// Fuzz target: arbitrary bytes as a NetCDF file given to the file layer's readers.
//
// The bytes are written to a scratch file. Its first variables (as the library lists them) are
// inspected by `dims` and read by every reader with arrays of the sizes `dims` gives, at level
// and record 0 and 1; their missing value, texts and attributes are looked up; the file is read
// and checked as a bilinear mapping file. Every call either returns or stops with a message.
// Classic files whose header declares more than the file holds are left out (classic_header.hpp).
#include "classic_header.hpp"
#include "fuzz_support.hpp"

#include "netcdf_io/io_ezcdf.hpp"
#include "support/array.hpp"

#include <netcdf.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace zirmo;
namespace io = zirmo::io_ezcdf;

namespace {

/// Variables of one file that are read.
constexpr int max_variables = 6;
/// Arrays larger than this many elements are not made: the target runs in a bounded memory.
constexpr long long max_points = 1 << 20;

/// The names of the first variables of `cf`, a file of `size` bytes; none when the library cannot
/// open it.
std::vector<std::string> variable_names(const std::string& cf, std::size_t size) {
    std::vector<std::string> names;
    int ncid = 0;
    if (nc_open(cf.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return names;
    int nvars = 0;
    if (nc_inq_nvars(ncid, &nvars) == NC_NOERR) {
        // The library copies a name of a classic header whole, however long the damaged header
        // says it is: no name of a file is longer than the file.
        std::vector<char> name(size + NC_MAX_NAME + 1);
        for (int v = 0; v < std::min(nvars, max_variables); ++v) {
            std::fill(name.begin(), name.end(), '\0');
            if (nc_inq_varname(ncid, v, name.data()) == NC_NOERR) names.emplace_back(name.data());
        }
    }
    nc_close(ncid);
    return names;
}

/// The length of dimension `name` of `cf`, none when there is no such dimension.
std::optional<long long> dimension_length(const std::string& cf, const char* name) {
    int ncid = 0;
    if (nc_open(cf.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return {};
    std::optional<long long> len;
    int dimid = 0;
    std::size_t l = 0;
    if (nc_inq_dimid(ncid, name, &dimid) == NC_NOERR && nc_inq_dimlen(ncid, dimid, &l) == NC_NOERR) {
        len = static_cast<long long>(l);
    }
    nc_close(ncid);
    return len;
}

/// An extent for an array standing for a size `dims` gave: -1 (no such dimension) becomes 1.
int extent_of(int n) { return n < 0 ? 1 : n; }

/// True when an array of a x b x c elements is small enough to be made (each size is bounded
/// first, so that no product overflows: the sizes of a mapping file are whole dimension lengths).
bool small_enough(long long a, long long b, long long c = 1) {
    for (long long n : {a, b, c}) {
        if (n < 0 || n > max_points) return false;
    }
    return a * b <= max_points && a * b * c <= max_points;
}

void read_variable(const std::string& cf, const std::string& cv) {
    std::optional<io::var_dims> d;
    if (fuzz::refused_or_done("dims", [&] { d = io::dims(cf, cv); }).stopped) return;

    fuzz::refused_or_done("check_4_miss", [&] { io::check_4_miss(cf, cv); });
    fuzz::refused_or_done("get_var_info", [&] { io::get_var_info(cf, cv); });
    fuzz::refused_or_done("getvar_attributes", [&] {
        io::vatt_set vatt;
        io::getvar_attributes(cf, cv, vatt);
    });

    const int ni = extent_of(d->ni);
    const int nj = extent_of(d->nj);
    const int nk = extent_of(d->nk);
    if (!small_enough(ni, nj, nk)) return;

    fuzz::refused_or_done("getvar_1d_r8", [&] {
        Array1d x(ni);
        io::getvar_1d_r8(cf, cv, x);
    });
    fuzz::refused_or_done("getvar_1d_r4", [&] {
        Array1f x(ni);
        io::getvar_1d_r4(cf, cv, x);
    });
    // (level, record) pairs
    for (const std::pair<int, int>& lt : {std::pair{0, 0}, std::pair{1, 1}, std::pair{0, 1}, std::pair{2, 0}}) {
        fuzz::refused_or_done("getvar_2d_r4", [&] {
            Array2f x(ni, nj);
            io::getvar_2d_r4(cf, cv, lt.first, lt.second, x);
        });
    }
    fuzz::refused_or_done("getvar_2d_r8", [&] {
        Array2d x(ni, nj);
        io::getvar_2d_r8(cf, cv, 0, 0, x);
    });
    // A loop over the first records through one reader.
    fuzz::refused_or_done("reader_2d_r4", [&] {
        Array2f x(ni, nj);
        io::reader_2d_r4 r(cf, cv);
        for (int jt = 1; jt <= std::min(d->nt, 3); ++jt) r.read(0, jt, x);
        r.close();
    });
    for (int jt : {0, 1}) {
        fuzz::refused_or_done("getvar_3d", [&] {
            Array3f x(ni, nj, nk);
            io::getvar_3d(cf, cv, jt, x);
        });
    }
    fuzz::refused_or_done("getvar_3d (levels 2 ..)", [&] {
        Array3f x(ni, nj, nk);
        io::getvar_3d(cf, cv, 1, x, 2, nk - 1);
    });
    fuzz::refused_or_done("getmask_2d", [&] {
        Array2i16 m(ni, nj);
        io::getmask_2d(cf, cv, m);
    });
    fuzz::refused_or_done("getmask_2d (level 2)", [&] {
        Array2i16 m(ni, nj);
        io::getmask_2d(cf, cv, m, 2);
    });
    fuzz::refused_or_done("getmask_3d", [&] {
        Array3i16 m(ni, nj, nk);
        io::getmask_3d(cf, cv, m);
    });
}

/// The file read as a bilinear mapping file, with arrays of its own "x" and "y" sizes.
void read_mapping(const std::string& cf) {
    const long long ni = dimension_length(cf, "x").value_or(2);
    const long long nj = dimension_length(cf, "y").value_or(2);
    if (!small_enough(ni, nj, 3)) return;
    const int x = static_cast<int>(ni);
    const int y = static_cast<int>(nj);
    fuzz::refused_or_done("check_mapping_ab", [&] {
        const Array2d lon(x, y);
        const Array2d lat(x, y);
        io::check_mapping_ab(cf, lon, lat, io::mapping_source{x, y, "0000000000000000"});
    });
    fuzz::refused_or_done("rd_mapping_ab", [&] {
        Array3i imtrcs(x, y, 3);
        Array3d ralfbet(x, y, 2);
        Array2i16 iproblem(x, y);
        io::rd_mapping_ab(cf, imtrcs, ralfbet, iproblem);
    });
    // As the bilinear scheme reads it: one open file, checked, then read in bands of two rows.
    fuzz::refused_or_done("mapping_reader", [&] {
        const io::mapping_reader f = io::mapping_reader::open(cf);
        const Array2d lon(x, y);
        const Array2d lat(x, y);
        if (!f.found() || !f.check(lon, lat, io::mapping_source{x, y, "0000000000000000"}).empty()) return;
        (void)f.rules();
        for (int jj1 = 1; jj1 <= y; jj1 += 2) {
            const int n = std::min(2, y - jj1 + 1);
            Array3i imtrcs(x, n, 3);
            Array3d ralfbet(x, n, 2);
            Array2i16 iproblem(x, n);
            f.read_rows(y, jj1, imtrcs, ralfbet, iproblem);
        }
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // What the library holds open before the first input.
    fuzz::expect_no_open_file();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A header that declares more than the file holds can crash the library itself.
    if (!fuzz::classic_header_is_plausible(data, size)) return -1;
    const std::string cf = fuzz::scratch_path("input.nc");
    fuzz::write_file(cf, data, size);

    const std::vector<std::string> names = variable_names(cf, size);
    // A file the library cannot open is refused by the first look at it.
    if (names.empty()) fuzz::refused_or_done("dims (no variable)", [&] { io::dims(cf, "x"); });
    for (const std::string& cv : names) read_variable(cf, cv);
    read_mapping(cf);
    fuzz::expect_no_open_file();
    return 0;
}
