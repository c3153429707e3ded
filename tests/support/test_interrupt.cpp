#include "support/fatal.hpp"
#include "support/interrupt.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <vector>

using namespace zirmo;
using namespace zirmo::test;

namespace {

/// The handler in place for `sig`.
void (*handler_of(int sig))(int) {
    // The `struct` keyword is required, since the function `sigaction` hides the type of the same
    // name.
    struct sigaction now {};
    // With a null new action the call only reads the current one and changes nothing.
    sigaction(sig, nullptr, &now);
    return now.sa_handler;
}

struct SignalCase {
    const char* name;
    int sig;
    int status;
    const char* line;
};

class Interrupted : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Interrupted, SignalIsRecordedAndTheNextCheckStopsWithItsStatus) {
    const SignalCase& c = GetParam();
    // The statuses follow the shell convention of 128 plus the signal number: SIGINT is 2, giving
    // 130, and SIGTERM is 15, giving 143.
    EXPECT_EQ(interrupt::status_of(c.sig), c.status);
    // Without this object the default action of the raised signal would end the test process.
    const interrupt::Handlers handlers;
    EXPECT_EQ(interrupt::received(), 0);
    EXPECT_FALSE(run_captured([] { interrupt::check(); }).stopped);

    // The process goes on: the handler only records the signal.
    ASSERT_EQ(std::raise(c.sig), 0);
    EXPECT_EQ(interrupt::received(), c.sig);
    const Outcome o = run_captured([] { interrupt::check(); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.lines, (Lines{" ", c.line}));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Interrupted,
    ::testing::Values(SignalCase{"Sigint", SIGINT, 130, " Run interrupted by SIGINT (status 130)"},
                      SignalCase{"Sigterm", SIGTERM, 143, " Run interrupted by SIGTERM (status 143)"},
                      SignalCase{"Sighup", SIGHUP, 129, " Run interrupted by SIGHUP (status 129)"},
                      SignalCase{"Sigxcpu", SIGXCPU, 152, " Run interrupted by SIGXCPU (status 152)"},
                      SignalCase{"Sigxfsz", SIGXFSZ, 153,
                                 " Run interrupted by SIGXFSZ (status 153): a file reached the "
                                 "file-size limit"},
                      SignalCase{"Sigusr1", SIGUSR1, 138, " Run interrupted by SIGUSR1 (status 138)"},
                      SignalCase{"Sigusr2", SIGUSR2, 140, " Run interrupted by SIGUSR2 (status 140)"}),
    CaseName());

TEST(Interrupt, SecondSignalKeepsTheFirst) {
    const interrupt::Handlers handlers;
    ASSERT_EQ(std::raise(SIGTERM), 0);
    // The second one arrives while the run unwinds from the first: it changes nothing.
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_EQ(interrupt::received(), SIGTERM);
    EXPECT_EQ(run_captured([] { interrupt::check(); }).status, 143);
}

TEST(Interrupt, HandlersFoundArePutBackAndTheRecordForgotten) {
    std::vector<void (*)(int)> before;
    for (const int sig : interrupt::stopping_signals) before.push_back(handler_of(sig));
    {
        const interrupt::Handlers handlers;
        for (std::size_t k = 0; k < before.size(); ++k)
            EXPECT_NE(handler_of(interrupt::stopping_signals[k]), before[k]) << interrupt::stopping_signals[k];
        interrupt::detail::record(SIGINT);
        EXPECT_EQ(interrupt::received(), SIGINT);
    }
    for (std::size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(handler_of(interrupt::stopping_signals[k]), before[k]) << interrupt::stopping_signals[k];
    EXPECT_EQ(interrupt::received(), 0);
    EXPECT_FALSE(run_captured([] { interrupt::check(); }).stopped);
}

// A run started under nohup, or as a background job of a script, finds SIGHUP or SIGINT ignored:
// they stay so, and the others are handled.
TEST(Interrupt, SignalsFoundIgnoredStayIgnored) {
    for (const int sig : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        void (*const before)(int) = std::signal(sig, SIG_IGN);
        {
            const interrupt::Handlers handlers;
            EXPECT_EQ(handler_of(sig), SIG_IGN);
            ASSERT_EQ(std::raise(sig), 0);
            EXPECT_EQ(interrupt::received(), 0);
            EXPECT_FALSE(run_captured([] { interrupt::check(); }).stopped);
            ASSERT_EQ(std::raise(SIGUSR1), 0);
            EXPECT_EQ(interrupt::received(), SIGUSR1);
        }
        EXPECT_EQ(handler_of(sig), SIG_IGN);
        std::signal(sig, before);
    }
}

// A write refused at the file-size limit fails, and stops the run, before the SIGXFSZ it raised is
// looked at: the stop ends the run as the signal does. After any other signal a failed check keeps
// its status.
TEST(Interrupt, FailedCheckAfterTheFileSizeLimitEndsAsItsSignal) {
    struct Case {
        int sig;
        int status;
        Lines lines;
    };
    const Case cases[] = {
        {0, 1, {" ERROR: write failed"}},
        {SIGXFSZ,
         153,
         {" ERROR: write failed", " ", " Run interrupted by SIGXFSZ (status 153): a file reached the file-size limit"}},
        {SIGTERM, 1, {" ERROR: write failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sig);
        const interrupt::Handlers handlers;
        if (c.sig != 0) {
            ASSERT_EQ(std::raise(c.sig), 0);
        }
        const Outcome o = run_captured([] { fail({" ERROR: write failed"}); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.lines, c.lines);
        // A stop that is no failure keeps its status.
        EXPECT_EQ(run_captured([] { stop(0); }).status, 0);
    }
}

} // namespace
