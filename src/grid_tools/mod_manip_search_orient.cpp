// mod_manip: the curvilinear nearest-point search on sources of either row order.
//
// The row bands of the latitude bins of find_nearest_twisted run from the row before the first
// row above a bin's lower bound to the row after the last row below its upper bound: they hold the
// bin only when the latitude grows with j. On a source stored from north to south (many ocean
// model outputs) widening a band by a row shrinks it, so points are lost or the band check stops
// the run. Such a source is searched as its copy with the rows reversed, and the rows found are
// mapped back.
#include "grid_tools/mod_manip.hpp"

#include "support/console.hpp"

#include <cmath>
#include <cstdint>

namespace zirmo::mod_manip {

namespace {

// Mean of the values of row j that are numbers; NaN when the row has none.
double row_mean(View<const double, 2> y, int j) {
    double sum = 0;
    int n = 0;
    for (int i = 1; i <= y.extent(0); ++i) {
        const double v = y(i, j);
        if (std::isnan(v)) continue;
        sum += v;
        ++n;
    }
    return n == 0 ? std::nan("") : sum / n;
}

// The rows of `a` (ni, nj) in reverse order: r(i, j) = a(i, nj + 1 - j), values bit for bit.
Array2d rows_reversed(View<const double, 2> a) {
    const int ni = a.extent(0), nj = a.extent(1);
    Array2d r(ni, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) r(i, j) = a(i, nj + 1 - j);
    return r;
}

} // namespace

bool l_is_source_north_to_south(View<const double, 2> Ysrc) {
    const int nj = Ysrc.extent(1);
    if (nj <= 1) return false;
    // A NaN mean makes the comparison false: the grid keeps its order.
    return row_mean(Ysrc, 1) > row_mean(Ysrc, nj);
}

void find_nearest_twisted_any_order(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
                                    View<const double, 2> Ysrc, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp,
                                    View<std::int8_t, 2> mask_domain_trg, int j_start_trg, int j_stop_trg,
                                    int j_step_trg) {
    if (!l_is_source_north_to_south(Ysrc)) {
        find_nearest_twisted(Xtrg, Ytrg, Xsrc, Ysrc, JIp, JJp, mask_domain_trg, j_start_trg, j_stop_trg, j_step_trg);
        return;
    }
    console::line(" *** FIND_NEAREST_POINT => Source latitude decreases with j: searching it with its rows "
                  "reversed, the rows of the bands below are those of the reversed grid");
    const Array2d Xrev = rows_reversed(Xsrc);
    const Array2d Yrev = rows_reversed(Ysrc);
    find_nearest_twisted(Xtrg, Ytrg, Xrev, Yrev, JIp, JJp, mask_domain_trg, j_start_trg, j_stop_trg, j_step_trg);
    const int nj = Xsrc.extent(1);
    for (int j = 1; j <= JJp.extent(1); ++j)
        for (int i = 1; i <= JJp.extent(0); ++i)
            if (JJp(i, j) != no_nearest_point) JJp(i, j) = nj + 1 - JJp(i, j);
}

} // namespace zirmo::mod_manip
