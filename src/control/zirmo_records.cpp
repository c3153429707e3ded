// zirmo: the loop over the records of the source field, on the 2-D and on the 3-D path.
#include "control/zirmo_records.hpp"

#include "grids/mod_grids.hpp"
#include "interp/mod_interp.hpp"
#include "netcdf_io/io_ezcdf.hpp"
#include "support/console.hpp"
#include "support/create.hpp"
#include "support/fatal.hpp"
#include "support/interrupt.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace zirmo {

using mod_conf::RunState;

namespace {

/// The source mask in the orientation of a record as the file stores it. The source set-up
/// reversed the rows (a regular source whose latitude fell, a curvilinear one stored north to
/// south in a bilinear run) and rotated the columns of the mask as it did its coordinates, while a record read from the
/// file keeps the file's order until the interpolation driver reorients it; the land of a record is therefore looked up
/// in a copy of the mask turned back (the column rotation undone, the rows reversed again).
Array3i16 mask_as_stored(const mod_conf::source_domain& src) {
    Array3i16 m =
        make_checked<Array3i16>("mask_as_stored", src.mask_in.extent(0), src.mask_in.extent(1), src.mask_in.extent(2));
    copy_view(View<const std::int16_t, 3>(src.mask_in), m.view());
    mod_grids::to_stored_order(src, m.view());
    return m;
}

/// What the driver holds from the first record to the last, on either path: the interpolation's
/// settings and state (mapping, located cells, work arrays), the land of a NaN-masked source, the
/// output file and the writers' state.
struct RecordLoop {
    RecordLoop(const RunState& c, float rfct_miss)
        : s{c.ninput, c.n3d, c.noutput, c.nhtarget, c.names.cpat.str()}, vflag_factor(rfct_miss),
          rmaskvalue(c.nhtarget.rmaskvalue) {
        if (!mask_from_nan(c.ninput)) return;
        const mod_conf::source_domain& src = c.src;
        if (src.rows_reversed() || src.nlon_inc_in == -1) {
            turned = mask_as_stored(src);
            land = turned->view();
        } else {
            // Not reoriented, the mask is in the file's order already: the one no driver changes
            // during the loop is looked at, the copy the 2-D driver resets the mask from, or in 3-D
            // the mask itself.
            land = src.mask_in_b.allocated() ? src.mask_in_b.view() : src.mask_in.view();
        }
    }

    /// The fill value handed to the writer, formed after the interpolation of the record.
    [[nodiscard]] float fill_value() const { return rmaskvalue * vflag_factor; }

    mod_interp::InterpSettings s;
    std::optional<Array3i16> turned;                 // the source mask turned back into the file's order
    std::optional<View<const std::int16_t, 3>> land; // the source mask in the file's order, for a "nan"/"NaN" mask
    float vflag_factor;                              // 1, or 0 when the output is not masked
    const float& rmaskvalue;                         // the value of masked points, as the interpolation leaves it
    std::unique_ptr<mod_interp::InterpState> state = std::make_unique<mod_interp::InterpState>();
    io_ezcdf::nc_out_handles out;
    io_ezcdf::writer_state writer;
};

/// Calls treat(n, jt, last) for the passes n = 1 ... ntr, each after its progress line: jt is the
/// record to read (the source record j_start + n - 1, or 0 for a field without records), last
/// tells the pass that reads the last record.
template <class F> void for_each_record(const mod_conf::source_domain& src, F&& treat) {
    for (int n = 1; n <= src.ntr; ++n) {
        interrupt::check();
        const int jrec = src.j_start + n - 1;
        console::formatted(" *** treating record #" + console::fmt_i(jrec, 5));
        treat(n, src.ltime ? jrec : 0, n == src.ntr);
    }
}

/// Sets `x` (ni, nj) to 0 wherever `mask` (ni, nj) is 0.
void zero_land(View<const std::int16_t, 2> mask, View<float, 2> x) {
    for (int j = 1; j <= x.extent(1); ++j)
        for (int i = 1; i <= x.extent(0); ++i)
            if (mask(i, j) == 0) x(i, j) = 0.0F;
}

void treat_records_2d(RunState& c, std::string_view cextinf, float rfct_miss) {
    const mod_conf::output_attributes& a = c.attributes;
    const int level = c.src.l3d ? c.ninput.jplev : 0;
    RecordLoop loop(c, rfct_miss);
    io_ezcdf::reader_2d_r4 reader(c.ninput.cf_in, c.ninput.cv_in);
    // The reader writes every value of the record's array: it needs no zeroing before.
    for_each_record(c.src, [&](int n, int jt, bool last) {
        reader.read(level, jt, c.fields.data_in);
        if (last) reader.close();
        if (loop.land) zero_land(loop.land->level(1), c.fields.data_in);

        mod_interp::interp_2d(loop.s, c.src, c.trg, c.fields, *loop.state);

        io_ezcdf::p2d_t(loop.out, loop.writer, c.src.ntr, n, c.trg.lon_out_b, c.trg.lat_out, c.src.vt,
                        c.fields.data_out, c.names.cf_out, c.nhtarget.cv_lon_out, c.nhtarget.cv_lat_out,
                        c.noutput.cv_t_out, c.noutput.cv_out, loop.fill_value(), a.vatt_info_lon, a.vatt_info_lat,
                        a.vatt_info_t, a.vatt_info_f, cextinf);
    });
}

void treat_records_3d(RunState& c, std::string_view cextinf, float rfct_miss) {
    const mod_conf::output_attributes& a = c.attributes;
    RecordLoop loop(c, rfct_miss);
    io_ezcdf::reader_3d reader(c.ninput.cf_in, c.ninput.cv_in);
    // The depth axis is taken once, after the first record's interpolation has left the target
    // depths absolute; later records leave them as they are.
    std::optional<Array1d> vdepth;
    for_each_record(c.src, [&](int n, int jt, bool last) {
        reader.read(jt, c.fields.data3d_in);
        if (last) reader.close();
        if (loop.land)
            for (int jk = 1; jk <= c.fields.data3d_in.extent(2); ++jk)
                zero_land(loop.land->level(jk), c.fields.data3d_in.level(jk));

        mod_interp::interp_3d(loop.s, c.src, c.trg, c.fields, *loop.state);

        if (!vdepth) vdepth = output_depth_axis(c);
        io_ezcdf::p3d_t(loop.out, loop.writer, c.src.ntr, n, c.trg.lon_out_b, c.trg.lat_out, *vdepth, c.src.vt,
                        c.fields.data3d_out, c.names.cf_out, c.nhtarget.cv_lon_out, c.nhtarget.cv_lat_out,
                        c.n3d.cv_z_out_name, c.noutput.cv_t_out, c.noutput.cv_out, loop.fill_value(), a.vatt_info_lon,
                        a.vatt_info_lat, a.vatt_info_z, a.vatt_info_t, a.vatt_info_f, cextinf);
    });
}

} // namespace

bool mask_from_nan(const mod_conf::ninput_group& ninput) {
    // Case as written: "NAN" or "Nan" build no mask from the NaN values and zero nothing.
    const std::string& k = ninput.cf_lsm_in.str();
    return k == "nan" || k == "NaN";
}

Array1d output_depth_axis(const RunState& c) {
    const mod_conf::target_domain& trg = c.trg;
    const std::string& kind = c.n3d.ctype_z_out.str();
    if (kind == "z") {
        Array1d v(trg.nk_out);
        for (int jk = 1; jk <= trg.nk_out; ++jk) v(jk) = double(trg.depth_out(1, 1, jk));
        return v;
    }
    if (kind == "sigma") return trg.sc_rho;
    fail({console::list_text("Unknown vertical coordinate")});
}

void treat_records(RunState& c, std::string_view cextinf) {
    // Without an output mask the fill value handed to the writer is 0: no "_FillValue"; but for a
    // run that writes `rmaskvalue` where the source's values are missing.
    const bool fills = c.nhtarget.lmout || mod_interp::marks_missing_source(c.ninput, c.noutput);
    const float rfct_miss = fills ? 1.0F : 0.0F;
    c.fields.l_first_call_interp_routine = true;
    if (c.src.l_int_3d) {
        treat_records_3d(c, cextinf, rfct_miss);
    } else {
        treat_records_2d(c, cextinf, rfct_miss);
    }
}

} // namespace zirmo
