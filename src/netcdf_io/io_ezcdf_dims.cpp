// io_ezcdf: sizes of a variable in the system's order.
#include "netcdf_io/io_ezcdf_nc.hpp"

#include "support/console.hpp"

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
    std::vector<int> len(static_cast<std::size_t>(nd > 0 ? nd : 1), 0);
    std::vector<bool> unlim(len.size(), false);
    for (int r = 0; r < nd; ++r) {
        const int dimid = dimids[static_cast<std::size_t>(nd - 1 - r)];
        std::size_t l = 0;
        nc::check(nc_inq_dim(h.ncid(), dimid, nullptr, &l), at);
        len[static_cast<std::size_t>(r)] = static_cast<int>(l);
        unlim[static_cast<std::size_t>(r)] = dimid == unlimdim;
    }

    const bool has_unlimited = unlimdim != -1;
    if (nd >= 3 && !has_unlimited) warn_no_unlimited(cf, cv);

    switch (nd) {
    case 1:
        d.ni = len[0];
        break;
    case 2:
        d.ni = len[0];
        if (unlim[1])
            d.nt = len[1];
        else
            d.nj = len[1];
        break;
    case 3:
        d.ni = len[0];
        d.nj = len[1];
        if (unlim[2])
            d.nt = len[2];
        else
            d.nk = len[2];
        break;
    case 4:
        if (!has_unlimited) {
            console::line("ERROR: file ", cf, " doesnt have an unlimited dimension (time record)!");
        }
        d.ni = len[0];
        d.nj = len[1];
        if (unlim[2]) {
            d.nk = len[3];
            d.nt = len[2];
        } else {
            d.nk = len[2];
            d.nt = len[3];
        }
        break;
    default:
        print_err(label_dims, "the dimension is not realistic");
    }

    nc::close(h, at);
    return d;
}

} // namespace zirmo::io_ezcdf
