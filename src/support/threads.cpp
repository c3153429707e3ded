#include "support/threads.hpp"

#include <algorithm>
#include <cstdlib>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace zirmo::threads {

int count_from_environment(const char* value) {
    if (value == nullptr) return 1;
    const char* p = value;
    auto skip_blanks = [&p] {
        while (*p == ' ' || *p == '\t') ++p;
    };
    skip_blanks();
    long n = 0;
    bool digits = false;
    // The leading number, saturated well beyond any machine's cores.
    for (; *p >= '0' && *p <= '9'; ++p) {
        digits = true;
        n = std::min(10 * n + (*p - '0'), 1'000'000L);
    }
    skip_blanks();
    // A number ends the value or the first entry of a list; anything else is no count.
    if (!digits || (*p != '\0' && *p != ',') || n <= 1) return 1;
    return static_cast<int>(n);
}

void use_environment() { set_count(count_from_environment(std::getenv("OMP_NUM_THREADS"))); }

void set_count([[maybe_unused]] int n) {
#ifdef _OPENMP
    omp_set_num_threads(n < 1 ? 1 : n);
#endif
}

int count() {
#ifdef _OPENMP
    if (detail::in_parallel()) return 1;
    return omp_get_max_threads();
#else
    return 1;
#endif
}

int team_for(int indices, long long points_per_index) {
    const int n = count();
    if (n <= 1 || indices < 2) return 1;
    // Saturated: a product beyond the threshold needs no exact value.
    const long long points =
        points_per_index >= min_points_per_team ? min_points_per_team : std::max(points_per_index, 0LL) * indices;
    if (points < min_points_per_team) return 1;
    return std::min(n, indices);
}

namespace detail {

bool is_master() {
#ifdef _OPENMP
    return omp_get_thread_num() == 0;
#else
    return true;
#endif
}

bool in_parallel() {
#ifdef _OPENMP
    return omp_in_parallel() != 0;
#else
    return false;
#endif
}

} // namespace detail

} // namespace zirmo::threads
