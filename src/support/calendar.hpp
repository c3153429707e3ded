// calendar: time units, the Gregorian calendar, and the conversion of time values to seconds
// since 1970-01-01 00:00:00. No file is read here: the callers hand over the units text and the
// values they read. The failure reports name the file layer ("(io_ezcdf)"), whose interface
// these operations belong to.
//
// Time axes whose units read "<unit> since yyyy-mm-dd hh:mm:ss" (unit "days", "hours" or
// "seconds") are converted to seconds since 1970-01-01 00:00:00 of the Gregorian calendar.
// The conversion is defined by a calendar clock that walks forward from the origin in fixed
// steps until the elapsed time reaches each value: whole minutes (the origin's seconds are
// dropped by the first step), then optionally 0.1 s or 0.01 s steps held as single-precision
// values. Its results carry that walk's rounding to the step grid.
#pragma once

#include "support/array.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace zirmo::calendar {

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
/// of 0.1 s. The result is the elapsed time less the elapsed time at which the clock showed
/// 1970-01-01 00:00:00, truncated toward zero. A walk that never shows that date (from an
/// origin after it, or to a date before it) would count from the origin instead: then the
/// seconds from the origin's minute to 1970 are taken off, so that the result still counts
/// from 1970 (negative before it).
/// Values that can never be reached (not above 0, not finite, beyond the year 9999) and an
/// origin outside the calendar (year 0 to 9999, day within its month, hour 0 to 23, minute
/// 0 to 59) stop the run under "to_epoch_time_scalar"; a month outside 1 to 12 stops it
/// through `nbd_m`.
std::int64_t to_epoch_time_scalar(const time_origin& torig, double rtime, std::optional<double> dt = {});

/// Converts every value of `vtime` [in,out] (1-based, increasing, in the unit of `torig`) to
/// seconds since 1970-01-01 00:00:00 in one walk through the vector: whole minutes, or with
/// `l_high_accuracy` steps of 0.01 s from two minutes before the first value on. Each value
/// counts from 1970 as in `to_epoch_time_scalar`, also those reached before the clock shows
/// 1970-01-01 00:00:00, and is not truncated. The values are scaled to seconds in place
/// first, and stay so when the run stops. An empty vector, a value not above the elapsed time
/// already reached for the one before, and the cases of `to_epoch_time_scalar` stop the run
/// under "to_epoch_time_vect".
void to_epoch_time_vect(const time_origin& torig, View<double, 1> vtime, bool l_high_accuracy = false);

} // namespace zirmo::calendar
