// What the fuzz targets share: a scratch file per process, and the check that a call either
// returns or stops the run with a message.
//
// A stop (`StopRun`) is a correct refusal of a bad input as long as it printed a message. An
// internal error, any other exception, or a stop that printed nothing is a finding: the target
// prints what happened and aborts, so that libFuzzer keeps the input.
#pragma once

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zirmo::fuzz {

/// Path of the scratch file `name` in this process's own scratch directory, made at the first
/// call and removed when the process ends.
std::string scratch_path(std::string_view name);

/// Writes the `size` bytes at `data` into the file `path`, replacing it.
void write_file(const std::string& path, const std::uint8_t* data, std::size_t size);

/// How a call ended, and what it printed.
struct Outcome {
    bool stopped = false;           // it ended the run through the fatal stop
    int status = 0;                 // the stop's exit status
    std::vector<std::string> lines; // standard output and standard error, in this order
    std::string text;               // standard output as written (a text may hold line ends)
};

/// Prints `what` and the lines a call printed on standard error, then aborts.
[[noreturn]] void finding(std::string_view what, const std::vector<std::string>& lines = {});

/// Runs `f` with the console captured. A stop is an outcome; an internal error or any other
/// exception is a finding named after `what`.
template <class F> Outcome guarded(std::string_view what, F&& f) {
    Outcome o;
    console::Capture cap;
    try {
        std::forward<F>(f)();
    } catch (const StopRun& s) {
        o.stopped = true;
        o.status = s.status();
    } catch (const std::exception& e) {
        std::vector<std::string> lines = cap.lines();
        lines.push_back(std::string("exception: ") + e.what());
        finding(what, lines);
    }
    o.lines = cap.lines();
    o.text = cap.text();
    const std::vector<std::string> err = cap.err_lines();
    o.lines.insert(o.lines.end(), err.begin(), err.end());
    return o;
}

/// Aborts when the netCDF library holds a file open that it did not hold after the first input:
/// every operation must close what it opens, on every path.
void expect_no_open_file();

/// True when one of `lines` is not blank.
bool has_message(const std::vector<std::string>& lines);

/// Runs `f` as `guarded` does; a stop must have printed a message and have status 1.
template <class F> Outcome refused_or_done(std::string_view what, F&& f) {
    Outcome o = guarded(what, std::forward<F>(f));
    if (o.stopped && (o.status != exit_failure || !has_message(o.lines))) {
        finding(std::string(what) + ": a stop without a message, or with status " + std::to_string(o.status), o.lines);
    }
    return o;
}

} // namespace zirmo::fuzz
