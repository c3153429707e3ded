/*
 * Turns the command line into the namelist path stored in the run state, and later prints the
 * configuration once the sizes of both domains are known. Arguments pass through one length check
 * before they are compared or stored. A refused argument, like a request for help, ends in the
 * routine that prints the options and does not return, so the parsing loop needs no error path of
 * its own. The final report reads the state without changing it.
 */
#include "control/mod_init.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <algorithm>
#include <string>

namespace zirmo::mod_init {

namespace {

/// An argument is taken into a text of the length of a path setting; a longer one
/// would be cut into another file name, so it is refused.
std::string_view take_argument(const std::string& arg) {
    const std::string_view a = trim(arg);
    // The length is counted after trimming, so surrounding blanks do not use up the limit, and an
    // argument of exactly path_len characters still passes.
    if (a.size() > mod_conf::path_len) {
        usage(exit_failure, {console::list_text("ERROR: an argument is longer than ", mod_conf::path_len,
                                                " characters, the longest file name that can be given!")});
    }
    return a;
}

} // namespace

void usage(int status, std::vector<std::string> message) {
    const std::vector<std::string> options = console::list_lines(
        {"", "List of command line options:", "", " -f  <namelist_file>  => Specify which namelist file to use", "",
         " -h                   => Show this message", ""});
    // The message comes first and the options follow; with the default empty message, as for -h,
    // only the options are printed.
    message.insert(message.end(), options.begin(), options.end());
    fail(message, status);
}

void get_arguments(mod_conf::RunState& conf, const std::vector<std::string>& args) {
    console::line();
    const std::size_t n = args.size();
    std::size_t i = 0;
    // Only the -f branch advances i, by two; the others end the run. With {"-f", "a", "-f", "b"} i
    // goes 0, 2, 4 and the last name, b, is kept. Without arguments the name already in conf
    // stays.
    while (i < n) {
        const std::string_view a = take_argument(args[i]);
        if (a == "-h") {
            usage(0);
        } else if (a == "-f") {
            // This test must precede the read of args[i + 1]: for a lone "-f", i + 1 and n are
            // both 1 and there is no next element.
            if (i + 1 == n) usage(exit_failure, {console::list_text("ERROR: Missing namelist name!")});
            const std::string_view name = take_argument(args[i + 1]);
            // Catches a forgotten name, as in "-f -h", where the next option would otherwise be
            // taken as the file.
            if (std::find(clist_opt.begin(), clist_opt.end(), name) != clist_opt.end()) {
                usage(exit_failure,
                      {console::list_text("ERROR: ", name, " is definitively not the name of the namelist!")});
            }
            conf.names.cf_nml_zirmo = name;
            i += 2;
        } else {
            usage(exit_failure, {console::list_text("Unknown option: ", a), console::list_text()});
        }
    }
    console::line();
    console::line(" * namelist = ", conf.names.cf_nml_zirmo);
    console::line();
}

void reminder(const mod_conf::RunState& conf) {
    if (conf.noutput.cmethod == "no_xy" && !conf.src.l_int_3d) {
        fail(console::list_lines(
            {"", " ERROR: it makes no sense to use \"no_xy\" as the interpolation method",
             "        if it is not to perform a vertical interpolation (3D)!",
             "        If you really meant \"no_xy\" then:", "           - set \"jplev = 0\" into the namelist",
             "           - fill the \"&n3d\" namelist block", ""}));
    }
    const std::string rule(53, '=');
    console::line();
    console::line();
    console::line(rule);
    console::line("                    Current config:");
    console::line("                    ---------------");
    console::formatted(" Input domain dimension          : " + console::fmt_i(conf.src.ni_in, 5) + "  x" +
                       console::fmt_i(conf.src.nj_in, 5) + "  x" + console::fmt_i(conf.src.nk_in, 4));
    console::formatted(" Output domain dimension         : " + console::fmt_i(conf.trg.ni_out, 5) + "  x" +
                       console::fmt_i(conf.trg.nj_out, 5) + "  x" + console::fmt_i(conf.trg.nk_out, 4));
    console::formatted(" Number of time steps to proceed : " + console::fmt_i(conf.src.ntr, 5));
    // The vertical interpolation is tested first, so the level jplev is reported only when a 3-D
    // source is treated on a single level.
    if (conf.src.l_int_3d) {
        console::line("Type of interpolation           :    3D");
    } else if (conf.src.l3d) {
        console::formatted(" Type of interpolation           : 2D on level " + console::fmt_i(conf.ninput.jplev, 3) +
                           " of " + console::fmt_i(conf.src.nk_in, 4));
    } else {
        console::line("Type of interpolation           :    2D");
    }
    console::line(rule);
    console::line();
    console::line();
}

} // namespace zirmo::mod_init
