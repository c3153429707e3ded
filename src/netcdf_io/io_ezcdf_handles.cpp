// io_ezcdf: the objects that own an open file, for a single operation, a loop over records or
// the output field file.
#include "netcdf_io/io_ezcdf_classic.hpp"
#include "netcdf_io/io_ezcdf_nc.hpp"

#include "support/console.hpp"

#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

namespace zirmo::io_ezcdf {

// ---- nc_handles -------------------------------------------------------------------------------

nc_handles::nc_handles(nc_handles&& other) noexcept
    : ncid_(std::exchange(other.ncid_, 0)), varid_(std::exchange(other.varid_, 0)) {}

nc_handles& nc_handles::operator=(nc_handles&& other) noexcept {
    if (this != &other) {
        close_quietly();
        ncid_ = std::exchange(other.ncid_, 0);
        varid_ = std::exchange(other.varid_, 0);
    }
    return *this;
}

nc_handles::~nc_handles() { close_quietly(); }

nc_handles nc_handles::open_file(std::string_view croutine, std::string_view cf, std::string_view cv) {
    const nc::call_site at{croutine, cf, cv};
    int ncid = 0;
    nc::check(nc_open(nc::c_text(at.cf).c_str(), NC_NOWRITE, &ncid), at);
    nc_handles h{ncid, 0};
    nc::check_classic_whole(h.ncid_, at);
    return h;
}

nc_handles nc_handles::open(std::string_view croutine, std::string_view cf, std::string_view cv) {
    nc_handles h = open_file(croutine, cf, cv);
    // Held by `h` already, the file is let go should the look-up stop the run.
    h.varid_ = nc::inq_varid(h.ncid_, {croutine, cf, cv});
    return h;
}

nc_handles nc_handles::create(std::string_view croutine, std::string_view cf, std::string_view cv,
                              std::string_view path) {
    const nc::call_site at{croutine, cf, cv};
    const std::string made = nc::c_text(path.empty() ? at.cf : path);
    int ncid = 0;
    nc::check(nc_create(made.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid), at);
    return {ncid, 0};
}

void nc_handles::close(std::string_view croutine, std::string_view cf, std::string_view cv) {
    if (!is_open()) return;
    // The handles let the file go first: after a failed close the library no longer holds it.
    const int ncid = std::exchange(ncid_, 0);
    varid_ = 0;
    nc::check(nc_close(ncid), {croutine, cf, cv});
}

void nc_handles::close_quietly() noexcept {
    if (ncid_ != 0) (void)nc_close(ncid_);
    ncid_ = 0;
    varid_ = 0;
}

// ---- nc_out_handles ---------------------------------------------------------------------------

nc_out_handles::nc_out_handles(nc_out_handles&& other) noexcept
    : file_(std::move(other.file_)), chunks_(std::move(other.chunks_)), cf_(std::exchange(other.cf_, {})),
      lt_(std::exchange(other.lt_, 0)), nrec_(std::exchange(other.nrec_, 0)) {}

nc_out_handles& nc_out_handles::operator=(nc_out_handles&& other) noexcept {
    if (this != &other) {
        close_incomplete();
        file_ = std::move(other.file_);
        chunks_ = std::move(other.chunks_);
        cf_ = std::exchange(other.cf_, {});
        lt_ = std::exchange(other.lt_, 0);
        nrec_ = std::exchange(other.nrec_, 0);
    }
    return *this;
}

nc_out_handles::~nc_out_handles() { close_incomplete(); }

void nc_out_handles::start(nc_handles file, std::string cf, int lt) {
    close_incomplete();
    file_ = std::move(file);
    cf_ = std::move(cf);
    lt_ = lt;
    nrec_ = 0;
}

void nc_out_handles::reopen_for_chunks(std::string_view croutine, std::string_view cv) {
    file_.close(croutine, cf_, cv);
    // Still unfinished, the file is named as incomplete should the reopening stop the run.
    chunks_ = h5_handles::open(cf_, croutine, cf_, cv);
}

void nc_out_handles::close(std::string_view croutine, std::string_view cv) {
    const std::string cf = std::exchange(cf_, {});
    lt_ = 0;
    nrec_ = 0;
    if (chunks_.is_open()) {
        chunks_.close(croutine, cf, cv);
    } else {
        file_.close(croutine, cf, cv);
    }
}

void nc_out_handles::close_incomplete() noexcept {
    // A file is unfinished from its start to its checked close, whether a library holds it or not
    // (between its closing through netCDF and its reopening through HDF5).
    if (cf_.empty()) return;
    // Closing keeps the records already written readable; the status no longer matters.
    file_.close_quietly();
    chunks_.close_quietly();
    try {
        std::ostringstream m;
        m << "Output file " << cf_ << " is incomplete (" << nrec_ << " of " << lt_ << " records written)";
        console::line(m.str());
        // Its time axis is whole and the records not written hold the fill value: under its own
        // name the file would pass for a complete one, with a script that tests whether the
        // output exists as with a reader. It is kept under a name that says what it is.
        const std::string kept = incomplete_name(cf_);
        std::error_code failed;
        std::filesystem::rename(cf_, kept, failed);
        if (failed) {
            console::line("   => it could not be renamed to ", kept, ": ", failed.message());
        } else {
            console::line("   => kept as ", kept);
        }
        console::flush();
    } catch (...) {
        // Called while a stop unwinds: the lines are lost rather than the stop.
    }
    cf_.clear();
    lt_ = 0;
    nrec_ = 0;
}

std::string incomplete_name(std::string_view cf) { return std::string(trim(cf)) + ".incomplete"; }

} // namespace zirmo::io_ezcdf
