// The steps of the run driver around its record loop: the information text of the output, the
// source attributes it carries, the depth axis of a 3-D output, the land of a source masked by its
// NaN values, and whole runs in process on small sources stored in every orientation.
#include "control/zirmo.hpp"
#include "control/zirmo_records.hpp"

#include "common/test_common.hpp"
#include "netcdf_io/io_ezcdf.hpp"
#include "zirmo_gengrid/gengrid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using zirmo::Array1d;
using zirmo::Array2f;
using zirmo::mod_conf::RunState;
using zirmo::test::Outcome;
using zirmo::test::run_captured;
using zirmo::test::ScratchDir;
using Lines = std::vector<std::string>;
namespace io = zirmo::io_ezcdf;

namespace {

// ---- The information text ------------------------------------------------------------------

TEST(RunDriver, InformationTextNamesTheGridsTheSourceAndTheMethod) {
    struct Case {
        const char* name;
        bool l_int_3d;
        std::string cf_x_out, cf_z_out, cf_in, cmethod;
        std::string text;
        std::string ctype_z_out = "z", cf_bathy_out = "bathy.nc";
    };
    const std::string a(400, 'a'), b(400, 'b');
    const Case cases[] = {
        {"2-D", false, "grid.nc", "z.nc", "src.nc", "bilin",
         "Horizontal grid read in grid.nc / Source field read in src.nc / Interpolation method: bilin"},
        {"3-D", true, "spheric", "src3d.nc", "src3d.nc", "akima",
         "Horizontal grid read in spheric / Vertical grid read in src3d.nc / Source field read in src3d.nc / "
         "Interpolation method: akima"},
        // The levels of a "sigma" target come from its bathymetry; it names no depth file.
        {"3-D onto s-levels", true, "orca.nc", "", "src3d.nc", "bilin",
         "Horizontal grid read in orca.nc / Vertical grid read in bathy.nc / Source field read in src3d.nc / "
         "Interpolation method: bilin",
         "sigma"},
        // 24 + 400 + 24 + 352 characters: the text stops inside the source path.
        {"cut to 800", false, a, "", b, "bilin",
         "Horizontal grid read in " + a + " / Source field read in " + b.substr(0, 352)},
    };
    for (const Case& c : cases) {
        RunState s;
        s.src.l_int_3d = c.l_int_3d;
        s.nhtarget.cf_x_out = c.cf_x_out;
        s.n3d.cf_z_out = c.cf_z_out;
        s.n3d.ctype_z_out = c.ctype_z_out;
        s.n3d.cf_bathy_out = c.cf_bathy_out;
        s.ninput.cf_in = c.cf_in;
        s.noutput.cmethod = c.cmethod;
        const std::string t = zirmo::information_text(s);
        EXPECT_EQ(t, c.text) << c.name;
        EXPECT_LE(t.size(), zirmo::cextinf_len) << c.name;
    }
}

// ---- The source attributes -----------------------------------------------------------------

const char* attributes_cdl = R"(netcdf attrs {
dimensions:
    x = 2 ;
variables:
    float full(x) ;
        full:units = "degC" ;
        full:long_name = "temperature" ;
        full:valid_range = 0s, 40s ;
    float bare(x) ;
        bare:comment = "no units, no long name" ;
data:
    full = 1, 2 ;
    bare = 1, 2 ;
}
)";

TEST(RunDriver, SourceAttributesTakeTheNamelistTextsButGainNoAttribute) {
    const ScratchDir scratch;
    zirmo::test::ncgen(attributes_cdl, "attrs.nc");
    struct Case {
        const char* cv_in;
        const char* cu_out;
        const char* cln_out;
        Lines names;           // the attributes of the set, in order
        std::string units;     // text of "units" ("" when absent)
        std::string long_name; // text of "long_name" ("" when absent)
    } cases[] = {
        {"full", "", "", {"units", "long_name", "valid_range"}, "degC", "temperature"},
        {"full", "K", "", {"units", "long_name", "valid_range"}, "K", "temperature"},
        {"full", "", "sea water temperature", {"units", "long_name", "valid_range"}, "degC", "sea water temperature"},
        {"bare", "K", "a long name", {"comment"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cv_in) + " / " + c.cu_out + " / " + c.cln_out);
        RunState s;
        s.ninput.cf_in = "attrs.nc";
        s.ninput.cv_in = c.cv_in;
        s.noutput.cu_out = c.cu_out;
        s.noutput.cln_out = c.cln_out;
        zirmo::source_attributes(s);
        EXPECT_EQ(s.attributes.nb_att_f, static_cast<int>(c.names.size()));
        Lines names;
        std::string units, long_name;
        for (const io::vatt_entry& e : s.attributes.vatt_info_f) {
            names.push_back(e.att_name.str());
            if (e.att_name == "units") units = e.att_text.str();
            if (e.att_name == "long_name") long_name = e.att_text.str();
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(units, c.units);
        EXPECT_EQ(long_name, c.long_name);
    }
}

// ---- The land of a NaN-masked source and the depth axis --------------------------------------

TEST(RunDriver, OnlyTheTwoNanKeywordsZeroTheLand) {
    const struct {
        const char* cf_lsm_in;
        bool zeroed;
    } cases[] = {{"nan", true},  {"NaN", true},  {"nan   ", true},
                 {"NAN", false}, {"Nan", false}, {"missing_value", false},
                 {"", false}};
    for (const auto& c : cases) {
        zirmo::mod_conf::ninput_group in;
        in.cf_lsm_in = c.cf_lsm_in;
        EXPECT_EQ(zirmo::mask_from_nan(in), c.zeroed) << "\"" << c.cf_lsm_in << "\"";
    }
}

TEST(RunDriver, DepthAxisOfTheOutputFollowsTheTargetLevelKind) {
    RunState s;
    s.trg.nk_out = 3;
    s.trg.depth_out.create(2, 2, 3);
    s.trg.depth_out.fill(-1.0F);
    const float column[] = {0.1F, 12.5F, 3000.25F};
    for (int k = 1; k <= 3; ++k) s.trg.depth_out(1, 1, k) = column[k - 1];
    s.trg.sc_rho.create(3);
    for (int k = 1; k <= 3; ++k) s.trg.sc_rho(k) = (k - 3.5) / 3.0;

    s.n3d.ctype_z_out = "z";
    Array1d z = zirmo::output_depth_axis(s);
    ASSERT_EQ(z.extent(0), 3);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(z(k), double(column[k - 1])) << k; // column (1, 1), widened

    s.n3d.ctype_z_out = "sigma";
    EXPECT_TRUE(zirmo::output_depth_axis(s) == s.trg.sc_rho);

    s.n3d.ctype_z_out = "Z";
    const Outcome o = run_captured([&] { zirmo::output_depth_axis(s); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, (Lines{" Unknown vertical coordinate"}));
}

// ---- Whole runs on sources stored in other orders ----------------------------------------------

/// A regular source of 24 x 12 cells of 15 degrees holding record 1 of the analytic field, NaN on
/// land, stored with its latitudes from south to north or from north to south, and its
/// longitudes from 7.5 or from -172.5 (the second half of the globe first).
std::string nan_source_cdl(bool north_first, bool west_half_first, bool records = true) {
    const zirmo::gengrid::RegularGrid g = zirmo::gengrid::make_regular(24, 12);
    // The cell of the grid in column i and row j of the file.
    auto ci = [&](int i) { return west_half_first ? (i + 11) % 24 + 1 : i; };
    auto cj = [&](int j) { return north_first ? 13 - j : j; };
    auto lon_of = [&](int i) { return g.lon(ci(i)) - (west_half_first && i <= 12 ? 360.0 : 0.0); };
    std::ostringstream s;
    s << "netcdf src {\ndimensions:\n lon = 24 ;\n lat = 12 ;\n"
      << (records ? " time = UNLIMITED ;\nvariables:\n double time(time) ;\n float sst(time, lat, lon) ;\n"
                  : "variables:\n float sst(lat, lon) ;\n")
      << " double lon(lon) ;\n double lat(lat) ;\ndata:\n lon = ";
    s.precision(17);
    for (int i = 1; i <= 24; ++i) s << lon_of(i) << (i < 24 ? ", " : " ;\n lat = ");
    for (int j = 1; j <= 12; ++j) s << g.lat(cj(j)) << (j < 12 ? ", " : " ;\n");
    s << (records ? " time = 0.5 ;\n sst = " : " sst = ");
    for (int j = 1; j <= 12; ++j)
        for (int i = 1; i <= 24; ++i) {
            // Values and land at the cell's own longitude, so every order stores the same numbers.
            const double lon = g.lon(ci(i)), lat = g.lat(cj(j));
            if (zirmo::gengrid::is_land(lon, lat))
                s << "NaN";
            else
                s << static_cast<float>(zirmo::gengrid::analytic_field(lon, lat, 1));
            s << (i == 24 && j == 12 ? " ;\n}\n" : ", ");
        }
    return s.str();
}

std::string nan_namelist(const std::string& csource) {
    return "&ninput lregin = .true., cf_in = '" + csource +
           ".nc', cv_in = 'sst', cv_t_in = 'time', jplev = 1,\n"
           "  cf_x_in = '" +
           csource +
           ".nc', cv_lon_in = 'lon', cv_lat_in = 'lat', cf_lsm_in = 'nan',\n"
           "  ldrown = .true., ewper = 0, vmin = -10., vmax = 40. /\n"
           "&noutput cmethod = 'akima', cv_t_out = 'time', cv_out = 'sst', cd_out = '.', csource = '" +
           csource +
           "',\n  ctarget = 'SPH', cextra = 'x' /\n"
           "&nhtarget lregout = .true., cf_x_out = 'spheric', cv_lon_out = '10', cv_lat_out = '10' /\n";
}

/// Runs zirmo on the source of `nan_source_cdl` and returns the record it wrote; `lines` [out]
/// receives what the run printed.
Array2f run_nan_source(const std::string& csource, bool north_first, bool west_half_first, bool records = true,
                       Lines* lines = nullptr) {
    zirmo::test::ncgen(nan_source_cdl(north_first, west_half_first, records), csource + ".nc");
    std::ofstream(csource + ".nml") << nan_namelist(csource);
    int status = -1;
    const Outcome o = run_captured([&] { status = zirmo::zirmo_main({"-f", csource + ".nml"}); });
    EXPECT_EQ(status, 0) << csource << ": " << ::testing::PrintToString(o.lines);
    if (lines != nullptr) *lines = o.lines;
    Array2f x(36, 18);
    run_captured([&] { io::getvar_2d_r4("./sst_" + csource + "-SPH_x.nc", "sst", 0, 1, x); });
    return x;
}

// The land of a source masked by its NaN values is zeroed before the record is turned into the
// order of its coordinates, so it must be looked up in the mask turned back into the file's order:
// a source stored north to south, or from its second half of longitudes, gives the same result as
// the one stored south to north from the first.
TEST(RunDriver, NanLandOfASourceStoredInAnyOrderGivesTheSameResult) {
    const ScratchDir scratch;
    const Array2f plain = run_nan_source("plain", false, false);
    for (int j = 1; j <= 18; ++j)
        for (int i = 1; i <= 36; ++i) ASSERT_TRUE(plain(i, j) >= -10.0F && plain(i, j) <= 40.0F) << i << " " << j;
    EXPECT_TRUE(run_nan_source("north", true, false) == plain);
    EXPECT_TRUE(run_nan_source("rotated", false, true) == plain);
    EXPECT_TRUE(run_nan_source("both", true, true) == plain);
}

/// The 3-D source of `nan_source_cdl`: 4 levels of the generator's depths, NaN on land and at and
/// below the sea floor, so that the land differs from one level to the next.
std::string nan_source_3d_cdl(bool north_first, bool west_half_first) {
    const zirmo::gengrid::RegularGrid g = zirmo::gengrid::make_regular(24, 12);
    const zirmo::Array1f depth = zirmo::gengrid::level_depths(4);
    auto ci = [&](int i) { return west_half_first ? (i + 11) % 24 + 1 : i; };
    auto cj = [&](int j) { return north_first ? 13 - j : j; };
    auto lon_of = [&](int i) { return g.lon(ci(i)) - (west_half_first && i <= 12 ? 360.0 : 0.0); };
    std::ostringstream s;
    s.precision(17);
    s << "netcdf src {\ndimensions:\n lon = 24 ;\n lat = 12 ;\n depth = 4 ;\n time = UNLIMITED ;\nvariables:\n"
         " double time(time) ;\n float depth(depth) ;\n float temp(time, depth, lat, lon) ;\n double lon(lon) ;\n"
         " double lat(lat) ;\ndata:\n time = 0.5 ;\n depth = ";
    for (int k = 1; k <= 4; ++k) s << depth(k) << (k < 4 ? ", " : " ;\n lon = ");
    for (int i = 1; i <= 24; ++i) s << lon_of(i) << (i < 24 ? ", " : " ;\n lat = ");
    for (int j = 1; j <= 12; ++j) s << g.lat(cj(j)) << (j < 12 ? ", " : " ;\n temp = ");
    for (int k = 1; k <= 4; ++k)
        for (int j = 1; j <= 12; ++j)
            for (int i = 1; i <= 24; ++i) {
                const double lon = g.lon(ci(i)), lat = g.lat(cj(j));
                if (zirmo::gengrid::is_land(lon, lat) || depth(k) >= zirmo::gengrid::bathymetry_at(lon, lat))
                    s << "NaN";
                else
                    s << static_cast<float>(zirmo::gengrid::analytic_field_3d(lon, lat, depth(k), 1));
                s << (k == 4 && j == 12 && i == 24 ? " ;\n}\n" : ", ");
            }
    return s.str();
}

/// Runs zirmo in 3-D on the source of `nan_source_3d_cdl` by `cmethod` ("akima", "bilin"), onto a
/// built 10-degree grid on the source levels, and returns the record it wrote.
zirmo::Array3f run_nan_source_3d(const std::string& cmethod, const std::string& csource, bool north_first,
                                 bool west_half_first) {
    zirmo::test::ncgen(nan_source_3d_cdl(north_first, west_half_first), csource + ".nc");
    std::ofstream(csource + ".nml")
        << "&ninput lregin = .true., cf_in = '" + csource +
               ".nc', cv_in = 'temp', cv_t_in = 'time', jplev = 0,\n"
               "  cf_x_in = '" +
               csource +
               ".nc', cv_lon_in = 'lon', cv_lat_in = 'lat', cf_lsm_in = 'nan',\n"
               "  ldrown = .true., ewper = 0, vmin = -10., vmax = 40. /\n"
               "&n3d cf_z_in = '" +
               csource +
               ".nc', cv_z_in = 'depth', ctype_z_in = 'z', ctype_z_out = 'z' /\n"
               "&noutput cmethod = '" +
               cmethod + "', cv_t_out = 'time', cv_out = 'temp', cd_out = '.', csource = '" + csource +
               "',\n  ctarget = 'SPH', cextra = 'x' /\n"
               "&nhtarget lregout = .true., cf_x_out = 'spheric', cv_lon_out = '10', cv_lat_out = '10' /\n";
    int status = -1;
    const Outcome o = run_captured([&] { status = zirmo::zirmo_main({"-f", csource + ".nml"}); });
    EXPECT_EQ(status, 0) << csource << ": " << ::testing::PrintToString(o.lines);
    zirmo::Array3f x(36, 18, 4);
    run_captured([&] { io::getvar_3d("./temp_" + csource + "-SPH_x.nc", "temp", 1, x); });
    return x;
}

// The same in 3-D, by either scheme: every level's land is looked up in the file's order (the mask
// itself when the source is stored as the schemes take it, the mask turned back otherwise).
TEST(RunDriver, NanLandOfA3dSourceStoredInAnyOrderGivesTheSameResult) {
    for (const std::string cmethod : {"akima", "bilin"}) {
        SCOPED_TRACE(cmethod);
        const ScratchDir scratch;
        const zirmo::Array3f plain = run_nan_source_3d(cmethod, "plain", false, false);
        for (int k = 1; k <= 4; ++k)
            for (int j = 1; j <= 18; ++j)
                for (int i = 1; i <= 36; ++i)
                    ASSERT_TRUE(plain(i, j, k) >= -10.0F && plain(i, j, k) <= 40.0F) << i << " " << j << " " << k;
        EXPECT_TRUE(run_nan_source_3d(cmethod, "north", true, false) == plain);
        EXPECT_TRUE(run_nan_source_3d(cmethod, "rotated", false, true) == plain);
        EXPECT_TRUE(run_nan_source_3d(cmethod, "both", true, true) == plain);
    }
}

// A field without a record dimension is read as record 0 and gives one output record.
TEST(RunDriver, AFieldWithoutRecordsGivesOneRecord) {
    const ScratchDir scratch;
    const Array2f plain = run_nan_source("plain", false, false);
    Lines lines;
    EXPECT_TRUE(run_nan_source("still", false, false, false, &lines) == plain);
    EXPECT_NE(std::find(lines.begin(), lines.end(), " Number of time steps to proceed :     1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), " *** treating record #    1"), lines.end());
    EXPECT_EQ(io::dims("./sst_still-SPH_x.nc", "sst").nt, 1);
}

} // namespace
