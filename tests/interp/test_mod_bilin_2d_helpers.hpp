// Helpers of the bilinear scheme's tests: small grids and target point lists.
#pragma once

#include "interp/mod_bilin_2d.hpp"
#include "netcdf_io/io_ezcdf.hpp"

#include "common/test_common.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zirmo::test {

using Lines = std::vector<std::string>;

/// Coordinates of a grid, (ni, nj) each, degrees.
struct Coords {
    Array2d x, y;
};

/// The grid of points (f_lon(i, j), f_lat(i, j)) for i = 1 ... ni, j = 1 ... nj.
inline Coords grid(int ni, int nj, const std::function<double(int, int)>& f_lon,
                   const std::function<double(int, int)>& f_lat) {
    Coords g{Array2d(ni, nj), Array2d(ni, nj)};
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            g.x(i, j) = f_lon(i, j);
            g.y(i, j) = f_lat(i, j);
        }
    return g;
}

/// A regular grid as 2-D arrays: longitudes lon0 + dlon (i - 1), latitudes lat0 + dlat (j - 1).
inline Coords regular(int ni, double lon0, double dlon, int nj, double lat0, double dlat) {
    return grid(
        ni, nj, [=](int i, int) { return lon0 + dlon * (i - 1); }, [=](int, int j) { return lat0 + dlat * (j - 1); });
}

/// Target points as one row of n points, (n, 1) arrays.
inline Coords points(const std::vector<std::pair<double, double>>& lonlat) {
    const int n = static_cast<int>(lonlat.size());
    Coords t{Array2d(n, 1), Array2d(n, 1)};
    for (int k = 1; k <= n; ++k) {
        t.x(k, 1) = lonlat[static_cast<std::size_t>(k - 1)].first;
        t.y(k, 1) = lonlat[static_cast<std::size_t>(k - 1)].second;
    }
    return t;
}

/// The five lines of the "bound problem" block, as printed.
inline Lines bound_block(const std::string& lonlat, int nxi, int nyi, int ip, int jp, int iPm1, int iPp1, int jPm1,
                         int jPp1, int ji, int jj) {
    const auto s = [](int v) { return std::to_string(v); };
    return {" WARNING: mod_bilin_2d => bound problem => " + lonlat + " " + s(nxi) + " " + s(nyi) + " " + s(ip) + " " +
                s(jp),
            "           iPm1, iPp1, nxi = " + s(iPm1) + " " + s(iPp1) + " " + s(nxi),
            "           jPm1, jPp1, nyi = " + s(jPm1) + " " + s(jPp1) + " " + s(nyi),
            "          => ignoring current nearest point for i,j = " + s(ji) + " " + s(jj) + "(of target domain)", " "};
}

/// The lines from the first one equal to `first` on, `n` of them (fewer when the output ends).
inline Lines lines_from(const Lines& all, const std::string& first, std::size_t n) {
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (all[k] != first) continue;
        const std::size_t end = std::min(all.size(), k + n);
        return Lines(all.begin() + static_cast<std::ptrdiff_t>(k), all.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return {};
}

} // namespace zirmo::test
