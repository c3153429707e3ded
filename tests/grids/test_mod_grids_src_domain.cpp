// mod_grids: the whole source domain set-up: its lines, arrays, times, levels, extrema and fold
// kind, on small files and on the grids of the test-grid generator.
#include "grids/test_mod_grids_src_helpers.hpp"

#include "common/test_grids.hpp"
#include "grids/mod_scoord.hpp"
#include "zirmo_gengrid/gengrid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::src;
namespace gg = zirmo::gengrid;
namespace io = zirmo::io_ezcdf;
using zirmo::Array2d;
using zirmo::Array2f;
using zirmo::Array3f;

namespace {

using zirmo::test::src::PrintTo;

// The nearest single-precision values to 179.99 and 180.01, widened to double. They are written
// out in full because the test compares exactly; the double literals 179.99 and 180.01 would not
// match.
constexpr double end_in = 179.99000549316406;
constexpr double end_out = 180.00999450683594;

// Gives an empty list for an array that is not allocated, so comparing extents also detects an
// array that was not made.
template <class A> std::vector<int> extents_of(const A& a) {
    if (!a.allocated()) return {};
    std::vector<int> e;
    for (int r = 0; r < A::rank; ++r) e.push_back(a.extent(r));
    return e;
}

using Ext = std::vector<int>;

// ---- A regular source stored from -180 to 180 and north to south, every line of its set-up

TEST(SrcDomain, RegularSourceReversedAndRotated) {
    // Must precede the run: locals are destroyed in reverse order, so the directory outlives the
    // run that uses its file.
    ScratchDir scratch;
    // Both ends of the longitudes are the same meridian and the latitudes run southwards, so a
    // single source needs the rotation, the separation of its two ends and the reversal of its
    // rows.
    SrcRun r(ncgen(regular_source({-180, -90, 0, 90, 180}, {90, 0, -90}, [](int, int) { return 1.0; }), "src.nc"),
             true);
    // Set to a value other than 0 so that the forced change to 0 is visible, both in the lines and
    // in the setting checked below.
    r.ninput.ewper = 1;
    const Outcome o = r.run();
    ASSERT_FALSE(o.stopped) << shown(o.lines);
    // The complete list is compared, blank entries included, so adding, dropping or moving a
    // single line in the set-up fails here.
    const Lines expect = {
        " Variable is 2D without time axis",
        " ",
        " Opening regular grid lon , lat in file src.nc .",
        "  *** Minimum longitude on source domain before reorg. : " + num(-180.0F),
        "  *** Maximum longitude on source domain before reorg. : " + num(180.0F),
        " mod_grids: FIX_LONG_1D => \"ewper\" forced to 0 !",
        " ",
        " ",
        " Latitude does not seem to increase with j",
        " --> We reverse 1D source latitude array!",
        "  *** Minimum longitude on source domain now: " + num(0.0F),
        "  *** Maximum longitude on source domain now: " + num(270.0F),
        " Looks like regional setup (longitude-wise at least...)",
        "  => going to disregard points of target domain with lon < -180.00 and lon >  180.00",
        " ",
        " ",
        " ",
    };
    EXPECT_EQ(o.lines, expect) << shown(o.lines);

    const mc::source_domain& s = r.src;
    EXPECT_EQ(r.ninput.ewper, 0);
    // Made positive, -180, -90, 0, 90, 180 become 180, 270, 0, 90, 180. Starting from the third
    // gives 0, 90, 180, 180, 270, and the two equal values are set apart as 179.99 and 180.01,
    // which leaves the axis strictly increasing.
    EXPECT_EQ(first_column(s.lon_in), (std::vector<double>{0, 90, end_in, end_out, 270}));
    EXPECT_EQ(first_column(s.lat_in), (std::vector<double>{-90, 0, 90}));
    EXPECT_EQ(s.nlon_inc_in, -1);
    // Counted from 1: the stored longitude 0 is the third value, where the rotated axis begins.
    EXPECT_EQ(s.i_chg_lon, 3);
    EXPECT_EQ(s.nlat_inc_in, -1);
    // These two keep the extremes of the longitudes as stored, -180 and 180, while `min_lon_in`
    // and `max_lon_in` describe the axis after the change, 0 and 270.
    EXPECT_EQ(s.lon_min_1, -180.0);
    EXPECT_EQ(s.lon_max_1, 180.0);
    EXPECT_FALSE(s.l_glob_lon_wize);
    EXPECT_TRUE(s.l_glob_lat_wize);
    // Extrema of the ordered coordinates.
    EXPECT_EQ(s.min_lon_in, 0.0);
    EXPECT_EQ(s.max_lon_in, 270.0);
    EXPECT_EQ(s.min_lat_in, -90.0);
    EXPECT_EQ(s.max_lat_in, 90.0);
    EXPECT_EQ(s.i_orca_in, mg::fold_none);
    EXPECT_EQ(s.gt_orca_in.cpoint.str(), "X");

    // The arrays of a 2-D run, the coordinates of a regular source as single columns.
    EXPECT_EQ(extents_of(r.fields.data_in), (Ext{5, 3}));
    EXPECT_EQ(extents_of(r.fields.data_in_b), (Ext{5, 3}));
    EXPECT_EQ(extents_of(s.mask_in), (Ext{5, 3, 1}));
    EXPECT_EQ(extents_of(s.mask_in_b), (Ext{5, 3, 1}));
    EXPECT_EQ(extents_of(s.lon_in), (Ext{5, 1}));
    EXPECT_EQ(extents_of(s.lat_in), (Ext{3, 1}));
    EXPECT_EQ(extents_of(s.vt0), (Ext{1}));
    // A field without a time axis still has one record to treat, hence one time, which is 0.
    EXPECT_EQ(s.vt.values(), std::vector<double>{0.0});
    EXPECT_TRUE(std::all_of(s.mask_in.values().begin(), s.mask_in.values().end(), [](auto v) { return v == 1; }));
    // The 3-D field, the depths and the bathymetry must stay unallocated in a 2-D run.
    EXPECT_FALSE(r.fields.data3d_in.allocated());
    EXPECT_FALSE(s.depth_in.allocated());
    EXPECT_FALSE(s.bathy_in.allocated());
}

// A curvilinear source keeps its rows and columns; 360 is added to its negative longitudes only.
TEST(SrcDomain, CurvilinearSourceLongitudesMadePositive) {
    ScratchDir scratch;
    // The values cover both ends, zero and several negative longitudes, and are in no order, so
    // any sorting or shifting of columns would change the expected list.
    const std::vector<double> lon = {-180, -90, 0, 90, 180, -45};
    const std::vector<double> lat = {10, 10, 10, -10, -10, -10};
    const std::string file =
        cdl("x = 3 ; y = 2 ;",
            {{"double lon(y, x)", cdl_list(lon)}, {"double lat(y, x)", cdl_list(lat)}, {"float sst(y, x)", ""}});
    SrcRun r(ncgen(file, "src.nc"), false);
    r.ninput.ewper = 2;
    const Outcome o = r.run();
    ASSERT_FALSE(o.stopped) << shown(o.lines);
    // -180 becomes 180, -90 becomes 270 and -45 becomes 315. The value 180 then occurs twice and
    // stays so: the 0.01 degree separation of the regular axis is not applied here.
    EXPECT_EQ(r.src.lon_in.values(), (std::vector<double>{180, 270, 0, 90, 180, 315}));
    EXPECT_EQ(r.src.lat_in.values(), lat);
    // The overlap setting survives, unlike in the regular case above, where the duplicated end
    // column forces it to 0.
    EXPECT_EQ(r.ninput.ewper, 2);
    // Zero for both increments and for the change index means that no reordering was recorded; a
    // regular source has 1 or -1 in the increments.
    EXPECT_EQ(r.src.nlon_inc_in, 0);
    EXPECT_EQ(r.src.i_chg_lon, 0);
    EXPECT_EQ(r.src.nlat_inc_in, 0);
    // The file declares (y, x) and the array is (x, y): x varies fastest in both, so the values
    // compare in file order without a transposition.
    EXPECT_EQ(extents_of(r.src.lon_in), (Ext{3, 2}));
    EXPECT_TRUE(has_block(o.lines, {"  *** Minimum longitude on source domain now: " + num(0.0F),
                                    "  *** Maximum longitude on source domain now: " + num(315.0F)}))
        << shown(o.lines);
    EXPECT_EQ(r.src.min_lon_in, 0.0);
    EXPECT_EQ(r.src.max_lon_in, 315.0);
}

// ---- Times of the records treated

class SrcDomainTimes : public ::testing::Test {
  protected:
    // Must stay declared before `run_`: members are initialised in declaration order, and the
    // initialiser of `run_` creates its fixture file.
    ScratchDir scratch_;
    SrcRun run_ = SrcRun(ncgen_fixture("mod_grids_src_fields.cdl", "fields.nc"), true);

    // Selects a 2-D field with ten records; each test then adds its own window or time settings
    // before calling `run()`.
    void SetUp() override { run_.ninput.cv_in = "f2t"; }
};

TEST_F(SrcDomainTimes, ReadForTheWindow) {
    run_.ninput.jt1 = 2;
    run_.ninput.jt2 = 5;
    ASSERT_FALSE(run_.run().stopped);
    // `vt0` holds the times of all ten records, 10.5 to 19.5, and `vt` only those of the window:
    // records 2 to 5 are 10.5 + 1 to 10.5 + 4.
    EXPECT_EQ(run_.src.vt.values(), (std::vector<double>{11.5, 12.5, 13.5, 14.5}));
    EXPECT_EQ(run_.src.vt0.values(), axis(10.5, 19.5, 1.0));
    // The attribute list counts from 0, unlike the field arrays. With three attributes read, entry
    // 3 is the first unused one and is named "null".
    const io::vatt_set& t = run_.attributes.vatt_info_t;
    EXPECT_EQ(run_.attributes.nb_att_t, 3);
    EXPECT_EQ(t[0].att_name.str(), "units");
    EXPECT_EQ(t[0].att_text.str(), "days since 2000-01-01 00:00:00");
    EXPECT_EQ(t[2].att_name.str(), "long_name");
    EXPECT_EQ(t[3].att_name.str(), "null");
}

// Built in single precision: n times the step plus the origin, n counting the records treated.
TEST_F(SrcDomainTimes, BuiltFromOriginAndStep) {
    run_.nhtarget.lct = true;
    run_.nhtarget.t0 = 0.0F;
    run_.nhtarget.t_stp = 0.1F;
    run_.ninput.cv_t_in = "no_such_time"; // not read
    ASSERT_FALSE(run_.run().stopped);
    const std::vector<double>& vt = run_.src.vt.values();
    ASSERT_EQ(vt.size(), 10U);
    // The first time is one step after the origin, not the origin itself: 0 + 1 x 0.1F, widened to
    // double. The third is 3 x 0.1F rounded in single precision, and the tenth rounds to exactly
    // 1. Arithmetic in double would give other digits and fail.
    EXPECT_EQ(vt[0], 0.10000000149011612);
    EXPECT_EQ(vt[2], 0.30000001192092896);
    EXPECT_EQ(vt[9], 1.0);
    EXPECT_EQ(run_.attributes.nb_att_t, 1);
    // No time variable supplies attributes here, so a single "units" of text "unknown", 7
    // characters long, is built and every other entry is reset to "null".
    const io::vatt_set& t = run_.attributes.vatt_info_t;
    EXPECT_EQ(t[0].att_name.str(), "units");
    EXPECT_EQ(t[0].att_type, io::attribute_type::nc_char);
    EXPECT_EQ(t[0].att_text.str(), "unknown");
    EXPECT_EQ(t[0].att_len, 7);
    for (std::size_t k = 1; k < io::max_vatt; ++k) EXPECT_EQ(t[k].att_name.str(), "null") << k;

    // A second run with a window shows that the count starts again at 1: the first time is 100 + 1
    // x 2 = 102, although the record treated is the second one of the file.
    SrcRun w(ncgen_fixture("mod_grids_src_fields.cdl", "fields.nc"), true);
    w.ninput.cv_in = "f2t";
    w.ninput.jt1 = 2;
    w.ninput.jt2 = 5;
    w.nhtarget.lct = true;
    w.nhtarget.t0 = 100.0F;
    w.nhtarget.t_stp = 2.0F;
    ASSERT_FALSE(w.run().stopped);
    EXPECT_EQ(w.src.vt.values(), (std::vector<double>{102, 104, 106, 108}));
}

// A time variable without a dimension holds the one time of a field of one record: it is read with
// its attributes. With more records than its one value the run stops, as for a time variable of
// fewer values than the records.
TEST_F(SrcDomainTimes, AScalarTimeVariableGivesTheTimeOfItsOneRecord) {
    // Builds a source whose time variable has no dimension while the field has the requested
    // number of records. Each record needs 3 x 2 = 6 values, and the length of the list is what
    // sets the size of the unlimited dimension.
    const auto source = [](int records) {
        std::string sst;
        for (int n = 0; n < 6 * records; ++n) sst += (n > 0 ? ", " : "") + std::to_string(n);
        return "netcdf src {\ndimensions:\n  lon = 3 ; lat = 2 ; time = UNLIMITED ;\nvariables:\n"
               "  double lon(lon) ; double lat(lat) ;\n"
               "  double time ; time:units = \"days since 1950-01-01\" ; time:calendar = \"noleap\" ;\n"
               "  float sst(time, lat, lon) ;\n"
               "data:\n  lon = 0, 120, 240 ; lat = -30, 30 ; time = 42.5 ;\n  sst = " +
               sst + " ;\n}\n";
    };
    {
        SrcRun r(ncgen(source(1), "one.nc"), true);
        const Outcome o = r.run();
        ASSERT_FALSE(o.stopped) << shown(o.lines);
        EXPECT_EQ(r.src.ntr, 1);
        // With one record the scalar is both the whole time axis and the time of the record
        // treated.
        EXPECT_EQ(r.src.vt0.values(), std::vector<double>{42.5});
        EXPECT_EQ(r.src.vt.values(), std::vector<double>{42.5});
        EXPECT_EQ(r.attributes.nb_att_t, 2);
        EXPECT_EQ(r.attributes.vatt_info_t[0].att_text.str(), "days since 1950-01-01");
        EXPECT_EQ(r.attributes.vatt_info_t[1].att_name.str(), "calendar");
    }
    {
        // The same file layout with three records: one time value can't serve them all, so the run
        // must stop rather than repeat it.
        SrcRun r(ncgen(source(3), "three.nc"), true);
        const Outcome o = r.run();
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        // Only the final line is compared, because the set-up may report on the field before it
        // reaches its times.
        EXPECT_EQ(last_lines(o.lines, 1),
                  (Lines{" ERROR (src_domain)! time variable time of three.nc has 1 value, fewer than the 3 records of sst!"}));
    }
}

// A field without records has times of 0 and leaves the time attributes alone; no time variable
// is read.
TEST_F(SrcDomainTimes, NoneWithoutRecords) {
    // Both ways of obtaining times are tried, since a field without records must use neither the
    // time variable nor the origin and step.
    for (const bool lct : {false, true}) {
        SrcRun r(ncgen_fixture("mod_grids_src_fields.cdl", "fields.nc"), true);
        r.ninput.cv_in = "f2";
        r.ninput.cv_t_in = "no_such_time";
        r.nhtarget.lct = lct;
        // A marker to detect a reset: if the set-up cleared or filled the attribute list, this
        // name would be gone.
        r.attributes.vatt_info_t[0].att_name = "kept";
        const Outcome o = r.run();
        ASSERT_FALSE(o.stopped) << shown(o.lines);
        EXPECT_EQ(r.src.vt.values(), std::vector<double>{0.0});
        EXPECT_EQ(r.attributes.nb_att_t, 0);
        EXPECT_EQ(r.attributes.vatt_info_t[0].att_name.str(), "kept");
    }
}

// ---- Levels of a 3-D run

class SrcDomainLevels : public ::testing::Test {
  protected:
    // Declared before `run_` for the same reason as in the fixture for times: the run's
    // initialiser needs the directory to exist.
    ScratchDir scratch_;
    SrcRun run_ = SrcRun(ncgen_fixture("mod_grids_src_mask.cdl", "levels.nc"), true);

    void SetUp() override {
        run_.ninput.cv_in = "sst3";
        // Depths and bathymetry come from the same file as the field. Both are named for every
        // test, so a z run that leaves `bathy_in` unallocated does so by its coordinate type and
        // not for want of a name.
        run_.n3d.cf_z_in = "levels.nc";
        run_.n3d.cv_z_in = "depth";
        run_.n3d.cf_bathy_in = "levels.nc";
        run_.n3d.cv_bathy_in = "bathy";
    }
};

// The depth vector is the depths of every column, held once as column (1, 1).
TEST_F(SrcDomainLevels, DepthVectorInEveryColumn) {
    const Outcome o = run_.run();
    ASSERT_FALSE(o.stopped) << shown(o.lines);
    const mc::source_domain& s = run_.src;
    EXPECT_TRUE(s.l_int_3d);
    // Horizontal extents of 1 although the field is 4 by 3. Code that reads depths must go through
    // column (1, 1) for this kind of levels; the field's own i and j would be out of range.
    EXPECT_EQ(extents_of(s.depth_in), (Ext{1, 1, 3}));
    EXPECT_TRUE(mc::one_depth_column(s.level_kind_in));
    EXPECT_EQ(extents_of(run_.fields.data3d_in), (Ext{4, 3, 3}));
    EXPECT_FALSE(s.bathy_in.allocated());
    EXPECT_EQ(s.depth_in(1, 1, 1), 5.0F);
    EXPECT_EQ(s.depth_in(1, 1, 2), 15.0F);
    EXPECT_EQ(s.depth_in(1, 1, 3), 30.0F);
    EXPECT_TRUE(has_block(o.lines, {" ", " Source has z coordinates and depth vector is:",
                                    " " + num(5.0F) + " " + num(15.0F) + " " + num(30.0F), " "}))
        << shown(o.lines);
}

// The order of the z levels is decided once, on their absolute values: decreasing depths are
// interpolated in reversed order (said in one line after the depths), and levels in neither
// order stop the run, naming the variable and the file.
TEST_F(SrcDomainLevels, OrderOfTheZLevels) {
    // The name is kept because the expected error text repeats it.
    const std::string cf = ncgen_fixture("mod_grids_levels.cdl", "z.nc");
    const std::string reversed =
        "  => depths decreasing with the level index: the levels are interpolated in reversed order";
    // Rows that stop leave both depths at their default of 0, as they are not read; rows that go
    // on leave `stop_level` empty.
    struct Case {
        const char* cv;
        int nz_inc;                     // 0: the run stops
        std::string depths, stop_level; // the depth line; the line saying where the order breaks
        float first_depth = 0.0F, last_depth = 0.0F;
    };
    // The sign does not matter: 0, -15, -30 counts as increasing because its absolute values are
    // 0, 15, 30. Equal neighbours such as 15 and 15 stop the run, as the order must be strict. So
    // does NaN, for which every ordered comparison is false: a check has to demand a proven order,
    // not look for a proven break.
    const Case cases[] = {
        {"up", 1, " 5.0 15.0 30.0", "", 5.0F, 30.0F},
        {"down", -1, " 30.0 15.0 5.0", "", 30.0F, 5.0F},
        {"neg_up", 1, " 0.0 -15.0 -30.0", "", 0.0F, -30.0F},
        {"neg_down", -1, " -30.0 -15.0 0.0", "", -30.0F, 0.0F},
        {"turn", 0, "", "    => level 2 lies at 30.0 m and level 3 at 15.0 m (absolute values)"},
        {"flat", 0, "", "    => level 2 lies at 15.0 m and level 3 at 15.0 m (absolute values)"},
        {"sign_turn", 0, "", "    => level 2 lies at 15.0 m and level 3 at 10.0 m (absolute values)"},
        {"nan_depth", 0, "", "    => level 1 lies at 5.0 m and level 2 at NaN m (absolute values)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cv);
        // A new run for each row, not `run_`, so that neither the order found nor the depths of
        // the previous row remain.
        SrcRun r(ncgen_fixture("mod_grids_src_mask.cdl", "levels.nc"), true);
        r.ninput.cv_in = "sst3";
        r.n3d.cf_z_in = cf;
        r.n3d.cv_z_in = c.cv;
        const Outcome o = r.run();
        if (c.nz_inc == 0) {
            ASSERT_TRUE(o.stopped);
            EXPECT_EQ(o.status, 1);
            // The last three lines name the variable and file, then the first pair of levels that
            // breaks the order, then the rule.
            EXPECT_EQ(last_lines(o.lines, 3),
                      (Lines{" ERROR (mod_grids): the z levels of variable " + std::string(c.cv) + " in file " + cf +
                                 " are not strictly monotonic!",
                             c.stop_level,
                             "    => their depths must strictly increase, or strictly decrease, with the level "
                             "index"}));
            continue;
        }
        ASSERT_FALSE(o.stopped) << shown(o.lines);
        EXPECT_EQ(r.src.nz_inc_in, c.nz_inc);
        Lines block = {" ", " Source has z coordinates and depth vector is:", c.depths};
        // The notice is expected inside the block, between the depths and the closing blank line,
        // and only for decreasing depths.
        if (c.nz_inc == -1) block.push_back(reversed);
        block.push_back(" ");
        EXPECT_TRUE(has_block(o.lines, block)) << shown(o.lines);
        // Counting over the whole output catches a repeated notice, which the block search alone
        // would let through.
        EXPECT_EQ(std::count(o.lines.begin(), o.lines.end(), reversed), c.nz_inc == -1 ? 1 : 0);
        // The depths stay as stored: the driver reverses its columns itself.
        EXPECT_EQ(r.src.depth_in(1, 1, 1), c.first_depth);
        EXPECT_EQ(r.src.depth_in(1, 1, 3), c.last_depth);
    }
}

TEST_F(SrcDomainLevels, SigmaDepthsFromTheBathymetry) {
    run_.n3d.ctype_z_in = "sigma";
    run_.n3d.ssig_in = {2, 4, 3, 6.0F, 0.5F, 10.0F, 0.0F};
    const Outcome o = run_.run();
    ASSERT_FALSE(o.stopped) << shown(o.lines);
    const mc::source_domain& s = run_.src;
    // In contrast to a z source, a sigma source needs the bathymetry at each horizontal point,
    // hence the full 4 by 3.
    EXPECT_EQ(extents_of(s.bathy_in), (Ext{4, 3}));
    EXPECT_EQ(s.level_kind_in, mc::level_kind::s);
    EXPECT_TRUE(
        std::all_of(s.bathy_in.values().begin(), s.bathy_in.values().end(), [](float v) { return v == 100.0F; }));

    // The expected depths come from calling `depth_from_scoord` directly on a flat bottom of 100
    // m, the value just confirmed for the bathymetry read. This checks that the set-up passes the
    // right settings and bottom depth; it does not check the formula itself.
    Array2f h(4, 3);
    h.fill(100.0F);
    Array3f z(4, 3, 3);
    zirmo::test::run_captured([&] { zirmo::mod_scoord::depth_from_scoord(run_.n3d.ssig_in, h, z); });
    EXPECT_EQ(s.depth_in.values(), z.values());
    // Depths are negative, so the minimum is the deepest level and is printed first in the range.
    const auto [lo, hi] = std::minmax_element(z.values().begin(), z.values().end());
    EXPECT_LT(*hi, 0.0F); // negative below the surface
    EXPECT_TRUE(has_block(
        o.lines, {" ", " Source has sigma coordinates and depth range is " + num(*lo) + " to " + num(*hi), " "}))
        << shown(o.lines);
}

TEST_F(SrcDomainLevels, UnknownVerticalCoordinateStops) {
    // The type is compared with case: "z" is a valid coordinate, "Z" is not.
    run_.n3d.ctype_z_in = "Z";
    const Outcome o = run_.run();
    ASSERT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(last_lines(o.lines, 3), (Lines{" ", " Not a valid source vertical coordinate", " "}));

    // One level of the field: the vertical coordinate is not looked at.
    SrcRun one(ncgen_fixture("mod_grids_src_mask.cdl", "levels.nc"), true);
    one.ninput.cv_in = "sst3";
    // Choosing one level turns off the 3-D interpolation, so no depths are needed and the same
    // invalid type must not stop the run.
    one.ninput.jplev = 2;
    one.n3d.ctype_z_in = "Z";
    ASSERT_FALSE(one.run().stopped);
    EXPECT_FALSE(one.src.depth_in.allocated());
}

// ---- The grids of the test-grid generator

struct OrcaCase {
    const char* name;
    // The pivot is what the generator is told and `kind` is what the set-up must find from the
    // coordinates alone.
    gg::Pivot pivot;
    int nx, ny;
    mg::north_fold kind;
    const char* line;
    bool global; // in longitude: a coarse grid leaves gaps wider than the global test allows
};

const OrcaCase orca_cases[] = {
    {"TPivot", gg::Pivot::t_point, 30, 20, mg::fold_t_pivot,
     "  Source grid is an ORCA grid with north-pole T-point folding!", false},
    {"FPivot", gg::Pivot::f_point, 30, 20, mg::fold_f_pivot,
     "  Source grid is an ORCA grid with north-pole F-point folding!", false},
    {"TPivotTwoDegrees", gg::Pivot::t_point, 182, 149, mg::fold_t_pivot,
     "  Source grid is an ORCA grid with north-pole T-point folding!", true},
};

using SrcDomainOrca = ScratchParamTest<OrcaCase>;

// An ORCA-like source is recognised by its latitudes; its sizes, records, extrema and mask are
// those of the generated grid.
TEST_P(SrcDomainOrca, SizesExtremaAndFoldKind) {
    const OrcaCase& c = GetParam();
    const gg::OrcaGrid g = gg::make_orca(c.nx, c.ny, c.pivot, 3);
    gg::write_orca("grid.nc", g);
    gg::write_sample("sst.nc", g, 4);
    SrcRun r("sst.nc", false);
    // The field's file and the file with coordinates and mask are separate, so this also covers
    // reading the three from different places.
    r.ninput.cf_x_in = "grid.nc";
    r.ninput.cv_lon_in = "nav_lon";
    r.ninput.cv_lat_in = "nav_lat";
    r.ninput.ldrown = true;
    r.ninput.cf_lsm_in = "grid.nc";
    r.ninput.cv_lsm_in = "tmask2d";
    const Outcome o = r.run();
    ASSERT_FALSE(o.stopped) << shown(o.lines);
    const mc::source_domain& s = r.src;
    EXPECT_EQ(s.ni_in, c.nx);
    EXPECT_EQ(s.nj_in, c.ny);
    EXPECT_EQ(s.nk_in, 1);
    EXPECT_EQ(s.ntr, 4);
    EXPECT_TRUE(s.ltime);
    // The fold kind differs between the two pivots, but the point type below is "T" for both; an
    // unfolded grid has "X" there.
    EXPECT_EQ(s.i_orca_in, c.kind);
    EXPECT_EQ(s.gt_orca_in.cpoint.str(), "T");
    EXPECT_TRUE(has_block(o.lines, {" ", c.line, " "})) << shown(o.lines);

    // The set-up should have made only this change to the longitudes, so the expected minimum and
    // maximum are taken from the changed values.
    const std::vector<double> lon = positive_longitudes(g.lon).values();
    EXPECT_EQ(s.lon_in.values(), lon);
    EXPECT_EQ(s.lat_in.values(), g.lat.values());
    EXPECT_EQ(s.min_lon_in, *std::min_element(lon.begin(), lon.end()));
    EXPECT_EQ(s.max_lon_in, *std::max_element(lon.begin(), lon.end()));
    EXPECT_EQ(s.min_lat_in, *std::min_element(g.lat.values().begin(), g.lat.values().end()));
    EXPECT_EQ(s.max_lat_in, *std::max_element(g.lat.values().begin(), g.lat.values().end()));
    // Uses the generator's untouched longitudes, because `lon_min_1` is the minimum before
    // negative values are made positive.
    EXPECT_EQ(s.lon_min_1, *std::min_element(g.lon.values().begin(), g.lon.values().end()));
    EXPECT_EQ(s.l_glob_lon_wize, c.global);
    // Tied to the latitude actually reached, so the small grids and the larger one share one check
    // on the 88 degree limit.
    EXPECT_EQ(s.l_glob_lat_wize, s.max_lat_in >= 88.0);
    // Indices count from 1 up to and including the size. The assertion ends the test at the first
    // wrong point; with 182 by 149 points, a failure for each would bury the useful one.
    for (int j = 1; j <= c.ny; ++j)
        for (int i = 1; i <= c.nx; ++i) ASSERT_EQ(s.mask_in(i, j, 1), g.mask(i, j)) << i << " " << j;
}

INSTANTIATE_TEST_SUITE_P(Cases, SrcDomainOrca, ::testing::ValuesIn(orca_cases), CaseName{});

struct RegularCase {
    const char* name;
    // The spacing follows from the longitude count: 360 / 72 = 5 degrees and 360 / 144 = 2.5
    // degrees.
    int ni, nj;
};

// Cell centres: 0.5 ... 359.5 is global by its extremes; 2.5 ... 357.5 by 5 degrees by its even
// spacing.
const RegularCase regular_cases[] = {{"OneDegree", 360, 180}, {"FiveDegrees", 72, 36}, {"TwoAndAHalf", 144, 72}};

using SrcDomainRegular = ScratchParamTest<RegularCase>;

// A regular source of the generator: global, reaching 88 degrees north unless it is coarse, not
// folded; its land, stored as
// missing values, is the generator's land.
TEST_P(SrcDomainRegular, GlobalSourceWithItsLand) {
    const RegularCase& c = GetParam();
    const gg::RegularGrid g = gg::make_regular(c.ni, c.nj);
    gg::write_regular("regular.nc", g, 2);
    SrcRun r("regular.nc", true);
    r.ninput.ldrown = true;
    // This setting stands for a way of making the mask and not for a file: land is wherever the
    // field holds its missing value.
    r.ninput.cf_lsm_in = "missing_value";
    const Outcome o = r.run();
    ASSERT_FALSE(o.stopped) << shown(o.lines);
    const mc::source_domain& s = r.src;
    EXPECT_EQ(s.ni_in, c.ni);
    EXPECT_EQ(s.nj_in, c.nj);
    EXPECT_EQ(s.ntr, 2);
    // Both increments are 1, so longitudes and latitudes are kept in stored order and can be
    // compared directly with the generator's first and last values below.
    EXPECT_EQ(s.nlon_inc_in, 1);
    EXPECT_EQ(s.nlat_inc_in, 1);
    EXPECT_TRUE(s.l_glob_lon_wize);
    // The expectation is computed from the last latitude of the generated grid, so it holds for
    // grids on either side of the limit.
    EXPECT_EQ(s.l_glob_lat_wize, g.lat(c.nj) >= 88.0);
    EXPECT_EQ(s.min_lon_in, g.lon(1));
    EXPECT_EQ(s.max_lon_in, g.lon(c.ni));
    EXPECT_EQ(s.min_lat_in, g.lat(1));
    EXPECT_EQ(s.max_lat_in, g.lat(c.nj));
    EXPECT_EQ(s.i_orca_in, mg::fold_none);
    // Searches every line for the word, so a wrong report of a folded grid fails whatever its
    // wording around it.
    for (const std::string& l : o.lines) EXPECT_EQ(l.find("ORCA"), std::string::npos) << l;
    for (int j = 1; j <= c.nj; ++j)
        for (int i = 1; i <= c.ni; ++i)
            ASSERT_EQ(s.mask_in(i, j, 1), gg::is_land(g.lon(i), g.lat(j)) ? 0 : 1) << i << " " << j;
}

INSTANTIATE_TEST_SUITE_P(Cases, SrcDomainRegular, ::testing::ValuesIn(regular_cases), CaseName{});

} // namespace
