// mod_conf: the shared state of one run.
//
// One `RunState` exists for the whole run; `main` owns it and hands it to the drivers (command
// line, namelist, domain set-up, interpolation drivers). It is grouped: one member per namelist
// group, the names of the run, one value per domain, the fields of the record being treated and
// the attribute sets of the output. The value types live with the grids
// (grids/mod_conf_values.hpp), so that the domain set-up and the interpolation drivers are handed
// the parts they need, often `const`, instead of the whole state. The file layer, the grid tools
// and the boundary tools never see it: they take what they need as arguments.
#pragma once

#include "grids/mod_conf_values.hpp"

namespace zirmo::mod_conf {

struct RunState {
    ninput_group ninput;          // namelist group ninput: source field and source grid
    n3d_group n3d;                // namelist group n3d: vertical grids (read only when jplev = 0)
    noutput_group noutput;        // namelist group noutput: method and output naming
    nhtarget_group nhtarget;      // namelist group nhtarget: target grid and output masking
    run_names names;              // the names of the run
    source_domain src;            // the source domain
    target_domain trg;            // the target domain
    record_fields fields;         // the record being treated and the interpolation's work
    output_attributes attributes; // the attribute sets of the output file
};

} // namespace zirmo::mod_conf
