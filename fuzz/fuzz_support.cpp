#include "fuzz_support.hpp"

#include <netcdf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include <unistd.h>

namespace zirmo::fuzz {

namespace {

/// The scratch directory of the process, removed when the process ends.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zirmo_fuzz_XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) {
            std::perror("zirmo fuzz: mkdtemp");
            std::abort();
        }
        dir_ = tmpl;
    }
    ~ScratchDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return dir_; }

  private:
    std::filesystem::path dir_;
};

} // namespace

std::string scratch_path(std::string_view name) {
    // One directory for the whole process: libFuzzer calls the target many times in one process.
    static const ScratchDirectory dir;
    return (dir.path() / std::string(name)).string();
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!f) finding("cannot write the scratch file " + path);
}

void finding(std::string_view what, const std::vector<std::string>& lines) {
    std::cerr << "\n=== zirmo fuzz finding: " << what << "\n";
    for (const std::string& l : lines) std::cerr << "  |" << l << "\n";
    std::cerr.flush();
    std::abort();
}

void expect_no_open_file() {
    // The library gives an opened file the first free entry of its table of open files: the id of
    // a file opened now is that of the first input's unless some file was left open since.
    static const std::string probe = [] {
        const std::string p = scratch_path("probe.nc");
        int ncid = 0;
        if (nc_create(p.c_str(), NC_CLOBBER, &ncid) != NC_NOERR || nc_close(ncid) != NC_NOERR) {
            finding("cannot make the probe file " + p);
        }
        return p;
    }();
    static const int first_id = [] {
        int ncid = 0;
        if (nc_open(probe.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) finding("cannot open the probe file");
        nc_close(ncid);
        return ncid;
    }();
    int ncid = 0;
    if (nc_open(probe.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) finding("cannot open the probe file");
    nc_close(ncid);
    if (ncid != first_id) finding("a file was left open by the file layer");
}

bool has_message(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        if (l.find_first_not_of(' ') != std::string::npos) return true;
    }
    return false;
}

} // namespace zirmo::fuzz
