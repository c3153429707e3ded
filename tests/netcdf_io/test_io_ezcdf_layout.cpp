// io_ezcdf: coordinate layouts and the coordinate part of a new output file.
#include "netcdf_io/io_ezcdf.hpp"

#include "netcdf_io/test_io_ezcdf_helpers.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <ostream>
#include <string>
#include <vector>

namespace io = zirmo::io_ezcdf;
using namespace zirmo::test;
using zirmo::Array2d;
using zirmo::Array2f;

namespace {

// ---- test_xyz ------------------------------------------------------------------------------------

struct XyzCase {
    const char* name;
    // Sizes of the longitude, latitude and data arrays, two for each and in that order. The row
    // 360, 1, 180, 1, 360, 180 is thus a 360 x 1 longitude and a 180 x 1 latitude for a 360 x 180
    // field.
    int nlo1, nlo2, nla1, nla2, nd1, nd2;
    const char* cdt; // expected code, "" when the call stops
    Lines lines;     // what a stopping call prints
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of XyzCase. Without it a failing case would be shown as raw bytes.
[[maybe_unused]] void PrintTo(const XyzCase& c, std::ostream* os) { *os << c.name; }

class Xyz : public ::testing::TestWithParam<XyzCase> {};

// In the table this text belongs to a longitude whose second size is 1, and the sizes follow it.
// The text numbered 2 belongs to a longitude with a real second dimension and comes without sizes.
const std::string error_1 = " ERROR, mod_manip = >TEST_XYZ 1: longitude and latitude array do not match data!";
const std::string error_2 = " ERROR, mod_manip = >TEST_XYZ 2: longitude and latitude array do not match data!";
const std::string sizes_head = "   => ix1,ix2 / iy1,iy2 / iz1,iz2 =";

} // namespace

// Runs one row of the table. The arrays get their sizes but no values, since the layout is told
// from the shapes alone.
TEST_P(Xyz, ClassifiesTheSizesOrStops) {
    const auto& c = GetParam();
    const Array2d lon(c.nlo1, c.nlo2);
    const Array2d lat(c.nla1, c.nla2);
    const Array2f data(c.nd1, c.nd2);
    // Assigned inside the lambda through the reference capture, so it stays empty when test_xyz
    // stops before layout_code is reached.
    std::string cdt;
    const Outcome o = run_captured([&] { cdt = io::layout_code(io::test_xyz(lon, lat, data)); });
    // An empty expected code chooses the branch for a stop. There the status and the complete
    // printout are compared, including the empty line that ends each expected message.
    if (std::string(c.cdt).empty()) {
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.lines, c.lines);
    } else {
        EXPECT_FALSE(o.stopped);
        EXPECT_TRUE(o.lines.empty());
        EXPECT_EQ(cdt, c.cdt);
    }
}

// Two rows pin the order of the tests for a field of one row: 50 x 1 with a single latitude value
// is "1d", while 100 x 1 with 100 latitudes is "y1". The 1 x 1 field could pass for several
// layouts and must come out as "1d".
INSTANTIATE_TEST_SUITE_P(
    Table, Xyz,
    ::testing::Values(
        XyzCase{"Regular", 360, 1, 180, 1, 360, 180, "1d", {}}, XyzCase{"SingleRow", 100, 1, 100, 1, 100, 1, "y1", {}},
        // one latitude for a single-row field: regular before single row
        XyzCase{"RegularOneLatitude", 50, 1, 1, 1, 50, 1, "1d", {}},
        XyzCase{"Curvilinear", 120, 80, 120, 80, 120, 80, "2d", {}}, XyzCase{"SinglePoint", 1, 1, 1, 1, 1, 1, "1d", {}},
        XyzCase{"CurvilinearLatitudeAColumn", 120, 80, 120, 1, 120, 80, "", {error_2, ""}},
        XyzCase{"CurvilinearFieldOtherShape", 120, 80, 120, 80, 80, 120, "", {error_2, ""}},
        XyzCase{"RegularFieldWider", 120, 1, 80, 1, 121, 80, "", {error_1, sizes_head, " 120 1 / 80 1 / 121 80", ""}},
        XyzCase{
            "NeitherRegularNorRow", 120, 1, 120, 1, 120, 3, "", {error_1, sizes_head, " 120 1 / 120 1 / 120 3", ""}}),
    CaseName{});

// ---- prepare_nc ----------------------------------------------------------------------------------

namespace {

// Fixture for the tests of prepare_nc. The calls within one test share ws_, so copy flags raised
// by one call are still up in the next.
class Prepare : public EzcdfTest {
  protected:
    /// Ranges of longitude, latitude and time.
    Array2d vextrema = Array2d({3, 2}, {-10.0, -5.0, 0.5, 20.0, 5.0, 2.5});

    /// Creates "p.nc", has `prepare_nc` define its coordinates and closes it; returns the ids.
    io::coord_ids prepared(std::string_view cdt, int ni, int nj, std::string_view cv_lo, std::string_view cv_la,
                           std::string_view cv_t, io::opt_vatt attr_lon = {}, io::opt_vatt attr_lat = {},
                           io::opt_vatt attr_t = {}, io::coord_ids ids = {}) {
        int ncid = 0;
        // NC_CLOBBER lets a test call this helper several times, each call replacing the former
        // p.nc.
        EXPECT_EQ(nc_create("p.nc", NC_NETCDF4 | NC_CLOBBER, &ncid), NC_NOERR);
        // ids goes in with the caller's values and is filled in place, which lets a test see which
        // members were left alone.
        io::prepare_nc(ws_, ncid, layout_of(cdt), ni, nj, cv_lo, cv_la, cv_t, vextrema, ids, "P2D_T", "p.nc", "field",
                       attr_lon, attr_lat, attr_t);
        // The file must be closed before it is dumped or opened for reading, since closing is what
        // completes it on disk.
        EXPECT_EQ(nc_close(ncid), NC_NOERR);
        return ids;
    }
};

struct LayoutCase {
    const char* name;
    const char* cdt;
    // Sizes handed to prepare_nc, ni becoming the length of the lon or x dimension and nj that of
    // lat or y.
    int ni, nj;
    const char* cv_lo;
    const char* cv_la;
    const char* cv_t;
    std::string header; // ncdump -h of the file
};

[[maybe_unused]] void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Takes the parameter through WithParamInterface because Prepare already derives from the
// GoogleTest base class. TestWithParam would bring in that base a second time.
class Layout : public Prepare, public ::testing::WithParamInterface<LayoutCase> {};

// These bounds are the first row of vextrema. Its six values are listed column by column, three
// minima and then three maxima, so longitude gets -10 and 20, latitude -5 and 5, time 0.5 and 2.5.
const std::string lon_range = "\t\tlon:valid_min = -10. ;\n\t\tlon:valid_max = 20. ;\n";
const std::string lat_range = "\t\tlat:valid_min = -5. ;\n\t\tlat:valid_max = 5. ;\n";
const std::string time_part = "\tdouble time(time) ;\n\t\ttime:valid_min = 0.5 ;\n\t\ttime:valid_max = 2.5 ;\n";

} // namespace

// Compares the complete header text, so the order of dimensions, variables and attributes counts
// as much as their presence.
TEST_P(Layout, DefinesDimensionsAndVariablesInOrder) {
    const auto& c = GetParam();
    (void)prepared(c.cdt, c.ni, c.nj, c.cv_lo, c.cv_la, c.cv_t);
    EXPECT_EQ(ncdump("p.nc"), c.header);
    expect_netcdf4_deflated("p.nc");
}

// The dimensions are called lon and lat only for a regular grid whose coordinate names are both
// given. The other rows use x and y, and there the coordinates depend on (y, x). A blank time name
// drops the time dimension together with its variable.
INSTANTIATE_TEST_SUITE_P(
    Table, Layout,
    ::testing::Values(
        LayoutCase{"Regular", "1d", 4, 3, "lon", "lat", "time",
                   "netcdf p {\ndimensions:\n\tlon = 4 ;\n\tlat = 3 ;\n\ttime = UNLIMITED ; // (0 currently)\n"
                   "variables:\n\tdouble lon(lon) ;\n" +
                       lon_range + "\tdouble lat(lat) ;\n" + lat_range + time_part + "}\n"},
        LayoutCase{"SingleRow", "y1", 5, 1, "lon", "lat", "time",
                   "netcdf p {\ndimensions:\n\tx = 5 ;\n\ty = 1 ;\n\ttime = UNLIMITED ; // (0 currently)\n"
                   "variables:\n\tdouble lon(y, x) ;\n" +
                       lon_range + "\tdouble lat(y, x) ;\n" + lat_range + time_part + "}\n"},
        LayoutCase{"Curvilinear", "2d", 4, 3, "lon", "lat", "time",
                   "netcdf p {\ndimensions:\n\tx = 4 ;\n\ty = 3 ;\n\ttime = UNLIMITED ; // (0 currently)\n"
                   "variables:\n\tdouble lon(y, x) ;\n" +
                       lon_range + "\tdouble lat(y, x) ;\n" + lat_range + time_part + "}\n"},
        // names are used without their trailing blanks
        LayoutCase{"BlankPaddedNames", "2d", 4, 3, "lon   ", "lat ", "time  ",
                   "netcdf p {\ndimensions:\n\tx = 4 ;\n\ty = 3 ;\n\ttime = UNLIMITED ; // (0 currently)\n"
                   "variables:\n\tdouble lon(y, x) ;\n" +
                       lon_range + "\tdouble lat(y, x) ;\n" + lat_range + time_part + "}\n"},
        // no coordinate variables, even for a regular grid; the time part stays
        LayoutCase{"BlankLongitudeName", "1d", 4, 3, "  ", "lat", "time",
                   "netcdf p {\ndimensions:\n\tx = 4 ;\n\ty = 3 ;\n\ttime = UNLIMITED ; // (0 currently)\n"
                   "variables:\n" +
                       time_part + "}\n"},
        LayoutCase{"BlankTimeName", "2d", 4, 3, "lon", "lat", "",
                   "netcdf p {\ndimensions:\n\tx = 4 ;\n\ty = 3 ;\nvariables:\n\tdouble lon(y, x) ;\n" + lon_range +
                       "\tdouble lat(y, x) ;\n" + lat_range + "}\n"}),
    CaseName{});

TEST_F(Prepare, IdsOfWhatIsNotDefinedAreLeftAsTheyWere) {
    io::coord_ids given;
    // Four different negative values, which cannot be mistaken for ids given by the library, as
    // those start at 0. Being different, they would also show a mix-up between members.
    given.id_t = -7;
    given.id_tim = -8;
    given.id_lo = -9;
    given.id_la = -10;
    const io::coord_ids blank_time = prepared("2d", 4, 3, "lon", "lat", " ", {}, {}, {}, given);
    EXPECT_EQ(blank_time.id_t, -7);
    EXPECT_EQ(blank_time.id_tim, -8);
    {
        // The inner scope ends the life of f before the next call creates p.nc anew.
        const ReadFile f("p.nc");
        int id_x = -1;
        int id_y = -1;
        ASSERT_EQ(nc_inq_dimid(f.id(), "x", &id_x), NC_NOERR);
        ASSERT_EQ(nc_inq_dimid(f.id(), "y", &id_y), NC_NOERR);
        EXPECT_EQ(blank_time.id_x, id_x);
        EXPECT_EQ(blank_time.id_y, id_y);
        EXPECT_EQ(blank_time.id_lo, f.varid("lon"));
        EXPECT_EQ(blank_time.id_la, f.varid("lat"));
    }
    // One blank name is enough to leave out both coordinate variables: the longitude is named
    // here, yet id_lo keeps its -9 as well.
    const io::coord_ids blank_lat = prepared("2d", 4, 3, "lon", "", "time", {}, {}, {}, given);
    EXPECT_EQ(blank_lat.id_lo, -9);
    EXPECT_EQ(blank_lat.id_la, -10);
    const ReadFile f("p.nc");
    EXPECT_EQ(blank_lat.id_tim, f.varid("time"));
    // id_t is the id of the time dimension, id_tim that of the time variable; both are set here
    // because the time name is not blank.
    EXPECT_EQ(blank_lat.id_t, f.unlimited());
}

TEST_F(Prepare, CopiedSetsComeFirstAndTheRangesReplaceTheirValidBounds) {
    // The 999 must give way to the -10 of vextrema. In the same way the 7 given for the time
    // maximum must become 2.5.
    const io::vatt_set lon_set = vatt_of({{"units", "degrees_east", {}}, {"valid_min", "", {999.0f}}});
    const io::vatt_set lat_set = vatt_of({{"units", "degrees_north", {}}, {"scale_factor", "", {2.0f}}});
    const io::vatt_set t_set = vatt_of({{"units", "days since 2000-01-01", {}}, {"valid_max", "", {7.0f}}});
    (void)prepared("1d", 4, 3, "lon", "lat", "time", lon_set, lat_set, t_set);
    // The scale_factor given for the latitude does not appear in the header. Time lists valid_max
    // before valid_min because the copied valid_max already has its place among the attributes and
    // is overwritten there, while valid_min is added after it.
    EXPECT_EQ(ncdump("p.nc"), "netcdf p {\ndimensions:\n\tlon = 4 ;\n\tlat = 3 ;\n"
                              "\ttime = UNLIMITED ; // (0 currently)\nvariables:\n"
                              "\tdouble lon(lon) ;\n\t\tlon:units = \"degrees_east\" ;\n" +
                                  lon_range + "\tdouble lat(lat) ;\n\t\tlat:units = \"degrees_north\" ;\n" + lat_range +
                                  "\tdouble time(time) ;\n\t\ttime:units = \"days since 2000-01-01\" ;\n"
                                  "\t\ttime:valid_max = 2.5 ;\n\t\ttime:valid_min = 0.5 ;\n}\n");
    const ReadFile f("p.nc");
    // The sets hold these bounds in single precision. Finding NC_DOUBLE shows that the range
    // replaced the type along with the value.
    EXPECT_EQ(f.att_type("lon", "valid_min"), NC_DOUBLE);
    EXPECT_EQ(f.att_type("time", "valid_max"), NC_DOUBLE);
}

TEST_F(Prepare, CopyFlagIsSetByAFilledSetAndNeverCleared) {
    io::vatt_set unfilled = vatt_of({{"units", "degrees_east", {}}});
    // Only the type is taken away; name and text stay. The test therefore shows that the type of
    // the first entry decides whether a set counts as filled.
    unfilled[0].att_type = io::attribute_type::none; // an entry never filled
    const io::vatt_set filled = vatt_of({{"units", "degrees_east", {}}});

    // A set whose first entry carries no type copies nothing and leaves the flag down.
    (void)prepared("2d", 4, 3, "lon", "lat", "time", unfilled, unfilled, unfilled);
    EXPECT_FALSE(ws_.lcopy_att_lon);
    EXPECT_FALSE(ws_.lcopy_att_lat);
    EXPECT_FALSE(ws_.lcopy_att_tim);
    {
        const ReadFile f("p.nc");
        // att_type gives NC_NAT for an attribute that is not there. The range is still written,
        // since it comes from vextrema and not from the set.
        EXPECT_EQ(f.att_type("lon", "units"), NC_NAT);
        EXPECT_EQ(f.att_numbers("lon", "valid_min"), std::vector<double>{-10.0});
    }
    // A filled longitude set raises the longitude flag only.
    (void)prepared("2d", 4, 3, "lon", "lat", "time", filled, unfilled, {});
    EXPECT_TRUE(ws_.lcopy_att_lon);
    EXPECT_FALSE(ws_.lcopy_att_lat);
    {
        const ReadFile f("p.nc");
        // The two flags are independent: longitude units are copied in the same call that leaves
        // the latitude without any.
        EXPECT_EQ(f.att_text("lon", "units"), "degrees_east");
        EXPECT_EQ(f.att_type("lat", "units"), NC_NAT);
    }
    // Once raised, any set given is copied, whatever its first entry holds; none given, none copied.
    const io::vatt_set other = vatt_of({{"units", "degrees", {}}});
    (void)prepared("2d", 4, 3, "lon", "lat", "time", other, {}, {});
    {
        const ReadFile f("p.nc");
        EXPECT_EQ(f.att_text("lon", "units"), "degrees");
    }
    (void)prepared("2d", 4, 3, "lon", "lat", "time");
    const ReadFile f("p.nc");
    // A raised flag alone copies nothing. With no set given the new file has no units, although
    // the flag stays up.
    EXPECT_EQ(f.att_type("lon", "units"), NC_NAT);
    EXPECT_TRUE(ws_.lcopy_att_lon);
}

TEST_F(Prepare, RefusedNamesStopUnderTheCallersLabel) {
    struct Case {
        const char* cdt;
        const char* cv_lo;
        const char* cv_la;
        const char* cv_t;
        int status;
    };
    // In the first row the regular grid has already made a dimension "lon" when the time name
    // comes. In the second the dimensions are x and y, so the clash is between the two coordinate
    // variables. In the third the slash is a character NetCDF does not allow in names.
    const std::vector<Case> cases = {
        {"1d", "lon", "lat", "lon", NC_ENAMEINUSE}, // time named like a dimension already defined
        {"2d", "lon", "lon", "time", NC_ENAMEINUSE},
        {"2d", "lon", "lat", "a/b", NC_EBADNAME},
    };
    for (const auto& c : cases) {
        int ncid = 0;
        // The test opens and closes the file itself, as prepare_nc works on an id that is already
        // open. Closing after the stop lets the next round replace the file.
        ASSERT_EQ(nc_create("bad.nc", NC_NETCDF4 | NC_CLOBBER, &ncid), NC_NOERR);
        io::coord_ids ids;
        const Outcome o = run_captured([&] {
            io::prepare_nc(ws_, ncid, layout_of(c.cdt), 4, 3, c.cv_lo, c.cv_la, c.cv_t, vextrema, ids, "P3D_T",
                           "bad.nc", "votemper");
        });
        (void)nc_close(ncid);
        EXPECT_TRUE(o.stopped) << c.cv_t;
        EXPECT_EQ(o.status, 1);
        // The block carries the label, file and variable passed by the caller, here "P3D_T",
        // "bad.nc" and "votemper", and not the coordinate name that was refused.
        EXPECT_EQ(o.lines, sherr_block("P3D_T", "bad.nc", "votemper", c.status)) << c.cv_la << " " << c.cv_t;
    }
}
