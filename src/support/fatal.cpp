/*
 * Ends a run by exception: a failed check prints its block and leaves through `stop`, while a
 * broken internal condition throws `InternalError` with its message and prints nothing here.
 */
#include "support/fatal.hpp"

#include "support/array.hpp"
#include "support/console.hpp"
#include "support/interrupt.hpp"
#include "support/text.hpp"

#include <sstream>

namespace zirmo {

void stop(int status) {
    // Comes before the flush because it may print the signal's line; a status other than 1 is
    // kept.
    if (status == exit_failure) status = interrupt::failed_check_status();
    console::flush();
    throw StopRun(status);
}

void fail(const std::vector<std::string>& lines, int status, fail_stream to) {
    for (const std::string& l : lines) {
        if (to == fail_stream::err)
            console::err_formatted(l);
        else
            console::formatted(l);
    }
    stop(status);
}

std::vector<std::string> error_block(std::string_view routine, std::string_view unit, std::string_view message) {
    using console::list_text;
    // Routine "remap  " and unit "grid" give " ERROR in remap (grid): "; the empty calls give
    // lines of one blank.
    return {list_text(), list_text("ERROR in ", trim(routine), " (", unit, "): "), list_text(trim(message)),
            list_text()};
}

namespace detail {

void assertion_failed(const char* cond, const std::string& what, const char* file, int line) {
    std::ostringstream m;
    m << file << ':' << line << ": internal error: " << what << " (" << cond << ')';
    throw InternalError(m.str());
}

void index_out_of_range(int rank, int dim, long long index, long long extent) {
    std::ostringstream m;
    // Dimensions count from 1, so 0 marks an array not created, and `index` and `extent` go
    // unused.
    if (dim == 0) {
        m << "index into an array of rank " << rank << " that is not created";
    } else {
        m << "index " << index << " of dimension " << dim << " outside 1.." << extent << " (rank " << rank << ')';
    }
    throw InternalError(m.str());
}

} // namespace detail

} // namespace zirmo
