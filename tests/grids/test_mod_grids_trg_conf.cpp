// mod_grids: the target grid configuration: coordinates read from a file, their attribute sets
// and the longitude shift, the target levels, every target mask case, and the "no_xy" target.
#include "grids/test_mod_grids_trg.hpp"

#include "grids/mod_scoord.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::trg;
using zirmo::Array1d;
using zirmo::Array3f;

namespace {

/// The 3 by 2 curvilinear target of the fixture, with its levels 5 and 15 m, masks and bathymetry.
class CurvilinearTarget : public ::testing::Test {
  protected:
    ScratchDir scratch_;
    std::string cf_ = ncgen_fixture("mod_grids_trg_curv.cdl", "curv.nc");
    TargetRun r_;

    void SetUp() override { r_.target_file(cf_, false); }

    /// A 3-D interpolation from the source levels 5 and 15 m onto the fixture's z levels.
    void three_dimensions() {
        r_.source_levels({5.0F, 15.0F});
        r_.c.n3d.cf_z_out = cf_;
        r_.c.n3d.cv_z_out = "deptht";
    }

    /// A "sigma" target of two levels over the fixture's bathymetry.
    void sigma_target() {
        three_dimensions();
        auto& z = r_.c.n3d;
        z.ctype_z_out = "sigma";
        z.ssig_out = {2, 4, 2, 6.0F, 2.0F, 10.0F, 10.0F};
        z.cf_bathy_out = cf_;
        z.cv_bathy_out = "bathy";
    }

    /// Method "no_xy" on the fixture's grid, which is then also the source's (3 by 2 points).
    void no_xy_source() {
        auto& c = r_.c;
        c.noutput.cmethod = "no_xy";
        c.ninput.cf_x_in = cf_;
        c.ninput.cv_lon_in = "nav_lon";
        c.ninput.cv_lat_in = "nav_lat";
        c.src.ni_in = 3;
        c.src.nj_in = 2;
        c.src.lon_in.create(3, 2);
        c.src.lat_in.create(3, 2);
        c.n3d.cf_z_out = cf_;
        c.n3d.cv_z_out = "deptht";
    }

    /// The mask values of level jk in the file's order (ji fastest).
    std::vector<int> mask_level(int jk) const {
        std::vector<int> v;
        for (int jj = 1; jj <= 2; ++jj)
            for (int ji = 1; ji <= 3; ++ji) v.push_back(r_.c.trg.mask_out(ji, jj, jk));
        return v;
    }
};

} // namespace

// Longitudes -10 and 350: `lon_out` holds 350 at both, `lon_out_b` keeps the values as read;
// the attribute sets are those of the file; a curvilinear target prints no coordinate arrays.
TEST_F(CurvilinearTarget, ShiftedLongitudesAndFileAttributes) {
    const Outcome o = r_.trg_domain();
    ASSERT_FALSE(o.stopped);
    const auto& t = r_.c.trg;
    ASSERT_EQ(t.lon_out.extents(), (std::array<int, 2>{3, 2}));
    EXPECT_EQ(t.lon_out(1, 1), 350.0);
    EXPECT_EQ(t.lon_out(2, 1), 350.0);
    EXPECT_EQ(t.lon_out(1, 2), 349.5);
    EXPECT_EQ(t.lon_out(3, 2), 10.5);
    EXPECT_EQ(t.lon_out_b(1, 1), -10.0);
    EXPECT_EQ(t.lon_out_b(2, 1), 350.0);
    EXPECT_EQ(t.lon_out_b(1, 2), -10.5);
    EXPECT_EQ(t.lat_out(3, 2), 21.0);
    EXPECT_FALSE(has_line(o.lines, " Target Longitude array (deg.E):"));

    const auto& a = r_.c.attributes;
    EXPECT_EQ(a.nb_att_lon, 2);
    EXPECT_EQ(a.vatt_info_lon[0].att_name.str(), "units");
    EXPECT_EQ(a.vatt_info_lon[0].att_text.str(), "degrees_east");
    EXPECT_EQ(a.vatt_info_lon[1].att_name.str(), "long_name");
    EXPECT_EQ(a.vatt_info_lon[1].att_text.str(), "Longitude");
    EXPECT_EQ(a.nb_att_lat, 1);
    EXPECT_EQ(a.vatt_info_lat[0].att_text.str(), "degrees_north");
    EXPECT_EQ(r_.c.nhtarget.cv_lon_out.str(), "nav_lon");
    EXPECT_EQ(t.max_lat_out, 21.0);
    EXPECT_EQ(t.min_lat_out, 10.0);
}

// A regular target prints its coordinates as read, before the shift of the negative longitudes.
TEST(RegularTarget, CoordinatesPrintedAsRead) {
    ScratchDir scratch;
    TargetRun r;
    r.target_file(regular_target("reg", {-10.0, 0.0, 10.0}, {-5.0, 5.0}), true, "lon", "lat");
    const Outcome o = r.trg_domain();
    ASSERT_FALSE(o.stopped);
    EXPECT_TRUE(has_block(o.lines, {" ", " Target Longitude array (deg.E):", " -10.0 0.0 10.0", " ",
                                    " Target Latitude array (deg.N):", " -5.0 5.0", " ", " "}));
    EXPECT_EQ(r.c.trg.lon_out(1, 1), 350.0);
    EXPECT_EQ(r.c.trg.lon_out_b(1, 1), -10.0);
    EXPECT_EQ(r.c.attributes.vatt_info_lon[0].att_text.str(), "degrees_east");
    EXPECT_EQ(r.c.attributes.nb_att_lat, 1);
}

// ---- Target levels ----------------------------------------------------------------------------

// z levels: the vector read is the depths of every column, held once as column (1, 1), printed
// once; the depth axis takes the attributes of the depth variable.
TEST_F(CurvilinearTarget, ZLevelsInEveryColumn) {
    three_dimensions();
    const Outcome o = r_.trg_domain();
    ASSERT_FALSE(o.stopped);
    const auto& d = r_.c.trg.depth_out;
    ASSERT_EQ(d.extents(), (std::array<int, 3>{1, 1, 2}));
    EXPECT_EQ(d(1, 1, 1), 5.0F);
    EXPECT_EQ(d(1, 1, 2), 15.0F);
    // The source depths on the target grid are held once too; the fields are whole.
    EXPECT_EQ(r_.c.fields.depth_in_trgt2d.extents(), (std::array<int, 3>{1, 1, r_.c.src.nk_in}));
    EXPECT_EQ(r_.c.fields.data3d_out.extents(), (std::array<int, 3>{3, 2, 2}));
    EXPECT_TRUE(has_block(o.lines, {" ", " Target Depths =", " 5.0 15.0", " "}));
    EXPECT_EQ(lines_starting(o.lines, " Target Depths =").size(), 1U);
    EXPECT_EQ(r_.c.attributes.nb_att_z, 2);
    EXPECT_EQ(r_.c.attributes.vatt_info_z[1].att_name.str(), "positive");
    EXPECT_FALSE(r_.c.trg.bathy_out.allocated());
    EXPECT_FALSE(r_.c.trg.sc_rho.allocated());
}

// The order of the target z levels is decided once, on their absolute values: decreasing depths
// are interpolated in reversed order and written in the file's, which one line after the depths
// says; levels in neither order stop the run, naming the variable and the file.
TEST_F(CurvilinearTarget, OrderOfTheZLevels) {
    const std::string cf = ncgen_fixture("mod_grids_levels.cdl", "z.nc");
    const Lines reversed = {"  => depths decreasing with the level index: the levels are interpolated in reversed "
                            "order and written in the order of the file",
                            " "};
    struct Case {
        const char* cv;
        int nz_inc; // 0: the run stops
        const char* depths;
    };
    const Case cases[] = {{"up", 1, " 5.0 15.0 30.0"},
                          {"neg_up", 1, " 0.0 -15.0 -30.0"},
                          {"down", -1, " 30.0 15.0 5.0"},
                          {"neg_down", -1, " -30.0 -15.0 0.0"},
                          {"turn", 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cv);
        TargetRun r;
        r.target_file(cf_, false);
        r.source_levels({5.0F, 15.0F});
        r.c.n3d.cf_z_out = cf;
        r.c.n3d.cv_z_out = c.cv;
        const Outcome o = r.trg_domain();
        if (c.nz_inc == 0) {
            ASSERT_TRUE(o.stopped);
            EXPECT_EQ(o.status, 1);
            ASSERT_GE(o.lines.size(), 3U);
            EXPECT_EQ(Lines(o.lines.end() - 3, o.lines.end()),
                      (Lines{" ERROR (mod_grids): the z levels of variable turn in file " + cf +
                                 " are not strictly monotonic!",
                             "    => level 2 lies at 30.0 m and level 3 at 15.0 m (absolute values)",
                             "    => their depths must strictly increase, or strictly decrease, with the level "
                             "index"}));
            EXPECT_FALSE(has_line(o.lines, " Target Depths ="));
            continue;
        }
        ASSERT_FALSE(o.stopped);
        EXPECT_EQ(r.c.trg.nz_inc_out, c.nz_inc);
        const Lines depths = {" ", " Target Depths =", c.depths, " "};
        EXPECT_TRUE(has_block(o.lines, c.nz_inc == -1 ? concat(depths, reversed) : depths));
        EXPECT_EQ(std::count(o.lines.begin(), o.lines.end(), reversed[0]), c.nz_inc == -1 ? 1 : 0);
    }
}

// s-levels: the depths of the s-coordinate computation over the bathymetry read, the s values
// and stretching values of the levels, and the attributes of an s axis (none of the bathymetry's:
// its units are metres, its long name that of a depth, its coordinates the horizontal grid's).
TEST_F(CurvilinearTarget, SigmaLevelsFromTheBathymetry) {
    sigma_target();
    r_.c.nhtarget.lmout = false;
    const Outcome o = r_.trg_domain();
    ASSERT_FALSE(o.stopped);
    const auto& t = r_.c.trg;
    EXPECT_EQ(t.nk_out, 2);
    EXPECT_EQ(t.bathy_out(2, 2), 300.0F);

    zirmo::Array2f h(3, 2);
    const float bathy[] = {100, 0, 50, 200, 300, 0};
    for (int n = 0; n < 6; ++n) h.values()[static_cast<std::size_t>(n)] = bathy[n];
    Array3f z(3, 2, 2);
    Array1d cs(2), sc(2);
    {
        zirmo::console::Capture quiet;
        zirmo::mod_scoord::depth_from_scoord(r_.c.n3d.ssig_out, h, z);
        zirmo::mod_scoord::compute_scoord_2_4(r_.c.n3d.ssig_out, cs, sc);
    }
    EXPECT_EQ(t.depth_out, z);
    EXPECT_EQ(t.cs_rho, cs);
    EXPECT_EQ(t.sc_rho, sc);
    EXPECT_NE(z(2, 2, 1), z(1, 2, 1)); // the depths follow the bottom
    const zirmo::io_ezcdf::vatt_set& att = r_.c.attributes.vatt_info_z;
    EXPECT_EQ(r_.c.attributes.nb_att_z, 3);
    ASSERT_EQ(att.size(), 3);
    const std::pair<std::string, std::string> expected[] = {
        {"long_name", "s-coordinate of the target levels"}, {"positive", "up"}, {"axis", "Z"}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(att[k].att_name.str(), expected[k].first);
        EXPECT_TRUE(att[k].is_text());
        EXPECT_EQ(att[k].att_text.str(), expected[k].second);
        EXPECT_EQ(att[k].att_len, static_cast<int>(expected[k].second.size()));
    }
    EXPECT_FALSE(has_line(o.lines, " Target Depths ="));
}

TEST_F(CurvilinearTarget, UnknownVerticalCoordinateStops) {
    three_dimensions();
    r_.c.n3d.ctype_z_out = "Z";
    const Outcome o = r_.trg_domain();
    ASSERT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    ASSERT_GE(o.lines.size(), 2U);
    EXPECT_EQ(Lines(o.lines.end() - 2, o.lines.end()), Lines({" ", " Not a valid target vertical coordinate"}));
}

// ---- Target mask ------------------------------------------------------------------------------

namespace {

struct MaskCase {
    const char* name;
    std::function<void(TargetRun&, const std::string& cf)> configure;
    bool three_d;                                      // a 3-D interpolation onto the z levels
    std::function<Lines(const std::string& cf)> lines; // lines printed one after the other
    std::vector<std::vector<int>> levels;              // the mask of each level, file order
    std::string ca_missval = "";
};

const std::vector<int> all_sea = {1, 1, 1, 1, 1, 1};
const std::vector<int> tmask2d = {1, 0, 1, 1, 1, 0};

void masked_from(TargetRun& r, const std::string& cf_lsm, const std::string& cv_lsm) {
    r.c.nhtarget.lmout = true;
    r.c.nhtarget.cf_lsm_out = cf_lsm;
    r.c.nhtarget.cv_lsm_out = cv_lsm;
}

Lines no_levels_warning(const std::string& cf, const std::string& cv) {
    return {"  *** warning: GETVAR_2D_R4 => there is actually no levels for " + cv + " in " + cf,
            "               => fixing it..."};
}

const MaskCase mask_cases[] = {
    {"MissingValueOfATwoDimensionalVariable",
     [](TargetRun& r, const std::string&) { masked_from(r, "missing_value", "lsm_packed"); },
     false,
     [](const std::string& cf) {
         return concat(concat({" Opening target land-sea mask from missing_value!", " ",
                               "   *** CHECK_4_MISS: found missing value attribute _FillValue for lsm_packed !",
                               "       ( into " + cf + ")", "       => value = 0.5", " "},
                              {" ", "  --- GETVAR_2D: opening file " + cf + " !"}),
                       no_levels_warning(cf, "lsm_packed"));
     },
     {{0, 1, 1, 1, 0, 1}},
     "_FillValue"},
    {"MissingValueOfAThreeDimensionalVariable",
     [](TargetRun& r, const std::string&) { masked_from(r, "missing_value", "lsm_levels"); },
     true,
     [](const std::string&) { return Lines{" Opening target land-sea mask from missing_value!"}; },
     {{1, 0, 1, 1, 1, 0}, {0, 0, 1, 1, 1, 0}},
     "missing_value"},
    {"Val",
     [](TargetRun& r, const std::string&) {
         masked_from(r, "val", "");
         r.c.nhtarget.rmaskvalue = -9999.0F;
     },
     false,
     [](const std::string&) {
         return Lines{"  ** the masked region on target domain will be where field = -9999.0", " "};
     },
     {all_sea}},
    {"DeeperLevelOfAThreeDimensionalSource",
     [](TargetRun& r, const std::string& cf) {
         masked_from(r, cf, "tmask2d");
         r.c.src.l3d = true;
         r.c.ninput.jplev = 3;
     },
     false,
     [](const std::string&) {
         const std::string stars = " " + std::string(64, '*');
         return Lines{" ",
                      stars,
                      " We do not know target mask yet, since it is at a given depth!",
                      " --> next version of ZIRMO!",
                      " So we do not mask target file",
                      stars,
                      " "};
     },
     {all_sea}},
    {"FirstLevelOfAThreeDimensionalSource",
     [](TargetRun& r, const std::string& cf) {
         masked_from(r, cf, "tmask2d");
         r.c.src.l3d = true;
         r.c.ninput.jplev = 1;
     },
     false,
     [](const std::string& cf) { return Lines{" Opening 2D land-sea mask file on target grid: " + cf}; },
     {tmask2d}},
    {"FileInTwoDimensions",
     [](TargetRun& r, const std::string& cf) { masked_from(r, cf, "tmask2d"); },
     false,
     [](const std::string& cf) { return Lines{" Opening 2D land-sea mask file on target grid: " + cf}; },
     {tmask2d}},
    {"FirstLevelOfAThreeDimensionalMaskFile",
     [](TargetRun& r, const std::string& cf) { masked_from(r, cf, "tmask"); },
     false,
     [](const std::string& cf) {
         return Lines{
             " Opening 2D land-sea mask file on target grid: " + cf,
             " GETMASK_2D: WARNING => mask is 3D, should specify a level to extract, defaulting to 1st level!"};
     },
     {{1, 0, 1, 1, 1, 0}}},
    {"NoMaskFileInThreeDimensions",
     [](TargetRun& r, const std::string&) { r.c.nhtarget.lmout = true; },
     true,
     [](const std::string&) {
         return Lines{" WARNING: no target 3D land-sea mask provided (cf_lsm_out)!", " "};
     },
     {all_sea, all_sea}},
    {"NoMaskVariableInThreeDimensions",
     [](TargetRun& r, const std::string& cf) { masked_from(r, cf, ""); },
     true,
     [](const std::string&) {
         return Lines{" WARNING: no target 3D land-sea mask provided (cf_lsm_out)!", " "};
     },
     {all_sea, all_sea}},
    {"FileInThreeDimensions",
     [](TargetRun& r, const std::string& cf) { masked_from(r, cf, "tmask"); },
     true,
     [](const std::string& cf) {
         return Lines{" Opening 3D land-sea mask file on target grid: " + cf, "              => name mask : tmask"};
     },
     {{1, 0, 1, 1, 1, 0}, {1, 0, 0, 1, 0, 0}}},
    // 3-D without `lmout`: the mask is still read.
    {"ThreeDimensionsUnmasked",
     [](TargetRun& r, const std::string& cf) {
         masked_from(r, cf, "tmask");
         r.c.nhtarget.lmout = false;
     },
     true,
     [](const std::string& cf) { return Lines{" Opening 3D land-sea mask file on target grid: " + cf}; },
     {{1, 0, 1, 1, 1, 0}, {1, 0, 0, 1, 0, 0}}},
    // 2-D without `lmout`: no mask step, every point stays valid, even with a mask file named.
    {"TwoDimensionsUnmasked",
     [](TargetRun& r, const std::string& cf) {
         masked_from(r, cf, "tmask2d");
         r.c.nhtarget.lmout = false;
     },
     false,
     [](const std::string&) { return Lines{}; },
     {all_sea}},
};

class Mask : public CurvilinearTarget, public ::testing::WithParamInterface<MaskCase> {};

} // namespace

TEST_P(Mask, TargetMaskCases) {
    const MaskCase& c = GetParam();
    if (c.three_d) three_dimensions();
    c.configure(r_, cf_);
    const Outcome o = r_.trg_domain();
    ASSERT_FALSE(o.stopped);
    const Lines wanted = c.lines(cf_);
    if (!wanted.empty()) {
        EXPECT_TRUE(has_block(o.lines, wanted));
    }
    if (wanted.empty()) {
        EXPECT_TRUE(lines_starting(o.lines, " Opening 2D").empty());
        EXPECT_TRUE(lines_starting(o.lines, " Opening 3D").empty());
        EXPECT_TRUE(lines_starting(o.lines, " WARNING").empty());
    }
    ASSERT_EQ(r_.c.trg.mask_out.extent(2), static_cast<int>(c.levels.size()));
    for (std::size_t k = 0; k < c.levels.size(); ++k) EXPECT_EQ(mask_level(static_cast<int>(k) + 1), c.levels[k]);
    EXPECT_EQ(r_.c.names.ca_missval.str(), c.ca_missval);
}

INSTANTIATE_TEST_SUITE_P(CurvilinearTarget, Mask, ::testing::ValuesIn(mask_cases), CaseName());

// Each file mask case ends with a blank line; the 3-D one with two.
TEST_F(CurvilinearTarget, TwoDimensionalFileMaskEndsWithABlankLine) {
    masked_from(r_, cf_, "tmask2d");
    const Outcome o = r_.trg_domain();
    // One blank line of the mask, one that opens the latitude report.
    EXPECT_TRUE(has_block(o.lines, {" Opening 2D land-sea mask file on target grid: " + cf_, " ", " ",
                                    " Latitude max on source grid = 89.5"}));
}

TEST_F(CurvilinearTarget, ThreeDimensionalFileMaskEndsWithTwoBlankLines) {
    three_dimensions();
    masked_from(r_, cf_, "tmask");
    const Outcome o = r_.trg_domain();
    // Then the comparison of the levels.
    EXPECT_TRUE(has_block(o.lines, {" Opening 3D land-sea mask file on target grid: " + cf_,
                                    "              => name mask : tmask", " ", " ",
                                    "Mhhh interesting, target and vertical both have 0002 vertical levels!"}));
}

// s-levels take the 2-D mask of the file at every level.
TEST_F(CurvilinearTarget, SigmaTargetCopiesTheSurfaceMask) {
    sigma_target();
    masked_from(r_, cf_, "tmask2d");
    const Outcome o = r_.trg_domain();
    ASSERT_FALSE(o.stopped);
    EXPECT_TRUE(has_line(o.lines, " Opening 2D land-sea mask file on target grid: " + cf_));
    EXPECT_EQ(mask_level(1), tmask2d);
    EXPECT_EQ(mask_level(2), tmask2d);
}

// A mask variable without a missing-value attribute stops the run, naming it and the grid file.
TEST_F(CurvilinearTarget, MissingValueMaskWithoutTheAttributeStops) {
    masked_from(r_, "missing_value", "lsm_plain");
    const Outcome o = r_.trg_domain();
    ASSERT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(
        has_block(o.lines, {" Opening target land-sea mask from missing_value!",
                            " ERROR lili (get_trg_conf of mod_grids) : lsm_plain has no missing value attribute!",
                            "       (in " + cf_ + ")"}));
    EXPECT_EQ(o.lines.back(), "       (in " + cf_ + ")");
}

// A masked 2-D output without a mask file stops, naming the two settings and what to give
// instead, on a target read from a file as on a built one; in 3-D the run goes on unmasked (the
// mask cases above).
TEST(TargetMask, MaskedTwoDimensionalOutputWithoutMaskFileStops) {
    ScratchDir scratch;
    const std::string cf = ncgen_fixture("mod_grids_trg_curv.cdl", "curv.nc");
    const Lines stop = {
        " ERROR (get_trg_conf of mod_grids): lmout = .true. asks for a masked output, but cf_lsm_out is blank: no "
        "target land-sea mask file is named!",
        " => give cf_lsm_out, a file holding the land-sea mask of the target grid (1 sea, 0 land), and cv_lsm_out, "
        "its variable;",
        " => or cf_lsm_out = 'missing_value': the land is where cv_lsm_out of the target grid file cf_x_out holds its "
        "missing value (not for a \"spheric\" target, which has no file);",
        " => or cf_lsm_out = 'val': nothing is read, the values out of vmin ... vmax get rmaskvalue;",
        " => or lmout = .false.: the output is not masked."};
    for (const bool spheric : {true, false}) {
        for (const char* cv_lsm : {"", "tmask2d"}) {
            SCOPED_TRACE(std::string(spheric ? "spheric" : "file") + " target, cv_lsm_out '" + cv_lsm + "'");
            TargetRun r;
            if (!spheric) r.target_file(cf, false);
            r.c.nhtarget.lmout = true;
            r.c.nhtarget.cv_lsm_out = cv_lsm;
            const Outcome o = r.trg_domain();
            ASSERT_TRUE(o.stopped);
            EXPECT_EQ(o.status, 1);
            ASSERT_GE(o.lines.size(), stop.size());
            EXPECT_EQ(Lines(o.lines.end() - static_cast<std::ptrdiff_t>(stop.size()), o.lines.end()), stop);
            EXPECT_TRUE(lines_starting(o.lines, " Opening 2D").empty());
        }
    }
}

// ---- Method "no_xy": the source grid is the target grid -----------------------------------

// The target grid is the source grid as its file stores it: the coordinates are read from the
// source's grid file, whatever `cf_x_out` names, in the file's order and with the longitudes as
// read in `lon_out_b`, not taken from the source's arrays (which a regular source holds reversed
// and rotated into increasing order).
TEST_F(CurvilinearTarget, NoXyTakesTheSourceGrid) {
    no_xy_source();
    auto& c = r_.c;
    c.ninput.lregin = false;
    c.nhtarget.lregout = true;
    c.nhtarget.cf_x_out = "ignored.nc";
    c.nhtarget.cv_lon_out = "ignored_lon";
    c.nhtarget.cv_lat_out = "ignored_lat";
    for (int n = 0; n < 6; ++n) {
        c.src.lon_in.values()[static_cast<std::size_t>(n)] = 100.0 + n;
        c.src.lat_in.values()[static_cast<std::size_t>(n)] = 10.0 + n;
    }
    c.src.max_lat_in = 15.0;
    c.src.nlat_inc_in = -1;
    c.src.l_glob_lon_wize = false; // no window on this branch, whatever the source
    three_dimensions();

    const Outcome o = r_.trg_domain();
    ASSERT_FALSE(o.stopped);
    const auto& t = c.trg;
    EXPECT_FALSE(c.nhtarget.lregout);
    EXPECT_EQ(c.nhtarget.cf_x_out.str(), cf_);
    EXPECT_EQ(c.nhtarget.cv_lon_out.str(), "nav_lon");
    EXPECT_EQ(c.nhtarget.cv_lat_out.str(), "nav_lat");
    EXPECT_EQ(c.attributes.nb_att_lon, 2);
    EXPECT_EQ(c.attributes.vatt_info_lon[1].att_text.str(), "Longitude");
    EXPECT_EQ(t.ni_out, 3);
    EXPECT_EQ(t.nj_out, 2);
    EXPECT_EQ(t.nk_out, 2);
    // The fixture's coordinates in its order, the longitudes as read and shifted positive.
    EXPECT_EQ(t.lon_out_b.values(), (std::vector<double>{-10.0, 350.0, 10.0, -10.5, 349.5, 10.5}));
    EXPECT_EQ(t.lon_out.values(), (std::vector<double>{350.0, 350.0, 10.0, 349.5, 349.5, 10.5}));
    EXPECT_EQ(t.lat_out.values(), (std::vector<double>{10.0, 10.5, 11.0, 20.0, 20.5, 21.0}));
    for (const auto g : t.ignore.values()) ASSERT_EQ(g, 0);
    EXPECT_EQ(t.jj_ex_top, 0);
    EXPECT_EQ(t.jj_ex_btm, 0);
    EXPECT_EQ(t.max_lat_out, 15.0);
    EXPECT_EQ(t.min_lat_out, 0.0);
    EXPECT_EQ(t.nlat_inc_out, -1);
    EXPECT_EQ(t.depth_out.extents(), (std::array<int, 3>{1, 1, 2}));
    EXPECT_EQ(t.depth_out(1, 1, 2), 15.0F);
    // The grid configuration prints the depths, then the branch again.
    EXPECT_EQ(lines_starting(o.lines, " Target Depths =").size(), 2U);
    EXPECT_FALSE(has_line(o.lines, "Latitude max on source grid ="));
    EXPECT_TRUE(lines_starting(o.lines, " Latitude max").empty());
    EXPECT_TRUE(lines_starting(o.lines, "  => going to disregard").empty());
    EXPECT_EQ(c.attributes.nb_att_z, 2);
}

// Without a 3-D interpolation there is no `depth_out`: the depth vector is read and printed and
// nothing is written.
TEST_F(CurvilinearTarget, NoXyWithoutThreeDimensionsWritesNoDepths) {
    no_xy_source();
    auto& c = r_.c;
    const Outcome o = r_.trg_domain();
    ASSERT_FALSE(o.stopped);
    EXPECT_FALSE(c.trg.depth_out.allocated());
    EXPECT_TRUE(has_block(o.lines, {" ", " Target Depths =", " 5.0", " "}));
}
