// io_ezcdf: the checked layer over the netCDF C library, shared by the unit's files.
//
// Every library call made here sends its status to `sherr` at once, with the call
// site (the operation's label, file and variable). The look-ups that may fail
// without ending the run are the `probe_*` functions: they return the library's
// status and leave the decision to the caller.
//
// Start and count vectors are given in the system's order (i first, 1-based) and
// handed to the library reversed and from 0, one entry per dimension of the
// variable: missing entries get start 1 and count 1, extra entries are dropped.
#pragma once

#include "netcdf_io/io_ezcdf.hpp"
#include "support/array.hpp"
#include "support/fatal.hpp"
#include "support/text.hpp"

#include <netcdf.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zirmo::io_ezcdf::nc {

/// Who makes a library call: the label, file and variable that a failure report names, each
/// held without its trailing blanks.
struct call_site {
    call_site(std::string_view routine, std::string_view file, std::string_view variable)
        : croutine(trim(routine)), cf(trim(file)), cv(trim(variable)) {}

    std::string_view croutine;
    std::string_view cf;
    std::string_view cv;
};

/// Sends `status` to `sherr` with the call site.
inline void check(int status, const call_site& at) { sherr(status, at.croutine, at.cf, at.cv); }

/// The reason the system gave for the failed write whose error number is `err`, when it is one
/// the library hides behind "HDF error" (or, creating a file, "Permission denied"): "no space left
/// on the device", "the disk quota is exceeded" or "the file-size limit is reached".
std::optional<std::string_view> write_fault(int err);

/// As `check`, for a call that writes the file `at.cf` (or its temporary): a failure of the
/// library's input and output whose system error is a `write_fault` stops the run through
/// `print_err` under `at.croutine` with "file <cf> cannot be written: " and the reason; any other
/// failure goes to `sherr`. The system's error is read first thing, as the failed call left it.
void check_write(int status, const call_site& at);

/// Puts the complete file `tmp`, written under a temporary name, in place under its final name
/// `cf`: the rename replaces whatever has that name at once, and never writes through a link
/// there. A failure stops the run through `print_err` under `croutine`, naming the complete `what`
/// ("mapping file", "output file"), both names and the system's reason.
void put_in_place(const std::string& tmp, std::string_view cf, std::string_view what, std::string_view croutine);

/// A text without trailing blanks, as the library wants it.
std::string c_text(std::string_view s);

/// Opens `at.cf` read-only and selects its variable `at.cv`.
inline nc_handles open_var(const call_site& at) { return nc_handles::open(at.croutine, at.cf, at.cv); }
/// Opens `at.cf` read-only without selecting a variable.
inline nc_handles open_file(const call_site& at) { return nc_handles::open_file(at.croutine, at.cf, at.cv); }
/// Looks up the variable `at.cv` of an open file; returns its id.
int inq_varid(int ncid, const call_site& at);
/// Closes the file of `h` (checked) and lets it go.
inline void close(nc_handles& h, const call_site& at) { h.close(at.croutine, at.cf, at.cv); }
/// Number of dimensions of a variable.
int var_ndims(int ncid, int varid, const call_site& at);
/// Length of dimension `name` of an open file, whole (a length beyond the range of an int is not
/// cut into one that could match an array's size); none when the file has no such dimension.
std::optional<long long> probe_dim_length(int ncid, std::string_view name, const call_site& at);

/// A start and count window in the library's order (slowest dimension first, from 0).
/// A scalar variable gets one unused entry (start 0, count 1), so the vectors are never empty.
struct library_window {
    std::vector<std::size_t> start;
    std::vector<std::size_t> count;
    /// Number of values the window covers.
    [[nodiscard]] std::size_t values() const;
};

/// Turns a start and a count vector of the system's order (i first, from 1) into the window of
/// a variable of `ndims` dimensions.
library_window to_library(int ndims, const std::vector<int>& start, const std::vector<int>& count);

/// The library's typed read of a window (the library converts from the stored type).
inline int get_vara_typed(int ncid, int varid, const library_window& w, float* p) {
    return nc_get_vara_float(ncid, varid, w.start.data(), w.count.data(), p);
}
inline int get_vara_typed(int ncid, int varid, const library_window& w, double* p) {
    return nc_get_vara_double(ncid, varid, w.start.data(), w.count.data(), p);
}
inline int get_vara_typed(int ncid, int varid, const library_window& w, std::int16_t* p) {
    return nc_get_vara_short(ncid, varid, w.start.data(), w.count.data(), p);
}
inline int get_vara_typed(int ncid, int varid, const library_window& w, std::int32_t* p) {
    return nc_get_vara_int(ncid, varid, w.start.data(), w.count.data(), p);
}

/// Reads the window (start, count) of a variable into X, element after element in the
/// system's order; never more than X's size is written (a window smaller than X fills its
/// first elements). T is float, double, int16_t or int32_t, converted by the library.
template <class T, int R>
void get_vara(int ncid, int varid, const std::vector<int>& start, const std::vector<int>& count, View<T, R> X,
              const call_site& at) {
    const library_window w = to_library(var_ndims(ncid, varid, at), start, count);
    const std::size_t n = w.values();
    if (X.is_contiguous() && n > 0 && n <= static_cast<std::size_t>(X.size())) {
        check(get_vara_typed(ncid, varid, w, X.data()), at);
        return;
    }
    // A strided view, or a window larger than X: read into a buffer of the window's size and
    // copy what X holds.
    std::vector<T> buf(n > 0 ? n : 1);
    check(get_vara_typed(ncid, varid, w, buf.data()), at);
    std::size_t q = 0;
    T* d = X.data();
    X.for_each_offset([&](std::ptrdiff_t off) {
        if (q < n) d[off] = buf[q++];
    });
}

// ---- writing ---------------------------------------------------------------------------------
//
// Every file the unit writes is a netCDF-4 file that replaces any file of its name, and every
// variable is compressed with deflate at `deflate_level`, shuffle off; a variable of two or more
// dimensions in the chunks of `chunk_sizes`, one of fewer in the library's default chunks. Names
// are handed to the library without their trailing blanks. Every call below that defines or
// writes goes to `check_write`.

/// Deflate level of every variable the unit defines.
inline constexpr int deflate_level = 9;

/// Size, in bytes, that the chunks of a variable of two or more dimensions come near.
inline constexpr std::size_t chunk_bytes = 256 * 1024;

/// The chunk sizes of a variable of two or more dimensions of lengths `lengths`, in the file's
/// order (slowest first), `unlimited` marking the record dimension, of values of `value_bytes`
/// bytes: one record; the fastest dimension whole; then, from the next fastest to the slowest,
/// as many of each as keep the chunk within `chunk_bytes` (at least 1), a dimension taken in part
/// leaving 1 to the slower ones. A record of a field is so cut into bands of whole rows, small
/// enough that the bands of one record keep several threads busy, large enough that the deflate
/// ratio stays that of the whole record.
std::vector<std::size_t> chunk_sizes(const std::vector<std::size_t>& lengths, const std::vector<bool>& unlimited,
                                     std::size_t value_bytes);

/// Creates `at.cf` in netCDF-4 mode, replacing a file of that name. The new file is in define mode.
inline nc_handles create(const call_site& at) { return nc_handles::create(at.croutine, at.cf, at.cv); }

/// Defines the dimension `name` of length `len` (NC_UNLIMITED for a record dimension); returns
/// its id.
int def_dim(int ncid, std::string_view name, std::size_t len, const call_site& at);

/// Defines the variable `name` of type `type` over the dimensions `dimids`, given in the
/// system's order (i first; the file lists them reversed), then compresses it (deflate level 9,
/// shuffle off); returns its id. An empty list defines a scalar.
int def_var(int ncid, std::string_view name, nc_type type, const std::vector<int>& dimids, const call_site& at);

/// Attribute writes onto variable `varid` (NC_GLOBAL for the file), in define mode: an attribute
/// of the same name is replaced, type included. The text is written as given (callers remove
/// trailing blanks); the numbers as NC_FLOAT, NC_DOUBLE or NC_INT values.
void put_att_text(int ncid, int varid, std::string_view name, std::string_view text, const call_site& at);
void put_att_float(int ncid, int varid, std::string_view name, const std::vector<float>& values, const call_site& at);
void put_att_double(int ncid, int varid, std::string_view name, const std::vector<double>& values, const call_site& at);
void put_att_int(int ncid, int varid, std::string_view name, const std::vector<int>& values, const call_site& at);

/// Writes the global "About" text, `cabout`, that every written file but the 2-D dump carries.
void put_about(int ncid, const call_site& at);

/// True when a window from the first element over `count` (the system's order) covers the whole
/// of variable `varid`, one without a record dimension: its whole can be written chunk by chunk.
bool covers(int ncid, int varid, const std::vector<int>& count, const call_site& at);

/// The name of the HDF5 dataset that holds variable `varid`: its own name, or the library's
/// "_nc4_non_coord_" before it for a variable named like a dimension that is not its first one
/// (the dataset of that name is the dimension's).
std::string dataset_name(int ncid, int varid, const call_site& at);

/// Leaves define mode.
void enddef(int ncid, const call_site& at);
/// Writes what the library holds of the file to disk.
void sync(int ncid, const call_site& at);

/// The library's typed write of a window (the library converts to the stored type).
inline int put_vara_typed(int ncid, int varid, const library_window& w, const float* p) {
    return nc_put_vara_float(ncid, varid, w.start.data(), w.count.data(), p);
}
inline int put_vara_typed(int ncid, int varid, const library_window& w, const double* p) {
    return nc_put_vara_double(ncid, varid, w.start.data(), w.count.data(), p);
}
inline int put_vara_typed(int ncid, int varid, const library_window& w, const std::int16_t* p) {
    return nc_put_vara_short(ncid, varid, w.start.data(), w.count.data(), p);
}
inline int put_vara_typed(int ncid, int varid, const library_window& w, const std::int32_t* p) {
    return nc_put_vara_int(ncid, varid, w.start.data(), w.count.data(), p);
}

/// Writes the window (start, count) of a variable from X, element after element in the system's
/// order; the window never covers more values than X holds (a smaller window takes X's first
/// elements). T is float, double, int16_t or int32_t (const or not), converted by the library.
template <class T, int R>
void put_vara(int ncid, int varid, const std::vector<int>& start, const std::vector<int>& count, View<T, R> X,
              const call_site& at) {
    using U = std::remove_const_t<T>;
    const library_window w = to_library(var_ndims(ncid, varid, at), start, count);
    const std::size_t n = w.values();
    ZIRMO_ASSERT(n <= static_cast<std::size_t>(X.size()), "write window larger than its array");
    if (X.is_contiguous() && n > 0) {
        check_write(put_vara_typed(ncid, varid, w, static_cast<const U*>(X.data())), at);
        return;
    }
    // A strided view: gather the window's values in the system's order first.
    std::vector<U> buf(n > 0 ? n : 1);
    std::size_t q = 0;
    const T* d = X.data();
    X.for_each_offset([&](std::ptrdiff_t off) {
        if (q < n) buf[q++] = d[off];
    });
    check_write(put_vara_typed(ncid, varid, w, buf.data()), at);
}

// ---- attribute values of a known type and length; they return the library's status ----------

/// The whole text of an NC_CHAR attribute, or the first string of an NC_STRING one (empty when
/// it holds none), of `len` values as `nc_inq_att` reported them. Another type is NC_ECHAR.
int get_att_text(int ncid, int varid, const std::string& cname, nc_type type, std::size_t len, std::string& text);

/// All `len` values of a numeric attribute, converted to single precision by the library.
int get_att_floats(int ncid, int varid, const std::string& cname, std::size_t len, std::vector<float>& values);

// ---- tolerated look-ups: they return the library's status -----------------------------------

/// The first value of a numeric attribute as a single-precision real. Returns NC_ENOTATT for an
/// absent attribute, and another non-zero status for a text one or one that holds no value.
int probe_att_float(int ncid, int varid, std::string_view name, float& value);

/// The text of a text attribute (NC_CHAR, or the first string of an NC_STRING attribute), whole.
int probe_att_text(int ncid, int varid, std::string_view name, std::string& text);

/// The name of attribute number `attnum` (from 0) of a variable.
int probe_attname(int ncid, int varid, int attnum, std::string& name);

// ---- packing ---------------------------------------------------------------------------------

/// The packing attributes of a variable, each present only when it could be read as a number.
struct packing {
    std::optional<float> scale_factor;
    std::optional<float> add_offset;
};

/// Looks up "scale_factor" and "add_offset"; an absent or unreadable one is left out.
packing probe_packing(int ncid, int varid);

/// The packing rule for one value: v * scale_factor, then + add_offset, each when present, in
/// the precision of T (the attributes are widened for a double-precision value).
template <class T> T unpacked(T v, const packing& p) {
    static_assert(std::is_floating_point_v<T>);
    if (p.scale_factor) v = v * static_cast<T>(*p.scale_factor);
    if (p.add_offset) v = v + static_cast<T>(*p.add_offset);
    return v;
}

/// Unpacks every element of X in place by the packing rule.
template <class T, int R> void unpack(View<T, R> X, const packing& p) {
    if (!p.scale_factor && !p.add_offset) return;
    T* d = X.data();
    X.for_each_offset([&](std::ptrdiff_t off) { d[off] = unpacked(d[off], p); });
}

} // namespace zirmo::io_ezcdf::nc
