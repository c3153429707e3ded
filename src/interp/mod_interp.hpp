// mod_interp: the drivers that turn one time record of the source field into the target field.
//
// `interp_2d` chains, for a 2-D record: reorientation of the record, the reset of the source mask,
// land extrapolation (or its notice), smoothing, the horizontal scheme (Akima or bilinear), the row
// fill of a regular target beyond the source latitudes (`extrp_hl`), the value bounds, the
// extrapolation over the masked southern rows, the target mask and the boundary exchange of an
// ORCA target. `interp_3d` prepares and interpolates every source level horizontally, source
// depths included, then interpolates every target column vertically (1-D Akima) onto the target
// depths, and clips and masks the result.
//
// The drivers are the layer that reaches the run state: they are handed its parts (the namelist
// groups read-only, the domains, the record's fields) and the interpolation state below, which the
// run driver owns for the whole run. They keep nothing of their own between calls.
//
// (ji, jj, jk) are 1-based; ji runs east-west and varies fastest, jk counts levels (for a "z" grid
// in the order of its file, from the surface down or from the deepest level up, `nz_inc_in`,
// `nz_inc_out`; for a "sigma" grid from the deepest s-level up).
#pragma once

#include "grids/mod_conf_values.hpp"
#include "interp/mod_akima_1d.hpp"
#include "interp/mod_akima_2d.hpp"
#include "interp/mod_bilin_2d.hpp"
#include "support/array.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zirmo::mod_interp {

/// The settings the drivers read: the namelist groups and the configuration label.
struct InterpSettings {
    const mod_conf::ninput_group& ninput;
    const mod_conf::n3d_group& n3d;
    const mod_conf::noutput_group& noutput;
    const mod_conf::nhtarget_group& nhtarget;
    std::string_view cpat; // configuration label; names the bilinear mapping file
};

/// The source values of a vertical-only run that is not extrapolated over land which no target
/// value is made from: the source field's missing value (land, and below the sea floor) and values
/// that are not numbers. A target level whose vertical step would read one of them takes `fill`.
struct MissingSource {
    std::optional<float> value; // the missing value the source field declares, if any
    float fill = 0.0F;          // `rmaskvalue`
    [[nodiscard]] bool is_missing(float v) const { return std::isnan(v) || (value && v == *value); }
    /// The missing values of `x` [in,out] replaced by `fill`.
    void mark(View<float, 2> x) const {
        x.for_each_offset([&](std::ptrdiff_t off) {
            if (is_missing(x.data()[off])) x.data()[off] = fill;
        });
    }
};

/// True when the 3-D driver writes `rmaskvalue` where a target value would be made from a missing
/// source value (`MissingSource`): "no_xy" without land extrapolation. The output then declares it
/// as its fill value, masked or not.
bool marks_missing_source(const mod_conf::ninput_group& ninput, const mod_conf::noutput_group& noutput);

/// What the interpolation keeps from one record to the next: one value per pair of source and
/// target grids, owned by the run driver for the whole run and handed to every driver call with
/// the run's first-call flag (`record_fields::l_first_call_interp_routine`).
struct InterpState {
    mod_bilin_2d::BilinState bilin;              // the bilinear mapping, read on the first call
    mod_akima_2d::Akima2dState akima;            // the located cells; one for the field and the depth calls
    mod_akima_1d::Akima1dWork column;            // work arrays of the vertical stage, allocated once
    mod_bilin_2d::BilinWork level_work;          // the bilinear scheme's work on the levels after the first
    std::optional<MissingSource> missing_source; // found at the first record, when `marks_missing_source`
};

/// One 2-D record: reads `fields.data_in` (ni_in, nj_in), reoriented, extrapolated and smoothed in
/// place, and leaves the target field in `fields.data_out` (ni_out, nj_out). Resets `src.mask_in`
/// from `src.mask_in_b`. The replacement value of out-of-bound points is `rmaskvalue` when the
/// output is masked and 0 otherwise. The method "no_xy" and an unknown method print their line and
/// stop the run.
void interp_2d(const InterpSettings& s, mod_conf::source_domain& src, const mod_conf::target_domain& trg,
               mod_conf::record_fields& fields, InterpState& state);

/// The row fill of a regular target beyond the source latitudes, on `x` [in,out] (ni_out, nj_out).
/// With n = `nlat_inc_out` (+1 when the target latitude increases with j, -1 when it decreases):
/// rows `jj_ex_top`, `jj_ex_top` + n ... through the northern end row become copies of row
/// `jj_ex_top` - n; then rows from the southern end row through `jj_ex_btm` become copies of row
/// `jj_ex_btm` + n. A side whose row limit is 0, or whose copied row lies outside 1 ... nj_out, is
/// left alone: no row outside the field is read or written.
void extrp_hl(int jj_ex_top, int jj_ex_btm, int nlat_inc_out, View<float, 2> x);

/// `extrp_hl` on a field of the bilinear scheme whose points without a value are 1 in `no_value`
/// [in,out] (ni_out, nj_out), copied with the values: the rows `jj_ex_top` and `jj_ex_btm`, inside
/// the source's latitudes, keep their own value and mark at a column where the row they copy has
/// no value.
void extrp_hl(int jj_ex_top, int jj_ex_btm, int nlat_inc_out, View<float, 2> x, View<std::int8_t, 2> no_value);

/// One 3-D record: reads `fields.data3d_in` (ni_in, nj_in, nk_in), prepared level by level in
/// place, fills `fields.data3d_tmp` and `fields.depth_in_trgt2d` (ni_out, nj_out, nk_in) with the
/// horizontally interpolated levels and source depths, and leaves the target field in
/// `fields.data3d_out` (ni_out, nj_out, nk_out). Unless the levels are identical, `src.depth_in`,
/// `trg.depth_out` and `fields.depth_in_trgt2d` are made absolute in place; `fields.nlev` keeps the
/// value of the last column treated. "no_xy" levels keep the order of the file and are extrapolated
/// over land with their mask turned into it; without land extrapolation their target levels made
/// from a missing source value take `rmaskvalue` (`marks_missing_source`). "no_xy" with smoothing
/// and an unknown method print their line and stop the run.
void interp_3d(const InterpSettings& s, mod_conf::source_domain& src, mod_conf::target_domain& trg,
               mod_conf::record_fields& fields, InterpState& state);

// ---- The source a horizontal method can take

/// The least number of source points along each horizontal axis that method `cmethod` takes,
/// one cell of its scheme: 2 for "bilin", 3 for "akima" (the points its bands are spread from),
/// 1 for any other method ("no_xy" interpolates each profile where it stands).
int least_source_points(std::string_view cmethod);

/// Stops the run, naming the field `cv_in`, its file `cf_in`, its sizes and the method, when the
/// source (`ni_in`, `nj_in`) has fewer points along an axis than `least_source_points` of
/// `cmethod`: a run that could interpolate no target point from it. Called once the source
/// domain is set up, before the output file is made.
void check_source_size(const mod_conf::ninput_group& ninput, const mod_conf::noutput_group& noutput,
                       const mod_conf::source_domain& src);

// ---- The vertical stage of one target column

/// The level order of source and target columns: true for columns that run from the deepest level
/// up ("sigma" columns, and z levels stored deepest first), interpolated in reversed order.
struct VerticalKinds {
    bool deepest_first_in = false;
    bool deepest_first_out = false;
};

/// What the vertical stage found in one column.
struct ColumnLevels {
    int jklast; // the deepest target level not deeper than the source column (1 ... nk_out)
    int nlev;   // the number of target levels handed to the vertical scheme
};

/// The deepest target level of `depth_trg` (nk_out, absolute depths) that is not deeper than
/// `zin`: nk_out when no target depth exceeds `zin`, else the last level of the run 1, 2 ... whose
/// depths (from level 2 on) do not exceed it; 1 when level 2 already does.
int last_level_within(View<const float, 1> depth_trg, float zin);

/// Interpolates one column vertically. depth_src, data_src [in,out] (nk_in): source depths
/// (absolute) and values on the target point, reversed in place for a source stored deepest
/// first; depth_trg [in,out] (nk_out): target depths (absolute), reversed for a target stored
/// deepest first and back;
/// mask_trg (nk_out): target mask of the column, counted for `nlev` when `lmout`; data_trg [out]
/// (nk_out): levels 1 ... nlev from the 1-D Akima scheme, then levels below `jklast` copies of
/// level `jklast`, in the target's level order. Levels beyond both keep what they held.
/// With `missing`, each of levels 1 ... nlev whose value the scheme makes from a missing source
/// value (`source_levels_read`) takes `missing->fill` before the levels below `jklast` copy it.
ColumnLevels vertical_column(VerticalKinds kinds, bool lmout, View<float, 1> depth_src, View<float, 1> data_src,
                             View<float, 1> depth_trg, View<const std::int16_t, 1> mask_trg, View<float, 1> data_trg,
                             mod_akima_1d::Akima1dWork& work, const MissingSource* missing = nullptr);

/// `vertical_column` on columns whose depths are given in increasing order already: depth_src
/// (nk_in) and depth_trg (nk_out), absolute, are only read; data_src is reversed in place for a
/// source stored deepest first, data_trg written in the target's level order. What
/// `vertical_column` gives on the same columns in their levels' order, bit for bit.
ColumnLevels vertical_column_increasing(VerticalKinds kinds, bool lmout, View<const float, 1> depth_src,
                                        View<float, 1> data_src, View<const float, 1> depth_trg,
                                        View<const std::int16_t, 1> mask_trg, View<float, 1> data_trg,
                                        mod_akima_1d::Akima1dWork& work, const MissingSource* missing = nullptr);

/// The source levels, first ... last, whose values `mod_akima_1d::akima_1d` reads for the value at
/// the target abscissa t on the profile at the increasing abscissae vx1 (ns): the first point for a
/// target before it (or ns = 1), the point it equals, the last point for a target beyond it; in the
/// interval k ... k + 1, the points k - 2 ... k + 3 within 1 ... ns, which give the slopes at its
/// ends (the extra points of the widened profile are made from points 1 ... 3 and ns - 2 ... ns),
/// both points of a profile of two. An empty profile reads none (first > last).
struct LevelRange {
    int first;
    int last;
};
LevelRange source_levels_read(View<const float, 1> vx1, float t);

/// True when the walk of `akima_1d_walk` applies: at least 3 source points, source abscissae
/// `vx1` strictly increasing and target abscissae `vx2` not decreasing (a NaN breaks either).
bool walk_applies(View<const float, 1> vx1, View<const float, 1> vx2);

/// `mod_akima_1d::akima_1d`(vx1, vy1, vx2, vy2), bit for bit, with fewer comparisons where
/// `walk_applies`: each target's interval is searched from the previous target's on; elsewhere it
/// is `akima_1d` itself.
void akima_1d_walk(View<const float, 1> vx1, View<const float, 1> vy1, View<const float, 1> vx2, View<float, 1> vy2,
                   mod_akima_1d::Akima1dWork& work);

} // namespace zirmo::mod_interp
