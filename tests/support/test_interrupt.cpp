/*
 * Checks that SIGINT and SIGTERM are only recorded on arrival and that the next `interrupt::check`
 * stops the run with the matching status. A `Handlers` object installs the handlers for its
 * lifetime, so it must exist before a signal is raised. Its destruction puts the earlier handlers
 * back and clears the record that all tests here share.
 */
#include "support/interrupt.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <csignal>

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

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(SignalCase{"Sigint", SIGINT, 130, " Run interrupted by SIGINT (status 130)"},
                                           SignalCase{"Sigterm", SIGTERM, 143,
                                                      " Run interrupted by SIGTERM (status 143)"}),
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
    void (*const before_int)(int) = handler_of(SIGINT);
    void (*const before_term)(int) = handler_of(SIGTERM);
    {
        // The inner scope makes the destructor run before the checks that follow it.
        const interrupt::Handlers handlers;
        EXPECT_NE(handler_of(SIGINT), before_int);
        EXPECT_NE(handler_of(SIGTERM), before_term);
        // Calls the recording step directly, so no signal is needed to leave something for the
        // destructor to clear.
        interrupt::detail::record(SIGINT);
        EXPECT_EQ(interrupt::received(), SIGINT);
    }
    EXPECT_EQ(handler_of(SIGINT), before_int);
    EXPECT_EQ(handler_of(SIGTERM), before_term);
    EXPECT_EQ(interrupt::received(), 0);
    EXPECT_FALSE(run_captured([] { interrupt::check(); }).stopped);
}

} // namespace
