// Numbers written in free form, as namelist values and list-directed text items are: the one
// reader of reals shared by the namelist reader and the settings that hold a number as text
// (mask thresholds, the steps of a built spherical grid).
#pragma once

#include <optional>
#include <string_view>

namespace zirmo::free_form {

/// A decimal real, [sign] digits [. [digits]] | [sign] . digits, with an optional exponent letter
/// E, e, D or d and a signed exponent, read to the nearest single-precision value. A value too
/// small for single precision becomes 0 (or a subnormal), as a Fortran read does; a value too
/// large is refused with `out_of_range` set. Anything else (blanks included) is refused.
std::optional<float> read_real(std::string_view w, bool& out_of_range);

/// The first item of a free-form list held in `text`, read by `read_real`: leading blanks are
/// skipped and the item ends at a blank, a comma or a slash. None when there is no item or it is
/// not such a number.
std::optional<float> first_real(std::string_view text);

} // namespace zirmo::free_form
