#include "control/mod_init.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <algorithm>

namespace zirmo::mod_init {

namespace {

/// An argument is taken into a text of the length of a path setting; a longer one
/// would be cut into another file name, so it is refused.
std::string_view take_argument(const std::string& arg) {
    const std::string_view a = trim(arg);
    if (a.size() > mod_conf::path_len) {
        console::line("ERROR: an argument is longer than ", mod_conf::path_len,
                      " characters, the longest file name that can be given!");
        usage(exit_failure);
    }
    return a;
}

} // namespace

void usage(int status) {
    console::line();
    console::line("List of command line options:");
    console::line();
    console::line(" -f  <namelist_file>  => Specify which namelist file to use");
    console::line();
    console::line(" -h                   => Show this message");
    console::line();
    stop(status);
}

void get_arguments(mod_conf::RunState& conf, const std::vector<std::string>& args) {
    console::line();
    const std::size_t n = args.size();
    std::size_t i = 0;
    while (i < n) {
        const std::string_view a = take_argument(args[i]);
        if (a == "-h") {
            usage(0);
        } else if (a == "-f") {
            if (i + 1 == n) {
                console::line("ERROR: Missing namelist name!");
                usage(exit_failure);
            }
            const std::string_view name = take_argument(args[i + 1]);
            if (std::find(clist_opt.begin(), clist_opt.end(), name) != clist_opt.end()) {
                console::line("ERROR: ", name, " is definitively not the name of the namelist!");
                usage(exit_failure);
            }
            conf.cf_nml_zirmo = name;
            i += 2;
        } else {
            console::line("Unknown option: ", a);
            console::line();
            usage(exit_failure);
        }
    }
    console::line();
    console::line(" * namelist = ", conf.cf_nml_zirmo);
    console::line();
}

} // namespace zirmo::mod_init
