#include "control/zirmo.hpp"

#include "control/mod_conf.hpp"
#include "control/mod_init.hpp"
#include "support/console.hpp"
#include "support/fatal.hpp"

#include <exception>
#include <functional>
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

int exit_status_of(const std::function<int()>& body) {
    int status = exit_failure;
    try {
        status = body();
    } catch (const StopRun& s) {
        status = s.status();
    } catch (const InternalError& e) {
        console::err_line(e.what());
    } catch (const std::exception& e) {
        // Out of memory on a huge grid, for one: the run fails with a message, not a crash.
        console::err_line("ZIRMO stops on an unexpected error: ", e.what());
    }
    console::flush();
    return status;
}

int zirmo_main(const std::vector<std::string>& args) {
    return exit_status_of([&] {
        mod_conf::RunState conf;
        banner();
        mod_init::get_arguments(conf, args);
        mod_init::read_nmlst(conf, mod_init::nml_mode::full);
        console::line("ZIRMO stops here: the stages after the namelist are not built yet.");
        return exit_incomplete;
    });
}

} // namespace zirmo
