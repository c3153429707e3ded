// One-dimensional Akima interpolation of a profile.
#include "interp/mod_akima_1d.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using zirmo::Array1f;
using zirmo::View;
using zirmo::mod_akima_1d::Akima1dWork;
using zirmo::mod_akima_1d::akima_1d;
using zirmo::mod_akima_1d::empty_profile;
using zirmo::test::run_captured;

namespace {

// The extent is the length of the vector, so an empty list becomes an array of extent 0.
Array1f values(const std::vector<float>& v) { return Array1f({static_cast<int>(v.size())}, v); }

// The profile (x1, y1) at the abscissae x2.
std::vector<float> interpolate(const std::vector<float>& x1, const std::vector<float>& y1,
                               const std::vector<float>& x2) {
    const Array1f vx1 = values(x1), vy1 = values(y1), vx2 = values(x2);
    // The target array takes its extent from x2, so the check on vx2 and vy2 holds for any input
    // given here.
    Array1f vy2(static_cast<int>(x2.size()));
    akima_1d(vx1, vy1, vx2, vy2);
    return vy2.values();
}

// Akima's method written from its slope rules, as a check independent of the widened points:
// the divided differences of the data are continued beyond each end by m(n+1) = 2 m(n) - m(n-1),
// the slope at each point is the Akima mean of the four differences around it, and the value
// comes from the cubic Hermite basis on the interval.
double reference_akima(const std::vector<double>& x, const std::vector<double>& y, double t) {
    // Needs at least three points: with two, only m[2] would be a real difference and the
    // continuation below would read the unset m[3] as a slope.
    const int n = static_cast<int>(x.size());
    std::vector<double> m(n + 3); // m[q + 2] is the difference of interval q (0-based), q = -2 ... n
    for (int q = 0; q < n - 1; ++q) m[q + 2] = (y[q + 1] - y[q]) / (x[q + 1] - x[q]);
    // The inner continued difference comes first because the outer one is built from it. For x =
    // 1, 2, 4 and y = 0, 3, 1 the differences 3, -1 are continued to 7, 11 on the left and -5, -9
    // on the right.
    m[1] = 2 * m[2] - m[3];
    m[0] = 2 * m[1] - m[2];
    m[n + 1] = 2 * m[n] - m[n - 1];
    m[n + 2] = 2 * m[n + 1] - m[n];
    auto slope = [&](int k) { // point k (0-based): intervals k-2 ... k+1
        const double m1 = m[k], m2 = m[k + 1], m3 = m[k + 2], m4 = m[k + 3];
        // Each side's difference is weighted by the change on the opposite side, so the slope
        // follows the side where the data run straight. Differences 0, 0, 1, 0 give wa = 1, wb = 0
        // and a slope of 0.
        const double wa = std::abs(m4 - m3), wb = std::abs(m2 - m1);
        // Four differences with no change on either side would give 0/0; the plain mean stands in,
        // as on the flat parts of the step profile below.
        return wa + wb == 0 ? (m2 + m3) / 2 : (wa * m2 + wb * m3) / (wa + wb);
    };
    // A t equal to x[k + 1] stays in the lower interval, where s = 1 returns y[k + 1]. The bound n
    // - 2 keeps k + 1 a valid point; a t outside the data is extrapolated from the end interval.
    int k = 0;
    while (k < n - 2 && t > x[k + 1]) ++k;
    const double h = x[k + 1] - x[k];
    const double s = (t - x[k]) / h;
    // The basis works on s from 0 to 1, so the slopes, which are per unit of x, are multiplied by
    // h when they are used.
    const double h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
    const double h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
    return h00 * y[k] + h10 * h * slope(k) + h01 * y[k + 1] + h11 * h * slope(k + 1);
}

// Fills an output before a call that should stop, so that any write to it shows.
constexpr float sentinel = -7777.0f;

} // namespace

// ---- Length checks

TEST(Akima1d, MismatchedLengthsStopWithTheMessageOfTheirPairSourceFirst) {
    struct Case {
        int nx1, ny1, nx2, ny2;
        const char* line;
    };
    // The third case shows that a source without abscissae but with one value stops instead of
    // passing for an empty profile; the fourth has both pairs wrong and must report only the
    // source.
    const Case cases[] = {
        {3, 4, 2, 2, " ERROR, mod_akima_1d => AKIMA_1D: vx1 and vy1 do not have the same size!"},
        {3, 3, 2, 1, " ERROR, mod_akima_1d => AKIMA_1D: vx2 and vy2 do not have the same size!"},
        {0, 1, 2, 2, " ERROR, mod_akima_1d => AKIMA_1D: vx1 and vy1 do not have the same size!"},
        {3, 2, 2, 3, " ERROR, mod_akima_1d => AKIMA_1D: vx1 and vy1 do not have the same size!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Array1f vx1(c.nx1), vy1(c.ny1), vx2(c.nx2), vy2(c.ny2);
        for (int k = 1; k <= c.nx1; ++k) vx1(k) = static_cast<float>(k);
        vy2.fill(sentinel);
        // The capture turns the stop into a flag, a status and the printed lines, so the loop can
        // go on to the next case.
        const auto o = run_captured([&] { akima_1d(vx1, vy1, vx2, vy2); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.lines, std::vector<std::string>{c.line});
        // The checks come before any output is written.
        for (float v : vy2.values()) EXPECT_EQ(v, sentinel);
    }
}

// ---- Special profiles

TEST(Akima1d, EmptyProfileGivesTheEmptyValueAndAnEmptyTargetNothing) {
    EXPECT_EQ(interpolate({}, {}, {-1.0f, 0.0f, 5.0f}),
              (std::vector<float>{empty_profile, empty_profile, empty_profile}));
    EXPECT_EQ(empty_profile, -6666.0f);
    // The call runs inside the capture so that a stop or a printed line would count as a failure,
    // not only a wrong result.
    const auto o = run_captured([&] { EXPECT_TRUE(interpolate({1, 2, 3}, {4, 5, 6}, {}).empty()); });
    EXPECT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
}

TEST(Akima1d, SinglePointGivesItsValueEverywhere) {
    // With one point there is no interval to take a slope from; targets below, on and above it all
    // get its value.
    EXPECT_EQ(interpolate({10.0f}, {3.5f}, {-5.0f, 10.0f, 20.0f}), (std::vector<float>{3.5f, 3.5f, 3.5f}));
}

TEST(Akima1d, TwoPointsAreJoinedByAStraightLine) {
    // The slope is 4 / 20 = 0.2, so 15 gives 1 + 5 * 0.2 = 2 and 29 gives 4.8. Targets at 0 and 31
    // lie outside and keep the nearest end value instead of following the line.
    const std::vector<float> got =
        interpolate({10.0f, 30.0f}, {1.0f, 5.0f}, {0.0f, 10.0f, 15.0f, 20.0f, 29.0f, 30.0f, 31.0f});
    EXPECT_EQ(got, (std::vector<float>{1.0f, 1.0f, 2.0f, 3.0f, 4.8f, 5.0f, 5.0f}));
}

// ---- Ends, hits, linear data

TEST(Akima1d, EndValuesContinueAndHitsReturnTheSourceValue) {
    const std::vector<float> x = {5.0f, 10.0f, 20.0f, 35.0f, 60.0f, 100.0f};
    const std::vector<float> y = {20.1f, 19.3f, 15.0f, 11.7f, 8.2f, 4.9f};
    std::vector<float> t = {-3.0f, 4.999f, 100.001f, 1.0E6f};
    // The four targets outside the range stay in front, so the hit on x[k] is found at got[4 + k].
    t.insert(t.end(), x.begin(), x.end());
    const std::vector<float> got = interpolate(x, y, t);
    EXPECT_EQ(got[0], y.front());
    EXPECT_EQ(got[1], y.front());
    EXPECT_EQ(got[2], y.back());
    EXPECT_EQ(got[3], y.back());
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_EQ(got[4 + k], y[k]) << "hit " << k;
}

TEST(Akima1d, LinearDataAreReproducedInsideTheRange) {
    const std::vector<float> x = {0.5f, 1.0f, 3.0f, 3.5f, 8.0f, 20.0f, 21.0f, 50.0f};
    std::vector<float> y;
    for (float v : x) y.push_back(2.5f * v - 7.0f);
    std::vector<float> t;
    // The targets run from 0.5 up to 0.5 + 200 * 0.2475 = 50, the last abscissa; beyond it the end
    // value would be held and the line no longer followed.
    for (int k = 0; k <= 200; ++k) t.push_back(0.5f + 0.2475f * static_cast<float>(k));
    const std::vector<float> got = interpolate(x, y, t);
    for (std::size_t k = 0; k < t.size(); ++k) {
        const double expected = 2.5 * double(t[k]) - 7.0;
        // The tolerance is relative but never below 4e-6, since the line passes through zero at t
        // = 2.8.
        EXPECT_NEAR(got[k], expected, 4e-6 * std::max(1.0, std::abs(expected))) << "t = " << t[k];
    }
}

// ---- Locality: an outlier, and a repeated abscissa, bend only the intervals near them

TEST(Akima1d, AnOutlierLeavesIntervalsTwoPointsAwayLinear) {
    std::vector<float> x, y;
    for (int k = 0; k < 12; ++k) {
        x.push_back(static_cast<float>(k * k) * 0.5f + static_cast<float>(k)); // uneven, increasing
        y.push_back(0.75f * x.back() + 2.0f);
    }
    const int p = 6; // the outlier
    y[p] += 40.0f;
    for (int k = 0; k + 1 < 12; ++k) { // interval between points k and k + 1 (0-based)
        // With p = 6 the intervals 0 to 3 and 8 to 10 count as far and must stay on the line, 5
        // and 6 touch the outlier and must leave it, and 4 and 7 are held to neither.
        const bool far = k + 1 <= p - 2 || k >= p + 2;
        for (double s : {0.25, 0.5, 0.8}) {
            const float t = static_cast<float>(double(x[k]) + s * double(x[k + 1] - x[k]));
            const float got = interpolate(x, y, {t})[0];
            // The line is taken at the rounded float t, not at the exact fraction s, so rounding
            // of the abscissa is not counted as an interpolation error.
            const double line = 0.75 * double(t) + 2.0;
            if (far) {
                EXPECT_NEAR(got, line, 2e-5 * std::abs(line)) << "interval " << k;
            }
            if (k == p - 1 || k == p) {
                EXPECT_GT(std::abs(double(got) - line), 1.0) << "interval " << k << " next to the outlier";
            }
        }
    }
}

TEST(Akima1d, RepeatedAbscissaCountsAsAFlatIntervalAndLinearDataStayLinear) {
    // The zero-length interval's difference counts as 0; each slope sees that one odd difference
    // on one side only and so keeps the slope of the data, and every interval stays linear.
    const std::vector<float> x = {0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10};
    std::vector<float> y;
    for (float v : x) y.push_back(-1.5f * v + 4.0f);
    std::vector<float> t;
    // Steps of 0.1 include 5, the repeated abscissa itself, as well as targets on both sides of
    // it.
    for (int k = 0; k <= 100; ++k) t.push_back(0.1f * static_cast<float>(k));
    const std::vector<float> got = interpolate(x, y, t);
    for (std::size_t k = 0; k < t.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "t = " << t[k]);
        // Dividing by the zero-length interval would show here as an infinite or NaN value.
        ASSERT_TRUE(std::isfinite(got[k]));
        EXPECT_NEAR(got[k], -1.5 * double(t[k]) + 4.0, 2e-5 * 12);
    }
}

// ---- Agreement with Akima's formula

TEST(Akima1d, AgreesWithAkimasFormulaOnProfiles) {
    struct Profile {
        const char* what;
        std::vector<float> x, y;
    };
    // Every profile has the three points or more that reference_akima needs. The step adds flat
    // stretches, where both weights of the slope vanish.
    const Profile profiles[] = {
        {"temperature-like",
         {0, 10, 20, 30, 50, 75, 100, 150, 200, 300, 500},
         {25.0f, 24.8f, 24.1f, 21.0f, 17.5f, 15.2f, 13.9f, 12.0f, 10.8f, 9.1f, 7.0f}},
        {"three points", {1, 2, 4}, {0.0f, 3.0f, 1.0f}},
        {"oscillating, uneven",
         {0.0f, 0.3f, 1.1f, 1.5f, 2.6f, 3.0f, 4.4f},
         {1.0f, -2.0f, 0.5f, 3.0f, -1.0f, 0.0f, 2.0f}},
        {"a step", {0, 1, 2, 3, 4, 5, 6}, {0, 0, 0, 1, 1, 1, 1}},
    };
    for (const Profile& pr : profiles) {
        SCOPED_TRACE(pr.what);
        // The reference gets the float data converted to double, so both methods start from
        // identical numbers.
        const std::vector<double> xd(pr.x.begin(), pr.x.end()), yd(pr.y.begin(), pr.y.end());
        std::vector<float> t;
        const float x0 = pr.x.front(), x1 = pr.x.back();
        // The targets stay strictly between the ends: outside them akima_1d holds the end value
        // while the reference extrapolates.
        for (int k = 1; k < 97; ++k) t.push_back(x0 + (x1 - x0) * static_cast<float>(k) / 97.0f);
        const std::vector<float> got = interpolate(pr.x, pr.y, t);
        // The tolerance scales with the largest magnitude of the profile, for example 2e-6 * 25 =
        // 5e-5 for the first one.
        double scale = 0;
        for (float v : pr.y) scale = std::max(scale, std::abs(double(v)));
        for (std::size_t k = 0; k < t.size(); ++k)
            EXPECT_NEAR(got[k], reference_akima(xd, yd, t[k]), 2e-6 * scale) << "t = " << t[k];
    }
}

TEST(Akima1d, WorkHeldAcrossProfilesOfOtherLengthsGivesTheResultsOfFreshWork) {
    Akima1dWork work;
    // The lengths 5, 2, 0, 7, 3 make the work shrink, meet an empty profile, grow and shrink
    // again, so anything left from a longer profile would change a later result.
    const std::vector<std::vector<float>> xs = {{0, 1, 3, 6, 10}, {2, 4}, {}, {0, 1, 2, 4, 8, 16, 32}, {0, 5, 9}};
    const std::vector<float> t = {-1, 0.5f, 1.5f, 3, 4.5f, 7, 9.5f, 12, 20, 40};
    for (const auto& x : xs) {
        std::vector<float> y;
        for (float v : x) y.push_back(std::sin(v) * 10.0f);
        const Array1f vx1 = values(x), vy1 = values(y), vx2 = values(t);
        Array1f held(static_cast<int>(t.size()));
        akima_1d(vx1, vy1, vx2, held, work);
        EXPECT_EQ(held.values(), interpolate(x, y, t)) << "profile of " << x.size() << " points";
    }
}

TEST(Akima1d, StridedColumnsAreReadAndWrittenInPlace) {
    // Profiles as columns (i, j, :) of 3-D arrays, as the vertical step of a 3-D field reads them.
    zirmo::Array3f src(2, 1, 4), out(2, 1, 3);
    // The first column holds twice the depth and the second a constant 100, so reading or writing
    // with the wrong stride would mix them visibly. Targets 5, 30 and 45 then give 10, 60 (a hit,
    // hence exact) and 90.
    const float depths[4] = {0, 10, 30, 60};
    for (int k = 1; k <= 4; ++k) {
        src(1, 1, k) = depths[k - 1] * 2.0f;
        src(2, 1, k) = 100.0f;
    }
    const Array1f vx1 = values({0, 10, 30, 60}), vx2 = values({5, 30, 45});
    akima_1d(vx1, src.column(1, 1), vx2, out.column(1, 1));
    akima_1d(vx1, src.column(2, 1), vx2, out.column(2, 1));
    EXPECT_NEAR(out(1, 1, 1), 10.0f, 1e-5);
    EXPECT_EQ(out(1, 1, 2), 60.0f);
    EXPECT_NEAR(out(1, 1, 3), 90.0f, 1e-4);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(out(2, 1, k), 100.0f);
}

// ---- Places of the targets: the scan and its bisection

using zirmo::mod_akima_1d::Place;
using zirmo::mod_akima_1d::place_by_bisection;
using zirmo::mod_akima_1d::place_by_scan;
using zirmo::mod_akima_1d::strictly_increasing;

TEST(Akima1dPlace, TheScanMeetsTheFirstHitOrIntervalFromTheFirstInterval) {
    struct Case {
        std::vector<float> x;
        float t;
        Place::Kind kind;
        int k;
    };
    using K = Place::Kind;
    // Here k counts from 1: the point itself for a hit, the left point for an interval, and 0 when
    // the target is past the last point. A target on an interior point is a hit, not the end of
    // the interval before it.
    const Case cases[] = {
        {{1, 2, 4}, 1.0f, K::hit, 1},      {{1, 2, 4}, 1.5f, K::interval, 1}, {{1, 2, 4}, 2.0f, K::hit, 2},
        {{1, 2, 4}, 3.0f, K::interval, 2}, {{1, 2, 4}, 4.0f, K::hit, 3},      {{1, 2, 4}, 4.5f, K::beyond, 0},
        {{1, 2, 2, 4}, 2.0f, K::hit, 2}, // a repeated abscissa: its first point
        {{1, 3}, 3.0f, K::hit, 2},         {{1, 3}, 2.0f, K::interval, 1},
    };
    for (const Case& c : cases) {
        const Array1f x = values(c.x);
        const Place p = place_by_scan(x, c.t);
        EXPECT_EQ(p.kind, c.kind) << "t = " << c.t << " among " << c.x.size();
        EXPECT_EQ(p.k, c.k) << "t = " << c.t << " among " << c.x.size();
    }
    EXPECT_TRUE(strictly_increasing(values({1, 2, 4})));
    EXPECT_TRUE(strictly_increasing(values({7})));
    EXPECT_FALSE(strictly_increasing(values({1, 2, 2, 4})));
    // Comparisons with NaN are false, so a NaN among the abscissae must not pass as increasing.
    EXPECT_FALSE(strictly_increasing(values({1, std::nanf(""), 4})));
}

TEST(Akima1dPlace, BisectionFindsTheScansPlacesOnStrictlyIncreasingAbscissae) {
    std::mt19937 gen(17);
    // Steps of at least 0.01 are well above the spacing of floats at the largest abscissa possible
    // here, about 5000, so no two points coincide.
    std::uniform_real_distribution<float> step(0.01f, 50.0f);
    for (int ns : {2, 3, 4, 7, 50, 101}) {
        std::vector<float> x = {step(gen) - 25.0f};
        while (static_cast<int>(x.size()) < ns) x.push_back(x.back() + step(gen));
        const Array1f vx1 = values(x);
        ASSERT_TRUE(strictly_increasing(vx1));
        std::vector<float> t(x); // every source abscissa, its neighbours, points between and beyond
        for (float v : x) {
            // The nearest floats on either side of a point are where a hit and an interval are
            // most easily confused.
            t.push_back(std::nextafter(v, -1.0e9f));
            t.push_back(std::nextafter(v, 1.0e9f));
        }
        std::uniform_real_distribution<float> r(x.front(), x.back() + 10.0f);
        for (int k = 0; k < 500; ++k) t.push_back(r(gen));
        // Mismatches are counted, so a failure gives one line per size and not one per target.
        int differ = 0;
        for (float s : t) {
            if (s < x.front()) continue; // the places start at the first source abscissa
            const Place a = place_by_scan(vx1, s), b = place_by_bisection(vx1, s);
            if (a.kind != b.kind || a.k != b.k) ++differ;
        }
        EXPECT_EQ(differ, 0) << ns << " source points";
    }
}
