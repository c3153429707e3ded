// Arrays of the system: the huge-page hint for the storage of large arrays.
#include "support/array.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace zirmo::detail {

void advise_huge_pages(void* p, std::size_t bytes) noexcept {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t last = (start + bytes) / page * page;
    if (page == 0 || last <= first) return;
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace zirmo::detail
