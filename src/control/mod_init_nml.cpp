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

nml::Group ninput(RunState& c) {
    return {"ninput",
            {nml::integer("ivect", c.ivect), nml::flag("lregin", c.lregin), path("cf_in", c.cf_in),
             nml::text("cv_in", c.cv_in), nml::text("cv_t_in", c.cv_t_in), nml::integer("jt1", c.jt1),
             nml::integer("jt2", c.jt2), nml::integer("jplev", c.jplev), path("cf_x_in", c.cf_x_in),
             nml::text("cv_lon_in", c.cv_lon_in), nml::text("cv_lat_in", c.cv_lat_in), path("cf_lsm_in", c.cf_lsm_in),
             nml::text("cv_lsm_in", c.cv_lsm_in), nml::flag("ldrown", c.ldrown), nml::integer("ewper", c.ewper),
             nml::real("vmax", c.vmax), nml::real("vmin", c.vmin), nml::integer("ismooth", c.ismooth),
             path("cf_coor_in", c.cf_coor_in)}};
}

nml::Group n3d(RunState& c) {
    return {"n3d",
            {path("cf_z_in", c.cf_z_in), nml::text("cv_z_in", c.cv_z_in), path("cf_z_out", c.cf_z_out),
             nml::text("cv_z_out", c.cv_z_out), nml::text("cv_z_out_name", c.cv_z_out_name),
             path("cf_bathy_in", c.cf_bathy_in), nml::text("cv_bathy_in", c.cv_bathy_in),
             path("cf_bathy_out", c.cf_bathy_out), nml::text("cv_bathy_out", c.cv_bathy_out),
             nml::text("ctype_z_in", c.ctype_z_in), scoord("ssig_in", c.ssig_in),
             nml::text("ctype_z_out", c.ctype_z_out), scoord("ssig_out", c.ssig_out)}};
}

nml::Group noutput(RunState& c) {
    return {"noutput",
            {nml::text("cmethod", c.cmethod), nml::text("cv_t_out", c.cv_t_out), nml::text("cv_out", c.cv_out),
             nml::text("cu_out", c.cu_out), nml::text("cln_out", c.cln_out), nml::text("cd_out", c.cd_out),
             nml::text("csource", c.csource), nml::text("ctarget", c.ctarget), nml::text("cextra", c.cextra)}};
}

nml::Group nhtarget(RunState& c) {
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
    const std::string name = c.cf_nml_zirmo.str();
    std::error_code ec;
    if (!std::filesystem::exists(name, ec)) {
        usage(exit_failure, {"Namelist " + name + " cannot be found!"});
    }
    console::line();
    console::line("Opening namelist \"", name, "\"");

    const nml::NamelistFile file = nml::load(name);
    nml::read_group(file, ninput(c));
    if (c.jplev == 0) {
        nml::read_group(file, n3d(c));
        if (!c.cv_z_out_name.blank()) {
            console::line("*** Target depth vector in output file will be renamed to: ", c.cv_z_out_name);
        } else {
            c.cv_z_out_name = c.cv_z_out.str();
        }
    }
    nml::read_group(file, noutput(c));
    nml::read_group(file, nhtarget(c));
}

void configure(RunState& c) {
    // Vector component.
    if (c.ivect != 0) {
        c.lmout = false;
        if (c.ivect == 1) {
            c.cv_out = "uraw";
        } else if (c.ivect == 2) {
            c.cv_out = "vraw";
        } else {
            console::line("Error: while interpolating a component of a vector field: specify ivect=1 or ivect=2 "
                          "into the namelist!");
        }
    }

    // Output file name and path.
    c.cf_short =
        checked_name(c.cv_out.str() + "_" + c.csource.str() + "-" + c.ctarget.str() + "_" + c.cextra.str() + ".nc",
                     "the output file name built from cv_out, csource, ctarget and cextra");
    c.cf_out = checked_name(c.cd_out.str() + "/" + c.cf_short.str(),
                            "the output file path built from cd_out and the output file name");

    console::line();
    console::line(c.ivect == 0 ? "The current field is NOT a component of a vector!"
                               : "The current field is a component of a vector!");
    console::line();
    console::line();
    console::line(c.lregin ? "Source grid is declared as regular" : "Source grid is declared as irregular");
    console::line();
    console::line();
    console::line(c.lregout ? "Target grid is declared as regular" : "Target grid is declared as irregular");
    console::line();

    if (c.cv_t_in == missing_rec) c.lct = true;

    labelled("Input source file: ", c.cf_in);
    labelled("Method for 2D interoplation: ", c.cmethod.full());
    console::line();
    if (!c.lct) console::line("Time record name in source file: ", c.cv_t_in);
    labelled("File containing the source grid: ", c.cf_x_in);
    labelled("Longitude name: ", c.cv_lon_in);
    labelled("Latitude name: ", c.cv_lat_in);
    labelled("Source grid mask: ", c.cf_lsm_in);
    labelled("Source mask variable: ", c.cv_lsm_in);
    labelled("Variable to be treated:", c.cv_in);
    labelled("Level to treat:", c.jplev);
    labelled("Name of variable on the output file:", c.cv_out);
    labelled("Units of variable to be treated:", c.cu_out);
    labelled("Long name of variable to be treated:", c.cln_out);
    labelled("Target grid: ", c.cf_x_out);

    if (c.cf_x_out == spheric && !c.lregout) {
        fail(console::list_lines(
            {"Problem! If you set \"cf_x_out\" to \"spheric\", then set \"lregout\" to \".TRUE.\"", ""}));
    }

    labelled("Longitude on target grid: ", c.cv_lon_out);
    labelled("Latitude on target grid: ", c.cv_lat_out);
    labelled("Longitude name on output file: ", c.cv_lon_out);
    labelled("Latitude name on output file: ", c.cv_lat_out);
    labelled("Output target land-sea mask file: ", c.cf_lsm_out);
    labelled("Name of land-sea mask variable on target grid: ", c.cv_lsm_out);
    labelled("Output file: ", c.cf_out);
    labelled("Shall we use DROWN: ", c.ldrown);
    labelled("East west periodicity of source grid: ", c.ewper);
    labelled("Masking output file: ", c.lmout);
    labelled("Value for masked points in output file: ", c.rmaskvalue);
    labelled("East west periodicity of target grid: ", c.ewper_out);
    console::line();

    if (c.ismooth > 0) {
        console::line("We are going to smooth field ", c.cv_in, " prior to interpolation!");
        console::line("     => # smoothing itterations:", c.ismooth);
        console::line();
    }

    if (c.jplev == 0) {
        console::line();
        console::line(" Going to perform 3D interpolation (jplev = 0): ");
        console::line();
        console::line(" => file containing source depth vector: ", c.cf_z_in);
        console::line(" => name of source depth vector: ", c.cv_z_in);
        console::line(" => file containing target depth vector: ", c.cf_z_out);
        console::line(" => name of target depth vector: ", c.cv_z_out);
        console::line(" => Target depth vector in output file will be renamed to: ", c.cv_z_out_name);
        console::line();
    }

    if (c.lct) {
        console::line("Time is controled ! ");
        console::line("Start at: ", c.t0);
        console::line("Time step is: ", c.t_stp);
        console::line();
    } else {
        console::line("Time is not controlled and will be the same than in input file! ");
    }

    console::line();
    console::line("                ---------------------");
    console::line();
    console::line();
    console::line();

    // Only the exact lower-case word is refused here; the interpolation driver refuses other spellings.
    if (c.cmethod == "akima" && !c.lregin) {
        fail(console::list_lines({"The Akima method only supports regular input grids!",
                                  "--> If the grid of the source domain is irregular, ",
                                  "    please change \"cmethod\" from akima to \"bilin\" into the namelist!"}));
    }

    c.cpat =
        checked_name(c.csource.str() + "-" + c.ctarget.str(), "the configuration label built from csource and ctarget");

    console::line();
    console::line("Starting interpolation for config \"", c.cpat, "\"...");
    console::line();
    console::line();
    console::line();
}

} // namespace

void read_nmlst(RunState& conf, int mode) {
    read_groups(conf);
    if (mode == nml_mode_full) configure(conf);
}

} // namespace zirmo::mod_init
