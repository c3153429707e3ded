/*
 * Rebuilds a free-form number in the spelling that std::from_chars takes and converts the result
 * to float. read_real walks the word once, copying sign, digits, point and exponent into a buffer,
 * and gives up at the first part that does not fit. first_real cuts one item out of a list, passes
 * it to read_real and drops the out-of-range flag, so its callers see a number too large as no
 * number.
 */
#include "support/free_form.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace zirmo::free_form {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
} // namespace

std::optional<float> read_real(std::string_view w, bool& out_of_range) {
    out_of_range = false;
    std::string s;
    std::size_t i = 0;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) {
        // from_chars accepts a leading minus but not a plus, so a plus is skipped and not copied.
        if (w[i] == '-') s += '-';
        ++i;
    }
    std::size_t mantissa_digits = 0;
    while (i < w.size() && is_digit(w[i])) {
        s += w[i++];
        ++mantissa_digits;
    }
    if (i < w.size() && w[i] == '.') {
        s += w[i++];
        while (i < w.size() && is_digit(w[i])) {
            s += w[i++];
            ++mantissa_digits;
        }
    }
    if (mantissa_digits == 0) return std::nullopt;
    if (i < w.size() && std::string_view("EeDd").find(w[i]) != std::string_view::npos) {
        // Any of the four letters becomes e: "1.5D3" is converted as "1.5e3".
        s += 'e';
        ++i;
        if (i < w.size() && (w[i] == '+' || w[i] == '-')) s += w[i++];
        std::size_t exponent_digits = 0;
        while (i < w.size() && is_digit(w[i])) {
            s += w[i++];
            ++exponent_digits;
        }
        if (exponent_digits == 0) return std::nullopt;
    }
    if (i != w.size()) return std::nullopt;

    const char* first = s.data();
    const char* last = s.data() + s.size();
    float v = 0.0F;
    const auto res = std::from_chars(first, last, v);
    if (res.ec == std::errc() && res.ptr == last) return v;
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small for single precision. strtof (the program keeps the C
        // locale, so its decimal point is '.') tells which: infinity for a value too
        // large, the nearest subnormal or 0 for one too small.
        const float tiny = std::strtof(s.c_str(), nullptr);
        // "1e-50" returns 0 here, while "1e40" gives infinity and sets the flag.
        if (!std::isinf(tiny)) return tiny;
        out_of_range = true;
    }
    return std::nullopt;
}

std::optional<float> first_real(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    text.remove_prefix(first);
    bool out_of_range = false;
    // Without a separator the item is the rest of the text; ",5" gives an empty item, hence no
    // value.
    return read_real(text.substr(0, text.find_first_of(" ,/")), out_of_range);
}

} // namespace zirmo::free_form
