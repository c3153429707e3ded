// io_ezcdf: the coordinate layout of the gridded files the unit writes.
#include "netcdf_io/io_ezcdf_nc.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <string>
#include <vector>

namespace zirmo::io_ezcdf {

namespace {

/// Copies `attr` onto a coordinate variable when its flag is set, without what names a variable
/// the file does not hold, then writes the range.
void coordinate_attributes(int ncid, int varid, bool lcopy, const opt_vatt& attr, const std::vector<std::string>& held,
                           double vmin, double vmax, const nc::call_site& at) {
    // The range is written after the copied set, so a copied "valid_min" or "valid_max" is
    // replaced by the range of the values actually written.
    if (lcopy && attr) {
        set_attributes_to_var(ncid, varid, copied_attributes(attr->get(), held, false), at.croutine, at.cf, at.cv);
    }
    nc::put_att_double(ncid, varid, "valid_min", {vmin}, at);
    nc::put_att_double(ncid, varid, "valid_max", {vmax}, at);
}

/// A set counts as filled when its first entry carries a NetCDF type code.
bool filled(const opt_vatt& attr) { return attr && type_code(attr->get()[0].att_type) >= 1; }

} // namespace

coord_layout test_xyz(View<const double, 2> lon, View<const double, 2> lat, View<const float, 2> data) {
    const int nlo1 = lon.extent(0);
    const int nlo2 = lon.extent(1);
    const int nla1 = lat.extent(0);
    const int nla2 = lat.extent(1);
    const int nd1 = data.extent(0);
    const int nd2 = data.extent(1);

    if (nlo2 == 1 && nla2 == 1) {
        // A regular grid takes precedence over a single row: one latitude for a single-row
        // field is "1d".
        if (nlo1 == nd1) {
            if (nla1 == nd2) return coord_layout::regular;
            if (nlo1 == nla1 && nd2 == 1) return coord_layout::row;
        }
        fail({console::list_text("ERROR, mod_manip = >TEST_XYZ 1: longitude and latitude array do not match data!"),
              console::list_text("  => ix1,ix2 / iy1,iy2 / iz1,iz2 ="),
              console::list_text(nlo1, 1, " /", nla1, 1, " /", nd1, nd2), ""});
    }
    if (nlo1 == nd1 && nla1 == nd1 && nlo2 == nd2 && nla2 == nd2) return coord_layout::curvilinear;
    fail({console::list_text("ERROR, mod_manip = >TEST_XYZ 2: longitude and latitude array do not match data!"), ""});
}

void prepare_nc(writer_state& st, int ncid, std::optional<coord_layout> cdt, int ni, int nj, std::string_view cv_lo,
                std::string_view cv_la, std::string_view cv_t, View<const double, 2> vextrema, coord_ids& ids,
                std::string_view croutine, std::string_view cf, std::string_view cv, opt_vatt attr_lon,
                opt_vatt attr_lat, opt_vatt attr_t, const std::vector<std::string>& held) {
    const nc::call_site at{croutine, cf, cv};
    ZIRMO_ASSERT(vextrema.extent(0) == 3 && vextrema.extent(1) == 2, "vextrema is (3, 2)");
    if (filled(attr_lon)) st.lcopy_att_lon = true;
    if (filled(attr_lat)) st.lcopy_att_lat = true;
    if (filled(attr_t)) st.lcopy_att_tim = true;

    const auto nx = static_cast<std::size_t>(ni);
    const auto ny = static_cast<std::size_t>(nj);
    if (is_blank(cv_lo) || is_blank(cv_la)) {
        // Without coordinate names the grid is only its two dimensions.
        ids.id_x = nc::def_dim(ncid, "x", nx, at);
        ids.id_y = nc::def_dim(ncid, "y", ny, at);
    } else {
        ZIRMO_ASSERT(cdt.has_value(), "coordinate variables without a layout");
        if (*cdt == coord_layout::regular) {
            // A regular grid: each coordinate is the variable of its own dimension.
            ids.id_x = nc::def_dim(ncid, cv_lo, nx, at);
            ids.id_y = nc::def_dim(ncid, cv_la, ny, at);
            ids.id_lo = nc::def_var(ncid, cv_lo, NC_DOUBLE, {ids.id_x}, at);
            ids.id_la = nc::def_var(ncid, cv_la, NC_DOUBLE, {ids.id_y}, at);
        } else {
            ids.id_x = nc::def_dim(ncid, "x", nx, at);
            ids.id_y = nc::def_dim(ncid, "y", ny, at);
            ids.id_lo = nc::def_var(ncid, cv_lo, NC_DOUBLE, {ids.id_x, ids.id_y}, at);
            ids.id_la = nc::def_var(ncid, cv_la, NC_DOUBLE, {ids.id_x, ids.id_y}, at);
        }
        coordinate_attributes(ncid, ids.id_lo, st.lcopy_att_lon, attr_lon, held, vextrema(1, 1), vextrema(1, 2), at);
        coordinate_attributes(ncid, ids.id_la, st.lcopy_att_lat, attr_lat, held, vextrema(2, 1), vextrema(2, 2), at);
    }

    if (!is_blank(cv_t)) {
        ids.id_t = nc::def_dim(ncid, cv_t, NC_UNLIMITED, at);
        ids.id_tim = nc::def_var(ncid, cv_t, NC_DOUBLE, {ids.id_t}, at);
        coordinate_attributes(ncid, ids.id_tim, st.lcopy_att_tim, attr_t, held, vextrema(3, 1), vextrema(3, 2), at);
    }
}

} // namespace zirmo::io_ezcdf
