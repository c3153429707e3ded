// mod_manip: great-circle distance, the window query of the nearest-point searches, the regularity
// test, find_nearest_point with its row window, and the search on regular sources.
#include "grid_tools/mod_manip_search.hpp"
#include "grid_tools/mod_manip.hpp"

#include "support/console.hpp"
#include "support/create.hpp"
#include "support/fatal.hpp"
#include "support/threads.hpp"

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
    const SourcePoints& src;
    SourcePoints::Candidates& candidates;
    Query q;
    double dmax = -inf;
    std::size_t compact_at = 64;

    void push(int i, int j, double d) {
        if (d > dmax) dmax = d;
        candidates.push_back({i, j, d});
        if (candidates.size() >= compact_at) {
            const double keep = dmax - dot_margin;
            std::erase_if(candidates, [keep](const SourcePoints::Candidate& c) { return !(c.dot >= keep); });
            compact_at = std::max<std::size_t>(64, 2 * candidates.size());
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

void create_caps(SourcePoints::Caps& c) {
    for (Array2d* a : {&c.x, &c.y, &c.z, &c.r, &c.cos_r, &c.sin_r}) a->create(c.ni, c.nj);
}

// The cap of block (bi, bj) of `c` from its members, each a unit vector (x, y, z) with the angular
// radius r of what it stands for (0 for a point), given by `each_member(f)` calling f(x, y, z, r):
// centred on the normalised sum of the members, its radius the largest angle to a member plus
// that member's radius, with a margin.
template <class EachMember> void set_cap(SourcePoints::Caps& c, int bi, int bj, EachMember&& each_member) {
    double sx = 0, sy = 0, sz = 0;
    int count = 0;
    each_member([&](double x, double y, double z, double) {
        sx += x;
        sy += y;
        sz += z;
        ++count;
    });
    double r = -1.0; // no member: no point of finite coordinates
    const double norm = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (count > 0 && norm > 1.0E-3 * count) {
        sx /= norm;
        sy /= norm;
        sz /= norm;
        r = 0.0;
        each_member([&](double x, double y, double z, double rm) {
            const double cx = sy * z - sz * y, cy = sz * x - sx * z, cz = sx * y - sy * x;
            r = std::max(r, std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), sx * x + sy * y + sz * z) + rm);
        });
        r += cap_margin;
    } else if (count > 0) {
        r = std::numbers::pi; // members all round the sphere: a cap that excludes nothing
    }
    c.x(bi, bj) = sx;
    c.y(bi, bj) = sy;
    c.z(bi, bj) = sz;
    c.r(bi, bj) = r;
    c.cos_r(bi, bj) = std::cos(r);
    c.sin_r(bi, bj) = std::sin(r);
}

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
    create_checked(s.cos_lon, "cos_lon", s.ni, s.nj);
    create_checked(s.sin_lon, "sin_lon", s.ni, s.nj);
    create_checked(s.cos_lat, "cos_lat", s.ni, s.nj);
    create_checked(s.sin_lat, "sin_lat", s.ni, s.nj);
    // Rows, and rows of tiles below, are independent: they are shared among the threads.
    threads::for_each(1, s.nj, s.ni, [&](int j) {
        for (int i = 1; i <= s.ni; ++i) {
            const double lam = Xsrc(i, j) * deg_to_rad;
            const double phi = Ysrc(i, j) * deg_to_rad;
            s.cos_lon(i, j) = std::cos(lam);
            s.sin_lon(i, j) = std::sin(lam);
            s.cos_lat(i, j) = std::cos(phi);
            s.sin_lat(i, j) = std::sin(phi);
        }
    });

    constexpr int tni = SourcePoints::tile_ni;
    constexpr int tnj = SourcePoints::tile_nj;
    SourcePoints::Caps& tiles = s.tiles;
    tiles.ni = (s.ni + tni - 1) / tni;
    tiles.nj = (s.nj + tnj - 1) / tnj;
    create_caps(tiles);
    threads::for_each(1, tiles.nj, static_cast<long long>(s.ni) * tnj, [&](int tj) {
        for (int ti = 1; ti <= tiles.ni; ++ti) {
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
                            f(cp * cl, cp * sl, sp, 0.0);
                    }
                }
            };
            set_cap(tiles, ti, tj, each_point);
        }
    });

    // A group's cap holds the caps of its tiles: a point of a tile lies within the tile's radius of
    // the tile's centre, so within the angle between the two centres plus that radius of the
    // group's centre.
    constexpr int g = SourcePoints::group_tiles;
    SourcePoints::Caps& groups = s.groups;
    groups.ni = (tiles.ni + g - 1) / g;
    groups.nj = (tiles.nj + g - 1) / g;
    create_caps(groups);
    for (int gj = 1; gj <= groups.nj; ++gj) {
        for (int gi = 1; gi <= groups.ni; ++gi) {
            auto each_tile = [&](auto&& f) {
                for (int tj = (gj - 1) * g + 1; tj <= std::min(gj * g, tiles.nj); ++tj) {
                    for (int ti = (gi - 1) * g + 1; ti <= std::min(gi * g, tiles.ni); ++ti) {
                        if (tiles.r(ti, tj) >= 0.0)
                            f(tiles.x(ti, tj), tiles.y(ti, tj), tiles.z(ti, tj), tiles.r(ti, tj));
                    }
                }
            };
            set_cap(groups, gi, gj, each_tile);
        }
    }
    return s;
}

WindowNearest nearest_in_window(SourcePoints& src, double lon, double lat, int i1, int i2, int j1, int j2) {
    return nearest_in_window(src, src.candidates, lon, lat, i1, i2, j1, j2);
}

WindowNearest nearest_in_window(const SourcePoints& src, SourcePoints::Candidates& work, double lon, double lat, int i1,
                                int i2, int j1, int j2) {
    WindowNearest res;
    res.i = i1;
    res.j = j1;
    if (i2 < i1 || j2 < j1) {
        res.dist = empty_window_distance;
        return res;
    }
    ZIRMO_ASSERT(i1 >= 1 && i2 <= src.ni && j1 >= 1 && j2 <= src.nj, "nearest_in_window: window outside the grid");

    work.clear();
    Scan scan{src, work, unit_vector(lon, lat)};
    const long points = static_cast<long>(i2 - i1 + 1) * (j2 - j1 + 1);
    if (points <= direct_scan_limit) {
        scan.block(i1, i2, j1, j2);
    } else {
        constexpr int tni = SourcePoints::tile_ni;
        constexpr int tnj = SourcePoints::tile_nj;
        constexpr int g = SourcePoints::group_tiles;
        const SourcePoints::Caps& tiles = src.tiles;
        const SourcePoints::Caps& groups = src.groups;
        const int ti1 = (i1 - 1) / tni + 1, ti2 = (i2 - 1) / tni + 1;
        const int tj1 = (j1 - 1) / tnj + 1, tj2 = (j2 - 1) / tnj + 1;
        const int gi1 = (ti1 - 1) / g + 1, gi2 = (ti2 - 1) / g + 1;
        const int gj1 = (tj1 - 1) / g + 1, gj2 = (tj2 - 1) / g + 1;
        // The tiles of group (gi, gj) inside the window.
        auto group_tiles = [&](int gi, int gj, auto&& f) {
            for (int tj = std::max(tj1, (gj - 1) * g + 1); tj <= std::min(tj2, gj * g); ++tj)
                for (int ti = std::max(ti1, (gi - 1) * g + 1); ti <= std::min(ti2, gi * g); ++ti) f(ti, tj);
        };
        auto tile_block = [&](int ti, int tj) {
            scan.block(std::max(i1, (ti - 1) * tni + 1), std::min(i2, ti * tni), std::max(j1, (tj - 1) * tnj + 1),
                       std::min(j2, tj * tnj));
        };
        auto centre_dot = [&](const SourcePoints::Caps& c, int bi, int bj) {
            return scan.q.ux * c.x(bi, bj) + scan.q.uy * c.y(bi, bj) + scan.q.uz * c.z(bi, bj);
        };
        // The first block for a good first bound: of the group whose centre lies nearest, its tile
        // of the window whose centre lies nearest.
        auto nearest_centre = [&](const SourcePoints::Caps& c, int bi, int bj, int& best_i, int& best_j, double& best) {
            if (c.r(bi, bj) < 0.0) return;
            const double qc = centre_dot(c, bi, bj);
            if (best_i == 0 || qc > best) {
                best = qc;
                best_i = bi;
                best_j = bj;
            }
        };
        int bgi = 0, bgj = 0, bti = 0, btj = 0;
        double best = -inf;
        for (int gj = gj1; gj <= gj2; ++gj)
            for (int gi = gi1; gi <= gi2; ++gi) nearest_centre(groups, gi, gj, bgi, bgj, best);
        if (bgi != 0) {
            best = -inf;
            group_tiles(bgi, bgj, [&](int ti, int tj) { nearest_centre(tiles, ti, tj, bti, btj, best); });
        }
        if (bti != 0) tile_block(bti, btj);
        // Then every other tile whose cap, and its group's, may hold a point near enough. A block's
        // cap holds points outside the window too: skipping it skips none of the window's points
        // that could matter.
        CapTest test;
        auto may_matter = [&](const SourcePoints::Caps& c, int bi, int bj) {
            const double r = c.r(bi, bj);
            if (r < 0.0) return false;
            test.update(scan.dmax);
            return !test.excludes(centre_dot(c, bi, bj), r, c.cos_r(bi, bj), c.sin_r(bi, bj));
        };
        for (int gj = gj1; gj <= gj2; ++gj) {
            for (int gi = gi1; gi <= gi2; ++gi) {
                if (!may_matter(groups, gi, gj)) continue;
                group_tiles(gi, gj, [&](int ti, int tj) {
                    if (ti == bti && tj == btj) return;
                    if (may_matter(tiles, ti, tj)) tile_block(ti, tj);
                });
            }
        }
    }

    const double keep = scan.dmax - dot_margin;
    for (const SourcePoints::Candidate& c : work) {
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

namespace detail {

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

RowSequence row_sequence(int start, int stop, int step) {
    const int n = step > 0 ? stop - start + 1 : start - stop + 1;
    return {start, step, std::max(n, 0)};
}

} // namespace detail

namespace {

using detail::extremes;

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

void search(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
            View<const double, 2> Ysrc, int ewper, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp,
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

    Array2i8 work = make_checked<Array2i8>("nearest_mask", ni_trg, nj_trg);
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
        // The row bands of the latitude bins hold their bins only when the latitude grows with j.
        ZIRMO_ASSERT(!l_is_source_north_to_south(Ysrc),
                     "find_nearest_point: a curvilinear source stored north to south");
        find_nearest_twisted(Xtrg, Ytrg, Xsrc, Ysrc, ewper, JIp, JJp, work, rows.start, rows.stop, rows.step);
    }
    console::line();
    if (mask_domain_trg != nullptr) copy_view(View<const std::int8_t, 2>(work), *mask_domain_trg);
}

} // namespace

void find_nearest_point(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
                        View<const double, 2> Ysrc, int ewper, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp) {
    search(Xtrg, Ytrg, Xsrc, Ysrc, ewper, JIp, JJp, nullptr);
}

void find_nearest_point(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
                        View<const double, 2> Ysrc, int ewper, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp,
                        View<std::int8_t, 2> mask_domain_trg) {
    search(Xtrg, Ytrg, Xsrc, Ysrc, ewper, JIp, JJp, &mask_domain_trg);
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
    const SourcePoints src = prepare_source_points(Xsrc, Ysrc);

    // Every point is searched on its own: the rows are shared among the threads, and the progress
    // lines printed after them, in the order of the rows.
    const detail::RowSequence rows = detail::row_sequence(j_start_trg, j_stop_trg, j_step_trg);
    SourcePoints::Candidates candidates;
    threads::for_each(0, rows.count - 1, ni_trg, candidates, [&](SourcePoints::Candidates& work, int k) {
        const int j = rows.row(k);
        for (int i = 1; i <= ni_trg; ++i) {
            if (mask_domain_trg(i, j) != 1) continue;
            const double lon = Xtrg(i, j);
            const double lat = Ytrg(i, j);
            const int ip = nearest_on_axis(lon_axis, lon);
            const int jp = nearest_on_axis(lat_axis, lat);
            if (ip == 0 || jp == 0) continue; // a coordinate that is not a number
            const WindowNearest w =
                nearest_in_window(src, work, lon, lat, std::max(ip - 4, 1), std::min(ip + 4, ni_src),
                                  std::max(jp - 4, 1), std::min(jp + 4, nj_src));
            if (!w.found) continue;
            JIp(i, j) = w.i;
            JJp(i, j) = w.j;
        }
    });
    for (int k = 0; k < rows.count; ++k) {
        const int j = rows.row(k);
        if (ni_trg >= 1 && mask_domain_trg(1, j) == 1 && j % 10 == 0)
            console::line(" *** Treated j-point of target domain =", j);
    }
}

} // namespace zirmo::mod_manip
