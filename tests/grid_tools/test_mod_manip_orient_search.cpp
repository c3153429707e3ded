// The nearest-point search on curvilinear sources stored from north to south: such a source gives
// the points its copy with the rows reversed gives, rows mapped back.
#include "grid_tools/mod_manip.hpp"

#include "common/test_arrays.hpp"
#include "common/test_common.hpp"
#include "common/test_grids.hpp"
#include "zirmo_gengrid/gengrid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace zirmo;
using namespace zirmo::mod_manip;
using zirmo::test::grid_of;
using zirmo::test::LonLat;
using zirmo::test::positive_longitudes;
using zirmo::test::run_captured;
using Lines = std::vector<std::string>;
namespace gg = zirmo::gengrid;

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

const std::string reversed_line = "  *** FIND_NEAREST_POINT => Source latitude decreases with j: searching it with its "
                                  "rows reversed, the rows of the bands below are those of the reversed grid";

// a(i, nj + 1 - j) at (i, j): the same points stored in the other row order.
template <class T> Array<T, 2> rows_flipped(const Array<T, 2>& a) {
    const int ni = a.extent(0), nj = a.extent(1);
    Array<T, 2> r(ni, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) r(i, j) = a(i, nj + 1 - j);
    return r;
}

LonLat rows_flipped(const LonLat& g) { return {rows_flipped(g.x), rows_flipped(g.y)}; }

// Row indices of results on a source of nj rows, read on its row-reversed copy.
Array2i rows_mapped(const Array2i& jj, int nj) {
    Array2i r = jj;
    for (std::int32_t& v : r.values())
        if (v != no_nearest_point) v = nj + 1 - v;
    return r;
}

struct Search {
    Array2i ji, jj;
    Array2i8 mask;
    test::Outcome out;
};

// find_nearest_point with the given mask.
Search nearest(const LonLat& trg, const LonLat& src, const Array2i8& mask) {
    const int nt = trg.x.extent(0), mt = trg.x.extent(1);
    Search s{Array2i(nt, mt), Array2i(nt, mt), mask, {}};
    s.out = run_captured([&] { find_nearest_point(trg.x, trg.y, src.x, src.y, s.ji, s.jj, s.mask); });
    return s;
}

Search nearest(const LonLat& trg, const LonLat& src) {
    Array2i8 mask(trg.x.extent(0), trg.x.extent(1));
    mask.fill(1);
    return nearest(trg, src, mask);
}

// The lines of a search on a north-to-south source, less the line that says its rows are reversed:
// what the same search on the south-to-north copy prints.
Lines without_reversed_line(const Lines& lines) {
    Lines r;
    for (const std::string& l : lines)
        if (l != reversed_line) r.push_back(l);
    return r;
}

// The values listed on the line after `title`, empty when there is none.
std::string values_after(const Lines& lines, const std::string& title) {
    const auto at = std::find(lines.begin(), lines.end(), title);
    return at == lines.end() || at + 1 == lines.end() ? std::string() : *(at + 1);
}

// A sheared and bent curvilinear grid, rows rising from 35 N to about 68 N, as a function of
// fractional indices: a point placed a fifth of a cell or less from a node has it as its nearest point.
std::pair<double, double> bent_at(double fi, double fj) {
    return {20.0 + 1.5 * (fi - 1) + 0.04 * (fj - 1) * (fj - 1), 35.0 + 1.1 * (fj - 1) + 0.8 * std::sin(0.25 * fi)};
}

} // namespace

TEST(SourceRowOrder, DecidedByTheMeanLatitudesOfTheFirstAndLastRows) {
    struct Case {
        const char* what;
        int ni;
        std::vector<double> lats; // (ni, nj), i fastest
        bool north_to_south;
    };
    const std::vector<Case> cases{
        {"rising", 2, {0, 0, 1, 1, 2, 2}, false},
        {"falling", 2, {2, 2, 1, 1, 0, 0}, true},
        {"one row", 2, {5, 1}, false},
        {"first and last rows of equal means", 2, {10, 30, 50, 50, 30, 10}, false},
        {"first row higher on the mean, not at every point", 2, {5, 25, 10, 10}, true},
        {"last row higher on the mean, not at every point", 2, {10, 10, 5, 25}, false},
        {"a point without a latitude in the first row", 2, {not_a_number, 20, 10, 10}, true},
        {"a first row without latitudes", 2, {not_a_number, not_a_number, 10, 10}, false},
    };
    for (const Case& c : cases) {
        const int nj = static_cast<int>(c.lats.size()) / c.ni;
        const Array2d y({c.ni, nj}, c.lats);
        EXPECT_EQ(l_is_source_north_to_south(y), c.north_to_south) << c.what;
    }
}

TEST(SearchOnNorthToSouthSource, SamePointsAsOnTheSouthToNorthCopy) {
    // Target points a fifth of a cell or less from known nodes, south and north of 60 N, so that
    // the local window and the latitude bands both find points; one point masked out. Each source
    // order with each target order: the known nodes, and the same lines but the one of the
    // reversed rows.
    const int ni = 25, nj = 30, nt = 8, mt = 9;
    const LonLat south_to_north = grid_of(ni, nj, [](int i, int j) { return bent_at(i, j); });
    const LonLat north_to_south = rows_flipped(south_to_north);
    Array2i want_i(nt, mt), want_j(nt, mt);
    Array2i8 mask(nt, mt), want_mask(nt, mt);
    const LonLat trg = grid_of(nt, mt, [&](int a, int b) {
        const int i = 2 + 3 * (a - 1), j = 2 + 3 * (b - 1);
        const bool treated = !(a == 3 && b == 4);
        want_i(a, b) = treated ? i : -1;
        want_j(a, b) = treated ? j : -1;
        mask(a, b) = treated ? 1 : 0;
        want_mask(a, b) = treated ? 1 : -2;
        return bent_at(i + 0.2 * std::sin(a + 3.0 * b), j + 0.2 * std::cos(2.0 * a - b));
    });
    ASSERT_GT(*std::max_element(trg.y.values().begin(), trg.y.values().end()), 62.0);
    ASSERT_LT(*std::min_element(trg.y.values().begin(), trg.y.values().end()), 58.0);

    for (const bool trg_flipped : {false, true}) {
        const LonLat t = trg_flipped ? rows_flipped(trg) : trg;
        const Array2i8 m = trg_flipped ? rows_flipped(mask) : mask;
        const Array2i wi = trg_flipped ? rows_flipped(want_i) : want_i;
        const Array2i wj = trg_flipped ? rows_flipped(want_j) : want_j;
        const Array2i8 wm = trg_flipped ? rows_flipped(want_mask) : want_mask;
        const Search up = nearest(t, south_to_north, m);
        const Search down = nearest(t, north_to_south, m);
        EXPECT_FALSE(up.out.stopped) << trg_flipped;
        EXPECT_FALSE(down.out.stopped) << trg_flipped;
        EXPECT_TRUE(up.ji == wi) << trg_flipped;
        EXPECT_TRUE(up.jj == wj) << trg_flipped;
        EXPECT_TRUE(up.mask == wm) << trg_flipped;
        EXPECT_TRUE(down.ji == wi) << trg_flipped;
        EXPECT_TRUE(down.jj == rows_mapped(wj, nj)) << trg_flipped;
        EXPECT_TRUE(down.mask == wm) << trg_flipped;
        EXPECT_EQ(std::count(up.out.lines.begin(), up.out.lines.end(), reversed_line), 0) << trg_flipped;
        EXPECT_EQ(std::count(down.out.lines.begin(), down.out.lines.end(), reversed_line), 1) << trg_flipped;
        EXPECT_EQ(without_reversed_line(down.out.lines), up.out.lines) << trg_flipped;
        // The line comes right before the search's own lines.
        const auto at = std::find(down.out.lines.begin(), down.out.lines.end(), reversed_line);
        ASSERT_NE(at, down.out.lines.end());
        ASSERT_NE(at + 1, down.out.lines.end());
        EXPECT_EQ((at + 1)->substr(0, 44), "  Min. latitude on source & target domains =") << trg_flipped;
    }
}

TEST(SearchOnNorthToSouthSource, SouthToNorthSourceGoesThroughAsBefore) {
    // The same indices, mask codes and lines as the curvilinear search called directly.
    const LonLat src = grid_of(25, 30, [](int i, int j) { return bent_at(i, j); });
    const LonLat trg = grid_of(6, 7, [](int a, int b) { return bent_at(1.3 + 4.1 * a, 0.6 + 4.3 * b); });
    for (const int step : {1, -1}) {
        const int start = step > 0 ? 1 : 7, stop = step > 0 ? 7 : 1;
        Array2i ji1(6, 7), jj1(6, 7), ji2(6, 7), jj2(6, 7);
        Array2i8 m1(6, 7), m2(6, 7);
        m1.fill(1);
        m1(2, 3) = 0;
        m2 = m1;
        const auto o1 =
            run_captured([&] { find_nearest_twisted(trg.x, trg.y, src.x, src.y, ji1, jj1, m1, start, stop, step); });
        const auto o2 = run_captured(
            [&] { find_nearest_twisted_any_order(trg.x, trg.y, src.x, src.y, ji2, jj2, m2, start, stop, step); });
        EXPECT_FALSE(o2.stopped);
        EXPECT_EQ(o2.lines, o1.lines) << step;
        EXPECT_TRUE(ji2 == ji1) << step;
        EXPECT_TRUE(jj2 == jj1) << step;
        EXPECT_TRUE(m2 == m1) << step;
        EXPECT_GT(std::count(m2.values().begin(), m2.values().end(), 1), 30) << step;
    }
}

TEST(SearchOnNorthToSouthSource, BandsThatWouldStopTheRunAreThoseOfTheReversedGrid) {
    // Rows of latitude 12, 10 ... -10. Searched in this order, every bin's band would run from a
    // high row down to a low one and the band check would stop the run; searched reversed, the
    // bands are those of the rows -10 ... 12 (4 bins of 5.5 degrees).
    const LonLat src = grid_of(4, 12, [](int i, int j) { return std::pair{3.0 * i + 0.1 * j, 12.0 - 2 * (j - 1)}; });
    const LonLat trg = grid_of(3, 2, [](int i, int j) { return std::pair{3.0 * i + 1.0, j == 1 ? -10.0 : 12.0}; });

    Array2i ji(3, 2), jj(3, 2);
    Array2i8 work(3, 2);
    work.fill(1);
    const auto plain = run_captured([&] { find_nearest_twisted(trg.x, trg.y, src.x, src.y, ji, jj, work, 1, 2, 1); });
    EXPECT_TRUE(plain.stopped);
    ASSERT_GE(plain.lines.size(), 2U);
    EXPECT_EQ(plain.lines[plain.lines.size() - 2].substr(0, 29), "  ERROR: jj_stop > jj_start !");

    const Search s = nearest(trg, src);
    EXPECT_FALSE(s.out.stopped);
    EXPECT_EQ(values_after(s.out.lines, "      => VLAT_SPLIT_BOUNDS ="), " -10.0 -4.5 1.0 6.5 12.0");
    EXPECT_EQ(values_after(s.out.lines, "      => corresponding start values for j ="), " 1 3 6 9");
    EXPECT_EQ(values_after(s.out.lines, "      => corresponding stop values for j ="), " 4 7 10 12");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(s.jj(i, 1), 12) << i; // -10: the last row
        EXPECT_EQ(s.jj(i, 2), 1) << i;  // 12: the first row
        EXPECT_EQ(s.ji(i, 1), i) << i;
        EXPECT_EQ(s.ji(i, 2), i) << i;
        EXPECT_EQ(s.mask(i, 1), 1) << i;
        EXPECT_EQ(s.mask(i, 2), 1) << i;
    }
}

TEST(SearchOnNorthToSouthSource, GeneratedOrcaGridAndItsReversedCopy) {
    // The ORCA-like grids of both pivots, longitudes in [0, 360) as the source set-up leaves them,
    // as sources for a regular 3-degree target and for another ORCA-like grid, each target in both
    // row orders: the reversed source gives the same points, rows mapped, and the same mask codes.
    const gg::RegularGrid reg = gg::make_regular(120, 60);
    const LonLat regular = grid_of(120, 60, [&](int i, int j) { return std::pair{reg.lon(i), reg.lat(j)}; });
    const gg::OrcaGrid other = gg::make_orca(48, 40, gg::Pivot::f_point, 1);
    const LonLat orca_target{positive_longitudes(other.lon), other.lat};

    for (const gg::Pivot pivot : {gg::Pivot::t_point, gg::Pivot::f_point}) {
        const gg::OrcaGrid o = gg::make_orca(72, 56, pivot, 1);
        const LonLat up{positive_longitudes(o.lon), o.lat};
        const LonLat down = rows_flipped(up);
        const double lowest = *std::min_element(up.y.values().begin(), up.y.values().end());
        ASSERT_FALSE(l_is_source_north_to_south(up.y));
        ASSERT_TRUE(l_is_source_north_to_south(down.y));
        for (const LonLat* trg0 : {&regular, &orca_target}) {
            for (const bool trg_flipped : {false, true}) {
                const LonLat t = trg_flipped ? rows_flipped(*trg0) : *trg0;
                const Search a = nearest(t, up);
                const Search b = nearest(t, down);
                const std::string what = std::string(pivot == gg::Pivot::t_point ? "T" : "F") +
                                         (trg0 == &regular ? " regular" : " orca") + (trg_flipped ? " flipped" : "");
                EXPECT_FALSE(a.out.stopped) << what;
                EXPECT_FALSE(b.out.stopped) << what;
                EXPECT_TRUE(b.ji == a.ji) << what;
                EXPECT_TRUE(b.jj == rows_mapped(a.jj, up.x.extent(1))) << what;
                EXPECT_TRUE(b.mask == a.mask) << what;
                EXPECT_EQ(without_reversed_line(b.out.lines), a.out.lines) << what;
                // Nearly every target point within the source's latitudes finds a point.
                long in_range = 0, found = 0;
                for (int j = 1; j <= t.y.extent(1); ++j)
                    for (int i = 1; i <= t.y.extent(0); ++i) {
                        if (t.y(i, j) < lowest) continue;
                        ++in_range;
                        if (a.jj(i, j) != no_nearest_point) ++found;
                    }
                EXPECT_GT(found, in_range * 97 / 100) << what << " " << found << " of " << in_range;
            }
        }
    }
}
