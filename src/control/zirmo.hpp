// zirmo: the run driver.
//
// One call of `zirmo_main` is one run: the banner, the command line, the namelist, the source and
// target domains, the configuration block, the output's attributes and information text, then for
// every selected record of the source field its read, its interpolation (2-D or 3-D) and its
// write as the next record of the output file, and at the end the release of the domains and the
// line naming the file created. A completed run ends with status 0, a stopped one with status 1,
// one ended by SIGINT or SIGTERM with 130 or 143.
#pragma once

#include "control/mod_conf.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zirmo {

/// Version text printed in the banner.
inline constexpr const char* zirmo_version = "3.0 beta";

/// Runs `body` and turns the way it ends into the exit status: the status it returns, the
/// status of a fatal stop, or 1 for an internal error or any other exception (its text goes to
/// standard error). The console is flushed in every case.
int exit_status_of(const std::function<int()>& body);

/// One run of the program with the command-line arguments `args` (without the program name);
/// returns the exit status: 0 for a completed run (and for `-h`), 1 for a stopped one, 130 or 143
/// for a run ended by SIGINT or SIGTERM.
int zirmo_main(const std::vector<std::string>& args);

/// Length of the information text of the output file (its global "Info").
inline constexpr std::size_t cextinf_len = 800;

/// The information text of the output file: where the horizontal grid, the vertical grid (3-D
/// interpolation only) and the source field were read, and the method, each setting without its
/// trailing blanks; cut to `cextinf_len` characters. Reads the settings as the target set-up left
/// them (it may have replaced `cf_z_out`).
std::string information_text(const mod_conf::RunState& conf);

/// Reads the attribute set of the source variable into `conf.attributes.vatt_info_f` (and its
/// count) and replaces the texts of its "units" and "long_name" attributes by `cu_out` and
/// `cln_out` when those are not blank; an attribute the source variable lacks is not added.
void source_attributes(mod_conf::RunState& conf);

} // namespace zirmo
