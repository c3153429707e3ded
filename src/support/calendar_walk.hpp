// calendar: the pieces of the calendar walk of the time conversions.
//
// The conversions walk a calendar clock forward from an origin, one fixed step at a time,
// adding the step to a double-precision elapsed time until it reaches a value. Two facts
// let a walk of millions of steps be taken in a few jumps with the very same results:
// - on a valid clock every step moves the clock by the same amount (one minute or one
//   hundredth of a second), so the clock after k steps is a position on a time line;
// - the elapsed time after k additions of the same step is a sum whose rounding stays the
//   same as long as the sum stays within one binary order of magnitude (see `advance`).
#pragma once

#include <cstdint>

namespace zirmo::calendar::walk {

/// Hundredths of a second in a minute.
inline constexpr std::int64_t hundredths_per_minute = 6000;
/// Minutes in a day.
inline constexpr std::int64_t minutes_per_day = 1440;

/// The running sum of one fixed step: `x` after `k` additions x <- x + c, each rounded to
/// double precision.
struct step_sum {
    double x = 0.0;
    std::int64_t k = 0;
};

/// Adds `c` (finite, > 0) to `s.x` [in,out] one step after the other, counting the steps in
/// `s.k`, and stops at the first sum that is at least `t` or when `s.k` reaches `kmax`,
/// whichever comes first; returns at once when `s.x` is at least `t` or `s.k` is at least
/// `kmax`. `t` may be +infinity. The sums must stay small enough for each step to count
/// (|x| below 2^40 for a step of 0.01).
void advance(step_sum& s, double c, double t, std::int64_t kmax);

/// Days from 1970-01-01 to the date (Gregorian calendar, year 0 and before included).
std::int64_t days_from_civil(std::int64_t year, int month, int day);

/// A clock reading.
struct clock_reading {
    int year = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredth = 0;
};

/// Position of a whole minute on the time line: hundredths of a second since
/// 1970-01-01 00:00:00.00 (negative before).
std::int64_t minute_position(std::int64_t year, int month, int day, int hour, int minute);

/// The clock reading at position `p` (hundredths of a second since 1970-01-01 00:00:00.00).
clock_reading clock_at(std::int64_t p);

} // namespace zirmo::calendar::walk
