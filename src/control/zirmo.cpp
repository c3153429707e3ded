#include "control/zirmo.hpp"

#include "control/mod_conf.hpp"
#include "control/mod_init.hpp"
#include "control/zirmo_records.hpp"
#include "grids/mod_grids.hpp"
#include "interp/mod_bilin_2d.hpp"
#include "interp/mod_interp.hpp"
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

/// True when files can be created in, and renamed within, the existing directory `dir`.
bool writable(const std::filesystem::path& dir) { return access(dir.c_str(), W_OK | X_OK) == 0; }

/// Why the output file `cf` cannot be created, or nothing: the path is a directory, or its
/// directory does not exist (the nearest part of the path that exists is then named when it is
/// not a directory), is not a directory, or is not writable. A link at the path is replaced by
/// the output, not followed, whatever it points to.
std::optional<std::string> output_path_fault(const std::string& cf) {
    namespace fs = std::filesystem;
    const fs::path file(cf);
    const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(file, ec))) return cf + " is a directory";
    if (fs::is_directory(dir, ec)) {
        if (!writable(dir)) return "its directory " + dir.string() + " is not writable";
        return std::nullopt;
    }
    fs::path part = dir;
    while (!part.empty() && !fs::exists(part, ec)) part = part.parent_path();
    if (!part.empty() && !fs::is_directory(part, ec)) return part.string() + " is not a directory";
    return "its directory " + dir.string() + " does not exist";
}

[[noreturn]] void refuse_to_create(std::string_view kind, std::string_view cf, const std::string& why) {
    fail({console::list_text(), console::list_text("ERROR (zirmo): the ", kind, " ", cf, " cannot be created: ", why),
          console::list_text()});
}

/// A run whose output file cannot be created stops before its domains are set up, rather than
/// once its first record is interpolated (the library would then say "Permission denied" for a
/// directory that does not exist).
void check_output_path(const mod_conf::RunState& c) {
    const std::optional<std::string> fault = output_path_fault(c.names.cf_out.str());
    if (fault) refuse_to_create("output file", c.names.cf_out.str(), *fault);
}

/// A bilinear run that finds no mapping file builds one in the working directory: one that cannot
/// be written there stops before the domains are set up, rather than after the mapping search.
void check_mapping_folder(const mod_conf::RunState& c) {
    if (c.noutput.cmethod != "bilin") return;
    const std::string cf = mod_bilin_2d::mapping_file_name(c.names.cpat.str());
    std::error_code ec;
    if (std::filesystem::exists(cf, ec) || writable(".")) return;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    refuse_to_create("mapping file", cf,
                     "the working directory " + (ec ? std::string(".") : here.string()) + " is not writable");
}

/// The source domain, the copy of its mask, then the target domain.
void set_up_domains(mod_conf::RunState& c) {
    c.src.l3d = false;
    c.src.l_int_3d = false;
    c.src.ltime = true;
    mod_grids::src_domain(c.ninput, c.n3d, c.noutput, c.nhtarget, c.src, c.fields, c.attributes, c.names);
    mod_interp::check_source_size(c.ninput, c.noutput, c.src);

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
    io_ezcdf::skip_clean_up_at_exit();
    return exit_status_of([&] {
        mod_conf::RunState conf;
        banner();
        mod_init::get_arguments(conf, args);
        mod_init::read_nmlst(conf, mod_init::nml_mode::full);
        check_output_path(conf);
        check_mapping_folder(conf);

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
