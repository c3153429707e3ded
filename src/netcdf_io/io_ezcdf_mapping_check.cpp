// io_ezcdf: the check of an existing bilinear mapping file against the grids of the present run,
// made on the file its reader holds open, and the checksum of the source coordinates a mapping is
// built from.
#include "netcdf_io/io_ezcdf_nc.hpp"

#include "support/console.hpp"
#include "support/create.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zirmo::io_ezcdf {

namespace {

constexpr std::string_view label_check = "CHECK_MAPPING_AB";
constexpr std::string_view cv_dummy = "dummy";

// 64-bit FNV-1a.
constexpr std::uint64_t fnv_offset = 14695981039346656037ULL;
constexpr std::uint64_t fnv_prime = 1099511628211ULL;

void hash_values(std::uint64_t& h, View<const double, 2> X) {
    const double* d = X.data();
    X.for_each_offset([&](std::ptrdiff_t off) {
        const auto bits = std::bit_cast<std::uint64_t>(d[off]);
        for (int k = 0; k < 8; ++k) {
            h ^= (bits >> (8 * k)) & 0xFFU;
            h *= fnv_prime;
        }
    });
}

/// Two coordinates agree within the tolerance; two values that are not numbers agree too.
bool same_coordinate(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::abs(a - b) <= mapping_coord_tolerance;
}

/// The text that says where the stored coordinate `cv` differs from the present one, or none.
std::optional<std::string> coordinate_difference(int ncid, std::string_view cv, std::string_view what,
                                                 View<const double, 2> now, const nc::call_site& at) {
    int varid = 0;
    const int status = nc_inq_varid(ncid, std::string(cv).c_str(), &varid);
    if (status == NC_ENOTVAR) return "it has no variable \"" + std::string(cv) + "\"";
    nc::check(status, at);
    const int ni = now.extent(0);
    const int nj = now.extent(1);
    Array2d stored = make_checked<Array2d>("stored_coordinates", ni, nj);
    nc::get_vara(ncid, varid, {1, 1}, {ni, nj}, stored.view(), at);
    long count = 0;
    int fi = 0, fj = 0;
    for (int j = 1; j <= nj; ++j) {
        for (int i = 1; i <= ni; ++i) {
            if (same_coordinate(stored(i, j), now(i, j))) continue;
            if (count == 0) {
                fi = i;
                fj = j;
            }
            ++count;
        }
    }
    if (count == 0) return {};
    std::ostringstream m;
    m << "its \"" << cv << "\" differs from the target " << what << " by more than "
      << console::real_text(mapping_coord_tolerance) << " degree at " << count << " of " << long(ni) * nj
      << " points, first at (" << fi << ", " << fj << "): " << console::real_text(stored(fi, fj)) << " in the file, "
      << console::real_text(now(fi, fj)) << " now";
    return m.str();
}

/// True for the library's integer types.
bool is_integer(nc_type type) {
    return type == NC_BYTE || type == NC_SHORT || type == NC_INT || type == NC_UBYTE || type == NC_USHORT ||
           type == NC_UINT || type == NC_INT64 || type == NC_UINT64;
}

/// The file's "mapping_rules" when it holds one integer.
std::optional<int> read_rules(int ncid, const nc::call_site& at) {
    const std::string name(catt_mapping_rules);
    nc_type type = NC_NAT;
    std::size_t len = 0;
    const int status = nc_inq_att(ncid, NC_GLOBAL, name.c_str(), &type, &len);
    if (status == NC_ENOTATT) return std::nullopt;
    nc::check(status, at);
    int value = 0;
    if (!is_integer(type) || len != 1 || nc_get_att_int(ncid, NC_GLOBAL, name.c_str(), &value) != NC_NOERR) {
        return std::nullopt;
    }
    return value;
}

/// The texts that say how the stored source grid differs from `src`; none when the file does not
/// store it.
void source_differences(int ncid, const mapping_source& src, std::vector<std::string>& out, const nc::call_site& at) {
    const std::string sizes(catt_source_sizes);
    nc_type type = NC_NAT;
    std::size_t len = 0;
    int status = nc_inq_att(ncid, NC_GLOBAL, sizes.c_str(), &type, &len);
    if (status != NC_ENOTATT) {
        nc::check(status, at);
        int stored[2] = {0, 0};
        if (!is_integer(type) || len != 2 || nc_get_att_int(ncid, NC_GLOBAL, sizes.c_str(), stored) != NC_NOERR) {
            out.push_back("its attribute \"" + sizes + "\" does not hold two integers");
        } else if (stored[0] != src.ni || stored[1] != src.nj) {
            std::ostringstream m;
            m << "it was built for a source grid of " << stored[0] << " x " << stored[1]
              << " points, the present source grid has " << src.ni << " x " << src.nj;
            out.push_back(m.str());
        }
    }
    std::string checksum;
    status = nc::probe_att_text(ncid, NC_GLOBAL, catt_source_checksum, checksum);
    if (status == NC_ENOTATT) return;
    if (status != NC_NOERR) {
        out.push_back("its attribute \"" + std::string(catt_source_checksum) + "\" is not a text");
    } else if (checksum != src.checksum) {
        out.push_back("it was built from other source coordinates: checksum " + checksum + " in the file, " +
                      src.checksum + " now");
    }
}

/// The text that says the file's "mapping_rules" is not one integer, or none: an absent attribute
/// is a file built before the rules were recorded.
std::optional<std::string> rules_difference(int ncid, const nc::call_site& at) {
    if (read_rules(ncid, at).has_value()) return std::nullopt;
    const std::string name(catt_mapping_rules);
    if (nc_inq_att(ncid, NC_GLOBAL, name.c_str(), nullptr, nullptr) == NC_ENOTATT) return std::nullopt;
    return "its attribute \"" + name + "\" does not hold one integer";
}

} // namespace

std::string source_checksum(View<const double, 2> X, View<const double, 2> Y) {
    std::uint64_t h = fnv_offset;
    hash_values(h, X);
    hash_values(h, Y);
    std::ostringstream m;
    m << std::hex;
    m.width(16);
    m.fill('0');
    m << h;
    return m.str();
}

mapping_source mapping_source_of(View<const double, 2> X, View<const double, 2> Y) {
    ZIRMO_ASSERT(X.extents() == Y.extents(), "source coordinates of different shapes");
    return {X.extent(0), X.extent(1), source_checksum(X, Y)};
}

std::vector<std::string> check_mapping_ab(std::string_view cf, View<const double, 2> lon, View<const double, 2> lat,
                                          const mapping_source& src) {
    return mapping_reader::open(cf).check(lon, lat, src);
}

std::vector<std::string> mapping_reader::check(View<const double, 2> lon, View<const double, 2> lat,
                                               const mapping_source& src) const {
    ZIRMO_ASSERT(lon.extents() == lat.extents(), "target coordinates of different shapes");
    const nc::call_site at{label_check, cf_, cv_dummy};
    // A file the library cannot open (cut short, damaged, not NetCDF) does not fit either: the
    // caller refuses it with the others, and says what to do.
    if (!file_.is_open()) return {"it cannot be read (" + unreadable_ + "): it is cut short, damaged or not NetCDF"};

    const int ncid = file_.ncid();
    std::vector<std::string> out;
    const int ni = lon.extent(0);
    const int nj = lon.extent(1);
    const char* names[4] = {"x", "y", "n2", "n3"};
    const int expected[4] = {ni, nj, 2, 3};
    std::optional<long long> found[4];
    bool dims_fit = true;
    for (int d = 0; d < 4; ++d) {
        found[d] = nc::probe_dim_length(ncid, names[d], at);
        if (!found[d]) out.push_back(std::string("it has no dimension \"") + names[d] + "\"");
        dims_fit = dims_fit && found[d] == expected[d];
    }
    if (!dims_fit && out.empty()) {
        std::ostringstream m;
        m << "its dimensions x, y, n2, n3 are";
        for (const std::optional<long long>& f : found) m << ' ' << *f;
        m << ", the present target grid needs";
        for (int e : expected) m << ' ' << e;
        out.push_back(m.str());
    }
    // Coordinates of another shape cannot be compared point by point.
    if (dims_fit) {
        if (auto d = coordinate_difference(ncid, "lon", "longitudes", lon, at)) out.push_back(*d);
        if (auto d = coordinate_difference(ncid, "lat", "latitudes", lat, at)) out.push_back(*d);
    }
    source_differences(ncid, src, out, at);
    if (auto d = rules_difference(ncid, at)) out.push_back(*d);
    return out;
}

std::optional<int> mapping_reader::rules() const {
    ZIRMO_ASSERT(file_.is_open(), "mapping file looked at without being open");
    return read_rules(file_.ncid(), {label_check, cf_, cv_dummy});
}

} // namespace zirmo::io_ezcdf
