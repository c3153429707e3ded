// Whole runs of the built program on one thread and on several, on the generator's grids (1
// degree onto ORCA1-like in 2-D; in 3-D, 1 degree on 4 levels with smoothing onto an ORCA2-like grid,
// and 2 degrees on 10 z levels onto a smaller ORCA-like grid): the run with OMP_NUM_THREADS=4 prints
// the lines of the run on one thread and writes the same output and mapping files, every value the
// same bit for bit; a second run, which reads the mapping file back, too.
#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <netcdf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace zirmo::test;

namespace {

using Args = std::vector<std::string>;

/// Runs `exe args` in directory `dir` with `OMP_NUM_THREADS=threads`; returns its exit status.
/// Its standard output and error go to `dir`/stdout.txt and `dir`/stderr.txt.
int run_in(const std::string& dir, int threads, const std::string& exe, const Args& args) {
    return run_to_files(exe, args, "cd " + quoted(dir) + " && OMP_NUM_THREADS=" + std::to_string(threads));
}

/// Every variable of a NetCDF file as the bytes of its values, by name.
std::map<std::string, std::string> values_of(const std::string& path) {
    std::map<std::string, std::string> all;
    int ncid = 0;
    EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR) << path;
    int nvars = 0;
    nc_inq_nvars(ncid, &nvars);
    for (int v = 0; v < nvars; ++v) {
        char name[NC_MAX_NAME + 1] = {};
        nc_type type = 0;
        int ndims = 0;
        int dims[NC_MAX_VAR_DIMS] = {};
        nc_inq_var(ncid, v, name, &type, &ndims, dims, nullptr);
        std::size_t n = 1;
        for (int d = 0; d < ndims; ++d) {
            std::size_t len = 0;
            nc_inq_dimlen(ncid, dims[d], &len);
            n *= len;
        }
        std::size_t size = 0;
        nc_inq_type(ncid, type, nullptr, &size);
        std::string bytes(n * size, '\0');
        if (n > 0) {
            EXPECT_EQ(nc_get_var(ncid, v, bytes.data()), NC_NOERR) << path << ": " << name;
        }
        all[name] = bytes;
    }
    nc_close(ncid);
    return all;
}

/// The files of a directory that a run wrote (not its namelist and logs).
std::vector<std::string> netcdf_files(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() == ".nc") names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct ThreadedCase {
    const char* name;
    std::vector<Args> generate;       // command lines of zirmo_gengrid, in the scratch directory
    std::string namelist;             // its paths relative to a run directory below the scratch one
    std::vector<std::string> written; // the files a first run leaves
};

std::vector<ThreadedCase> cases() {
    const std::string regular_to_orca = R"(&ninput
    lregin = .true., cf_in = '../src.nc', cv_in = 'sst', cv_t_in = 'time', jplev = 1,
    cf_x_in = '../src.nc', cv_lon_in = 'lon', cv_lat_in = 'lat', cf_lsm_in = 'missing_value',
    ldrown = .true., ewper = 0, vmin = -10., vmax = 40.
/
&n3d
/
&noutput
    cmethod = 'bilin', cv_t_out = 'time_counter', cv_out = 'sst', cd_out = '.',
    csource = 'REG1', ctarget = 'ORCA1', cextra = 'run'
/
&nhtarget
    lregout = .false., cf_x_out = '../orca.nc', cv_lon_out = 'nav_lon', cv_lat_out = 'nav_lat',
    cf_lsm_out = '../orca.nc', cv_lsm_out = 'tmask2d', lmout = .true., rmaskvalue = -9999., ewper_out = 2
/
)";
    const std::string orca_to_regular = R"(&ninput
    lregin = .false., cf_in = '../sample.nc', cv_in = 'sst', cv_t_in = 'time', jplev = 1,
    cf_x_in = '../sample.nc', cv_lon_in = 'nav_lon', cv_lat_in = 'nav_lat', ewper = 2,
    vmin = -10., vmax = 40.
/
&n3d
/
&noutput
    cmethod = 'bilin', cv_t_out = 'time', cv_out = 'sst', cd_out = '.',
    csource = 'ORCA1', ctarget = 'REG1', cextra = 'run'
/
&nhtarget
    lregout = .true., cf_x_out = '../reg.nc', cv_lon_out = 'lon', cv_lat_out = 'lat', lmout = .false.
/
)";
    // 3-D: every level drowned and smoothed (the first alone, on the threads; the others side by
    // side), interpolated and then taken onto the target's levels.
    const std::string regular_3d_to_orca = R"(&ninput
    lregin = .true., cf_in = '../src3d.nc', cv_in = 'temp', cv_t_in = 'time', jplev = 0,
    cf_x_in = '../src3d.nc', cv_lon_in = 'lon', cv_lat_in = 'lat', cf_lsm_in = 'missing_value',
    ldrown = .true., ewper = 0, vmin = -10., vmax = 40., ismooth = 2
/
&n3d
    cf_z_in = '../src3d.nc', cv_z_in = 'depth', cf_z_out = '../orca.nc', cv_z_out = 'deptht',
    ctype_z_in = 'z', ctype_z_out = 'z'
/
&noutput
    cmethod = 'bilin', cv_t_out = 'time_counter', cv_out = 'temp', cd_out = '.',
    csource = 'REG1', ctarget = 'ORCA2', cextra = '3d'
/
&nhtarget
    lregout = .false., cf_x_out = '../orca.nc', cv_lon_out = 'nav_lon', cv_lat_out = 'nav_lat',
    cf_lsm_out = '../orca.nc', cv_lsm_out = 'tmask', lmout = .true., rmaskvalue = -9999., ewper_out = 2
/
)";
    // 3-D on z levels without smoothing: the bilinear plan on every level, the levels side by side.
    const std::string regular_to_orca_3d = R"(&ninput
    lregin = .true., cf_in = '../temp.nc', cv_in = 'temp', cv_t_in = 'time', jplev = 0,
    cf_x_in = '../temp.nc', cv_lon_in = 'lon', cv_lat_in = 'lat', cf_lsm_in = 'missing_value',
    ldrown = .true., ewper = 0, vmin = -5., vmax = 40.
/
&n3d
    cf_z_in = '../temp.nc', cv_z_in = 'depth', cf_z_out = '../orca3d.nc', cv_z_out = 'deptht',
    cv_z_out_name = 'deptht', ctype_z_in = 'z', ctype_z_out = 'z'
/
&noutput
    cmethod = 'bilin', cv_t_out = 'time_counter', cv_out = 'temp', cd_out = '.',
    csource = 'REG1', ctarget = 'ORCA1', cextra = 'run3d'
/
&nhtarget
    lregout = .false., cf_x_out = '../orca3d.nc', cv_lon_out = 'nav_lon', cv_lat_out = 'nav_lat',
    cf_lsm_out = '../orca3d.nc', cv_lsm_out = 'tmask', lmout = .true., rmaskvalue = -9999., ewper_out = 2
/
)";
    return {
        {"RegularOnZLevelsOntoOrcaLevels",
         {{"regular", "--size", "180x90", "--levels", "10", "--records", "2", "temp.nc"},
          {"orca", "--size", "242x199", "--levels", "12", "orca3d.nc"}},
         regular_to_orca_3d,
         {"temp_REG1-ORCA1_run3d.nc", "zirmo_mapping_REG1-ORCA1.nc"}},
        {"RegularWithLandOntoOrca",
         {{"regular", "--size", "360x180", "--records", "2", "src.nc"},
          {"orca", "--size", "362x292", "--levels", "1", "orca.nc"}},
         regular_to_orca,
         {"sst_REG1-ORCA1_run.nc", "zirmo_mapping_REG1-ORCA1.nc"}},
        {"CurvilinearOntoRegular",
         {{"sample", "--size", "362x292", "--records", "2", "sample.nc"},
          {"regular", "--size", "360x180", "--records", "1", "reg.nc"}},
         orca_to_regular,
         {"sst_ORCA1-REG1_run.nc", "zirmo_mapping_ORCA1-REG1.nc"}},
        {"RegularWithLandOnLevelsOntoOrcaLevels",
         {{"regular", "--size", "360x180", "--levels", "4", "--records", "2", "src3d.nc"},
          {"orca", "--size", "182x149", "--levels", "5", "orca.nc"}},
         regular_3d_to_orca,
         {"temp_REG1-ORCA2_3d.nc", "zirmo_mapping_REG1-ORCA2.nc"}},
    };
}

class ThreadedRun : public ::testing::TestWithParam<ThreadedCase> {};

TEST_P(ThreadedRun, GivesTheLinesAndValuesOfOneThread) {
    const ThreadedCase& c = GetParam();
    const ScratchDir scratch;
    for (const Args& g : c.generate) ASSERT_EQ(run_in(".", 1, ZIRMO_GENGRID_EXE, g), 0) << g.back();
    const std::map<std::string, int> runs{{"one", 1}, {"many", several_threads}};
    for (const auto& [dir, threads] : runs) {
        std::filesystem::create_directory(dir);
        std::ofstream(dir + "/run.nml") << c.namelist;
    }
    // The first run builds the mapping file, the second reads it back.
    for (const char* pass : {"first run", "second run"}) {
        SCOPED_TRACE(pass);
        for (const auto& [dir, threads] : runs) {
            ASSERT_EQ(run_in(dir, threads, ZIRMO_EXE, {"-f", "run.nml"}), 0)
                << dir << ":\n"
                << ::testing::PrintToString(file_lines(dir + "/stdout.txt"));
        }
        const Lines printed = file_lines("one/stdout.txt");
        ASSERT_GT(printed.size(), 20U);
        EXPECT_EQ(file_lines("many/stdout.txt"), printed);
        EXPECT_EQ(file_lines("many/stderr.txt"), file_lines("one/stderr.txt"));

        ASSERT_EQ(netcdf_files("one"), c.written);
        ASSERT_EQ(netcdf_files("many"), c.written);
        for (const std::string& f : c.written) {
            // Header, attributes (the output's actual range among them) and chunking alike.
            EXPECT_EQ(ncdump("many/" + f, "-hs"), ncdump("one/" + f, "-hs")) << f;
            const auto one = values_of("one/" + f);
            const auto many = values_of("many/" + f);
            ASSERT_EQ(one.size(), many.size()) << f;
            for (const auto& [var, bytes] : one) {
                ASSERT_TRUE(many.count(var)) << f << ": " << var;
                EXPECT_GT(bytes.size(), 0U) << f << ": " << var;
                EXPECT_TRUE(many.at(var) == bytes) << f << ": the values of " << var << " differ";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadedRun, ::testing::ValuesIn(cases()), CaseName());

} // namespace
