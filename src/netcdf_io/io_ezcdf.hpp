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
#pragma once

#include "support/array.hpp"
#include "support/text.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zirmo::io_ezcdf {

/// Number of entries of an attribute set.
inline constexpr int max_vatt = 20;

/// One attribute of a NetCDF variable. An entry never filled is named "null" with type 0.
struct vatt_entry {
    Text<128> att_name = "null"; // attribute name; "null" in a free entry
    int att_type = 0;            // NetCDF type code; 2 (text): value in att_text, else in att_values
    int att_len = 0;             // number of values (characters for a text)
    Text<128> att_text = "null"; // value of a text attribute; "null" in a free entry
    std::array<float, 9> att_values{}; // values of a numeric attribute, the first att_len used
};

/// An attribute set: entries used from the first on; it ends at the first entry named "null".
using vatt_set = std::array<vatt_entry, max_vatt>;

/// Name of a free entry, which ends an attribute set.
inline constexpr std::string_view vatt_null = "null";
/// NetCDF type code of a text attribute.
inline constexpr int vatt_type_text = 2;

// ---------------------------------------------------------------------------------------------
// Unit state and handles
// ---------------------------------------------------------------------------------------------

/// State that the unit keeps between calls.
struct UnitState {
    int nd = 0;         // number of dimensions of the variable inspected by the last `dims`
    int kz_stop_r4 = 0; // remembered closing level of `getvar_2d_r4` (0: close at any level)
    int kz_stop_r8 = 0; // remembered closing level of `getvar_2d_r8` (0: close at any level)
};

/// The one instance of the unit's state.
extern UnitState unit_state;

/// File and variable handles of a file kept open across calls (a loop over time records).
/// (0, 0) means that no file is open; the library never returns a file id of 0.
/// The readers and writers set the pair when they open the file and clear it when they close
/// it. The owner is the caller (the run driver): when the pair is destroyed while still open
/// (a run stopped in the middle of its loop), the file is closed quietly.
struct nc_handles {
    int ncid = 0;  // library's file id, 0 when not open
    int varid = 0; // library's variable id, 0 when not open

    nc_handles() = default;
    nc_handles(const nc_handles&) = delete;
    nc_handles& operator=(const nc_handles&) = delete;
    nc_handles(nc_handles&& other) noexcept;
    nc_handles& operator=(nc_handles&& other) noexcept;
    ~nc_handles();

    [[nodiscard]] bool is_open() const { return ncid != 0 || varid != 0; }
    /// Closes the file if one is open, ignoring the library's status, and clears the pair.
    void close_quietly() noexcept;
};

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
};

/// Sizes of variable `cv` of file `cf`. Time is the file's unlimited dimension; a variable of
/// three or more dimensions in a file without one is warned about. Sets `unit_state.nd`.
/// Label "DIMS".
var_dims dims(std::string_view cf, std::string_view cv);

// ---------------------------------------------------------------------------------------------
// Field readers
// ---------------------------------------------------------------------------------------------
//
// All readers unpack what they read: X = X * scale_factor when the variable has a
// "scale_factor", then X = X + add_offset when it has an "add_offset" (single precision
// for single-precision arrays, double precision for double-precision ones).
//
// The 2-D and 3-D readers serve loops over the records jt1 .. jt2 of a variable: the call
// with `jt` = `jt1` opens the file into `h`, the call with `jt` = `jt2` closes it and clears
// `h`; `jt` = 0 reads a variable without records and opens and closes the file every call.

/// Reads the first values of 1-D variable `cv` of `cf` into X (as many as X holds), unpacked
/// in double precision. Label "GETVAR_1D_R8".
void getvar_1d_r8(std::string_view cf, std::string_view cv, View<double, 1> X);

/// As `getvar_1d_r8` into a single-precision X, unpacked in single precision. Label "GETVAR_1D_R4".
void getvar_1d_r4(std::string_view cf, std::string_view cv, View<float, 1> X);

/// Reads level `jlev` (1-based, 0 for a variable without levels) of record `jt` (1-based, 0
/// for none) of `cv` into X (ni, nj), unpacked in single precision. `lt`: number of records of
/// the caller's loop (default of `jt2`); `jt1`/`jt2`: records at which the file is opened and
/// after which it is closed (defaults 1 and `lt`); `kz_stop` replaces the remembered level
/// that alone may close the file (0: any level). `h` [in,out]: the caller's handles.
/// Label "GETVAR_2D_R4".
void getvar_2d_r4(nc_handles& h, std::string_view cf, std::string_view cv, int lt, int jlev, int jt, View<float, 2> X,
                  std::optional<int> jt1 = {}, std::optional<int> jt2 = {}, std::optional<int> kz_stop = {});

/// As `getvar_2d_r4` into a double-precision X, unpacked in double precision, with its own
/// remembered closing level. Label "GETVAR_2D_R8".
void getvar_2d_r8(nc_handles& h, std::string_view cf, std::string_view cv, int lt, int jlev, int jt, View<double, 2> X,
                  std::optional<int> jt1 = {}, std::optional<int> jt2 = {}, std::optional<int> kz_stop = {});

/// Reads record `jt` (1-based, 0 for none) of the 3-D variable `cv` into X (ni, nj, nk),
/// unpacked in single precision: levels 1 .. nk, or, when both `jz1` and `jz2` are given,
/// `jz2` levels from level `jz1` into the first `jz2` levels of X. `lt`, `jt1`, `jt2` and `h`
/// as for `getvar_2d_r4`. Label "GETVAR_3D".
void getvar_3d(nc_handles& h, std::string_view cf, std::string_view cv, int lt, int jt, View<float, 3> X,
               std::optional<int> jt1 = {}, std::optional<int> jt2 = {}, std::optional<int> jz1 = {},
               std::optional<int> jz2 = {});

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

// ---------------------------------------------------------------------------------------------
// Output coordinate layout, field writers, bilinear mapping file
// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// Time-series writer, diagnostic writers
// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// Time and calendar utilities, packing look-up
// ---------------------------------------------------------------------------------------------
//
// Time axes whose units read "<unit> since yyyy-mm-dd hh:mm:ss" (unit "days", "hours" or
// "seconds") are converted to seconds since 1970-01-01 00:00:00 of the Gregorian calendar.
// The conversion is defined by a calendar clock that walks forward from the origin in fixed
// steps until the elapsed time reaches each value: whole minutes (the origin's seconds are
// dropped by the first step), then optionally 0.1 s or 0.01 s steps held as single-precision
// values. Its results carry that walk's rounding to the step grid.

/// A parsed time-units text.
struct time_origin {
    char cunit = ' '; // 'd' (days), 'h' (hours) or 's' (seconds)
    int year = 0;     // year of the origin
    int month = 0;    // month, 1 to 12
    int day = 0;      // day of the month
    int hour = 0;     // hour, 0 to 23
    int minute = 0;   // minute, 0 to 59
    int second = 0;   // second
};

/// Parses a units text "<unit> since <date> <time>", passed without trailing blanks: the unit
/// word "days", "hours" or "seconds" (case counts), one blank, "since", then the date
/// yyyy-mm-dd (month and day may have one digit) and the time hh:mm:ss (anything after the
/// seconds is ignored), each after one or more blanks. Numbers hold digits and blanks only;
/// no range is checked. An unknown unit word, date or time is reported under
/// "GET_TIME_UNIT_T0"; a text without "since" in its place stops the run with
/// "Aborting GET_TIME_UNIT_T0!" on standard error.
time_origin get_time_unit_t0(std::string_view cstr);

/// True when `iyear` is a leap year of the Gregorian calendar.
bool l_is_leap_year(int iyear);

/// Number of days of month `imonth` (1 to 12) of year `iyear`; any other month stops the run.
int nbd_m(int imonth, int iyear);

/// Moves a date and time back by two minutes [in,out], borrowing an hour, a day, a month and
/// a year as needed.
void rewind_2mn(int& iyear, int& imonth, int& iday, int& ihour, int& iminute);

/// Seconds since 1970-01-01 00:00:00 of the time value `rtime` (in the unit of `torig`).
/// The walk from the origin stops at the first whole minute of elapsed time at or beyond the
/// value; when `dt` is given and below 60 s, the last two minutes are walked again in steps
/// of 0.1 s. The result is truncated toward zero and may be negative (a time before 1970).
/// Values that can never be reached (not above 0, not finite, beyond the year 9999) and an
/// origin outside the calendar (year 0 to 9999, day within its month, hour 0 to 23, minute
/// 0 to 59) stop the run under "to_epoch_time_scalar"; a month outside 1 to 12 stops it
/// through `nbd_m`.
std::int64_t to_epoch_time_scalar(const time_origin& torig, double rtime, std::optional<double> dt = {});

/// Converts every value of `vtime` [in,out] (1-based, increasing, in the unit of `torig`) to
/// seconds since 1970-01-01 00:00:00 in one walk through the vector: whole minutes, or with
/// `l_high_accuracy` steps of 0.01 s from two minutes before the first value on. The values
/// are scaled to seconds in place first, and stay so when the run stops. An empty vector,
/// a value not above the elapsed time already reached for the one before, and the cases of
/// `to_epoch_time_scalar` stop the run under "to_epoch_time_vect".
void to_epoch_time_vect(const time_origin& torig, View<double, 1> vtime, bool l_high_accuracy = false);

/// Packing attributes of a variable.
struct sf_ao {
    float sf = 1.0f; // "scale_factor"
    float ao = 0.0f; // "add_offset"
};

/// Report level of `get_sf_ao`, kept from one call to the next; 0 at program start.
struct SfAoState {
    int itlk = 0; // above 0: `get_sf_ao` prints what it finds
};

/// The one instance of the report level.
extern SfAoState sf_ao_state;

/// The "scale_factor" and "add_offset" of `cv` of `cf` (the first value of each), or the
/// neutral pair 1 and 0 when either is absent or is not a number. `italk`, when given,
/// becomes the report level of this and every later call. Label "GET_SF_AO".
sf_ao get_sf_ao(std::string_view cf, std::string_view cv, std::optional<int> italk = {});

} // namespace zirmo::io_ezcdf
