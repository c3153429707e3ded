// Small arrays and grids built from their formula, for the tests of the grid tools and the schemes.
#pragma once

#include "support/array.hpp"

#include <cstddef>
#include <cstring>
#include <vector>

namespace zirmo::test {

/// The n values first, first + step, first + 2 step, ...
inline std::vector<double> axis(double first, double step, int n) {
    std::vector<double> a;
    for (int k = 0; k < n; ++k) a.push_back(first + step * k);
    return a;
}

/// The (ni, nj) array of f(i, j).
template <class F> Array2d array_of(int ni, int nj, F&& f) {
    Array2d a(ni, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) a(i, j) = f(i, j);
    return a;
}

/// A grid as its longitudes and latitudes (ni, nj), degrees.
struct LonLat {
    Array2d x, y;
};

/// The grid of ni x nj points whose (longitude, latitude) at (i, j) is the pair f(i, j).
template <class F> LonLat grid_of(int ni, int nj, F&& f) {
    LonLat g{Array2d(ni, nj), Array2d(ni, nj)};
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            const auto [lon, lat] = f(i, j);
            g.x(i, j) = lon;
            g.y(i, j) = lat;
        }
    return g;
}

/// The regular grid of the given longitudes (one a column) and latitudes (one a row).
inline LonLat regular(const std::vector<double>& lons, const std::vector<double>& lats) {
    const int ni = static_cast<int>(lons.size()), nj = static_cast<int>(lats.size());
    LonLat g{Array2d(ni, nj), Array2d(ni, nj)};
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            g.x(i, j) = lons[static_cast<std::size_t>(i - 1)];
            g.y(i, j) = lats[static_cast<std::size_t>(j - 1)];
        }
    return g;
}

/// True when the two arrays have the same extents and the same bytes: values equal bit for bit,
/// the signs of zeros and the payloads of NaNs included.
template <class T, int R> bool same_bits(const Array<T, R>& a, const Array<T, R>& b) {
    return a.extents() == b.extents() &&
           (a.size() == 0 || std::memcmp(a.data(), b.data(), sizeof(T) * static_cast<std::size_t>(a.size())) == 0);
}

} // namespace zirmo::test
