/*
 * Checks the block that reminder prints about the current configuration, and the one combination
 * of settings it refuses. For each row of the table state_of builds a RunState, reminder runs on
 * it under capture, and the output must equal a fixed frame around the middle lines of the row.
 * The last test leaves the table aside, because there the run stops before the block.
 */
#include "control/mod_init.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using zirmo::mod_conf::RunState;
using zirmo::test::Outcome;
using zirmo::test::run_captured;
using Lines = std::vector<std::string>;

namespace {

/// The settings `reminder` reads, as the domain set-up leaves them.
struct Config {
    const char* cmethod;
    // When this is true the type is printed as 3D. Otherwise l3d decides between plain 2D and 2D
    // on level jplev of nk_in.
    bool l_int_3d;
    bool l3d;
    int jplev;
    int ni_in, nj_in, nk_in;
    int ni_out, nj_out, nk_out;
    int ntr;
};

struct ReminderCase {
    const char* name;
    Config config;
    std::vector<std::string> middle; // the lines between the two rules
};

// GoogleTest finds this overload through the argument's namespace and names the case with it;
// otherwise it would dump the bytes of the struct.
void PrintTo(const ReminderCase& c, std::ostream* os) { *os << c.name; }

class Reminder : public ::testing::TestWithParam<ReminderCase> {};

// Starts from a new RunState for each row, so nothing carries over between cases; settings not
// listed here keep their defaults.
RunState state_of(const Config& k) {
    RunState c;
    c.noutput.cmethod = k.cmethod;
    c.src.l_int_3d = k.l_int_3d;
    c.src.l3d = k.l3d;
    c.ninput.jplev = k.jplev;
    c.src.ni_in = k.ni_in;
    c.src.nj_in = k.nj_in;
    c.src.nk_in = k.nk_in;
    c.trg.ni_out = k.ni_out;
    c.trg.nj_out = k.nj_out;
    c.trg.nk_out = k.nk_out;
    c.src.ntr = k.ntr;
    return c;
}

const std::string rule = " " + std::string(53, '=');

} // namespace

TEST_P(Reminder, PrintsTheConfigurationBlock) {
    const ReminderCase& k = GetParam();
    const RunState c = state_of(k.config);
    const Outcome o = run_captured([&] { zirmo::mod_init::reminder(c); });
    EXPECT_FALSE(o.stopped);
    Lines expected = {" ", " ", rule, "                     Current config:", "                     ---------------"};
    expected.insert(expected.end(), k.middle.begin(), k.middle.end());
    expected.insert(expected.end(), {rule, " ", " "});
    EXPECT_EQ(o.lines, expected);
}

// Numbers are printed in fixed widths, and one that does not fit becomes asterisks, so the columns
// never shift. In the last row 123456 overflows its five places while 99999 just fills them, 10000
// overflows the four of the level count, and level 1234 the three of jplev.
INSTANTIATE_TEST_SUITE_P(
    Table, Reminder,
    ::testing::Values(
        ReminderCase{"TwoDimensional",
                     {"bilin", false, false, 1, 360, 180, 1, 1442, 1021, 1, 12},
                     {" Input domain dimension          :   360  x  180  x   1",
                      " Output domain dimension         :  1442  x 1021  x   1",
                      " Number of time steps to proceed :    12", " Type of interpolation           :    2D"}},
        ReminderCase{"OneLevelOfAThreeDimensionalSource",
                     {"akima", false, true, 3, 182, 149, 40, 90, 45, 1, 1},
                     {" Input domain dimension          :   182  x  149  x  40",
                      " Output domain dimension         :    90  x   45  x   1",
                      " Number of time steps to proceed :     1",
                      " Type of interpolation           : 2D on level   3 of   40"}},
        ReminderCase{"ThreeDimensionalWhateverTheMethod",
                     {"no_xy", true, true, 0, 10, 20, 75, 10, 20, 50, 0},
                     {" Input domain dimension          :    10  x   20  x  75",
                      " Output domain dimension         :    10  x   20  x  50",
                      " Number of time steps to proceed :     0", " Type of interpolation           :    3D"}},
        ReminderCase{"ValuesWiderThanTheirFields",
                     {"bilin", false, true, 1234, 123456, 99999, 10000, 4320, 100000, 12345, 100000},
                     {" Input domain dimension          : *****  x99999  x****",
                      " Output domain dimension         :  4320  x*****  x****",
                      " Number of time steps to proceed : *****",
                      " Type of interpolation           : 2D on level *** of ****"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ReminderMethodCheck, NoXyWithoutAThreeDimensionalInterpolationStops) {
    RunState c;
    c.noutput.cmethod = "no_xy";
    // A source with levels is not enough for no_xy: the interpolation itself must be 3-D, as in
    // the table's third row. Only a blank line precedes the error, so the check comes before the
    // frame is printed.
    c.src.l3d = true;
    const Outcome o = run_captured([&] { zirmo::mod_init::reminder(c); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, (Lines{" ", "  ERROR: it makes no sense to use \"no_xy\" as the interpolation method",
                              "         if it is not to perform a vertical interpolation (3D)!",
                              "         If you really meant \"no_xy\" then:",
                              "            - set \"jplev = 0\" into the namelist",
                              "            - fill the \"&n3d\" namelist block", " "}));
}
