// Whole runs as batch jobs meet them: a full output or working directory, a link or a read-only
// file where the output goes, runs side by side writing one output name, a run killed outright,
// and a working directory where the mapping file cannot be written.
#include "e2e/e2e_support.hpp"

#include <gtest/gtest.h>

#include <netcdf.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::e2e;
namespace fs = std::filesystem;

namespace {

/// zirmo run with `args` in the directory `dir`, its standard output and error in stdout.txt and
/// stderr.txt of the working directory (a full or read-only `dir` could not hold them).
Program run_in(const std::string& dir, const Args& args) {
    std::ostringstream cmd;
    cmd << "cd " << quoted(dir) << " && " << quoted(ZIRMO_EXE);
    for (const std::string& a : args) cmd << " " << quoted(a);
    cmd << " > " << quoted(fs::absolute("stdout.txt")) << " 2> " << quoted(fs::absolute("stderr.txt"));
    const int rc = std::system(cmd.str().c_str());
    Program p;
    p.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1; // a crash shows as 128 + its signal
    p.lines = file_lines("stdout.txt");
    p.err = file_lines("stderr.txt");
    return p;
}

/// A small file system (tmpfs) mounted on the directory `dir` for the object's lifetime: only
/// the superuser may mount one, so the tests that need it are skipped otherwise.
class Mounted {
  public:
    Mounted(const std::string& dir, const std::string& options, unsigned long flags = 0) : dir_(fs::absolute(dir)) {
        mounted_ = geteuid() == 0 && mount("tmpfs", dir_.c_str(), "tmpfs", flags, options.c_str()) == 0;
    }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;
    ~Mounted() {
        if (mounted_) (void)umount2(dir_.c_str(), MNT_DETACH);
    }
    [[nodiscard]] bool mounted() const { return mounted_; }
    /// Gives the file system `options` and `flags` anew (its size, read-only...), its files kept.
    [[nodiscard]] bool remount(const std::string& options, unsigned long flags = 0) const {
        return mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | flags, options.c_str()) == 0;
    }

  private:
    fs::path dir_;
    bool mounted_ = false;
};

/// Fills the file system of `dir` with the file `dir`/fill until no byte more fits.
void fill_up(const std::string& dir) {
    const std::string block(4096, 'x');
    std::FILE* f = std::fopen((dir + "/fill").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::setvbuf(f, nullptr, _IONBF, 0);
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    while (std::fputc('x', f) != EOF) {
    }
    std::fclose(f);
}

/// The common case run in the directory "work" below the scratch directory, its inputs and its
/// output directory beside it: the mapping file is written in "work".
Nml from_work_folder() {
    Nml n = regular_to_orca();
    for (const char* k : {"cf_in", "cf_x_in"}) n.ninput[k] = q("../src.nc");
    for (const char* k : {"cf_x_out", "cf_lsm_out"}) n.nhtarget[k] = q("../orca.nc");
    n.noutput["cd_out"] = q("../out");
    return n;
}

const std::string output_in_out = "out/sst_REG-ORCA_run.nc";
const std::string mapping = "zirmo_mapping_REG-ORCA.nc";

/// The names in directory `dir`, sorted.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// True when the netCDF library opens `cf`.
bool readable(const std::string& cf) {
    int ncid = 0;
    if (nc_open(cf.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return false;
    nc_close(ncid);
    return true;
}

void make_grids(const std::vector<Args>& grids) {
    for (const Args& g : grids) {
        const Program p = run_program(ZIRMO_GENGRID_EXE, g);
        ASSERT_EQ(p.status, 0) << tail_text(p.lines);
    }
}

// ---- a full disk ---------------------------------------------------------------------------------

enum class Full { output, work };

struct FullCase {
    const char* name;
    Full which;       // the output directory "out", or the working directory "work" of the mapping file
    const char* size; // of the file system mounted there
    bool fill;        // filled before the run: no byte left
};

[[maybe_unused]] void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

class FullDisk : public ::testing::TestWithParam<FullCase> {};

TEST_P(FullDisk, StopsNamingTheFileAndWhyLeavingNothingUnderTheOutputsName) {
    const FullCase& c = GetParam();
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser mounts the small file system of a full disk";
    const ScratchDir scratch;
    make_grids({source_2d, orca_t});
    fs::create_directories("out");
    fs::create_directories("work");
    std::ofstream("run.nml") << from_work_folder().text();
    const Args args{"-f", "../run.nml"};

    // A clean run first, in plain directories.
    const Program clean = run_in("work", args);
    ASSERT_EQ(clean.status, 0) << tail_text(clean.lines);
    const std::string clean_output = file_bytes(output_in_out);
    const std::string clean_mapping = file_bytes("work/" + mapping);
    fs::remove(output_in_out);
    // The output runs find the mapping file; the working-directory runs must build theirs.
    if (c.which == Full::work) fs::remove("work/" + mapping);

    const std::string dir = c.which == Full::output ? "out" : "work";
    const Mounted small(dir, std::string("size=") + c.size);
    if (!small.mounted()) GTEST_SKIP() << "no file system can be mounted here";
    if (c.fill) fill_up(dir);

    const Program p = run_in("work", args);
    // Status 1, no crash of a library's clean-up at exit.
    EXPECT_EQ(p.status, 1) << tail_text(p.lines) << tail_text(p.err);
    EXPECT_TRUE(p.err.empty()) << tail_text(p.err);
    const std::string cf = c.which == Full::output ? "../" + output_in_out : mapping;
    const std::string label = c.which == Full::output ? "P2D_T" : "P2D_MAPPING_AB";
    EXPECT_TRUE(has_block(
        p.lines, error_lines(label, "io_ezcdf", "file " + cf + " cannot be written: no space left on the device")))
        << tail_text(p.lines);
    EXPECT_EQ(std::count_if(p.lines.begin(), p.lines.end(),
                            [](const std::string& l) { return l.find("cannot be written") != l.npos; }),
              1);
    // Nothing under the output's name, no temporary file, no mapping file but the one read.
    EXPECT_FALSE(fs::exists(output_in_out));
    for (const std::string d : {"out", "work"})
        for (const std::string& n : names_in(d)) EXPECT_EQ(n.find(".tmp."), n.npos) << d << "/" << n;
    EXPECT_EQ(fs::exists("work/" + mapping), c.which == Full::output);
    // An output kept as incomplete holds its records readable; one that could not be closed is gone.
    const std::string kept = io::incomplete_name(output_in_out);
    if (fs::exists(kept)) {
        EXPECT_TRUE(readable(kept));
        EXPECT_TRUE(has_block(p.lines, {"    => kept as ../" + kept}));
    }

    // With room again, a rerun is a clean run, and removes what the stopped one left.
    ASSERT_TRUE(small.remount("size=8m"));
    if (c.fill) fs::remove(dir + "/fill");
    const Program again = run_in("work", args);
    ASSERT_EQ(again.status, 0) << tail_text(again.lines);
    EXPECT_EQ(file_bytes(output_in_out), clean_output);
    EXPECT_EQ(file_bytes("work/" + mapping), clean_mapping);
    EXPECT_EQ(names_in("out"), std::vector<std::string>{"sst_REG-ORCA_run.nc"});
}

INSTANTIATE_TEST_SUITE_P(Table, FullDisk,
                         ::testing::Values(FullCase{"OutputFolderWithNoRoomLeft", Full::output, "64k", true},
                                           FullCase{"OutputFolderOfAFewKilobytes", Full::output, "8k", false},
                                           FullCase{"OutputFolderFullWhileDefined", Full::output, "24k", false},
                                           FullCase{"OutputFolderFullAfterARecord", Full::output, "40k", false},
                                           FullCase{"WorkingFolderWithNoRoomLeft", Full::work, "64k", true},
                                           FullCase{"WorkingFolderOfAFewKilobytes", Full::work, "8k", false},
                                           FullCase{"WorkingFolderFullWhileWritten", Full::work, "20k", false}),
                         CaseName());

// ---- what has the output's name ------------------------------------------------------------------

struct NameCase {
    const char* name;
    std::function<void()> plant; // what is there before the run
    std::function<void()> check; // what the run left, besides a complete output under its name
};

[[maybe_unused]] void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class OutputName : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputName, HoldsTheCompleteOutputOfTheRun) {
    const NameCase& c = GetParam();
    const ScratchDir scratch;
    make_grids({source_2d, orca_t});
    std::ofstream("run.nml") << regular_to_orca().text();
    const Program clean = run_program(ZIRMO_EXE, {"-f", "run.nml"});
    ASSERT_EQ(clean.status, 0) << tail_text(clean.lines);
    const std::string clean_output = file_bytes(output_2d);
    fs::remove(output_2d);

    c.plant();
    const mode_t before = umask(027);
    const Program p = run_program(ZIRMO_EXE, {"-f", "run.nml"});
    umask(before);
    EXPECT_EQ(p.status, 0) << tail_text(p.lines);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output_2d)));
    EXPECT_EQ(file_bytes(output_2d), clean_output);
    // A new file, whose mode comes from the umask, whatever had its name before.
    EXPECT_EQ(fs::status(output_2d).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(files_named("sst_REG-ORCA_run.nc"), std::vector<std::string>{"sst_REG-ORCA_run.nc"});
    c.check();
}

const std::string precious = "not an output: left as it is\n";

INSTANTIATE_TEST_SUITE_P(
    Table, OutputName,
    ::testing::Values(NameCase{"ReadOnlyOutputOfAnEarlierRun",
                               [] {
                                   std::ofstream(output_2d) << "an earlier output";
                                   fs::permissions(output_2d, fs::perms::owner_read | fs::perms::group_read);
                               },
                               [] {}},
                      NameCase{"LinkToAnotherFile",
                               [] {
                                   std::ofstream("elsewhere.nc") << precious;
                                   fs::create_symlink("elsewhere.nc", output_2d);
                               },
                               [] { EXPECT_EQ(file_bytes("elsewhere.nc"), precious); }},
                      NameCase{"DanglingLink", [] { fs::create_symlink("away/made.nc", output_2d); },
                               [] { EXPECT_FALSE(fs::exists("away")); }},
                      NameCase{"LinkToADirectory",
                               [] {
                                   fs::create_directory("adir");
                                   fs::create_directory_symlink("adir", output_2d);
                               },
                               [] { EXPECT_TRUE(fs::is_empty("adir")); }},
                      NameCase{"IncompleteOutputOfAnEarlierRun",
                               [] { std::ofstream(io::incomplete_name(output_2d)) << "an interrupted output"; },
                               [] {}}),
    CaseName());

TEST(OutputFolder, ThatIsALinkIsWrittenThrough) {
    const ScratchDir scratch;
    make_grids({source_2d, orca_t});
    fs::create_directory("real");
    fs::create_directory_symlink("real", "linked");
    std::ofstream("run.nml") << with(regular_to_orca(), &Nml::noutput, "cd_out", q("linked")).text();
    const Program p = run_program(ZIRMO_EXE, {"-f", "run.nml"});
    ASSERT_EQ(p.status, 0) << tail_text(p.lines);
    EXPECT_EQ(names_in("real"), std::vector<std::string>{"sst_REG-ORCA_run.nc"});
    EXPECT_EQ(io::dims("linked/sst_REG-ORCA_run.nc", "sst").nt, 3);
}

// ---- runs side by side, a run killed ---------------------------------------------------------

/// `command` started through the shell; its process id.
pid_t spawn_shell(const std::string& command) {
    pid_t pid = 0;
    std::string c = command;
    char sh[] = "/bin/sh";
    char dash_c[] = "-c";
    char* argv[] = {sh, dash_c, c.data(), nullptr};
    return posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

TEST(SideBySide, RunsWritingOneOutputNameLeaveTheWholeOutputOfOne) {
    const ScratchDir scratch;
    make_grids({{"regular", "--size", "120x60", "--records", "6", "src.nc"}, orca_t});
    // Each run its own window of records, so that the outputs differ; all have one name.
    constexpr int runs = 4;
    std::vector<std::string> outputs;
    for (int k = 1; k <= runs; ++k) {
        Nml n = regular_to_orca();
        n.ninput["jt1"] = std::to_string(k);
        n.ninput["jt2"] = std::to_string(k + 2);
        std::ofstream("run_" + std::to_string(k) + ".nml") << n.text();
        const Program alone = run_program(ZIRMO_EXE, {"-f", "run_" + std::to_string(k) + ".nml"});
        ASSERT_EQ(alone.status, 0) << tail_text(alone.lines);
        outputs.push_back(file_bytes(output_2d));
    }
    fs::remove(output_2d);
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<pid_t> pids;
        for (int k = 1; k <= runs; ++k) {
            const std::string nml = "run_" + std::to_string(k) + ".nml";
            pids.push_back(
                spawn_shell("exec " + quoted(ZIRMO_EXE) + " -f " + nml + " > log_" + std::to_string(k) + ".txt 2>&1"));
            ASSERT_GT(pids.back(), 0);
        }
        for (std::size_t k = 0; k < pids.size(); ++k) {
            int rc = -1;
            waitpid(pids[k], &rc, 0);
            EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0)
                << "run " << k + 1 << "\n"
                << tail_text(file_lines("log_" + std::to_string(k + 1) + ".txt"));
        }
        EXPECT_NE(std::find(outputs.begin(), outputs.end(), file_bytes(output_2d)), outputs.end());
        EXPECT_EQ(files_named("sst_REG-ORCA_run.nc"), std::vector<std::string>{"sst_REG-ORCA_run.nc"});
        fs::remove(output_2d);
    }
}

TEST(Killed, RunLeavesOnlyItsTemporaryFile) {
    const ScratchDir scratch;
    make_grids({{"regular", "--size", "120x60", "--records", "400", "src.nc"}, orca_t});
    std::ofstream("run.nml") << regular_to_orca().text();
    Started run({"-f", "run.nml"});
    ASSERT_TRUE(run.spawned());
    const std::string tmp_head = "sst_REG-ORCA_run.nc.tmp." + std::to_string(run.pid()) + ".";
    ASSERT_TRUE(wait_until(run, [&] { return !files_named(tmp_head).empty(); })) << tail_text(run.wait().lines);
    run.signal(SIGKILL);
    const Program p = run.wait();
    ASSERT_EQ(p.status, -1) << "the run ended before it was killed";
    EXPECT_EQ(files_named("sst_REG-ORCA_run.nc"), files_named(tmp_head));
    EXPECT_EQ(files_named(tmp_head).size(), 1U);

    // The temporary file of the killed run is no run's output: a rerun writes its own.
    const Program again = run_program(ZIRMO_EXE, {"-f", "run.nml"});
    ASSERT_EQ(again.status, 0) << tail_text(again.lines);
    EXPECT_EQ(io::dims(output_2d, "sst").nt, 400);
}

// ---- the working directory of the mapping file ------------------------------------------------

struct FolderCase {
    const char* name;
    const char* method;
    bool mapping_there; // a mapping file of the grids is in the working directory already
    bool refused;       // the run stops before its domains are set up
};

[[maybe_unused]] void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyWorkFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ReadOnlyWorkFolder, IsRefusedUpFrontOnlyWhenAMappingFileIsToBeBuilt) {
    const FolderCase& c = GetParam();
    const ScratchDir scratch;
    make_grids({source_2d, orca_t});
    fs::create_directories("out");
    fs::create_directories("work");
    const Nml n = with(from_work_folder(), &Nml::noutput, "cmethod", q(c.method));
    std::ofstream("run.nml") << n.text();
    const Args args{"-f", "../run.nml"};
    if (c.mapping_there) {
        ASSERT_EQ(run_in("work", args).status, 0);
        fs::remove(output_in_out);
    }
    // Read-only for everyone, the superuser included, as a file system mounted read-only; or, for
    // another user, by its permissions.
    std::optional<Mounted> ro;
    if (geteuid() == 0) {
        fs::create_directories("kept");
        if (c.mapping_there) fs::rename("work/" + mapping, "kept/" + mapping);
        ro.emplace("work", "size=1m");
        if (!ro->mounted()) GTEST_SKIP() << "no file system can be mounted here";
        if (c.mapping_there) fs::copy_file("kept/" + mapping, "work/" + mapping);
        ASSERT_TRUE(ro->remount("size=1m", MS_RDONLY));
    } else {
        fs::permissions("work", fs::perms::owner_read | fs::perms::owner_exec);
    }

    const Program p = run_in("work", args);
    if (geteuid() != 0) fs::permissions("work", fs::perms::owner_all);
    const std::string refusal = " ERROR (zirmo): the mapping file " + mapping +
                                " cannot be created: the working directory " + fs::canonical("work").string() +
                                " is not writable";
    if (c.refused) {
        EXPECT_EQ(p.status, 1);
        EXPECT_TRUE(has_block(p.lines, {refusal, " "})) << tail_text(p.lines);
        // Refused before the domains are set up: nothing was read but the namelist.
        EXPECT_EQ(std::find(p.lines.begin(), p.lines.end(), " No mapping file found in the current directory!"),
                  p.lines.end());
        EXPECT_TRUE(fs::is_empty("out"));
    } else {
        EXPECT_EQ(p.status, 0) << tail_text(p.lines);
        EXPECT_EQ(io::dims(output_in_out, "sst").nt, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReadOnlyWorkFolder,
                         ::testing::Values(FolderCase{"BilinearWithoutItsMappingFile", "bilin", false, true},
                                           FolderCase{"BilinearWithItsMappingFile", "bilin", true, false},
                                           FolderCase{"AkimaBuildsNoMappingFile", "akima", false, false}),
                         CaseName());

} // namespace
