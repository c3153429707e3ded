// io_ezcdf: the time-series file, up to eight series on one time axis, written in one call.
#include "netcdf_io/io_ezcdf_nc.hpp"
#include "netcdf_io/io_ezcdf_range.hpp"

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace zirmo::io_ezcdf {

namespace {

constexpr std::string_view label = "PT_SERIES";

/// A further series that the caller gave, with its texts trimmed.
struct given_series {
    View<const float, 1> vs;
    std::string_view cv_s;
    std::string_view cln_s;
};

/// Stops on series `k` whose length is not the time axis's.
[[noreturn]] void stop_size(int k, std::string_view name) {
    std::ostringstream m;
    m << "Time vec and series vec #" << k << " dont agree in size! => " << name;
    print_err(label, m.str());
}

/// Stops on series `k`, named `name` but given without `what`.
[[noreturn]] void stop_missing(int k, std::string_view what, std::string_view name) {
    std::ostringstream m;
    m << "Series #" << k << " has a name but no " << what << "! => " << name;
    print_err(label, m.str());
}

/// The series among 2 to 8 that are given (named), in their order; a named series without its
/// values or its long name, or whose length is not `nt`, stops the run.
std::vector<given_series> given(const further_series& more, int nt) {
    const std::array<const series_k*, 7> slots = {&more.s2, &more.s3, &more.s4, &more.s5, &more.s6, &more.s7, &more.s8};
    std::vector<given_series> out;
    int k = 1;
    for (const series_k* s : slots) {
        ++k;
        if (!s->cv_s) continue;
        const std::string_view name = trim(*s->cv_s);
        // Without them there would be nothing to write into the variable, or no text for its
        // long name.
        if (!s->vs) stop_missing(k, "values", name);
        if (s->vs->extent(0) != nt) stop_size(k, name);
        if (!s->cln_s) stop_missing(k, "long name", name);
        out.push_back({*s->vs, name, trim(*s->cln_s)});
    }
    return out;
}

} // namespace

void pt_series(writer_state& st, View<const double, 1> vtime, View<const float, 1> vs1, std::string_view cf,
               std::string_view cv_t, std::string_view cv_s1, std::string_view cu_s1, std::string_view cln_s1,
               float vflag, std::optional<std::string_view> cu_t, const further_series& more) {
    cf = trim(cf);
    cv_t = trim(cv_t);
    cv_s1 = trim(cv_s1);
    const int nt = vtime.extent(0);
    if (vs1.extent(0) != nt) stop_size(1, cv_s1);
    const std::vector<given_series> further = given(more, nt);

    const value_range r = record_range(vs1, vflag);
    set_extrema_row(st.vextrema, 3, vtime);

    // The time axis is reported under its own name, each series under its name, and the file as
    // a whole (creation, global text, end of definitions, the time values, closing) under the
    // first series.
    const nc::call_site at_t{label, cf, cv_t};
    const nc::call_site at_s1{label, cf, cv_s1};
    nc_handles h = nc::create(at_s1); // closes the file should the run stop before it is complete
    const int ncid = h.ncid();

    const int id_dim_t = nc::def_dim(ncid, cv_t, NC_UNLIMITED, at_t);
    const int id_t = nc::def_var(ncid, cv_t, NC_DOUBLE, {id_dim_t}, at_t);
    if (cu_t) nc::put_att_text(ncid, id_t, "units", trim(*cu_t), at_t);
    nc::put_att_double(ncid, id_t, "valid_min", {st.vextrema(3, 1)}, at_t);
    nc::put_att_double(ncid, id_t, "valid_max", {st.vextrema(3, 2)}, at_t);

    const int id_s1 = nc::def_var(ncid, cv_s1, NC_FLOAT, {id_dim_t}, at_s1);
    std::vector<int> ids;
    for (const given_series& s : further) {
        ids.push_back(nc::def_var(ncid, s.cv_s, NC_FLOAT, {id_dim_t}, {label, cf, s.cv_s}));
    }

    nc::put_att_text(ncid, id_s1, "long_name", trim(cln_s1), at_s1);
    nc::put_att_text(ncid, id_s1, "units", trim(cu_s1), at_s1);
    if (vflag != 0.0f) nc::put_att_float(ncid, id_s1, "_FillValue", {vflag}, at_s1);
    nc::put_att_float(ncid, id_s1, "actual_range", {r.rmin, r.rmax}, at_s1);
    nc::put_about(ncid, at_s1);
    for (std::size_t q = 0; q < further.size(); ++q) {
        const nc::call_site at{label, cf, further[q].cv_s};
        nc::put_att_text(ncid, ids[q], "long_name", further[q].cln_s, at);
        if (vflag != 0.0f) nc::put_att_float(ncid, ids[q], "_FillValue", {vflag}, at);
    }
    nc::enddef(ncid, at_s1);

    nc::put_vara(ncid, id_t, {1}, {nt}, vtime, at_s1);
    nc::put_vara(ncid, id_s1, {1}, {nt}, vs1, at_s1);
    for (std::size_t q = 0; q < further.size(); ++q) {
        nc::put_vara(ncid, ids[q], {1}, {nt}, further[q].vs, {label, cf, further[q].cv_s});
    }
    nc::close(h, at_s1);
}

} // namespace zirmo::io_ezcdf
