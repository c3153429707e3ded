#include "support/interrupt.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <atomic>

namespace zirmo::interrupt {

namespace {

// The one mutable variable at namespace scope of the system: a signal handler has no other way
// to tell the run. Written only by the handler (and cleared by `Handlers`), read by `check` and by
// the threads of a parallel loop; a lock-free atomic is safe in a handler and between threads.
std::atomic<int> recorded{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_signal(int sig) {
    // The handler blocks both signals while it runs, so no second handler interleaves here.
    int none = 0;
    recorded.compare_exchange_strong(none, sig);
}

struct sigaction handler_action() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    // Reads and writes of the file layer resume after the handler instead of failing.
    sa.sa_flags = SA_RESTART;
    return sa;
}

const char* signal_name(int sig) {
    switch (sig) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "a signal";
    }
}

} // namespace

Handlers::Handlers() {
    recorded = 0;
    const struct sigaction sa = handler_action();
    sigaction(SIGINT, &sa, &old_int_);
    sigaction(SIGTERM, &sa, &old_term_);
}

Handlers::~Handlers() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    recorded = 0;
}

int received() noexcept { return recorded; }

void check() {
    const int sig = recorded;
    if (sig == 0) return;
    const int status = status_of(sig);
    console::line();
    console::line("Run interrupted by ", signal_name(sig), " (status", status, ")");
    stop(status);
}

namespace detail {
void record(int sig) noexcept { on_signal(sig); }
} // namespace detail

} // namespace zirmo::interrupt
