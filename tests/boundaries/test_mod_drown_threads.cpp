// Land extrapolation and smoothing on one thread and on several: the rows are cut in bands that the
// threads share, and every band form gives the bits of one thread and of the straightforward form,
// on fields large enough that the bands are shared, and on every shape of band (one row, several,
// a short last band) on one thread.
#include "boundaries/mod_drown.hpp"

#include "boundaries/test_mod_drown_helpers.hpp"
#include "common/test_arrays.hpp"
#include "common/test_common.hpp"
#include "common/test_grids.hpp"
#include "support/threads.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using zirmo::Array2f;
using zirmo::Array2i16;
using zirmo::View;
using zirmo::mod_drown::drown;
using zirmo::mod_drown::drown_reference;
using zirmo::mod_drown::smooth;
using zirmo::mod_drown::smooth_reference;
using zirmo::test::on_threads;
using zirmo::test::same_bits;
using zirmo::test::several_threads;
using zirmo::test::drown::first_difference;

namespace {

const float not_a_number = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

std::mt19937 generator(unsigned seed) { return std::mt19937(seed); }

Array2f random_field(std::mt19937& gen, int ni, int nj) {
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    Array2f a(ni, nj);
    for (float& v : a.values()) v = d(gen);
    return a;
}

Array2i16 random_mask(std::mt19937& gen, int ni, int nj, double sea) {
    std::bernoulli_distribution d(sea);
    Array2i16 m(ni, nj);
    for (std::int16_t& v : m.values()) v = d(gen) ? 1 : 0;
    return m;
}

// Land values that are not numbers on some land points, as a source with missing values holds them.
void spoil_land(Array2f& f, const Array2i16& mask) {
    int k = 0;
    for (int j = 1; j <= f.extent(1); ++j)
        for (int i = 1; i <= f.extent(0); ++i)
            if (mask(i, j) == 0 && (i + 2 * j) % 7 == 0) f(i, j) = (++k % 2 == 0) ? not_a_number : inf;
}

// The land points with a sea point as direct neighbour (the first frontier), periodicity left out.
long coast_points(const Array2i16& mask) {
    const int ni = mask.extent(0), nj = mask.extent(1);
    long n = 0;
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            if (mask(i, j) != 0) continue;
            const bool coast = (i > 1 && mask(i - 1, j) != 0) || (i < ni && mask(i + 1, j) != 0) ||
                               (j > 1 && mask(i, j - 1) != 0) || (j < nj && mask(i, j + 1) != 0);
            n += coast ? 1 : 0;
        }
    return n;
}

// The field `start` after `change` on n threads.
Array2f after(int n, const Array2f& start, const std::function<void(View<float, 2>)>& change) {
    return on_threads(n, [&] {
        Array2f f = start;
        change(f.view());
        return f;
    });
}

struct DrownCase {
    const char* name;
    int ewper;
    double sea; // share of sea points of a random mask; 0: the generator's land
    int passes; // 0: ni / 2, as the drivers call it
    int smoothing;
};

} // namespace

// ---- On several threads

using DrownThreads = zirmo::test::SeveralThreads<>;

TEST_F(DrownThreads, SeveralThreadsGiveTheBitsOfOneAndOfTheStraightforwardForm) {
    const int ni = 360, nj = 180;
    const DrownCase cases[] = {
        {"generator's land, periodic", 0, 0.0, 0, 5},
        {"generator's land, two overlapping columns, 10 smoothing passes", 2, 0.0, 0, 10},
        {"half land, not periodic, few passes", -1, 0.5, 3, 5},
        {"half land, periodic, every pass", 0, 0.5, 0, 0},
        {"a tenth land, one overlapping column", 1, 0.9, 0, 5},
    };
    auto gen = generator(29);
    const Array2i16 land = zirmo::test::regular_grid(ni, nj).mask;
    ASSERT_TRUE(zirmo::test::rows_shared_out(ni, nj)); // the bands of these fields are shared
    for (const DrownCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Array2i16 mask = c.sea > 0.0 ? random_mask(gen, ni, nj, c.sea) : land;
        if (c.sea > 0.0) {
            // Frontiers of this size are shared too (a frontier point reads 9 points).
            ASSERT_GE(9 * coast_points(mask), zirmo::threads::min_points_per_team);
        }
        Array2f start = random_field(gen, ni, nj);
        spoil_land(start, mask);
        const int passes = c.passes > 0 ? c.passes : ni / 2;
        const auto run = [&](View<float, 2> f) { drown(c.ewper, f, mask, passes, c.smoothing); };
        const Array2f one = after(1, start, run);
        const Array2f many = after(several_threads, start, run);
        const Array2f reference =
            after(1, start, [&](View<float, 2> f) { drown_reference(c.ewper, f, mask, passes, c.smoothing); });
        EXPECT_EQ(first_difference(many, one), "");
        EXPECT_EQ(first_difference(one, reference), "");
        EXPECT_FALSE(same_bits(one, start)); // the case changes the field
    }
}

TEST_F(DrownThreads, WindowOfALargerArrayOnSeveralThreads) {
    // A level of a 3-D record is a window of a larger array: the same bits as a field of its own,
    // and nothing outside the window written.
    const int ni = 300, nj = 150;
    auto gen = generator(7);
    const Array2f big = random_field(gen, ni + 4, nj + 3);
    const Array2i16 big_mask = random_mask(gen, ni + 4, nj + 3, 0.4);
    const auto in_window = [](const auto& a) { return a.section(3, ni + 2, 2, nj + 1); };
    Array2f alone(ni, nj);
    Array2i16 alone_mask(ni, nj);
    zirmo::copy_view(in_window(big), alone.view());
    zirmo::copy_view(in_window(big_mask), alone_mask.view());
    const Array2f want = after(1, alone, [&](View<float, 2> f) { drown_reference(0, f, alone_mask, ni / 2, 10); });
    const Array2f got_big =
        after(several_threads, big, [&](View<float, 2> f) { drown(0, in_window(f), in_window(big_mask), ni / 2, 10); });
    Array2f got(ni, nj);
    zirmo::copy_view(in_window(got_big), got.view());
    EXPECT_EQ(first_difference(got, want), "");
    for (int j = 1; j <= nj + 3; ++j)
        for (int i = 1; i <= ni + 4; ++i) {
            const bool inside = i >= 3 && i <= ni + 2 && j >= 2 && j <= nj + 1;
            if (!inside) {
                ASSERT_EQ(got_big(i, j), big(i, j)) << i << " " << j;
            }
        }
}

TEST_F(DrownThreads, SmoothingOnSeveralThreadsGivesTheBitsOfOneAndOfTheStraightforwardForm) {
    const int ni = 360, nj = 180;
    auto gen = generator(5);
    ASSERT_TRUE(zirmo::test::rows_shared_out(ni, nj));
    const Array2i16 land = zirmo::test::regular_grid(ni, nj).mask;
    for (const int ewper : {-1, 0, 2}) {
        for (const bool masked : {false, true}) {
            for (const int passes : {1, 6}) {
                SCOPED_TRACE(::testing::Message()
                             << "ewper " << ewper << (masked ? " masked" : "") << " passes " << passes);
                Array2f start = random_field(gen, ni, nj);
                spoil_land(start, land);
                const auto run = [&](View<float, 2> f) {
                    if (masked) {
                        smooth(ewper, f, passes, land);
                    } else {
                        smooth(ewper, f, passes);
                    }
                };
                const Array2f one = after(1, start, run);
                const Array2f many = after(several_threads, start, run);
                const Array2f reference = after(1, start, [&](View<float, 2> f) {
                    if (masked) {
                        smooth_reference(ewper, f, passes, land);
                    } else {
                        smooth_reference(ewper, f, passes);
                    }
                });
                EXPECT_EQ(first_difference(many, one), "");
                EXPECT_EQ(first_difference(one, reference), "");
            }
        }
    }
}

// ---- Every shape of band, on one thread

TEST(DrownBands, BitIdenticalToTheStraightforwardFormOnEveryShapeOfBand) {
    // Up to 64 rows a band is one row; beyond, bands of several rows and a shorter last band.
    auto gen = generator(64);
    struct Size {
        int ni, nj;
    };
    for (const Size s : {Size{2, 65}, Size{7, 66}, Size{5, 129}, Size{9, 130}, Size{4, 200}}) {
        for (const double sea : {0.1, 0.5}) {
            for (const int ewper : {-1, 0, 1}) {
                SCOPED_TRACE(::testing::Message() << s.ni << " x " << s.nj << " sea " << sea << " ewper " << ewper);
                const Array2i16 mask = random_mask(gen, s.ni, s.nj, sea);
                Array2f start = random_field(gen, s.ni, s.nj);
                spoil_land(start, mask);
                for (const int passes : {2, 200}) {
                    const int smoothing = passes == 2 ? 10 : 5;
                    const Array2f got =
                        after(1, start, [&](View<float, 2> f) { drown(ewper, f, mask, passes, smoothing); });
                    const Array2f want =
                        after(1, start, [&](View<float, 2> f) { drown_reference(ewper, f, mask, passes, smoothing); });
                    EXPECT_EQ(first_difference(got, want), "") << passes << " passes";
                }
            }
        }
    }
}

TEST(SmoothBands, BitIdenticalToTheStraightforwardFormOnEveryShapeOfBand) {
    auto gen = generator(3);
    struct Size {
        int ni, nj;
    };
    // 3 rows: one row smoothed; 66 and 67: 64 and 65 rows smoothed, bands of one and of two rows;
    // 131: bands of three rows and a short last one. One and two columns: no inner column.
    for (const Size s :
         {Size{1, 5}, Size{2, 7}, Size{3, 3}, Size{6, 4}, Size{5, 66}, Size{4, 67}, Size{3, 131}, Size{11, 200}}) {
        for (const int ewper : {-1, 0, 1}) {
            if (ewper >= 0 && (s.ni < 2 || ewper > s.ni - 1)) continue; // stops the run: tested apart
            for (const bool masked : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << s.ni << " x " << s.nj << " ewper " << ewper << (masked ? " masked" : ""));
                const Array2i16 mask = random_mask(gen, s.ni, s.nj, 0.6);
                Array2f start = random_field(gen, s.ni, s.nj);
                spoil_land(start, mask);
                for (const int passes : {1, 2, 5}) {
                    const Array2f got = after(1, start, [&](View<float, 2> f) {
                        if (masked) {
                            smooth(ewper, f, passes, mask);
                        } else {
                            smooth(ewper, f, passes);
                        }
                    });
                    const Array2f want = after(1, start, [&](View<float, 2> f) {
                        if (masked) {
                            smooth_reference(ewper, f, passes, mask);
                        } else {
                            smooth_reference(ewper, f, passes);
                        }
                    });
                    EXPECT_EQ(first_difference(got, want), "") << passes << " passes";
                }
            }
        }
    }
}
