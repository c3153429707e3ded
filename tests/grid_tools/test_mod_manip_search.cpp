#include "grid_tools/mod_manip.hpp"

#include "common/test_arrays.hpp"
#include "common/test_common.hpp"
#include "common/test_grids.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace zirmo;
using namespace zirmo::mod_manip;
using zirmo::test::axis;
using zirmo::test::LonLat;
using zirmo::test::regular;
using zirmo::test::run_captured;
using Lines = std::vector<std::string>;

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = std::numbers::pi;

// The unit's distance, each call with a fresh cache.
double distance_km(double lon1, double lon2, double lat1, double lat2) {
    DistanceCache cache;
    return distance(cache, lon1, lon2, lat1, lat2);
}

// The great-circle distance by the haversine formula, an independent measure.
double haversine_km(double lon1, double lat1, double lon2, double lat2) {
    const double c = pi / 180;
    const double a = std::pow(std::sin((lat2 - lat1) * c / 2), 2) +
                     std::cos(lat1 * c) * std::cos(lat2 * c) * std::pow(std::sin((lon2 - lon1) * c / 2), 2);
    return 2 * std::asin(std::sqrt(a)) * earth_radius_km;
}

// The nearest point of a window as the plain algorithm finds it: distance_2d over the window, then
// the first smallest distance in storage order, a NaN never winning.
WindowNearest reference_nearest(const LonLat& g, double lon, double lat, int i1, int i2, int j1, int j2) {
    WindowNearest r;
    r.i = i1;
    r.j = j1;
    if (i2 < i1 || j2 < j1) {
        r.dist = empty_window_distance;
        return r;
    }
    const Array2d d = distance_2d(lon, g.x.section(i1, i2, j1, j2), lat, g.y.section(i1, i2, j1, j2));
    for (int j = 1; j <= d.extent(1); ++j)
        for (int i = 1; i <= d.extent(0); ++i) {
            const double v = d(i, j);
            if (r.found ? v < r.dist : !std::isnan(v)) {
                r.found = true;
                r.i = i1 + i - 1;
                r.j = j1 + j - 1;
                r.dist = v;
            }
        }
    if (!r.found) r.dist = not_a_number;
    return r;
}

// The regular-source search as written out plainly: full scans of the two axes, then the window.
void reference_easy(const LonLat& trg, const LonLat& src, Array2i& ji, Array2i& jj, const Array2i8& mask, int j_start,
                    int j_stop, int j_step) {
    const int ni = src.x.extent(0), nj = src.x.extent(1);
    ji.create(trg.x.extent(0), trg.x.extent(1));
    jj.create(trg.x.extent(0), trg.x.extent(1));
    ji.fill(-1);
    jj.fill(-1);
    auto nearest = [](View<const double, 1> a, double v) {
        int best = 0;
        double bd = 0;
        for (int k = 1; k <= a.extent(0); ++k) {
            const double d = std::abs(a(k) - v);
            if (best == 0 ? !std::isnan(d) : d < bd) {
                best = k;
                bd = d;
            }
        }
        return best;
    };
    for (int j = j_start; j_step > 0 ? j <= j_stop : j >= j_stop; j += j_step)
        for (int i = 1; i <= trg.x.extent(0); ++i) {
            if (mask(i, j) != 1) continue;
            const int ip = nearest(src.x.row(std::min(3, nj)), trg.x(i, j));
            const int jp = nearest(src.y.column(std::min(3, ni)), trg.y(i, j));
            if (ip == 0 || jp == 0) continue;
            const WindowNearest w = reference_nearest(src, trg.x(i, j), trg.y(i, j), std::max(ip - 4, 1),
                                                      std::min(ip + 4, ni), std::max(jp - 4, 1), std::min(jp + 4, nj));
            if (!w.found) continue;
            ji(i, j) = w.i;
            jj(i, j) = w.j;
        }
}

struct Result {
    Array2i ji, jj;
    test::Outcome out;
};

Result nearest_points(const LonLat& trg, const LonLat& src) {
    Result r{Array2i(trg.x.extent(0), trg.x.extent(1)), Array2i(trg.x.extent(0), trg.x.extent(1)), {}};
    r.out = run_captured([&] { find_nearest_point(trg.x, trg.y, src.x, src.y, -1, r.ji, r.jj); });
    return r;
}

Result nearest_points(const LonLat& trg, const LonLat& src, Array2i8& mask) {
    Result r{Array2i(trg.x.extent(0), trg.x.extent(1)), Array2i(trg.x.extent(0), trg.x.extent(1)), {}};
    r.out = run_captured([&] { find_nearest_point(trg.x, trg.y, src.x, src.y, -1, r.ji, r.jj, mask); });
    return r;
}

LonLat transposed_rows(const LonLat& g) {
    const int ni = g.x.extent(0), nj = g.x.extent(1);
    LonLat r{Array2d(ni, nj), Array2d(ni, nj)};
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            r.x(i, j) = g.x(i, nj + 1 - j);
            r.y(i, j) = g.y(i, nj + 1 - j);
        }
    return r;
}

// A window of a source grid, columns i1 to i2 and rows j1 to j2.
struct Window {
    int i1, i2, j1, j2;
};

// The nearest point of window `w` found by the search is the one the full scan finds, at the same
// distance; a window whose distances are all NaN gives NaN.
void expect_as_full_scan(SourcePoints& src, const LonLat& g, double lon, double lat, const Window& w) {
    const WindowNearest got = nearest_in_window(src, lon, lat, w.i1, w.i2, w.j1, w.j2);
    const WindowNearest want = reference_nearest(g, lon, lat, w.i1, w.i2, w.j1, w.j2);
    ASSERT_EQ(got.found, want.found) << lon << " " << lat;
    ASSERT_EQ(got.i, want.i) << lon << " " << lat << " window " << w.i1 << " " << w.j1;
    ASSERT_EQ(got.j, want.j) << lon << " " << lat << " window " << w.i1 << " " << w.j1;
    if (want.found || want.dist == empty_window_distance)
        ASSERT_EQ(got.dist, want.dist);
    else
        ASSERT_TRUE(std::isnan(got.dist));
}

} // namespace

// ---- Great-circle distance

TEST(Distance, KnownArcs) {
    const double r = earth_radius_km;
    EXPECT_EQ(r, 6367.44482421875);
    EXPECT_EQ(distance_km(0, 0, 0, 0), 0.0);
    struct Case {
        double lon1, lon2, lat1, lat2, expect;
    };
    for (const Case& c : {Case{0, 1, 0, 0, r * pi / 180}, Case{0, 90, 0, 0, r * pi / 2}, Case{0, 0, 90, 0, r * pi / 2},
                          Case{0, 180, 0, 0, r * pi}, Case{10, 20, 30, 40, haversine_km(10, 30, 20, 40)}}) {
        EXPECT_NEAR(distance_km(c.lon1, c.lon2, c.lat1, c.lat2), c.expect, 1.0E-9 * c.expect)
            << c.lon2 << " " << c.lat2;
    }
    // Longitudes first: (10 E, 30 N) to (20 E, 40 N), not (10, 20) to (30, 40).
    EXPECT_GT(std::abs(distance_km(10, 20, 30, 40) - haversine_km(10, 20, 30, 40)), 100.0);
}

TEST(Distance, CachedFirstPointGivesTheResultsOfAFreshCache) {
    const double lon1 = 12.5, lat1 = -33.25;
    const std::vector<std::pair<double, double>> seconds{{12.5, -33.25}, {100, 10}, {-170, 80}, {12.6, -33.2}};
    DistanceCache shared;
    for (const auto& [lon2, lat2] : seconds) {
        DistanceCache fresh;
        const double expect = distance(fresh, lon1, lon2, lat1, lat2);
        EXPECT_EQ(distance(shared, lon1, lon2, lat1, lat2), expect);
    }
    EXPECT_FALSE(shared.lfirst_dist);
    EXPECT_EQ(shared.prevlon, lon1);
    EXPECT_EQ(shared.prevlat, lat1);
    // A new first point replaces the cached one.
    DistanceCache fresh;
    EXPECT_EQ(distance(shared, 50, 60, 5, 6), distance(fresh, 50, 60, 5, 6));
    EXPECT_EQ(shared.prevlon, 50.0);
}

TEST(Distance, NeverNaNWhenRoundingLeavesTheCosineRange) {
    // Near-antipodal pairs take the dot product below -1 by rounding and identical points above 1.
    const double r = earth_radius_km;
    int zeros = 0;
    for (int a = 0; a < 3600; ++a) {
        const double lon = a * 0.1, lat = (a % 1800) * 0.1 - 90;
        const double d = distance_km(lon, lon + 180, lat, -lat);
        ASSERT_FALSE(std::isnan(d)) << lon << " " << lat;
        EXPECT_LE(d, r * pi);
        EXPECT_NEAR(d, r * pi, 1.0E-3);

        const Array2d one({1, 1}, {lon + 180});
        const Array2d one_lat({1, 1}, {-lat});
        const Array2d d2 = distance_2d(lon, one, lat, one_lat);
        ASSERT_FALSE(std::isnan(d2(1, 1))) << lon << " " << lat;
        EXPECT_LE(d2(1, 1), r * pi);

        // One point twice: the dot product rounds to 1 - 1 ulp, 1 or 1 + 1 ulp.
        const Array2d same({1, 1}, {lon});
        const Array2d same_lat({1, 1}, {lat});
        for (const double s : {distance_km(lon, lon, lat, lat), distance_2d(lon, same, lat, same_lat)(1, 1)}) {
            ASSERT_FALSE(std::isnan(s)) << lon << " " << lat;
            EXPECT_LT(s, 1.0E-3);
            zeros += s == 0.0 ? 1 : 0;
        }
    }
    EXPECT_GT(zeros, 0);
}

TEST(Distance2d, ElementsAreTheDistancesFromThePoint) {
    const LonLat g = regular(axis(-30, 7.5, 9), axis(-60, 15, 7));
    // A window of the grid, as the searches pass it.
    const View<const double, 2> wx = g.x.section(3, 7, 2, 5), wy = g.y.section(3, 7, 2, 5);
    const Array2d d = distance_2d(4.25, wx, 12.5, wy);
    ASSERT_EQ(d.extent(0), 5);
    ASSERT_EQ(d.extent(1), 4);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 5; ++i) {
            const double expect = distance_km(4.25, wx(i, j), 12.5, wy(i, j));
            EXPECT_NEAR(d(i, j), expect, 1.0E-9 * expect + 1.0E-9);
            EXPECT_NEAR(d(i, j), haversine_km(4.25, 12.5, wx(i, j), wy(i, j)), 1.0E-6 * expect);
        }
    const Array2d empty(0, 3);
    EXPECT_EQ(distance_2d(1, empty, 2, empty).size(), 0);
}

// ---- Window query: exactly the plain full scan, ties included

TEST(NearestInWindow, SameAsFullScanOnGridsWithTies) {
    // Grids holding exact ties: columns that repeat the first ones (as on periodic grids), a grid
    // symmetric about longitude 0, points repeated at two places, and points without coordinates.
    const int ni = 70, nj = 50;
    std::vector<LonLat> grids;
    {
        LonLat g = regular(axis(-34.5, 1.0, ni), axis(-20, 0.75, nj));
        for (int j = 1; j <= nj; ++j) {
            g.x(ni - 1, j) = g.x(1, j);
            g.x(ni, j) = g.x(2, j);
        }
        grids.push_back(std::move(g));
    }
    {
        LonLat g{Array2d(ni, nj), Array2d(ni, nj)};
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) {
                // A twisted grid, then a copy of its lower-left block into its upper-right one.
                g.x(i, j) = 0.9 * (i - 35.5) + 0.3 * (j - 25) + 0.01 * (i * j % 7);
                g.y(i, j) = 40 + 0.5 * (j - 25) - 0.2 * (i - 35) + 0.02 * ((i + 3 * j) % 5);
            }
        for (int j = 1; j <= 12; ++j)
            for (int i = 1; i <= 20; ++i) {
                g.x(ni - 20 + i, nj - 12 + j) = g.x(i, j);
                g.y(ni - 20 + i, nj - 12 + j) = g.y(i, j);
            }
        g.x(5, 40) = not_a_number;
        g.y(44, 3) = not_a_number;
        for (int j = 17; j <= 32; ++j)
            for (int i = 17; i <= 32; ++i) g.x(i, j) = not_a_number; // a whole tile without coordinates
        grids.push_back(std::move(g));
    }
    {
        LonLat g = regular(axis(-10, 0.5, ni), axis(60, 0.6, nj)); // reaches the pole, where longitudes crowd
        for (int i = 1; i <= ni; ++i) g.y(i, nj) = 90;
        grids.push_back(std::move(g));
    }

    const std::vector<Window> windows{{1, ni, 1, nj},  {1, ni, 7, 41},   {1, ni, 30, 30}, {13, 58, 2, 49},
                                      {1, 1, 1, nj},   {33, 43, 20, 30}, {5, 13, 9, 17},  {ni, ni, nj, nj},
                                      {1, ni, 20, 19}, {1, 16, 1, 16}};
    int compared = 0;
    for (LonLat& g : grids) {
        SourcePoints src = prepare_source_points(g.x, g.y);
        std::vector<std::pair<double, double>> points;
        for (int j = 1; j <= nj; j += 7)
            for (int i = 1; i <= ni; i += 9) {
                if (std::isnan(g.x(i, j)) || std::isnan(g.y(i, j))) continue;
                points.emplace_back(g.x(i, j), g.y(i, j)); // on a point, which may be repeated
                if (i < ni && !std::isnan(g.x(i + 1, j)))
                    points.emplace_back(0.5 * (g.x(i, j) + g.x(i + 1, j)), g.y(i, j)); // halfway
            }
        points.emplace_back(0.0, 45.0);
        points.emplace_back(0.0, 90.0);
        points.emplace_back(180.0, -45.0); // far from every point
        points.emplace_back(not_a_number, 10.0);
        for (const auto& [lon, lat] : points)
            for (const Window& w : windows) {
                ASSERT_NO_FATAL_FAILURE(expect_as_full_scan(src, g, lon, lat, w));
                ++compared;
            }
    }
    EXPECT_GT(compared, 0);
}

TEST(NearestInWindow, SameAsFullScanOverGroupsOfTilesOfAnOrcaGrid) {
    // Windows of several groups of tiles, whole and cut, on a grid whose rows bend and crowd
    // towards its north fold and whose last columns repeat its first ones.
    const zirmo::test::Grid2d g = zirmo::test::orca_grid(182, 149);
    const LonLat grid{g.x, g.y};
    const int ni = 182, nj = 149;
    SourcePoints src = prepare_source_points(grid.x, grid.y);
    ASSERT_GT(src.groups.ni * src.groups.nj, 4);
    const std::vector<Window> windows{{1, ni, 1, nj}, {1, ni, 101, nj}, {20, 170, 17, 140}, {60, 130, 60, 70}};
    std::vector<std::pair<double, double>> points;
    for (int j = 3; j <= nj; j += 19)
        for (int i = 2; i <= ni; i += 23) {
            points.emplace_back(grid.x(i, j), grid.y(i, j));
            points.emplace_back(grid.x(i, j) + 0.3, grid.y(i, j) - 0.2);
        }
    for (double lat : {-80.0, -10.0, 45.0, 75.0, 89.5, 90.0}) points.emplace_back(287.0, lat);
    for (const auto& [lon, lat] : points)
        for (const Window& w : windows) ASSERT_NO_FATAL_FAILURE(expect_as_full_scan(src, grid, lon, lat, w));
}

TEST(NearestInWindow, TiesGoToTheLowerRowThenTheLowerColumn) {
    LonLat g = regular(axis(0, 1, 40), axis(0, 1, 40));
    // Three copies of one point: (30, 20), (12, 33), (25, 33).
    for (auto [i, j] : {std::pair{12, 33}, std::pair{25, 33}}) {
        g.x(i, j) = g.x(30, 20);
        g.y(i, j) = g.y(30, 20);
    }
    SourcePoints src = prepare_source_points(g.x, g.y);
    struct Case {
        int j1, expect_i, expect_j;
    };
    for (const Case& c : {Case{1, 30, 20}, Case{21, 12, 33}}) {
        const WindowNearest w = nearest_in_window(src, 29.0, 19.0, 1, 40, c.j1, 40);
        EXPECT_EQ(w.i, c.expect_i);
        EXPECT_EQ(w.j, c.expect_j);
    }
    const WindowNearest right = nearest_in_window(src, 29.0, 19.0, 13, 40, 21, 40);
    EXPECT_EQ(right.i, 25);
    EXPECT_EQ(right.j, 33);
}

// ---- Regularity

TEST(LIsGridRegular, RowsAndColumnsMustRepeatWithinTheTolerance) {
    const LonLat base = regular(axis(0, 10, 4), axis(-5, 5, 3));
    struct Case {
        const char* what;
        int i, j;
        double dlon, dlat;
        bool regular;
    };
    for (const Case& c : {Case{"as built", 1, 1, 0, 0, true}, Case{"longitude off by 1e-13", 3, 2, 1.0E-13, 0, true},
                          Case{"longitude off by 1e-11", 3, 2, 1.0E-11, 0, false},
                          Case{"latitude off by 1e-11", 4, 3, 0, 1.0E-11, false},
                          Case{"longitude not a number", 2, 3, not_a_number, 0, false}}) {
        LonLat g = base;
        g.x(c.i, c.j) += c.dlon;
        g.y(c.i, c.j) += c.dlat;
        EXPECT_EQ(l_is_grid_regular(g.x, g.y), c.regular) << c.what;
    }
    // One row, one column: the missing half passes.
    Array2d row({3, 1}, {1, 2, 3}), row_lat({3, 1}, {4, 4, 4});
    EXPECT_TRUE(l_is_grid_regular(row, row_lat));
    Array2d col({1, 3}, {7, 7, 7}), col_lat({1, 3}, {4, 5, 6});
    EXPECT_TRUE(l_is_grid_regular(col, col_lat));
    col(1, 2) = 8;
    EXPECT_FALSE(l_is_grid_regular(col, col_lat));

    const Array2d other(4, 2);
    const auto o = run_captured([&] { (void)l_is_grid_regular(base.x, other); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, Lines{"  ERROR (L_IS_GRID_REGULAR of mod_grids): Xlat does not agree in shape with Xlon!"});
}

// ---- find_nearest_point on a regular source

TEST(FindNearestPoint, ReportsSizesRegularityAndTheSimpleSearch) {
    const LonLat src = regular(axis(0, 1, 4), axis(0, 1, 3));
    const LonLat trg = regular(axis(0.2, 1, 2), axis(0.1, 1, 2));
    const Result r = nearest_points(trg, src);
    EXPECT_FALSE(r.out.stopped);
    EXPECT_EQ(r.out.lines, (Lines{"  Source domain size: 4 3", "  Target domain size: 2 2", " ",
                                  "  *** FIND_NEAREST_POINT => Is source grid regular ??? => T",
                                  "  *** FIND_NEAREST_POINT => Is target grid regular ??? => T",
                                  "                  => going for simple FIND_NEAREST algorithm !", " ", " "}));
    const std::vector<std::int32_t> ji{1, 2, 1, 2}, jj{1, 1, 2, 2};
    EXPECT_EQ(r.ji.values(), ji);
    EXPECT_EQ(r.jj.values(), jj);
}

TEST(FindNearestPoint, ShapeMismatchesStop) {
    const LonLat src = regular(axis(0, 1, 4), axis(0, 1, 3));
    const LonLat trg = regular(axis(0, 1, 2), axis(0, 1, 2));
    const Array2d wrong(3, 3);
    Array2i good(2, 2), bad(2, 3), bad2(2, 3);
    struct Case {
        View<const double, 2> xt, yt, xs, ys;
        View<std::int32_t, 2> ji, jj;
        Lines tail;
    };
    const std::string e = "  ERROR (FIND_NEAREST_POINT of mod_manip): ";
    for (const Case& c :
         {Case{trg.x, trg.y, src.x, wrong, good, good, {e + "Ysrc dont agree in shape with Xsrc"}},
          Case{trg.x, wrong, src.x, src.y, good, good, {e + "Ytrg dont agree in shape with Xtrg"}},
          Case{trg.x, trg.y, src.x, src.y, bad, good, {e + "JIp dont agree in shape with Xtrg", " 2 3 vs 2 2"}},
          Case{trg.x, trg.y, src.x, src.y, good, bad2, {e + "JJp dont agree in shape with Xtrg"}}}) {
        const auto o = run_captured([&] { find_nearest_point(c.xt, c.yt, c.xs, c.ys, -1, c.ji, c.jj); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        ASSERT_EQ(o.lines.size(), 2 + c.tail.size());
        EXPECT_EQ(Lines(o.lines.begin() + 2, o.lines.end()), c.tail);
    }
}

TEST(FindNearestPoint, RegularSourceAnswersKnownByConstruction) {
    // Target points placed at known offsets (below a third of a cell) from chosen source points, on
    // a source with increasing rows and on the same source with its rows reversed.
    const LonLat up = regular(axis(-20, 1.5, 30), axis(-30, 1.25, 25));
    const LonLat down = transposed_rows(up);
    for (const LonLat* src : {&up, &down}) {
        const int nt = 7, mt = 5;
        LonLat trg{Array2d(nt, mt), Array2d(nt, mt)};
        Array2i want_i(nt, mt), want_j(nt, mt);
        for (int j = 1; j <= mt; ++j)
            for (int i = 1; i <= nt; ++i) {
                const int si = 1 + (4 * i + 3 * j) % 30, sj = 1 + (5 * j + 2 * i) % 25;
                trg.x(i, j) = src->x(si, sj) + 0.45 * std::sin(i + 2.0 * j);
                trg.y(i, j) = src->y(si, sj) + 0.35 * std::cos(3.0 * i - j);
                want_i(i, j) = si;
                want_j(i, j) = sj;
            }
        const Result r = nearest_points(trg, *src);
        EXPECT_FALSE(r.out.stopped);
        EXPECT_TRUE(r.ji == want_i);
        EXPECT_TRUE(r.jj == want_j);
    }
}

TEST(FindNearestPoint, SameAsPlainSearchOnRegularSourcesWithTies) {
    // Axes with repeated values, a decreasing one, one that goes back and forth; targets on points,
    // halfway between axis values, outside the axes and without coordinates.
    struct Source {
        std::vector<double> lons, lats;
    };
    const std::vector<Source> sources{
        {{-1.5, -0.5, 0.5, 1.5, 1.5, 2.5, 3, 3, 3, 4, 5.5, 6}, {10, 9, 9, 8, 7.5, 7, 7, 6, 5, 4.5, 3}},
        {axis(0, 1, 15), axis(-7, 1, 15)},
        {{0, 2, 1, 3, 5, 4, 4, 6, 8, 7}, {2, 0, 1, 1, -1, 3, 2}},
        // Runs of one value longer than half a window: which element of a run is taken, and which
        // side of a tie, moves the window and so the result.
        {{0, 1, 2, 2, 2, 2, 2, 2, 2, 3, 4, 5, 5, 5, 5, 5, 5, 5, 6},
         {9, 8, 7, 7, 7, 7, 7, 7, 7, 6, 5, 5, 5, 5, 5, 5, 4}},
        {{0, 1}, {5, 6}},
        {{3}, {4}},
        // Axes holding values that are not numbers, first and inside: such an element never wins.
        {{not_a_number, 0, 1, 2, 3, 3, 4, 5, not_a_number, 6}, {not_a_number, -2, -1, 0, not_a_number, 2, 3, 4}},
    };
    std::vector<double> tx, ty;
    for (double v = -2.5; v <= 16; v += 0.5) tx.push_back(v);
    for (double v = -8; v <= 11; v += 0.5) ty.push_back(v);
    LonLat trg = regular(tx, ty);
    trg.x(3, 4) = not_a_number;
    trg.y(5, 6) = not_a_number;
    const int nt = trg.x.extent(0), mt = trg.x.extent(1);
    Array2i8 mask(nt, mt);
    mask.fill(1);
    for (const Source& s : sources) {
        const LonLat src = regular(s.lons, s.lats);
        for (const auto& [start, stop, step] : {std::tuple{1, mt, 1}, std::tuple{mt, 1, -1}, std::tuple{5, 20, 1}}) {
            Array2i ji(nt, mt), jj(nt, mt), want_i, want_j;
            run_captured([&] { find_nearest_easy(trg.x, trg.y, src.x, src.y, ji, jj, mask, start, stop, step); });
            reference_easy(trg, src, want_i, want_j, mask, start, stop, step);
            EXPECT_TRUE(ji == want_i) << s.lons.size() << " x " << s.lats.size();
            EXPECT_TRUE(jj == want_j) << s.lons.size() << " x " << s.lats.size();
            EXPECT_EQ(ji(3, 4), -1); // no coordinates, no result
            EXPECT_EQ(jj(5, 6), -1);
        }
    }
}

TEST(FindNearestPoint, SourceOfFewerThanThreeRowsOrColumnsUsesItsLastOne) {
    struct Case {
        std::vector<double> lons, lats;
        double lon, lat;
        int i, j;
    };
    for (const Case& c : {Case{{0, 1}, {5, 6}, 0.9, 5.2, 2, 1}, Case{{0}, {5}, 40, 5, 1, 1},
                          Case{{0, 1, 2, 3}, {5, 6}, 2.2, 5.9, 3, 2}, Case{{0, 1}, {5, 6, 7, 8}, 0.1, 7.6, 1, 4}}) {
        const LonLat src = regular(c.lons, c.lats);
        const LonLat trg = regular({c.lon}, {c.lat});
        const Result r = nearest_points(trg, src);
        EXPECT_FALSE(r.out.stopped);
        EXPECT_EQ(r.ji(1, 1), c.i) << c.lons.size() << " x " << c.lats.size();
        EXPECT_EQ(r.jj(1, 1), c.j) << c.lons.size() << " x " << c.lats.size();
    }
}

TEST(FindNearestPoint, TargetRowsOutsideTheSourceLatitudesAreNotTreated) {
    const LonLat src = regular(axis(0, 1, 20), axis(-10, 1, 20)); // latitudes -10 ... 9
    // Regular target from -15 to 14: rows south of -10 and north of 9 get nothing, in both row orders.
    const LonLat trg = regular(axis(0.25, 2, 8), axis(-15, 1, 30));
    const LonLat rev = transposed_rows(trg);
    const Result up = nearest_points(trg, src);
    const Result down = nearest_points(rev, src);
    for (int j = 1; j <= 30; ++j)
        for (int i = 1; i <= 8; ++i) {
            const double lat = trg.y(i, j);
            const bool inside = lat >= -10 && lat <= 9;
            EXPECT_EQ(up.ji(i, j) != -1, inside) << lat;
            EXPECT_EQ(up.jj(i, j) != -1, inside) << lat;
            EXPECT_EQ(down.ji(i, 31 - j), up.ji(i, j));
            EXPECT_EQ(down.jj(i, 31 - j), up.jj(i, j));
            if (inside) {
                EXPECT_EQ(up.jj(i, j), static_cast<int>(lat) + 11);
            }
        }
    // Progress lines name rows 10, 20 and 30 of the reversed target, those whose first point is treated.
    auto progress = [](const Lines& l) {
        Lines p;
        for (const std::string& s : l)
            if (s.find("Treated j-point") != std::string::npos) p.push_back(s);
        return p;
    };
    EXPECT_EQ(progress(up.out.lines),
              (Lines{"  *** Treated j-point of target domain = 10", "  *** Treated j-point of target domain = 20"}));
    EXPECT_EQ(progress(down.out.lines),
              (Lines{"  *** Treated j-point of target domain = 20", "  *** Treated j-point of target domain = 10"}));

    // Wholly north of the source: nothing is treated.
    const Result north = nearest_points(regular(axis(0, 1, 5), axis(20, 1, 4)), src);
    for (int v : north.ji.values()) EXPECT_EQ(v, -1);
    for (int v : north.jj.values()) EXPECT_EQ(v, -1);
}

TEST(FindNearestPoint, RowWindowOfCurvilinearTargets) {
    const LonLat src = regular(axis(0, 1, 20), axis(-10, 1, 20)); // latitudes -10 ... 9
    auto target = [](int ni, const std::vector<std::vector<double>>& lat_rows) {
        const int nj = static_cast<int>(lat_rows.size());
        LonLat g{Array2d(ni, nj), Array2d(ni, nj)};
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) {
                g.x(i, j) = 2.0 * i + 0.5 * j; // columns drift: not a regular grid
                g.y(i, j) =
                    lat_rows[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>((i - 1) % lat_rows[0].size())];
            }
        return g;
    };
    struct Case {
        const char* what;
        LonLat trg;
        std::vector<int> treated_rows; // rows whose points get a result
    };
    const std::vector<Case> cases{
        // Two or three rows: row 2 orients the test; the southern row is left out.
        {"2 rows, decreasing", target(3, {{0}, {-12}}), {1}},
        {"2 rows, increasing", target(3, {{-12}, {0}}), {2}},
        {"3 rows, decreasing", target(4, {{5}, {0}, {-11}}), {1, 2}},
        // Increments of both signs: not ordered, every row is searched.
        {"mixed increments", target(3, {{0, 0, 0}, {-12, 1, -12}, {-13, 2, -13}}), {1, 2, 3}},
        // One or two columns: never ordered.
        {"2 columns", target(2, {{0}, {-12}, {-13}}), {1, 2, 3}},
        // One row of more than 2 columns: ordered, searched unless it lies outside.
        {"one row inside", target(3, {{3}}), {1}},
        {"one row north", target(3, {{30}}), {}},
        // Decreasing rows reaching the source limits at different rows: the window runs from the
        // smallest first row at or above the minimum down to the largest row at or below the maximum.
        {"columns enter at different rows", target(3, {{20, 12, 20}, {12, 8, 12}, {4, -4, 4}, {-11, -20, -9.5}}), {3}},
    };
    for (const Case& c : cases) {
        const Result r = nearest_points(c.trg, src);
        EXPECT_FALSE(r.out.stopped) << c.what;
        for (int j = 1; j <= c.trg.x.extent(1); ++j) {
            const bool treated = std::find(c.treated_rows.begin(), c.treated_rows.end(), j) != c.treated_rows.end();
            for (int i = 1; i <= c.trg.x.extent(0); ++i) {
                EXPECT_EQ(r.ji(i, j) != -1, treated) << c.what << " (" << i << ", " << j << ")";
                EXPECT_EQ(r.jj(i, j) != -1, treated) << c.what << " (" << i << ", " << j << ")";
            }
        }
    }
}

TEST(FindNearestPoint, MaskSelectsPointsAndComesBackUnchangedOnARegularSource) {
    const LonLat src = regular(axis(0, 1, 10), axis(0, 1, 10));
    const LonLat trg = regular(axis(1.1, 1, 4), axis(2.1, 1, 2));
    Array2i8 mask({4, 2}, {1, 0, -1, -2, 1, 1, 0, 1});
    const Array2i8 before = mask;
    const Result r = nearest_points(trg, src, mask);
    EXPECT_TRUE(mask == before);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(r.ji(i, j), before(i, j) == 1 ? i + 1 : -1);
            EXPECT_EQ(r.jj(i, j), before(i, j) == 1 ? j + 2 : -1);
        }
}

TEST(FindNearestPoint, ProgressLineOnlyForRowsWhoseFirstPointIsTreated) {
    const LonLat src = regular(axis(0, 1, 10), axis(0, 1, 40));
    const LonLat trg = regular(axis(1.1, 1, 3), axis(0.1, 1, 30));
    Array2i8 mask(3, 30);
    mask.fill(1);
    mask(1, 10) = 0; // row 10: its first point is skipped, the others are treated
    mask(2, 20) = 0; // row 20: its first point is treated
    const Result r = nearest_points(trg, src, mask);
    Lines progress;
    for (const std::string& l : r.out.lines)
        if (l.find("Treated") != std::string::npos) progress.push_back(l);
    EXPECT_EQ(progress,
              (Lines{"  *** Treated j-point of target domain = 20", "  *** Treated j-point of target domain = 30"}));
    EXPECT_EQ(r.ji(1, 10), -1);
    EXPECT_EQ(r.ji(2, 10), 3);
}

TEST(FindNearestPoint, LongitudeAxisIsNotWrapped) {
    // 359.9 is 0.1 degree from column 1 (0) across the meridian, but the axis has no wrap-around:
    // the window stays in the last columns.
    const LonLat src = regular(axis(0, 1, 360), axis(-2, 1, 5));
    const Result r = nearest_points(regular({359.9}, {0.2}), src);
    EXPECT_EQ(r.ji(1, 1), 360);
    EXPECT_EQ(r.jj(1, 1), 3);
}

TEST(FindNearestPoint, EmptySourceStops) {
    const LonLat src{Array2d(0, 3), Array2d(0, 3)};
    const Result r = nearest_points(regular({1}, {2}), src);
    EXPECT_TRUE(r.out.stopped);
    EXPECT_EQ(r.out.status, 1);
    EXPECT_EQ(r.out.lines.back(), "  ERROR (FIND_NEAREST_POINT of mod_manip): the source domain has no point!");
}
