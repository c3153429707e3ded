// io_ezcdf: the source grid stored in a mapping file, and the check of a found file against the
// present grids.
#include "netcdf_io/io_ezcdf.hpp"

#include "netcdf_io/test_io_ezcdf_helpers.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace io = zirmo::io_ezcdf;
using namespace zirmo::test;
using zirmo::Array2d;
using zirmo::Array2i16;
using zirmo::Array3d;
using zirmo::Array3i;

namespace {

/// Target coordinates of ni x nj points and a mapping on them, written with or without the source.
struct Written {
    // lon and lat serve twice: the writer stores them, and tests hand them, changed or not, to the
    // check as the present target grid.
    Array2d lon, lat;
    Array3i imtrcs;
    Array3d ralfbet;
    Array2i16 iproblem;

    Written(int ni, int nj) : lon(ni, nj), lat(ni, nj), imtrcs(ni, nj, 3), ralfbet(ni, nj, 2), iproblem(ni, nj) {
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) {
                // These values are exact in binary, so unchanged coordinates carry no rounding and
                // the messages show short numbers. The longitudes are 352.5, 355.0 and 357.5 for i
                // = 1 to 3, and lat(1, 2) is -10 + 2.5 + 0.125 = -7.375.
                lon(i, j) = 350.0 + 2.5 * i;
                lat(i, j) = -10.0 + 1.25 * j + 0.125 * i;
                imtrcs(i, j, 1) = i;
                imtrcs(i, j, 2) = j;
                imtrcs(i, j, 3) = 1;
            }
    }
    void write(io::mapping_state& st, const std::string& cf, const std::optional<io::mapping_source>& src,
               std::optional<int> rules = {}) const {
        // The empty braces leave out the distances. An empty src or rules likewise leaves its
        // attributes out of the file.
        io::p2d_mapping_ab(st, cf, lon, lat, imtrcs, ralfbet, -9999.0, iproblem, {}, src, rules);
    }
};

const io::mapping_source source_24x23{24, 23, "0123456789abcdef"};

class MappingCheck : public EzcdfTest {};

} // namespace

TEST_F(MappingCheck, WriterStoresTheSourceAfterInfoAndAbout) {
    const Written w(3, 2);
    w.write(ms_, "src.nc", source_24x23);
    const std::string header = ncdump("src.nc");
    // Only the end of the header is compared, which fixes the place and order of the last
    // attributes without repeating the whole layout.
    const std::string tail = "\t\t:About = \"" + about_text +
                             "\" ;\n"
                             "\t\t:source_sizes = 24, 23 ;\n"
                             "\t\t:source_checksum = \"0123456789abcdef\" ;\n"
                             "}\n";
    // Without this stop a header shorter than the tail would make the unsigned difference below
    // wrap around, and substr would throw.
    ASSERT_GE(header.size(), tail.size());
    EXPECT_EQ(header.substr(header.size() - tail.size()), tail);
    const ReadFile f("src.nc");
    EXPECT_EQ(f.att_type("", "source_sizes"), NC_INT);

    w.write(ms_, "plain.nc", {});
    const ReadFile p("plain.nc");
    // Without a source both attributes are absent rather than empty, so a file that never recorded
    // its source can be told from one that did.
    EXPECT_EQ(p.att_type("", "source_sizes"), NC_NAT);
    EXPECT_EQ(p.att_type("", "source_checksum"), NC_NAT);
}

TEST_F(MappingCheck, WriterStoresTheRulesLastAndTheReaderReadsThem) {
    const Written w(3, 2);
    w.write(ms_, "rules.nc", source_24x23, 7);
    const std::string header = ncdump("rules.nc");
    const std::string tail = "\t\t:source_checksum = \"0123456789abcdef\" ;\n"
                             "\t\t:mapping_rules = 7 ;\n"
                             "}\n";
    ASSERT_GE(header.size(), tail.size());
    EXPECT_EQ(header.substr(header.size() - tail.size()), tail);
    EXPECT_EQ(ReadFile("rules.nc").att_type("", "mapping_rules"), NC_INT);
    const io::mapping_reader f = io::mapping_reader::open("rules.nc");
    // An optional equals a number only when it holds one, so this also shows that the attribute
    // was found.
    EXPECT_EQ(f.rules(), 7);
    // The check finds no misfit in a file with 7 stored: the number is handed out by rules(), and
    // judging it is left to the caller.
    EXPECT_TRUE(f.check(w.lon, w.lat, source_24x23).empty());

    // A file without them was built before the rules were recorded; one whose attribute is not one
    // integer does not fit.
    w.write(ms_, "none.nc", source_24x23);
    EXPECT_EQ(ReadFile("none.nc").att_type("", "mapping_rules"), NC_NAT);
    const io::mapping_reader none = io::mapping_reader::open("none.nc");
    EXPECT_EQ(none.rules(), std::nullopt);
    EXPECT_TRUE(none.check(w.lon, w.lat, source_24x23).empty());
    // A text, two integers and a fraction are all refused; 2.5 is not cut down to 2.
    for (const char* att : {":mapping_rules = \"2\" ;", ":mapping_rules = 2, 3 ;", ":mapping_rules = 2.5 ;"}) {
        // The dimensions fit but there are no variables, so the check has other misfits to tell as
        // well. The one about the rules comes last, which is why only back() is compared.
        ncgen(std::string("netcdf m { dimensions: x = 3 ; y = 2 ; n2 = 2 ; n3 = 3 ; ") + att + " }", "odd.nc");
        const io::mapping_reader odd = io::mapping_reader::open("odd.nc");
        // rules() is empty for an absent attribute and for an odd one alike; only the check tells
        // the two apart.
        EXPECT_EQ(odd.rules(), std::nullopt) << att;
        const std::vector<std::string> misfits = odd.check(w.lon, w.lat, source_24x23);
        ASSERT_FALSE(misfits.empty()) << att;
        EXPECT_EQ(misfits.back(), "its attribute \"mapping_rules\" does not hold one integer") << att;
    }
}

TEST(SourceChecksum, IsTheFnv1aOfTheValuesBits) {
    // Of no value at all: the algorithm's offset basis.
    EXPECT_EQ(io::source_checksum(Array2d(0, 0), Array2d(0, 0)), "cbf29ce484222325");

    Array2d x(3, 2), y(3, 2);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) {
            x(i, j) = 0.5 * i + j;
            y(i, j) = -30.0 + 7.0 * j;
        }
    const std::string base = io::source_checksum(x, y);
    EXPECT_EQ(base.size(), 16u);
    EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The copies lie at other addresses, so an equal result shows that the values alone enter the
    // checksum.
    EXPECT_EQ(io::source_checksum(Array2d(x), Array2d(y)), base);
    EXPECT_NE(io::source_checksum(y, x), base); // X is hashed first

    Array2d x1 = x;
    // x(2, 2) is 3.0 and moves to the next double above it, a change far below the tolerance used
    // for the target coordinates.
    x1(2, 2) = std::nextafter(x1(2, 2), 10.0); // one bit
    EXPECT_NE(io::source_checksum(x1, y), base);
    Array2d y1 = y;
    // The two zeros compare equal but differ in their sign bit. They are tested against each other
    // because y(3, 1) is -23 in the base, which would differ from either.
    y1(3, 1) = 0.0 * -1.0; // -0 is not 0
    Array2d y0 = y;
    y0(3, 1) = 0.0;
    EXPECT_NE(io::source_checksum(x, y1), io::source_checksum(x, y0));

    // The checksum of an empty grid is the bare starting value, so the sizes are not part of the
    // hash and have to be kept beside it.
    const io::mapping_source s = io::mapping_source_of(x, y);
    EXPECT_EQ(s.ni, 3);
    EXPECT_EQ(s.nj, 2);
    EXPECT_EQ(s.checksum, base);
}

namespace {

/// A found file against present target coordinates and source: what the check says.
struct CheckCase {
    const char* name;
    // The present target is 3 x 2 in all cases; other sizes here make the file the one that
    // differs.
    int file_ni, file_nj;                            // grid the file was written for
    bool with_source;                                // the file stores its source grid
    // It receives copies of the written coordinates by reference and changes them in place.
    std::function<void(Array2d&, Array2d&)> present; // how the present target differs from the written one
    int src_ni, src_nj;                              // present source: its sizes
    const char* src_checksum;                        // and checksum
    // The messages are compared in order, and an empty list means that the file fits.
    std::vector<std::string> expected;
};

[[maybe_unused]] void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class MappingCheckTable : public MappingCheck, public ::testing::WithParamInterface<CheckCase> {};

void unchanged(Array2d&, Array2d&) {}

// A case appends the number of differing points, the first of them, and its value in the file and
// now.
const std::string lon_text = "its \"lon\" differs from the target longitudes by more than 1e-06 degree at ";
const std::string lat_text = "its \"lat\" differs from the target latitudes by more than 1e-06 degree at ";

} // namespace

TEST_P(MappingCheckTable, TellsWhatDiffers) {
    const CheckCase& c = GetParam();
    const Written w(c.file_ni, c.file_nj);
    w.write(ms_, "zirmo_mapping_a-b.nc", c.with_source ? std::optional(source_24x23) : std::nullopt);
    // The bytes are kept to show that the check only reads the file.
    const std::string before = file_bytes("zirmo_mapping_a-b.nc");
    const Written now(3, 2);
    Array2d lon = now.lon, lat = now.lat;
    c.present(lon, lat);
    const io::mapping_source source{c.src_ni, c.src_nj, c.src_checksum};

    std::vector<std::string> got;
    // Misfits are returned, not printed, and the program is not stopped: the caller decides what
    // follows from them.
    const Outcome o = run_captured([&] { got = io::check_mapping_ab("zirmo_mapping_a-b.nc  ", lon, lat, source); });
    ASSERT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(file_bytes("zirmo_mapping_a-b.nc"), before);
}

// A file without a source passes even against a present source of 10 x 10 points, as there is
// nothing to compare. When the dimensions differ, the coordinates are not compared and give no
// message of their own, while the source sizes and the checksum are still tested, so
// "EverythingElse" yields three messages.
INSTANTIATE_TEST_SUITE_P(
    Table, MappingCheckTable,
    ::testing::Values(
        CheckCase{"SameGrids", 3, 2, true, unchanged, 24, 23, "0123456789abcdef", {}},
        CheckCase{"WithoutSourceCheckedOnTheRest", 3, 2, false, unchanged, 10, 10, "ffffffffffffffff", {}},
        CheckCase{"WithinTolerance",
                  3,
                  2,
                  true,
                  [](Array2d& lon, Array2d& lat) {
                      // Both changes stay just inside the tolerance of 1e-06, one upward and one
                      // downward, so the size of the difference counts and not its sign.
                      lon(2, 1) += 0.9E-6;
                      lat(3, 2) -= 0.9E-6;
                  },
                  24,
                  23,
                  "0123456789abcdef",
                  {}},
        CheckCase{"LongitudeBeyondTolerance",
                  3,
                  2,
                  true,
                  [](Array2d& lon, Array2d&) { lon(2, 1) += 1.1E-6; },
                  24,
                  23,
                  "0123456789abcdef",
                  {lon_text + "1 of 6 points, first at (2, 1): 355.0 in the file, 355.0000011 now"}},
        CheckCase{"AnotherTarget",
                  3,
                  2,
                  true,
                  [](Array2d& lon, Array2d& lat) {
                      // A full turn leads to the same meridian but still counts as a difference:
                      // 352.5 in the file does not match -7.5.
                      for (double& v : lon.values()) v -= 360.0;
                      // Points 1 and 3 of row 2 change and point 2 does not, which gives 2 of 6,
                      // with (1, 2) first in storage order.
                      lat(1, 2) = 0.5;
                      lat(3, 2) = 0.5;
                  },
                  24,
                  23,
                  "0123456789abcdef",
                  {lon_text + "6 of 6 points, first at (1, 1): 352.5 in the file, -7.5 now",
                   lat_text + "2 of 6 points, first at (1, 2): -7.375 in the file, 0.5 now"}},
        CheckCase{"AnotherTargetShape",
                  4,
                  2,
                  true,
                  unchanged,
                  24,
                  23,
                  "0123456789abcdef",
                  {"its dimensions x, y, n2, n3 are 4 2 2 3, the present target grid needs 3 2 2 3"}},
        CheckCase{"AnotherSourceShape",
                  3,
                  2,
                  true,
                  unchanged,
                  24,
                  21,
                  "0123456789abcdef",
                  {"it was built for a source grid of 24 x 23 points, the present source grid has 24 x 21"}},
        CheckCase{"OtherSourceCoordinates",
                  3,
                  2,
                  true,
                  unchanged,
                  24,
                  23,
                  "0123456789abcdee",
                  {"it was built from other source coordinates: checksum 0123456789abcdef in the file, "
                   "0123456789abcdee now"}},
        CheckCase{"EverythingElse",
                  3,
                  3,
                  true,
                  unchanged,
                  1,
                  1,
                  "x",
                  {"its dimensions x, y, n2, n3 are 3 3 2 3, the present target grid needs 3 2 2 3",
                   "it was built for a source grid of 24 x 23 points, the present source grid has 1 x 1",
                   "it was built from other source coordinates: checksum 0123456789abcdef in the file, x now"}}),
    CaseName{});

TEST_F(MappingCheck, CoordinatesThatAreNotNumbersAgreeOnlyWithEachOther) {
    Written w(3, 2);
    w.lon(1, 1) = std::numeric_limits<double>::quiet_NaN();
    // No source is stored, so only the target coordinates can cause a misfit here.
    w.write(ms_, "nan.nc", {});
    Array2d lon = w.lon;
    EXPECT_TRUE(io::check_mapping_ab("nan.nc", lon, w.lat, source_24x23).empty());
    // A comparison with NaN is false, so a bare "difference greater than the tolerance" would let
    // this point pass; it must be reported all the same.
    lon(1, 1) = 352.5;
    EXPECT_EQ(io::check_mapping_ab("nan.nc", lon, w.lat, source_24x23),
              std::vector<std::string>{lon_text + "1 of 6 points, first at (1, 1): NaN in the file, 352.5 now"});
}

TEST_F(MappingCheck, FileWithoutTheGridPartsOrWithOddSourceAttributesIsTold) {
    // n2 is left out and both source attributes have the wrong type, a text for the sizes and a
    // number for the checksum. lon is absent too but goes unmentioned: with a dimension lacking,
    // the variables are not looked at.
    ncgen("netcdf m { dimensions: x = 3 ; y = 2 ; n3 = 3 ; variables: int metrics(n3, y, x) ; double lat(y, x) ;"
          " :source_sizes = \"24 23\" ; :source_checksum = 5 ; }",
          "odd.nc");
    const Written w(3, 2);
    EXPECT_EQ(io::check_mapping_ab("odd.nc", w.lon, w.lat, source_24x23),
              (std::vector<std::string>{"it has no dimension \"n2\"",
                                        "its attribute \"source_sizes\" does not hold "
                                        "two integers",
                                        "its attribute \"source_checksum\" is not a text"}));
    // The latitudes are those of Written(3, 2), row by row from -10 + 1.25 + 0.125 = -8.625, so
    // only lon and the three sizes are at fault. The absent checksum is no misfit.
    ncgen("netcdf m { dimensions: x = 3 ; y = 2 ; n2 = 2 ; n3 = 3 ; variables: double lat(y, x) ;"
          " :source_sizes = 24, 23, 1 ; data: lat = -8.625, -8.5, -8.375, -7.375, -7.25, -7.125 ; }",
          "nolon.nc");
    EXPECT_EQ(io::check_mapping_ab("nolon.nc", w.lon, w.lat, source_24x23),
              (std::vector<std::string>{"it has no variable \"lon\"",
                                        "its attribute \"source_sizes\" does not hold two integers"}));
}

TEST_F(MappingCheck, FileThatCannotBeOpenedDoesNotFit) {
    // Not NetCDF at all, and a mapping file cut short: the caller refuses either, saying what to do.
    const Written w(3, 2);
    // The temporary stream is destroyed at the end of the statement, so the text is on disk before
    // the library looks at it.
    std::ofstream("text.nc") << "not a NetCDF file\n";
    const std::string cf = "cut.nc";
    w.write(ms_, cf, source_24x23);
    const std::uintmax_t whole = std::filesystem::file_size(cf);
    // The first half keeps the beginning of a valid file, so this case differs from the text file,
    // which was never NetCDF.
    std::filesystem::resize_file(cf, whole / 2);
    for (const std::string& file : {std::string("text.nc"), cf}) {
        SCOPED_TRACE(file);
        int ncid = 0;
        // The library is asked for each file separately, since the two may be refused with
        // different codes.
        const int refused = nc_open(file.c_str(), NC_NOWRITE, &ncid);
        ASSERT_NE(refused, NC_NOERR);
        std::vector<std::string> misfits;
        // Unlike rd_mapping_ab, which stops on a file it cannot open, the check returns normally
        // with a single misfit that quotes the library's reason.
        const Outcome o = run_captured([&] { misfits = io::check_mapping_ab(file, w.lon, w.lat, source_24x23); });
        EXPECT_FALSE(o.stopped);
        EXPECT_TRUE(o.lines.empty());
        EXPECT_EQ(misfits, (std::vector<std::string>{"it cannot be read (" + std::string(nc_strerror(refused)) +
                                                     "): it is cut short, damaged or not NetCDF"}));
    }
}
