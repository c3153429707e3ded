// io_ezcdf: the land-sea mask readers (2-byte integers, read as stored).
#include "netcdf_io/io_ezcdf_nc.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <string>
#include <vector>

namespace zirmo::io_ezcdf {

namespace {

// The label goes into the call site, so failures met while reading carry it, as do the messages
// the reader raises itself.
constexpr std::string_view label_mask_2d = "GETMASK_2D";
constexpr std::string_view label_mask_3d = "GETMASK_3D";

/// "  => mask <cv> of <cf> is <ni> x <nj>, the data <nx> x <ny>".
std::string shapes_line(std::string_view cf, std::string_view cv, int ni, int nj, int nx, int ny) {
    // Takes the file's shape first and the array's second, so a caller that swaps the pairs
    // produces a misleading report.
    return console::list_text("  => mask ", cv, " of ", cf, " is", ni, " x", nj, ", the data", nx, " x", ny);
}

} // namespace

// Reads one horizontal slice into the mask. The shape comes from dims before the file is opened
// for reading, and the rank found there (levels or not, time or not) picks one of four windows for
// get_vara.
void getmask_2d(std::string_view cf, std::string_view cv, View<std::int16_t, 2> mask, std::optional<int> jlev) {
    cf = trim(cf);
    cv = trim(cv);
    const nc::call_site at{label_mask_2d, cf, cv};

    int lev = 1;
    if (jlev) {
        if (*jlev <= 0) print_err(label_mask_2d, "you cannot specify a level jlev <= 0");
        lev = *jlev;
        console::line("Getting mask at level", *jlev);
    }

    const var_dims d = dims(cf, cv);
    const int ni = mask.extent(0);
    const int nj = mask.extent(1);
    // This check must come before the read: get_vara fills or cuts to the array's size without
    // complaint, so a mismatch would scramble the mask's rows.
    if (ni != d.ni || nj != d.nj) {
        // The report names the mask's file and both shapes besides the message.
        std::vector<std::string> block =
            error_block(label_mask_2d, "io_ezcdf", "data and mask file dont have same horizontal dimensions");
        // Goes in just ahead of the block's last line, so the block must not be empty.
        block.insert(block.end() - 1, shapes_line(cf, cv, d.ni, d.nj, ni, nj));
        fail(block);
    }

    nc_handles h = nc::open_var(at);
    const bool has_time = d.nt != -1;
    if (d.nk > 0) {
        if (!jlev) {
            console::line(label_mask_2d,
                          ": WARNING => mask is 3D, should specify a level to extract, defaulting to 1st level!");
        }
        // Entries run i, j, level, time, and the time entry is fixed at the first record. With
        // jlev = 3 the library gets start {0, 2, 0, 0}, slowest dimension first.
        if (has_time)
            nc::get_vara(h.ncid(), h.varid(), {1, 1, lev, 1}, {ni, nj, 1, 1}, mask, at);
        else
            nc::get_vara(h.ncid(), h.varid(), {1, 1, lev}, {ni, nj, 1}, mask, at);
    } else {
        // Level 1 is accepted for a mask without levels, since it can only mean the single slice
        // there is.
        if (jlev && *jlev > 1) print_err(label_mask_2d, "you want mask at a given level (jlev > 1) but mask is 2D!!!");
        if (has_time)
            nc::get_vara(h.ncid(), h.varid(), {1, 1, 1}, {ni, nj, 1}, mask, at);
        else
            nc::get_vara(h.ncid(), h.varid(), {1, 1}, {ni, nj}, mask, at);
    }
    nc::close(h, at);
}

void getmask_3d(std::string_view cf, std::string_view cv, View<std::int16_t, 3> mask, std::optional<int> jz1,
                std::optional<int> jz2) {
    cf = trim(cf);
    cv = trim(cv);
    const nc::call_site at{label_mask_3d, cf, cv};

    int kz1 = 1;
    int kz2 = mask.extent(2);
    // The bounds count only as a pair; otherwise the levels run from 1 to the mask's third extent.
    if (jz1 && jz2) {
        kz1 = *jz1;
        kz2 = *jz2;
        if (kz1 <= 0) print_err(label_mask_3d, "you cannot specify a level jz1 <= 0");
    }

    const var_dims d = dims(cf, cv);
    if (d.nk < 1) {
        // The file and variable names are placed ahead of the standard error block.
        std::vector<std::string> block{console::list_text("mask 3D file => ", cf),
                                       console::list_text("mask 3D name => ", cv)};
        const std::vector<std::string> report = error_block(label_mask_3d, "io_ezcdf", "mask is not 3D");
        block.insert(block.end(), report.begin(), report.end());
        fail(block);
    }
    // Both bounds are included: jz1 = 3 and jz2 = 7 give 5 levels, which must equal the mask's
    // third extent.
    const int nz = kz2 - kz1 + 1;
    if (mask.extent(0) != d.ni || mask.extent(1) != d.nj || nz != mask.extent(2)) {
        using console::list_text;
        fail({list_text(), list_text("ERROR in ", label_mask_3d, " (io_ezcdf): "),
              list_text("data and mask file dont have same dimensions"),
              list_text("  => nx, ny, nk =", d.ni, d.nj, d.nk),
              list_text("  => lx, ly, lz =", mask.extent(0), mask.extent(1), mask.extent(2)),
              list_text("  => mask ", cv, " of ", cf), list_text()});
    }

    nc_handles h = nc::open_var(at);
    // With a time dimension the window needs a fourth entry, which holds the read to the first
    // record.
    if (d.nt != -1)
        nc::get_vara(h.ncid(), h.varid(), {1, 1, kz1, 1}, {d.ni, d.nj, nz, 1}, mask, at);
    else
        nc::get_vara(h.ncid(), h.varid(), {1, 1, kz1}, {d.ni, d.nj, nz}, mask, at);
    nc::close(h, at);
}

} // namespace zirmo::io_ezcdf
