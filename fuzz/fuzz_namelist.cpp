// Fuzz target: arbitrary bytes as the namelist file of a run.
//
// The groups are read first on their own (`nml_mode::groups`): a refusal is then exactly one
// message of the namelist reader. A file whose groups read is then configured in full
// (`nml_mode::full`), whose checks may stop the run after the summary, with a message.
#include "fuzz_support.hpp"

#include "control/mod_conf.hpp"
#include "control/mod_init.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace zirmo;

namespace {

/// The first words of every message of the namelist reader.
constexpr std::string_view reader_error = " ERROR in namelist file \"";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::scratch_path("namelist");
    fuzz::write_file(path, data, size);

    // A fault in a group stops with one message of the reader.
    mod_conf::RunState groups;
    groups.names.cf_nml_zirmo = path;
    const fuzz::Outcome g =
        fuzz::refused_or_done("read_nmlst (groups)", [&] { mod_init::read_nmlst(groups, mod_init::nml_mode::groups); });
    if (g.stopped) {
        int messages = 0;
        for (const std::string& l : g.lines) messages += l.starts_with(reader_error) ? 1 : 0;
        if (messages != 1) {
            fuzz::finding("a refused namelist printed " + std::to_string(messages) + " messages", g.lines);
        }
        return 0;
    }

    // Groups that read: the whole configuration, whose checks may refuse the settings.
    mod_conf::RunState full;
    full.names.cf_nml_zirmo = path;
    fuzz::refused_or_done("read_nmlst (full)", [&] { mod_init::read_nmlst(full, mod_init::nml_mode::full); });
    return 0;
}
