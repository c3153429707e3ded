// mod_grids: the source land-sea mask, derived from the first record of the source field or read
// from a mask file, then brought into the order of the coordinates of a regular source.
#include "grids/mod_conf_values.hpp"
#include "grids/mod_grids.hpp"

#include "grid_tools/mod_manip.hpp"
#include "netcdf_io/io_ezcdf.hpp"
#include "support/console.hpp"
#include "support/create.hpp"
#include "support/fatal.hpp"
#include "support/free_form.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zirmo::mod_grids {

using mod_conf::n3d_group;
using mod_conf::ninput_group;
using mod_conf::source_domain;

namespace {

constexpr std::int16_t sea = 1;
constexpr std::int16_t land = 0;

/// How the mask of a field-derived option tells land: the test applied to each value read.
enum class land_test {
    equals_missing, // "missing_value": the field's missing value
    at_least,       // "val+": values >= the threshold
    at_most,        // "val-": values <= the threshold
    equals,         // "value": values == the threshold
    not_a_number,   // "nan", "NaN": NaN values
};

bool is_land(land_test t, float w, float ref) {
    switch (t) {
    case land_test::equals_missing:
        // A missing value that is NaN marks the NaN values: no value equals it.
        return w == ref || (std::isnan(ref) && std::isnan(w));
    case land_test::at_least:
        return w >= ref;
    case land_test::at_most:
        return w <= ref;
    case land_test::equals:
        return w == ref;
    case land_test::not_a_number:
        return std::isnan(w);
    }
    return false;
}

float threshold_of(const ninput_group& in) {
    const std::optional<float> v = free_form::first_real(in.cv_lsm_in);
    if (!v) {
        fail({console::list_text("ERROR (get_src_conf of mod_grids) : cannot read a number from cv_lsm_in = \"",
                                 in.cv_lsm_in, "\""),
              console::list_text("      (the threshold of the land-sea mask option \"", in.cf_lsm_in, "\")")});
    }
    return *v;
}

/// Derives the mask from the first record of the source field, whatever the window of records:
/// level `jplev` of a source with levels in 2-D mode (into level 1 of the mask, the other levels
/// staying sea), every level in 3-D mode.
void mask_from_field(const ninput_group& in, source_domain& src, land_test t, float ref) {
    Array3f w = make_checked<Array3f>("mask_source_field", src.ni_in, src.nj_in, src.nk_in);
    const int jt0 = src.ltime ? 1 : 0;
    int nlev = 1;
    if (!src.l_int_3d) {
        const int jz0 = src.l3d ? in.jplev : 0;
        io_ezcdf::getvar_2d_r4(in.cf_in, in.cv_in, jz0, jt0, w.level(1), src.ntr);
    } else {
        io_ezcdf::getvar_3d(in.cf_in, in.cv_in, jt0, w, {}, {}, src.ntr);
        nlev = src.nk_in;
    }
    src.mask_in.fill(sea);
    for (int jk = 1; jk <= nlev; ++jk)
        for (int jj = 1; jj <= src.nj_in; ++jj)
            for (int ji = 1; ji <= src.ni_in; ++ji)
                if (is_land(t, w(ji, jj, jk), ref)) src.mask_in(ji, jj, jk) = land;
}

void mask_from_missing_value(const ninput_group& in, source_domain& src, mod_conf::run_names& names) {
    console::line("Opening land-sea mask from missing_value on source data!");
    const io_ezcdf::miss_info m = io_ezcdf::check_4_miss(in.cf_in, in.cv_in);
    names.ca_missval = m.cmiss;
    if (!m.lmv) {
        fail({console::list_text("ERROR (get_src_conf of mod_grids) : ", in.cv_in, " has no missing value attribute!"),
              console::list_text("      (in ", in.cf_in, ")")});
    }
    mask_from_field(in, src, land_test::equals_missing, m.rmiss);
}

void mask_from_threshold(const ninput_group& in, source_domain& src) {
    const float thr = threshold_of(in);
    land_test t = land_test::equals;
    if (in.cf_lsm_in == "val+") {
        console::line(" Land-sea mask is defined from values >=", thr);
        t = land_test::at_least;
    } else if (in.cf_lsm_in == "val-") {
        console::line(" Land-sea mask is defined from values <=", thr);
        t = land_test::at_most;
    } else {
        console::line(" Land-sea mask is defined from values ==", thr);
    }
    mask_from_field(in, src, t, thr);
}

void mask_from_nan(const ninput_group& in, source_domain& src) {
    console::line(" Land-sea mask is defined from values larger than", in.vmax);
    mask_from_field(in, src, land_test::not_a_number, 0.0F);
}

/// A mask file: one level of a 3-D mask for a level below the first, a 2-D mask in 2-D mode,
/// a 2-D mask copied to every s-level or a 3-D mask of z-levels in 3-D mode.
void mask_from_file(const ninput_group& in, const n3d_group& n3d, source_domain& src) {
    const io_ezcdf::var_dims d = io_ezcdf::dims(in.cf_lsm_in, in.cv_lsm_in);
    int n3 = d.nk;
    if (src.l3d && in.jplev >= 2) {
        if (n3 != src.nk_in) {
            fail({console::list_text("PROBLEM! You want to interpolate level", in.jplev),
                  console::list_text("but your source land-sea mask is not 3D!"),
                  console::list_text("=> set ldrown to false in the namelist"),
                  console::list_text("If you want to \"drown\" a level other than the surface,"),
                  console::list_text("please provide a 3D source land-sea mask")});
        }
        console::line("Opening 3D land-sea mask on source grid for level", in.jplev);
        console::line(in.cv_lsm_in);
        io_ezcdf::getmask_2d(in.cf_lsm_in, in.cv_lsm_in, src.mask_in.level(1), in.jplev);
        return;
    }
    if (!src.l_int_3d) {
        console::line("Opening land-sea mask file on source grid, ", in.cv_lsm_in);
        io_ezcdf::getmask_2d(in.cf_lsm_in, in.cv_lsm_in, src.mask_in.level(1));
        return;
    }
    const bool sigma = n3d.ctype_z_in == "sigma";
    if (sigma) n3 = n3d.ssig_in.nlevels;
    if (n3 != src.nk_in) {
        fail(console::list_lines(
            {"We need to open the 3D source land-sea mask,", "but the vertical dimension of it does not match!"}));
    }
    if (sigma) {
        console::line("Opening 2D land-sea mask file on source grid: ", in.cf_lsm_in);
        io_ezcdf::getmask_2d(in.cf_lsm_in, in.cv_lsm_in, src.mask_in.level(1));
        for (int jz0 = 2; jz0 <= src.nk_in; ++jz0) copy_view(src.mask_in.level(1), src.mask_in.level(jz0));
    } else {
        console::line("Opening 3D land-sea mask file on source grid, ", in.cv_lsm_in);
        io_ezcdf::getmask_3d(in.cf_lsm_in, in.cv_lsm_in, src.mask_in);
    }
}

} // namespace

void get_src_mask(const ninput_group& ninput, const n3d_group& n3d, source_domain& src, mod_conf::run_names& names) {
    src.mask_in.fill(sea);
    if (ninput.ldrown) {
        const Text<mod_conf::path_len>& c = ninput.cf_lsm_in;
        if (c == "missing_value") {
            mask_from_missing_value(ninput, src, names);
        } else if (c == "val+" || c == "val-" || c == "value") {
            mask_from_threshold(ninput, src);
        } else if (c == "nan" || c == "NaN") {
            mask_from_nan(ninput, src);
        } else {
            mask_from_file(ninput, n3d, src);
        }
    }
    // The mask is in the file's order: reversed first, then rotated, as the coordinates were.
    orient_as_coordinates(src, src.mask_in.view());
}

} // namespace zirmo::mod_grids
