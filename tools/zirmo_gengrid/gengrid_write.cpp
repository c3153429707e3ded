// zirmo_gengrid: the NetCDF files of the generated grids and fields.
#include "zirmo_gengrid/gengrid.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <netcdf.h>

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace zirmo::gengrid {

namespace {

/// A file being written; closed quietly when a failure unwinds past it.
class Writer {
  public:
    // If creation fails, check leaves the constructor by an exception and the destructor does not
    // run, so there is no identifier to close. NC_CLOBBER replaces an existing file.
    explicit Writer(const std::string& path) : path_(path) {
        check(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid_), "create");
    }
    // A non-zero identifier means that close() was not reached. The status is dropped because an
    // exception thrown from a destructor would end the program.
    ~Writer() {
        if (ncid_ != 0) nc_close(ncid_);
    }
    // A copy would hold the same identifier and close the file a second time.
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // NC_UNLIMITED is zero in the library, so a length of 0 defines an unlimited dimension rather
    // than an empty one; fixed dimensions need a length of at least 1.
    int dim(const char* name, std::size_t len) {
        int id = 0;
        check(nc_def_dim(ncid_, name, len, &id), name);
        return id;
    }
    /// A variable over `dims`, given in the file's order (slowest first).
    int var(const char* name, nc_type type, std::vector<int> dims) {
        int id = 0;
        check(nc_def_var(ncid_, name, type, static_cast<int>(dims.size()), dims.data(), &id), name);
        return id;
    }
    // The length is passed along, so the text needs no terminating null. The identifier may be
    // NC_GLOBAL, which makes it an attribute of the file.
    void text(int varid, const char* name, std::string_view value) {
        check(nc_put_att_text(ncid_, varid, name, value.size(), value.data()), name);
    }
    // Stored as NC_FLOAT because netCDF requires "_FillValue" to have the type of its variable;
    // use it for that purpose on NC_FLOAT variables only.
    void real(int varid, const char* name, float value) {
        check(nc_put_att_float(ncid_, varid, name, NC_FLOAT, 1, &value), name);
    }
    // Leaves define mode: the writers below declare dimensions, variables and attributes before
    // this call and put data after it.
    void end_definitions() { check(nc_enddef(ncid_), "enddef"); }

    /// Writes `count` values from `start` (both in the file's order).
    void put(int varid, std::vector<std::size_t> start, std::vector<std::size_t> count, const double* v) {
        check(nc_put_vara_double(ncid_, varid, start.data(), count.data(), v), "data");
    }
    void put(int varid, std::vector<std::size_t> start, std::vector<std::size_t> count, const float* v) {
        check(nc_put_vara_float(ncid_, varid, start.data(), count.data(), v), "data");
    }
    // The masks are 16-bit in memory and NC_BYTE in the file; the library converts them, and their
    // values 0 and 1 fit.
    void put(int varid, std::vector<std::size_t> start, std::vector<std::size_t> count, const std::int16_t* v) {
        check(nc_put_vara_short(ncid_, varid, start.data(), count.data(), v), "data");
    }

    void close() {
        // The identifier is cleared before the status is checked, so that if closing fails, the
        // exception does not make the destructor close it again.
        const int id = std::exchange(ncid_, 0);
        check(nc_close(id), "close");
    }

  private:
    // The name of the step or item goes into the message with the path, so a failure in dim("x",
    // ...) points at "x".
    void check(int status, std::string_view what) const {
        if (status == NC_NOERR) return;
        fail({console::list_text("ERROR (zirmo_gengrid): ", path_, " (", what, "): ", nc_strerror(status))});
    }

    std::string path_;
    int ncid_ = 0;
};

// A negative number would wrap to a huge length; callers pass extents, level or record counts, or
// n - 1 with n starting at 1.
std::size_t len(int n) { return static_cast<std::size_t>(n); }

/// The CF attribute that ties a variable over (y, x) to its 2-D longitudes and latitudes, so that
/// tools other than ZIRMO see the curvilinear grid of the file.
constexpr std::string_view curvilinear_coordinates = "nav_lon nav_lat";

/// Defines a 2-D coordinate variable (y, x) with its units and long name.
int coordinate(Writer& w, const char* name, int dy, int dx, const char* units, const char* long_name) {
    // The arrays vary ji fastest and the file lists its slowest dimension first, so (nx, ny) in
    // memory is (y, x) in the file and the data go out without transposing.
    const int id = w.var(name, NC_DOUBLE, {dy, dx});
    w.text(id, "units", units);
    w.text(id, "long_name", long_name);
    return id;
}

/// Defines the time axis of the records.
int time_axis(Writer& w, int dt) {
    const int id = w.var("time", NC_DOUBLE, {dt});
    // Must agree with record_times, which counts in days: record 1 at 0.5 is noon on 1 January
    // 2000.
    w.text(id, "units", "days since 2000-01-01 00:00:00");
    w.text(id, "calendar", "gregorian");
    return id;
}

/// Defines the analytic field over `dims` (time first).
int field_var(Writer& w, std::vector<int> dims) {
    // No "_FillValue" is set here, because the sampled field has values on land too; write_regular
    // adds its own.
    const int id = w.var("sst", NC_FLOAT, std::move(dims));
    w.text(id, "units", "degC");
    w.text(id, "long_name", "analytic test field");
    return id;
}

/// Writes the records of f (ni, nj, nt) one after the other into a variable (time, j, i).
void put_records(Writer& w, int varid, const Array3f& f) {
    const std::size_t ni = len(f.extent(0)), nj = len(f.extent(1));
    // Records count from 1 in memory and from 0 in the file: n = 2 writes level 2 at start {1, 0,
    // 0} with count {1, nj, ni}. Each write extends the unlimited time dimension by one.
    for (int n = 1; n <= f.extent(2); ++n) w.put(varid, {len(n - 1), 0, 0}, {1, nj, ni}, f.level(n).data());
}

const char* pivot_title(Pivot p) {
    return p == Pivot::t_point ? "ORCA-like tripolar test grid, north fold about a T point"
                               : "ORCA-like tripolar test grid, north fold about an F point";
}

} // namespace

void write_orca(const std::string& path, const OrcaGrid& g) {
    // The sizes come from the longitudes and the depths alone; the other arrays must match them,
    // as they do in a grid from make_orca.
    const int nx = g.lon.extent(0), ny = g.lon.extent(1), nz = g.depth.extent(0);
    Writer w(path);
    const int dx = w.dim("x", len(nx)), dy = w.dim("y", len(ny)), dz = w.dim("z", len(nz));
    // Gets its length of 1 from the single record of the two masks written below.
    const int dt = w.dim("time_counter", NC_UNLIMITED);
    const int ilon = coordinate(w, "nav_lon", dy, dx, "degrees_east", "longitude");
    const int ilat = coordinate(w, "nav_lat", dy, dx, "degrees_north", "latitude");
    const int iglamt = coordinate(w, "glamt", dy, dx, "degrees_east", "longitude of T points");
    const int igphit = coordinate(w, "gphit", dy, dx, "degrees_north", "latitude of T points");
    // The copies under the T-point names are fields of the grid as well.
    w.text(iglamt, "coordinates", curvilinear_coordinates);
    w.text(igphit, "coordinates", curvilinear_coordinates);
    const int idep = w.var("deptht", NC_FLOAT, {dz});
    w.text(idep, "units", "m");
    w.text(idep, "positive", "down");
    w.text(idep, "long_name", "depth of T levels");
    const int ibat = w.var("bathymetry", NC_FLOAT, {dy, dx});
    w.text(ibat, "units", "m");
    w.text(ibat, "long_name", "depth of the sea floor");
    w.text(ibat, "coordinates", curvilinear_coordinates);
    const int imask = w.var("tmask2d", NC_BYTE, {dt, dy, dx});
    w.text(imask, "long_name", "land-sea mask of T points (1 sea, 0 land)");
    w.text(imask, "coordinates", curvilinear_coordinates);
    const int imask3 = w.var("tmask", NC_BYTE, {dt, dz, dy, dx});
    w.text(imask3, "long_name", "land-sea mask of T points at each level (1 sea, 0 land)");
    w.text(imask3, "coordinates", curvilinear_coordinates);
    // The title is the one place where the file names the pivot; otherwise it shows only in the
    // symmetry of the top rows.
    w.text(NC_GLOBAL, "title", pivot_title(g.pivot));
    w.end_definitions();

    const std::size_t sx = len(nx), sy = len(ny), sz = len(nz);
    w.put(ilon, {0, 0}, {sy, sx}, g.lon.data());
    w.put(ilat, {0, 0}, {sy, sx}, g.lat.data());
    // The same arrays as for "nav_lon" and "nav_lat", so the copies agree exactly.
    w.put(iglamt, {0, 0}, {sy, sx}, g.lon.data());
    w.put(igphit, {0, 0}, {sy, sx}, g.lat.data());
    // The braces make a list with one entry per dimension, so {sz} is a single count of sz and not
    // a vector of sz elements.
    w.put(idep, {0}, {sz}, g.depth.data());
    w.put(ibat, {0, 0}, {sy, sx}, g.bathy.data());
    w.put(imask, {0, 0, 0}, {1, sy, sx}, g.mask.data());
    w.put(imask3, {0, 0, 0, 0}, {1, sz, sy, sx}, g.mask3.data());
    // Closed explicitly, since an error while the last data are flushed would go unreported in the
    // destructor.
    w.close();
}

void write_regular(const std::string& path, const RegularGrid& g, int nt) {
    const int ni = g.lon.extent(0), nj = g.lat.extent(0);
    // All the records are computed and held at once, before the file is created: 360x180 with 3
    // records is 194400 floats.
    const Array3f f = regular_field(g, nt);
    const Array1d t = record_times(nt);
    Writer w(path);
    const int dlon = w.dim("lon", len(ni)), dlat = w.dim("lat", len(nj)), dt = w.dim("time", NC_UNLIMITED);
    const int ilon = w.var("lon", NC_DOUBLE, {dlon});
    w.text(ilon, "units", "degrees_east");
    const int ilat = w.var("lat", NC_DOUBLE, {dlat});
    w.text(ilat, "units", "degrees_north");
    const int itime = time_axis(w, dt);
    const int ifield = field_var(w, {dt, dlat, dlon});
    // The same constant that regular_field stores on land, so a reader can find land points by
    // exact comparison.
    w.real(ifield, "_FillValue", fill_value);
    w.text(NC_GLOBAL, "title", "regular longitude-latitude test source, analytic field, land as missing values");
    w.end_definitions();

    w.put(ilon, {0}, {len(ni)}, g.lon.data());
    w.put(ilat, {0}, {len(nj)}, g.lat.data());
    w.put(itime, {0}, {len(nt)}, t.data());
    put_records(w, ifield, f);
    w.close();
}

void write_regular_3d(const std::string& path, const RegularGrid& g, int nk, int nt) {
    const int ni = g.lon.extent(0), nj = g.lat.extent(0);
    // Also checks that nk is at least 1, before the file is created and before nk is used as a
    // dimension length.
    const Array1f depth = level_depths(nk);
    const Array1d t = record_times(nt);
    Writer w(path);
    const int dlon = w.dim("lon", len(ni)), dlat = w.dim("lat", len(nj)), ddep = w.dim("depth", len(nk));
    const int dt = w.dim("time", NC_UNLIMITED);
    const int ilon = w.var("lon", NC_DOUBLE, {dlon});
    w.text(ilon, "units", "degrees_east");
    const int ilat = w.var("lat", NC_DOUBLE, {dlat});
    w.text(ilat, "units", "degrees_north");
    const int idep = w.var("depth", NC_FLOAT, {ddep});
    w.text(idep, "units", "m");
    w.text(idep, "positive", "down");
    const int itime = time_axis(w, dt);
    const int ifield = w.var("temp", NC_FLOAT, {dt, ddep, dlat, dlon});
    w.text(ifield, "units", "degC");
    w.text(ifield, "long_name", "analytic test field decaying with depth");
    w.real(ifield, "_FillValue", fill_value);
    w.text(NC_GLOBAL, "title", "regular longitude-latitude 3-D test source, analytic field, land as missing values");
    w.end_definitions();

    w.put(ilon, {0}, {len(ni)}, g.lon.data());
    w.put(ilat, {0}, {len(nj)}, g.lat.data());
    w.put(idep, {0}, {len(nk)}, depth.data());
    w.put(itime, {0}, {len(nt)}, t.data());
    for (int n = 1; n <= nt; ++n) {
        // One record is built, written and released per turn, so memory holds a single 3-D field
        // whatever nt is: 360x180 with 15 levels is 972000 floats. It uses the depths written
        // above, so the values and the axis agree.
        const Array3f f = regular_field_3d(g, depth, n);
        w.put(ifield, {len(n - 1), 0, 0, 0}, {1, len(nk), len(nj), len(ni)}, f.data());
    }
    w.close();
}

void write_sample(const std::string& path, const OrcaGrid& g, int nt) {
    const int nx = g.lon.extent(0), ny = g.lon.extent(1);
    // Repeated points of the overlap and the fold have identical coordinates, so they get
    // identical values and the field keeps the symmetry of the grid.
    const Array3f f = sampled_field(g.lon, g.lat, nt);
    const Array1d t = record_times(nt);
    Writer w(path);
    const int dx = w.dim("x", len(nx)), dy = w.dim("y", len(ny)), dt = w.dim("time", NC_UNLIMITED);
    const int ilon = coordinate(w, "nav_lon", dy, dx, "degrees_east", "longitude");
    const int ilat = coordinate(w, "nav_lat", dy, dx, "degrees_north", "latitude");
    const int itime = time_axis(w, dt);
    const int ifield = field_var(w, {dt, dy, dx});
    w.text(ifield, "coordinates", curvilinear_coordinates);
    w.text(NC_GLOBAL, "title", "analytic test field sampled on the points of an ORCA-like test grid");
    w.end_definitions();

    w.put(ilon, {0, 0}, {len(ny), len(nx)}, g.lon.data());
    w.put(ilat, {0, 0}, {len(ny), len(nx)}, g.lat.data());
    w.put(itime, {0}, {len(nt)}, t.data());
    put_records(w, ifield, f);
    w.close();
}

} // namespace zirmo::gengrid
