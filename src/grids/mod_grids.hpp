// mod_grids: set-up and release of the source and target domains.
//
// (ji, jj) are 1-based; ji runs east-west and varies fastest, jj along the rows.
// Coordinates are double precision in degrees.
#pragma once

#include "grid_tools/mod_manip.hpp"
#include "support/array.hpp"
#include "support/text.hpp"

#include <string_view>

namespace zirmo::mod_grids {

// Fold kinds of an ORCA grid: no fold, fold about a T-point pivot, fold about an F-point pivot.
using mod_manip::fold_f_pivot;
using mod_manip::fold_none;
using mod_manip::fold_t_pivot;
using mod_manip::north_fold;

/// Result of the ORCA north-fold test of a grid.
struct orca_fold {
    north_fold ifold = north_fold::none; // printed and stored as its code 0, 4 or 6
    Text<1> cpoint;                      // grid-point letter "T", "U" or "V" with a fold, "X" without
};

// ---- Coordinate readers

/// Domain selector of the coordinate readers for the source; every other value selects the target.
inline constexpr int domain_source = -1;

/// Reads the longitudes and latitudes of one grid from file `cf_grid` (variables `cv_lon`,
/// `cv_lat`), checks the stored shapes against the arrays and against each other, and stops the
/// run with an explanatory block when the file does not fit the declaration.
/// iv: domain selector (`domain_source` for the source, any other value for the target); it picks
/// the words of the messages ("source"/"target", "lregin"/"lregout").
/// lreg: the grid is declared regular. [out] xlon, xlat (degrees, as stored, unpacked): for a
/// regular grid (nx, 1) and (ny, 1), the coordinate vectors in their first column; for a
/// curvilinear grid both (nx, ny). A regular grid stored as 2-D variables is accepted when every
/// row of longitudes and every column of latitudes sums to the first one within 1.0E-6; its
/// vectors are then row 2 and column 2 of the stored arrays.
/// [in,out] l_2d_grid_yet_regular: the flag of the domain read (its `l_2d_grid_yet_regular`); it
/// is set when a grid declared regular has 2-D coordinate variables, and while it is set the
/// domain's regular reads go through the regularity check.
void rd_grid(int iv, bool lreg, std::string_view cf_grid, std::string_view cv_lon, std::string_view cv_lat,
             View<double, 2> xlon, View<double, 2> xlat, bool& l_2d_grid_yet_regular);

/// Reads the first `nk` values of the depth vector `cv_z` of file `cf_z`, unpacked, into
/// vdepth(1 ... nk) [out]; vdepth holds at least nk values.
void rd_vgrid(int nk, std::string_view cf_z, std::string_view cv_z, View<float, 1> vdepth);

/// The order of the z levels `vdepth` (nk, m), as the 3-D driver takes them (absolute values): 1
/// when the depths strictly increase with the level index (also for fewer than two levels), -1
/// when they strictly decrease. Levels in neither order (two equal depths, a turn, a depth that is
/// not a number) stop the run with a message naming the variable `cv_z` and the file `cf_z`.
int z_level_order(View<const float, 1> vdepth, std::string_view cf_z, std::string_view cv_z);

/// The index of the level that is the n-th from the surface among nk z levels of order `nz_inc`
/// (that of `z_level_order`): n, or nk + 1 - n for levels stored deepest first.
inline int level_from_top(int n, int nk, int nz_inc) { return nz_inc == -1 ? nk + 1 - n : n; }

/// Every column of `depth` (ni, nj, nk) [in,out] takes the depths of column (1, 1): the levels of a
/// z-coordinate grid, read there by `rd_vgrid`, at every point (of a target of s-levels given the
/// z levels of a "no_xy" run; other z levels are held once, as column (1, 1)).
void spread_first_column(View<float, 3> depth);

// ---- ORCA north-fold test

/// Tests whether the last row of `xcoord` (nx, ny) folds onto a row below it about a T-point or
/// an F-point pivot, read from the east edge towards the west, and returns the fold kind with the
/// letter of the grid point the array belongs to. The comparisons are exact: the signed
/// differences between the top row and the mirrored row, summed over ji = 2 ... nx/2, must be 0.
/// `cname`: name of the variable the array was read from ("glamu" and "glamv" select the U and V
/// letters of two tests; trailing blanks do not count, case does). Arrays of fewer than 4 rows or
/// 4 columns do not fold (0, "X").
orca_fold is_orca_north_fold(View<const double, 2> xcoord, std::string_view cname = "nav_lon");

} // namespace zirmo::mod_grids

// The values of the run state the domain set-ups read and fill (grids/mod_conf_values.hpp, which
// includes this header).
namespace zirmo::mod_conf {
struct ninput_group;
struct n3d_group;
struct noutput_group;
struct nhtarget_group;
struct run_names;
struct source_domain;
struct target_domain;
struct record_fields;
struct output_attributes;
} // namespace zirmo::mod_conf

namespace zirmo::mod_grids {

// ---- Source domain

/// Sizes of the source field and kind of run: finds the sizes of `cv_in` of `cf_in`, whether the
/// field has levels (`l3d`), a record dimension (`ltime`) and asks for a 3-D interpolation
/// (`l_int_3d`, jplev = 0), the number of records of the file (`ntr0`) and the records to treat
/// (`ntr`, `j_start`, `j_stop`, from the window jt1 ... jt2 when both are > 0), and `nk_in` (the
/// field's levels; `ssig_in%nlevels` for a "sigma" source in 3-D mode). It starts from
/// `l3d` = `l_int_3d` = false and `ltime` = true. Reads `ninput` (cf_in, cv_in, jplev, jt1, jt2)
/// and `n3d` (ctype_z_in, ssig_in); fills the sizes, flags and window of `src` [in,out]. A field of
/// fewer than two dimensions, a level outside the field's, jplev = -1 on a field without a third
/// dimension, a window outside the records and an s-coordinate field of fewer levels than
/// `ssig_in%nlevels` stop the run with a message.
void know_dim_in(const mod_conf::ninput_group& ninput, const mod_conf::n3d_group& n3d, mod_conf::source_domain& src);

/// What `fix_long_1d` did to a longitude vector.
struct lon_order {
    int nlon_inc = 1;  // -1 when the vector was rotated, else 1
    int i_chg_lon = 0; // index of the first longitude below its predecessor (the new first one), 0 if none
};

/// Brings the longitudes X (nx) [in,out] of a regular source (degrees) into increasing order:
/// end points of exactly -180 and 180 become -179.99 and 179.99 (the single-precision value, and
/// `ewper` [in,out] becomes 0 with a message when it was not), 360 is added to negative values,
/// and the vector is rotated so that its one wrap (the first element below its predecessor)
/// becomes element 1. A vector with a second wrap, or one that still decreases after the
/// rotation (its last longitude above its first), is no longitude axis: the run stops with a
/// message. Equal neighbours and NaN are no decrease.
lon_order fix_long_1d(View<double, 1> X, int& ewper);

/// For a regular source (`lregin`), reverses the latitudes Y (ny) [in,out] when the first is
/// greater than the last, with a message; returns -1 when it reversed them, else 1. Latitudes
/// that are not finite or not strictly monotonic (a turn, two equal neighbours) stop the run with
/// a message naming the variable `cv`, the file `cf` and the latitudes where the order breaks.
int fix_latd_1d(bool lregin, View<double, 1> Y, std::string_view cf, std::string_view cv);

/// Gives an array laid out on the source grid in the file's order (a record, a level, the mask,
/// the s-levels' bathymetry and depths), `x` or `m` [in,out] (ni_in, nj_in[, nk]), the orientation
/// the source set-up gave the source's coordinates: rows reversed when `rows_reversed` (a regular
/// source whose latitude fell, a curvilinear one stored north to south in a bilinear run), then
/// columns rotated so that column `i_chg_lon` comes first when `nlon_inc_in` is -1.
void orient_as_coordinates(const mod_conf::source_domain& src, View<float, 2> x);
void orient_as_coordinates(const mod_conf::source_domain& src, View<std::int16_t, 3> m);

/// Turns `m` [in,out] (ni_in, nj_in, nk), in the orientation of `orient_as_coordinates`, back into
/// the file's order: the column rotation undone, then the rows reversed again.
void to_stored_order(const mod_conf::source_domain& src, View<std::int16_t, 3> m);

/// The geometry of the source grid, once its arrays exist: reads the coordinates into `lon_in`
/// and `lat_in` (`rd_grid`), in 3-D mode the levels into `depth_in` ("z": the depth vector of
/// `cf_z_in`, held once as column (1, 1) of a `depth_in` made (1, 1, nk_in), the depths of every
/// column; "sigma": the bathymetry `bathy_in` and its s-coordinate depths),
/// brings a regular source into increasing longitude and latitude order (`nlon_inc_in`,
/// `i_chg_lon`, `nlat_inc_in`), makes the longitudes of a curvilinear source positive and, in a
/// bilinear run (`noutput.cmethod` "bilin"), reverses the rows of its coordinates when its
/// latitude falls with j (`l_curv_rows_reversed`, with a line saying so), gives the bathymetry
/// and the s-level depths the order of the coordinates ("no_xy": the file's order), classes the
/// source as global or regional in longitude (`lon_min_1`, `lon_max_1`, `l_glob_lon_wize`) and
/// tells whether it reaches 88 degrees north (`l_glob_lat_wize`); then builds the mask
/// (`get_src_mask`). [in,out] ninput: read; its `ewper` is cleared when the longitude end points
/// are moved. [in,out] src: sizes and flags of `know_dim_in`, arrays created; filled as said.
/// [out] names.ca_missval.
void get_src_conf(mod_conf::ninput_group& ninput, const mod_conf::n3d_group& n3d,
                  const mod_conf::noutput_group& noutput, mod_conf::source_domain& src, mod_conf::run_names& names);

/// The source land-sea mask `mask_in` (1 sea, 0 land), the last step of `get_src_conf`: 1
/// everywhere unless `ldrown`; with `ldrown`, by `cf_lsm_in`: from the first record of the field
/// ("missing_value": its missing value, a NaN one marking the NaN values; "val+", "val-", "value": a threshold read
/// from `cv_lsm_in`; "nan", "NaN": its NaN values), or read from the mask file `cf_lsm_in` (2-D, one level of a 3-D
/// mask, or 3-D in 3-D mode). The mask is then reversed and rotated as the coordinates were (`rows_reversed`,
/// `nlon_inc_in`). [out]
/// names.ca_missval: the missing-value attribute found ("missing_value" only).
void get_src_mask(const mod_conf::ninput_group& ninput, const mod_conf::n3d_group& n3d, mod_conf::source_domain& src,
                  mod_conf::run_names& names);

/// Sets up the source domain of a run: `know_dim_in`, then creates the source arrays (`data_in`,
/// `data_in_b`, and in 3-D mode `data3d_in`, in `fields`; `mask_in`, `mask_in_b`, `vt0`, `vt`,
/// `lon_in`, `lat_in`, `depth_in`, `bathy_in` in `src`), the times of the records to treat in `vt`
/// (read from `cv_t_in`, with its attributes in `attributes.vatt_info_t`, or built from `t0` and
/// `t_stp` when `lct`), the grid, levels and mask (`get_src_conf`), the extrema of the ordered
/// coordinates and the ORCA fold kind of the source. `mask_in_b` is created (2-D runs only), not
/// filled; the depths of z levels are created as one column (1, 1, nk_in).
/// [in,out] ninput (`ewper` may be cleared), `src`, `fields`, `attributes` (`vatt_info_t`,
/// `nb_att_t`), `names` (`ca_missval`).
void src_domain(mod_conf::ninput_group& ninput, const mod_conf::n3d_group& n3d, const mod_conf::noutput_group& noutput,
                const mod_conf::nhtarget_group& nhtarget, mod_conf::source_domain& src, mod_conf::record_fields& fields,
                mod_conf::output_attributes& attributes, mod_conf::run_names& names);

// ---- Target domain set-up and the release of both domains

/// The parts of the run state that the target set-up reads and those it fills (the values are
/// defined in grids/mod_conf_values.hpp). Besides the target domain, the set-up rewrites a few
/// settings that the later stages read: the coordinate names and `lregout` of a built spherical
/// or "no_xy" target (and the grid file of a "no_xy" one, the source's), the depth file and
/// variable of a built spherical target in a 3-D run, and the source longitude window converted
/// to (-180, 180].
struct target_setup {
    const mod_conf::ninput_group& ninput;    // source grid file and names, ivect, jplev
    const mod_conf::noutput_group& noutput;  // cmethod
    mod_conf::n3d_group& n3d;                // [in,out] cf_z_out, cv_z_out replaced for a built target
    mod_conf::nhtarget_group& nhtarget;      // [in,out] lregout, cf_x_out, cv_lon_out, cv_lat_out replaced
    mod_conf::source_domain& src;            // [in,out] read; lon_min_1, lon_max_1 converted
    mod_conf::target_domain& trg;            // [out] sizes, arrays, windows, rows, fold
    mod_conf::record_fields& fields;         // [out] the target field arrays, created
    mod_conf::output_attributes& attributes; // [out] longitude, latitude and depth attribute sets
    mod_conf::run_names& names;              // [out] ca_missval of a "missing_value" target mask
};

/// Sizes the target domain: `ni_out`, `nj_out`, `nk_out`, from the source ("no_xy"), from the
/// steps of a built spherical grid (`cv_lon_out`, `cv_lat_out` hold them as text; a step that is
/// not a positive number, or that gives fewer than 1 point, stops the run), or from the
/// dimensions of the target coordinate and depth variables (a dimension of length 0 stops the run
/// naming the variable and the dimension). Prints the sizes in their frame.
void know_dim_out(const target_setup& s);

/// Fills the target domain whose arrays `trg_domain` has created: builds the spherical grid or
/// reads the target coordinates, sets the coordinate attribute sets, keeps the longitudes as
/// read in `lon_out_b` and shifts the negative ones of `lon_out` by 360, reads or computes the
/// target levels of a 3-D interpolation and sets the target mask when the output is masked or
/// the interpolation is 3-D.
void get_trg_conf(const target_setup& s);

/// Sets up the target domain once the source domain is set up: sizes (`know_dim_out`), the
/// target arrays, coordinates, levels and mask (`get_trg_conf`), whether the levels of source and
/// target coincide, the target points outside a regional source (`ignore`), the row orientation,
/// the last rows inside the source latitudes of a regular target with the southern mask rows
/// set to 0, and the north fold of the target.
void trg_domain(const target_setup& s);

/// Releases the arrays of both domains at the end of a run, the 3-D and s-coordinate ones when
/// they were created (`l_int_3d`, and "sigma" in `ctype_z_in`, `ctype_z_out`). `ignore`,
/// `cs_rho` and `sc_rho` are kept until the run state goes. Prints nothing.
void terminate(const mod_conf::n3d_group& n3d, mod_conf::source_domain& src, mod_conf::target_domain& trg,
               mod_conf::record_fields& fields);

} // namespace zirmo::mod_grids
