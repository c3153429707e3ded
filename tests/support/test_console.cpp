#include "support/console.hpp"
#include "support/fatal.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace console = zirmo::console;

// Two texts side by side are joined with nothing between them, while a number or logical is set
// off by one blank. A blank the text already carries serves as that separator: "grid: " followed
// by -1 gives one blank, not two.
TEST(Console, ListLinesBeginWithOneBlankAndSetNumbersOff) {
    EXPECT_EQ(console::list_text(), " ");
    EXPECT_EQ(console::list_text("Opening namelist ", "\"", "a.nml", "\""), " Opening namelist \"a.nml\"");
    EXPECT_EQ(console::list_text("Level to treat:", 3), " Level to treat: 3");
    EXPECT_EQ(console::list_text("East west periodicity of source grid: ", -1),
              " East west periodicity of source grid: -1");
    EXPECT_EQ(console::list_text("Masking output file: ", true), " Masking output file: T");
    EXPECT_EQ(console::list_text("flag", false), " flag F");
    EXPECT_EQ(console::list_text(120, 1, " /", 80, 1, " /", 121, 80), " 120 1 / 80 1 / 121 80");
    // A single character counts as text, not as a number, so no blank separates it from "x".
    EXPECT_EQ(console::list_text('T', "x"), " Tx");
}

TEST(Console, RealsReadBackToTheSameValue) {
    EXPECT_EQ(console::real_text(0.0F), "0.0");
    EXPECT_EQ(console::real_text(-999.0F), "-999.0");
    EXPECT_EQ(console::real_text(0.1F), "0.1");
    EXPECT_EQ(console::real_text(-307.67F), "-307.67");
    // The arithmetic in single precision lands on a different float from the literal -307.67F
    // above, so more digits are needed to read back to it.
    EXPECT_EQ(console::real_text(-32767.0F * 0.01F + 20.0F), "-307.66998");
    EXPECT_EQ(console::real_text(1.0E20F), "1e+20");
    EXPECT_EQ(console::real_text(0.1), "0.1");
    // Widening keeps the rounding error of 0.1F, and a double needs 17 digits to tell that value
    // from its neighbours. The double 0.1 above needs only one.
    EXPECT_EQ(console::real_text(double(0.1F)), "0.10000000149011612");
    EXPECT_EQ(console::real_text(std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(console::real_text(-std::numeric_limits<double>::infinity()), "-Infinity");
    EXPECT_EQ(console::list_text("      => value =", -307.67F), "       => value = -307.67");
}

TEST(Console, IntegerFieldsAlignRightAndOverflowAsAsterisks) {
    struct Case {
        long long v;
        int w, m;
        const char* expect;
    };
    // `m` is the least number of digits, with -1 for no minimum. Zeros fill up to `m` and the sign
    // comes on top: -42 with m = 5 needs six places, "-00042". A value that does not fit turns the
    // whole field into asterisks, so -12345 fails in width 5 although its digits alone would fit.
    // Zero with m = 0 has no digits to show and leaves a blank field.
    const std::vector<Case> cases = {
        {5, 5, -1, "    5"},
        {12345, 5, -1, "12345"},
        {123456, 5, -1, "*****"},
        {-1234, 5, -1, "-1234"},
        {-12345, 5, -1, "*****"},
        {40, 4, -1, "  40"},
        {3, 3, -1, "  3"},
        {7, 2, 2, "07"},
        {2026, 4, 4, "2026"},
        {42, 5, 5, "00042"},
        {-42, 6, 5, "-00042"},
        {123, 2, 2, "**"},
        {0, 3, 0, "   "},
        {0, 2, -1, " 0"},
        {-1, 1, -1, "*"},
        {-7, 2, -1, "-7"},
        // Width 0: the field takes the places its value needs.
        {5, 0, -1, "5"},
        {-123, 0, -1, "-123"},
        {7, 0, 3, "007"},
    };
    for (const auto& c : cases) EXPECT_EQ(console::fmt_i(c.v, c.w, c.m), c.expect) << c.v << " w=" << c.w;
}

TEST(Console, FixedFieldsRoundAndOverflowAsAsterisks) {
    struct Case {
        double v;
        int w, d;
        const char* expect;
    };
    // Width counts sign, digits and point: 99999.5 with two decimals is "99999.50", eight places,
    // so width 7 overflows. The zero before the point is given up when only that makes the value
    // fit, as in ".25". 0.0 in width 1 cannot do so, since no digit would be left. A negative
    // value that rounds to zero keeps its sign, as in "-0.00".
    const std::vector<Case> cases = {
        {3.14159, 7, 2, "   3.14"},
        {-0.5, 7, 2, "  -0.50"},
        {123.4567, 9, 4, " 123.4567"},
        {99999.5, 7, 2, "*******"},
        {0.25, 3, 2, ".25"},
        {-0.25, 4, 2, "-.25"},
        {1.0e6, 15, 4, "   1000000.0000"},
        {std::numeric_limits<double>::quiet_NaN(), 7, 2, "    NaN"},
        {12.0, 4, 2, "****"},
        {-0.001, 6, 2, " -0.00"},
        {0.999, 4, 2, "1.00"},
        // No decimals: the point is still written.
        {3.0, 4, 0, "  3."},
        {-12.4, 4, 0, "-12."},
        {0.4, 3, 0, " 0."},
        {123.0, 3, 0, "***"},
        {0.0, 1, 0, "*"},
        // Width 0: the field takes the places its value needs.
        {3.14159, 0, 2, "3.14"},
        {-2.5, 0, 1, "-2.5"},
        {1234.4, 0, 0, "1234."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(console::fmt_f(c.v, c.w, c.d), c.expect) << c.v << " w=" << c.w << " d=" << c.d;
}

TEST(Console, CaptureTakesBothStreamsAndRestoresThem) {
    {
        console::Capture cap;
        console::line("a", 1);
        console::formatted("Namelist x cannot be found!");
        console::err_line("to_epoch_time_scalar");
        // `line` puts the leading blank before its text, while `formatted` passes its text through
        // unchanged.
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{" a 1", "Namelist x cannot be found!"}));
        EXPECT_EQ(cap.err_lines(), (std::vector<std::string>{" to_epoch_time_scalar"}));
        {
            // The inner capture starts empty and takes over the stream. Once its scope ends,
            // output must go to `cap` again rather than straight to the console.
            console::Capture inner;
            console::line("inner");
            EXPECT_EQ(inner.lines().size(), 1U);
        }
        console::line("after");
        EXPECT_EQ(cap.lines().back(), " after");
    }
    EXPECT_EQ(&console::out(), &std::cout);
}

// A failed check hands its block to `fail`: every line exactly as given on the stream asked for,
// nothing on the other, then the stop with the status asked for.
TEST(Console, FailPrintsItsBlockOnOneStreamAndStops) {
    struct Case {
        zirmo::fail_stream to;
        int status;
    };
    for (const Case c : {Case{zirmo::fail_stream::out, zirmo::exit_failure}, Case{zirmo::fail_stream::err, 0}}) {
        console::Capture cap;
        // Starts at -1 so that a `fail` that returned without throwing could not pass for the
        // status 0 of the second case.
        int status = -1;
        try {
            zirmo::fail({" first", "", console::list_text("n =", 3)}, c.status, c.to);
        } catch (const zirmo::StopRun& s) {
            status = s.status();
        }
        EXPECT_EQ(status, c.status);
        const std::vector<std::string> block{" first", "", " n = 3"};
        EXPECT_EQ(c.to == zirmo::fail_stream::out ? cap.lines() : cap.err_lines(), block);
        EXPECT_TRUE((c.to == zirmo::fail_stream::out ? cap.err_lines() : cap.lines()).empty());
    }
}

// Trailing blanks are dropped from the routine name and the message, so the padded "DIMS   " sits
// tight against its unit. `list_lines` adds one blank to every line, even one that already starts
// with a blank: " b" becomes "  b".
TEST(Console, ErrorBlockNamesTheRoutineAndTheUnitWithoutTrailingBlanks) {
    EXPECT_EQ(zirmo::error_block("DIMS   ", "io_ezcdf", "the dimension is not realistic  "),
              (std::vector<std::string>{" ", " ERROR in DIMS (io_ezcdf): ", " the dimension is not realistic", " "}));
    EXPECT_EQ(console::list_lines({"", "a", " b"}), (std::vector<std::string>{" ", " a", "  b"}));
}

namespace {

/// A buffer of standard output that keeps what is written and counts the flushes, each with the
/// text written before it.
class FlushCounter : public std::stringbuf {
  public:
    std::vector<std::string> flushed; // the text written when each flush came

  protected:
    int sync() override {
        flushed.push_back(str());
        return 0;
    }
};

} // namespace

// A killed run's log holds every line printed before it was killed: each line is flushed as it
// ends, but the lines of a report printed at once, which are flushed together at its end.
TEST(Console, EveryLineIsFlushedButThoseOfAHeldReport) {
    FlushCounter buf;
    std::streambuf* const before = std::cout.rdbuf(&buf);
    console::line("a", 1);
    console::formatted("b");
    EXPECT_EQ(buf.flushed, (std::vector<std::string>{" a 1\n", " a 1\nb\n"}));
    {
        const console::HeldLines held;
        for (int k = 1; k <= 3; ++k) console::line("bound", k);
        EXPECT_EQ(buf.flushed.size(), 2U);
        EXPECT_EQ(buf.str(), " a 1\nb\n bound 1\n bound 2\n bound 3\n"); // passed on as written
    }
    EXPECT_EQ(buf.flushed.size(), 3U);
    EXPECT_EQ(buf.flushed.back(), " a 1\nb\n bound 1\n bound 2\n bound 3\n");
    EXPECT_EQ(std::cout.rdbuf(), &buf); // the hold gives the buffer back
    console::line("c");
    EXPECT_EQ(buf.flushed.size(), 4U);
    std::cout.rdbuf(before);
}
