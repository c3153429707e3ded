// Arrays of the system: 1-based, first index fastest.
//
// (ji, jj, jk) are 1-based; ji runs east-west and varies fastest, then jj (rows),
// then jk (levels). This is NetCDF's order reversed, so a whole variable is read
// into an array without transposition.
//
// `Array<T, R>` owns its elements; it starts "not created" (no extents, no
// storage) and is created, re-created with other extents, or released.
// `View<T, R>` does not own: pointer, extents and strides. It describes a whole
// array or a section of one: a column (ji, jj, :) or a level (:, :, jk) of a 3-D
// array, a rectangular window or a row of a 2-D array. Read-only arguments take
// `View<const T, R>`; an `Array` converts to either.
//
// Extents and strides use mdspan's vocabulary with a 0-based rank index:
// `extent(0)` is the number of points along ji, `extent(1)` along jj.
//
// Index checks are compiled in when ZIRMO_BOUNDS_CHECK is defined (debug and
// sanitizer builds) and raise `InternalError`; release builds have none.
//
// The storage of an array of `huge_page_bytes` or more is asked for as huge pages before it is
// first written: a 1/4-degree 3-D run then takes a few thousand page faults instead of half a
// million, and its loops walk fewer pages.
#pragma once

#include "support/fatal.hpp"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace zirmo {

namespace detail {

[[noreturn]] void index_out_of_range(int rank, int dim, long long index, long long extent);

template <int R> inline void check_index(const std::array<int, R>& ext, const std::array<long long, R>& idx) {
    for (int r = 0; r < R; ++r) {
        if (idx[r] < 1 || idx[r] > ext[r]) {
            index_out_of_range(R, r + 1, idx[r], ext[r]);
        }
    }
}

} // namespace detail

template <class T, int R> class View;

/// Non-owning strided view of R dimensions over elements of type T.
template <class T, int R> class View {
    static_assert(R >= 1 && R <= 3, "views have 1 to 3 dimensions");

  public:
    using element_type = T;
    using value_type = std::remove_cv_t<T>;
    static constexpr int rank = R;

    View() = default;
    View(T* data, std::array<int, R> extents, std::array<std::ptrdiff_t, R> strides)
        : data_(data), ext_(extents), str_(strides) {}

    /// A view of mutable elements reads as a view of constant ones.
    template <class U>
    View(const View<U, R>& other) // NOLINT(google-explicit-constructor)
        requires(std::is_same_v<const U, T> && !std::is_same_v<U, T>)
        : data_(other.data()), ext_(other.extents()), str_(other.strides()) {}

    [[nodiscard]] int extent(int r) const { return ext_[r]; }
    [[nodiscard]] std::ptrdiff_t stride(int r) const { return str_[r]; }
    [[nodiscard]] const std::array<int, R>& extents() const { return ext_; }
    [[nodiscard]] const std::array<std::ptrdiff_t, R>& strides() const { return str_; }
    [[nodiscard]] T* data() const { return data_; }
    [[nodiscard]] std::ptrdiff_t size() const {
        std::ptrdiff_t n = 1;
        for (int e : ext_) n *= e;
        return n;
    }
    [[nodiscard]] bool empty() const { return size() == 0; }
    /// True when the elements lie one after the other in first-index-fastest order.
    [[nodiscard]] bool is_contiguous() const {
        std::ptrdiff_t expect = 1;
        for (int r = 0; r < R; ++r) {
            if (ext_[r] > 1 && str_[r] != expect) return false;
            expect *= ext_[r];
        }
        return true;
    }

    T& operator()(int i) const requires(R == 1) {
        check({i});
        return data_[(i - 1) * str_[0]];
    }
    T& operator()(int i, int j) const requires(R == 2) {
        check({i, j});
        return data_[(i - 1) * str_[0] + (j - 1) * str_[1]];
    }
    T& operator()(int i, int j, int k) const requires(R == 3) {
        check({i, j, k});
        return data_[(i - 1) * str_[0] + (j - 1) * str_[1] + (k - 1) * str_[2]];
    }

    // Sections follow Fortran's rules: (i1:i2) with i2 < i1 holds no element, and the
    // bounds of a section without elements are not checked. A section of an empty view
    // keeps the view's address, since there is no element to offset it to.

    /// The column (i, j, :) of a 3-D view.
    [[nodiscard]] View<T, 1> column(int i, int j) const requires(R == 3) {
        check_dim(0, i);
        check_dim(1, j);
        return {at((i - 1) * str_[0] + (j - 1) * str_[1]), {ext_[2]}, {str_[2]}};
    }
    /// The level (:, :, k) of a 3-D view.
    [[nodiscard]] View<T, 2> level(int k) const requires(R == 3) {
        check_dim(2, k);
        return {at((k - 1) * str_[2]), {ext_[0], ext_[1]}, {str_[0], str_[1]}};
    }
    /// The row (:, j) of a 2-D view.
    [[nodiscard]] View<T, 1> row(int j) const requires(R == 2) {
        check_dim(1, j);
        return {at((j - 1) * str_[1]), {ext_[0]}, {str_[0]}};
    }
    /// The column (i, :) of a 2-D view.
    [[nodiscard]] View<T, 1> column(int i) const requires(R == 2) {
        check_dim(0, i);
        return {at((i - 1) * str_[0]), {ext_[1]}, {str_[1]}};
    }
    /// The window (i1:i2, j1:j2) of a 2-D view; the bounds are inclusive.
    [[nodiscard]] View<T, 2> section(int i1, int i2, int j1, int j2) const requires(R == 2) {
        const std::array<int, 2> e{section_extent(i1, i2), section_extent(j1, j2)};
        if (e[0] == 0 || e[1] == 0) return {data_, e, str_};
        check({i1, j1});
        check({i2, j2});
        return {data_ + (i1 - 1) * str_[0] + (j1 - 1) * str_[1], e, str_};
    }
    /// The elements (i1:i2) of a 1-D view; the bounds are inclusive.
    [[nodiscard]] View<T, 1> section(int i1, int i2) const requires(R == 1) {
        const std::array<int, 1> e{section_extent(i1, i2)};
        if (e[0] == 0) return {data_, e, str_};
        check({i1});
        check({i2});
        return {data_ + (i1 - 1) * str_[0], e, str_};
    }

    /// Sets every element of the view to v.
    void fill(const value_type& v) const requires(!std::is_const_v<T>) {
        for_each_offset([&](std::ptrdiff_t off) { data_[off] = v; });
    }

    /// Calls f(offset) for every element in first-index-fastest order.
    template <class F> void for_each_offset(F&& f) const {
        if (empty()) return;
        if constexpr (R == 1) {
            for (int i = 0; i < ext_[0]; ++i) f(i * str_[0]);
        } else if constexpr (R == 2) {
            for (int j = 0; j < ext_[1]; ++j)
                for (int i = 0; i < ext_[0]; ++i) f(i * str_[0] + j * str_[1]);
        } else {
            for (int k = 0; k < ext_[2]; ++k)
                for (int j = 0; j < ext_[1]; ++j)
                    for (int i = 0; i < ext_[0]; ++i) f(i * str_[0] + j * str_[1] + k * str_[2]);
        }
    }

  private:
    void check([[maybe_unused]] std::array<long long, R> idx) const {
#ifdef ZIRMO_BOUNDS_CHECK
        detail::check_index<R>(ext_, idx);
#endif
    }
    /// Checks the index that selects a column, a row or a level along dimension r (0-based).
    void check_dim([[maybe_unused]] int r, [[maybe_unused]] long long idx) const {
#ifdef ZIRMO_BOUNDS_CHECK
        if (idx < 1 || idx > ext_[r]) detail::index_out_of_range(R, r + 1, idx, ext_[r]);
#endif
    }
    /// The address `offset` elements on, or the view's own address when it holds no element.
    [[nodiscard]] T* at(std::ptrdiff_t offset) const { return empty() ? data_ : data_ + offset; }
    static int section_extent(int lo, int hi) { return hi < lo ? 0 : hi - lo + 1; }

    T* data_ = nullptr;
    std::array<int, R> ext_{};
    std::array<std::ptrdiff_t, R> str_{};
};

/// Size from which the storage of an array is asked for as huge pages (bytes).
inline constexpr std::size_t huge_page_bytes = std::size_t{4} << 20;

namespace detail {
/// Asks the kernel for huge pages on the whole pages within `bytes` from `p`, memory not written
/// yet; a hint, whose refusal changes nothing but the speed.
void advise_huge_pages(void* p, std::size_t bytes) noexcept;
} // namespace detail

/// Owning array of R dimensions, 1-based, first index fastest.
template <class T, int R> class Array {
    static_assert(R >= 1 && R <= 3, "arrays have 1 to 3 dimensions");

  public:
    using value_type = T;
    static constexpr int rank = R;

    /// A "not created" array.
    Array() = default;
    /// An array created with the given extents, every element value-initialised (0).
    template <std::integral... N> explicit Array(N... extents) { create(extents...); }
    /// An array with the given extents and its elements in first-index-fastest order.
    Array(std::array<int, R> extents, std::vector<T> values) : ext_(extents), v_(std::move(values)) {
        ZIRMO_ASSERT(static_cast<std::ptrdiff_t>(v_.size()) == checked_count(ext_), "values do not fill the array");
        created_ = true;
    }

    /// Creates (or re-creates) the array with new extents; every element becomes 0.
    template <std::integral... N> void create(N... extents) {
        static_assert(sizeof...(N) == R, "one extent per dimension");
        ZIRMO_ASSERT((std::in_range<int>(extents) && ...), "array extent outside the range of an int");
        const std::array<int, R> e{static_cast<int>(extents)...};
        const std::ptrdiff_t n = checked_count(e);
        ext_ = e;
        const auto count = static_cast<std::size_t>(n);
        if (count * sizeof(T) >= huge_page_bytes) {
            // Fresh storage, advised before the zeros are written into it.
            v_ = std::vector<T>();
            v_.reserve(count);
            detail::advise_huge_pages(v_.data(), count * sizeof(T));
        }
        v_.assign(count, T{});
        created_ = true;
    }
    /// Returns to the "not created" state and frees the storage.
    void release() {
        v_ = std::vector<T>();
        ext_ = {};
        created_ = false;
    }
    [[nodiscard]] bool allocated() const { return created_; }

    [[nodiscard]] int extent(int r) const { return ext_[r]; }
    [[nodiscard]] const std::array<int, R>& extents() const { return ext_; }
    [[nodiscard]] std::ptrdiff_t stride(int r) const {
        std::ptrdiff_t s = 1;
        for (int q = 0; q < r; ++q) s *= ext_[q];
        return s;
    }
    [[nodiscard]] std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(v_.size()); }
    [[nodiscard]] T* data() { return v_.data(); }
    [[nodiscard]] const T* data() const { return v_.data(); }
    [[nodiscard]] std::vector<T>& values() { return v_; }
    [[nodiscard]] const std::vector<T>& values() const { return v_; }

    void fill(const T& v) { std::fill(v_.begin(), v_.end(), v); }

    T& operator()(int i) requires(R == 1) { return v_[offset({i})]; }
    const T& operator()(int i) const requires(R == 1) { return v_[offset({i})]; }
    T& operator()(int i, int j) requires(R == 2) { return v_[offset({i, j})]; }
    const T& operator()(int i, int j) const requires(R == 2) { return v_[offset({i, j})]; }
    T& operator()(int i, int j, int k) requires(R == 3) { return v_[offset({i, j, k})]; }
    const T& operator()(int i, int j, int k) const requires(R == 3) { return v_[offset({i, j, k})]; }

    [[nodiscard]] View<T, R> view() { return {v_.data(), ext_, strides()}; }
    [[nodiscard]] View<const T, R> view() const { return {v_.data(), ext_, strides()}; }
    operator View<T, R>() { return view(); }             // NOLINT(google-explicit-constructor)
    operator View<const T, R>() const { return view(); } // NOLINT(google-explicit-constructor)

    [[nodiscard]] View<T, 1> column(int i, int j) requires(R == 3) { return view().column(i, j); }
    [[nodiscard]] View<const T, 1> column(int i, int j) const requires(R == 3) { return view().column(i, j); }
    [[nodiscard]] View<T, 2> level(int k) requires(R == 3) { return view().level(k); }
    [[nodiscard]] View<const T, 2> level(int k) const requires(R == 3) { return view().level(k); }
    [[nodiscard]] View<T, 1> row(int j) requires(R == 2) { return view().row(j); }
    [[nodiscard]] View<const T, 1> row(int j) const requires(R == 2) { return view().row(j); }
    [[nodiscard]] View<T, 1> column(int i) requires(R == 2) { return view().column(i); }
    [[nodiscard]] View<const T, 1> column(int i) const requires(R == 2) { return view().column(i); }
    [[nodiscard]] View<T, 2> section(int i1, int i2, int j1, int j2) requires(R == 2) {
        return view().section(i1, i2, j1, j2);
    }
    [[nodiscard]] View<const T, 2> section(int i1, int i2, int j1, int j2) const requires(R == 2) {
        return view().section(i1, i2, j1, j2);
    }

    friend bool operator==(const Array& a, const Array& b) {
        return a.created_ == b.created_ && a.ext_ == b.ext_ && a.v_ == b.v_;
    }

  private:
    /// The number of elements of an array of extents `e`, which must be valid.
    static std::ptrdiff_t checked_count(const std::array<int, R>& e) {
        std::ptrdiff_t n = 1;
        for (int x : e) {
            ZIRMO_ASSERT(x >= 0, "negative array extent");
            ZIRMO_ASSERT(x == 0 || n <= std::numeric_limits<std::ptrdiff_t>::max() / x,
                         "array too large to be addressed");
            n *= x;
        }
        return n;
    }
    [[nodiscard]] std::array<std::ptrdiff_t, R> strides() const {
        std::array<std::ptrdiff_t, R> s{};
        for (int r = 0; r < R; ++r) s[r] = stride(r);
        return s;
    }
    [[nodiscard]] std::size_t offset(std::array<long long, R> idx) const {
#ifdef ZIRMO_BOUNDS_CHECK
        if (!created_) detail::index_out_of_range(R, 0, idx[0], 0);
        detail::check_index<R>(ext_, idx);
#endif
        std::ptrdiff_t off = 0;
        std::ptrdiff_t s = 1;
        for (int r = 0; r < R; ++r) {
            off += (idx[r] - 1) * s;
            s *= ext_[r];
        }
        return static_cast<std::size_t>(off);
    }

    std::array<int, R> ext_{};
    std::vector<T> v_;
    bool created_ = false;
};

/// Copies the elements of one view into another of the same extents, converted to the element
/// type of the destination.
template <class T, class U, int R> void copy_view(View<T, R> from, View<U, R> to) {
    ZIRMO_ASSERT(from.extents() == to.extents(), "copy between views of different extents");
    using To = std::remove_const_t<U>;
    if constexpr (R == 1) {
        for (int i = 1; i <= from.extent(0); ++i) to(i) = static_cast<To>(from(i));
    } else if constexpr (R == 2) {
        for (int j = 1; j <= from.extent(1); ++j)
            for (int i = 1; i <= from.extent(0); ++i) to(i, j) = static_cast<To>(from(i, j));
    } else {
        for (int k = 1; k <= from.extent(2); ++k)
            for (int j = 1; j <= from.extent(1); ++j)
                for (int i = 1; i <= from.extent(0); ++i) to(i, j, k) = static_cast<To>(from(i, j, k));
    }
}

// The element types of the system's arrays.
using Array1f = Array<float, 1>;
using Array2f = Array<float, 2>;
using Array3f = Array<float, 3>;
using Array1d = Array<double, 1>;
using Array2d = Array<double, 2>;
using Array3d = Array<double, 3>;
using Array2i16 = Array<std::int16_t, 2>;
using Array3i16 = Array<std::int16_t, 3>;
using Array1i8 = Array<std::int8_t, 1>;
using Array2i8 = Array<std::int8_t, 2>;
using Array2i = Array<std::int32_t, 2>;
using Array3i = Array<std::int32_t, 3>;

} // namespace zirmo
