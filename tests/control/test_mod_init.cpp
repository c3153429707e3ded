/*
 * Checks how an argument vector becomes the name of the namelist file, and what is printed on the
 * way. Each case passes its arguments and a fresh RunState to get_arguments inside run_captured,
 * which hands back the printed lines, whether the run stopped and with which status. The table
 * holds accepted and refused vectors; the tests after it take the length limit and the option
 * list, which ends the output of every stopped case.
 */
#include "control/mod_init.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zirmo::mod_conf::RunState;
using zirmo::test::concat;
using zirmo::test::Outcome;
using zirmo::test::run_captured;
using Lines = std::vector<std::string>;

namespace {

// The option list as usage prints it, blank lines included. The stopping cases append it to their
// own message, so rewording one option changes the expected lines of all of them.
const Lines usage_lines = {
    " ", " List of command line options:",
    " ", "  -f  <namelist_file>  => Specify which namelist file to use",
    " ", "  -h                   => Show this message",
    " ",
};

struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    bool stopped;
    // Compared only when stopped is true; the cases that run on carry 0 as a filler.
    int status;
    Lines lines;
    const char* namelist; // cf_nml_zirmo afterwards
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

} // namespace

TEST_P(CommandLine, PrintsAndStopsAsExpected) {
    const auto& c = GetParam();
    RunState conf;
    const Outcome o = run_captured([&] { zirmo::mod_init::get_arguments(conf, c.args); });
    EXPECT_EQ(o.stopped, c.stopped);
    if (c.stopped) {
        EXPECT_EQ(o.status, c.status);
    }
    EXPECT_EQ(o.lines, c.lines);
    // Checked after a stop as well: NameThenHelp expects a.nml, since -f takes effect as soon as
    // it is read, while MissingName and OptionAsName leave the default, namelist.
    EXPECT_EQ(conf.names.cf_nml_zirmo.str(), c.namelist);
}

// A leading dash alone does not rule a name out: -x.nml is taken after -f, but -p and -h are
// refused. The closing lambda makes the case name the test's suffix, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        CommandLineCase{"NoArgument", {}, false, 0, {" ", " ", "  * namelist = namelist", " "}, "namelist"},
        CommandLineCase{"OneName", {"-f", "my.nml"}, false, 0, {" ", " ", "  * namelist = my.nml", " "}, "my.nml"},
        CommandLineCase{
            "LastNameWins", {"-f", "a.nml", "-f", "b.nml"}, false, 0, {" ", " ", "  * namelist = b.nml", " "}, "b.nml"},
        CommandLineCase{
            "TrailingBlanksRemoved", {"-f  ", "c.nml   "}, false, 0, {" ", " ", "  * namelist = c.nml", " "}, "c.nml"},
        CommandLineCase{
            "DashNameAccepted", {"-f", "-x.nml"}, false, 0, {" ", " ", "  * namelist = -x.nml", " "}, "-x.nml"},
        CommandLineCase{"Help", {"-h"}, true, 0, concat({" "}, usage_lines), "namelist"},
        CommandLineCase{"NameThenHelp", {"-f", "a.nml", "-h"}, true, 0, concat({" "}, usage_lines), "a.nml"},
        CommandLineCase{
            "MissingName", {"-f"}, true, 1, concat({" ", " ERROR: Missing namelist name!"}, usage_lines), "namelist"},
        CommandLineCase{"OptionAsName",
                        {"-f", "-p"},
                        true,
                        1,
                        concat({" ", " ERROR: -p is definitively not the name of the namelist!"}, usage_lines),
                        "namelist"},
        CommandLineCase{"HelpAsName",
                        {"-f", "-h"},
                        true,
                        1,
                        concat({" ", " ERROR: -h is definitively not the name of the namelist!"}, usage_lines),
                        "namelist"},
        CommandLineCase{
            "UnknownOption", {"-p"}, true, 1, concat({" ", " Unknown option: -p", " "}, usage_lines), "namelist"},
        CommandLineCase{
            "EmptyArgument", {""}, true, 1, concat({" ", " Unknown option: ", " "}, usage_lines), "namelist"},
        CommandLineCase{
            "BareName", {"my.nml"}, true, 1, concat({" ", " Unknown option: my.nml", " "}, usage_lines), "namelist"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CommandLineLimits, ArgumentLongerThanAPathIsRefused) {
    RunState conf;
    const std::string name400(400, 'n');
    Outcome o = run_captured([&] { zirmo::mod_init::get_arguments(conf, {"-f", name400}); });
    EXPECT_FALSE(o.stopped);
    EXPECT_EQ(conf.names.cf_nml_zirmo.str(), name400);

    const std::string name401(401, 'n');
    o = run_captured([&] { zirmo::mod_init::get_arguments(conf, {"-f", name401}); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(
        o.lines,
        concat({" ", " ERROR: an argument is longer than 400 characters, the longest file name that can be given!"},
               usage_lines));
    // Both calls share conf, so the refused name of 401 characters must leave the accepted one of
    // 400 in place.
    EXPECT_EQ(conf.names.cf_nml_zirmo.str(), name400);
}

TEST(Usage, PrintsTheOptionListAndEndsWithTheGivenStatus) {
    for (int status : {0, 1}) {
        const Outcome o = run_captured([&] { zirmo::mod_init::usage(status); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, status);
        EXPECT_EQ(o.lines, usage_lines);
    }
}
