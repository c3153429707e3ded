// Land extrapolation of a quarter-degree field (1440 x 720, periodic east-west) with continents:
// about 30 % land, one continent across the periodic edge whose inland points lie up to 280 points
// from the sea, a southern polar cap and a few islands; ni/2 passes and 5 smoothing passes, as the
// 2-D driver calls it on a source record. The straightforward form is timed beside it. With
// OMP_NUM_THREADS above 1 the threads share the bands of rows of every pass.
#include "bench_grids.hpp"
#include "bench_main.hpp"
#include "boundaries/mod_drown.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

using namespace zirmo;

namespace {

constexpr int ni = 1440, nj = 720;

// 0 on land, 1 at sea.
Array2i16 continents() {
    Array2i16 m(ni, nj);
    for (int j = 1; j <= nj; ++j) {
        for (int i = 1; i <= ni; ++i) {
            // The main continent: an ellipse of 330 x 280 points centred on column 1300, row 380,
            // measured across the periodic edge.
            const double di = std::min(std::abs(i - 1300.0), ni - std::abs(i - 1300.0)) / 330.0;
            const double dj = (j - 380.0) / 280.0;
            const bool continent = di * di + dj * dj < 1.0;
            const bool cap = j <= 12;
            const bool island = (std::abs(i - 600.0) < 40 && std::abs(j - 500.0) < 30) ||
                                (std::abs(i - 800.0) < 25 && std::abs(j - 200.0) < 60);
            m(i, j) = continent || cap || island ? 0 : 1;
        }
    }
    return m;
}

// A smooth sea field, and the fill value of a missing-value source on land.
Array2f record(const Array2i16& mask) {
    Array2f f(ni, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i)
            f(i, j) = mask(i, j) != 0 ? static_cast<float>(15.0 + 10.0 * std::cos((j - 360.5) * bench::deg / 4) +
                                                           std::sin(i * bench::deg))
                                      : 1.0e20f;
    return f;
}

using DrownFn = void (*)(int, View<float, 2>, View<const std::int16_t, 2>, int, int);

void run(benchmark::State& state, DrownFn fn) {
    const Array2i16 mask = continents();
    const Array2f start = record(mask);
    long land = 0;
    for (std::int16_t v : mask.values()) land += v == 0 ? 1 : 0;
    Array2f f = start;
    for (auto _ : state) {
        state.PauseTiming();
        f = start;
        state.ResumeTiming();
        fn(0, f, mask, ni / 2, mod_drown::default_smooth_passes);
        benchmark::DoNotOptimize(f.data());
    }
    long unfilled = 0;
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) unfilled += mask(i, j) == 0 && f(i, j) == 0.0f ? 1 : 0;
    state.counters["land_percent"] = 100.0 * static_cast<double>(land) / (ni * nj);
    state.counters["land_left_at_0"] = static_cast<double>(unfilled);
}

void BM_DrownFrontier(benchmark::State& state) { run(state, &mod_drown::drown); }

void BM_DrownReference(benchmark::State& state) { run(state, &mod_drown::drown_reference); }

} // namespace

BENCHMARK(BM_DrownFrontier)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_DrownReference)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) { return zirmo::bench::run(argc, argv); }
