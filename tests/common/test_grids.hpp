// Mid-size grids of the test-grid generator as the schemes receive them, for the tests that
// compare one thread with several.
#pragma once

#include "common/test_arrays.hpp"
#include "common/test_common.hpp"
#include "support/array.hpp"
#include "support/threads.hpp"
#include "zirmo_gengrid/gengrid.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace zirmo::test {

/// A grid as 2-D coordinate arrays (ni, nj), degrees, longitudes in [0, 360).
struct Grid2d {
    Array2d x, y;
    Array2i16 mask; // (ni, nj) 1 sea, 0 land
};

/// Longitudes as the grid set-ups hand them to the schemes: the negative ones plus 360.
inline Array2d positive_longitudes(Array2d lon) {
    for (double& x : lon.values())
        if (x < 0.0) x += 360.0;
    return lon;
}

/// The generator's ORCA-like grid of nx x ny points, its longitudes in [0, 360) as the grid set-ups
/// hand them to the schemes.
inline Grid2d orca_grid(int nx, int ny, gengrid::Pivot pivot = gengrid::Pivot::t_point) {
    const gengrid::OrcaGrid g = gengrid::make_orca(nx, ny, pivot, 1);
    return {positive_longitudes(g.lon), g.lat, g.mask};
}

/// The generator's regular grid of ni x nj cell centres, spread over (ni, nj), with its land.
inline Grid2d regular_grid(int ni, int nj) {
    const gengrid::RegularGrid g = gengrid::make_regular(ni, nj);
    Grid2d r{Array2d(ni, nj), Array2d(ni, nj), Array2i16(ni, nj)};
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            r.x(i, j) = g.lon(i);
            r.y(i, j) = g.lat(j);
            r.mask(i, j) = gengrid::is_land(g.lon(i), g.lat(j)) ? 0 : 1;
        }
    return r;
}

/// The sea points of a mask as a target-domain mask: 1 at sea, 0 on land.
inline Array2i8 domain_of(const Array2i16& mask) {
    Array2i8 m(mask.extent(0), mask.extent(1));
    for (std::ptrdiff_t k = 0; k < m.size(); ++k) m.data()[k] = mask.data()[k] == 1 ? 1 : 0;
    return m;
}

/// True when the build shares loops among threads (OpenMP found).
#ifdef _OPENMP
inline constexpr bool built_with_threads = true;
#else
inline constexpr bool built_with_threads = false;
#endif

/// The fixture of the tests that compare one thread with several: skipped in a build without
/// OpenMP, where there is one form only.
template <class Base = ::testing::Test> class SeveralThreads : public Base {
  protected:
    void SetUp() override {
        if (!built_with_threads) GTEST_SKIP() << "built without OpenMP: every loop runs on one thread";
    }
};

/// True when a loop over the rows of a grid of ni x nj points runs on several threads when
/// `several_threads` are asked for: a comparison of one thread with several on that grid compares
/// two different runs.
inline bool rows_shared_out(int ni, int nj) {
    ThreadCount count(several_threads);
    return threads::team_for(nj, ni) > 1;
}

} // namespace zirmo::test
