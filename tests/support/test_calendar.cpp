// calendar: time units, the calendar, and the conversions to seconds since 1970.
#include "support/calendar.hpp"
#include "support/calendar_walk.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace cal = zirmo::calendar;
namespace tw = zirmo::calendar::walk;
using namespace zirmo::test;
using zirmo::Array1d;

namespace {

/// The four lines of a failed check; the calendar reports under the file layer's name.
Lines print_err_lines(const std::string& label, const std::string& message) {
    return error_lines(label, "io_ezcdf", message);
}

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Fills an origin without any check, so tests can build dates the calendar does not have, such as
// month 13 or hour 24. The time of day defaults to midnight.
cal::time_origin origin(char cunit, int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    cal::time_origin t;
    t.cunit = cunit;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

std::string origin_text(const cal::time_origin& t) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%c %04d-%02d-%02d %02d:%02d:%02d", t.cunit, t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

// The vector counts from zero and the array from one, hence the + 1. An empty vector gives an
// array of extent 0, which the Empty case needs.
Array1d vector_of(const std::vector<double>& v) {
    Array1d a(static_cast<int>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) a(static_cast<int>(i) + 1) = v[i];
    return a;
}

std::vector<double> values_of(const Array1d& a) {
    std::vector<double> v;
    for (int i = 1; i <= a.extent(0); ++i) v.push_back(a(i));
    return v;
}

// ---- a step-by-step walk, written as plainly as the conversions are defined ----------------

constexpr std::array<int, 12> month_days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Kept apart from the calendar's own rule, since a mistake shared by both would go unseen. 1900 is
// no leap year; 2000 and 0 are.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month indexes the table directly, so m must be 1 to 12.
int month_length(int m, int y) { return m == 2 && leap(y) ? 29 : month_days[static_cast<std::size_t>(m - 1)]; }

/// Seconds from the origin's minute to 1970-01-01 00:00, by counting the days of every month.
std::int64_t seconds_to_1970(const cal::time_origin& t) {
    // Days since 0000-01-01, which itself gives 0. The year loop counts up from 0, so y must not
    // be negative.
    auto days_from_year_0 = [](int y, int m, int d) {
        std::int64_t n = 0;
        for (int yy = 0; yy < y; ++yy) n += leap(yy) ? 366 : 365;
        for (int mm = 1; mm < m; ++mm) n += month_length(mm, y);
        return n + d - 1;
    };
    const std::int64_t days = days_from_year_0(1970, 1, 1) - days_from_year_0(t.year, t.month, t.day);
    // Hours and minutes after the origin's midnight shorten the distance: 1969-12-31 12:00 gives
    // (1 * 1440 - 720) * 60 = 43200. Origins after 1970 give a negative number. t.second is left
    // out because the walks drop it at their first step.
    return (days * 1440 - t.hour * 60 - t.minute) * 60;
}

/// Walks are capped so that a fault cannot hang the tests.
constexpr long long max_reference_steps = 100000000;

// Clock of the reference walks. hundredth stays 0 in the scalar walk, which keeps fractions in
// sec; the vector walk counts whole hundredths there, so the time shown does not drift with the
// rounded sum.
struct RefClock {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    double sec;
    int hundredth = 0;
};

// Runs from the minute up to the year, so one rollover passes through all fields in a single call:
// 1999-12-31 23:60 becomes 2000-01-01 00:00. The tests are for equality, so it must be called
// after each step, and no step may add more than one minute.
void carry(RefClock& c) {
    if (c.minute == 60) {
        c.minute = 0;
        ++c.hour;
    }
    if (c.hour == 24) {
        c.hour = 0;
        ++c.day;
    }
    if (c.day == month_length(c.month, c.year) + 1) {
        c.day = 1;
        ++c.month;
    }
    if (c.month == 13) {
        c.month = 1;
        ++c.year;
    }
}

bool at_1970(const RefClock& c) {
    return c.year == 1970 && c.month == 1 && c.day == 1 && c.hour == 0 && c.minute == 0 && c.sec == 0.0 &&
           c.hundredth == 0;
}

// Borrows the calendar's own function, which the Rewind cases check against fixed dates. Seconds
// and hundredths keep their values.
void rewind(RefClock& c) { cal::rewind_2mn(c.year, c.month, c.day, c.hour, c.minute); }

std::string clock_text(const RefClock& c, long long sec) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%4d-%02d-%02d %02d:%02d:%02lld", c.year, c.month, c.day, c.hour, c.minute, sec);
    return buf;
}

struct RefScalar {
    std::int64_t result;
    std::vector<std::string> dates; // the date line of each pass
};

/// The scalar conversion, one step at a time: minutes, then 0.1 s over the last two minutes.
RefScalar reference_scalar(const cal::time_origin& t, double target, bool two_passes) {
    // target is in seconds whatever t.cunit says; callers scale days and hours themselves.
    RefClock c{t.year, t.month, t.day, t.hour, t.minute, static_cast<double>(t.second)};
    double rjs = 0.0;
    // Elapsed time at which the clock showed the epoch. It is tested only after a step, so it
    // stays empty when a single pass starts from 1970-01-01 00:00 itself; the other branch then
    // subtracts a distance of 0.
    std::optional<double> offset;
    RefScalar r;
    for (int ipass = 1; ipass <= (two_passes ? 2 : 1); ++ipass) {
        double step = 60.0;
        if (ipass == 2) {
            // The first pass can overshoot by up to a minute. Clock and elapsed time go back
            // together by 120 s, so the fine steps start before the target: for 61.05 s the first
            // pass ends at 120 s and the second starts from 0 s.
            rewind(c);
            // 0.1f widened to double is 0.10000000149011612. A plain 0.1 would give other sums
            // and, for some targets, another last step.
            step = double(0.1f);
            rjs -= 120.0;
        }
        for (long long n = 0;; ++n) {
            if (n > max_reference_steps) throw std::runtime_error("reference walk does not end");
            const double before = rjs;
            rjs += step;
            c.sec += step;
            if (ipass == 1) {
                // Sums of 60 s stay exact multiples of 60, so each step of the first pass clears
                // the seconds. An origin at 00:00:30 therefore stands at 00:01:00 after one step,
                // and its 30 s are gone.
                if (std::fmod(rjs, 60.0) == 0.0) {
                    c.sec = 0.0;
                    ++c.minute;
                }
            } else if (c.sec >= 60.0) {
                // Subtracting keeps the part beyond the full minute, where clearing would lose it
                // at every rollover.
                c.sec -= 60.0;
                ++c.minute;
            }
            carry(c);
            if (at_1970(c)) offset = rjs;
            // The loop ends on the step that crosses the target, not on any sum above it. With
            // target 0 the first step already starts at 0, so no step crosses it and only the step
            // cap would end the walk. The conversions must therefore refuse such values
            // beforehand.
            if (rjs >= target && before < target) break;
        }
        r.dates.push_back(" *** to_epoch_time_scalar => Date : " + clock_text(c, std::llround(c.sec)));
    }
    if (offset) {
        r.result = static_cast<std::int64_t>(rjs - *offset);
    } else {
        // Not yet at 1970 (or after it from the start): the origin's own distance to it is
        // taken off, and (whole part + fraction) truncated toward zero.
        const std::int64_t e = seconds_to_1970(t);
        const auto whole = static_cast<std::int64_t>(std::trunc(rjs));
        const double fraction = rjs - std::trunc(rjs);
        const std::int64_t n = whole - e;
        r.result = n;
        // Truncating the sum is not the same as adding the truncated part when the signs differ.
        // With n = 100 and fraction -0.4 the sum is 99.6, so the result is 99.
        if (n > 0 && fraction < 0.0) r.result = n - 1;
        // n = -90 with fraction 0.3 is -89.7, which truncates toward zero to -89.
        if (n < 0 && fraction > 0.0) r.result = n + 1;
    }
    return r;
}

struct RefVect {
    std::vector<double> values;
    std::string start_line;
    std::string end_line;
};

/// The vector conversion, one step at a time, on values already in seconds.
RefVect reference_vect(const cal::time_origin& t, const std::vector<double>& v, bool high_accuracy) {
    // v must hold at least one value, since round 0 reads v[0] even when nt is 0.
    const int nt = static_cast<int>(v.size());
    RefClock c{t.year, t.month, t.day, t.hour, t.minute, static_cast<double>(t.second)};
    double rjs = 0.0;
    std::optional<double> offset;
    const double e = static_cast<double>(seconds_to_1970(t));
    RefVect r;
    r.values.assign(v.size(), 0.0);
    double step = 60.0;
    // Round 0 walks to the first value in whole minutes. Round 1 goes back 120 s and walks to the
    // same value again, now with the final step; later rounds go on from where the last one
    // stopped. idx maps rounds 0 and 1 both to the first value.
    for (int jt = 0; jt <= nt; ++jt) {
        const int idx = std::max(jt, 1);
        const double target = v[static_cast<std::size_t>(idx - 1)];
        // Without high accuracy the step stays at 60 s, so round 1 lands on the same minute as
        // round 0.
        if (jt >= 1 && high_accuracy) step = double(0.01f);
        if (jt == 1) {
            rewind(c);
            rjs -= 120.0;
        }
        for (long long n = 0;; ++n) {
            if (n > max_reference_steps) throw std::runtime_error("reference walk does not end");
            const double before = rjs;
            rjs += step;
            if (jt == 0) {
                c.sec += 60.0;
                if (std::fmod(rjs, 60.0) == 0.0) {
                    c.sec = 0.0;
                    ++c.minute;
                }
            } else {
                // The clock advances by whole seconds and whole hundredths: 0 s and 1 hundredth
                // for a step of 0.01f, 60 s and none for a minute. The elapsed sum takes the
                // unrounded step instead, so the two can part by a tiny amount.
                c.sec += std::trunc(step);
                if (high_accuracy) c.hundredth += static_cast<int>(std::lround(100.0 * (step - std::trunc(step))));
                if (c.hundredth >= 100) {
                    c.sec += c.hundredth / 100;
                    c.hundredth -= 100;
                }
                if (c.sec >= 60.0) {
                    c.sec -= 60.0;
                    ++c.minute;
                }
            }
            carry(c);
            // Overwritten each time the clock shows the epoch. After the rewind it can be met
            // again in fine steps, and the values from then on count from the new sum.
            if (at_1970(c)) offset = rjs;
            if (rjs >= target && before < target) break;
        }
        // Until the clock has shown the epoch, the origin's distance e is used. This also serves
        // origins after 1970, where e is negative and so adds to the elapsed time. Round 1
        // replaces the value of round 0, as both store at index 0.
        const double value = rjs - (offset ? *offset : e);
        r.values[static_cast<std::size_t>(idx - 1)] = value;
        char number[64];
        std::snprintf(number, sizeof number, "%15.4f", value);
        // A value too wide for its 15 columns shows as asterisks.
        const std::string field = std::string(number).size() > 15 ? std::string(15, '*') : std::string(number);
        char tail[16];
        std::snprintf(tail, sizeof tail, ":%02d", c.hundredth);
        const std::string stamp = clock_text(c, std::llround(c.sec)) + tail + " epoch: " + field;
        // Taken in round 1, after the rewind, so the start line shows the time reached with the
        // final step. With a single value both lines come from this round and carry the same
        // stamp.
        if (jt == 1) r.start_line = " *** to_epoch_time_vect => Start date : " + stamp;
        if (jt == nt) r.end_line = " *** to_epoch_time_vect =>   End date : " + stamp;
    }
    return r;
}

} // namespace

// ---- units texts -----------------------------------------------------------------------------

struct UnitsCase {
    const char* name;
    const char* cstr;
    char cunit;
    std::array<int, 6> fields; // year, month, day, hour, minute, second
};

// GoogleTest finds PrintTo by argument-dependent lookup and shows this text for a failed case
// instead of the struct's raw bytes.
[[maybe_unused]] void PrintTo(const UnitsCase& c, std::ostream* os) { *os << c.cstr; }

class UnitsText : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(UnitsText, IsParsedIntoTheOrigin) {
    const auto& c = GetParam();
    cal::time_origin t;
    const Outcome o = run_captured([&] { t = cal::get_time_unit_t0(c.cstr); });
    ASSERT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
    EXPECT_EQ(t.cunit, c.cunit);
    EXPECT_EQ((std::array<int, 6>{t.year, t.month, t.day, t.hour, t.minute, t.second}), c.fields);
}

// Accepted forms include one-digit months, days and seconds, several blanks around the date, and a
// fraction of a second, which is dropped. Values are read without a range check, so month 13 or
// hour 25 passes here; the conversions refuse such origins, as the BadOrigin cases show.
INSTANTIATE_TEST_SUITE_P(
    TimeUnits, UnitsText,
    ::testing::Values(
        UnitsCase{"Days1950", "days since 1950-01-01 00:00:00", 'd', {1950, 1, 1, 0, 0, 0}},
        UnitsCase{"ShortMonth", "seconds since 1970-1-5 12:30:15", 's', {1970, 1, 5, 12, 30, 15}},
        UnitsCase{"ShortDay", "hours since 2000-12-1 06:07:08", 'h', {2000, 12, 1, 6, 7, 8}},
        UnitsCase{"ShortMonthAndDay", "hours since 2000-3-9 23:59:59", 'h', {2000, 3, 9, 23, 59, 59}},
        UnitsCase{"BlanksAroundTheDate", "days since   1900-12-31    23:59:58", 'd', {1900, 12, 31, 23, 59, 58}},
        UnitsCase{"FractionOfSecondIgnored", "seconds since 2001-02-03 04:05:06.789", 's', {2001, 2, 3, 4, 5, 6}},
        UnitsCase{"OneDigitSecond", "seconds since 2001-02-03 04:05:6", 's', {2001, 2, 3, 4, 5, 6}},
        UnitsCase{"NoRangeChecked", "days since 1950-13-40 25:61:99", 'd', {1950, 13, 40, 25, 61, 99}}),
    CaseName{});

struct BadUnitsCase {
    const char* name;
    const char* cstr;
    const char* message; // nullptr: the stop on standard error
};

[[maybe_unused]] void PrintTo(const BadUnitsCase& c, std::ostream* os) { *os << c.cstr; }

class BadUnitsText : public ::testing::TestWithParam<BadUnitsCase> {};

// The cases with a wrong date have a known unit word, and those with a wrong time have a readable
// date too, so it is clear which of the three messages each must give.
constexpr const char* bad_word = "the only time units we know are \"seconds\", \"hours\" and \"days\"";
constexpr const char* bad_date = "origin date not recognized, must be \"yyyy-mm-dd\"";
constexpr const char* bad_hour = "hour of origin date not recognized, must be \"hh:mm:ss\"";

TEST_P(BadUnitsText, StopsTheRun) {
    const auto& c = GetParam();
    const Outcome o = run_captured([&] { (void)cal::get_time_unit_t0(c.cstr); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    // There are two ways of stopping: a bad layout writes one line to standard error and nothing
    // else, while a bad word, date or time prints the usual report and leaves standard error
    // empty.
    if (c.message == nullptr) {
        EXPECT_TRUE(o.lines.empty());
        EXPECT_EQ(o.err_lines, Lines{" Aborting GET_TIME_UNIT_T0!"});
    } else {
        EXPECT_EQ(o.lines, print_err_lines("GET_TIME_UNIT_T0", c.message));
        EXPECT_TRUE(o.err_lines.empty());
    }
}

// Blanks are judged by place: extra ones around the date are accepted above, but a second one
// before "since" or one at the end is not. An empty text and a lone unit word both get the message
// about units. The word is matched by case, and the hour needs two digits although a one-digit
// second passes.
INSTANTIATE_TEST_SUITE_P(
    TimeUnits, BadUnitsText,
    ::testing::Values(BadUnitsCase{"NoBlankBeforeTheTime", "hours since 2000-01-01T00:00:00", nullptr},
                      BadUnitsCase{"TwoBlanksBeforeSince", "days  since 1950-01-01 00:00:00", nullptr},
                      BadUnitsCase{"TrailingBlank", "days since 1950-01-01 00:00:00 ", nullptr},
                      BadUnitsCase{"NoTime", "days since 1950-01-01", nullptr},
                      BadUnitsCase{"NotSince", "days after 1950-01-01 00:00:00", nullptr},
                      BadUnitsCase{"CapitalWord", "Days since 1950-01-01 00:00:00", bad_word},
                      BadUnitsCase{"Minutes", "minutes since 1950-01-01 00:00:00", bad_word},
                      BadUnitsCase{"Empty", "", bad_word}, BadUnitsCase{"WordAlone", "days", bad_word},
                      BadUnitsCase{"Slashes", "days since 1950/01/01 00:00:00", bad_date},
                      BadUnitsCase{"TwoDigitYear", "days since 50-01-01 00:00:00", bad_date},
                      BadUnitsCase{"OneDash", "days since 1950-0101 00:00:00", bad_date},
                      BadUnitsCase{"DayOfUnknownLength", "days since 1950-01-011 00:00:00", bad_date},
                      BadUnitsCase{"LetterInYear", "days since 195O-01-01 00:00:00", bad_date},
                      BadUnitsCase{"LetterInMonth", "days since 1950-0a-01 00:00:00", bad_date},
                      BadUnitsCase{"SignInYear", "days since +950-01-01 00:00:00", bad_date},
                      BadUnitsCase{"OneDigitHour", "days since 1950-01-01 0:00:00", bad_hour},
                      BadUnitsCase{"NoSeconds", "days since 1950-01-01 00:00", bad_hour},
                      BadUnitsCase{"LetterInMinute", "days since 1950-01-01 00:0a:00", bad_hour},
                      BadUnitsCase{"EmptySeconds", "days since 1950-01-01 00:00:", bad_hour}),
    CaseName{});

// ---- calendar ------------------------------------------------------------------------------

TEST(Calendar, LeapYearsFollowTheGregorianRule) {
    for (int y : {2000, 1996, 2400, 2024, 0, 4}) EXPECT_TRUE(cal::l_is_leap_year(y)) << y;
    for (int y : {1900, 2001, 2100, 2019, 1, 1800}) EXPECT_FALSE(cal::l_is_leap_year(y)) << y;
}

TEST(Calendar, MonthLengthsOfCommonAndLeapYears) {
    const std::array<int, 12> common = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int year : {1900, 2001, 2000, 1996}) {
        int total = 0;
        for (int m = 1; m <= 12; ++m) {
            const int n = cal::nbd_m(m, year);
            EXPECT_EQ(n, m == 2 && cal::l_is_leap_year(year) ? 29 : common[static_cast<std::size_t>(m - 1)])
                << year << "-" << m;
            total += n;
        }
        // The sum over the year ties nbd_m to l_is_leap_year as well: 366 days or 365.
        EXPECT_EQ(total, cal::l_is_leap_year(year) ? 366 : 365) << year;
    }
    EXPECT_EQ(cal::nbd_m(2, 2000), 29);
    EXPECT_EQ(cal::nbd_m(2, 1900), 28);
}

TEST(Calendar, MonthOutsideTheYearStops) {
    for (int m : {0, 13, -1}) {
        const Outcome o = run_captured([&] { (void)cal::nbd_m(m, 2000); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.lines, Lines{" ERROR: nbd_m of io_ezcdf => 1 <= imonth cannot <= 12 !!! " + std::to_string(m)});
    }
}

struct RewindCase {
    const char* name;
    std::array<int, 5> before; // year, month, day, hour, minute
    std::array<int, 5> after;
};

[[maybe_unused]] void PrintTo(const RewindCase& c, std::ostream* os) { *os << c.name; }

class Rewind : public ::testing::TestWithParam<RewindCase> {};

TEST_P(Rewind, MovesTwoMinutesBack) {
    auto v = GetParam().before;
    cal::rewind_2mn(v[0], v[1], v[2], v[3], v[4]);
    EXPECT_EQ(v, GetParam().after);
}

// The cases borrow from one field after another: 10:01 from the hour, 00:00 from the day, March 1
// from February and January 1 from the year before. The length of February depends on the year:
// back from March 1, 2000 gives the 29th and 1900 the 28th.
INSTANTIATE_TEST_SUITE_P(
    Calendar, Rewind,
    ::testing::Values(RewindCase{"WithinTheHour", {2001, 5, 17, 10, 30}, {2001, 5, 17, 10, 28}},
                      RewindCase{"IntoThePreviousHour", {2001, 5, 17, 10, 1}, {2001, 5, 17, 9, 59}},
                      RewindCase{"IntoThePreviousDay", {2001, 5, 17, 0, 0}, {2001, 5, 16, 23, 58}},
                      RewindCase{"IntoFebruary", {2001, 3, 1, 0, 1}, {2001, 2, 28, 23, 59}},
                      RewindCase{"IntoALeapDay", {2000, 3, 1, 0, 0}, {2000, 2, 29, 23, 58}},
                      RewindCase{"IntoACommonFebruary", {1900, 3, 1, 0, 0}, {1900, 2, 28, 23, 58}},
                      RewindCase{"IntoApril", {2001, 5, 1, 0, 1}, {2001, 4, 30, 23, 59}},
                      RewindCase{"IntoThePreviousYear", {2001, 1, 1, 0, 0}, {2000, 12, 31, 23, 58}}),
    CaseName{});

// ---- the scalar conversion -----------------------------------------------------------------

struct EpochCase {
    const char* name;
    const char* units;
    double rtime;
    std::int64_t epoch;
};

[[maybe_unused]] void PrintTo(const EpochCase& c, std::ostream* os) { *os << c.units << " : " << c.rtime; }

class EpochScalar : public ::testing::TestWithParam<EpochCase> {};

// Expected values are the calendar's own: seconds since 1970-01-01 of the date reached.
TEST_P(EpochScalar, GivesSecondsSince1970) {
    const auto& c = GetParam();
    std::int64_t r = 0;
    const Outcome o = run_captured([&] { r = cal::to_epoch_time_scalar(cal::get_time_unit_t0(c.units), c.rtime); });
    ASSERT_FALSE(o.stopped) << ::testing::PrintToString(o.lines);
    EXPECT_EQ(r, c.epoch);
}

// 1950-01-01 lies 7305 days before 1970-01-01, so 7305.5 days end half a day after the epoch, at
// 43200 s, and 1 day ends at -7304 * 86400 = -631065600 s. 0000-01-01 lies 719528 days before, so
// the extra 0.25 day gives 21600 s.
INSTANTIATE_TEST_SUITE_P(
    TimeConversion, EpochScalar,
    ::testing::Values(EpochCase{"OneDayFrom1970", "days since 1970-01-01 00:00:00", 1.0, 86400},
                      EpochCase{"HalfDayFrom1970", "days since 1970-01-01 00:00:00", 0.5, 43200},
                      EpochCase{"From1950", "days since 1950-01-01 00:00:00", 7305.5, 43200},
                      EpochCase{"From1950To2026", "days since 1950-01-01 00:00:00", 27759.0, 1767225600},
                      EpochCase{"From1900", "days since 1900-01-01 00:00:00", 25567.0, 0},
                      EpochCase{"FromYear0", "days since 0000-01-01 00:00:00", 719528.25, 21600},
                      EpochCase{"From2000", "days since 2000-01-01 00:00:00", 0.5, 946728000},
                      EpochCase{"OriginIn2019", "days since 2019-06-01 00:00:00", 1.0, 1559433600},
                      EpochCase{"IntoTheYear2019", "hours since 2018-12-31 23:00:00", 2.0, 1546304400},
                      EpochCase{"HoursAfter2026", "hours since 2026-01-01 00:00:00", 1.0, 1767229200},
                      EpochCase{"LastDayOfTheCalendar", "days since 9999-12-31 00:00:00", 0.5, 253402257600},
                      // A date before 1970 from an origin before it: the walk never shows
                      // 1970-01-01 00:00, and the result still counts from 1970 (not the
                      // 86400 s and 21600 s since the origin).
                      EpochCase{"Before1970From1950", "days since 1950-01-01 00:00:00", 1.0, -631065600},
                      EpochCase{"Before1970", "hours since 1969-12-31 12:00:00", 6.0, -21600},
                      EpochCase{"Across1970", "hours since 1969-12-31 12:00:00", 13.0, 3600},
                      // Whole minutes of elapsed time at or beyond the value.
                      EpochCase{"UpToTheNextMinute", "seconds since 1970-01-01 00:00:00", 61.0, 120},
                      EpochCase{"OnAMinute", "seconds since 1970-01-01 00:00:00", 60.0, 60},
                      EpochCase{"TinyValue", "seconds since 1970-01-01 00:00:00", 0.001, 60},
                      // The origin's seconds are dropped by the first step.
                      EpochCase{"OriginSecondsDropped", "seconds since 1970-01-01 00:00:30", 30.0, 60},
                      EpochCase{"OriginSecondsDroppedAfter1970", "seconds since 2000-01-01 00:00:30", 30.0, 946684860}),
    CaseName{});

TEST(TimeConversion, ScalarPrintsEachPassAndItsDate) {
    // Without a time step there is one pass. The line about switching appears for days but not for
    // values already in seconds, as the second run shows.
    const Outcome one = run_captured(
        [] { (void)cal::to_epoch_time_scalar(cal::get_time_unit_t0("days since 1970-01-01 00:00:00"), 1.0); });
    EXPECT_EQ(one.lines, (Lines{"  Switching from days to seconds!", " ", "  ipass = 1",
                                " *** to_epoch_time_scalar => Date : 1970-01-02 00:00:00"}));

    std::int64_t r = 0;
    const Outcome two = run_captured(
        [&] { r = cal::to_epoch_time_scalar(cal::get_time_unit_t0("seconds since 1970-01-01 00:00:00"), 61.05, 1.0); });
    ASSERT_FALSE(two.stopped);
    // 611 steps of 0.1 s (each 0.10000000149011612) from 0 reach 61.05: 61.1000009.
    EXPECT_EQ(r, 61);
    // The first pass overshoots to 00:02:00 and the second goes back to 00:00. The clock then
    // stands at about 1.1 s past the minute, which is rounded, so the date shows 00:01:01.
    EXPECT_EQ(two.lines,
              (Lines{" ", "  ipass = 1", " *** to_epoch_time_scalar => Date : 1970-01-01 00:02:00", " ", "  ipass = 2",
                     "  after 1st pass: 1970 1 1 0 2 0.0", "  before 2nd pass: 1970 1 1 0 0 0.0",
                     " *** to_epoch_time_scalar => Date : 1970-01-01 00:01:01"}));
    EXPECT_TRUE(two.err_lines.empty());
}

TEST(TimeConversion, ScalarMakesASecondPassOnlyForAStepBelowOneMinute) {
    const cal::time_origin t = origin('s', 1970, 1, 1);
    // Each pair is a time step and the number of passes expected. The limit itself still gives one
    // pass: 60.0 gives 1, 59.9 gives 2.
    for (const auto& [dt, passes] : std::vector<std::pair<std::optional<double>, int>>{
             {std::nullopt, 1}, {60.0, 1}, {120.0, 1}, {59.9, 2}, {0.1, 2}}) {
        const Outcome o = run_captured([&] { (void)cal::to_epoch_time_scalar(t, 90.0, dt); });
        int n = 0;
        for (const auto& l : o.lines) n += l.rfind("  ipass = ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(n, passes) << (dt ? *dt : -1.0);
    }
}

struct NeverCase {
    const char* name;
    cal::time_origin torig;
    double rtime;
    const char* message;
};

[[maybe_unused]] void PrintTo(const NeverCase& c, std::ostream* os) { *os << c.name; }

class NeverReached : public ::testing::TestWithParam<NeverCase> {};

/// What the scalar conversion prints before its walk, and so before any stop found there.
const Lines first_pass = {" ", "  ipass = 1"};

TEST_P(NeverReached, StopsAtOnceWithTheReason) {
    const auto& c = GetParam();
    const Outcome o = run_captured([&] { (void)cal::to_epoch_time_scalar(c.torig, c.rtime); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    // The reason is found after the pass has been announced but before any date line, so the
    // output is exactly these two parts.
    EXPECT_EQ(o.lines, concat(first_pass, print_err_lines("to_epoch_time_scalar", c.message)));
    EXPECT_TRUE(o.err_lines.empty());
}

// A value must be finite, above the elapsed time and within the calendar. 9999-12-31 23:59 plus 60
// s would show the year 10000 and is refused, while the same 60 s from 23:58 are accepted in the
// next test. The messages also pin the number format: NaN, Infinity, 1e+300.
INSTANTIATE_TEST_SUITE_P(
    TimeConversion, NeverReached,
    ::testing::Values(NeverCase{"Zero", origin('s', 1950, 1, 1), 0.0,
                                "time value 0.0 s can never be reached: it is not above the 0.0 s already elapsed"},
                      NeverCase{"Negative", origin('s', 2000, 1, 1), -3600.0,
                                "time value -3600.0 s can never be reached: it is not above the 0.0 s already elapsed"},
                      NeverCase{"NotANumber", origin('s', 1950, 1, 1), not_a_number,
                                "time value NaN can never be reached: it is not a number"},
                      NeverCase{"Infinite", origin('s', 1950, 1, 1), infinity,
                                "time value Infinity can never be reached: it is infinite"},
                      NeverCase{"MinusInfinite", origin('s', 1950, 1, 1), -infinity,
                                "time value -Infinity can never be reached: it is infinite"},
                      NeverCase{"Year10000", origin('s', 9999, 12, 31, 23, 59), 60.0,
                                "time value 60.0 s can never be reached: it lies beyond the year 9999"},
                      NeverCase{"FarBeyond", origin('s', 1950, 1, 1), 1.0e300,
                                "time value 1e+300 s can never be reached: it lies beyond the year 9999"}),
    CaseName{});

TEST(TimeConversion, LastMinuteOfTheCalendarIsReached) {
    std::int64_t r = 0;
    const Outcome o = run_captured([&] { r = cal::to_epoch_time_scalar(origin('s', 9999, 12, 31, 23, 58), 60.0); });
    ASSERT_FALSE(o.stopped);
    // 253402300800 is the first second of the year 10000 counted from 1970, so the last full
    // minute, 23:59, lies 60 s earlier.
    EXPECT_EQ(r, 253402300800 - 60);
}

TEST(TimeConversion, ValueInUnitsIsShownInSecondsWhenNeverReached) {
    const Outcome o = run_captured([] { (void)cal::to_epoch_time_scalar(origin('d', 1950, 1, 1), -0.5); });
    // The value is scaled before it is judged: -0.5 * 86400 = -43200.0 s is what the message
    // shows.
    EXPECT_EQ(o.lines, concat({"  Switching from days to seconds!", " ", "  ipass = 1"},
                              print_err_lines("to_epoch_time_scalar", "time value -43200.0 s can never be reached: it "
                                                                      "is not above the 0.0 s already elapsed")));
}

struct BadOriginCase {
    const char* name;
    cal::time_origin torig;
    const char* message; // nullptr: the month stop of nbd_m
};

[[maybe_unused]] void PrintTo(const BadOriginCase& c, std::ostream* os) { *os << c.name; }

class BadOrigin : public ::testing::TestWithParam<BadOriginCase> {};

TEST_P(BadOrigin, StopsBeforeTheWalkMoves) {
    const auto& c = GetParam();
    for (const char* label : {"to_epoch_time_scalar", "to_epoch_time_vect"}) {
        const bool scalar = std::string(label) == "to_epoch_time_scalar";
        // Made anew in each round, since the vector conversion writes to its argument.
        Array1d v = vector_of({120.0});
        const Outcome o = run_captured([&] {
            if (scalar)
                (void)cal::to_epoch_time_scalar(c.torig, 120.0);
            else
                cal::to_epoch_time_vect(c.torig, v);
        });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        // The month stop comes at the walk's first step, after the first pass has begun.
        const Lines head = scalar ? first_pass : Lines{"  Already in seconds..."};
        if (c.message == nullptr)
            EXPECT_EQ(o.lines, concat(head, {" ERROR: nbd_m of io_ezcdf => 1 <= imonth cannot <= 12 !!! " +
                                             std::to_string(c.torig.month)}));
        else
            EXPECT_EQ(o.lines, concat(head, print_err_lines(label, c.message)));
    }
}

// The day range quoted depends on the month and year: up to 28 for February 2001, 30 for April, 31
// for January. Months 0 and 13 have no such range, and there the stop of nbd_m is expected
// instead.
INSTANTIATE_TEST_SUITE_P(
    TimeConversion, BadOrigin,
    ::testing::Values(
        BadOriginCase{"Month13", origin('s', 2000, 13, 1), nullptr},
        BadOriginCase{"Month0", origin('s', 2000, 0, 1), nullptr},
        BadOriginCase{"Day0", origin('s', 2000, 1, 0),
                      "origin year 2000, month 1, day 0, hour 0, minute 0 is outside the calendar (year 0 to 9999, "
                      "day 1 to 31 in that month, hour 0 to 23, minute 0 to 59)"},
        BadOriginCase{"February29OfACommonYear", origin('s', 2001, 2, 29),
                      "origin year 2001, month 2, day 29, hour 0, minute 0 is outside the calendar (year 0 to 9999, "
                      "day 1 to 28 in that month, hour 0 to 23, minute 0 to 59)"},
        BadOriginCase{"Hour24", origin('s', 2000, 1, 1, 24),
                      "origin year 2000, month 1, day 1, hour 24, minute 0 is outside the calendar (year 0 to 9999, "
                      "day 1 to 31 in that month, hour 0 to 23, minute 0 to 59)"},
        BadOriginCase{"NegativeHour", origin('s', 2000, 1, 1, -1),
                      "origin year 2000, month 1, day 1, hour -1, minute 0 is outside the calendar (year 0 to 9999, "
                      "day 1 to 31 in that month, hour 0 to 23, minute 0 to 59)"},
        BadOriginCase{"Minute60", origin('s', 2000, 4, 1, 0, 60),
                      "origin year 2000, month 4, day 1, hour 0, minute 60 is outside the calendar (year 0 to 9999, "
                      "day 1 to 30 in that month, hour 0 to 23, minute 0 to 59)"},
        BadOriginCase{"Year10000", origin('s', 10000, 1, 1),
                      "origin year 10000, month 1, day 1, hour 0, minute 0 is outside the calendar (year 0 to 9999, "
                      "day 1 to 31 in that month, hour 0 to 23, minute 0 to 59)"},
        BadOriginCase{"NegativeYear", origin('s', -1, 1, 1),
                      "origin year -1, month 1, day 1, hour 0, minute 0 is outside the calendar (year 0 to 9999, "
                      "day 1 to 31 in that month, hour 0 to 23, minute 0 to 59)"}),
    CaseName{});

TEST(TimeConversion, UnknownUnitLetterStops) {
    const char* message = "the only time units we know are \"s\" (seconds), \"h\" (hours) and \"d\" (days)";
    const cal::time_origin t = origin('m', 1970, 1, 1);
    const Outcome s = run_captured([&] { (void)cal::to_epoch_time_scalar(t, 1.0); });
    EXPECT_TRUE(s.stopped);
    // The unit is checked before anything is printed: neither a pass line nor a line about units
    // comes before the report.
    EXPECT_EQ(s.lines, print_err_lines("to_epoch_time_scalar", message));
    Array1d v = vector_of({1.0});
    const Outcome w = run_captured([&] { cal::to_epoch_time_vect(t, v); });
    EXPECT_TRUE(w.stopped);
    EXPECT_EQ(w.lines, print_err_lines("to_epoch_time_vect", message));
}

// ---- the vector conversion -----------------------------------------------------------------

TEST(TimeConversion, VectorConvertsEveryValueAndPrintsTheFirstAndLastDates) {
    // Converted in place: days go in, seconds since 1970 come out. All three values fall on whole
    // minutes, so the results are exact: 2.5 * 86400 = 216000.
    Array1d v = vector_of({1.0, 2.0, 2.5});
    const Outcome o = run_captured([&] { cal::to_epoch_time_vect(origin('d', 1970, 1, 1), v); });
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(values_of(v), (std::vector<double>{86400.0, 172800.0, 216000.0}));
    EXPECT_EQ(o.lines,
              (Lines{"  Switching from days to seconds!",
                     " *** to_epoch_time_vect => Start date : 1970-01-02 00:00:00:00 epoch:      86400.0000",
                     " *** to_epoch_time_vect =>   End date : 1970-01-03 12:00:00:00 epoch:     216000.0000"}));

    Array1d one = vector_of({27759.0});
    const Outcome p = run_captured([&] { cal::to_epoch_time_vect(origin('d', 1950, 1, 1), one, true); });
    ASSERT_FALSE(p.stopped);
    // Four lines: the units, high accuracy, the start and the end. With one value the last two
    // describe the same time. Only their first 40 characters are compared, since the fine steps
    // may end a little past the value.
    EXPECT_EQ(p.lines.size(), 4U);
    EXPECT_EQ(p.lines[1], "     high accuracy turned on!");
    EXPECT_EQ(p.lines[2].substr(0, 40), " *** to_epoch_time_vect => Start date : ");
    EXPECT_EQ(p.lines[3].substr(0, 40), " *** to_epoch_time_vect =>   End date : ");
    // 2026-01-01, within a step of 0.01 s.
    EXPECT_GE(one(1), 1767225600.0);
    EXPECT_LT(one(1), 1767225600.0 + 0.0101);
}

TEST(TimeConversion, VectorFromOriginsAfter1970AddsTheOriginsSeconds) {
    Array1d v = vector_of({0.5, 1.0});
    (void)run_captured([&] { cal::to_epoch_time_vect(origin('d', 2000, 1, 1), v); });
    // From this origin the walk never shows the epoch, so the origin's distance is used: 946684800
    // + 43200 = 946728000 for half a day.
    EXPECT_EQ(values_of(v), (std::vector<double>{946728000.0, 946771200.0}));
    Array1d h = vector_of({1.0});
    (void)run_captured([&] { cal::to_epoch_time_vect(origin('h', 2026, 1, 1), h); });
    EXPECT_EQ(h(1), 1767229200.0);
}

// Before the walk shows 1970-01-01 00:00 a value counts from 1970 all the same (not the
// 21600 s since the origin), after it from the elapsed time at which the clock showed it.
TEST(TimeConversion, VectorCountsValuesBefore1970From1970) {
    // The epoch comes 12 hours after the origin, between the two values: 6 h lies 6 * 3600 = 21600
    // s before it and 13 h one hour after.
    Array1d v = vector_of({6.0, 13.0});
    (void)run_captured([&] { cal::to_epoch_time_vect(origin('h', 1969, 12, 31, 12), v); });
    EXPECT_EQ(values_of(v), (std::vector<double>{-21600.0, 3600.0}));

    // In steps of 0.01 s the values land within a step of the same times.
    Array1d f = vector_of({6.0, 13.0});
    (void)run_captured([&] { cal::to_epoch_time_vect(origin('h', 1969, 12, 31, 12), f, true); });
    EXPECT_NEAR(f(1), -21600.0, 0.02);
    EXPECT_NEAR(f(2), 3600.0, 0.02);
}

struct VectStopCase {
    const char* name;
    std::vector<double> days;
    bool high_accuracy;
    Lines lines_before; // what is printed before the report
    const char* message;
};

[[maybe_unused]] void PrintTo(const VectStopCase& c, std::ostream* os) { *os << c.name; }

class VectorNeverReached : public ::testing::TestWithParam<VectStopCase> {};

// The values stay scaled to seconds: nothing of the caller's vector is lost.
TEST_P(VectorNeverReached, StopsWithTheValuesInSeconds) {
    const auto& c = GetParam();
    Array1d v = vector_of(c.days);
    const Outcome o = run_captured([&] { cal::to_epoch_time_vect(origin('d', 1970, 1, 1), v, c.high_accuracy); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, concat(c.lines_before, print_err_lines("to_epoch_time_vect", c.message)));
    // The vector must hold the scaled input, not converted results, even for a first value whose
    // date was already printed. WithinTheSameMinute tells the two apart: its first value is
    // reached at 120 s, yet v(1) must be 84.375. NaN needs its own branch because it is not equal
    // to itself.
    for (std::size_t i = 0; i < c.days.size(); ++i) {
        if (std::isnan(c.days[i]))
            EXPECT_TRUE(std::isnan(v(static_cast<int>(i) + 1)));
        else
            EXPECT_EQ(v(static_cast<int>(i) + 1), c.days[i] * 86400.0) << i;
    }
}

const Lines switching = {"  Switching from days to seconds!"};
// Printed once the first value, 1 day, has been reached; a case that expects it stops at the
// second value.
const std::string start_1 = " *** to_epoch_time_vect => Start date : 1970-01-02 00:00:00:00 epoch:      86400.0000";

// A later value must lie ahead of the walk, so a repeated one stops it just as a smaller one does.
// 3.0e6 days are 2.592e11 s, past the year 9999. The fractions with 1024 scale to 84.375 and
// 105.46875 without rounding, which keeps the message text exact.
INSTANTIATE_TEST_SUITE_P(
    TimeConversion, VectorNeverReached,
    ::testing::Values(
        VectStopCase{"Empty", {}, false, switching, "there is no time value to convert"},
        VectStopCase{"FirstNotPositive",
                     {0.0, 1.0},
                     false,
                     switching,
                     "time value #1 (0.0 s) can never be reached: it is not above the 0.0 s already elapsed"},
        VectStopCase{"Decreasing",
                     {1.0, 0.5},
                     false,
                     concat(switching, {start_1}),
                     "time value #2 (43200.0 s) can never be reached: it is not above the 86400.0 s already elapsed"},
        VectStopCase{"Repeated",
                     {1.0, 1.0},
                     false,
                     concat(switching, {start_1}),
                     "time value #2 (86400.0 s) can never be reached: it is not above the 86400.0 s already elapsed"},
        // Without high accuracy, a value within the minute already reached is behind the walk:
        // 84.375 s is reached at 120 s, which passes 105.46875 s.
        VectStopCase{"WithinTheSameMinute",
                     {1.0 / 1024.0, 1.25 / 1024.0},
                     false,
                     concat(switching,
                            {" *** to_epoch_time_vect => Start date : 1970-01-01 00:02:00:00 epoch:        120.0000"}),
                     "time value #2 (105.46875 s) can never be reached: it is not above the 120.0 s already elapsed"},
        VectStopCase{"NotANumber",
                     {1.0, not_a_number},
                     false,
                     concat(switching, {start_1}),
                     "time value #2 (NaN) can never be reached: it is not a number"},
        VectStopCase{"BeyondTheCalendar",
                     {1.0, 3.0e6},
                     false,
                     concat(switching, {start_1}),
                     "time value #2 (2.592e+11 s) can never be reached: it lies beyond the year 9999"},
        // 12001 steps of 0.009999999776482582 s from two minutes before reach the first value.
        VectStopCase{"BeyondTheCalendarWithHighAccuracy",
                     {1.0, 3.0e6},
                     true,
                     concat(switching,
                            {"     high accuracy turned on!",
                             " *** to_epoch_time_vect => Start date : 1970-01-02 00:00:00:01 epoch:      86400.0100"}),
                     "time value #2 (2.592e+11 s) can never be reached: it lies beyond the year 9999"}),
    CaseName{});

TEST(TimeConversion, VectorWithHighAccuracyReachesValuesWithinOneMinute) {
    // The values lie 10.5 s apart. Whole minutes would place the second at 86460 s; the fine steps
    // must stop within about 0.01 s of it.
    Array1d v = vector_of({86400.0, 86410.5});
    const Outcome o = run_captured([&] { cal::to_epoch_time_vect(origin('s', 1970, 1, 1), v, true); });
    ASSERT_FALSE(o.stopped);
    // The first value is walked to again from 86280 s in steps of 0.009999999776482582 s.
    EXPECT_GE(v(1), 86400.0);
    EXPECT_LT(v(1), 86400.0 + 0.0101);
    EXPECT_GE(v(2), 86410.5);
    EXPECT_LT(v(2), 86410.5 + 0.0101);
    // Each step is slightly less than 0.01 s, so 13050 steps from 86280 s fall just short of
    // 86410.5 s and one more is needed. The clock counts that step as a full hundredth and shows
    // 10:51. The cut at 62 characters leaves out the epoch.
    EXPECT_EQ(o.lines.back().substr(0, 62), " *** to_epoch_time_vect =>   End date : 1970-01-02 00:00:10:51");
}

TEST(TimeConversion, VectorReadsAStridedView) {
    zirmo::Array2d table(2, 3); // the times at i = 1, every other element
    table(1, 1) = 1.0;
    table(1, 2) = 2.0;
    table(1, 3) = 3.0;
    (void)run_captured([&] { cal::to_epoch_time_vect(origin('h', 1970, 1, 1), table.column(1)); });
    EXPECT_EQ(table(1, 1), 3600.0);
    EXPECT_EQ(table(1, 2), 7200.0);
    EXPECT_EQ(table(1, 3), 10800.0);
    // Lies between the view's elements in storage. A conversion that treated the view as
    // contiguous would write here.
    EXPECT_EQ(table(2, 1), 0.0);
}

// ---- the walk's pieces -----------------------------------------------------------------------

// The jumps of `advance` against additions one by one, on sums of every order of magnitude
// where the step still counts, below and above zero, with ties to an even and to an odd
// multiple (0.01f beyond 2^24; 3 beyond 2^53 and 60 beyond 2^55 round up), stops on t and
// on kmax.
TEST(TimeWalk, JumpsGiveTheSumsOfStepByStepAdditions) {
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 gen(20260101);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::vector<double> steps = {double(0.01f), double(0.1f), 60.0, 1.0 / 3.0, 0.7, double(0.3f), 1.0e-3, 3.0};
    int cases = 0;
    for (double c : steps) {
        // 2^31 to 2^32 s: from a 1950 origin to the present.
        for (int e : {-3, 0, 5, 12, 20, 23, 24, 25, 26, 30, 31, 32, 33, 36, 38, 44, 50, 53, 55}) {
            // At least two units of the last place of the binade above 2^e per step.
            if (e >= 0 && c < std::ldexp(2.0, e + 1 - 52)) continue;
            for (int rep = 0; rep < 3; ++rep) {
                const long long n_steps = 20000 + static_cast<long long>(unit(gen) * 20000.0);
                // Starts below or across 2^e (or across 0 for the smallest), ends above.
                const double base = e < 0 ? 0.0 : std::ldexp(1.0, e);
                // The third repetition turns the base negative for the smaller exponents, so those
                // sums start below zero.
                const double sign = (rep == 2 && e < 20) ? -1.0 : 1.0;
                // A random part of the run lies before the base, so the walk crosses it on the way
                // and the spacing of doubles changes while it runs.
                const double x0 = sign * base - c * static_cast<double>(n_steps) * unit(gen);
                // Rounding can make the real number of steps differ from n_steps, so k is counted
                // by the plain loop below and not taken from here.
                const double t = x0 + c * static_cast<double>(n_steps);
                double x = x0;
                long long k = 0;
                while (!(x >= t)) {
                    x += c;
                    ++k;
                }
                tw::step_sum s{x0, 0};
                tw::advance(s, c, t, std::numeric_limits<std::int64_t>::max());
                // Both the count and the sum must be equal to the last bit. A jump computed as x0
                // + k * c would round far fewer times than k additions and could differ.
                ASSERT_EQ(s.k, k) << "c=" << c << " x0=" << x0 << " t=" << t;
                ASSERT_EQ(s.x, x) << "c=" << c << " x0=" << x0 << " t=" << t;

                // Stopped after a given number of steps, then resumed.
                const long long kmax = k / 3 + 1;
                double y = x0;
                for (long long i = 0; i < kmax; ++i) y += c;
                tw::step_sum p{x0, 0};
                // With an infinite target only the step count can end the walk.
                tw::advance(p, c, infinity, kmax);
                ASSERT_EQ(p.k, kmax);
                ASSERT_EQ(p.x, y) << "c=" << c << " x0=" << x0 << " kmax=" << kmax;
                // Resuming must land on the same sum and total count, so x and k have to hold the
                // whole state of the walk. k keeps counting across calls, and the limit is
                // compared with this total, not with the steps of one call.
                tw::advance(p, c, t, std::numeric_limits<std::int64_t>::max());
                ASSERT_EQ(p.k, k);
                ASSERT_EQ(p.x, x);
                ++cases;
            }
        }
    }
    // The test would pass with nothing checked if the condition above skipped every combination.
    EXPECT_GT(cases, 0);
}

TEST(TimeWalk, AdvanceLeavesAReachedSumAlone) {
    // A sum equal to the target counts as reached, so the first call takes no step. In the second
    // call the target is ahead, but k already equals the limit of 4, which stops it just the same.
    tw::step_sum s{10.0, 4};
    tw::advance(s, 0.5, 10.0, 100);
    EXPECT_EQ(s.x, 10.0);
    EXPECT_EQ(s.k, 4);
    tw::advance(s, 0.5, 20.0, 4);
    EXPECT_EQ(s.x, 10.0);
    EXPECT_EQ(s.k, 4);
}

// Day by day from the year -1 to 10000 with the month lengths of `nbd_m`: positions and clock
// readings agree with the calendar walked.
TEST(TimeWalk, TimeLineFollowsTheCalendarDayByDay) {
    int y = -1;
    int m = 12;
    int d = 1;
    // The day count starts from the tested function itself, so the loop alone proves only that
    // days follow one another. The check at 1970-01-01, which must be day 0, fixes the absolute
    // position.
    std::int64_t n = tw::days_from_civil(-1, 12, 1);
    bool at_epoch = false;
    while (y < 10001) {
        ASSERT_EQ(tw::days_from_civil(y, m, d), n) << y << "-" << m << "-" << d;
        // Positions are in hundredths of a second, 8640000 to a day. 1234567 is 3 h (1080000) and
        // 25 min (150000) with 4567 left, or 45.67 s.
        const tw::clock_reading c = tw::clock_at(n * 8640000 + 1234567); // 03:25:45.67 of that day
        ASSERT_EQ((std::array<int, 7>{c.year, c.month, c.day, c.hour, c.minute, c.second, c.hundredth}),
                  (std::array<int, 7>{y, m, d, 3, 25, 45, 67}));
        if (y == 1970 && m == 1 && d == 1) at_epoch = n == 0;
        ++n;
        if (++d > cal::nbd_m(m, y)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    EXPECT_TRUE(at_epoch);
    EXPECT_EQ(tw::minute_position(1969, 12, 31, 23, 59), -6000);
    // Negative positions must round down, not toward zero: -1 is the last hundredth of 1969,
    // 23:59:59.99, not a time in 1970.
    EXPECT_EQ(tw::clock_at(-1).year, 1969);
    EXPECT_EQ(tw::clock_at(-1).hundredth, 99);
}

// ---- the conversions against the step-by-step walk ------------------------------------------

namespace {

/// Origins next to month, year and century ends, leap days, 1970 and the calendar's ends.
std::vector<cal::time_origin> walk_origins() {
    // The origin with 45 s covers the dropping of seconds at the first step. 9999-12-29 leaves
    // three days before the calendar ends, as much as the targets of walk_targets span.
    return {origin('s', 1969, 12, 29, 12, 0), origin('s', 1969, 12, 31, 23, 58), origin('s', 1970, 1, 1, 0, 0, 45),
            origin('s', 1970, 2, 27, 22, 17), origin('s', 1999, 12, 30, 23, 59), origin('s', 2000, 2, 27, 8, 1),
            origin('s', 1900, 2, 27, 0, 0),   origin('s', 2100, 2, 26, 23, 30),  origin('s', 2400, 2, 28, 23, 59),
            origin('s', 0, 2, 28, 12, 0),     origin('s', 9999, 12, 29, 0, 0),   origin('s', 1950, 1, 1, 0, 0),
            origin('s', 2023, 4, 30, 23, 0)};
}

/// Targets in seconds for one origin: minutes exactly, next to them, and at random, within
/// three days.
std::vector<double> walk_targets(std::mt19937_64& gen) {
    std::uniform_real_distribution<double> secs(1.0e-3, 3.0 * 86400.0);
    // The neighbours of 60 and 3600 test the crossing itself: just below 60 still ends at 60,
    // while just above 3600 takes one more step, to 3660.
    std::vector<double> t = {60.0, 120.0, std::nextafter(60.0, 0.0), std::nextafter(3600.0, infinity), 1.0e-6, 59.99};
    for (int i = 0; i < 18; ++i) t.push_back(secs(gen));
    for (int i = 0; i < 4; ++i) t.push_back(std::floor(secs(gen) / 60.0) * 60.0);
    return t;
}

} // namespace

TEST(TimeWalkAgreement, ScalarMatchesTheStepByStepWalk) {
    std::mt19937_64 gen(1970);
    for (const cal::time_origin& t : walk_origins()) {
        for (double target : walk_targets(gen)) {
            std::int64_t r = 0;
            const Outcome o = run_captured([&] { r = cal::to_epoch_time_scalar(t, target); });
            ASSERT_FALSE(o.stopped) << origin_text(t) << " " << target << ::testing::PrintToString(o.lines);
            const RefScalar ref = reference_scalar(t, target, false);
            EXPECT_EQ(r, ref.result) << origin_text(t) << " target " << target;
            ASSERT_FALSE(o.lines.empty());
            EXPECT_EQ(o.lines.back(), ref.dates.back()) << origin_text(t) << " target " << target;
        }
    }
}

TEST(TimeWalkAgreement, ScalarSecondPassMatchesTheStepByStepWalk) {
    std::mt19937_64 gen(2019);
    for (const cal::time_origin& t : walk_origins()) {
        std::vector<double> targets = walk_targets(gen);
        targets.resize(8);
        for (double target : targets) {
            std::int64_t r = 0;
            // 0.5 only asks for the second pass. The fine step stays 0.1f, as in the earlier run
            // with 1.0, and the reference assumes the same.
            const Outcome o = run_captured([&] { r = cal::to_epoch_time_scalar(t, target, 0.5); });
            ASSERT_FALSE(o.stopped) << origin_text(t) << " " << target;
            const RefScalar ref = reference_scalar(t, target, true);
            EXPECT_EQ(r, ref.result) << origin_text(t) << " target " << target;
            ASSERT_GE(o.lines.size(), 2U);
            EXPECT_EQ(o.lines.back(), ref.dates.back()) << origin_text(t) << " target " << target;
        }
    }
}

TEST(TimeWalkAgreement, ScalarInDaysAndHoursMatchesTheStepByStepWalk) {
    std::mt19937_64 gen(86400);
    std::uniform_real_distribution<double> days(1.0e-5, 2.0);
    for (cal::time_origin t : walk_origins()) {
        for (char unit : {'d', 'h'}) {
            t.cunit = unit;
            for (int i = 0; i < 4; ++i) {
                const double rtime = unit == 'd' ? days(gen) : 24.0 * days(gen);
                std::int64_t r = 0;
                (void)run_captured([&] { r = cal::to_epoch_time_scalar(t, rtime); });
                // The reference gets the target scaled by one multiplication with the same factor.
                // Another way of scaling could differ in the last bit and move a stop that falls
                // on a minute.
                const RefScalar ref = reference_scalar(t, rtime * (unit == 'd' ? 86400.0 : 3600.0), false);
                EXPECT_EQ(r, ref.result) << origin_text(t) << " " << rtime;
            }
        }
    }
}

namespace {

/// An increasing series from `first`, with gaps drawn in [gap_min, gap_max] seconds.
std::vector<double> series(std::mt19937_64& gen, double first, int n, double gap_min, double gap_max) {
    // gap_min must be above 0 and wide enough for the walk: a value at or behind the time already
    // reached stops the conversion.
    std::uniform_real_distribution<double> gap(gap_min, gap_max);
    std::vector<double> v = {first};
    for (int i = 1; i < n; ++i) v.push_back(v.back() + gap(gen));
    return v;
}

// t must count in seconds, because the reference takes the values unscaled. Results are compared
// for exact equality, so the rounding of the sums must agree as well.
void expect_vect_matches(const cal::time_origin& t, const std::vector<double>& seconds, bool high_accuracy) {
    Array1d v = vector_of(seconds);
    const Outcome o = run_captured([&] { cal::to_epoch_time_vect(t, v, high_accuracy); });
    ASSERT_FALSE(o.stopped) << origin_text(t) << ::testing::PrintToString(o.lines);
    const RefVect ref = reference_vect(t, seconds, high_accuracy);
    EXPECT_EQ(values_of(v), ref.values) << origin_text(t) << " high accuracy " << high_accuracy;
    // Guards the access to the last but one line; the start and end dates are the last two lines,
    // in that order.
    ASSERT_GE(o.lines.size(), 3U);
    EXPECT_EQ(o.lines[o.lines.size() - 2], ref.start_line) << origin_text(t);
    EXPECT_EQ(o.lines.back(), ref.end_line) << origin_text(t);
}

} // namespace

TEST(TimeWalkAgreement, VectorMatchesTheStepByStepWalk) {
    std::mt19937_64 gen(3600);
    std::uniform_real_distribution<double> first(1.0e-3, 86400.0);
    for (const cal::time_origin& t : walk_origins()) {
        // A walk in minutes may stand almost 60 s past a value, so gaps start at 60.5 s: 61 s is
        // reached at 120 s, and the next value is then at least 121.5 s.
        expect_vect_matches(t, series(gen, first(gen), 12, 60.5, 20000.0), false);
        // The fine walk passes a value by at most about 0.01 s, so gaps from 0.02 s are enough.
        expect_vect_matches(t, series(gen, first(gen), 6, 0.02, 90.0), true);
        expect_vect_matches(t, {first(gen)}, true);
    }
}

// With high accuracy the sums of 0.01 s steps round differently in every order of magnitude:
// series that cross 2^24 s (where each step is a tie), 2^25 s and 2^26 s from the origin, and
// series whose second walk starts below 0.
TEST(TimeWalkAgreement, HighAccuracyMatchesAcrossOrdersOfMagnitude) {
    const cal::time_origin t = origin('s', 1970, 1, 1);
    for (int e : {24, 25, 26}) {
        const double p = std::ldexp(1.0, e);
        expect_vect_matches(t, {p - 150.3, p - 20.7, p + 33.3, p + 100.01}, true);
    }
    expect_vect_matches(t, {0.5, 1.0, 75.3}, true);
    // The first walk, in minutes, shows the epoch at 60 s. The second starts at -60 s and meets it
    // again between 30 s and 90.25 s, so the last value counts from the new sum.
    expect_vect_matches(origin('s', 1969, 12, 31, 23, 59), {0.004, 30.0, 90.25}, true);
}

// The walk meets 1970-01-01 00:00:00.00 while stepping 0.01 s: from then on the offset is the
// sum of those steps, not the 120 s of whole minutes.
TEST(TimeWalkAgreement, HighAccuracyMeetsTheEpochBetweenValues) {
    const cal::time_origin t = origin('s', 1969, 12, 31, 23, 58);
    // The reference could share a mistake with the conversion, so the same series is checked again
    // below against worked-out numbers.
    expect_vect_matches(t, {100.0, 130.5}, true);
    Array1d v = vector_of({100.0, 130.5});
    (void)run_captured([&] { cal::to_epoch_time_vect(t, v, true); });
    // From 0 s (two minutes before the first walk's 120 s) every sum of 0.01f steps is exact:
    // 10001 steps reach 100 s, still with the offset of 120 s of the first walk; the 12000th
    // step shows 1970-01-01 00:00:00.00 at 119.99999731779099 s, the 13051st reaches 130.5 s.
    const double c = double(0.01f);
    // 10000 steps give about 99.9999978 s, still below 100, so one more is needed. Because the
    // sums are exact, a single product can stand for them.
    EXPECT_EQ(v(1), 10001 * c - 120.0);
    EXPECT_EQ(12000 * c, 119.99999731779099);
    // 1051 steps after the clock showed the epoch, so slightly under 10.51 s.
    EXPECT_EQ(v(2), 13051 * c - 12000 * c);
}
