#include "control/zirmo.hpp"

#include "control/mod_conf.hpp"
#include "control/mod_init.hpp"
#include "control/zirmo_records.hpp"
#include "grids/mod_grids.hpp"
#include "netcdf_io/io_ezcdf.hpp"
#include "support/console.hpp"
#include "support/fatal.hpp"
#include "support/interrupt.hpp"

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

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

/// Why the output file `cf` cannot be created, or nothing: the path is a directory, or its
/// directory does not exist (the nearest part of the path that exists is then named when it is
/// not a directory), is not a directory, or is not writable.
std::optional<std::string> output_path_fault(const std::string& cf) {
    namespace fs = std::filesystem;
    const fs::path file(cf);
    const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::error_code ec;
    if (fs::is_directory(file, ec)) return cf + " is a directory";
    if (fs::is_directory(dir, ec)) {
        if (access(dir.c_str(), W_OK | X_OK) != 0) return "its directory " + dir.string() + " is not writable";
        return std::nullopt;
    }
    fs::path part = dir;
    while (!part.empty() && !fs::exists(part, ec)) part = part.parent_path();
    if (!part.empty() && !fs::is_directory(part, ec)) return part.string() + " is not a directory";
    return "its directory " + dir.string() + " does not exist";
}

/// A run whose output file cannot be created stops before its domains are set up, rather than
/// once its first record is interpolated (the library would then say "Permission denied" for a
/// directory that does not exist).
void check_output_path(const mod_conf::RunState& c) {
    const std::optional<std::string> fault = output_path_fault(c.names.cf_out.str());
    if (fault) {
        fail({console::list_text(),
              console::list_text("ERROR (zirmo): the output file ", c.names.cf_out, " cannot be created: ", *fault),
              console::list_text()});
    }
}

/// The source domain, the copy of its mask, then the target domain.
void set_up_domains(mod_conf::RunState& c) {
    c.src.l3d = false;
    c.src.l_int_3d = false;
    c.src.ltime = true;
    mod_grids::src_domain(c.ninput, c.n3d, c.noutput, c.nhtarget, c.src, c.fields, c.attributes, c.names);

    // The 2-D driver resets the source mask from this copy at every record; the 3-D driver never
    // reads it, and a 3-D run holds none.
    if (!c.src.l_int_3d) c.src.mask_in_b = c.src.mask_in;

    mod_grids::trg_domain({c.ninput, c.noutput, c.n3d, c.nhtarget, c.src, c.trg, c.fields, c.attributes, c.names});

    // The depth axis of the output is named after the target depth variable when the namelist
    // names it not; a built spherical target takes the source's depth variable only now, after
    // the namelist left the name blank.
    if (c.src.l_int_3d && c.n3d.cv_z_out_name.blank()) c.n3d.cv_z_out_name = c.n3d.cv_z_out.str();
}

/// A run with no record to treat stops once the configuration block is printed.
void check_records(const mod_conf::RunState& c) {
    if (c.src.ntr == 0) fail({console::list_text("PROBLEM: something is wrong => Ntr = 0 !!!")});
}

void closing_lines(const mod_conf::RunState& c) {
    console::line();
    console::line(c.names.cf_out, " is created");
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

std::string information_text(const mod_conf::RunState& c) {
    std::string t = "Horizontal grid read in " + c.nhtarget.cf_x_out.str();
    // The levels of a "sigma" target are computed over its bathymetry.
    const mod_conf::n3d_group& z = c.n3d;
    if (c.src.l_int_3d)
        t += " / Vertical grid read in " + (z.ctype_z_out == "sigma" ? z.cf_bathy_out.str() : z.cf_z_out.str());
    t += " / Source field read in " + c.ninput.cf_in.str();
    t += " / Interpolation method: " + c.noutput.cmethod.str();
    return Text<cextinf_len>(t).str();
}

void source_attributes(mod_conf::RunState& c) {
    mod_conf::output_attributes& a = c.attributes;
    a.nb_att_f = io_ezcdf::getvar_attributes(c.ninput.cf_in, c.ninput.cv_in, a.vatt_info_f);
    if (!c.noutput.cu_out.blank()) io_ezcdf::force_attr("units", c.noutput.cu_out, a.vatt_info_f);
    if (!c.noutput.cln_out.blank()) io_ezcdf::force_attr("long_name", c.noutput.cln_out, a.vatt_info_f);
}

int zirmo_main(const std::vector<std::string>& args) {
    // SIGINT and SIGTERM are looked at from here on at the run's safe points.
    const interrupt::Handlers handlers;
    return exit_status_of([&] {
        mod_conf::RunState conf;
        banner();
        mod_init::get_arguments(conf, args);
        mod_init::read_nmlst(conf, mod_init::nml_mode::full);
        check_output_path(conf);

        set_up_domains(conf);
        interrupt::check();
        mod_init::reminder(conf);
        check_records(conf);

        const std::string cextinf = information_text(conf);
        source_attributes(conf);
        treat_records(conf, cextinf);

        mod_grids::terminate(conf.n3d, conf.src, conf.trg, conf.fields);
        closing_lines(conf);
        return 0;
    });
}

} // namespace zirmo
