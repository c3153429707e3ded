// io_ezcdf: the diagnostic files (a field over two axes, a single 2-D field), read back.
#include "netcdf_io/io_ezcdf.hpp"

#include "netcdf_io/test_io_ezcdf_helpers.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace io = zirmo::io_ezcdf;
using namespace zirmo::test;
using zirmo::Array1d;
using zirmo::Array2d;
using zirmo::Array2f;
using zirmo::View;

namespace {

/// A field of ni x nj distinct values, 10 j + i.
Array2f field(int ni, int nj) {
    // Indices of the array start at 1 and i varies fastest in its storage, the order in which
    // ReadFile::values returns a variable, so the tests compare X.values() with the file without
    // transposing.
    Array2f x(ni, nj);
    // field(3, 2) holds 11, 12, 13, 21, 22, 23. The values stay distinct up to ni = 10; from ni =
    // 11 they would repeat (i = 11, j = 1 and i = 1, j = 2 both give 21) and a swapped axis could
    // go unnoticed.
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) x(i, j) = static_cast<float>(10 * j + i);
    return x;
}

// Axes and field for phovmoller. The lengths must agree with the field: 3 values in vx for its
// first index, 2 in vy for its second. The refusal cases below break this on purpose.
class Hovmoller : public EzcdfTest {
  protected:
    // The largest value sits in the middle, so a valid_max taken from the last element would give
    // 10 where the test expects 15.
    Array1d vx = Array1d({3}, {5.0, 15.0, 10.0}); // an axis need not be ordered
    Array1d vy = Array1d({2}, {-60.0, 30.0});
    Array2f X = field(3, 2);
};

// A field with coordinates of its own shape, the curvilinear case of dump_2d_field. Tests of the
// other layouts pass their own coordinate arrays and leave lon2d and lat2d aside.
class Dump : public EzcdfTest {
  protected:
    Array2f X = field(3, 2);
    Array2d lon2d{3, 2};
    Array2d lat2d{3, 2};

    // Both coordinates vary along i and j, so neither can be reduced to one axis.
    Dump() {
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= 3; ++i) {
                // Runs from 356 at (1, 1) to 367 at (3, 2), the valid_min and valid_max expected
                // of nav_lon.
                lon2d(i, j) = 350.0 + 5.0 * i + j;
                // The extremes lie away from the first and last elements: 39.5 at (3, 1) and 41.5
                // at (1, 2). Limits read from the ends of the array would be wrong.
                lat2d(i, j) = 40.0 + j - 0.5 * i;
            }
    }
};

} // namespace

// ---- field over two axes -----------------------------------------------------------------------

TEST_F(Hovmoller, FileHoldsTheAxesAndTheFieldInTheFilesOrder) {
    // A marker value: vextrema has rows x, y and time, with the minimum in column 1 and the
    // maximum in column 2. If phovmoller reset the whole table, the 7 would be lost.
    ws_.vextrema(3, 1) = 7.0; // the time row is left alone
    // The names carry trailing blanks, and the expected dump shows them trimmed, in the file name
    // as well as in the variables and attributes.
    const Outcome o = run_captured([&] {
        io::phovmoller(ws_, vx, vy, X, "hov.nc  ", "sst  ", "time_counter  ", "lat  ", "degC  ",
                       "Sea surface temperature  ", "days", "degrees_north");
    });
    // Fatal on failure, because the checks that follow read the file this call should have
    // written.
    ASSERT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
    // The axis units are accepted and not written.
    EXPECT_EQ(ncdump("hov.nc"), "netcdf hov {\n"
                                "dimensions:\n"
                                "\ttime_counter = 3 ;\n"
                                "\tlat = 2 ;\n"
                                "variables:\n"
                                "\tdouble time_counter(time_counter) ;\n"
                                "\t\ttime_counter:valid_min = 5. ;\n"
                                "\t\ttime_counter:valid_max = 15. ;\n"
                                "\tdouble lat(lat) ;\n"
                                "\t\tlat:valid_min = -60. ;\n"
                                "\t\tlat:valid_max = 30. ;\n"
                                "\tfloat sst(lat, time_counter) ;\n"
                                "\t\tsst:long_name = \"Sea surface temperature\" ;\n"
                                "\t\tsst:units = \"degC\" ;\n"
                                "\n"
                                "// global attributes:\n"
                                "\t\t:About = \"" +
                                    about_text +
                                    "\" ;\n"
                                    "}\n");
    expect_netcdf4_deflated("hov.nc");
    const ReadFile f("hov.nc");
    // The axis comes back in its given order 5, 15, 10: the writer does not sort it.
    EXPECT_EQ(f.values("time_counter"), vx.values());
    EXPECT_EQ(f.values("lat"), vy.values());
    EXPECT_EQ(f.values("sst"), as_doubles(X.values()));
    // The first index runs fastest, so the three minima come first (5, -60 and the untouched 7),
    // then the maxima 15 and 30 and the time row's 0.
    EXPECT_EQ(ws_.vextrema.values(), (std::vector<double>{5.0, -60.0, 7.0, 15.0, 30.0, 0.0}));
}

TEST_F(Hovmoller, BlankAxisNameStopsBeforeTheFileIsCreated) {
    // A name of blanks only and an empty one are refused alike, on either axis.
    for (const auto& [cv_x, cv_y] : std::vector<std::pair<std::string, std::string>>{{"  ", "lat"}, {"time", ""}}) {
        const Outcome o =
            run_captured([&] { io::phovmoller(ws_, vx, vy, X, "hov.nc", "sst", cv_x, cv_y, "degC", "sst"); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.lines, print_err_lines("PHOVMOLLER", "the two axes must be named: cv_x and cv_y may not be blank"));
        // Shows that the names are checked before any file is created, so a refused call leaves
        // nothing on disk.
        EXPECT_FALSE(std::filesystem::exists("hov.nc"));
    }
}

// Here the library itself refuses, so the report is the starred block with the library's message.
// It names the field sst even though an axis caused the failure.
TEST_F(Hovmoller, RefusedCallsStopNamingTheField) {
    struct Case {
        const char* name;
        std::string cv_y;
        Array1d vx;
        // Library status whose text is expected in the report, not the exit status of the run.
        int status;
    };
    // The dimensions take their sizes from the field. With a 3 x 2 field, writing the four values
    // of the longer axis runs past a dimension of 3, which gives NC_EEDGE. In the first case the
    // second dimension "t" meets the one already defined.
    const std::vector<Case> cases = {
        {"both axes of one name", "t", vx, NC_ENAMEINUSE},
        // an axis longer than its dimension
        {"axis too long", "lat", Array1d({4}, {1.0, 2.0, 3.0, 4.0}), NC_EEDGE},
    };
    for (const Case& c : cases) {
        const Outcome o =
            run_captured([&] { io::phovmoller(ws_, c.vx, vy, X, "bad.nc", "sst", "t", c.cv_y, "degC", "sst"); });
        EXPECT_TRUE(o.stopped) << c.name;
        EXPECT_EQ(o.lines, sherr_block("PHOVMOLLER", "bad.nc", "sst", c.status)) << c.name;
    }
}

// ---- single 2-D field --------------------------------------------------------------------------

TEST_F(Dump, FieldAloneHasOnlyItsDimensions) {
    // Set beforehand to a layout that the call must not touch; the last check finds it unchanged.
    ws_.cdt = io::coord_layout::regular;
    io::dump_2d_field(ws_, X, "bare.nc  ", "sst  ");
    EXPECT_EQ(ncdump("bare.nc"), "netcdf bare {\n"
                                 "dimensions:\n"
                                 "\tx = 3 ;\n"
                                 "\ty = 2 ;\n"
                                 "variables:\n"
                                 "\tfloat sst(y, x) ;\n"
                                 "}\n");
    expect_netcdf4_deflated("bare.nc");
    EXPECT_EQ(ReadFile("bare.nc").values("sst"), as_doubles(X.values()));
    EXPECT_EQ(code_of(ws_.cdt), "1d"); // the layout is looked for only with coordinates
}

TEST_F(Dump, FillValueIsWrittenWhenGivenEvenZero) {
    // Zero is a valid fill value, so the writer must test whether rfill was given and not whether
    // it is nonzero.
    for (const float rfill : {0.0f, -9999.0f}) {
        io::dump_2d_field(ws_, X, "fill.nc", "sst", {}, {}, {}, {}, rfill);
        // Closed at the end of each pass, before the next one writes fill.nc again. The second
        // pass finds -9999, so the call replaces an existing file.
        const ReadFile f("fill.nc");
        EXPECT_EQ(f.att_type("sst", "_FillValue"), NC_FLOAT);
        EXPECT_EQ(f.att_numbers("sst", "_FillValue"), std::vector<double>{double(rfill)});
        // NC_NAT means the attribute is absent: without coordinate arrays there is nothing to
        // refer to.
        EXPECT_EQ(f.att_type("sst", "coordinates"), NC_NAT);
    }
}

TEST_F(Dump, CurvilinearCoordinatesAreWrittenWithTheField) {
    // Longitude is passed first, yet the coordinates attribute lists the latitude name first.
    io::dump_2d_field(ws_, X, "nav.nc", "sst", lon2d, lat2d, "nav_lon  ", "nav_lat  ", -1.0f);
    EXPECT_EQ(ncdump("nav.nc"), "netcdf nav {\n"
                                "dimensions:\n"
                                "\tx = 3 ;\n"
                                "\ty = 2 ;\n"
                                "variables:\n"
                                "\tdouble nav_lon(y, x) ;\n"
                                "\t\tnav_lon:valid_min = 356. ;\n"
                                "\t\tnav_lon:valid_max = 367. ;\n"
                                "\tdouble nav_lat(y, x) ;\n"
                                "\t\tnav_lat:valid_min = 39.5 ;\n"
                                "\t\tnav_lat:valid_max = 41.5 ;\n"
                                "\tfloat sst(y, x) ;\n"
                                "\t\tsst:_FillValue = -1.f ;\n"
                                "\t\tsst:coordinates = \"nav_lat nav_lon\" ;\n"
                                "}\n");
    expect_netcdf4_deflated("nav.nc");
    const ReadFile f("nav.nc");
    EXPECT_EQ(f.values("nav_lon"), lon2d.values());
    EXPECT_EQ(f.values("nav_lat"), lat2d.values());
    EXPECT_EQ(f.values("sst"), as_doubles(X.values()));
    EXPECT_EQ(code_of(ws_.cdt), "2d");
}

namespace {

// One layout of coordinates with what dump_2d_field should find and write for it.
struct LayoutCase {
    const char* name;
    Array2d xlon;
    Array2d xlat;
    // The field is 3 points wide in each case; with nj = 1 it is a single row.
    int nj;                            // rows of the field
    const char* cdt;                   // layout found
    std::vector<std::string> lon_dims; // dimensions of the longitude variable in the file
    std::vector<std::string> f_dims;   // and of the field
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase.
[[maybe_unused]] void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Takes the writer state from Dump and the case from the parameter.
class DumpLayout : public Dump, public ::testing::WithParamInterface<LayoutCase> {};

} // namespace

TEST_P(DumpLayout, CoordinatesFollowTheLayout) {
    const LayoutCase& c = GetParam();
    const Array2f x = field(3, c.nj);
    io::dump_2d_field(ws_, x, "grid.nc", "f", c.xlon, c.xlat, "lon", "lat");
    EXPECT_EQ(code_of(ws_.cdt), c.cdt);
    const ReadFile f("grid.nc");
    EXPECT_EQ(f.var_dims("lon"), c.lon_dims);
    EXPECT_EQ(f.var_dims("f"), c.f_dims);
    // Flat values are compared, so the check holds whether the file stores longitude over one
    // dimension or over (y, x).
    EXPECT_EQ(f.values("lon"), c.xlon.values());
    EXPECT_EQ(f.values("lat"), c.xlat.values());
    EXPECT_EQ(f.values("f"), as_doubles(x.values()));
    // These limits are fixed in the test: latitudes of a new case must also span -30 to 10.
    EXPECT_EQ(f.att_numbers("lat", "valid_min"), std::vector<double>{-30.0});
    EXPECT_EQ(f.att_numbers("lat", "valid_max"), std::vector<double>{10.0});
    EXPECT_EQ(f.att_text("f", "coordinates"), "lat lon");
    EXPECT_EQ(f.att_type("f", "_FillValue"), NC_NAT);
}

// Regular gives 3 longitudes and 2 latitudes for a 3 x 2 field, one per column and one per row, so
// each coordinate becomes its own dimension. SingleRow gives 3 of each for a 3 x 1 field, one pair
// per point, so both stay over (y, x).
INSTANTIATE_TEST_SUITE_P(Table, DumpLayout,
                         ::testing::Values(LayoutCase{"Regular",
                                                      Array2d({3, 1}, {1.0, 2.0, 3.0}),
                                                      Array2d({2, 1}, {-30.0, 10.0}),
                                                      2,
                                                      "1d",
                                                      {"lon"},
                                                      {"lat", "lon"}},
                                           LayoutCase{"SingleRow",
                                                      Array2d({3, 1}, {1.0, 2.0, 3.0}),
                                                      Array2d({3, 1}, {10.0, -30.0, 0.0}),
                                                      1,
                                                      "y1",
                                                      {"y", "x"},
                                                      {"y", "x"}}),
                         CaseName{});

TEST_F(Dump, CoordinatesWithoutTheirNamesStopBeforeTheFileIsCreated) {
    struct Case {
        const char* name;
        // Optional, so that a name left out can be told from a blank one; both are refused.
        std::optional<std::string_view> cv_lo;
        std::optional<std::string_view> cv_la;
    };
    const std::vector<Case> cases = {
        {"no latitude name", "nav_lon", {}},
        {"no longitude name", {}, "nav_lat"},
        {"no names", {}, {}},
        // a blank name would leave the coordinates without a variable
        {"blank longitude name", "   ", "nav_lat"},
    };
    for (const Case& c : cases) {
        const Outcome o =
            run_captured([&] { io::dump_2d_field(ws_, X, "nav.nc", "sst", lon2d, lat2d, c.cv_lo, c.cv_la); });
        EXPECT_TRUE(o.stopped) << c.name;
        EXPECT_EQ(o.status, 1) << c.name;
        EXPECT_EQ(o.lines, print_err_lines("DUMP_2D_FIELD",
                                           "if you specify xlon and xlat, you must also specify cv_lo and cv_la"))
            << c.name;
        EXPECT_FALSE(std::filesystem::exists("nav.nc")) << c.name;
    }
}

// The names are required only when both arrays are given. With one array the call succeeds and
// drops it, with or without names.
TEST_F(Dump, OneCoordinateArrayAloneIsNotWritten) {
    io::dump_2d_field(ws_, X, "half.nc", "sst", lon2d, {}, {}, {});
    io::dump_2d_field(ws_, X, "half2.nc", "sst", {}, lat2d, "nav_lon", "nav_lat");
    for (const char* cf : {"half.nc", "half2.nc"}) {
        const ReadFile f(cf);
        int nvars = 0;
        ASSERT_EQ(nc_inq_nvars(f.id(), &nvars), NC_NOERR);
        // Only the field itself is in the file.
        EXPECT_EQ(nvars, 1) << cf;
        EXPECT_EQ(f.var_dims("sst"), (std::vector<std::string>{"y", "x"})) << cf;
        EXPECT_EQ(f.values("sst"), as_doubles(X.values())) << cf;
    }
}

// The field is 4 x 2 and the coordinates 3 x 2. The shapes are compared before the file is
// created, and the stop carries the message of TEST_XYZ instead of the usual block.
TEST_F(Dump, CoordinatesThatDoNotFitTheFieldStop) {
    const Outcome o =
        run_captured([&] { io::dump_2d_field(ws_, field(4, 2), "nav.nc", "sst", lon2d, lat2d, "lo", "la"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, (Lines{" ERROR, mod_manip = >TEST_XYZ 2: longitude and latitude array do not match data!", ""}));
    EXPECT_FALSE(std::filesystem::exists("nav.nc"));
}

TEST_F(Dump, RefusedCoordinateNamesStopUnderTheJoinedNames) {
    // Both coordinates of a regular grid named alike: their dimensions collide.
    const Outcome o = run_captured([&] {
        io::dump_2d_field(ws_, X, "same.nc", "sst", Array2d({3, 1}, {1.0, 2.0, 3.0}), Array2d({2, 1}, {4.0, 5.0}), "c",
                          "c");
    });
    EXPECT_TRUE(o.stopped);
    // Three longitudes and two latitudes for a 3 x 2 field make a regular grid, whose dimensions
    // bear the coordinate names. The second "c" is refused, and the report shows the joined names
    // in place of sst.
    EXPECT_EQ(o.lines, sherr_block("DUMP_2D_FIELD", "same.nc", "c+c", NC_ENAMEINUSE));
}
