// io_ezcdf: the field readers, their unpacking and the file held open across a loop of records.
#include "netcdf_io/io_ezcdf.hpp"

#include "netcdf_io/test_io_ezcdf_helpers.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

namespace io = zirmo::io_ezcdf;
using namespace zirmo::test;
using zirmo::Array1d;
using zirmo::Array1f;
using zirmo::Array2d;
using zirmo::Array2f;
using zirmo::Array3f;

namespace {

// Each test asks for its own input by CDL file name. The returned path serves twice, as the
// argument of the readers and inside the expected messages, so both must come from the same call.
class Readers : public EzcdfTest {
  protected:
    std::string regular() { return ncgen_fixture("io_ezcdf_regular.cdl", "regular.nc"); }
    std::string curvilinear() { return ncgen_fixture("io_ezcdf_curvilinear.cdl", "curvi.nc"); }
};

// The opening and closing lines say GETVAR_2D for both precisions, while warnings and error
// reports name GETVAR_2D_R4 or GETVAR_2D_R8. One pair of helpers therefore serves both 2-D
// readers.
Lines opening(const std::string& cf) { return {" ", "  --- GETVAR_2D: opening file " + cf + " !"}; }
// The blank line comes last here and first in opening(), so a complete read is framed by blank
// lines. The 3-D reader prints no trailing blank line, which is why its tests spell out their own
// lines.
Lines closing(const std::string& cf) { return {"  --- GETVAR_2D: closing file " + cf + " !", " "}; }

/// "sst" of the regular fixture: stored 100*t + 10*j + i, unpacked in single precision.
float sst_value(int i, int j, int t) { return static_cast<float>(100 * t + 10 * j + i) * 0.01f + 20.0f; }

/// "votemper" of the curvilinear fixture.
float votemper_value(int i, int j, int k, int t) { return static_cast<float>(1000 * t + 100 * k + 10 * j + i); }

} // namespace

// ---- 1-D readers ---------------------------------------------------------------------------

TEST_F(Readers, OneDimensionalReadersReadTheFirstValuesUnpacked) {
    const std::string cf = ncgen_fixture("io_ezcdf_fixed.cdl", "fixed.nc");
    // The array's length sets how many values are requested: ten here and five for vec8 below. A
    // variable longer than the array is no error.
    Array1d x(10);
    const Outcome o = run_captured([&] { io::getvar_1d_r8(cf, "vec12", x); });
    ASSERT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());
    // The offset 0.5 is exact in single precision, so widening it loses nothing and strict
    // equality holds: x(1) is 1.5 and x(10) is 10.5.
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(x(i), double(i) + double(0.5f)) << i;

    Array1f y(5);
    io::getvar_1d_r4(cf, "vec8", y);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(y(i), static_cast<float>(i)) << i;
}

TEST_F(Readers, OneDimensionalReaderStopsWhenTheVariableIsShorter) {
    const std::string cf = ncgen_fixture("io_ezcdf_fixed.cdl", "fixed.nc");
    // Five values of vec8 can be read, but ten run past its end. The reader does not shorten the
    // request; the library's NC_EEDGE becomes a fatal stop.
    Array1f y(10);
    const Outcome o = run_captured([&] { io::getvar_1d_r4(cf, "vec8", y); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines, sherr_block("GETVAR_1D_R4", cf, "vec8", NC_EEDGE));
}

// A double-precision reader widens the single-precision scale factor: 0.001 is applied as
// 0.0010000000474974513.
TEST_F(Readers, DoublePrecisionReadersUnpackWithTheWidenedAttributes) {
    const std::string cf = curvilinear();
    // nav_lon has two dimensions, as the 3 by 2 read below shows. The 1-D reader takes its first
    // three values, which are the row j = 1.
    Array1d lon(3);
    io::getvar_1d_r8(cf, "nav_lon", lon);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(lon(i), (10000.0 + 1000.0 * i) * double(0.001f)) << i;
    // The first value is 11000 * 0.0010000000474974513, about 11.00000052. Exactly 11.0 would mean
    // that the scale factor had been treated as the decimal 0.001 or the result rounded to single
    // precision.
    EXPECT_NE(lon(1), 11.0);

    Array2d lon2(3, 2);
    // Level 0 and record 0 stand for "none given", the form used for a field that has only the two
    // horizontal dimensions.
    const Outcome o = run_captured([&] { io::getvar_2d_r8(cf, "nav_lon", 0, 0, lon2); });
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(o.lines, concat(opening(cf), closing(cf)));
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(lon2(i, j), (10000.0 * j + 1000.0 * i) * double(0.001f));
}

// ---- packing ----------------------------------------------------------------------------------

struct PackingCase {
    const char* name; // the variable
    // A stored 1 makes the attributes visible in the result: pk_offset gives 11, so 10 was added.
    // If pk_both has that same offset, 12 is 1 * 2 + 10, whereas adding before scaling would give
    // (1 + 10) * 2 = 22.
    float expected;   // every stored value is 1
};

// Names the case in test listings.
[[maybe_unused]] void PrintTo(const PackingCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one already inherited through Readers.
class Packing : public Readers, public ::testing::WithParamInterface<PackingCase> {};

TEST_P(Packing, ScaleThenOffsetEachWhenPresent) {
    const auto& c = GetParam();
    const std::string cf = regular();
    Array2f x(4, 3);
    const Outcome o = run_captured([&] { io::getvar_2d_r4(cf, c.name, 0, 0, x); });
    ASSERT_FALSE(o.stopped);
    for (float v : x.values()) EXPECT_EQ(v, c.expected);
    Array2d xd(4, 3);
    (void)run_captured([&] { io::getvar_2d_r8(cf, c.name, 0, 0, xd); });
    // The expected values are small whole numbers, exact in both precisions, so the double reader
    // can be held to the same table without a tolerance.
    for (double v : xd.values()) EXPECT_EQ(v, double(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, Packing,
                         ::testing::Values(PackingCase{"pk_both", 12.0f}, PackingCase{"pk_offset", 11.0f},
                                           PackingCase{"pk_none", 1.0f},
                                           // several values: the first of each
                                           PackingCase{"pk_multi", 12.0f},
                                           // a text scale factor is no scale factor
                                           PackingCase{"pk_text", 1.0f}),
                         CaseName{});

// ---- the loop over records ----------------------------------------------------------------------

TEST_F(Readers, RecordLoopOpensTheFileOnceAndClosesItAfterTheLast) {
    const std::string cf = regular();
    const int lt = 2;
    Array2f x(4, 3);
    // Construction prints nothing and opens nothing yet: the opening lines are expected in the
    // output captured around the first read.
    io::reader_2d_r4 r(cf, "sst");
    int ncid = 0;
    for (int jt = 1; jt <= lt; ++jt) {
        // Zero can't pass for a field value, since the smallest expected one is 111 * 0.01 + 20,
        // about 21.11. An element the read leaves out is therefore noticed.
        x.fill(0.0f);
        const Outcome o = run_captured([&] {
            r.read(0, jt, x);
            // Closing inside the same capture as the last read puts the closing lines in that
            // iteration's output. It also shows that the last read did not open the file again, as
            // no opening lines may appear beside them.
            if (jt == lt) r.close();
        });
        ASSERT_FALSE(o.stopped);
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 4; ++i) EXPECT_EQ(x(i, j), sst_value(i, j, jt)) << i << ' ' << j << ' ' << jt;
        if (jt == 1) {
            EXPECT_EQ(o.lines, opening(cf));
            ASSERT_TRUE(r.is_open());
            // The id is kept outside the reader because close() sets the reader's own copy to 0.
            // Without it the library could not be asked about the file afterwards.
            ncid = r.handles().ncid();
            EXPECT_TRUE(file_is_open(ncid));
        } else {
            EXPECT_EQ(o.lines, closing(cf));
            EXPECT_FALSE(r.is_open());
            EXPECT_EQ(r.handles().ncid(), 0);
            EXPECT_EQ(r.handles().varid(), 0);
            // Zeroed handles alone would not prove that the file was released, so the library is
            // asked about the saved id as well.
            EXPECT_FALSE(file_is_open(ncid));
        }
    }
}

TEST_F(Readers, RecordWindowOpensAtItsFirstAndClosesAtItsLastRecord) {
    const std::string cf = curvilinear();
    Array2f x(3, 2);
    io::reader_2d_r4 r(cf, "votemper");
    Lines all;
    // The loop starts at record 2, so opening must depend on the first read made and not on record
    // number 1.
    for (int jt = 2; jt <= 3; ++jt) {
        const Outcome o = run_captured([&] {
            r.read(4, jt, x);
            if (jt == 3) r.close();
        });
        ASSERT_FALSE(o.stopped);
        // Collecting the lines of both reads lets one comparison after the loop cover their order
        // and rule out a second opening or a stray warning.
        all = concat(all, o.lines);
        if (jt == 2) {
            EXPECT_TRUE(file_is_open(r.handles().ncid()));
        }
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= 3; ++i) EXPECT_EQ(x(i, j), votemper_value(i, j, 4, jt));
    }
    EXPECT_EQ(all, concat(opening(cf), closing(cf)));
    EXPECT_FALSE(r.is_open());
}

TEST_F(Readers, ThreeDimensionalLoopReadsEveryLevelOfEachRecord) {
    const std::string cf = curvilinear();
    // The third extent decides how many levels are read when no range is given. Four covers every
    // level of votemper, since level 5 is refused as too large in the failure table.
    Array3f x(3, 2, 4);
    io::reader_3d r(cf, "votemper");
    Lines all;
    for (int jt = 1; jt <= 3; ++jt) {
        const Outcome o = run_captured([&] {
            r.read(jt, x);
            if (jt == 3) r.close();
        });
        ASSERT_FALSE(o.stopped);
        all = concat(all, o.lines);
        if (jt < 3) {
            EXPECT_TRUE(file_is_open(r.handles().ncid()));
        }
        for (int k = 1; k <= 4; ++k)
            for (int j = 1; j <= 2; ++j)
                for (int i = 1; i <= 3; ++i) EXPECT_EQ(x(i, j, k), votemper_value(i, j, k, jt));
    }
    // No blank line follows the closing line of the 3-D reader.
    EXPECT_EQ(all,
              (Lines{" ", "  --- GETVAR_3D: opening file " + cf + " !", "  --- GETVAR_3D: closing file " + cf + " !"}));
    EXPECT_FALSE(r.is_open());
}

TEST_F(Readers, ThreeDimensionalReaderTakesFirstLevelsOrALevelRange) {
    const std::string cf = curvilinear();
    // Two levels in the array and no range given: levels 1 and 2 are read. Record 0 falls back to
    // the first record, hence the last argument 1 in the expected values.
    Array3f first(3, 2, 2);
    (void)run_captured([&] { io::getvar_3d(cf, "votemper", 0, first); });
    Array3f range(3, 2, 3);
    // No votemper value is negative, so -1 marks the elements that the read must leave alone.
    range.fill(-1.0f);
    (void)run_captured([&] { io::getvar_3d(cf, "votemper", 0, range, 2, 2); });
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(first(i, j, 1), votemper_value(i, j, 1, 1));
            EXPECT_EQ(first(i, j, 2), votemper_value(i, j, 2, 1));
            // jz2 levels from level jz1, into the first jz2 levels of the array
            EXPECT_EQ(range(i, j, 1), votemper_value(i, j, 2, 1));
            // With jz1 = 2 and jz2 = 2, levels 2 and 3 go to positions 1 and 2. For example,
            // range(1, 1, 2) holds level 3 of record 1, which is 1000 + 300 + 10 + 1 = 1311.
            EXPECT_EQ(range(i, j, 2), votemper_value(i, j, 3, 1));
            // Only two levels were requested for an array of three, so the third keeps its fill
            // value.
            EXPECT_EQ(range(i, j, 3), -1.0f);
        }
}

// A one-call read that stands for one of a loop over lt records closes the file, printing the
// closing lines only as the loop's last read would (record lt, or no record); without lt, always.
TEST_F(Readers, OneCallReadOfALoopPrintsTheClosingLinesOnlyAtItsLastRecord) {
    const std::string cf = regular();
    const std::string cf3 = curvilinear();
    const Lines closing3 = {"  --- GETVAR_3D: closing file " + cf3 + " !"};
    const Lines opening3 = {" ", "  --- GETVAR_3D: opening file " + cf3 + " !"};
    // Closing lines are due when jt equals lt, when jt is 0, or when lt is absent. Record 1 of 2
    // is the one case that must stay silent.
    const struct {
        int jt;
        std::optional<int> lt;
        bool closing;
    } cases[] = {{1, 2, false}, {2, 2, true}, {1, 1, true}, {0, 3, true}, {1, std::nullopt, true}};
    for (const auto& c : cases) {
        // A missing lt shows as -1 in the trace, which no case uses as a real count.
        SCOPED_TRACE(::testing::Message() << "jt " << c.jt << ", lt " << c.lt.value_or(-1));
        Array2f x(4, 3);
        const Outcome o = run_captured([&] { io::getvar_2d_r4(cf, "sst", 0, c.jt, x, c.lt); });
        ASSERT_FALSE(o.stopped);
        EXPECT_EQ(o.lines, c.closing ? concat(opening(cf), closing(cf)) : opening(cf));
        // Record 0 reads record 1, hence the lower bound of 1. For jt = 2 the stored number is 200
        // + 30 + 2 = 232, so about 22.32 is expected.
        EXPECT_EQ(x(2, 3), sst_value(2, 3, std::max(c.jt, 1)));
        Array3f y(3, 2, 4);
        // The two empty arguments leave the level range unset, so that lt can be passed while the
        // array's four levels are read from level 1.
        const Outcome o3 = run_captured([&] { io::getvar_3d(cf3, "votemper", c.jt, y, {}, {}, c.lt); });
        ASSERT_FALSE(o3.stopped);
        EXPECT_EQ(o3.lines, c.closing ? concat(opening3, closing3) : opening3);
    }
    // The file is closed all the same: the library opens the next file under the same id.
    int before = 0;
    // Opening and closing the file directly records which id the library hands out at this point.
    // The read in between uses record 1 of 2, the case without closing lines, where printed output
    // can't show whether the file was closed. A file left open would keep its id, and the next
    // open would get another one.
    ASSERT_EQ(nc_open(cf.c_str(), NC_NOWRITE, &before), NC_NOERR);
    nc_close(before);
    Array2f x(4, 3);
    (void)run_captured([&] { io::getvar_2d_r4(cf, "sst", 0, 1, x, 2); });
    int after = 0;
    ASSERT_EQ(nc_open(cf.c_str(), NC_NOWRITE, &after), NC_NOERR);
    nc_close(after);
    EXPECT_EQ(after, before);
}

// A fatal stop in the middle of a loop leaves the file to the reader, which closes it when it
// goes.
TEST_F(Readers, RecordBeyondTheLastStopsAndTheReaderClosesTheFile) {
    const std::string cf = regular();
    Array2f x(4, 3);
    int ncid = 0;
    {
        // The reader lives in this inner block and outside the captured calls, so it outlasts the
        // fatal stop and goes at the closing brace. The id is declared outside the block to be
        // checked after that.
        io::reader_2d_r4 r(cf, "sst");
        (void)run_captured([&] { r.read(0, 1, x); });
        ncid = r.handles().ncid();
        ASSERT_TRUE(file_is_open(ncid));
        (void)run_captured([&] { r.read(0, 2, x); });
        // Record 2 was read just before, so record 3 fails for its number alone and not because
        // the file could not be read.
        const Outcome o = run_captured([&] { r.read(0, 3, x); });
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.lines, sherr_block("GETVAR_2D_R4", cf, "sst", NC_EINVALCOORDS));
        // The stop itself does not close the file; that happens when the reader is destroyed, as
        // the check after the block shows.
        EXPECT_TRUE(file_is_open(ncid));
    }
    EXPECT_FALSE(file_is_open(ncid));
}

TEST_F(Readers, RecordWithoutLevelsOfAFieldWithoutRecordsReadsTheWholeField) {
    const std::string cf = regular();
    Array2f x(4, 3);
    io::reader_2d_r4 r(cf, "pk_both");
    for (int jt = 1; jt <= 2; ++jt) {
        // Both records must give 12, so without this reset the second pass would succeed on values
        // left from the first even if nothing were read.
        x.fill(0.0f);
        const Outcome o = run_captured([&] {
            r.read(0, jt, x);
            if (jt == 2) r.close();
        });
        ASSERT_FALSE(o.stopped);
        for (float v : x.values()) EXPECT_EQ(v, 12.0f);
    }
    EXPECT_FALSE(r.is_open());
}

TEST_F(Readers, NoRecordOfAFieldWithRecordsReadsTheFirst) {
    const std::string cf = regular();
    Array2f x(4, 3);
    (void)run_captured([&] { io::getvar_2d_r4(cf, "sst", 0, 0, x); });
    // The sst field does have records, so asking for none is taken as record 1 and not as a
    // request for the whole variable.
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(x(i, j), sst_value(i, j, 1));
}

TEST_F(Readers, LevelOfAFieldWithoutLevelsIsWarnedAboutAndIgnored) {
    const std::string cf = regular();
    Array2f x(4, 3);
    // Only the level is dropped; the record must survive the correction. That is why record 2 is
    // requested: falling back to record 1 would show in the values.
    const Outcome o = run_captured([&] { io::getvar_2d_r4(cf, "sst", 1, 2, x); });
    ASSERT_FALSE(o.stopped);
    // The warning stands between the opening and closing lines, so the missing level dimension is
    // noticed only once the file is open.
    EXPECT_EQ(o.lines,
              concat(concat(opening(cf), {"  *** warning: GETVAR_2D_R4 => there is actually no levels for sst in " + cf,
                                          "               => fixing it..."}),
                     closing(cf)));
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(x(i, j), sst_value(i, j, 2));

    // The double-precision reader names itself in the warning.
    const std::string cv = curvilinear();
    Array2d lat(3, 2);
    const Outcome o8 = run_captured([&] { io::getvar_2d_r8(cv, "nav_lat", 1, 0, lat); });
    ASSERT_FALSE(o8.stopped);
    EXPECT_EQ(
        o8.lines,
        concat(concat(opening(cv), {"  *** warning: GETVAR_2D_R8 => there is actually no levels for nav_lat in " + cv,
                                    "               => fixing it..."}),
               closing(cv)));
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(lat(i, j), double(10 * j + i));
}

TEST_F(Readers, LevelAndRecordOfAFourDimensionalField) {
    const std::string cf = curvilinear();
    Array2f x(3, 2);
    (void)run_captured([&] { io::getvar_2d_r4(cf, "votemper", 3, 2, x); });
    // Level and record differ so that swapping them can't go unnoticed: x(1, 1) must be 2000 + 300
    // + 11 = 2311, while level 2 of record 3 would give 3211.
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(x(i, j), votemper_value(i, j, 3, 2));
}

TEST_F(Readers, FieldIsReadIntoAWindowOfALargerArrayOnly) {
    const std::string cf = regular();
    Array2f big(6, 5);
    // The fill value lies outside the field's range, so any write beyond the window shows up.
    big.fill(-5.0f);
    (void)run_captured([&] { io::getvar_2d_r4(cf, "sst", 0, 0, big.section(2, 5, 2, 4)); });
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 6; ++i) {
            // The bounds of section() are inclusive: columns 2 to 5 and rows 2 to 4 make the 4 by
            // 3 shape of sst. Element (2, 2) of the large array thus receives (1, 1) of the field,
            // and (5, 4) receives (4, 3).
            const bool inside = i >= 2 && i <= 5 && j >= 2 && j <= 4;
            EXPECT_EQ(big(i, j), inside ? sst_value(i - 1, j - 1, 1) : -5.0f) << i << ' ' << j;
        }
}

// The three-dimensional reader on a field without time prints the warning of a file
// without an unlimited dimension at every read.
TEST_F(Readers, EveryReadOfALevelledFieldWithoutUnlimitedWarns) {
    const std::string cf = ncgen_fixture("io_ezcdf_fixed.cdl", "fixed.nc");
    Array3f x(3, 2, 2);
    // Two separate calls show that the warning is not limited to its first occurrence. It also
    // comes ahead of the opening lines, unlike the warning about missing levels.
    for (int n = 0; n < 2; ++n) {
        const Outcome o = run_captured([&] { io::getvar_3d(cf, "v3", 0, x); });
        ASSERT_FALSE(o.stopped);
        EXPECT_EQ(o.lines,
                  concat(concat(no_unlimited_warning(cf, "v3"), {" ", "  --- GETVAR_3D: opening file " + cf + " !"}),
                         {"  --- GETVAR_3D: closing file " + cf + " !"}));
    }
    // This is the last element of the array, so the read has reached the end of each dimension.
    EXPECT_EQ(x(3, 2, 2), 223.0f);
}

// ---- the file held between reads ----------------------------------------------------------------

TEST_F(Readers, ReaderHoldsTheFileAcrossLevelsUntilItIsClosed) {
    const std::string cf = curvilinear();
    Array2f x(3, 2);
    io::reader_2d_r4 r(cf, "votemper");
    Outcome o = run_captured([&] { r.read(1, 1, x); });
    EXPECT_EQ(o.lines, opening(cf));
    EXPECT_TRUE(r.is_open());
    // Reading another level of the record neither opens nor closes the file.
    o = run_captured([&] { r.read(2, 1, x); });
    EXPECT_TRUE(o.lines.empty());
    EXPECT_TRUE(r.is_open());
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(x(i, j), votemper_value(i, j, 2, 1));
    o = run_captured([&] { r.close(); });
    EXPECT_EQ(o.lines, closing(cf));
    // After this close() the reader is empty, and a further call must be harmless: no stop and no
    // second pair of closing lines.
    EXPECT_FALSE(r.is_open());
    // A reader that holds no file closes nothing and prints nothing.
    o = run_captured([&] { r.close(); });
    EXPECT_FALSE(o.stopped);
    EXPECT_TRUE(o.lines.empty());

    // The double-precision reader prints the same opening and closing lines.
    Array2d xd(3, 2);
    o = run_captured([&] { io::getvar_2d_r8(cf, "nav_lat", 0, 0, xd); });
    EXPECT_EQ(o.lines, concat(opening(cf), closing(cf)));
}

TEST_F(Readers, ReadAfterCloseOpensTheFileAgain) {
    const std::string cf = curvilinear();
    Array2f x(3, 2);
    // One reader object goes through two open and close cycles, so close() must leave it able to
    // open the same file and find the variable again.
    io::reader_2d_r4 r(cf, "votemper");
    (void)run_captured([&] {
        r.read(1, 1, x);
        r.close();
    });
    // Only this second read is captured for comparison. Its opening lines prove a fresh opening,
    // and the values of record 2 show that the new handles work.
    const Outcome o = run_captured([&] { r.read(1, 2, x); });
    EXPECT_EQ(o.lines, opening(cf));
    ASSERT_TRUE(r.is_open());
    EXPECT_TRUE(file_is_open(r.handles().ncid()));
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(x(i, j), votemper_value(i, j, 1, 2));
}

// ---- failures ---------------------------------------------------------------------------------------

struct ReaderFailure {
    const char* name;
    const char* fixture;
    // The input file is generated while the test runs, so its path is unknown when the table is
    // built. Both the call and the expected lines are therefore functions of the path.
    std::function<void(const std::string& cf)> call;
    std::function<Lines(const std::string& cf)> expected;
};

// Names the case in test listings.
[[maybe_unused]] void PrintTo(const ReaderFailure& c, std::ostream* os) { *os << c.name; }

class ReaderFailures : public EzcdfTest, public ::testing::WithParamInterface<ReaderFailure> {};

TEST_P(ReaderFailures, StopWithTheirReport) {
    const auto& c = GetParam();
    const std::string cf = ncgen_fixture(c.fixture, "in.nc");
    const Outcome o = run_captured([&] { c.call(cf); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    // The whole output is compared, so the expected lines also fix how far a reader got. With
    // opening lines ahead of the report, the fault was found after opening; without them, before.
    EXPECT_EQ(o.lines, c.expected(cf));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReaderFailures,
    ::testing::Values(
        ReaderFailure{
            "WrongShape", "io_ezcdf_regular.cdl",
            [](const std::string& cf) {
                // The extents are swapped but still hold 12 values like the 4 by 3 field, so a
                // check of the total size alone would let this through.
                Array2f x(3, 4);
                io::getvar_2d_r4(cf, "sst", 0, 1, x);
            },
            [](const std::string& cf) { return print_err_lines("GETVAR_2D_R4", " PROBLEM #1 => sst in " + cf); }},
        ReaderFailure{
            "WrongShape3d", "io_ezcdf_curvilinear.cdl",
            [](const std::string& cf) {
                // The four levels fit; only the first extent, 2 instead of 3, is wrong.
                Array3f x(2, 2, 4);
                io::getvar_3d(cf, "votemper", 1, x);
            },
            [](const std::string& cf) { return print_err_lines("GETVAR_3D", " PROBLEM #1 => votemper in " + cf); }},
        // The shape is checked at every read of a loop, before the file is touched.
        ReaderFailure{"WrongShapeInALoop", "io_ezcdf_regular.cdl",
                      [](const std::string& cf) {
                          Array2f x(4, 3);
                          Array2f y(4, 2);
                          io::reader_2d_r4 r(cf, "sst");
                          r.read(0, 1, x);
                          // The first read succeeds and leaves the file open, so the report
                          // follows the opening lines of that read. No closing lines appear after
                          // the stop.
                          r.read(0, 2, y);
                      },
                      [](const std::string& cf) {
                          return concat(opening(cf), print_err_lines("GETVAR_2D_R4", " PROBLEM #1 => sst in " + cf));
                      }},
        ReaderFailure{"LevelBeyondTheLast", "io_ezcdf_curvilinear.cdl",
                      [](const std::string& cf) {
                          Array2d x(3, 2);
                          // The field has four levels. How many there are is learned from the
                          // file, so the opening lines come first, and the report names the
                          // double-precision reader.
                          io::getvar_2d_r8(cf, "votemper", 5, 1, x);
                      },
                      [](const std::string& cf) {
                          return concat(
                              {" ", "  --- GETVAR_2D: opening file " + cf + " !"},
                              print_err_lines("GETVAR_2D_R8", " you want extract a level greater than max value"));
                      }},
        ReaderFailure{"NegativeLevel", "io_ezcdf_curvilinear.cdl",
                      [](const std::string& cf) {
                          Array2f x(3, 2);
                          // Zero means that no level is given, so -1 is the first refused value.
                          // It is rejected from the arguments alone, before anything is opened.
                          io::getvar_2d_r4(cf, "votemper", -1, 1, x);
                      },
                      [](const std::string&) {
                          return print_err_lines(
                              "GETVAR_2D_R4", " you want extract a negative level or time record (jlev = -1, jt = 1)");
                      }},
        ReaderFailure{"NegativeRecord3d", "io_ezcdf_curvilinear.cdl",
                      [](const std::string& cf) {
                          Array3f x(3, 2, 4);
                          io::getvar_3d(cf, "votemper", -2, x);
                      },
                      [](const std::string&) {
                          return print_err_lines("GETVAR_3D", " you want extract a negative time record (jt = -2)");
                      }},
        ReaderFailure{"FewerLevelsThanTheArray", "io_ezcdf_curvilinear.cdl",
                      [](const std::string& cf) {
                          Array3f x(3, 2, 5);
                          // Unlike a single level that is too large, which the reader refuses in
                          // its own words, a whole block running past the last level is reported
                          // with the library's NC_EEDGE.
                          io::getvar_3d(cf, "votemper", 1, x);
                      },
                      [](const std::string& cf) {
                          return concat({" ", "  --- GETVAR_3D: opening file " + cf + " !"},
                                        sherr_block("GETVAR_3D", cf, "votemper", NC_EEDGE));
                      }},
        ReaderFailure{"LevelRangeLargerThanTheArray", "io_ezcdf_curvilinear.cdl",
                      [](const std::string& cf) {
                          Array3f x(3, 2, 2);
                          // The range is compared with the array before the file is opened: three
                          // levels would overrun an array of two, although the file itself could
                          // supply them.
                          io::getvar_3d(cf, "votemper", 1, x, 1, 3);
                      },
                      [](const std::string&) {
                          return print_err_lines("GETVAR_3D",
                                                 " you want extract 3 levels from level 1 into an array of 2 levels");
                      }}),
    CaseName{});
