// Fixed-length text settings.
//
// A setting declared as a text of N characters is held without its trailing
// blanks (leading blanks are part of the value). Assigning a longer value cuts it
// to N characters first, then removes the trailing blanks that remain. Two texts
// that differ only by trailing blanks compare equal, as blank-padded texts do.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zirmo {

/// `s` without its trailing blanks.
std::string_view trim(std::string_view s);
/// `s` cut to `len` characters, then without its trailing blanks.
std::string cut_text(std::string_view s, std::size_t len);
/// True when `s` holds nothing but blanks.
bool is_blank(std::string_view s);
/// Equality of two texts ignoring trailing blanks (leading blanks count).
bool same_text(std::string_view a, std::string_view b);
/// `s` blank-padded (or cut) to exactly `len` characters, for lines that print the full width.
std::string padded(std::string_view s, std::size_t len);

/// A text setting of N characters.
template <std::size_t N> class Text {
  public:
    static constexpr std::size_t capacity = N;

    Text() = default;
    Text(std::string_view v) : s_(cut_text(v, N)) {}          // NOLINT(google-explicit-constructor)
    Text(const char* v) : Text(std::string_view(v)) {}        // NOLINT(google-explicit-constructor)
    Text(const std::string& v) : Text(std::string_view(v)) {} // NOLINT(google-explicit-constructor)

    Text& operator=(std::string_view v) {
        s_ = cut_text(v, N);
        return *this;
    }
    Text& operator=(const char* v) { return *this = std::string_view(v); }
    Text& operator=(const std::string& v) { return *this = std::string_view(v); }

    /// The value without trailing blanks.
    [[nodiscard]] const std::string& str() const { return s_; }
    operator std::string_view() const { return s_; }        // NOLINT(google-explicit-constructor)
    [[nodiscard]] bool blank() const { return s_.empty(); } // held without trailing blanks
    /// The value blank-padded to its N characters.
    [[nodiscard]] std::string full() const { return padded(s_, N); }

    friend bool operator==(const Text& a, std::string_view b) { return same_text(a.s_, b); }
    friend bool operator==(const Text& a, const char* b) { return same_text(a.s_, b); }
    template <std::size_t M> friend bool operator==(const Text& a, const Text<M>& b) {
        return same_text(a.s_, b.str());
    }

  private:
    std::string s_;
};

} // namespace zirmo
