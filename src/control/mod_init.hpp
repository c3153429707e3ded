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

/// Reads the command-line arguments (without the program name) into `conf.names.cf_nml_zirmo`
/// and prints the chosen name. Every refused command line prints its message and the
/// option list and stops the run (status 1); `-h` prints the option list and ends it (status 0).
void get_arguments(mod_conf::RunState& conf, const std::vector<std::string>& args);

/// Prints the lines of `message` (each exactly as given), then the list of options, and ends the
/// run with `status`.
[[noreturn]] void usage(int status, std::vector<std::string> message = {});

/// What `read_nmlst` does: read the groups only, or also configure the run from them.
enum class nml_mode {
    groups, // read the groups into the settings
    full    // read them, derive the names of the run, print the summary and check the settings
};

/// Reads the namelist file `conf.names.cf_nml_zirmo` into the namelist groups of `conf`:
/// `ninput`, `noutput` and `nhtarget`, and `n3d` when `jplev` is 0. With `nml_mode::full` it then
/// stops the run (status 1) on `ivect` other than 0, 1 or 2 and on `vmin` above `vmax`, switches
/// to vector-component mode when asked, derives `cf_short`, `cf_out` and `cpat`, sets `lct` for
/// "missing_rec", prints the namelist summary and stops the run on contradictory settings. A missing file, a missing
/// group or a fault in a group stops the run (status 1).
void read_nmlst(mod_conf::RunState& conf, nml_mode mode);

/// Prints the configuration block (sizes of both domains, records to treat, kind of
/// interpolation) once the domains are set up; stops the run (status 1) for the method
/// "no_xy" without a 3-D interpolation.
void reminder(const mod_conf::RunState& conf);

} // namespace zirmo::mod_init
