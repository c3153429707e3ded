// io_ezcdf: the 2-D and 3-D field writers of the output file, record by record.
#include "netcdf_io/io_ezcdf_chunks.hpp"
#include "netcdf_io/io_ezcdf_nc.hpp"
#include "netcdf_io/io_ezcdf_range.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zirmo::io_ezcdf {

namespace {

constexpr std::string_view label_p2d = "P2D_T";
constexpr std::string_view label_p3d = "P3D_T";

/// Names that give the depth dimension their own name; any other depth axis gets "z".
constexpr std::string_view depth_dim_lev = "lev";
constexpr std::string_view depth_dim_depth = "depth";
constexpr std::string_view depth_dim_other = "z";

/// The depth axis of a 3-D file.
struct depth_axis {
    View<const double, 1> vdepth; // (nk) levels
    std::string_view cv_depth;    // name of the depth variable
    const opt_vatt& attr_z;       // its attribute set
};

/// What both writers share. `R` is the rank of the record (2 or 3); `depth` is given for 3-D.
struct field_call {
    std::string_view label;
    bool lcopy_att_f;
    int lt;
    int jt;
    View<const double, 2> lon;
    View<const double, 2> lat;
    View<const double, 1> vtime;
    std::string_view cf;
    std::string_view cv_lo;
    std::string_view cv_la;
    std::string_view cv_t;
    std::string_view cv;
    float vflag;
    int nthreads; // threads the chunks are compressed on; 0: every write through the library alone
    const opt_vatt& attr_lon;
    const opt_vatt& attr_lat;
    const opt_vatt& attr_t;
    const opt_vatt& attr_f;
    const std::optional<std::string_view>& cextrainfo;
};

/// Creates and defines the output file and writes its coordinates, for record 1.
template <int R>
void define_file(nc_out_handles& h, writer_state& u, const field_call& c, View<const float, R> X, value_range range,
                 const depth_axis* depth) {
    const nc::call_site at{c.label, c.cf, c.cv};
    const int ni = X.extent(0);
    const int nj = X.extent(1);
    const bool with_time = !is_blank(c.cv_t);
    const bool with_coords = !is_blank(c.cv_lo) && !is_blank(c.cv_la);

    // The times of the records the file receives (all there are, for a file without a time axis).
    const View<const double, 1> times(c.vtime.data(), {std::min(c.vtime.extent(0), std::max(c.lt, 0))},
                                      {c.vtime.stride(0)});
    set_extrema_row(u.vextrema, 1, c.lon);
    set_extrema_row(u.vextrema, 2, c.lat);
    set_extrema_row(u.vextrema, 3, times);

    // A file still held here was never finished: it is closed before its handles are reused.
    h.create(c.label, c.cf, c.cv, c.lt);
    const int ncid = h.ncid();

    // The variables of the file, which the copied attributes may name.
    std::vector<std::string> held;
    if (with_coords) {
        held.emplace_back(trim(c.cv_lo));
        held.emplace_back(trim(c.cv_la));
    }
    if (with_time) held.emplace_back(trim(c.cv_t));
    if (depth != nullptr) held.emplace_back(trim(depth->cv_depth));
    held.emplace_back(c.cv);

    coord_ids ids;
    prepare_nc(u, ncid, u.cdt, ni, nj, c.cv_lo, c.cv_la, c.cv_t, u.vextrema, ids, c.label, c.cf, c.cv, c.attr_lon,
               c.attr_lat, c.attr_t, held);

    std::vector<int> field_dims = {ids.id_x, ids.id_y};
    int id_z = 0;
    int id_depth = 0;
    if (depth != nullptr) {
        const std::string_view name = trim(depth->cv_depth);
        const std::string_view dim_name = name == depth_dim_lev || name == depth_dim_depth ? name : depth_dim_other;
        id_z = nc::def_dim(ncid, dim_name, static_cast<std::size_t>(X.extent(2)), at);
        id_depth = nc::def_var(ncid, name, NC_DOUBLE, {id_z}, at);
        if (u.lcopy_att_z && depth->attr_z) {
            set_attributes_to_var(ncid, id_depth, copied_attributes(depth->attr_z->get(), held, false), c.label, c.cf,
                                  c.cv);
        }
        const auto [z_min, z_max] = extrema(depth->vdepth);
        nc::put_att_double(ncid, id_depth, "valid_min", {z_min}, at);
        nc::put_att_double(ncid, id_depth, "valid_max", {z_max}, at);
        field_dims.push_back(id_z);
    }
    if (with_time) field_dims.push_back(ids.id_t);

    h.select(nc::def_var(ncid, c.cv, NC_FLOAT, field_dims, at));
    const int varid = h.varid();
    if (c.lcopy_att_f && c.attr_f) {
        set_attributes_to_var(ncid, varid, copied_attributes(c.attr_f->get(), held, true), c.label, c.cf, c.cv);
    }
    if (c.vflag != 0.0f) nc::put_att_float(ncid, varid, "_FillValue", {c.vflag}, at);
    nc::put_att_float(ncid, varid, "actual_range", {range.rmin, range.rmax}, at);
    // The names joined by single blanks; a blank time name leaves the text beginning with one.
    std::string coordinates(trim(c.cv_t));
    if (depth != nullptr) coordinates.append(" ").append(trim(depth->cv_depth));
    coordinates.append(" ").append(trim(c.cv_la)).append(" ").append(trim(c.cv_lo));
    nc::put_att_text(ncid, varid, "coordinates", coordinates, at);

    if (c.cextrainfo) nc::put_att_text(ncid, NC_GLOBAL, "Info", trim(*c.cextrainfo), at);
    nc::put_about(ncid, at);
    nc::enddef(ncid, at);

    // Without coordinate names no coordinate variables exist: there is nothing to write them to.
    chunks::whole_writes w(c.nthreads);
    if (with_coords) {
        w.put<double>(ncid, ids.id_lo, c.lon, at);
        w.put<double>(ncid, ids.id_la, c.lat, at);
    }
    if (depth != nullptr) nc::put_vara(ncid, id_depth, {1}, {depth->vdepth.extent(0)}, depth->vdepth, at);
    if (with_time) nc::put_vara(ncid, ids.id_tim, {1}, {c.lt}, c.vtime, at);

    // The file is written chunk by chunk from now on: the coordinates kept, then every record.
    if (c.nthreads >= 1) {
        const std::string field = nc::dataset_name(ncid, varid, at);
        h.reopen_for_chunks(c.label, c.cv);
        w.finish(h.chunks());
        h.chunks().select(field, c.label, c.cf, c.cv);
    }
}

/// Writes record `c.jt` of X, then closes the file after the last record; `flush` writes the
/// file to disk after every other record.
template <int R> void write_record(nc_out_handles& h, const field_call& c, View<const float, R> X, bool flush) {
    const nc::call_site at{c.label, c.cf, c.cv};
    const bool with_time = !is_blank(c.cv_t);
    if (h.writes_chunks()) {
        chunks::write_whole<float>(h.chunks(), X, with_time ? std::optional<int>(c.jt) : std::nullopt, c.nthreads, at);
    } else {
        std::vector<int> start(R, 1);
        std::vector<int> count(X.extents().begin(), X.extents().end());
        if (with_time) {
            start.push_back(c.jt);
            count.push_back(1);
        }
        // Before record 1 or after the last the handles are (0, 0): the library refuses them.
        nc::put_vara(h.ncid(), h.varid(), start, count, X, at);
    }
    h.count_record();
    if (c.jt == c.lt) {
        h.close(c.label, c.cv);
    } else if (flush && h.writes_chunks()) {
        h.chunks().flush(c.label, c.cf, c.cv);
    } else if (flush) {
        nc::sync(h.ncid(), at);
    }
}

field_call make_call(std::string_view label, bool lcopy_att_f, int lt, int jt, View<const double, 2> lon,
                     View<const double, 2> lat, View<const double, 1> vtime, std::string_view cf,
                     std::string_view cv_lo, std::string_view cv_la, std::string_view cv_t, std::string_view cv,
                     float vflag, int nthreads, const opt_vatt& attr_lon, const opt_vatt& attr_lat,
                     const opt_vatt& attr_t, const opt_vatt& attr_f,
                     const std::optional<std::string_view>& cextrainfo) {
    ZIRMO_ASSERT(is_blank(cv_t) || vtime.extent(0) >= lt, "fewer times than records");
    return field_call{
        .label = label,
        .lcopy_att_f = lcopy_att_f,
        .lt = lt,
        .jt = jt,
        .lon = lon,
        .lat = lat,
        .vtime = vtime,
        .cf = trim(cf),
        .cv_lo = cv_lo,
        .cv_la = cv_la,
        .cv_t = cv_t,
        .cv = trim(cv),
        .vflag = vflag,
        .nthreads = nthreads,
        .attr_lon = attr_lon,
        .attr_lat = attr_lat,
        .attr_t = attr_t,
        .attr_f = attr_f,
        .cextrainfo = cextrainfo,
    };
}

} // namespace

void p2d_t(nc_out_handles& h, writer_state& st, int lt, int jt, View<const double, 2> lon, View<const double, 2> lat,
           View<const double, 1> vtime, View<const float, 2> X, std::string_view cf, std::string_view cv_lo,
           std::string_view cv_la, std::string_view cv_t, std::string_view cv, float vflag, opt_vatt attr_lon,
           opt_vatt attr_lat, opt_vatt attr_t, opt_vatt attr_f, std::optional<std::string_view> cextrainfo) {
    writer_state& u = st;
    if (attr_f) u.lcopy_att_f_2d = true;
    u.cdt = test_xyz(lon, lat, X);
    const field_call c = make_call(label_p2d, u.lcopy_att_f_2d, lt, jt, lon, lat, vtime, cf, cv_lo, cv_la, cv_t, cv,
                                   vflag, writer_threads(u.through_library, u.compress_threads), attr_lon, attr_lat,
                                   attr_t, attr_f, cextrainfo);
    if (jt == 1) define_file(h, u, c, X, record_range(X, vflag), nullptr);
    write_record(h, c, X, false);
}

void p3d_t(nc_out_handles& h, writer_state& st, int lt, int jt, View<const double, 2> lon, View<const double, 2> lat,
           View<const double, 1> vdepth, View<const double, 1> vtime, View<const float, 3> X, std::string_view cf,
           std::string_view cv_lo, std::string_view cv_la, std::string_view cv_depth, std::string_view cv_t,
           std::string_view cv, float vflag, opt_vatt attr_lon, opt_vatt attr_lat, opt_vatt attr_z, opt_vatt attr_t,
           opt_vatt attr_f, std::optional<std::string_view> cextrainfo) {
    writer_state& u = st;
    if (attr_f) u.lcopy_att_f_3d = true;
    if (attr_z) u.lcopy_att_z = true;
    // Only the sizes of the first level are looked at, so the view is built from the extents
    // alone (a field without levels has no first level to index).
    const View<const float, 2> level_1(X.data(), {X.extent(0), X.extent(1)}, {X.stride(0), X.stride(1)});
    u.cdt = test_xyz(lon, lat, level_1);
    if (vdepth.extent(0) != X.extent(2)) print_err(label_p3d, "depth array do not match data");
    const field_call c = make_call(label_p3d, u.lcopy_att_f_3d, lt, jt, lon, lat, vtime, cf, cv_lo, cv_la, cv_t, cv,
                                   vflag, writer_threads(u.through_library, u.compress_threads), attr_lon, attr_lat,
                                   attr_t, attr_f, cextrainfo);
    if (jt == 1) {
        value_range r = record_range(X, vflag);
        // The range is widened by a tenth of its width on each side, in single precision.
        const float dr = (r.rmax - r.rmin) / 10.0f;
        r = {r.rmin - dr, r.rmax + dr};
        const depth_axis depth{vdepth, cv_depth, attr_z};
        define_file(h, u, c, X, r, &depth);
    }
    write_record(h, c, X, true);
}

} // namespace zirmo::io_ezcdf
