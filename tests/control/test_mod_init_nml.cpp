/*
 * Checks read_nmlst from the text of a namelist file to the settings it leaves in a RunState, the
 * lines it prints and the way it stops. Each test first enters a ScratchDir, because the namelist
 * is written to and found in the working directory, then runs the reader with the console captured
 * and compares the Outcome with literal values. Two long namelists cover a complete 2-D and a
 * complete 3-D run, with the printed summary compared line by line. The tests after them use short
 * namelists for the mode that only reads, contradictory settings, malformed input and a file that
 * does not exist.
 */
#include "control/mod_init.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using zirmo::mod_conf::RunState;
using zirmo::mod_init::read_nmlst;
using zirmo::test::Outcome;
using zirmo::test::run_captured;
using zirmo::test::ScratchDir;
using Lines = std::vector<std::string>;

namespace {

// The mode in which the groups are read but nothing is derived from them: no output names, no
// vector or time-axis adjustments, no summary.
constexpr auto read_only_mode = zirmo::mod_init::nml_mode::groups;

/// Writes `content` as "zirmo.nml" and makes it the namelist of `conf`.
void write_namelist(RunState& conf, const std::string& content) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // read_nmlst opens the file. A named stream still open at that point could leave the text in
    // its buffer. The path is relative, so a ScratchDir must be alive in the caller.
    std::ofstream("zirmo.nml") << content;
    conf.names.cf_nml_zirmo = "zirmo.nml";
}

// Goes through write_namelist, so it replaces whatever namelist name `conf` had. Settings that a
// test puts into `conf` beforehand are still there when reading starts. A fatal stop comes back in
// the Outcome instead of ending the test program.
Outcome read(RunState& conf, const std::string& content,
             zirmo::mod_init::nml_mode mode = zirmo::mod_init::nml_mode::full) {
    write_namelist(conf, content);
    return run_captured([&] { read_nmlst(conf, mode); });
}

// The count is clamped to the size, so asking for 7 lines of a 3-line output gives those 3 and the
// comparison fails normally, instead of forming an iterator before the beginning.
Lines last(const Lines& l, std::size_t n) { return Lines(l.end() - static_cast<long>(std::min(n, l.size())), l.end()); }

// A 2-D run as users write it: groups in another order, text and a broken n3d group
// between them (jplev is not 0, so n3d is never read), capitals, comments, a repeated
// item and a method name longer than its setting.
const std::string run_2d = R"(! SST from ORCA1 onto a regular grid
&nhtarget                      ! the target first
   LREGOUT    = .true.,
   cf_x_out   = 'spheric'
   cv_lon_out = '1.0', cv_lat_out = "0.5"
   lmout = .F.  rmaskvalue = -9999.
   ewper_out = -1
/
Anything may stand between the groups.
&NINPUT
   ivect   = 0
   lregin  = F
   cf_in   = 'data/sst_orca1.nc'
   cv_in   = 'sst'
   cv_t_in = 'time_counter'
   jt1 = 5,  jt2 = 7
   JPLEV   = 1
   cf_x_in = 'data/mesh_orca1.nc', cv_lon_in = 'nav_lon', cv_lat_in = 'nav_lat'
   cf_lsm_in = 'nan'
   ldrown = .TRUE., ewper = 2
   vmax = 1.E4, vmin = -1.D1
   ismooth = 0
   ismooth = 3      ! the last one wins
/
&n3d cf_z_in = 'never closed
&noutput
   cmethod  = 'bilinear'
   cv_t_out = 'time'
   cv_out   = 'sst'
   cu_out   = 'deg.C'
   cln_out  = 'Sea surface temperature'
   cd_out   = 'out'
   csource  = 'ORCA1', ctarget = 'REG1'
   cextra   = '2010'
/
)";

// A 3-D run of the second component of a vector: the time axis is built
// ("missing_rec"), the output directory and the extra word are blank, ssig_in is
// given whole and then one component again, ssig_out component by component.
const std::string run_3d = R"(&ninput
   ivect = 2, lregin = T, cf_in = 'v.nc', cv_in = 'vomecrty', cv_t_in = 'missing_rec'
   jplev = 0, cf_x_in = 'v.nc', cv_lon_in = 'lon', cv_lat_in = 'lat'
   cf_lsm_in = 'val-', cv_lsm_in = '-1.E20'
/
&n3d
   cf_z_in = 'zin.nc', cv_z_in = 'depth'
   cf_z_out = 'zout.nc', cv_z_out = 'deptht'
   ctype_z_in = 'sigma', ssig_in = 2, 4, 30, 7.0, 2.0, 250., 99.
   SSIG_IN%hmin = 10.
   ctype_z_out = 'z'
   ssig_out%nlevels = 40  ssig_out%HMIN = 5.5
/
&noutput cmethod = 'akima' cv_out = 'vo', csource = 'SRC', ctarget = 'TRG' /
&nhtarget cf_x_out = 'grid.nc', lmout = T, lct = F, t0 = 0.5, t_stp = 86400. /
)";

const std::string minimal_groups = "&ninput jplev = 1 /\n&noutput /\n&nhtarget /\n";

} // namespace

// Covers the freedom of the format: group and key names in either case, both kinds of quotes,
// items separated by commas, blanks or line ends, and logicals written T, F, .true. or .F.
TEST(ReadNmlst, TwoDimensionalRunAsUsersWriteIt) {
    const ScratchDir scratch;
    RunState c;
    const Outcome o = read(c, run_2d);
    // A stop makes the checks below meaningless, so the test ends here and shows the last printed
    // line, which carries the error text. The empty check keeps back() from being called on no
    // lines.
    ASSERT_FALSE(o.stopped) << (o.lines.empty() ? "" : o.lines.back());

    EXPECT_FALSE(c.ninput.lregin);
    EXPECT_TRUE(c.nhtarget.lregout);
    EXPECT_EQ(c.ninput.jt1, 5);
    EXPECT_EQ(c.ninput.jt2, 7);
    EXPECT_EQ(c.ninput.jplev, 1);
    EXPECT_EQ(c.ninput.ismooth, 3);
    EXPECT_EQ(c.ninput.vmax, 1.0E4F);
    // Written as -1.D1 in the namelist: the D exponent is read like an E exponent, giving -10.
    EXPECT_EQ(c.ninput.vmin, -10.0F);
    EXPECT_EQ(c.ninput.ewper, 2);
    EXPECT_EQ(c.nhtarget.ewper_out, -1);
    EXPECT_EQ(c.nhtarget.rmaskvalue, -9999.0F);
    // The text 'bilinear' is cut to the five characters of the setting without a stop. Paths are
    // treated differently: one that is too long ends the run, as FaultsStopWithTheirMessage
    // checks.
    EXPECT_EQ(c.noutput.cmethod.str(), "bilin");
    EXPECT_EQ(c.noutput.cv_t_out.str(), "time");
    // With jplev = 1 the &n3d group is not parsed, so its unclosed quote does no harm and the
    // three n3d settings checked here keep their initial values.
    EXPECT_EQ(c.n3d.cf_z_in.str(), "");
    EXPECT_EQ(c.n3d.ctype_z_in.str(), "z");
    EXPECT_EQ(c.n3d.cv_z_out_name.str(), "");
    EXPECT_FALSE(c.nhtarget.lct);
    // The short name is cv_out, "_", csource, "-", ctarget, "_", cextra and ".nc" joined; the full
    // path puts cd_out and "/" in front, and cpat is just the csource-ctarget pair.
    EXPECT_EQ(c.names.cf_short.str(), "sst_ORCA1-REG1_2010.nc");
    EXPECT_EQ(c.names.cf_out.str(), "out/sst_ORCA1-REG1_2010.nc");
    EXPECT_EQ(c.names.cpat.str(), "ORCA1-REG1");

    // The whole output in order, blank lines included, so a line added, lost or moved in the
    // summary fails the test. The spelling of the messages is part of what is compared and has to
    // match the program's text exactly. The output longitude and latitude names show the
    // cv_lon_out and cv_lat_out texts, 1.0 and 0.5, not nav_lon and nav_lat.
    const Lines expected = {
        " ",
        " Opening namelist \"zirmo.nml\"",
        " ",
        " The current field is NOT a component of a vector!",
        " ",
        " ",
        " Source grid is declared as irregular",
        " ",
        " ",
        " Target grid is declared as regular",
        " ",
        " ",
        " Input source file: data/sst_orca1.nc",
        " ",
        " Method for 2D interoplation: bilin",
        " ",
        " Time record name in source file: time_counter",
        " ",
        " File containing the source grid: data/mesh_orca1.nc",
        " ",
        " Longitude name: nav_lon",
        " ",
        " Latitude name: nav_lat",
        " ",
        " Source grid mask: nan",
        " ",
        " Source mask variable: ",
        " ",
        " Variable to be treated:sst",
        " ",
        " Level to treat: 1",
        " ",
        " Name of variable on the output file:sst",
        " ",
        " Units of variable to be treated:deg.C",
        " ",
        " Long name of variable to be treated:Sea surface temperature",
        " ",
        " Target grid: spheric",
        " ",
        " Longitude on target grid: 1.0",
        " ",
        " Latitude on target grid: 0.5",
        " ",
        " Longitude name on output file: 1.0",
        " ",
        " Latitude name on output file: 0.5",
        " ",
        " Output target land-sea mask file: ",
        " ",
        " Name of land-sea mask variable on target grid: ",
        " ",
        " Output file: out/sst_ORCA1-REG1_2010.nc",
        " ",
        " Shall we use DROWN: T",
        " ",
        " East west periodicity of source grid: 2",
        " ",
        " Masking output file: F",
        " ",
        " Value for masked points in output file: -9999.0",
        " ",
        " East west periodicity of target grid: -1",
        " ",
        " We are going to smooth field sst prior to interpolation!",
        "      => # smoothing itterations: 3",
        " ",
        " Time is not controlled and will be the same than in input file! ",
        " ",
        "                 ---------------------",
        " ",
        " ",
        " ",
        " ",
        " Starting interpolation for config \"ORCA1-REG1\"...",
        " ",
        " ",
        " ",
    };
    EXPECT_EQ(o.lines, expected);
}

TEST(ReadNmlst, ThreeDimensionalRunOfAVectorComponent) {
    const ScratchDir scratch;
    RunState c;
    // Masking is on before the read, and the namelist asks for it as well, so the false found
    // below can only come from the rule for vector components.
    c.nhtarget.lmout = true;
    const Outcome o = read(c, run_3d);
    ASSERT_FALSE(o.stopped) << (o.lines.empty() ? "" : o.lines.back());

    // The seven values of ssig_in fill the components by position: 2, 4, 30, 7.0, 2.0, 250. and
    // 99. The later SSIG_IN%hmin = 10. then replaces only the last one, so hmin is 10 while the
    // other six stay.
    EXPECT_EQ(c.n3d.ssig_in.vtransform, 2);
    EXPECT_EQ(c.n3d.ssig_in.vstretching, 4);
    EXPECT_EQ(c.n3d.ssig_in.nlevels, 30);
    EXPECT_EQ(c.n3d.ssig_in.theta_s, 7.0F);
    EXPECT_EQ(c.n3d.ssig_in.theta_b, 2.0F);
    EXPECT_EQ(c.n3d.ssig_in.tcline, 250.0F);
    EXPECT_EQ(c.n3d.ssig_in.hmin, 10.0F);
    // Only nlevels and hmin of ssig_out are named in the namelist; a component that is not named
    // keeps its initial value, here 0.
    EXPECT_EQ(c.n3d.ssig_out.vtransform, 0);
    EXPECT_EQ(c.n3d.ssig_out.nlevels, 40);
    EXPECT_EQ(c.n3d.ssig_out.hmin, 5.5F);
    EXPECT_EQ(c.n3d.ctype_z_in.str(), "sigma");
    EXPECT_EQ(c.n3d.cv_z_out_name.str(), "deptht"); // copied from cv_z_out
    // The namelist says 'vo', but ivect = 2 replaces the output variable name by "vraw", and the
    // output file name is built from the replaced name.
    EXPECT_EQ(c.noutput.cv_out.str(), "vraw");
    EXPECT_FALSE(c.nhtarget.lmout); // a vector component is never masked
    EXPECT_TRUE(c.nhtarget.lct);    // "missing_rec" asks for a built time axis, whatever lct says
    // The underscore before cextra is written even when cextra is blank, hence "_.nc" at the end.
    EXPECT_EQ(c.names.cf_short.str(), "vraw_SRC-TRG_.nc");
    EXPECT_EQ(c.names.cf_out.str(), "/vraw_SRC-TRG_.nc");
    EXPECT_EQ(c.names.cpat.str(), "SRC-TRG");

    // Differs from the 2-D summary in more than its values. With 'missing_rec' the line naming the
    // source time record is absent, and the time block gives the start 0.5 and the step 86400.0
    // instead. With jplev = 0 a block on the depth vectors is added, where the renamed target
    // vector is the name copied from cv_z_out.
    const Lines expected = {
        " ",
        " Opening namelist \"zirmo.nml\"",
        " ",
        " The current field is a component of a vector!",
        " ",
        " ",
        " Source grid is declared as regular",
        " ",
        " ",
        " Target grid is declared as irregular",
        " ",
        " ",
        " Input source file: v.nc",
        " ",
        " Method for 2D interoplation: akima",
        " ",
        " ",
        " File containing the source grid: v.nc",
        " ",
        " Longitude name: lon",
        " ",
        " Latitude name: lat",
        " ",
        " Source grid mask: val-",
        " ",
        " Source mask variable: -1.E20",
        " ",
        " Variable to be treated:vomecrty",
        " ",
        " Level to treat: 0",
        " ",
        " Name of variable on the output file:vraw",
        " ",
        " Units of variable to be treated:",
        " ",
        " Long name of variable to be treated:",
        " ",
        " Target grid: grid.nc",
        " ",
        " Longitude on target grid: lon",
        " ",
        " Latitude on target grid: lat",
        " ",
        " Longitude name on output file: lon",
        " ",
        " Latitude name on output file: lat",
        " ",
        " Output target land-sea mask file: ",
        " ",
        " Name of land-sea mask variable on target grid: ",
        " ",
        " Output file: /vraw_SRC-TRG_.nc",
        " ",
        " Shall we use DROWN: F",
        " ",
        " East west periodicity of source grid: 0",
        " ",
        " Masking output file: F",
        " ",
        " Value for masked points in output file: 0.0",
        " ",
        " East west periodicity of target grid: 0",
        " ",
        " ",
        "  Going to perform 3D interpolation (jplev = 0): ",
        " ",
        "  => file containing source depth vector: zin.nc",
        "  => name of source depth vector: depth",
        "  => file containing target depth vector: zout.nc",
        "  => name of target depth vector: deptht",
        "  => Target depth vector in output file will be renamed to: deptht",
        " ",
        " Time is controled ! ",
        " Start at: 0.5",
        " Time step is: 86400.0",
        " ",
        " ",
        "                 ---------------------",
        " ",
        " ",
        " ",
        " ",
        " Starting interpolation for config \"SRC-TRG\"...",
        " ",
        " ",
        " ",
    };
    EXPECT_EQ(o.lines, expected);
}

// The input would trigger the derivations of a full read: ivect = 1 would rename cv_out and switch
// lmout off, 'missing_rec' would switch lct on, and csource and ctarget would give the names. In
// this mode the settings must come back just as written, and the names stay blank.
TEST(ReadNmlst, OtherModesOnlyReadTheGroups) {
    const ScratchDir scratch;
    RunState c;
    const Outcome o = read(c,
                           "&ninput ivect = 1, jplev = 0, cv_t_in = 'missing_rec' /\n"
                           "&n3d cv_z_out = 'deptht', cv_z_out_name = 'depth' /\n"
                           "&noutput cv_out = 'u', csource = 'A', ctarget = 'B' /\n&nhtarget lmout = T /\n",
                           read_only_mode);
    ASSERT_FALSE(o.stopped);
    // &n3d is still read in this mode, since jplev is 0. The renaming line appears because
    // cv_z_out_name is given in the namelist; the 3-D run above leaves it out and prints no such
    // line.
    EXPECT_EQ(o.lines, (Lines{" ", " Opening namelist \"zirmo.nml\"",
                              " *** Target depth vector in output file will be renamed to: depth"}));
    // A name given explicitly wins: it is not overwritten by cv_z_out, which is 'deptht' here.
    EXPECT_EQ(c.n3d.cv_z_out_name.str(), "depth");
    EXPECT_EQ(c.noutput.cv_out.str(), "u");
    EXPECT_TRUE(c.nhtarget.lmout);
    EXPECT_FALSE(c.nhtarget.lct);
    EXPECT_TRUE(c.names.cf_short.blank());
    EXPECT_TRUE(c.names.cf_out.blank());
    EXPECT_TRUE(c.names.cpat.blank());
}

TEST(ReadNmlst, SettingsThatContradictThemselvesStopBeforeTheSummary) {
    const std::string ivect_line =
        " Error: while interpolating a component of a vector field: specify ivect=1 or ivect=2 into the namelist!";
    const std::string ivect_meaning =
        " in &ninput: 0 is a scalar field, 1 and 2 the first and second components of a vector";
    struct Case {
        const char* name;
        std::string ninput;
        Lines lines; // every line printed after the namelist's name
    };
    // The last case pins a strict comparison without tolerance. In single precision 1.0000001
    // becomes the next value above 1, about 1.00000012, so the bounds differ by the smallest
    // possible step and the run still has to stop. The message must print enough digits to tell
    // the two apart.
    const std::vector<Case> cases = {
        {"VectorComponentSeven", "ivect = 7", {ivect_line, "     => ivect = 7" + ivect_meaning}},
        {"VectorComponentThree", "ivect = 3, vmin = 1., vmax = 2.", {ivect_line, "     => ivect = 3" + ivect_meaning}},
        // -1 would have the target's coordinates read as the source's.
        {"NegativeVectorComponent", "ivect = -1", {ivect_line, "     => ivect = -1" + ivect_meaning}},
        {"LowerBoundAboveTheUpper",
         "vmin = 40., vmax = -10.",
         {" ERROR: the bounds of the output values contradict each other: vmin = 40.0 is greater than vmax = -10.0 "
          "in &ninput!"}},
        {"LowerBoundJustAboveTheUpper",
         "vmin = 1.0000001, vmax = 1.",
         {" ERROR: the bounds of the output values contradict each other: vmin = 1.0000001 is greater than vmax = "
          "1.0 in &ninput!"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new directory and a new RunState for each case, so neither a namelist nor a setting of
        // one case reaches the next.
        const ScratchDir scratch;
        RunState c;
        const Outcome o =
            read(c, "&ninput jplev = 1, " + k.ninput + " /\n&noutput cv_out = 'sst', csource = 'a' /\n&nhtarget /\n");
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        // The two skipped lines are the blank one and the one naming the namelist. The assertion
        // makes sure they exist before begin() + 2 is formed.
        ASSERT_GE(o.lines.size(), 2U);
        EXPECT_EQ(Lines(o.lines.begin() + 2, o.lines.end()), k.lines);
        // The stop comes before the output names are built, so the path must still be blank.
        EXPECT_TRUE(c.names.cf_out.blank());
    }
}

// The accepted side of the limits tested above. Every case asks for cv_out = 'sst' and lmout = T,
// so the table shows what ivect changes: 1 and 2 give "uraw" and "vraw" and switch masking off,
// while 0 leaves both settings as written.
TEST(ReadNmlst, VectorComponentsAndEqualBoundsAreTaken) {
    struct Case {
        std::string ninput;
        const char* cv_out;
        bool lmout;
    };
    const Case cases[] = {{"ivect = 0", "sst", true},
                          {"ivect = 1", "uraw", false},
                          {"ivect = 2", "vraw", false},
                          {"vmin = 0., vmax = 0.", "sst", true}, // the defaults
                          {"vmin = -3.5, vmax = -3.5", "sst", true},
                          {"vmin = -10., vmax = 40.", "sst", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ninput);
        const ScratchDir scratch;
        RunState c;
        const Outcome o = read(c, "&ninput jplev = 1, " + k.ninput +
                                      " /\n&noutput cv_out = 'sst', csource = 'a', ctarget = 'b' /\n"
                                      "&nhtarget lmout = T /\n");
        EXPECT_FALSE(o.stopped) << (o.lines.empty() ? "" : o.lines.back());
        EXPECT_EQ(c.noutput.cv_out.str(), k.cv_out);
        EXPECT_EQ(c.nhtarget.lmout, k.lmout);
        EXPECT_EQ(c.names.cpat.str(), "a-b");
    }
}

TEST(ReadNmlst, ContradictorySettingsStopAfterTheSummaryBeforeThem) {
    struct Case {
        const char* name;
        std::string content;
        Lines tail; // the last lines printed
    };
    // The two checks happen at different points. The 'spheric' one interrupts the summary right
    // after the target grid is printed, whereas the akima one comes after the closing dashes, just
    // before the line that would announce the interpolation.
    const std::vector<Case> cases = {
        {"SphericWithoutRegularTarget",
         "&ninput jplev = 1 /\n&noutput /\n&nhtarget cf_x_out = 'spheric' /\n",
         {" ", " Target grid: spheric",
          " Problem! If you set \"cf_x_out\" to \"spheric\", then set \"lregout\" to \".TRUE.\"", " "}},
        {"AkimaOnAnIrregularSource",
         "&ninput jplev = 1, lregin = F /\n&noutput cmethod = 'akima' /\n&nhtarget /\n",
         {"                 ---------------------", " ", " ", " ",
          " The Akima method only supports regular input grids!",
          " --> If the grid of the source domain is irregular, ",
          "     please change \"cmethod\" from akima to \"bilin\" into the namelist!"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const ScratchDir scratch;
        RunState c;
        const Outcome o = read(c, k.content);
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        // Only the end of the output is compared, so that the cases need not repeat the summary
        // printed before the stop.
        EXPECT_EQ(last(o.lines, k.tail.size()), k.tail);
        // cpat is the name to look at here: the akima case stops after the summary, which has
        // already printed the output file path.
        EXPECT_TRUE(c.names.cpat.blank());
    }
}

// The value of cmethod is compared with its case, unlike group and key names: 'Akima' gets past
// the check that stops 'akima' on an irregular source. The run completes, which the filled cpat
// confirms.
TEST(ReadNmlst, OnlyTheExactLowerCaseAkimaIsRefusedHere) {
    const ScratchDir scratch;
    RunState c;
    const Outcome o = read(c, "&ninput jplev = 1 /\n&noutput cmethod = 'Akima', csource = 'a', ctarget = 'b' /\n"
                              "&nhtarget /\n");
    EXPECT_FALSE(o.stopped);
    EXPECT_EQ(c.names.cpat.str(), "a-b");
}

// Counterpart of SphericWithoutRegularTarget: the same cf_x_out passes once lregout is true. The
// longitude and latitude entries are then numbers in quotes, and they are kept as text.
TEST(ReadNmlst, SphericWithRegularTargetIsAccepted) {
    const ScratchDir scratch;
    RunState c;
    const Outcome o =
        read(c, "&ninput jplev = 1 /\n&noutput /\n"
                "&nhtarget cf_x_out = 'spheric', lregout = T, cv_lon_out = '0.25', cv_lat_out = '0.5' /\n");
    EXPECT_FALSE(o.stopped);
    EXPECT_EQ(c.nhtarget.cv_lon_out.str(), "0.25");
    EXPECT_EQ(c.nhtarget.cv_lat_out.str(), "0.5");
}

TEST(ReadNmlst, FaultsStopWithTheirMessage) {
    // Exactly as long as the longest path accepted. With one more character cf_in is refused,
    // while csource takes all 400, so that case stops only later, when the names are joined.
    const std::string long400(400, 'a');
    struct Case {
        const char* name;
        std::string content;
        std::string message; // the last line printed
    };
    const std::vector<Case> cases = {
        {"MissingRequiredGroup", "&ninput jplev = 1 /\n&nhtarget /\n",
         " ERROR in namelist file \"zirmo.nml\", group &noutput: the group is missing from the file!"},
        {"MissingN3dFor3D", "&ninput jplev = 0 /\n&noutput /\n&nhtarget /\n",
         " ERROR in namelist file \"zirmo.nml\", group &n3d: the group is missing from the file!"},
        {"UnknownKey", "&ninput jplev = 1\n cv_lon = 'x' /\n&noutput /\n&nhtarget /\n",
         " ERROR in namelist file \"zirmo.nml\", line 2, group &ninput: unknown key cv_lon (closest keys of the "
         "group: cv_lon_in, cv_in, cf_in)!"},
        {"UnknownComponent", "&ninput jplev = 0 /\n&n3d ssig_in%nlevel = 3 /\n&noutput /\n&nhtarget /\n",
         " ERROR in namelist file \"zirmo.nml\", line 2, group &n3d, key ssig_in: unknown component nlevel "
         "(closest components: nlevels, tcline, theta_s)!"},
        {"PathLongerThanItsSetting", "&ninput jplev = 1, cf_in = '" + long400 + "b' /\n&noutput /\n&nhtarget /\n",
         " ERROR in namelist file \"zirmo.nml\", line 1, group &ninput, key cf_in: the value is 401 characters long, "
         "longer than the 400 characters the setting can hold!"},
        {"BathymetryPathLongerThanItsSetting",
         "&ninput jplev = 0 /\n&n3d cf_bathy_in = '" + std::string(81, 'b') + "' /\n&noutput /\n&nhtarget /\n",
         " ERROR in namelist file \"zirmo.nml\", line 2, group &n3d, key cf_bathy_in: the value is 81 characters "
         "long, longer than the 80 characters the setting can hold!"},
        {"OutputFileNameTooLong",
         "&ninput jplev = 1 /\n&noutput cv_out = 'sst', csource = '" + long400 + "' /\n&nhtarget /\n",
         " ERROR: the output file name built from cv_out, csource, ctarget and cextra would be 409 characters long, "
         "more than 400!"},
        {"OutputPathTooLong",
         "&ninput jplev = 1 /\n&noutput cd_out = '" + std::string(395, 'd') + "', cv_out = 'x' /\n&nhtarget /\n",
         " ERROR: the output file path built from cd_out and the output file name would be 403 characters long, "
         "more than 400!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const ScratchDir scratch;
        RunState c;
        const Outcome o = read(c, k.content);
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        ASSERT_FALSE(o.lines.empty());
        // The message has to be the last line printed; what comes before it depends on how far the
        // run got and is not compared.
        EXPECT_EQ(o.lines.back(), k.message);
    }
}

TEST(ReadNmlst, MissingFileStopsWithTheOptionList) {
    const ScratchDir scratch;
    RunState c;
    c.names.cf_nml_zirmo = "nowhere.nml";
    // Calls the reader directly, since read() would write a namelist and point the settings at it.
    // The empty scratch directory guarantees that nowhere.nml does not exist.
    const Outcome o = run_captured([&] { read_nmlst(c, zirmo::mod_init::nml_mode::full); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    // The complete output: the file is looked for before the "Opening namelist" line is printed,
    // so that line must not appear.
    EXPECT_EQ(o.lines, (Lines{"Namelist nowhere.nml cannot be found!", " ", " List of command line options:", " ",
                              "  -f  <namelist_file>  => Specify which namelist file to use", " ",
                              "  -h                   => Show this message", " "}));
}
