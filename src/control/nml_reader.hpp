// nml_reader: reading of namelist groups from a text file into typed settings.
//
// Accepted syntax:
// - a group opens with `&name` and closes with `/` or `&end`; group names, keys and
//   record components are matched without regard to case;
// - `key = value` items are separated by commas, blanks or line ends, in any order;
//   an item given twice takes its last value;
// - `!` starts a comment that runs to the end of its line (outside quotes);
// - values: integers (decimal, optional sign), reals (decimal, optional exponent
//   E, e, D or d), flags (the first letter after an optional point decides: T or F
//   in either case), texts between single or double quotes (a doubled quote inside
//   stands for one; a text closes on its own line);
// - a record setting is given component by component (`key%component = value`) or
//   whole (`key = ` one value per component, in component order);
// - groups stand in any order with other text between them; the first group of a
//   name is the one read.
//
// Every fault stops the run (status 1) with one message naming the file, the line,
// the group and the key. A group is checked whole before any setting changes, so a
// refused group leaves its settings as they were.
#pragma once

#include "support/text.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zirmo::nml_reader {

/// What becomes of a text value longer than its setting.
enum class Overlong {
    cut,   // the value is cut to the setting's length
    refuse // the value is refused (file paths: a cut path names another file)
};

/// Destination of a text value.
struct TextTarget {
    std::size_t capacity;                         // declared length of the setting
    std::function<void(std::string_view)> assign; // stores a value of at most `capacity` characters
    Overlong overlong = Overlong::cut;
};

/// Destination of one value: an integer, a single-precision real, a flag or a text.
using Target = std::variant<int*, float*, bool*, TextTarget>;

/// One component of a record setting.
struct Component {
    std::string name; // lower case
    Target target;
};

/// One key of a group: a single value, or a record made of components.
struct Setting {
    std::string key; // lower case
    std::variant<Target, std::vector<Component>> value;
};

/// A group and the settings its keys fill, in the order of the group's definition.
struct Group {
    std::string name; // lower case, without the ampersand
    std::vector<Setting> settings;
};

/// The lines of a namelist file, read once and searched again for every group.
struct NamelistFile {
    std::string path;
    std::vector<std::string> lines; // without their line ends
};

/// A text destination for `t`, cut or refused when a value is longer than N characters.
template <std::size_t N> TextTarget text_target(Text<N>& t, Overlong overlong = Overlong::cut) {
    return TextTarget{N, [&t](std::string_view v) { t = v; }, overlong};
}

/// Settings of each kind; the setting must outlive the group that refers to it.
Setting integer(std::string key, int& v);
Setting real(std::string key, float& v);
Setting flag(std::string key, bool& v);
template <std::size_t N> Setting text(std::string key, Text<N>& v, Overlong overlong = Overlong::cut) {
    return Setting{std::move(key), Target{text_target(v, overlong)}};
}
Setting record(std::string key, std::vector<Component> components);

/// Reads the file at `path`. A file that cannot be read stops the run with a message (status 1).
NamelistFile load(const std::string& path);

/// Reads the first group named `group.name` of `file` into its settings; keys that the
/// group does not give keep their values. A missing group, an unknown key or
/// component, a value that does not read as its key's type, an unclosed text or
/// group stops the run with a message (status 1) and changes no setting.
void read_group(const NamelistFile& file, const Group& group);

} // namespace zirmo::nml_reader
