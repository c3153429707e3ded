// What the tests of land extrapolation share: random fields and masks, and the first point where
// two fields differ in their bits.
#pragma once

#include "support/array.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>

namespace zirmo::test::drown {

/// Random fields in -10 ... 10 and random masks, from a seed.
struct Random {
    std::mt19937 gen;
    explicit Random(unsigned seed) : gen(seed) {}
    Array2f field(int ni, int nj) {
        std::uniform_real_distribution<float> d(-10.0f, 10.0f);
        Array2f a(ni, nj);
        for (float& v : a.values()) v = d(gen);
        return a;
    }
    /// 1 at a share `share` of the points, 0 elsewhere.
    template <class T = std::int16_t> Array<T, 2> mask(int ni, int nj, double share) {
        std::bernoulli_distribution d(share);
        Array<T, 2> m(ni, nj);
        for (T& v : m.values()) v = d(gen) ? 1 : 0;
        return m;
    }
};

/// The first point where two fields differ in their bits, or "" when they do not.
inline std::string first_difference(const Array2f& got, const Array2f& want) {
    if (got.extents() != want.extents()) return "different shapes";
    for (int j = 1; j <= got.extent(1); ++j)
        for (int i = 1; i <= got.extent(0); ++i)
            if (std::bit_cast<std::uint32_t>(got(i, j)) != std::bit_cast<std::uint32_t>(want(i, j)))
                return (::testing::Message()
                        << "(" << i << ", " << j << "): " << got(i, j) << " instead of " << want(i, j))
                    .GetString();
    return "";
}

} // namespace zirmo::test::drown
