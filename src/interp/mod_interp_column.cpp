// mod_interp: the vertical stage of one target column, and the walk that finds the targets'
// intervals of a column in one pass.
#include "interp/mod_interp.hpp"

#include "grid_tools/mod_manip.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zirmo::mod_interp {

using mod_akima_1d::Akima1dWork;

namespace {

// The largest value of v; values that are not numbers are passed over.
float largest(View<const float, 1> v) {
    float m = -std::numeric_limits<float>::max();
    for (int k = 1; k <= v.extent(0); ++k)
        if (v(k) > m) m = v(k);
    return m;
}

int sea_levels(View<const std::int16_t, 1> mask) {
    int n = 0;
    for (int k = 1; k <= mask.extent(0); ++k)
        if (mask(k) == 1) ++n;
    return n;
}

// True when every value is a number and none is below the one before.
bool not_decreasing(View<const float, 1> v) {
    for (int k = 1; k <= v.extent(0); ++k) {
        if (std::isnan(v(k))) return false;
        if (k > 1 && v(k) < v(k - 1)) return false;
    }
    return true;
}

// Levels 1 ... nlev of data_trg whose value the scheme made from a missing value of data_src take
// the fill value: each reads at most six source levels (`source_levels_read`), looked at only in a
// column that holds a missing value.
void fill_where_missing(const MissingSource& missing, View<const float, 1> depth_src, View<const float, 1> data_src,
                        View<const float, 1> depth_trg, int nlev, View<float, 1> data_trg) {
    const int ns = data_src.extent(0);
    bool any = false;
    for (int k = 1; k <= ns && !any; ++k) any = missing.is_missing(data_src(k));
    if (!any) return;
    for (int k = 1; k <= nlev; ++k) {
        const LevelRange r = source_levels_read(depth_src, depth_trg(k));
        for (int m = r.first; m <= r.last; ++m) {
            if (!missing.is_missing(data_src(m))) continue;
            data_trg(k) = missing.fill;
            break;
        }
    }
}

} // namespace

LevelRange source_levels_read(View<const float, 1> vx1, float t) {
    using mod_akima_1d::Place;
    const int ns = vx1.extent(0);
    if (ns == 0) return {1, 0};
    if (t < vx1(1) || ns == 1) return {1, 1};
    // The place the scheme finds: by bisection on strictly increasing abscissae, else by its scan.
    const Place p = mod_akima_1d::strictly_increasing(vx1) && !std::isnan(t) ? mod_akima_1d::place_by_bisection(vx1, t)
                                                                             : mod_akima_1d::place_by_scan(vx1, t);
    switch (p.kind) {
    case Place::Kind::hit:
        return {p.k, p.k};
    case Place::Kind::beyond:
        return {ns, ns};
    case Place::Kind::interval:
        break;
    }
    if (ns == 2) return {1, 2};
    return {std::max(1, p.k - 2), std::min(ns, p.k + 3)};
}

int last_level_within(View<const float, 1> depth_trg, float zin) {
    const int nk = depth_trg.extent(0);
    if (!(largest(depth_trg) > zin)) return nk;
    int jklast = 1;
    for (int k = 2; k <= nk && depth_trg(k) <= zin; ++k) jklast = k;
    return jklast;
}

bool walk_applies(View<const float, 1> vx1, View<const float, 1> vx2) {
    return vx1.extent(0) >= 3 && mod_akima_1d::strictly_increasing(vx1) && not_decreasing(vx2);
}

void akima_1d_walk(View<const float, 1> vx1, View<const float, 1> vy1, View<const float, 1> vx2, View<float, 1> vy2,
                   Akima1dWork& work) {
    if (!walk_applies(vx1, vx2) || vy1.extent(0) != vx1.extent(0) || vy2.extent(0) != vx2.extent(0)) {
        mod_akima_1d::akima_1d(vx1, vy1, vx2, vy2, work);
        return;
    }
    // The scheme widens the profile and computes its slopes into `work` before it treats any
    // target; with no target that is all it does.
    mod_akima_1d::akima_1d(vx1, vy1, View<const float, 1>(), View<float, 1>(), work);

    // p: the last source point not beyond t. On strictly increasing abscissae the scan of the
    // intervals from the first finds point p when t equals it, else interval p (beyond the last
    // point when p = ns); t does not decrease, so neither does p.
    const int ns = vx1.extent(0);
    int p = 1;
    for (int jt = 1; jt <= vx2.extent(0); ++jt) {
        const float t = vx2(jt);
        if (t < vx1(1)) {
            vy2(jt) = vy1(1);
            continue;
        }
        while (p < ns && vx1(p + 1) <= t) ++p;
        if (vx1(p) == t) {
            vy2(jt) = vy1(p);
        } else if (p == ns) {
            vy2(jt) = vy1(ns);
        } else {
            vy2(jt) = static_cast<float>(mod_akima_1d::interval_value(work, p + 2, double(t)));
        }
    }
}

ColumnLevels vertical_column_increasing(VerticalKinds kinds, bool lmout, View<const float, 1> depth_src,
                                        View<float, 1> data_src, View<const float, 1> depth_trg,
                                        View<const std::int16_t, 1> mask_trg, View<float, 1> data_trg,
                                        Akima1dWork& work, const MissingSource* missing) {
    if (kinds.deepest_first_in) mod_manip::flip_ud_1d_r4(data_src);
    const int nk_out = depth_trg.extent(0);
    const int jklast = last_level_within(depth_trg, largest(depth_src));
    const int nlev = lmout ? sea_levels(mask_trg) : jklast;
    akima_1d_walk(depth_src, data_src, depth_trg.section(1, nlev), data_trg.section(1, nlev), work);
    if (missing) fill_where_missing(*missing, depth_src, data_src, depth_trg, nlev, data_trg);
    // Below the source column every level takes the value of the deepest one within it.
    if (jklast >= 1 && jklast < nk_out)
        for (int k = jklast + 1; k <= nk_out; ++k) data_trg(k) = data_trg(jklast);
    if (kinds.deepest_first_out) mod_manip::flip_ud_1d_r4(data_trg);
    return {jklast, nlev};
}

ColumnLevels vertical_column(VerticalKinds kinds, bool lmout, View<float, 1> depth_src, View<float, 1> data_src,
                             View<float, 1> depth_trg, View<const std::int16_t, 1> mask_trg, View<float, 1> data_trg,
                             Akima1dWork& work, const MissingSource* missing) {
    // S-level 1 is the deepest, and so is level 1 of z levels stored deepest first: reversed, the
    // depth increases with the index.
    if (kinds.deepest_first_in) mod_manip::flip_ud_1d_r4(depth_src);
    if (kinds.deepest_first_out) mod_manip::flip_ud_1d_r4(depth_trg);
    const ColumnLevels r =
        vertical_column_increasing(kinds, lmout, depth_src, data_src, depth_trg, mask_trg, data_trg, work, missing);
    if (kinds.deepest_first_out) mod_manip::flip_ud_1d_r4(depth_trg);
    return r;
}

} // namespace zirmo::mod_interp
