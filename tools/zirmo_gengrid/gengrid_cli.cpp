// zirmo_gengrid: the command line of the generator.
#include "zirmo_gengrid/gengrid.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace zirmo::gengrid {

namespace {

// Turns a command line into one generated NetCDF file. The run function looks for a help request
// first, then hands the arguments to parse, which fills a Request, and passes that to execute,
// which supplies the defaults, builds the grid in memory and calls the writer for the kind.
// Options that were not given stay empty in the Request until execute, so parse can tell them from
// options that do not suit the kind. A refused argument leaves through refuse, and run turns the
// resulting StopRun into the exit status.
constexpr const char* help_text[] = {
    "zirmo_gengrid: writes the project's test grids and fields as NetCDF files",
    "",
    "Usage: zirmo_gengrid <kind> [options] <file.nc>",
    "",
    "Kinds:",
    "  orca     ORCA-like tripolar grid: nav_lon, nav_lat and their copies glamt, gphit (y, x),",
    "           deptht (z), bathymetry (y, x), tmask2d (time_counter, y, x) and",
    "           tmask (time_counter, z, y, x); 2 overlapping columns, north fold about a T or an F point",
    "  regular  regular longitude-latitude source of cell centres: lon (lon), lat (lat),",
    "           time (unlimited) and the analytic field sst (time, lat, lon), land as _FillValue 1e+20;",
    "           with --levels, the 3-D field temp (time, depth, lat, lon) on the levels depth (depth),",
    "           decaying with depth, _FillValue 1e+20 on land and below the sea floor",
    "  sample   the analytic field sampled on the points of the orca grid of the same --size and",
    "           --pivot: nav_lon, nav_lat (y, x), time (unlimited), sst (time, y, x), land included",
    "",
    "Options:",
    "  --size NIxNJ   points along i and j (orca, sample: default 182x149, NI even and at least 4,",
    "                 6 with --pivot F, NJ at least 4; regular: default 360x180)",
    "  --pivot T|F    pivot of the north fold (orca, sample; default T)",
    "  --levels NK    depth levels (orca: default 10; regular: a 3-D source of NK levels)",
    "  --records NT   time records of sst (regular, sample; default 3)",
    "  -h, --help     this text",
    "",
    "Examples:",
    "  zirmo_gengrid orca --pivot F --size 362x292 orca_grid.nc",
    "  zirmo_gengrid regular --size 720x360 --records 5 source.nc",
    "  zirmo_gengrid regular --size 360x180 --levels 15 --records 2 source_3d.nc",
    "  zirmo_gengrid sample --size 1442x1021 --records 5 orca_sst.nc",
};

enum class Kind { orca, regular, sample };

// An empty optional means "not given", which a stored default could not express: parse needs it to
// refuse --records for an orca grid, and execute needs it to choose between the 2-D and the 3-D
// regular source.
struct Request {
    Kind kind = Kind::orca;
    std::optional<std::pair<int, int>> size;
    std::optional<Pivot> pivot;
    std::optional<int> levels;
    std::optional<int> records;
    std::string path;
};

constexpr int default_levels = 10;
constexpr int default_records = 3;
// Valid for both pivots: 182 is even and not below 6, and 149 is not below 4.
constexpr std::pair<int, int> default_orca_size{182, 149};
constexpr std::pair<int, int> default_regular_size{360, 180};

// Being noreturn lets size_of end on a call to it without a return statement.
[[noreturn]] void refuse(std::string_view why) {
    fail({"zirmo_gengrid: " + std::string(why), "Try 'zirmo_gengrid --help'."});
}

std::optional<int> to_int(std::string_view s) {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be a number: "12a" stops at the "a" and gives nothing, as do an empty
    // text and a value too large for int. A minus sign is accepted here, so callers check the
    // range themselves.
    if (ec != std::errc() || end != s.data() + s.size()) return {};
    return v;
}

int positive(std::string_view option, std::string_view value) {
    const std::optional<int> v = to_int(value);
    if (!v || *v < 1) refuse(std::string(option) + " wants a positive integer, not '" + std::string(value) + "'");
    return *v;
}

std::pair<int, int> size_of(std::string_view value) {
    // Splits at the first "x": "182x149" gives "182" and "149", while "10x20x30" leaves "20x30",
    // which to_int rejects. Only positivity is checked here; the limits that depend on the pivot,
    // such as an even NI, are left to make_orca.
    const std::size_t x = value.find('x');
    if (x != std::string_view::npos) {
        const std::optional<int> ni = to_int(value.substr(0, x)), nj = to_int(value.substr(x + 1));
        if (ni && nj && *ni >= 1 && *nj >= 1) return {*ni, *nj};
    }
    refuse("--size wants NIxNJ with two positive integers, not '" + std::string(value) + "'");
}

// The kind must come first; the options and the path may follow in either order. An option given
// twice keeps its last value, whereas a second path is refused.
Request parse(const std::vector<std::string>& args) {
    if (args.empty()) refuse("no kind of file given");
    Request r;
    const std::string_view kind = args[0];
    if (kind == "orca") {
        r.kind = Kind::orca;
    } else if (kind == "regular") {
        r.kind = Kind::regular;
    } else if (kind == "sample") {
        r.kind = Kind::sample;
    } else {
        refuse("unknown kind '" + std::string(kind) + "' (orca, regular or sample)");
    }
    for (std::size_t n = 1; n < args.size(); ++n) {
        const std::string_view a = args[n];
        // The length test keeps a bare "--" from being read as an option; it falls through to the
        // last branch and is refused.
        if (a.size() > 2 && a.substr(0, 2) == "--") {
            // The value is taken before the option's name is looked at, so an unknown option at
            // the end of the line is reported as wanting a value. A value may itself begin with
            // dashes: "--size --pivot" fails in size_of.
            if (n + 1 >= args.size()) refuse(std::string(a) + " wants a value");
            const std::string_view v = args[++n];
            if (a == "--size") {
                r.size = size_of(v);
            } else if (a == "--pivot") {
                if (v != "T" && v != "F") refuse("--pivot wants T or F, not '" + std::string(v) + "'");
                r.pivot = v == "T" ? Pivot::t_point : Pivot::f_point;
            } else if (a == "--levels") {
                r.levels = positive(a, v);
            } else if (a == "--records") {
                r.records = positive(a, v);
            } else {
                refuse("unknown option " + std::string(a));
            }
        } else if (r.path.empty() && !a.empty() && a[0] != '-') {
            r.path = a;
        } else {
            // Reached by a second path, an empty argument and words with a single dash, such as
            // "-x".
            refuse("unexpected argument '" + std::string(a) + "'");
        }
    }
    if (r.path.empty()) refuse("no output file given");
    const bool gridded = r.kind != Kind::regular;
    if (r.pivot && !gridded) refuse("--pivot does not apply to a regular source");
    if (r.levels && r.kind == Kind::sample) refuse("--levels applies to an orca grid or a regular source only");
    if (r.records && r.kind == Kind::orca) refuse("--records does not apply to an orca grid");
    return r;
}

std::string size_text(int ni, int nj) { return std::to_string(ni) + "x" + std::to_string(nj); }

void execute(const Request& r) {
    if (r.kind == Kind::regular) {
        const auto [ni, nj] = r.size.value_or(default_regular_size);
        const int nt = r.records.value_or(default_records);
        // Presence decides, not the number: "--levels 1" still writes a 3-D source with a depth
        // axis of length one.
        if (r.levels) {
            write_regular_3d(r.path, make_regular(ni, nj), *r.levels, nt);
            console::line("zirmo_gengrid: wrote ", r.path, " (regular 3-D source ", size_text(ni, nj), ",", *r.levels,
                          " levels,", nt, " records)");
            return;
        }
        write_regular(r.path, make_regular(ni, nj), nt);
        console::line("zirmo_gengrid: wrote ", r.path, " (regular source ", size_text(ni, nj), ",", nt, " records)");
        return;
    }
    const auto [nx, ny] = r.size.value_or(default_orca_size);
    const Pivot pivot = r.pivot.value_or(Pivot::t_point);
    const char* pivot_name = pivot == Pivot::t_point ? "T" : "F";
    if (r.kind == Kind::orca) {
        const int nz = r.levels.value_or(default_levels);
        // The grid is built before write_orca is entered, so a size refused by make_orca stops the
        // run before a file of that name is replaced.
        write_orca(r.path, make_orca(nx, ny, pivot, nz));
        console::line("zirmo_gengrid: wrote ", r.path, " (ORCA-like grid ", size_text(nx, ny), ", ", pivot_name,
                      "-point pivot,", nz, " levels)");
    } else {
        const int nt = r.records.value_or(default_records);
        // One level is enough, since write_sample reads only the longitudes and latitudes of the
        // grid.
        write_sample(r.path, make_orca(nx, ny, pivot, 1), nt);
        console::line("zirmo_gengrid: wrote ", r.path, " (analytic field on the ORCA-like grid ", size_text(nx, ny),
                      ", ", pivot_name, "-point pivot,", nt, " records)");
    }
}

} // namespace

int run(const std::vector<std::string>& args) {
    // Scanning all the arguments before parsing makes help win over any mistake: "orca --pivot X
    // --help" prints the text and returns 0.
    for (const std::string& a : args) {
        if (a == "-h" || a == "--help") {
            for (const char* l : help_text) console::formatted(l);
            return 0;
        }
    }
    try {
        execute(parse(args));
    } catch (const StopRun& s) {
        return s.status();
    }
    return 0;
}

} // namespace zirmo::gengrid
