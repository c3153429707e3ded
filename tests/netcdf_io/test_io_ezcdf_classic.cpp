#include "netcdf_io/io_ezcdf_classic.hpp"

#include "common/test_common.hpp"
#include "netcdf_io/io_ezcdf.hpp"

#include <gtest/gtest.h>

#include <netcdf.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace io = zirmo::io_ezcdf;
namespace nc = zirmo::io_ezcdf::nc;
using namespace zirmo::test;

namespace {

// Every value of every variable fills whole 4-byte words: the file holds no padding of values.
const std::string words_cdl = R"(netcdf words {
dimensions:
    x = 3 ;
    y = 2 ;
    time = UNLIMITED ;
variables:
    short s(y, x) ;
        s:units = "m" ;
        s:scale = 0.5f ;
        s:flags = 1b, 2b, 3b ;
    double time(time) ;
        time:units = "days since 2000-01-01" ;
    float v(time, y, x) ;
        v:_FillValue = -1.f ;
        v:pair = 1., 2. ;
    :title = "classic" ;
    :n = 5s ;
data:
    s = 1, 2, 3, 4, 5, 6 ;
    time = 1, 2, 3 ;
    v = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18 ;
}
)";

// A text of 3 characters, padded to 4 bytes in the file.
const std::string padded_cdl = R"(netcdf padded {
dimensions:
    x = 3 ;
variables:
    char c(x) ;
    int i(x) ;
data:
    c = "abc" ;
    i = 1, 2, 3 ;
}
)";

// Failures here are recorded without ending the test; an absent size comes back as 0, so the
// caller's comparisons still run instead of throwing.
std::uint64_t needed(const std::string& path) {
    int ncid = 0;
    EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    const std::optional<std::uint64_t> n = nc::classic_size_needed(ncid, {"TEST", path, "v"});
    nc_close(ncid);
    EXPECT_TRUE(n.has_value()) << path;
    return n.value_or(0);
}

/// The first `bytes` bytes of `from`, written as `to`.
void cut(const std::string& from, const std::string& to, std::uint64_t bytes) {
    // The temporary stream closes at the end of the statement, so the copy is complete on disk
    // before anything opens it. A second cut to the same name replaces the first.
    std::ofstream(to, std::ios::binary) << file_bytes(from).substr(0, bytes);
}

class ClassicFormats : public ::testing::TestWithParam<const char*> {};

TEST_P(ClassicFormats, HeaderAndValuesGiveTheSizeOfAWholeFile) {
    const ScratchDir scratch;
    const std::string words = ncgen(words_cdl, "words.nc", GetParam());
    // Equality can be exact because the values leave no gaps: 6 shorts take 12 bytes, and 3
    // records of one double and 6 floats take 3 * 32 = 96.
    EXPECT_EQ(needed(words), std::filesystem::file_size(words));
    // Padding is not counted: a whole file is never taken for a cut one.
    const std::string padded = ncgen(padded_cdl, "padded.nc", GetParam());
    EXPECT_LE(needed(padded), std::filesystem::file_size(padded));
    EXPECT_GE(needed(padded) + 4, std::filesystem::file_size(padded));
}

TEST_P(ClassicFormats, CutFileIsRefusedNamingItAndBothSizes) {
    const ScratchDir scratch;
    const std::string words = ncgen(words_cdl, "words.nc", GetParam());
    // A record stores time (8 bytes) and then v (24 bytes), so dropping 24 bytes removes exactly
    // the last record of v.
    const std::uint64_t size = std::filesystem::file_size(words);
    // Cut in the last record, and by one byte.
    for (const std::uint64_t kept : {size - 24, size - 1}) {
        SCOPED_TRACE(kept);
        cut(words, "cut.nc", kept);
        const Outcome o = run_captured([] { (void)io::dims("cut.nc", "v"); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        std::ostringstream m;
        m << "file cut.nc is truncated: it holds " << kept << " bytes, its header needs at least " << size;
        EXPECT_EQ(o.lines, error_lines("DIMS", "io_ezcdf", m.str()));
        // The readers refuse it too, under their own label.
        const Outcome r = run_captured([] {
            // All three values of time survive both cuts, so the refusal concerns the file as a
            // whole and not the variable asked for.
            zirmo::Array1d t(3);
            io::getvar_1d_r8("cut.nc", "time", t);
        });
        EXPECT_TRUE(r.stopped);
        // Fatal on a mismatch, since the next line indexes into the lines.
        ASSERT_EQ(r.lines.size(), 4U);
        EXPECT_EQ(r.lines[1], " ERROR in GETVAR_1D_R8 (io_ezcdf): ");
    }
    // The whole file reads.
    EXPECT_FALSE(run_captured([&] { (void)io::dims(words, "v"); }).stopped);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ClassicFormats, ::testing::Values("classic", "64-bit offset", "cdf5"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names: "64-bit offset" becomes "64_bit_offset".
                             std::string n = p.param;
                             for (char& ch : n)
                                 if (ch == ' ' || ch == '-') ch = '_';
                             return n;
                         });

// ---- Names longer than a netCDF name --------------------------------------------------------

/// The bytes of a CDF-1 file holding the dimension `dim` (3), the global text attribute `gatt`,
/// and the int variable `var` (dim) with the text attribute `vatt`, each text "t".
std::string classic_file(const std::string& dim, const std::string& gatt, const std::string& var,
                         const std::string& vatt) {
    std::string b = "CDF\x01";
    auto num = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((v >> s) & 0xFF);
    };
    auto name = [&](const std::string& n) {
        num(static_cast<std::uint32_t>(n.size()));
        b += n;
        b.append((4 - n.size() % 4) % 4, '\0');
    };
    auto text_attribute = [&](const std::string& n) {
        num(0x0C);
        num(1);
        name(n);
        num(NC_CHAR);
        num(1);
        b += std::string("t\0\0\0", 4);
    };
    num(0); // records
    num(0x0A);
    num(1);
    name(dim);
    num(3);
    text_attribute(gatt);
    num(0x0B);
    num(1);
    name(var);
    num(1);
    num(0); // its dimension
    text_attribute(vatt);
    num(NC_INT);
    num(12);                                             // bytes of its values
    num(static_cast<std::uint32_t>(b.size() + 4));       // where they begin: after this offset
    for (std::uint32_t v : {1U, 2U, 3U}) num(v);
    return b;
}

// The library copies a name of a classic header whole into the caller's buffer of a netCDF name
// (256 characters and its end): a damaged header declaring a longer one is refused before any
// name is asked for, whichever list holds it.
TEST(ClassicNames, AHeaderNamingBeyondANetCdfNameIsRefusedBeforeItsNamesAreRead) {
    const ScratchDir scratch;
    const std::string longest(NC_MAX_NAME, 'n');
    const std::string longer(NC_MAX_NAME + 1, 'n');
    const std::string far(400, 'n');
    {
        std::ofstream("fits.nc", std::ios::binary) << classic_file(longest, longest, longest, longest);
        zirmo::Array1d x(3);
        io::vatt_set att;
        const Outcome o = run_captured([&] {
            io::getvar_1d_r8("fits.nc", longest, x);
            EXPECT_EQ(io::getvar_attributes("fits.nc", longest, att), 1);
        });
        ASSERT_FALSE(o.stopped) << ::testing::PrintToString(o.lines);
        EXPECT_EQ(x(3), 3.0);
        EXPECT_EQ(att[0].att_name.str(), longest.substr(0, 128));
    }
    const struct {
        const char* where;
        std::string dim, gatt, var, vatt;
        std::size_t chars;
    } cases[] = {
        {"dimension", longer, "a", "v", "a", longer.size()},
        {"global attribute", "x", far, "v", "a", far.size()},
        {"variable", "x", "a", far, "a", far.size()},
        {"attribute of a variable", "x", "a", "v", longer, longer.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        std::ofstream("long.nc", std::ios::binary) << classic_file(c.dim, c.gatt, c.var, c.vatt);
        const Outcome o = run_captured([] { (void)io::dims("long.nc", "v"); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.lines, error_lines("DIMS", "io_ezcdf",
                                       "file long.nc is damaged: its header holds a name of " +
                                           std::to_string(c.chars) + " characters, more than the 256 of a netCDF name"));
    }
}

TEST(ClassicSize, NetCdf4FileIsLeftToItsLibrary) {
    const ScratchDir scratch;
    const std::string f = ncgen(words_cdl, "words4.nc", "nc4");
    int ncid = 0;
    ASSERT_EQ(nc_open(f.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    EXPECT_FALSE(nc::classic_size_needed(ncid, {"TEST", f, "v"}).has_value());
    nc_close(ncid);
}

} // namespace
