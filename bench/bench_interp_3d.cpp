// One record of a 3-D run at the sizes users run: a field on 50 z-levels of a quarter-degree regular
// source (1440 x 720) with land on every level, drowned level by level, interpolated bilinearly onto
// a quarter-degree ORCA-like target (1442 x 1021, T-point fold) and vertically onto its 75 z-levels,
// masked with its 3-D mask. The first record builds the bilinear mapping (timed once, apart); a
// later record reads it from memory. Beside them, the vertical stage alone on columns of the same
// levels, with the walk over each column's intervals and with the 1-D scheme's own search.
#include "bench_main.hpp"
#include "interp/mod_interp.hpp"
#include "support/console.hpp"
#include "zirmo_gengrid/gengrid.hpp"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>

using namespace zirmo;

namespace {

constexpr int ni_in = 1440, nj_in = 720, nk_in = 50;
constexpr int ni_out = 1442, nj_out = 1021, nk_out = 75;

/// The levels of the generated grids, from 5 m to 5000 m, closer near the surface.
Array1f levels(int nk) {
    return gengrid::make_orca(gengrid::min_orca_columns_t, gengrid::min_orca_rows, gengrid::Pivot::t_point, nk).depth;
}

/// The field at a point and depth: the analytic field of the generated grids, cooling with depth.
float field_at(double lon, double lat, float depth) {
    return static_cast<float>(gengrid::analytic_field(lon, lat, 1) * std::exp(-double(depth) / 1500.0));
}

/// Everything one driver call is handed, as the domain set-ups would leave it.
struct Run3d {
    mod_conf::ninput_group ninput;
    mod_conf::n3d_group n3d;
    mod_conf::noutput_group noutput;
    mod_conf::nhtarget_group nhtarget;
    mod_conf::source_domain src;
    mod_conf::target_domain trg;
    mod_conf::record_fields f;
    mod_interp::InterpState state;
    Array3f record; // the record as read, land at the fill value

    [[nodiscard]] mod_interp::InterpSettings settings() const { return {ninput, n3d, noutput, nhtarget, "bench3d"}; }
};

void make_source(Run3d& r) {
    const gengrid::RegularGrid g = gengrid::make_regular(ni_in, nj_in);
    const Array1f depth = levels(nk_in);
    auto& s = r.src;
    s.ni_in = ni_in;
    s.nj_in = nj_in;
    s.nk_in = nk_in;
    s.nlat_inc_in = 1;
    s.nlon_inc_in = 1;
    s.lon_in.create(ni_in, 1);
    s.lat_in.create(nj_in, 1);
    for (int i = 1; i <= ni_in; ++i) s.lon_in(i, 1) = g.lon(i);
    for (int j = 1; j <= nj_in; ++j) s.lat_in(j, 1) = g.lat(j);
    s.mask_in.create(ni_in, nj_in, nk_in);
    s.depth_in.create(1, 1, nk_in); // z levels, held once as the set-up holds them
    for (int k = 1; k <= nk_in; ++k) s.depth_in(1, 1, k) = depth(k);
    r.record.create(ni_in, nj_in, nk_in);
    for (int k = 1; k <= nk_in; ++k)
        for (int j = 1; j <= nj_in; ++j)
            for (int i = 1; i <= ni_in; ++i) {
                const bool sea = gengrid::bathymetry_at(g.lon(i), g.lat(j)) > depth(k);
                s.mask_in(i, j, k) = sea ? 1 : 0;
                r.record(i, j, k) = sea ? field_at(g.lon(i), g.lat(j), depth(k)) : gengrid::fill_value;
            }
    s.mask_in_b = s.mask_in;
}

void make_target(Run3d& r) {
    const gengrid::OrcaGrid g = gengrid::make_orca(ni_out, nj_out, gengrid::Pivot::t_point, nk_out);
    auto& t = r.trg;
    t.ni_out = ni_out;
    t.nj_out = nj_out;
    t.nk_out = nk_out;
    t.lon_out = g.lon;
    for (double& x : t.lon_out.values()) x = x < 0.0 ? x + 360.0 : x; // as the target set-up shifts them
    t.lat_out = g.lat;
    t.mask_out = g.mask3;
    t.depth_out.create(1, 1, nk_out);
    for (int k = 1; k <= nk_out; ++k) t.depth_out(1, 1, k) = g.depth(k);
    r.f.data3d_tmp.create(ni_out, nj_out, nk_in);
    r.f.depth_in_trgt2d.create(1, 1, nk_in);
    r.f.data3d_out.create(ni_out, nj_out, nk_out);
}

Run3d make_run() {
    Run3d r;
    r.ninput.ewper = 0;
    r.ninput.ldrown = true;
    r.ninput.lregin = true;
    r.ninput.cv_in = "thetao";
    r.ninput.vmin = -5.0F;
    r.ninput.vmax = 40.0F;
    r.noutput.cmethod = "bilin";
    r.nhtarget.lmout = true;
    r.nhtarget.rmaskvalue = -9999.0F;
    r.nhtarget.ewper_out = 2;
    make_source(r);
    make_target(r);
    r.f.l_first_call_interp_routine = true;
    return r;
}

void record_call(Run3d& r) {
    console::Capture quiet; // the level lines and the mapping build's report
    mod_interp::interp_3d(r.settings(), r.src, r.trg, r.f, r.state);
}

double peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

/// The working directory for the mapping file of the run, removed at the end.
struct MappingDir {
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "zirmo_bench_interp_3d";
    MappingDir() {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~MappingDir() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
    MappingDir(const MappingDir&) = delete;
    MappingDir& operator=(const MappingDir&) = delete;
};

void BM_Interp3d_Record(benchmark::State& state) {
    MappingDir dir;
    Run3d r = make_run();
    r.f.data3d_in = r.record;
    const auto t0 = std::chrono::steady_clock::now();
    record_call(r); // the first record: the mapping is built, written and read
    const double first = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (auto _ : state) {
        state.PauseTiming();
        r.f.data3d_in = r.record; // the driver works on the record in place
        state.ResumeTiming();
        record_call(r);
        benchmark::DoNotOptimize(r.f.data3d_out.data());
    }
    long sea = 0, out_of_bounds = 0;
    for (int k = 1; k <= nk_out; ++k)
        for (int j = 1; j <= nj_out; ++j)
            for (int i = 1; i <= ni_out; ++i) {
                if (r.trg.mask_out(i, j, k) != 1) continue;
                ++sea;
                const float v = r.f.data3d_out(i, j, k);
                out_of_bounds += v < -5.0F || v > 40.0F ? 1 : 0;
            }
    state.counters["first_record_s"] = first;
    state.counters["sea_points"] = static_cast<double>(sea);
    state.counters["sea_out_of_bounds"] = static_cast<double>(out_of_bounds);
    state.counters["peak_rss_MB"] = peak_rss_mb();
}

/// Columns of the target grid's size: 50 source levels with values varying from column to column,
/// 75 target levels, every target level within the source column or below it.
struct Columns {
    Array3f depth_src, data_src, depth_trg;
    Array3f data_trg;
};

Columns make_columns(int ncol) {
    const Array1f zs = levels(nk_in), zt = levels(nk_out);
    Columns c{Array3f(ncol, 1, nk_in), Array3f(ncol, 1, nk_in), Array3f(ncol, 1, nk_out), Array3f(ncol, 1, nk_out)};
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(-1.0F, 1.0F);
    for (int i = 1; i <= ncol; ++i) {
        for (int k = 1; k <= nk_in; ++k) {
            c.depth_src(i, 1, k) = zs(k);
            c.data_src(i, 1, k) = 20.0F * std::exp(-zs(k) / 1000.0F) + u(gen);
        }
        for (int k = 1; k <= nk_out; ++k) c.depth_trg(i, 1, k) = zt(k);
    }
    return c;
}

using ColumnFn = void (*)(View<const float, 1>, View<const float, 1>, View<const float, 1>, View<float, 1>,
                          mod_akima_1d::Akima1dWork&);

void columns(benchmark::State& state, ColumnFn fn) {
    const int ncol = ni_out * 100; // a hundred rows of the target
    Columns c = make_columns(ncol);
    mod_akima_1d::Akima1dWork work;
    for (auto _ : state) {
        for (int i = 1; i <= ncol; ++i)
            fn(c.depth_src.column(i, 1), c.data_src.column(i, 1), c.depth_trg.column(i, 1), c.data_trg.column(i, 1),
               work);
        benchmark::DoNotOptimize(c.data_trg.data());
    }
    state.counters["columns"] = ncol;
}

void BM_VerticalColumns_Walk(benchmark::State& s) { columns(s, &mod_interp::akima_1d_walk); }
void BM_VerticalColumns_Scheme(benchmark::State& s) {
    columns(s, [](View<const float, 1> x1, View<const float, 1> y1, View<const float, 1> x2, View<float, 1> y2,
                  mod_akima_1d::Akima1dWork& w) { mod_akima_1d::akima_1d(x1, y1, x2, y2, w); });
}

} // namespace

// A record takes seconds and its set-up builds the mapping: the mean of 3 records of one run.
BENCHMARK(BM_Interp3d_Record)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VerticalColumns_Walk)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_VerticalColumns_Scheme)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

int main(int argc, char** argv) { return zirmo::bench::run(argc, argv); }
