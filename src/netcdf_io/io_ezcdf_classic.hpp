// io_ezcdf: the size check of a file of the classic formats.
#pragma once

#include "netcdf_io/io_ezcdf_nc.hpp"

#include <cstdint>
#include <optional>

namespace zirmo::io_ezcdf::nc {

/// The fewest bytes a file of a classic format (CDF-1, CDF-2 or CDF-5) open as `ncid` holds when
/// it is whole: its header, encoded as the format lays it out, and the values of every variable
/// for the records the header counts, without the padding the format may add. Empty for a
/// netCDF-4 file, whose library finds a truncation itself.
std::optional<std::uint64_t> classic_size_needed(int ncid, const call_site& at);

/// Stops the run when the file open as `ncid`, of a classic format, is shorter than
/// `classic_size_needed`: the library would read its missing values as zeros. The report goes
/// through `print_err` under `at.croutine` and names the file and both sizes.
void check_classic_whole(int ncid, const call_site& at);

} // namespace zirmo::io_ezcdf::nc
