// mod_interp: the 3-D driver: source levels prepared and interpolated horizontally with their
// depths, target columns interpolated vertically, values clipped and masked.
#include "interp/mod_interp.hpp"

#include "boundaries/mod_drown.hpp"
#include "grid_tools/mod_manip.hpp"
#include "grids/mod_grids.hpp"
#include "interp/mod_interp_steps.hpp"
#include "netcdf_io/io_ezcdf.hpp"
#include "support/console.hpp"
#include "support/fatal.hpp"
#include "support/interrupt.hpp"
#include "support/threads.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zirmo::mod_interp {

using mod_conf::record_fields;
using mod_conf::source_domain;
using mod_conf::target_domain;
using mod_grids::level_from_top;

namespace {

/// Smoothing passes that end the land extrapolation of each source level.
constexpr int level_smooth_passes = 10;

bool is_no_xy(const InterpSettings& s) { return s.noutput.cmethod == "no_xy"; }

// The lines of stage 1 on one level: printed as they come, or held to be printed in the order of
// the levels once a parallel loop over the levels is done.
class LevelLines {
  public:
    explicit LevelLines(bool hold) : hold_(hold) {}
    void say(std::string text) {
        if (hold_)
            held_.push_back(std::move(text));
        else
            console::formatted(text);
    }
    void print() const {
        for (const std::string& l : held_) console::formatted(l);
    }

  private:
    bool hold_;
    std::vector<std::string> held_;
};

// The land of level jk extrapolated with the level's own mask. A "no_xy" level keeps the order of
// the file, while the source set-up gave the mask the orientation of the coordinates: the level
// then takes a copy of its mask turned back into the file's order.
void drown_level(const InterpSettings& s, const source_domain& src, View<float, 2> level, int jk) {
    const auto& in = s.ninput;
    const int passes = src.ni_in / 2;
    if (!is_no_xy(s)) {
        mod_drown::drown(in.ewper, level, src.mask_in.level(jk), passes, level_smooth_passes);
        return;
    }
    Array3i16 own(src.mask_in.extent(0), src.mask_in.extent(1), 1);
    copy_view(src.mask_in.level(jk), own.level(1));
    mod_grids::to_stored_order(src, own.view());
    mod_drown::drown(in.ewper, level, own.level(1), passes, level_smooth_passes);
}

// Stage 1 on level jk: reorientation (not for "no_xy"), land extrapolation, smoothing.
void prepare_level(const InterpSettings& s, source_domain& src, record_fields& f, int jk, LevelLines& lines) {
    const auto& in = s.ninput;
    const View<float, 2> level = f.data3d_in.level(jk);
    lines.say(console::list_text(" Level : ", jk));
    if (!is_no_xy(s)) mod_grids::orient_as_coordinates(src, level);
    if (in.ldrown) {
        lines.say(console::list_text("*** Extrapolating source data over land at level jk =", jk));
        drown_level(s, src, level, jk);
    } else {
        for (std::string& l : detail::drown_not_called_lines()) lines.say(std::move(l));
    }
    if (in.ismooth > 0) {
        if (is_no_xy(s)) {
            fail({console::list_text(
                "ERROR: makes no sense to perform \"no_xy\" vertical interpolation and to have ismooth > 0 !")});
        }
        lines.say("     --- " + in.cv_in.str() + ": smoothing level #" + console::fmt_i(jk, 3, 3) + " " +
                  console::fmt_i(in.ismooth, 2) + " times!");
        mod_drown::smooth(in.ewper, level, in.ismooth, src.mask_in.level(jk));
    }
}

// True when stage 1 stops the run at its first level, as it would at every level: the checks of
// the land extrapolation and of the smoothing themselves, which depend on the shapes of a level and
// its mask alone, and "no_xy" with smoothing.
bool preparation_stops(const InterpSettings& s, const source_domain& src, const record_fields& f) {
    const auto& in = s.ninput;
    const View<const float, 2> level = f.data3d_in.level(1);
    if (in.ldrown && !mod_drown::drown_refusal(in.ewper, level, src.mask_in.level(1)).empty()) return true;
    if (in.ismooth <= 0) return false;
    return is_no_xy(s) || !mod_drown::smooth_refusal(in.ewper, level, in.ismooth).empty();
}

// Stage 1 on every level. Levels are independent and shared among the threads, their lines printed
// after them in the order of the levels. A first level that stops the run is treated alone, on the
// calling thread, its lines printed as they come: the run stops there, after the lines the levels
// in order print, and no level stops on a thread of the loop.
void prepare_levels(const InterpSettings& s, source_domain& src, record_fields& f) {
    const int nk_in = f.data3d_in.extent(2);
    if (nk_in < 1) return;
    int shared_from = 1;
    if (preparation_stops(s, src, f)) {
        LevelLines first(false);
        prepare_level(s, src, f, 1, first);
        shared_from = 2;
    }
    std::vector<LevelLines> lines(static_cast<std::size_t>(nk_in) + 1, LevelLines(true));
    const long long level_points = static_cast<long long>(f.data3d_in.extent(0)) * f.data3d_in.extent(1);
    threads::for_each_shared(shared_from, nk_in, level_points,
                             [&](int jk) { prepare_level(s, src, f, jk, lines[static_cast<std::size_t>(jk)]); });
    for (const LevelLines& l : lines) l.print();
}

bool has_sea(View<const std::int16_t, 2> mask) {
    for (int j = 1; j <= mask.extent(1); ++j)
        for (int i = 1; i <= mask.extent(0); ++i)
            if (mask(i, j) != 0) return true;
    return false;
}

// The deepest source levels without a sea point take the values of the deepest level that has
// one, after it was extrapolated and smoothed: drowned, a level without sea would be 0, and the
// vertical scheme would take those zeros for the sea below. Without sea at any level, the
// deepest level takes the values of the level above it. A single level has none above it and is
// left alone. Only the levels from the deepest up to the first with sea are looked at.
void fill_all_land_deep_levels(const source_domain& src, record_fields& f) {
    const int nk = f.data3d_in.extent(2);
    if (nk < 2) return;
    ZIRMO_ASSERT(src.mask_in.extent(2) == nk, "the source mask has a level per level of the record");
    const auto level = [&](int n) { return level_from_top(n, nk, src.nz_inc_in); };
    int deepest_sea = nk;
    while (deepest_sea >= 1 && !has_sea(src.mask_in.level(level(deepest_sea)))) --deepest_sea;
    if (deepest_sea == nk) return;
    const int from = deepest_sea >= 1 ? deepest_sea : nk - 1;
    for (int n = from + 1; n <= nk; ++n)
        copy_view(View<const float, 2>(f.data3d_in.level(level(from))), f.data3d_in.level(level(n)));
}

// Stage 2 on level jk: the field and, unless the source is on z levels, its depths, by
// horizontal(from, to); the rows of the field beyond the source latitudes filled.
template <class Horizontal>
void interpolate_level(const InterpSettings& s, const source_domain& src, const target_domain& trg, record_fields& f,
                       int jk, Horizontal&& horizontal) {
    const View<float, 2> field_out = f.data3d_tmp.level(jk);
    horizontal(View<const float, 2>(f.data3d_in.level(jk)), field_out);
    if (mod_conf::one_depth_column(src.level_kind_in)) {
        // z levels: one depth per level, held once on either grid.
        f.depth_in_trgt2d(1, 1, jk) = src.depth_in(1, 1, jk);
    } else {
        horizontal(View<const float, 2>(src.depth_in.level(jk)), f.depth_in_trgt2d.level(jk));
    }
    if (s.nhtarget.lregout) extrp_hl(trg.jj_ex_top, trg.jj_ex_btm, trg.nlat_inc_out, field_out);
}

// Stage 2 on every level. The first level's calls are the schemes' first calls of a run (the
// mapping built or read, the cells located) and stop the run on an unknown method. The levels
// after it are independent: the bilinear scheme and "no_xy" share them among the threads, each
// thread with the scheme's work of its own; the Akima scheme, whose work arrays of a level are one
// per state, treats them in order, sharing the points of each level among the threads. A signal is
// looked at before each level.
void interpolate_levels(const InterpSettings& s, const source_domain& src, const target_domain& trg, record_fields& f,
                        InterpState& state) {
    const int nk_in = f.data3d_in.extent(2);
    const auto& method = s.noutput.cmethod;
    bool& first = f.l_first_call_interp_routine;
    const auto schemes = [&](View<const float, 2> from, View<float, 2> to) {
        if (method == "akima") {
            mod_akima_2d::akima_2d(state.akima, first, src.i_orca_in, s.ninput.ewper, src.lon_in, src.lat_in, from,
                                   trg.lon_out, trg.lat_out, to);
        } else if (method == "bilin") {
            mod_bilin_2d::bilin_2d(state.bilin, first, s.ninput.lregin, trg.i_orca_out, s.ninput.ewper, src.lon_in,
                                   src.lat_in, from, trg.lon_out, trg.lat_out, to, s.cpat, {}, src.l_lon_cover_changed);
        } else if (method == "no_xy") {
            copy_view(from, to);
        } else {
            fail({console::list_text("Interpolation method \"", method.str(), "\" is unknown!!!")});
        }
    };
    if (nk_in < 1) return;
    interrupt::check();
    interpolate_level(s, src, trg, f, 1, schemes);
    if (method == "akima") {
        for (int jk = 2; jk <= nk_in; ++jk) {
            interrupt::check();
            interpolate_level(s, src, trg, f, jk, schemes);
        }
        return;
    }
    const bool bilin = method == "bilin";
    const mod_bilin_2d::BilinState& bilin_state = state.bilin;
    const long long level_points = static_cast<long long>(f.data3d_tmp.extent(0)) * f.data3d_tmp.extent(1);
    threads::for_each(2, nk_in, level_points, state.level_work, [&](mod_bilin_2d::BilinWork& work, int jk) {
        interpolate_level(s, src, trg, f, jk, [&](View<const float, 2> from, View<float, 2> to) {
            if (bilin) {
                mod_bilin_2d::bilin_2d_again(bilin_state, trg.i_orca_out, from, to, work);
            } else {
                copy_view(from, to);
            }
        });
    });
}

// f(k) for every level k of x, the levels shared among the threads.
template <class F> void for_each_level(View<const float, 3> x, F&& f) {
    threads::for_each(1, x.extent(2), static_cast<long long>(x.extent(0)) * x.extent(1), f);
}

void make_absolute(View<float, 3> x) {
    for_each_level(x, [&](int k) {
        const View<float, 2> l = x.level(k);
        l.for_each_offset([&](std::ptrdiff_t off) { l.data()[off] = std::abs(l.data()[off]); });
    });
}

// The depths of the columns of one array in increasing order: for depths held as one column (z
// levels), that column once, reversed when the levels run from the deepest up; for depths per
// column, each column reversed in place for its interpolation and back.
class IncreasingDepths {
  public:
    IncreasingDepths(Array3f& depths, mod_conf::level_kind kind, bool deepest_first)
        : depths_(depths), reversed_(deepest_first) {
        if (!mod_conf::one_depth_column(kind)) return;
        ZIRMO_ASSERT(depths.extent(0) == 1 && depths.extent(1) == 1, "depths held once are one column");
        shared_ = Array1f(depths.extent(2));
        copy_view(View<const float, 1>(depths.column(1, 1)), shared_.view());
        if (reversed_) mod_manip::flip_ud_1d_r4(shared_.view());
    }
    // The column (ji, jj) in increasing order, for its interpolation.
    [[nodiscard]] View<const float, 1> take(int ji, int jj) const {
        if (shared_.allocated()) return shared_.view();
        const View<float, 1> c = depths_.column(ji, jj);
        if (reversed_) mod_manip::flip_ud_1d_r4(c);
        return c;
    }
    // The column (ji, jj) back in its levels' order once interpolated.
    void give_back(int ji, int jj) const {
        if (!shared_.allocated() && reversed_) mod_manip::flip_ud_1d_r4(depths_.column(ji, jj));
    }

  private:
    Array3f& depths_;
    bool reversed_;
    Array1f shared_;
};

// Stage 3 on the columns (ji, jj) of row jj that are treated, in order; returns the number of
// levels handed to the vertical scheme in the last of them, none when none is treated. Columns, and
// so rows, are independent of each other.
std::optional<int> interpolate_row(VerticalKinds kinds, bool lmout, const MissingSource* missing, int top,
                                   const IncreasingDepths& depth_src, const IncreasingDepths& depth_trg,
                                   const target_domain& trg, record_fields& f, int jj,
                                   mod_akima_1d::Akima1dWork& work) {
    std::optional<int> nlev;
    for (int ji = 1; ji <= f.data3d_out.extent(0); ++ji) {
        if (lmout && trg.mask_out(ji, jj, top) != 1) continue;
        nlev = vertical_column_increasing(kinds, lmout, depth_src.take(ji, jj), f.data3d_tmp.column(ji, jj),
                                          depth_trg.take(ji, jj), trg.mask_out.column(ji, jj),
                                          f.data3d_out.column(ji, jj), work, missing)
                   .nlev;
        // The source depths of a column are made again for every record: they stay as taken.
        depth_trg.give_back(ji, jj);
    }
    return nlev;
}

// Stage 3 on every row, the rows shared among the threads, each with work arrays of its own;
// `nlev` is that of the last row with a treated column. S-levels, and z levels whose depths
// decrease with the index, are interpolated in reversed order; with `lmout` a column is treated
// when the target mask of its top level is sea (level 1, or the last of z levels stored from the
// deepest up).
void interpolate_columns(const InterpSettings& s, const source_domain& src, target_domain& trg, record_fields& f,
                         InterpState& state, const MissingSource* missing) {
    const VerticalKinds kinds{s.n3d.ctype_z_in == "sigma" || src.nz_inc_in == -1,
                              s.n3d.ctype_z_out == "sigma" || trg.nz_inc_out == -1};
    const int top = trg.nz_inc_out == -1 ? f.data3d_out.extent(2) : 1;
    const int nj = f.data3d_out.extent(1);
    const IncreasingDepths depth_src(f.depth_in_trgt2d, src.level_kind_in, kinds.deepest_first_in);
    const IncreasingDepths depth_trg(trg.depth_out, trg.level_kind_out, kinds.deepest_first_out);
    std::vector<std::optional<int>> nlev(static_cast<std::size_t>(nj) + 1);
    threads::for_each(1, nj, f.data3d_out.extent(0), state.column, [&](mod_akima_1d::Akima1dWork& work, int jj) {
        nlev[static_cast<std::size_t>(jj)] =
            interpolate_row(kinds, s.nhtarget.lmout, missing, top, depth_src, depth_trg, trg, f, jj, work);
    });
    for (const std::optional<int>& n : nlev)
        if (n) f.nlev = *n;
}

// Values clipped to vmax, then to vmin, except those equal to rmaskvalue; then, when the output is
// masked, land points take rmaskvalue. The mask is applied by selection where it is 0 or 1, so a
// value that is not a number never survives on land; other mask values blend the two.
void bound_and_mask(const InterpSettings& s, const target_domain& trg, View<float, 3> x) {
    const float vmax = s.ninput.vmax;
    const float vmin = s.ninput.vmin;
    const float rmask = s.nhtarget.rmaskvalue;
    const bool lmout = s.nhtarget.lmout;
    for_each_level(x, [&](int k) {
        for (int j = 1; j <= x.extent(1); ++j)
            for (int i = 1; i <= x.extent(0); ++i) {
                float& v = x(i, j, k);
                if (v != rmask) {
                    if (v > vmax) v = vmax;
                    if (v < vmin && v != rmask) v = vmin;
                }
                if (!lmout) continue;
                const std::int16_t m = trg.mask_out(i, j, k);
                if (m == 0) {
                    v = rmask;
                } else if (m != 1) {
                    const auto rm = static_cast<float>(m);
                    v = (1.0F - rm) * rmask + rm * v;
                }
            }
    });
}

// The source values that the vertical stage of this run makes no value from, none when it makes
// values from every source value; the missing value is looked up at the first record that needs it.
const MissingSource* missing_source(const InterpSettings& s, InterpState& state) {
    if (!marks_missing_source(s.ninput, s.noutput)) return nullptr;
    if (!state.missing_source) {
        const io_ezcdf::miss_info m = io_ezcdf::check_4_miss(s.ninput.cf_in, s.ninput.cv_in);
        state.missing_source = MissingSource{m.lmv ? std::optional<float>(m.rmiss) : std::nullopt};
    }
    state.missing_source->fill = s.nhtarget.rmaskvalue;
    return &*state.missing_source;
}

} // namespace

bool marks_missing_source(const mod_conf::ninput_group& ninput, const mod_conf::noutput_group& noutput) {
    return noutput.cmethod == "no_xy" && !ninput.ldrown;
}

void interp_3d(const InterpSettings& s, source_domain& src, target_domain& trg, record_fields& f, InterpState& state) {
    const MissingSource* missing = missing_source(s, state);
    prepare_levels(s, src, f);
    fill_all_land_deep_levels(src, f);

    interpolate_levels(s, src, trg, f, state);

    const View<float, 3> out = f.data3d_out;
    for_each_level(out, [&](int k) { out.level(k).fill(s.nhtarget.rmaskvalue); });
    if (trg.l_identical_levels) {
        console::line("  *** skipping vertical interpolation as source and target vertical levels are identical!");
        ZIRMO_ASSERT(f.data3d_tmp.extents() == f.data3d_out.extents(), "identical levels of one shape");
        // Identical from the surface down: each target level takes the source level of its depth.
        const int nk = out.extent(2);
        for_each_level(out, [&](int k) {
            const int k_in = level_from_top(level_from_top(k, nk, trg.nz_inc_out), nk, src.nz_inc_in);
            copy_view(View<const float, 2>(f.data3d_tmp.level(k_in)), out.level(k));
            if (missing) missing->mark(out.level(k));
        });
    } else {
        make_absolute(src.depth_in);
        make_absolute(trg.depth_out);
        make_absolute(f.depth_in_trgt2d);
        interpolate_columns(s, src, trg, f, state, missing);
    }

    bound_and_mask(s, trg, f.data3d_out);
}

} // namespace zirmo::mod_interp
