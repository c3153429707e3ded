// Hand-filled domains for the interpolation drivers: a small regular source and a target on the
// same points, so that the Akima scheme hands the source values through unchanged and the steps
// around the scheme can be followed value by value.
#pragma once

#include "common/test_common.hpp"
#include "grids/mod_conf_values.hpp"
#include "interp/mod_interp.hpp"

#include <cmath>
#include <string>

namespace zirmo::test {

/// The parts of a run state the drivers are handed.
struct InterpRun {
    mod_conf::ninput_group ninput;
    mod_conf::n3d_group n3d;
    mod_conf::noutput_group noutput;
    mod_conf::nhtarget_group nhtarget;
    std::string cpat = "src-trg";
    mod_conf::source_domain src;
    mod_conf::target_domain trg;
    mod_conf::record_fields f;
    mod_interp::InterpState state;

    [[nodiscard]] mod_interp::InterpSettings settings() const { return {ninput, n3d, noutput, nhtarget, cpat}; }
    void run_2d() { mod_interp::interp_2d(settings(), src, trg, f, state); }
    void run_3d() { mod_interp::interp_3d(settings(), src, trg, f, state); }
};

/// Longitude of column i and latitude of row j of the test grids: a regional grid of 10-degree
/// steps from 0 E and 20 S.
inline double grid_lon(int i) { return 10.0 * (i - 1); }
inline double grid_lat(int j) { return -20.0 + 10.0 * (j - 1); }

/// The lines of a level or record whose land is not extrapolated.
inline const Lines drown_notice = {" -------------------", " DROWN NOT CALLED!!!", " -------------------"};

/// A distinct value at each point and level, exactly representable.
inline float pattern(int i, int j, int k = 1) { return static_cast<float>(100 * i + 10 * j + k) * 0.25F; }

/// The field of `pattern` on ni x nj points.
inline Array2f pattern_field(int ni, int nj) {
    Array2f a(ni, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) a(i, j) = pattern(i, j);
    return a;
}

/// The field of `pattern` on ni x nj points and nk levels.
inline Array3f pattern_field(int ni, int nj, int nk) {
    Array3f a(ni, nj, nk);
    for (int k = 1; k <= nk; ++k)
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) a(i, j, k) = pattern(i, j, k);
    return a;
}

/// A regular source of ni x nj points and nk levels (not periodic, sea everywhere, z levels every
/// 10 m from 5 m, held once) and a regular target on the same points with the same levels, method "akima",
/// bounds wide open, no extrapolation, no mask; the record holds `pattern`. With nk = 0 the 2-D
/// fields are created, else the 3-D ones.
inline InterpRun identity_run(int ni, int nj, int nk = 0) {
    InterpRun r;
    const int nl = nk == 0 ? 1 : nk;
    r.ninput.ewper = -1;
    r.ninput.vmax = 1.0E6F;
    r.ninput.vmin = -1.0E6F;
    r.ninput.cv_in = "sst";
    r.noutput.cmethod = "akima";
    r.nhtarget.lregout = true;

    auto& s = r.src;
    s.ni_in = ni;
    s.nj_in = nj;
    s.nk_in = nl;
    s.nlat_inc_in = 1;
    s.nlon_inc_in = 1;
    s.lon_in.create(ni, 1);
    s.lat_in.create(nj, 1);
    for (int i = 1; i <= ni; ++i) s.lon_in(i, 1) = grid_lon(i);
    for (int j = 1; j <= nj; ++j) s.lat_in(j, 1) = grid_lat(j);
    s.mask_in.create(ni, nj, nl);
    s.mask_in.fill(1);
    s.mask_in_b = s.mask_in;
    // z levels, held once as the set-up holds them.
    s.depth_in.create(1, 1, nl);
    for (int k = 1; k <= nl; ++k) s.depth_in(1, 1, k) = 5.0F + 10.0F * static_cast<float>(k - 1);

    auto& t = r.trg;
    t.ni_out = ni;
    t.nj_out = nj;
    t.nk_out = nl;
    t.nlat_inc_out = 1;
    t.lon_out = s.lon_in;
    t.lat_out = s.lat_in;
    t.lon_out_b = s.lon_in;
    t.mask_out.create(ni, nj, nl);
    t.mask_out.fill(1);
    t.depth_out = s.depth_in;

    // A source field without a missing value, as the driver would find it at the first record.
    r.state.missing_source = mod_interp::MissingSource{};

    auto& f = r.f;
    f.l_first_call_interp_routine = true;
    if (nk == 0) {
        f.data_in = pattern_field(ni, nj);
        f.data_out.create(ni, nj);
    } else {
        f.data3d_in = pattern_field(ni, nj, nk);
        f.data3d_tmp.create(ni, nj, nk);
        f.depth_in_trgt2d.create(1, 1, nk);
        f.data3d_out.create(ni, nj, nk);
    }
    return r;
}

/// The depths `d` (1, 1, nk) of z levels spread over every column of ni x nj.
inline Array3f in_every_column(const Array3f& d, int ni, int nj) {
    Array3f a(ni, nj, d.extent(2));
    for (int k = 1; k <= d.extent(2); ++k) a.level(k).fill(d(1, 1, k));
    return a;
}

/// The source of `r` on s-levels: depths of their own in every column (at first those of its z
/// levels in every column), as are its depths on the target grid.
inline void sigma_source(InterpRun& r) {
    r.n3d.ctype_z_in = "sigma";
    r.src.level_kind_in = mod_conf::level_kind::s;
    r.src.depth_in = in_every_column(r.src.depth_in, r.src.ni_in, r.src.nj_in);
    r.f.depth_in_trgt2d = in_every_column(r.f.depth_in_trgt2d, r.trg.ni_out, r.trg.nj_out);
}

/// The target of `r` on s-levels: depths of their own in every column.
inline void sigma_target(InterpRun& r) {
    r.n3d.ctype_z_out = "sigma";
    r.trg.level_kind_out = mod_conf::level_kind::s;
    r.trg.depth_out = in_every_column(r.trg.depth_out, r.trg.ni_out, r.trg.nj_out);
}

} // namespace zirmo::test
