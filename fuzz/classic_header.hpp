// A look at the header of a classic NetCDF file (formats CDF-1, CDF-2 and CDF-5) before the
// library parses it.
//
// The netCDF library sizes its tables and buffers by the counts and lengths a classic header
// declares, before it finds the file too short for them: a header of a few bytes that declares
// two thousand million dimensions makes it allocate gigabytes, and, when the allocation fails,
// dereference the null pointer (a crash inside the library, which the file layer cannot prevent).
// The netCDF fuzz target leaves such files out: those whose header declares more than its bytes
// can hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zirmo::fuzz {

/// False when the bytes are a classic NetCDF header (they begin with "CDF" and a version byte of
/// 1, 2 or 5) one of whose counts or lengths exceeds the bytes that follow it; true otherwise
/// (another format, or a header that holds what it declares).
bool classic_header_is_plausible(const std::uint8_t* data, std::size_t size);

} // namespace zirmo::fuzz
