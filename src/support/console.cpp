#include "support/console.hpp"

#include "support/fatal.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>

namespace zirmo::console {

namespace {

std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> r;
    std::size_t start = 0;
    while (start < s.size()) {
        const auto nl = s.find('\n', start);
        if (nl == std::string::npos) {
            r.push_back(s.substr(start));
            break;
        }
        r.push_back(s.substr(start, nl - start));
        start = nl + 1;
    }
    return r;
}

template <class F> std::string shortest(F v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

/// `s` right-aligned in a field of w places; w asterisks when it needs more; as it is when w is 0
/// (a field of width 0 takes the places its value needs).
std::string right(const std::string& s, int w) {
    if (w == 0) return s;
    if (static_cast<int>(s.size()) > w) return stars(w);
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

} // namespace

std::ostream& out() { return std::cout; }
std::ostream& err() { return std::cerr; }

void flush() {
    std::cout.flush();
    std::cerr.flush();
}

// Every line is flushed as it ends: the log of a run killed outright holds every line printed before
// it was killed, whatever standard output is (a file is otherwise written in blocks of 4 KB).
void formatted(std::string_view text) { std::cout << text << '\n' << std::flush; }
void err_formatted(std::string_view text) { std::cerr << text << '\n'; }

std::string fmt_i(long long v, int w, int m) {
    ZIRMO_ASSERT(w >= 0 && m >= -1, "negative width of an integer field");
    // |v| in decimal; the unsigned negation keeps the most negative value exact.
    const unsigned long long mag =
        v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    std::string digits = std::to_string(mag);
    if (m == 0 && v == 0) return std::string(static_cast<std::size_t>(w), ' ');
    if (m > 0 && static_cast<int>(digits.size()) < m)
        digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
    if (v < 0) digits.insert(0, 1, '-');
    return right(digits, w);
}

std::string fmt_f(double v, int w, int d) {
    ZIRMO_ASSERT(w >= 0 && d >= 0, "negative width of a fixed-point field");
    if (std::isnan(v)) return right("NaN", w);
    if (std::isinf(v)) {
        const char* name = w >= 8 + (v < 0 ? 1 : 0) ? "Infinity" : "Inf";
        return right(std::string(v < 0 ? "-" : "") + name, w);
    }
    std::vector<char> buf(static_cast<std::size_t>(std::numeric_limits<double>::max_exponent10 + d + 8));
    std::snprintf(buf.data(), buf.size(), "%.*f", d, v);
    std::string s(buf.data());
    if (d == 0) s += '.'; // the point is part of the field even without decimals
    if (w > 0 && static_cast<int>(s.size()) > w && d > 0) {
        // The zero before the point is optional when the field is too narrow for it (it is
        // the only digit left when there are no decimals, so it stays).
        const auto z = s.find("0.");
        if (z == 0 || (z == 1 && s[0] == '-')) s.erase(z, 1);
    }
    return right(s, w);
}

std::vector<std::string> list_lines(std::initializer_list<std::string_view> texts) {
    std::vector<std::string> r;
    for (std::string_view t : texts) r.push_back(list_text(t));
    return r;
}

std::string real_text(float v) { return shortest(v); }
std::string real_text(double v) { return shortest(v); }

HeldLines::HeldLines() : prev_(std::cout.rdbuf()), forward_(prev_) { std::cout.rdbuf(&forward_); }

HeldLines::~HeldLines() {
    std::cout.rdbuf(prev_);
    std::cout.flush();
}

HeldLines::Forward::int_type HeldLines::Forward::overflow(int_type c) {
    return traits_type::eq_int_type(c, traits_type::eof()) ? traits_type::not_eof(c)
                                                           : to_->sputc(traits_type::to_char_type(c));
}

std::streamsize HeldLines::Forward::xsputn(const char* s, std::streamsize n) { return to_->sputn(s, n); }

// The streams keep writing where they write; only their buffers are exchanged, and given back in
// the order the captures end.
Capture::Capture() : prev_out_(std::cout.rdbuf(out_.rdbuf())), prev_err_(std::cerr.rdbuf(err_.rdbuf())) {}

Capture::~Capture() {
    std::cout.rdbuf(prev_out_);
    std::cerr.rdbuf(prev_err_);
}

std::vector<std::string> Capture::lines() const { return split_lines(out_.str()); }
std::vector<std::string> Capture::err_lines() const { return split_lines(err_.str()); }

void Capture::clear() {
    out_.str("");
    err_.str("");
}

} // namespace zirmo::console
