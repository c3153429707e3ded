// The nearest-point search on curvilinear sources.
#include "grid_tools/mod_manip.hpp"
#include "grid_tools/mod_manip_search.hpp"

#include "common/test_arrays.hpp"
#include "common/test_common.hpp"
#include "support/console.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace zirmo;
using namespace zirmo::mod_manip;
using zirmo::test::grid_of;
using zirmo::test::LonLat;
using zirmo::test::run_captured;
using Lines = std::vector<std::string>;

namespace {

// A grid rotated by `angle` degrees about (lon0, lat0), of cells `step` by `step * stretch` degrees
// (in km, as at lat0), as a function of fractional indices: a point between the nodes has the node
// it was placed near as its nearest point.
struct Rotated {
    int ni, nj;
    double lon0, lat0, step, stretch, angle;
    [[nodiscard]] std::pair<double, double> at(double fi, double fj) const {
        const double a = angle * std::numbers::pi / 180;
        const double u = step * (fi - (ni + 1) / 2.0), v = step * stretch * (fj - (nj + 1) / 2.0);
        const double lat = lat0 + u * std::sin(a) + v * std::cos(a);
        const double lon = lon0 + (u * std::cos(a) - v * std::sin(a)) / std::cos(lat0 * std::numbers::pi / 180);
        return {lon, lat};
    }
    [[nodiscard]] LonLat grid() const {
        return grid_of(ni, nj, [&](int i, int j) { return at(i, j); });
    }
};

struct Search {
    Array2i ji, jj;
    Array2i8 mask;
    test::Outcome out;
};

// find_nearest_twisted on the target rows start ... stop, with the given mask (all 1 when empty).
Search twisted(const LonLat& trg, const LonLat& src, int start, int stop, int step,
               std::vector<std::int8_t> mask = {}) {
    const int nt = trg.x.extent(0), mt = trg.x.extent(1);
    Search s{Array2i(nt, mt), Array2i(nt, mt), Array2i8(nt, mt), {}};
    if (mask.empty())
        s.mask.fill(1);
    else
        s.mask = Array2i8({nt, mt}, std::move(mask));
    s.out = run_captured(
        [&] { find_nearest_twisted(trg.x, trg.y, src.x, src.y, -1, s.ji, s.jj, s.mask, start, stop, step); });
    return s;
}

Search twisted(const LonLat& trg, const LonLat& src) { return twisted(trg, src, 1, trg.x.extent(1), 1); }

Lines matching(const Lines& lines, const std::string& part) {
    Lines r;
    for (const std::string& l : lines)
        if (l.find(part) != std::string::npos) r.push_back(l);
    return r;
}

const std::string giving_up = "  *** WARNING: mod_manip/FIND_NEAREST_POINT: Giving up!!!";

} // namespace

TEST(FindNearestTwisted, RotatedStretchedSourcesAnswersKnownByConstruction) {
    // Below 60 N the local window finds the points, above it the latitude bands. Target points lie
    // within a quarter of a cell of known nodes.
    for (const Rotated& r :
         {Rotated{40, 30, 12.0, 35.0, 0.3, 1.6, 30.0}, Rotated{40, 30, 100.0, 72.0, 0.3, 1.6, -25.0}}) {
        const LonLat src = r.grid();
        const int nt = 12, mt = 9;
        Array2i want_i(nt, mt), want_j(nt, mt);
        const LonLat trg = grid_of(nt, mt, [&](int a, int b) {
            const int i = 2 + 3 * (a - 1), j = 3 + 3 * (b - 1);
            want_i(a, b) = i;
            want_j(a, b) = j;
            return r.at(i + 0.25 * std::sin(a + 3.0 * b), j + 0.25 * std::cos(2.0 * a - b));
        });
        auto min_of = [](const Array2d& a) { return *std::min_element(a.values().begin(), a.values().end()); };
        const std::string minima =
            console::list_text(static_cast<float>(min_of(src.y)), static_cast<float>(min_of(trg.y)));
        Array2i ji(nt, mt), jj(nt, mt);
        Array2i8 mask(nt, mt);
        mask.fill(1);
        const auto o = run_captured([&] { find_nearest_point(trg.x, trg.y, src.x, src.y, -1, ji, jj, mask); });
        EXPECT_FALSE(o.stopped);
        ASSERT_GE(o.lines.size(), 8U);
        EXPECT_EQ(Lines(o.lines.begin(), o.lines.begin() + 8),
                  (Lines{"  Source domain size: 40 30", "  Target domain size: 12 9", " ",
                         "  *** FIND_NEAREST_POINT => Is source grid regular ??? => F",
                         "  *** FIND_NEAREST_POINT => Is target grid regular ??? => F",
                         "                   => going for advanced FIND_NEAREST algorithm !", " ",
                         "  Min. latitude on source & target domains =>" + minima}));
        EXPECT_EQ(o.lines.back(), " ");
        EXPECT_TRUE(matching(o.lines, "WARNING").empty());
        EXPECT_TRUE(ji == want_i) << r.lat0;
        EXPECT_TRUE(jj == want_j) << r.lat0;
        for (std::int8_t m : mask.values()) EXPECT_EQ(m, 1);
    }
}

TEST(FindNearestTwisted, ReportsExtremesBinsAndBands) {
    // Rows of latitude -10, -8 ... 12; the common range -10 ... 12 makes 4 bins of 5.5 degrees.
    const LonLat src = grid_of(4, 12, [](int i, int j) { return std::pair{3.0 * i + 0.1 * j, -10.0 + 2 * (j - 1)}; });
    const LonLat trg = grid_of(3, 2, [](int i, int j) { return std::pair{3.0 * i + 1.0, j == 1 ? -10.0 : 12.0}; });
    const Search s = twisted(trg, src);
    EXPECT_FALSE(s.out.stopped);
    const Lines head(s.out.lines.begin(), s.out.lines.begin() + 14);
    EXPECT_EQ(head, (Lines{"  Min. latitude on source & target domains => -10.0 -10.0",
                           "  Max. latitude on source & target domains => 12.0 12.0",
                           "                         => going for advanced algorithm !", " ",
                           "     *** Latitude binning for more efficient localization ***",
                           "    => binning from -10.0 to 12.0", " ", "      => VLAT_SPLIT_BOUNDS =",
                           " -10.0 -4.5 1.0 6.5 12.0", "      => corresponding start values for j =", " 1 3 6 9",
                           "      => corresponding stop values for j =", " 4 7 10 12", " "}));
    EXPECT_EQ(matching(s.out.lines, "Treated"),
              (Lines{"*** Treated latitude of target domain =  -10.0000 (jj_trg = 00001)",
                     "*** Treated latitude of target domain =   12.0000 (jj_trg = 00002)"}));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(s.jj(i, 1), 1);
        EXPECT_EQ(s.jj(i, 2), 12);
    }
}

TEST(FindNearestTwisted, RefusedLatitudeLayoutsStop) {
    const auto src_rows = [](std::vector<double> lats) {
        const int nj = static_cast<int>(lats.size());
        return grid_of(3, nj, [=](int i, int j) {
            return std::pair{1.0 * i + 0.01 * j, lats[static_cast<std::size_t>(j - 1)]};
        });
    };
    const auto trg_rows = [](double lat1, double lat2) {
        return grid_of(3, 2, [=](int i, int j) { return std::pair{1.0 * i, j == 1 ? lat1 : lat2}; });
    };
    const std::string overlap =
        "  ERROR (FIND_NEAREST_TWISTED of mod_manip): Target and source latitudes do not overlap!";
    struct Case {
        const char* what;
        LonLat src, trg;
        Lines tail;
    };
    const std::vector<Case> cases{
        {"target north of the source", src_rows({0, 1, 2, 3}), trg_rows(3, 10), {overlap}},
        {"target south of the source", src_rows({0, 1, 2, 3}), trg_rows(-5, -0.5), {overlap}},
        {"common range beyond the pole",
         src_rows({80, 85, 90, 95}),
         trg_rows(80, 95),
         {"  ERROR (FIND_NEAREST_POINT of mod_manip): Bounds for latitude for VLAT_SPLIT_BOUNDS are bad!",
          "  y_min_bnd, y_max_bnd = 80.0 90.0", "  y_min_bnd0, y_max_bnd0 = 80.0 95.0"}},
        // Two rows at 2 just below bin 2 (4.5 ... 9), which holds no source latitude: its band is one row.
        {"band of one row",
         src_rows({0, 1, 2, 2, 10, 11, 12, 13, 14, 15, 16, 17, 18}),
         trg_rows(0, 18),
         {"  ERROR: jj_stop > jj_start ! 4 4", "    => for latitude bin # 2"}},
    };
    for (const Case& c : cases) {
        const Search s = twisted(c.trg, c.src);
        EXPECT_TRUE(s.out.stopped) << c.what;
        EXPECT_EQ(s.out.status, 1) << c.what;
        ASSERT_GE(s.out.lines.size(), c.tail.size()) << c.what;
        EXPECT_EQ(Lines(s.out.lines.end() - static_cast<long>(c.tail.size()), s.out.lines.end()), c.tail) << c.what;
    }
}

TEST(FindNearestTwisted, LocalWindowUpTo60North) {
    // Rows at 54.5 ... 60; source point (1, 1) is moved onto (10, 12) = (10 E, 60 N). At 60 N the
    // local window around the grid's last rows finds (10, 12); just above 60 N the band search
    // finds both copies at the same distance, and the lower row wins.
    LonLat src = grid_of(12, 12, [](int i, int j) { return std::pair{1.0 * i, 54.0 + 0.5 * j}; });
    src.x(1, 1) = src.x(10, 12);
    src.y(1, 1) = src.y(10, 12);
    struct Case {
        double lat;
        int i, j;
    };
    for (const Case& c : {Case{60.0, 10, 12}, Case{60.0001, 1, 1}}) {
        const LonLat trg = grid_of(2, 1, [&](int i, int) {
            return i == 1 ? std::pair{10.0, c.lat} : std::pair{5.0, 54.5};
        });
        const Search s = twisted(trg, src);
        EXPECT_FALSE(s.out.stopped);
        EXPECT_EQ(s.ji(1, 1), c.i) << c.lat;
        EXPECT_EQ(s.jj(1, 1), c.j) << c.lat;
        EXPECT_EQ(s.ji(2, 1), 5);
        EXPECT_EQ(s.jj(2, 1), 1);
    }
}

TEST(FindNearestTwisted, LocalWindowFollowsTheLastCandidateEvenWhenRejected) {
    // The grid of the test above. The first target point is found at (5, 1). The second, 1 degree
    // north of (11, 12), is rejected there and given up (its box is empty), but (11, 12) becomes the
    // previous candidate. The third point lies on (10, 12) and on its copy (1, 1): it is found in the
    // local window around (11, 12), which holds (10, 12), not in the one around (5, 1), which holds
    // the copy.
    LonLat src = grid_of(12, 12, [](int i, int j) { return std::pair{1.0 * i, 54.0 + 0.5 * j}; });
    src.x(1, 1) = src.x(10, 12);
    src.y(1, 1) = src.y(10, 12);
    const std::vector<std::pair<double, double>> points{{5.0, 54.5}, {11.0, 61.0}, {10.0, 60.0}};
    const LonLat trg = grid_of(3, 1, [&](int i, int) { return points[static_cast<std::size_t>(i - 1)]; });
    const Search s = twisted(trg, src);
    EXPECT_FALSE(s.out.stopped);
    EXPECT_TRUE(matching(s.out.lines, "Giving up").empty());
    EXPECT_EQ(s.ji.values(), (std::vector<std::int32_t>{5, -1, 10}));
    EXPECT_EQ(s.jj.values(), (std::vector<std::int32_t>{1, -1, 12}));
}

TEST(FindNearestTwisted, BinsOfTheLowestBoundAndBelowIt) {
    // 35 bins over -80 ... 80. A point at the lowest bound falls in bin 1 and is found in its band;
    // a point just south of it falls in no bin, its bands start at the top and never reach it.
    const LonLat src = grid_of(3, 81, [](int i, int j) { return std::pair{i - 1.0 + 0.001 * j, -80.0 + 2 * (j - 1)}; });
    struct Case {
        double lat;
        bool found;
    };
    for (const Case& c : {Case{-80.0, true}, Case{-80.3, false}}) {
        const LonLat trg = grid_of(2, 1, [&](int i, int) { return std::pair{1.0, i == 1 ? c.lat : 80.0}; });
        const Search s = twisted(trg, src);
        EXPECT_FALSE(s.out.stopped);
        EXPECT_EQ(s.jj(1, 1), c.found ? 1 : -1) << c.lat;
        EXPECT_EQ(s.ji(1, 1), c.found ? 2 : -1) << c.lat;
        EXPECT_EQ(matching(s.out.lines, "Giving up").size(), c.found ? 0U : 1U) << c.lat;
        EXPECT_EQ(s.jj(2, 1), 81);
    }
}

TEST(FindNearestTwisted, TargetOnAnInnerBoundFallsInTheBinBelow) {
    // The grid of the test above, its point (2, 1) moved onto (2, 3) at 76 S. 35 bins over -80 ... 80:
    // the band of bin 1 holds rows 1 ... 4, that of bin 2 rows 3 ... 6. A point at the bound between
    // them lies in bin 1, whose band sees both copies: the lower row wins.
    LonLat src = grid_of(3, 81, [](int i, int j) { return std::pair{i - 1.0 + 0.001 * j, -80.0 + 2 * (j - 1)}; });
    src.x(2, 1) = src.x(2, 3);
    src.y(2, 1) = src.y(2, 3);
    const double inner_bound = 1 * (160.0 / 35) + -80.0;
    const std::vector<double> lats{inner_bound, 80.0, -80.0};
    const LonLat trg = grid_of(3, 1, [&](int i, int) { return std::pair{1.0, lats[static_cast<std::size_t>(i - 1)]}; });
    const Search s = twisted(trg, src);
    EXPECT_FALSE(s.out.stopped);
    auto values_after = [&](const std::string& title) {
        const auto at = std::find(s.out.lines.begin(), s.out.lines.end(), title);
        return at == s.out.lines.end() || at + 1 == s.out.lines.end() ? std::string() : *(at + 1);
    };
    EXPECT_EQ(values_after("      => corresponding start values for j =").substr(0, 5), " 1 3 ");
    EXPECT_EQ(values_after("      => corresponding stop values for j =").substr(0, 5), " 4 6 ");
    EXPECT_EQ(s.ji(1, 1), 2);
    EXPECT_EQ(s.jj(1, 1), 1);
}

TEST(FindNearestTwisted, BandsWidenByOneBinEachSideUpToALimit) {
    // Rows 1 ... 43 at latitudes 0 ... 42 near longitude 0; row 44 holds a point at longitude 5, `dlat`
    // north of the target point (row 45 lies `step` further north, `step` also the column spacing of
    // the two rows, so that it sets the acceptance distance), and only the top bin's band reaches
    // row 44. With 9 bins (4.67 degrees each) a point may widen its band by nbins / 3 + 1 = 4 bins:
    // from bin 5 (20.5 N) that reaches the top bin, from bin 4 (16.5 N) it does not. From bin 8
    // (35 N) the second band reaches it, but a point whose one-degree box holds no source point is
    // given up, silently, after its first band.
    struct Case {
        double lat, dlat, step;
        bool found;
        std::size_t warnings;
    };
    for (const Case& c : {Case{20.5, 0, 0.01, true, 0}, Case{16.5, 0, 0.01, false, 1}, Case{35, 0.6, 1, false, 0},
                          Case{35, 0.4, 1, true, 0}}) {
        const LonLat src = grid_of(3, 45, [&](int i, int j) {
            return j < 44 ? std::pair{0.01 * (i - 1), j - 1.0}
                          : std::pair{5.0 + c.step * (i - 1), c.lat + c.dlat + c.step * (j - 44)};
        });
        // The first point, found near row 1, moves the local window away from row 44.
        const LonLat trg = grid_of(3, 1, [&](int i, int) {
            return i == 1 ? std::pair{0.0, 0.0} : (i == 2 ? std::pair{5.0, c.lat} : std::pair{0.0, 42.0});
        });
        const Search s = twisted(trg, src);
        EXPECT_FALSE(s.out.stopped);
        EXPECT_EQ(s.ji(2, 1), c.found ? 1 : -1) << c.lat << " " << c.dlat;
        EXPECT_EQ(s.jj(2, 1), c.found ? 44 : -1) << c.lat << " " << c.dlat;
        EXPECT_EQ(matching(s.out.lines, "Giving up").size(), c.warnings) << c.lat << " " << c.dlat;
        EXPECT_EQ(s.jj(1, 1), 1);
    }
}

TEST(FindNearestTwisted, AcceptanceAndGivingUp) {
    // Rows 0.01 degree apart from 70 N; one column keeps an east-west spacing of 40 km, so a point
    // 19 km east is accepted; with a second column 0.01 degree east the limit falls to 0.8 km. A point
    // then fails and the search gives up, with a warning when source points lie in its one-degree box.
    struct Case {
        const char* what;
        int columns;
        double dlon;
        int i; // expected column, -1 for none
        Lines warning;
    };
    const double lat = 70.0 + 10 / 100.0;
    for (const Case& c : {Case{"one column, 19 km", 1, 0.5, 1, {}},
                          Case{"two columns, 11 km",
                               2,
                               0.3,
                               -1,
                               {giving_up, "      => did not find nearest point for target coordinates: 10.3 70.1"}},
                          Case{"two columns, box empty", 2, 0.6, -1, {}}}) {
        const LonLat src = grid_of(c.columns, 21, [](int i, int j) {
            return std::pair{10.0 + 0.01 * (i - 1), 70.0 + (j - 1) / 100.0};
        });
        const LonLat trg = grid_of(1, 1, [&](int, int) { return std::pair{10.0 + c.dlon, lat}; });
        const Search s = twisted(trg, src);
        EXPECT_FALSE(s.out.stopped) << c.what;
        EXPECT_EQ(s.ji(1, 1), c.i) << c.what;
        EXPECT_EQ(s.jj(1, 1), c.i == -1 ? -1 : 11) << c.what;
        EXPECT_EQ(s.mask(1, 1), c.i == -1 ? -2 : 1) << c.what;
        Lines warning;
        for (std::size_t k = 0; k < s.out.lines.size(); ++k)
            if (s.out.lines[k] == giving_up) warning = {s.out.lines[k], s.out.lines.at(k + 1)};
        EXPECT_EQ(warning, c.warning) << c.what;
    }
}

TEST(FindNearestTwisted, RowsRunDownwardsWithProgressPerRow) {
    const LonLat src = grid_of(5, 24, [](int i, int j) { return std::pair{1.0 * i + 0.05 * j, 20.0 + 0.8 * j}; });
    // A one-column target on source points (3, 2), (3, 4) ... (3, 20), treated from row 10 down to 1.
    const LonLat column = grid_of(1, 10, [&](int, int j) { return std::pair{src.x(3, 2 * j), src.y(3, 2 * j)}; });
    const Search down = twisted(column, src, 10, 1, -1);
    EXPECT_EQ(matching(down.out.lines, "Treated"),
              Lines{"*** Treated point of target domain =      10 (ouf of      10)"});
    for (int j = 1; j <= 10; ++j) {
        EXPECT_EQ(down.ji(1, j), 3);
        EXPECT_EQ(down.jj(1, j), 2 * j);
    }

    // Four columns: a latitude line for each row whose second point is treated.
    const LonLat wide = grid_of(4, 3, [&](int i, int j) { return std::pair{src.x(i, 5 * j), src.y(i, 5 * j)}; });
    const Search s = twisted(wide, src, 1, 3, 1, {1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1});
    EXPECT_EQ(matching(s.out.lines, "Treated"),
              (Lines{"*** Treated latitude of target domain =   24.0000 (jj_trg = 00001)",
                     "*** Treated latitude of target domain =   32.0000 (jj_trg = 00003)"}));
}

TEST(FindNearestTwisted, PointsWithoutResultEndAtMinusTwo) {
    const LonLat src = Rotated{20, 20, 30.0, 10.0, 0.5, 1.0, 20.0}.grid();
    const LonLat trg = grid_of(3, 4, [&](int i, int j) { return std::pair{src.x(4 * i, 4 * j), src.y(4 * i, 4 * j)}; });
    // Rows 2 and 3 only; point (2, 3) masked out, point (3, 2) masked with -1.
    const Search s = twisted(trg, src, 2, 3, 1, {1, 1, 1, 1, 1, -1, 1, 0, 1, 1, 1, 1});
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 3; ++i) {
            const bool found = (j == 2 || j == 3) && !(i == 2 && j == 3) && !(i == 3 && j == 2);
            EXPECT_EQ(s.mask(i, j), found ? 1 : -2) << i << " " << j;
            EXPECT_EQ(s.ji(i, j), found ? 4 * i : -1) << i << " " << j;
            EXPECT_EQ(s.jj(i, j), found ? 4 * j : -1) << i << " " << j;
        }

    // Through find_nearest_point, a masked point comes back at -2 as well.
    Array2i ji(3, 4), jj(3, 4);
    Array2i8 mask(3, 4);
    mask.fill(1);
    mask(1, 1) = 0;
    run_captured([&] { find_nearest_point(trg.x, trg.y, src.x, src.y, -1, ji, jj, mask); });
    EXPECT_EQ(mask(1, 1), -2);
    EXPECT_EQ(ji(1, 1), -1);
    EXPECT_EQ(mask(2, 2), 1);
    EXPECT_EQ(ji(2, 2), 8);
}

TEST(FindNearestTwisted, BoxTestByBlocksAnswersAsAScanOfEveryPoint) {
    // Coordinates and queries on quarter degrees, so that points fall exactly on the edges of the
    // boxes (which hold only the points strictly inside) and on their clamps at 0, 360, -90 and 90;
    // some coordinates are not numbers. Grids of sizes that do not divide into whole blocks.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    unsigned state = 12345;
    auto next = [&state](int n) {
        state = state * 1103515245U + 12345U;
        return static_cast<int>((state >> 8) % static_cast<unsigned>(n));
    };
    auto scan = [](const LonLat& g, double lon, double lat) {
        const double x1 = std::max(lon - 0.5, 0.0), x2 = std::min(lon + 0.5, 360.0);
        const double y1 = std::max(lat - 0.5, -90.0), y2 = std::min(lat + 0.5, 90.0);
        for (int j = 1; j <= g.x.extent(1); ++j)
            for (int i = 1; i <= g.x.extent(0); ++i)
                if (x1 < g.x(i, j) && g.x(i, j) < x2 && y1 < g.y(i, j) && g.y(i, j) < y2) return true;
        return false;
    };
    for (const auto& [ni, nj] : {std::pair{37, 21}, std::pair{16, 16}, std::pair{1, 40}, std::pair{50, 1}}) {
        LonLat g{Array2d(ni, nj), Array2d(ni, nj)};
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) {
                g.x(i, j) = next(20) == 0 ? nan : 0.25 * next(1441);
                g.y(i, j) = next(20) == 0 ? nan : -90.0 + 0.25 * next(721);
            }
        const mod_manip::detail::PointBoxes boxes(g.x, g.y);
        int inside = 0, outside = 0;
        for (int q = 0; q < 20000; ++q) {
            // Queries near the grid's points (most boxes hold one) and anywhere (most hold none).
            const int i = 1 + next(ni), j = 1 + next(nj);
            const bool near = q % 2 == 0 && !std::isnan(g.x(i, j)) && !std::isnan(g.y(i, j));
            const double lon = next(50) == 0 ? nan : near ? g.x(i, j) + 0.25 * (next(5) - 2) : -1.0 + 0.25 * next(1449);
            const double lat = next(50) == 0 ? nan : near ? g.y(i, j) + 0.25 * (next(5) - 2) : -91.0 + 0.25 * next(729);
            const bool expected = scan(g, lon, lat);
            EXPECT_EQ(boxes.holds_points(lon, lat), expected) << ni << "x" << nj << " " << lon << " " << lat;
            (expected ? inside : outside) += 1;
        }
        EXPECT_GT(inside, 1000) << ni << "x" << nj;
        EXPECT_GT(outside, 1000) << ni << "x" << nj;
    }
}

TEST(FindNearestTwisted, LocalWindowGoesOnAcrossTheSeamOfAPeriodicSource) {
    // A global source of 2.5 degrees without overlapping columns (ewper = 0), its seam between
    // 358.75 and 1.25, and targets on every degree of longitude, rows 5 degrees apart up to
    // 57.5 N, where the local window serves. Each row's walk comes from the last column: east of
    // the seam the window must reach the first columns, or the last column's point stays the
    // candidate within its acceptance radius though the point lies nearer to the first ones.
    const LonLat src = grid_of(144, 72, [](int i, int j) {
        return std::pair{1.25 + 2.5 * (i - 1), -88.75 + 2.5 * (j - 1)};
    });
    const LonLat trg = grid_of(360, 30, [](int i, int j) { return std::pair{0.5 + (i - 1), -87.5 + 5.0 * (j - 1)}; });
    SourcePoints points = prepare_source_points(src.x, src.y);
    for (const int ewper : {0, -1}) {
        const int nt = trg.x.extent(0), mt = trg.x.extent(1);
        Search s{Array2i(nt, mt), Array2i(nt, mt), Array2i8(nt, mt), {}};
        s.mask.fill(1);
        s.out = run_captured(
            [&] { find_nearest_twisted(trg.x, trg.y, src.x, src.y, ewper, s.ji, s.jj, s.mask, 1, mt, 1); });
        ASSERT_FALSE(s.out.stopped);
        int differ = 0, last_column_east_of_seam = 0;
        for (int j = 1; j <= mt; ++j)
            for (int i = 1; i <= nt; ++i) {
                // The nearest point by a scan of the whole grid.
                const WindowNearest w = nearest_in_window(points, trg.x(i, j), trg.y(i, j), 1, 144, 1, 72);
                differ += s.ji(i, j) != w.i || s.jj(i, j) != w.j ? 1 : 0;
                last_column_east_of_seam += trg.x(i, j) < 30.0 && s.ji(i, j) == 144 ? 1 : 0;
            }
        if (ewper == 0) {
            EXPECT_EQ(differ, 0);
            EXPECT_EQ(last_column_east_of_seam, 0);
        } else {
            // Without periodicity the seam is an edge: the walk keeps the last column east of it.
            EXPECT_GT(last_column_east_of_seam, 20);
        }
    }
}

TEST(FindNearestTwisted, LocalWindowAcrossTheSeamSkipsTheOverlappingColumnsAndKeepsItsPointOnATie) {
    // Grids of columns 30 degrees apart, on which a point is accepted within about 2400 km: points
    // at 47 E and 345 E would keep columns 14 and 1 without the columns across the seam, though
    // they are not the nearest.
    // - Columns 13 and 14 repeat columns 1 and 2 (ewper = 2): eastwards, from the copy of column 2,
    //   the window goes on to columns 3 ...; westwards, from column 1, to columns 12, 11 ..., the
    //   ones before the copies; a point on a copy keeps the one the window holds.
    // - Columns at 15 ... 165 and -165 ... -15 (ewper = 0): the point at 0 E lies as far from
    //   column 1 as from column 12, to the bit; the window inside the grid keeps its point.
    const LonLat overlap = grid_of(14, 5, [](int i, int j) {
        return std::pair{30.0 * ((i - 1) % 12) + 0.1 * j, -20.0 + 10.0 * j};
    });
    const LonLat around_0 = grid_of(12, 5, [](int i, int j) {
        return std::pair{i <= 6 ? 15.0 + 30.0 * (i - 1) : 15.0 + 30.0 * (i - 1) - 360.0, -20.0 + 10.0 * j};
    });
    struct Case {
        const LonLat& src;
        int ewper;
        std::vector<double> lons;
        std::vector<std::int32_t> ji;
    };
    for (const Case& c : {Case{overlap, 2, {28.0, 30.3, 47.0, 95.0}, {14, 14, 3, 4}},
                          Case{overlap, 2, {62.0, 29.0, 2.0, 345.0}, {3, 2, 1, 12}},
                          Case{around_0, 0, {17.0, 0.0}, {1, 1}}, Case{around_0, 0, {-17.0, 0.0}, {12, 12}}}) {
        const int n = static_cast<int>(c.lons.size());
        const LonLat trg = grid_of(n, 1, [&](int i, int) {
            return std::pair{c.lons[static_cast<std::size_t>(i - 1)], 10.0};
        });
        Array2i ji(n, 1), jj(n, 1);
        Array2i8 mask(n, 1);
        mask.fill(1);
        const test::Outcome o =
            run_captured([&] { find_nearest_twisted(trg.x, trg.y, c.src.x, c.src.y, c.ewper, ji, jj, mask, 1, 1, 1); });
        EXPECT_FALSE(o.stopped);
        EXPECT_EQ(ji.values(), c.ji) << c.lons.back();
        for (const std::int32_t j : jj.values()) EXPECT_EQ(j, 3);
    }
}
