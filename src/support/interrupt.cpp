#include "support/interrupt.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <atomic>
#include <cstddef>

namespace zirmo::interrupt {

namespace {

// The one mutable variable at namespace scope of the system: a signal handler has no other way
// to tell the run. Written only by the handler (and cleared by `Handlers`), read by `check` and by
// the threads of a parallel loop; a lock-free atomic is safe in a handler and between threads.
std::atomic<int> recorded{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_signal(int sig) {
    // The handler blocks every stopping signal while it runs, so no second handler interleaves here.
    int none = 0;
    recorded.compare_exchange_strong(none, sig);
}

struct sigaction handler_action() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : stopping_signals) sigaddset(&sa.sa_mask, sig);
    // Reads and writes of the file layer resume after the handler instead of failing.
    sa.sa_flags = SA_RESTART;
    return sa;
}

bool ignored(const struct sigaction& sa) { return (sa.sa_flags & SA_SIGINFO) == 0 && sa.sa_handler == SIG_IGN; }

const char* signal_name(int sig) {
    switch (sig) {
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGUSR1:
        return "SIGUSR1";
    case SIGUSR2:
        return "SIGUSR2";
    case SIGXCPU:
        return "SIGXCPU";
    case SIGXFSZ:
        return "SIGXFSZ";
    default:
        return "a signal";
    }
}

/// A blank line and the line that names `sig` and the status it ends the run with.
void report(int sig) {
    console::line();
    if (sig == SIGXFSZ) {
        console::line("Run interrupted by ", signal_name(sig), " (status", status_of(sig),
                      "): a file reached the file-size limit");
    } else {
        console::line("Run interrupted by ", signal_name(sig), " (status", status_of(sig), ")");
    }
}

} // namespace

Handlers::Handlers() {
    recorded = 0;
    const struct sigaction sa = handler_action();
    for (std::size_t k = 0; k < stopping_signals.size(); ++k) {
        const int sig = stopping_signals[k];
        sigaction(sig, nullptr, &found_[k]);
        if (ignored(found_[k])) continue;
        installed_[k] = sigaction(sig, &sa, nullptr) == 0;
    }
}

Handlers::~Handlers() {
    for (std::size_t k = 0; k < stopping_signals.size(); ++k)
        if (installed_[k]) sigaction(stopping_signals[k], &found_[k], nullptr);
    recorded = 0;
}

int received() noexcept { return recorded; }

void check() {
    const int sig = recorded;
    if (sig == 0) return;
    report(sig);
    stop(status_of(sig));
}

int failed_check_status() {
    if (recorded != SIGXFSZ) return exit_failure;
    report(SIGXFSZ);
    return status_of(SIGXFSZ);
}

namespace detail {
void record(int sig) noexcept { on_signal(sig); }
} // namespace detail

} // namespace zirmo::interrupt
