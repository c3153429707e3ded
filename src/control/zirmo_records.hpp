// zirmo: the loop of the run driver over the records of the source field.
#pragma once

#include "control/mod_conf.hpp"

#include <string>
#include <string_view>

namespace zirmo {

/// Treats records j_start ... j_stop of the source field, one pass n = 1 ... ntr each: prints
/// " *** treating record #" with the source record number, reads the record into the source
/// array, every value of which the read writes (2-D: level `jplev` of a field with levels; 3-D:
/// all levels), sets it to 0 on
/// land for a source mask given as "nan" or "NaN", interpolates it (`interp_2d`, or `interp_3d`
/// for a 3-D interpolation) and writes it as record n of the output file `cf_out`, with
/// `cextinf` as its "Info". The fill value written is `rmaskvalue` when the output is masked, 0
/// (no fill value) otherwise. The driver's source reader, output file, writer state and
/// interpolation state live for the loop; the source file is closed after the last record read,
/// the output file after the last record written.
void treat_records(mod_conf::RunState& conf, std::string_view cextinf);

/// The depth axis of a 3-D output: the target depths of column (1, 1) for a "z" target (as the
/// 3-D driver left them), the s value of each level for a "sigma" one; any other
/// `ctype_z_out` prints "Unknown vertical coordinate" and stops the run.
Array1d output_depth_axis(const mod_conf::RunState& conf);

/// True when the source mask is built from the field's NaN values: `cf_lsm_in` exactly "nan"
/// or "NaN". The driver then sets the source record to 0 on land before interpolating it.
bool mask_from_nan(const mod_conf::ninput_group& ninput);

} // namespace zirmo
