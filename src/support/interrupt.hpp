// Interrupted runs: the signals a user or a batch system sends to end a job end a run like a
// fatal stop.
//
// The handlers installed for a run only record the signal; the run looks at the record at safe
// points (each record, each level, each row of its long loops, outside any parallel region)
// through `check`, which prints one line and ends the run through `stop` with the signal's
// status, 128 + the signal number: 130 for SIGINT, 143 for SIGTERM. The stop then unwinds as any
// other: the output file is closed and marked incomplete, a temporary mapping file removed. A
// second signal while the run unwinds is recorded too and changes nothing.
//
// A signal ignored when the handlers are installed (SIGHUP under nohup, SIGINT in a background
// job of a script) stays ignored. Not handled: SIGKILL and SIGSTOP, which cannot be caught; the
// faults SIGSEGV, SIGBUS, SIGFPE and SIGILL, which would repeat at the same instruction; SIGQUIT,
// which keeps its core dump; SIGALRM, which no batch system sends.
#pragma once

#include <array>
#include <csignal>

namespace zirmo::interrupt {

/// The signals that stop a run: the terminal gone (SIGHUP), Ctrl-C (SIGINT), `kill` and the
/// schedulers' time limits (SIGTERM), the schedulers' warnings (SIGUSR1, SIGUSR2), the CPU-time and
/// the file-size limits (SIGXCPU, SIGXFSZ).
inline constexpr std::array<int, 7> stopping_signals{SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

/// Exit status of a run ended by signal `sig`: 128 + sig.
[[nodiscard]] constexpr int status_of(int sig) { return 128 + sig; }

/// While it lives, the `stopping_signals` are recorded instead of ending the process, but those
/// found ignored, which stay so; it puts the handlers found back when it goes, and forgets a
/// signal recorded. One lives per run.
class Handlers {
  public:
    Handlers();
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;
    ~Handlers();

  private:
    std::array<struct sigaction, stopping_signals.size()> found_{}; // the actions in place before
    std::array<bool, stopping_signals.size()> installed_{};         // which of them were replaced
};

/// The first signal recorded since the handlers were installed, 0 when none.
[[nodiscard]] int received() noexcept;

/// When a signal was recorded: prints " Run interrupted by SIGINT (status 130)" (the signal's
/// name and status; SIGXFSZ adds that a file reached the file-size limit) and ends the run through
/// `stop` with that status. Does nothing otherwise. Never called from inside a parallel region nor
/// from a destructor.
void check();

/// The exit status of a run stopped by a failed check. A write refused at the file-size limit
/// fails, and its failure stops the run, before SIGXFSZ is looked at: with SIGXFSZ recorded, the
/// stop prints the signal's line and takes its status (153). Any other failed check keeps
/// `exit_failure`.
[[nodiscard]] int failed_check_status();

namespace detail {
/// Records `sig` as the handlers do (for tests that cannot send a signal).
void record(int sig) noexcept;
} // namespace detail

} // namespace zirmo::interrupt
