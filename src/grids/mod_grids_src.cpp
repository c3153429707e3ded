// mod_grids: the source domain set-up: sizes and kind of run, the records to treat and their
// times, the source arrays, then the grid and mask (mod_grids_src_conf.cpp), the extrema of the
// ordered coordinates and the fold kind of the source.
#include "grids/mod_conf_values.hpp"
#include "grids/mod_grids.hpp"

#include "netcdf_io/io_ezcdf.hpp"
#include "support/console.hpp"
#include "support/create.hpp"
#include "support/fatal.hpp"

#include <algorithm>
#include <string>

namespace zirmo::mod_grids {

using mod_conf::n3d_group;
using mod_conf::nhtarget_group;
using mod_conf::ninput_group;
using mod_conf::source_domain;

namespace {

/// Sizes of the field variable as `dims` gives them: levels and records are -1 when absent.
struct field_dims {
    int nk = -1;   // levels (a third dimension that is not the record dimension)
    int nrec = -1; // records
};

/// jplev = -1: the third dimension of the field is its time axis.
void force_time_axis(const ninput_group& in, const field_dims& d, source_domain& src) {
    if (d.nk == -1) {
        // Without a third dimension there would be no record to treat, and a run that writes
        // nothing.
        fail({console::list_text("ERROR (know_dim_in)! variable ", in.cv_in,
                                 " has no third dimension to take as time axis!"),
              console::list_text("   => \"jplev = -1\" needs a field of three dimensions (x, y, time),"),
              console::list_text("      the third one not being its record dimension!")});
    }
    console::line();
    src.ntr = d.nk;
    src.ntr0 = d.nk;
    console::line("WARNING: know_dim_in of mod_grids !!!");
    console::line("   => we force source field \"", in.cv_in, "\" to be 2D + time !!!");
    console::line("   => because you specified \"jplev = -1\" in the namelist!");
    console::line("   => the time-record dimension is therefore:", src.ntr);
    console::line();
    src.j_stop = src.ntr;
}

void warn_3d_interpolation() {
    const std::string rule(58, '~');
    console::line();
    console::line(rule);
    console::line("WARNING: We are going to perform a 3D interpolation !!!");
    console::line("      => if this is not what you want, please specify ");
    console::line("         which level (jplev) should be interpolated.");
    console::line(rule);
    console::line();
}

/// A field empty along a horizontal dimension (an unlimited one with no entry yet) has no
/// source point to interpolate from: it stops the run naming the variable and the dimension.
void check_points(const ninput_group& in, const source_domain& src) {
    if (src.ni_in != 0 && src.nj_in != 0) return;
    const char* axis = src.ni_in == 0 ? "first (longitude)" : "second (latitude)";
    fail({console::list_text("ERROR (know_dim_in)! variable ", in.cv_in, " of ", in.cf_in, " has no point along its ",
                             axis, " dimension!"),
          console::list_text("   => its length is 0: a source field needs points along both horizontal dimensions")});
}

/// A field with a level dimension: the level to treat, or a 3-D interpolation.
void field_with_levels(const ninput_group& in, const field_dims& d, source_domain& src) {
    src.l3d = true;
    src.nk_in = d.nk;
    console::line("Number of level into source file =", d.nk);
    if (in.jplev == 0) {
        warn_3d_interpolation();
        src.l_int_3d = true;
    } else if (in.jplev < 1 || in.jplev > d.nk) {
        fail({console::list_text("Level jplev is wrong! -> number of level =", d.nk),
              console::list_text("In the namelist, jplev =", in.jplev)});
    } else {
        console::line("We are going to interpolate level", in.jplev, " of source file");
    }
    if (d.nrec < 1) {
        console::line("Variable is 3D without time axis");
        src.ntr0 = 1;
    } else {
        console::line("Variable is 3D + time !");
        src.ntr0 = d.nrec;
    }
}

/// The records of the file, from its record dimension and levels.
void count_records(const ninput_group& in, const field_dims& d, source_domain& src) {
    if (d.nrec == -1) src.ltime = false;
    if (d.nk == -1) {
        src.l3d = false;
        if (d.nrec > 0) {
            console::line("Variable is 2D with time axis");
            src.ntr0 = d.nrec;
        } else {
            console::line("Variable is 2D without time axis");
            src.ntr0 = 1;
        }
    } else {
        field_with_levels(in, d, src);
    }
    src.j_stop = src.ntr0;
    src.ntr = src.ntr0;
    if (!src.ltime) src.ntr0 = src.ntr = src.j_stop = 1;
}

/// The window jt1 ... jt2 when both are > 0, always tested against the record dimension.
void record_window(const ninput_group& in, const field_dims& d, source_domain& src) {
    if (in.jt1 > 0 && in.jt2 > 0) {
        src.ntr = in.jt2 - in.jt1 + 1;
        src.j_start = in.jt1;
        src.j_stop = in.jt2;
        if (src.ntr > d.nrec || in.jt1 > in.jt2 || in.jt2 > d.nrec) {
            fail({console::list_text(), console::list_text("Check jt1 and jt2 in the namelist:"),
                  "=> the time dimension of " + in.cv_in.str() + " is " + console::fmt_i(d.nrec, 5),
                  "   and you specified jt1, jt2 =" + console::fmt_i(in.jt1, 5) + " ," + console::fmt_i(in.jt2, 5)});
        }
    } else {
        src.j_start = 1;
    }
}

/// A "sigma" source in 3-D mode has the s-levels of `ssig_in`; the field must hold as many.
void sigma_levels(const ninput_group& in, const n3d_group& n3d, source_domain& src) {
    const int nlevels = n3d.ssig_in.nlevels;
    if (nlevels < 1) {
        fail(
            {console::list_text("ERROR (know_dim_in)! a sigma source needs s-levels, but ssig_in%nlevels =", nlevels)});
    }
    if (src.nk_in < nlevels) {
        fail({console::list_text("ERROR (know_dim_in)! variable ", in.cv_in, " has", src.nk_in,
                                 " levels, fewer than ssig_in%nlevels =", nlevels)});
    }
    if (src.nk_in > nlevels) {
        console::line("WARNING: know_dim_in of mod_grids !!!");
        console::line("   => variable ", in.cv_in, " has", src.nk_in, " levels, more than ssig_in%nlevels =", nlevels);
        console::line("   => only its first", nlevels, " levels are interpolated!");
    }
    src.nk_in = nlevels;
}

/// The arrays of the source domain, created before anything is read: sizes beyond what the
/// arrays take, or memory that cannot be had, stop the run naming the array and its extents.
void create_arrays(const ninput_group& in, const n3d_group& n3d, source_domain& src, mod_conf::record_fields& f) {
    const int ni = src.ni_in, nj = src.nj_in, nk = src.nk_in;
    create_checked(f.data_in, "data_in", ni, nj);
    create_checked(src.mask_in, "mask_in", ni, nj, nk);
    create_checked(f.data_in_b, "data_in_b", ni, nj);
    // The 2-D driver resets the mask from this copy at every record; the 3-D driver never reads it.
    if (!src.l_int_3d) create_checked(src.mask_in_b, "mask_in_b", ni, nj, nk);
    create_checked(src.vt0, "vt0", src.ntr0);
    create_checked(src.vt, "vt", src.ntr); // every time 0 until they are read or built
    if (in.lregin) {
        create_checked(src.lon_in, "lon_in", ni, 1);
        create_checked(src.lat_in, "lat_in", nj, 1);
    } else {
        create_checked(src.lon_in, "lon_in", ni, nj);
        create_checked(src.lat_in, "lat_in", ni, nj);
    }
    if (src.l_int_3d) {
        create_checked(f.data3d_in, "data3d_in", ni, nj, nk);
        // z levels have the same depths in every column: they are held once, as column (1, 1).
        src.level_kind_in = n3d.ctype_z_in == "z" ? mod_conf::level_kind::z : mod_conf::level_kind::s;
        if (mod_conf::one_depth_column(src.level_kind_in)) {
            create_checked(src.depth_in, "depth_in", 1, 1, nk);
        } else {
            create_checked(src.depth_in, "depth_in", ni, nj, nk);
        }
        if (n3d.ctype_z_in == "sigma") create_checked(src.bathy_in, "bathy_in", ni, nj);
    }
}

/// The time variable holds a value for each record of the field: one that holds fewer (a variable
/// of another dimension) stops the run naming both, rather than the read failing beyond its end.
/// A scalar time variable holds one value, the time of a field of one record.
void check_time_values(const ninput_group& in, const source_domain& src) {
    long long values = 1;
    if (io_ezcdf::var_rank(in.cf_in, in.cv_t_in) > 0) {
        const io_ezcdf::var_dims t = io_ezcdf::dims(in.cf_in, in.cv_t_in);
        values = static_cast<long long>(t.ni) * std::max(t.nj, 1) * std::max(t.nk, 1) * std::max(t.nt, 1);
    }
    if (values >= src.ntr0) return;
    fail({console::list_text("ERROR (src_domain)! time variable ", in.cv_t_in, " of ", in.cf_in, " has", values,
                             values == 1 ? " value," : " values,", " fewer than the", src.ntr0, " records of ",
                             in.cv_in, "!")});
}

/// The times of the records to treat: read from the file with their attributes, or built from
/// an origin and a step.
void record_times(const ninput_group& in, const nhtarget_group& nh, source_domain& src,
                  mod_conf::output_attributes& att) {
    if (!src.ltime) return;
    if (!nh.lct) {
        check_time_values(in, src);
        io_ezcdf::getvar_1d_r8(in.cf_in, in.cv_t_in, src.vt0);
        for (int n = 1; n <= src.ntr; ++n) src.vt(n) = src.vt0(src.j_start + n - 1);
        att.nb_att_t = io_ezcdf::getvar_attributes(in.cf_in, in.cv_t_in, att.vatt_info_t);
        return;
    }
    // Built in single precision: n counts the records treated, so the first one gets t0 + t_stp.
    for (int n = 1; n <= src.ntr; ++n) src.vt(n) = static_cast<double>(static_cast<float>(n) * nh.t_stp + nh.t0);
    att.nb_att_t = 1;
    for (io_ezcdf::vatt_entry& e : att.vatt_info_t.entries()) e.att_name = io_ezcdf::vatt_null;
    io_ezcdf::vatt_entry& units = att.vatt_info_t[0];
    units.att_name = "units";
    units.att_type = io_ezcdf::attribute_type::nc_char;
    units.att_text = "unknown";
    units.att_len = 7;
}

void extrema(source_domain& src) {
    const auto [lon_lo, lon_hi] = std::minmax_element(src.lon_in.values().begin(), src.lon_in.values().end());
    const auto [lat_lo, lat_hi] = std::minmax_element(src.lat_in.values().begin(), src.lat_in.values().end());
    src.min_lon_in = *lon_lo;
    src.max_lon_in = *lon_hi;
    src.min_lat_in = *lat_lo;
    src.max_lat_in = *lat_hi;
}

void fold_of_source(const ninput_group& in, source_domain& src) {
    console::line();
    // The source is tested on its latitudes, under the name of its longitudes.
    src.gt_orca_in = is_orca_north_fold(src.lat_in, in.cv_lon_in.str());
    src.i_orca_in = src.gt_orca_in.ifold;
    if (src.i_orca_in == fold_t_pivot) console::line(" Source grid is an ORCA grid with north-pole T-point folding!");
    if (src.i_orca_in == fold_f_pivot) console::line(" Source grid is an ORCA grid with north-pole F-point folding!");
    console::line();
}

} // namespace

void know_dim_in(const ninput_group& ninput, const n3d_group& n3d, source_domain& src) {
    src.l3d = false;
    src.l_int_3d = false;
    src.ltime = true;
    src.nk_in = 1;

    const io_ezcdf::var_dims v = io_ezcdf::dims(ninput.cf_in, ninput.cv_in);
    src.ni_in = v.ni;
    src.nj_in = v.nj;
    const field_dims d{v.nk, v.nt};
    if (src.nj_in == -1) {
        fail({console::list_text("ERROR (know_dim_in)! variable ", ninput.cv_in, " should be at least 2D!!!"),
              console::list_text("   => it has a single space dimension in ", ninput.cf_in)});
    }
    check_points(ninput, src);

    if (ninput.jplev == -1) {
        force_time_axis(ninput, d, src);
    } else {
        count_records(ninput, d, src);
    }
    record_window(ninput, d, src);
    if (src.l_int_3d && n3d.ctype_z_in == "sigma") sigma_levels(ninput, n3d, src);
}

void src_domain(ninput_group& ninput, const n3d_group& n3d, const mod_conf::noutput_group& noutput,
                const nhtarget_group& nhtarget, source_domain& src, mod_conf::record_fields& fields,
                mod_conf::output_attributes& attributes, mod_conf::run_names& names) {
    know_dim_in(ninput, n3d, src);
    create_arrays(ninput, n3d, src, fields);
    record_times(ninput, nhtarget, src, attributes);
    get_src_conf(ninput, n3d, noutput, src, names);
    extrema(src);
    fold_of_source(ninput, src);
}

} // namespace zirmo::mod_grids
