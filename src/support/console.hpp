// Console output of the system: every message is one line on standard output
// (a few on standard error).
//
// Two kinds of lines:
// - plain-list lines, `line(items...)`: one leading blank, then the items
//   without separators. Texts are printed as given (settings are held without
//   trailing blanks). Numbers and flags use one layout everywhere: a number or a
//   flag is set off from what precedes it by one blank, unless that already ends
//   in a blank; integers in decimal, reals in the shortest form that reads back
//   to the same value (always with a point or an exponent), flags as T or F.
//   A blank line is `line()`, which holds the one blank.
// - formatted lines, `formatted(text)`: the text exactly as laid out by the
//   caller, with the field helpers `fmt_i` (Iw, Iw.m) and `fmt_f` (Fw.d), which
//   fill their field with asterisks when the value needs more places.
//
// Lines are never broken, whatever their length.
#pragma once

#include "support/text.hpp"

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zirmo::console {

/// The stream of standard output (written into memory while a `Capture` lives).
std::ostream& out();
/// The stream of standard error (written into memory while a `Capture` lives).
std::ostream& err();
/// Flushes both streams.
void flush();

/// Writes `text` as one line on standard output, exactly as given, and flushes it (but while
/// `HeldLines` lives).
void formatted(std::string_view text);
/// Writes `text` as one line on standard error, exactly as given.
void err_formatted(std::string_view text);

/// Integer field of width w, right-aligned: Fortran's Iw (Iw.m with m > 0: at least m digits, zero-padded;
/// with m = 0 a zero value prints as w blanks). With w = 0 the field takes the places its value needs.
std::string fmt_i(long long v, int w, int m = -1);
/// Fixed-point field of width w with d decimals, right-aligned: Fortran's Fw.d (the point is written
/// also when d is 0). With w = 0 the field takes the places its value needs.
std::string fmt_f(double v, int w, int d);

/// A real in the list-line layout (shortest round-trip form, with a point or an exponent).
std::string real_text(float v);
std::string real_text(double v);

/// Builds one plain-list line (see the header comment).
class ListLine {
  public:
    ListLine() : s_(" ") {}

    ListLine& text(std::string_view t) {
        s_ += t;
        return *this;
    }
    ListLine& number(std::string_view digits) {
        if (s_.back() != ' ') s_ += ' ';
        s_ += digits;
        return *this;
    }

    template <class T> ListLine& add(const T& v) {
        using U = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<U, bool>) {
            return number(v ? "T" : "F");
        } else if constexpr (std::is_same_v<U, char>) {
            return text(std::string_view(&v, 1));
        } else if constexpr (std::is_integral_v<U>) {
            return number(std::to_string(static_cast<long long>(v)));
        } else if constexpr (std::is_floating_point_v<U>) {
            return number(real_text(v));
        } else {
            return text(std::string_view(v));
        }
    }

    [[nodiscard]] const std::string& str() const { return s_; }

  private:
    std::string s_;
};

/// The text of a plain-list line made of `items`.
template <class... Args> std::string list_text(const Args&... items) {
    ListLine l;
    (l.add(items), ...);
    return l.str();
}

/// Plain-list lines made of one text each, for a block handed to `fail`.
std::vector<std::string> list_lines(std::initializer_list<std::string_view> texts);

/// Writes one plain-list line on standard output.
template <class... Args> void line(const Args&... items) { formatted(list_text(items...)); }
/// Writes one plain-list line on standard error.
template <class... Args> void err_line(const Args&... items) { err_formatted(list_text(items...)); }

/// While it lives, the lines written on standard output are flushed together when it ends rather
/// than each as it ends: for a report of many lines printed at once after a loop, where one write
/// of the system per line would cost more than the report itself.
class HeldLines {
  public:
    HeldLines();
    ~HeldLines();
    HeldLines(const HeldLines&) = delete;
    HeldLines& operator=(const HeldLines&) = delete;

  private:
    // Passes every character on to the buffer standard output wrote to, and leaves its flushing
    // to the end of the hold.
    class Forward : public std::streambuf {
      public:
        explicit Forward(std::streambuf* to) : to_(to) {}

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;

      private:
        std::streambuf* to_;
    };
    std::streambuf* prev_; // the buffer standard output wrote to before the hold
    Forward forward_;
};

/// Redirects both console streams into memory for its lifetime (tests): the standard streams
/// write into the capture's buffers until it ends.
class Capture {
  public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    [[nodiscard]] std::string text() const { return out_.str(); }
    [[nodiscard]] std::string err_text() const { return err_.str(); }
    /// The lines written on standard output, without their line ends.
    [[nodiscard]] std::vector<std::string> lines() const;
    /// The lines written on standard error, without their line ends.
    [[nodiscard]] std::vector<std::string> err_lines() const;
    /// Forgets what was written so far.
    void clear();

  private:
    std::ostringstream out_;
    std::ostringstream err_;
    std::streambuf* prev_out_; // the buffer standard output wrote to before the capture
    std::streambuf* prev_err_; // and standard error
};

} // namespace zirmo::console
