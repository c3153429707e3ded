/*
 * Checks fixed-length text, whose trailing blanks carry no meaning while leading blanks and case
 * do.
 */
#include "support/text.hpp"

#include <gtest/gtest.h>

using zirmo::Text;

TEST(Text, AssignmentCutsThenDropsTrailingBlanks) {
    Text<5> m = "bilinear";
    EXPECT_EQ(m.str(), "bilin");
    // The cut to five characters leaves "akim ", and only then is the blank dropped.
    Text<5> a = "akim   x";
    EXPECT_EQ(a.str(), "akim");
    Text<8> lead = "  z   ";
    EXPECT_EQ(lead.str(), "  z");
    // `full` pads back to the declared length of 8.
    EXPECT_EQ(lead.full(), "  z     ");
}

TEST(Text, BlankAndComparisonIgnoreTrailingBlanks) {
    Text<80> t;
    EXPECT_TRUE(t.blank());
    t = "    ";
    EXPECT_TRUE(t.blank());
    t = "z";
    EXPECT_FALSE(t.blank());
    EXPECT_TRUE(t == "z   ");
    EXPECT_FALSE(t == " z");
    EXPECT_FALSE(t == "Z");
    EXPECT_TRUE(zirmo::same_text("nan  ", "nan"));
    EXPECT_FALSE(zirmo::same_text(" nan", "nan"));
    EXPECT_TRUE(zirmo::is_blank(""));
    EXPECT_EQ(zirmo::trim("a b  "), "a b");
    EXPECT_EQ(zirmo::padded("abc", 2), "ab");
}
