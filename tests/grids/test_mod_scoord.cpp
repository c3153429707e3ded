// mod_scoord: s values, stretching values and depths of terrain-following levels.
#include "grids/mod_scoord.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace sc = zirmo::mod_scoord;
using namespace zirmo::test;
using zirmo::Array1d;
using zirmo::Array2f;
using zirmo::Array3f;
using Lines = std::vector<std::string>;

namespace {

sc::scoord_params params_2_4(int nlevels, float theta_s, float theta_b, float tcline) {
    sc::scoord_params p;
    p.vtransform = 2;
    p.vstretching = 4;
    p.nlevels = nlevels;
    p.theta_s = theta_s;
    p.theta_b = theta_b;
    p.tcline = tcline;
    return p;
}

const Lines announced = {" Vtransform = 2", " Vstretching = 4"};

/// The depths of one column of bathymetry h, nk levels.
Array3f column_depths(const sc::scoord_params& p, float h, int nk) {
    Array2f bathy(1, 1);
    bathy(1, 1) = h;
    Array3f z(1, 1, nk);
    sc::depth_from_scoord(p, bathy, z);
    return z;
}

/// The stretching-4 curve with the precision of each step written out: s and the surface
/// curve in single precision, the bottom term and the division in double precision.
struct curve_point {
    double s, c;
};
/// (Arguments pass through volatiles so that the compiler does not fold the calls with
/// its own, correctly rounded, functions.)
curve_point reference_curve(int k, int n, float theta_s_in, float theta_b_in) {
    volatile float vs = theta_s_in, vb = theta_b_in;
    const float theta_s = vs, theta_b = vb;
    const float ds = 1.0F / static_cast<float>(n);
    const float s = static_cast<float>(double(static_cast<float>(k) - 0.5F - static_cast<float>(n)) * double(ds));
    const float csur = (1.0F - coshf(theta_s * s)) / (coshf(theta_s) - 1.0F);
    const float denom = 1.0F - expf(-theta_b);
    return {double(s), (std::exp(double(theta_b) * double(csur)) - 1.0) / double(denom)};
}

} // namespace

// θs = θb = 0, N = 4, hc = 10 m, h = 100 m: s = -0.875 ... -0.125, C = -s², and the depths
// h (hc s + h C) / (hc + h) to four decimals.
TEST(DepthFromScoord, WorkedExampleOfFourLevels) {
    const sc::scoord_params p = params_2_4(4, 0.0F, 0.0F, 10.0F);
    Array3f z;
    const Outcome o = run_captured([&] { z = column_depths(p, 100.0F, 4); });
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(o.lines, announced);
    const double expected[] = {-77.5568, -41.1932, -16.1932, -2.5568};
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(z(1, 1, k), expected[k - 1], 5.0E-5) << k;

    Array1d cs(4), s(4);
    sc::compute_scoord_2_4(p, cs, s);
    const double s_expected[] = {-0.875, -0.625, -0.375, -0.125};
    const double c_expected[] = {-0.765625, -0.390625, -0.140625, -0.015625};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(s(k), s_expected[k - 1]) << k;
        EXPECT_EQ(cs(k), c_expected[k - 1]) << k;
    }
}

TEST(DepthFromScoord, SingleLevelAndShallowPoints) {
    struct Case {
        const char* name;
        float tcline, h;
        double depth; // of level 1 of a single-level grid
    } cases[] = {
        {"n1_h50", 10.0F, 50.0F, -14.5833},
        {"zero_depth", 10.0F, 0.0F, 0.0},
        {"no_defined_depth", 0.0F, 0.0F, 0.0}, // hc + h = 0
    };
    for (const Case& c : cases) {
        const Array3f z = column_depths(params_2_4(1, 0.0F, 0.0F, c.tcline), c.h, 1);
        EXPECT_NEAR(z(1, 1, 1), c.depth, 5.0E-5) << c.name;
        EXPECT_FALSE(std::isnan(z(1, 1, 1))) << c.name;
    }
    Array1d cs(1), s(1);
    sc::compute_scoord_2_4(params_2_4(1, 0.0F, 0.0F, 10.0F), cs, s);
    EXPECT_EQ(s(1), -0.5);
    EXPECT_EQ(cs(1), -0.25);
}

// A critical depth of 0 on a point of depth 0 has no defined depth: every level gets 0 instead
// of the NaN of 0/0, and the other points of the grid keep theirs.
TEST(DepthFromScoord, EveryLevelOfAPointWithoutDefinedDepthIsZero) {
    Array2f bathy(2, 1);
    bathy(1, 1) = 0.0F;
    bathy(2, 1) = 200.0F;
    Array3f z(2, 1, 3);
    run_captured([&] { sc::depth_from_scoord(params_2_4(3, 0.0F, 0.0F, 0.0F), bathy, z); });
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(z(1, 1, k), 0.0F) << k;
        // hc = 0: the depth is h C(k).
        const double s = (k - 0.5 - 3) / 3.0;
        EXPECT_NEAR(z(2, 1, k), -200.0 * s * s, 1.0E-4) << k;
    }
}

// θs > 0 and θb > 0: the surface curve in single precision and the bottom term in double
// precision; C rises from near -1 at the bottom to near 0 at the surface.
TEST(DepthFromScoord, StretchedCurveKeepsThePrecisionOfEachStep) {
    const int n = 20;
    const float theta_s = 3.0F, theta_b = 0.7F;
    Array1d cs(n), s(n);
    sc::compute_scoord_2_4(params_2_4(n, theta_s, theta_b, 250.0F), cs, s);
    bool differs_from_double = false;
    for (int k = 1; k <= n; ++k) {
        const curve_point r = reference_curve(k, n, theta_s, theta_b);
        EXPECT_EQ(s(k), r.s) << k;
        EXPECT_EQ(cs(k), r.c) << k;
        if (k > 1) {
            EXPECT_GT(cs(k), cs(k - 1)) << k;
        }
        // The same curve computed wholly in double precision lands elsewhere.
        const double sd = r.s;
        const double csur_d = (1.0 - std::cosh(double(theta_s) * sd)) / (std::cosh(double(theta_s)) - 1.0);
        const double cd = (std::exp(double(theta_b) * csur_d) - 1.0) / (1.0 - std::exp(-double(theta_b)));
        if (cd != cs(k)) differs_from_double = true;
    }
    EXPECT_TRUE(differs_from_double);
    EXPECT_LT(cs(1), -0.9);
    EXPECT_GT(cs(n), -0.01);

    // The depths are formed in double precision from s and C and stored in single precision.
    const float h = 3000.0F;
    Array3f z;
    run_captured([&] { z = column_depths(params_2_4(n, theta_s, theta_b, 250.0F), h, n); });
    for (int k = 1; k <= n; ++k) {
        const double z0 = (250.0 * s(k) + double(h) * cs(k)) * (1.0 / (250.0 + double(h)));
        EXPECT_EQ(z(1, 1, k), static_cast<float>(double(h) * z0)) << k;
        EXPECT_LT(z(1, 1, k), 0.0F);
        EXPECT_GT(z(1, 1, k), -h);
    }
}

// θs <= 0: the surface curve is -s²; θb <= 0: the bottom term is skipped (C is the surface curve).
TEST(DepthFromScoord, UnstretchedCurves) {
    const int n = 5;
    struct Case {
        float theta_s, theta_b;
    } cases[] = {{0.0F, 0.0F}, {-1.0F, -2.0F}, {0.0F, 0.5F}, {3.0F, 0.0F}};
    for (const Case& c : cases) {
        Array1d cs(n), s(n);
        sc::compute_scoord_2_4(params_2_4(n, c.theta_s, c.theta_b, 10.0F), cs, s);
        volatile float vs = c.theta_s, vb = c.theta_b; // no folding of the calls below
        const float theta_s = vs, theta_b = vb;
        for (int k = 1; k <= n; ++k) {
            const float sk = static_cast<float>(s(k));
            float csur = -(sk * sk);
            if (theta_s > 0.0F) csur = (1.0F - coshf(theta_s * sk)) / (coshf(theta_s) - 1.0F);
            double expected = double(csur);
            if (theta_b > 0.0F)
                expected = (std::exp(double(theta_b) * double(csur)) - 1.0) / double(1.0F - expf(-theta_b));
            EXPECT_EQ(cs(k), expected) << c.theta_s << " " << c.theta_b << " k=" << k;
        }
    }
}

// Levels of the depth array beyond nlevels are not touched.
TEST(DepthFromScoord, LevelsBeyondTheSLevelsAreLeftAlone) {
    Array2f bathy(1, 1);
    bathy(1, 1) = 100.0F;
    Array3f z(1, 1, 5);
    z.fill(7.0F);
    run_captured([&] { sc::depth_from_scoord(params_2_4(4, 0.0F, 0.0F, 10.0F), bathy, z); });
    EXPECT_NEAR(z(1, 1, 1), -77.5568, 5.0E-5);
    EXPECT_EQ(z(1, 1, 5), 7.0F);
}

// Known kinds without a computation, kinds that do not exist (the default 0 among them) and a
// grid without levels all stop the run: the depths are never left unset.
TEST(DepthFromScoord, SettingsWithoutAComputationStop) {
    const std::string supported = "    => the depths are computed for vtransform = 2 with vstretching = 4 only";
    struct Case {
        const char* name;
        int vtransform, vstretching, nlevels;
        Lines lines;
    } cases[] = {
        {"transformation_1", 1, 4, 4, {" This transformation has not been coded"}},
        {"stretching_2", 2, 2, 4, {" Vtransform = 2", " This stretching has not been coded"}},
        {"stretching_3", 2, 3, 4, {" Vtransform = 2", " This stretching has not been coded"}},
        {"defaults",
         0,
         0,
         0,
         {" ERROR in DEPTH_FROM_SCOORD (mod_scoord): vtransform = 0 has no s-coordinate computation!", supported}},
        {"transformation_3",
         3,
         4,
         4,
         {" ERROR in DEPTH_FROM_SCOORD (mod_scoord): vtransform = 3 has no s-coordinate computation!", supported}},
        {"stretching_0",
         2,
         0,
         4,
         {" Vtransform = 2",
          " ERROR in DEPTH_FROM_SCOORD (mod_scoord): vstretching = 0 has no s-coordinate computation!", supported}},
        {"stretching_5",
         2,
         5,
         4,
         {" Vtransform = 2",
          " ERROR in DEPTH_FROM_SCOORD (mod_scoord): vstretching = 5 has no s-coordinate computation!", supported}},
        {"no_levels",
         2,
         4,
         0,
         {" Vtransform = 2", " Vstretching = 4",
          " ERROR in DEPTH_FROM_SCOORD (mod_scoord): nlevels = 0, an s-coordinate grid needs at least one level!"}},
        {"negative_levels",
         2,
         4,
         -3,
         {" Vtransform = 2", " Vstretching = 4",
          " ERROR in DEPTH_FROM_SCOORD (mod_scoord): nlevels = -3, an s-coordinate grid needs at least one level!"}},
    };
    for (const Case& c : cases) {
        sc::scoord_params p = params_2_4(c.nlevels, 0.0F, 0.0F, 10.0F);
        p.vtransform = c.vtransform;
        p.vstretching = c.vstretching;
        Array2f bathy(2, 2);
        bathy.fill(100.0F);
        Array3f z(2, 2, 4);
        z.fill(3.0F);
        const Outcome o = run_captured([&] { sc::depth_from_scoord(p, bathy, z); });
        EXPECT_TRUE(o.stopped) << c.name;
        EXPECT_EQ(o.status, 1) << c.name;
        EXPECT_EQ(o.lines, c.lines) << c.name;
        EXPECT_EQ(z(2, 2, 1), 3.0F) << c.name;
    }
}

// The 1-D curve ignores the transformation and stretching kinds, prints nothing, and refuses a
// grid without levels.
TEST(ComputeScoord24, IgnoresTheKindsAndRefusesAGridWithoutLevels) {
    sc::scoord_params p = params_2_4(4, 0.0F, 0.0F, 10.0F);
    p.vtransform = 0;
    p.vstretching = 0;
    Array1d cs(4), s(4);
    Outcome o = run_captured([&] { sc::compute_scoord_2_4(p, cs, s); });
    EXPECT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
    EXPECT_EQ(s(4), -0.125);
    EXPECT_EQ(cs(1), -0.765625);

    p.nlevels = 0;
    o = run_captured([&] { sc::compute_scoord_2_4(p, cs, s); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(
        o.lines,
        Lines{
            " ERROR in COMPUTE_SCOORD_2_4 (mod_scoord): nlevels = 0, an s-coordinate grid needs at least one level!"});
}
