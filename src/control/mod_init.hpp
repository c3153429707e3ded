// mod_init: the command line and the namelist of a run.
#pragma once

#include "control/mod_conf.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zirmo::mod_init {

/// Option names that are refused as a namelist file name.
inline constexpr std::array<std::string_view, 3> clist_opt{"-h", "-p", "-f"};

/// Reads the command-line arguments (without the program name) into `conf.cf_nml_zirmo`
/// and prints the chosen name. Every refused command line prints its message and the
/// option list and stops the run (status 1); `-h` prints the option list and ends it (status 0).
void get_arguments(mod_conf::RunState& conf, const std::vector<std::string>& args);

/// Prints the list of options and ends the run with `status`.
[[noreturn]] void usage(int status);

} // namespace zirmo::mod_init
