// Whole runs side by side that share one mapping file name: runs of the same csource/ctarget labels
// on other source grids (the same sizes at other longitudes, or other sizes) started together in
// one working directory, as a batch script that reuses its labels by mistake starts them. Each run
// either uses a mapping of its own grids, and gives the output it gives alone, or stops with the
// refusal of a mapping file that does not fit; none ends with status 0 on another grid's mapping.
#include "e2e/e2e_support.hpp"

#include <gtest/gtest.h>

#include <netcdf.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::e2e;

namespace {

constexpr int runs = 6;
constexpr int rounds = 16;
constexpr int records = 3;
const std::string cf_mapping = "zirmo_mapping_REG-ORCA.nc";
const std::string refusal_line = " ERROR (BILIN_2D of mod_bilin_2d): the mapping file " + cf_mapping +
                                 " does not fit the present source and target grids:";

/// Runs zirmo on namelist `nml` in the working directory, its standard output and error in
/// `log`: its exit status (-1 when a signal ended it).
int run_logged(const std::string& nml, const std::string& log) {
    const std::string cmd = quoted(ZIRMO_EXE) + " -f " + quoted(nml) + " > " + quoted(log) + " 2>&1";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

/// Run k of a round: the common case on source `src_<k>.nc`, its output named by its own cextra.
Nml run_nml(int k) {
    Nml n = with_source("../src_" + std::to_string(k) + ".nc");
    n.noutput["cextra"] = q("run" + std::to_string(k));
    n.nhtarget["cf_x_out"] = q("../orca.nc");
    n.nhtarget["cf_lsm_out"] = q("../orca.nc");
    return n;
}

std::string output_of(int k) { return "./sst_REG-ORCA_run" + std::to_string(k) + ".nc"; }

/// Adds `shift` degrees to every longitude of the regular source `cf`.
void shift_longitudes(const std::string& cf, double shift) {
    int ncid = 0, varid = 0, dimid = 0;
    std::size_t n = 0;
    ASSERT_EQ(nc_open(cf.c_str(), NC_WRITE, &ncid), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(ncid, "lon", &varid), NC_NOERR);
    ASSERT_EQ(nc_inq_vardimid(ncid, varid, &dimid), NC_NOERR);
    ASSERT_EQ(nc_inq_dimlen(ncid, dimid, &n), NC_NOERR);
    std::vector<double> lon(n);
    ASSERT_EQ(nc_get_var_double(ncid, varid, lon.data()), NC_NOERR);
    for (double& x : lon) x += shift;
    ASSERT_EQ(nc_put_var_double(ncid, varid, lon.data()), NC_NOERR);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

/// The records of the output `cf`.
std::vector<Array2f> records_of(const std::string& cf) {
    std::vector<Array2f> r;
    for (int jt = 1; jt <= records; ++jt) r.push_back(read_2d(cf, "sst", jt));
    return r;
}

/// Sources of one kind of mistake: one grid per run.
struct SideBySideCase {
    const char* name;
    std::function<void()> make_sources; // writes src_1.nc ... src_<runs>.nc
};

void PrintTo(const SideBySideCase& c, std::ostream* os) { *os << c.name; }

class RunsSideBySide : public ::testing::TestWithParam<SideBySideCase> {};

} // namespace

TEST_P(RunsSideBySide, UseAMappingOfTheirOwnGridsOrStop) {
    const ScratchDir scratch;
    ASSERT_EQ(run_program(ZIRMO_GENGRID_EXE, orca_t).status, 0);
    GetParam().make_sources();
    if (::testing::Test::HasFatalFailure()) return;

    // Each run alone, in a directory of its own: the output and the mapping file it gives.
    std::vector<std::vector<Array2f>> alone(runs + 1);
    std::vector<std::string> mapping_alone(runs + 1);
    for (int k = 1; k <= runs; ++k) {
        const std::string dir = "alone_" + std::to_string(k);
        std::filesystem::create_directory(dir);
        std::filesystem::current_path(dir);
        std::ofstream("run.nml") << run_nml(k).text();
        const Program p = run_program(ZIRMO_EXE, {"-f", "run.nml"});
        ASSERT_EQ(p.status, 0) << tail_text(p.lines);
        alone[static_cast<std::size_t>(k)] = records_of(output_of(k));
        mapping_alone[static_cast<std::size_t>(k)] = file_bytes(cf_mapping);
        std::filesystem::current_path("..");
    }

    // The runs together in one directory, round after round. A round that finds no mapping file
    // starts its runs at once: they all build one, and rename it into place at about the same
    // moment. The next round finds the one left by the round before, its starts a few
    // milliseconds apart.
    std::filesystem::create_directory("together");
    std::filesystem::current_path("together");
    for (int k = 1; k <= runs; ++k) std::ofstream("run_" + std::to_string(k) + ".nml") << run_nml(k).text();
    int n_own = 0, n_refused = 0;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round % 2 == 1) std::filesystem::remove(cf_mapping);
        for (int k = 1; k <= runs; ++k) std::filesystem::remove(output_of(k));
        // Each run is started from a thread of its own and waited for there.
        std::vector<int> status(runs + 1, -1);
        std::vector<std::thread> started;
        for (int k = 1; k <= runs; ++k) {
            if (round % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(round));
            started.emplace_back([k, &status] {
                const std::string id = std::to_string(k);
                status[static_cast<std::size_t>(k)] = run_logged("run_" + id + ".nml", "log_" + id + ".txt");
            });
        }
        for (std::thread& th : started) th.join();
        for (int k = 1; k <= runs; ++k) {
            SCOPED_TRACE("run " + std::to_string(k));
            Program p;
            p.status = status[static_cast<std::size_t>(k)];
            p.lines = file_lines("log_" + std::to_string(k) + ".txt");
            if (p.status == 0) {
                ++n_own;
                EXPECT_TRUE(records_of(output_of(k)) == alone[static_cast<std::size_t>(k)])
                    << "the output differs from the run's alone\n"
                    << tail_text(p.lines);
            } else {
                ++n_refused;
                EXPECT_EQ(p.status, 1) << tail_text(p.lines);
                EXPECT_NE(std::find(p.lines.begin(), p.lines.end(), refusal_line), p.lines.end()) << tail_text(p.lines);
                EXPECT_FALSE(std::filesystem::exists(output_of(k)));
            }
        }
        // What is left under the mapping file's name is one run's whole mapping, and nothing beside.
        const std::string left = file_bytes(cf_mapping);
        EXPECT_NE(std::find(mapping_alone.begin(), mapping_alone.end(), left), mapping_alone.end());
        EXPECT_EQ(files_named(cf_mapping + ".tmp"), std::vector<std::string>{});
    }
    std::filesystem::current_path("..");
    // A round that finds the file of the round before refuses every grid but that file's.
    EXPECT_GE(n_own, rounds / 2);
    EXPECT_GE(n_refused, (runs - 1) * (rounds / 2));
}

INSTANTIATE_TEST_SUITE_P(
    Labels, RunsSideBySide,
    ::testing::Values(SideBySideCase{"SameSizesOtherLongitudes",
                                     [] {
                                         for (int k = 1; k <= runs; ++k) {
                                             const std::string cf = "src_" + std::to_string(k) + ".nc";
                                             Args g = source_2d;
                                             g.back() = cf;
                                             ASSERT_EQ(run_program(ZIRMO_GENGRID_EXE, g).status, 0);
                                             shift_longitudes(cf, 0.4 * (k - 1));
                                         }
                                     }},
                      SideBySideCase{"OtherSizes",
                                     [] {
                                         const char* sizes[runs] = {"120x60", "90x45",  "144x72",
                                                                    "100x50", "120x61", "121x60"};
                                         for (int k = 1; k <= runs; ++k) {
                                             ASSERT_EQ(run_program(ZIRMO_GENGRID_EXE,
                                                                   {"regular", "--size", sizes[k - 1], "--records", "3",
                                                                    "src_" + std::to_string(k) + ".nc"})
                                                           .status,
                                                       0);
                                         }
                                     }}),
    [](const ::testing::TestParamInfo<SideBySideCase>& i) { return std::string(i.param.name); });

// ---- Mapping files of earlier rules ------------------------------------------------------------

namespace {

/// Makes the mapping file `cf` one written before the rules were recorded, as an earlier version
/// of the program wrote it, and keeps a copy of it as "old.nc".
void written_before_the_rules(const std::string& cf) {
    int ncid = 0;
    ASSERT_EQ(nc_open(cf.c_str(), NC_WRITE, &ncid), NC_NOERR);
    ASSERT_EQ(nc_redef(ncid), NC_NOERR);
    ASSERT_EQ(nc_del_att(ncid, NC_GLOBAL, "mapping_rules"), NC_NOERR);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
    std::filesystem::copy_file(cf, "old.nc", std::filesystem::copy_options::overwrite_existing);
}

/// The ORCA-like sample field, a periodic curvilinear source, onto the built regular target.
Nml orca_to_spheric() {
    Nml n = with_source("sample.nc");
    n.ninput["lregin"] = ".false.";
    n.ninput["cv_lon_in"] = q("nav_lon");
    n.ninput["cv_lat_in"] = q("nav_lat");
    n.ninput["ewper"] = "2";
    n.ninput.erase("cf_lsm_in");
    n.ninput["ldrown"] = ".false.";
    n.noutput["csource"] = q("ORCA");
    n.noutput["ctarget"] = q("SPH");
    n.nhtarget = spheric_target();
    return n;
}

std::vector<RunCase> rules_cases() {
    std::vector<RunCase> t;
    const std::string regular_map = "zirmo_mapping_REG-ORCA.nc";
    t.push_back({"OldFileOfARegularSourceIsTaken",
                 {source_2d, orca_t},
                 {},
                 {step(regular_to_orca(), 0, {" No mapping file found in the current directory!"},
                       [regular_map] {
                           std::filesystem::copy_file(output_2d, "built.nc");
                           written_before_the_rules(regular_map);
                       }),
                  step(regular_to_orca(), 0, {" Mapping file " + regular_map + " was found!", ends_created(output_2d)},
                       [] { EXPECT_EQ(read_2d(output_2d, "sst", 3), read_2d("built.nc", "sst", 3)); })}});

    const std::string orca_map = "zirmo_mapping_ORCA-SPH.nc";
    const std::string orca_out = "./sst_ORCA-SPH_run.nc";
    t.push_back(
        {"OldFileOfAPeriodicCurvilinearSourceIsRefusedAndANewOneTaken",
         {{"sample", "--size", "62x50", "--records", "3", "sample.nc"}},
         {},
         {step(orca_to_spheric(), 0, {ends_created(orca_out)},
               [orca_out, orca_map] {
                   std::filesystem::copy_file(orca_out, "built.nc");
                   std::filesystem::remove(orca_out);
                   written_before_the_rules(orca_map);
               }),
          step(orca_to_spheric(), 1,
               {" ERROR (BILIN_2D of mod_bilin_2d): the mapping file " + orca_map +
                    " does not fit the present source and target grids:",
                "      => it was built under earlier mapping rules (version 1, now 2), which changed the search across "
                "the east-west seam of a periodic curvilinear source",
                "      => the file is left as it is: remove it to have it built again for these grids,"},
               [orca_out, orca_map] {
                   EXPECT_FALSE(std::filesystem::exists(orca_out));
                   EXPECT_EQ(file_bytes(orca_map), file_bytes("old.nc"));
                   std::filesystem::remove(orca_map);
               }),
          // Built again, the file records the present rules and the next run takes it.
          step(orca_to_spheric(), 0, {" No mapping file found in the current directory!", ends_created(orca_out)}),
          step(orca_to_spheric(), 0, {" Mapping file " + orca_map + " was found!", ends_created(orca_out)},
               [orca_out] { EXPECT_EQ(read_2d(orca_out, "sst", 2), read_2d("built.nc", "sst", 2)); })}});
    return t;
}

class MappingRulesRun : public ::testing::TestWithParam<RunCase> {};

} // namespace

TEST_P(MappingRulesRun, EndsAsExpected) { run_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rules, MappingRulesRun, ::testing::ValuesIn(rules_cases()), CaseName());
