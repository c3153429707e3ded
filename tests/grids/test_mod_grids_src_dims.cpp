// mod_grids: the sizes of the source field, the kind of run it asks for and the records to treat.
#include "grids/test_mod_grids_src_helpers.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace zirmo::test;
using namespace zirmo::test::src;

namespace {

using zirmo::test::src::PrintTo;

/// What `know_dim_in` leaves in the source domain.
struct Dims {
    // The order of these members is a contract: the brace lists in `dims_of` and in the case
    // tables fill them by position, and two swapped sizes would still compile.
    int ni_in, nj_in, nk_in;
    bool l3d, l_int_3d, ltime;
    int ntr0, ntr, j_start, j_stop;

    // Equality covers all ten members, so one expected value checks sizes, flags and records
    // together.
    bool operator==(const Dims&) const = default;
};

// This lets a failed comparison print both values by member name; the flags appear as 0 or 1.
std::ostream& operator<<(std::ostream& o, const Dims& d) {
    return o << "ni " << d.ni_in << " nj " << d.nj_in << " nk " << d.nk_in << " l3d " << d.l3d << " l_int_3d "
             << d.l_int_3d << " ltime " << d.ltime << " ntr0 " << d.ntr0 << " ntr " << d.ntr << " j_start " << d.j_start
             << " j_stop " << d.j_stop;
}

// Copies the ten values by position, in the order in which `Dims` declares them. A member added
// there has to be added here too, or it silently stays at zero.
Dims dims_of(const mc::source_domain& s) {
    return {s.ni_in, s.nj_in, s.nk_in, s.l3d, s.l_int_3d, s.ltime, s.ntr0, s.ntr, s.j_start, s.j_stop};
}

const std::string tilde = " " + std::string(58, '~');
// Expected for a field with levels when `jplev` is 0. The blank and tilde lines are entries of
// their own, because the comparison is made line by line.
const Lines block_3d = {" ",
                        tilde,
                        " WARNING: We are going to perform a 3D interpolation !!!",
                        "       => if this is not what you want, please specify ",
                        "          which level (jplev) should be interpolated.",
                        tilde,
                        " "};

// Puts the level count in front of the lines of a case. The number is fixed at 4, so this suits
// only fields with four levels, such as f3 and f3t.
Lines levels_4(Lines more) { return concat({" Number of level into source file = 4"}, more); }

// The three numbers arrive as text already padded to five characters, "   10" for instance. `nrec`
// is the length of the record dimension and reads "   -1" for a field without one, even though
// `ntr0` is 1 for such a field in a run without a window.
Lines window_refused(const std::string& cv, const std::string& nrec, const std::string& jt1, const std::string& jt2) {
    return {" ", " Check jt1 and jt2 in the namelist:", "=> the time dimension of " + cv + " is " + nrec,
            "   and you specified jt1, jt2 =" + jt1 + " ," + jt2};
}

// Here `n` is the length of the third dimension, which becomes the number of records: 5 for fn,
// unpadded, unlike the numbers in `window_refused`.
Lines forced_time(const std::string& cv, int n) {
    return {" ",
            " WARNING: know_dim_in of mod_grids !!!",
            "    => we force source field \"" + cv + "\" to be 2D + time !!!",
            "    => because you specified \"jplev = -1\" in the namelist!",
            "    => the time-record dimension is therefore: " + std::to_string(n),
            " "};
}

// The first line names f2t. The f2 case writes its own first line and reuses entries 1 and 2, so
// those two must stay free of a variable name.
const Lines no_time_axis = {" ERROR (know_dim_in)! variable f2t has no third dimension to take as time axis!",
                            "    => \"jplev = -1\" needs a field of three dimensions (x, y, time),",
                            "       the third one not being its record dimension!"};

// One row gives the field, the settings and the expected outcome. The lines are compared for every
// row, while `dims` is read only when `stopped` is false, which is why refused rows leave it as
// {}.
struct DimCase {
    const char* name;
    const char* cv_in;
    // `jplev` 0 takes all levels, 1 to 4 picks one level of a four-level field, and -1 takes the
    // third dimension as time; 5 and -2 are refused. A 2-D field ignores 7. A window with `jt2` 0
    // is ignored, even with `jt1` 3. Otherwise it must run forwards within the records: 2 to 5 of
    // 10 gives `ntr` = 5 - 2 + 1 = 4, while `ntr0` stays 10.
    int jplev, jt1, jt2;
    bool stopped;
    Dims dims; // when not stopped
    Lines lines;
};

// One-letter names keep each table row short enough to read as columns.
constexpr bool T = true, F = false;

// Sizes (ni, nj, nk), flags (l3d, l_int_3d, ltime), records (ntr0, ntr, j_start, j_stop).
const DimCase dim_cases[] = {
    {"TwoDWithTime", "f2t", 0, 0, 0, F, {3, 2, 1, F, F, T, 10, 10, 1, 10}, {" Variable is 2D with time axis"}},
    {"TwoDWithoutTime", "f2", 0, 0, 0, F, {3, 2, 1, F, F, F, 1, 1, 1, 1}, {" Variable is 2D without time axis"}},
    {"TwoDLevelIgnored", "f2", 7, 0, 0, F, {3, 2, 1, F, F, F, 1, 1, 1, 1}, {" Variable is 2D without time axis"}},
    {"ThreeDInterpolation",
     "f3t",
     0,
     0,
     0,
     F,
     {3, 2, 4, T, T, T, 10, 10, 1, 10},
     levels_4(concat(block_3d, {" Variable is 3D + time !"}))},
    {"OneLevel",
     "f3",
     2,
     0,
     0,
     F,
     {3, 2, 4, T, F, F, 1, 1, 1, 1},
     levels_4({" We are going to interpolate level 2 of source file", " Variable is 3D without time axis"})},
    {"LastLevelWithTime",
     "f3t",
     4,
     0,
     0,
     F,
     {3, 2, 4, T, F, T, 10, 10, 1, 10},
     levels_4({" We are going to interpolate level 4 of source file", " Variable is 3D + time !"})},
    {"LevelAboveLast",
     "f3t",
     5,
     0,
     0,
     T,
     {},
     levels_4({" Level jplev is wrong! -> number of level = 4", " In the namelist, jplev = 5"})},
    {"LevelNegative",
     "f3t",
     -2,
     0,
     0,
     T,
     {},
     levels_4({" Level jplev is wrong! -> number of level = 4", " In the namelist, jplev = -2"})},
    {"OneDimension",
     "f1",
     0,
     0,
     0,
     T,
     {},
     {" ERROR (know_dim_in)! variable f1 should be at least 2D!!!",
      "    => it has a single space dimension in fields.nc"}},
    // The second dimension is the record dimension: no second size.
    {"SpaceAndTime",
     "ft",
     0,
     0,
     0,
     T,
     {},
     {" ERROR (know_dim_in)! variable ft should be at least 2D!!!",
      "    => it has a single space dimension in fields.nc"}},
    {"Window", "f2t", 0, 2, 5, F, {3, 2, 1, F, F, T, 10, 4, 2, 5}, {" Variable is 2D with time axis"}},
    {"WindowAllRecords", "f2t", 0, 1, 10, F, {3, 2, 1, F, F, T, 10, 10, 1, 10}, {" Variable is 2D with time axis"}},
    {"WindowIgnored", "f2t", 0, 3, 0, F, {3, 2, 1, F, F, T, 10, 10, 1, 10}, {" Variable is 2D with time axis"}},
    {"WindowReversed",
     "f2t",
     0,
     5,
     2,
     T,
     {},
     concat({" Variable is 2D with time axis"}, window_refused("f2t", "   10", "    5", "    2"))},
    {"WindowBeyondRecords",
     "f2t",
     0,
     2,
     11,
     T,
     {},
     concat({" Variable is 2D with time axis"}, window_refused("f2t", "   10", "    2", "   11"))},
    {"WindowWithoutRecords",
     "f2",
     0,
     1,
     1,
     T,
     {},
     concat({" Variable is 2D without time axis"}, window_refused("f2", "   -1", "    1", "    1"))},
    {"ThirdDimensionAsTime", "fn", -1, 0, 0, F, {3, 2, 1, F, F, T, 5, 5, 1, 5}, forced_time("fn", 5)},
    // The window is tested against the record dimension, which such a field has not.
    {"ThirdDimensionAsTimeWindow",
     "fn",
     -1,
     1,
     2,
     T,
     {},
     concat(forced_time("fn", 5), window_refused("fn", "   -1", "    1", "    2"))},
    // No third dimension, or only the record dimension: nothing to take as time.
    {"TimeAxisWithoutThirdDimension",
     "f2",
     -1,
     0,
     0,
     T,
     {},
     {" ERROR (know_dim_in)! variable f2 has no third dimension to take as time axis!", no_time_axis[1],
      no_time_axis[2]}},
    {"TimeAxisOnRecordDimension", "f2t", -1, 0, 0, T, {}, no_time_axis},
};

using KnowDimIn = ScratchParamTest<DimCase>;

// Each row gets a new run on the same fixture, so no setting or result carries over from one case
// to the next.
TEST_P(KnowDimIn, SizesFlagsRecordsAndLines) {
    const DimCase& c = GetParam();
    SrcRun r(ncgen_fixture("mod_grids_src_fields.cdl", "fields.nc"), false);
    r.ninput.cv_in = c.cv_in;
    r.ninput.jplev = c.jplev;
    r.ninput.jt1 = c.jt1;
    r.ninput.jt2 = c.jt2;
    const Outcome o = r.dims();
    EXPECT_EQ(o.stopped, c.stopped);
    // The test follows the actual outcome here, so an unexpected stop also has its status compared
    // with 1.
    if (o.stopped) {
        EXPECT_EQ(o.status, 1);
    }
    // Compared for stopped runs as well: the lines show which check refused the settings and what
    // had been reported before it.
    EXPECT_EQ(o.lines, c.lines) << shown(o.lines);
    // The sizes are compared only where the row expects a full sizing; a refused row has no
    // expected values to hold them against.
    if (!c.stopped) {
        EXPECT_EQ(dims_of(r.src), c.dims);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KnowDimIn, ::testing::ValuesIn(dim_cases), CaseName{});

// A "sigma" source in 3-D mode has the s-levels of ssig_in: a field of fewer levels cannot give
// them; one of more gives its first levels, with a warning; "z" sources keep the field's levels.
struct SigmaCase {
    // `nk_in` is compared only when the run is expected to go on; the stopped rows carry 0 as a
    // filler.
    const char* name;
    const char* ctype;
    int nlevels;
    bool stopped;
    int nk_in;
    Lines lines; // after the lines of the 3-D field
};

// The field has 4 levels throughout. A sigma run with `nlevels` 4 keeps 4 and one with 3 keeps 3,
// whereas 6 and 0 stop. The z row sets 2 and still expects 4, which shows that the s-level count
// plays no part there.
const SigmaCase sigma_cases[] = {
    {"AsManyLevels", "sigma", 4, F, 4, {}},
    {"MoreLevels",
     "sigma",
     3,
     F,
     3,
     {" WARNING: know_dim_in of mod_grids !!!", "    => variable f3t has 4 levels, more than ssig_in%nlevels = 3",
      "    => only its first 3 levels are interpolated!"}},
    {"FewerLevels",
     "sigma",
     6,
     T,
     0,
     {" ERROR (know_dim_in)! variable f3t has 4 levels, fewer than ssig_in%nlevels = 6"}},
    {"NoLevels", "sigma", 0, T, 0, {" ERROR (know_dim_in)! a sigma source needs s-levels, but ssig_in%nlevels = 0"}},
    {"ZLevels", "z", 2, F, 4, {}},
};

using KnowDimInSigma = ScratchParamTest<SigmaCase>;

// `jplev` is left as `SrcRun` sets it, and the expected 3-D warning shows that all levels are
// asked for. Without that mode the s-level checks would not be reached.
TEST_P(KnowDimInSigma, LevelsOfTheSource) {
    const SigmaCase& c = GetParam();
    SrcRun r(ncgen_fixture("mod_grids_src_fields.cdl", "fields.nc"), false);
    r.ninput.cv_in = "f3t";
    r.n3d.ctype_z_in = c.ctype;
    r.n3d.ssig_in.nlevels = c.nlevels;
    const Outcome o = r.dims();
    EXPECT_EQ(o.stopped, c.stopped);
    // The lines of the case come last, so the comparison also fixes the order: the s-level check
    // follows the report on the field's dimensions.
    EXPECT_EQ(o.lines, levels_4(concat(concat(block_3d, {" Variable is 3D + time !"}), c.lines))) << shown(o.lines);
    if (!c.stopped) {
        EXPECT_EQ(r.src.nk_in, c.nk_in);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KnowDimInSigma, ::testing::ValuesIn(sigma_cases), CaseName{});

// The set-up starts from the flags of a fresh run whatever the value held before.
TEST(KnowDimInFlags, StartFromAFreshRun) {
    // Declared before the run so that it is destroyed after it.
    ScratchDir scratch;
    SrcRun r(ncgen_fixture("mod_grids_src_fields.cdl", "fields.nc"), false);
    r.ninput.cv_in = "fn";
    r.ninput.jplev = -1;
    // Each stale value is the opposite of, or different from, what fn with `jplev` -1 must give:
    // both 3-D flags false, `ltime` true and one level. A flag that was only set and not reset
    // would therefore show.
    r.src.l3d = true;
    r.src.l_int_3d = true;
    r.src.ltime = false;
    r.src.nk_in = 9;
    // An assertion, because the sizes compared next mean something only after a completed sizing.
    ASSERT_FALSE(r.dims().stopped);
    // The parentheses keep the commas inside the braces from splitting the macro's arguments. The
    // 5 records come from the third dimension of fn, and `nk_in` falls from 9 to 1.
    EXPECT_EQ(dims_of(r.src), (Dims{3, 2, 1, F, F, T, 5, 5, 1, 5}));
}

// A horizontal dimension of length 0 (an unlimited one of netCDF-4 without an entry) stops the sizing,
// naming the variable, its file and the dimension, before any array is made.
TEST(KnowDimInEmpty, HorizontalDimensionOfLengthZeroStops) {
    // In the third case both horizontal dimensions are empty and the message names longitude, so
    // the first dimension is tested before the second.
    const struct {
        const char* dims;
        const char* axis;
    } cases[] = {{"time = UNLIMITED ; lon = UNLIMITED ; lat = 3 ;", "first (longitude)"},
                 {"time = UNLIMITED ; lon = 4 ; lat = UNLIMITED ;", "second (latitude)"},
                 {"time = UNLIMITED ; lon = UNLIMITED ; lat = UNLIMITED ;", "first (longitude)"}};
    for (const auto& c : cases) {
        ScratchDir scratch;
        SCOPED_TRACE(c.dims);
        // The time dimension is unlimited and has no entry either, yet the expected message is
        // about a horizontal dimension: an empty record dimension must not be reported in its
        // place.
        SrcRun r(ncgen(cdl(c.dims, {{"float sst(time, lat, lon)", ""}}), "src.nc"), true);
        const Outcome o = r.dims();
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.lines,
                  (Lines{" ERROR (know_dim_in)! variable sst of src.nc has no point along its " + std::string(c.axis) +
                             " dimension!",
                         "    => its length is 0: a source field needs points along both horizontal dimensions"}))
            << shown(o.lines);
    }
}

} // namespace
