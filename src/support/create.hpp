// Arrays created at the sizes a run is given, refused with a message rather than a crash.
#pragma once

#include "support/array.hpp"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

namespace zirmo {

/// The most elements an array of the system holds: the points of one record (ni x nj x nk) are
/// addressed by 32-bit indices, as the readers require of the variables they read.
inline constexpr long long max_array_elements = std::numeric_limits<std::int32_t>::max();

namespace detail {
/// Prints " ERROR: array <name> of <e1> x <e2> ... elements (<bytes> bytes each) <why>" and
/// stops the run.
[[noreturn]] void refuse_array(std::string_view name, const long long* extents, int rank, std::size_t element_bytes,
                               std::string_view why);
} // namespace detail

/// Creates (or re-creates) `a` with `extents`, every element 0, or stops the run with a message
/// naming the array `name` and its extents: when an extent is negative, when the array would
/// hold more than `max_array_elements`, or when its memory cannot be had (std::bad_alloc).
template <class T, int R, std::integral... N> void create_checked(Array<T, R>& a, std::string_view name, N... extents) {
    static_assert(sizeof...(N) == R, "one extent per dimension");
    const std::array<long long, R> e{static_cast<long long>(extents)...};
    constexpr std::string_view too_large = "is larger than the 2147483647 elements of 32-bit indices";
    for (const long long x : e) {
        if (x < 0) detail::refuse_array(name, e.data(), R, sizeof(T), "has a negative extent");
        if (x > max_array_elements) detail::refuse_array(name, e.data(), R, sizeof(T), too_large);
    }
    long long count = 1;
    for (const long long x : e) {
        // Both factors are at most max_array_elements: the product cannot overflow.
        count *= x;
        if (count > max_array_elements) detail::refuse_array(name, e.data(), R, sizeof(T), too_large);
    }
    try {
        a.create(extents...);
    } catch (const std::bad_alloc&) {
        a.release();
        detail::refuse_array(name, e.data(), R, sizeof(T), "cannot be allocated");
    }
}

} // namespace zirmo
