// io_ezcdf: the bilinear mapping file, written whole once and read back by later runs, each
// through the one open file that it checks.
#include "netcdf_io/io_ezcdf_chunks.hpp"
#include "netcdf_io/io_ezcdf_classic.hpp"
#include "netcdf_io/io_ezcdf_nc.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

namespace zirmo::io_ezcdf {

namespace {

constexpr std::string_view label_write = "P2D_MAPPING_AB";
constexpr std::string_view label_read = "RD_MAPPING_AB";
constexpr std::string_view label_check = "CHECK_MAPPING_AB";
/// Variable name of the reports of every call that concerns no single variable's data.
constexpr std::string_view cv_dummy = "dummy";

/// Removes the temporary file of a mapping being written unless the writing completed: it closes
/// the file first. The final name is never touched here.
class partial_file_guard {
  public:
    partial_file_guard(nc_handles& h, std::string path) : h_(h), path_(std::move(path)) {}
    partial_file_guard(const partial_file_guard&) = delete;
    partial_file_guard& operator=(const partial_file_guard&) = delete;
    ~partial_file_guard() {
        if (done_) return;
        h_.close_quietly();
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    /// The file is complete and in place: nothing to remove.
    void release() { done_ = true; }

  private:
    nc_handles& h_;
    std::string path_;
    bool done_ = false;
};

/// The integer fill value of "metrics": `vflag` truncated toward zero, when it is a number
/// whose truncation fits a 4-byte integer; none otherwise.
std::optional<std::int32_t> integer_fill(double vflag) {
    if (!std::isfinite(vflag)) return {};
    const double t = std::trunc(vflag);
    if (t < double(std::numeric_limits<std::int32_t>::min()) || t > double(std::numeric_limits<std::int32_t>::max())) {
        return {};
    }
    return static_cast<std::int32_t>(t);
}

int varid_of(int ncid, std::string_view name, const nc::call_site& at) {
    int varid = 0;
    nc::check(nc_inq_varid(ncid, std::string(name).c_str(), &varid), at);
    return varid;
}

/// The length of dimension `name`, whole; a file without it stops the run with the library's
/// status for a missing dimension.
long long dim_length(int ncid, std::string_view name, const nc::call_site& at) {
    const std::optional<long long> len = nc::probe_dim_length(ncid, name, at);
    if (!len) nc::check(NC_EBADDIM, at);
    return *len;
}

/// Bytes of the chunk cache of each variable of a mapping file being read: a few chunks. The file
/// stays open while it is checked and read band by band, each variable once in the order of its
/// chunks, so the cache needs to keep only the chunk a band ends in; the library's default would
/// keep up to 16 MB of each variable read until the file is closed.
constexpr std::size_t read_cache_bytes = 4 * nc::chunk_bytes;
constexpr std::size_t read_cache_slots = 101;
constexpr float read_cache_preemption = 1.0f; // chunks read whole go first

/// Gives every variable of the netCDF-4 file `ncid` the small chunk cache of a reader (a hint: a
/// file of another format has no chunk cache, and a refusal changes nothing but the memory held).
void limit_chunk_caches(int ncid) {
    int nvars = 0;
    if (nc_inq_nvars(ncid, &nvars) != NC_NOERR) return;
    for (int v = 0; v < nvars; ++v)
        (void)nc_set_var_chunk_cache(ncid, v, read_cache_bytes, read_cache_slots, read_cache_preemption);
}

/// Reads the target rows jj1 ... jj1 + n - 1 (n the rows of the arrays) of the mapping file open
/// as `ncid`, that of a target grid of ni x ny points (ni the arrays' first extent): its three
/// variables are looked up, its dimensions compared with (ni, ny, 2, 3), then the rows read.
void read_mapping(int ncid, const nc::call_site& at, int ny, int jj1, View<std::int32_t, 3> imtrcs,
                  View<double, 3> ralfbet, View<std::int16_t, 2> iproblem) {
    const int ni = imtrcs.extent(0);
    const int n = imtrcs.extent(1);
    ZIRMO_ASSERT(ralfbet.extent(0) == ni && ralfbet.extent(1) == n && iproblem.extent(0) == ni &&
                     iproblem.extent(1) == n,
                 "mapping arrays of different horizontal shapes");
    ZIRMO_ASSERT(jj1 >= 1 && jj1 + n - 1 <= ny, "mapping rows outside the target grid");
    const int id_metrics = varid_of(ncid, "metrics", at);
    const int id_alphabeta = varid_of(ncid, "alphabeta", at);
    const int id_iproblem = varid_of(ncid, "iproblem", at);

    // A file written for another grid would be refused, or worse read in its leading block
    // without a word: its shape must be the target's.
    const long long fx = dim_length(ncid, "x", at);
    const long long fy = dim_length(ncid, "y", at);
    const long long fn2 = dim_length(ncid, "n2", at);
    const long long fn3 = dim_length(ncid, "n3", at);
    if (fx != ni || fy != ny || fn2 != ralfbet.extent(2) || fn3 != imtrcs.extent(2)) {
        std::ostringstream m;
        m << "mapping file " << at.cf << " does not fit the target grid: x, y, n2, n3 = " << fx << " " << fy << " "
          << fn2 << " " << fn3 << " in the file, " << ni << " " << ny << " " << ralfbet.extent(2) << " "
          << imtrcs.extent(2) << " expected";
        print_err(at.croutine, m.str());
    }

    nc::get_vara(ncid, id_metrics, {1, jj1, 1}, {ni, n, imtrcs.extent(2)}, imtrcs, at);
    nc::get_vara(ncid, id_alphabeta, {1, jj1, 1}, {ni, n, ralfbet.extent(2)}, ralfbet, at);
    nc::get_vara(ncid, id_iproblem, {1, jj1}, {ni, n}, iproblem, at);
}

} // namespace

void p2d_mapping_ab(mapping_state& st, std::string_view cf, View<const double, 2> lon, View<const double, 2> lat,
                    View<const std::int32_t, 3> imtrcs, View<const double, 3> ralfbet, double vflag,
                    View<const std::int16_t, 2> iproblem, std::optional<View<const float, 2>> dist,
                    const std::optional<mapping_source>& src, std::optional<int> rules) {
    if (dist) st.l_save_distance_to_np = true;

    const int ni = ralfbet.extent(0);
    const int nj = ralfbet.extent(1);
    if (ralfbet.extent(2) != 2) {
        fail({console::list_text("ralfbet in P2D_MAPPING_AB of io_ezcdf has wrong shape:", ni, nj, ralfbet.extent(2))});
    }
    if (imtrcs.extent(2) != 3) {
        fail({console::list_text("imtrcs in P2D_MAPPING_AB of io_ezcdf has wrong shape:", ni, nj, imtrcs.extent(2))});
    }

    cf = trim(cf);
    const nc::call_site at{label_write, cf, cv_dummy};
    // The reports name the file the caller asked for; the file made is its temporary.
    const std::string tmp = temporary_name(cf);
    nc_handles h = nc_handles::create(at.croutine, at.cf, at.cv, tmp);
    partial_file_guard guard(h, tmp);
    const int ncid = h.ncid();

    const int id_x = nc::def_dim(ncid, "x", static_cast<std::size_t>(ni), at);
    const int id_y = nc::def_dim(ncid, "y", static_cast<std::size_t>(nj), at);
    const int id_n2 = nc::def_dim(ncid, "n2", 2, at);
    const int id_n3 = nc::def_dim(ncid, "n3", 3, at);
    const int id_lon = nc::def_var(ncid, "lon", NC_DOUBLE, {id_x, id_y}, at);
    const int id_lat = nc::def_var(ncid, "lat", NC_DOUBLE, {id_x, id_y}, at);
    const int id_metrics = nc::def_var(ncid, "metrics", NC_INT, {id_x, id_y, id_n3}, at);
    const int id_alphabeta = nc::def_var(ncid, "alphabeta", NC_DOUBLE, {id_x, id_y, id_n2}, at);
    const int id_iproblem = nc::def_var(ncid, "iproblem", NC_INT, {id_x, id_y}, at);
    // The distances are written only when this call has them: an earlier call's flag alone
    // gives nothing to write.
    const bool with_dist = st.l_save_distance_to_np && dist.has_value();
    int id_dist = 0;
    if (with_dist) {
        id_dist = nc::def_var(ncid, "dist_np", NC_FLOAT, {id_x, id_y}, at);
        nc::put_att_text(ncid, id_dist, "long_name", "Distance to nearest point", at);
        nc::put_att_text(ncid, id_dist, "units", "km", at);
    }
    if (vflag != 0.0) { // a fill value that is not a number counts as given
        if (const std::optional<std::int32_t> fill = integer_fill(vflag)) {
            nc::put_att_int(ncid, id_metrics, "_FillValue", {*fill}, {label_write, cf, "metrics (masking)"});
        }
        nc::put_att_double(ncid, id_alphabeta, "_FillValue", {vflag}, {label_write, cf, "alphabeta (masking)"});
    }
    nc::put_att_text(ncid, NC_GLOBAL, "Info", cinfo_mapping, at);
    nc::put_about(ncid, at);
    if (src) { // the source grid, for the check of a later run that finds the file
        nc::put_att_int(ncid, NC_GLOBAL, catt_source_sizes, {src->ni, src->nj}, at);
        nc::put_att_text(ncid, NC_GLOBAL, catt_source_checksum, src->checksum, at);
    }
    if (rules) nc::put_att_int(ncid, NC_GLOBAL, catt_mapping_rules, {*rules}, at);
    nc::enddef(ncid, at);

    // Each array is written whole from the first element: an array larger than the file's
    // dimensions is refused by the library. The arrays that cover their variables are written
    // chunk by chunk once the library has closed the file.
    chunks::whole_writes w(writer_threads(st.through_library, st.compress_threads));
    w.put<double>(ncid, id_lon, lon, {label_write, cf, "lon"});
    w.put<double>(ncid, id_lat, lat, {label_write, cf, "lat"});
    w.put<std::int32_t>(ncid, id_metrics, imtrcs, {label_write, cf, "metrics"});
    w.put<double>(ncid, id_alphabeta, ralfbet, {label_write, cf, "alphabeta"});
    w.put<std::int32_t>(ncid, id_iproblem, iproblem, {label_write, cf, "iproblem"});
    if (with_dist) w.put<float>(ncid, id_dist, *dist, {label_write, cf, "dist_np"});
    nc::close(h, at);
    if (!w.empty()) {
        // Made after the guard, these handles let the file go before the guard removes it.
        h5_handles direct = h5_handles::open(tmp, at.croutine, at.cf, at.cv);
        w.finish(direct);
        direct.close(at.croutine, at.cf, at.cv);
    }
    // A failure to rename stops the run, and the guard removes the temporary file.
    nc::put_in_place(tmp, cf, "mapping file", label_write);
    guard.release();
}

void rd_mapping_ab(std::string_view cf, View<std::int32_t, 3> imtrcs, View<double, 3> ralfbet,
                   View<std::int16_t, 2> iproblem) {
    cf = trim(cf);
    const nc::call_site at{label_read, cf, cv_dummy};
    nc_handles h = nc::open_file(at);
    read_mapping(h.ncid(), at, imtrcs.extent(1), 1, imtrcs, ralfbet, iproblem);
    nc::close(h, at);
}

// ---- mapping_reader ---------------------------------------------------------------------------

mapping_reader mapping_reader::open(std::string_view cf) {
    mapping_reader r;
    r.cf_ = std::string(trim(cf));
    int status = NC_NOERR;
    r.file_ = nc_handles::try_open(r.cf_, status);
    if (status != NC_NOERR) {
        // A path that cannot be examined counts as absent: the mapping built for it then reports
        // why it cannot be written.
        std::error_code ec;
        r.found_ = status != ENOENT && std::filesystem::exists(r.cf_, ec);
        r.unreadable_ = nc_strerror(status);
        return r;
    }
    r.found_ = true;
    // Held by the reader already, the file is let go should the guard stop the run.
    nc::check_classic_whole(r.file_.ncid(), {label_check, r.cf_, cv_dummy});
    limit_chunk_caches(r.file_.ncid());
    return r;
}

void mapping_reader::read_rows(int ny, int jj1, View<std::int32_t, 3> imtrcs, View<double, 3> ralfbet,
                               View<std::int16_t, 2> iproblem) const {
    const nc::call_site at{label_read, cf_, cv_dummy};
    ZIRMO_ASSERT(file_.is_open(), "mapping file read without being open");
    read_mapping(file_.ncid(), at, ny, jj1, imtrcs, ralfbet, iproblem);
}

void mapping_reader::close() { file_.close(label_read, cf_, cv_dummy); }

} // namespace zirmo::io_ezcdf
