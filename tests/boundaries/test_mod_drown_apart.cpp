// Land extrapolation with points kept apart: a third class beside the sea and the land, neither
// filled nor read, through which no value travels.
#include "boundaries/mod_drown.hpp"

#include "boundaries/test_mod_drown_helpers.hpp"
#include "common/test_arrays.hpp"
#include "common/test_common.hpp"
#include "common/test_grids.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using zirmo::Array2f;
using zirmo::Array2i16;
using zirmo::Array2i8;
using zirmo::View;
using zirmo::mod_drown::drown;
using zirmo::mod_drown::drown_apart;
using zirmo::mod_drown::drown_apart_reference;
using zirmo::test::same_bits;
using zirmo::test::drown::first_difference;
using zirmo::test::drown::Random;

namespace {

using DrownApartFn = void (*)(int, View<float, 2>, View<const std::int16_t, 2>, View<const std::int8_t, 2>, int, int);

// Both forms of the passes: every behaviour holds for each.
struct Form {
    const char* name;
    DrownApartFn fn;
};
const Form forms[] = {{"frontier", &drown_apart}, {"reference", &drown_apart_reference}};

const float not_a_number = std::numeric_limits<float>::quiet_NaN();

// A field filled from one sea value s holds s up to the rounding of the weighted means.
constexpr float rounding = 1.0E-5f;

// An 8 x 5 field: sea in column 1 holding 6, a wall of points kept apart in column 4 (one of them
// not a number, one of them sea), land elsewhere holding 3.
struct Wall {
    Array2f field{8, 5};
    Array2i16 mask{8, 5};
    Array2i8 apart{8, 5};
    Wall() {
        field.fill(3.0f);
        for (int j = 1; j <= 5; ++j) {
            mask(1, j) = 1;
            field(1, j) = 6.0f;
            apart(4, j) = 1;
            field(4, j) = -7.0f;
        }
        field(4, 3) = not_a_number;
        mask(4, 2) = 1;
    }
};

} // namespace

TEST(DrownApart, NoValueTravelsThroughPointsKeptApart) {
    for (const Form& form : forms) {
        for (const int smoothing : {0, 5}) {
            SCOPED_TRACE(::testing::Message() << form.name << ", smoothing passes " << smoothing);
            Wall w;
            Array2f f = w.field;
            form.fn(-1, f, w.mask, w.apart, 200, smoothing);
            for (int j = 1; j <= 5; ++j) {
                SCOPED_TRACE(j);
                EXPECT_EQ(f(1, j), 6.0f);
                // West of the wall: filled from the sea, and smoothed beside the wall as beside
                // more of the same value.
                EXPECT_NEAR(f(2, j), 6.0f, rounding);
                EXPECT_NEAR(f(3, j), 6.0f, rounding);
                // The wall keeps its values; east of it nothing arrives: land 0.
                if (j != 3) {
                    EXPECT_EQ(f(4, j), -7.0f);
                }
                for (int i = 5; i <= 8; ++i) EXPECT_EQ(f(i, j), 0.0f) << i;
            }
            EXPECT_TRUE(std::isnan(f(4, 3)));
        }
    }
    // The same wall as land lets the sea value through.
    Wall w;
    for (int j = 1; j <= 5; ++j) w.mask(4, j) = 0;
    drown(-1, w.field, w.mask, 200, 5);
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 8; ++i) EXPECT_NEAR(w.field(i, j), 6.0f, rounding) << i << ", " << j;
}

TEST(DrownApart, APointKeptApartIsNoDonorWhateverItsMask) {
    // Sea at (1, 1) holding 2, a sea point kept apart at (3, 2) holding 100, land elsewhere.
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Array2f f(5, 4);
        f.fill(1.0f);
        Array2i16 mask(5, 4);
        Array2i8 apart(5, 4);
        mask(1, 1) = 1;
        f(1, 1) = 2.0f;
        mask(3, 2) = 1;
        apart(3, 2) = 1;
        f(3, 2) = 100.0f;
        Array2f plain = f;
        form.fn(0, f, mask, apart, 200, 5);
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 5; ++i)
                EXPECT_NEAR(f(i, j), i == 3 && j == 2 ? 100.0f : 2.0f, rounding) << i << ", " << j;
        // As sea without the third class, its value spreads.
        drown(0, plain, mask, 200, 5);
        EXPECT_GT(plain(3, 3), 50.0f);
    }
}

TEST(DrownApart, WithoutPointsKeptApartItIsDrownBitForBit) {
    Random rnd(7);
    for (const int ewper : {-1, 0, 2}) {
        for (const double sea : {0.05, 0.5}) {
            for (const int passes : {3, 200}) {
                SCOPED_TRACE(::testing::Message() << "ewper " << ewper << " sea " << sea << " passes " << passes);
                const Array2f start = rnd.field(31, 23);
                const Array2i16 mask = rnd.mask(31, 23, sea);
                const Array2i8 none(31, 23);
                Array2f want = start;
                drown(ewper, want, mask, passes, 5);
                for (const Form& form : forms) {
                    Array2f got = start;
                    form.fn(ewper, got, mask, none, passes, 5);
                    EXPECT_EQ(first_difference(got, want), "") << form.name;
                }
            }
        }
    }
}

TEST(DrownApart, FrontierFormIsBitIdenticalToTheReference) {
    Random rnd(2025);
    struct Size {
        int ni, nj;
    };
    for (const Size s : {Size{2, 2}, Size{3, 7}, Size{17, 11}, Size{64, 40}}) {
        for (const double sea : {0.05, 0.5}) {
            for (const double kept : {0.05, 0.3}) {
                for (const int ewper : {-1, 0, 1}) {
                    for (const int passes : {2, 200}) {
                        SCOPED_TRACE(::testing::Message() << s.ni << " x " << s.nj << " sea " << sea << " apart "
                                                          << kept << " ewper " << ewper << " passes " << passes);
                        Array2f start = rnd.field(s.ni, s.nj);
                        const Array2i16 mask = rnd.mask(s.ni, s.nj, sea);
                        const Array2i8 apart = rnd.mask<std::int8_t>(s.ni, s.nj, kept);
                        for (int j = 1; j <= s.nj; ++j)
                            for (int i = 1; i <= s.ni; ++i)
                                if (apart(i, j) != 0 && (i + j) % 3 == 0) start(i, j) = not_a_number;
                        Array2f a = start, b = start;
                        drown_apart(ewper, a, mask, apart, passes, passes % 2 == 0 ? 5 : 0);
                        drown_apart_reference(ewper, b, mask, apart, passes, passes % 2 == 0 ? 5 : 0);
                        EXPECT_EQ(first_difference(a, b), "");
                    }
                }
            }
        }
    }
}

using DrownApartThreads = zirmo::test::SeveralThreads<>;

TEST_F(DrownApartThreads, SeveralThreadsGiveTheBitsOfOne) {
    const int ni = 360, nj = 180;
    ASSERT_TRUE(zirmo::test::rows_shared_out(ni, nj)); // the bands of this field are shared
    Random rnd(31);
    const Array2f start = rnd.field(ni, nj);
    const Array2i16 mask = rnd.mask(ni, nj, 0.3);
    const Array2i8 apart = rnd.mask<std::int8_t>(ni, nj, 0.1);
    const auto run = [&] {
        Array2f f = start;
        drown_apart(0, f, mask, apart, 100, 5);
        return f;
    };
    const Array2f one = zirmo::test::on_threads(1, run);
    const Array2f many = zirmo::test::on_threads(zirmo::test::several_threads, run);
    EXPECT_EQ(first_difference(many, one), "");
    EXPECT_FALSE(same_bits(one, start));
}
