// mod_grids: the source land-sea mask, from the first record of the field or from a mask file,
// and its order once the coordinates of a regular source have been reversed and rotated.
#include "grids/test_mod_grids_src_helpers.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::src;

namespace {

using zirmo::test::src::PrintTo;

using Mask = std::vector<int>; // one level, in the file's order (i fastest)

const Mask all_sea(12, 1);

/// Level k of the mask of a source of the fixture.
Mask level(const mc::source_domain& s, int k) {
    Mask m;
    for (int j = 1; j <= s.nj_in; ++j)
        for (int i = 1; i <= s.ni_in; ++i) m.push_back(s.mask_in(i, j, k));
    return m;
}

/// The fixture's mask variables, level by level.
const Mask mask2d = {1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 1};
const Mask mask3d_2 = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
const Mask mask3d_3 = {1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1};
/// Land of the first records of "sst" and "sst_nan" (their missing values, their NaN).
const Mask missing_sst = {0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1};

/// A set-up of the fixture's source with land extrapolation: field `cv_in`, mask option
/// `cf_lsm_in` with `cv_lsm_in`.
struct MaskRun : SrcRun {
    MaskRun(const std::string& cf, const std::string& cv_in, const std::string& cf_lsm_in, const std::string& cv_lsm_in)
        : SrcRun(cf, true) {
        ninput.cv_in = cv_in;
        ninput.ldrown = true;
        ninput.cf_lsm_in = cf_lsm_in;
        ninput.cv_lsm_in = cv_lsm_in;
        ninput.vmax = 10.0F;
        n3d.cf_z_in = cf;
        n3d.cv_z_in = "depth";
        n3d.cf_bathy_in = cf;
        n3d.cv_bathy_in = "bathy";
    }
};

const char* const cf = "mask.nc";

// ---- Options of a 2-D source

struct OptionCase {
    const char* name;
    const char* cv_in;
    const char* cf_lsm_in; // a keyword, or "mask.nc"
    const char* cv_lsm_in;
    Mask expect;
    Lines line; // the option's own line(s)
};

const OptionCase option_cases[] = {
    {"MissingValue",
     "sst",
     "missing_value",
     "",
     missing_sst,
     {" Opening land-sea mask from missing_value on source data!"}},
    // A missing value that is NaN marks the NaN points.
    {"MissingValueNaN", "sst_nanfill", "missing_value", "", {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1}, {}},
    {"AtLeast",
     "sst",
     "val+",
     "0.5",
     {1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1},
     {"  Land-sea mask is defined from values >= 0.5"}},
    {"AtMost",
     "sst",
     "val-",
     "0.2",
     {0, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0},
     {"  Land-sea mask is defined from values <= 0.2"}},
    // -0 equals 0.
    {"Equal",
     "sst",
     "value",
     "0",
     {1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0},
     {"  Land-sea mask is defined from values == " + num(0.0F)}},
    // The first item of a list, in any form a number is written.
    {"EqualFreeForm",
     "sst",
     "value",
     "  -9.99D2 , 1",
     missing_sst,
     {"  Land-sea mask is defined from values == " + num(-999.0F)}},
    // NaN is land; 50, above vmax, stays sea.
    {"Nan", "sst_nan", "nan", "", missing_sst, {"  Land-sea mask is defined from values larger than " + num(10.0F)}},
    {"NaNSpelling",
     "sst_nan",
     "NaN",
     "",
     missing_sst,
     {"  Land-sea mask is defined from values larger than " + num(10.0F)}},
    {"MaskFile", "sst", "mask.nc", "mask2d", mask2d, {" Opening land-sea mask file on source grid, mask2d"}},
};

using SourceMask = ScratchParamTest<OptionCase>;

TEST_P(SourceMask, OptionsOfATwoDimensionalSource) {
    const OptionCase& c = GetParam();
    MaskRun r(ncgen_fixture("mod_grids_src_mask.cdl", cf), c.cv_in, c.cf_lsm_in, c.cv_lsm_in);
    const Outcome o = r.run();
    ASSERT_FALSE(o.stopped) << shown(o.lines);
    EXPECT_EQ(level(r.src, 1), c.expect);
    EXPECT_TRUE(has_block(o.lines, c.line)) << shown(o.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceMask, ::testing::ValuesIn(option_cases), CaseName{});

// The mask comes from the first record of the file whatever the window: the later records of
// "sst" have no missing value, those of "sst_nan" are NaN everywhere.
TEST(SourceMaskRecord, FirstRecordWhateverTheWindow) {
    for (const char* option : {"missing_value", "nan"}) {
        ScratchDir scratch;
        MaskRun r(ncgen_fixture("mod_grids_src_mask.cdl", cf), option == std::string("nan") ? "sst_nan" : "sst", option,
                  "");
        r.ninput.jt1 = 2;
        r.ninput.jt2 = 3;
        ASSERT_FALSE(r.run().stopped) << option;
        EXPECT_EQ(r.src.j_start, 2);
        EXPECT_EQ(level(r.src, 1), missing_sst) << option;
    }
}

TEST(SourceMaskMissingValue, NamesTheAttributeFound) {
    ScratchDir scratch;
    MaskRun r(ncgen_fixture("mod_grids_src_mask.cdl", cf), "sst", "missing_value", "");
    ASSERT_FALSE(r.run().stopped);
    EXPECT_EQ(r.names.ca_missval.str(), "_FillValue");
}

// The field a mask is derived from is read with the file closed after the read, while its lines
// are those of the first read of the run's loop over records: the opening lines, and the closing
// lines only when that read is also the last (one record to treat, or none of a field without
// records).
TEST(SourceMaskRead, TheFileIsClosedWithTheClosingLinesOnlyForOneRecord) {
    const struct {
        const char* name;
        const char* fixture;
        const char* cv_in;
        const char* option;
        int jplev, jt1, jt2;
        Lines opening, closing; // closing: empty when none is printed
    } cases[] = {
        {"2-D, 3 records", "mod_grids_src_mask.cdl", "sst", "missing_value", 1, 0, 0,
         {" ", "  --- GETVAR_2D: opening file mask.nc !"}, {}},
        {"2-D, 1 record of 3", "mod_grids_src_mask.cdl", "sst", "missing_value", 1, 2, 2,
         {" ", "  --- GETVAR_2D: opening file mask.nc !"}, {"  --- GETVAR_2D: closing file mask.nc !", " "}},
        {"2-D, no record", "mod_grids_src_fields.cdl", "f2", "val+", 1, 0, 0,
         {" ", "  --- GETVAR_2D: opening file mask.nc !"}, {"  --- GETVAR_2D: closing file mask.nc !", " "}},
        {"3-D, 3 records", "mod_grids_src_mask.cdl", "sst3", "missing_value", 0, 0, 0,
         {" ", "  --- GETVAR_3D: opening file mask.nc !"}, {}},
        {"3-D, 1 record of 3", "mod_grids_src_mask.cdl", "sst3", "nan", 0, 3, 3,
         {" ", "  --- GETVAR_3D: opening file mask.nc !"}, {"  --- GETVAR_3D: closing file mask.nc !"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        MaskRun r(ncgen_fixture(c.fixture, cf), c.cv_in, c.option, "0.5");
        r.ninput.jplev = c.jplev;
        r.ninput.jt1 = c.jt1;
        r.ninput.jt2 = c.jt2;
        // The library gives a file the first free entry of its table of open files: the same id
        // after the set-up as before it when the set-up left no file open.
        const std::string probe = ncgen("netcdf probe { dimensions: n = 1 ; variables: int p(n) ; }", "probe.nc");
        auto probe_id = [&] {
            int id = 0;
            EXPECT_EQ(nc_open(probe.c_str(), NC_NOWRITE, &id), NC_NOERR);
            nc_close(id);
            return id;
        };
        const int before = probe_id();
        const Outcome o = r.run();
        ASSERT_FALSE(o.stopped) << shown(o.lines);
        EXPECT_EQ(probe_id(), before);
        EXPECT_TRUE(has_block(o.lines, c.opening)) << shown(o.lines);
        const bool closed = std::any_of(o.lines.begin(), o.lines.end(),
                                        [](const std::string& l) { return l.find("closing file") != std::string::npos; });
        EXPECT_EQ(closed, !c.closing.empty()) << shown(o.lines);
        if (!c.closing.empty()) {
            EXPECT_TRUE(has_block(o.lines, concat(c.opening, c.closing))) << shown(o.lines);
        }
    }
}

// Without land extrapolation every point is sea and nothing is opened, not even a missing file.
TEST(SourceMaskNoDrown, AllSeaAndNoFileOpened) {
    ScratchDir scratch;
    MaskRun r(ncgen_fixture("mod_grids_src_mask.cdl", cf), "sst", "no_such_mask.nc", "lsm");
    r.ninput.ldrown = false;
    const Outcome o = r.run();
    ASSERT_FALSE(o.stopped) << shown(o.lines);
    EXPECT_EQ(level(r.src, 1), all_sea);
    for (const std::string& l : o.lines) {
        EXPECT_EQ(l.find("no_such_mask"), std::string::npos) << l;
        EXPECT_EQ(l.find("land-sea mask"), std::string::npos) << l;
    }
}

// ---- Refusals

struct RefusalCase {
    const char* name;
    const char* cv_in;
    const char* cf_lsm_in;
    const char* cv_lsm_in;
    Lines lines; // the last lines printed
};

const RefusalCase refusal_cases[] = {
    {"NoMissingValue",
     "sst_nofill",
     "missing_value",
     "",
     {" ERROR (get_src_conf of mod_grids) : sst_nofill has no missing value attribute!", "       (in mask.nc)"}},
    {"ThresholdNotANumber",
     "sst",
     "val+",
     "abc",
     {" ERROR (get_src_conf of mod_grids) : cannot read a number from cv_lsm_in = \"abc\"",
      "       (the threshold of the land-sea mask option \"val+\")"}},
    {"ThresholdBlank",
     "sst",
     "value",
     "",
     {" ERROR (get_src_conf of mod_grids) : cannot read a number from cv_lsm_in = \"\"",
      "       (the threshold of the land-sea mask option \"value\")"}},
};

using SourceMaskRefusal = ScratchParamTest<RefusalCase>;

TEST_P(SourceMaskRefusal, StopsWithItsLines) {
    const RefusalCase& c = GetParam();
    MaskRun r(ncgen_fixture("mod_grids_src_mask.cdl", cf), c.cv_in, c.cf_lsm_in, c.cv_lsm_in);
    const Outcome o = r.run();
    ASSERT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(last_lines(o.lines, c.lines.size()), c.lines) << shown(o.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceMaskRefusal, ::testing::ValuesIn(refusal_cases), CaseName{});

// "NAN" is no keyword: it is the path of a mask file, here a missing one.
TEST(SourceMaskKeyword, CapitalNanIsAFile) {
    ScratchDir scratch;
    MaskRun r(ncgen_fixture("mod_grids_src_mask.cdl", cf), "sst_nan", "NAN", "lsm");
    const Outcome o = r.run();
    EXPECT_TRUE(o.stopped);
    for (const std::string& l : o.lines) EXPECT_EQ(l.find("larger than"), std::string::npos) << l;
    EXPECT_TRUE(std::any_of(o.lines.begin(), o.lines.end(), [](const std::string& l) {
        return l.find("NAN") != std::string::npos;
    })) << shown(o.lines);
}

// ---- Sources with levels: one level of them, or all in 3-D mode

const Lines not_3d = {" PROBLEM! You want to interpolate level 3", " but your source land-sea mask is not 3D!",
                      " => set ldrown to false in the namelist",
                      " If you want to \"drown\" a level other than the surface,",
                      " please provide a 3D source land-sea mask"};
const Lines depth_mismatch = {" We need to open the 3D source land-sea mask,",
                              " but the vertical dimension of it does not match!"};

struct LevelCase {
    const char* name;
    int jplev;
    const char* ctype;
    const char* cf_lsm_in;
    const char* cv_lsm_in;
    bool stopped;
    std::vector<Mask> expect; // levels 1 ... 3
    Lines lines;              // the option's lines, or the last lines of a stop
};

// "sst3" has its missing value at point 1 of level 1, 6 of level 2 and 11 of level 3.
Mask sea_but(int p) {
    Mask m = all_sea;
    m[static_cast<std::size_t>(p - 1)] = 0;
    return m;
}

const LevelCase level_cases[] = {
    {"LevelFromMissingValue", 3, "z", "missing_value", "", false, {sea_but(11), all_sea, all_sea}, {}},
    {"LevelFromMaskFile",
     3,
     "z",
     cf,
     "mask3d",
     false,
     {mask3d_3, all_sea, all_sea},
     {" Opening 3D land-sea mask on source grid for level 3", " mask3d"}},
    {"LevelFrom2dMask", 3, "z", cf, "mask2d", true, {}, not_3d},
    {"LevelFromWrongDepth", 3, "z", cf, "mask3d_wrong", true, {}, not_3d},
    {"FirstLevelFrom3dMask",
     1,
     "z",
     cf,
     "mask3d",
     false,
     {mask2d, all_sea, all_sea},
     {" Opening land-sea mask file on source grid, mask3d"}},
    {"ThreeDFromMissingValue", 0, "z", "missing_value", "", false, {sea_but(1), sea_but(6), sea_but(11)}, {}},
    {"ThreeDFrom3dMask",
     0,
     "z",
     cf,
     "mask3d",
     false,
     {mask2d, mask3d_2, mask3d_3},
     {" Opening 3D land-sea mask file on source grid, mask3d"}},
    {"ThreeDFromWrongDepth", 0, "z", cf, "mask3d_wrong", true, {}, depth_mismatch},
    {"ThreeDFrom2dMask", 0, "z", cf, "mask2d", true, {}, depth_mismatch},
    {"SigmaFrom2dMask",
     0,
     "sigma",
     cf,
     "mask2d",
     false,
     {mask2d, mask2d, mask2d},
     {" Opening 2D land-sea mask file on source grid: mask.nc"}},
};

using SourceMaskLevels = ScratchParamTest<LevelCase>;

TEST_P(SourceMaskLevels, LevelsReadOrDerived) {
    const LevelCase& c = GetParam();
    MaskRun r(ncgen_fixture("mod_grids_src_mask.cdl", cf), "sst3", c.cf_lsm_in, c.cv_lsm_in);
    r.ninput.jplev = c.jplev;
    r.n3d.ctype_z_in = c.ctype;
    r.n3d.ssig_in = {2, 4, 3, 6.0F, 0.5F, 10.0F, 0.0F};
    const Outcome o = r.run();
    ASSERT_EQ(o.stopped, c.stopped) << shown(o.lines);
    if (c.stopped) {
        ASSERT_GE(o.lines.size(), c.lines.size());
        EXPECT_EQ(Lines(o.lines.end() - static_cast<long>(c.lines.size()), o.lines.end()), c.lines) << shown(o.lines);
        return;
    }
    EXPECT_TRUE(has_block(o.lines, c.lines)) << shown(o.lines);
    ASSERT_EQ(r.src.nk_in, 3);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(level(r.src, k), c.expect[static_cast<std::size_t>(k - 1)]) << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceMaskLevels, ::testing::ValuesIn(level_cases), CaseName{});

// ---- A regular source stored north to south and from 180 degrees east

// Land, the same at every level but for one more point on level 2.
bool is_land(double lon, double lat, int k) {
    return (lon == 270.0 && lat == 60.0) || (lon == 0.0 && lat == 0.0) || (lon == 90.0 && lat == -60.0) ||
           (lon == 180.0 && lat == -60.0) || (k == 2 && lon == 0.0 && lat == 60.0);
}

struct AlignCase {
    const char* name;
    bool three_d;
    const char* cf_lsm_in; // "val+" or the mask file
    const char* cv_lsm_in;
};

const AlignCase align_cases[] = {
    {"FieldThreshold", false, "val+", "0.5"},
    {"MaskFile", false, "aligned.nc", "lsm"},
    {"ThreeDFieldThreshold", true, "val+", "0.5"},
    {"ThreeDMaskFile", true, "aligned.nc", "lsm"},
};

using SourceMaskAlignment = ScratchParamTest<AlignCase>;

// The mask, read or derived in the file's order, is reversed and rotated as the coordinates were:
// mask and coordinates agree point by point.
TEST_P(SourceMaskAlignment, MaskFollowsTheCoordinates) {
    const AlignCase& c = GetParam();
    const std::vector<double> lon = {180.0, 270.0, 0.0, 90.0};
    const std::vector<double> lat = {60.0, 0.0, -60.0};
    std::string field, mask;
    for (int k = 1; k <= 3; ++k) {
        const auto land = [&](int i, int j) { return is_land(lon[i - 1], lat[j - 1], k) ? 1.0 : 0.0; };
        if (k > 1) {
            field += ", ";
            mask += ", ";
        }
        field += cdl_list(field_values(4, 3, land));
        mask += cdl_list(field_values(4, 3, [&](int i, int j) { return 1.0 - land(i, j); }));
    }
    const std::string file = cdl("lon = 4 ; lat = 3 ; z = 3 ;", {{"double lon(lon)", cdl_list(lon)},
                                                                 {"double lat(lat)", cdl_list(lat)},
                                                                 {"float depth(z)", "5, 15, 30"},
                                                                 {"float sst(z, lat, lon)", field},
                                                                 {"short lsm(z, lat, lon)", mask}});
    MaskRun r(ncgen(file, "aligned.nc"), "sst", c.cf_lsm_in, c.cv_lsm_in);
    r.ninput.jplev = c.three_d ? 0 : 1;
    const Outcome o = r.run();
    ASSERT_FALSE(o.stopped) << shown(o.lines);

    EXPECT_EQ(first_column(r.src.lon_in), (std::vector<double>{0.0, 90.0, 180.0, 270.0}));
    EXPECT_EQ(first_column(r.src.lat_in), (std::vector<double>{-60.0, 0.0, 60.0}));
    EXPECT_EQ(r.src.i_chg_lon, 3);
    const int nk = c.three_d ? 3 : 1;
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 4; ++i) {
                const bool land = k <= nk && is_land(r.src.lon_in(i, 1), r.src.lat_in(j, 1), k);
                EXPECT_EQ(r.src.mask_in(i, j, k), land ? 0 : 1) << i << " " << j << " " << k;
            }
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceMaskAlignment, ::testing::ValuesIn(align_cases), CaseName{});

} // namespace
