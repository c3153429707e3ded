// mod_grids: the release of the source and target domains at the end of a run.
#include "grids/mod_conf_values.hpp"
#include "grids/mod_grids.hpp"

namespace zirmo::mod_grids {

// Each array is released under the condition it was created under. `ignore`, `cs_rho` and
// `sc_rho` are left to the run state, which outlives the release by the run's last lines.
void terminate(const mod_conf::n3d_group& n3d, mod_conf::source_domain& src, mod_conf::target_domain& trg,
               mod_conf::record_fields& fields) {
    fields.data_in.release();
    src.mask_in.release();
    fields.data_in_b.release();
    src.lon_in.release();
    src.lat_in.release();
    src.mask_in_b.release();
    src.vt0.release();
    src.vt.release();

    trg.mask_out.release();
    fields.data_out.release();
    trg.lat_out.release();
    trg.lon_out.release();
    trg.lon_out_b.release();

    if (!src.l_int_3d) return;
    fields.data3d_in.release();
    src.depth_in.release();
    fields.data3d_tmp.release();
    trg.depth_out.release();
    fields.data3d_out.release();
    fields.depth_in_trgt2d.release();
    if (n3d.ctype_z_in == "sigma") src.bathy_in.release();
    if (n3d.ctype_z_out == "sigma") trg.bathy_out.release();
}

} // namespace zirmo::mod_grids
