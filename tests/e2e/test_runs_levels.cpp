// Whole runs of the 3-D driver's levels: a stop in the preparation of the source levels prints the
// lines of the levels in order on one thread and on several; vertical-only runs ("no_xy") of a
// source with land and a sea floor, extrapolated over land or not, with its levels stored either
// way, its latitudes north to south and its longitudes -180 ... 180.
#include "common/test_arrays.hpp"
#include "e2e/e2e_support.hpp"
#include "interp/mod_akima_1d.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace zirmo::test::e2e {
namespace {

// ---- A stop in the preparation of the source levels ---------------------------------------

/// A curvilinear source 2 columns wide and `nj` rows, 10 z levels, with land as missing values:
/// enough points for its levels to be shared among the threads.
std::string narrow_source(int nj) {
    const int ni = 2, nk = 10;
    std::ostringstream c;
    c << "netcdf narrow {\ndimensions:\n x = " << ni << " ;\n y = " << nj << " ;\n z = " << nk
      << " ;\n time = UNLIMITED ;\nvariables:\n double nav_lon(y, x) ;\n double nav_lat(y, x) ;\n"
      << " float depth(z) ;\n double time(time) ;\n time:units = \"days since 2000-01-01\" ;\n"
      << " float temp(time, z, y, x) ;\n temp:_FillValue = 1.e20f ;\ndata:\n nav_lon =";
    const auto list = [&](int n, const std::function<std::string(int)>& item) {
        for (int k = 0; k < n; ++k) c << (k == 0 ? " " : ", ") << item(k);
        c << " ;\n";
    };
    list(ni * nj, [&](int p) { return std::to_string(10 + p % ni); });
    c << " nav_lat =";
    list(ni * nj, [&](int p) { return std::to_string(-50.0 + 0.05 * (p / ni)); });
    c << " depth =";
    list(nk, [](int k) { return std::to_string(5 + 10 * k); });
    c << " time = 0.5 ;\n temp =";
    list(ni * nj * nk, [&](int p) {
        const int j = (p / ni) % nj, k = p / (ni * nj);
        return j % 7 == 3 ? std::string("1e20") : std::to_string(10.0 - 0.5 * k + 0.001 * j);
    });
    c << "}\n";
    return c.str();
}

Nml narrow_to_orca() {
    Nml n;
    n.ninput = {{"lregin", ".false."},
                {"cf_in", q("narrow.nc")},
                {"cv_in", q("temp")},
                {"cv_t_in", q("time")},
                {"jplev", "0"},
                {"cf_x_in", q("narrow.nc")},
                {"cv_lon_in", q("nav_lon")},
                {"cv_lat_in", q("nav_lat")},
                {"cf_lsm_in", q("missing_value")},
                {"vmin", "-10."},
                {"vmax", "40."}};
    n.n3d = {{"cf_z_in", q("narrow.nc")}, {"cv_z_in", q("depth")}, {"cf_z_out", q("orca.nc")},
             {"cv_z_out", q("deptht")},   {"ctype_z_in", q("z")},  {"ctype_z_out", q("z")}};
    n.noutput = {{"cmethod", q("bilin")},  {"cv_t_out", q("time")}, {"cv_out", q("temp")}, {"cd_out", q(".")},
                 {"csource", q("NARROW")}, {"ctarget", q("ORCA")},  {"cextra", q("stop")}};
    n.nhtarget = {{"lregout", ".false."},
                  {"cf_x_out", q("orca.nc")},
                  {"cv_lon_out", q("nav_lon")},
                  {"cv_lat_out", q("nav_lat")},
                  {"lmout", ".false."},
                  {"rmaskvalue", "-9999."},
                  {"ewper_out", "2"}};
    return n;
}

struct StopCase {
    const char* name;
    std::map<std::string, std::string> ninput; // beside those of `narrow_to_orca`
    Lines last;                                // the last lines of the run, the error line last
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

const Lines not_called = {" -------------------", " DROWN NOT CALLED!!!", " -------------------"};

std::vector<StopCase> stop_cases() {
    const std::string misfit = "east-west periodicity does not fit the field, ewper = 5 with ni = 2 "
                               "(a periodic field needs ni >= 2 and ewper <= ni-1)!!!";
    return {
        {"LandExtrapolation",
         {{"ldrown", ".true."}, {"ewper", "5"}},
         {"  Level : 1", " *** Extrapolating source data over land at level jk = 1",
          " ERROR, mod_drown => DROWN : " + misfit}},
        {"Smoothing",
         {{"ldrown", ".false."}, {"ewper", "5"}, {"ismooth", "1"}},
         concat(concat({"  Level : 1"}, not_called),
                {"     --- temp: smoothing level #001  1 times!", " ERROR, mod_drown => SMOOTH : " + misfit})},
    };
}

class LevelStops : public ::testing::TestWithParam<StopCase> {};

// The run stops at its first level, after the lines the levels in order print, with one error
// block, on one thread as on eight; before, on several threads the level's lines were lost and
// the error line printed by several threads at once.
TEST_P(LevelStops, PrintTheLinesOfTheLevelsInOrderOnAnyNumberOfThreads) {
    const StopCase& c = GetParam();
    const ScratchDir scratch;
    ASSERT_EQ(run_program(ZIRMO_GENGRID_EXE, {"orca", "--size", "62x50", "--levels", "10", "orca.nc"}).status, 0);
    ncgen(narrow_source(1800), "narrow.nc");
    Nml n = narrow_to_orca();
    for (const auto& [k, v] : c.ninput) n.ninput[k] = v;
    std::ofstream("run.nml") << n.text();
    std::vector<Lines> printed;
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        const int status = run_to_files(ZIRMO_EXE, {"-f", "run.nml"}, "OMP_NUM_THREADS=" + std::to_string(threads));
        EXPECT_EQ(status, 1);
        const Lines lines = file_lines("stdout.txt");
        ASSERT_GE(lines.size(), c.last.size());
        EXPECT_EQ(Lines(lines.end() - static_cast<std::ptrdiff_t>(c.last.size()), lines.end()), c.last)
            << tail_text(lines);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("ERROR, mod_drown") != std::string::npos; }),
                  1);
        printed.push_back(lines);
    }
    EXPECT_EQ(printed[0], printed[1]);
}

INSTANTIATE_TEST_SUITE_P(Runs, LevelStops, ::testing::ValuesIn(stop_cases()),
                         [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

// ---- Vertical-only runs of a source with land and a sea floor -----------------------------

constexpr float missing = 1.0E20F; // the generator's missing value
constexpr float fill = -9999.0F;   // rmaskvalue
const std::string output = "temp_REG-Z13_vert.nc";

/// The generator's 3-D field "src" (180 x 90, 15 levels) onto the 13 z levels of "levels", "no_xy",
/// unbounded so that a missing value run through the vertical step shows as it comes out.
Nml vertical_only(const std::string& src, const std::string& levels, bool ldrown) {
    Nml n;
    n.ninput = {{"lregin", ".true."},
                {"cf_in", q(src)},
                {"cv_in", q("temp")},
                {"cv_t_in", q("time")},
                {"jplev", "0"},
                {"cf_x_in", q(src)},
                {"cv_lon_in", q("lon")},
                {"cv_lat_in", q("lat")},
                {"cf_lsm_in", q("missing_value")},
                {"ldrown", ldrown ? ".true." : ".false."},
                {"ewper", "0"},
                {"vmin", "-1.e30"},
                {"vmax", "1.e30"}};
    n.n3d = {{"cf_z_in", q(src)},       {"cv_z_in", q("depth")}, {"cf_z_out", q(levels)},
             {"cv_z_out", q("deptht")}, {"ctype_z_in", q("z")},  {"ctype_z_out", q("z")}};
    n.noutput = {{"cmethod", q("no_xy")}, {"cv_t_out", q("time")}, {"cv_out", q("temp")}, {"cd_out", q(".")},
                 {"csource", q("REG")},   {"ctarget", q("Z13")},   {"cextra", q("vert")}};
    n.nhtarget = {{"cf_x_out", q(src)}, {"lmout", ".false."}, {"rmaskvalue", "-9999."}};
    return n;
}

/// The source levels, first and last, that Akima's cubic reads at depth t on the increasing depths
/// z: the level t equals, the first or the last level beyond the column's ends; inside an interval
/// k ... k + 1 the levels k - 2 ... k + 3 that give the slopes at both its ends.
std::array<int, 2> levels_read(const Array1d& z, double t) {
    const int ns = z.extent(0);
    if (t <= z(1)) return {1, 1};
    if (t >= z(ns)) return {ns, ns};
    int k = 1;
    while (z(k + 1) <= t) ++k;
    if (z(k) == t) return {k, k};
    return {std::max(1, k - 2), std::min(ns, k + 3)};
}

/// What the vertical step makes of the source column (i, j) as the file holds it, on the target
/// depths, and whether each target level reads a missing value.
struct Column {
    std::vector<float> value;
    std::vector<bool> reads_missing;
};

Column raw_column(const Array3f& src, const Array1d& z_src, const Array1d& z_trg, int i, int j) {
    const int ns = z_src.extent(0), nt = z_trg.extent(0);
    Array1f x(ns), y(ns), t(nt), v(nt);
    for (int k = 1; k <= ns; ++k) {
        x(k) = static_cast<float>(z_src(k));
        y(k) = src(i, j, k);
    }
    for (int k = 1; k <= nt; ++k) t(k) = static_cast<float>(z_trg(k));
    mod_akima_1d::akima_1d(x, y, t, v);
    Column c{std::vector<float>(static_cast<std::size_t>(nt)), std::vector<bool>(static_cast<std::size_t>(nt))};
    for (int k = 1; k <= nt; ++k) {
        const auto [a, b] = levels_read(z_src, z_trg(k));
        bool m = false;
        for (int l = a; l <= b; ++l) m = m || src(i, j, l) == missing;
        c.value[static_cast<std::size_t>(k - 1)] = v(k);
        c.reads_missing[static_cast<std::size_t>(k - 1)] = m;
    }
    return c;
}

/// The generator's source stored with its latitudes north to south and its longitudes
/// -179 ... 179 (the file's column i is the column (i + 89) % 180 + 1 of "src.nc").
void turned_source() {
    reversed_copy("src.nc", "src_ns.nc", "lat");
    permuted_copy("src_ns.nc", "src_turned.nc", "lon", [](std::size_t k, std::size_t n) { return (k + n / 2) % n; });
    const Array1d lon = read_vector("src_turned.nc", "lon");
    for (int i = 1; i <= lon.extent(0); ++i)
        if (lon(i) > 180.0) put_value("src_turned.nc", "lon", {static_cast<std::size_t>(i - 1)}, lon(i) - 360.0);
}

class NoXyRuns : public ::testing::Test {
  protected:
    ScratchDir scratch_;

    void SetUp() override {
        ASSERT_EQ(run_program(ZIRMO_GENGRID_EXE,
                              {"regular", "--size", "180x90", "--levels", "15", "--records", "1", "src.nc"})
                      .status,
                  0);
        ASSERT_EQ(run_program(ZIRMO_GENGRID_EXE, {"orca", "--size", "62x50", "--levels", "13", "orca.nc"}).status, 0);
    }

    /// Runs the case, checks its status and returns its output (record 1) and lines.
    static std::pair<Array3f, Lines> run(const Nml& n) {
        std::ofstream("run.nml") << n.text();
        const Program p = run_program(ZIRMO_EXE, {"-f", "run.nml"});
        EXPECT_EQ(p.status, 0) << tail_text(p.lines);
        if (p.status != 0) return {Array3f(), p.lines};
        return {read_3d(output, "temp", 1), p.lines};
    }
};

/// Every target point against the vertical step of the source column as the file holds it: a
/// point that reads no missing value holds that step's value bit for bit; one that reads a
/// missing value holds the fill value without land extrapolation, and with it a value within the
/// range of the source's sea values. `reads` [out]: the number of points that read a missing value.
void check_against_raw_columns(const Array3f& out, bool ldrown, long& reads) {
    const Array3f src = read_3d("src.nc", "temp", 1);
    const Array1d z_src = read_vector("src.nc", "depth");
    const Array1d z_trg = read_vector("orca.nc", "deptht");
    float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
    for (const float v : src.values())
        if (v != missing) lo = std::min(lo, v), hi = std::max(hi, v);
    ASSERT_EQ(out.extent(2), z_trg.extent(0));
    reads = 0;
    for (int j = 1; j <= out.extent(1); ++j)
        for (int i = 1; i <= out.extent(0); ++i) {
            const Column c = raw_column(src, z_src, z_trg, i, j);
            for (int k = 1; k <= out.extent(2); ++k) {
                const float v = out(i, j, k);
                if (!c.reads_missing[static_cast<std::size_t>(k - 1)]) {
                    ASSERT_EQ(v, c.value[static_cast<std::size_t>(k - 1)]) << i << "," << j << "," << k;
                    continue;
                }
                ++reads;
                if (ldrown) {
                    ASSERT_TRUE(v >= lo - 1.0F && v <= hi + 1.0F) << i << "," << j << "," << k << ": " << v;
                } else {
                    ASSERT_EQ(v, fill) << i << "," << j << "," << k;
                }
            }
        }
}

// Extrapolated over land level by level, as the other methods are: the land and below-floor
// values the vertical step reads are sea values carried over, every sea value that reads none of
// them is the step's value on the column as stored, bit for bit.
TEST_F(NoXyRuns, ExtrapolatedOverLandReadNoMissingValue) {
    const auto [out, lines] = run(vertical_only("src.nc", "orca.nc", true));
    ASSERT_TRUE(out.allocated());
    Lines levels;
    for (int k = 1; k <= 15; ++k) {
        levels.push_back("  Level : " + std::to_string(k));
        levels.push_back(" *** Extrapolating source data over land at level jk = " + std::to_string(k));
    }
    EXPECT_TRUE(has_block(lines, levels));
    long reads = 0;
    check_against_raw_columns(out, true, reads);
    // The land columns at every level, and the levels next to and below each column's floor.
    EXPECT_GT(reads, 3127L * 13);
    EXPECT_FALSE(attributes(output, "temp").count("_FillValue"));
}

// Not extrapolated: the three lines at every level, and every point whose vertical step would
// read a land or below-floor value holds the fill value, declared as such.
TEST_F(NoXyRuns, NotExtrapolatedWriteTheFillValueWhereTheyWouldReadAMissingValue) {
    const auto [out, lines] = run(vertical_only("src.nc", "orca.nc", false));
    ASSERT_TRUE(out.allocated());
    Lines levels;
    for (int k = 1; k <= 15; ++k) levels = concat(concat(levels, {"  Level : " + std::to_string(k)}), not_called);
    EXPECT_TRUE(has_block(lines, levels));
    long reads = 0;
    check_against_raw_columns(out, false, reads);
    EXPECT_GT(reads, 3127L * 13);
    const auto att = attributes(output, "temp");
    ASSERT_TRUE(att.count("_FillValue"));
    EXPECT_EQ(att.at("_FillValue").att_values[0], fill);
}

// Source and target levels stored from the deepest up give the values of the levels stored from
// the surface down, in the target's order, bit for bit.
TEST_F(NoXyRuns, LevelsStoredDeepestFirstGiveTheSameValues) {
    reversed_copy("src.nc", "src_up.nc", "depth");
    reversed_copy("orca.nc", "orca_up.nc", "z");
    for (const bool ldrown : {true, false}) {
        SCOPED_TRACE(ldrown ? "extrapolated" : "not extrapolated");
        const Array3f down = run(vertical_only("src.nc", "orca.nc", ldrown)).first;
        const Array3f up = run(vertical_only("src_up.nc", "orca_up.nc", ldrown)).first;
        ASSERT_TRUE(down.allocated() && up.allocated());
        EXPECT_TRUE(same_bits(up, reversed_levels(down)));
    }
}

// A source stored north to south with longitudes -180 ... 180 is not reoriented: each level is
// extrapolated over the land of its own points, the mask being turned back into the file's order.
// Every point, in the file's order, holds the value of the same point of the source stored south
// to north from 0 E; those the extrapolation reaches may differ in the last bits.
TEST_F(NoXyRuns, ASourceStoredNorthToSouthFromTheDateLineIsExtrapolatedWithTheMaskOfItsPoints) {
    turned_source();
    for (const bool ldrown : {true, false}) {
        SCOPED_TRACE(ldrown ? "extrapolated" : "not extrapolated");
        const Array3f plain = run(vertical_only("src.nc", "orca.nc", ldrown)).first;
        const auto [turned, lines] = run(vertical_only("src_turned.nc", "orca.nc", ldrown));
        ASSERT_TRUE(plain.allocated() && turned.allocated());
        EXPECT_NE(std::find(lines.begin(), lines.end(), " --> We reverse 1D source latitude array!"), lines.end());
        const int ni = plain.extent(0), nj = plain.extent(1);
        long exact = 0;
        for (int k = 1; k <= plain.extent(2); ++k)
            for (int j = 1; j <= nj; ++j)
                for (int i = 1; i <= ni; ++i) {
                    const float p = plain((i - 1 + ni / 2) % ni + 1, nj + 1 - j, k);
                    const float t = turned(i, j, k);
                    exact += t == p ? 1 : 0;
                    ASSERT_NEAR(t, p, 1.0E-4F * std::max(1.0F, std::abs(p))) << i << "," << j << "," << k;
                }
        if (!ldrown) {
            EXPECT_EQ(exact, static_cast<long>(plain.size()));
        }
        EXPECT_GT(exact, static_cast<long>(plain.size()) / 2);
    }
}

// A source without land: extrapolated over land or not, the same values, none of them marked.
TEST_F(NoXyRuns, ASourceWithoutLandKeepsEveryValue) {
    small_source(
        " lon = 6 ;\n lat = 4 ;\n depth = 5 ;\n time = UNLIMITED ;\n",
        " double lon(lon) ;\n double lat(lat) ;\n float depth(depth) ;\n double time(time) ;\n"
        " time:units = \"days since 2000-01-01\" ;\n float temp(time, depth, lat, lon) ;\n"
        " temp:_FillValue = 1.e20f ;\n",
        " lon = 10, 20, 30, 40, 50, 60 ;\n lat = -10, 0, 10, 20 ;\n depth = 5, 100, 400, 1500, 5000 ;\n"
        " time = 0.5 ;\n temp = " +
            [] {
                std::string v;
                for (int p = 0; p < 6 * 4 * 5; ++p) v += (p ? ", " : "") + std::to_string(20 - p % 17);
                return v + " ;\n";
            }());
    Nml n = vertical_only("bad.nc", "orca.nc", true);
    n.ninput["ewper"] = "-1";
    const Array3f drowned = run(n).first;
    n.ninput["ldrown"] = ".false.";
    const Array3f kept = run(n).first;
    ASSERT_TRUE(drowned.allocated() && kept.allocated());
    EXPECT_TRUE(same_bits(drowned, kept));
    // The values 4 ... 20 of the columns, with the cubic's overshoot between them.
    for (const float v : kept.values()) ASSERT_TRUE(v >= 3.0F && v <= 21.0F) << v;
}

} // namespace
} // namespace zirmo::test::e2e
