// mod_interp: the 2-D driver, the row fill beyond the source latitudes and the steps the two
// drivers share.
#include "interp/mod_interp.hpp"

#include "boundaries/mod_drown.hpp"
#include "boundaries/mod_nemotools.hpp"
#include "grid_tools/mod_manip.hpp"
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

void reorient(const source_domain& src, View<float, 2> x) {
    if (src.rows_reversed()) mod_manip::flip_ud_2d(x);
    if (src.nlon_inc_in == -1) mod_manip::long_reorg_2d(src.i_chg_lon, x);
}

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

void copy_row(View<float, 2> x, int from, int to) {
    for (int i = 1; i <= x.extent(0); ++i) x(i, to) = x(i, from);
}

// Rows `first`, first + n ... through `last` become copies of row `from`.
void fill_rows(View<float, 2> x, int first, int last, int n, int from) {
    for (int jj = first; n > 0 ? jj <= last : jj >= last; jj += n) copy_row(x, from, jj);
}

} // namespace

void extrp_hl(int jj_ex_top, int jj_ex_btm, int nlat_inc_out, View<float, 2> x) {
    ZIRMO_ASSERT(nlat_inc_out == 1 || nlat_inc_out == -1, "a regular target's latitude order is +1 or -1");
    const int n = nlat_inc_out;
    const int nj = x.extent(1);
    const int j_north = n == 1 ? nj : 1;
    const int j_south = n == 1 ? 1 : nj;
    const auto is_row = [nj](int jj) { return jj >= 1 && jj <= nj; };
    if (jj_ex_top > 0 && is_row(jj_ex_top - n)) fill_rows(x, jj_ex_top, j_north, n, jj_ex_top - n);
    if (jj_ex_btm > 0 && is_row(jj_ex_btm + n)) fill_rows(x, j_south, jj_ex_btm, n, jj_ex_btm + n);
}

void interp_2d(const InterpSettings& s, source_domain& src, const target_domain& trg, mod_conf::record_fields& f,
               InterpState& state) {
    const auto& in = s.ninput;
    const auto& ht = s.nhtarget;

    detail::reorient(src, f.data_in);
    src.mask_in = src.mask_in_b;

    if (in.ldrown) {
        mod_drown::drown(in.ewper, f.data_in, src.mask_in.level(1), source_drown_passes(src, ht.lmout));
    } else {
        detail::print_drown_not_called();
    }
    smooth_source(in, src, f.data_in);

    interpolate_horizontally(s, src, trg, f, state);

    if (ht.lregout) extrp_hl(trg.jj_ex_top, trg.jj_ex_btm, trg.nlat_inc_out, f.data_out);

    // Without an output mask the replacement value is 0, whatever the namelist gives.
    const float replacement = ht.lmout ? ht.rmaskvalue : 0.0F;
    apply_bounds(in, replacement, f.data_out);

    // A regular target reaching south of the source: its southern rows, masked by the target
    // set-up, are extrapolated over from the rows inside.
    if (trg.jj_ex_btm > 0) mod_drown::drown(ht.ewper_out, f.data_out, trg.mask_out.level(1), 100, 5);

    apply_target_mask(ht, trg, f.data_out);

    if (trg.i_orca_out != mod_manip::north_fold::none) {
        const char point = trg.c_orca_out.blank() ? ' ' : trg.c_orca_out.str()[0];
        mod_nemotools::lbc_lnk_2d_r4(mod_manip::fold_code(trg.i_orca_out), f.data_out, point, 1.0);
    }
}

} // namespace zirmo::mod_interp
