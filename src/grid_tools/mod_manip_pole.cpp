// mod_manip: the two rows that close a regular grid at the North Pole.
#include "grid_tools/mod_manip.hpp"
#include "grid_tools/mod_manip_report.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"
#include "support/threads.hpp"

#include <cmath>
#include <limits>
#include <vector>

namespace zirmo::mod_manip {

namespace {

constexpr const char* pole_label = "EXT_NORTH_TO_90_REGG";
constexpr double north_pole = 90.0; // latitude of the pole row, degrees
constexpr double half_turn = 180.0; // longitude offset of the opposite meridian, degrees
constexpr double full_turn = 360.0;
// Largest sum of squared departures of the top row from one latitude. The threshold is a
// single-precision literal, so it is compared as the double nearest to that float.
constexpr double top_row_tolerance = double(1.0E-12f);

// The routine's one-line report, then the stop.
template <class... Items> [[noreturn]] void refuse(const Items&... what) { detail::refuse(pole_label, what...); }

// The column of `row` whose longitude is nearest to `lon`, the first one on ties. Plain
// differences: no wrap at the 0/360 seam.
int nearest_column(View<const double, 1> row, double lon) {
    int best = 1;
    double best_gap = std::numeric_limits<double>::infinity();
    for (int k = 1; k <= row.extent(0); ++k) {
        const double gap = std::abs(row(k) - lon);
        if (gap < best_gap) {
            best_gap = gap;
            best = k;
        }
    }
    return best;
}

} // namespace

std::vector<int> pole_rows(View<const double, 2> X, View<const double, 2> Y, View<double, 2> XP2, View<double, 2> YP2) {
    const int ni = X.extent(0);
    const int nj = X.extent(1);
    if (Y.extents() != X.extents()) refuse("size of input coor. and data do not match!!!");
    if (YP2.extents() != XP2.extents()) refuse("size of output coor. and data do not match!!!");
    if (XP2.extent(1) != nj + 2) refuse("target y dim is not nj+2!!!");
    if (XP2.extent(0) != ni) refuse("target x dim is not ni!!!");
    // The rules read the middle column ni/2 and row nj - 1.
    if (ni < 2 || nj < 2) refuse("grid too small, ni =", ni, " and nj =", nj, " (needs ni >= 2 and nj >= 2)!!!");

    threads::for_each(1, nj, ni, [&](int j) {
        for (int i = 1; i <= ni; ++i) {
            XP2(i, j) = X(i, j);
            YP2(i, j) = Y(i, j);
        }
    });

    const int imid = ni / 2;
    const double ytop = Y(imid, nj);
    if (ytop == north_pole) {
        console::ListLine top;
        for (int i = 1; i <= ni; ++i) top.add(Y(i, nj));
        fail({console::list_text("ERROR, mod_manip => ", pole_label,
                                 " : mhh well you shouldnt be here I guess, 90 exists!..."),
              top.str()});
    }
    double spread = 0.0;
    for (int i = 1; i <= ni; ++i) {
        const double d = Y(i, nj) - ytop;
        spread += d * d;
    }
    if (spread > top_row_tolerance) refuse("mhh well you shouldnt be here I guess, grid doesnt seem to be regular!...");

    for (int i = 1; i <= ni; ++i) {
        XP2(i, nj + 1) = X(i, nj);
        XP2(i, nj + 2) = X(i, nj);
    }
    // The row beyond the pole lies one top-row step past 90, measured on the middle column.
    const double beyond = (ytop + north_pole) - Y(imid, nj - 1);
    for (int i = 1; i <= ni; ++i) {
        YP2(i, nj + 1) = north_pole;
        YP2(i, nj + 2) = beyond;
    }

    // Values across the pole come from the column nearest to the opposite meridian; fmod keeps
    // the sign of its dividend, so a longitude below -180 gives a negative opposite.
    const View<const double, 1> top_lon = X.row(nj);
    std::vector<int> across(static_cast<std::size_t>(ni));
    for (int i = 1; i <= ni; ++i) {
        const double opposite = std::fmod(X(i, nj) + half_turn, full_turn);
        across[static_cast<std::size_t>(i - 1)] = nearest_column(top_lon, opposite);
    }
    return across;
}

void pole_field(View<const float, 2> DAT, const std::vector<int>& across, View<float, 2> DATP2) {
    const int ni = DAT.extent(0);
    const int nj = DAT.extent(1);
    ZIRMO_ASSERT(DATP2.extent(0) == ni && DATP2.extent(1) == nj + 2 && across.size() == static_cast<std::size_t>(ni),
                 "pole_field: field, extended field and columns across the pole of other sizes");
    // The copy is the bulk of the work, done at every call of a scheme: rows shared among the threads.
    threads::for_each(1, nj, ni, [&](int j) {
        for (int i = 1; i <= ni; ++i) DATP2(i, j) = DAT(i, j);
    });
    for (int i = 1; i <= ni; ++i) {
        const int i_op = across[static_cast<std::size_t>(i - 1)];
        DATP2(i, nj + 1) = (DAT(i, nj) + DAT(i_op, nj)) * 0.5f;
        DATP2(i, nj + 2) = DAT(i_op, nj - 1);
    }
}

void ext_north_to_90_regg(View<const double, 2> X, View<const double, 2> Y, View<const float, 2> DAT,
                          View<double, 2> XP2, View<double, 2> YP2, View<float, 2> DATP2) {
    if (Y.extents() != X.extents() || DAT.extents() != X.extents())
        refuse("size of input coor. and data do not match!!!");
    if (YP2.extents() != XP2.extents() || DATP2.extents() != XP2.extents())
        refuse("size of output coor. and data do not match!!!");
    pole_field(DAT, pole_rows(X, Y, XP2, YP2), DATP2);
}

} // namespace zirmo::mod_manip
