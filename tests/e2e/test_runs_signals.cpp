// Whole runs as batch jobs end them: stopped by the signals batch systems send before they kill a
// job, started with a signal ignored, held to a file-size or a memory limit, or killed outright.
// Each case checks the exit status, the lines printed and the files the run leaves.
#include "e2e/e2e_support.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::e2e;

namespace {

constexpr int n_records = 400;

/// The common case on the small grids, over 400 records of some milliseconds each: a run that
/// lasts long enough to be signalled between two records.
void long_run_files() {
    const Program src = run_program(ZIRMO_GENGRID_EXE,
                                    {"regular", "--size", "120x60", "--records", std::to_string(n_records), "src.nc"});
    ASSERT_EQ(src.status, 0) << tail_text(src.lines);
    ASSERT_EQ(run_program(ZIRMO_GENGRID_EXE, orca_t).status, 0);
    std::ofstream("run.nml") << regular_to_orca().text();
}

/// True once the run's log holds `line`.
bool logged(const std::string& line) {
    const Lines so_far = file_lines("stdout.txt");
    return std::find(so_far.begin(), so_far.end(), line) != so_far.end();
}

const std::string second_record = " *** treating record #    2";

/// Files of the working directory with a temporary name.
std::vector<std::string> temporary_files() {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().filename().string().find(".tmp") != std::string::npos) found.push_back(e.path().filename());
    return found;
}

/// What a run stopped between two records leaves: its output only as `<output>.incomplete`, whose
/// last record written holds the field, the mapping file complete and no temporary file; `p`
/// prints "incomplete (k of 400 records written)" right after `line`.
void left_as_stopped(const Program& p, const std::string& line) {
    EXPECT_FALSE(std::filesystem::exists(output_2d));
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
    const auto stop = std::find(p.lines.begin(), p.lines.end(), line);
    ASSERT_NE(stop, p.lines.end()) << tail_text(p.lines);
    const std::string prefix = " Output file " + output_2d + " is incomplete (";
    ASSERT_NE(std::next(stop), p.lines.end());
    const std::string& incomplete = *std::next(stop);
    ASSERT_EQ(incomplete.rfind(prefix, 0), 0U) << tail_text(p.lines);
    const int written = std::stoi(incomplete.substr(prefix.size()));
    EXPECT_EQ(incomplete, prefix + std::to_string(written) + " of 400 records written)");
    EXPECT_EQ(*std::next(stop, 2), "    => kept as " + output_2d + ".incomplete");
    EXPECT_EQ(io::dims("zirmo_mapping_REG-ORCA.nc", "lon").ni, 62);
    ASSERT_TRUE(std::filesystem::exists(output_2d + ".incomplete"));
    if (written == 0) return;
    const Output kept{output_2d + ".incomplete", "sst", "nav_lon", "nav_lat"};
    check_sea_points_2d(kept, read_mask_2d("orca.nc", "tmask2d"), written, written, tol_open, tol_coast);
}

// ---- The signals of batch systems ------------------------------------------------------------

struct SignalCase {
    const char* name;
    int sig;
    int status;
    const char* line;
};

// gtest names a failed case by this.
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class BatchSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(BatchSignal, StopsTheRunAsSigtermDoes) {
    const SignalCase& c = GetParam();
    const ScratchDir scratch;
    long_run_files();
    Started run({"-f", "run.nml"});
    ASSERT_TRUE(run.spawned());
    ASSERT_TRUE(wait_until(run, [] { return logged(second_record); })) << tail_text(run.wait().lines);
    run.signal(c.sig);
    const Program p = run.wait();

    EXPECT_EQ(p.status, c.status) << tail_text(p.lines) << tail_text(p.err);
    EXPECT_EQ(std::count(p.lines.begin(), p.lines.end(), c.line), 1) << tail_text(p.lines);
    EXPECT_EQ(p.err, Lines{});
    left_as_stopped(p, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, BatchSignal,
    ::testing::Values(SignalCase{"TerminalGone", SIGHUP, 129, " Run interrupted by SIGHUP (status 129)"},
                      SignalCase{"CpuTimeLimit", SIGXCPU, 152, " Run interrupted by SIGXCPU (status 152)"},
                      SignalCase{"FileSizeLimit", SIGXFSZ, 153,
                                 " Run interrupted by SIGXFSZ (status 153): a file reached the file-size limit"},
                      SignalCase{"SchedulersFirstWarning", SIGUSR1, 138, " Run interrupted by SIGUSR1 (status 138)"},
                      SignalCase{"SchedulersSecondWarning", SIGUSR2, 140, " Run interrupted by SIGUSR2 (status 140)"}),
    CaseName());

// A run started under nohup finds SIGHUP ignored, one started in the background by a script
// SIGINT: sent during the run, the signal changes nothing and the run completes.
TEST(SignalIgnoredAtStart, StaysIgnoredAndTheRunCompletes) {
    for (const int sig : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        const ScratchDir scratch;
        long_run_files();
        // The program inherits the signal ignored, as from nohup or from the shell.
        struct sigaction ignore {
        }, before{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(sig, &ignore, &before);
        Started run({"-f", "run.nml"});
        sigaction(sig, &before, nullptr);
        ASSERT_TRUE(run.spawned());
        ASSERT_TRUE(wait_until(run, [] { return logged(second_record); })) << tail_text(run.wait().lines);
        ASSERT_FALSE(run.ended()) << "the run ended before it could be signalled";
        run.signal(sig);
        const Program p = run.wait();

        EXPECT_EQ(p.status, 0) << tail_text(p.lines) << tail_text(p.err);
        EXPECT_EQ(std::count_if(p.lines.begin(), p.lines.end(),
                                [](const std::string& l) { return l.rfind(" Run interrupted", 0) == 0; }),
                  0);
        ASSERT_NE(std::find(p.lines.begin(), p.lines.end(), ends_created(output_2d)), p.lines.end());
        EXPECT_EQ(io::dims(output_2d, "sst").nt, n_records);
        check_sea_points_2d(orca_output, read_mask_2d("orca.nc", "tmask2d"), n_records, n_records, tol_open, tol_coast);
    }
}

// A file-size limit (ulimit -f, in blocks of 512 or 1024 bytes as the shell counts them): the write
// that passes it fails first, and the stop it makes is the stop of SIGXFSZ, named as such. The
// mapping file is built by a run without the limit, so the output is the file that reaches it.
TEST(FileSizeLimit, TheFailedWriteStopsTheRunAsItsSignal) {
    const ScratchDir scratch;
    long_run_files();
    ASSERT_EQ(run_program(ZIRMO_EXE, {"-f", "run.nml"}).status, 0);
    std::filesystem::remove(output_2d);

    const int status = run_to_files(ZIRMO_EXE, {"-f", "run.nml"}, "ulimit -f 40 &&");
    const Program p{status, file_lines("stdout.txt"), file_lines("stderr.txt")};
    EXPECT_EQ(p.status, 153) << tail_text(p.lines) << tail_text(p.err);
    const std::string line = " Run interrupted by SIGXFSZ (status 153): a file reached the file-size limit";
    EXPECT_EQ(std::count(p.lines.begin(), p.lines.end(), line), 1) << tail_text(p.lines);
    // The failed write is reported before, naming the output and the limit.
    const auto stop = std::find(p.lines.begin(), p.lines.end(), line);
    EXPECT_NE(
        std::find(p.lines.begin(), stop, " file " + output_2d + " cannot be written: the file-size limit is reached"),
        stop)
        << tail_text(p.lines);
    // The file cut at the limit cannot be closed, which no reader could open: it is removed.
    ASSERT_NE(stop, p.lines.end());
    ASSERT_NE(std::next(stop, 2), p.lines.end());
    EXPECT_EQ(*std::next(stop), " Output file " + output_2d + " is incomplete (0 of 400 records written)");
    EXPECT_EQ(*std::next(stop, 2), "    => it could not be closed and is removed");
    EXPECT_FALSE(std::filesystem::exists(output_2d));
    EXPECT_FALSE(std::filesystem::exists(output_2d + ".incomplete"));
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
}

// ---- Memory --------------------------------------------------------------------------------

// A target of 7200 x 3600 points under a limit of 340 MB of address space: the target's arrays
// (7 bytes a point, 181 MB) are had, the bilinear scheme's longitudes spread over the target (8
// bytes a point, 207 MB) cannot be, whatever the 50 to 150 MB the libraries take.
TEST(MemoryLimit, TheArrayThatCannotBeHadIsNamed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
    const ScratchDir scratch;
    ASSERT_EQ(run_program(ZIRMO_GENGRID_EXE, source_2d).status, 0);
    Nml n = regular_to_orca();
    n.noutput["ctarget"] = q("SPH");
    n.nhtarget = spheric_target();
    n.nhtarget["cv_lon_out"] = q("0.05");
    n.nhtarget["cv_lat_out"] = q("0.05");
    std::ofstream("run.nml") << n.text();
    const int status =
        run_to_files(ZIRMO_EXE, {"-f", "run.nml"}, "ulimit -v " + std::to_string(340 * 1024) + " && OMP_NUM_THREADS=1");
    const Lines lines = file_lines("stdout.txt");
    EXPECT_EQ(status, 1) << tail_text(lines);
    EXPECT_EQ(lines.back(), " ");
    EXPECT_EQ(lines.end()[-2], " ERROR: array x_spread of 7200 x 3600 elements (8 bytes each) cannot be allocated")
        << tail_text(lines);
    EXPECT_EQ(file_lines("stderr.txt"), Lines{});
    EXPECT_EQ(files_named("sst_"), std::vector<std::string>{});
    EXPECT_EQ(files_named("zirmo_mapping"), std::vector<std::string>{});
}

// ---- A run killed outright -----------------------------------------------------------------

// Its log, written to a file, holds every line printed before it was killed, each whole: the lines
// of a run that completes, up to the record it was treating at least.
TEST(KilledRun, ItsLogHoldsEveryLinePrintedBeforeTheKill) {
    const ScratchDir scratch;
    long_run_files();
    ASSERT_EQ(run_program(ZIRMO_EXE, {"-f", "run.nml"}).status, 0);
    const Lines complete = file_lines("stdout.txt");
    std::filesystem::remove(output_2d);
    std::filesystem::remove("zirmo_mapping_REG-ORCA.nc");

    const std::string fifth_record = " *** treating record #    5";
    Started run({"-f", "run.nml"});
    ASSERT_TRUE(run.spawned());
    ASSERT_TRUE(wait_until(run, [&] { return logged(fifth_record); })) << tail_text(run.wait().lines);
    run.signal(SIGKILL);
    const Program p = run.wait();
    EXPECT_EQ(p.status, -1);

    std::ifstream f("stdout.txt", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n') << "the log ends inside a line";
    const auto fifth = std::find(complete.begin(), complete.end(), fifth_record);
    ASSERT_NE(fifth, complete.end());
    ASSERT_GT(p.lines.size(), static_cast<std::size_t>(fifth - complete.begin()));
    ASSERT_LE(p.lines.size(), complete.size());
    EXPECT_TRUE(std::equal(p.lines.begin(), p.lines.end(), complete.begin())) << tail_text(p.lines);
}

} // namespace
