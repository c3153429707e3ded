// mod_interp: the 2-D driver, the row fill beyond the source latitudes and the steps the two
// drivers share.
#include "interp/mod_interp.hpp"

#include "boundaries/mod_drown.hpp"
#include "boundaries/mod_nemotools.hpp"
#include "grid_tools/mod_manip.hpp"
#include "grids/mod_grids.hpp"
#include "interp/mod_interp_steps.hpp"
#include "support/console.hpp"
#include "support/fatal.hpp"
#include "support/threads.hpp"

#include <optional>
#include <string>
#include <vector>

namespace zirmo::mod_interp {

using mod_conf::nhtarget_group;
using mod_conf::source_domain;
using mod_conf::target_domain;

namespace detail {

// Returned rather than printed, because the 3-D driver may have to hold the lines of a level until
// its parallel loop is done.
std::vector<std::string> drown_not_called_lines() {
    return console::list_lines({"-------------------", "DROWN NOT CALLED!!!", "-------------------"});
}

void print_drown_not_called() {
    for (const std::string& l : drown_not_called_lines()) console::formatted(l);
}

} // namespace detail

namespace {

// Passes of the land extrapolation of a 2-D source: ni_in / 5 when the output is masked, else ni_in / 2.
int source_drown_passes(const source_domain& src, bool lmout) { return lmout ? src.ni_in / 5 : src.ni_in / 2; }

// With zero or negative `ismooth` the field is untouched and neither notice is printed.
void smooth_source(const mod_conf::ninput_group& in, const source_domain& src, View<float, 2> data_in) {
    if (in.ismooth <= 0) return;
    console::formatted("     --- " + in.cv_in.str() + ": smoothing " + console::fmt_i(in.ismooth, 2) + " times!");
    console::line(" Smoothing ", in.cv_in.str(), "!", in.ismooth, " times");
    mod_drown::smooth(in.ewper, data_in, in.ismooth, src.mask_in.level(1));
}

void interpolate_horizontally(const InterpSettings& s, const source_domain& src, const target_domain& trg,
                              mod_conf::record_fields& f, InterpState& state) {
    const auto& method = s.noutput.cmethod;
    if (method == "akima") {
        mod_akima_2d::akima_2d(state.akima, f.l_first_call_interp_routine, src.i_orca_in, s.ninput.ewper, src.lon_in,
                               src.lat_in, f.data_in, trg.lon_out, trg.lat_out, f.data_out);
    } else if (method == "bilin") {
        std::optional<View<const std::int8_t, 2>> ignore;
        if (trg.ignore.allocated()) ignore = trg.ignore.view();
        mod_bilin_2d::bilin_2d(state.bilin, f.l_first_call_interp_routine, s.ninput.lregin, trg.i_orca_out,
                               s.ninput.ewper, src.lon_in, src.lat_in, f.data_in, trg.lon_out, trg.lat_out, f.data_out,
                               s.cpat, ignore, src.l_lon_cover_changed);
    } else if (method == "no_xy") {
        fail({console::list_text("ERROR (mod_interp): method \"no_xy\" makes no sense for 2D interp!")});
    } else {
        fail({console::list_text("Interpolation method ", method.full(), " is unknown!!!")});
    }
}

// Points above vmax, then points below vmin, take the replacement value (strict comparisons).
void apply_bounds(const mod_conf::ninput_group& in, float replacement, View<float, 2> x) {
    threads::for_each(1, x.extent(1), x.extent(0), [&](int j) {
        for (int i = 1; i <= x.extent(0); ++i) {
            float& v = x(i, j);
            // A value equal to a limit is kept, and NaN passes both tests. With vmax = 40, vmin =
            // -2 and replacement -9999, 41 becomes -9999, then fails the second test and is set to
            // -9999 again, so the order does no harm.
            if (v > in.vmax) v = replacement;
            if (v < in.vmin) v = replacement;
        }
    });
}

void apply_target_mask(const nhtarget_group& ht, const target_domain& trg, View<float, 2> x) {
    if (!ht.lmout) return;
    threads::for_each(1, x.extent(1), x.extent(0), [&](int j) {
        for (int i = 1; i <= x.extent(0); ++i)
            if (trg.mask_out(i, j, 1) == 0) x(i, j) = ht.rmaskvalue;
    });
}

// Rows `first`, first + n ... through `last` become copies of row `from`: copy(from, jj) for each.
template <class Copy> void fill_rows(int first, int last, int n, int from, Copy copy) {
    for (int jj = first; n > 0 ? jj <= last : jj >= last; jj += n) copy(from, jj);
}

// The row fill of `extrp_hl` on a target of nj rows, copy(from, to) copying one row.
template <class Copy> void fill_beyond(int jj_ex_top, int jj_ex_btm, int nlat_inc_out, int nj, Copy copy) {
    ZIRMO_ASSERT(nlat_inc_out == 1 || nlat_inc_out == -1, "a regular target's latitude order is +1 or -1");
    const int n = nlat_inc_out;
    const int j_north = n == 1 ? nj : 1;
    const int j_south = n == 1 ? 1 : nj;
    const auto is_row = [nj](int jj) { return jj >= 1 && jj <= nj; };
    if (jj_ex_top > 0 && is_row(jj_ex_top - n)) fill_rows(jj_ex_top, j_north, n, jj_ex_top - n, copy);
    if (jj_ex_btm > 0 && is_row(jj_ex_btm + n)) fill_rows(j_south, jj_ex_btm, n, jj_ex_btm + n, copy);
}

// ---- The rows beyond a regional source, bilinear scheme

bool is_bilinear(const InterpSettings& s) { return s.noutput.cmethod == "bilin"; }

// 1 at the target points the bilinear scheme gave no value: outside the source (`ignore` 0) or
// where its plan writes a special value.
Array2i8 without_value(const mod_bilin_2d::BilinState& bilin, const target_domain& trg) {
    Array2i8 none = mod_bilin_2d::points_without_value(bilin.plan);
    if (trg.ignore.allocated()) {
        const std::vector<std::int8_t>& ignore = trg.ignore.values();
        std::vector<std::int8_t>& v = none.values();
        for (std::size_t k = 0; k < v.size(); ++k)
            if (ignore[k] == 0) v[k] = 1;
    }
    return none;
}

// True for each column (1 ... ni_out) of a regular target that lies within the longitude window of
// the source, as the target set-up decided it in `ignore`: the window is the same in every row of a
// regular target, so a column lies within it when one of its points does. (The latitude window
// that `ignore` also holds leaves out the rows beyond the source, but a whole column only when no
// target row lies within the source's latitudes, and then no point has a value.)
std::vector<bool> columns_in_window(const target_domain& trg, int ni) {
    std::vector<bool> in(static_cast<std::size_t>(ni) + 1, !trg.ignore.allocated());
    if (!trg.ignore.allocated()) return in;
    for (int j = 1; j <= trg.ignore.extent(1); ++j)
        for (int i = 1; i <= ni; ++i)
            if (trg.ignore(i, j) != 0) in[static_cast<std::size_t>(i)] = true;
    return in;
}

// The extrapolation over the southern rows of a regular target, `x` [in,out], after a bilinear
// interpolation that gave no value at the points of `no_value` (as `extrp_hl` left them). The
// extrapolation knows three classes of points: those it fills (the land of `mask_out`, level 1,
// which holds the southern rows through `jj_ex_btm`), the donors, whose values it spreads, and the
// points kept apart, neither filled nor read (`mod_drown::drown_apart`): a third class, not a
// restore afterwards, since a point that is filled and then restored would still have handed its
// value on. So only source values travel:
// - in the rows beyond the source's latitudes, a point within the source's longitude window is
//   filled; one outside it is kept apart with the replacement value, as every point outside the
//   source has it;
// - on row `jj_ex_btm`, a point whose copied row has a value is filled; one that kept its own
//   value is a donor when it has one, else it is taken as a point of the rows beyond;
// - north of it, a point without a value is kept apart, the others are as `mask_out` says.
// Where every point north of `jj_ex_btm` has a value, the classes are those of `mask_out`, and the
// result that of `drown` on it.
void extrapolate_beyond_source(const target_domain& trg, int ewper_out, float replacement, const Array2i8& no_value,
                               View<float, 2> x) {
    const int ni = x.extent(0), nj = x.extent(1);
    const int n = trg.nlat_inc_out, btm = trg.jj_ex_btm;
    const std::vector<bool> window = columns_in_window(trg, ni);
    const bool copied = btm + n >= 1 && btm + n <= nj; // row jj_ex_btm copies the row north of it
    Array2i16 mask(ni, nj);
    copy_view(trg.mask_out.level(1), mask.view());
    Array2i8 apart(ni, nj); // 1: kept apart
    const auto beyond_point = [&](int i, int j) {
        if (window[static_cast<std::size_t>(i)]) return;
        apart(i, j) = 1;
        x(i, j) = replacement;
    };
    for (int j = 1; j <= nj; ++j) {
        for (int i = 1; i <= ni; ++i) {
            if (n == 1 ? j < btm : j > btm) {
                beyond_point(i, j);
            } else if (j == btm) {
                if (copied && no_value(i, btm + n) == 0) continue;
                if (no_value(i, j) == 0) {
                    mask(i, j) = 1;
                } else {
                    beyond_point(i, j);
                }
            } else if (no_value(i, j) != 0) {
                apart(i, j) = 1;
            }
        }
    }
    mod_drown::drown_apart(ewper_out, x, mask, apart, 100, 5);
}

} // namespace

void extrp_hl(int jj_ex_top, int jj_ex_btm, int nlat_inc_out, View<float, 2> x) {
    fill_beyond(jj_ex_top, jj_ex_btm, nlat_inc_out, x.extent(1), [&](int from, int to) {
        for (int i = 1; i <= x.extent(0); ++i) x(i, to) = x(i, from);
    });
}

void extrp_hl(int jj_ex_top, int jj_ex_btm, int nlat_inc_out, View<float, 2> x, View<std::int8_t, 2> no_value) {
    ZIRMO_ASSERT(no_value.extents() == x.extents(), "points without a value not of the field's shape");
    fill_beyond(jj_ex_top, jj_ex_btm, nlat_inc_out, x.extent(1), [&](int from, int to) {
        // The rows jj_ex_top and jj_ex_btm, next to the row they copy, lie inside the source's
        // latitudes: where that row has no value they keep their own.
        const bool inside = to - from == 1 || from - to == 1;
        for (int i = 1; i <= x.extent(0); ++i) {
            if (inside && no_value(i, from) != 0) continue;
            x(i, to) = x(i, from);
            no_value(i, to) = no_value(i, from);
        }
    });
}

void interp_2d(const InterpSettings& s, source_domain& src, const target_domain& trg, mod_conf::record_fields& f,
               InterpState& state) {
    const auto& in = s.ninput;
    const auto& ht = s.nhtarget;

    mod_grids::orient_as_coordinates(src, f.data_in.view());
    src.mask_in = src.mask_in_b;

    if (in.ldrown) {
        mod_drown::drown(in.ewper, f.data_in, src.mask_in.level(1), source_drown_passes(src, ht.lmout));
    } else {
        detail::print_drown_not_called();
    }
    smooth_source(in, src, f.data_in);

    interpolate_horizontally(s, src, trg, f, state);

    // The bilinear scheme tells the points it gave no value, which the rows beyond the source
    // neither copy into the rows inside nor spread.
    const bool bilinear_rows = ht.lregout && is_bilinear(s);
    Array2i8 no_value;
    if (bilinear_rows) no_value = without_value(state.bilin, trg);

    if (bilinear_rows) {
        extrp_hl(trg.jj_ex_top, trg.jj_ex_btm, trg.nlat_inc_out, f.data_out, no_value);
    } else if (ht.lregout) {
        extrp_hl(trg.jj_ex_top, trg.jj_ex_btm, trg.nlat_inc_out, f.data_out);
    }

    // Without an output mask the replacement value is 0, whatever the namelist gives.
    const float replacement = ht.lmout ? ht.rmaskvalue : 0.0F;
    apply_bounds(in, replacement, f.data_out);

    // A regular target reaching south of the source: its southern rows, masked by the target
    // set-up, are extrapolated over from the rows inside.
    if (trg.jj_ex_btm > 0) {
        if (bilinear_rows) {
            extrapolate_beyond_source(trg, ht.ewper_out, replacement, no_value, f.data_out);
        } else {
            mod_drown::drown(ht.ewper_out, f.data_out, trg.mask_out.level(1), 100, 5);
        }
    }

    apply_target_mask(ht, trg, f.data_out);

    if (trg.i_orca_out != mod_manip::north_fold::none) {
        const char point = trg.c_orca_out.blank() ? ' ' : trg.c_orca_out.str()[0];
        mod_nemotools::lbc_lnk_2d_r4(mod_manip::fold_code(trg.i_orca_out), f.data_out, point, 1.0);
    }
}

} // namespace zirmo::mod_interp
