#include "control/zirmo.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

const Lines banner = {
    " ",
    " " + std::string(58, '='),
    "             Z  I  R  M  O    version 3.0 beta",
    " " + std::string(58, '='),
    " ",
};

struct RunResult {
    int status = -1;
    Lines lines;
};

RunResult run(const std::vector<std::string>& args) {
    RunResult r;
    zirmo::console::Capture cap;
    r.status = zirmo::zirmo_main(args);
    r.lines = cap.lines();
    return r;
}

Lines tail(const Lines& l, std::size_t from) { return Lines(l.begin() + static_cast<long>(from), l.end()); }

} // namespace

TEST(Zirmo, HelpPrintsBannerAndOptionsAndSucceeds) {
    const RunResult r = run({"-h"});
    EXPECT_EQ(r.status, 0);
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
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 1);
        ASSERT_GT(r.lines.size(), 6U);
        EXPECT_EQ(r.lines[6], c.message);
        EXPECT_EQ(r.lines.back(), " ");
    }
}

TEST(Zirmo, StopsAfterTheCommandLineWithTheIncompleteStatus) {
    const RunResult r = run({"-f", "a.nml", "-f", "b.nml"});
    EXPECT_EQ(r.status, zirmo::exit_incomplete);
    ASSERT_EQ(r.lines.size(), 10U);
    EXPECT_EQ(tail(r.lines, 5),
              (Lines{" ", " ", "  * namelist = b.nml", " ",
                     " ZIRMO stops here: the stages after the command line are not built yet."}));
}
