// Fuzz target: arbitrary argument vectors for the command line. The bytes are split at every
// NUL byte into the arguments (without the program name).
//
// A refused command line prints its message and the list of options and stops with status 1;
// "-h" prints the list and ends with status 0. An accepted one names the namelist file it chose,
// which is never one of the option names and never longer than a path setting.
#include "fuzz_support.hpp"

#include "control/mod_conf.hpp"
#include "control/mod_init.hpp"
#include "support/text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace zirmo;

namespace {

/// At most this many arguments are made of one input.
constexpr std::size_t max_arguments = 64;

std::vector<std::string> split_arguments(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string a;
    for (std::size_t k = 0; k < size && args.size() < max_arguments; ++k) {
        if (data[k] == 0) {
            args.push_back(std::move(a));
            a.clear();
        } else {
            a += static_cast<char>(data[k]);
        }
    }
    if (!a.empty() && args.size() < max_arguments) args.push_back(std::move(a));
    return args;
}

bool printed(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = split_arguments(data, size);
    mod_conf::RunState conf;
    const fuzz::Outcome o = fuzz::guarded("get_arguments", [&] { mod_init::get_arguments(conf, args); });
    if (o.stopped) {
        const bool help = std::any_of(args.begin(), args.end(), [](const std::string& a) { return trim(a) == "-h"; });
        if (o.status != exit_failure && !(o.status == 0 && help)) {
            fuzz::finding("the command line stopped with status " + std::to_string(o.status), o.lines);
        }
        if (!printed(o.lines, " List of command line options:")) {
            fuzz::finding("a refused command line did not print the list of options", o.lines);
        }
        return 0;
    }
    const std::string& name = conf.names.cf_nml_zirmo.str();
    if (std::find(mod_init::clist_opt.begin(), mod_init::clist_opt.end(), name) != mod_init::clist_opt.end()) {
        fuzz::finding("an option name was taken as the namelist file", o.lines);
    }
    if (name.size() > mod_conf::path_len) fuzz::finding("the namelist file name is longer than a path", o.lines);
    if (o.text.find("  * namelist = " + name + "\n") == std::string::npos) {
        fuzz::finding("the command line did not name the namelist file it chose", o.lines);
    }
    return 0;
}
