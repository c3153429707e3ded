// mod_akima_1d: interpolation of a profile given at increasing abscissae onto other abscissae by
// Akima's piecewise cubic (a Hermite cubic on each source interval, with Akima slopes at its
// ends), the end values continued outside the source range. Used for the vertical interpolation
// of each target column (abscissae: depths).
//
// Indices are 1-based. Profiles are single precision; the cubic is evaluated in double precision.
#pragma once

#include "support/array.hpp"

namespace zirmo::mod_akima_1d {

/// Value given to every target of a profile without a source point.
inline constexpr float empty_profile = -6666.0f;

/// Work arrays of one call, held between calls so that a loop over columns allocates once.
/// A profile of ns points is widened to ns + 4 points, source point k at k + 2.
struct Akima1dWork {
    Array1d X, Y, S; // (ns + 4): widened abscissae, ordinates and slopes
};

/// Interpolates the profile (vx1, vy1) (ns) onto the abscissae vx2 (nt, any order) into [out] vy2
/// (nt); vx1 must increase (not checked). Targets are compared with the source abscissae in
/// single precision: one below vx1(1) takes vy1(1), one above vx1(ns) takes vy1(ns), one equal to
/// a source abscissa takes its source value; the others take the cubic of their interval (with
/// two source points, the straight line between them). An empty profile gives `empty_profile`
/// everywhere. Lengths of vx1 and vy1, or of vx2 and vy2, that differ print a line and stop the run.
void akima_1d(View<const float, 1> vx1, View<const float, 1> vy1, View<const float, 1> vx2, View<float, 1> vy2,
              Akima1dWork& work);
/// As above with work arrays of its own.
void akima_1d(View<const float, 1> vx1, View<const float, 1> vy1, View<const float, 1> vx2, View<float, 1> vy2);

/// Value at t of Akima's cubic on the source interval between the widened points a and a + 1 of
/// `work` as the last `akima_1d` call with that work left them (abscissae, ordinates, slopes): the
/// Hermite cubic of the interval's end values and slopes, in double precision.
double interval_value(const Akima1dWork& work, int a, double t);

/// Where a target abscissa t falls among the source abscissae vx1 (ns >= 2), for a t not below
/// vx1(1): the first source point it equals or the first interval that holds it strictly, whichever
/// the scan of the intervals from the first meets first, or beyond the last source point.
struct Place {
    enum class Kind { hit, interval, beyond };
    Kind kind;
    int k; // hit: t = vx1(k); interval: vx1(k) < t < vx1(k + 1); beyond: 0
};

/// The place of t by scanning the intervals from the first, as defined above.
Place place_by_scan(View<const float, 1> vx1, float t);
/// The same place by bisection; valid where vx1 strictly increases and t is a number.
Place place_by_bisection(View<const float, 1> vx1, float t);
/// True when every source abscissa is larger than the one before (a NaN breaks the order).
bool strictly_increasing(View<const float, 1> vx1);

/// Akima slopes at the points 3 ... n - 2 of a widened profile X, Y (at least n): [out] S(k + 2)
/// for k = 1 ... n - 4 from the divided differences of the points k ... k + 4. A divided
/// difference over two equal abscissae counts as 0.
void slopes(int n, View<const double, 1> X, View<const double, 1> Y, View<double, 1> S);

} // namespace zirmo::mod_akima_1d
