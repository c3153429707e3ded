// io_ezcdf: sizes of a variable in the system's order.
#include "netcdf_io/io_ezcdf_nc.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace zirmo::io_ezcdf {

namespace {

constexpr std::string_view label_dims = "DIMS";

void warn_no_unlimited(std::string_view cf, std::string_view cv) {
    console::line("WARNING: DIMS of io_ezcdf");
    console::line("   => variable ", cv, " in file:");
    console::line("      ", cf);
    console::line("      does not have an UNLIMITED dimension !!!");
    console::line("   => if it is supposed to depend on a time-record, this time-record should be");
    console::line("      an unlimited DIMENSION into the netcdf file!!!");
    console::line("   => otherwize time dimension might be confused with a space dimension!!!");
    console::line("   => maybe ZIRMO can overcome this, but at your own risks... ;)");
    console::line();
}

/// The largest size, and number of points of one record, that the system's 32-bit indices address.
constexpr std::size_t max_index = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

/// Stops the run, before anything is read, when a size of `cv` or the number of points of one of
/// its records (ni x nj x nk, the sizes that are not -1) does not fit a 32-bit index; the message
/// gives the variable's sizes in the system's order (i first).
void check_sizes(std::string_view cf, std::string_view cv, const std::vector<std::size_t>& len, long long ni,
                 long long nj, long long nk) {
    bool fits = std::all_of(len.begin(), len.end(), [](std::size_t l) { return l <= max_index; });
    unsigned long long points = 1;
    for (long long n : {ni, nj, nk}) {
        if (!fits) break;
        if (n < 0) continue;
        // Both factors fit 32 bits: the product cannot overflow before it is compared.
        points *= static_cast<unsigned long long>(n);
        fits = points <= max_index;
    }
    if (fits) return;
    std::ostringstream m;
    m << "variable " << cv << " in " << cf << " is too large: its sizes are";
    for (std::size_t r = 0; r < len.size(); ++r) m << (r == 0 ? " " : " x ") << len[r];
    m << " (i first); a size or the points of one record (ni x nj x nk) exceed the " << max_index
      << " that 32-bit indices address";
    print_err(label_dims, m.str());
}

} // namespace

var_dims dims(std::string_view cf, std::string_view cv) {
    cf = trim(cf);
    cv = trim(cv);
    const nc::call_site at{label_dims, cf, cv};
    var_dims d;

    nc_handles h = nc::open_file(at);
    int unlimdim = -1;
    nc::check(nc_inq(h.ncid(), nullptr, nullptr, nullptr, &unlimdim), at);
    h.select(nc::inq_varid(h.ncid(), at));
    const int nd = nc::var_ndims(h.ncid(), h.varid(), at);
    d.nd = nd;
    std::vector<int> dimids(static_cast<std::size_t>(nd > 0 ? nd : 1));
    nc::check(nc_inq_var(h.ncid(), h.varid(), nullptr, nullptr, nullptr, dimids.data(), nullptr), at);

    // len[r] and unlim[r]: length of system dimension r + 1 (i first) and whether it is the
    // file's unlimited dimension; the file lists the dimensions slowest first.
    std::vector<std::size_t> len(static_cast<std::size_t>(nd > 0 ? nd : 0), 0);
    std::vector<bool> unlim(len.size(), false);
    for (int r = 0; r < nd; ++r) {
        const int dimid = dimids[static_cast<std::size_t>(nd - 1 - r)];
        nc::check(nc_inq_dim(h.ncid(), dimid, nullptr, &len[static_cast<std::size_t>(r)]), at);
        unlim[static_cast<std::size_t>(r)] = dimid == unlimdim;
    }

    const bool has_unlimited = unlimdim != -1;
    if (nd >= 3 && !has_unlimited) warn_no_unlimited(cf, cv);

    // The sizes by the number of dimensions, -1 where there is none; L(r) is the length of
    // dimension r (from 1, i first).
    const auto L = [&](int r) { return static_cast<long long>(len[static_cast<std::size_t>(r - 1)]); };
    long long ni = -1, nj = -1, nk = -1, nt = -1;
    switch (nd) {
    case 1:
        ni = L(1);
        break;
    case 2:
        ni = L(1);
        (unlim[1] ? nt : nj) = L(2);
        break;
    case 3:
        ni = L(1);
        nj = L(2);
        (unlim[2] ? nt : nk) = L(3);
        break;
    case 4:
        if (!has_unlimited) {
            console::line("ERROR: file ", cf, " doesnt have an unlimited dimension (time record)!");
        }
        ni = L(1);
        nj = L(2);
        nk = unlim[2] ? L(4) : L(3);
        nt = unlim[2] ? L(3) : L(4);
        break;
    default: {
        // The report names the variable, its file and its rank besides the message.
        std::vector<std::string> block = error_block(label_dims, "io_ezcdf", "the dimension is not realistic");
        block.insert(block.end() - 1, console::list_text("   => variable ", cv, " of ", cf, " has", nd,
                                                         nd == 1 ? " dimension" : " dimensions"));
        fail(block);
    }
    }
    check_sizes(cf, cv, len, ni, nj, nk);
    d.ni = static_cast<int>(ni);
    d.nj = static_cast<int>(nj);
    d.nk = static_cast<int>(nk);
    d.nt = static_cast<int>(nt);

    nc::close(h, at);
    return d;
}

int var_rank(std::string_view cf, std::string_view cv) {
    const nc::call_site at{label_dims, cf, cv};
    nc_handles h = nc::open_var(at);
    const int nd = nc::var_ndims(h.ncid(), h.varid(), at);
    nc::close(h, at);
    return nd;
}

} // namespace zirmo::io_ezcdf
