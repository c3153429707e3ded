// mod_drown: extrapolation of sea values over land ("drowning") and masked smoothing of 2-D
// single-precision fields.
//
// (ji, jj) are 1-based; ji runs east-west and varies fastest. Land-sea masks are 2-byte integers,
// 1 = sea (valid value), 0 = land. East-west periodicity `ewper`: negative, the grid is not periodic
// and columns 1 and ni have no neighbour beyond them; n >= 0, the grid repeats n columns at the other
// edge, so the west neighbour of column 1 is column ni - n and the east neighbour of column ni is
// column n + 1 (`mod_nemotools::ew_neighbours`). Rows 1 and nj have no row beyond them.
#pragma once

#include "support/array.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace zirmo::mod_drown {

/// Passes of `drown` when the caller gives none.
inline constexpr int default_max_passes = 200;
/// Smoothing passes of `drown` and `smooth` when the caller gives none.
inline constexpr int default_smooth_passes = 5;

/// Weights of the smoothing: 0.35 for the point itself, 0.1625 for each of its four direct
/// neighbours; single-precision constants, as all arithmetic on field values.
inline constexpr float smooth_weight_centre = 0.35f;
inline constexpr float smooth_weight_neighbour = 0.1625f;
/// Weight of a diagonal neighbour in a land fill (a direct neighbour weighs 1).
inline constexpr float drown_weight_diagonal = 0.707f;

/// Smooths `field2d` [in,out] (ni, nj) in place by `smooth_passes` passes of the five-point average
/// 0.35 * f(i, j) + 0.1625 * (sum of the four direct neighbours), each pass reading only the field as
/// it stood at its start. Rows 1 and nj are never changed; columns 1 and ni only when `ewper` >= 0,
/// with their periodic neighbours. No pass for `smooth_passes` <= 0. With `ewper` >= 0 a field that
/// some pass would treat (at least 3 rows) needs ni >= 2 and ewper <= ni - 1, else the call prints an
/// error naming the sizes and stops the run (`smooth_refusal`). Prints nothing otherwise.
///
/// A pass sweeps the rows in bands that the threads given share (`threads::for_each`); the result is
/// bit-identical to `smooth_reference`, on any number of threads.
void smooth(int ewper, View<float, 2> field2d, int smooth_passes = default_smooth_passes);

/// As above, with `smooth_mask` (ni, nj): where it is 0 the value from before the first pass is put
/// back after every pass (selected, so a smoothed value that is not a number never replaces it);
/// where it is 1 the smoothed value stays. Neighbours enter every average with the values they hold.
void smooth(int ewper, View<float, 2> field2d, int smooth_passes, View<const std::int16_t, 2> smooth_mask);

/// The straightforward form of `smooth`, kept as its reference: every pass copies the whole field,
/// smooths every point and then puts the masked points back. Same arguments, checks and results.
void smooth_reference(int ewper, View<float, 2> field2d, int smooth_passes);
void smooth_reference(int ewper, View<float, 2> field2d, int smooth_passes, View<const std::int16_t, 2> smooth_mask);

/// Extrapolates the sea values of `field2d` [in,out] (ni, nj) over the land points of `mask` (ni, nj).
/// Land values are first set to 0 (by selection: a land value that is not a number is never read
/// again). Then up to `max_passes` passes each fill every land point that has a valid direct
/// neighbour with (0.707 * G + D) / (nD + 0.707 * nG), D and nD the sum and the number of its valid
/// direct neighbours, G and nG those of its diagonal ones, all read as they stood at the start of the
/// pass; the filled points are valid from the next pass on, and the passes end early once every
/// point is valid. Last, `smooth_passes` passes of `smooth` over the points that were land, the sea
/// points getting their values back after every pass. Sea values come back bit for bit.
///
/// A pass changes only the land points next to those filled in the pass before, so the passes visit
/// only that frontier, kept per band of rows; the threads given share the bands of every pass and of
/// the smoothing (`threads::for_each`). The result is bit-identical to `drown_reference`, on any
/// number of threads.
///
/// Stops the run with a message, the field untouched (`drown_refusal`): mask and field of different
/// shapes ("size of data and mask do not match"), fewer than 2 columns or rows, `ewper` >= 0 greater
/// than ni - 1.
void drown(int ewper, View<float, 2> field2d, View<const std::int16_t, 2> mask, int max_passes = default_max_passes,
           int smooth_passes = default_smooth_passes);

/// The checks that decide whether `drown` takes a field and its mask: the error lines it prints
/// before it stops the run, empty when it takes them. They depend on the extents and `ewper` alone,
/// so a caller that runs many fields of one shape side by side asks here first, and treats a field
/// that would stop on its own, in order.
std::vector<std::string> drown_refusal(int ewper, View<const float, 2> field2d, View<const std::int16_t, 2> mask);

/// The same for `smooth` with `smooth_passes` passes: empty when it takes the field.
std::vector<std::string> smooth_refusal(int ewper, View<const float, 2> field2d, int smooth_passes);

/// The straightforward form of `drown`, kept as its reference: every pass copies the whole field,
/// tests every point for the coast and fills the coast points. Same arguments, checks and results.
void drown_reference(int ewper, View<float, 2> field2d, View<const std::int16_t, 2> mask,
                     int max_passes = default_max_passes, int smooth_passes = default_smooth_passes);

/// `drown` with a third class of points beside sea (donors) and land (filled): the points where
/// `apart` (ni, nj) is not 0, whatever their mask, keep their values and are neither filled nor
/// read. They are no valid neighbour of a land point, so no value travels through them, and the
/// final smoothing of a land point next to one reads its own value in its place, a border across
/// which nothing flows: a region of land filled from one sea value holds that value beside them.
/// With no point apart, the values of `drown`, bit for bit; the same checks and stops.
void drown_apart(int ewper, View<float, 2> field2d, View<const std::int16_t, 2> mask, View<const std::int8_t, 2> apart,
                 int max_passes = default_max_passes, int smooth_passes = default_smooth_passes);

/// The straightforward form of `drown_apart`, kept as its reference, as `drown_reference` is.
void drown_apart_reference(int ewper, View<float, 2> field2d, View<const std::int16_t, 2> mask,
                           View<const std::int8_t, 2> apart, int max_passes = default_max_passes,
                           int smooth_passes = default_smooth_passes);

} // namespace zirmo::mod_drown
