// io_ezcdf: missing values, variable information and attribute sets.
#include "netcdf_io/io_ezcdf_nc.hpp"

#include "support/console.hpp"

#include <algorithm>
#include <array>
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

} // namespace zirmo::io_ezcdf
