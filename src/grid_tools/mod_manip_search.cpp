// mod_manip: great-circle distance, the window query of the nearest-point searches, the regularity
// test, find_nearest_point with its row window, and the searches on regular and curvilinear sources.
#include "grid_tools/mod_manip.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"
#include "support/interrupt.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace zirmo::mod_manip {

namespace {

// The single-precision tolerance 1.0E-12 of the regularity and latitude-order tests, used in
// double precision (9.999999960041972E-13).
constexpr double grid_tolerance = double(1.0E-12f);

constexpr double inf = std::numeric_limits<double>::infinity();

// ---- Window query. Distances are arccos(dot) * radius with the dot product of two unit vectors,
// clamped to [-1, 1]. A query compares dot products and takes the arc cosine only of the few
// points whose dot product lies within `dot_margin` of the largest: arccos has a slope of at least
// 1 in magnitude, so a point whose dot product is smaller by more than 1.0E-12 lies at least
// 1.0E-12 rad farther, far beyond the rounding of arccos (1 ulp, below 5.0E-16) and of the product
// with the radius; such a point can neither be the nearest nor tie with it. The distances that
// decide are computed as distance_2d computes them, so ties come out exactly as a full scan gives.
constexpr double dot_margin = 1.0E-12;
// Bound on the rounding of a computed dot product against the cosine of the true angle between
// the points (a few ulps of 1, with the sines and cosines each within an ulp).
constexpr double dot_rounding = 1.0E-13;
// Margin added to the angular radius of a tile's cap (radians), far above the rounding of the
// centre and of the angles that measure the cap.
constexpr double cap_margin = 1.0E-9;
// A window of more points than this is searched tile by tile.
constexpr long direct_scan_limit = 4L * SourcePoints::tile_ni * SourcePoints::tile_nj;

struct Query {
    double ux, uy, uz; // unit vector of the query point, as distance_2d forms it
};

Query unit_vector(double lon, double lat) {
    const double lam = lon * deg_to_rad;
    const double phi = lat * deg_to_rad;
    return {std::cos(lam) * std::cos(phi), std::sin(lam) * std::cos(phi), std::sin(phi)};
}

double clamp_dot(double d) {
    // Comparisons, not std::clamp, so that a NaN stays NaN.
    if (d > 1.0) return 1.0;
    if (d < -1.0) return -1.0;
    return d;
}

double arc_km(double dot) { return std::acos(dot) * earth_radius_km; }

// Query state: the largest dot product so far and the candidates near it.
struct Scan {
    SourcePoints& src;
    Query q;
    double dmax = -inf;
    std::size_t compact_at = 64;

    void push(int i, int j, double d) {
        if (d > dmax) dmax = d;
        src.candidates.push_back({i, j, d});
        if (src.candidates.size() >= compact_at) {
            const double keep = dmax - dot_margin;
            std::erase_if(src.candidates, [keep](const SourcePoints::Candidate& c) { return !(c.dot >= keep); });
            compact_at = std::max<std::size_t>(64, 2 * src.candidates.size());
        }
    }

    // The points of the block (i1:i2, j1:j2).
    void block(int i1, int i2, int j1, int j2) {
        const int n = i2 - i1 + 1;
        for (int j = j1; j <= j2; ++j) {
            const double* cl = &src.cos_lon(i1, j);
            const double* sl = &src.sin_lon(i1, j);
            const double* cp = &src.cos_lat(i1, j);
            const double* sp = &src.sin_lat(i1, j);
            for (int k = 0; k < n; ++k) {
                // The order of distance_2d: (ux cos(lon) + uy sin(lon)) cos(lat) + uz sin(lat).
                const double d = clamp_dot((q.ux * cl[k] + q.uy * sl[k]) * cp[k] + q.uz * sp[k]);
                if (d >= dmax - dot_margin) push(i1 + k, j, d);
            }
        }
    }
};

// Threshold of the tile test for the current largest dot product.
struct CapTest {
    double t = -inf;       // dot products below t cannot matter
    double sin_t = 0;      // sine of arccos(t)
    double theta_t = 0;    // arccos(t)
    double for_dmax = inf; // dmax the fields were computed for

    void update(double dmax) {
        if (dmax == for_dmax) return;
        for_dmax = dmax;
        t = dmax - dot_margin - dot_rounding;
        if (t <= -1.0) return;
        // (1 - t)(1 + t) keeps the sine accurate when t is close to 1.
        sin_t = std::sqrt((1.0 - t) * (1.0 + t));
        theta_t = std::acos(t);
    }

    // True when no point of the cap (centre c, radius r) can have a dot product of t or more with q:
    // every point of the cap lies farther from q than the angle of c minus r, so when that exceeds
    // arccos(t) the cosine of the point's angle is below t.
    [[nodiscard]] bool excludes(double qc, double r, double cos_r, double sin_r) const {
        if (t <= -1.0 || r + theta_t >= std::numbers::pi - cap_margin) return false;
        return qc < cos_r * t - sin_r * sin_t - dot_margin;
    }
};

} // namespace

double distance(DistanceCache& cache, double lon1, double lon2, double lat1, double lat2) {
    // A NaN first point never matches the cache, so its vector is always recomputed.
    if (cache.lfirst_dist || lat1 != cache.prevlat || lon1 != cache.prevlon) {
        const Query u = unit_vector(lon1, lat1);
        cache.zux = u.ux;
        cache.zuy = u.uy;
        cache.zuz = u.uz;
        cache.prevlat = lat1;
        cache.prevlon = lon1;
        cache.lfirst_dist = false;
    }
    const double lam2 = lon2 * deg_to_rad;
    const double phi2 = lat2 * deg_to_rad;
    const double d =
        cache.zuz * std::sin(phi2) + (cache.zuy * std::sin(lam2) + cache.zux * std::cos(lam2)) * std::cos(phi2);
    // Rounding may take the dot product past 1 (one point) or below -1 (antipodes).
    return arc_km(clamp_dot(d));
}

Array2d distance_2d(double lon1, View<const double, 2> lon2, double lat1, View<const double, 2> lat2) {
    ZIRMO_ASSERT(lat2.extents() == lon2.extents(), "distance_2d: coordinate arrays of different shapes");
    const Query u = unit_vector(lon1, lat1);
    Array2d r(lon2.extent(0), lon2.extent(1));
    for (int j = 1; j <= lon2.extent(1); ++j) {
        for (int i = 1; i <= lon2.extent(0); ++i) {
            const double lam2 = lon2(i, j) * deg_to_rad;
            const double phi2 = lat2(i, j) * deg_to_rad;
            const double d = (u.ux * std::cos(lam2) + u.uy * std::sin(lam2)) * std::cos(phi2) + u.uz * std::sin(phi2);
            r(i, j) = arc_km(clamp_dot(d));
        }
    }
    return r;
}

SourcePoints prepare_source_points(View<const double, 2> Xsrc, View<const double, 2> Ysrc) {
    ZIRMO_ASSERT(Ysrc.extents() == Xsrc.extents(), "prepare_source_points: coordinate arrays of different shapes");
    SourcePoints s;
    s.ni = Xsrc.extent(0);
    s.nj = Xsrc.extent(1);
    s.cos_lon.create(s.ni, s.nj);
    s.sin_lon.create(s.ni, s.nj);
    s.cos_lat.create(s.ni, s.nj);
    s.sin_lat.create(s.ni, s.nj);
    for (int j = 1; j <= s.nj; ++j) {
        for (int i = 1; i <= s.ni; ++i) {
            const double lam = Xsrc(i, j) * deg_to_rad;
            const double phi = Ysrc(i, j) * deg_to_rad;
            s.cos_lon(i, j) = std::cos(lam);
            s.sin_lon(i, j) = std::sin(lam);
            s.cos_lat(i, j) = std::cos(phi);
            s.sin_lat(i, j) = std::sin(phi);
        }
    }

    constexpr int tni = SourcePoints::tile_ni;
    constexpr int tnj = SourcePoints::tile_nj;
    s.nti = (s.ni + tni - 1) / tni;
    s.ntj = (s.nj + tnj - 1) / tnj;
    for (Array2d* a : {&s.cap_x, &s.cap_y, &s.cap_z, &s.cap_r, &s.cap_cos_r, &s.cap_sin_r}) a->create(s.nti, s.ntj);
    for (int tj = 1; tj <= s.ntj; ++tj) {
        for (int ti = 1; ti <= s.nti; ++ti) {
            const int i1 = (ti - 1) * tni + 1;
            const int i2 = std::min(ti * tni, s.ni);
            const int j1 = (tj - 1) * tnj + 1;
            const int j2 = std::min(tj * tnj, s.nj);
            auto each_point = [&](auto&& f) {
                for (int j = j1; j <= j2; ++j) {
                    for (int i = i1; i <= i2; ++i) {
                        const double cl = s.cos_lon(i, j), sl = s.sin_lon(i, j);
                        const double cp = s.cos_lat(i, j), sp = s.sin_lat(i, j);
                        if (std::isfinite(cl) && std::isfinite(sl) && std::isfinite(cp) && std::isfinite(sp))
                            f(cp * cl, cp * sl, sp);
                    }
                }
            };
            double sx = 0, sy = 0, sz = 0;
            int count = 0;
            each_point([&](double x, double y, double z) {
                sx += x;
                sy += y;
                sz += z;
                ++count;
            });
            double r = -1.0; // no point of finite coordinates
            const double norm = std::sqrt(sx * sx + sy * sy + sz * sz);
            if (count > 0 && norm > 1.0E-3 * count) {
                sx /= norm;
                sy /= norm;
                sz /= norm;
                r = 0.0;
                each_point([&](double x, double y, double z) {
                    const double cx = sy * z - sz * y, cy = sz * x - sx * z, cz = sx * y - sy * x;
                    r = std::max(r, std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), sx * x + sy * y + sz * z));
                });
                r += cap_margin;
            } else if (count > 0) {
                r = std::numbers::pi; // points all round the sphere: a cap that excludes nothing
            }
            s.cap_x(ti, tj) = sx;
            s.cap_y(ti, tj) = sy;
            s.cap_z(ti, tj) = sz;
            s.cap_r(ti, tj) = r;
            s.cap_cos_r(ti, tj) = std::cos(r);
            s.cap_sin_r(ti, tj) = std::sin(r);
        }
    }
    return s;
}

WindowNearest nearest_in_window(SourcePoints& src, double lon, double lat, int i1, int i2, int j1, int j2) {
    WindowNearest res;
    res.i = i1;
    res.j = j1;
    if (i2 < i1 || j2 < j1) {
        res.dist = empty_window_distance;
        return res;
    }
    ZIRMO_ASSERT(i1 >= 1 && i2 <= src.ni && j1 >= 1 && j2 <= src.nj, "nearest_in_window: window outside the grid");

    src.candidates.clear();
    Scan scan{src, unit_vector(lon, lat)};
    const long points = static_cast<long>(i2 - i1 + 1) * (j2 - j1 + 1);
    if (points <= direct_scan_limit) {
        scan.block(i1, i2, j1, j2);
    } else {
        constexpr int tni = SourcePoints::tile_ni;
        constexpr int tnj = SourcePoints::tile_nj;
        const int ti1 = (i1 - 1) / tni + 1, ti2 = (i2 - 1) / tni + 1;
        const int tj1 = (j1 - 1) / tnj + 1, tj2 = (j2 - 1) / tnj + 1;
        auto tile_block = [&](int ti, int tj) {
            scan.block(std::max(i1, (ti - 1) * tni + 1), std::min(i2, ti * tni), std::max(j1, (tj - 1) * tnj + 1),
                       std::min(j2, tj * tnj));
        };
        auto centre_dot = [&](int ti, int tj) {
            return scan.q.ux * src.cap_x(ti, tj) + scan.q.uy * src.cap_y(ti, tj) + scan.q.uz * src.cap_z(ti, tj);
        };
        // First the tile whose centre lies nearest, for a good first bound; then every other tile
        // whose cap may hold a point near enough.
        int bti = 0, btj = 0;
        double best = -inf;
        for (int tj = tj1; tj <= tj2; ++tj) {
            for (int ti = ti1; ti <= ti2; ++ti) {
                if (src.cap_r(ti, tj) < 0.0) continue;
                const double qc = centre_dot(ti, tj);
                if (bti == 0 || qc > best) {
                    best = qc;
                    bti = ti;
                    btj = tj;
                }
            }
        }
        if (bti != 0) {
            tile_block(bti, btj);
            CapTest test;
            for (int tj = tj1; tj <= tj2; ++tj) {
                for (int ti = ti1; ti <= ti2; ++ti) {
                    const double r = src.cap_r(ti, tj);
                    if (r < 0.0 || (ti == bti && tj == btj)) continue;
                    test.update(scan.dmax);
                    if (test.excludes(centre_dot(ti, tj), r, src.cap_cos_r(ti, tj), src.cap_sin_r(ti, tj))) continue;
                    tile_block(ti, tj);
                }
            }
        }
    }

    const double keep = scan.dmax - dot_margin;
    for (const SourcePoints::Candidate& c : src.candidates) {
        if (!(c.dot >= keep)) continue;
        const double dist = arc_km(c.dot);
        if (!res.found || dist < res.dist || (dist == res.dist && (c.j < res.j || (c.j == res.j && c.i < res.i)))) {
            res.found = true;
            res.i = c.i;
            res.j = c.j;
            res.dist = dist;
        }
    }
    if (!res.found) res.dist = std::numeric_limits<double>::quiet_NaN();
    return res;
}

bool l_is_grid_regular(View<const double, 2> Xlon, View<const double, 2> Xlat) {
    if (Xlat.extents() != Xlon.extents()) {
        fail({console::list_text(" ERROR (L_IS_GRID_REGULAR of mod_grids): Xlat does not agree in shape with Xlon!")});
    }
    const int ni = Xlon.extent(0);
    const int nj = Xlon.extent(1);
    for (int jj = 2; jj <= nj; ++jj) {
        double sum = 0;
        for (int i = 1; i <= ni; ++i) sum += std::abs(Xlon(i, jj) - Xlon(i, 1));
        if (!(sum <= grid_tolerance)) return false;
    }
    for (int ji = 1; ji <= ni; ++ji) {
        double sum = 0;
        for (int j = 1; j <= nj; ++j) sum += std::abs(Xlat(ji, j) - Xlat(1, j));
        if (!(sum <= grid_tolerance)) return false;
    }
    return true;
}

namespace {

// ---- Row window of find_nearest_point.

struct RowWindow {
    int start, stop, step; // rows start, start + step, ... up to stop; none when stop lies behind start
};

// A window that treats no row.
constexpr RowWindow empty_rows{1, 0, 1};

// True when the latitudes of every column of the target move the same way along j as those of the
// orienting row (within the tolerance). A target of 1 or 2 columns never counts as ordered; one of
// a single row always does (from 3 columns).
bool latitude_ordered(View<const double, 2> Ytrg) {
    const int ni = Ytrg.extent(0);
    const int nj = Ytrg.extent(1);
    if (ni <= 2) return false;
    if (nj <= 1) return true;
    // Row nj/2 orients the increments; for 2 or 3 rows that is row 1, which has none, so row 2 does.
    const int r = std::max(nj / 2, 2);
    double sum = 0;
    for (int i = 1; i <= ni; ++i) sum += Ytrg(i, r) - Ytrg(i, r - 1);
    const double sign = sum < 0.0 ? -1.0 : 1.0;
    double smallest = inf;
    for (int j = 2; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            const double d = sign * (Ytrg(i, j) - Ytrg(i, j - 1));
            if (d < smallest) smallest = d; // a NaN increment never counts
        }
    return smallest > -grid_tolerance;
}

// Smallest and largest value that is a number; +inf and -inf when there is none.
std::pair<double, double> extremes(View<const double, 2> a) {
    double lo = inf, hi = -inf;
    for (int j = 1; j <= a.extent(1); ++j) {
        for (int i = 1; i <= a.extent(0); ++i) {
            const double v = a(i, j);
            if (v < lo) lo = v;
            if (v > hi) hi = v;
        }
    }
    return {lo, hi};
}

// The target rows that may hold points within the source's latitude range: from the smallest, over
// the columns, of the row of the column's lowest latitude at or above the source minimum, to the
// largest row of its highest latitude at or below the source maximum.
RowWindow source_rows(View<const double, 2> Ytrg, View<const double, 2> Ysrc) {
    const auto [ymin, ymax] = extremes(Ysrc);
    const int ni = Ytrg.extent(0);
    const int nj = Ytrg.extent(1);
    int start = 0; // 0 while no column has a latitude at or above ymin
    int stop = 0;
    for (int i = 1; i <= ni; ++i) {
        int a = 0, b = 0;
        double va = 0, vb = 0;
        for (int j = 1; j <= nj; ++j) {
            const double y = Ytrg(i, j);
            if (y >= ymin && (a == 0 || y < va)) {
                a = j;
                va = y;
            }
            if (y <= ymax && (b == 0 || y > vb)) {
                b = j;
                vb = y;
            }
        }
        if (a != 0 && (start == 0 || a < start)) start = a;
        stop = std::max(stop, b);
    }
    if (start == 0 || stop == 0) return empty_rows; // the target lies wholly south or north of the source
    return {start, stop, start > stop ? -1 : 1};
}

// ---- Nearest element of a 1-D axis: the smallest |axis(k) - v|, the first k on ties, a NaN
// difference never winning; 0 when there is none.

struct Axis {
    View<const double, 1> a;
    int order = 0; // +1 non-decreasing, -1 non-increasing, 0 neither or not all finite
};

Axis classify_axis(View<const double, 1> a) {
    Axis ax{a, 0};
    const int n = a.extent(0);
    bool up = true, down = true;
    for (int k = 1; k <= n; ++k) {
        if (!std::isfinite(a(k))) return ax;
        if (k > 1) {
            up = up && a(k - 1) <= a(k);
            down = down && a(k - 1) >= a(k);
        }
    }
    ax.order = up ? 1 : (down ? -1 : 0);
    return ax;
}

int nearest_on_axis_scan(View<const double, 1> a, double v) {
    int best = 0;
    double bd = 0;
    for (int k = 1; k <= a.extent(0); ++k) {
        const double d = std::abs(a(k) - v);
        if (best == 0 ? d == d : d < bd) {
            best = k;
            bd = d;
        }
    }
    return best;
}

// On a monotonic axis the rounded differences e(k) = order * (a(k) - v) never decrease with k (the
// rounding of a subtraction is monotonic), so |e| falls to the point where e turns non-negative and
// rises after it. The nearest element is then the first element of that point (p) or the first of
// the run of equal differences just before it (q), the lower index on a tie: the same answer as the
// full scan, found by two bisections.
int nearest_on_axis(const Axis& ax, double v) {
    const int n = ax.a.extent(0);
    if (ax.order == 0 || !std::isfinite(v) || n == 0) return nearest_on_axis_scan(ax.a, v);
    auto e = [&](int k) { return ax.order * (ax.a(k) - v); };
    auto first_at_least = [&](int lo, int hi, double x) { // first k in lo..hi with e(k) >= x, hi + 1 if none
        int l = lo, h = hi + 1;
        while (l < h) {
            const int m = l + (h - l) / 2;
            if (e(m) >= x)
                h = m;
            else
                l = m + 1;
        }
        return l;
    };
    const int p = first_at_least(1, n, 0.0);
    if (p == 1) return 1;
    const int q = first_at_least(1, p - 1, e(p - 1));
    if (p == n + 1) return q;
    return std::abs(e(q)) <= std::abs(e(p)) ? q : p;
}

/// Calls f(j) for the target rows start, start + step, ... stop; a signal received is looked at
/// before each row.
template <class F> void for_each_row(int start, int stop, int step, F&& f) {
    if (step > 0) {
        for (int j = start; j <= stop; ++j) {
            interrupt::check();
            f(j);
        }
    } else {
        for (int j = start; j >= stop; --j) {
            interrupt::check();
            f(j);
        }
    }
}

void search(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
            View<const double, 2> Ysrc, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp,
            const View<std::int8_t, 2>* mask_domain_trg) {
    const int ni_src = Xsrc.extent(0), nj_src = Xsrc.extent(1);
    const int ni_trg = Xtrg.extent(0), nj_trg = Xtrg.extent(1);
    console::line(" Source domain size:", ni_src, nj_src);
    console::line(" Target domain size:", ni_trg, nj_trg);
    const char* error_head = " ERROR (FIND_NEAREST_POINT of mod_manip): ";
    if (Ysrc.extents() != Xsrc.extents()) fail({console::list_text(error_head, "Ysrc dont agree in shape with Xsrc")});
    if (Ytrg.extents() != Xtrg.extents()) fail({console::list_text(error_head, "Ytrg dont agree in shape with Xtrg")});
    if (JIp.extents() != Xtrg.extents()) {
        fail({console::list_text(error_head, "JIp dont agree in shape with Xtrg"),
              console::list_text(JIp.extent(0), JIp.extent(1), " vs ", ni_trg, nj_trg)});
    }
    if (JJp.extents() != Xtrg.extents()) fail({console::list_text(error_head, "JJp dont agree in shape with Xtrg")});
    if (ni_src == 0 || nj_src == 0) fail({console::list_text(error_head, "the source domain has no point!")});
    if (mask_domain_trg != nullptr)
        ZIRMO_ASSERT(mask_domain_trg->extents() == Xtrg.extents(), "find_nearest_point: mask not of the target shape");
    console::line();

    const bool src_regular = l_is_grid_regular(Xsrc, Ysrc);
    console::line(" *** FIND_NEAREST_POINT => Is source grid regular ??? =>", src_regular);
    const bool trg_regular = l_is_grid_regular(Xtrg, Ytrg);
    console::line(" *** FIND_NEAREST_POINT => Is target grid regular ??? =>", trg_regular);

    Array2i8 work(ni_trg, nj_trg);
    work.fill(1);
    if (mask_domain_trg != nullptr) copy_view(View<const std::int8_t, 2>(*mask_domain_trg), work.view());

    RowWindow rows{1, nj_trg, 1};
    if (latitude_ordered(Ytrg) || trg_regular) rows = source_rows(Ytrg, Ysrc);

    if (src_regular) {
        console::line("                 => going for simple FIND_NEAREST algorithm !");
        console::line();
        find_nearest_easy(Xtrg, Ytrg, Xsrc, Ysrc, JIp, JJp, work, rows.start, rows.stop, rows.step);
    } else {
        console::line("                  => going for advanced FIND_NEAREST algorithm !");
        console::line();
        find_nearest_twisted_any_order(Xtrg, Ytrg, Xsrc, Ysrc, JIp, JJp, work, rows.start, rows.stop, rows.step);
    }
    console::line();
    if (mask_domain_trg != nullptr) copy_view(View<const std::int8_t, 2>(work), *mask_domain_trg);
}

} // namespace

void find_nearest_point(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
                        View<const double, 2> Ysrc, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp) {
    search(Xtrg, Ytrg, Xsrc, Ysrc, JIp, JJp, nullptr);
}

void find_nearest_point(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
                        View<const double, 2> Ysrc, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp,
                        View<std::int8_t, 2> mask_domain_trg) {
    search(Xtrg, Ytrg, Xsrc, Ysrc, JIp, JJp, &mask_domain_trg);
}

void find_nearest_easy(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
                       View<const double, 2> Ysrc, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp,
                       View<const std::int8_t, 2> mask_domain_trg, int j_start_trg, int j_stop_trg, int j_step_trg) {
    ZIRMO_ASSERT(j_step_trg == 1 || j_step_trg == -1, "find_nearest_easy: row step is not +1 or -1");
    JIp.fill(no_nearest_point);
    JJp.fill(no_nearest_point);
    const int ni_src = Xsrc.extent(0), nj_src = Xsrc.extent(1);
    const int ni_trg = Xtrg.extent(0);
    if (ni_src == 0 || nj_src == 0) return;

    // The axes come from row 3 and column 3, inside the grid's edge rows; a source of fewer rows or
    // columns uses its last one.
    const Axis lon_axis = classify_axis(Xsrc.row(std::min(3, nj_src)));
    const Axis lat_axis = classify_axis(Ysrc.column(std::min(3, ni_src)));
    SourcePoints src = prepare_source_points(Xsrc, Ysrc);

    for_each_row(j_start_trg, j_stop_trg, j_step_trg, [&](int j) {
        for (int i = 1; i <= ni_trg; ++i) {
            if (mask_domain_trg(i, j) != 1) continue;
            if (i == 1 && j % 10 == 0) console::line(" *** Treated j-point of target domain =", j);
            const double lon = Xtrg(i, j);
            const double lat = Ytrg(i, j);
            const int ip = nearest_on_axis(lon_axis, lon);
            const int jp = nearest_on_axis(lat_axis, lat);
            if (ip == 0 || jp == 0) continue; // a coordinate that is not a number
            const WindowNearest w = nearest_in_window(src, lon, lat, std::max(ip - 4, 1), std::min(ip + 4, ni_src),
                                                      std::max(jp - 4, 1), std::min(jp + 4, nj_src));
            if (!w.found) continue;
            JIp(i, j) = w.i;
            JJp(i, j) = w.j;
        }
    });
}

namespace {

// ---- Search on a curvilinear source.

// Spacing in metres given to a point without a neighbour along i (one column) or j (one row).
constexpr double lone_point_spacing = 40000.0;
// A candidate is accepted within 1.02 times half the diagonal of a square cell of the point's
// larger spacing: the single-precision values of 1.02 and sqrt(2)/2, multiplied in double precision.
constexpr double accept_factor = double(1.02f) * double(0.70710678f);
static_assert(accept_factor == 0.7212488909796377);
// Above this latitude (degrees) the search skips the local window: curvilinear grids are most
// distorted there.
constexpr double local_window_max_lat = 60.0;
// Half size of the local window around the previous candidate: at most 11 x 11 points.
constexpr int local_half_width = 5;
// Latitude the previous treated point is given before the first one.
constexpr double no_previous_latitude = -9999.0;
// Code first left in the target mask where a point has no column; the row test then turns it into
// `mask_no_nearest_point`, as both indices are set together.
constexpr std::int8_t mask_no_nearest_column = -1;

// True when some source point lies strictly inside the one-degree box around (lon, lat), with
// the stored longitudes; a coordinate that is not a number gives an empty box.
bool box_holds_points(View<const double, 2> Xsrc, View<const double, 2> Ysrc, double lon, double lat) {
    const double x1 = std::max(lon - 0.5, 0.0), x2 = std::min(lon + 0.5, 360.0);
    const double y1 = std::max(lat - 0.5, -90.0), y2 = std::min(lat + 0.5, 90.0);
    for (int j = 1; j <= Xsrc.extent(1); ++j) {
        for (int i = 1; i <= Xsrc.extent(0); ++i) {
            const double x = Xsrc(i, j), y = Ysrc(i, j);
            if (x1 < x && x < x2 && y1 < y && y < y2) return true;
        }
    }
    return false;
}

template <class T> void list_values(const std::vector<T>& v) {
    console::ListLine l;
    for (const T& x : v) l.add(x);
    console::formatted(l.str());
}

// Latitude extremes of both grids, over every point whatever the mask and the rows.
struct LatitudeRanges {
    double min_src, max_src, min_trg, max_trg;
};

// Prints the extremes of both grids' latitudes and stops when they do not overlap.
LatitudeRanges overlapping_latitudes(View<const double, 2> Ysrc, View<const double, 2> Ytrg) {
    const auto [min_src, max_src] = extremes(Ysrc);
    const auto [min_trg, max_trg] = extremes(Ytrg);
    console::line(" Min. latitude on source & target domains =>", static_cast<float>(min_src),
                  static_cast<float>(min_trg));
    console::line(" Max. latitude on source & target domains =>", static_cast<float>(max_src),
                  static_cast<float>(max_trg));
    if (min_trg >= max_src || min_src >= max_trg) {
        fail({console::list_text(
            " ERROR (FIND_NEAREST_TWISTED of mod_manip): Target and source latitudes do not overlap!")});
    }
    console::line("                        => going for advanced algorithm !");
    return {min_src, max_src, min_trg, max_trg};
}

// Spacings of the source points in metres, along i (e1) and along j (e2), (ni, nj) each; the last
// column and row repeat the one before, a lone column or row gets `lone_point_spacing`.
struct Spacings {
    Array2d e1, e2;
};

Spacings source_spacings(View<const double, 2> Xsrc, View<const double, 2> Ysrc) {
    const int ni = Xsrc.extent(0), nj = Xsrc.extent(1);
    Spacings sp{Array2d(ni, nj), Array2d(ni, nj)};
    sp.e1.fill(lone_point_spacing);
    sp.e2.fill(lone_point_spacing);
    DistanceCache cache;
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni - 1; ++i)
            sp.e1(i, j) = 1000.0 * distance(cache, Xsrc(i, j), Xsrc(i + 1, j), Ysrc(i, j), Ysrc(i + 1, j));
    for (int j = 1; j <= nj - 1; ++j)
        for (int i = 1; i <= ni; ++i)
            sp.e2(i, j) = 1000.0 * distance(cache, Xsrc(i, j), Xsrc(i, j + 1), Ysrc(i, j), Ysrc(i, j + 1));
    if (ni >= 2)
        for (int j = 1; j <= nj; ++j) sp.e1(ni, j) = sp.e1(ni - 1, j);
    if (nj >= 2)
        for (int i = 1; i <= ni; ++i) sp.e2(i, nj) = sp.e2(i, nj - 1);
    return sp;
}

// Latitude bins over the range common to both grids, each with the band of source rows that may
// hold the nearest points of its latitudes. Bins and bounds are numbered from 1.
struct LatitudeBins {
    std::vector<double> bounds; // (count + 1) vlat_split_bounds, increasing
    std::vector<int> jj_start;  // (count) first source row of each bin's band
    std::vector<int> jj_stop;   // (count) last source row of each bin's band

    [[nodiscard]] int count() const { return static_cast<int>(jj_start.size()); }
    [[nodiscard]] double bound(int k) const { return bounds[static_cast<std::size_t>(k - 1)]; }
    [[nodiscard]] int start(int k) const { return jj_start[static_cast<std::size_t>(k - 1)]; }
    [[nodiscard]] int stop(int k) const { return jj_stop[static_cast<std::size_t>(k - 1)]; }

    // The bin of a latitude: the first k with lat at bound k or in (bound k, bound k + 1];
    // count() + 1 for a latitude outside the bounds or not a number.
    [[nodiscard]] int bin_of(double lat) const {
        for (int k = 1; k <= count(); ++k)
            if (lat == bound(k) || (bound(k) < lat && lat <= bound(k + 1))) return k;
        return count() + 1;
    }
};

// The bounds of the bins over the range common to both grids: one bin per 4.5 degrees, 1 to 40.
std::vector<double> bin_bounds(const LatitudeRanges& r) {
    console::line();
    console::line("    *** Latitude binning for more efficient localization ***");
    const double y_min_bnd0 = std::max(r.min_src, r.min_trg);
    const double y_max_bnd0 = std::min(r.max_src, r.max_trg);
    const double y_min_bnd = std::max(y_min_bnd0, -90.0);
    const double y_max_bnd = std::min(y_max_bnd0, 90.0);
    console::line("   => binning from", y_min_bnd, " to", y_max_bnd);
    const double span = y_max_bnd - y_min_bnd;
    const int nbins = std::max(1, static_cast<int>(std::trunc(40.0 * span / 180.0)));
    std::vector<double> bounds(static_cast<std::size_t>(nbins) + 1);
    for (int k = 1; k <= nbins + 1; ++k) bounds[static_cast<std::size_t>(k - 1)] = (k - 1) * (span / nbins) + y_min_bnd;
    if (y_min_bnd > y_min_bnd0 || y_max_bnd0 > y_max_bnd) {
        fail({console::list_text(
                  " ERROR (FIND_NEAREST_POINT of mod_manip): Bounds for latitude for VLAT_SPLIT_BOUNDS are bad!"),
              console::list_text(" y_min_bnd, y_max_bnd =", y_min_bnd, y_max_bnd),
              console::list_text(" y_min_bnd0, y_max_bnd0 =", y_min_bnd0, y_max_bnd0)});
    }
    return bounds;
}

// The row band of every bin: from the row before the lowest row of a latitude above the bin's
// lower bound to the row after the highest row of a latitude not above its upper bound.
void bin_rows(View<const double, 2> Ysrc, LatitudeBins& bins) {
    const int ni = Ysrc.extent(0), nj = Ysrc.extent(1);
    const int nbins = static_cast<int>(bins.bounds.size()) - 1;
    bins.jj_start.assign(static_cast<std::size_t>(nbins), 0);
    bins.jj_stop.assign(static_cast<std::size_t>(nbins), 0);
    std::vector<int> lo_row(static_cast<std::size_t>(ni)), hi_row(static_cast<std::size_t>(ni));
    std::vector<double> lo_val(static_cast<std::size_t>(ni)), hi_val(static_cast<std::size_t>(ni));
    for (int k = 1; k <= nbins; ++k) {
        const double ylo = bins.bound(k), yhi = bins.bound(k + 1);
        std::fill(lo_row.begin(), lo_row.end(), 0);
        std::fill(hi_row.begin(), hi_row.end(), 0);
        for (int j = 1; j <= nj; ++j) {
            for (int i = 1; i <= ni; ++i) {
                const auto c = static_cast<std::size_t>(i - 1);
                const double y = Ysrc(i, j);
                if (y > ylo && (lo_row[c] == 0 || y < lo_val[c])) {
                    lo_row[c] = j;
                    lo_val[c] = y;
                }
                if (y <= yhi && (hi_row[c] == 0 || y > hi_val[c])) {
                    hi_row[c] = j;
                    hi_val[c] = y;
                }
            }
        }
        int lo = 0;
        int hi = 0;
        for (std::size_t c = 0; c < lo_row.size(); ++c) {
            if (lo_row[c] != 0 && (lo == 0 || lo_row[c] < lo)) lo = lo_row[c];
            hi = std::max(hi, hi_row[c]);
        }
        // A bin with no source latitude above its lower bound gets a band starting at the last
        // row, which `report_bins` refuses.
        bins.jj_start[static_cast<std::size_t>(k - 1)] = lo == 0 ? nj : std::max(1, lo - 1);
        bins.jj_stop[static_cast<std::size_t>(k - 1)] = std::min(nj, hi + 1);
    }
}

// Prints the bounds and the row bands, then stops on a band that holds no row after its first.
void report_bins(const LatitudeBins& bins) {
    console::line();
    console::line("     => VLAT_SPLIT_BOUNDS =");
    list_values(bins.bounds);
    console::line("     => corresponding start values for j =");
    list_values(bins.jj_start);
    console::line("     => corresponding stop values for j =");
    list_values(bins.jj_stop);
    console::line();
    for (int k = 1; k <= bins.count(); ++k) {
        if (bins.stop(k) <= bins.start(k)) {
            fail({console::list_text(" ERROR: jj_stop > jj_start !", bins.stop(k), bins.start(k)),
                  console::list_text("   => for latitude bin #", k)});
        }
    }
}

LatitudeBins latitude_bins(View<const double, 2> Ysrc, const LatitudeRanges& r) {
    LatitudeBins bins;
    bins.bounds = bin_bounds(r);
    bin_rows(Ysrc, bins);
    report_bins(bins);
    return bins;
}

// The progress lines of the search: the latitude of the middle point of each row, or, for a target
// of a single column, every tenth row.
void report_progress(int nit, int ji, int jj, double lat, int rows_to_treat) {
    if (nit >= 2 && ji == nit / 2) {
        console::formatted("*** Treated latitude of target domain = " +
                           console::fmt_f(static_cast<double>(static_cast<float>(lat)), 9, 4) +
                           " (jj_trg = " + console::fmt_i(jj, 5, 5) + ")");
    }
    if (nit == 1 && jj % 10 == 0) {
        console::formatted("*** Treated point of target domain = " + console::fmt_i(jj, 7) + " (ouf of " +
                           console::fmt_i(rows_to_treat, 7) + ")");
    }
}

// The search of the treated points one after the other, each starting from the previous result:
// first the local window around the previous candidate (below `local_window_max_lat`), then bands
// of latitude bins growing around the point's bin, until a candidate lies near enough.
class PointSearch {
  public:
    PointSearch(View<const double, 2> Xsrc, View<const double, 2> Ysrc, const LatitudeBins& bins)
        : Xsrc_(Xsrc), Ysrc_(Ysrc), ni_(Xsrc.extent(0)), nj_(Xsrc.extent(1)), bins_(bins),
          spacings_(source_spacings(Xsrc, Ysrc)), src_(prepare_source_points(Xsrc, Ysrc)),
          // The first local window lies in the last columns and rows.
          ji_src_(nj_ >= 2 ? ni_ + 1 : ni_), jj_src_(nj_), b_(bins.count() + 1) {}

    // The source point accepted as the nearest to (lon, lat), or none when the point is given up.
    std::optional<std::pair<int, int>> nearest(double lon, double lat) {
        if (lat != prev_lat_) b_ = bins_.bin_of(lat);
        prev_lat_ = lat;
        const int nbins = bins_.count();
        // Attempt -1 is the local window; attempts 0, 1, ... bands of bins b - c ... b + c.
        for (int c = (lat <= local_window_max_lat || std::isnan(lat)) ? -1 : 0;; ++c) {
            const WindowNearest w = search_window(lon, lat, c);
            ji_src_ = w.i;
            jj_src_ = w.j;
            if (w.found && accepted(w)) return std::pair{w.i, w.j};
            if (c == 0 && !box_holds_points(Xsrc_, Ysrc_, lon, lat)) return std::nullopt;
            if (c > nbins / 3) {
                console::line(" *** WARNING: mod_manip/FIND_NEAREST_POINT: Giving up!!!");
                console::line("     => did not find nearest point for target coordinates:", static_cast<float>(lon),
                              static_cast<float>(lat));
                return std::nullopt;
            }
        }
    }

  private:
    // The nearest point of the window of attempt c.
    WindowNearest search_window(double lon, double lat, int c) {
        if (c < 0) {
            return nearest_in_window(src_, lon, lat, std::max(ji_src_ - local_half_width, 1),
                                     std::min(ji_src_ + local_half_width, ni_), std::max(jj_src_ - local_half_width, 1),
                                     std::min(jj_src_ + local_half_width, nj_));
        }
        const int kl = std::clamp(b_ - c, 1, bins_.count());
        const int ku = std::clamp(b_ + c, 1, bins_.count());
        return nearest_in_window(src_, lon, lat, 1, ni_, bins_.start(kl), bins_.stop(ku));
    }

    // A candidate is accepted within `accept_factor` times the larger spacing at its point; fmax:
    // a spacing that is not a number (a neighbour without coordinates) leaves the other.
    [[nodiscard]] bool accepted(const WindowNearest& w) const {
        return w.dist <= accept_factor * std::fmax(spacings_.e1(w.i, w.j), spacings_.e2(w.i, w.j)) / 1000.0;
    }

    View<const double, 2> Xsrc_, Ysrc_;
    int ni_, nj_;
    const LatitudeBins& bins_;
    Spacings spacings_;
    SourcePoints src_;
    int ji_src_, jj_src_;                    // the previous candidate
    double prev_lat_ = no_previous_latitude; // latitude of the previous treated point
    int b_;                                  // bin of that latitude
};

// Every target point without a result gets `mask_no_nearest_point` in the mask.
void mark_points_without_result(View<const std::int32_t, 2> JIp, View<const std::int32_t, 2> JJp,
                                View<std::int8_t, 2> mask_domain_trg) {
    for (int j = 1; j <= mask_domain_trg.extent(1); ++j) {
        for (int i = 1; i <= mask_domain_trg.extent(0); ++i) {
            if (JIp(i, j) == no_nearest_point) mask_domain_trg(i, j) = mask_no_nearest_column;
            if (JJp(i, j) == no_nearest_point) mask_domain_trg(i, j) = mask_no_nearest_point;
        }
    }
}

} // namespace

void find_nearest_twisted(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
                          View<const double, 2> Ysrc, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp,
                          View<std::int8_t, 2> mask_domain_trg, int j_start_trg, int j_stop_trg, int j_step_trg) {
    ZIRMO_ASSERT(j_step_trg == 1 || j_step_trg == -1, "find_nearest_twisted: row step is not +1 or -1");
    const LatitudeRanges ranges = overlapping_latitudes(Ysrc, Ytrg);
    JIp.fill(no_nearest_point);
    JJp.fill(no_nearest_point);
    const LatitudeBins bins = latitude_bins(Ysrc, ranges);

    PointSearch search(Xsrc, Ysrc, bins);
    const int nit = Xtrg.extent(0);
    const int rows_to_treat = std::abs(j_stop_trg - j_start_trg) + 1;
    for_each_row(j_start_trg, j_stop_trg, j_step_trg, [&](int jj) {
        for (int ji = 1; ji <= nit; ++ji) {
            if (mask_domain_trg(ji, jj) != 1) continue;
            const double lat = Ytrg(ji, jj);
            report_progress(nit, ji, jj, lat, rows_to_treat);
            if (const auto found = search.nearest(Xtrg(ji, jj), lat)) {
                JIp(ji, jj) = found->first;
                JJp(ji, jj) = found->second;
            }
        }
    });
    mark_points_without_result(JIp, JJp, mask_domain_trg);
}

} // namespace zirmo::mod_manip
