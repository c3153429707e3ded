// mod_grids: the target grid configuration. The target coordinates are built as a regular
// spherical grid or read from a file, with the attribute sets the output carries for them; the
// target levels of a 3-D interpolation are read or computed; the target land-sea mask is set.
#include "grids/mod_conf_values.hpp"
#include "grids/mod_grids.hpp"
#include "grids/mod_grids_trg.hpp"
#include "grids/mod_scoord.hpp"

#include "netcdf_io/io_ezcdf.hpp"
#include "support/console.hpp"
#include "support/create.hpp"
#include "support/fatal.hpp"
#include "support/free_form.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace zirmo::mod_grids {

using mod_conf::n3d_group;
using mod_conf::nhtarget_group;
using mod_conf::target_domain;

namespace trg_detail {

namespace {

/// One step and the number of points it gives over `span` degrees, or a stop naming the setting.
/// The quotient is formed in single precision: 360 / 0.1 is then exactly 3600, where the double
/// quotient of the same single-precision step would fall just below and truncate to 3599.
std::pair<float, int> step_and_size(std::string_view routine, std::string_view setting, std::string_view text,
                                    float span, std::string_view size_name, std::string_view axis) {
    const std::string head = "ERROR (" + std::string(routine) +
                             " of mod_grids): spheric target grid: " + std::string(setting) + " = \"" +
                             std::string(text) + "\"";
    const std::string hint = " => " + std::string(setting) + " must hold the " + std::string(axis) +
                             " step in degrees, a number that gives " + std::string(size_name) + " = " +
                             console::real_text(span) + " / step of at least 1";
    const std::optional<float> step = free_form::first_real(text);
    if (!step || !(*step > 0.0F)) {
        fail(console::list_lines({head + " is not a positive number!", hint}));
    }
    const float q = span / *step;
    // 2147483648 is the first single-precision value beyond an int.
    if (!(q >= 1.0F) || !(q < 2147483648.0F)) {
        const std::string what = q < 1.0F ? std::string(size_name) + " = " + std::to_string(static_cast<int>(q))
                                          : "too many points for " + std::string(size_name);
        fail(console::list_lines({head + " gives " + what + "!", hint}));
    }
    return {*step, static_cast<int>(q)};
}

} // namespace

spheric_steps read_spheric_steps(std::string_view routine, std::string_view cv_lon_out, std::string_view cv_lat_out) {
    spheric_steps st;
    std::tie(st.dx, st.ni) = step_and_size(routine, "cv_lon_out", cv_lon_out, 360.0F, "ni_out", "longitude");
    std::tie(st.dy, st.nj) = step_and_size(routine, "cv_lat_out", cv_lat_out, 180.0F, "nj_out", "latitude");
    return st;
}

} // namespace trg_detail

namespace {

constexpr std::string_view spheric = "spheric";
/// The long name of the depth axis of an output on s-levels.
constexpr std::string_view s_axis_long_name = "s-coordinate of the target levels";

bool is_spheric(const nhtarget_group& h) { return h.cf_x_out == spheric; }

/// The centres of the cells of the spherical grid of steps dx, dy: (i - 1) dx + dx / 2 and
/// (j - 1) dy + dy / 2 - 90. The products are formed in double precision and the constant terms
/// in single precision, then widened: with dy = 0.3 the first latitude is -89.8499984741211.
void build_spheric(float dx, float dy, target_domain& trg) {
    const double lon0 = double(0.5F * dx);
    const double lat0 = double(0.5F * dy - 90.0F);
    for (int ji = 1; ji <= trg.ni_out; ++ji) trg.lon_out(ji, 1) = static_cast<double>(ji - 1) * double(dx) + lon0;
    for (int jj = 1; jj <= trg.nj_out; ++jj) trg.lat_out(jj, 1) = static_cast<double>(jj - 1) * double(dy) + lat0;
}

void target_coordinates(const target_setup& s) {
    nhtarget_group& h = s.nhtarget;
    target_domain& trg = s.trg;
    if (h.lregout && is_spheric(h)) {
        const trg_detail::spheric_steps st = trg_detail::read_spheric_steps("get_trg_conf", h.cv_lon_out, h.cv_lat_out);
        h.cv_lon_out = "lon";
        h.cv_lat_out = "lat";
        console::line("  * dx, dy =", st.dx, st.dy);
        console::line("  * ni_out, nj_out =", trg.ni_out, trg.nj_out);
        console::line();
        build_spheric(st.dx, st.dy, trg);
    } else {
        rd_grid(s.ninput.ivect, h.lregout, h.cf_x_out, h.cv_lon_out, h.cv_lat_out, trg.lon_out, trg.lat_out,
                trg.l_2d_grid_yet_regular);
    }
    if (h.lregout) {
        console::line();
        console::line("Target Longitude array (deg.E):");
        console::formatted(trg_detail::values_line(trg.lon_out.values()));
        console::line();
        console::line("Target Latitude array (deg.N):");
        console::formatted(trg_detail::values_line(trg.lat_out.values()));
        console::line();
        console::line();
    }
}

/// An attribute set holding the text attributes `texts` (name, value), in their order; the other
/// fields of the entries stay as they were. Returns their number.
int texts_only(io_ezcdf::vatt_set& set, std::initializer_list<std::pair<std::string_view, std::string_view>> texts) {
    for (io_ezcdf::vatt_entry& e : set.entries()) e.att_name = io_ezcdf::vatt_null;
    std::size_t k = 0;
    for (const auto& [name, text] : texts) {
        io_ezcdf::vatt_entry& e = set[k++];
        e.att_name = name;
        e.att_type = io_ezcdf::attribute_type::nc_char;
        e.att_text = text;
        e.att_len = static_cast<int>(text.size());
    }
    return static_cast<int>(k);
}

/// An attribute set holding the single text attribute "units" = `units`.
int units_only(io_ezcdf::vatt_set& set, std::string_view units) { return texts_only(set, {{"units", units}}); }

void coordinate_attributes(const target_setup& s) {
    const nhtarget_group& h = s.nhtarget;
    mod_conf::output_attributes& a = s.attributes;
    if (is_spheric(h)) {
        a.nb_att_lon = units_only(a.vatt_info_lon, "degrees_east");
        a.nb_att_lat = units_only(a.vatt_info_lat, "degrees_north");
    } else {
        a.nb_att_lon = io_ezcdf::getvar_attributes(h.cf_x_out, h.cv_lon_out, a.vatt_info_lon);
        a.nb_att_lat = io_ezcdf::getvar_attributes(h.cf_x_out, h.cv_lat_out, a.vatt_info_lat);
    }
}

/// `lon_out_b` keeps the longitudes as read or built (the output carries them); `lon_out`, which
/// the interpolation uses, has 360 added to the negative ones.
void shift_longitudes(target_domain& trg) {
    trg.lon_out_b = trg.lon_out;
    for (double& v : trg.lon_out.values())
        if (v < 0.0) v += 360.0;
}

} // namespace

namespace trg_detail {

std::vector<float> first_column(View<const float, 3> depth) {
    std::vector<float> v;
    for (int jk = 1; jk <= depth.extent(2); ++jk) v.push_back(depth(1, 1, jk));
    return v;
}

void print_target_depths(const std::vector<float>& depths) {
    console::line();
    console::line("Target Depths =");
    console::formatted(values_line(depths));
    console::line();
}

} // namespace trg_detail

namespace {

void target_levels(const target_setup& s) {
    n3d_group& z = s.n3d;
    target_domain& trg = s.trg;
    mod_conf::output_attributes& a = s.attributes;
    if (is_spheric(s.nhtarget)) {
        z.cf_z_out = z.cf_z_in;
        z.cv_z_out = z.cv_z_in;
    }
    if (z.ctype_z_out == "sigma") {
        io_ezcdf::getvar_2d_r4(z.cf_bathy_out, z.cv_bathy_out, 0, 0, trg.bathy_out);
        mod_scoord::depth_from_scoord(z.ssig_out, trg.bathy_out, trg.depth_out);
        // The output's axis holds the s value of each level (-1 at the sea floor, 0 at the
        // surface): attributes of its own, none of the bathymetry's, which are those of a depth in
        // metres on the horizontal grid.
        a.nb_att_z = texts_only(a.vatt_info_z, {{"long_name", s_axis_long_name}, {"positive", "up"}, {"axis", "Z"}});
    } else if (z.ctype_z_out == "z") {
        // Held once, as column (1, 1): the depths of every column.
        ZIRMO_ASSERT(mod_conf::one_depth_column(trg.level_kind_out), "z levels held as one column");
        rd_vgrid(trg.nk_out, z.cf_z_out, z.cv_z_out, trg.depth_out.column(1, 1));
        trg.nz_inc_out = z_level_order(trg.depth_out.column(1, 1), z.cf_z_out, z.cv_z_out);
        a.nb_att_z = io_ezcdf::getvar_attributes(z.cf_z_out, z.cv_z_out, a.vatt_info_z);
        trg_detail::print_target_depths(trg_detail::first_column(trg.depth_out));
        if (trg.nz_inc_out == -1) {
            console::line(" => depths decreasing with the level index: the levels are interpolated in reversed order"
                          " and written in the order of the file");
            console::line();
        }
    } else {
        fail(console::list_lines({"", "Not a valid target vertical coordinate"}));
    }
}

/// One deeper level of a 3-D field interpolated in 2-D: its mask is not known, nothing is masked.
void mask_at_depth_unknown(target_domain& trg) {
    const std::string stars(64, '*');
    console::line();
    console::line(stars);
    console::line("We do not know target mask yet, since it is at a given depth!");
    console::line("--> next version of ZIRMO!");
    console::line("So we do not mask target file");
    console::line(stars);
    console::line();
    trg.mask_out.fill(1);
}

/// The mask is 0 where the mask variable of the target grid file holds its missing value.
void mask_from_missing_value(const target_setup& s) {
    const nhtarget_group& h = s.nhtarget;
    target_domain& trg = s.trg;
    console::line("Opening target land-sea mask from missing_value!");
    const io_ezcdf::miss_info mi = io_ezcdf::check_4_miss(h.cf_x_out, h.cv_lsm_out);
    s.names.ca_missval = mi.cmiss;
    if (!mi.lmv) {
        fail({console::list_text("ERROR lili (get_trg_conf of mod_grids) : ", h.cv_lsm_out,
                                 " has no missing value attribute!"),
              console::list_text("      (in ", h.cf_x_out, ")")});
    }
    Array3f values = make_checked<Array3f>("mask_out_values", trg.ni_out, trg.nj_out, trg.nk_out);
    if (s.src.l_int_3d) {
        io_ezcdf::getvar_3d(h.cf_x_out, h.cv_lsm_out, 1, values);
    } else {
        io_ezcdf::getvar_2d_r4(h.cf_x_out, h.cv_lsm_out, 1, 1, values.level(1));
    }
    trg.mask_out.fill(1);
    for (std::size_t n = 0; n < values.values().size(); ++n)
        if (values.values()[n] == mi.rmiss) trg.mask_out.values()[n] = 0;
}

/// A masked 2-D output needs a mask: a blank `cf_lsm_out` names no file to read it from.
[[noreturn]] void stop_no_mask_file() {
    fail(console::list_lines(
        {"ERROR (get_trg_conf of mod_grids): lmout = .true. asks for a masked output, but cf_lsm_out is blank:"
         " no target land-sea mask file is named!",
         "=> give cf_lsm_out, a file holding the land-sea mask of the target grid (1 sea, 0 land), and "
         "cv_lsm_out, its variable;",
         "=> or cf_lsm_out = 'missing_value': the land is where cv_lsm_out of the target grid file cf_x_out holds "
         "its missing value (not for a \"spheric\" target, which has no file);",
         "=> or cf_lsm_out = 'val': nothing is read, the values out of vmin ... vmax get rmaskvalue;",
         "=> or lmout = .false.: the output is not masked."}));
}

void mask_from_file(const target_setup& s) {
    const nhtarget_group& h = s.nhtarget;
    target_domain& trg = s.trg;
    const std::string_view opening_2d = "Opening 2D land-sea mask file on target grid: ";
    if (!s.src.l_int_3d) {
        if (h.cf_lsm_out.blank()) stop_no_mask_file();
        console::line(opening_2d, h.cf_lsm_out);
        io_ezcdf::getmask_2d(h.cf_lsm_out, h.cv_lsm_out, trg.mask_out.level(1));
    } else if (h.cf_lsm_out.blank() || h.cv_lsm_out.blank()) {
        console::line("WARNING: no target 3D land-sea mask provided (cf_lsm_out)!");
        trg.mask_out.fill(1);
    } else if (s.n3d.ctype_z_out == "sigma") {
        // The s-levels follow the bottom: every level has the mask of the surface.
        console::line(opening_2d, h.cf_lsm_out);
        io_ezcdf::getmask_2d(h.cf_lsm_out, h.cv_lsm_out, trg.mask_out.level(1));
        for (int jk = 2; jk <= trg.nk_out; ++jk) copy_view(trg.mask_out.level(1), trg.mask_out.level(jk));
    } else {
        console::line("Opening 3D land-sea mask file on target grid: ", h.cf_lsm_out);
        console::line("             => name mask : ", h.cv_lsm_out);
        io_ezcdf::getmask_3d(h.cf_lsm_out, h.cv_lsm_out, trg.mask_out);
        console::line();
    }
    console::line();
}

void target_mask(const target_setup& s) {
    const nhtarget_group& h = s.nhtarget;
    target_domain& trg = s.trg;
    if (s.src.l3d && s.ninput.jplev > 1) {
        mask_at_depth_unknown(trg);
    } else if (h.cf_lsm_out == "missing_value") {
        mask_from_missing_value(s);
    } else if (h.cf_lsm_out == "val") {
        console::line(" ** the masked region on target domain will be where field = ", h.rmaskvalue);
        trg.mask_out.fill(1);
        console::line();
    } else {
        mask_from_file(s);
    }
}

} // namespace

void get_trg_conf(const target_setup& s) {
    target_coordinates(s);
    coordinate_attributes(s);
    shift_longitudes(s.trg);
    if (s.src.l_int_3d) target_levels(s);
    if (s.src.l_int_3d || s.nhtarget.lmout) target_mask(s);
}

} // namespace zirmo::mod_grids
