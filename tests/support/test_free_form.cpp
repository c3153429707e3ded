/*
 * Checks how reals are read from free-form text. `first_real` takes the first item of a line and
 * yields nothing when that item is not a number, while `read_real` takes a bare value and also
 * reports whether it was refused for being too large.
 */
#include "support/free_form.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

using namespace zirmo;

namespace {

struct FirstRealCase {
    std::string text;
    std::optional<float> expected;
};

class FirstReal : public ::testing::TestWithParam<FirstRealCase> {};

TEST_P(FirstReal, ReadsTheFirstItemOrNothing) {
    const auto& c = GetParam();
    const std::optional<float> v = free_form::first_real(c.text);
    // Stops the test on a mismatch, so `*c.expected` below is read only when it holds a value.
    ASSERT_EQ(v.has_value(), c.expected.has_value()) << '"' << c.text << '"';
    if (v) {
        EXPECT_EQ(*v, *c.expected) << '"' << c.text << '"';
    }
}

// A blank, comma or slash ends the item, so "5 junk" gives 5, but in "1.0x" the letter belongs to
// the item and spoils it. A `D` exponent reads like `e`: "1.0D-1" is 0.1.
INSTANTIATE_TEST_SUITE_P(Items, FirstReal,
                         ::testing::Values(FirstRealCase{"0.25", 0.25F}, FirstRealCase{"  1.5  ", 1.5F},
                                           FirstRealCase{"+2", 2.0F}, FirstRealCase{"-.5", -0.5F},
                                           FirstRealCase{"3.", 3.0F}, FirstRealCase{"1.0D-1", 0.1F},
                                           FirstRealCase{"2e2", 200.0F}, FirstRealCase{"7,8", 7.0F},
                                           FirstRealCase{"4/", 4.0F}, FirstRealCase{"5 junk", 5.0F},
                                           FirstRealCase{"1e-60", 0.0F}, FirstRealCase{"", std::nullopt},
                                           FirstRealCase{"   ", std::nullopt}, FirstRealCase{"abc", std::nullopt},
                                           FirstRealCase{"1.0x", std::nullopt}, FirstRealCase{".", std::nullopt},
                                           FirstRealCase{"1e", std::nullopt}, FirstRealCase{"inf", std::nullopt},
                                           FirstRealCase{"nan", std::nullopt}, FirstRealCase{"1e60", std::nullopt}));

TEST(ReadReal, TooLargeIsRefusedAsOutOfRangeAndTooSmallReadsAsZero) {
    bool out_of_range = false;
    // The largest float is about 3.4e38, so 3.5e38 is just beyond it.
    EXPECT_FALSE(free_form::read_real("3.5e38", out_of_range).has_value());
    EXPECT_TRUE(out_of_range);
    // The flag is still true from the call before, so the check below also shows that a successful
    // read clears it.
    const std::optional<float> tiny = free_form::read_real("1e-50", out_of_range);
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(*tiny, 0.0F);
    EXPECT_FALSE(out_of_range);
    EXPECT_FALSE(free_form::read_real(" 1", out_of_range).has_value()); // blanks are not part of a value
}

} // namespace
