// io_ezcdf: the 2-D and 3-D field writers, read back through the library and ncdump.
#include "netcdf_io/io_ezcdf.hpp"

#include "netcdf_io/test_io_ezcdf_helpers.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace io = zirmo::io_ezcdf;
using namespace zirmo::test;
using zirmo::Array1d;
using zirmo::Array2d;
using zirmo::Array2f;
using zirmo::Array3f;

namespace {

// A whole number of this size is exact in a float, so a value read back as double can be compared
// with double(fill) for equality, as the test of the stopped loop does.
constexpr float fill = -9999.0f;

/// The names in the working directory, sorted.
std::vector<std::string> names_here() {
    std::vector<std::string> names;
    // The iterator lists entries without following links, so a dangling link counts as a name too.
    // The tests on planted links rely on that.
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    // The order of a directory iteration is unspecified; without the sort, the comparisons with
    // literal lists would pass or fail by chance.
    std::sort(names.begin(), names.end());
    return names;
}

/// A small grid and its records: ni = 3 columns, nj = 2 rows; record jt of the field is
/// 100 jt + 10 j + i (2-D) or 1000 jt + 100 k + 10 j + i (3-D, nk = 2).
struct Grid {
    Array2d lon2d{3, 2};
    Array2d lat2d{3, 2};
    // The axes of the regular grid are 2-D arrays whose second extent is 1, and go to the writers
    // through the same parameters as the curvilinear pair. The shapes tell the two grids apart:
    // lon1d and lat1d give lon(lon) and lat(lat), while lon2d and lat2d give variables on (y, x).
    Array2d lon1d{3, 1};
    Array2d lat1d{2, 1};
    Array1d vtime = Array1d({4}, {0.5, 1.5, 2.5, 99.0}); // one time more than the files receive
    Array1d vdepth = Array1d({2}, {5.0, 15.0});

    Grid() {
        for (int j = 1; j <= 2; ++j) {
            for (int i = 1; i <= 3; ++i) {
                // The six longitudes all differ, as do the six latitudes, so swapped indices show
                // up in the file. The corners give the expected limits: longitude runs from 10 + 1
                // = 11 to 30 + 2 = 32, latitude from -20 + 5 + 1 = -14 to -20 + 10 + 3 = -7.
                lon2d(i, j) = 10.0 * i + j;
                lat2d(i, j) = -20.0 + 5.0 * j + i;
            }
            lat1d(j, 1) = -30.0 + 10.0 * j;
        }
        for (int i = 1; i <= 3; ++i) lon1d(i, 1) = 100.0 + i;
    }

    // Each decimal digit is one index, so a wrong value tells where it came from: value(3, 2, 1) =
    // 123 is column 3, row 2, record 1. The two overloads differ in the number of arguments alone,
    // and the third argument is the record here but the level in the other: value(3, 2, 2, 1) =
    // 1223 is level 2 of record 1.
    static float value(int i, int j, int jt) { return static_cast<float>(100 * jt + 10 * j + i); }
    static float value(int i, int j, int k, int jt) { return static_cast<float>(1000 * jt + 100 * k + 10 * j + i); }

    // Records count from 1, like jt in the writers. The tests compare the flat values() of this
    // array directly with what the library reads, so the array and the file must both run through
    // i first, then j.
    static Array2f record(int jt) {
        Array2f x(3, 2);
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= 3; ++i) x(i, j) = value(i, j, jt);
        return x;
    }
    static Array3f record3d(int jt) {
        Array3f x(3, 2, 2);
        for (int k = 1; k <= 2; ++k)
            for (int j = 1; j <= 2; ++j)
                for (int i = 1; i <= 3; ++i) x(i, j, k) = value(i, j, k, jt);
        return x;
    }
};

// The fixture of the writer tests. GoogleTest builds it anew for each test, so every test starts
// with its own grid. The member ws_ comes from the base class and is passed to each call of a
// writer; it carries the flags that say whether a field's attribute set was copied.
class Writers : public EzcdfTest {
  protected:
    Grid g;

    /// Writes records 1 .. lt of the 2-D field on the curvilinear grid into `cf`.
    void write_2d(const std::string& cf, int lt, const std::string& cv_t = "time", float vflag = fill) {
        // One handle has to live through the whole loop: the writer creates the file at record 1,
        // adds to it through the handle, and closes it at record lt. A handle made inside the loop
        // would give record 2 no open file, which stops the run. A blank cv_t asks for a file
        // without a time axis.
        io::nc_out_handles h;
        for (int jt = 1; jt <= lt; ++jt) {
            io::p2d_t(h, ws_, lt, jt, g.lon2d, g.lat2d, g.vtime, Grid::record(jt), cf, "nav_lon", "nav_lat", cv_t,
                      "sst", vflag);
        }
        // The last record closes the file inside the writer, not the destructor of h. Callers can
        // therefore open cf as soon as this helper returns.
        EXPECT_FALSE(h.is_open());
    }
    /// Writes records 1 .. lt of the 3-D field on the regular grid into `cf`.
    void write_3d(const std::string& cf, int lt, const std::string& cv_depth = "depth",
                  const std::string& cv_t = "time") {
        io::nc_out_handles h;
        for (int jt = 1; jt <= lt; ++jt) {
            io::p3d_t(h, ws_, lt, jt, g.lon1d, g.lat1d, g.vdepth, g.vtime, Grid::record3d(jt), cf, "lon", "lat",
                      cv_depth, cv_t, "votemper", fill);
        }
        // As in 2-D, the call for record lt has closed the file and put it under its own name.
        EXPECT_FALSE(h.is_open());
    }
};

} // namespace

// ---- layouts ---------------------------------------------------------------------------------

TEST_F(Writers, TwoDimensionalFileHasTheFixedLayout) {
    const io::vatt_set lon_set = vatt_of({{"units", "degrees_east", {}}});
    const io::vatt_set lat_set = vatt_of({{"units", "degrees_north", {}}});
    const io::vatt_set t_set = vatt_of({{"units", "days since 2000-01-01", {}}});
    // The set brings its own _FillValue and missing_value of -1. The dump below has _FillValue =
    // -9999, the vflag argument, and no missing_value at all, so neither is taken from the set,
    // while units and long_name around them are.
    const io::vatt_set f_set = vatt_of({{"units", "degC", {}},
                                        {"_FillValue", "", {-1.0f}},
                                        {"long_name", "sea surface temperature", {}},
                                        {"missing_value", "", {-1.0f}}});
    // The trailing blanks are part of the case: they must be gone from the Info attribute, as
    // those of the file name "out.nc  " must be gone from the name on disk.
    const std::string info = "Horizontal grid read in grid.nc   ";
    const Outcome o = run_captured([&] {
        io::nc_out_handles h;
        for (int jt = 1; jt <= 3; ++jt) {
            Array2f x = Grid::record(jt);
            if (jt == 1) x(2, 2) = fill; // a fill point is left out of the range
            // All three calls pass the four attribute sets and the info text, though the file gets
            // each of them once. The number of records, 3, comes before the record number jt, and
            // the file is closed when the two are equal.
            io::p2d_t(h, ws_, 3, jt, g.lon2d, g.lat2d, g.vtime, x, "out.nc  ", "nav_lon", "nav_lat", "time_counter",
                      "sst", fill, lon_set, lat_set, t_set, f_set, info);
        }
        EXPECT_FALSE(h.is_open());
    });
    ASSERT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
    // The comparison is exact, so it also fixes the order of dimensions, variables and attributes;
    // defining one of them earlier in the writer changes this text. The longest valid time is 2.5
    // because three of the four times go into the file. The actual_range ends at 123, the largest
    // value of record 1, although record 3 reaches 323.
    EXPECT_EQ(ncdump("out.nc"), "netcdf out {\n"
                                "dimensions:\n"
                                "\tx = 3 ;\n"
                                "\ty = 2 ;\n"
                                "\ttime_counter = UNLIMITED ; // (3 currently)\n"
                                "variables:\n"
                                "\tdouble nav_lon(y, x) ;\n"
                                "\t\tnav_lon:units = \"degrees_east\" ;\n"
                                "\t\tnav_lon:valid_min = 11. ;\n"
                                "\t\tnav_lon:valid_max = 32. ;\n"
                                "\tdouble nav_lat(y, x) ;\n"
                                "\t\tnav_lat:units = \"degrees_north\" ;\n"
                                "\t\tnav_lat:valid_min = -14. ;\n"
                                "\t\tnav_lat:valid_max = -7. ;\n"
                                "\tdouble time_counter(time_counter) ;\n"
                                "\t\ttime_counter:units = \"days since 2000-01-01\" ;\n"
                                "\t\ttime_counter:valid_min = 0.5 ;\n"
                                "\t\ttime_counter:valid_max = 2.5 ;\n"
                                "\tfloat sst(time_counter, y, x) ;\n"
                                "\t\tsst:units = \"degC\" ;\n"
                                "\t\tsst:long_name = \"sea surface temperature\" ;\n"
                                "\t\tsst:_FillValue = -9999.f ;\n"
                                "\t\tsst:actual_range = 111.f, 123.f ;\n"
                                "\t\tsst:coordinates = \"time_counter nav_lat nav_lon\" ;\n"
                                "\n"
                                "// global attributes:\n"
                                "\t\t:Info = \"Horizontal grid read in grid.nc\" ;\n"
                                "\t\t:About = \"" +
                                    about_text +
                                    "\" ;\n"
                                    "}\n");
    expect_netcdf4_deflated("out.nc");

    // The dump above ends after the global attributes, so it says nothing of the data. The values
    // are compared here, read through the library.
    const ReadFile f("out.nc");
    EXPECT_EQ(f.values("nav_lon"), g.lon2d.values());
    EXPECT_EQ(f.values("nav_lat"), g.lat2d.values());
    EXPECT_EQ(f.values("time_counter"), (std::vector<double>{0.5, 1.5, 2.5}));
    std::vector<float> expected;
    for (int jt = 1; jt <= 3; ++jt) {
        // The expected data need the same fill point as the record that was written: the range
        // leaves the point out, but the file must still hold fill there.
        Array2f x = Grid::record(jt);
        if (jt == 1) x(2, 2) = fill;
        expected.insert(expected.end(), x.values().begin(), x.values().end());
    }
    EXPECT_EQ(f.values("sst"), as_doubles(expected));
}

TEST_F(Writers, ThreeDimensionalFileHasTheFixedLayout) {
    const io::vatt_set z_set = vatt_of({{"units", "m", {}}, {"positive", "down", {}}});
    const io::vatt_set f_set = vatt_of({{"units", "degC", {}}});
    const Outcome o = run_captured([&] {
        io::nc_out_handles h;
        for (int jt = 1; jt <= 2; ++jt) {
            // A vflag of 0 means that the field has no fill value, hence no _FillValue in the
            // dump. The empty sets leave lon, lat and time with nothing but their own limits. The
            // depth set stands before the time set in the argument list.
            io::p3d_t(h, ws_, 2, jt, g.lon1d, g.lat1d, g.vdepth, g.vtime, Grid::record3d(jt), "out3.nc", "lon", "lat",
                      "depth", "time", "votemper", 0.0f, {}, {}, z_set, {}, f_set, "info");
        }
    });
    ASSERT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
    // The range of a 3-D field is widened on both sides by a tenth of its spread. Record 1 runs
    // from 1111 to 1223, a spread of 112, so the limits become 1111 - 11.2 = 1099.8 and 1223 +
    // 11.2 = 1234.2. The depth dimension is defined after time, yet the field is laid out as
    // (time, depth, lat, lon).
    EXPECT_EQ(ncdump("out3.nc"), "netcdf out3 {\n"
                                 "dimensions:\n"
                                 "\tlon = 3 ;\n"
                                 "\tlat = 2 ;\n"
                                 "\ttime = UNLIMITED ; // (2 currently)\n"
                                 "\tdepth = 2 ;\n"
                                 "variables:\n"
                                 "\tdouble lon(lon) ;\n"
                                 "\t\tlon:valid_min = 101. ;\n"
                                 "\t\tlon:valid_max = 103. ;\n"
                                 "\tdouble lat(lat) ;\n"
                                 "\t\tlat:valid_min = -20. ;\n"
                                 "\t\tlat:valid_max = -10. ;\n"
                                 "\tdouble time(time) ;\n"
                                 "\t\ttime:valid_min = 0.5 ;\n"
                                 "\t\ttime:valid_max = 1.5 ;\n"
                                 "\tdouble depth(depth) ;\n"
                                 "\t\tdepth:units = \"m\" ;\n"
                                 "\t\tdepth:positive = \"down\" ;\n"
                                 "\t\tdepth:valid_min = 5. ;\n"
                                 "\t\tdepth:valid_max = 15. ;\n"
                                 "\tfloat votemper(time, depth, lat, lon) ;\n"
                                 "\t\tvotemper:units = \"degC\" ;\n"
                                 "\t\tvotemper:actual_range = 1099.8f, 1234.2f ;\n"
                                 "\t\tvotemper:coordinates = \"time depth lat lon\" ;\n"
                                 "\n"
                                 "// global attributes:\n"
                                 "\t\t:Info = \"info\" ;\n"
                                 "\t\t:About = \"" +
                                     about_text +
                                     "\" ;\n"
                                     "}\n");
    expect_netcdf4_deflated("out3.nc");

    const ReadFile f("out3.nc");
    EXPECT_EQ(f.values("lon"), g.lon1d.values());
    EXPECT_EQ(f.values("lat"), g.lat1d.values());
    EXPECT_EQ(f.values("depth"), g.vdepth.values());
    // Time is the slowest dimension of the file, so the expected data are the whole of record 1
    // followed by the whole of record 2.
    std::vector<float> expected = Grid::record3d(1).values();
    const std::vector<float> second = Grid::record3d(2).values();
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(f.values("votemper"), as_doubles(expected));
}

struct LayoutCase {
    const char* name;
    bool regular;                      // lon (3, 1), lat (2, 1); else a single row of 3 points
    std::vector<std::string> lon_dims; // dimensions of the longitude variable in the file
    std::vector<std::string> sst_dims; // and of the field
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of LayoutCase. Without it a failing case would be printed as raw bytes instead of its name.
[[maybe_unused]] void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class FieldLayout : public Writers, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(FieldLayout, CoordinatesAndRecordsAreWrittenWhole) {
    const auto& c = GetParam();
    // In the single row both arrays have the shape (3, 1), the same as the field, so the file gets
    // coordinates on (y, x) with y = 1. In the regular case longitude has 3 points and latitude 2,
    // and each becomes an axis. The names passed to the writer are the same in both cases: the
    // shapes alone make the difference.
    const Array2d lon = c.regular ? g.lon1d : Array2d({3, 1}, {1.0, 2.0, 3.0});
    const Array2d lat = c.regular ? g.lat1d : Array2d({3, 1}, {-1.0, -2.0, -3.0});
    const int nj = c.regular ? 2 : 1;
    std::vector<float> expected;
    {
        io::nc_out_handles h;
        for (int jt = 1; jt <= 2; ++jt) {
            Array2f x(3, nj);
            for (int j = 1; j <= nj; ++j)
                for (int i = 1; i <= 3; ++i) x(i, j) = Grid::value(i, j, jt);
            expected.insert(expected.end(), x.values().begin(), x.values().end());
            // The second of the two records completes row.nc, so the file has its final name by
            // the time the block ends and the reader opens it.
            io::p2d_t(h, ws_, 2, jt, lon, lat, g.vtime, x, "row.nc", "lon", "lat", "t", "sst", fill);
        }
    }
    const ReadFile f("row.nc");
    EXPECT_EQ(f.var_dims("lon"), c.lon_dims);
    EXPECT_EQ(f.var_dims("sst"), c.sst_dims);
    EXPECT_EQ(f.values("lon"), lon.values());
    EXPECT_EQ(f.values("lat"), lat.values());
    EXPECT_EQ(f.values("sst"), as_doubles(expected));
}

INSTANTIATE_TEST_SUITE_P(Table, FieldLayout,
                         ::testing::Values(LayoutCase{"Regular", true, {"lon"}, {"t", "lat", "lon"}},
                                           LayoutCase{"SingleRow", false, {"y", "x"}, {"t", "y", "x"}}),
                         CaseName{});

// ---- the range of record 1 -------------------------------------------------------------------------

namespace {

// A NaN is unequal to everything, itself included. A writer that looked for this fill value with
// == alone would not find it, and the test below needs isnan to compare it.
constexpr float qnan = std::numeric_limits<float>::quiet_NaN();

// One record and the range the writer must give it. The minimum starts at 1.0E6 and the maximum at
// -1.0E6, and each valid value may lower the one or raise the other; points that hold the fill
// value or NaN are passed over. In 3-D the result is then widened by a tenth of its spread.
struct RangeCase {
    const char* name;
    bool three_d; // p3d_t, else p2d_t
    float vflag;
    std::vector<float> values; // record 1, 3 x 2 (2-D) or 3 x 2 x 2 (3-D)
    // The minimum, then the maximum, in the order of the attribute. The first is larger than the
    // second when no valid point was found, since both then keep their starting values.
    std::vector<float> range;  // expected "actual_range"
};

[[maybe_unused]] void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class Range : public Writers, public ::testing::WithParamInterface<RangeCase> {};

} // namespace

TEST_P(Range, IsTakenFromRecordOneOnly) {
    const auto& c = GetParam();
    {
        io::nc_out_handles h;
        for (int jt = 1; jt <= 2; ++jt) {
            // record 2 lies far outside record 1's range
            std::vector<float> v = c.values;
            // Were record 2 taken into account, 5.0E7 would become the maximum in every case,
            // because it lies above all the values in the table and above the starting value of
            // the maximum.
            if (jt == 2) v.assign(v.size(), 5.0E7f);
            if (c.three_d) {
                io::p3d_t(h, ws_, 2, jt, g.lon2d, g.lat2d, g.vdepth, g.vtime, Array3f({3, 2, 2}, v), "r.nc", "lon",
                          "lat", "depth", "time", "f", c.vflag);
            } else {
                io::p2d_t(h, ws_, 2, jt, g.lon2d, g.lat2d, g.vtime, Array2f({3, 2}, v), "r.nc", "lon", "lat", "time",
                          "f", c.vflag);
            }
        }
    }
    const ReadFile f("r.nc");
    EXPECT_EQ(f.att_type("f", "actual_range"), NC_FLOAT);
    EXPECT_EQ(f.att_numbers("f", "actual_range"), as_doubles(c.range));
    const std::vector<double> fv = f.att_numbers("f", "_FillValue");
    // A vflag of -0.0 enters this branch as well, because negative and positive zero compare
    // equal. In both cases the field must have no _FillValue; NC_NAT stands for an attribute that
    // is not there.
    if (c.vflag == 0.0f) {
        EXPECT_EQ(f.att_type("f", "_FillValue"), NC_NAT);
    } else {
        // The size is asserted first because fv[0] is read below; an absent attribute has to end
        // the test here rather than lead to a read past the end.
        ASSERT_EQ(fv.size(), 1u);
        EXPECT_EQ(f.att_type("f", "_FillValue"), NC_FLOAT);
        if (std::isnan(c.vflag)) {
            EXPECT_TRUE(std::isnan(fv[0]));
        } else {
            EXPECT_EQ(fv[0], double(c.vflag));
        }
    }
}

// Worked cases: "Widened" has values from 0 to 10, a tenth of the spread is 1, and the range
// becomes -1 to 11. "OnlyFillWidened" keeps the starting values 1.0E6 and -1.0E6, whose spread is
// -2.0E6; a tenth of that, -2.0E5, moves them apart to 1.2E6 and -1.2E6. In "BelowTheStart" no
// value exceeds -1.0E6, so the maximum stays there.
INSTANTIATE_TEST_SUITE_P(
    Table, Range,
    ::testing::Values(
        RangeCase{"NoFillZerosIncluded", false, 0.0f, {3, 0, 5, 7, 2, 9}, {0, 9}},
        // a negative zero means no fill value too
        RangeCase{"NegativeZeroIsNoFill", false, -0.0f, {-3, -1, -5, -7, -2, -9}, {-9, -1}},
        RangeCase{"FillLeftOut", false, fill, {fill, 4, 2, fill, 8, 6}, {2, 8}},
        RangeCase{"OnlyFill", false, fill, std::vector<float>(6, fill), {1.0E6f, -1.0E6f}},
        RangeCase{"OnlyFillWidened", true, fill, std::vector<float>(12, fill), {1.2E6f, -1.2E6f}},
        // valid values above the start of the minimum leave it there
        RangeCase{"AboveTheStart", false, fill, {2.0E6f, fill, 2.5E6f, 3.0E6f, fill, 2.2E6f}, {1.0E6f, 3.0E6f}},
        RangeCase{"BelowTheStart", false, fill, {-2.0E6f, -3.0E6f, fill, -2.5E6f, -2.2E6f, fill}, {-3.0E6f, -1.0E6f}},
        RangeCase{"Widened", true, fill, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}, {-1, 11}},
        RangeCase{"NotANumberLeftOut", false, fill, {qnan, 4, 2, fill, 8, qnan}, {2, 8}},
        RangeCase{"NotANumberFill", false, qnan, {qnan, 4, 2, -3, 8, qnan}, {-3, 8}}),
    CaseName{});

// ---- time and depth axes ---------------------------------------------------------------------------

TEST_F(Writers, WithoutATimeNameEveryRecordReplacesTheLast) {
    // The 2-D file is given a name of blanks and the 3-D file an empty one: both mean that there
    // is no time axis.
    write_2d("flat.nc", 3, "  ");
    write_3d("flat3.nc", 3, "depth", "");
    struct Case {
        const char* cf;
        const char* cv;
        std::vector<std::string> dims;
        std::string coordinates;
        std::vector<float> last;
    };
    // The coordinates text starts with a blank because the empty time name is still joined to the
    // rest by its separator. The data expected are those of record 3, as each call wrote over the
    // same array.
    const std::vector<Case> cases = {
        {"flat.nc", "sst", {"y", "x"}, " nav_lat nav_lon", Grid::record(3).values()},
        {"flat3.nc", "votemper", {"depth", "lat", "lon"}, " depth lat lon", Grid::record3d(3).values()},
    };
    for (const auto& c : cases) {
        const ReadFile f(c.cf);
        // The library reports -1 when a file has no unlimited dimension, so this shows that no
        // time dimension was defined under some other name.
        EXPECT_EQ(f.unlimited(), -1) << c.cf;
        int nvars = 0;
        nc_inq_nvars(f.id(), &nvars);
        EXPECT_EQ(nvars, c.dims.size() == 2 ? 3 : 4) << c.cf; // the coordinates, the depth and the field
        EXPECT_EQ(f.var_dims(c.cv), c.dims) << c.cf;
        EXPECT_EQ(f.att_text(c.cv, "coordinates"), c.coordinates) << c.cf;
        EXPECT_EQ(f.values(c.cv), as_doubles(c.last)) << c.cf;
        // The helpers pass no info text, and then the Info attribute is left out altogether,
        // whereas About is written in any case.
        EXPECT_EQ(f.att_type("", "Info"), NC_NAT) << c.cf;
        EXPECT_EQ(f.att_text("", "About"), about_text) << c.cf;
    }
}

TEST_F(Writers, DepthDimensionIsNamedAfterTheDepthOnlyForDepthAndLev) {
    struct Case {
        const char* cv_depth;
        const char* dim;
        const char* var;
    };
    // The comparison is made after trailing blanks are cut and is exact in case and length: "depth
    // " gives the dimension depth, but "Depth", "LEV" and "levels" give z. The variable keeps the
    // name it was given, so "deptht" becomes deptht(z).
    const std::vector<Case> cases = {
        {"depth", "depth", "depth"}, {"lev", "lev", "lev"}, {"depth   ", "depth", "depth"}, {"deptht", "z", "deptht"},
        {"Depth", "z", "Depth"},     {"LEV", "z", "LEV"},   {"levels", "z", "levels"},      {"sigma", "z", "sigma"},
    };
    for (const auto& c : cases) {
        // Each case writes d.nc over the file of the case before, so the checks below must read it
        // within the same turn of the loop.
        write_3d("d.nc", 1, c.cv_depth);
        const ReadFile f("d.nc");
        EXPECT_EQ(f.var_dims("votemper"), (std::vector<std::string>{"time", c.dim, "lat", "lon"})) << c.cv_depth;
        EXPECT_EQ(f.var_dims(c.var), std::vector<std::string>{c.dim}) << c.cv_depth;
        // The coordinates attribute lists the depth variable, not its dimension: for "sigma" it is
        // "time sigma lat lon", while the field itself lies on (time, z, lat, lon).
        EXPECT_EQ(f.att_text("votemper", "coordinates"), std::string("time ") + c.var + " lat lon") << c.cv_depth;
        EXPECT_EQ(f.values(c.var), g.vdepth.values()) << c.cv_depth;
    }
}

TEST_F(Writers, ThreeDimensionalFileIsOnDiskAfterEveryRecord) {
    // Another process reads the file while the writer still holds it; HDF5's lock is for
    // writers, so the reader is told not to take it.
    ASSERT_EQ(setenv("HDF5_USE_FILE_LOCKING", "FALSE", 1), 0);
    std::vector<std::string> dumps;
    {
        io::nc_out_handles h;
        for (int jt = 1; jt <= 2; ++jt) {
            // Three records are announced and two are written, so the file is still open after the
            // second call. With lt = 2 the last call would close it, and the second dump would no
            // longer show that the data reach the disk while the writer holds the file.
            io::p3d_t(h, ws_, 3, jt, g.lon1d, g.lat1d, g.vdepth, g.vtime, Grid::record3d(jt), "sync.nc", "lon", "lat",
                      "depth", "time", "votemper", fill);
            ASSERT_TRUE(h.is_open());
            // The dump has to use h.path(): until the last record is written the file has a
            // temporary name, and nothing called sync.nc exists.
            dumps.push_back(ncdump(h.path(), "-v votemper"));
        }
        (void)run_captured([&] { h.close_incomplete(); });
    }
    // The environment belongs to the whole process, so the setting is taken back before other
    // tests run in it.
    unsetenv("HDF5_USE_FILE_LOCKING");
    // Record 1 is there after the first call, record 2 after the second.
    EXPECT_NE(dumps[0].find("1111, 1112, 1113"), std::string::npos) << dumps[0];
    // 2111 is the first value of record 2, so the first dump must not have it. The 2221 to 2223
    // looked for in the second dump are its last row on the last level, which shows that the
    // record got there to its end.
    EXPECT_EQ(dumps[0].find("2111"), std::string::npos) << dumps[0];
    EXPECT_NE(dumps[1].find("2221, 2222, 2223"), std::string::npos) << dumps[1];
}

// ---- attribute sets ----------------------------------------------------------------------------

TEST_F(Writers, FieldSetIsCopiedWithTheWritersOwnValuesLast) {
    // The first two entries clash with values the writer works out itself, which must win. The
    // scale, the offset and the grid type must not be copied. The field is written as plain
    // values, so a reader applying the scale and offset would turn 111 into 2 * 111 + 1 = 223.
    const io::vatt_set f_set = vatt_of({{"actual_range", "", {-5.0f, 5.0f}},
                                        {"coordinates", "nothing", {}},
                                        {"scale_factor", "", {2.0f}},
                                        {"add_offset", "", {1.0f}},
                                        {"grid_type", "curvilinear", {}},
                                        {"units", "K", {}}});
    // The first file is written without a set; the writer's flag stays down.
    write_2d("plain.nc", 1);
    EXPECT_FALSE(ws_.lcopy_att_f_2d);
    io::nc_out_handles h;
    // A file of one record is created, filled and closed by this single call, so it can be read
    // below while h is still in scope.
    io::p2d_t(h, ws_, 1, 1, g.lon2d, g.lat2d, g.vtime, Grid::record(1), "set.nc", "lon", "lat", "time", "sst", fill, {},
              {}, {}, f_set);
    EXPECT_TRUE(ws_.lcopy_att_f_2d);
    EXPECT_FALSE(ws_.lcopy_att_f_3d); // each writer has its own flag
    const ReadFile f("set.nc");
    EXPECT_EQ(f.att_numbers("sst", "actual_range"), (std::vector<double>{111.0, 123.0}));
    EXPECT_EQ(f.att_text("sst", "coordinates"), "time lat lon");
    EXPECT_EQ(f.att_text("sst", "units"), "K");
    for (const char* skipped : {"scale_factor", "add_offset", "grid_type"}) {
        EXPECT_EQ(f.att_type("sst", skipped), NC_NAT) << skipped;
    }
    const ReadFile plain("plain.nc");
    EXPECT_EQ(plain.att_type("sst", "units"), NC_NAT);
}

// What a copied set names must be in the file, and the field carries its own range only: the
// climate model's "time_bnds", the regional model's "rotated_pole", a formula of terms the file
// lacks and the source's valid range stay out; what names the file's own variables stays.
TEST_F(Writers, CopiedSetsNameOnlyTheFilesVariablesAndTheFieldHidesNoValue) {
    // The two bounds entries stand on different sides of units, after it for longitude and before
    // it for latitude. Leaving one out must not disturb its neighbour, whichever comes first.
    const io::vatt_set lon_set = vatt_of({{"units", "degrees_east", {}}, {"bounds", "lon_bnds", {}}});
    const io::vatt_set lat_set = vatt_of({{"bounds", "lat_bnds", {}}, {"units", "degrees_north", {}}});
    const io::vatt_set t_set = vatt_of({{"units", "days since 2000-01-01", {}},
                                        {"bounds", "time_bnds", {}},
                                        {"climatology", "climatology_bounds", {}},
                                        {"valid_range", "", {0.0f, 10.0f}}});
    // The formula terms name lev, zeta and h, none of which is in the file, so the whole attribute
    // is dropped. The entry votemper stays, although the field is defined after the depth: the
    // names still to be defined have to be known when this set is copied. The valid range stays as
    // well, since it is the field alone that loses it.
    const io::vatt_set z_set = vatt_of({{"formula_terms", "sigma: lev eta: zeta depth: h", {}},
                                        {"positive", "down", {}},
                                        {"ancillary_variables", "votemper", {}},
                                        {"valid_range", "", {0.0f, 5000.0f}}});
    // Entries to drop and entries to keep alternate. The valid limits matter most: record 1 runs
    // from 111 to 123 in 2-D and from 1111 to 1223 in 3-D, all above the copied maximum of 35, so
    // a reader that honours it would hide every point.
    const io::vatt_set f_set = vatt_of({{"grid_mapping", "rotated_pole", {}},
                                        {"valid_range", "", {-1.8f, 35.0f}},
                                        {"units", "degC", {}},
                                        {"cell_measures", "area: areacello", {}},
                                        {"valid_min", "", {-1.8f}},
                                        {"ancillary_variables", "time", {}},
                                        {"valid_max", "", {35.0f}}});
    {
        io::nc_out_handles h;
        io::p2d_t(h, ws_, 1, 1, g.lon2d, g.lat2d, g.vtime, Grid::record(1), "two.nc", "nav_lon", "nav_lat", "time",
                  "sst", fill, lon_set, lat_set, t_set, f_set);
    }
    {
        io::nc_out_handles h;
        io::p3d_t(h, ws_, 1, 1, g.lon1d, g.lat1d, g.vdepth, g.vtime, Grid::record3d(1), "three.nc", "lon", "lat",
                  "depth", "time", "votemper", fill, lon_set, lat_set, z_set, t_set, f_set);
    }
    // The same checks run on both files because both writers received the same longitude, time and
    // field sets; the names of the longitude and of the field are all that differ.
    for (const auto& [cf, lon, field] :
         {std::tuple{"two.nc", "nav_lon", "sst"}, std::tuple{"three.nc", "lon", "votemper"}}) {
        SCOPED_TRACE(cf);
        const ReadFile f(cf);
        EXPECT_EQ(f.att_text(lon, "units"), "degrees_east");
        for (const auto& [var, att] :
             {std::pair{lon, "bounds"}, std::pair{"time", "bounds"}, std::pair{"time", "climatology"},
              std::pair{field, "grid_mapping"}, std::pair{field, "cell_measures"}, std::pair{field, "valid_range"},
              std::pair{field, "valid_min"}, std::pair{field, "valid_max"}}) {
            EXPECT_EQ(f.att_type(var, att), NC_NAT) << var << ":" << att;
        }
        EXPECT_EQ(f.att_text(field, "units"), "degC");
        EXPECT_EQ(f.att_text(field, "ancillary_variables"), "time");
        // The time axis keeps its copied valid range, then its own minimum and maximum.
        EXPECT_EQ(f.att_numbers("time", "valid_range"), (std::vector<double>{0.0, 10.0}));
        // The time set has no valid_min, so this 0.5 is the writer's own, the first time of the
        // axis. It stands beside the copied range and does not replace it.
        EXPECT_EQ(f.att_numbers("time", "valid_min"), std::vector<double>{0.5});
    }
    const ReadFile f("three.nc");
    EXPECT_EQ(f.att_type("depth", "formula_terms"), NC_NAT);
    EXPECT_EQ(f.att_text("depth", "positive"), "down");
    EXPECT_EQ(f.att_text("depth", "ancillary_variables"), "votemper");
    EXPECT_EQ(f.att_numbers("depth", "valid_range"), (std::vector<double>{0.0, 5000.0}));
}

// ---- replacing, stopping ------------------------------------------------------------------------

TEST_F(Writers, ExistingFileIsReplaced) {
    // The older file is of the classic format and has a variable the writer knows nothing of. If
    // it were opened and changed instead of replaced, junk would still be there and the format
    // would not be netCDF-4.
    ncgen("netcdf old { dimensions: n = 2 ; variables: int junk(n) ; data: junk = 1, 2 ; }", "out.nc", "classic");
    write_2d("out.nc", 1);
    const ReadFile f("out.nc");
    EXPECT_EQ(f.varid("junk"), -1);
    EXPECT_EQ(f.values("sst"), as_doubles(Grid::record(1).values()));
    int format = 0;
    nc_inq_format(f.id(), &format);
    EXPECT_EQ(format, NC_FORMAT_NETCDF4);
}

TEST_F(Writers, FileIsWrittenUnderATemporaryNameAndPutInPlaceWhole) {
    std::ofstream(io::incomplete_name("whole.nc")) << "left by an earlier run";
    std::string path;
    {
        io::nc_out_handles h;
        for (int jt = 1; jt <= 3; ++jt) {
            io::p2d_t(h, ws_, 3, jt, g.lon2d, g.lat2d, g.vtime, Grid::record(jt), "whole.nc  ", "lon", "lat", "time",
                      "sst", fill);
            // The path is taken after the first call, while the file is open; by the end of the
            // loop the file has been closed and renamed.
            if (jt == 1) path = h.path();
            if (jt < 3) {
                // Until its last record the file has only its own name, beside the older file.
                EXPECT_EQ(names_here(), (std::vector<std::string>{"whole.nc.incomplete", path}));
            }
        }
    }
    // The temporary name is the output's name without its trailing blanks, then ".tmp.", the
    // process number, a dot and lower-case hexadecimal digits. The process number keeps two runs
    // that write the same output apart.
    const std::string head = "whole.nc.tmp." + std::to_string(getpid()) + ".";
    ASSERT_TRUE(path.starts_with(head)) << path;
    EXPECT_EQ(path.substr(head.size()).find_first_not_of("0123456789abcdef"), std::string::npos) << path;
    // Complete, it is in place, and the incomplete file of an earlier run is gone.
    EXPECT_EQ(names_here(), std::vector<std::string>{"whole.nc"});
    const ReadFile f("whole.nc");
    std::vector<float> expected;
    for (int jt = 1; jt <= 3; ++jt) {
        const Array2f x = Grid::record(jt);
        expected.insert(expected.end(), x.values().begin(), x.values().end());
    }
    EXPECT_EQ(f.values("sst"), as_doubles(expected));
}

TEST_F(Writers, WhatHasTheOutputsNameIsReplacedNeverWrittenThrough) {
    // Each case plants something under the output's name, writes two records over it, and then
    // looks at what the write left around it. The checks common to all cases are in the loop.
    struct Case {
        const char* name;
        std::function<void()> plant; // what has the name "out.nc" before the write
        std::function<void()> check; // what the write left beside "out.nc"
    };
    const std::string precious = "a file the output name points to\n";
    const std::vector<Case> cases = {
        {"ReadOnlyFile",
         [] {
             // Renaming a new file over this name needs write permission on the directory, not on
             // the file being replaced. Opening the old file for writing would fail for an
             // ordinary user.
             std::ofstream("out.nc") << "an older output";
             std::filesystem::permissions("out.nc", std::filesystem::perms::owner_read);
         },
         [] { EXPECT_EQ(names_here(), std::vector<std::string>{"out.nc"}); }},
        {"LinkToAFile",
         [&] {
             std::ofstream("elsewhere.nc") << precious;
             std::filesystem::create_symlink("elsewhere.nc", "out.nc");
         },
         [&] { EXPECT_EQ(file_bytes("elsewhere.nc"), precious); }},
        {"DanglingLink", [] { std::filesystem::create_symlink("nowhere/new.nc", "out.nc"); },
         [] {
             EXPECT_EQ(names_here(), std::vector<std::string>{"out.nc"});
             EXPECT_FALSE(std::filesystem::exists("nowhere"));
         }},
    };
    // With this umask a file created with mode 0666 ends up as 0640, the owner's read and write
    // and the group's read that are expected below. The umask belongs to the process, so the old
    // one is kept and put back after the loop.
    const mode_t before = umask(027);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        write_2d("out.nc", 2);
        // symlink_status looks at the name itself. The plain status would follow a link and report
        // a regular file even if the link had survived and been written through.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("out.nc")));
        // A new file: its mode comes from the umask, not from what had its name.
        EXPECT_EQ(std::filesystem::status("out.nc").permissions(), std::filesystem::perms::owner_read |
                                                                       std::filesystem::perms::owner_write |
                                                                       std::filesystem::perms::group_read);
        // Two records of 3 x 2 points make 12 values.
        EXPECT_EQ(ReadFile("out.nc").values("sst").size(), 12U);
        c.check();
        // The list is complete before the first removal, so nothing is deleted under a running
        // directory iterator. Links are removed themselves, not what they point to. The next case
        // needs an empty directory, since some checks compare all the names in it.
        for (const std::string& n : names_here()) std::filesystem::remove(n);
    }
    umask(before);
}

TEST_F(Writers, TemporaryNameTakenAlreadyIsNeverFollowed) {
    // A name planted where a writer creates its temporary file: a link, dangling or to a file.
    std::ofstream("kept.nc") << "untouched";
    std::filesystem::create_symlink("kept.nc", "to_file");
    std::filesystem::create_symlink("made.nc", "dangling");
    for (const std::string planted : {"to_file", "dangling"}) {
        SCOPED_TRACE(planted);
        // The planted name goes straight to create as the temporary name. A call through p2d_t
        // makes up its own name, which cannot be known beforehand and so cannot be planted.
        const Outcome o = run_captured([&] { (void)io::nc_handles::create("P2D_T", "out.nc", "sst", planted); });
        EXPECT_TRUE(o.stopped);
        // The message names the output and the variable the user asked for, not the temporary name
        // that was refused.
        EXPECT_TRUE(has_block(o.lines, {" Treated file     = out.nc", " Treated variable = sst"}));
    }
    EXPECT_EQ(file_bytes("kept.nc"), "untouched");
    // Creating through the dangling link would have made this file. The list below then shows that
    // both links are still in place: a refused name is not removed either.
    EXPECT_FALSE(std::filesystem::exists("made.nc"));
    EXPECT_EQ(names_here(), (std::vector<std::string>{"dangling", "kept.nc", "to_file"}));
}

TEST_F(Writers, CallsWithoutAnOpenFileStop) {
    // A record before record 1, and a record after the file was closed at the last.
    const Outcome before = run_captured([&] {
        io::nc_out_handles h;
        // Record 2 is the first call on this handle. The file is created at record 1 alone, so the
        // write meets no open file and stops with the library's error for a bad id.
        io::p2d_t(h, ws_, 3, 2, g.lon2d, g.lat2d, g.vtime, Grid::record(2), "none.nc", "lon", "lat", "time", "sst",
                  fill);
    });
    EXPECT_TRUE(before.stopped);
    EXPECT_EQ(before.status, 1);
    EXPECT_EQ(before.lines, sherr_block("P2D_T", "none.nc", "sst", NC_EBADID));
    EXPECT_FALSE(std::filesystem::exists("none.nc"));

    const Outcome after = run_captured([&] {
        io::nc_out_handles h;
        io::p3d_t(h, ws_, 1, 1, g.lon1d, g.lat1d, g.vdepth, g.vtime, Grid::record3d(1), "one.nc", "lon", "lat", "depth",
                  "time", "votemper", fill);
        EXPECT_FALSE(h.is_open()); // a file of one record is closed by its only call
        // Record 2 is past the announced total of 1. The handle was emptied by the last record, so
        // this stops like a call that never had a file, and one.nc keeps record 1 unharmed, as the
        // read below shows.
        io::p3d_t(h, ws_, 1, 2, g.lon1d, g.lat1d, g.vdepth, g.vtime, Grid::record3d(2), "one.nc", "lon", "lat", "depth",
                  "time", "votemper", fill);
    });
    EXPECT_TRUE(after.stopped);
    EXPECT_EQ(after.lines, sherr_block("P3D_T", "one.nc", "votemper", NC_EBADID));
    const ReadFile f("one.nc");
    EXPECT_EQ(f.values("votemper"), as_doubles(Grid::record3d(1).values()));
}

TEST_F(Writers, CheckedShapesStopBeforeAnyFileIsCreated) {
    // One depth for a field of two levels. The writer has to notice it before it creates the file,
    // otherwise the stop would leave an incomplete file and its two lines of message behind.
    const Array1d short_depth({1}, {5.0});
    const Outcome depth = run_captured([&] {
        io::nc_out_handles h;
        io::p3d_t(h, ws_, 2, 1, g.lon1d, g.lat1d, short_depth, g.vtime, Grid::record3d(1), "z.nc", "lon", "lat",
                  "depth", "time", "votemper", fill);
    });
    EXPECT_TRUE(depth.stopped);
    EXPECT_EQ(depth.status, 1);
    EXPECT_EQ(depth.lines, print_err_lines("P3D_T", "depth array do not match data"));

    const Outcome shape = run_captured([&] {
        io::nc_out_handles h;
        io::p2d_t(h, ws_, 2, 1, g.lon1d, g.lat1d, g.vtime, Array2f(4, 2), "xy.nc", "lon", "lat", "time", "sst", fill);
    });
    EXPECT_TRUE(shape.stopped);
    // The last line gives the extents of longitude, latitude and field in turn: 3 x 1, 2 x 1 and 4
    // x 2. The field's 4 columns do not match the 3 longitudes.
    EXPECT_EQ(shape.lines, (Lines{" ERROR, mod_manip = >TEST_XYZ 1: longitude and latitude array do not match data!",
                                  "   => ix1,ix2 / iy1,iy2 / iz1,iz2 =", " 3 1 / 2 1 / 4 2", ""}));
    EXPECT_FALSE(std::filesystem::exists("z.nc"));
    EXPECT_FALSE(std::filesystem::exists("xy.nc"));
}

TEST_F(Writers, FileThatCannotBeCreatedStopsNamingIt) {
    int ncid = 0;
    // The library is asked directly for the error of this very failure, a directory that does not
    // exist, so that no particular code is assumed. The assertion makes sure that there is an
    // error to compare with.
    const int refused = nc_create("no_dir/out.nc", NC_NETCDF4 | NC_CLOBBER, &ncid);
    ASSERT_NE(refused, NC_NOERR);
    const Outcome o = run_captured([&] {
        io::nc_out_handles h;
        io::p2d_t(h, ws_, 1, 1, g.lon2d, g.lat2d, g.vtime, Grid::record(1), "no_dir/out.nc", "lon", "lat", "time",
                  "sst", fill);
    });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines, sherr_block("P2D_T", "no_dir/out.nc", "sst", refused));
}

TEST_F(Writers, RefusedDefinitionStopsAndTheFileIsClosedIncomplete) {
    const Outcome o = run_captured([&] {
        io::nc_out_handles h;
        // A slash is not allowed in a netCDF name, so the time name "a/b" is refused while the
        // file is being defined. By then the file exists, unlike in the shape checks, and has to
        // be closed and renamed.
        io::p2d_t(h, ws_, 2, 1, g.lon2d, g.lat2d, g.vtime, Grid::record(1), "bad.nc", "lon", "lat", "a/b", "sst", fill);
    });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    // The order is fixed: first the error itself, then the report made when the handle lets go of
    // the file. No record was written, so the count is 0 of 2.
    EXPECT_EQ(o.lines, concat(sherr_block("P2D_T", "bad.nc", "sst", NC_EBADNAME),
                              {" Output file bad.nc is incomplete (0 of 2 records written)",
                               "    => kept as bad.nc.incomplete"}));
    // closed under its new name: the library reads what was defined
    EXPECT_FALSE(std::filesystem::exists("bad.nc"));
    // The longitude is defined before the time name is met, so finding it shows that what came
    // before the error was saved and that the file was closed properly.
    const ReadFile f("bad.nc.incomplete");
    EXPECT_NE(f.varid("lon"), -1);
}

TEST_F(Writers, WithoutCoordinateNamesOnlyTheFieldIsWritten) {
    {
        io::nc_out_handles h;
        // The longitude name is empty but the latitude has one. The two are written together or
        // not at all, so nav_lat is missing too, while the field keeps its dimensions y and x.
        io::p2d_t(h, ws_, 1, 1, g.lon2d, g.lat2d, g.vtime, Grid::record(1), "bare.nc", "", "nav_lat", "time", "sst",
                  fill);
    }
    const ReadFile f("bare.nc");
    EXPECT_EQ(f.varid("nav_lat"), -1);
    EXPECT_EQ(f.var_dims("sst"), (std::vector<std::string>{"time", "y", "x"}));
    EXPECT_EQ(f.values("sst"), as_doubles(Grid::record(1).values()));
    // The text is still joined from all three names, so it mentions nav_lat and ends with the
    // separator before the empty longitude name.
    EXPECT_EQ(f.att_text("sst", "coordinates"), "time nav_lat ");
}

TEST_F(Writers, StopInTheMiddleOfTheLoopLeavesTheWrittenRecordsReadable) {
    // The run stops while record 3 of 4 is treated: by the run itself (2-D), or by the writer,
    // which is handed a record of the wrong shape (3-D).
    const Outcome o2 = run_captured([&] {
        io::nc_out_handles h;
        for (int jt = 1; jt <= 4; ++jt) {
            // The stop comes from outside the writer, with the file open and two records in it.
            // The two lines expected below come from the handle as it closes the file; the stop
            // adds none of its own.
            if (jt == 3) zirmo::stop();
            io::p2d_t(h, ws_, 4, jt, g.lon2d, g.lat2d, g.vtime, Grid::record(jt), "part.nc", "lon", "lat", "time",
                      "sst", fill);
        }
    });
    EXPECT_TRUE(o2.stopped);
    EXPECT_EQ(o2.status, 1);
    EXPECT_EQ(o2.lines, (Lines{" Output file part.nc is incomplete (2 of 4 records written)",
                               "    => kept as part.nc.incomplete"}));

    const Outcome o3 = run_captured([&] {
        io::nc_out_handles h;
        for (int jt = 1; jt <= 4; ++jt) {
            // Record 3 has three rows for two latitudes. The shape is checked at every record, not
            // just the first, so the error is met with the file already open, and its message
            // comes before that of the incomplete file.
            const Array3f x = jt == 3 ? Array3f(3, 3, 2) : Grid::record3d(jt);
            io::p3d_t(h, ws_, 4, jt, g.lon1d, g.lat1d, g.vdepth, g.vtime, x, "part3.nc", "lon", "lat", "depth", "time",
                      "votemper", fill);
        }
    });
    EXPECT_TRUE(o3.stopped);
    EXPECT_EQ(o3.status, 1);
    EXPECT_EQ(o3.lines, (Lines{" ERROR, mod_manip = >TEST_XYZ 1: longitude and latitude array do not match data!",
                               "   => ix1,ix2 / iy1,iy2 / iz1,iz2 =", " 3 1 / 2 1 / 3 3", "",
                               " Output file part3.nc is incomplete (2 of 4 records written)",
                               "    => kept as part3.nc.incomplete"}));

    struct Case {
        const char* cf;
        const char* cv;
        std::vector<float> first;
        std::vector<float> second;
    };
    const std::vector<Case> cases = {
        {"part.nc", "sst", Grid::record(1).values(), Grid::record(2).values()},
        {"part3.nc", "votemper", Grid::record3d(1).values(), Grid::record3d(2).values()},
    };
    for (const auto& c : cases) {
        // Nothing is left under the output's own name.
        EXPECT_FALSE(std::filesystem::exists(c.cf)) << c.cf;
        // The incomplete name is where the records are to be found after the stop; opening it also
        // shows that the file was closed in a state the library can read.
        const ReadFile f(io::incomplete_name(c.cf));
        // The time axis is written whole at record 1; the records not written hold the fill value.
        EXPECT_EQ(f.values("time"), (std::vector<double>{0.5, 1.5, 2.5, 99.0})) << c.cf;
        const std::vector<double> v = f.values(c.cv);
        const std::size_t n = c.first.size();
        // The whole time axis makes the file 4 records long, so the field reads back with 4
        // records though 2 were written: 24 values for the 2-D field with n = 6, and 48 for the
        // 3-D field with n = 12.
        ASSERT_EQ(v.size(), 4 * n) << c.cf;
        EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n)), as_doubles(c.first));
        EXPECT_EQ(std::vector<double>(v.begin() + static_cast<std::ptrdiff_t>(n),
                                      v.begin() + 2 * static_cast<std::ptrdiff_t>(n)),
                  as_doubles(c.second));
        // Positions from 2n on belong to records 3 and 4, for the 2-D field 12 to 23.
        for (std::size_t q = 2 * n; q < v.size(); ++q) EXPECT_EQ(v[q], double(fill)) << c.cf << " " << q;
    }
}

TEST_F(Writers, IncompleteFileReplacesAnOlderOneOrSaysWhyItStays) {
    struct Case {
        const char* cf;
        bool blocked;     // a directory holds the name the file would be kept under
        const char* last; // the second line, its beginning
    };
    const std::vector<Case> cases = {
        {"again.nc", false, "    => kept as again.nc.incomplete"},
        {"blocked.nc", true, "    => it could not be renamed to blocked.nc.incomplete: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cf);
        const std::string kept = io::incomplete_name(c.cf);
        if (c.blocked) {
            // A file cannot be renamed over a directory, and the directory inside keeps this one
            // from being removed as if it were empty, so the name stays taken.
            std::filesystem::create_directories(kept + "/sub");
        } else {
            std::ofstream(kept) << "left by an older run";
        }
        // Nothing stops the run here: the handle simply goes out of scope after 1 of 3 records.
        // That is reported like an interrupted run, but the outcome must not count as stopped.
        const Outcome o = run_captured([&] {
            io::nc_out_handles h;
            io::p2d_t(h, ws_, 3, 1, g.lon2d, g.lat2d, g.vtime, Grid::record(1), c.cf, "lon", "lat", "time", "sst",
                      fill);
        });
        EXPECT_FALSE(o.stopped);
        ASSERT_EQ(o.lines.size(), 2U) << ::testing::PrintToString(o.lines);
        EXPECT_EQ(o.lines[0], " Output file " + std::string(c.cf) + " is incomplete (1 of 3 records written)");
        // Searching backwards from position 0 can match at the start only, so this is a test of
        // the beginning of the line. In the blocked case the system's reason follows, whose
        // wording is not fixed here.
        EXPECT_EQ(o.lines[1].rfind(c.last, 0), 0U) << o.lines[1];
        // The records written are readable under the name the last line gives: when it cannot be
        // kept as incomplete, the file stays under its temporary name, never under the output's.
        const std::string stays = "; it stays as ";
        const std::size_t at = o.lines[1].find(stays);
        ASSERT_EQ(at != std::string::npos, c.blocked) << o.lines[1];
        // In the blocked case the name of the file is whatever follows "; it stays as " to the end
        // of the line. The message is thus the one place to learn the temporary name, and it must
        // be right for the file to be opened below.
        const std::string left = c.blocked ? o.lines[1].substr(at + stays.size()) : kept;
        if (c.blocked) {
            EXPECT_TRUE(left.starts_with(std::string(c.cf) + ".tmp.")) << left;
        }
        const ReadFile f(left);
        const std::vector<double> v = f.values("sst");
        const std::vector<double> first = as_doubles(Grid::record(1).values());
        // The file is three records long because of its time axis, so just the first six values
        // are compared with record 1. For again.nc this also shows that the older text file was
        // replaced.
        EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(first.size())), first);
        EXPECT_FALSE(std::filesystem::exists(c.cf));
    }
}

TEST_F(Writers, HandlesMovedAwayCloseOnlyOnce) {
    const Outcome o = run_captured([&] {
        io::nc_out_handles kept;
        {
            io::nc_out_handles h;
            io::p2d_t(h, ws_, 2, 1, g.lon2d, g.lat2d, g.vtime, Grid::record(1), "moved.nc", "lon", "lat", "time", "sst",
                      fill);
            // After the move, kept alone owns the open file. The destructor of h runs at the end
            // of this block and must neither close the file nor report it as incomplete, otherwise
            // record 2 could not be written through kept.
            kept = std::move(h);
            EXPECT_FALSE(h.is_open());
        }
        ASSERT_TRUE(kept.is_open());
        // The moved handle also carries the place in the sequence: record 2 of 2 goes into the
        // same file, which is then closed and gets its final name.
        io::p2d_t(kept, ws_, 2, 2, g.lon2d, g.lat2d, g.vtime, Grid::record(2), "moved.nc", "lon", "lat", "time", "sst",
                  fill);
        EXPECT_FALSE(kept.is_open());
    });
    EXPECT_FALSE(o.stopped);
    // A second close, or one by the emptied handle, would show here as a message about an
    // incomplete file.
    EXPECT_TRUE(o.lines.empty());
    const ReadFile f("moved.nc");
    // The last value in the file is column 3, row 2 of record 2, that is 223, so the record
    // written after the move is there to its end.
    EXPECT_EQ(f.values("sst").back(), double(Grid::value(3, 2, 2)));
}
