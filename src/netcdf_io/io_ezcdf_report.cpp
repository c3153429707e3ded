// io_ezcdf: the error reports of the file layer.
#include "netcdf_io/io_ezcdf.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <netcdf.h>

namespace zirmo::io_ezcdf {

namespace {

constexpr std::string_view stars = "************************************************";
/// The library's message is printed cut to this many characters.
constexpr std::size_t max_message = 80;

} // namespace

void sherr(int ierr, std::string_view croutine, std::string_view cf, std::string_view cv) {
    if (ierr == NC_NOERR) return;
    using console::list_text;
    fail({list_text(), list_text(stars), list_text("Error occured in procedure ", trim(croutine), " !"), list_text(),
          list_text("Treated file     = ", trim(cf)), list_text("Treated variable = ", trim(cv)), list_text(),
          list_text("--> aborting program"), list_text(), list_text("Netcdf message was :"),
          list_text(cut_text(nc_strerror(ierr), max_message)), list_text(), list_text(stars), list_text()});
}

void print_err(std::string_view crout, std::string_view cmess) { fail(error_block(crout, "io_ezcdf", cmess)); }

} // namespace zirmo::io_ezcdf
