// Grids of the benchmarks at the sizes users run: a quarter-degree regular grid (1440 x 720) and a
// quarter-degree ORCA-like curvilinear grid (1442 x 1021), longitudes in [0, 360) as the grid set-ups
// hand them to the schemes.
#pragma once

#include "support/array.hpp"

#include <cmath>
#include <numbers>

namespace zirmo::bench {

inline constexpr double deg = std::numbers::pi / 180;

struct Grid {
    Array2d x, y; // longitudes, latitudes (ni, nj), degrees
};

// Regular grid of cell centres: longitudes 0.125 ... 359.875, latitudes -89.875 ... 89.875.
inline Grid regular_quarter_degree() {
    Grid g{Array2d(1440, 720), Array2d(1440, 720)};
    for (int j = 1; j <= 720; ++j)
        for (int i = 1; i <= 1440; ++i) {
            g.x(i, j) = 0.125 + 0.25 * (i - 1);
            g.y(i, j) = -89.875 + 0.25 * (j - 1);
        }
    return g;
}

// An ORCA-like grid: 1440 longitudes plus two columns repeating the first two (east-west overlap);
// rows evenly spaced in Mercator latitude from 78 S to 40 N (721 rows), then 300 rows of nested
// circles on the polar stereographic plane whose centres move from the pole to a displaced pole at
// (80 E, 75 N) while they shrink: the rows bend across the geographic pole, as the rows of an ORCA
// grid do near its fold, and crowd around the displaced pole.
inline Grid orca_like() {
    const int ni = 1442, nj = 1021, j_cap = 721;
    Grid g{Array2d(ni, nj), Array2d(ni, nj)};
    auto mercator = [](double lat) { return std::log(std::tan(std::numbers::pi / 4 + lat * deg / 2)); };
    const double y_south = mercator(-78.0), y_cap = mercator(40.0);
    const double rho_cap = std::tan((90.0 - 40.0) * deg / 2);
    const double rho_pole = std::tan((90.0 - 75.0) * deg / 2);
    const double px = rho_pole * std::cos(80 * deg), py = rho_pole * std::sin(80 * deg);
    const double r_min = 0.004;
    for (int i = 1; i <= ni; ++i) {
        const double lon = std::fmod(73.0 + 0.25 * ((i - 2 + 1440) % 1440), 360.0); // column 1441 = 1, 1442 = 2
        const double lam = lon * deg;
        for (int j = 1; j <= nj; ++j) {
            double lat_out, lon_out;
            if (j <= j_cap) {
                const double y = y_south + (y_cap - y_south) * (j - 1) / (j_cap - 1);
                lat_out = (2 * std::atan(std::exp(y)) - std::numbers::pi / 2) / deg;
                lon_out = lon;
            } else {
                const double t = static_cast<double>(j - j_cap) / (nj - j_cap);
                const double r = (1 - t) * rho_cap + t * r_min;
                const double sx = t * px + r * std::cos(lam), sy = t * py + r * std::sin(lam);
                lat_out = 90.0 - 2 * std::atan(std::hypot(sx, sy)) / deg;
                lon_out = std::atan2(sy, sx) / deg;
            }
            g.x(i, j) = lon_out < 0 ? lon_out + 360 : lon_out;
            g.y(i, j) = lat_out;
        }
    }
    return g;
}

} // namespace zirmo::bench
