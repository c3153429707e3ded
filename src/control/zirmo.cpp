#include "control/zirmo.hpp"

#include "control/mod_conf.hpp"
#include "control/mod_init.hpp"
#include "support/console.hpp"
#include "support/fatal.hpp"

#include <string>

namespace zirmo {

namespace {

void banner() {
    const std::string rule(58, '=');
    console::line();
    console::line(rule);
    console::line("            Z  I  R  M  O    version ", zirmo_version);
    console::line(rule);
    console::line();
}

} // namespace

int zirmo_main(const std::vector<std::string>& args) {
    mod_conf::RunState conf;
    try {
        banner();
        mod_init::get_arguments(conf, args);
        mod_init::read_nmlst(conf, mod_init::nml_mode_full);
        console::line("ZIRMO stops here: the stages after the namelist are not built yet.");
        console::flush();
        return exit_incomplete;
    } catch (const StopRun& s) {
        console::flush();
        return s.status();
    } catch (const InternalError& e) {
        console::err_line(e.what());
        console::flush();
        return exit_failure;
    }
}

} // namespace zirmo
