// io_ezcdf: missing values, variable information and attribute sets.
#include "netcdf_io/io_ezcdf_nc.hpp"

#include "support/console.hpp"

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace zirmo::io_ezcdf {

namespace {

constexpr std::string_view label_miss = "CHECK_4_MISS";
constexpr std::string_view label_info = "GET_VAR_INFO";
constexpr std::string_view label_attributes = "GETVAR_ATTRIBUTES";

/// What `get_var_info` returns for a text it cannot read.
constexpr std::string_view unknown_text = "UNKNOWN";
/// Length of the work text of `get_var_info`.
constexpr std::size_t info_text_len = 400;
/// Number of values an attribute entry holds.
constexpr int entry_max_values = static_cast<int>(std::tuple_size_v<decltype(vatt_entry::att_values)>);

/// Attributes that never travel to an output variable: the packing and fill values of the
/// source, which do not describe the interpolated field, and the grid type.
constexpr std::array<std::string_view, 5> not_copied = {"grid_type", "_FillValue", "missing_value", "scale_factor",
                                                        "add_offset"};

/// How an attribute names other variables of its file: every word of its text is a name
/// (`words`), a word ending in ":" is the key of the names after it (`keyed`), or such a word is
/// itself a name, of a grid mapping, followed by the names of its coordinates (`grid_mapping`).
enum class naming { words, keyed, grid_mapping };

struct naming_attribute {
    std::string_view name;
    naming kind;
};

/// The attributes of the CF conventions that name other variables of their file.
constexpr std::array<naming_attribute, 6> naming_attributes = {{{"bounds", naming::words},
                                                                {"climatology", naming::words},
                                                                {"ancillary_variables", naming::words},
                                                                {"grid_mapping", naming::grid_mapping},
                                                                {"cell_measures", naming::keyed},
                                                                {"formula_terms", naming::keyed}}};

/// The source field's valid range, which no output field carries.
constexpr std::array<std::string_view, 3> valid_range_attributes = {"valid_range", "valid_min", "valid_max"};

/// The variables the text `text` names, read as `kind` says.
std::vector<std::string> named_variables(const std::string& text, naming kind) {
    std::vector<std::string> names;
    std::istringstream words(text);
    std::string w;
    while (words >> w) {
        const bool key = w.back() == ':';
        if (key && kind != naming::grid_mapping) continue;
        if (key) w.pop_back();
        if (!w.empty()) names.push_back(w);
    }
    return names;
}

/// True when `e` names a variable of its file that `held` does not hold.
bool names_a_variable_not_held(const vatt_entry& e, const std::vector<std::string>& held) {
    if (!e.is_text()) return false;
    for (const naming_attribute& a : naming_attributes) {
        if (!(e.att_name == a.name)) continue;
        for (const std::string& n : named_variables(e.att_text.str(), a.kind)) {
            if (std::find(held.begin(), held.end(), n) == held.end()) return true;
        }
    }
    return false;
}

std::string info_text(int ncid, int varid, std::string_view name) {
    std::string text;
    if (nc::probe_att_text(ncid, varid, name, text) != NC_NOERR) return std::string(unknown_text);
    return cut_text(text, info_text_len);
}

/// Reads one attribute of an open variable into entry `e`.
void read_entry(int ncid, int varid, const std::string& name, vatt_entry& e, const nc::call_site& at) {
    e.att_name = name;
    nc_type type = NC_NAT;
    std::size_t len = 0;
    nc::check(nc_inq_att(ncid, varid, name.c_str(), &type, &len), at);
    e.att_type = attribute_type_of(type);
    e.att_len = static_cast<int>(len);
    if (type == NC_CHAR || type == NC_STRING) {
        std::string work;
        nc::check(nc::get_att_text(ncid, varid, name, type, len, work), at);
        if (type == NC_STRING) {
            // A string attribute is held as text, its first string, so that it is written back as text.
            e.att_type = attribute_type::nc_char;
            e.att_len = static_cast<int>(work.size());
        }
        e.att_text = work; // cut to the entry's length
    } else {
        std::vector<float> work;
        nc::check(nc::get_att_floats(ncid, varid, name, len, work), at);
        // The entry holds the first values only, and says how many it holds.
        const int kept = std::min(static_cast<int>(len), entry_max_values);
        std::copy_n(work.begin(), kept, e.att_values.begin());
        e.att_len = kept;
    }
}

// The attribute records hold the library's type codes.
static_assert(type_code(attribute_type::nc_byte) == NC_BYTE && type_code(attribute_type::nc_char) == NC_CHAR &&
              type_code(attribute_type::nc_short) == NC_SHORT && type_code(attribute_type::nc_int) == NC_INT &&
              type_code(attribute_type::nc_float) == NC_FLOAT && type_code(attribute_type::nc_double) == NC_DOUBLE &&
              type_code(attribute_type::nc_ubyte) == NC_UBYTE && type_code(attribute_type::nc_ushort) == NC_USHORT &&
              type_code(attribute_type::nc_uint) == NC_UINT && type_code(attribute_type::nc_int64) == NC_INT64 &&
              type_code(attribute_type::nc_uint64) == NC_UINT64 && type_code(attribute_type::nc_string) == NC_STRING &&
              type_code(attribute_type::none) == NC_NAT);

} // namespace

miss_info check_4_miss(std::string_view cf, std::string_view cv) {
    cf = trim(cf);
    cv = trim(cv);
    const nc::call_site at{label_miss, cf, cv};
    nc_handles h = nc::open_var(at);
    const nc::packing p = nc::probe_packing(h.ncid(), h.varid());

    miss_info r; // cmiss "0" until a name is found
    int status = NC_ENOTATT;
    for (std::string_view name : c_nm_miss_val) {
        status = nc::probe_att_float(h.ncid(), h.varid(), name, r.rmiss);
        if (status == NC_NOERR) {
            r.cmiss = name;
            break;
        }
    }
    r.rmiss = nc::unpacked(r.rmiss, p);

    if (status == NC_NOERR) {
        r.lmv = true;
        console::line();
        console::line("  *** CHECK_4_MISS: found missing value attribute ", r.cmiss, " for ", cv, " !");
        console::line("      ( into ", cf, ")");
        console::line("      => value =", r.rmiss);
        console::line();
    } else if (status != NC_ENOTATT) {
        print_err(label_miss, "problem getting missing_value attribute");
    }
    nc::close(h, at);
    return r;
}

var_info get_var_info(std::string_view cf, std::string_view cv) {
    const nc::call_site at{label_info, cf, cv};
    nc_handles h = nc::open_var(at);
    var_info r;
    r.cunit = info_text(h.ncid(), h.varid(), "units");
    r.clnm = info_text(h.ncid(), h.varid(), "long_name");
    nc::close(h, at);
    return r;
}

int getvar_attributes(std::string_view cf, std::string_view cv, vatt_set& vatt) {
    const nc::call_site at{label_attributes, cf, cv};
    nc_handles h = nc::open_var(at);

    for (vatt_entry& e : vatt.entries()) e.att_name = vatt_null;
    for (vatt_entry& e : vatt.entries()) e.att_text = vatt_null;

    int nb_att = 0;
    std::string name;
    for (int jatt = 1; jatt <= max_vatt; ++jatt) {
        // Running out of attribute numbers is the normal end of the list.
        if (nc::probe_attname(h.ncid(), h.varid(), jatt - 1, name) != NC_NOERR) break;
        read_entry(h.ncid(), h.varid(), name, vatt[static_cast<std::size_t>(jatt - 1)], at);
        nb_att = jatt;
    }
    nc::close(h, at);
    return nb_att;
}

void force_attr(std::string_view cattr, std::string_view cval, vatt_set& vatt) {
    for (vatt_entry& e : vatt) {
        if (e.att_name == cattr) {
            e.att_text = cval;
            return;
        }
    }
}

void set_attributes_to_var(int ncid, int varid, const vatt_set& vatt, std::string_view croutine, std::string_view cf,
                           std::string_view cv) {
    const nc::call_site at{croutine, cf, cv};
    for (const vatt_entry& e : vatt) {
        if (std::ranges::any_of(not_copied, [&](std::string_view n) { return e.att_name == n; })) continue;
        if (e.is_text()) {
            nc::put_att_text(ncid, varid, e.att_name, e.att_text, at);
        } else {
            // Never more values than the entry holds.
            const int n = std::clamp(e.att_len, 0, entry_max_values);
            nc::put_att_float(ncid, varid, e.att_name,
                              std::vector<float>(e.att_values.begin(), e.att_values.begin() + n), at);
        }
    }
}

vatt_set copied_attributes(const vatt_set& vatt, const std::vector<std::string>& held, bool field) {
    vatt_set out;
    std::size_t k = 0;
    for (const vatt_entry& e : vatt) {
        if (names_a_variable_not_held(e, held)) continue;
        if (field && std::ranges::any_of(valid_range_attributes, [&](std::string_view n) { return e.att_name == n; })) {
            continue;
        }
        out[k++] = e;
    }
    return out;
}

} // namespace zirmo::io_ezcdf
