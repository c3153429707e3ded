// io_ezcdf: diagnostic files, a field over two axes or a single 2-D field, written in one call.
#include "netcdf_io/io_ezcdf_nc.hpp"
#include "netcdf_io/io_ezcdf_range.hpp"

#include <string>

namespace zirmo::io_ezcdf {

namespace {

constexpr std::string_view label_hovmoller = "PHOVMOLLER";
constexpr std::string_view label_dump = "DUMP_2D_FIELD";

} // namespace

void phovmoller(writer_state& st, View<const double, 1> vx, View<const double, 1> vy, View<const float, 2> X,
                std::string_view cf, std::string_view cv, std::string_view cv_x, std::string_view cv_y,
                std::string_view cunits, std::string_view clongname,
                [[maybe_unused]] std::optional<std::string_view> cunits_x,
                [[maybe_unused]] std::optional<std::string_view> cunits_y) {
    // Without both names there would be no axis variables to write the axes into.
    if (is_blank(cv_x) || is_blank(cv_y)) {
        print_err(label_hovmoller, "the two axes must be named: cv_x and cv_y may not be blank");
    }
    cf = trim(cf);
    cv = trim(cv);
    const int ni = X.extent(0);
    const int nj = X.extent(1);
    set_extrema_row(st.vextrema, 1, vx);
    set_extrema_row(st.vextrema, 2, vy);

    const nc::call_site at{label_hovmoller, cf, cv};
    nc_handles h = nc::create(at); // closes the file should the run stop before it is complete
    const int ncid = h.ncid();
    // Each axis is the variable of its own dimension, as the coordinates of a regular grid.
    coord_ids ids;
    prepare_nc(st, ncid, coord_layout::regular, ni, nj, cv_x, cv_y, "", st.vextrema, ids, label_hovmoller, cf, cv);
    const int id_f = nc::def_var(ncid, cv, NC_FLOAT, {ids.id_x, ids.id_y}, at);
    nc::put_att_text(ncid, id_f, "long_name", trim(clongname), at);
    nc::put_att_text(ncid, id_f, "units", trim(cunits), at);
    nc::put_about(ncid, at);
    nc::enddef(ncid, at);

    // An axis longer than its dimension is refused by the library.
    nc::put_vara(ncid, ids.id_lo, {1}, {vx.extent(0)}, vx, at);
    nc::put_vara(ncid, ids.id_la, {1}, {vy.extent(0)}, vy, at);
    nc::put_vara(ncid, id_f, {1, 1}, {ni, nj}, X, at);
    nc::close(h, at);
}

void dump_2d_field(writer_state& st, View<const float, 2> X, std::string_view cf, std::string_view cv,
                   std::optional<View<const double, 2>> xlon, std::optional<View<const double, 2>> xlat,
                   std::optional<std::string_view> cv_lo, std::optional<std::string_view> cv_la,
                   std::optional<float> rfill) {
    writer_state& u = st;
    const bool with_coords = xlon.has_value() && xlat.has_value();
    std::string_view lo;
    std::string_view la;
    if (with_coords) {
        // A blank name defines no coordinate variable, so it counts as no name.
        if (!cv_lo || !cv_la || is_blank(*cv_lo) || is_blank(*cv_la)) {
            print_err(label_dump, "if you specify xlon and xlat, you must also specify cv_lo and cv_la");
        }
        lo = trim(*cv_lo);
        la = trim(*cv_la);
        u.cdt = test_xyz(*xlon, *xlat, X);
        set_extrema_row(u.vextrema, 1, *xlon);
        set_extrema_row(u.vextrema, 2, *xlat);
    }
    cf = trim(cf);
    cv = trim(cv);
    const int ni = X.extent(0);
    const int nj = X.extent(1);

    const nc::call_site at{label_dump, cf, cv};
    nc_handles h = nc::create(at); // closes the file should the run stop before it is complete
    const int ncid = h.ncid();
    coord_ids ids;
    if (with_coords) {
        const std::string joined = std::string(lo) + "+" + std::string(la);
        prepare_nc(u, ncid, u.cdt, ni, nj, lo, la, "", u.vextrema, ids, label_dump, cf, joined);
    } else {
        prepare_nc(u, ncid, {}, ni, nj, "", "", "", u.vextrema, ids, label_dump, cf, cv);
    }
    const int id_f = nc::def_var(ncid, cv, NC_FLOAT, {ids.id_x, ids.id_y}, at);
    if (rfill) nc::put_att_float(ncid, id_f, "_FillValue", {*rfill}, at);
    if (with_coords) nc::put_att_text(ncid, id_f, "coordinates", std::string(la) + " " + std::string(lo), at);
    nc::enddef(ncid, at);

    if (with_coords) {
        nc::put_vara(ncid, ids.id_lo, {1, 1}, {xlon->extent(0), xlon->extent(1)}, *xlon, {label_dump, cf, lo});
        nc::put_vara(ncid, ids.id_la, {1, 1}, {xlat->extent(0), xlat->extent(1)}, *xlat, {label_dump, cf, la});
    }
    nc::put_vara(ncid, id_f, {1, 1}, {ni, nj}, X, at);
    nc::close(h, at);
}

} // namespace zirmo::io_ezcdf
