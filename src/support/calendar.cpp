// calendar: time units, the Gregorian calendar, and the conversion of time values to seconds
// since 1970.
//
// The conversions are defined by a clock walking forward from the origin in fixed steps; the
// coarse walks and the 0.01 s walks are taken in jumps that give the same sums and the same
// clock as the step-by-step walk (calendar_walk.hpp), the scalar's 0.1 s pass (at most
// two minutes) step by step.
#include "support/calendar.hpp"
#include "support/calendar_walk.hpp"
#include "support/console.hpp"
#include "support/fatal.hpp"
#include "support/text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace zirmo::calendar {

namespace {

using walk::clock_reading;
using walk::hundredths_per_minute;

constexpr std::int64_t hundredths_per_second = 100;

/// The file layer's report of a failed check, under whose name these operations report.
[[noreturn]] void print_err(std::string_view label, std::string_view message) {
    fail(error_block(label, "io_ezcdf", message));
}

constexpr std::string_view label_t0 = "GET_TIME_UNIT_T0";
constexpr std::string_view label_scalar = "to_epoch_time_scalar";
constexpr std::string_view label_vect = "to_epoch_time_vect";

constexpr std::string_view msg_unit_word = "the only time units we know are \"seconds\", \"hours\" and \"days\"";
constexpr std::string_view msg_date = "origin date not recognized, must be \"yyyy-mm-dd\"";
constexpr std::string_view msg_hour = "hour of origin date not recognized, must be \"hh:mm:ss\"";
constexpr std::string_view msg_unit_letter =
    "the only time units we know are \"s\" (seconds), \"h\" (hours) and \"d\" (days)";

/// Days per month of a common year and of a leap year, month 1 to 12 at 0 to 11.
constexpr std::array<int, 12> tdmn = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<int, 12> tdml = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

/// Characters kept of the date text and of the hour text of a units text.
constexpr std::size_t field_text_len = 32;

constexpr double seconds_per_day = 86400.0;
constexpr double seconds_per_hour = 3600.0;

/// Step of the coarse walk: one minute.
constexpr double step_minute = 60.0;
/// Step of the scalar's second pass: 0.1 s as a single-precision value, 0.10000000149011612.
constexpr double step_tenth = double(0.1f);
/// Step of the high-accuracy walk: 0.01 s as a single-precision value, 0.009999999776482582.
constexpr double step_hundredth = double(0.01f);
/// The clock's move per high-accuracy step: the step's whole seconds (0) and the nearest
/// whole number of hundredths to its fraction (1).
constexpr std::int64_t hundredths_per_fine_step = 1;
/// The second pass starts this far back: the clock two minutes, the elapsed time 120 s.
constexpr double rewind_seconds = 120.0;
constexpr std::int64_t rewind_hundredths = 2 * hundredths_per_minute;
/// Steps of 0.1 s that cover the two minutes of the second pass, with room for the rounding
/// of large sums (each step then adds a little less than 0.1 s).
constexpr int max_tenth_steps = 1300;

/// The calendar the walk keeps: years 0 to 9999; no value is reached at or after 10000-01-01.
constexpr int first_year = 0;
constexpr int last_year = 9999;

/// A number of the units text: the characters at positions [from, from + len) of `text`
/// (positions beyond its end count as blanks), digits and blanks only, blanks ignored, at
/// least one digit.
std::optional<int> read_number(std::string_view text, std::size_t from, std::size_t len) {
    int v = 0;
    bool digit = false;
    for (std::size_t i = from; i < from + len; ++i) {
        const char ch = i < text.size() ? text[i] : ' ';
        if (ch == ' ') continue;
        if (ch < '0' || ch > '9') return std::nullopt;
        v = 10 * v + (ch - '0');
        digit = true;
    }
    if (!digit) return std::nullopt;
    return v;
}

/// Date and hour of a clock reading: "yyyy-mm-dd hh:mm:ss", the year in 4 columns.
std::string date_text(const clock_reading& c, long long second) {
    using console::fmt_i;
    return fmt_i(c.year, 4) + "-" + fmt_i(c.month, 2, 2) + "-" + fmt_i(c.day, 2, 2) + " " + fmt_i(c.hour, 2, 2) + ":" +
           fmt_i(c.minute, 2, 2) + ":" + fmt_i(second, 2, 2);
}

/// Stops on an origin that is not a date and time of the walk's calendar. A month outside
/// 1 to 12 stops through `nbd_m`; a day, hour or minute that the clock would never carry,
/// or a year outside the calendar, stops under `label`.
void check_origin(const time_origin& t, std::string_view label) {
    const int ndays = nbd_m(t.month, t.year);
    const bool valid = t.year >= first_year && t.year <= last_year && t.day >= 1 && t.day <= ndays && t.hour >= 0 &&
                       t.hour <= 23 && t.minute >= 0 && t.minute <= 59;
    if (valid) return;
    const std::string m = "origin year " + std::to_string(t.year) + ", month " + std::to_string(t.month) + ", day " +
                          std::to_string(t.day) + ", hour " + std::to_string(t.hour) + ", minute " +
                          std::to_string(t.minute) + " is outside the calendar (year " + std::to_string(first_year) +
                          " to " + std::to_string(last_year) + ", day 1 to " + std::to_string(ndays) +
                          " in that month, hour 0 to 23, minute 0 to 59)";
    print_err(label, m);
}

/// Position of the origin's whole minute on the time line (its seconds are dropped by the
/// walk's first step).
std::int64_t origin_position(const time_origin& t) {
    return walk::minute_position(t.year, t.month, t.day, t.hour, t.minute);
}

/// Whole seconds from position `p` (a whole minute) to 1970-01-01 00:00:00, negative after it.
std::int64_t seconds_to_1970(std::int64_t p) { return -p / hundredths_per_second; }

/// Seconds in one unit `cunit` of the time values, after the line that tells the switch to
/// seconds (for seconds themselves only when `say_seconds`); any other letter stops under
/// `label`.
double seconds_per_unit(char cunit, std::string_view label, bool say_seconds) {
    switch (cunit) {
    case 'd':
        console::line(" Switching from days to seconds!");
        return seconds_per_day;
    case 'h':
        console::line(" Switching from hours to seconds!");
        return seconds_per_hour;
    case 's':
        if (say_seconds) console::line(" Already in seconds...");
        return 1.0;
    default:
        print_err(label, msg_unit_letter);
    }
}

/// The walk: elapsed time, clock, and the elapsed time at which the clock showed
/// 1970-01-01 00:00:00.00 (once it has).
struct walk_state {
    double rjs_t = 0.0;           // seconds elapsed since the origin
    std::int64_t p = 0;           // clock position, hundredths since 1970-01-01 00:00:00.00
    std::optional<double> offset; // rjs_t when the clock showed 1970-01-01 00:00:00.00
};

[[noreturn]] void never_reached(std::string_view label, const std::string& what, const std::string& why) {
    print_err(label, "time value " + what + " can never be reached: " + why);
}

std::string value_text(double v) { return console::real_text(v) + (std::isfinite(v) ? " s" : ""); }

/// Walks `w` [in,out] until its elapsed time crosses `target` (it was below before the last
/// step and is at least `target` after it): whole minutes, or steps of 0.01 s when `fine`.
/// A target that the walk can never cross stops under `label`; `what` names it.
void walk_to(walk_state& w, double target, bool fine, std::string_view label, const std::string& what) {
    if (std::isnan(target)) never_reached(label, what, "it is not a number");
    if (std::isinf(target)) never_reached(label, what, "it is infinite");
    if (!(target > w.rjs_t))
        never_reached(label, what, "it is not above the " + value_text(w.rjs_t) + " already elapsed");

    const double c = fine ? step_hundredth : step_minute;
    const std::int64_t g = fine ? hundredths_per_fine_step : hundredths_per_minute;
    // The last step that leaves the clock before 10000-01-01 00:00:00.00.
    const std::int64_t room = walk::minute_position(last_year + 1, 1, 1, 0, 0) - w.p;
    ZIRMO_ASSERT(room > 0, "the walk's clock stays before the year 10000");
    const std::int64_t kmax = (room + g - 1) / g - 1;

    walk::step_sum s{w.rjs_t, 0};
    walk::advance(s, c, target, kmax);
    if (!(s.x >= target)) never_reached(label, what, "it lies beyond the year " + std::to_string(last_year));

    // Did one of these steps bring the clock to 1970-01-01 00:00:00.00?
    if (w.p < 0 && (-w.p) % g == 0 && (-w.p) / g <= s.k) {
        walk::step_sum e{w.rjs_t, 0};
        walk::advance(e, c, std::numeric_limits<double>::infinity(), (-w.p) / g);
        w.offset = e.x;
    }
    w.rjs_t = s.x;
    w.p += s.k * g;
}

/// The clock of the scalar's second pass, its seconds a double-precision number.
struct tenth_clock {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    double sec;
};

/// Carries a clock whose minute may have reached 60: into the hour, day, month and year.
void carry(tenth_clock& f) {
    if (f.minute == 60) {
        f.minute = 0;
        ++f.hour;
    }
    if (f.hour == 24) {
        f.hour = 0;
        ++f.day;
    }
    if (f.day == nbd_m(f.month, f.year) + 1) {
        f.day = 1;
        ++f.month;
    }
    if (f.month == 13) {
        f.month = 1;
        ++f.year;
    }
}

/// The second pass of the scalar conversion, step by step: from two minutes before the end
/// of the first pass, 0.1 s at a time, until the elapsed time crosses `target`.
void walk_tenths(tenth_clock& f, walk_state& w, double target) {
    for (int n = 1;; ++n) {
        ZIRMO_ASSERT(n <= max_tenth_steps, "the second pass covers two minutes");
        const double before = w.rjs_t;
        w.rjs_t += step_tenth;
        f.sec += step_tenth;
        if (f.sec >= 60.0) {
            f.sec -= 60.0;
            ++f.minute;
        }
        carry(f);
        if (f.year == 1970 && f.month == 1 && f.day == 1 && f.hour == 0 && f.minute == 0 && f.sec == 0.0)
            w.offset = w.rjs_t;
        if (w.rjs_t >= target && before < target) return;
    }
}

} // namespace

time_origin get_time_unit_t0(std::string_view cstr) {
    constexpr auto npos = std::string_view::npos;
    time_origin t;

    // The unit word stands before the first blank, the hour after the last one.
    const std::size_t b1 = cstr.find(' ');
    const std::size_t b2 = cstr.rfind(' ');
    const std::string_view word = b1 == npos ? std::string_view() : cstr.substr(0, b1);
    if (word == "days") {
        t.cunit = 'd';
    } else if (word == "hours") {
        t.cunit = 'h';
    } else if (word == "seconds") {
        t.cunit = 's';
    } else {
        print_err(label_t0, msg_unit_word);
    }

    // "since" fills what lies between the first blank and the last blank before the date.
    const std::string_view before_hour = trim(cstr.substr(0, b2));
    const std::size_t b3 = before_hour.rfind(' ');
    const bool since = b3 != npos && b3 > b1 && trim(cstr.substr(b1 + 1, b3 - b1 - 1)) == "since";
    if (!since) {
        fail({console::list_text("Aborting GET_TIME_UNIT_T0!")}, exit_failure, fail_stream::err);
    }

    // The date: yyyy-mm-dd, yyyy-mm-d, yyyy-m-d or yyyy-m-dd; its length L is that of the text
    // up to its last blank.
    const std::string_view date = cstr.substr(b3 + 1, field_text_len);
    const std::size_t d1 = date.find('-');
    const std::size_t d2 = date.rfind('-');
    const std::size_t last_blank = date.rfind(' ');
    const std::size_t len = last_blank == npos ? 0 : trim(date.substr(0, last_blank + 1)).size();
    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;
    if (d1 == 4) {
        year = read_number(date, 0, 4);
        if (d2 == 7) {
            month = read_number(date, 5, 2);
            if (len == 10) day = read_number(date, 8, 2);
            if (len == 9) day = read_number(date, 8, 1);
        } else if (d2 == 6) {
            month = read_number(date, 5, 1);
            if (len == 8) day = read_number(date, 7, 1);
            if (len == 9) day = read_number(date, 7, 2);
        }
    }
    // A date of another length has no day that could be read: it is not recognized either.
    if (!year || !month || !day) print_err(label_t0, msg_date);
    t.year = *year;
    t.month = *month;
    t.day = *day;

    // The hour: hh:mm:ss, anything after the seconds ignored.
    const std::string_view hour = cstr.substr(b2 + 1, field_text_len);
    if (hour.find(':') != 2 || hour.rfind(':') != 5) print_err(label_t0, msg_hour);
    const std::optional<int> hh = read_number(hour, 0, 2);
    const std::optional<int> mm = read_number(hour, 3, 2);
    const std::optional<int> ss = read_number(hour, 6, 2);
    if (!hh || !mm || !ss) print_err(label_t0, msg_hour);
    t.hour = *hh;
    t.minute = *mm;
    t.second = *ss;
    return t;
}

bool l_is_leap_year(int iyear) { return iyear % 4 == 0 && (iyear % 100 != 0 || iyear % 400 == 0); }

int nbd_m(int imonth, int iyear) {
    if (imonth < 1 || imonth > 12) {
        fail({console::list_text("ERROR: nbd_m of io_ezcdf => 1 <= imonth cannot <= 12 !!!", imonth)});
    }
    const auto m = static_cast<std::size_t>(imonth - 1);
    return l_is_leap_year(iyear) ? tdml[m] : tdmn[m];
}

void rewind_2mn(int& iyear, int& imonth, int& iday, int& ihour, int& iminute) {
    if (iminute > 1) {
        iminute -= 2;
        return;
    }
    iminute += 58;
    if (ihour > 0) {
        ihour -= 1;
        return;
    }
    ihour = 23;
    if (iday > 1) {
        iday -= 1;
        return;
    }
    if (imonth == 1) {
        iday = 31;
        imonth = 12;
        iyear -= 1;
    } else {
        iday = nbd_m(imonth - 1, iyear);
        imonth -= 1;
    }
}

std::int64_t to_epoch_time_scalar(const time_origin& torig, double rtime, std::optional<double> dt) {
    const double target = rtime * seconds_per_unit(torig.cunit, label_scalar, false);
    console::line();
    console::line(" ipass = ", 1);
    check_origin(torig, label_scalar);
    const std::int64_t p0 = origin_position(torig);

    walk_state w;
    w.p = p0;
    walk_to(w, target, false, label_scalar, value_text(target));
    clock_reading c = walk::clock_at(w.p);
    console::formatted(" *** to_epoch_time_scalar => Date : " + date_text(c, c.second));

    if (dt && *dt < 60.0) {
        console::line();
        console::line(" ipass = ", 2);
        tenth_clock f{c.year, c.month, c.day, c.hour, c.minute, 0.0};
        console::line(" after 1st pass:", f.year, f.month, f.day, f.hour, f.minute, f.sec);
        rewind_2mn(f.year, f.month, f.day, f.hour, f.minute);
        w.rjs_t -= rewind_seconds;
        console::line(" before 2nd pass:", f.year, f.month, f.day, f.hour, f.minute, f.sec);
        walk_tenths(f, w, target);
        c = clock_reading{f.year, f.month, f.day, f.hour, f.minute, 0, 0};
        console::formatted(" *** to_epoch_time_scalar => Date : " + date_text(c, std::llround(f.sec)));
    }

    if (w.offset) return static_cast<std::int64_t>(w.rjs_t - *w.offset);
    // The clock never showed 1970-01-01 00:00, so the walk's offset would be 0 and the result
    // seconds since the origin: from an origin after 1970, and also for a date before 1970
    // from an origin before it. The seconds from the origin's minute (the walk drops its
    // seconds) to 1970 are taken off instead, so that the result counts from 1970 in both
    // cases, as the clock reads; x - e truncated toward zero, exactly.
    const std::int64_t e = seconds_to_1970(p0);
    const double x = w.rjs_t;
    return x >= static_cast<double>(e) ? static_cast<std::int64_t>(std::floor(x)) - e
                                       : static_cast<std::int64_t>(std::ceil(x)) - e;
}

void to_epoch_time_vect(const time_origin& torig, View<double, 1> vtime, bool l_high_accuracy) {
    const int nt = vtime.extent(0);
    const double factor = seconds_per_unit(torig.cunit, label_vect, true);
    if (factor != 1.0)
        for (int jt = 1; jt <= nt; ++jt) vtime(jt) = vtime(jt) * factor;
    if (l_high_accuracy) console::line("    high accuracy turned on!");
    if (nt < 1) print_err(label_vect, "there is no time value to convert");
    check_origin(torig, label_vect);
    const std::int64_t p0 = origin_position(torig);
    // Seconds from the origin's minute to 1970-01-01 00:00, taken off while the clock has not
    // shown that date (always from an origin after it; for the values before 1970 from an
    // origin before it), so that every value counts from 1970, as in the scalar conversion.
    const double e = static_cast<double>(seconds_to_1970(p0));

    Array1d work(nt);
    walk_state w;
    w.p = p0;
    // jt = 0 walks to the first value in whole minutes; jt = 1 walks to it again from two
    // minutes before, in the steps that the later values use.
    for (int jt = 0; jt <= nt; ++jt) {
        const int idx = std::max(jt, 1);
        if (jt == 1) {
            w.p -= rewind_hundredths;
            w.rjs_t -= rewind_seconds;
        }
        // Built in steps: one expression of string sums draws a false -Wrestrict from GCC 12.
        std::string what = "#";
        what += std::to_string(idx);
        what += " (" + value_text(vtime(idx)) + ")";
        walk_to(w, vtime(idx), l_high_accuracy && jt >= 1, label_vect, what);
        work(idx) = w.rjs_t - (w.offset ? *w.offset : e);

        const clock_reading c = walk::clock_at(w.p);
        const std::string stamp = date_text(c, c.second) + ":" + console::fmt_i(c.hundredth, 2, 2) +
                                  " epoch: " + console::fmt_f(work(idx), 15, 4);
        if (jt == 1) console::formatted(" *** to_epoch_time_vect => Start date : " + stamp);
        if (jt == nt) console::formatted(" *** to_epoch_time_vect =>   End date : " + stamp);
    }
    for (int jt = 1; jt <= nt; ++jt) vtime(jt) = work(jt);
}

} // namespace zirmo::calendar
