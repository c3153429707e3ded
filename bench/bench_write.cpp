// The output file's writers at the sizes users run: records of a field on a quarter-degree
// ORCA-like target (1442 x 1021, land at the fill value) written by `p2d_t`, and a few levels of a
// 3-D field by `p3d_t`, on one thread (through the netCDF library) and on 8 (chunks compressed side
// by side). A file of one record holds the definition and the coordinates beside its record; the
// cost of one more record is the difference between the files of 12 records and of 1.
#include "netcdf_io/io_ezcdf.hpp"
#include "zirmo_gengrid/gengrid.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

using namespace zirmo;
namespace io = zirmo::io_ezcdf;

namespace {

constexpr float fill = -9999.0f;
constexpr int nx = 1442;
constexpr int ny = 1021;

/// The target grid and the records of a field on it, land at the fill value.
struct Target {
    gengrid::OrcaGrid g;
    Array3f records; // (nx, ny, nt)
    Array1d times;   // (nt)

    Target(int nz, int nt)
        : g(gengrid::make_orca(nx, ny, gengrid::Pivot::t_point, nz)), records(gengrid::sampled_field(g.lon, g.lat, nt)),
          times(gengrid::record_times(nt)) {
        for (int n = 1; n <= nt; ++n)
            for (int j = 1; j <= ny; ++j)
                for (int i = 1; i <= nx; ++i)
                    if (g.mask(i, j) == 0) records(i, j, n) = fill;
    }
};

std::string scratch(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

/// A file of `lt` records written by `p2d_t` on `threads` threads.
void BM_P2dFile(benchmark::State& state) {
    const Target t(1, 12);
    const int threads = static_cast<int>(state.range(0));
    const int lt = static_cast<int>(state.range(1));
    const std::string cf = scratch("zirmo_bench_write_2d.nc");
    for (auto _ : state) {
        io::writer_state st;
        st.compress_threads = threads;
        io::nc_out_handles h;
        for (int jt = 1; jt <= lt; ++jt) {
            io::p2d_t(h, st, lt, jt, t.g.lon, t.g.lat, t.times, t.records.level(jt), cf, "nav_lon", "nav_lat",
                      "time_counter", "sosstsst", fill);
        }
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(cf)) / 1.0e6;
    std::filesystem::remove(cf);
}

/// A file of 2 records of 10 levels written by `p3d_t` on `threads` threads.
void BM_P3dFile(benchmark::State& state) {
    constexpr int nz = 10;
    constexpr int lt = 2;
    const Target t(1, nz);
    Array3f level_field(nx, ny, nz);
    for (int k = 1; k <= nz; ++k)
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                const float v = t.records(i, j, k);
                level_field(i, j, k) = v == fill ? fill : v - 0.5f * static_cast<float>(k);
            }
    Array1d depth(nz);
    for (int k = 1; k <= nz; ++k) depth(k) = 5.0 + 10.0 * (k - 1);
    const int threads = static_cast<int>(state.range(0));
    const std::string cf = scratch("zirmo_bench_write_3d.nc");
    for (auto _ : state) {
        io::writer_state st;
        st.compress_threads = threads;
        io::nc_out_handles h;
        for (int jt = 1; jt <= lt; ++jt) {
            io::p3d_t(h, st, lt, jt, t.g.lon, t.g.lat, depth, t.times, level_field, cf, "nav_lon", "nav_lat", "deptht",
                      "time_counter", "votemper", fill);
        }
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(cf)) / 1.0e6;
    std::filesystem::remove(cf);
}

// One iteration per repetition: a file takes seconds; the figures are the median of 3.
void timed_once(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
}

} // namespace

BENCHMARK(BM_P2dFile)
    ->ArgNames({"threads", "records"})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Args({1, 12})
    ->Args({8, 12})
    ->Apply(timed_once);
BENCHMARK(BM_P3dFile)->ArgName("threads")->Arg(1)->Arg(8)->Apply(timed_once);

BENCHMARK_MAIN();
