/*
 * Builds the one-line report for an array that cannot be created and ends the run through `fail`.
 */
#include "support/create.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <sstream>

namespace zirmo::detail {

void refuse_array(std::string_view name, const long long* extents, int rank, std::size_t element_bytes,
                  std::string_view why) {
    std::ostringstream m;
    m << "ERROR: array " << name << " of ";
    // Extents appear as requested, negative ones included: -1 and 4 print as "-1 x 4".
    for (int r = 0; r < rank; ++r) m << (r == 0 ? "" : " x ") << extents[r];
    m << " elements (" << element_bytes << " bytes each) " << why;
    fail({console::list_text(), console::list_text(m.str()), console::list_text()});
}

} // namespace zirmo::detail
