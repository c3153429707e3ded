// The namelist of a run: its four groups, the names derived from them, the
// configuration checks and the namelist summary.
#include "control/mod_init.hpp"
#include "control/nml_reader.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <filesystem>
#include <string>
#include <system_error>

namespace zirmo::mod_init {

namespace {

using mod_conf::RunState;
using mod_scoord::scoord_params;
namespace nml = nml_reader;

/// Name of the source time variable that asks for a time axis built from t0 and t_stp.
constexpr std::string_view missing_rec = "missing_rec";
/// Target grid name that asks for a built regular spherical grid.
constexpr std::string_view spheric = "spheric";

/// A file path setting: a value longer than the setting is refused, since a cut path names another file.
template <std::size_t N> nml::Setting path(std::string key, Text<N>& v) {
    return nml::text(std::move(key), v, nml::Overlong::refuse);
}

nml::Setting scoord(std::string key, scoord_params& p) {
    return nml::record(std::move(key), {{"vtransform", &p.vtransform},
                                        {"vstretching", &p.vstretching},
                                        {"nlevels", &p.nlevels},
                                        {"theta_s", &p.theta_s},
                                        {"theta_b", &p.theta_b},
                                        {"tcline", &p.tcline},
                                        {"hmin", &p.hmin}});
}

nml::Group ninput_settings(mod_conf::ninput_group& c) {
    return {"ninput",
            {nml::integer("ivect", c.ivect), nml::flag("lregin", c.lregin), path("cf_in", c.cf_in),
             nml::text("cv_in", c.cv_in), nml::text("cv_t_in", c.cv_t_in), nml::integer("jt1", c.jt1),
             nml::integer("jt2", c.jt2), nml::integer("jplev", c.jplev), path("cf_x_in", c.cf_x_in),
             nml::text("cv_lon_in", c.cv_lon_in), nml::text("cv_lat_in", c.cv_lat_in), path("cf_lsm_in", c.cf_lsm_in),
             nml::text("cv_lsm_in", c.cv_lsm_in), nml::flag("ldrown", c.ldrown), nml::integer("ewper", c.ewper),
             nml::real("vmax", c.vmax), nml::real("vmin", c.vmin), nml::integer("ismooth", c.ismooth),
             path("cf_coor_in", c.cf_coor_in)}};
}

nml::Group n3d_settings(mod_conf::n3d_group& c) {
    return {"n3d",
            {path("cf_z_in", c.cf_z_in), nml::text("cv_z_in", c.cv_z_in), path("cf_z_out", c.cf_z_out),
             nml::text("cv_z_out", c.cv_z_out), nml::text("cv_z_out_name", c.cv_z_out_name),
             path("cf_bathy_in", c.cf_bathy_in), nml::text("cv_bathy_in", c.cv_bathy_in),
             path("cf_bathy_out", c.cf_bathy_out), nml::text("cv_bathy_out", c.cv_bathy_out),
             nml::text("ctype_z_in", c.ctype_z_in), scoord("ssig_in", c.ssig_in),
             nml::text("ctype_z_out", c.ctype_z_out), scoord("ssig_out", c.ssig_out)}};
}

nml::Group noutput_settings(mod_conf::noutput_group& c) {
    return {"noutput",
            {nml::text("cmethod", c.cmethod), nml::text("cv_t_out", c.cv_t_out), nml::text("cv_out", c.cv_out),
             nml::text("cu_out", c.cu_out), nml::text("cln_out", c.cln_out), nml::text("cd_out", c.cd_out),
             nml::text("csource", c.csource), nml::text("ctarget", c.ctarget), nml::text("cextra", c.cextra)}};
}

nml::Group nhtarget_settings(mod_conf::nhtarget_group& c) {
    return {"nhtarget",
            {nml::flag("lregout", c.lregout), path("cf_x_out", c.cf_x_out), nml::text("cv_lon_out", c.cv_lon_out),
             nml::text("cv_lat_out", c.cv_lat_out), path("cf_lsm_out", c.cf_lsm_out),
             nml::text("cv_lsm_out", c.cv_lsm_out), nml::flag("lmout", c.lmout), nml::real("rmaskvalue", c.rmaskvalue),
             nml::flag("lct", c.lct), nml::real("t0", c.t0), nml::real("t_stp", c.t_stp),
             nml::integer("ewper_out", c.ewper_out)}};
}

/// `name` as a 400-character setting; a longer name would be cut into another one,
/// so the run stops with a message saying what it was built from.
std::string checked_name(std::string name, std::string_view what) {
    if (name.size() > mod_conf::path_len) {
        fail({console::list_text("ERROR: ", what, " would be ", name.size(), " characters long, more than ",
                                 mod_conf::path_len, "!")});
    }
    return name;
}

/// A blank line, then the label and its value on one line.
template <class T> void labelled(std::string_view label, const T& value) {
    console::line();
    console::line(label, value);
}

void read_groups(RunState& c) {
    const std::string name = c.names.cf_nml_zirmo.str();
    std::error_code ec;
    if (!std::filesystem::exists(name, ec)) usage(exit_failure, {"Namelist " + name + " cannot be found!"});
    console::line();
    console::line("Opening namelist \"", name, "\"");

    const nml::NamelistFile file = nml::load(name);
    nml::read_group(file, ninput_settings(c.ninput));
    if (c.ninput.jplev == 0) {
        mod_conf::n3d_group& z = c.n3d;
        nml::read_group(file, n3d_settings(z));
        if (!z.cv_z_out_name.blank()) {
            console::line("*** Target depth vector in output file will be renamed to: ", z.cv_z_out_name);
        } else {
            z.cv_z_out_name = z.cv_z_out.str();
        }
    }
    nml::read_group(file, noutput_settings(c.noutput));
    nml::read_group(file, nhtarget_settings(c.nhtarget));
}

// ---- The configuration of the run: the settings it derives, its summary, its checks. -----------

/// `ivect` is 0 (a scalar field), 1 or 2 (a component of a vector); another value would have the
/// target read as the source's grid, or an unmasked output passed for a component.
void check_vector_component(const mod_conf::ninput_group& in) {
    if (in.ivect >= 0 && in.ivect <= 2) return;
    fail({console::list_text("Error: while interpolating a component of a vector field: specify ivect=1 or ivect=2 "
                             "into the namelist!"),
          console::list_text("    => ivect = ", in.ivect,
                             " in &ninput: 0 is a scalar field, 1 and 2 the first and second components of a vector")});
}

/// `vmin` above `vmax` leaves no value within the bounds: every point of the output would be cut.
/// Equal bounds (the defaults, 0 and 0) are taken.
void check_bounds(const mod_conf::ninput_group& in) {
    if (!(in.vmin > in.vmax)) return;
    fail({console::list_text("ERROR: the bounds of the output values contradict each other: vmin = ", in.vmin,
                             " is greater than vmax = ", in.vmax, " in &ninput!")});
}

/// Derives what the summary shows from the groups: the vector-component mode, the output file
/// name and path, and the time control of "missing_rec".
void derive_run_names(RunState& c) {
    const mod_conf::ninput_group& in = c.ninput;
    mod_conf::noutput_group& out = c.noutput;
    if (in.ivect != 0) {
        c.nhtarget.lmout = false;
        out.cv_out = in.ivect == 1 ? "uraw" : "vraw";
    }
    c.names.cf_short = checked_name(out.cv_out.str() + "_" + out.csource.str() + "-" + out.ctarget.str() + "_" +
                                        out.cextra.str() + ".nc",
                                    "the output file name built from cv_out, csource, ctarget and cextra");
    c.names.cf_out = checked_name(out.cd_out.str() + "/" + c.names.cf_short.str(),
                                  "the output file path built from cd_out and the output file name");
    if (in.cv_t_in == missing_rec) c.nhtarget.lct = true;
}

/// Derives the configuration label, once the settings have passed their checks.
void derive_label(RunState& c) {
    c.names.cpat = checked_name(c.noutput.csource.str() + "-" + c.noutput.ctarget.str(),
                                "the configuration label built from csource and ctarget");
}

/// The summary's first part: the kind of field and of both grids.
void print_kinds(const RunState& c) {
    console::line();
    console::line(c.ninput.ivect == 0 ? "The current field is NOT a component of a vector!"
                                      : "The current field is a component of a vector!");
    console::line();
    console::line();
    console::line(c.ninput.lregin ? "Source grid is declared as regular" : "Source grid is declared as irregular");
    console::line();
    console::line();
    console::line(c.nhtarget.lregout ? "Target grid is declared as regular" : "Target grid is declared as irregular");
    console::line();
}

/// The summary's second part: the source settings, up to the target grid's file.
void print_source_settings(const RunState& c) {
    const mod_conf::ninput_group& in = c.ninput;
    const mod_conf::noutput_group& out = c.noutput;
    labelled("Input source file: ", in.cf_in);
    labelled("Method for 2D interoplation: ", out.cmethod.full());
    console::line();
    if (!c.nhtarget.lct) console::line("Time record name in source file: ", in.cv_t_in);
    labelled("File containing the source grid: ", in.cf_x_in);
    labelled("Longitude name: ", in.cv_lon_in);
    labelled("Latitude name: ", in.cv_lat_in);
    labelled("Source grid mask: ", in.cf_lsm_in);
    labelled("Source mask variable: ", in.cv_lsm_in);
    labelled("Variable to be treated:", in.cv_in);
    labelled("Level to treat:", in.jplev);
    labelled("Name of variable on the output file:", out.cv_out);
    labelled("Units of variable to be treated:", out.cu_out);
    labelled("Long name of variable to be treated:", out.cln_out);
    labelled("Target grid: ", c.nhtarget.cf_x_out);
}

/// A built spherical target must be declared regular.
void check_spheric_target(const mod_conf::nhtarget_group& t) {
    if (t.cf_x_out == spheric && !t.lregout) {
        fail(console::list_lines(
            {"Problem! If you set \"cf_x_out\" to \"spheric\", then set \"lregout\" to \".TRUE.\"", ""}));
    }
}

/// The summary's third part: the target and output settings, smoothing, the vertical grids of a
/// 3-D run and the time axis, closed by the rule.
void print_target_settings(const RunState& c) {
    const mod_conf::ninput_group& in = c.ninput;
    const mod_conf::nhtarget_group& t = c.nhtarget;
    labelled("Longitude on target grid: ", t.cv_lon_out);
    labelled("Latitude on target grid: ", t.cv_lat_out);
    labelled("Longitude name on output file: ", t.cv_lon_out);
    labelled("Latitude name on output file: ", t.cv_lat_out);
    labelled("Output target land-sea mask file: ", t.cf_lsm_out);
    labelled("Name of land-sea mask variable on target grid: ", t.cv_lsm_out);
    labelled("Output file: ", c.names.cf_out);
    labelled("Shall we use DROWN: ", in.ldrown);
    labelled("East west periodicity of source grid: ", in.ewper);
    labelled("Masking output file: ", t.lmout);
    labelled("Value for masked points in output file: ", t.rmaskvalue);
    labelled("East west periodicity of target grid: ", t.ewper_out);
    console::line();

    if (in.ismooth > 0) {
        console::line("We are going to smooth field ", in.cv_in, " prior to interpolation!");
        console::line("     => # smoothing itterations:", in.ismooth);
        console::line();
    }

    if (in.jplev == 0) {
        const mod_conf::n3d_group& z = c.n3d;
        console::line();
        console::line(" Going to perform 3D interpolation (jplev = 0): ");
        console::line();
        console::line(" => file containing source depth vector: ", z.cf_z_in);
        console::line(" => name of source depth vector: ", z.cv_z_in);
        console::line(" => file containing target depth vector: ", z.cf_z_out);
        console::line(" => name of target depth vector: ", z.cv_z_out);
        console::line(" => Target depth vector in output file will be renamed to: ", z.cv_z_out_name);
        console::line();
    }

    if (t.lct) {
        console::line("Time is controled ! ");
        console::line("Start at: ", t.t0);
        console::line("Time step is: ", t.t_stp);
        console::line();
    } else {
        console::line("Time is not controlled and will be the same than in input file! ");
    }

    console::line();
    console::line("                ---------------------");
    console::line();
    console::line();
    console::line();
}

/// The Akima method needs a regular source. Only the exact lower-case word is refused here; the
/// interpolation driver refuses other spellings.
void check_akima_source(const RunState& c) {
    if (c.noutput.cmethod == "akima" && !c.ninput.lregin) {
        fail(console::list_lines({"The Akima method only supports regular input grids!",
                                  "--> If the grid of the source domain is irregular, ",
                                  "    please change \"cmethod\" from akima to \"bilin\" into the namelist!"}));
    }
}

/// The summary's last lines: the configuration the run starts for.
void print_start(const RunState& c) {
    console::line();
    console::line("Starting interpolation for config \"", c.names.cpat, "\"...");
    console::line();
    console::line();
    console::line();
}

/// Checks the settings that contradict themselves, derives the names of the run, then prints the
/// summary; each later check stands after the lines of the summary that precede it, so a refused
/// setting stops the run there, before the label is built.
void configure(RunState& c) {
    check_vector_component(c.ninput);
    check_bounds(c.ninput);
    derive_run_names(c);
    print_kinds(c);
    print_source_settings(c);
    check_spheric_target(c.nhtarget);
    print_target_settings(c);
    check_akima_source(c);
    derive_label(c);
    print_start(c);
}

} // namespace

void read_nmlst(RunState& conf, nml_mode mode) {
    read_groups(conf);
    if (mode == nml_mode::full) configure(conf);
}

} // namespace zirmo::mod_init
