// io_ezcdf: the time-series file, read back through the library and ncdump.
#include "netcdf_io/io_ezcdf.hpp"

#include "netcdf_io/test_io_ezcdf_helpers.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace io = zirmo::io_ezcdf;
using namespace zirmo::test;
using zirmo::Array1d;
using zirmo::Array1f;

namespace {

// A float holds -9999 exactly, so values read back can be compared for equality and ncdump prints
// it without rounding digits.
constexpr float fill = -9999.0f;

/// Three times and the series written on them; s1 holds a fill value.
struct Series {
    // Three times that a double holds exactly and whose ends, 0.5 and 4, are the expected
    // "valid_min" and "valid_max" of the time axis.
    Array1d vtime = Array1d({3}, {0.5, 1.5, 4.0});
    Array1f s1 = Array1f({3}, {2.5f, fill, 7.0f});
    Array1f s2 = Array1f({3}, {-1.0f, -2.0f, -3.0f});
    Array1f s5 = Array1f({3}, {10.0f, 20.0f, fill});
    // One value fewer than vtime, for the size checks.
    Array1f short_series = Array1f({2}, {1.0f, 2.0f});
};

// Googletest builds a new fixture object for each test, so a test may change its copy of the
// series without affecting another.
class TimeSeries : public EzcdfTest {
  protected:
    Series d;
};

} // namespace

// ---- the file ----------------------------------------------------------------------------------

TEST_F(TimeSeries, FileHoldsTheGivenSeriesInTheirOrder) {
    // A file of that name is replaced.
    ncgen("netcdf old { dimensions: n = 2 ; variables: int junk(n) ; data: junk = 1, 2 ; }", "ts.nc", "classic");
    // The old file of this name is in classic format and holds a variable "junk". The dump and the
    // format check further down show that neither survives.
    const Outcome o = run_captured([&] {
        // Names, units and long names have trailing blanks that must not reach the file. Slots s3
        // and s4 stay empty between s2 and s5, which shows that a gap does not end the list.
        io::pt_series(ws_, d.vtime, d.s1, "ts.nc   ", "time_counter  ", "sst  ", "degC  ", "Sea surface temperature  ",
                      fill, "days since 1950-01-01  ",
                      {.s2 = {d.s2, "sss ", "Sea surface salinity "}, .s5 = {d.s5, "ssh", "Sea surface height"}});
    });
    ASSERT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
    // The first series has units and a range: with the fill value left out, {2.5, fill, 7} gives
    // 2.5 and 7. The further series get a long name and a fill value and nothing more.
    EXPECT_EQ(ncdump("ts.nc"), "netcdf ts {\n"
                               "dimensions:\n"
                               "\ttime_counter = UNLIMITED ; // (3 currently)\n"
                               "variables:\n"
                               "\tdouble time_counter(time_counter) ;\n"
                               "\t\ttime_counter:units = \"days since 1950-01-01\" ;\n"
                               "\t\ttime_counter:valid_min = 0.5 ;\n"
                               "\t\ttime_counter:valid_max = 4. ;\n"
                               "\tfloat sst(time_counter) ;\n"
                               "\t\tsst:long_name = \"Sea surface temperature\" ;\n"
                               "\t\tsst:units = \"degC\" ;\n"
                               "\t\tsst:_FillValue = -9999.f ;\n"
                               "\t\tsst:actual_range = 2.5f, 7.f ;\n"
                               "\tfloat sss(time_counter) ;\n"
                               "\t\tsss:long_name = \"Sea surface salinity\" ;\n"
                               "\t\tsss:_FillValue = -9999.f ;\n"
                               "\tfloat ssh(time_counter) ;\n"
                               "\t\tssh:long_name = \"Sea surface height\" ;\n"
                               "\t\tssh:_FillValue = -9999.f ;\n"
                               "\n"
                               "// global attributes:\n"
                               "\t\t:About = \"" +
                                   about_text +
                                   "\" ;\n"
                                   "}\n");
    expect_netcdf4_deflated("ts.nc");

    const ReadFile f("ts.nc");
    EXPECT_EQ(f.values("time_counter"), d.vtime.values());
    EXPECT_EQ(f.values("sst"), as_doubles(d.s1.values()));
    EXPECT_EQ(f.values("sss"), as_doubles(d.s2.values()));
    EXPECT_EQ(f.values("ssh"), as_doubles(d.s5.values()));
    // The time range stays in the unit's state.
    EXPECT_EQ(ws_.vextrema(3, 1), 0.5);
    // Row 3 of vextrema is the time axis, with the minimum in column 1 and the maximum in column
    // 2.
    EXPECT_EQ(ws_.vextrema(3, 2), 4.0);
}

TEST_F(TimeSeries, FirstSeriesAloneWithoutFillValueOrTimeUnits) {
    // The times are out of order on purpose: "valid_min" 0 and "valid_max" 3 must come from a
    // search through the values, not from the first and last element. The order itself is kept in
    // the file.
    const Array1d vtime({4}, {3.0, 1.0, 2.0, 0.0});
    const Array1f s1({4}, {0.0f, -4.0f, 9.0f, fill}); // without a fill value, -9999 is a value
    // The fill value 0 means that there is none, so "_FillValue" is absent and -9999 becomes the
    // lower end of the range. With the time units left out, the axis gets no "units" attribute.
    io::pt_series(ws_, vtime, s1, "one.nc", "t", "v", "m", "level", 0.0f);
    EXPECT_EQ(ncdump("one.nc"), "netcdf one {\n"
                                "dimensions:\n"
                                "\tt = UNLIMITED ; // (4 currently)\n"
                                "variables:\n"
                                "\tdouble t(t) ;\n"
                                "\t\tt:valid_min = 0. ;\n"
                                "\t\tt:valid_max = 3. ;\n"
                                "\tfloat v(t) ;\n"
                                "\t\tv:long_name = \"level\" ;\n"
                                "\t\tv:units = \"m\" ;\n"
                                "\t\tv:actual_range = -9999.f, 9.f ;\n"
                                "\n"
                                "// global attributes:\n"
                                "\t\t:About = \"" +
                                    about_text +
                                    "\" ;\n"
                                    "}\n");
    const ReadFile f("one.nc");
    EXPECT_EQ(f.values("t"), vtime.values());
    EXPECT_EQ(f.values("v"), as_doubles(s1.values()));
}

TEST_F(TimeSeries, RangeOfTheFirstSeriesLeavesFillValuesOut) {
    struct Case {
        const char* name;
        std::vector<float> s1;
        std::vector<double> range;
    };
    // The search starts with the minimum at 1.0E6 and the maximum at -1.0E6. With nothing but fill
    // values both stay there, reversed. For {3.0E6, fill, 2.0E6} no value lies below 1.0E6, so the
    // minimum stays, while the maximum rises to 3.0E6.
    const std::vector<Case> cases = {
        {"only fill values", {fill, fill, fill}, {1.0E6, -1.0E6}},
        // valid values beyond the start bounds leave the bounds in place
        {"beyond the start", {3.0E6f, fill, 2.0E6f}, {1.0E6, 3.0E6}},
        {"negative", {-5.0f, -0.5f, fill}, {-5.0, -0.5}},
    };
    for (const Case& c : cases) {
        // The same file name serves each pass, relying on an existing file being replaced. The
        // empty braces stand for the time units.
        io::pt_series(ws_, d.vtime, Array1f({3}, c.s1), "r.nc", "time", "v", "1", "v", fill, {},
                      {.s3 = {d.s2, "w", "w"}});
        const ReadFile f("r.nc");
        EXPECT_EQ(f.att_numbers("v", "actual_range"), c.range) << c.name;
        // The further series get neither units nor a range.
        EXPECT_EQ(f.att_type("w", "actual_range"), NC_NAT) << c.name;
        // NC_NAT is how the reading helper answers for an attribute that does not exist.
        EXPECT_EQ(f.att_type("w", "units"), NC_NAT) << c.name;
    }
}

// ---- stops -------------------------------------------------------------------------------------

namespace {

// One call that must be refused by the writer's own checks, together with the message it has to
// print.
struct StopCase {
    const char* name;
    // Further series handed to the call; slots not named in a case stay empty.
    io::further_series more;
    bool short_first; // the first series is one value short
    std::string message;
};

[[maybe_unused]] void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

// The table below is built outside a fixture, so it cannot use the member d. Static storage keeps
// these arrays alive for as long as the cases are in use.
const Series stop_data;

class SeriesStop : public TimeSeries, public ::testing::WithParamInterface<StopCase> {};

} // namespace

TEST_P(SeriesStop, BeforeTheFileIsCreated) {
    const StopCase& c = GetParam();
    const Outcome o = run_captured([&] {
        io::pt_series(ws_, d.vtime, c.short_first ? d.short_series : d.s1, "stop.nc", "time", "sst", "degC", "sst",
                      fill, {}, c.more);
    });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, print_err_lines("PT_SERIES", c.message));
    // The checks have to come before the file is created, since creating it would replace an
    // existing file of that name although the call is going to be refused.
    EXPECT_FALSE(std::filesystem::exists("stop.nc"));
}

// The number in a message is that of the slot, not a count of the series given: in "EighthShort"
// s8 is the only further series and is still #8. The first series is #1 and goes by the name
// passed in the call, "sst". In "ThirdShort" the valid s2 is passed over, and "mld  " is reported
// without its blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, SeriesStop,
    ::testing::Values(StopCase{"FirstShort", {}, true, "Time vec and series vec #1 dont agree in size! => sst"},
                      StopCase{"ThirdShort",
                               {.s2 = {stop_data.s2, "sss", "sss"}, .s3 = {stop_data.short_series, "mld  ", "mld"}},
                               false,
                               "Time vec and series vec #3 dont agree in size! => mld"},
                      // the first mismatch stops: series 8 is not looked at
                      StopCase{"FirstMismatchStops",
                               {.s4 = {stop_data.short_series, "a", "a"}, .s8 = {stop_data.short_series, "b", "b"}},
                               false,
                               "Time vec and series vec #4 dont agree in size! => a"},
                      StopCase{"EighthShort",
                               {.s8 = {stop_data.short_series, "last", "last"}},
                               false,
                               "Time vec and series vec #8 dont agree in size! => last"},
                      StopCase{"NameWithoutValues",
                               {.s6 = {{}, "ice", "ice cover"}},
                               false,
                               "Series #6 has a name but no values! => ice"},
                      StopCase{"NameWithoutLongName",
                               {.s2 = {stop_data.s2, "sss", {}}},
                               false,
                               "Series #2 has a name but no long name! => sss"}),
    CaseName{});

TEST_F(TimeSeries, SeriesWithoutANameIsSkipped) {
    // s2 has values and a long name but no variable name, and is dropped without a stop. That is
    // the reverse of the refused cases above, where a name is given and something else is lacking.
    io::pt_series(ws_, d.vtime, d.s1, "skip.nc", "time", "sst", "degC", "sst", fill, {},
                  {.s2 = {d.s2, {}, "unnamed"}, .s7 = {d.s5, "ssh", "ssh"}});
    const ReadFile f("skip.nc");
    int nvars = 0;
    ASSERT_EQ(nc_inq_nvars(f.id(), &nvars), NC_NOERR);
    // Time axis, "sst" and "ssh"; a fourth variable would mean the unnamed series was written.
    EXPECT_EQ(nvars, 3);
    EXPECT_EQ(f.values("ssh"), as_doubles(d.s5.values()));
}

TEST_F(TimeSeries, NamesTheLibraryRefusesStopNamingTheSeries) {
    struct Case {
        const char* name;
        io::further_series more;
        // The report must name the series whose definition was refused, not the first series "sst"
        // that the call is about.
        const char* cv; // the variable the report names
    };
    // Both clashes are found by the library when the variable is defined, since a file cannot hold
    // two variables of one name. The time axis counts as a variable too, so a series called "time"
    // is refused in the same way.
    const std::vector<Case> cases = {
        {"two series of one name", {.s2 = {d.s2, "sss", "a"}, .s4 = {d.s5, "sss", "b"}}, "sss"},
        {"a series named like the time axis", {.s3 = {d.s2, "time", "a"}}, "time"},
    };
    for (const Case& c : cases) {
        const Outcome o = run_captured(
            [&] { io::pt_series(ws_, d.vtime, d.s1, "dup.nc", "time", "sst", "degC", "sst", fill, {}, c.more); });
        EXPECT_TRUE(o.stopped) << c.name;
        EXPECT_EQ(o.status, 1) << c.name;
        // The status comes from the library, so the stop uses the starred block and not the
        // one-line message of the size checks.
        EXPECT_EQ(o.lines, sherr_block("PT_SERIES", "dup.nc", c.cv, NC_ENAMEINUSE)) << c.name;
    }
}
