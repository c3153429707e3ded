// mod_conf: the values the run state is made of, one per namelist group and one per domain.
//
// They are defined here, in the grids layer, so that the domain set-up and the interpolation
// drivers receive the parts they need (namelist groups and domains, often `const`) without
// including the run control above them; `mod_conf::RunState` (control/mod_conf.hpp) aggregates
// them. Member names are the run state's names.
//
// Texts are held without their trailing blanks and cut to their declared length (`Text<N>`).
// Arrays start "not created"; the domain set-up creates them and releases them at the end of
// the run. (ji, jj, jk) are 1-based; ji runs east-west and varies fastest.
#pragma once

#include "grids/mod_grids.hpp"
#include "grids/mod_scoord.hpp"
#include "netcdf_io/io_ezcdf_types.hpp"
#include "support/array.hpp"
#include "support/text.hpp"

#include <cstddef>

namespace zirmo::mod_conf {

using io_ezcdf::vatt_set;
using mod_grids::north_fold;
using mod_grids::orca_fold;
using mod_scoord::scoord_params;

/// Length of a file path setting.
inline constexpr std::size_t path_len = 400;
/// Length of a variable name setting.
inline constexpr std::size_t name_len = 80;

/// The kind of a domain's levels, set by the set-up that creates their depths: z levels have the
/// same depths in every column and hold them once, as column (1, 1) of an array (1, 1, nk);
/// s-levels hold the depths of every column, (ni, nj, nk), whatever the number of columns.
enum class level_kind { z, s };

/// True when the depths of levels of kind `k` are held as one column that serves every column.
inline bool one_depth_column(level_kind k) { return k == level_kind::z; }

/// Namelist group `ninput`: source field and source grid.
struct ninput_group {
    int ivect = 0;             // 0 scalar; 1, 2: first, second component of a vector
    bool lregin = false;       // the source grid is regular
    Text<path_len> cf_in;      // file of the source field
    Text<name_len> cv_in;      // source field variable
    Text<name_len> cv_t_in;    // source time variable; "missing_rec" switches lct on
    int jt1 = 0;               // first source record (window only when jt1 > 0 and jt2 > 0)
    int jt2 = 0;               // last source record
    int jplev = 0;             // level to treat; 0: 3-D interpolation; -1: third dimension is time
    Text<path_len> cf_x_in;    // file of the source coordinates
    Text<name_len> cv_lon_in;  // source longitude variable
    Text<name_len> cv_lat_in;  // source latitude variable
    Text<path_len> cf_lsm_in;  // source mask file, or a keyword building the mask from the field
    Text<name_len> cv_lsm_in;  // source mask variable (threshold text for the "val" keywords)
    bool ldrown = false;       // extrapolate sea values over land before interpolating
    int ewper = 0;             // east-west periodicity of the source (< 0: not periodic)
    float vmax = 0.0F;         // upper bound of the interpolated values
    float vmin = 0.0F;         // lower bound of the interpolated values
    int ismooth = 0;           // smoothing passes over the source field
    Text<path_len> cf_coor_in; // accepted and not used
};

/// Namelist group `n3d`: vertical grids (read only when jplev = 0).
struct n3d_group {
    Text<path_len> cf_z_in;           // file of the source depths
    Text<name_len> cv_z_in;           // source depth variable
    Text<path_len> cf_z_out;          // file of the target depths
    Text<name_len> cv_z_out;          // target depth variable
    Text<name_len> cv_z_out_name;     // depth axis name in the output (blank: cv_z_out)
    Text<80> cf_bathy_in;             // file of the source bathymetry
    Text<name_len> cv_bathy_in;       // source bathymetry variable
    Text<80> cf_bathy_out;            // file of the target bathymetry
    Text<name_len> cv_bathy_out;      // target bathymetry variable
    Text<name_len> ctype_z_in = "z";  // source vertical coordinate: "z" or "sigma"
    scoord_params ssig_in;            // source s-coordinate parameters
    Text<name_len> ctype_z_out = "z"; // target vertical coordinate: "z" or "sigma"
    scoord_params ssig_out;           // target s-coordinate parameters
};

/// Namelist group `noutput`: method and output naming.
struct noutput_group {
    Text<5> cmethod;         // "akima", "bilin" or "no_xy"
    Text<name_len> cv_t_out; // output time variable
    Text<name_len> cv_out;   // output field variable ("uraw"/"vraw" for a vector component)
    Text<name_len> cu_out;   // output units (blank: those of the source)
    Text<path_len> cln_out;  // output long name (blank: that of the source)
    Text<path_len> cd_out;   // output directory
    Text<path_len> csource;  // short name of the source configuration
    Text<path_len> ctarget;  // short name of the target configuration
    Text<path_len> cextra;   // extra word of the output name
};

/// Namelist group `nhtarget`: target grid and output masking.
struct nhtarget_group {
    bool lregout = false;              // the target grid is regular
    Text<path_len> cf_x_out;           // target coordinates file, or "spheric"
    Text<name_len> cv_lon_out = "lon"; // target longitude name (step in degrees for "spheric")
    Text<name_len> cv_lat_out = "lat"; // target latitude name (step in degrees for "spheric")
    Text<path_len> cf_lsm_out;         // target mask file, or "missing_value" / "val"
    Text<name_len> cv_lsm_out;         // target mask variable
    bool lmout = false;                // mask the output with the target mask
    float rmaskvalue = 0.0F;           // value of masked and out-of-bound output points
    bool lct = false;                  // build the output time from t0 and t_stp
    float t0 = 0.0F;                   // time origin when lct
    float t_stp = 0.0F;                // time step when lct
    int ewper_out = 0;                 // east-west periodicity of the target
};

/// The names of the run.
struct run_names {
    Text<path_len> cf_nml_zirmo = "namelist"; // path of the namelist file
    Text<path_len> cf_short;                  // output file name
    Text<path_len> cf_out;                    // output file path
    Text<path_len> cpat;                      // configuration label; names the mapping file
    Text<path_len> cf_misc;                   // used nowhere
    Text<name_len> ca_missval;                // missing-value attribute found on a mask field
};

/// The source domain: what its set-up finds and creates.
struct source_domain {
    // --- sizes
    int ni_in = 0, nj_in = 0, nk_in = 0; // source points along i, j; levels

    // --- flags found while the domain is set up
    bool l3d = false;                   // the source field has a level dimension
    bool l_int_3d = false;              // a 3-D interpolation is done
    bool ltime = false;                 // the source field has a record dimension
    bool l_glob_lon_wize = false;       // the source covers all longitudes
    bool l_glob_lat_wize = false;       // the source reaches 88 degrees or more
    bool l_2d_grid_yet_regular = false; // 2-D source coordinates passed the regularity test
    bool l_lon_cover_changed = false;   // the longitude window or the global class of the source is
                                        // not the one the earlier mapping rules gave it: a mapping
                                        // file built under those rules may not fit this source

    // --- time window
    int ntr = 0;     // records to treat
    int ntr0 = 0;    // records of the source file
    int j_start = 0; // first source record treated
    int j_stop = 0;  // last source record treated
    Array1d vt;      // (ntr) time of each treated record
    Array1d vt0;     // (ntr0) times of all source records

    // --- orientation and extrema
    int nlat_inc_in = 0;                     // regular source: -1 when its rows were reversed, else 1
    int nlon_inc_in = 0;                     // regular source: -1 when its longitudes were rotated, else 1
    int i_chg_lon = 0;                       // column at which the regular source longitude wraps
    bool l_curv_rows_reversed = false;       // curvilinear source of a bilinear run stored north to south:
                                             // its rows were reversed so that latitude grows with j
    double lon_min_1 = 0.0, lon_max_1 = 0.0; // source longitude range before the longitude fix
    double min_lon_in = 0.0, max_lon_in = 0.0, min_lat_in = 0.0, max_lat_in = 0.0; // source extrema

    // --- longitude window of a regional source, its coverage: lon_min_1 ... lon_max_1, or for a
    // source across 180 E stored in -180 ... 180 the extremes after +360 on its negative longitudes
    double lon_cover_min = 0.0, lon_cover_max = 0.0;

    // --- north fold
    orca_fold gt_orca_in;                    // fold test of the source
    north_fold i_orca_in = north_fold::none; // fold kind of the source (code 0, 4 or 6)
    Text<1> c_orca_in;                       // used nowhere

    // --- arrays
    Array2d lon_in, lat_in; // (ni_in, nj_in), regular: (ni_in, 1), (nj_in, 1); degrees, lon made positive
    Array3i16 mask_in;      // (ni_in, nj_in, nk_in) source land-sea mask, 1 sea, 0 land
    Array3i16 mask_in_b;    // copy of mask_in made after the source set-up (none in a 3-D run)
    Array3f depth_in;       // (ni_in, nj_in, nk_in) source depths; z levels (1, 1, nk_in), `level_kind_in`
    Array2f bathy_in;       // (ni_in, nj_in) bathymetry of an s-coordinate source

    // --- kind and order of the levels
    level_kind level_kind_in = level_kind::z; // how `depth_in` and the record's `depth_in_trgt2d` hold depths
    int nz_inc_in = 1; // z levels: -1 when the depths (absolute) decrease with the level index, else 1

    /// True when the set-up reversed the rows of the source grid (a regular source whose latitude
    /// fell with j, or a curvilinear one stored north to south in a bilinear run): every array read
    /// later in the file's order (a record, a level, the mask) is reversed the same way.
    [[nodiscard]] bool rows_reversed() const { return nlat_inc_in == -1 || l_curv_rows_reversed; }
};

/// The target domain: what its set-up finds and creates.
struct target_domain {
    // --- sizes
    int ni_out = 0, nj_out = 0, nk_out = 0; // target points along i, j; levels

    // --- flags found while the domain is set up
    bool l_identical_levels = false;    // source and target levels are the same
    bool l_2d_grid_yet_regular = false; // 2-D target coordinates passed the regularity test

    // --- orientation and extrema
    int nlat_inc_out = 0;                        // -1 when the target latitude decreases with j, else 1
    int nlon_inc_out = 0;                        // used nowhere
    int jj_ex_top = 0;                           // regular target: northernmost row inside the source latitudes
    int jj_ex_btm = 0;                           // regular target: southernmost row inside the source latitudes
    double min_lat_out = 0.0, max_lat_out = 0.0; // target latitude extrema

    // --- north fold
    orca_fold gt_orca_out;                    // fold test of the target
    north_fold i_orca_out = north_fold::none; // fold kind of the target (code 0, 4 or 6)
    Text<1> c_orca_out;                       // grid-point letter of the target fold

    // --- arrays
    Array2d lon_out, lat_out; // (ni_out, nj_out), regular: (ni_out, 1), (nj_out, 1); lon shifted positive
    Array2d lon_out_b;        // as lon_out, before the shift; written to the output
    Array3i16 mask_out;       // (ni_out, nj_out, nk_out) target land-sea mask
    Array2i8 ignore;          // (ni_out, nj_out) 1: interpolate this target point, 0: outside the source
    Array3f depth_out;        // (ni_out, nj_out, nk_out) target depths; z levels (1, 1, nk_out), `level_kind_out`
    Array2f bathy_out;        // (ni_out, nj_out) bathymetry of an s-coordinate target
    Array1d sc_rho;           // (nk_out) s value of each target s-level
    Array1d cs_rho;           // (nk_out) stretching value of each target s-level

    // --- kind and order of the levels
    level_kind level_kind_out = level_kind::z; // how `depth_out` holds depths
    int nz_inc_out = 1; // z levels: -1 when the depths (absolute) decrease with the level index, else 1
};

/// The fields of the record being treated and what the interpolation keeps from one record to
/// the next.
struct record_fields {
    bool l_first_call_interp_routine = false; // the next 2-D scheme call does the per-grid work
    int nlev = 0;                             // sea levels of the target column being treated

    Array2f data_in;         // (ni_in, nj_in) source record, 2-D path
    Array2f data_in_b;       // (ni_in, nj_in) created and used nowhere else
    Array2f data_out;        // (ni_out, nj_out) interpolated record, 2-D path (not made in a 3-D run)
    Array3f data3d_in;       // (ni_in, nj_in, nk_in) source record, 3-D path
    Array3f data3d_tmp;      // (ni_out, nj_out, nk_in) horizontally interpolated source levels
    Array3f data3d_out;      // (ni_out, nj_out, nk_out) interpolated record, 3-D path
    Array3f depth_in_trgt2d; // (ni_out, nj_out, nk_in) source depths on the target grid; held as the source's
                             // levels hold theirs (`level_kind_in`): z levels (1, 1, nk_in)
};

/// The attribute sets that go to the output file, with their counts of entries.
struct output_attributes {
    vatt_set vatt_info_f; // the field
    int nb_att_f = 0;
    vatt_set vatt_info_lon; // the target longitude
    int nb_att_lon = 0;
    vatt_set vatt_info_lat; // the target latitude
    int nb_att_lat = 0;
    vatt_set vatt_info_z; // the output depth axis
    int nb_att_z = 0;
    vatt_set vatt_info_t; // the time
    int nb_att_t = 0;
};

} // namespace zirmo::mod_conf
