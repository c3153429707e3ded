// The command line on the argument vectors that once broke its fuzz target, kept under
// tests/data/fuzz/arguments (the arguments of one case are its file's bytes split at every NUL).
#include "control/mod_init.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using zirmo::mod_conf::RunState;
using zirmo::test::file_bytes;
using zirmo::test::Outcome;
using zirmo::test::run_captured;

namespace {

const std::filesystem::path cases = std::filesystem::path(ZIRMO_TEST_DATA) / "fuzz" / "arguments";

std::vector<std::string> arguments_of(const std::filesystem::path& file) {
    const std::string bytes = file_bytes(file);
    std::vector<std::string> args;
    std::string a;
    for (char c : bytes) {
        if (c == '\0') {
            args.push_back(a);
            a.clear();
        } else {
            a += c;
        }
    }
    if (!a.empty()) args.push_back(a);
    return args;
}

struct Replay {
    Outcome outcome;
    std::string text;     // standard output as written
    std::string namelist; // the namelist file chosen
};

Replay replay(const std::vector<std::string>& args) {
    Replay r;
    RunState conf;
    zirmo::console::Capture cap;
    try {
        zirmo::mod_init::get_arguments(conf, args);
    } catch (const zirmo::StopRun& s) {
        r.outcome.stopped = true;
        r.outcome.status = s.status();
    }
    r.text = cap.text();
    r.namelist = conf.names.cf_nml_zirmo.str();
    return r;
}

} // namespace

TEST(CommandLineRegressions, EveryKeptCaseIsRefusedWithTheOptionsOrNamesItsNamelist) {
    ASSERT_TRUE(std::filesystem::is_directory(cases)) << cases;
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(cases)) {
        const Replay r = replay(arguments_of(e.path()));
        const std::string name = e.path().filename().string();
        if (r.outcome.stopped) {
            EXPECT_NE(r.text.find(" List of command line options:\n"), std::string::npos) << name;
        } else {
            EXPECT_NE(r.text.find("  * namelist = " + r.namelist + "\n"), std::string::npos) << name;
        }
        ++n;
    }
    EXPECT_GT(n, 0);
}

TEST(CommandLineRegressions, ANameHoldingALineEndIsTakenWhole) {
    // The fuzz target once took the two lines printed for such a name for a missing line.
    const std::vector<std::string> args = arguments_of(cases / "name_with_a_line_end");
    ASSERT_EQ(args, (std::vector<std::string>{"-f", "-\x87\x9bnm-\n"}));
    const Replay r = replay(args);
    EXPECT_FALSE(r.outcome.stopped);
    EXPECT_EQ(r.namelist, "-\x87\x9bnm-\n");
    EXPECT_EQ(r.text, " \n \n  * namelist = -\x87\x9bnm-\n\n \n");
}
