/*
 * Gives tests a private working directory and runs external commands from it. CDL text is written
 * to a file and handed to ncgen, and ncdump turns a NetCDF file back into text; both go through
 * one helper that throws on failure. File names are relative, so a ScratchDir should be alive
 * before they are used. The working directory belongs to the whole process, so scratches must
 * nest, the last made ending first.
 */
#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace zirmo::test {

namespace {

/// Number of scratch directories made so far by this process; it keeps their names apart.
std::atomic<int> scratch_serial{0};

std::string run_command(const std::string& cmd) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run: " + cmd);
    std::string out;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
    // release() gives up ownership so the deleter does not close the stream again; the unique_ptr
    // still closes it if append throws.
    const int rc = pclose(pipe.release());
    if (rc != 0) throw std::runtime_error("command failed (" + std::to_string(rc) + "): " + cmd + "\n" + out);
    return out;
}

} // namespace

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
        // quote added and the word reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

ScratchDir::ScratchDir() : previous_(std::filesystem::current_path()) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
    // Parameterised tests have slashes in their names, which would otherwise nest directories.
    for (char& c : name)
        if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() /
           ("zirmo_" + name + "_" + std::to_string(getpid()) + "_" + std::to_string(scratch_serial++));
    // A process id can recur, so leftovers of an earlier run are cleared first.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
}

ScratchDir::~ScratchDir() {
    // The error_code overloads keep the destructor from throwing; the old directory is restored
    // before the scratch is removed.
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(dir_, ec);
}

std::string ncgen(const std::string& cdl, const std::string& name, const std::string& kind) {
    const std::string cdl_path = name + ".cdl";
    {
        // The inner scope closes and flushes the file before ncgen reads it.
        std::ofstream f(cdl_path);
        f << cdl;
    }
    run_command(std::string(ZIRMO_NCGEN) + " -k " + quoted(kind) + " -o " + quoted(name) + " " + quoted(cdl_path) +
                " 2>&1");
    return name;
}

std::string ncgen_fixture(const std::string& cdl_name, const std::string& nc_name, const std::string& kind) {
    const std::string path = std::string(ZIRMO_TEST_DATA) + "/" + cdl_name;
    // Checked here because file_bytes returns an empty string for a file it cannot open.
    if (!std::filesystem::is_regular_file(path)) throw std::runtime_error("no fixture " + cdl_name);
    return ncgen(file_bytes(path), nc_name, kind);
}

std::string file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

Lines file_lines(const std::string& path) {
    Lines l;
    std::ifstream f(path);
    for (std::string s; std::getline(f, s);) l.push_back(s);
    return l;
}

int run_to_files(const std::string& exe, const std::vector<std::string>& args, const std::string& setup) {
    std::ostringstream cmd;
    // Left unquoted so the shell interprets it, unlike the program and its arguments.
    if (!setup.empty()) cmd << setup << " ";
    cmd << quoted(exe);
    for (const std::string& a : args) cmd << " " << quoted(a);
    cmd << " > stdout.txt 2> stderr.txt";
    const int rc = std::system(cmd.str().c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string ncdump(const std::string& path, const std::string& flags) {
    return run_command(std::string(ZIRMO_NCDUMP) + " " + flags + " " + quoted(path) + " 2>&1");
}

} // namespace zirmo::test
