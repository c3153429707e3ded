// Arrays created at the sizes a run is given, refused with a message rather than a crash: every
// array laid out on a grid is created through these, so that memory that cannot be had stops the
// run naming the array and its extents.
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
#include <vector>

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

/// A work array `name` created with `extents` by `create_checked`, for an array made where it is
/// declared.
template <class A, std::integral... N> [[nodiscard]] A make_checked(std::string_view name, N... extents) {
    A a;
    create_checked(a, name, extents...);
    return a;
}

namespace detail {
/// Runs `grow` on the vector `v` of `n` elements of array `name`, or stops the run naming them when
/// its memory cannot be had.
template <class T, class Grow> void grow_checked(std::vector<T>& v, std::string_view name, std::size_t n, Grow grow) {
    try {
        grow(v);
    } catch (const std::bad_alloc&) {
        std::vector<T>().swap(v);
        const long long extent = static_cast<long long>(n);
        refuse_array(name, &extent, 1, sizeof(T), "cannot be allocated");
    }
}
} // namespace detail

/// Resizes `v` to `n` elements, the new ones value-initialised, or stops the run with a message
/// naming the array `name` and its size when its memory cannot be had.
template <class T> void resize_checked(std::vector<T>& v, std::string_view name, std::size_t n) {
    detail::grow_checked(v, name, n, [n](std::vector<T>& w) { w.resize(n); });
}

/// Reserves room for `n` elements in `v`, or stops the run with a message naming the array `name`
/// and its size when its memory cannot be had.
template <class T> void reserve_checked(std::vector<T>& v, std::string_view name, std::size_t n) {
    detail::grow_checked(v, name, n, [n](std::vector<T>& w) { w.reserve(n); });
}

} // namespace zirmo
