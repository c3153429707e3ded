// Whole runs of the built program: one table of cases, each run in a fresh directory by the
// built `zirmo` on grids written by the built `zirmo_gengrid` (or by the generator's library
// where the command line has no such grid), with its namelist, its exit status, lines it must
// print and checks of the file it writes, read back through the file layer.
#include "e2e/e2e_support.hpp"

#include <gtest/gtest.h>

#include <netcdf.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::e2e;

namespace {

// The table is built before a case runs, so the body only describes files: whatever touches the
// scratch directory sits in a lambda that run_case() calls later. Those lambdas outlive this
// function, so they hold their own copies of the locals they need, as in [o] or [o = output_3d]. A
// default capture by reference is used just in inner lambdas handed to a check that is called on
// the spot.
std::vector<RunCase> cases() {
    std::vector<RunCase> t;
    using G = std::map<std::string, std::string> Nml::*;
    // Pointers to members of Nml: with() takes one to know which namelist group to change, so
    // with(n, in, "jt1", "2") sets a key of &ninput. The calls nest, the inner result being the
    // namelist that the outer call alters.
    const G in = &Nml::ninput, ht = &Nml::nhtarget;

    // ---- 2-D runs

    t.push_back(
        {"RegularWithLandOntoOrcaT",
         {source_2d, orca_t},
         {},
         {step(regular_to_orca(), 0,
               {" Looks like global setup (longitude-wise at least...)", " Type of interpolation           :    2D",
                " *** treating record #    1", " No mapping file found in the current directory!",
                " Mapping and weights read into zirmo_mapping_REG-ORCA.nc", " *** treating record #    2",
                " *** treating record #    3", "  --- GETVAR_2D: closing file src.nc !", " ", ends_created(output_2d),
                " "},
               common_case_checks(gg::Pivot::t_point))}});

    // The namelist is the one of the case above, and the target differs just in its fold. The
    // pivot handed to the checks has to match the target file, since the fold pairs different
    // points for each pivot.
    t.push_back({"RegularWithLandOntoOrcaF",
                 {source_2d, orca_f},
                 {},
                 {step(regular_to_orca(), 0, {ends_created(output_2d)}, common_case_checks(gg::Pivot::f_point))}});

    {
        Nml n = regular_to_orca();
        n.noutput["cmethod"] = q("akima");
        n.noutput["ctarget"] = q("SPH");
        n.nhtarget = spheric_target();
        // The output name is made of the variable, the two labels and a suffix: csource REG and
        // ctarget SPH give sst_REG-SPH_run.nc. A case that changes a label must change this path
        // as well, or its checks open a file that the run never writes.
        const Output o{"./sst_REG-SPH_run.nc", "sst", "lon", "lat"};
        t.push_back({"AkimaOntoSpheric", {source_2d}, {}, {step(n, 0, {ends_created(o.cf)}, [o] {
                         EXPECT_EQ(io::dims(o.cf, "sst").ni, 60);
                         EXPECT_EQ(io::dims(o.cf, "sst").nj, 30);
                         // Every point is interpolated; the sea points are compared with the field.
                         const Coords c = read_coords(o.cf, o.cv_lon, o.cv_lat);
                         // A built target has no mask file, so the mask is computed from the
                         // coordinates that the run wrote, with the generator's own land test: 0
                         // on land, 1 at sea.
                         Array2i16 sea(60, 30);
                         for (int j = 1; j <= 30; ++j)
                             for (int i = 1; i <= 60; ++i)
                                 sea(i, j) = gg::is_land(c.lon_at(i, j), c.lat_at(i, j)) ? 0 : 1;
                         for (int jt = 1; jt <= 3; ++jt) {
                             check_bounded(read_2d(o.cf, o.cv, jt));
                             check_sea_points_2d(o, sea, jt, jt, tol_open, tol_coast);
                         }
                         EXPECT_FALSE(attributes(o.cf, "sst").count("_FillValue"));
                     })}});
    }

    {
        Nml n = regular_to_orca();
        // The group is assigned whole, not edited key by key: a key that regular_to_orca() sets
        // and this list leaves out is gone. The grid and the field come from the same sample file,
        // and lregin is off because nav_lon and nav_lat are two-dimensional.
        n.ninput = {{"lregin", ".false."},
                    {"cf_in", q("sample.nc")},
                    {"cv_in", q("sst")},
                    {"cv_t_in", q("time")},
                    {"jplev", "1"},
                    {"cf_x_in", q("sample.nc")},
                    {"cv_lon_in", q("nav_lon")},
                    {"cv_lat_in", q("nav_lat")},
                    {"ewper", "2"},
                    {"vmin", "-10."},
                    {"vmax", "40."}};
        n.noutput["csource"] = q("ORCA");
        n.noutput["ctarget"] = q("REG");
        n.nhtarget = {{"lregout", ".true."},
                      {"cf_x_out", q("reg.nc")},
                      {"cv_lon_out", q("lon")},
                      {"cv_lat_out", q("lat")},
                      {"lmout", ".false."}};
        // The output takes the coordinate names lon and lat of the regular target, although the
        // source calls its own nav_lon and nav_lat.
        const Output o{"./sst_ORCA-REG_run.nc", "sst", "lon", "lat"};
        t.push_back({"OrcaOntoRegular",
                     {{"sample", "--size", "62x50", "--records", "3", "sample.nc"},
                      {"regular", "--size", "60x30", "--records", "1", "reg.nc"}},
                     {},
                     {step(n, 0, {" DROWN NOT CALLED!!!", ends_created(o.cf)}, [o] {
                         for (int jt = 1; jt <= 3; ++jt) {
                             const Array2f x = read_2d(o.cf, o.cv, jt);
                             check_bounded(x);
                             // The source covers 78 S to the fold: compare south of the cap.
                             const Coords c = read_coords(o.cf, o.cv_lon, o.cv_lat);
                             // This array marks where the comparison is meaningful, not where
                             // there is sea: target points within 45 degrees of the equator on
                             // either side. The same bound, 0.1, is passed for open ocean and
                             // coast, so the distance to land does not decide which error is
                             // accepted here.
                             Array2i16 inside(60, 30);
                             for (int j = 1; j <= 30; ++j)
                                 for (int i = 1; i <= 60; ++i) inside(i, j) = std::abs(c.lat_at(i, j)) < 45.0 ? 1 : 0;
                             check_sea_points_2d(o, inside, jt, jt, 0.1, 0.1);
                         }
                     })}});
    }

    // Output records are counted from 1 whatever the window: jt1 = 2 and jt2 = 3 give two records,
    // output record 1 from source record 2 and output record 2 from source record 3. The last two
    // arguments of common_case_record() are that pair, in that order.
    t.push_back({"RecordWindow",
                 {source_2d, orca_t},
                 {},
                 {step(with(with(regular_to_orca(), in, "jt1", "2"), in, "jt2", "3"), 0,
                       {" Number of time steps to proceed :     2", " *** treating record #    2",
                        " *** treating record #    3", ends_created(output_2d)},
                       [] {
                           EXPECT_EQ(io::dims(output_2d, "sst").nt, 2);
                           const Array1d tv = output_times(output_2d, "time_counter");
                           // Source record n is stamped n - 0.5, so the window starts at 1.5.
                           // Halves are exact in binary, which lets the times be compared without
                           // a tolerance.
                           EXPECT_EQ(tv(1), 1.5);
                           EXPECT_EQ(tv(2), 2.5);
                           common_case_record(gg::Pivot::t_point, 1, 2);
                           common_case_record(gg::Pivot::t_point, 2, 3);
                       })}});

    {
        Nml n = regular_to_orca();
        // With lct on, the times are computed and not copied: record jt gets t0 + jt * t_stp, so
        // the first is 10 + 1 * 5 = 15 and not the origin itself.
        n.nhtarget["lct"] = ".true.";
        n.nhtarget["t0"] = "10.";
        n.nhtarget["t_stp"] = "5.";
        t.push_back({"TimesFromOriginAndStep",
                     {source_2d, orca_t},
                     {},
                     {step(n, 0, {" Time is controled ! ", ends_created(output_2d)}, [] {
                         const Array1d tv = output_times(output_2d, "time_counter");
                         // The length is asserted, not just expected, so that a shorter axis ends
                         // the check before the three elements are read.
                         ASSERT_EQ(tv.extent(0), 3);
                         EXPECT_EQ(tv(1), 15.0);
                         EXPECT_EQ(tv(2), 20.0);
                         EXPECT_EQ(tv(3), 25.0);
                         const auto att = attributes(output_2d, "time_counter");
                         ASSERT_TRUE(att.count("units"));
                         // The computed times are not counted in the source's unit, so its units
                         // attribute must not be carried over.
                         EXPECT_EQ(att.at("units").att_text, "unknown");
                     })}});
    }

    t.push_back({"UnmaskedOutput",
                 {source_2d, orca_t},
                 {},
                 {step(with(regular_to_orca(), ht, "lmout", ".false."), 0, {ends_created(output_2d)}, [] {
                     // An unmasked output holds no fill value, so the attribute that announces one
                     // must be absent.
                     EXPECT_FALSE(attributes(output_2d, "sst").count("_FillValue"));
                     // Land points keep the values extrapolated over land; row 1 is closed with 0.
                     Array2f x = read_2d(output_2d, "sst", 1);
                     // The closing row is first proved to be exactly 0, then overwritten with 1 in
                     // this local copy, so that check_bounded() below judges the interpolated rows
                     // and not the zeros put there on purpose.
                     for (int i = 1; i <= x.extent(0); ++i) {
                         ASSERT_EQ(x(i, 1), 0.0F);
                         x(i, 1) = 1.0F;
                     }
                     check_bounded(x);
                     const Array2i16 mask = read_mask_2d("orca.nc", "tmask2d");
                     check_sea_points_2d(orca_output, mask, 1, 1, tol_open, tol_coast);
                 })}});

    {
        // With ivect = 1 the run renames both the file and the variable from sst to uraw, so the
        // usual output_2d must not appear and the checks need their own Output.
        const Output o{"./uraw_REG-ORCA_run.nc", "uraw", "nav_lon", "nav_lat"};
        t.push_back({"VectorComponent",
                     {source_2d, orca_t},
                     {},
                     {step(with(regular_to_orca(), in, "ivect", "1"), 0,
                           {" The current field is a component of a vector!", ends_created(o.cf)}, [o] {
                               EXPECT_FALSE(std::filesystem::exists(output_2d));
                               EXPECT_FALSE(attributes(o.cf, "uraw").count("_FillValue")); // lmout is switched off
                               const Array2i16 mask = read_mask_2d("orca.nc", "tmask2d");
                               check_sea_points_2d(o, mask, 2, 2, tol_open, tol_coast);
                           })}});
    }

    // The two steps share one directory, and that is the point of the case: the second run finds
    // the mapping file left by the first. The first output is renamed in between, so the second
    // run has to write a new one and the two can be compared.
    t.push_back({"MappingReused",
                 {source_2d, orca_t},
                 {},
                 {step(regular_to_orca(), 0, {" No mapping file found in the current directory!"},
                       [] { std::filesystem::rename(output_2d, "first.nc"); }),
                  step(regular_to_orca(), 0,
                       {" Mapping file zirmo_mapping_REG-ORCA.nc was found!",
                        " No need to build it, skipping routine MAPPING_BL !", ends_created(output_2d)},
                       [] {
                           // The fields must be equal to the last bit, without a tolerance: both
                           // runs take their weights from the same mapping file, so a difference
                           // would mean that reuse changes results.
                           for (int jt = 1; jt <= 3; ++jt)
                               EXPECT_TRUE(read_2d(output_2d, "sst", jt) == read_2d("first.nc", "sst", jt)) << jt;
                       })}});

    // The name of the mapping file holds the two labels and nothing of the grid sizes. Both
    // targets are called ORCA, so the second run, onto 62 x 52 points, finds the mapping built for
    // 62 x 50 and must refuse it. Its mask file is changed along with the grid, or the run could
    // stop on the mask's shape instead. The byte comparison shows that a refused mapping is
    // neither rebuilt nor altered.
    t.push_back(
        {"StaleMappingRefused",
         {source_2d, orca_t, {"orca", "--size", "62x52", "other.nc"}},
         {},
         {step(regular_to_orca(), 0, {ends_created(output_2d)},
               [] { std::filesystem::copy_file("zirmo_mapping_REG-ORCA.nc", "built.nc"); }),
          step(with(with(regular_to_orca(), ht, "cf_x_out", q("other.nc")), ht, "cf_lsm_out", q("other.nc")), 1,
               {" ERROR (BILIN_2D of mod_bilin_2d): the mapping file zirmo_mapping_REG-ORCA.nc does not fit the "
                "present source and target grids:"},
               [] { EXPECT_EQ(file_bytes("zirmo_mapping_REG-ORCA.nc"), file_bytes("built.nc")); })}});

    // The file itself is valid and just the variable name is wrong, so the expected lines are the
    // file and variable being treated followed by the NetCDF library's own message.
    t.push_back({"MissingVariable",
                 {source_2d, orca_t},
                 {},
                 {step(with(regular_to_orca(), in, "cv_in", q("nosuch")), 1,
                       {" Treated file     = src.nc", " Treated variable = nosuch", " --> aborting program",
                        " Netcdf message was :", " NetCDF: Variable not found"},
                       [] { EXPECT_FALSE(std::filesystem::exists(output_2d)); })}});

    {
        // The arguments of the step replace its command line, so the program looks for no/such.nml
        // whatever namelist the step carries. No grids are generated either: the run has to stop
        // before it would need one.
        Step s = step(regular_to_orca(), 1, {"Namelist no/such.nml cannot be found!"});
        s.args = {"-f", "no/such.nml"};
        t.push_back({"MissingNamelist", {}, {}, {s}});
    }

    // A 2.5-degree source stored from the Greenwich meridian, 0 ... 357.5: global.
    t.push_back({"CoarseSourceFromGreenwich",
                 {orca_t},
                 [] {
                     // The generator's longitudes are overwritten with 0, 2.5, ... 357.5. The last
                     // cell, from 357.5 back to 360, is as wide as the others, which is why the
                     // set-up must recognise the source as global. The file gets one record, so
                     // the checks look at record 1 alone.
                     gg::RegularGrid g = gg::make_regular(144, 72);
                     for (int i = 1; i <= 144; ++i) g.lon(i) = 2.5 * (i - 1);
                     gg::write_regular("src.nc", g, 1);
                 },
                 {step(regular_to_orca(), 0,
                       {"  *** Minimum longitude on source domain before reorg. : 0.0",
                        "  *** Maximum longitude on source domain before reorg. : 357.5",
                        " Looks like global setup (longitude-wise at least...)", ends_created(output_2d)},
                       [] {
                           const Array2i16 mask = read_mask_2d("orca.nc", "tmask2d");
                           // 2.5-degree cells: errors up to 30 * (2.5 degrees)^2 / 8 = 0.007 clear of land.
                           check_sea_points_2d(orca_output, mask, 1, 1, tol_open, tol_coast);
                           check_land_points(orca_output, mask, 1);
                       })}});

    // A 2.5-degree source stored with rows at exactly -90 and 90, as most reanalyses are: the
    // target points nearest to its pole row lie in the cells of their longitudes, next to it.
    t.push_back({"SourceWithExactPoleRowsOntoOrca",
                 {orca_t},
                 [] {
                     // 73 rows of 2.5 degrees span the poles exactly: -90 + 2.5 * 72 = 90.
                     // Multiples of 2.5 of this size are exact in binary, so the first and last
                     // rows lie on the poles and not a rounding error away from them.
                     gg::RegularGrid g = gg::make_regular(144, 73);
                     for (int i = 1; i <= 144; ++i) g.lon(i) = 2.5 * (i - 1);
                     for (int j = 1; j <= 73; ++j) g.lat(j) = -90.0 + 2.5 * (j - 1);
                     gg::write_regular("src.nc", g, 1);
                 },
                 {step(regular_to_orca(), 0, {ends_created(output_2d)}, [] {
                     const Array2i16 mask = read_mask_2d("orca.nc", "tmask2d");
                     check_sea_points_2d(orca_output, mask, 1, 1, tol_open, tol_coast);
                     check_land_points(orca_output, mask, 1);
                     check_fold(orca_output, gg::Pivot::t_point, 1);
                     // The points nearer to the pole than to the row next to it are among them.
                     const Coords c = read_coords("orca.nc", "nav_lon", "nav_lat");
                     // This guards against a check that proves nothing. 88.75 is halfway between
                     // the last two source rows, 87.5 and 90, so a sea point north of it is nearer
                     // to the pole row. If a change of the target grid left no such point, the
                     // comparisons above would still pass without testing the pole.
                     int near_pole = 0;
                     for (int j = 1; j <= mask.extent(1); ++j)
                         for (int i = 1; i <= mask.extent(0); ++i)
                             near_pole += mask(i, j) == 1 && c.lat_at(i, j) > 88.75 ? 1 : 0;
                     EXPECT_GT(near_pole, 0);
                 })}});

    // A regional 2.5-degree source, lon 100 ... 200 and lat -20 ... 40: the target points inside
    // it take the bilinear values of its cells up to its four edges; the others are masked.
    {
        Nml n = regular_to_orca();
        // -1 declares the source as not periodic from east to west, so no cell may be closed
        // between its last and first columns.
        n.ninput["ewper"] = "-1";
        t.push_back(
            {"RegionalSourceOntoOrca",
             {{"orca", "--size", "122x100", "--levels", "10", "orca.nc"}},
             [] {
                 gg::RegularGrid g = gg::make_regular(41, 25);
                 // 41 columns give 100 + 2.5 * 40 = 200 and 25 rows give -20 + 2.5 * 24 = 40.
                 // These are the edges handed to check_regional_output() below, and both places
                 // must change together.
                 for (int i = 1; i <= 41; ++i) g.lon(i) = 100.0 + 2.5 * (i - 1);
                 for (int j = 1; j <= 25; ++j) g.lat(j) = -20.0 + 2.5 * (j - 1);
                 gg::write_regular("src.nc", g, 1);
             },
             {step(n, 0, {ends_created(output_2d)}, [] { check_regional_output(100.0, 200.0, -20.0, 40.0); })}});
    }

    // ---- 3-D runs

    const Output output_3d{"./temp_REG-ORCA_3d.nc", "temp", "nav_lon", "nav_lat"};

    // The 3-D check takes two functions: one says whether a target point is to be compared, the
    // other gives the depth at which the analytic field is evaluated. Here they are the target's
    // 3-D mask and its depth axis. The source has 12 levels and the target 10, so the vertical
    // interpolation takes part and the bounds are the vertical ones.
    t.push_back(
        {"ZLevelsWithLandOntoOrcaZ",
         {source_3d, orca_t},
         {},
         {step(regular_3d_to_orca(), 0,
               {" Type of interpolation           :    3D", " *** treating record #    1",
                " *** treating record #    2", "  --- GETVAR_3D: closing file src3d.nc !", ends_created(output_3d.cf)},
               [o = output_3d] {
                   const Array3i16 mask = read_mask_3d("orca.nc", "tmask");
                   const Array1d levels = read_vector("orca.nc", "deptht");
                   EXPECT_TRUE(read_vector(o.cf, "deptht") == levels); // the target's depths
                   for (int jt = 1; jt <= 2; ++jt)
                       check_sea_points_3d(
                           o, [&](int i, int j, int k) { return mask(i, j, k) == 1; },
                           [&](int, int, int k) { return levels(k); }, jt, jt, tol_vertical, tol_floor);
               })}});

    {
        // The target levels now follow the terrain: they are computed from the bathymetry and the
        // seven numbers of ssig_out. As the s levels of a column spread between its surface and
        // its floor, a sea point is valid at all its levels, and a 2-D mask replaces the 3-D one.
        Nml n = regular_3d_to_orca();
        n.n3d["ctype_z_out"] = q("sigma");
        n.n3d["cf_bathy_out"] = q("orca.nc");
        n.n3d["cv_bathy_out"] = q("bathymetry");
        // The same seven values are repeated in the scoord_params of the check below. The first
        // three are seen again in the expected results: transform 2, stretching 4 and 10 levels.
        n.n3d["ssig_out"] = "2, 4, 10, 6.0, 0.5, 100., 10.";
        n.n3d.erase("cf_z_out"); // the levels come from the bathymetry alone
        n.nhtarget["cv_lsm_out"] = q("tmask2d");
        t.push_back({"ZLevelsOntoSLevels",
                     {source_3d, orca_t},
                     {},
                     {step(n, 0, {" Vtransform = 2", " Vstretching = 4", ends_created(output_3d.cf)}, [o = output_3d] {
                         // The depth axis holds the s value of each level, the deepest first.
                         const Array1d axis = read_vector(o.cf, "deptht");
                         ASSERT_EQ(axis.extent(0), 10);
                         // The levels sit in the middle of ten equal layers of s between -1 and 0:
                         // k = 1 gives (1 - 10.5) / 10 = -0.95, next to the floor, and k = 10
                         // gives -0.05, next to the surface.
                         for (int k = 1; k <= 10; ++k) EXPECT_NEAR(axis(k), (k - 10.5) / 10.0, 1.0E-6) << k;
                         // Its attributes are its own, none of the bathymetry's; "Info" names the
                         // bathymetry as where the levels come from.
                         auto z = attributes(o.cf, "deptht");
                         // On a map, operator[] adds an empty entry for a name that is missing, so
                         // an absent attribute shows up as a failed comparison and not as an
                         // exception. The names counted afterwards are different ones, so these
                         // additions cannot disturb them.
                         EXPECT_EQ(z["long_name"].att_text.str(), "s-coordinate of the target levels");
                         EXPECT_EQ(z["positive"].att_text.str(), "up");
                         EXPECT_EQ(z["axis"].att_text.str(), "Z");
                         for (const char* none : {"units", "coordinates", "standard_name"})
                             EXPECT_EQ(z.count(none), 0U) << none;
                         EXPECT_NE(ncdump(o.cf, "-h")
                                       .find(":Info = \"Horizontal grid read in orca.nc / Vertical grid read "
                                             "in orca.nc / Source field"),
                                   std::string::npos);
                         const Array2i16 mask = read_mask_2d("orca.nc", "tmask2d");
                         const Array2f h = read_2d("orca.nc", "bathymetry", 0);
                         Array3f zs(h.extent(0), h.extent(1), 10);
                         // The expected depths come from the same library routine that builds s
                         // levels, so this case measures the interpolation onto the levels and not
                         // the formula of the levels. The absolute value turns them into positive
                         // depths, as the analytic field takes them, whatever sign the routine
                         // uses.
                         zirmo::mod_scoord::scoord_params p{2, 4, 10, 6.0F, 0.5F, 100.0F, 10.0F};
                         quietly([&] { zirmo::mod_scoord::depth_from_scoord(p, h, zs); });
                         check_sea_points_3d(
                             o, [&](int i, int j, int) { return mask(i, j) == 1; },
                             [&](int i, int j, int k) { return std::abs(double(zs(i, j, k))); }, 1, 1, tol_vertical,
                             tol_floor);
                     })}});
    }

    {
        // A built spherical target takes the source levels: no target depth file is named.
        Nml n = regular_3d_to_orca();
        // With the source's depth keys alone, the run takes the source levels as the target's and
        // skips the vertical step. The output's axis must then equal the source's exactly and keep
        // its name, depth, and the open-ocean bound is that of a purely horizontal interpolation.
        n.n3d = {{"cf_z_in", q("src3d.nc")}, {"cv_z_in", q("depth")}};
        n.noutput["cmethod"] = q("akima");
        n.noutput["ctarget"] = q("SPH");
        n.nhtarget = spheric_target();
        const Output o{"./temp_REG-SPH_3d.nc", "temp", "lon", "lat"};
        t.push_back(
            {"SphericTargetOnTheSourceLevels",
             {source_3d},
             {},
             {step(n, 0,
                   {" we are going to use source levels as target levels!",
                    "   *** skipping vertical interpolation as source and target vertical levels are identical!",
                    ends_created(o.cf)},
                   [o] {
                       const Array1d levels = read_vector("src3d.nc", "depth");
                       EXPECT_TRUE(read_vector(o.cf, "depth") == levels);
                       const Coords c = read_coords(o.cf, o.cv_lon, o.cv_lat);
                       check_sea_points_3d(
                           o,
                           [&](int i, int j, int k) {
                               // A point is compared where the sea floor lies deeper than the
                               // level. There is no mask file to ask, so the generator's
                               // bathymetry is evaluated at the output's own coordinates.
                               return double(gg::bathymetry_at(c.lon_at(i, j), c.lat_at(i, j))) > levels(k);
                           },
                           [&](int, int, int k) { return levels(k); }, 1, 1, tol_open, tol_floor);
                   })}});
    }

    // The target is generated with the 12 levels of the source instead of the usual 10, so both
    // files describe the same depths under different names, depth and deptht. The values then
    // carry a horizontal error alone, hence tol_open where the case with 10 levels uses
    // tol_vertical.
    t.push_back({"IdenticalLevels",
                 {source_3d, {"orca", "--size", "62x50", "--levels", "12", "orca.nc"}},
                 {},
                 {step(regular_3d_to_orca(), 0, {ends_created(output_3d.cf)}, [o = output_3d] {
                     const Array3i16 mask = read_mask_3d("orca.nc", "tmask");
                     const Array1d levels = read_vector("src3d.nc", "depth");
                     EXPECT_TRUE(read_vector(o.cf, "deptht") == levels);
                     check_sea_points_3d(
                         o, [&](int i, int j, int k) { return mask(i, j, k) == 1; },
                         [&](int, int, int k) { return levels(k); }, 2, 2, tol_open, tol_floor);
                 })}});

    {
        Nml n = regular_3d_to_orca();
        // With no_xy the columns stay where they are and just the levels change: 120 x 60 points
        // as in the source, 10 levels as in the target. The label is still ORCA, so the file name
        // does not change, but the coordinates are now called lon and lat, as in the source file.
        n.noutput["cmethod"] = q("no_xy");
        // The target's horizontal grid is the source's, read from the target grid file.
        n.nhtarget = {{"cf_x_out", q("src3d.nc")}, {"lmout", ".false."}};
        const Output o{"./temp_REG-ORCA_3d.nc", "temp", "lon", "lat"};
        t.push_back({"VerticalOnly", {source_3d, orca_t}, {}, {step(n, 0, {ends_created(o.cf)}, [o] {
                         const io::var_dims d = io::dims(o.cf, "temp");
                         EXPECT_EQ(d.ni, 120);
                         EXPECT_EQ(d.nj, 60);
                         EXPECT_EQ(d.nk, 10);
                         const Array1d levels = read_vector("orca.nc", "deptht");
                         const Array1d src_levels = read_vector("src3d.nc", "depth");
                         const Coords c = read_coords(o.cf, o.cv_lon, o.cv_lat);
                         // Nothing is extrapolated over land: compare where the source column holds
                         // the profile down to two levels below the target depth, all that the
                         // vertical scheme reads around it.
                         auto valid = [&](int i, int j, int k) {
                             // m becomes the first source level at or below the target depth, or
                             // the last level if there is none. For a target depth between source
                             // levels 4 and 5, m is 5 and the floor must be deeper than level 7.
                             // Near the end of the axis m + 2 is capped: with 12 levels, m = 11
                             // looks at level 12 and not at 13.
                             int m = 1;
                             while (m < src_levels.extent(0) && src_levels(m) < levels(k)) ++m;
                             const double floor = gg::bathymetry_at(c.lon_at(i, j), c.lat_at(i, j));
                             return floor > src_levels(std::min(m + 2, src_levels.extent(0)));
                         };
                         // Both bounds are the vertical one: columns are not moved, and those too
                         // shallow for the scheme have been left out by valid(), so no looser
                         // bound is needed near the floor.
                         check_sea_points_3d(
                             o, valid, [&](int, int, int k) { return levels(k); }, 1, 1, tol_vertical, tol_vertical);
                     })}});
    }

    {
        Nml n = regular_3d_to_orca();
        // A positive jplev picks one level of the 3-D field and makes the run two-dimensional. The
        // depth group is therefore emptied and the target mask is the 2-D one.
        n.ninput["jplev"] = "3";
        n.n3d.clear();
        n.nhtarget["cv_lsm_out"] = q("tmask2d");
        const Output o{"./temp_REG-ORCA_3d.nc", "temp", "nav_lon", "nav_lat"};
        t.push_back(
            {"OneLevelOf3dField",
             {source_3d, orca_t},
             {},
             {step(n, 0, {" Type of interpolation           : 2D on level   3 of   12", ends_created(o.cf)}, [o] {
                 // -1 stands for no vertical dimension: the output is a plain 2-D field and not a
                 // 3-D one with a single level.
                 EXPECT_EQ(io::dims(o.cf, "temp").nk, -1);
                 const Array2i16 mask = read_mask_2d("orca.nc", "tmask2d");
                 const double depth3 = read_vector("src3d.nc", "depth")(3);
                 const Array2f x = read_2d(o.cf, o.cv, 1);
                 const Coords c = read_coords(o.cf, o.cv_lon, o.cv_lat);
                 // The expected values are those of the 3-D analytic field at the depth of source
                 // level 3, so the loop is written out here. Errors are sorted by whether the
                 // point is clear of land and keep one maximum for each group, since values near
                 // the coast may rest on extrapolated source points.
                 Errors e;
                 for (int j = 1; j <= x.extent(1); ++j)
                     for (int i = 1; i <= x.extent(0); ++i) {
                         if (mask(i, j) != 1) continue;
                         // The test is written so that a NaN fails it too: both comparisons are
                         // false for a NaN. Without it a fill value left at a sea point would just
                         // show up as a huge error.
                         ASSERT_TRUE(x(i, j) >= vmin && x(i, j) <= vmax);
                         const double lon = c.lon_at(i, j), lat = c.lat_at(i, j);
                         e.add(std::abs(double(x(i, j)) - gg::analytic_field_3d(lon, lat, depth3, 1)),
                               clear_of_land(lon, lat, 8.0));
                     }
                 EXPECT_LE(e.open_ocean, tol_open);
                 EXPECT_LE(e.coast, tol_coast);
             })}});
    }

    {
        // The source and the target, each as generated (levels from the surface down) and as a
        // copy storing its levels from the deepest up: the same values, level for level, in the
        // target's stored order, and the target's depth axis in its order.
        const std::string reversed_src = "  => depths decreasing with the level index: the levels are interpolated in "
                                         "reversed order";
        const std::string reversed_trg = reversed_src + " and written in the order of the file";
        // Builds the namelist for one of the four combinations of stored order. Three keys name
        // the source file and three the target file, and they have to switch together: a field
        // read from one copy with depths from the other would pair values with the wrong levels.
        auto stored = [](bool src_first, bool trg_first) {
            Nml n = regular_3d_to_orca();
            if (src_first) {
                for (const char* key : {"cf_in", "cf_x_in"}) n.ninput[key] = q("src3d_up.nc");
                n.n3d["cf_z_in"] = q("src3d_up.nc");
            }
            if (trg_first) {
                for (const char* key : {"cf_x_out", "cf_lsm_out"}) n.nhtarget[key] = q("orca_up.nc");
                n.n3d["cf_z_out"] = q("orca_up.nc");
            }
            return n;
        };
        // Returns the check of a later step, holding its own copies of what it needs. The first
        // output is the reference: the order of the source must not show at all, and that of the
        // target just as a reversal of levels and axis. Equality is exact, since the same numbers
        // are interpolated in each combination.
        auto same_as_first = [o = output_3d](bool trg_first) {
            return [o, trg_first] {
                for (int jt = 1; jt <= 2; ++jt) {
                    SCOPED_TRACE("record " + std::to_string(jt));
                    const Array3f ref = read_3d("first.nc", o.cv, jt);
                    EXPECT_TRUE(read_3d(o.cf, o.cv, jt) == (trg_first ? reversed_levels(ref) : ref));
                }
                Array1d axis = read_vector("first.nc", "deptht");
                if (trg_first) std::reverse(axis.values().begin(), axis.values().end());
                EXPECT_TRUE(read_vector(o.cf, "deptht") == axis);
                // The output is removed so that the next step, which writes to the same path,
                // cannot pass on a file left by this one.
                std::filesystem::remove(o.cf);
            };
        };
        t.push_back({"ZLevelsStoredEitherWay",
                     {source_3d, orca_t},
                     [] {
                         // The last argument is the name of the dimension to reverse, which
                         // differs between the two files: depth in the source, z in the target.
                         reversed_copy("src3d.nc", "src3d_up.nc", "depth");
                         reversed_copy("orca.nc", "orca_up.nc", "z");
                     },
                     {step(stored(false, false), 0, {ends_created(output_3d.cf)},
                           [o = output_3d] {
                               // As generated, no reversal is said.
                               const Lines printed = file_lines("stdout.txt");
                               // Both reversal notices contain the word "decreasing", so counting
                               // it covers the source and the target at once. The lines are read
                               // from the captured output because the expected lines of a step can
                               // only ask for presence, not absence.
                               EXPECT_EQ(
                                   std::count_if(printed.begin(), printed.end(),
                                                 [](const std::string& l) { return l.find("decreasing") != l.npos; }),
                                   0);
                               std::filesystem::rename(o.cf, "first.nc");
                           }),
                      step(stored(true, false), 0, {reversed_src, ends_created(output_3d.cf)}, same_as_first(false)),
                      step(stored(false, true), 0, {reversed_trg, ends_created(output_3d.cf)}, same_as_first(true)),
                      step(stored(true, true), 0, {reversed_src, reversed_trg, ends_created(output_3d.cf)},
                           same_as_first(true))}});
    }

    // Indices given to put_value() count from 0, so {3} overwrites the fourth depth, which breaks
    // the order of the axis. The run has to stop during the set-up: neither an output nor an
    // .incomplete file may exist.
    t.push_back(
        {"ZLevelsNotMonotonic",
         {source_3d, orca_t},
         [] { put_value("src3d.nc", "depth", {3}, 20.0); },
         {step(regular_3d_to_orca(), 1,
               {" ERROR (mod_grids): the z levels of variable depth in file src3d.nc are not strictly monotonic!"},
               [o = output_3d] {
                   EXPECT_FALSE(std::filesystem::exists(o.cf));
                   EXPECT_FALSE(std::filesystem::exists(o.cf + ".incomplete"));
               })}});

    {
        // A built spherical target has no mask file: a masked 2-D run onto it is refused.
        Nml n = regular_to_orca();
        // spheric_target() gives a target that is computed and not read, so asking for a masked
        // output leaves the run without a mask to apply. The check looks for names that start with
        // sst_, which also covers temporary and incomplete outputs.
        n.nhtarget = spheric_target();
        n.nhtarget["lmout"] = ".true.";
        t.push_back({"MaskedSphericTargetWithoutMaskFile",
                     {source_2d},
                     {},
                     {step(n, 1,
                           {" ERROR (get_trg_conf of mod_grids): lmout = .true. asks for a masked output, but "
                            "cf_lsm_out is blank: no target land-sea mask file is named!",
                            " => or lmout = .false.: the output is not masked."},
                           [] { EXPECT_EQ(files_named("sst_"), std::vector<std::string>{}); })}});
    }

    // ---- Malformed inputs: one message naming the file and what is wrong, status 1, no output

    t.push_back({"TruncatedNetcdf4File",
                 {source_2d, orca_t},
                 [] { cut_in_half("src.nc", "cut.nc"); },
                 {step(with_source("cut.nc"), 1, library_failure("DIMS", "cut.nc", "sst", NC_EHDFERR), no_output)}});

    // The classic format needs a check by the program itself, as the library gives no error. The
    // file is therefore converted through its text form to the classic format before it is cut.
    t.push_back({"TruncatedClassicFile",
                 {source_2d, orca_t},
                 [] {
                     // The library would read the missing values as zeros.
                     ncgen(ncdump("src.nc", ""), "classic.nc", "classic");
                     cut_in_half("classic.nc", "cut.nc");
                 },
                 {step(with_source("cut.nc"), 1, {" ERROR in DIMS (io_ezcdf): "}, [] {
                     const Lines printed = file_lines("stdout.txt");
                     // The two sizes are measured, not written as constants. The uncut classic.nc
                     // is kept beside cut.nc because its size is what the header asks for. The
                     // line is matched whole and must be printed once.
                     const std::string line = " file cut.nc is truncated: it holds " +
                                              std::to_string(std::filesystem::file_size("cut.nc")) +
                                              " bytes, its header needs at least " +
                                              std::to_string(std::filesystem::file_size("classic.nc"));
                     EXPECT_EQ(std::count(printed.begin(), printed.end(), line), 1) << tail_text(printed);
                     no_output();
                 })}});

    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the program starts. NC_ENOTNC is the library's code for a file of no format it knows.
    t.push_back({"NotNetcdf",
                 {orca_t},
                 [] { std::ofstream("text.nc") << "lon lat sst\n1.5 -88.5 20.0\n"; },
                 {step(with_source("text.nc"), 1, library_failure("DIMS", "text.nc", "sst", NC_ENOTNC), no_output)}});

    t.push_back({"FieldOfOneDimension",
                 {orca_t},
                 [] { small_source("    lon = 4 ;\n", "    float sst(lon) ;\n", "    sst = 1, 2, 3, 4 ;\n"); },
                 {step(with_source("bad.nc"), 1,
                       {" ERROR (know_dim_in)! variable sst should be at least 2D!!!",
                        "    => it has a single space dimension in bad.nc"},
                       no_output)}});

    // The field has one dimension more than x, y, level and time can account for. The sizes of 1
    // show that the count of dimensions is judged and not their lengths.
    t.push_back({"FieldOfFiveDimensions",
                 {orca_t},
                 [] {
                     small_source("    a = 1 ;\n    b = 1 ;\n    c = 1 ;\n    d = 1 ;\n    time = UNLIMITED ;\n",
                                  "    float sst(time, d, c, b, a) ;\n", "    sst = 1 ;\n");
                 },
                 {step(with_source("bad.nc"), 1,
                       {" ERROR in DIMS (io_ezcdf): ", " the dimension is not realistic",
                        "    => variable sst of bad.nc has 5 dimensions"},
                       no_output)}});

    // The longitude axis has 5 values while the field has 4 columns. The file is valid NetCDF, so
    // nothing but the program's comparison of shapes can find the mismatch.
    t.push_back({"CoordinatesOfAnotherShape",
                 {orca_t},
                 [] {
                     small_source("    lon = 4 ;\n    lon5 = 5 ;\n    lat = 3 ;\n    time = UNLIMITED ;\n",
                                  "    double lon(lon5) ;\n    double lat(lat) ;\n    double time(time) ;\n"
                                  "    float sst(time, lat, lon) ;\n",
                                  "    lon = 0, 72, 144, 216, 288 ;\n    lat = -60, 0, 60 ;\n    time = 0.5 ;\n"
                                  "    sst = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;\n");
                 },
                 {step(with_source("bad.nc"), 1,
                       {" Error! source longitude lon and latitude lat do not agree in dimension with configuration "
                        "dimension!",
                        " In the file bad.nc"},
                       no_output)}});

    // The 36 values of sst fill 3 records of 3 x 4 points, while the variable time lies on the
    // separate dimension nt and has 2 values. Reading a time for the third record would go past
    // its end.
    t.push_back({"TimeShorterThanTheRecords",
                 {orca_t},
                 [] {
                     small_source(
                         "    lon = 4 ;\n    lat = 3 ;\n    nt = 2 ;\n    time = UNLIMITED ;\n",
                         "    double lon(lon) ;\n    double lat(lat) ;\n    double time(nt) ;\n"
                         "    float sst(time, lat, lon) ;\n",
                         "    lon = 0, 90, 180, 270 ;\n    lat = -60, 0, 60 ;\n    time = 0.5, 1.5 ;\n"
                         "    sst = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,"
                         " 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;\n");
                 },
                 {step(with_source("bad.nc"), 1,
                       {" ERROR (src_domain)! time variable time of bad.nc has 2 values, fewer than the 3 records of "
                        "sst!"},
                       no_output)}});

    {
        // A time variable without a dimension holds the time of a field of one record.
        Nml n = with_source("bad.nc");
        n.ninput["ldrown"] = ".false.";
        t.push_back({"ScalarTimeOfOneRecord",
                     {orca_t},
                     [] {
                         // The dimension and the variable are both called time, but the variable
                         // is declared without a dimension and holds a single number. That is
                         // enough for one record, and its value and units must reach the output
                         // unchanged.
                         small_source("    lon = 4 ;\n    lat = 3 ;\n    time = UNLIMITED ;\n",
                                      "    double lon(lon) ;\n    double lat(lat) ;\n    double time ;\n"
                                      "        time:units = \"hours since 2000-01-01\" ;\n"
                                      "    float sst(time, lat, lon) ;\n",
                                      "    lon = 0, 90, 180, 270 ;\n    lat = -60, 0, 60 ;\n    time = 36.5 ;\n"
                                      "    sst = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;\n");
                     },
                     {step(n, 0, {" *** treating record #    1", ends_created(output_2d)}, [] {
                         EXPECT_EQ(output_times(output_2d, "time_counter").values(), std::vector<double>{36.5});
                         EXPECT_EQ(attributes(output_2d, "time_counter")["units"].att_text.str(),
                                   "hours since 2000-01-01");
                     })}});
    }

    {
        // The target's own mask file is named as the source mask, so 62 x 50 mask points meet 120
        // x 60 data points.
        Nml n = regular_to_orca();
        n.ninput["cf_lsm_in"] = q("orca.nc");
        n.ninput["cv_lsm_in"] = q("tmask2d");
        t.push_back(
            {"SourceMaskOfAnotherShape",
             {source_2d, orca_t},
             {},
             {step(n, 1,
                   {" ERROR in GETMASK_2D (io_ezcdf): ", " data and mask file dont have same horizontal dimensions",
                    "   => mask tmask2d of orca.nc is 62 x 50, the data 120 x 60"},
                   no_output)}});
    }

    // Just the mask file is replaced, and the grid is still read from orca.nc. The shapes agree in
    // x and differ in y, 52 rows against 50, so a comparison of the first dimension alone would
    // miss it.
    t.push_back({"TargetMaskOfAnotherShape",
                 {source_2d, orca_t, {"orca", "--size", "62x52", "other.nc"}},
                 {},
                 {step(with(regular_to_orca(), ht, "cf_lsm_out", q("other.nc")), 1,
                       {" ERROR in GETMASK_2D (io_ezcdf): ", " data and mask file dont have same horizontal dimensions",
                        "   => mask tmask2d of other.nc is 62 x 52, the data 62 x 50"},
                       no_output)}});

    // The first run builds a sound mapping, which is then replaced by its first half under the
    // same name. The output of that run is removed, so that no_output() after the second run
    // speaks of the second run alone. cut.nc stays as the reference that shows the damaged file
    // was left untouched.
    t.push_back(
        {"TruncatedMappingFile",
         {source_2d, orca_t},
         {},
         {step(regular_to_orca(), 0, {ends_created(output_2d)},
               [] {
                   std::filesystem::remove(output_2d);
                   cut_in_half("zirmo_mapping_REG-ORCA.nc", "cut.nc");
                   std::filesystem::copy_file("cut.nc", "zirmo_mapping_REG-ORCA.nc",
                                              std::filesystem::copy_options::overwrite_existing);
               }),
          step(regular_to_orca(), 1,
               {" ERROR (BILIN_2D of mod_bilin_2d): the mapping file zirmo_mapping_REG-ORCA.nc does not fit the "
                "present source and target grids:",
                "      => it cannot be read (" + std::string(nc_strerror(NC_EHDFERR)) +
                    "): it is cut short, damaged or not NetCDF",
                "      => the file is left as it is: remove it to have it built again for these grids,"},
               [] {
                   no_output();
                   EXPECT_EQ(file_bytes("zirmo_mapping_REG-ORCA.nc"), file_bytes("cut.nc"));
               })}});

    {
        const G out = &Nml::noutput;
        // Makes the one line expected from a refused output path. It is called while the table is
        // built and captures nothing, so the cases below keep the finished text and not the
        // lambda.
        auto output_refused = [](const std::string& cf, const std::string& why) {
            return Lines{" ERROR (zirmo): the output file " + cf + " cannot be created: " + why};
        };
        // Both levels of the path are missing. The run must not create directories on its own, so
        // the check looks for the upper one, nodir.
        t.push_back({"OutputDirectoryMissing",
                     {source_2d, orca_t},
                     {},
                     {step(with(regular_to_orca(), out, "cd_out", q("nodir/sub")), 1,
                           output_refused("nodir/sub/sst_REG-ORCA_run.nc", "its directory nodir/sub does not exist"),
                           [] { EXPECT_FALSE(std::filesystem::exists("nodir")); })}});
        // The path fails at its first part, which exists but is a regular file. The message has to
        // name afile and not the whole path, and the file must still be there afterwards.
        t.push_back({"OutputDirectoryUnderAFile",
                     {source_2d, orca_t},
                     [] { std::ofstream("afile") << "a regular file\n"; },
                     {step(with(regular_to_orca(), out, "cd_out", q("afile/sub")), 1,
                           output_refused("afile/sub/sst_REG-ORCA_run.nc", "afile is not a directory"),
                           [] { EXPECT_TRUE(std::filesystem::is_regular_file("afile")); })}});
        // The directory can be listed and entered but not written to. Root is not held back by
        // permission bits and could write there, so the case is skipped for root. The write
        // permission is given back at the end of the check.
        RunCase read_only{"OutputDirectoryNotWritable",
                          {source_2d, orca_t},
                          [] {
                              std::filesystem::create_directory("ro");
                              std::filesystem::permissions("ro", std::filesystem::perms::owner_read |
                                                                     std::filesystem::perms::owner_exec);
                          },
                          {step(with(regular_to_orca(), out, "cd_out", q("ro")), 1,
                                output_refused("ro/sst_REG-ORCA_run.nc", "its directory ro is not writable"), [] {
                                    EXPECT_TRUE(std::filesystem::is_empty("ro"));
                                    std::filesystem::permissions("ro", std::filesystem::perms::owner_all);
                                })}};
        read_only.skip_as_root = true;
        t.push_back(read_only);
        // The output path is already taken by a directory. The run must say so and must not put
        // anything inside it, such as a temporary file.
        t.push_back({"OutputPathIsADirectory",
                     {source_2d, orca_t},
                     [] { std::filesystem::create_directory(output_2d); },
                     {step(regular_to_orca(), 1, output_refused(output_2d, output_2d + " is a directory"),
                           [] { EXPECT_TRUE(std::filesystem::is_empty(output_2d)); })}});
    }

    {
        // Steps of 1/1024 degree, exact in binary: 368640 x 184320 points, refused before any
        // array of the target is created.
        Nml n = regular_to_orca();
        // For a built target, cv_lon_out and cv_lat_out hold the steps in degrees and not names of
        // variables. 360 * 1024 = 368640 columns and 180 * 1024 = 184320 rows make about 6.8E10
        // elements, some thirty times the largest 32-bit index, 2147483647, so the product has to
        // be formed in a wider type to be compared.
        n.nhtarget = spheric_target();
        n.nhtarget["cv_lon_out"] = q("0.0009765625");
        n.nhtarget["cv_lat_out"] = q("0.0009765625");
        n.noutput["ctarget"] = q("SPH");
        t.push_back({"TargetTooLargeForItsArrays",
                     {source_2d},
                     {},
                     {step(n, 1,
                           {" Building regular spherical target grid!",
                            " ERROR: array mask_out of 368640 x 184320 x 1 elements (2 bytes each) is larger than "
                            "the 2147483647 elements of 32-bit indices"},
                           [] { EXPECT_EQ(files_named("sst_"), std::vector<std::string>{}); })}});
    }

    // Settings that contradict themselves stop the run before anything is read; equal bounds, the
    // defaults, are taken.
    {
        const Lines ivect_refused = {
            " Error: while interpolating a component of a vector field: specify ivect=1 or ivect=2 into the namelist!"};
        // A vector run writes under another name than a scalar one, so no_output() is not enough
        // here: the uraw_ and vraw_ names are looked for as well. The absence of a mapping file
        // shows that the run stopped before that work began.
        auto nothing_written = [] {
            no_output();
            EXPECT_EQ(files_named("uraw_"), std::vector<std::string>{});
            EXPECT_EQ(files_named("vraw_"), std::vector<std::string>{});
            EXPECT_EQ(files_named("zirmo_mapping"), std::vector<std::string>{});
        };
        Lines seven = ivect_refused, negative = ivect_refused;
        seven.push_back("     => ivect = 7 in &ninput: 0 is a scalar field, 1 and 2 the first and second components "
                        "of a vector");
        negative.push_back("     => ivect = -1 in &ninput: 0 is a scalar field, 1 and 2 the first and second "
                           "components of a vector");
        // The values tried lie on both sides of the accepted range, 0 to 2. The second step starts
        // in the directory of the first, which is still without outputs because the first run left
        // none.
        t.push_back({"VectorComponentOutOfRange",
                     {source_2d, orca_t},
                     {},
                     {step(with(regular_to_orca(), in, "ivect", "7"), 1, seven, nothing_written),
                      step(with(regular_to_orca(), in, "ivect", "-1"), 1, negative, nothing_written)}});
        // Each bound is a valid number by itself, and just their order is wrong: 40 as the lower
        // and -10 as the upper.
        Nml crossed = with(with(regular_to_orca(), in, "vmin", "40."), in, "vmax", "-10.");
        t.push_back({"LowerBoundAboveTheUpper",
                     {source_2d, orca_t},
                     {},
                     {step(crossed, 1,
                           {" ERROR: the bounds of the output values contradict each other: vmin = 40.0 is greater "
                            "than vmax = -10.0 in &ninput!"},
                           nothing_written)}});
        // Without the two keys the program falls back on its own bounds, which are equal. The
        // refusal above must therefore test for greater and not for greater or equal, or a
        // namelist that names no bounds would be turned down.
        Nml defaults = regular_to_orca();
        defaults.ninput.erase("vmin");
        defaults.ninput.erase("vmax");
        t.push_back({"EqualBoundsAreTaken", {source_2d, orca_t}, {}, {step(defaults, 0, {ends_created(output_2d)}, [] {
                         EXPECT_EQ(io::dims(output_2d, "sst").nt, 3);
                     })}});
    }

    // ---- Coordinates that are not numbers: the points count as outside, nothing is read beyond
    // an array

    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Being constexpr, nan and inf can be passed by value from the lambdas below without a
    // capture. A plain const double could not, as it is not a constant expression.
    constexpr double inf = std::numeric_limits<double>::infinity();
    t.push_back({"SourceLongitudeNotANumber",
                 {source_2d, orca_t},
                 [] { put_value("src.nc", "lon", {0}, nan); },
                 {step(regular_to_orca(), 0,
                       {"  *** Minimum longitude on source domain before reorg. : NaN",
                        " Looks like regional setup (longitude-wise at least...)", ends_created(output_2d)},
                       [] {
                           // The source is regional with a west edge that is not a number: the
                           // target points it leaves out hold the fill value, the others are
                           // interpolated within the bounds.
                           const Array2f x = read_2d(output_2d, "sst", 1);
                           const Array2i16 mask = read_mask_2d("orca.nc", "tmask2d");
                           int interpolated = 0;
                           // The loop starts at row 2 because row 1 of this target is closed with
                           // 0 and not interpolated. Points with the fill value are passed over,
                           // as either outcome is allowed at a single point, but a NaN equals
                           // neither the fill value nor a number within the bounds and so fails
                           // the assertion.
                           for (int j = 2; j <= x.extent(1); ++j)
                               for (int i = 1; i <= x.extent(0); ++i) {
                                   if (mask(i, j) != 1) continue;
                                   if (x(i, j) == rmask) continue;
                                   ASSERT_TRUE(x(i, j) >= vmin && x(i, j) <= vmax) << i << ", " << j;
                                   ++interpolated;
                               }
                           // Without this count a run that filled the whole field with the fill
                           // value would pass.
                           EXPECT_GT(interpolated, 0);
                       })}});
    // Index 30, counted from 0, is latitude 31 in the message, which counts from 1.
    t.push_back({"SourceLatitudeInfinite",
                 {source_2d, orca_t},
                 [] { put_value("src.nc", "lat", {30}, inf); },
                 // A regular source's latitudes are one ordered axis of finite numbers: the set-up
                 // stops on the infinite one, before any search.
                 {step(regular_to_orca(), 1,
                       {" ERROR (mod_grids): the latitudes of variable lat in file src.nc are not all finite numbers!",
                        "    => latitude 31 is Infinity"},
                       no_output)}});
    t.push_back({"TargetCoordinatesNotNumbers",
                 {source_2d, orca_t},
                 [] {
                     // Two sea points: (10, 20) without a longitude, (30, 25) at an infinite latitude.
                     put_value("orca.nc", "nav_lon", {19, 9}, nan);
                     // put_value() takes the file's order, row before column and counted from 0,
                     // while the arrays take column before row and count from 1: {24, 29} here is
                     // the point (30, 25) of the mask, and {19, 9} above is (10, 20).
                     put_value("orca.nc", "nav_lat", {24, 29}, -inf);
                 },
                 {step(regular_to_orca(), 0, {ends_created(output_2d)}, [] {
                     // They count as outside the source and hold the fill value; every other point
                     // is interpolated as on the whole grid.
                     Array2i16 mask = read_mask_2d("orca.nc", "tmask2d");
                     // Both points must be sea in the file. On land they would hold the fill value
                     // anyway, and the case would prove nothing about their coordinates.
                     ASSERT_EQ(mask(10, 20), 1);
                     ASSERT_EQ(mask(30, 25), 1);
                     // Clearing the two points in the local mask takes them out of the comparison
                     // with the field and puts them among the points that check_land_points()
                     // expects to be filled.
                     mask(10, 20) = 0;
                     mask(30, 25) = 0;
                     check_sea_points_2d(orca_output, mask, 1, 1, tol_open, tol_coast);
                     check_land_points(orca_output, mask, 1);
                 })}});

    // ---- The example namelists of the repository, on small grids of the names they expect

    {
        // The step's own namelist is left empty because its arguments point the program to the
        // example in the repository. File names, labels and bounds all come from that example, so
        // the grids generated below must carry the names it uses, and the expected output name
        // follows from its labels.
        Step s = step(Nml{}, 0, {" ./sst_REG1-ORCA1_demo.nc is created"}, [] {
            const Output o{"./sst_REG1-ORCA1_demo.nc", "sst", "nav_lon", "nav_lat"};
            const Array2i16 mask = read_mask_2d("orca1_grid.nc", "tmask2d");
            check_sea_points_2d(o, mask, 3, 3, tol_open, tol_coast);
            const auto att = attributes(o.cf, "sst");
            EXPECT_EQ(att.at("units").att_text, "deg.C");
            EXPECT_EQ(att.at("long_name").att_text, "Sea surface temperature");
        });
        s.args = {"-f", std::string(ZIRMO_EXAMPLES) + "/sst_regular_to_orca.namelist"};
        t.push_back({"ExampleNamelist2d",
                     {{"regular", "--size", "120x60", "--records", "3", "sst_1deg.nc"},
                      {"orca", "--size", "62x50", "--levels", "10", "orca1_grid.nc"}},
                     {},
                     {s}});
    }
    {
        // The 3-D example works in the same way. Source and target differ in their number of
        // levels, 8 against 10, so the vertical interpolation takes part and the vertical bounds
        // apply.
        Step s = step(Nml{}, 0, {" ./temp_REG1-ORCA1_demo3d.nc is created"}, [] {
            const Output o{"./temp_REG1-ORCA1_demo3d.nc", "temp", "nav_lon", "nav_lat"};
            const Array3i16 mask = read_mask_3d("orca1_grid.nc", "tmask");
            const Array1d levels = read_vector("orca1_grid.nc", "deptht");
            check_sea_points_3d(
                o, [&](int i, int j, int k) { return mask(i, j, k) == 1; }, [&](int, int, int k) { return levels(k); },
                2, 2, tol_vertical, tol_floor);
        });
        s.args = {"-f", std::string(ZIRMO_EXAMPLES) + "/temp_3d_regular_to_orca.namelist"};
        t.push_back({"ExampleNamelist3d",
                     {{"regular", "--size", "120x60", "--levels", "8", "--records", "2", "temp_1deg_3d.nc"},
                      {"orca", "--size", "62x50", "--levels", "10", "orca1_grid.nc"}},
                     {},
                     {s}});
    }

    return t;
}

// One test body serves the whole table: a new run is added as an entry in cases() and needs no new
// test.
class WholeRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(WholeRun, EndsAsExpected) { run_case(GetParam()); }

// gtest requires the names that CaseName() gives to be unique within the suite and made of
// letters, digits and underscores, so the name of a new case must keep to that.
INSTANTIATE_TEST_SUITE_P(Table, WholeRun, ::testing::ValuesIn(cases()), CaseName());

} // namespace

// ---- Interrupted runs ----------------------------------------------------------------------

namespace {

// The point of the run at which the signals are sent. It decides which grids are generated, what
// the test waits for and which files may be left behind.
enum class Moment { mapping_build, records };

struct InterruptCase {
    const char* name;
    Moment when;
    std::vector<int> signals; // sent one after the other, at once
    // By the shell's convention the status is 128 plus the number of the signal: 128 + 2 = 130 for
    // SIGINT and 128 + 15 = 143 for SIGTERM.
    int status;
    const char* line;
};

// gtest names a failed case by this.
void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class InterruptedRun : public ::testing::TestWithParam<InterruptCase> {};

// The program has to be signalled while it works, so this test starts it in the background and
// does not go through run_case(). It waits for a sign of the wanted moment, sends the signals,
// collects the status and output, and then checks the files left behind.
TEST_P(InterruptedRun, EndsLikeAStopWithTheSignalsStatus) {
    const InterruptCase& c = GetParam();
    // Declared before the process, so that it is destroyed after it: the directory has to exist
    // for as long as the program may write there.
    const ScratchDir scratch;
    // The mapping build of a target of 722 x 511 points lasts about a second (optimised build);
    // records of the small grids some milliseconds each, 400 of them.
    const bool on_mapping = c.when == Moment::mapping_build;
    const std::vector<Args> grids =
        on_mapping ? std::vector<Args>{{"regular", "--size", "360x180", "--records", "2", "src.nc"},
                                       {"orca", "--size", "722x511", "--levels", "2", "orca.nc"}}
                   : std::vector<Args>{{"regular", "--size", "120x60", "--records", "400", "src.nc"}, orca_t};
    for (const Args& g : grids) ASSERT_EQ(run_program(ZIRMO_GENGRID_EXE, g).status, 0);
    // The temporary stream is closed at the end of this statement, so the namelist is complete
    // before the program is started.
    std::ofstream("run.nml") << regular_to_orca().text();

    Started run({"-f", "run.nml"});
    ASSERT_TRUE(run.spawned());
    if (on_mapping) {
        // The notice of the build is flushed before the build starts, which lasts about a second
        // (longer in a sanitizer build): the signal comes inside it.
        ASSERT_TRUE(wait_until(run, [] {
            // The captured output is read again at each poll while the program is still writing
            // it. The notice is compared as a whole line, so a half-written one does not count
            // yet.
            const std::vector<std::string> so_far = file_lines("stdout.txt");
            return std::find(so_far.begin(), so_far.end(), " using the same \"source-target\" setup") != so_far.end();
        })) << tail_text(run.wait().lines);
    } else {
        // The output is written under a temporary name until its last record.
        ASSERT_TRUE(wait_until(run, [] { return !files_named("sst_REG-ORCA_run.nc.tmp.").empty(); }))
            << tail_text(run.wait().lines);
    }
    // The signals follow each other without waiting for an effect. When several are sent the first
    // decides: SIGINT followed by SIGTERM and SIGINT must still end with status 130 and the SIGINT
    // line.
    for (int sig : c.signals) run.signal(sig);
    const Program p = run.wait();

    EXPECT_EQ(p.status, c.status) << tail_text(p.lines) << tail_text(p.err);
    // The line must appear exactly once, also after three signals: a later signal must not start
    // the closing steps again.
    EXPECT_EQ(std::count(p.lines.begin(), p.lines.end(), c.line), 1) << tail_text(p.lines);
    // Neither a temporary file nor an output under its own name is left.
    EXPECT_EQ(files_named("zirmo_mapping_REG-ORCA.nc.tmp"), std::vector<std::string>{});
    EXPECT_EQ(files_named("sst_REG-ORCA_run.nc.tmp"), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(output_2d));
    if (on_mapping) {
        // Stopped inside the build: no mapping file, no output file.
        EXPECT_NE(std::find(p.lines.begin(), p.lines.end(), " No mapping file found in the current directory!"),
                  p.lines.end());
        // The build prints this line when it is done. Its absence proves that the signal arrived
        // inside the build and not after it, where the missing files would have another cause.
        EXPECT_EQ(std::find(p.lines.begin(), p.lines.end(), " MAPPING_BL OK"), p.lines.end());
        EXPECT_EQ(files_named("zirmo_mapping"), std::vector<std::string>{});
        EXPECT_EQ(files_named("sst_"), std::vector<std::string>{});
        return;
    }
    // Stopped between two records: the output kept under its incomplete name holds the records
    // written, the mapping file is complete.
    const std::string prefix = " Output file " + output_2d + " is incomplete (";
    const auto incomplete =
        std::find_if(p.lines.begin(), p.lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    ASSERT_NE(incomplete, p.lines.end()) << tail_text(p.lines);
    // stoi() reads the digits that follow the prefix and stops at the blank: "37 of 400 records
    // written)" gives 37.
    const int written = std::stoi(incomplete->substr(prefix.size()));
    EXPECT_GE(written, 1);
    // 400 would mean that the signal came too late and the run was complete, so the case would not
    // have tested an interruption.
    EXPECT_LT(written, 400);
    // The line is built again from the number that was read, which also checks the part after it,
    // including the total of 400.
    EXPECT_EQ(*incomplete, prefix + std::to_string(written) + " of 400 records written)");
    EXPECT_EQ(*std::next(incomplete), "    => kept as " + output_2d + ".incomplete");
    const Output kept{output_2d + ".incomplete", "sst", "nav_lon", "nav_lat"};
    // The last record counted as written is the one most likely to be damaged by the stop, so that
    // is the one compared with the field, against the source record of the same number.
    check_sea_points_2d(kept, read_mask_2d("orca.nc", "tmask2d"), written, written, tol_open, tol_coast);
    // The mapping was finished before the first record, so it must open under its final name and
    // have the target's 62 columns.
    EXPECT_EQ(io::dims("zirmo_mapping_REG-ORCA.nc", "lon").ni, 62);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun,
                         ::testing::Values(InterruptCase{"SigintWhileBuildingTheMapping",
                                                         Moment::mapping_build,
                                                         {SIGINT},
                                                         130,
                                                         " Run interrupted by SIGINT (status 130)"},
                                           InterruptCase{"SigtermBetweenRecords",
                                                         Moment::records,
                                                         {SIGTERM},
                                                         143,
                                                         " Run interrupted by SIGTERM (status 143)"},
                                           InterruptCase{"SecondSignalWhileUnwinding",
                                                         Moment::records,
                                                         {SIGINT, SIGTERM, SIGINT},
                                                         130,
                                                         " Run interrupted by SIGINT (status 130)"}),
                         CaseName());

} // namespace
