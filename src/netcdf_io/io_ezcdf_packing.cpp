// io_ezcdf: the look-up of a variable's packing attributes, with its optional report.
#include "netcdf_io/io_ezcdf_nc.hpp"

#include "support/console.hpp"

namespace zirmo::io_ezcdf {

namespace {

constexpr std::string_view label_sf_ao = "GET_SF_AO";

} // namespace

sf_ao get_sf_ao(sf_ao_state& st, std::string_view cf, std::string_view cv, std::optional<int> italk) {
    if (italk) st.itlk = *italk;
    const bool talk = st.itlk > 0;
    cf = trim(cf);
    cv = trim(cv);
    const nc::call_site at{label_sf_ao, cf, cv};

    nc_handles h = nc::open_var(at);
    sf_ao r;
    // Absent, textual or empty attributes are no failure: they leave the variable unpacked.
    const int status_sf = nc::probe_att_float(h.ncid(), h.varid(), "scale_factor", r.sf);
    const int status_ao = nc::probe_att_float(h.ncid(), h.varid(), "add_offset", r.ao);
    if (talk) console::line(" --- GET_SF_AO: variable ", cv, " of file ", cf, " :");
    // Both or neither: a single attribute found is dropped too.
    if (status_sf != NC_NOERR || status_ao != NC_NOERR) {
        r = sf_ao{};
        if (talk) console::line("       does not have a \"scale_factor\" and \"add_offset\" attributes");
    }
    nc::close(h, at);
    if (talk) {
        console::line("       => scale_factor =", r.sf);
        console::line("       => add_offset =", r.ao);
        console::line();
    }
    return r;
}

} // namespace zirmo::io_ezcdf
