// Interrupted runs: SIGINT and SIGTERM end a run like a fatal stop.
//
// The handlers installed for a run only record the signal; the run looks at the record at safe
// points (each record, each level, each row of its long loops, outside any parallel region)
// through `check`, which prints one line and ends the run through `stop` with the signal's
// status, 128 + the signal number: 130 for SIGINT, 143 for SIGTERM. The stop then unwinds as any
// other: the output file is closed and marked incomplete, a temporary mapping file removed. A
// second signal while the run unwinds is recorded too and changes nothing.
#pragma once

#include <csignal>

namespace zirmo::interrupt {

/// Exit status of a run ended by signal `sig`: 128 + sig.
[[nodiscard]] constexpr int status_of(int sig) { return 128 + sig; }

/// While it lives, SIGINT and SIGTERM are recorded instead of ending the process; it puts the
/// handlers found back when it goes, and forgets a signal recorded. One lives per run.
class Handlers {
  public:
    Handlers();
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;
    ~Handlers();

  private:
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
};

/// The first signal recorded since the handlers were installed, 0 when none.
[[nodiscard]] int received() noexcept;

/// When a signal was recorded: prints " Run interrupted by SIGINT (status 130)" (SIGTERM, 143)
/// and ends the run through `stop` with that status. Does nothing otherwise. Never called from
/// inside a parallel region nor from a destructor.
void check();

namespace detail {
/// Records `sig` as the handlers do (for tests that cannot send a signal).
void record(int sig) noexcept;
} // namespace detail

} // namespace zirmo::interrupt
