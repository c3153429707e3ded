// The lateral boundary exchange of a quarter-degree ORCA-like target field (1442 x 1021): periodic
// edge columns, closed south row and the north fold, in single precision through the double copy as
// the 2-D driver applies it to every output record (T-point pivot, T points, sign +1), and in double
// precision for a vector-like field on F points (F-point pivot, sign -1).
#include "bench_main.hpp"
#include "boundaries/mod_nemotools.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace zirmo;

namespace {

constexpr int ni = 1442, nj = 1021;

template <class T> Array<T, 2> field() {
    Array<T, 2> f(ni, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) f(i, j) = static_cast<T>(std::sin(0.01 * i) * std::cos(0.013 * j));
    return f;
}

void BM_LbcLnkR4TPivot(benchmark::State& state) {
    Array2f f = field<float>();
    for (auto _ : state) {
        mod_nemotools::lbc_lnk_2d_r4(4, f, 'T', 1.0);
        benchmark::DoNotOptimize(f.data());
    }
}

void BM_LbcLnkR8FPivot(benchmark::State& state) {
    Array2d f = field<double>();
    for (auto _ : state) {
        mod_nemotools::lbc_lnk_2d_r8(6, f, 'F', -1.0);
        benchmark::DoNotOptimize(f.data());
    }
}

} // namespace

BENCHMARK(BM_LbcLnkR4TPivot)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_LbcLnkR8FPivot)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv) { return zirmo::bench::run(argc, argv); }
