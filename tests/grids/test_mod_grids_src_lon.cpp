// mod_grids: the increasing order of a regular source's coordinates, and the global or regional
// classification of the source in longitude and latitude.
#include "grids/test_mod_grids_src_helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::src;
using zirmo::Array1d;
using zirmo::View;

namespace {

using zirmo::test::src::PrintTo;

// NaN is unequal even to itself, so axes holding it have to be compared with same() and not with
// ==.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// -180 and 180 become the single-precision value of 179.99, and 360 - 179.99 after the +360 step.
constexpr double end_in = 179.99000549316406;
// Both values are compared exactly, so the literals keep their full digits: 360 -
// 179.99000549316406 = 180.00999450683594.
constexpr double end_out = 180.00999450683594;

// Expected where a non-zero periodicity, 1 or -1 in the cases, is reset to 0 because both ends of
// the axis sit at 180 degrees. With 0 on input nothing is printed.
const Lines ewper_forced = {" mod_grids: FIX_LONG_1D => \"ewper\" forced to 0 !", " "};
const Lines lon_mess = {" Your longitude array is a mess!", "  --> Fix it (positive and increasing)!"};

// Array1d counts its elements from 1 and the vector from 0, hence the shift by one.
Array1d vec(const std::vector<double>& v) {
    Array1d a(static_cast<int>(v.size()));
    for (std::size_t k = 0; k < v.size(); ++k) a(static_cast<int>(k) + 1) = v[k];
    return a;
}

std::vector<double> values(const Array1d& a) { return a.values(); }

/// Equal element by element, NaN equal to NaN.
bool same(const std::vector<double>& a, const std::vector<double>& b) {
    // Comparing the sizes first keeps the loop below from reading past the end of `b`.
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!(a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k])))) return false;
    return true;
}

// One call of fix_long_1d: the axis and periodicity given, then what is expected back. When
// `stopped` is true only `lines` is compared, and the other expected values are placeholders.
struct LonCase {
    const char* name;
    std::vector<double> x;
    int ewper;
    bool stopped;
    std::vector<double> expect; // when not stopped
    // `nlon_inc` is -1 when the axis had to be rotated and 1 otherwise. `i_chg_lon` is the
    // position, counted from 1 in the original axis, of the value that comes first after the
    // rotation, or 0 without one.
    int nlon_inc, i_chg_lon, ewper_after;
    // The complete output of the call, so an empty list demands that nothing is printed.
    Lines lines;
};

std::vector<double> degrees_0_to_359() { return axis(0.0, 359.0, 1.0); }

// Negative longitudes gain 360 before the order is judged. {-180, 0, 90} becomes {180, 0, 90},
// which drops at position 2, so it is rotated to {0, 90, 180} with `i_chg_lon` 2. In the
// one-degree axis, 0 is element 181. Equal neighbours, as in {0, 10, 10, 20}, are no decrease.
// {100, 200, 50, 150} would rotate to {50, 150, 100, 200}, which still drops from 150 to 100, so
// it is refused.
const LonCase lon_cases[] = {
    {"EndPointsNudged", {-180, -90, 0, 90, 180}, 1, false, {0, 90, end_in, end_out, 270}, -1, 3, 0, ewper_forced},
    {"EndPointsNotPeriodic", {-180, -90, 0, 90, 180}, -1, false, {0, 90, end_in, end_out, 270}, -1, 3, 0, ewper_forced},
    {"EndPointsEwperZero", {-180, -90, 0, 90, 180}, 0, false, {0, 90, end_in, end_out, 270}, -1, 3, 0, {}},
    {"OneEndAt180", {-180, 0, 90}, 2, false, {0, 90, 180}, -1, 2, 2, {}},
    {"OneDegreeFromMinus180", axis(-180.0, 179.0, 1.0), 2, false, degrees_0_to_359(), -1, 181, 2, {}},
    {"Increasing", {0, 10, 10, 20}, 1, false, {0, 10, 10, 20}, 1, 0, 1, {}},
    {"SingleLongitude", {-10}, 1, false, {350}, 1, 0, 1, {}},
    {"NanIsNoDecrease", {10, nan, 5}, 1, false, {10, nan, 5}, 1, 0, 1, {}},
    // One wrap, but the rotated axis would still decrease from its last value to its first.
    {"RotatedStillDecreases", {100, 200, 50, 150}, 1, true, {}, 0, 0, 0, lon_mess},
    {"TwoDecreases", {10, 5, 20, 15}, 1, true, {}, 0, 0, 0, lon_mess},
};

class FixLong1d : public ::testing::TestWithParam<LonCase> {};

TEST_P(FixLong1d, OrderFlagWrapAndPeriodicity) {
    const LonCase& c = GetParam();
    // The axis and the periodicity are both changed in place by the call, so the test works on
    // copies and leaves the shared case table alone.
    Array1d x = vec(c.x);
    int ewper = c.ewper;
    mg::lon_order o;
    const Outcome out = run_captured([&] { o = mg::fix_long_1d(x, ewper); });
    EXPECT_EQ(out.stopped, c.stopped);
    EXPECT_EQ(out.lines, c.lines) << shown(out.lines);
    // After a stop there is no result to compare: `o` was not assigned.
    if (c.stopped) return;
    EXPECT_TRUE(same(values(x), c.expect));
    EXPECT_EQ(o.nlon_inc, c.nlon_inc);
    EXPECT_EQ(o.i_chg_lon, c.i_chg_lon);
    EXPECT_EQ(ewper, c.ewper_after);
}

INSTANTIATE_TEST_SUITE_P(Cases, FixLong1d, ::testing::ValuesIn(lon_cases), CaseName{});

// Only a regular source is reversed, and only when its latitudes decrease.
TEST(FixLatd1d, ReversesDecreasingLatitudes) {
    const Lines reversed = {" ", " Latitude does not seem to increase with j",
                            " --> We reverse 1D source latitude array!"};
    struct {
        std::vector<double> y;
        bool lregin;
        // -1 when the latitudes were reversed, 1 when they were left as given.
        int flag;
        std::vector<double> expect;
        Lines lines;
    } const cases[] = {
        {{90, 45, 0, -45, -90}, true, -1, {-90, -45, 0, 45, 90}, reversed},
        {{-10, 10, 20}, true, 1, {-10, 10, 20}, {}},
        {{10}, true, 1, {10}, {}},
        // A curvilinear source is not looked at.
        {{90, 0, -90}, false, 1, {90, 0, -90}, {}},
        {{10, -10, 20}, false, 1, {10, -10, 20}, {}},
    };
    for (const auto& c : cases) {
        Array1d y = vec(c.y);
        // Zero is expected by no case, so a flag that was not assigned cannot pass for a result.
        int flag = 0;
        const Outcome o = run_captured([&] { flag = mg::fix_latd_1d(c.lregin, y, "src.nc", "lat"); });
        ASSERT_FALSE(o.stopped) << shown(o.lines);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(values(y), c.expect);
        EXPECT_EQ(o.lines, c.lines);
    }
}

// Latitudes of a regular source that are not one ordered axis stop the run, naming the file,
// the variable and where the order breaks, before anything is reversed.
TEST(FixLatd1d, LatitudesNotStrictlyMonotonicOrNotFiniteStop) {
    // The two kinds of refusal share this beginning; a case appends its reason, then the line
    // giving the position and value, then the matching tail.
    const std::string head = " ERROR (mod_grids): the latitudes of variable lat in file src.nc are ";
    const Lines order_tail = {"    => they must strictly increase, or strictly decrease, with j"};
    const Lines finite_tail = {
        "    => a regular source needs finite latitudes, strictly increasing or strictly decreasing with j"};
    const double inf = std::numeric_limits<double>::infinity();
    // Positions in the messages count from 1 and name the first place where the order breaks. In
    // {10, -10, 20} the first step decreases, so the rise from latitude 2 to latitude 3 is
    // reported. A repeated value breaks the order in either direction. A single latitude has no
    // order to break, yet it must still be finite.
    struct {
        const char* name;
        std::vector<double> y;
        Lines lines;
    } const cases[] = {
        {"Shuffled",
         {10, -10, 20},
         concat({head + "not strictly monotonic!", "    => latitude 2 is -10.0 and latitude 3 is 20.0"}, order_tail)},
        {"TurnFurtherOn",
         {-30, -10, 10, 5, 20},
         concat({head + "not strictly monotonic!", "    => latitude 3 is 10.0 and latitude 4 is 5.0"}, order_tail)},
        {"Duplicated",
         {-10, 0, 0, 10},
         concat({head + "not strictly monotonic!", "    => latitude 2 is 0.0 and latitude 3 is 0.0"}, order_tail)},
        {"DuplicatedDecreasing",
         {60, 30, 30, 0},
         concat({head + "not strictly monotonic!", "    => latitude 2 is 30.0 and latitude 3 is 30.0"}, order_tail)},
        {"AllEqual",
         {5, 5, 5},
         concat({head + "not strictly monotonic!", "    => latitude 1 is 5.0 and latitude 2 is 5.0"}, order_tail)},
        {"PlusInfinity",
         {-10, 10, inf},
         concat({head + "not all finite numbers!", "    => latitude 3 is Infinity"}, finite_tail)},
        {"MinusInfinityFirst",
         {-inf, 0, 10},
         concat({head + "not all finite numbers!", "    => latitude 1 is -Infinity"}, finite_tail)},
        {"NotANumber",
         {-10, nan, 10},
         concat({head + "not all finite numbers!", "    => latitude 2 is NaN"}, finite_tail)},
        {"SingleInfinity",
         {inf},
         concat({head + "not all finite numbers!", "    => latitude 1 is Infinity"}, finite_tail)},
    };
    for (const auto& c : cases) {
        // The cases share the same assertions, so the trace is what tells which one failed.
        SCOPED_TRACE(c.name);
        Array1d y = vec(c.y);
        const Outcome o = run_captured([&] { mg::fix_latd_1d(true, y, "src.nc", "lat"); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.lines, c.lines) << shown(o.lines);
        // A refused axis must come back unchanged. same() is needed here because one of the cases
        // holds NaN.
        EXPECT_TRUE(same(values(y), c.y));
    }
}

// ---- The classification of a source set up from its file

const Lines global_lines = {" Looks like global setup (longitude-wise at least...)", " "};

// `range` carries both extremes and the words between them, for example " -20.00 and lon >
// 30.00", so the column widths of the printed numbers are checked too.
Lines regional_lines(const std::string& range) {
    return {" Looks like regional setup (longitude-wise at least...)",
            "  => going to disregard points of target domain with lon < " + range, " "};
}

// Shifts element `k`, counted from 0, of a copy of the axis. With k = 9 on the axis 0, 2.5, ...
// the value 22.5 moves, which makes the steps on both sides of it uneven.
std::vector<double> uneven(std::vector<double> v, int k, double shift) {
    v[static_cast<std::size_t>(k)] += shift;
    return v;
}

struct ClassCase {
    const char* name;
    std::vector<double> lon;
    bool global;
    // Left empty for the global cases, which do not use it.
    const char* range; // the regional line's extremes as read
};

// A source is global when the gap from its last longitude round to its first equals its step. 0 to
// 355 by 5 leaves a gap of 5 and is global; 0 to 355 by 2.5 leaves 5 where 2.5 is needed and is
// regional. From -180 to 180 by 90 the two ends are the same meridian, so the gap is 0 and the
// source is regional. A shift of 5.0E-5 is still accepted as even, one of 3.0E-4 is not.
const ClassCase class_cases[] = {
    {"MinusOneEightyToOneEighty", {-180, -90, 0, 90, 180}, false, "-180.00 and lon >  180.00"},
    {"OneDegreeFromMinus180", axis(-180.0, 179.0, 1.0), true, ""},
    {"CellCentres", axis(0.5, 359.5, 1.0), true, ""},
    // Evenly spaced and closing the circle: global however coarse, whatever the first longitude.
    {"ZeroTo357_5", axis(0.0, 357.5, 2.5), true, ""},
    {"Minus180To177_5", axis(-180.0, 177.5, 2.5), true, ""},
    {"ZeroTo355By5", axis(0.0, 355.0, 5.0), true, ""},
    {"Minus170To170By20", axis(-170.0, 170.0, 20.0), true, ""},
    {"WithinTolerance", uneven(axis(0.0, 357.5, 2.5), 9, 5.0E-5), true, ""},
    // A missing column, an uneven step: regional as before.
    {"ZeroTo355By2_5", axis(0.0, 355.0, 2.5), false, "   0.00 and lon >  355.00"},
    {"UnevenStep", uneven(axis(0.0, 357.5, 2.5), 9, 3.0E-4), false, "   0.00 and lon >  357.50"},
    {"Minus20To30", axis(-20.0, 30.0, 10.0), false, " -20.00 and lon >   30.00"},
    {"TenToFifty", axis(10.0, 50.0, 10.0), false, "  10.00 and lon >   50.00"},
    {"TwoHundredTo300", axis(200.0, 300.0, 10.0), false, " 200.00 and lon >  300.00"},
    {"SingleLongitude", {20.0}, false, "  20.00 and lon >   20.00"},
};

using Classification = ScratchParamTest<ClassCase>;

TEST_P(Classification, GlobalOrRegionalInLongitude) {
    const ClassCase& c = GetParam();
    // The constant field is only there to make a complete source file; the cases differ in their
    // longitudes alone.
    SrcRun r(ncgen(regular_source(c.lon, {-10.0, 10.0}, [](int, int) { return 0.0; }), "src.nc"), true);
    const Outcome o = r.run();
    ASSERT_FALSE(o.stopped) << shown(o.lines);
    EXPECT_EQ(r.src.l_glob_lon_wize, c.global);
    // The whole set-up prints more than these lines, so they are looked for as a block within the
    // output.
    EXPECT_TRUE(has_block(o.lines, c.global ? global_lines : regional_lines(c.range))) << shown(o.lines);
    if (c.global) {
        // A global source leaves out no target points, so the regional warning must not appear
        // anywhere in the output.
        for (const std::string& l : o.lines) EXPECT_EQ(l.find("disregard"), std::string::npos) << l;
    }
    // The extremes are those of the file before any shift to 0 ... 360: an axis from -180 to 177.5
    // keeps -180 as its minimum, although its longitudes are reordered for use.
    EXPECT_EQ(r.src.lon_min_1, *std::min_element(c.lon.begin(), c.lon.end()));
    EXPECT_EQ(r.src.lon_max_1, *std::max_element(c.lon.begin(), c.lon.end()));
    // None of these crosses 180 E stored from -180: the window is the one as read, as before.
    EXPECT_EQ(r.src.lon_cover_min, r.src.lon_min_1);
    EXPECT_EQ(r.src.lon_cover_max, r.src.lon_max_1);
    EXPECT_FALSE(r.src.l_lon_cover_changed);
}

INSTANTIATE_TEST_SUITE_P(Cases, Classification, ::testing::ValuesIn(class_cases), CaseName{});

// The same longitudes on a curvilinear source close every row of it: global as well (the table
// of curvilinear grids is in test_mod_grids_src_cover.cpp).
TEST(ClassificationCurvilinear, RowsThatCloseTheCircleCount) {
    ScratchDir scratch;
    const std::vector<double> lon = axis(0.0, 357.5, 2.5);
    const int nx = static_cast<int>(lon.size());
    // Both coordinates are 2-D here, with the same longitudes in the two rows. `i` counts from 1,
    // hence lon[i - 1]. The empty data of "sst" makes cdl() write no data line for it, as only its
    // shape matters.
    const std::string file =
        cdl("x = " + std::to_string(nx) + " ; y = 2 ;",
            {{"double lon(y, x)", cdl_list(field_values(nx, 2, [&](int i, int) { return lon[i - 1]; }))},
             {"double lat(y, x)", cdl_list(field_values(nx, 2, [](int, int j) { return j == 1 ? -10.0 : 10.0; }))},
             {"float sst(y, x)", ""}});
    // `false` declares the source curvilinear, which sends the same longitudes through the 2-D
    // treatment.
    SrcRun r(ncgen(file, "src.nc"), false);
    const Outcome o = r.run();
    ASSERT_FALSE(o.stopped) << shown(o.lines);
    EXPECT_TRUE(r.src.l_glob_lon_wize);
    // Differs from the regular sources above, for which this flag stays false.
    EXPECT_TRUE(r.src.l_lon_cover_changed);
    EXPECT_TRUE(has_block(o.lines, global_lines)) << shown(o.lines);
}

// Reaching 88 degrees north, not strictly, makes the source global in latitude.
TEST(ClassificationLatitude, ReachesEightyEightNorth) {
    // The limit itself counts: 88.0 is global and 87.99 is not. {90, 0, -90} shows that the
    // northernmost value decides wherever it is stored, and {-90, -88.5} that coming close to the
    // south pole is not enough.
    const struct {
        std::vector<double> lat;
        bool global;
    } cases[] = {
        {{-60.0, 0.0, 88.0}, true}, {{-60.0, 0.0, 87.99}, false}, {{90.0, 0.0, -90.0}, true}, {{-90.0, -88.5}, false}};
    for (const auto& c : cases) {
        // A new scratch directory for each case, since they all write a file named "src.nc".
        ScratchDir scratch;
        SrcRun r(ncgen(regular_source({0.0, 90.0}, c.lat, [](int, int) { return 0.0; }), "src.nc"), true);
        ASSERT_FALSE(r.run().stopped);
        EXPECT_EQ(r.src.l_glob_lat_wize, c.global) << c.lat.back();
    }
}

} // namespace
