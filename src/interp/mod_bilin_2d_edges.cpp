// mod_bilin_2d: the cells of target points whose nearest source point lies on an edge of the
// source grid (its first or last row, its first or last column without periodicity), and of those
// whose nearest point lies on a row of points that all coincide at a pole.
#include "interp/mod_bilin_2d.hpp"

#include <cmath>

namespace zirmo::mod_bilin_2d {

namespace {

constexpr double full_turn = 360.0;
constexpr double half_turn = 180.0;
constexpr double pole_lat = 90.0;

/// True when every point of row j of Y lies exactly at the same pole.
bool row_at_pole(View<const double, 2> Y, int j) {
    const double lat = Y(1, j);
    if (lat != pole_lat && lat != -pole_lat) return false;
    for (int i = 1; i <= Y.extent(0); ++i)
        if (Y(i, j) != lat) return false;
    return true;
}

/// How far east of longitude a the longitude b lies, degrees, in [0, 360).
double east_of(double a, double b) { return std::fmod(std::fmod(b - a, full_turn) + full_turn, full_turn); }

bool inside(const std::array<Point, 4>& c, int nxi, int nyi) {
    for (const Point& p : c)
        if (p.i < 1 || p.i > nxi || p.j < 1 || p.j > nyi) return false;
    return true;
}

/// The cell of a point whose nearest source point lies on the pole row `jpole` (1 or nyi): between
/// the row next to it and two neighbour columns that bracket the point's longitude on that row.
std::optional<CellPlace> pole_cell(int ewper, View<const double, 2> X1, View<const double, 2> Y1, PoleRows poles,
                                   double lonT, double latT, int jpole) {
    const int nxi = X1.extent(0);
    const bool last = jpole != 1;
    const int jnext = last ? jpole - 1 : jpole + 1;
    // From the pole-row corner of the west column, the cell lies towards the lower rows and the
    // east (quadrant 2) from the last row, towards the higher rows and the east (quadrant 1) from
    // the first.
    const int iqdrn = last ? 2 : 1;
    for (int iw = 1; iw <= nxi; ++iw) {
        const int ie = east_column(iw, nxi, ewper);
        if (ie < 1 || ie > nxi) continue; // the last column of a grid that is not periodic
        const double span = east_of(X1(iw, jnext), X1(ie, jnext));
        if (!(span > 0.0 && span < half_turn) || east_of(X1(iw, jnext), lonT) > span) continue;
        const std::array<Point, 4> c = cell_corners(iqdrn, iw, jpole, west_column(iw, nxi, ewper), ie);
        const LocalCoord lc = cell_local_coord(X1, Y1, poles, c, lonT, latT);
        if (cell_holds(lc)) return CellPlace{Point{iw, jpole}, iqdrn, lc};
    }
    return std::nullopt;
}

} // namespace

PoleRows exact_pole_rows(View<const double, 2> Y1) {
    const int nyi = Y1.extent(1);
    if (nyi < 2) return {};
    return {row_at_pole(Y1, 1), row_at_pole(Y1, nyi)};
}

std::optional<CellPlace> edge_cell(int ewper, View<const double, 2> X1, View<const double, 2> Y1, PoleRows poles,
                                   double lonT, double latT, int ip, int jp) {
    const int nxi = X1.extent(0), nyi = X1.extent(1);
    if ((jp == 1 && poles.first) || (jp == nyi && poles.last)) return pole_cell(ewper, X1, Y1, poles, lonT, latT, jp);
    const int iPm1 = west_column(ip, nxi, ewper);
    const int iPp1 = east_column(ip, nxi, ewper);
    for (int q = 1; q <= 4; ++q) {
        const std::array<Point, 4> c = cell_corners(q, ip, jp, iPm1, iPp1);
        if (!inside(c, nxi, nyi)) continue;
        const LocalCoord lc = cell_local_coord(X1, Y1, poles, c, lonT, latT);
        if (cell_holds(lc)) return CellPlace{Point{ip, jp}, q, lc};
    }
    return std::nullopt;
}

} // namespace zirmo::mod_bilin_2d
