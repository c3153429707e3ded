// mod_manip: the one-line report with which the unit's checks stop the run, shared by its files.
#pragma once

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <string_view>

namespace zirmo::mod_manip::detail {

/// Stops the run with the line "ERROR, mod_manip => " `label` " : " followed by the items of `what`.
template <class... Items> [[noreturn]] void refuse(std::string_view label, const Items&... what) {
    fail({console::list_text("ERROR, mod_manip => ", label, " : ", what...)});
}

} // namespace zirmo::mod_manip::detail
