// The drivers on one thread and on several: the same prepared levels, horizontal levels, depths and
// target fields, bit for bit, and the same lines in the same order; z levels held once give the
// record of the same levels in every column.
#include "interp/mod_interp.hpp"

#include "common/test_common.hpp"
#include "common/test_grids.hpp"
#include "test_mod_interp_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace zirmo;
using test::InterpRun;
using test::same_bits;

namespace {

namespace gg = zirmo::gengrid;

struct Case {
    const char* name;
    const char* method; // "bilin" or "akima"
    bool sigma;         // source and target on s-levels (depths per point), else z-levels
    bool ldrown;        // land of the source levels extrapolated
    int ismooth;        // smoothing passes of the source levels
    bool lmout;         // output masked
    bool identical;     // source and target levels identical: no vertical stage
};

constexpr int ni_in = 180, nj_in = 90, nk_in = 8;
constexpr int ni_out = 242, nj_out = 199;

// Depth of level k of nk at a point of sea-floor depth h: z-levels from the generator, s-levels
// from the floor (level 1) up.
float depth_at(const Case& c, int k, int nk, float h, const Array1f& z) {
    if (!c.sigma) return z(k);
    return h * (static_cast<float>(nk - k) + 0.5F) / static_cast<float>(nk);
}

// The settings both drivers' cases share: a periodic regular source, bounds, a masked target with
// its two-column overlap.
InterpRun base_run(const char* method, bool ldrown, bool lmout) {
    InterpRun r;
    r.ninput.ewper = 0;
    r.ninput.ldrown = ldrown;
    r.ninput.lregin = true;
    r.ninput.vmin = -5.0F;
    r.ninput.vmax = 40.0F;
    r.noutput.cmethod = method;
    r.nhtarget.lmout = lmout;
    r.nhtarget.rmaskvalue = -9999.0F;
    r.nhtarget.ewper_out = 2;
    return r;
}

// The source domain of the generator's regular grid g, given as two axes, with nk levels.
void regular_source(InterpRun& r, const gg::RegularGrid& g, int nk) {
    auto& s = r.src;
    s.ni_in = g.lon.extent(0);
    s.nj_in = g.lat.extent(0);
    s.nk_in = nk;
    s.nlat_inc_in = 1;
    s.nlon_inc_in = 1;
    s.lon_in.create(s.ni_in, 1);
    s.lat_in.create(s.nj_in, 1);
    for (int i = 1; i <= s.ni_in; ++i) s.lon_in(i, 1) = g.lon(i);
    for (int j = 1; j <= s.nj_in; ++j) s.lat_in(j, 1) = g.lat(j);
    s.mask_in.create(s.ni_in, s.nj_in, nk);
}

// The target domain of the generator's ORCA-like grid o, longitudes in [0, 360).
void orca_target(InterpRun& r, const gg::OrcaGrid& o) {
    auto& t = r.trg;
    t.ni_out = o.lon.extent(0);
    t.nj_out = o.lon.extent(1);
    t.nk_out = o.mask3.extent(2);
    t.lon_out = test::positive_longitudes(o.lon);
    t.lat_out = o.lat;
    t.i_orca_out = mod_manip::north_fold::t_pivot;
    t.c_orca_out = "T";
    t.mask_out = o.mask3;
    r.f.l_first_call_interp_routine = true;
}

// A regular source with land on every level, onto the ORCA-like grid.
InterpRun make_run(const Case& c) {
    const int nk_out = c.identical ? nk_in : 12;
    InterpRun r = base_run(c.method, c.ldrown, c.lmout);
    r.ninput.ismooth = c.ismooth;
    r.ninput.cv_in = "thetao";
    r.n3d.ctype_z_in = c.sigma ? "sigma" : "z";
    r.n3d.ctype_z_out = c.sigma ? "sigma" : "z";

    const gg::RegularGrid g = gg::make_regular(ni_in, nj_in);
    const Array1f z_in = gg::make_orca(4, 4, gg::Pivot::t_point, nk_in).depth;
    regular_source(r, g, nk_in);
    auto& s = r.src;
    // z levels are held once, as column (1, 1); s-levels in every column.
    const auto kind = c.sigma ? mod_conf::level_kind::s : mod_conf::level_kind::z;
    const bool once = mod_conf::one_depth_column(kind);
    s.level_kind_in = kind;
    s.depth_in.create(once ? 1 : ni_in, once ? 1 : nj_in, nk_in);
    r.f.data3d_in.create(ni_in, nj_in, nk_in);
    for (int k = 1; k <= nk_in; ++k)
        for (int j = 1; j <= nj_in; ++j)
            for (int i = 1; i <= ni_in; ++i) {
                const float h = std::max(gg::bathymetry_at(g.lon(i), g.lat(j)), gg::min_sea_depth);
                const float d = depth_at(c, k, nk_in, h, z_in);
                const bool sea = gg::bathymetry_at(g.lon(i), g.lat(j)) > d;
                s.mask_in(i, j, k) = sea ? 1 : 0;
                if (!once || (i == 1 && j == 1)) s.depth_in(i, j, k) = d;
                r.f.data3d_in(i, j, k) =
                    sea ? static_cast<float>(gg::analytic_field(g.lon(i), g.lat(j), 1) * std::exp(-double(d) / 1500.0))
                        : gg::fill_value;
            }
    s.mask_in_b = s.mask_in;

    const gg::OrcaGrid o = gg::make_orca(ni_out, nj_out, gg::Pivot::t_point, nk_out);
    orca_target(r, o);
    auto& t = r.trg;
    t.l_identical_levels = c.identical;
    t.level_kind_out = kind;
    t.depth_out.create(once ? 1 : ni_out, once ? 1 : nj_out, nk_out);
    for (int k = 1; k <= nk_out; ++k)
        for (int j = 1; j <= t.depth_out.extent(1); ++j)
            for (int i = 1; i <= t.depth_out.extent(0); ++i)
                t.depth_out(i, j, k) = depth_at(c, k, nk_out, std::max(o.bathy(i, j), gg::min_sea_depth), o.depth);
    r.f.data3d_tmp.create(ni_out, nj_out, nk_in);
    r.f.depth_in_trgt2d.create(once ? 1 : ni_out, once ? 1 : nj_out, nk_in);
    r.f.data3d_out.create(ni_out, nj_out, nk_out);
    return r;
}

struct Record {
    InterpRun run;
    test::Outcome out;
};

// `records` records (two by default) of a run on `threads`, the mapping of the bilinear scheme
// built in a scratch directory; `adjust` changes the run before its first record.
Record two_records(int threads, const Case& c, const std::function<void(InterpRun&)>& adjust = {}, int records = 2) {
    return test::on_threads(threads, [&] {
        test::ScratchDir scratch;
        Record rec{make_run(c), {}};
        if (adjust) adjust(rec.run);
        const Array3f record = rec.run.f.data3d_in;
        rec.out = test::run_captured([&] {
            for (int n = 1; n <= records; ++n) {
                rec.run.f.data3d_in = record;
                rec.run.run_3d();
            }
        });
        return rec;
    });
}

class Interp3dThreads : public test::SeveralThreads<::testing::TestWithParam<Case>> {};

TEST_P(Interp3dThreads, SameRecordOnSeveralThreads) {
    const Case& c = GetParam();
    ASSERT_TRUE(test::rows_shared_out(ni_out, nj_out));
    const Record one = two_records(1, c);
    const Record several = two_records(test::several_threads, c);
    ASSERT_FALSE(one.out.stopped);
    EXPECT_TRUE(same_bits(one.run.f.data3d_in, several.run.f.data3d_in));
    EXPECT_TRUE(same_bits(one.run.f.data3d_tmp, several.run.f.data3d_tmp));
    EXPECT_TRUE(same_bits(one.run.f.depth_in_trgt2d, several.run.f.depth_in_trgt2d));
    EXPECT_TRUE(same_bits(one.run.f.data3d_out, several.run.f.data3d_out));
    EXPECT_TRUE(same_bits(one.run.trg.depth_out, several.run.trg.depth_out));
    EXPECT_TRUE(same_bits(one.run.src.depth_in, several.run.src.depth_in));
    EXPECT_EQ(one.run.f.nlev, several.run.f.nlev);
    EXPECT_EQ(one.out.lines, several.out.lines);
    // The levels are announced in order, once per record.
    std::vector<std::string> announced, in_order;
    for (const std::string& l : several.out.lines)
        if (l.starts_with("  Level : ")) announced.push_back(l);
    for (int n = 1; n <= 2; ++n)
        for (int k = 1; k <= nk_in; ++k) in_order.push_back("  Level : " + std::to_string(k));
    EXPECT_EQ(announced, in_order);
    // With the land of the source drowned, sea points of the target hold values within the bounds.
    if (!c.ldrown) return;
    long sea = 0, bounded = 0;
    for (int k = 1; k <= one.run.f.data3d_out.extent(2); ++k)
        for (int j = 1; j <= nj_out; ++j)
            for (int i = 1; i <= ni_out; ++i) {
                if (one.run.trg.mask_out(i, j, k) != 1) continue;
                ++sea;
                const float v = one.run.f.data3d_out(i, j, k);
                bounded += v >= -5.0F && v <= 40.0F ? 1 : 0;
            }
    EXPECT_GT(sea, 1000);
    EXPECT_EQ(bounded, sea);
}

INSTANTIATE_TEST_SUITE_P(Runs, Interp3dThreads,
                         ::testing::Values(Case{"BilinZLevelsDrownedMasked", "bilin", false, true, 0, true, false},
                                           Case{"AkimaSLevelsSmoothed", "akima", true, true, 2, false, false},
                                           Case{"BilinSLevelsNotDrowned", "bilin", true, false, 1, true, false},
                                           Case{"AkimaIdenticalLevels", "akima", false, true, 0, true, true}),
                         test::CaseName{});

// ---- z levels held once, as the set-ups hold them

/// The levels of `a` in the other order: level k becomes level nk + 1 - k.
template <class T> Array<T, 3> reversed_levels(const Array<T, 3>& a) {
    Array<T, 3> r = a;
    const int nk = a.extent(2);
    for (int k = 1; k <= nk; ++k) copy_view(a.level(nk + 1 - k), r.level(k));
    return r;
}

/// Column (1, 1) of depths that are the same in every column, as an array of one column.
Array3f held_once(const Array3f& d) {
    Array3f c(1, 1, d.extent(2));
    copy_view(d.column(1, 1), c.column(1, 1));
    return c;
}

/// The run of `make_run` made vertical only ("no_xy"): its target on the source grid, unmasked,
/// with the target's z levels.
void vertical_only(InterpRun& r) {
    auto& t = r.trg;
    const int nk_out = t.nk_out;
    r.noutput.cmethod = "no_xy";
    t.ni_out = ni_in;
    t.nj_out = nj_in;
    t.lon_out = r.src.lon_in;
    t.lat_out = r.src.lat_in;
    t.i_orca_out = mod_manip::north_fold::none;
    t.mask_out.create(ni_in, nj_in, nk_out);
    t.mask_out.fill(1);
    r.f.data3d_tmp.create(ni_in, nj_in, nk_in);
    r.f.data3d_out.create(ni_in, nj_in, nk_out);
}

/// The run of `make_run`, vertical only, with its source levels (record, mask, depths) and target
/// levels (depths) stored deepest first when asked, and its z levels held once when `once`, else
/// spread over every column as s-levels hold theirs.
std::function<void(InterpRun&)> levels(bool deepest_first, bool once) {
    return [=](InterpRun& r) {
        vertical_only(r);
        if (deepest_first) {
            r.f.data3d_in = reversed_levels(r.f.data3d_in);
            r.src.mask_in = reversed_levels(r.src.mask_in);
            r.src.mask_in_b = r.src.mask_in;
            r.src.depth_in = reversed_levels(r.src.depth_in);
            r.src.nz_inc_in = -1;
            r.trg.depth_out = reversed_levels(r.trg.depth_out);
            r.trg.nz_inc_out = -1;
        }
        if (once) return;
        r.src.level_kind_in = mod_conf::level_kind::s;
        r.trg.level_kind_out = mod_conf::level_kind::s;
        r.src.depth_in = test::in_every_column(r.src.depth_in, ni_in, nj_in);
        r.trg.depth_out = test::in_every_column(r.trg.depth_out, ni_in, nj_in);
        r.f.depth_in_trgt2d = test::in_every_column(r.f.depth_in_trgt2d, ni_in, nj_in);
    };
}

using DepthsHeldOnce = test::SeveralThreads<>;

// Depths held as one column give the record that the same depths held in every column give on one
// thread, with the levels stored either way (source and target both from the surface, both from
// the deepest level up), on several threads; the depths of column (1, 1), which the output's axis
// takes, are the same too. The levels are not interpolated horizontally ("no_xy"): the depths of
// every column reach the vertical stage as they are.
TEST_F(DepthsHeldOnce, GiveTheRecordOfDepthsInEveryColumn) {
    const Case c{"NoXyDrowned", "no_xy", false, true, 0, false, false};
    for (const bool deepest_first : {false, true}) {
        SCOPED_TRACE(deepest_first ? "levels stored deepest first" : "levels stored from the surface");
        const Record every = two_records(1, c, levels(deepest_first, false), 1);
        ASSERT_FALSE(every.out.stopped) << ::testing::PrintToString(every.out.lines);
        ASSERT_EQ(every.run.f.depth_in_trgt2d.extent(0), ni_in);
        const Record once = two_records(test::several_threads, c, levels(deepest_first, true), 1);
        ASSERT_EQ(once.run.trg.depth_out.extent(0), 1);
        EXPECT_TRUE(same_bits(once.run.f.data3d_out, every.run.f.data3d_out));
        EXPECT_TRUE(same_bits(once.run.f.data3d_tmp, every.run.f.data3d_tmp));
        EXPECT_TRUE(same_bits(once.run.trg.depth_out, held_once(every.run.trg.depth_out)));
        EXPECT_TRUE(same_bits(once.run.src.depth_in, held_once(every.run.src.depth_in)));
        EXPECT_EQ(once.run.f.nlev, every.run.f.nlev);
        EXPECT_EQ(once.out.lines, every.out.lines);
        // The source's land reaches the vertical stage extrapolated: every value within the bounds.
        for (const float v : once.run.f.data3d_out.values()) ASSERT_TRUE(v >= -5.0F && v <= 40.0F) << v;
    }
}

// ---- The 2-D driver: drowned source, the scheme, bounds, mask and the fold exchange of the target.

struct Case2d {
    const char* name;
    const char* method;
};

InterpRun make_run_2d(const Case2d& c) {
    InterpRun r = base_run(c.method, true, true);
    r.ninput.cv_in = "sst";
    const gg::RegularGrid g = gg::make_regular(360, 180);
    regular_source(r, g, 1);
    r.f.data_in.create(360, 180);
    const Array3f field = gg::regular_field(g, 1);
    for (int j = 1; j <= 180; ++j)
        for (int i = 1; i <= 360; ++i) {
            r.src.mask_in(i, j, 1) = gg::is_land(g.lon(i), g.lat(j)) ? 0 : 1;
            r.f.data_in(i, j) = field(i, j, 1);
        }
    r.src.mask_in_b = r.src.mask_in;
    orca_target(r, gg::make_orca(ni_out, nj_out, gg::Pivot::t_point, 1));
    r.f.data_out.create(ni_out, nj_out);
    return r;
}

struct Record2d {
    Array2f in, out;
    test::Outcome lines;
};

// Two records of a 2-D run on `threads`.
Record2d two_records_2d(int threads, const Case2d& c) {
    return test::on_threads(threads, [&] {
        test::ScratchDir scratch;
        InterpRun r = make_run_2d(c);
        const Array2f record = r.f.data_in;
        Record2d rec;
        rec.lines = test::run_captured([&] {
            for (int n = 1; n <= 2; ++n) {
                r.f.data_in = record;
                r.run_2d();
            }
        });
        rec.in = r.f.data_in;
        rec.out = r.f.data_out;
        return rec;
    });
}

class Interp2dThreads : public test::SeveralThreads<::testing::TestWithParam<Case2d>> {};

TEST_P(Interp2dThreads, SameRecordOnSeveralThreads) {
    ASSERT_TRUE(test::rows_shared_out(ni_out, nj_out));
    const Record2d one = two_records_2d(1, GetParam());
    const Record2d several = two_records_2d(test::several_threads, GetParam());
    ASSERT_FALSE(one.lines.stopped);
    EXPECT_TRUE(same_bits(one.in, several.in));
    EXPECT_TRUE(same_bits(one.out, several.out));
    EXPECT_EQ(one.lines.lines, several.lines.lines);
    const float v = one.out(ni_out / 2, nj_out / 3);
    EXPECT_TRUE(v == -9999.0F || (v >= -5.0F && v <= 40.0F));
}

INSTANTIATE_TEST_SUITE_P(Runs, Interp2dThreads,
                         ::testing::Values(Case2d{"Bilinear", "bilin"}, Case2d{"Akima", "akima"}), test::CaseName{});

} // namespace
