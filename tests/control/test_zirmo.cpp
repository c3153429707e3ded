/*
 * Runs the program's main function in process with given arguments and checks its exit status and
 * the lines it prints. A helper captures the output of one run, and the tests compare slices of it
 * at fixed positions after the five banner lines. The last test leaves the command line aside and
 * checks how each way of ending a body of code becomes an exit status.
 */
#include "control/zirmo.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

// Five lines. The tests take positions from this count: what follows the banner starts at index 5.
const Lines banner = {
    " ", " " + std::string(58, '='), "             Z  I  R  M  O    version 3.0 beta", " " + std::string(58, '='), " ",
};

struct RunResult {
    // Starts at -1, which none of the tests expects, so it cannot pass for a real status.
    int status = -1;
    Lines lines;
};

RunResult run(const std::vector<std::string>& args) {
    RunResult r;
    // Must exist before the call, since it collects what is printed while it is alive.
    zirmo::console::Capture cap;
    r.status = zirmo::zirmo_main(args);
    r.lines = cap.lines();
    return r;
}

} // namespace

TEST(Zirmo, HelpPrintsBannerAndOptionsAndSucceeds) {
    const RunResult r = run({"-h"});
    EXPECT_EQ(r.status, 0);
    // Banner, one blank line and seven usage lines.
    ASSERT_EQ(r.lines.size(), 5U + 1U + 7U);
    EXPECT_EQ(Lines(r.lines.begin(), r.lines.begin() + 5), banner);
    EXPECT_EQ(r.lines[5], " ");
    EXPECT_EQ(r.lines[7], " List of command line options:");
}

TEST(Zirmo, RefusedCommandLinesFail) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    for (const Case& c : {Case{{"-f"}, " ERROR: Missing namelist name!"},
                          Case{{"-f", "-p"}, " ERROR: -p is definitively not the name of the namelist!"},
                          Case{{"-p"}, " Unknown option: -p"}}) {
        SCOPED_TRACE(c.message);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 1);
        // Guards the index 6 read below.
        ASSERT_GT(r.lines.size(), 6U);
        EXPECT_EQ(r.lines[6], c.message);
        EXPECT_EQ(r.lines.back(), " ");
    }
}

TEST(Zirmo, MissingNamelistFails) {
    const zirmo::test::ScratchDir scratch;
    // With `-f` given twice the last name counts, so only b.nml is looked for.
    const RunResult r = run({"-f", "a.nml", "-f", "b.nml"});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), 10U + 7U);
    EXPECT_EQ(Lines(r.lines.begin() + 5, r.lines.begin() + 10),
              (Lines{" ", " ", "  * namelist = b.nml", " ", "Namelist b.nml cannot be found!"}));
    EXPECT_EQ(r.lines[11], " List of command line options:");
}

TEST(Zirmo, ASourceThatCannotBeOpenedStopsTheRunAfterTheSummary) {
    const zirmo::test::ScratchDir scratch;
    // The temporary stream is destroyed at the end of the statement, so the file is complete
    // before the run. Without arguments the program reads the name `namelist`.
    std::ofstream("namelist") << "&ninput jplev = 1, cf_in = 'nofile.nc', cv_in = 'sst' /\n"
                                 "&noutput cmethod = 'bilin', csource = 'A', ctarget = 'B' /\n&nhtarget /\n";
    const RunResult r = run({});
    EXPECT_EQ(r.status, 1);
    ASSERT_GT(r.lines.size(), 16U);
    EXPECT_EQ(Lines(r.lines.begin() + 5, r.lines.begin() + 11),
              (Lines{" ", " ", "  * namelist = namelist", " ", " ", " Opening namelist \"namelist\""}));
    const auto start = std::find(r.lines.begin(), r.lines.end(), " Starting interpolation for config \"A-B\"...");
    ASSERT_NE(start, r.lines.end());
    // Searched from the `Starting interpolation` line onwards, which proves the failure comes
    // after it.
    const auto file = std::find(start, r.lines.end(), " Treated file     = nofile.nc");
    ASSERT_NE(file, r.lines.end());
    EXPECT_EQ(*(file + 1), " Treated variable = sst");
    EXPECT_EQ(std::find(r.lines.begin(), r.lines.end(),
                        " ZIRMO stops here: the stages after the namelist are not built yet."),
              r.lines.end());
}

TEST(Zirmo, ContradictoryNamelistFails) {
    const zirmo::test::ScratchDir scratch;
    std::ofstream("run.nml") << "&ninput jplev = 1 /\n&noutput cmethod = 'akima' /\n&nhtarget /\n";
    const RunResult r = run({"-f", "run.nml"});
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), "     please change \"cmethod\" from akima to \"bilin\" into the namelist!");
}

TEST(Zirmo, EveryWayOfEndingGivesItsExitStatus) {
    struct Case {
        const char* name;
        // Bodies that only stop or throw spell out `-> int`, since a deduced void return would not
        // convert to this type.
        std::function<int()> body;
        int status;
        // Empty for both stops, as only the exceptions add a line on standard error.
        Lines err_lines;
    };
    const std::vector<Case> cases = {
        {"completed", [] { return 0; }, 0, {}},
        {"fatal stop", []() -> int { zirmo::stop(); }, 1, {}},
        {"usage asked", []() -> int { zirmo::stop(0); }, 0, {}},
        {"internal error",
         []() -> int { throw zirmo::InternalError("x.cpp:1: internal error: broken"); },
         1,
         {" x.cpp:1: internal error: broken"}},
        {"out of memory",
         []() -> int { throw std::bad_alloc(); },
         1,
         {" ZIRMO stops on an unexpected error: std::bad_alloc"}},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so lines of an earlier case are not counted again.
        zirmo::console::Capture cap;
        EXPECT_EQ(zirmo::exit_status_of(c.body), c.status) << c.name;
        EXPECT_EQ(cap.err_lines(), c.err_lines) << c.name;
    }
}
