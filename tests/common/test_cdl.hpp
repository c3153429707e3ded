// Pieces of the CDL texts that the tests turn into NetCDF files with ncgen.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace zirmo::test {

/// A number as CDL writes it: NaN as NaN, -0 with its sign, else with 17 significant digits.
inline std::string cdl_number(double v) {
    if (std::isnan(v)) return "NaN";
    if (v == 0.0 && std::signbit(v)) return "-0.0";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

/// Values in the order of a CDL data list.
inline std::string cdl_list(const std::vector<double>& v) {
    std::string s;
    for (std::size_t n = 0; n < v.size(); ++n) {
        if (n > 0) s += ", ";
        s += cdl_number(v[n]);
    }
    return s;
}

/// The values f(i, j) of a (nx, ny) field in the file's order (i fastest).
template <class F> std::vector<double> field_values(int nx, int ny, F f) {
    std::vector<double> v;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) v.push_back(f(i, j));
    return v;
}

} // namespace zirmo::test
