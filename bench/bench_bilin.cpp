// The bilinear scheme at the sizes users run: a quarter-degree regular source (1440 x 720, with the
// two pole rows the scheme adds to it) onto a quarter-degree ORCA-like target (1442 x 1021), and the
// ORCA-like grid as source onto the regular grid. For each: the mapping build (nearest-point search,
// quadrants, local coordinates, codes), the write of the mapping file, timed apart (on one thread
// and on 8), and one apply of the mapping to a field.
#include "bench_grids.hpp"
#include "bench_main.hpp"
#include "interp/mod_bilin_2d.hpp"
#include "support/console.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

using namespace zirmo;
namespace bl = zirmo::mod_bilin_2d;

namespace {

using bench::Grid;

/// A source as the 2-D driver hands it to the scheme (`lregin` for the regular one), with the
/// coordinates the scheme hands on to the builder (the regular one with its two pole rows), its
/// periodicity and a smooth field.
struct Source {
    Grid g;       // as the driver hands it
    Array2f z;    // field on g
    bool lregin;  // g is regular
    int ewper;    // east-west periodicity
    Grid g_build; // as the scheme hands it to the builder
};

Array2f smooth_field(const Grid& g) {
    Array2f z(g.x.extent(0), g.x.extent(1));
    for (int j = 1; j <= g.x.extent(1); ++j)
        for (int i = 1; i <= g.x.extent(0); ++i)
            z(i, j) = static_cast<float>(15.0 + 10.0 * std::cos(g.y(i, j) * bench::deg) *
                                                    std::sin(2.0 * g.x(i, j) * bench::deg));
    return z;
}

/// The regular grid; its top row (89.875) lies within a row step of the pole, so the scheme adds
/// rows at 90 and 90.125 before it builds the mapping.
Source regular_source() {
    Grid r = bench::regular_quarter_degree();
    Array2f z = smooth_field(r);
    Grid e{Array2d(1440, 722), Array2d(1440, 722)};
    Array2f ze(1440, 722);
    mod_manip::ext_north_to_90_regg(r.x, r.y, z, e.x, e.y, ze);
    return {std::move(r), std::move(z), true, 0, std::move(e)};
}

Source orca_source() {
    Grid o = bench::orca_like();
    Array2f z = smooth_field(o);
    Grid b{o.x, o.y};
    return {std::move(o), std::move(z), false, 2, std::move(b)};
}

/// A source and a target.
struct Pair {
    Source src;
    Grid trg;
};

Pair regular_onto_orca() { return {regular_source(), bench::orca_like()}; }
Pair orca_onto_regular() { return {orca_source(), bench::regular_quarter_degree()}; }

bl::MappingBuild compute(const Pair& p) {
    mod_manip::DistanceCache cache;
    console::Capture quiet; // the search's report and progress lines
    const Grid& g = p.src.g_build;
    return bl::compute_mapping(p.src.ewper, g.x, g.y, p.trg.x, p.trg.y, std::nullopt, cache);
}

void build(benchmark::State& state, const Pair& p) {
    long found = 0;
    for (auto _ : state) {
        const bl::MappingBuild b = compute(p);
        benchmark::DoNotOptimize(b.mapping.rab.data());
        found = 0;
        for (std::int16_t c : b.mapping.ipb.values()) found += c == bl::ipb_found ? 1 : 0;
    }
    state.counters["target_points"] = static_cast<double>(p.trg.x.extent(0)) * p.trg.x.extent(1);
    state.counters["found"] = static_cast<double>(found);
}

void write(benchmark::State& state, const Pair& p) {
    const bl::MappingBuild b = compute(p);
    const std::filesystem::path cf = std::filesystem::temp_directory_path() / "zirmo_mapping_bench_bilin.nc";
    const Grid& g = p.src.g_build;
    io_ezcdf::mapping_state file_state;
    file_state.compress_threads = static_cast<int>(state.range(0));
    for (auto _ : state) bl::write_mapping(file_state, cf.string(), g.x, g.y, p.trg.x, p.trg.y, b);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(cf)) / 1.0e6;
    std::filesystem::remove(cf);
}

/// One later call of a run: the source coordinates of the call (and the pole rows of the regular
/// source) and the stored mapping applied to one field.
void apply(benchmark::State& state, const Pair& p) {
    bl::BilinState st;
    st.mapping = compute(p).mapping;
    Array2f z2(p.trg.x.extent(0), p.trg.x.extent(1));
    bool first = false;
    for (auto _ : state) {
        bl::bilin_2d(st, first, p.src.lregin, bl::north_fold::none, p.src.ewper, p.src.g.x, p.src.g.y, p.src.z, p.trg.x,
                     p.trg.y, z2, "bench");
        benchmark::DoNotOptimize(z2.data());
    }
}

void BM_MappingBuild_RegularOntoOrca(benchmark::State& s) { build(s, regular_onto_orca()); }
void BM_MappingBuild_OrcaOntoRegular(benchmark::State& s) { build(s, orca_onto_regular()); }
void BM_MappingWrite_RegularOntoOrca(benchmark::State& s) { write(s, regular_onto_orca()); }
void BM_MappingWrite_OrcaOntoRegular(benchmark::State& s) { write(s, orca_onto_regular()); }
void BM_Apply_RegularOntoOrca(benchmark::State& s) { apply(s, regular_onto_orca()); }
void BM_Apply_OrcaOntoRegular(benchmark::State& s) { apply(s, orca_onto_regular()); }

} // namespace

// One iteration per repetition: a build takes seconds; the figures are the median of 3.
BENCHMARK(BM_MappingBuild_RegularOntoOrca)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_MappingBuild_OrcaOntoRegular)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
// The writes on one thread (through the netCDF library) and on 8 (chunks compressed side by side).
void on_1_and_8_threads(benchmark::internal::Benchmark* b) {
    b->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
}
BENCHMARK(BM_MappingWrite_RegularOntoOrca)->Apply(on_1_and_8_threads);
BENCHMARK(BM_MappingWrite_OrcaOntoRegular)->Apply(on_1_and_8_threads);
BENCHMARK(BM_Apply_RegularOntoOrca)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_Apply_OrcaOntoRegular)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

int main(int argc, char** argv) { return zirmo::bench::run(argc, argv); }
