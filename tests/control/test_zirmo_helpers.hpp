// Helpers of the whole runs in process: namelist groups, a run in a directory of its own, and the
// dump that compares two files value for value.
#pragma once

#include "control/zirmo.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace zirmo::test::runs {

/// The items of one namelist group, by name.
using Group = std::map<std::string, std::string>;

/// A text value of a namelist, quoted.
inline std::string q(const std::string& s) { return "'" + s + "'"; }

/// The namelist group `name` of the items `items`, one a line.
inline std::string group(const char* name, const Group& items) {
    std::string s = std::string("&") + name + "\n";
    for (const auto& [k, v] : items) s += "    " + k + " = " + v + "\n";
    return s + "/\n";
}

/// What a run printed and its exit status.
struct RunOutcome {
    int status = -1;
    Lines lines;
};

/// Writes the namelist `nml` in the working directory and runs zirmo on it.
inline RunOutcome run_namelist(const std::string& nml) {
    std::ofstream("namelist") << nml;
    RunOutcome r;
    r.lines = run_captured([&] { r.status = zirmo_main({"-f", "namelist"}); }).lines;
    return r;
}

/// Runs zirmo in the directory `dir` (made, below the working directory) on the namelist `nml`,
/// once `inputs` has written its files there; expects it to complete and returns what it printed.
inline Lines run_in_dir(const std::string& dir, const std::function<void()>& inputs, const std::string& nml) {
    namespace fs = std::filesystem;
    const fs::path home = fs::current_path();
    fs::create_directory(dir);
    fs::current_path(dir);
    inputs();
    const RunOutcome o = run_namelist(nml);
    fs::current_path(home);
    EXPECT_EQ(o.status, 0) << dir << ": " << ::testing::PrintToString(o.lines);
    return o.lines;
}

/// Every value and attribute of a NetCDF file, floats to 9 significant digits and doubles to 17:
/// two dumps are equal only when the values are bit for bit.
inline std::string dump(const std::string& path) { return ncdump(path, "-p 9,17"); }

} // namespace zirmo::test::runs
