// Two-dimensional Akima interpolation from a rectilinear source onto target grids and points.
#include "interp/mod_akima_2d.hpp"

#include "grid_tools/mod_manip.hpp"

#include "common/test_arrays.hpp"
#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

using zirmo::Array2d;
using zirmo::Array2f;
using zirmo::Array3d;
using zirmo::mod_akima_2d::Akima2dState;
using zirmo::mod_akima_2d::akima_2d;
using zirmo::mod_manip::north_fold;
using zirmo::test::axis;
using zirmo::test::regular;
using zirmo::test::run_captured;

namespace {

constexpr double deg = std::numbers::pi / 180.0;
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// A coordinate axis as the (n, 1) array of a grid given as two axes.
Array2d column_of(const std::vector<double>& v) {
    // Arrays count from 1 and the vector from 0, hence v[k - 1].
    Array2d a(static_cast<int>(v.size()), 1);
    for (int k = 1; k <= a.extent(0); ++k) a(k, 1) = v[k - 1];
    return a;
}

// A rectilinear grid given as two axes, with the same grid as 2-D arrays.
struct Grid {
    Array2d lon, lat; // (ni, 1), (nj, 1)
    Array2d x, y;     // (ni, nj)
    int ni() const { return lon.extent(0); }
    int nj() const { return lat.extent(0); }
};

// Keeps both forms of the same grid, so a test can pass either the axes or the 2-D arrays and
// expect the same result.
Grid grid(const std::vector<double>& xs, const std::vector<double>& ys) {
    zirmo::test::LonLat g = regular(xs, ys);
    return {column_of(xs), column_of(ys), std::move(g.x), std::move(g.y)};
}

template <class F> Array2f field(const Grid& g, F f) {
    Array2f z(g.ni(), g.nj());
    // The first index runs fastest. This order matters when f draws random numbers, as it decides
    // which node gets which draw.
    for (int j = 1; j <= g.nj(); ++j)
        for (int i = 1; i <= g.ni(); ++i) z(i, j) = static_cast<float>(f(g.x(i, j), g.y(i, j)));
    return z;
}

// A list of target points: coordinates and field all (n, 1).
struct Points {
    Array2d x, y;
};

Points points(const std::vector<std::pair<double, double>>& p) {
    Points t{Array2d(static_cast<int>(p.size()), 1), Array2d(static_cast<int>(p.size()), 1)};
    // The tie assigns both halves of the pair at once, the first to x and the second to y.
    for (int k = 1; k <= t.x.extent(0); ++k) std::tie(t.x(k, 1), t.y(k, 1)) = p[k - 1];
    return t;
}

// One first call on a fresh state: the source given as axes, the target as 2-D arrays or a list.
Array2f interpolate(int ewper, const Grid& src, const Array2f& z, const Array2d& xt, const Array2d& yt) {
    // A new state with the flag set forces the search for cells, so the result cannot depend on an
    // earlier call; other tests use it as the reference for reused states.
    Akima2dState state;
    bool first = true;
    // The output takes the shape of xt, so this helper fits targets given as 2-D arrays or lists,
    // but not as two axes.
    Array2f out(xt.extent(0), xt.extent(1));
    akima_2d(state, first, north_fold::none, ewper, src.lon, src.lat, z, xt, yt, out);
    EXPECT_FALSE(first);
    return out;
}

// Bilinear interpolation between the four source nodes around (x, y), for comparison.
double bilinear(const Grid& g, const Array2f& z, double x, double y) {
    // The cell whose west and south nodes are the last ones not beyond the point, inside the grid.
    auto cell = [](const Array2d& a, double s) {
        const auto& v = a.values();
        // The count of nodes not beyond s is the 1-based index of the last of them. On nodes 0.5,
        // 1.5, 2.5 a point at 1.7 gives 2; a point at 2.5 gives 3, which the clamp brings back to
        // 2 so that node i + 1 exists.
        const long k = std::upper_bound(v.begin(), v.end(), s) - v.begin();
        return static_cast<int>(std::clamp(k, 1L, static_cast<long>(v.size()) - 1));
    };
    const int i = cell(g.lon, x), j = cell(g.lat, y);
    // The fractions across the cell lie between 0 and 1 for a point inside the grid; each corner
    // is weighted by the product of the fractions measured from the opposite sides.
    const double a = (x - g.lon(i, 1)) / (g.lon(i + 1, 1) - g.lon(i, 1));
    const double b = (y - g.lat(j, 1)) / (g.lat(j + 1, 1) - g.lat(j, 1));
    return (1 - a) * (1 - b) * double(z(i, j)) + a * (1 - b) * double(z(i + 1, j)) + (1 - a) * b * double(z(i, j + 1)) +
           a * b * double(z(i + 1, j + 1));
}

// A global 1-degree grid of cell centres, periodic without overlap columns.
Grid global_one_degree() { return grid(axis(0.5, 1.0, 360), axis(-89.5, 1.0, 180)); }

// The field repeats every 180 degrees of longitude, so it closes without a jump over the full
// turn, as a periodic source needs.
double smooth(double lon, double lat) { return std::sin(2.0 * lon * deg) * std::cos(3.0 * lat * deg); }

} // namespace

// ---- Values

TEST(Akima2d, TargetOnASourceNodeGetsTheSourceValueExactly) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> r(-50.0, 50.0);
    struct Case {
        const char* what;
        Grid g;
        int ewper;
    };
    // The regional case has uneven spacing and passes -1 for ewper; the global one passes 0, for a
    // periodic grid without overlap columns.
    const Case cases[] = {
        {"regional, uneven", grid({-10.0, -9.5, -7.0, -6.9, -2.0, 0.0, 4.0}, {20.0, 21.0, 21.5, 24.0, 30.0}), -1},
        {"global, periodic", grid(axis(0.5, 10.0, 36), axis(-85.0, 10.0, 18)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Random values differ from node to node, so a value taken from a neighbour or blended
        // with one would break the exact comparison.
        const Array2f z = field(c.g, [&](double, double) { return r(gen); });
        EXPECT_EQ(interpolate(c.ewper, c.g, z, c.g.x, c.g.y), z);
    }
}

TEST(Akima2d, LinearFieldIsReproducedInsideTheGridAndItsBandsAndZeroOutsideTheBox) {
    // Axes 10, 11, 13, 14, 17, 18 and -5, -4.5, -3, -1, 0, widened by the spacings of their end
    // intervals into 7, 8, ..., 21, 22 and -7, -6.5, ..., 2, 3: the box is [7, 22] x [-7, 3].
    const Grid g = grid({10.0, 11.0, 13.0, 14.0, 17.0, 18.0}, {-5.0, -4.5, -3.0, -1.0, 0.0});
    auto linear = [](double x, double y) { return 0.5 * x - 2.0 * y + 3.0; };
    const Array2f z = field(g, linear);
    std::vector<std::pair<double, double>> inside_box;
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> rx(10.0, 18.0), ry(-5.0, 0.0);
    // These targets lie among the source nodes themselves; the ones added next lie in the bands,
    // where the values rest on the widening.
    for (int k = 0; k < 200; ++k) inside_box.emplace_back(rx(gen), ry(gen));
    // In the bands, on the edges and at the corners of the box.
    for (const auto& p : {std::pair{7.0, -2.0},
                          {7.5, -6.8},
                          {21.5, 2.9},
                          {22.0, -3.0},
                          {12.0, 3.0},
                          {7.0, -7.0},
                          {22.0, 3.0},
                          {18.5, 0.5}})
        inside_box.push_back(p);
    const Points in = points(inside_box);
    const Array2f got = interpolate(-1, g, z, in.x, in.y);
    // The linear field must continue through the bands: at the corner (7, -7) the value is 3.5 +
    // 14 + 3 = 20.5. Points exactly on an edge of the box still count as inside.
    for (int k = 1; k <= in.x.extent(0); ++k)
        EXPECT_NEAR(got(k, 1), linear(in.x(k, 1), in.y(k, 1)), 2e-5) << "(" << in.x(k, 1) << ", " << in.y(k, 1) << ")";

    // The first four points lie 0.001 beyond one edge each. A NaN coordinate counts as outside,
    // and -350, which is 10 less a full turn, is not brought back into the range.
    const Points out = points({{6.999, -2.0},
                               {22.001, -2.0},
                               {12.0, -7.001},
                               {12.0, 3.001},
                               {not_a_number, -2.0},
                               {12.0, not_a_number},
                               {-350.0, -2.0}});
    const Array2f zero = interpolate(-1, g, z, out.x, out.y);
    for (int k = 1; k <= out.x.extent(0); ++k) EXPECT_EQ(zero(k, 1), 0.0f) << "point " << k;
}

TEST(Akima2d, SmoothFieldIsFarCloserThanBilinear) {
    // sin(2 lon) cos(3 lat) on the global 1-degree grid onto an offset grid inside the source
    // nodes; the seam cells are measured in the next test.
    const Grid src = global_one_degree();
    const Array2f z = field(src, smooth);
    // The target runs from 0.83 to 358.67 in longitude and from -89.2 to 88.74 in latitude, inside
    // the source nodes at 0.5 to 359.5 and -89.5 to 89.5, so no band value enters the errors.
    const Grid trg = grid(axis(0.83, 0.71, 505), axis(-89.2, 0.62, 288));
    const Array2f got = interpolate(0, src, z, trg.x, trg.y);
    double err_akima = 0, err_bilinear = 0;
    for (int j = 1; j <= trg.nj(); ++j)
        for (int i = 1; i <= trg.ni(); ++i) {
            const double x = trg.x(i, j), y = trg.y(i, j), truth = smooth(x, y);
            err_akima = std::max(err_akima, std::abs(double(got(i, j)) - truth));
            err_bilinear = std::max(err_bilinear, std::abs(bilinear(src, z, x, y) - truth));
        }
    // The errors are also stored in the test report, where they can be read when the test passes.
    RecordProperty("max_error_akima", std::to_string(err_akima));
    RecordProperty("max_error_bilinear", std::to_string(err_bilinear));
    // At the middle of a cell the bilinear error is near (4 + 9) * deg * deg / 8, about 5e-4,
    // where the field peaks. Were it close to zero, the ratio below would say nothing.
    EXPECT_GT(err_bilinear, 1e-4); // the comparison means something
    EXPECT_LT(err_akima, err_bilinear / 20);
}

TEST(Akima2d, PeriodicSourceIsContinuousAcrossItsSeam) {
    // Targets crossing the seam from both sides, through the seam cells and the outer band cells:
    // longitudes -1.5 ... 1.5 and 358.5 ... 361.5, the same points a turn apart.
    const Grid src = global_one_degree();
    const Array2f z = field(src, smooth);
    const int n = 401;
    // 401 points over 3 degrees are 0.0075 degrees apart.
    const double step = 3.0 / (n - 1);
    const double lats[] = {-60.3, 0.2, 45.7};
    std::vector<std::pair<double, double>> p;
    for (double west : {-1.5, 358.5})
        for (double lat : lats)
            for (int k = 0; k < n; ++k) p.emplace_back(west + step * k, lat);
    const Points t = points(p);
    const Array2f got = interpolate(0, src, z, t.x, t.y);
    // The largest slope of the field along a row, per degree, bounds a step between neighbours.
    const double max_step = 1.2 * 2.0 * deg * step;
    for (int line = 0; line < 6; ++line) {
        SCOPED_TRACE(::testing::Message()
                     << "west end " << t.x(line * n + 1, 1) << ", latitude " << t.y(line * n + 1, 1));
        for (int k = 1; k <= n; ++k) {
            const int m = line * n + k;
            EXPECT_NEAR(got(m, 1), smooth(t.x(m, 1), t.y(m, 1)), 2e-5) << "longitude " << t.x(m, 1);
            // The first point of a line has no neighbour in it; the point stored before it ends
            // another line.
            if (k > 1) {
                EXPECT_LT(std::abs(got(m, 1) - got(m - 1, 1)), max_step) << "longitude " << t.x(m, 1);
            }
            // Only the three western lines have a counterpart 3 * n later.
            if (line < 3) {
                EXPECT_NEAR(got(m, 1), got(m + 3 * n, 1), 2e-5) << "longitude " << t.x(m, 1);
            }
        }
    }
}

// ---- Calls of a run: the cache of located cells, the reset mode, the layouts

TEST(Akima2d, LaterCallsReadTheCachedCellsAndGiveWhatFirstCallsGive) {
    const Grid src = grid(axis(-30.0, 1.5, 25), axis(10.0, 1.0, 20));
    const Grid trg = grid(axis(-33.7, 0.37, 110), axis(7.3, 0.29, 90)); // reaches beyond the box
    const Array2f f1 = field(src, [](double x, double y) { return std::cos(0.1 * x) * y; });
    // A second field of a different shape shows that a later call reuses only the cells and takes
    // its values from the new source.
    const Array2f f2 = field(src, [](double x, double y) { return x * x - 0.3 * y * y + std::sin(y); });
    Akima2dState state;
    bool first = true;
    Array2f out1(trg.ni(), trg.nj()), out2(trg.ni(), trg.nj());
    akima_2d(state, first, north_fold::none, -1, src.lon, src.lat, f1, trg.x, trg.y, out1);
    EXPECT_FALSE(first);
    // The first call must leave its cells in the state, as the next call reads them with the flag
    // cleared.
    ASSERT_TRUE(state.ixy_pos.allocated());
    akima_2d(state, first, north_fold::none, -1, src.lon, src.lat, f2, trg.x, trg.y, out2);
    EXPECT_FALSE(first);
    EXPECT_EQ(out1, interpolate(-1, src, f1, trg.x, trg.y));
    EXPECT_EQ(out2, interpolate(-1, src, f2, trg.x, trg.y));
    // The cache is what is read: cells changed behind the scheme's back change the values.
    state.ixy_pos(50, 45, 1) = 1;
    state.ixy_pos(50, 45, 2) = 1;
    Array2f out3(trg.ni(), trg.nj());
    akima_2d(state, first, north_fold::none, -1, src.lon, src.lat, f2, trg.x, trg.y, out3);
    EXPECT_NE(out3(50, 45), out2(50, 45));
}

TEST(Akima2d, LaterCallsOnATargetGivenAsAxesGiveWhatFirstCallsGive) {
    const Grid src = grid(axis(-30.0, 1.5, 25), axis(10.0, 1.0, 20));
    const Grid trg = grid(axis(-33.7, 0.37, 110), axis(7.3, 0.29, 90)); // reaches beyond the box
    const Array2f f1 = field(src, [](double x, double y) { return std::cos(0.1 * x) * y; });
    const Array2f f2 = field(src, [](double x, double y) { return x * x - 0.3 * y * y + std::sin(y); });
    // The helper interpolate would size the output from the axis array, as (110, 1); here the
    // output gets the full (ni, nj) of the target.
    const auto first_call = [&](const Array2f& f) {
        Akima2dState fresh;
        bool first = true;
        Array2f out(trg.ni(), trg.nj());
        akima_2d(fresh, first, north_fold::none, -1, src.lon, src.lat, f, trg.lon, trg.lat, out);
        return out;
    };
    Akima2dState state;
    bool first = true;
    Array2f out1(trg.ni(), trg.nj()), out2(trg.ni(), trg.nj());
    akima_2d(state, first, north_fold::none, -1, src.lon, src.lat, f1, trg.lon, trg.lat, out1);
    akima_2d(state, first, north_fold::none, -1, src.lon, src.lat, f2, trg.lon, trg.lat, out2);
    EXPECT_FALSE(first);
    EXPECT_EQ(out1, first_call(f1));
    EXPECT_EQ(out2, first_call(f2));
    // The first target point is (-33.7, 7.3), while the box starts at -30 - 2 * 1.5 = -33 and 10 -
    // 2 * 1 = 8.
    EXPECT_EQ(out2(1, 1), zirmo::mod_akima_2d::outside_source); // outside the box
    EXPECT_NE(out2(50, 45), zirmo::mod_akima_2d::outside_source);
}

TEST(Akima2d, ResetModeSearchesAgainAtEveryCall) {
    const Grid src = grid(axis(0.0, 2.0, 10), axis(0.0, 2.0, 8));
    const Grid trg = grid(axis(-1.0, 0.7, 30), axis(-1.0, 0.6, 25));
    const Array2f z = field(src, [](double x, double y) { return std::sin(0.3 * x) + 0.1 * y * x; });
    // The expected values come from a call without the reset argument, so every mode is held to
    // the same result.
    const Array2f expected = interpolate(-1, src, z, trg.x, trg.y);
    for (int reset : {0, 2, -1}) { // values other than 1 change nothing
        Akima2dState state;
        bool first = true;
        Array2f out(trg.ni(), trg.nj());
        akima_2d(state, first, north_fold::none, -1, src.lon, src.lat, z, trg.x, trg.y, out, reset);
        EXPECT_FALSE(first) << reset;
        EXPECT_TRUE(state.ixy_pos.allocated()) << reset;
        EXPECT_EQ(out, expected) << reset;
    }
    Akima2dState state;
    // With reset 1 the call ends with the flag set and the cells released, which makes the next
    // call search again.
    bool first = false; // a reset call searches even when the flag is clear
    Array2f out(trg.ni(), trg.nj());
    akima_2d(state, first, north_fold::none, -1, src.lon, src.lat, z, trg.x, trg.y, out, 1);
    EXPECT_TRUE(first);
    EXPECT_FALSE(state.ixy_pos.allocated());
    EXPECT_EQ(out, expected);
    // Every later call, without the argument, ends the same way.
    for (int call = 2; call <= 3; ++call) {
        // Overwriting the output makes sure that the values compared were written by this call and
        // not left from the one before.
        out.fill(-1.0f);
        akima_2d(state, first, north_fold::none, -1, src.lon, src.lat, z, trg.x, trg.y, out);
        EXPECT_TRUE(first) << "call " << call;
        EXPECT_FALSE(state.ixy_pos.allocated()) << "call " << call;
        EXPECT_EQ(out, expected) << "call " << call;
    }
}

TEST(Akima2d, AxesArraysAndListsOfPointsGiveIdenticalResults) {
    const Grid src = grid({-4.0, -3.0, -1.5, 0.0, 0.5, 2.0, 3.0}, {40.0, 41.0, 43.0, 44.0, 46.5, 47.0});
    const Array2f z = field(src, [](double x, double y) { return std::exp(0.1 * x) * std::cos(0.2 * y); });
    const Grid trg = grid(axis(-6.0, 0.45, 25), axis(37.0, 0.5, 24));
    const Array2f from_axes = interpolate(-1, src, z, trg.x, trg.y);

    // The output extents are passed separately because they cannot be read off the coordinates in
    // the same way for axes, 2-D arrays and lists.
    auto run = [&](const Array2d& lon_s, const Array2d& lat_s, const Array2d& lon_t, const Array2d& lat_t, int ni2,
                   int nj2) {
        Akima2dState state;
        bool first = true;
        Array2f out(ni2, nj2);
        akima_2d(state, first, north_fold::none, -1, lon_s, lat_s, z, lon_t, lat_t, out);
        return out;
    };
    EXPECT_EQ(run(src.x, src.y, trg.x, trg.y, trg.ni(), trg.nj()), from_axes);         // source as 2-D arrays
    EXPECT_EQ(run(src.lon, src.lat, trg.lon, trg.lat, trg.ni(), trg.nj()), from_axes); // target as axes

    // The target as a list of its points, in storage order.
    const int n = trg.ni() * trg.nj();
    Array2d xl(n, 1), yl(n, 1);
    for (int k = 1; k <= n; ++k) {
        xl(k, 1) = trg.x.values()[k - 1];
        yl(k, 1) = trg.y.values()[k - 1];
    }
    // The shapes (n, 1) and (ni, nj) differ, so the comparison is made on the stored values in
    // order.
    EXPECT_EQ(run(src.lon, src.lat, xl, yl, n, 1).values(), from_axes.values());
}

TEST(Akima2d, HeldWorkFollowsAChangeOfGrids) {
    // A state used for one pair of grids, then, with the flag set again, for another: the results
    // are those of a fresh state.
    const Grid a = grid(axis(0.0, 1.0, 12), axis(0.0, 1.0, 9));
    // The second source has fewer columns but more rows than the first, 7 by 15 after 12 by 9, so
    // work sized for the first pair fits neither extent of the second.
    const Grid b = grid(axis(5.0, 0.5, 7), axis(2.0, 0.25, 15));
    const Grid ta = grid(axis(0.2, 0.3, 40), axis(0.1, 0.3, 30));
    const Grid tb = grid(axis(4.5, 0.2, 25), axis(1.0, 0.2, 30));
    auto f = [](double x, double y) { return std::sin(x) * std::cos(y); };
    const Array2f za = field(a, f), zb = field(b, f);
    Akima2dState state;
    bool first = true;
    Array2f oa(ta.ni(), ta.nj()), ob(tb.ni(), tb.nj());
    akima_2d(state, first, north_fold::none, -1, a.lon, a.lat, za, ta.x, ta.y, oa);
    // The first call cleared the flag; the caller must set it again when the grids change, or the
    // cells located for the first pair would be read for the second.
    first = true;
    akima_2d(state, first, north_fold::none, -1, b.lon, b.lat, zb, tb.x, tb.y, ob);
    EXPECT_EQ(oa, interpolate(-1, a, za, ta.x, ta.y));
    EXPECT_EQ(ob, interpolate(-1, b, zb, tb.x, tb.y));
}

TEST(Akima2d, IsItsStagesWithTheSourcesPeriodicityAndFoldGivenToBothWidenings) {
    // Random values, where the two widenings' rules show in every band cell: the call gives what its
    // stages give when each is handed the source's ewper and fold kind, at the cells of the walk.
    struct Case {
        const char* what;
        int ewper;
        north_fold fold;
    };
    const Case cases[] = {{"periodic", 0, north_fold::none},
                          {"periodic, T-point fold", 0, north_fold::t_pivot},
                          {"regional", -1, north_fold::none}};
    std::mt19937 gen(23);
    std::uniform_real_distribution<double> r(-1.0, 1.0);
    const Grid src = grid(axis(5.0, 10.0, 36), axis(-40.0, 7.0, 9));
    const Array2f z = field(src, [&](double, double) { return r(gen); });
    std::vector<std::pair<double, double>> p;
    // The ranges reach beyond the box on every side, so both the zero outside and the cells of the
    // bands are exercised.
    std::uniform_real_distribution<double> rx(-30.0, 390.0), ry(-60.0, 40.0);
    for (int k = 0; k < 3000; ++k) p.emplace_back(rx(gen), ry(gen));
    const Points t = points(p);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int ni = src.ni(), nj = src.nj();
        // Two extra rows or columns on each side make ni + 4 by nj + 4 nodes; between them lie ni
        // + 3 by nj + 3 cells, each with its own set of coefficients.
        Array2d zd(ni, nj), xp4(ni + 4, nj + 4), yp4(ni + 4, nj + 4), zp4(ni + 4, nj + 4);
        // The stages work in double, so the float field is copied over before they run.
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) zd(i, j) = z(i, j);
        Array2d dzdx(ni + 4, nj + 4), dzdy(ni + 4, nj + 4), d2zdxdy(ni + 4, nj + 4);
        Array3d coef(zirmo::mod_akima_2d::n_coef, ni + 3, nj + 3);
        Array2f got(t.x.extent(0), 1);
        // The capture also keeps the lines printed by the fold cases out of the test output.
        run_captured([&] {
            // The order is fixed by the data: the slopes need the widened nodes, and the
            // polynomials need both the nodes and the slopes.
            zirmo::mod_manip::fill_extra_bands(c.ewper, src.x, src.y, zd, xp4, yp4, zp4, c.fold);
            zirmo::mod_akima_2d::slopes_akima(c.ewper, c.fold, xp4, yp4, zp4, dzdx, dzdy, d2zdxdy);
            zirmo::mod_akima_2d::build_pol(xp4, yp4, zp4, dzdx, dzdy, d2zdxdy, coef);
            Akima2dState state;
            bool first = true;
            akima_2d(state, first, c.fold, c.ewper, src.lon, src.lat, z, t.x, t.y, got);
        });
        const zirmo::mod_akima_2d::Box box = zirmo::mod_akima_2d::source_box(xp4, yp4);
        int in_box = 0;
        for (int k = 1; k <= t.x.extent(0); ++k) {
            const double x = t.x(k, 1), y = t.y(k, 1);
            // A target outside the box keeps this 0, which is what akima_2d must return for it.
            float expected = 0.0f;
            if (zirmo::mod_akima_2d::inside(box, x, y)) {
                ++in_box;
                const auto cell = zirmo::mod_akima_2d::find_cell_walk(xp4, yp4, x, y);
                // The 16 coefficients of a cell lie next to each other along the first index, so a
                // view with stride 1 from the first one covers them.
                const zirmo::View<const double, 1> ck{&coef(1, cell.i, cell.j), {16}, {1}};
                // The polynomial takes offsets from the node (i, j) of its cell, not absolute
                // coordinates. The value is rounded to float only at the end, which allows the
                // exact comparison below.
                expected = static_cast<float>(
                    zirmo::mod_akima_2d::pol_val(x - xp4(cell.i, cell.j), y - yp4(cell.i, cell.j), ck));
            }
            ASSERT_EQ(got(k, 1), expected) << "(" << x << ", " << y << ")";
        }
        // Without enough points inside, the comparison would mostly match zeros with zeros.
        EXPECT_GT(in_box, 1000);
    }
}

// ---- Stops and messages

TEST(Akima2d, SourceOfFewerThanThreeColumnsOrRowsStops) {
    struct Case {
        int ni, nj;
        const char* line;
    };
    // The cases take too few columns, too few rows and both at once; the message reports the two
    // sizes in each.
    const Case cases[] = {
        {2, 5,
         " ERROR, mod_akima_2d => AKIMA_2D: source grid too small, ni = 2 and nj = 5 (needs ni >= 3 and nj >= 3)!"},
        {6, 2,
         " ERROR, mod_akima_2d => AKIMA_2D: source grid too small, ni = 6 and nj = 2 (needs ni >= 3 and nj >= 3)!"},
        {1, 1,
         " ERROR, mod_akima_2d => AKIMA_2D: source grid too small, ni = 1 and nj = 1 (needs ni >= 3 and nj >= 3)!"},
    };
    const Grid trg = grid(axis(0.0, 1.0, 4), axis(0.0, 1.0, 3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Grid src = grid(axis(0.0, 1.0, c.ni), axis(0.0, 1.0, c.nj));
        const Array2f z = field(src, [](double x, double y) { return x + y; });
        Akima2dState state;
        bool first = true;
        Array2f out(trg.ni(), trg.nj());
        // The fill value shows below that the stop comes before any output is written.
        out.fill(-7.0f);
        const auto o =
            run_captured([&] { akima_2d(state, first, north_fold::none, -1, src.lon, src.lat, z, trg.x, trg.y, out); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.lines, std::vector<std::string>{c.line});
        // A refused call leaves the flag set and no cells stored, so a later valid call still
        // starts as a first one.
        EXPECT_TRUE(first);
        EXPECT_FALSE(state.ixy_pos.allocated());
        for (float v : out.values()) EXPECT_EQ(v, -7.0f);
    }
}

TEST(Akima2d, CoordinatesNotMatchingTheirFieldStopSourceFirst) {
    const Grid src = grid(axis(0.0, 1.0, 5), axis(0.0, 1.0, 4));
    const Array2f z = field(src, [](double x, double y) { return x + y; });
    const Grid trg = grid(axis(0.0, 1.0, 4), axis(0.0, 1.0, 3));
    const Array2d short_lon = column_of(axis(0.0, 1.0, 4)); // 4 longitudes for 5 columns
    // Only the shape matters here: 3 by 3 fits neither the 4 by 3 output nor its latitudes, and no
    // value is read before the stop.
    const Array2d wrong_x(3, 3);                            // 2-D target coordinates of another shape
    // The sizes printed are those of longitude, latitude and field: 4 longitudes as (4, 1), 4
    // latitudes as (4, 1), and a field of 5 by 4. The longitudes lack one for the columns.
    const std::vector<std::string> source_lines = {
        " ERROR, mod_manip = >TEST_XYZ 1: longitude and latitude array do not match data!",
        "   => ix1,ix2 / iy1,iy2 / iz1,iz2 =", " 4 1 / 4 1 / 5 4", ""};
    const std::vector<std::string> target_lines = {
        " ERROR, mod_manip = >TEST_XYZ 2: longitude and latitude array do not match data!", ""};
    struct Case {
        const char* what;
        bool bad_source, bad_target;
        // A reference to one of the lists above, which must outlive the cases.
        const std::vector<std::string>& lines;
    };
    // With both sides wrong only the source lines may appear, since the call stops there before it
    // looks at the target.
    const Case cases[] = {
        {"source", true, false, source_lines},
        {"target", false, true, target_lines},
        {"both", true, true, source_lines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Akima2dState state;
        bool first = true;
        Array2f out(trg.ni(), trg.nj());
        const auto o = run_captured([&] {
            akima_2d(state, first, north_fold::none, -1, c.bad_source ? short_lon : src.lon, src.lat, z,
                     c.bad_target ? wrong_x : trg.x, trg.y, out);
        });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.lines, c.lines);
        EXPECT_FALSE(state.ixy_pos.allocated());
    }
}

TEST(Akima2d, TheFoldKindReachesBothBandExtensions) {
    const Grid src = grid(axis(0.5, 10.0, 36), axis(-10.0, 5.0, 8));
    const Array2f z = field(src, [](double x, double y) { return x + y; });
    const Grid trg = grid(axis(1.0, 10.0, 5), axis(-5.0, 5.0, 3));
    const std::string t_line = " ORCA north pole T-point folding type of extrapolation at northern boundary!";
    const auto o = run_captured([&] {
        Akima2dState state;
        bool first = true;
        Array2f out(trg.ni(), trg.nj());
        akima_2d(state, first, north_fold::t_pivot, 0, src.lon, src.lat, z, trg.x, trg.y, out);
    });
    EXPECT_FALSE(o.stopped);
    // The line is printed once by the widening of the source and once by the widening for the
    // slopes. A single line would mean that one of them was not given the fold kind.
    EXPECT_EQ(o.lines, (std::vector<std::string>{t_line, t_line}));
}
