// io_ezcdf: the objects that own an open file, for a single operation, a loop over records or
// the output field file.
#include "netcdf_io/io_ezcdf_classic.hpp"
#include "netcdf_io/io_ezcdf_nc.hpp"

#include "support/console.hpp"

#include <cerrno>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace zirmo::io_ezcdf {

// ---- nc_handles -------------------------------------------------------------------------------

nc_handles::nc_handles(nc_handles&& other) noexcept
    : ncid_(std::exchange(other.ncid_, 0)), varid_(std::exchange(other.varid_, 0)),
      created_(std::exchange(other.created_, false)) {}

nc_handles& nc_handles::operator=(nc_handles&& other) noexcept {
    if (this != &other) {
        close_quietly();
        ncid_ = std::exchange(other.ncid_, 0);
        varid_ = std::exchange(other.varid_, 0);
        created_ = std::exchange(other.created_, false);
    }
    return *this;
}

nc_handles::~nc_handles() { close_quietly(); }

nc_handles nc_handles::open_file(std::string_view croutine, std::string_view cf, std::string_view cv) {
    const nc::call_site at{croutine, cf, cv};
    int status = NC_NOERR;
    nc_handles h = try_open(at.cf, status);
    nc::check(status, at);
    nc::check_classic_whole(h.ncid_, at);
    return h;
}

nc_handles nc_handles::open(std::string_view croutine, std::string_view cf, std::string_view cv) {
    nc_handles h = open_file(croutine, cf, cv);
    // Held by `h` already, the file is let go should the look-up stop the run.
    h.varid_ = nc::inq_varid(h.ncid_, {croutine, cf, cv});
    return h;
}

nc_handles nc_handles::try_open(std::string_view cf, int& status) {
    int ncid = 0;
    status = nc_open(nc::c_text(cf).c_str(), NC_NOWRITE, &ncid);
    if (status != NC_NOERR) return {};
    return {ncid, 0, false};
}

nc_handles nc_handles::create(std::string_view croutine, std::string_view cf, std::string_view cv,
                              std::string_view path) {
    const nc::call_site at{croutine, cf, cv};
    const std::string made = nc::c_text(path.empty() ? at.cf : path);
    // A temporary name is the writer's own: without NC_NOCLOBBER the library would follow a link
    // planted there. With it, HDF5 opens the file O_CREAT | O_EXCL, which fails on any name that
    // exists, a link (dangling or not) included.
    const int cmode = NC_NETCDF4 | (path.empty() ? NC_CLOBBER : NC_NOCLOBBER);
    std::error_code ec;
    const bool taken = path.empty() || std::filesystem::exists(std::filesystem::symlink_status(made, ec));
    int ncid = 0;
    const int status = nc_create(made.c_str(), cmode, &ncid);
    if (status != NC_NOERR && !taken) {
        // A creation that fails once the file exists (its disk full) leaves it behind: it is the
        // writer's own, which no one else holds. The failure is reported with the creation's error.
        const int err = errno;
        std::filesystem::remove(made, ec);
        errno = err;
    }
    nc::check_write(status, at);
    return {ncid, 0, true};
}

void nc_handles::close(std::string_view croutine, std::string_view cf, std::string_view cv) {
    if (!is_open()) return;
    // The handles let the file go first: after a failed close the library no longer holds it.
    const int ncid = std::exchange(ncid_, 0);
    varid_ = 0;
    const int status = nc_close(ncid);
    if (std::exchange(created_, false)) {
        nc::check_write(status, {croutine, cf, cv});
    } else {
        nc::check(status, {croutine, cf, cv});
    }
}

bool nc_handles::close_quietly() noexcept {
    const bool closed = ncid_ == 0 || nc_close(ncid_) == NC_NOERR;
    ncid_ = 0;
    varid_ = 0;
    created_ = false;
    return closed;
}

// ---- nc_out_handles ---------------------------------------------------------------------------

nc_out_handles::nc_out_handles(nc_out_handles&& other) noexcept
    : file_(std::move(other.file_)), chunks_(std::move(other.chunks_)), cf_(std::exchange(other.cf_, {})),
      path_(std::exchange(other.path_, {})), lt_(std::exchange(other.lt_, 0)), nrec_(std::exchange(other.nrec_, 0)),
      close_failed_(std::exchange(other.close_failed_, false)) {}

nc_out_handles& nc_out_handles::operator=(nc_out_handles&& other) noexcept {
    if (this != &other) {
        close_incomplete();
        file_ = std::move(other.file_);
        chunks_ = std::move(other.chunks_);
        cf_ = std::exchange(other.cf_, {});
        path_ = std::exchange(other.path_, {});
        lt_ = std::exchange(other.lt_, 0);
        nrec_ = std::exchange(other.nrec_, 0);
        close_failed_ = std::exchange(other.close_failed_, false);
    }
    return *this;
}

nc_out_handles::~nc_out_handles() { close_incomplete(); }

void nc_out_handles::create(std::string_view croutine, std::string_view cf, std::string_view cv, int lt) {
    close_incomplete();
    // The temporary names of the mapping file, made the same way for any file.
    std::string path = temporary_name(cf);
    nc_handles file = nc_handles::create(croutine, cf, cv, path);
    // From here on the file is unfinished: a stop names it as incomplete.
    file_ = std::move(file);
    cf_ = trim(cf);
    path_ = std::move(path);
    lt_ = lt;
    nrec_ = 0;
    close_failed_ = false;
}

void nc_out_handles::reopen_for_chunks(std::string_view croutine, std::string_view cv) {
    close_failed_ = true;
    file_.close(croutine, cf_, cv);
    close_failed_ = false;
    // Still unfinished, the file is named as incomplete should the reopening stop the run.
    chunks_ = h5_handles::open(path_, croutine, cf_, cv);
}

void nc_out_handles::close(std::string_view croutine, std::string_view cv) {
    // Should the close fail, the stop that follows finds the flag: the file is not readable.
    close_failed_ = true;
    if (chunks_.is_open()) {
        chunks_.close(croutine, cf_, cv);
    } else {
        file_.close(croutine, cf_, cv);
    }
    close_failed_ = false;
    nc::put_in_place(path_, cf_, "output file", croutine);
    // An incomplete file of the same name, left before, is out of date now; a directory of that
    // name is not the writer's.
    const std::string kept = incomplete_name(cf_);
    std::error_code failed;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(kept, failed))) {
        std::filesystem::remove(kept, failed);
    }
    cf_.clear();
    path_.clear();
    lt_ = 0;
    nrec_ = 0;
}

void nc_out_handles::close_incomplete() noexcept {
    // A file is unfinished from its creation to its checked close, whether a library holds it or
    // not (between its closing through netCDF and its reopening through HDF5).
    if (cf_.empty()) return;
    // Closed, the file keeps the records already written readable, unless a close fails.
    bool readable = !close_failed_;
    readable = file_.close_quietly() && readable;
    readable = chunks_.close_quietly() && readable;
    try {
        std::ostringstream m;
        m << "Output file " << cf_ << " is incomplete (" << nrec_ << " of " << lt_ << " records written)";
        console::line(m.str());
        std::error_code failed;
        if (!readable) {
            // No reader could open it, and it holds space that a full disk needs.
            std::filesystem::remove(path_, failed);
            console::line("   => it could not be closed and is removed");
        } else {
            // Its time axis is whole and the records not written hold the fill value: under the
            // output's name it would pass for a complete one, with a script that tests whether the
            // output exists as with a reader. It is kept under a name that says what it is.
            const std::string kept = incomplete_name(cf_);
            std::filesystem::rename(path_, kept, failed);
            if (failed) {
                console::line("   => it could not be renamed to ", kept, ": ", failed.message(), "; it stays as ",
                              path_);
            } else {
                console::line("   => kept as ", kept);
            }
        }
        console::flush();
    } catch (...) {
        // Called while a stop unwinds: the lines are lost rather than the stop.
    }
    cf_.clear();
    path_.clear();
    lt_ = 0;
    nrec_ = 0;
    close_failed_ = false;
}

std::string incomplete_name(std::string_view cf) { return std::string(trim(cf)) + ".incomplete"; }

std::string temporary_name(std::string_view cf) {
    std::random_device rd;
    const std::uint64_t nonce = (std::uint64_t{rd()} << 32) ^ std::uint64_t{rd()};
    std::ostringstream m;
    m << trim(cf) << ".tmp." << getpid() << '.' << std::hex;
    m.width(16);
    m.fill('0');
    m << nonce;
    return m.str();
}

} // namespace zirmo::io_ezcdf
