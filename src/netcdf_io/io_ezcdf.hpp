// io_ezcdf: the NetCDF file layer, the only code that talks to the netCDF library.
//
// Arrays are 1-based and i (east-west) varies fastest, then j (rows), then k
// (levels): the reverse of the order in which a file declares a variable's
// dimensions, so (i, j, k, t) here is (t, k, j, i) in the file.
//
// Every failed library call ends the run through `sherr` (the starred block
// naming the operation, the file and the variable); every other check of the
// unit ends it through `print_err`. Only a few look-ups of attributes that may
// be absent test the status themselves and go on without the attribute.
//
// Texts (paths, names, labels) are given without their trailing blanks or with
// them; the unit removes them before handing a text to the library or printing it.
//
// The unit keeps no state of its own: what it keeps from one call to the next
// (the writers' copy flags and ranges, the mapping writer's flag, the packing
// look-up's report level) lives in objects its callers own and pass in, and every
// open file is owned by an object (`nc_handles`, `record_reader`, `nc_out_handles`)
// that closes it when it goes.
#pragma once

#include "netcdf_io/io_ezcdf_types.hpp"
#include "support/array.hpp"
#include "support/text.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zirmo::io_ezcdf {

// ---------------------------------------------------------------------------------------------
// State kept between calls, owned by the callers
// ---------------------------------------------------------------------------------------------

/// What the writers of gridded files keep from one call to the next. The run driver owns the
/// run's one and hands it to every writer call; the copy flags are set once and never cleared.
struct writer_state {
    std::optional<coord_layout> cdt;     // layout that a writer last obtained from `test_xyz`
    Array2d vextrema = Array2d(3, 2);    // (3, 2) ranges: rows lon, lat, time; columns min, max
    bool lcopy_att_lon = false;          // `prepare_nc` copies the longitude set
    bool lcopy_att_lat = false;          // `prepare_nc` copies the latitude set
    bool lcopy_att_tim = false;          // `prepare_nc` copies the time set
    bool lcopy_att_f_2d = false;         // `p2d_t` copies the field set
    bool lcopy_att_f_3d = false;         // `p3d_t` copies the field set
    bool lcopy_att_z = false;            // `p3d_t` copies the depth set
    std::optional<int> compress_threads; // threads `p2d_t` and `p3d_t` compress on; unset: the run's
                                         // thread count (`compress_threads` of the unit)
    bool through_library = false;        // every write made by the netCDF library alone (its zlib):
                                         // the plain form, slower, of the same values
};

/// What the mapping-file writer keeps from one call to the next; the bilinear scheme owns it
/// with its mapping.
struct mapping_state {
    bool l_save_distance_to_np = false;  // a call of `p2d_mapping_ab` gave the distances
    std::optional<int> compress_threads; // threads `p2d_mapping_ab` compresses on; unset: the run's
                                         // thread count (`compress_threads` of the unit)
    bool through_library = false;        // every write made by the netCDF library alone (its zlib):
                                         // the plain form, slower, of the same values
};

/// The number of threads a writer compresses its chunks on: `requested` when given (at least 1),
/// else the thread count of the run (OpenMP's, 1 in a build without OpenMP). The chunks of each
/// large variable are compressed (on the calling thread, or side by side on several) and written
/// in order straight into the file the library defined.
int compress_threads(const std::optional<int>& requested);

/// The thread count a writer hands its chunk writes: 0 when it writes `through_library`, else
/// `compress_threads(requested)`.
int writer_threads(bool through_library, const std::optional<int>& requested);

/// The report level of the packing look-up `get_sf_ao`, kept by its caller from one call to the
/// next; above 0 the look-up prints what it finds.
struct sf_ao_state {
    int itlk = 0;
};

// ---------------------------------------------------------------------------------------------
// File handles
// ---------------------------------------------------------------------------------------------

/// An open NetCDF file and one of its variables: the library's file and variable ids, which only
/// the file layer reads. Made by `open` (read-only) or `create` (a new netCDF-4 file in define
/// mode); closed by `close`, which reports a failure, or by the destructor, which closes quietly
/// and never throws (so a run stopped in the middle of its work lets its files go). Move-only; a
/// default-made, moved-from or closed object holds no file. The library never returns a file id
/// of 0, so (0, 0) means that no file is held.
class nc_handles {
  public:
    nc_handles() = default;
    nc_handles(const nc_handles&) = delete;
    nc_handles& operator=(const nc_handles&) = delete;
    nc_handles(nc_handles&& other) noexcept;
    nc_handles& operator=(nc_handles&& other) noexcept;
    ~nc_handles();

    /// Opens `cf` read-only and selects its variable `cv` (looked up by name). Failures go to
    /// `sherr` under `croutine`, `cf` and `cv`.
    static nc_handles open(std::string_view croutine, std::string_view cf, std::string_view cv);
    /// Opens `cf` read-only and selects no variable; `cv` is the variable the failure reports name.
    static nc_handles open_file(std::string_view croutine, std::string_view cf, std::string_view cv);
    /// Opens `cf` read-only, selecting no variable, when the library can; `status` [out]: the
    /// library's status of the open. Nothing is reported: a failed open holds no file.
    static nc_handles try_open(std::string_view cf, int& status);
    /// Creates `cf` in netCDF-4 mode, replacing a file of that name; the file is in define mode and
    /// no variable is selected. Failures go to `nc::check_write` under `croutine`, `cf` and `cv`.
    /// When `path` is given, the file made is `path` (the temporary name under which `cf` is
    /// written, `temporary_name`), created only when nothing has that name: a file, or a link
    /// planted there, which the creation would otherwise follow, stops the run; the reports still
    /// name `cf`.
    static nc_handles create(std::string_view croutine, std::string_view cf, std::string_view cv,
                             std::string_view path = {});

    [[nodiscard]] bool is_open() const { return ncid_ != 0; }
    /// The library's file id, 0 when no file is held.
    [[nodiscard]] int ncid() const { return ncid_; }
    /// The library's id of the selected variable, 0 when none is.
    [[nodiscard]] int varid() const { return varid_; }
    /// Selects variable `varid` of the file (one the caller has defined).
    void select(int varid) { varid_ = varid; }

    /// Closes the file and lets it go; a failure goes to `sherr` (`nc::check_write` for a file the
    /// object created) under `croutine`, `cf` and `cv` (after the object has let the file go).
    /// Nothing happens when no file is held.
    void close(std::string_view croutine, std::string_view cf, std::string_view cv);
    /// Closes the file if one is held, and lets it go; false when the library's close failed.
    bool close_quietly() noexcept;

  private:
    nc_handles(int ncid, int varid, bool created) : ncid_(ncid), varid_(varid), created_(created) {}

    int ncid_ = 0;         // library's file id, 0 when no file is held
    int varid_ = 0;        // library's variable id, 0 when none is selected
    bool created_ = false; // the file was created by `create`: its close writes it
};

/// A netCDF-4 file that the netCDF library has defined and closed, reopened through HDF5 (the
/// library below netCDF-4) to write compressed chunks straight into its variables, and one of its
/// datasets: HDF5's ids, which only the file layer reads. Made by `open`; closed by `close`, which
/// reports a failure, or by the destructor, which closes quietly and never throws. Move-only; a
/// default-made, moved-from or closed object holds no file.
class h5_handles {
  public:
    h5_handles() = default;
    h5_handles(const h5_handles&) = delete;
    h5_handles& operator=(const h5_handles&) = delete;
    h5_handles(h5_handles&& other) noexcept;
    h5_handles& operator=(h5_handles&& other) noexcept;
    ~h5_handles();

    /// Opens the file `path` for writing, selecting no dataset. A failure goes to `nc::check_write`
    /// (as an HDF5 error) under `croutine`, `cf` and `cv`, as do the failures of the calls below.
    static h5_handles open(const std::string& path, std::string_view croutine, std::string_view cf,
                           std::string_view cv);

    [[nodiscard]] bool is_open() const { return file_ >= 0; }
    /// HDF5's id of the file, negative when none is held.
    [[nodiscard]] std::int64_t file() const { return file_; }
    /// HDF5's id of the selected dataset, negative when none is selected.
    [[nodiscard]] std::int64_t dataset() const { return dataset_; }
    /// Selects the dataset `name` (the one that holds a netCDF variable's data), letting the one
    /// selected before go.
    void select(const std::string& name, std::string_view croutine, std::string_view cf, std::string_view cv);
    /// Writes what HDF5 holds of the file to disk.
    void flush(std::string_view croutine, std::string_view cf, std::string_view cv);
    /// Closes the dataset and the file and lets them go (a failure is reported after the object has
    /// let them go). Nothing happens when no file is held.
    void close(std::string_view croutine, std::string_view cf, std::string_view cv);
    /// Closes the dataset and the file if held, and lets them go; false when HDF5's close failed.
    bool close_quietly() noexcept;

  private:
    std::int64_t file_ = -1;    // HDF5's file id, negative when no file is held
    std::int64_t dataset_ = -1; // HDF5's id of the selected dataset, negative when none is
};

/// Keeps HDF5 from closing, when the process exits, the files still open. Every file of the unit
/// is closed by its owner before the run ends; only one whose close failed (its disk full) is left
/// half closed inside HDF5, whose clean-up at exit then crashes on it. Called before any other
/// call of the unit (HDF5 arranges its clean-up when it starts); a later call changes nothing.
void skip_clean_up_at_exit() noexcept;

// ---------------------------------------------------------------------------------------------
// Error reports
// ---------------------------------------------------------------------------------------------

/// Reports a failed library call and stops the run (status 1); returns at once when `ierr` is 0.
/// `croutine` is the label of the calling operation, `cf` the file path, `cv` the variable name
/// (the operation's variable, also when the call concerned the whole file).
void sherr(int ierr, std::string_view croutine, std::string_view cf, std::string_view cv);

/// Prints "ERROR in <crout> (io_ezcdf): " and `cmess` on a line of its own, between blank
/// lines, and stops the run (status 1).
[[noreturn]] void print_err(std::string_view crout, std::string_view cmess);

// ---------------------------------------------------------------------------------------------
// Dimensions
// ---------------------------------------------------------------------------------------------

/// Sizes of a variable in the system's order; -1 where the variable has no such dimension.
struct var_dims {
    int ni = -1; // points along i
    int nj = -1; // points along j
    int nk = -1; // levels
    int nt = -1; // time records
    int nd = 0;  // number of dimensions of the variable
};

/// Sizes of variable `cv` of file `cf`. Time is the file's unlimited dimension; a variable of
/// three or more dimensions in a file without one is warned about. Label "DIMS".
var_dims dims(std::string_view cf, std::string_view cv);

/// Number of dimensions of variable `cv` of file `cf`, 0 for a scalar, which `dims` refuses.
/// Label "DIMS".
int var_rank(std::string_view cf, std::string_view cv);

// ---------------------------------------------------------------------------------------------
// Field readers
// ---------------------------------------------------------------------------------------------
//
// All readers unpack what they read: X = X * scale_factor when the variable has a
// "scale_factor", then X = X + add_offset when it has an "add_offset" (single precision
// for single-precision arrays, double precision for double-precision ones).
//
// A loop over the records of a variable reads them through one `record_reader`, which keeps the
// file open from its first read to its `close`; the one-call readers `getvar_2d_r4`,
// `getvar_2d_r8` and `getvar_3d` open and close the file around a single read.

/// Reads the first values of 1-D variable `cv` of `cf` into X (as many as X holds), unpacked
/// in double precision. Label "GETVAR_1D_R8".
void getvar_1d_r8(std::string_view cf, std::string_view cv, View<double, 1> X);

/// As `getvar_1d_r8` into a single-precision X, unpacked in single precision. Label "GETVAR_1D_R4".
void getvar_1d_r4(std::string_view cf, std::string_view cv, View<float, 1> X);

/// The records of variable `cv` of file `cf`, read one after the other with the file open in
/// between: the first read opens it (a blank line, then " --- GETVAR_2D: opening file <cf> !", or
/// GETVAR_3D for the 3-D reader), `close` closes it (" --- GETVAR_2D: closing file <cf> !" and a
/// blank line; the 3-D reader prints no blank line), and the destructor closes it quietly when the
/// run stops before. A read after `close` opens the file again. T and R select the reader and its
/// label: (float, 2) "GETVAR_2D_R4", (double, 2) "GETVAR_2D_R8", (float, 3) "GETVAR_3D". Every read
/// checks the variable's sizes again (`dims`) and reads the packing attributes again.
template <class T, int R> class record_reader {
    static_assert((R == 2 && (std::is_same_v<T, float> || std::is_same_v<T, double>)) ||
                      (R == 3 && std::is_same_v<T, float>),
                  "the readers are (float, 2), (double, 2) and (float, 3)");

  public:
    record_reader(std::string_view cf, std::string_view cv);

    /// Reads level `jlev` (1-based, 0 for a variable without levels) of record `jt` (1-based, 0
    /// for a variable without records) into X (ni, nj), whose sizes must be the variable's first
    /// two. A positive level of a variable without levels is warned about and read as level 0; a
    /// level beyond the last, or a negative level or record, stops the run.
    void read(int jlev, int jt, View<T, 2> X) requires(R == 2);

    /// Reads record `jt` (1-based, 0 for none) of the 3-D variable into X (ni, nj, nk): levels
    /// 1 .. nk, or, when both `jz1` and `jz2` are given, `jz2` levels from level `jz1` into the
    /// first `jz2` levels of X (a range that does not fit X stops the run). The sizes ni and nj
    /// must be the variable's first two; a negative record stops the run.
    void read(int jt, View<T, 3> X, std::optional<int> jz1 = {}, std::optional<int> jz2 = {}) requires(R == 3);

    /// Closes the file with the closing lines; nothing happens when it is not open.
    void close();
    /// Closes the file as `close` does, without its lines.
    void close_without_lines();

    [[nodiscard]] bool is_open() const { return h_.is_open(); }
    /// The file held between the reads.
    [[nodiscard]] const nc_handles& handles() const { return h_; }

  private:
    /// Opens the file with the opening lines unless it is open already.
    void open_once();

    std::string cf_; // path, without trailing blanks
    std::string cv_; // variable name, without trailing blanks
    nc_handles h_;
};

using reader_2d_r4 = record_reader<float, 2>;
using reader_2d_r8 = record_reader<double, 2>;
using reader_3d = record_reader<float, 3>;

extern template class record_reader<float, 2>;
extern template class record_reader<double, 2>;
extern template class record_reader<float, 3>;

/// Reads level `jlev` of record `jt` of `cv` into X (ni, nj) in one call, opening and closing the
/// file around the read with their lines: a `reader_2d_r4` for one read. When `lt` is given, the
/// read stands for one of a loop over `lt` records (whose reads would close the file at its last
/// record): the closing lines are printed only when `jt` is 0 or `lt`, and the file is closed
/// without them otherwise. Label "GETVAR_2D_R4".
void getvar_2d_r4(std::string_view cf, std::string_view cv, int jlev, int jt, View<float, 2> X,
                  std::optional<int> lt = {});

/// As `getvar_2d_r4` into a double-precision X, unpacked in double precision. Label "GETVAR_2D_R8".
void getvar_2d_r8(std::string_view cf, std::string_view cv, int jlev, int jt, View<double, 2> X,
                  std::optional<int> lt = {});

/// Reads record `jt` of the 3-D variable `cv` into X (ni, nj, nk) in one call, opening and closing
/// the file around the read with their lines: a `reader_3d` for one read; `lt` as for
/// `getvar_2d_r4`. Label "GETVAR_3D".
void getvar_3d(std::string_view cf, std::string_view cv, int jt, View<float, 3> X, std::optional<int> jz1 = {},
               std::optional<int> jz2 = {}, std::optional<int> lt = {});

// ---------------------------------------------------------------------------------------------
// Land-sea mask readers
// ---------------------------------------------------------------------------------------------

/// Reads level `jlev` (1-based; absent: level 1) of mask `cv` of `cf` into mask (ni, nj), as
/// stored, at the first record when the mask has records. Label "GETMASK_2D".
void getmask_2d(std::string_view cf, std::string_view cv, View<std::int16_t, 2> mask, std::optional<int> jlev = {});

/// Reads the 3-D mask `cv` of `cf` into mask (ni, nj, nk), as stored, at the first record when
/// it has records: levels 1 .. nk, or `jz1` .. `jz2` when both are given (1-based).
/// Label "GETMASK_3D".
void getmask_3d(std::string_view cf, std::string_view cv, View<std::int16_t, 3> mask, std::optional<int> jz1 = {},
                std::optional<int> jz2 = {});

// ---------------------------------------------------------------------------------------------
// Missing values and variable information
// ---------------------------------------------------------------------------------------------

/// Names under which a missing value is looked for, in this order.
inline constexpr std::array<std::string_view, 4> c_nm_miss_val = {"_FillValue", "missing_value", "FillValue",
                                                                  "_Fillvalue"};

/// Result of `check_4_miss`.
struct miss_info {
    bool lmv = false;        // one of the names was found
    float rmiss = 0.0f;      // the missing value, unpacked; meaningful only when lmv
    std::string cmiss = "0"; // name of the attribute found, "0" when none
};

/// Looks for the missing value of `cv` of `cf` under the names of `c_nm_miss_val` and returns
/// it unpacked by the variable's own scale factor and offset. Label "CHECK_4_MISS".
miss_info check_4_miss(std::string_view cf, std::string_view cv);

/// Texts of a variable.
struct var_info {
    std::string cunit; // "units" attribute, "UNKNOWN" when it cannot be read
    std::string clnm;  // "long_name" attribute, "UNKNOWN" when it cannot be read
};

/// The "units" and "long_name" texts of `cv` of `cf` (at most 400 characters each, without
/// trailing blanks). Label "GET_VAR_INFO".
var_info get_var_info(std::string_view cf, std::string_view cv);

// ---------------------------------------------------------------------------------------------
// Attribute sets
// ---------------------------------------------------------------------------------------------

/// Reads the attributes of `cv` of `cf`, in the file's order, into `vatt` [in,out] (at most 20;
/// every entry's name and text are first set to "null", other fields of free entries are kept).
/// Returns the number of entries filled. Label "GETVAR_ATTRIBUTES".
int getvar_attributes(std::string_view cf, std::string_view cv, vatt_set& vatt);

/// Replaces the text of the first attribute of `vatt` [in,out] named `cattr` (case matters)
/// with `cval`; a set without it is left as it is.
void force_attr(std::string_view cattr, std::string_view cval, vatt_set& vatt);

/// Writes the set `vatt` onto variable `varid` of file `ncid` (in define mode), skipping
/// "grid_type", "_FillValue", "missing_value", "scale_factor" and "add_offset"; numbers are
/// written as 4-byte floats. Failures are reported under the caller's `croutine`, `cf`, `cv`.
void set_attributes_to_var(int ncid, int varid, const vatt_set& vatt, std::string_view croutine, std::string_view cf,
                           std::string_view cv);

/// The entries of `vatt`, in their order, that a writer copies onto a variable of an output file
/// whose variables are `held`. An entry "bounds", "climatology", "grid_mapping",
/// "ancillary_variables", "cell_measures" or "formula_terms" (a text naming variables of its file;
/// in the last two a word ending in ":" is a key, in "grid_mapping" the name of a grid mapping)
/// is left out when a variable it names is not held: readers would look for it in vain, or take
/// the output for a grid it is not. When `field` is set (the set goes onto the output field),
/// "valid_range", "valid_min" and "valid_max" are left out too: the output's values are its own,
/// and the source's range would hide those beyond it from the readers that apply it.
vatt_set copied_attributes(const vatt_set& vatt, const std::vector<std::string>& held, bool field);

// ---------------------------------------------------------------------------------------------
// Output coordinate layout, field writers, bilinear mapping file
// ---------------------------------------------------------------------------------------------
//
// Every file written here is a netCDF-4 file that replaces a file of its name; every variable
// is compressed (deflate level 9, shuffle off), one of two or more dimensions in bands of whole
// rows of about 256 KiB. Shapes are given in the system's order, so a field (i, j, k, t) is
// declared (t, k, j, i) in the file. Dimensions, variables and attributes are defined in a fixed
// order, which is part of the files' layout.
//
// The library defines the file, writes its one-dimensional variables and closes it; the file is
// reopened through HDF5 and every array that covers its variable (the coordinates, each record,
// the mapping's arrays) is cut into its chunks, which are compressed into the zlib format of the
// library's deflate filter at the variable's level by libdeflate, several times faster than zlib
// (on the calling thread, or side by side on `compress_threads`), and written in order straight
// into the file. The file is the same on any number of threads, chunk for chunk and byte for byte
// in every chunk; against the same file written by the library alone (`through_library`) only the
// compressed bytes differ: every value reads back the same.

/// Global "About" text of the files the unit writes (all but the 2-D dump); it ends with the
/// project's repository.
inline constexpr std::string_view cabout =
    "Created by ZIRMO interpolation environement => https://github.com/zirmo-dev/zirmo";

/// An attribute set handed to a writer, or none (`{}`). A set converts to it directly.
using opt_vatt = std::optional<std::reference_wrapper<const vatt_set>>;

/// Classifies the sizes of a longitude array, a latitude array and a 2-D field (only their
/// extents are looked at): `regular` ("1d") for lon (ni, 1), lat (nj, 1), data (ni, nj); `row`
/// ("y1") for lon and lat (ni, 1) and data (ni, 1) when `regular` does not apply; `curvilinear`
/// ("2d") when all three are (ni, nj). Any other combination prints the layout error and stops
/// the run.
coord_layout test_xyz(View<const double, 2> lon, View<const double, 2> lat, View<const float, 2> data);

/// Ids of what `prepare_nc` defines; an id it does not define is left as it was.
struct coord_ids {
    int id_x = 0;   // first horizontal dimension
    int id_y = 0;   // second horizontal dimension
    int id_t = 0;   // time dimension (unlimited)
    int id_lo = 0;  // longitude variable
    int id_la = 0;  // latitude variable
    int id_tim = 0; // time variable
};

/// Defines, in file `ncid` (created by the caller, in define mode, left in define mode), the
/// horizontal dimensions of sizes `ni` and `nj` for layout `cdt`, the coordinate variables
/// `cv_lo` and `cv_la` (none when either name is blank; then `cdt` may be absent) with the copied
/// sets `attr_lon` and `attr_lat` and "valid_min"/"valid_max" from rows 1 and 2 of `vextrema`
/// (3, 2), and, when `cv_t` is not blank, the unlimited time dimension and variable `cv_t` with
/// `attr_t` and the range of row 3. A set is copied once its flag in `st` [in,out] is set (by a
/// set whose first entry has a type), as `copied_attributes` leaves it for a file holding the
/// variables `held`. `ids` [in,out] receives the ids. Failures are reported under the caller's
/// `croutine`, `cf` and `cv`.
void prepare_nc(writer_state& st, int ncid, std::optional<coord_layout> cdt, int ni, int nj, std::string_view cv_lo,
                std::string_view cv_la, std::string_view cv_t, View<const double, 2> vextrema, coord_ids& ids,
                std::string_view croutine, std::string_view cf, std::string_view cv, opt_vatt attr_lon = {},
                opt_vatt attr_lat = {}, opt_vatt attr_t = {}, const std::vector<std::string>& held = {});

/// The output field file, held by the caller (the run driver) from the call for record 1 to the
/// call for the last record, which closes the file. Besides the file and its field variable it
/// knows the output's name `cf`, the temporary name in the same directory under which the file is
/// written (`temporary_name`), the number of records `lt` the file is to receive and how many were
/// written. Only a file whose every record is written is renamed `cf`, replacing what has that
/// name (a file of any mode, or a link, which is not followed), so that `cf` never names a partial
/// file, even when the run is killed (which leaves the temporary file), and runs side by side
/// writing the same output each leave a whole file. Destroyed or replaced while the file is
/// unfinished (a run stopped in the middle of its loop), it closes the file, so that the records
/// written stay readable, prints one line naming the output as incomplete with k of lt records
/// written, and renames the file `incomplete_name`(cf), replacing a file of that name, with a
/// second line saying so (or why the rename failed, the file then staying under its temporary
/// name); a file whose close failed, which no reader could open (a full disk), is removed instead,
/// as the second line says. It never throws. The file is held through the netCDF library, or, once
/// `reopen_for_chunks` has been called, through HDF5.
class nc_out_handles {
  public:
    nc_out_handles() = default;
    nc_out_handles(const nc_out_handles&) = delete;
    nc_out_handles& operator=(const nc_out_handles&) = delete;
    nc_out_handles(nc_out_handles&& other) noexcept;
    nc_out_handles& operator=(nc_out_handles&& other) noexcept;
    ~nc_out_handles();

    /// A file is held, through the netCDF library or through HDF5.
    [[nodiscard]] bool is_open() const { return file_.is_open() || chunks_.is_open(); }
    /// The file is held through HDF5, its field records written chunk by chunk.
    [[nodiscard]] bool writes_chunks() const { return chunks_.is_open(); }
    /// The file held through HDF5, its field dataset selected (none unless `writes_chunks`).
    [[nodiscard]] h5_handles& chunks() { return chunks_; }
    /// The library's file id, 0 when no file is open through the library.
    [[nodiscard]] int ncid() const { return file_.ncid(); }
    /// The id of the field variable, 0 when no file is open.
    [[nodiscard]] int varid() const { return file_.varid(); }
    /// The output's name, without trailing blanks; empty when no file is open.
    [[nodiscard]] const std::string& cf() const { return cf_; }
    /// The temporary name the open file is written under; empty when none is open.
    [[nodiscard]] const std::string& path() const { return path_; }
    /// Records the open file is to receive.
    [[nodiscard]] int lt() const { return lt_; }
    /// Records written into it so far.
    [[nodiscard]] int nrec() const { return nrec_; }

    /// Creates (`nc_handles::create`) the file that is to become `cf`, to receive `lt` records,
    /// under a new temporary name; failures go to `nc::check_write` under `croutine`, `cf` and `cv`.
    /// A file still held is first closed as incomplete.
    void create(std::string_view croutine, std::string_view cf, std::string_view cv, int lt);
    /// Selects the field variable `varid` of the file.
    void select(int varid) { file_.select(varid); }
    /// Closes the file, defined and in data mode, through the library and reopens its temporary
    /// name through HDF5, selecting no dataset (failures go to `nc::check_write` under `croutine`
    /// and `cv`): from now on it is written chunk by chunk.
    void reopen_for_chunks(std::string_view croutine, std::string_view cv);
    /// Counts one more record written.
    void count_record() { ++nrec_; }
    /// Closes the complete file and renames it `cf`, then removes a file `incomplete_name`(cf)
    /// left by an earlier run (or one alongside); a failed close goes to `nc::check_write`, a
    /// failed rename to `print_err`, under `croutine` and `cv` (the stop then closes the file as
    /// incomplete).
    void close(std::string_view croutine, std::string_view cv);
    /// When a file was created and not closed by `close`: closes it if held, prints the line naming
    /// the output as incomplete, renames the file `incomplete_name`(cf), or removes it when a close
    /// failed, and lets it go.
    void close_incomplete() noexcept;

  private:
    nc_handles file_;           // the file and its field variable, while the library holds the file
    h5_handles chunks_;         // the file and its field dataset, once reopened through HDF5
    std::string cf_;            // the output's name, without trailing blanks
    std::string path_;          // the temporary name the file is written under
    int lt_ = 0;                // records the file is to receive
    int nrec_ = 0;              // records written so far
    bool close_failed_ = false; // a checked close of the file did not succeed
};

/// The name an output file `cf` left incomplete is kept under: `cf` followed by ".incomplete".
std::string incomplete_name(std::string_view cf);

/// A temporary name for writing the file `cf`, in the same directory: `cf` followed by ".tmp.",
/// the process id, a dot and 16 random hexadecimal digits, so that every writer has its own: the
/// output field file (`nc_out_handles`) and the mapping file are written under such a name.
std::string temporary_name(std::string_view cf);

/// Writes record `jt` (1 .. `lt`) of the 2-D field X (ni, nj) into the output file `cf`. The call
/// for record 1 creates the file into `h`, defines the coordinates (layout of `test_xyz`), the
/// time axis `cv_t` (none when blank) and the field `cv` (NC_FLOAT) with the copied sets (as
/// `copied_attributes` leaves them for the variables of the file; the field's as for a field), the
/// "_FillValue" `vflag` (none when 0), the "actual_range" of record 1, "coordinates" and the
/// global "Info" (`cextrainfo`) and "About", then writes `lon`, `lat` (regular: (ni, 1) and
/// (nj, 1); else (ni, nj) each, degrees) and the times `vtime`(1 .. lt); the call for record `lt`
/// closes the file. Later calls pass the same names, sizes and coordinates, and the same `st`
/// [in,out], the writers' state of the run; on several threads a record of other sizes than the
/// file's stops the run with the library's "edge" status. Label "P2D_T".
void p2d_t(nc_out_handles& h, writer_state& st, int lt, int jt, View<const double, 2> lon, View<const double, 2> lat,
           View<const double, 1> vtime, View<const float, 2> X, std::string_view cf, std::string_view cv_lo,
           std::string_view cv_la, std::string_view cv_t, std::string_view cv, float vflag, opt_vatt attr_lon = {},
           opt_vatt attr_lat = {}, opt_vatt attr_t = {}, opt_vatt attr_f = {},
           std::optional<std::string_view> cextrainfo = {});

/// As `p2d_t` for the 3-D field X (ni, nj, nk) with the depth axis `cv_depth` of values `vdepth`
/// (nk of them, else the run stops) and its set `attr_z`: the depth dimension is named
/// `cv_depth` when that is "lev" or "depth", else "z"; "actual_range" is widened by a tenth of
/// the range on each side; the file is flushed after every record but the last. Label "P3D_T".
void p3d_t(nc_out_handles& h, writer_state& st, int lt, int jt, View<const double, 2> lon, View<const double, 2> lat,
           View<const double, 1> vdepth, View<const double, 1> vtime, View<const float, 3> X, std::string_view cf,
           std::string_view cv_lo, std::string_view cv_la, std::string_view cv_depth, std::string_view cv_t,
           std::string_view cv, float vflag, opt_vatt attr_lon = {}, opt_vatt attr_lat = {}, opt_vatt attr_z = {},
           opt_vatt attr_t = {}, opt_vatt attr_f = {}, std::optional<std::string_view> cextrainfo = {});

/// Global "Info" text of the bilinear mapping file.
inline constexpr std::string_view cinfo_mapping =
    "File containing mapping/weight information for bilinear interpolation with ZIRMO.";

/// The source grid a mapping file was built from. The builder stores it in the file's global
/// attributes `catt_source_sizes` (two NC_INT values, ni and nj) and `catt_source_checksum` (text),
/// so that a later run can tell a file built from other source coordinates.
struct mapping_source {
    int ni = 0;           // source points along i, as handed to the mapping builder
    int nj = 0;           // source points along j (the pole rows of a regular source included)
    std::string checksum; // `source_checksum` of the source coordinates
};

inline constexpr std::string_view catt_source_sizes = "source_sizes";
inline constexpr std::string_view catt_source_checksum = "source_checksum";
/// Global attribute of the mapping file (one NC_INT): the version of the rules its mapping was
/// built under, which tells a file built before the rules changed for some sources. The versions
/// and what changed between them belong to the bilinear scheme.
inline constexpr std::string_view catt_mapping_rules = "mapping_rules";

/// Creates the bilinear mapping file `cf` and writes it whole: the target coordinates `lon`,
/// `lat` (ni, nj), "metrics" from `imtrcs` (ni, nj, 3), "alphabeta" from `ralfbet` (ni, nj, 2),
/// "iproblem" from `iproblem` (ni, nj) and, when given, "dist_np" from `dist` (ni, nj, km).
/// ni and nj are the first two sizes of `ralfbet`; `vflag` (0: none) is the "_FillValue" of
/// "metrics" (truncated, when it is a number that fits a 4-byte integer) and of "alphabeta".
/// `src`, when given, becomes the global attributes "source_sizes" and "source_checksum",
/// written after "Info" and "About", and `rules`, when given, "mapping_rules" after them.
/// The file is written under a temporary name in the same directory (`temporary_name`)
/// and renamed to `cf` only once it is complete and closed, so that `cf` never names a partial
/// file, even when the run is killed while writing, and two runs writing the same mapping at once
/// both leave one complete file. A stop while writing removes the temporary file; a file `cf`
/// that existed before stays as it was until the rename replaces it. A call with `dist` sets the
/// flag of `st` [in,out]. Label "P2D_MAPPING_AB".
void p2d_mapping_ab(mapping_state& st, std::string_view cf, View<const double, 2> lon, View<const double, 2> lat,
                    View<const std::int32_t, 3> imtrcs, View<const double, 3> ralfbet, double vflag,
                    View<const std::int16_t, 2> iproblem, std::optional<View<const float, 2>> dist = {},
                    const std::optional<mapping_source>& src = {}, std::optional<int> rules = {});

/// Reads the mapping file `cf` into arrays created with the target grid's shape: "metrics" into
/// `imtrcs` [out] (ni, nj, 3), "alphabeta" into `ralfbet` [out] (ni, nj, 2), "iproblem" into
/// `iproblem` [out] (ni, nj). A file whose dimensions "x", "y", "n2", "n3" differ from the
/// arrays' sizes stops the run. Label "RD_MAPPING_AB".
void rd_mapping_ab(std::string_view cf, View<std::int32_t, 3> imtrcs, View<double, 3> ralfbet,
                   View<std::int16_t, 2> iproblem);

/// Checksum of source coordinates X, Y (ni, nj), degrees: the 64-bit FNV-1a hash of the bit
/// patterns of every value of X, then of Y, in the system's order (each value's 8 bytes from the
/// least significant), as 16 lower-case hexadecimal digits. Bit-identical coordinates give the
/// same text on every platform.
std::string source_checksum(View<const double, 2> X, View<const double, 2> Y);

/// The sizes and the checksum of source coordinates X, Y (ni, nj).
mapping_source mapping_source_of(View<const double, 2> X, View<const double, 2> Y);

/// Largest difference, in degrees, between a coordinate stored in a mapping file and the present
/// target coordinate for which the file may still be used.
inline constexpr double mapping_coord_tolerance = 1.0E-6;

/// Compares the existing mapping file `cf` with the grids of the present run, before it is read:
/// `mapping_reader::check` of the file opened for it.
std::vector<std::string> check_mapping_ab(std::string_view cf, View<const double, 2> lon, View<const double, 2> lat,
                                          const mapping_source& src);

/// An existing mapping file opened once, read-only, to be checked against the grids of the
/// present run and read through that same open file: what is read is the file that was checked,
/// whatever is put under its name meanwhile (a run alongside renames its own mapping into place).
/// Move-only; the file is closed when the reader goes (quietly while a stop unwinds).
class mapping_reader {
  public:
    mapping_reader() = default;

    /// Opens the mapping file `cf` read-only. No file is found when nothing stands under that
    /// name; a file found that the library cannot open is held as the reason `check` gives.
    static mapping_reader open(std::string_view cf);

    /// A file stands under the reader's name (opened, or not openable).
    [[nodiscard]] bool found() const { return found_; }

    /// Compares the file with the grids of the present run: its dimensions "x", "y", "n2", "n3"
    /// with (ni, nj, 2, 3), the sizes of the target coordinates `lon`, `lat` (ni, nj, degrees);
    /// then, when those agree, its "lon" and "lat" with `lon` and `lat` to `mapping_coord_tolerance`
    /// (two values that are not numbers agree); when the file has them, its "source_sizes" and
    /// "source_checksum" with `src`; and that its "mapping_rules", when it has one, holds one
    /// integer. Returns one text for each thing that differs, none when the file fits; a file the
    /// library cannot open gives the one text saying so with the library's message. Reads nothing
    /// else of the file and never changes it. Label "CHECK_MAPPING_AB".
    [[nodiscard]] std::vector<std::string> check(View<const double, 2> lon, View<const double, 2> lat,
                                                 const mapping_source& src) const;

    /// The version of the mapping rules the file records ("mapping_rules"); none when it records
    /// none, or not as one integer (`check` says so). Label "CHECK_MAPPING_AB".
    [[nodiscard]] std::optional<int> rules() const;

    /// Reads the target rows jj1 ... jj1 + n - 1 of the file of a target grid of ni x ny points,
    /// n the rows of the arrays: "metrics" into `imtrcs` [out] (ni, n, 3), "alphabeta" into
    /// `ralfbet` [out] (ni, n, 2), "iproblem" into `iproblem` [out] (ni, n). A file whose
    /// dimensions "x", "y", "n2", "n3" are not (ni, ny, 2, 3) stops the run. Label "RD_MAPPING_AB".
    void read_rows(int ny, int jj1, View<std::int32_t, 3> imtrcs, View<double, 3> ralfbet,
                   View<std::int16_t, 2> iproblem) const;

    /// Closes the file (checked); nothing happens when none is open.
    void close();

  private:
    std::string cf_;         // the file's name, without trailing blanks
    nc_handles file_;        // the open file; none when it could not be opened
    bool found_ = false;     // a file stands under the name
    std::string unreadable_; // the library's message when a file found could not be opened
};

// ---------------------------------------------------------------------------------------------
// Time-series writer, diagnostic writers
// ---------------------------------------------------------------------------------------------
//
// Each of these writers creates its file, defines it, writes it whole and closes it in one call.
// A failure stops the run; the file is then closed as it stands.

/// One further series of a time-series file: present when its name `cv_s` is given, and then
/// its values `vs` (one per time) and its long name `cln_s` must be given too.
struct series_k {
    std::optional<View<const float, 1>> vs{}; // (nt) values
    std::optional<std::string_view> cv_s{};   // name of the variable
    std::optional<std::string_view> cln_s{};  // its "long_name"
};

/// Series 2 to 8 of a time-series file, each given or not, in any combination
/// (`{.s2 = {v2, "sss", "salinity"}, .s5 = {v5, "ssh", "sea surface height"}}`).
struct further_series {
    series_k s2{}, s3{}, s4{}, s5{}, s6{}, s7{}, s8{};
};

/// Writes the time axis `vtime` (nt) and up to eight series on it into the new file `cf`: the
/// unlimited dimension and the NC_DOUBLE variable `cv_t` ("units" `cu_t` when given,
/// "valid_min"/"valid_max", also left in row 3 of `st.vextrema`), the NC_FLOAT series
/// `cv_s1` of values `vs1` (nt) with "long_name" `cln_s1`, "units" `cu_s1`, "_FillValue" `vflag`
/// (none when 0) and the "actual_range" of its values other than `vflag`, the global "About", then
/// each further series given, in the order 2 to 8, with its "long_name" and "_FillValue".
/// A series whose length differs from nt, or a further series named without its values or its
/// long name, stops the run before the file is created. Label "PT_SERIES".
void pt_series(writer_state& st, View<const double, 1> vtime, View<const float, 1> vs1, std::string_view cf,
               std::string_view cv_t, std::string_view cv_s1, std::string_view cu_s1, std::string_view cln_s1,
               float vflag, std::optional<std::string_view> cu_t = {}, const further_series& more = {});

/// Writes the field X (ni, nj) over the two axes `vx` (ni) and `vy` (nj) (a time-latitude
/// diagram, say) into the new file `cf`: the dimensions and NC_DOUBLE variables `cv_x` and
/// `cv_y` with "valid_min"/"valid_max" (left in rows 1 and 2 of `st.vextrema`), the
/// NC_FLOAT variable `cv` over them with "long_name" `clongname` and "units" `cunits`, and the
/// global "About". The axis units `cunits_x` and `cunits_y` are accepted and not written. A
/// blank axis name stops the run before the file is created. Label "PHOVMOLLER".
void phovmoller(writer_state& st, View<const double, 1> vx, View<const double, 1> vy, View<const float, 2> X,
                std::string_view cf, std::string_view cv, std::string_view cv_x, std::string_view cv_y,
                std::string_view cunits, std::string_view clongname, std::optional<std::string_view> cunits_x = {},
                std::optional<std::string_view> cunits_y = {});

/// Writes the field X (ni, nj) into the new file `cf` as the NC_FLOAT variable `cv`, with the
/// "_FillValue" `rfill` when given (0 included). When both `xlon` and `xlat` (degrees) are given
/// the file also gets them as the coordinate variables `cv_lo` and `cv_la`, laid out as
/// `test_xyz` finds them (regular: xlon (ni, 1), xlat (nj, 1); else both (ni, nj), or (ni, 1)
/// for a single row), with their "valid_min"/"valid_max" and the field's "coordinates"; then
/// both names must be given and not blank, or the run stops before the file is created. With
/// one of the two arrays or neither, the file holds only the dimensions "x" and "y" and the
/// field. The layout found is left in `st.cdt`, the coordinate ranges in rows 1 and 2 of
/// `st.vextrema`. Label "DUMP_2D_FIELD".
void dump_2d_field(writer_state& st, View<const float, 2> X, std::string_view cf, std::string_view cv,
                   std::optional<View<const double, 2>> xlon = {}, std::optional<View<const double, 2>> xlat = {},
                   std::optional<std::string_view> cv_lo = {}, std::optional<std::string_view> cv_la = {},
                   std::optional<float> rfill = {});

// ---------------------------------------------------------------------------------------------
// Packing look-up
// ---------------------------------------------------------------------------------------------

/// Packing attributes of a variable.
struct sf_ao {
    float sf = 1.0f; // "scale_factor"
    float ao = 0.0f; // "add_offset"
};

/// The "scale_factor" and "add_offset" of `cv` of `cf` (the first value of each), or the
/// neutral pair 1 and 0 when either is absent or is not a number. `italk`, when given,
/// becomes the report level of `st` [in,out] for this and every later call made with it.
/// Label "GET_SF_AO".
sf_ao get_sf_ao(sf_ao_state& st, std::string_view cf, std::string_view cv, std::optional<int> italk = {});

} // namespace zirmo::io_ezcdf
