// Threads of the compute loops.
//
// A run uses one thread unless OMP_NUM_THREADS asks for more: `use_environment`, called once by the
// program before any work, makes that the rule (OpenMP's own default, with the variable unset, is
// every core). With N > 1 threads the loops whose indices are independent (target points, rows,
// columns, levels) share their indices among N threads through `for_each`; every other step stays
// on one thread. A parallel loop gives bit for bit what the loop in index order gives: each index
// writes only what it owns, the arithmetic of an index does not depend on who runs it, and what a
// loop prints is recorded per index and printed in index order after the loop, by its caller.
//
// Without OpenMP (the build finds none) everything runs on one thread, in index order.
#pragma once

#include "support/interrupt.hpp"

#include <atomic>
#include <exception>
#include <utility>

namespace zirmo::threads {

/// The thread count OMP_NUM_THREADS asks for, from its value (nullptr when unset): its number,
/// blanks around it allowed, when that is above 1; 1 when it is unset, empty, 0, 1 or not a
/// number. An OpenMP list ("8,2", one count per nesting level) gives its first count.
int count_from_environment(const char* value);

/// Sets the thread count of the run from OMP_NUM_THREADS, by `count_from_environment`. Called
/// once by the program, before any work.
void use_environment();

/// Sets the thread count of the later parallel loops (values below 1 count as 1). Tests use it to
/// compare one thread with several.
void set_count(int n);

/// The number of threads a parallel loop runs on: 1 without OpenMP, and inside a parallel loop
/// (loops do not nest).
int count();

/// Loops of fewer points than this in all run on one thread: starting the threads would cost more
/// than sharing the work gains.
inline constexpr long long min_points_per_team = 1LL << 15;

/// The number of threads a loop over `indices` indices of `points_per_index` points each (grid
/// points, target points: what one index treats) runs on: 1 with one thread, inside a parallel
/// loop, with fewer than 2 indices or fewer than `min_points_per_team` points in all; else `count`,
/// at most one per index.
int team_for(int indices, long long points_per_index);

namespace detail {
bool is_master();   // true on the thread that started the parallel region
bool in_parallel(); // true inside a parallel region, where loops do not nest

/// body(work, k) for k = first ... last in that order, on the calling thread. Before each index
/// and after the last the signal record is looked at, but inside a parallel region: there the loop
/// outside looks at it on its calling thread once every thread is done.
template <class Work, class Body> void in_order(int first, int last, Work& work, Body& body) {
    const bool look = !in_parallel();
    for (int k = first; k <= last; ++k) {
        if (look) interrupt::check();
        body(work, k);
    }
    if (look) interrupt::check(); // a body may cut its work short on a signal (see `interrupt::received`)
}

/// body(work, k) for k = first ... last spread over a team of n threads, as `for_each` describes.
template <class Work, class Body> void spread(int first, int last, int n, Work& work, Body& body) {
#ifdef _OPENMP
    std::atomic<int> error_at{last + 1}; // lowest index that threw so far
    std::exception_ptr error;
    _Pragma("omp parallel num_threads(n)") {
        Work own{};
        Work& w = is_master() ? work : own;
        _Pragma("omp for schedule(dynamic, 1)") for (int k = first; k <= last; ++k) {
            if (k > error_at.load(std::memory_order_relaxed) || interrupt::received() != 0) continue;
            try {
                body(w, k);
            } catch (...) {
                _Pragma("omp critical(zirmo_threads_error)") {
                    if (k < error_at.load(std::memory_order_relaxed)) {
                        error_at.store(k, std::memory_order_relaxed);
                        error = std::current_exception();
                    }
                }
            }
        }
    }
    if (error) std::rethrow_exception(error);
    interrupt::check();
#else
    (void)n;
    in_order(first, last, work, body);
#endif
}

/// `for_each` (first index alone on the calling thread when `first_alone`) and `for_each_shared`.
template <class Work, class Body>
void run(int first, int last, long long points_per_index, Work& work, Body& body, bool first_alone) {
    if (first > last) return;
    const int n = team_for(last - first + 1, points_per_index);
    if (n <= 1) {
        in_order(first, last, work, body);
        return;
    }
    interrupt::check();
    if (first_alone) body(work, first++);
    spread(first, last, n, work, body);
}
} // namespace detail

/// Runs body(work, k) for k = first ... last, each index treating about `points_per_index` points.
/// On one thread (`team_for` gives 1) in that order, all on the calling thread with `work`. On
/// several, body(work, first) first,
/// alone, on the calling thread: a failure every index would meet (one that depends on shapes
/// only) happens there, before anything else runs, exactly as in order. Then the other indices,
/// spread over the threads: the calling thread keeps `work`, each other thread has a `Work{}` of
/// its own. `Work` holds what an index reuses but never depends on (work lists, caches whose
/// results do not depend on them). The body must write only what index k owns and print nothing.
/// When an index throws, the indices above it that have not started are skipped, every index
/// below it still runs, and the exception of the lowest index that threw is thrown again once
/// every thread is done: the one the loop in order would have met.
/// A signal recorded for the run (SIGINT, SIGTERM) is looked at before each index on one thread,
/// and on several before the first index and once every thread is done, on the calling thread
/// (the threads skip the indices they have not started once it is recorded): the run then ends
/// through `interrupt::check`, never from inside the parallel region. A loop inside the body of
/// another (which runs on one thread) leaves the signal to the loop outside.
template <class Work, class Body>
void for_each(int first, int last, long long points_per_index, Work& work, Body&& body) {
    detail::run(first, last, points_per_index, work, body, true);
}

/// `for_each` whose first index is spread over the threads with the others: for a loop whose
/// caller has made sure that no index fails on the shapes alone (it runs such an index alone
/// first). Same order on one thread, same results, same exceptions and signal looks.
template <class Work, class Body>
void for_each_shared(int first, int last, long long points_per_index, Work& work, Body&& body) {
    detail::run(first, last, points_per_index, work, body, false);
}

/// `for_each` for a body without work values: body(k).
template <class Body> void for_each(int first, int last, long long points_per_index, Body&& body) {
    struct None {};
    None none;
    for_each(first, last, points_per_index, none, [&body](None&, int k) { body(k); });
}

/// `for_each_shared` for a body without work values: body(k).
template <class Body> void for_each_shared(int first, int last, long long points_per_index, Body&& body) {
    struct None {};
    None none;
    for_each_shared(first, last, points_per_index, none, [&body](None&, int k) { body(k); });
}

} // namespace zirmo::threads
