// zirmo: the run driver.
#pragma once

#include <string>
#include <vector>

namespace zirmo {

/// Version text printed in the banner.
inline constexpr const char* zirmo_version = "3.0 beta";

/// Exit status of a run that stopped after the stages built so far.
inline constexpr int exit_incomplete = 2;

/// One run of the program with the command-line arguments `args` (without the
/// program name); returns the exit status.
int zirmo_main(const std::vector<std::string>& args);

} // namespace zirmo
