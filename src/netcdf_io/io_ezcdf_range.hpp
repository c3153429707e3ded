// io_ezcdf: the value ranges that the writers put into "actual_range", "valid_min" and
// "valid_max", shared by the field writers, the time-series writer and the diagnostic writers.
#pragma once

#include "support/array.hpp"

#include <cstddef>
#include <limits>
#include <utility>

namespace zirmo::io_ezcdf {

/// Start of the range of a field with a fill value: a bound that no valid value reaches stays
/// there, so values without a valid one give (1.0E6, -1.0E6).
inline constexpr float range_start_min = 1.0E6f;
inline constexpr float range_start_max = -1.0E6f;

struct value_range {
    float rmin;
    float rmax;
};

/// Range of the values of X: without a fill value (`vflag` 0) their minimum and maximum; with
/// one, the values that differ from it, within the start bounds. Values that are not numbers
/// never enter it; a `vflag` that is not a number counts as a fill value.
template <int R> value_range record_range(View<const float, R> X, float vflag) {
    const float* d = X.data();
    if (vflag != 0.0f) {
        value_range r{range_start_min, range_start_max};
        X.for_each_offset([&](std::ptrdiff_t off) {
            const float v = d[off];
            if (v <= r.rmin && v != vflag) r.rmin = v;
            if (v >= r.rmax && v != vflag) r.rmax = v;
        });
        return r;
    }
    value_range r{std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()};
    X.for_each_offset([&](std::ptrdiff_t off) {
        const float v = d[off];
        if (v < r.rmin) r.rmin = v;
        if (v > r.rmax) r.rmax = v;
    });
    return r;
}

/// Minimum and maximum of all values of a coordinate array.
template <int R> std::pair<double, double> extrema(View<const double, R> a) {
    std::pair<double, double> r{std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
    const double* d = a.data();
    a.for_each_offset([&](std::ptrdiff_t off) {
        if (d[off] < r.first) r.first = d[off];
        if (d[off] > r.second) r.second = d[off];
    });
    return r;
}

/// Row `row` (1 longitude, 2 latitude, 3 time) of the ranges `vextrema` (3, 2) becomes the
/// minimum and maximum of all values of `a`.
template <int R> void set_extrema_row(Array2d& vextrema, int row, View<const double, R> a) {
    const auto [vmin, vmax] = extrema(a);
    vextrema(row, 1) = vmin;
    vextrema(row, 2) = vmax;
}

} // namespace zirmo::io_ezcdf
