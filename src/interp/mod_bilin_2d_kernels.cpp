// mod_bilin_2d: the scalar kernels shared by the mapping builder and the interpolation: the
// rhumb-line bearing, the quadrant, the cell corners, the Newton inversion of the cell map and the
// weighted sum of one target point.
#include "interp/mod_bilin_2d.hpp"

#include "support/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zirmo::mod_bilin_2d {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double two_pi = 2.0 * pi;
constexpr double rad_to_deg = 180.0 / pi;
constexpr double half_turn = 180.0;
constexpr double full_turn = 360.0;

/// The bilinear cell map of corner values c[1] ... c[4] at (alpha, beta), in the order of the sum
/// c1 (1 - alpha)(1 - beta) + c2 alpha (1 - beta) + c3 alpha beta + c4 (1 - alpha) beta.
double cell_map(const std::array<double, 5>& c, double alpha, double beta) {
    return ((c[1] * (1.0 - alpha) * (1.0 - beta) + c[2] * alpha * (1.0 - beta)) + c[3] * alpha * beta) +
           c[4] * (1.0 - alpha) * beta;
}

} // namespace

double heading(double lonA, double lonB, double latA, double latB) {
    const double k = mod_manip::deg_to_rad;
    // Longitude difference brought into (-pi, pi): the bearing takes the short way round.
    double dlon = std::fmod(lonB * k - lonA * k, two_pi);
    if (dlon >= pi) dlon -= two_pi;
    if (dlon <= -pi) dlon += two_pi;
    // Mercator ordinates; the floor keeps the logarithm finite at the poles.
    const double tA = std::max(std::abs(std::tan(pi / 4.0 - latA * k * 0.5)), tan_floor);
    const double tB = std::max(std::abs(std::tan(pi / 4.0 - latB * k * 0.5)), tan_floor);
    double h = std::atan2(dlon, std::log(tA) - std::log(tB)) * rad_to_deg;
    if (h < 0.0) h += full_turn;
    return h;
}

RhumbOrigin rhumb_origin(double lonA, double latA) {
    const double k = mod_manip::deg_to_rad;
    return {lonA * k, std::log(std::max(std::abs(std::tan(pi / 4.0 - latA * k * 0.5)), tan_floor))};
}

double heading_from(const RhumbOrigin& a, double lonB, double latB) {
    // The steps of `heading` with A's terms taken from the origin.
    const double k = mod_manip::deg_to_rad;
    double dlon = std::fmod(lonB * k - a.lon_k, two_pi);
    if (dlon >= pi) dlon -= two_pi;
    if (dlon <= -pi) dlon += two_pi;
    const double tB = std::max(std::abs(std::tan(pi / 4.0 - latB * k * 0.5)), tan_floor);
    double h = std::atan2(dlon, a.log_t - std::log(tB)) * rad_to_deg;
    if (h < 0.0) h += full_turn;
    return h;
}

double det(double a, double b, double c, double d) { return a * d - b * c; }

LocalCoord local_coord(const std::array<double, 5>& xlon, const std::array<double, 5>& ylat) {
    std::array<double, 5> x = xlon;
    const std::array<double, 5>& y = ylat;
    // A cell across the 0/360 seam is taken in (-180, 180], where its corners lie side by side.
    if (std::abs(x[1] - x[4]) >= half_turn || std::abs(x[1] - x[2]) >= half_turn ||
        std::abs(x[1] - x[3]) >= half_turn) {
        for (double& v : x) v = mod_manip::dege_to_degwe_scal(v);
    }
    const double cx = x[1] - x[2] + x[3] - x[4];
    const double cy = y[1] - y[2] + y[3] - y[4];
    double alpha = 0.0, beta = 0.0;
    double rx = x[0] - x[1], ry = y[0] - y[1]; // residual of the map at (0, 0)
    int n = 1;
    bool stopped = false;
    for (; n <= newton_steps; ++n) {
        const double a11 = (x[2] - x[1]) + beta * cx;
        const double a12 = (x[4] - x[1]) + alpha * cx;
        const double a21 = (y[2] - y[1]) + beta * cy;
        const double a22 = (y[4] - y[1]) + alpha * cy;
        double D = det(a11, a12, a21, a22);
        const double m = std::max(std::abs(D), det_floor);
        D = D < 0.0 ? -m : m; // a determinant of 0 counts as positive
        const double da = (rx * a22 - ry * a12) / D;
        const double db = (ry * a11 - rx * a21) / D;
        alpha += da;
        beta += db;
        rx = x[0] - cell_map(x, alpha, beta);
        ry = y[0] - cell_map(y, alpha, beta);
        // A step whose length is not a number ends the iteration too.
        if (!(std::sqrt(da * da + db * db) > zresmax)) {
            stopped = true;
            break;
        }
    }
    LocalCoord r{alpha, beta, ipb_found};
    // A stop at the last step counts as no convergence; so do coordinates that are not numbers,
    // which would otherwise pass as found and make the interpolated value NaN.
    if (!stopped || n >= newton_steps || std::isnan(alpha) || std::isnan(beta)) r = {0.5, 0.5, ipb_no_convergence};
    if (y[1] == y[2] && y[2] == y[3] && y[3] == y[4]) r = {0.5, 0.5, ipb_flat_cell};
    return r;
}

int quadrant(double hN, double hE, double hS, double hW, double hT) {
    // The north-east sector is tested in (-180, 180], where it does not wrap through 0.
    const double hT_we = mod_manip::dege_to_degwe_scal(hT);
    const double hN_we = hN > hE ? hN - full_turn : hN;
    int q = 4;
    if (hN_we < hT_we && hT_we <= hE) q = 1;
    if (hE < hT && hT <= hS) q = 2;
    if (hS < hT && hT <= hW) q = 3;
    if (hW < hT && hT_we <= hN_we) q = 4;
    return q;
}

int west_column(int ip, int ni, int ewper) { return ip == 1 && ewper >= 0 ? ni - ewper : ip - 1; }

int east_column(int ip, int ni, int ewper) { return ip == ni && ewper >= 0 ? ewper + 1 : ip + 1; }

std::array<Point, 4> cell_corners(int iqdrn, int ip, int jp, int iPm1, int iPp1) {
    const Point P{ip, jp};
    switch (iqdrn) {
    case 1:
        return {P, Point{iPp1, jp}, Point{iPp1, jp + 1}, Point{ip, jp + 1}};
    case 2:
        return {P, Point{ip, jp - 1}, Point{iPp1, jp - 1}, Point{iPp1, jp}};
    case 3:
        return {P, Point{iPm1, jp}, Point{iPm1, jp - 1}, Point{ip, jp - 1}};
    case 4:
        return {P, Point{ip, jp + 1}, Point{iPm1, jp + 1}, Point{iPm1, jp}};
    default:
        ZIRMO_ASSERT(false, "quadrant outside 1 ... 4");
        return {P, P, P, P};
    }
}

double cell_lon(View<const double, 2> X1, PoleRows poles, int i, int j) {
    const int nyi = X1.extent(1);
    if (j == 1 && poles.first) return X1(i, 2);
    if (j == nyi && poles.last) return X1(i, nyi - 1);
    return X1(i, j);
}

LocalCoord cell_local_coord(View<const double, 2> X1, View<const double, 2> Y1, PoleRows poles,
                            const std::array<Point, 4>& c, double lonT, double latT) {
    // A longitude modulo 360 (sign of the dividend) brought into (0, 360].
    auto positive360 = [](double v) {
        v = std::fmod(v, full_turn);
        return v <= 0.0 ? v + full_turn : v;
    };
    std::array<double, 5> xlon{}, ylat{};
    xlon[0] = positive360(lonT);
    ylat[0] = latT;
    for (std::size_t k = 0; k < 4; ++k) {
        xlon[k + 1] = positive360(cell_lon(X1, poles, c[k].i, c[k].j));
        ylat[k + 1] = Y1(c[k].i, c[k].j);
    }
    return local_coord(xlon, ylat);
}

bool cell_holds(const LocalCoord& lc) {
    return lc.iproblem == ipb_found && lc.alpha > -tiny_negative && lc.alpha <= 1.0 && lc.beta > -tiny_negative &&
           lc.beta <= 1.0;
}

float interp_bl(int ewper, int ip, int jp, int iqdrn, double alpha, double beta, View<const float, 2> Z) {
    ZIRMO_ASSERT(Z.is_contiguous(), "interp_bl on a field that is not contiguous");
    return point_value(cell_plan(ewper, ip, jp, iqdrn, alpha, beta, Z.extent(0), Z.extent(1)), Z.data());
}

} // namespace zirmo::mod_bilin_2d
