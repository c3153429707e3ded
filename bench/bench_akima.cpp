// The Akima schemes at the sizes users run. Horizontal: a quarter-degree regular source (1440 x 720,
// given as its two axes, periodic) onto a quarter-degree ORCA-like target (1442 x 1021), the first
// call of a run (work arrays created, every target point located) and a later call (cells read back
// from the cache), and the cell search alone by bisection and by the forward walk. Vertical: 50
// source levels onto 75 target levels in every column of the ORCA-like grid.
#include "bench_grids.hpp"
#include "bench_main.hpp"
#include "grid_tools/mod_manip.hpp"
#include "interp/mod_akima_1d.hpp"
#include "interp/mod_akima_2d.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

using namespace zirmo;

namespace {

using bench::deg;
using bench::Grid;

// The regular grid as the schemes receive a regular source: a longitude axis (ni, 1) and a
// latitude axis (nj, 1).
struct Axes {
    Array2d lon, lat;
};

Axes axes_of(const Grid& g) {
    const int ni = g.x.extent(0), nj = g.x.extent(1);
    Axes a{Array2d(ni, 1), Array2d(nj, 1)};
    for (int i = 1; i <= ni; ++i) a.lon(i, 1) = g.x(i, 1);
    for (int j = 1; j <= nj; ++j) a.lat(j, 1) = g.y(1, j);
    return a;
}

Array2f field_on(const Grid& g, double phase) {
    const int ni = g.x.extent(0), nj = g.x.extent(1);
    Array2f z(ni, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i)
            z(i, j) = static_cast<float>(20.0 * std::cos(g.y(i, j) * deg) + std::sin(3.0 * g.x(i, j) * deg + phase));
    return z;
}

// Source and target of the horizontal cases.
struct Horizontal {
    Grid src_grid = bench::regular_quarter_degree();
    Axes src = axes_of(src_grid);
    Grid trg = bench::orca_like();
    Array2f z1 = field_on(src_grid, 0.0);
    Array2f z2 = field_on(src_grid, 1.0);
};

constexpr int ewper_regular = 0; // the quarter-degree grid is global without overlap columns

void counters(benchmark::State& state, const Array2f& out) {
    long outside = 0;
    for (float v : out.values()) outside += v == mod_akima_2d::outside_source ? 1 : 0;
    state.counters["target_points"] = static_cast<double>(out.size());
    state.counters["zero"] = static_cast<double>(outside);
}

void BM_Akima2dFirstCall(benchmark::State& state) {
    const Horizontal h;
    Array2f out(h.trg.x.extent(0), h.trg.x.extent(1));
    for (auto _ : state) {
        mod_akima_2d::Akima2dState akima; // a run's first call creates its work arrays
        bool first = true;
        mod_akima_2d::akima_2d(akima, first, mod_akima_2d::north_fold::none, ewper_regular, h.src.lon, h.src.lat, h.z1,
                               h.trg.x, h.trg.y, out);
        benchmark::DoNotOptimize(out.data());
    }
    counters(state, out);
}

void BM_Akima2dLaterCall(benchmark::State& state) {
    const Horizontal h;
    Array2f out(h.trg.x.extent(0), h.trg.x.extent(1));
    mod_akima_2d::Akima2dState akima;
    bool first = true;
    mod_akima_2d::akima_2d(akima, first, mod_akima_2d::north_fold::none, ewper_regular, h.src.lon, h.src.lat, h.z1,
                           h.trg.x, h.trg.y, out);
    for (auto _ : state) {
        mod_akima_2d::akima_2d(akima, first, mod_akima_2d::north_fold::none, ewper_regular, h.src.lon, h.src.lat, h.z2,
                               h.trg.x, h.trg.y, out);
        benchmark::DoNotOptimize(out.data());
    }
    counters(state, out);
}

// The widened source coordinates of the horizontal cases.
struct WidenedSource {
    Array2d xp4, yp4;
};

WidenedSource widened_source(const Grid& g) {
    const int ni = g.x.extent(0), nj = g.x.extent(1);
    WidenedSource s{Array2d(ni + 4, nj + 4), Array2d(ni + 4, nj + 4)};
    Array2d z(ni, nj), zp4(ni + 4, nj + 4);
    mod_manip::fill_extra_bands(ewper_regular, g.x, g.y, z, s.xp4, s.yp4, zp4);
    return s;
}

void BM_Akima2dCellSearchBisection(benchmark::State& state) {
    const Horizontal h;
    const WidenedSource w = widened_source(h.src_grid);
    Array3i ixy(h.trg.x.extent(0), h.trg.x.extent(1), 2);
    for (auto _ : state) {
        mod_akima_2d::locate_cells(w.xp4, w.yp4, h.trg.x, h.trg.y, ixy);
        benchmark::DoNotOptimize(ixy.data());
    }
    state.counters["bisection"] = mod_akima_2d::cells_by_bisection(w.xp4, w.yp4) ? 1 : 0;
}

void BM_Akima2dCellSearchWalk(benchmark::State& state) {
    const Horizontal h;
    const WidenedSource w = widened_source(h.src_grid);
    const mod_akima_2d::Box box = mod_akima_2d::source_box(w.xp4, w.yp4);
    const int ni2 = h.trg.x.extent(0), nj2 = h.trg.x.extent(1);
    Array3i ixy(ni2, nj2, 2);
    for (auto _ : state) {
        for (int jj = 1; jj <= nj2; ++jj)
            for (int ji = 1; ji <= ni2; ++ji) {
                const double x = h.trg.x(ji, jj), y = h.trg.y(ji, jj);
                if (!mod_akima_2d::inside(box, x, y)) continue;
                const mod_akima_2d::Cell c = mod_akima_2d::find_cell_walk(w.xp4, w.yp4, x, y);
                ixy(ji, jj, 1) = c.i;
                ixy(ji, jj, 2) = c.j;
            }
        benchmark::DoNotOptimize(ixy.data());
    }
}

// Depths of n levels from `top` to `bottom` metres, closer near the surface.
Array1f levels(int n, double top, double bottom) {
    Array1f d(n);
    for (int k = 1; k <= n; ++k) {
        const double s = static_cast<double>(k - 1) / (n - 1);
        d(k) = static_cast<float>(top + (bottom - top) * s * s);
    }
    return d;
}

void BM_Akima1dColumns(benchmark::State& state) {
    const Grid trg = bench::orca_like();
    const int ni = trg.x.extent(0), nj = trg.x.extent(1), nk_in = 50, nk_out = 75;
    const Array1f depth_in = levels(nk_in, 5.0, 5500.0);
    const Array1f depth_out = levels(nk_out, 0.5, 5800.0); // reaches beyond both ends
    // The horizontally interpolated source levels and the result, (ni, nj, nk) as the 3-D field is held.
    Array3f src(ni, nj, nk_in), out(ni, nj, nk_out);
    for (int k = 1; k <= nk_in; ++k)
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i)
                src(i, j, k) = static_cast<float>(2.0 + 25.0 * std::cos(trg.y(i, j) * deg) *
                                                            std::exp(-double(depth_in(k)) / 800.0));
    mod_akima_1d::Akima1dWork work;
    for (auto _ : state) {
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i)
                mod_akima_1d::akima_1d(depth_in, src.column(i, j), depth_out, out.column(i, j), work);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["columns"] = static_cast<double>(ni) * nj;
}

} // namespace

namespace {
void median_of_three(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
}
} // namespace

BENCHMARK(BM_Akima2dFirstCall)->Apply(median_of_three);
BENCHMARK(BM_Akima2dLaterCall)->Apply(median_of_three);
BENCHMARK(BM_Akima2dCellSearchBisection)->Apply(median_of_three);
BENCHMARK(BM_Akima2dCellSearchWalk)->Apply(median_of_three)->Iterations(1);
BENCHMARK(BM_Akima1dColumns)->Apply(median_of_three);

int main(int argc, char** argv) { return zirmo::bench::run(argc, argv); }
