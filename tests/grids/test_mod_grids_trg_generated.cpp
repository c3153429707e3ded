// mod_grids: target domains set up on the project's generated grids: ORCA-like targets of
// both pivots with their masks and levels, and a regular target onto a regional source.
#include "grids/test_mod_grids_trg.hpp"

#include "zirmo_gengrid/gengrid.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::trg;
namespace gg = zirmo::gengrid;

namespace {

struct PivotCase {
    const char* name;
    gg::Pivot pivot;
    mg::north_fold fold;
    const char* message;
};

const PivotCase pivot_cases[] = {
    {"TPoint", gg::Pivot::t_point, mg::fold_t_pivot,
     "  Target grid is an ORCA T grid with north-pole T-point folding!"},
    {"FPoint", gg::Pivot::f_point, mg::fold_f_pivot,
     "  Target grid is an ORCA T grid with north-pole F-point folding!"},
};

class OrcaTarget : public ::testing::TestWithParam<PivotCase> {};

/// A run onto the grid `g`, written to "orca.nc", masked by its mask variable `cv_lsm`.
void onto_orca(TargetRun& r, const gg::OrcaGrid& g, const char* cv_lsm) {
    gg::write_orca("orca.nc", g);
    r.target_file("orca.nc", false);
    r.c.nhtarget.lmout = true;
    r.c.nhtarget.cf_lsm_out = "orca.nc";
    r.c.nhtarget.cv_lsm_out = cv_lsm;
}

} // namespace

// A 2-D run onto the ORCA-like grid, masked by its 2-D mask: sizes, the fold kind and its
// message, longitudes made positive for the interpolation and kept as read for the output.
TEST_P(OrcaTarget, FoldKindSizesAndMask) {
    const PivotCase& p = GetParam();
    ScratchDir scratch;
    const gg::OrcaGrid g = gg::make_orca(24, 18, p.pivot, 1);
    TargetRun r;
    onto_orca(r, g, "tmask2d");
    const Outcome o = r.trg_domain();
    ASSERT_FALSE(o.stopped);
    const auto& t = r.c.trg;
    EXPECT_EQ(t.ni_out, 24);
    EXPECT_EQ(t.nj_out, 18);
    EXPECT_EQ(t.i_orca_out, p.fold);
    EXPECT_EQ(t.gt_orca_out.ifold, p.fold);
    EXPECT_EQ(t.c_orca_out.str(), "T");
    EXPECT_TRUE(has_block(o.lines, {p.message, " "}));
    EXPECT_EQ(o.lines.back(), " ");
    EXPECT_EQ(o.lines[o.lines.size() - 2], p.message);
    EXPECT_EQ(t.lon_out_b, g.lon);
    for (int jj = 1; jj <= 18; ++jj)
        for (int ji = 1; ji <= 24; ++ji) {
            const double lon = g.lon(ji, jj);
            ASSERT_EQ(t.lon_out(ji, jj), lon < 0.0 ? lon + 360.0 : lon);
            ASSERT_EQ(t.mask_out(ji, jj, 1), g.mask(ji, jj));
            ASSERT_EQ(t.ignore(ji, jj), 1);
        }
    EXPECT_EQ(t.nlat_inc_out, 1);
    EXPECT_EQ(t.jj_ex_top, 0);
    EXPECT_EQ(t.jj_ex_btm, 0);
}

// A 3-D run onto the same grid: its levels in every column, its 3-D mask, and levels
// identical to those of a source on the same depths.
TEST_P(OrcaTarget, ThreeDimensionalMaskAndLevels) {
    const PivotCase& p = GetParam();
    ScratchDir scratch;
    const gg::OrcaGrid g = gg::make_orca(24, 18, p.pivot, 6);
    TargetRun r;
    onto_orca(r, g, "tmask");
    r.source_levels(g.depth.values());
    r.c.n3d.cf_z_out = "orca.nc";
    r.c.n3d.cv_z_out = "deptht";
    const Outcome o = r.trg_domain();
    ASSERT_FALSE(o.stopped);
    const auto& t = r.c.trg;
    EXPECT_EQ(t.nk_out, 6);
    EXPECT_EQ(t.mask_out, g.mask3);
    ASSERT_EQ(t.depth_out.extents(), (std::array<int, 3>{1, 1, 6}));
    for (int jk = 1; jk <= 6; ++jk) ASSERT_EQ(t.depth_out(1, 1, jk), g.depth(jk));
    EXPECT_TRUE(t.l_identical_levels);
    EXPECT_EQ(t.i_orca_out, p.fold);
    EXPECT_TRUE(has_line(o.lines, " Opening 3D land-sea mask file on target grid: orca.nc"));
}

INSTANTIATE_TEST_SUITE_P(GeneratedTargets, OrcaTarget, ::testing::ValuesIn(pivot_cases), CaseName());

// The generator's regular grid read as a regular target onto a regional source (longitudes
// read 200 ... 250, latitudes -60 ... 70): sizes, both windows, the rows inside the source's
// latitudes and the masked southern rows, no fold.
TEST(GeneratedTargets, RegularTargetOntoARegionalSource) {
    ScratchDir scratch;
    const gg::RegularGrid g = gg::make_regular(90, 45);
    gg::write_regular("regular.nc", g, 1);
    TargetRun r;
    r.target_file("regular.nc", true, "lon", "lat");
    r.regional(200.0, 250.0, -60.0, 70.0);
    const Outcome o = r.trg_domain();
    ASSERT_FALSE(o.stopped);
    const auto& t = r.c.trg;
    ASSERT_EQ(t.ni_out, 90);
    ASSERT_EQ(t.nj_out, 45);

    // The expected rows straight from the grid's latitudes, which increase.
    int top = 0, btm = 0;
    for (int jj = 1; jj <= 45; ++jj) {
        if (g.lat(jj) < 70.0) top = jj;
        if (btm == 0 && g.lat(jj) > -60.0) btm = jj;
    }
    EXPECT_EQ(t.jj_ex_top, top);
    EXPECT_EQ(t.jj_ex_btm, btm);
    EXPECT_TRUE(has_line(o.lines, " jj_ex_top = " + std::to_string(top) + " " + zirmo::console::real_text(g.lat(top))));
    EXPECT_TRUE(has_line(o.lines, " jj_ex_btm = " + std::to_string(btm) + " " + zirmo::console::real_text(g.lat(btm))));
    EXPECT_TRUE(
        has_line(o.lines, "  => going to disregard points of target domain with lon <  200.00 and lon >  250.00"));
    EXPECT_TRUE(
        has_line(o.lines, "  => going to disregard points of target domain with lat <  -60.00 and lat >   70.00"));
    EXPECT_EQ(r.c.src.lon_min_1, -160.0);
    EXPECT_EQ(r.c.src.lon_max_1, -110.0);
    for (int jj = 1; jj <= 45; ++jj)
        for (int ji = 1; ji <= 90; ++ji) {
            const bool in = g.lon(ji) >= 200.0 && g.lon(ji) <= 250.0 && g.lat(jj) >= -60.0 && g.lat(jj) <= 70.0;
            ASSERT_EQ(t.ignore(ji, jj), in ? 1 : 0) << ji << ", " << jj;
            ASSERT_EQ(t.mask_out(ji, jj, 1), jj <= btm ? 0 : 1) << ji << ", " << jj;
        }
    EXPECT_EQ(t.i_orca_out, mg::fold_none);
    EXPECT_EQ(t.max_lat_out, g.lat(45));
    EXPECT_EQ(t.min_lat_out, g.lat(1));
}
