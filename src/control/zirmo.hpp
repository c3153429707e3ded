// zirmo: the run driver.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zirmo {

/// Version text printed in the banner.
inline constexpr const char* zirmo_version = "3.0 beta";

/// Exit status of a run that stopped after the stages built so far.
inline constexpr int exit_incomplete = 2;

/// Runs `body` and turns the way it ends into the exit status: the status it returns, the
/// status of a fatal stop, or 1 for an internal error or any other exception (its text goes to
/// standard error). The console is flushed in every case.
int exit_status_of(const std::function<int()>& body);

/// One run of the program with the command-line arguments `args` (without the
/// program name); returns the exit status.
int zirmo_main(const std::vector<std::string>& args);

} // namespace zirmo
