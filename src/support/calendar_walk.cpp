// calendar: the calendar walk's running sums and time line.
#include "support/calendar_walk.hpp"

#include "support/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zirmo::calendar::walk {

namespace {

/// Days of a 400-year cycle of the Gregorian calendar.
constexpr std::int64_t days_per_era = 146097;
/// Days from 0000-03-01 to 1970-01-01.
constexpr std::int64_t days_0000_03_01_to_1970 = 719468;

/// Quotient rounded toward minus infinity (b > 0).
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

void advance(step_sum& s, double c, double t, std::int64_t kmax) {
    ZIRMO_ASSERT(std::isfinite(c) && c > 0.0, "the step of a walk must be positive");
    ZIRMO_ASSERT(std::isfinite(s.x), "the sum of a walk must be finite");
    while (s.k < kmax && !(s.x >= t)) {
        const double x = s.x;
        s.x = x + c;
        ++s.k;
        if (s.k >= kmax || s.x >= t) return;

        // Jump only away from 0, where a step stays within the binary order of magnitude of x.
        if (!(std::fabs(x) > 4.0 * c)) continue;
        const int e = std::ilogb(x);
        // The stretch where every double is a multiple of u = 2^(e-52): [2^e, 2^(e+1)] above 0,
        // [-2^(e+1), -2^e] below; `hi` is its upper end. Rounding is monotonic and `hi` is a
        // double, so x + 2c computed below `hi` is below it exactly.
        const double hi = x > 0.0 ? std::ldexp(1.0, e + 1) : -std::ldexp(1.0, e);
        if (!(x + 2.0 * c < hi)) continue;
        const double u = std::ldexp(1.0, e - 52);

        // Inside the stretch x + c rounds to x plus c/u rounded to a whole number of u. At a tie
        // the sum goes to the even multiple of u: the step just taken made it even, and the even
        // one of the two candidates keeps it even, so every later step adds that same amount.
        const double r = c / u;
        const double m = std::floor(r);
        const double f = r - m;
        double units = f < 0.5 ? m : m + 1.0;
        if (f == 0.5 && std::fmod(m, 2.0) == 0.0) units = m;
        const double d = units * u;
        ZIRMO_ASSERT(d > 0.5 * c, "the sum of a walk has grown too large for its step to count");

        // Jump over steps that all start well inside the stretch (at least four steps below
        // `hi`) and whose sums all stay below t; the steps near either end are taken one by one.
        const double x1 = s.x;
        double n = std::floor((hi - x1) / d) - 4.0;
        if (t < std::numeric_limits<double>::infinity()) n = std::min(n, std::ceil((t - x1) / d) - 1.0);
        n = std::min(n, static_cast<double>(kmax - s.k));
        if (!(n >= 1.0)) continue;
        // n * d is a whole number of u below 2^53 u, and x1 + n * d a double of the stretch:
        // both are exact.
        auto steps = static_cast<std::int64_t>(n);
        while (steps > 0 && x1 + static_cast<double>(steps) * d >= t) --steps;
        s.x = x1 + static_cast<double>(steps) * d;
        s.k += steps;
    }
}

std::int64_t days_from_civil(std::int64_t year, int month, int day) {
    // Years counted from March, so that the leap day ends the year.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;                         // year of the era, 0 to 399
    const std::int64_t mp = month > 2 ? month - 3 : month + 9;      // month from March, 0 to 11
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;          // day of that year, 0 to 365
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy; // day of the era
    return era * days_per_era + doe - days_0000_03_01_to_1970;
}

std::int64_t minute_position(std::int64_t year, int month, int day, int hour, int minute) {
    return (days_from_civil(year, month, day) * minutes_per_day + hour * 60 + minute) * hundredths_per_minute;
}

clock_reading clock_at(std::int64_t p) {
    const std::int64_t minutes = floor_div(p, hundredths_per_minute);
    const std::int64_t in_minute = p - minutes * hundredths_per_minute;
    const std::int64_t days = floor_div(minutes, minutes_per_day);
    const std::int64_t in_day = minutes - days * minutes_per_day;

    const std::int64_t z = days + days_0000_03_01_to_1970;
    const std::int64_t era = floor_div(z, days_per_era);
    const std::int64_t doe = z - era * days_per_era;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;

    clock_reading c;
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.year = static_cast<int>(yoe + era * 400 + (c.month <= 2 ? 1 : 0));
    c.hour = static_cast<int>(in_day / 60);
    c.minute = static_cast<int>(in_day % 60);
    c.second = static_cast<int>(in_minute / 100);
    c.hundredth = static_cast<int>(in_minute % 100);
    return c;
}

} // namespace zirmo::calendar::walk
