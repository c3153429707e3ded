#include "control/nml_reader.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"
#include "support/free_form.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

namespace zirmo::nml_reader {

namespace {

/// Number of closest keys (or components) listed for an unknown one.
constexpr std::size_t max_suggestions = 3;

bool is_space(char c) { return c == ' ' || c == '\t'; }
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string lower_text(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), lower);
    return r;
}

/// Levenshtein distance, without regard to case.
std::size_t name_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> prev(b.size() + 1);
    std::vector<std::size_t> cur(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t subst = prev[j - 1] + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, subst});
        }
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

/// The names of `candidates` closest to `name`, comma-separated: first those that
/// begin with `name` or that `name` begins with (a name typed short or with a letter
/// too many), then by edit distance; ties keep the given order.
std::string closest_names(std::string_view name, const std::vector<std::string>& candidates) {
    struct Rank {
        bool unrelated;
        std::size_t distance;
        std::size_t position;
    };
    const std::string lname = lower_text(name);
    std::vector<Rank> ranked;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string& c = candidates[i];
        const bool related = c.starts_with(lname) || lname.starts_with(c);
        ranked.push_back({!related, name_distance(lname, c), i});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Rank& x, const Rank& y) {
        return x.unrelated != y.unrelated ? !x.unrelated : x.distance < y.distance;
    });
    std::string r;
    for (std::size_t i = 0; i < std::min(max_suggestions, ranked.size()); ++i) {
        if (i > 0) r += ", ";
        r += candidates[ranked[i].position];
    }
    return r;
}

enum class Tok {
    word,          // a key or an unquoted value
    quoted,        // a text between quotes, its doubled quotes made single
    equals,        // =
    comma,         // ,
    close,         // the group's closing / or &end
    other_group,   // an &name met before the group was closed
    unclosed_text, // a text whose line ends before its closing quote
    end_of_file    // the file ends before the group is closed
};

struct Token {
    Tok kind;
    std::string text;
    std::size_t line; // 1-based
};

/// Finds the first `&name` (without regard to case) outside comments; gives the
/// 0-based line and the column just after the name.
bool find_group(const NamelistFile& file, std::string_view name, std::size_t& line, std::size_t& col) {
    for (std::size_t li = 0; li < file.lines.size(); ++li) {
        std::string_view s = file.lines[li];
        s = s.substr(0, s.find('!'));
        for (std::size_t pos = s.find('&'); pos != std::string_view::npos; pos = s.find('&', pos + 1)) {
            if (pos > 0 && !is_space(s[pos - 1]) && s[pos - 1] != ',') continue;
            std::size_t end = pos + 1;
            while (end < s.size() && is_name_char(s[end])) ++end;
            if (end < s.size() && !is_space(s[end]) && s[end] != '/' && s[end] != ',') continue;
            if (lower_text(s.substr(pos + 1, end - pos - 1)) == name) {
                line = li;
                col = end;
                return true;
            }
        }
    }
    return false;
}

/// Splits the body of a group, from (line, col) to its close, into tokens. The
/// last token is the close, or what stopped the reading (another group, an
/// unclosed text, the end of the file).
std::vector<Token> lex_group(const NamelistFile& file, std::size_t line0, std::size_t col0) {
    std::vector<Token> toks;
    for (std::size_t li = line0; li < file.lines.size(); ++li) {
        const std::string& s = file.lines[li];
        const std::size_t ln = li + 1;
        std::size_t i = li == line0 ? col0 : 0;
        while (i < s.size()) {
            const char c = s[i];
            if (is_space(c)) {
                ++i;
            } else if (c == '!') {
                break;
            } else if (c == '=') {
                toks.push_back({Tok::equals, "=", ln});
                ++i;
            } else if (c == ',') {
                toks.push_back({Tok::comma, ",", ln});
                ++i;
            } else if (c == '/') {
                toks.push_back({Tok::close, "/", ln});
                return toks;
            } else if (c == '\'' || c == '"') {
                std::string v;
                std::size_t j = i + 1;
                bool closed = false;
                while (j < s.size()) {
                    if (s[j] == c) {
                        if (j + 1 < s.size() && s[j + 1] == c) {
                            v += c;
                            j += 2;
                            continue;
                        }
                        closed = true;
                        ++j;
                        break;
                    }
                    v += s[j++];
                }
                if (!closed) {
                    toks.push_back({Tok::unclosed_text, std::move(v), ln});
                    return toks;
                }
                toks.push_back({Tok::quoted, std::move(v), ln});
                i = j;
            } else {
                std::size_t j = i;
                while (j < s.size() && !is_space(s[j]) &&
                       std::string_view(",=/!'\"").find(s[j]) == std::string_view::npos)
                    ++j;
                std::string w = s.substr(i, j - i);
                i = j;
                if (w[0] == '&') {
                    const bool end = lower_text(w) == "&end";
                    toks.push_back({end ? Tok::close : Tok::other_group, std::move(w), ln});
                    return toks;
                }
                toks.push_back({Tok::word, std::move(w), ln});
            }
        }
    }
    toks.push_back({Tok::end_of_file, "", file.lines.size()});
    return toks;
}

/// The group being read, for the messages of its faults.
struct Context {
    const NamelistFile& file;
    const Group& group;

    /// Prints the fault at `line` (0: none) of `key` (empty: none) and stops the run.
    [[noreturn]] void fail(std::size_t line, std::string_view key, std::string_view what) const {
        std::ostringstream m;
        m << "ERROR in namelist file \"" << file.path << "\"";
        if (line > 0) m << ", line " << line;
        m << ", group &" << group.name;
        if (!key.empty()) m << ", key " << key;
        m << ": " << what;
        zirmo::fail({console::list_text(m.str())});
    }
};

/// A value as the user wrote it, for messages.
std::string shown(const Token& t) {
    if (t.kind != Tok::quoted) return t.text;
    std::string r = "'";
    for (char c : t.text) {
        r += c;
        if (c == '\'') r += c;
    }
    return r + "'";
}

std::optional<int> read_integer(std::string_view w, bool& out_of_range) {
    out_of_range = false;
    const bool plus = !w.empty() && w[0] == '+';
    if (plus) w.remove_prefix(1);
    const std::string_view digits = !plus && !w.empty() && w[0] == '-' ? w.substr(1) : w;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return std::nullopt;
    int v = 0;
    const auto res = std::from_chars(w.data(), w.data() + w.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        out_of_range = true;
        return std::nullopt;
    }
    if (res.ec != std::errc() || res.ptr != w.data() + w.size()) return std::nullopt;
    return v;
}

std::optional<bool> read_flag(std::string_view w) {
    if (!w.empty() && w[0] == '.') w.remove_prefix(1);
    if (w.empty()) return std::nullopt;
    if (lower(w[0]) == 't') return true;
    if (lower(w[0]) == 'f') return false;
    return std::nullopt;
}

[[noreturn]] void refuse(const Context& ctx, std::string_view key, const Token& t, std::string_view type) {
    ctx.fail(t.line, key, "the value " + shown(t) + " does not read as " + std::string(type) + "!");
}

/// Checks one value against its destination and returns the assignment to make
/// once the whole group has been read.
std::function<void()> convert(const Context& ctx, std::string_view key, const Token& t, const Target& target) {
    if (const auto* p = std::get_if<int*>(&target)) {
        bool out_of_range = false;
        const auto v = t.kind == Tok::word ? read_integer(t.text, out_of_range) : std::nullopt;
        if (out_of_range) ctx.fail(t.line, key, "the value " + t.text + " is out of the range of an integer!");
        if (!v) refuse(ctx, key, t, "an integer");
        return [q = *p, x = *v] { *q = x; };
    }
    if (const auto* p = std::get_if<float*>(&target)) {
        bool out_of_range = false;
        const auto v = t.kind == Tok::word ? free_form::read_real(t.text, out_of_range) : std::nullopt;
        if (out_of_range) ctx.fail(t.line, key, "the value " + t.text + " is out of the range of a real!");
        if (!v) refuse(ctx, key, t, "a real");
        return [q = *p, x = *v] { *q = x; };
    }
    if (const auto* p = std::get_if<bool*>(&target)) {
        const auto v = t.kind == Tok::word ? read_flag(t.text) : std::nullopt;
        if (!v) refuse(ctx, key, t, "a flag (.true. or .false.)");
        return [q = *p, x = *v] { *q = x; };
    }
    const auto& tt = std::get<TextTarget>(target);
    if (t.kind != Tok::quoted) refuse(ctx, key, t, "a text (texts stand between quotes)");
    const std::size_t len = trim(t.text).size();
    if (tt.overlong == Overlong::refuse && len > tt.capacity) {
        std::ostringstream m;
        m << "the value is " << len << " characters long, longer than the " << tt.capacity
          << " characters the setting can hold!";
        ctx.fail(t.line, key, m.str());
    }
    return [assign = tt.assign, v = t.text] { assign(v); };
}

/// Describes a token met where a key should stand.
std::string misplaced(const Token& t) {
    switch (t.kind) {
    case Tok::quoted:
        return "the text " + shown(t) + " stands where a key is expected!";
    case Tok::equals:
        return "\"=\" stands where a key is expected!";
    default:
        return t.text + " stands where a key is expected!";
    }
}

/// Stops on a token that cannot begin an item: the end of the file or another group before the
/// close, an unclosed text, or anything but a word.
void check_item_start(const Context& ctx, const Token& t) {
    if (t.kind == Tok::end_of_file)
        ctx.fail(t.line, "", "the group is not closed by \"/\" before the end of the file!");
    if (t.kind == Tok::other_group) ctx.fail(t.line, "", "the group is not closed by \"/\" before " + t.text + "!");
    if (t.kind == Tok::unclosed_text) ctx.fail(t.line, "", "a text is not closed on its line!");
    if (t.kind != Tok::word) ctx.fail(t.line, "", misplaced(t));
}

/// The key of an item as the word `t` names it: the setting, and its component after a percent sign.
struct ItemKey {
    std::string key;                          // as messages name it: "key" or "key%component"
    const Target* single;                     // the destination of a single value; null for a whole record
    const std::vector<Component>* components; // the components of a record setting; null for others
};

/// Looks the key of word `t` up among the group's settings (`keys` their names); an unknown key or
/// component, or a component of a setting without components, stops the run.
ItemKey resolve_key(const Context& ctx, const Token& t, const std::vector<std::string>& keys) {
    const Group& group = ctx.group;
    const std::string word = lower_text(t.text);
    const std::size_t pct = word.find('%');
    const std::string base = word.substr(0, pct);
    const auto it =
        std::find_if(group.settings.begin(), group.settings.end(), [&](const Setting& s) { return s.key == base; });
    if (it == group.settings.end()) {
        const std::string hint =
            keys.empty() ? "the group has no keys" : "closest keys of the group: " + closest_names(base, keys);
        ctx.fail(t.line, "", "unknown key " + t.text + " (" + hint + ")!");
    }
    const auto* components = std::get_if<std::vector<Component>>(&it->value);
    const Target* single = std::get_if<Target>(&it->value);
    if (pct == std::string::npos) return {it->key, single, components};

    if (components == nullptr) ctx.fail(t.line, it->key, "the setting has no components!");
    const std::string comp = word.substr(pct + 1);
    const auto ct =
        std::find_if(components->begin(), components->end(), [&](const Component& c) { return c.name == comp; });
    if (ct == components->end()) {
        std::vector<std::string> names;
        for (const Component& c : *components) names.push_back(c.name);
        ctx.fail(t.line, it->key,
                 "unknown component " + comp + " (closest components: " + closest_names(comp, names) + ")!");
    }
    return {it->key + "%" + comp, &ct->target, components};
}

/// The values of an item, from token `k` up to the next key (a word followed by "=") or the group's
/// end; `k` [in,out] moves past them. A misplaced "=" or comma, an unclosed text, or no value at all
/// stops the run.
std::vector<const Token*> item_values(const Context& ctx, const std::vector<Token>& toks, std::size_t& k,
                                      std::string_view key, std::size_t key_line) {
    std::vector<const Token*> values;
    bool after_comma = false;
    while (true) {
        const Token& v = toks[k];
        if (v.kind == Tok::word && toks[k + 1].kind == Tok::equals) break;
        if (v.kind == Tok::close || v.kind == Tok::end_of_file || v.kind == Tok::other_group) break;
        if (v.kind == Tok::unclosed_text) ctx.fail(v.line, key, "the text is not closed on its line!");
        if (v.kind == Tok::equals) ctx.fail(v.line, key, "\"=\" stands where a value is expected!");
        if (v.kind == Tok::comma) {
            if (values.empty() || after_comma) ctx.fail(v.line, key, "a value is missing before a comma!");
            after_comma = true;
        } else {
            values.push_back(&v);
            after_comma = false;
        }
        ++k;
    }
    if (values.empty()) ctx.fail(key_line, key, "no value is given!");
    return values;
}

/// Checks the values of an item against its destination (one value, or one per component of a
/// whole record) and adds the assignments to make to `assignments` [in,out].
void convert_item(const Context& ctx, const ItemKey& item, std::size_t key_line,
                  const std::vector<const Token*>& values, std::vector<std::function<void()>>& assignments) {
    if (item.single != nullptr) {
        if (values.size() != 1) {
            ctx.fail(key_line, item.key,
                     "the setting takes one value, " + std::to_string(values.size()) + " are given!");
        }
        assignments.push_back(convert(ctx, item.key, *values[0], *item.single));
        return;
    }
    const std::vector<Component>& components = *item.components;
    if (values.size() != components.size()) {
        std::string names;
        for (const Component& c : components) names += (names.empty() ? "" : ", ") + c.name;
        ctx.fail(key_line, item.key,
                 "the setting takes " + std::to_string(components.size()) + " values (" + names + "), " +
                     std::to_string(values.size()) + " " + (values.size() == 1 ? "is" : "are") + " given!");
    }
    for (std::size_t c = 0; c < values.size(); ++c) {
        const std::string ckey = item.key + "%" + components[c].name;
        assignments.push_back(convert(ctx, ckey, *values[c], components[c].target));
    }
}

} // namespace

Setting integer(std::string key, int& v) { return Setting{std::move(key), Target{&v}}; }
Setting real(std::string key, float& v) { return Setting{std::move(key), Target{&v}}; }
Setting flag(std::string key, bool& v) { return Setting{std::move(key), Target{&v}}; }
Setting record(std::string key, std::vector<Component> components) {
    return Setting{std::move(key), std::move(components)};
}

NamelistFile load(const std::string& path) {
    NamelistFile f{path, {}};
    std::error_code ec;
    std::ifstream in;
    if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::binary);
    std::string all;
    if (in) all.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        fail({console::list_text("ERROR in namelist file \"", path, "\": the file cannot be read!")});
    }
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t nl = all.find('\n', start);
        if (nl == std::string::npos) nl = all.size();
        std::string l = all.substr(start, nl - start);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        f.lines.push_back(std::move(l));
        start = nl + 1;
    }
    return f;
}

void read_group(const NamelistFile& file, const Group& group) {
    const Context ctx{file, group};
    std::size_t line0 = 0;
    std::size_t col0 = 0;
    if (!find_group(file, group.name, line0, col0)) ctx.fail(0, "", "the group is missing from the file!");

    std::vector<std::string> keys;
    for (const Setting& s : group.settings) keys.push_back(s.key);

    const std::vector<Token> toks = lex_group(file, line0, col0);
    std::vector<std::function<void()>> assignments;
    std::size_t k = 0;
    while (true) {
        const Token& t = toks[k];
        if (t.kind == Tok::close) break;
        if (t.kind == Tok::comma) { // a separator between items
            ++k;
            continue;
        }
        check_item_start(ctx, t);
        const ItemKey item = resolve_key(ctx, t, keys);
        if (toks[k + 1].kind != Tok::equals) ctx.fail(t.line, item.key, "\"=\" is missing after the key!");
        const std::size_t key_line = t.line;
        k += 2;
        convert_item(ctx, item, key_line, item_values(ctx, toks, k, item.key, key_line), assignments);
    }
    // The group was read whole without a fault: only now do the settings change.
    for (const auto& a : assignments) a();
}

} // namespace zirmo::nml_reader
