// io_ezcdf: the bilinear mapping file, written and read back.
#include "netcdf_io/io_ezcdf.hpp"

#include "netcdf_io/test_io_ezcdf_helpers.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace io = zirmo::io_ezcdf;
using namespace zirmo::test;
using zirmo::Array2d;
using zirmo::Array2f;
using zirmo::Array2i16;
using zirmo::Array3d;
using zirmo::Array3i;

namespace {

/// A mapping of a target grid of ni x nj points, every value distinct.
struct Mapping {
    // Indices start at 1, with i along x and j along y. The first index runs fastest in memory, so
    // the file shows the sizes in reverse order: imtrcs(i, j, k) is metrics(n3, y, x).
    Array2d lon;
    Array2d lat;
    Array3i imtrcs;
    Array3d ralfbet;
    Array2i16 iproblem;
    Array2f dist;

    // The third sizes are fixed here, 3 for imtrcs and 2 for ralfbet, and become n3 and n2 of the
    // file. ni and nj must be at least 1, since the point (1, 1) is overwritten after the loop.
    Mapping(int ni, int nj)
        : lon(ni, nj), lat(ni, nj), imtrcs(ni, nj, 3), ralfbet(ni, nj, 2), iproblem(ni, nj), dist(ni, nj) {
        for (int j = 1; j <= nj; ++j) {
            for (int i = 1; i <= ni; ++i) {
                // The two indices enter with different weights, so a read that swapped them would
                // not compare equal: lon(2, 1) is 2.25 while lon(1, 2) is 1.5.
                lon(i, j) = i + 0.25 * j;
                lat(i, j) = -1.5 * j;
                imtrcs(i, j, 1) = i + 10;
                imtrcs(i, j, 2) = j + 20;
                // The remainder keeps the third component within 1 to 4; for example (3, 1) gives
                // 4 % 4 + 1 = 1 and (2, 1) gives 3 % 4 + 1 = 4.
                imtrcs(i, j, 3) = (i + j) % 4 + 1;
                ralfbet(i, j, 1) = 0.1 * i;
                ralfbet(i, j, 2) = 0.01 * j - 0.5;
                // The operators group from the left, so this is (i * j) % 3, for example 4 % 3 = 1
                // at (2, 2). The cast makes the narrowing from int explicit.
                iproblem(i, j) = static_cast<std::int16_t>(i * j % 3);
                // Halves of small integers are exact in a float, so the distances can be tested
                // for equality without a tolerance.
                dist(i, j) = 0.5f * static_cast<float>(i + 7 * j);
            }
        }
        // an unmapped point
        imtrcs(1, 1, 1) = -9999;
        // These assignments have to follow the loop, which gives (1, 1) ordinary values. The
        // marker is stored like any other number: it is read back unchanged even from a file
        // written with a vflag of zero.
        imtrcs(1, 1, 2) = -9999;
        imtrcs(1, 1, 3) = -9999;
        ralfbet(1, 1, 1) = -9999.0;
        ralfbet(1, 1, 2) = -9999.0;
        iproblem(1, 1) = -9999;
    }

    // The optional type is spelled out because an array and std::nullopt have no common type for
    // the conditional operator. An empty optional asks for a file without dist_np.
    void write(io::mapping_state& st, const std::string& cf, double vflag, bool with_dist) const {
        io::p2d_mapping_ab(st, cf, lon, lat, imtrcs, ralfbet, vflag, iproblem,
                           with_dist ? std::optional<zirmo::View<const float, 2>>(dist) : std::nullopt);
    }
};

// The inherited ms_ goes to the writer, which sets l_save_distance_to_np in it and does not clear
// it. A test that expects the flag to be false therefore needs a state that no earlier write with
// distances has used.
class MappingFile : public EzcdfTest {};

/// Arrays that a read fills, every element holding a marker.
struct Received {
    Array3i imtrcs;
    Array3d ralfbet;
    Array2i16 iproblem;
    // An element that the reader leaves out keeps 77, which differs from what the mappings hold on
    // the small grids.
    Received(int ni, int nj) : imtrcs(ni, nj, 3), ralfbet(ni, nj, 2), iproblem(ni, nj) {
        imtrcs.fill(77);
        ralfbet.fill(77.0);
        iproblem.fill(77);
    }
    // True only when none of the three arrays has lost a marker. Tests call it after a refused
    // read, to show that the refusal came before the first value was stored.
    [[nodiscard]] bool untouched() const {
        const auto all = [](const auto& v, auto x) {
            return std::all_of(v.begin(), v.end(), [&](auto e) { return e == x; });
        };
        return all(imtrcs.values(), 77) && all(ralfbet.values(), 77.0) && all(iproblem.values(), std::int16_t{77});
    }
};

/// A file that looks like a mapping file, of the given dimensions, without data.
std::string mapping_like(int x, int y, int n2, int n3, bool with_iproblem = true) {
    // The four sizes are free, so a test can vary one and keep the rest. lon, lat and dist_np are
    // left out: the tests expect the reader to stop on the dimensions or on iproblem, not on
    // absent coordinates.
    std::string cdl = "netcdf m { dimensions: x = " + std::to_string(x) + " ; y = " + std::to_string(y) +
                      " ; n2 = " + std::to_string(n2) + " ; n3 = " + std::to_string(n3) +
                      " ; variables: int metrics(n3, y, x) ; double alphabeta(n2, y, x) ;";
    // Leaving iproblem out gives a file whose dimensions can fit but which lacks one variable that
    // the reader needs.
    if (with_iproblem) cdl += " int iproblem(y, x) ;";
    return ncgen(cdl + " }", "m.nc");
}

} // namespace

TEST_F(MappingFile, IsWrittenInItsLayoutAndReadBackValueForValue) {
    const Mapping m(3, 2);
    // The trailing blanks must not become part of the name: the file is looked up as map.nc below.
    const Outcome o = run_captured([&] { m.write(ms_, "map.nc   ", -9999.0, true); });
    ASSERT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
    // The whole header is compared, so the order of dimensions, variables and attributes counts
    // too. iproblem has 16 bits in memory but is a plain int in the file, and of the variables
    // only metrics and alphabeta carry a fill value.
    EXPECT_EQ(ncdump("map.nc"), "netcdf map {\n"
                                "dimensions:\n"
                                "\tx = 3 ;\n"
                                "\ty = 2 ;\n"
                                "\tn2 = 2 ;\n"
                                "\tn3 = 3 ;\n"
                                "variables:\n"
                                "\tdouble lon(y, x) ;\n"
                                "\tdouble lat(y, x) ;\n"
                                "\tint metrics(n3, y, x) ;\n"
                                "\t\tmetrics:_FillValue = -9999 ;\n"
                                "\tdouble alphabeta(n2, y, x) ;\n"
                                "\t\talphabeta:_FillValue = -9999. ;\n"
                                "\tint iproblem(y, x) ;\n"
                                "\tfloat dist_np(y, x) ;\n"
                                "\t\tdist_np:long_name = \"Distance to nearest point\" ;\n"
                                "\t\tdist_np:units = \"km\" ;\n"
                                "\n"
                                "// global attributes:\n"
                                "\t\t:Info = \"File containing mapping/weight information for bilinear "
                                "interpolation with ZIRMO.\" ;\n"
                                "\t\t:About = \"" +
                                    about_text +
                                    "\" ;\n"
                                    "}\n");
    expect_netcdf4_deflated("map.nc");
    EXPECT_TRUE(ms_.l_save_distance_to_np);

    const ReadFile f("map.nc");
    // Both sides are flat vectors with x running fastest, so they compare element by element
    // without reordering.
    EXPECT_EQ(f.values("lon"), m.lon.values());
    EXPECT_EQ(f.values("lat"), m.lat.values());
    const std::vector<float>& d = m.dist.values();
    // ReadFile hands numbers back as double, so the floats are widened first; widening is exact.
    EXPECT_EQ(f.values("dist_np"), std::vector<double>(d.begin(), d.end()));

    // The caller sizes the arrays before the read, and the reader takes from them which grid it
    // has to expect in the file.
    Received r(3, 2);
    const Outcome read = run_captured([&] { io::rd_mapping_ab("map.nc", r.imtrcs, r.ralfbet, r.iproblem); });
    ASSERT_FALSE(read.stopped);
    EXPECT_TRUE(read.lines.empty());
    EXPECT_EQ(r.imtrcs, m.imtrcs);
    EXPECT_EQ(r.ralfbet, m.ralfbet);
    EXPECT_EQ(r.iproblem, m.iproblem);
}

TEST_F(MappingFile, WithoutDistancesHoldsFiveVariablesAndNoFillValue) {
    // This grid has fewer columns than rows, unlike the 3 x 2 one, so x and y exchanged in some
    // special way would show here as well.
    const Mapping m(2, 3);
    // A vflag of zero means no fill value: neither metrics nor alphabeta gets the attribute.
    m.write(ms_, "five.nc", 0.0, false);
    EXPECT_FALSE(ms_.l_save_distance_to_np);
    EXPECT_EQ(ncdump("five.nc"), "netcdf five {\n"
                                 "dimensions:\n"
                                 "\tx = 2 ;\n"
                                 "\ty = 3 ;\n"
                                 "\tn2 = 2 ;\n"
                                 "\tn3 = 3 ;\n"
                                 "variables:\n"
                                 "\tdouble lon(y, x) ;\n"
                                 "\tdouble lat(y, x) ;\n"
                                 "\tint metrics(n3, y, x) ;\n"
                                 "\tdouble alphabeta(n2, y, x) ;\n"
                                 "\tint iproblem(y, x) ;\n"
                                 "\n"
                                 "// global attributes:\n"
                                 "\t\t:Info = \"File containing mapping/weight information for bilinear "
                                 "interpolation with ZIRMO.\" ;\n"
                                 "\t\t:About = \"" +
                                     about_text +
                                     "\" ;\n"
                                     "}\n");
    Received r(2, 3);
    io::rd_mapping_ab("five.nc", r.imtrcs, r.ralfbet, r.iproblem);
    EXPECT_EQ(r.imtrcs, m.imtrcs);
    EXPECT_EQ(r.ralfbet, m.ralfbet);
    EXPECT_EQ(r.iproblem, m.iproblem);
}

TEST_F(MappingFile, DistancesAreWrittenOnlyByACallThatGivesThem) {
    const Mapping m(3, 2);
    m.write(ms_, "first.nc", -9999.0, true);
    // The flag is still true from the first write, yet this file gets no dist_np: the optional
    // argument decides, not the state.
    m.write(ms_, "second.nc", -9999.0, false);
    EXPECT_TRUE(ms_.l_save_distance_to_np); // never cleared
    const ReadFile f("second.nc");
    EXPECT_EQ(f.varid("dist_np"), -1);
    EXPECT_EQ(f.values("iproblem"), std::vector<double>(m.iproblem.values().begin(), m.iproblem.values().end()));
}

namespace {

// The expectations for the two variables are separate because a vflag outside the range of int
// still suits alphabeta, which is a double.
struct FillCase {
    const char* name;
    double vflag;
    std::optional<int> metrics;      // the integer fill value of "metrics", none when left out
    std::optional<double> alphabeta; // the fill value of "alphabeta"
};

// GoogleTest finds PrintTo by argument-dependent lookup and then shows a case by its name instead
// of its raw bytes.
[[maybe_unused]] void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class MappingFill : public MappingFile, public ::testing::WithParamInterface<FillCase> {};

constexpr double qnan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

} // namespace

TEST_P(MappingFill, IsTruncatedForMetricsWhenItFitsAnInteger) {
    const auto& c = GetParam();
    const Mapping m(3, 2);
    m.write(ms_, "fill.nc", c.vflag, false);
    const ReadFile f("fill.nc");
    // A filled optional asks for the attribute with that type and value. An empty one asks for its
    // absence, which att_type reports as NC_NAT.
    if (c.metrics) {
        EXPECT_EQ(f.att_type("metrics", "_FillValue"), NC_INT);
        EXPECT_EQ(f.att_numbers("metrics", "_FillValue"), std::vector<double>{double(*c.metrics)});
    } else {
        EXPECT_EQ(f.att_type("metrics", "_FillValue"), NC_NAT);
    }
    if (c.alphabeta) {
        EXPECT_EQ(f.att_type("alphabeta", "_FillValue"), NC_DOUBLE);
        const std::vector<double> v = f.att_numbers("alphabeta", "_FillValue");
        ASSERT_EQ(v.size(), 1u);
        // NaN is unequal to itself, so a plain comparison would fail even when the right value was
        // stored.
        if (std::isnan(*c.alphabeta)) {
            EXPECT_TRUE(std::isnan(v[0]));
        } else {
            EXPECT_EQ(v[0], *c.alphabeta);
        }
    } else {
        EXPECT_EQ(f.att_type("alphabeta", "_FillValue"), NC_NAT);
    }
    // The coordinates and iproblem get no fill value whatever vflag is, although iproblem does
    // hold -9999 at the unmapped point.
    for (const char* other : {"lon", "lat", "iproblem"}) EXPECT_EQ(f.att_type(other, "_FillValue"), NC_NAT) << other;
}

// The fraction is dropped toward zero before the range counts: 2147483647.9 becomes 2147483647 and
// fits, while 2147483648.0 does not. Likewise -2147483648.5 becomes -2147483648, spelled as a
// difference because 2147483648 does not fit an int literal. Negative zero equals zero and so
// means none, whereas 0.5 is not zero and gives metrics a fill value of 0. Infinity and NaN have
// no integer counterpart, so only alphabeta carries them.
INSTANTIATE_TEST_SUITE_P(Table, MappingFill,
                         ::testing::Values(FillCase{"None", 0.0, {}, {}}, FillCase{"NegativeZero", -0.0, {}, {}},
                                           FillCase{"Usual", -9999.0, -9999, -9999.0},
                                           FillCase{"TowardZero", -2.7, -2, -2.7}, FillCase{"BelowOne", 0.5, 0, 0.5},
                                           FillCase{"LargestInteger", 2147483647.9, 2147483647, 2147483647.9},
                                           FillCase{"SmallestInteger", -2147483648.5, -2147483647 - 1, -2147483648.5},
                                           FillCase{"TooLarge", 2147483648.0, {}, 2147483648.0},
                                           FillCase{"Huge", 1.0E12, {}, 1.0E12}, FillCase{"Infinite", -inf, {}, -inf},
                                           FillCase{"NotANumber", qnan, {}, qnan}),
                         CaseName{});

TEST_F(MappingFile, WrongThirdSizesStopBeforeAnyFileIsCreated) {
    const Mapping m(3, 2);
    // The first two sizes match the grid in both arrays, so only the third can cause the stop: 3
    // where ralfbet needs 2, and 2 where imtrcs needs 3.
    const Array3d ralfbet3(3, 2, 3);
    const Array3i imtrcs2(3, 2, 2);
    const Outcome r = run_captured(
        [&] { io::p2d_mapping_ab(ms_, "bad.nc", m.lon, m.lat, m.imtrcs, ralfbet3, -9999.0, m.iproblem, m.dist); });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lines, Lines{" ralfbet in P2D_MAPPING_AB of io_ezcdf has wrong shape: 3 2 3"});
    const Outcome i = run_captured(
        [&] { io::p2d_mapping_ab(ms_, "bad.nc", m.lon, m.lat, imtrcs2, m.ralfbet, -9999.0, m.iproblem, m.dist); });
    EXPECT_TRUE(i.stopped);
    EXPECT_EQ(i.status, 1);
    EXPECT_EQ(i.lines, Lines{" imtrcs in P2D_MAPPING_AB of io_ezcdf has wrong shape: 3 2 2"});
    // Both calls used the same name, so one look after the second covers them both.
    EXPECT_FALSE(std::filesystem::exists("bad.nc"));
}

TEST_F(MappingFile, ExistingFileIsReplaced) {
    // The old file has another format and a variable of its own, so a writer that opened and
    // extended it would leave junk behind.
    ncgen("netcdf old { dimensions: n = 2 ; variables: int junk(n) ; data: junk = 1, 2 ; }", "map.nc", "classic");
    const Mapping m(3, 2);
    m.write(ms_, "map.nc", -9999.0, false);
    const ReadFile f("map.nc");
    EXPECT_EQ(f.varid("junk"), -1);
    int nvars = 0;
    nc_inq_nvars(f.id(), &nvars);
    // The five are lon, lat, metrics, alphabeta and iproblem, as no distances were given.
    EXPECT_EQ(nvars, 5);
}

/// The names of the files in the working directory.
std::vector<std::string> files_here() {
    // A directory iterator promises no order, so the names are sorted before tests compare them
    // with a fixed list. Entries of any kind are listed, not only NetCDF files, which is how a
    // leftover temporary file shows up.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(MappingFile, FailedWriteLeavesNoPartialFileAndAFormerFileAsItWas) {
    // An array larger than the grid is refused by the library when it is written: the file is
    // then half-written under its temporary name.
    struct Case {
        // This is the name in the file, so "metrics" stands for the array imtrcs.
        const char* cv; // the write that fails
        bool existing;  // a file of that name was there before
    };
    for (const Case c : {Case{"lon", false}, Case{"lat", true}, Case{"metrics", false}, Case{"iproblem", true},
                         Case{"dist_np", false}}) {
        // The cases share one directory, and a part.nc left by the case before would spoil one
        // that expects no file. remove does not raise an error when there is nothing to remove.
        std::filesystem::remove("part.nc");
        if (c.existing) {
            ncgen("netcdf old { dimensions: n = 1 ; variables: int junk(n) ; }", "part.nc");
            // The CDL text beside the file would appear in the listing below, which expects
            // part.nc alone.
            std::filesystem::remove("part.nc.cdl");
        }
        const Mapping m(3, 2);
        // One array of this mapping replaces its 3 x 2 counterpart in each case. The error then
        // names that same array, so it cannot be the one that sets the file's x and y; ralfbet is
        // the array that is never widened.
        const Mapping wide(4, 2);
        const std::string cv = c.cv;
        const Outcome o = run_captured([&] {
            io::p2d_mapping_ab(ms_, "part.nc", cv == "lon" ? wide.lon : m.lon, cv == "lat" ? wide.lat : m.lat,
                               cv == "metrics" ? wide.imtrcs : m.imtrcs, m.ralfbet, -9999.0,
                               cv == "iproblem" ? wide.iproblem : m.iproblem, cv == "dist_np" ? wide.dist : m.dist);
        });
        EXPECT_TRUE(o.stopped) << cv;
        EXPECT_EQ(o.status, 1);
        // The message gives the final name, not the temporary one. NC_EEDGE is the NetCDF code for
        // a start plus count beyond a dimension, here 0 + 4 along an x of 3.
        EXPECT_EQ(o.lines, sherr_block("P2D_MAPPING_AB", "part.nc", cv, NC_EEDGE)) << cv;
        // Neither the temporary file nor a partial one under the final name remains; a file
        // that was there before is untouched.
        EXPECT_EQ(files_here(), c.existing ? std::vector<std::string>{"part.nc"} : std::vector<std::string>{}) << cv;
        // The right name in the listing is not enough; only the old variable shows that the old
        // file was kept.
        if (c.existing) {
            const ReadFile f("part.nc");
            EXPECT_NE(f.varid("junk"), -1) << cv;
        }
    }
}

TEST_F(MappingFile, IsWrittenUnderATemporaryNameOfItsOwnBesideTheFinalOne) {
    // The blanks have to be cut before the suffix is added, otherwise they would end up in the
    // middle of the name. Both calls must therefore give the same head.
    const std::string a = io::temporary_name("dir/zirmo_mapping_A-B.nc  ");
    const std::string b = io::temporary_name("dir/zirmo_mapping_A-B.nc");
    // The head keeps the directory, so the file can be moved to its final name by a rename within
    // one directory. The process id sets apart writers that run at the same time.
    const std::string head = "dir/zirmo_mapping_A-B.nc.tmp." + std::to_string(getpid()) + ".";
    for (const std::string& t : {a, b}) {
        ASSERT_TRUE(t.starts_with(head)) << t;
        const std::string nonce = t.substr(head.size());
        EXPECT_EQ(nonce.size(), 16u) << t;
        EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
    }
    // Both names come from one process and one target, so the last part alone has to tell them
    // apart.
    EXPECT_NE(a, b);

    // A complete write leaves the final file only.
    const Mapping m(3, 2);
    m.write(ms_, "map.nc", -9999.0, true);
    EXPECT_EQ(files_here(), std::vector<std::string>{"map.nc"});
}

TEST_F(MappingFile, WritersOfTheSameFileAtOnceLeaveOneCompleteFile) {
    // Processes write the same mapping to the same name at the same time, several times over, as
    // runs started together with the same labels do: each must succeed, and the file left must
    // be complete and readable, with nothing else beside it.
    constexpr int writers = 4;
    constexpr int rounds = 6;
    // The mapping is built before the fork, so the children inherit identical values and the file
    // can be compared with it whichever writer came last.
    const Mapping m(90, 70);
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            int status = 0;
            // A child ends its rounds at the first write that stops. The exit status is how the
            // parent learns of it, since a failed expectation inside the child would not reach the
            // parent's results.
            for (int r = 0; r < rounds && status == 0; ++r) {
                io::mapping_state st;
                const Outcome o = run_captured([&] { m.write(st, "map.nc", -9999.0, true); });
                status = o.stopped ? 1 : 0;
            }
            // _exit ends the child at once. Returning instead would let a second copy of the test
            // program go on with the remaining checks and run the parent's exit handlers.
            _exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = -1;
        // All children must have ended before the directory is listed, because a running writer
        // may still have its temporary file there.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // WEXITSTATUS has a meaning only when WIFEXITED is true, hence the order. A child killed
        // by a signal counts as failed.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << pid << " failed";
    }
    EXPECT_EQ(files_here(), std::vector<std::string>{"map.nc"});
    Received r(90, 70);
    const Outcome o = run_captured([&] { io::rd_mapping_ab("map.nc", r.imtrcs, r.ralfbet, r.iproblem); });
    ASSERT_FALSE(o.stopped) << ::testing::PrintToString(o.lines);
    EXPECT_EQ(r.imtrcs.values(), m.imtrcs.values());
    EXPECT_EQ(r.ralfbet.values(), m.ralfbet.values());
    EXPECT_EQ(r.iproblem.values(), m.iproblem.values());
}

TEST_F(MappingFile, FileThatCannotBeCreatedStopsUnderTheDummyName) {
    int ncid = 0;
    // The same attempt made directly on the library supplies the expected code, so the test does
    // not rest on which error the platform gives for a missing directory.
    const int refused = nc_create("no_dir/map.nc", NC_NETCDF4 | NC_CLOBBER, &ncid);
    ASSERT_NE(refused, NC_NOERR);
    const Mapping m(3, 2);
    const Outcome o = run_captured([&] { m.write(ms_, "no_dir/map.nc", -9999.0, true); });
    EXPECT_TRUE(o.stopped);
    // No variable is being written when the creation fails, so the block carries "dummy" in place
    // of a variable name.
    EXPECT_EQ(o.lines, sherr_block("P2D_MAPPING_AB", "no_dir/map.nc", "dummy", refused));
}

TEST_F(MappingFile, FileOfAnotherShapeIsRefused) {
    struct Case {
        int x, y, n2, n3;
    };
    // Each case departs from 3 2 2 3 in a single size. Files larger than the arrays must be
    // refused too, although reading just a part of them would raise no library error.
    for (const Case c : {Case{4, 2, 2, 3}, Case{2, 2, 2, 3}, Case{3, 1, 2, 3}, Case{3, 2, 3, 3}, Case{3, 2, 2, 4}}) {
        const std::string cf = mapping_like(c.x, c.y, c.n2, c.n3);
        Received r(3, 2);
        const Outcome o = run_captured([&] { io::rd_mapping_ab(cf, r.imtrcs, r.ralfbet, r.iproblem); });
        const std::string shape =
            std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.n2) + " " + std::to_string(c.n3);
        EXPECT_TRUE(o.stopped) << shape;
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.lines, print_err_lines("RD_MAPPING_AB", "mapping file m.nc does not fit the target grid: "
                                                            "x, y, n2, n3 = " +
                                                                shape + " in the file, 3 2 2 3 expected"));
        EXPECT_TRUE(r.untouched()) << shape;
    }
}

TEST_F(MappingFile, MissingVariableOrFileStopsUnderTheDummyName) {
    // The dimensions fit, so the reader gets past the shape check and fails on iproblem. metrics
    // and alphabeta are present, yet the arrays stay untouched: the variables are looked up before
    // the first value is read.
    const std::string cf = mapping_like(3, 2, 2, 3, false);
    Received r(3, 2);
    const Outcome o = run_captured([&] { io::rd_mapping_ab(cf, r.imtrcs, r.ralfbet, r.iproblem); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines, sherr_block("RD_MAPPING_AB", "m.nc", "dummy", NC_ENOTVAR));
    EXPECT_TRUE(r.untouched());

    int ncid = 0;
    // nc_open itself tells which code an absent file gives, and the reader has to report that same
    // code.
    const int absent = nc_open("absent.nc", NC_NOWRITE, &ncid);
    ASSERT_NE(absent, NC_NOERR);
    const Outcome none = run_captured([&] { io::rd_mapping_ab("absent.nc", r.imtrcs, r.ralfbet, r.iproblem); });
    EXPECT_TRUE(none.stopped);
    EXPECT_EQ(none.lines, sherr_block("RD_MAPPING_AB", "absent.nc", "dummy", absent));
}

namespace {

/// The values of target rows jj1 ... jj2 of `m`, in the arrays' order.
template <class T> std::vector<T> rows_of(const zirmo::Array<T, 3>& a, int jj1, int jj2) {
    // The loops run in storage order, i fastest, so the result compares directly with the values()
    // of a band. The rows are not contiguous in the whole array: for 5 x 7 points, rows 4 to 6
    // give 15 values from each k in turn.
    std::vector<T> v;
    for (int k = 1; k <= a.extent(2); ++k)
        for (int j = jj1; j <= jj2; ++j)
            for (int i = 1; i <= a.extent(0); ++i) v.push_back(a(i, j, k));
    return v;
}

} // namespace

TEST_F(MappingFile, ReaderReadsBandsOfRowsThroughItsOneOpenFile) {
    const Mapping m(5, 7);
    m.write(ms_, "map.nc", -9999.0, true);
    io::mapping_reader f = io::mapping_reader::open("map.nc  ");
    ASSERT_TRUE(f.found());
    // Bands of 3, 3 and 1 rows give the rows of the whole read.
    for (const auto& [jj1, n] : {std::pair{1, 3}, std::pair{4, 3}, std::pair{7, 1}}) {
        Received r(5, n);
        // The first argument is the height of the whole target grid, the second the first row
        // wanted. The number of rows comes from the arrays, so jj1 = 4 with n = 3 reads rows 4 to
        // 6.
        const Outcome o = run_captured([&] { f.read_rows(7, jj1, r.imtrcs, r.ralfbet, r.iproblem); });
        ASSERT_FALSE(o.stopped) << ::testing::PrintToString(o.lines);
        EXPECT_EQ(r.imtrcs.values(), rows_of(m.imtrcs, jj1, jj1 + n - 1)) << jj1;
        EXPECT_EQ(r.ralfbet.values(), rows_of(m.ralfbet, jj1, jj1 + n - 1)) << jj1;
        // Row j of the band is target row jj1 + j - 1, so with jj1 = 4 the band's first row meets
        // row 4.
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= 5; ++i) EXPECT_EQ(r.iproblem(i, j), m.iproblem(i, jj1 + j - 1));
    }
    // The file of another target height is refused before anything is read.
    Received r(5, 2);
    // Rows 1 and 2 do exist in the file, but the given height of 8 does not match its y of 7, and
    // that alone must stop the read.
    const Outcome o = run_captured([&] { f.read_rows(8, 1, r.imtrcs, r.ralfbet, r.iproblem); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines, print_err_lines("RD_MAPPING_AB", "mapping file map.nc does not fit the target grid: x, y, n2, "
                                                        "n3 = 5 7 2 3 in the file, 5 8 2 3 expected"));
    EXPECT_TRUE(r.untouched());
    f.close();
}

TEST_F(MappingFile, ReaderReadsTheFileItCheckedWhenAnotherIsPutUnderItsName) {
    // A run alongside renames its own mapping into place between this reader's check and its read:
    // the open file is still the one checked, and a reader opened afterwards sees the new one.
    const Mapping mine(4, 3);
    mine.write(ms_, "map.nc", -9999.0, true);
    io::mapping_reader f = io::mapping_reader::open("map.nc");
    ASSERT_TRUE(f.found());
    // The file stores no source grid, so these sizes and this checksum meet no counterpart and the
    // check rests on the target coordinates.
    const io::mapping_source src{30, 20, "0123456789abcdef"};
    EXPECT_TRUE(f.check(mine.lon, mine.lat, src).empty());

    Mapping other(4, 3);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i) {
            // The shifted longitudes let the check tell the files apart, and the changed first
            // component does the same for the values read.
            other.lon(i, j) += 5.0;
            other.imtrcs(i, j, 1) += 100;
        }
    io::mapping_state st;
    other.write(st, "other.nc", -9999.0, true);
    // On POSIX a rename changes what the name refers to, while a file that is already open stays
    // reachable through its handle. The other file is complete before it takes the name.
    std::filesystem::rename("other.nc", "map.nc");

    Received r(4, 3);
    f.read_rows(3, 1, r.imtrcs, r.ralfbet, r.iproblem);
    EXPECT_EQ(r.imtrcs.values(), mine.imtrcs.values());
    EXPECT_EQ(r.ralfbet.values(), mine.ralfbet.values());
    EXPECT_EQ(r.iproblem.values(), mine.iproblem.values());
    f.close();

    const io::mapping_reader later = io::mapping_reader::open("map.nc");
    // The replacement's longitudes are 5 degrees off, so the check reports a misfit. read_rows
    // below still succeeds, because the sizes agree and it does not compare coordinates.
    EXPECT_FALSE(later.check(mine.lon, mine.lat, src).empty());
    Received r2(4, 3);
    later.read_rows(3, 1, r2.imtrcs, r2.ralfbet, r2.iproblem);
    EXPECT_EQ(r2.imtrcs.values(), other.imtrcs.values());
}

TEST_F(MappingFile, ReaderFindsNoFileWhereNothingStandsUnderItsName) {
    const Mapping m(3, 2);
    const io::mapping_source src{30, 20, "0123456789abcdef"};
    int ncid = 0;
    const int absent = nc_open("absent.nc", NC_NOWRITE, &ncid);
    ASSERT_NE(absent, NC_NOERR);
    // The link itself exists but leads to nothing, and it has to be treated like an absent file.
    std::filesystem::create_symlink("nowhere.nc", "dangling.nc");
    for (const char* cf : {"absent.nc", "dangling.nc"}) {
        const io::mapping_reader f = io::mapping_reader::open(cf);
        EXPECT_FALSE(f.found()) << cf;
        // The check may be called on a reader that found nothing; it returns the reason as its one
        // misfit instead of stopping.
        EXPECT_EQ(f.check(m.lon, m.lat, src),
                  std::vector<std::string>{"it cannot be read (" + std::string(nc_strerror(absent)) +
                                           "): it is cut short, damaged or not NetCDF"});
    }
    // A file that stands there but cannot be read is found, and refused by its check.
    std::filesystem::create_directory("dir.nc");
    // found tells whether something stands under the name, not whether it can be read.
    const io::mapping_reader d = io::mapping_reader::open("dir.nc");
    EXPECT_TRUE(d.found());
    ASSERT_EQ(d.check(m.lon, m.lat, src).size(), 1u);
    // rfind with position 0 tests the beginning only, so the library's own wording after it is
    // left open.
    EXPECT_EQ(d.check(m.lon, m.lat, src)[0].rfind("it cannot be read (", 0), 0u);
}
