// The fatal stop of a run, and the assertion for programming errors.
//
// A check that fails hands its message lines to `fail`, which prints them (through the
// console) and calls `stop`; `stop` flushes the console and ends the run by throwing
// `StopRun`. Only `main` turns it into the exit status. Nothing below `main` calls exit().
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zirmo {

/// Exit status of a run stopped by a failed check.
inline constexpr int exit_failure = 1;

/// Thrown by `stop`: the run ends with `status` once the stack has unwound.
class StopRun : public std::exception {
  public:
    explicit StopRun(int status) : status_(status) {}
    [[nodiscard]] int status() const { return status_; }
    [[nodiscard]] const char* what() const noexcept override { return "run stopped"; }

  private:
    int status_;
};

/// Thrown by ZIRMO_ASSERT: a "cannot happen" condition of the code itself, never a user error.
class InternalError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

/// Flushes the console and ends the run with `status` (1 for a failed check; 0 ends a run that is done, as `-h` does).
/// A failed check after SIGXFSZ was recorded ends the run as the signal does (`interrupt::failed_check_status`).
[[noreturn]] void stop(int status = exit_failure);

/// The console stream a failure's block is printed on.
enum class fail_stream { out, err };

/// Prints the block `lines` on standard output (or standard error), each line exactly as given
/// (plain-list lines are built with `console::list_text`), then ends the run with `status` through
/// `stop`.
[[noreturn]] void fail(const std::vector<std::string>& lines, int status = exit_failure,
                       fail_stream to = fail_stream::out);

/// The report of a failed check of a unit: a blank line, "ERROR in <routine> (<unit>): ", the
/// message on a line of its own and a blank line, as plain-list lines; texts without their
/// trailing blanks.
std::vector<std::string> error_block(std::string_view routine, std::string_view unit, std::string_view message);

namespace detail {
[[noreturn]] void assertion_failed(const char* cond, const std::string& what, const char* file, int line);
}

} // namespace zirmo

/// Checks an internal invariant; a failure names the condition, the file and the line.
#define ZIRMO_ASSERT(cond, what)                                                                                       \
    do {                                                                                                               \
        if (!(cond)) ::zirmo::detail::assertion_failed(#cond, (what), __FILE__, __LINE__);                             \
    } while (false)
