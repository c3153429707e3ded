// The nearest-point search at the sizes users run: a quarter-degree regular grid (1440 x 720) and
// a quarter-degree ORCA-like curvilinear grid (1442 x 1021), each as source onto the other. Both
// carry longitudes in [0, 360), as the grid set-ups hand them to the search.
#include "bench_grids.hpp"
#include "bench_main.hpp"
#include "grid_tools/mod_manip.hpp"
#include "support/console.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace zirmo;

namespace {

using bench::Grid;
using bench::orca_like;
using bench::regular_quarter_degree;

void run(benchmark::State& state, const Grid& trg, const Grid& src, int ewper) {
    const int ni = trg.x.extent(0), nj = trg.x.extent(1);
    Array2i ji(ni, nj), jj(ni, nj);
    for (auto _ : state) {
        console::Capture quiet; // the search's report and progress lines
        mod_manip::find_nearest_point(trg.x, trg.y, src.x, src.y, ewper, ji, jj);
        benchmark::DoNotOptimize(ji.data());
        benchmark::DoNotOptimize(jj.data());
    }
    long found = 0;
    for (std::int32_t v : ji.values()) found += v > 0 ? 1 : 0;
    state.counters["target_points"] = static_cast<double>(ji.size());
    state.counters["found"] = static_cast<double>(found);
}

void BM_RegularSourceOntoOrcaTarget(benchmark::State& state) { run(state, orca_like(), regular_quarter_degree(), 0); }

void BM_OrcaSourceOntoRegularTarget(benchmark::State& state) { run(state, regular_quarter_degree(), orca_like(), 2); }

} // namespace

BENCHMARK(BM_RegularSourceOntoOrcaTarget)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OrcaSourceOntoRegularTarget)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) { return zirmo::bench::run(argc, argv); }
