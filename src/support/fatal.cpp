#include "support/fatal.hpp"

#include "support/array.hpp"
#include "support/console.hpp"

#include <sstream>

namespace zirmo {

void stop(int status) {
    console::flush();
    throw StopRun(status);
}

namespace detail {

void assertion_failed(const char* cond, const std::string& what, const char* file, int line) {
    std::ostringstream m;
    m << file << ':' << line << ": internal error: " << what << " (" << cond << ')';
    throw InternalError(m.str());
}

void index_out_of_range(int rank, int dim, long long index, long long extent) {
    std::ostringstream m;
    if (dim == 0) {
        m << "index into an array of rank " << rank << " that is not created";
    } else {
        m << "index " << index << " of dimension " << dim << " outside 1.." << extent << " (rank " << rank << ')';
    }
    throw InternalError(m.str());
}

} // namespace detail

} // namespace zirmo
