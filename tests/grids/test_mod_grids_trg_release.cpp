// mod_grids: the release of both domains at the end of a run.
#include "grids/test_mod_grids_trg.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::trg;

namespace {

// One run setting with its expected outcome: the first flag and the two types go into the run
// state, and the three `_released` flags say which conditional arrays must be gone afterwards.
struct ReleaseCase {
    const char* name;
    bool l_int_3d;
    const char *ctype_z_in, *ctype_z_out;
    bool three_d_released, bathy_in_released, bathy_out_released;
};

// Each bathymetry follows the type of its own side, and only in a 3-D run: "z" to "sigma" drops
// `bathy_out` and keeps `bathy_in`. The trailing blank in the last row's "sigma " must not change
// the result.
const ReleaseCase release_cases[] = {
    // A 2-D run releases the arrays of both domains that every run has, whatever the types say.
    {"TwoDimensions", false, "sigma", "sigma", false, false, false},
    {"ZToZ", true, "z", "z", true, false, false},
    {"ZToSigma", true, "z", "sigma", true, false, true},
    {"SigmaToZ", true, "sigma", "z", true, true, false},
    {"SigmaToSigma", true, "sigma ", "sigma", true, true, true},
};

class Release : public ::testing::TestWithParam<ReleaseCase> {};

/// Every array of both domains, created small, as a 3-D s-coordinate run has them.
void create_all(zirmo::mod_conf::RunState& c) {
    // Source arrays are 2 x 2 with 3 levels and target arrays 3 x 3 with 2 levels; `data3d_tmp`
    // and `depth_in_trgt2d` pair the target's 3 x 3 with the source's 3 levels.
    auto& s = c.src;
    auto& t = c.trg;
    auto& f = c.fields;
    f.data_in.create(2, 2);
    s.mask_in.create(2, 2, 3);
    f.data_in_b.create(2, 2);
    s.lon_in.create(2, 1);
    s.lat_in.create(2, 1);
    s.mask_in_b.create(2, 2, 3);
    s.vt0.create(4);
    s.vt.create(2);
    t.mask_out.create(3, 3, 2);
    f.data_out.create(3, 3);
    t.ignore.create(3, 3);
    t.lat_out.create(3, 1);
    t.lon_out.create(3, 1);
    t.lon_out_b.create(3, 1);
    f.data3d_in.create(2, 2, 3);
    s.depth_in.create(2, 2, 3);
    f.data3d_tmp.create(3, 3, 3);
    t.depth_out.create(3, 3, 2);
    f.data3d_out.create(3, 3, 2);
    f.depth_in_trgt2d.create(3, 3, 3);
    s.bathy_in.create(2, 2);
    t.bathy_out.create(3, 3);
    t.cs_rho.create(2);
    t.sc_rho.create(2);
}

} // namespace

TEST_P(Release, ArraysReleasedUnderTheirCreationConditions) {
    const ReleaseCase& rc = GetParam();
    zirmo::mod_conf::RunState c;
    create_all(c);
    // The arrays exist whatever the case says, so one found allocated after `terminate` was left
    // alone by it, not merely never created.
    c.src.l_int_3d = rc.l_int_3d;
    c.n3d.ctype_z_in = rc.ctype_z_in;
    c.n3d.ctype_z_out = rc.ctype_z_out;

    const Outcome o = run_captured([&] { mg::terminate(c.n3d, c.src, c.trg, c.fields); });
    ASSERT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());

    const auto& s = c.src;
    const auto& t = c.trg;
    const auto& f = c.fields;
    // This group must be gone in every case, the 2-D one included.
    for (const bool a :
         {f.data_in.allocated(), s.mask_in.allocated(), f.data_in_b.allocated(), s.lon_in.allocated(),
          s.lat_in.allocated(), s.mask_in_b.allocated(), s.vt0.allocated(), s.vt.allocated(), t.mask_out.allocated(),
          f.data_out.allocated(), t.lat_out.allocated(), t.lon_out.allocated(), t.lon_out_b.allocated()})
        EXPECT_FALSE(a);
    // `allocated()` is the opposite of released, hence the negation: in the 2-D case the flag is
    // false and all six must still be there.
    for (const bool a : {f.data3d_in.allocated(), s.depth_in.allocated(), f.data3d_tmp.allocated(),
                         t.depth_out.allocated(), f.data3d_out.allocated(), f.depth_in_trgt2d.allocated()})
        EXPECT_EQ(a, !rc.three_d_released);
    EXPECT_EQ(s.bathy_in.allocated(), !rc.bathy_in_released);
    EXPECT_EQ(t.bathy_out.allocated(), !rc.bathy_out_released);
    // These outlive the release.
    EXPECT_TRUE(t.ignore.allocated());
    // The level curves stay even when the target type is "sigma" and `bathy_out` goes.
    EXPECT_TRUE(t.cs_rho.allocated());
    EXPECT_TRUE(t.sc_rho.allocated());
    // Checking the extents shows that `ignore` keeps its 3 x 3 shape as well as its allocation.
    EXPECT_EQ(t.ignore.extents(), (std::array<int, 2>{3, 3}));
}

INSTANTIATE_TEST_SUITE_P(Terminate, Release, ::testing::ValuesIn(release_cases), CaseName());

// A domain set up and released: the sizes and the other values stay, the arrays go.
TEST(Terminate, AfterATargetSetUp) {
    TargetRun r;
    // A stopped set-up ends the test here, since the checks below need a completed target domain.
    ASSERT_FALSE(r.trg_domain().stopped);
    mg::terminate(r.c.n3d, r.c.src, r.c.trg, r.c.fields);
    EXPECT_FALSE(r.c.trg.lon_out.allocated());
    EXPECT_FALSE(r.c.fields.data_out.allocated());
    EXPECT_TRUE(r.c.trg.ignore.allocated());
    EXPECT_EQ(r.c.trg.ni_out, 360);
    EXPECT_EQ(r.c.nhtarget.cv_lon_out.str(), "lon");
}
