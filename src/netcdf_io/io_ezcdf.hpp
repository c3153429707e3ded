// io_ezcdf: the NetCDF file layer, the only code that talks to the netCDF library.
#pragma once

#include "support/text.hpp"

#include <array>
#include <cstdint>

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

} // namespace zirmo::io_ezcdf
