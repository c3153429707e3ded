// mod_akima_1d: Akima's piecewise cubic on one profile.
#include "interp/mod_akima_1d.hpp"

#include "grid_tools/mod_manip.hpp"
#include "support/console.hpp"
#include "support/fatal.hpp"

#include <cmath>

namespace zirmo::mod_akima_1d {

namespace {

// Divided difference of two points; two equal abscissae give 0 rather than a NaN or an infinity.
double divided_difference(double x0, double x1, double y0, double y1) {
    const double h = x1 - x0;
    return h == 0.0 ? 0.0 : (y1 - y0) / h;
}

void hold_size(Array1d& a, int n) {
    if (!a.allocated() || a.extent(0) != n) a.create(n);
}

// Value at t of the straight line through the two points of a two-point profile (widened 3 and 4).
double line_of_two(const Akima1dWork& w, double t) {
    const double d = (w.Y(4) - w.Y(3)) / (w.X(4) - w.X(3));
    return w.Y(3) + d * (t - w.X(3));
}

} // namespace

double interval_value(const Akima1dWork& w, int a, double t) {
    const int b = a + 1;
    const double h = w.X(b) - w.X(a);
    const double d = (w.Y(b) - w.Y(a)) / h;
    const double tau = t - w.X(a);
    const double s0 = w.S(a);
    const double s1 = w.S(b);
    const double c2 = (3.0 * d - 2.0 * s0 - s1) / h;
    const double c3 = (s0 + s1 - 2.0 * d) / (h * h);
    return ((c2 + c3 * tau) * tau + s0) * tau + w.Y(a);
}

Place place_by_scan(View<const float, 1> vx1, float t) {
    const int ns = vx1.extent(0);
    for (int k = 1; k <= ns - 1; ++k) {
        if (vx1(k) < t && t < vx1(k + 1)) return {Place::Kind::interval, k};
        if (t == vx1(k)) return {Place::Kind::hit, k};
        if (t == vx1(k + 1)) return {Place::Kind::hit, k + 1};
    }
    return {Place::Kind::beyond, 0};
}

Place place_by_bisection(View<const float, 1> vx1, float t) {
    // p: the last source point not beyond t (t is not below the first). On strictly increasing
    // abscissae the scan stops at interval p - 1 on a hit of point p, at interval p otherwise.
    const int ns = vx1.extent(0);
    int lo = 1;      // vx1(lo) <= t
    int hi = ns + 1; // vx1(hi) > t, or hi = ns + 1
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (vx1(mid) <= t)
            lo = mid;
        else
            hi = mid;
    }
    if (vx1(lo) == t) return {Place::Kind::hit, lo};
    if (lo == ns) return {Place::Kind::beyond, 0};
    return {Place::Kind::interval, lo};
}

bool strictly_increasing(View<const float, 1> vx1) {
    for (int k = 1; k < vx1.extent(0); ++k)
        if (!(vx1(k + 1) > vx1(k))) return false;
    return true;
}

void slopes(int n, View<const double, 1> X, View<const double, 1> Y, View<double, 1> S) {
    ZIRMO_ASSERT(X.extent(0) >= n && Y.extent(0) >= n && S.extent(0) >= n, "widened profiles of n points");
    // m[q] is the difference of the points k + q - 1 and k + q; each point's stencil shares three
    // of its four differences with the point before, so each is computed once.
    double m[5] = {0, 0, 0, 0, 0};
    for (int q = 2; q <= 4 && q <= n; ++q) m[q] = divided_difference(X(q - 1), X(q), Y(q - 1), Y(q));
    for (int k = 1; k <= n - 4; ++k) {
        m[1] = m[2];
        m[2] = m[3];
        m[3] = m[4];
        m[4] = divided_difference(X(k + 3), X(k + 4), Y(k + 3), Y(k + 4));
        if (m[1] == m[2] && m[3] == m[4]) {
            S(k + 2) = (m[2] + m[3]) * 0.5;
        } else {
            const double w1 = std::abs(m[2] - m[1]);
            const double w2 = std::abs(m[4] - m[3]);
            S(k + 2) = (m[3] * w1 + m[2] * w2) / (w1 + w2);
        }
    }
}

void akima_1d(View<const float, 1> vx1, View<const float, 1> vy1, View<const float, 1> vx2, View<float, 1> vy2,
              Akima1dWork& work) {
    if (vx1.extent(0) != vy1.extent(0)) {
        fail({console::list_text("ERROR, mod_akima_1d => AKIMA_1D: vx1 and vy1 do not have the same size!")});
    }
    if (vx2.extent(0) != vy2.extent(0)) {
        fail({console::list_text("ERROR, mod_akima_1d => AKIMA_1D: vx2 and vy2 do not have the same size!")});
    }
    const int ns = vx1.extent(0);
    const int nt = vx2.extent(0);

    Akima1dWork& w = work;
    hold_size(w.X, ns + 4);
    hold_size(w.Y, ns + 4);
    hold_size(w.S, ns + 4);
    for (int k = 1; k <= ns; ++k) {
        w.X(k + 2) = double(vx1(k));
        w.Y(k + 2) = double(vy1(k));
    }
    if (ns >= 3) {
        // Two extra points at each end, their abscissae mirroring the spacings of the end intervals.
        w.X(2) = w.X(3) - (w.X(5) - w.X(4));
        w.X(1) = w.X(3) - (w.X(5) - w.X(3));
        w.X(ns + 3) = w.X(ns + 2) + (w.X(ns + 1) - w.X(ns));
        w.X(ns + 4) = w.X(ns + 2) + (w.X(ns + 2) - w.X(ns));
        const auto west = mod_manip::extra_2_west(w.X(5), w.X(4), w.X(3), w.X(2), w.X(1), w.Y(5), w.Y(4), w.Y(3));
        w.Y(2) = west.y4;
        w.Y(1) = west.y5;
        const auto east = mod_manip::extra_2_east(w.X(ns), w.X(ns + 1), w.X(ns + 2), w.X(ns + 3), w.X(ns + 4), w.Y(ns),
                                                  w.Y(ns + 1), w.Y(ns + 2));
        w.Y(ns + 3) = east.y4;
        w.Y(ns + 4) = east.y5;
        slopes(ns + 4, w.X, w.Y, w.S);
    }

    // On strictly increasing abscissae bisection finds the places the scan finds.
    const bool bisect = strictly_increasing(vx1);
    for (int jt = 1; jt <= nt; ++jt) {
        const float t = vx2(jt);
        if (ns == 0) {
            vy2(jt) = empty_profile;
            continue;
        }
        if (t < vx1(1) || ns == 1) {
            vy2(jt) = vy1(1);
            continue;
        }
        const Place place = bisect && !std::isnan(t) ? place_by_bisection(vx1, t) : place_by_scan(vx1, t);
        if (place.kind == Place::Kind::hit) {
            vy2(jt) = vy1(place.k);
            continue;
        }
        if (place.kind == Place::Kind::beyond) {
            vy2(jt) = vy1(ns);
            continue;
        }
        const int interval = place.k;
        const double v = ns == 2 ? line_of_two(w, double(t)) : interval_value(w, interval + 2, double(t));
        vy2(jt) = static_cast<float>(v);
    }
}

void akima_1d(View<const float, 1> vx1, View<const float, 1> vy1, View<const float, 1> vx2, View<float, 1> vy2) {
    Akima1dWork work;
    akima_1d(vx1, vy1, vx2, vy2, work);
}

} // namespace zirmo::mod_akima_1d
