// io_ezcdf: the values of the file layer that other layers hold (attribute sets, coordinate
// layouts), in a header of their own: it brings neither the netCDF library's API nor the file
// layer's operations, so the run state and the domain values can include it.
#pragma once

#include "support/text.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace zirmo::io_ezcdf {

/// NetCDF type of an attribute. The values are the library's type codes, which are what a file
/// stores and what the attribute records of the system hold; `none` marks an entry never filled.
enum class attribute_type : int {
    none = 0,
    nc_byte = 1,
    nc_char = 2, // text
    nc_short = 3,
    nc_int = 4,
    nc_float = 5,
    nc_double = 6,
    nc_ubyte = 7,
    nc_ushort = 8,
    nc_uint = 9,
    nc_int64 = 10,
    nc_uint64 = 11,
    nc_string = 12,
};

/// The library's type code of `t`.
constexpr int type_code(attribute_type t) { return static_cast<int>(t); }
/// The type of the library's type code `code` (any code: types of a file's own making keep theirs).
constexpr attribute_type attribute_type_of(int code) { return static_cast<attribute_type>(code); }

/// Name (and text) of a free entry of an attribute set; the first entry named so ends the set.
inline constexpr std::string_view vatt_null = "null";

/// One attribute of a NetCDF variable.
struct vatt_entry {
    Text<128> att_name = vatt_null;                 // attribute name; "null" in a free entry
    attribute_type att_type = attribute_type::none; // nc_char: value in att_text, else in att_values
    int att_len = 0;                                // number of values (characters for a text)
    Text<128> att_text = vatt_null;                 // value of a text attribute; "null" in a free entry
    std::array<float, 9> att_values{};              // values of a numeric attribute, the first att_len used

    /// True when the value is a text (in `att_text`), false when it is numbers (in `att_values`).
    [[nodiscard]] bool is_text() const { return att_type == attribute_type::nc_char; }
};

/// Number of entries of an attribute set.
inline constexpr int max_vatt = 20;

/// An attribute set: exactly `max_vatt` entries, used from the first on without gaps. The entries
/// present end at the first entry named "null" (a set whose 20 entries are all used has none);
/// iterating over the set visits the entries present, in order. The fixed layout of all 20
/// entries stays reachable through `entries()` and `operator[]`, for the code that fills a set
/// entry by entry and for the readers that reset it.
class vatt_set {
  public:
    using entry_array = std::array<vatt_entry, max_vatt>;

    /// Entry k of the fixed layout, present or free (k from 0: entry k + 1 of the set).
    [[nodiscard]] vatt_entry& operator[](std::size_t k) { return e_[k]; }
    [[nodiscard]] const vatt_entry& operator[](std::size_t k) const { return e_[k]; }
    /// All `max_vatt` entries, present or free.
    [[nodiscard]] entry_array& entries() { return e_; }
    [[nodiscard]] const entry_array& entries() const { return e_; }

    /// Number of entries present: those before the first entry named "null".
    [[nodiscard]] int size() const {
        int n = 0;
        while (n < max_vatt && !(e_[static_cast<std::size_t>(n)].att_name == vatt_null)) ++n;
        return n;
    }
    [[nodiscard]] bool empty() const { return size() == 0; }

    [[nodiscard]] vatt_entry* begin() { return e_.data(); }
    [[nodiscard]] vatt_entry* end() { return e_.data() + size(); }
    [[nodiscard]] const vatt_entry* begin() const { return e_.data(); }
    [[nodiscard]] const vatt_entry* end() const { return e_.data() + size(); }

  private:
    entry_array e_{};
};

/// Coordinate layouts of the gridded files the file layer writes.
enum class coord_layout {
    regular,    // a longitude per column i (ni, 1), a latitude per row j (nj, 1)
    row,        // a single row of ni points, each with its longitude and latitude (ni, 1)
    curvilinear // a longitude and a latitude per point (ni, nj)
};

/// The code of a layout as the files' descriptions name it: "1d", "y1" or "2d".
constexpr std::string_view layout_code(coord_layout l) {
    switch (l) {
    case coord_layout::regular:
        return "1d";
    case coord_layout::row:
        return "y1";
    case coord_layout::curvilinear:
        return "2d";
    }
    return "";
}

} // namespace zirmo::io_ezcdf
