/*
 * Trailing-blank rules for fixed-length texts, built on trim, which takes only the space character
 * as a blank.
 */
#include "support/text.hpp"

namespace zirmo {

std::string_view trim(std::string_view s) {
    const auto last = s.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

// Cutting "ab  cd" to 4 leaves "ab  ", which trim then shortens to "ab".
std::string cut_text(std::string_view s, std::size_t len) { return std::string(trim(s.substr(0, len))); }

bool is_blank(std::string_view s) { return trim(s).empty(); }

bool same_text(std::string_view a, std::string_view b) { return trim(a) == trim(b); }

std::string padded(std::string_view s, std::size_t len) {
    std::string r(s.substr(0, len));
    r.resize(len, ' ');
    return r;
}

} // namespace zirmo
