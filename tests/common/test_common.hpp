// Helpers shared by the tests.
#pragma once

#include "support/console.hpp"
#include "support/fatal.hpp"
#include "support/threads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zirmo::test {

using Lines = std::vector<std::string>;

inline Lines concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// True when `block` appears in `lines` as consecutive lines.
inline bool has_block(const Lines& lines, const Lines& block) {
    return std::search(lines.begin(), lines.end(), block.begin(), block.end()) != lines.end();
}

/// The four lines of a failed check of unit `unit`, reported under `label`.
inline Lines error_lines(const std::string& label, const std::string& unit, const std::string& message) {
    return {" ", " ERROR in " + label + " (" + unit + "): ", " " + message, " "};
}

/// Names the cases of a parameterised test after their `name` field.
struct CaseName {
    template <class P> std::string operator()(const ::testing::TestParamInfo<P>& p) const {
        return std::string(p.param.name);
    }
};

/// A fresh directory that is the working directory for the scratch's lifetime.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return dir_; }

  private:
    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

/// Writes `cdl` to `<name>.cdl` in the working directory and turns it into `<name>` with ncgen.
/// `kind` is ncgen's format ("nc4", "classic", "64-bit offset"...). Returns the path of the NetCDF file.
std::string ncgen(const std::string& cdl, const std::string& name, const std::string& kind = "nc4");

/// Turns the fixture `tests/data/<cdl_name>` into a NetCDF file `<nc_name>` in the working directory.
std::string ncgen_fixture(const std::string& cdl_name, const std::string& nc_name, const std::string& kind = "nc4");

/// `s` as one word of a shell command line (single-quoted).
std::string quoted(const std::string& s);

/// The text that `ncdump <flags> <path>` prints.
std::string ncdump(const std::string& path, const std::string& flags = "-h");

/// The bytes of a file.
std::string file_bytes(const std::string& path);

/// The lines of a text file (none when it cannot be read).
Lines file_lines(const std::string& path);

/// Runs the program `exe` with `args` through the shell, its standard output and error going to
/// stdout.txt and stderr.txt of the directory it runs in. `setup`, when given, is put before the
/// command as shell words (a `cd dir &&`, variables of its environment). Returns its exit status,
/// -1 when it did not exit.
int run_to_files(const std::string& exe, const std::vector<std::string>& args, const std::string& setup = "");

/// What a call printed, and whether it ended the run.
struct Outcome {
    bool stopped = false;               // the call ended the run through the fatal stop
    int status = 0;                     // its exit status when stopped
    std::vector<std::string> lines;     // standard output
    std::vector<std::string> err_lines; // standard error
};

/// Runs `f` with the console captured.
template <class F> Outcome run_captured(F&& f) {
    Outcome o;
    console::Capture cap;
    try {
        std::forward<F>(f)();
    } catch (const StopRun& s) {
        o.stopped = true;
        o.status = s.status();
    }
    o.lines = cap.lines();
    o.err_lines = cap.err_lines();
    return o;
}

/// Sets the thread count of the parallel loops for its lifetime, and gives the one before back.
class ThreadCount {
  public:
    explicit ThreadCount(int n) : previous_(threads::count()) { threads::set_count(n); }
    ~ThreadCount() { threads::set_count(previous_); }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;

  private:
    int previous_;
};

/// The thread counts a faster form is compared on: one, and several.
inline constexpr int several_threads = 4;

/// What `f` gives when run on `n` threads.
template <class F> auto on_threads(int n, F&& f) {
    ThreadCount count(n);
    return std::forward<F>(f)();
}

} // namespace zirmo::test
