// io_ezcdf: missing values, variable texts and attribute sets.
#include "netcdf_io/io_ezcdf.hpp"

#include "netcdf_io/test_io_ezcdf_helpers.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <ostream>
#include <string>
#include <vector>

namespace io = zirmo::io_ezcdf;
using namespace zirmo::test;

namespace {

// Each helper call names one CDL source and the netCDF file to make from it, and hands back the
// path the tests read. Tests on missing values and variable texts use the first, those on
// attribute sets the second.
class Attributes : public EzcdfTest {
  protected:
    std::string missing() { return ncgen_fixture("io_ezcdf_missing.cdl", "missing.nc"); }
    std::string attributes() { return ncgen_fixture("io_ezcdf_attributes.cdl", "attributes.nc"); }
};

/// A set whose every field holds a marker, to see what a read leaves alone.
io::vatt_set marked_set() {
    io::vatt_set v;
    // Goes through entries() because iterating the set itself stops at the first "null" name, and
    // a fresh set is empty, so no entry would be marked.
    for (auto& e : v.entries()) {
        e.att_name = "marker";
        // The type 99, the length 77 and the number -3 are values the tests look for later: a
        // field that still holds its marker after a read was not written by that read.
        e.att_type = io::attribute_type_of(99);
        e.att_len = 77;
        e.att_text = "marker";
        e.att_values.fill(-3.0f);
    }
    return v;
}

/// Writes `vatt` onto a new variable "out" of a new file and returns the file's path.
std::string written(const io::vatt_set& vatt) {
    // The name is the same on each call and NC_CLOBBER replaces the file, so a caller has to read
    // one result before it writes the next set.
    const std::string cf = "written.nc";
    int ncid = 0;
    int dimid = 0;
    int varid = 0;
    // EXPECT and not ASSERT, since a fatal GoogleTest assertion can be used only in a function
    // that returns void.
    EXPECT_EQ(nc_create(cf.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid), NC_NOERR);
    EXPECT_EQ(nc_def_dim(ncid, "x", 2, &dimid), NC_NOERR);
    EXPECT_EQ(nc_def_var(ncid, "out", NC_FLOAT, 1, &dimid, &varid), NC_NOERR);
    // The file is still in define mode here, straight after the variable is defined; nc_close then
    // ends that mode and stores the attributes. The last three arguments name the caller, file and
    // variable for an error report.
    io::set_attributes_to_var(ncid, varid, vatt, "P2D_T", cf, "out");
    EXPECT_EQ(nc_close(ncid), NC_NOERR);
    return cf;
}

} // namespace

// ---- missing values -------------------------------------------------------------------------

struct MissCase {
    const char* name; // the variable
    bool lmv;
    // The attribute name the value is expected under, or "0" when no missing value is expected.
    const char* cmiss;
    // Compared only when lmv is true; the 0 in the other rows is a filler.
    float rmiss;
};

// Names the case in test listings.
[[maybe_unused]] void PrintTo(const MissCase& c, std::ostream* os) { *os << c.name; }

// Adds WithParamInterface rather than deriving from TestWithParam, because the fixture already has
// ::testing::Test as a base and a second one would make the class ambiguous.
class MissingValue : public Attributes, public ::testing::WithParamInterface<MissCase> {};

TEST_P(MissingValue, IsFoundUnderTheFirstNameThatHoldsANumber) {
    const auto& c = GetParam();
    const std::string cf = missing();
    io::miss_info m;
    const Outcome o = run_captured([&] { m = io::check_4_miss(cf, c.name); });
    // A stop inside the call would leave m as it was constructed, so the comparisons below make
    // sense only once the call is known to have returned.
    ASSERT_FALSE(o.stopped);
    EXPECT_EQ(m.lmv, c.lmv);
    EXPECT_EQ(m.cmiss, c.cmiss);
    if (c.lmv) {
        // The comparison is exact, so the expected number of the "packed" row is worked out in
        // float too: -32767 * 0.01 + 20, about -307.67. Doing that sum in double could differ in
        // the last bit.
        EXPECT_EQ(m.rmiss, c.rmiss);
        EXPECT_EQ(o.lines,
                  (Lines{" ",
                         "   *** CHECK_4_MISS: found missing value attribute " + std::string(c.cmiss) + " for " +
                             c.name + " !",
                         "       ( into " + cf + ")", "       => value = " + zirmo::console::real_text(c.rmiss), " "}));
    } else {
        // Finding no missing value is a normal result and prints nothing, in contrast to the five
        // lines, blank ones included, of a find.
        EXPECT_TRUE(o.lines.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MissingValue,
                         ::testing::Values(MissCase{"both", true, "_FillValue", -999.0f},
                                           // unpacked in single precision by the variable's own packing
                                           MissCase{"packed", true, "missing_value", -32767.0f * 0.01f + 20.0f},
                                           MissCase{"none", false, "0", 0.0f},
                                           MissCase{"no_underscore", true, "FillValue", 7.0f},
                                           MissCase{"lower_case", false, "0", 0.0f},
                                           MissCase{"last_name", true, "_Fillvalue", 9.0f},
                                           // a name that holds no number gives way to a later one
                                           MissCase{"first_text", true, "FillValue", 5.0f},
                                           MissCase{"several", true, "missing_value", 1.e20f},
                                           MissCase{"wide", true, "missing_value", 1.e20f}),
                         CaseName{});

// In the "first_text" row a name without a number gives way to a later one. Here no later name is
// left to try, so the search ends the run with status 1 instead of reporting "not found".
TEST_F(Attributes, MissingValueThatHoldsNoNumberUnderTheLastNameStops) {
    const std::string cf = missing();
    const Outcome o = run_captured([&] { (void)io::check_4_miss(cf, "last_text"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, print_err_lines("CHECK_4_MISS", "problem getting missing_value attribute"));
}

// ---- variable texts -----------------------------------------------------------------------------

TEST_F(Attributes, VariableTextsWithUnknownForThoseThatCannotBeRead) {
    const std::string cf = missing();
    struct Case {
        const char* cv;
        std::string cunit;
        std::string clnm;
    };
    // The two texts fall back separately: "numeric_units" loses its unit but keeps its long name.
    // The long unit is 4 * 100 = 400 characters, well over the 128 a set entry holds, and its four
    // letters show which part is wrong if the text is cut or shifted.
    const std::vector<Case> cases = {
        {"described", "degC", "sea surface temperature"},
        {"none", "K", "UNKNOWN"},
        {"both", "UNKNOWN", "UNKNOWN"},
        {"numeric_units", "UNKNOWN", "numbers"},
        {"string_units", "psu", "UNKNOWN"},
        {"long_units", std::string(100, 'A') + std::string(100, 'B') + std::string(100, 'C') + std::string(100, 'D'),
         "UNKNOWN"},
    };
    for (const auto& c : cases) {
        io::var_info info;
        const Outcome o = run_captured([&] { info = io::get_var_info(cf, c.cv); });
        ASSERT_FALSE(o.stopped) << c.cv;
        EXPECT_TRUE(o.lines.empty()) << c.cv;
        EXPECT_EQ(info.cunit, c.cunit) << c.cv;
        EXPECT_EQ(info.clnm, c.clnm) << c.cv;
    }
}

// ---- reading a set ------------------------------------------------------------------------------

// The set keeps its fixed layout of 20 entries; iterating visits those before the first entry
// named "null" (all 20 when none is), whatever the entries beyond hold.
TEST(AttributeSet, IteratesOverTheEntriesBeforeTheFirstFreeOne) {
    io::vatt_set v;
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.begin(), v.end());
    // size() is evaluated anew on each pass and is the index of the first free entry, so naming
    // that entry appends to the set: "units" goes to index 0, then "long_name" to index 1.
    for (const char* name : {"units", "long_name"}) v[static_cast<std::size_t>(v.size())].att_name = name;
    v[3].att_name = "beyond"; // after the free entry 3
    EXPECT_EQ(v.size(), 2);
    std::vector<std::string> names;
    for (const io::vatt_entry& e : v) names.push_back(e.att_name.str());
    EXPECT_EQ(names, (std::vector<std::string>{"units", "long_name"}));

    // With all 20 names filled no "null" is left to mark the end, so the size has to come from the
    // fixed capacity.
    for (io::vatt_entry& e : v.entries()) e.att_name = "a";
    EXPECT_EQ(v.size(), io::max_vatt);
    EXPECT_EQ(v.end() - v.begin(), io::max_vatt);
    // An entry holding a real attribute named "null" ends the set too.
    v[0].att_name = "null";
    EXPECT_TRUE(v.empty());
}

TEST_F(Attributes, SetHoldsTheAttributesInTheFilesOrder) {
    const std::string cf = attributes();
    // Starting from markers instead of a fresh set makes it visible which fields the read writes
    // and which it leaves.
    io::vatt_set v = marked_set();
    const int nb = io::getvar_attributes(cf, "three", v);
    EXPECT_EQ(nb, 3);
    EXPECT_EQ(v[0].att_name, "units");
    EXPECT_EQ(io::type_code(v[0].att_type), NC_CHAR);
    EXPECT_EQ(v[0].att_len, 1);
    EXPECT_EQ(v[0].att_text, "m");
    EXPECT_EQ(v[0].att_values[0], -3.0f); // a text leaves the numbers as they were
    // two 2-byte integers, delivered as single-precision values
    EXPECT_EQ(v[1].att_name, "valid_range");
    EXPECT_EQ(io::type_code(v[1].att_type), NC_SHORT);
    EXPECT_EQ(v[1].att_len, 2);
    // The text of a numeric attribute is reset to "null", so the old marker text cannot be taken
    // for its content.
    EXPECT_EQ(v[1].att_text, "null");
    EXPECT_EQ(v[1].att_values[0], 0.0f);
    EXPECT_EQ(v[1].att_values[1], 10.0f);
    // Two numbers were read, so the third slot keeps its marker; att_len tells how many slots
    // count.
    EXPECT_EQ(v[1].att_values[2], -3.0f);
    EXPECT_EQ(v[2].att_name, "long_name");
    EXPECT_EQ(v[2].att_text, "height");
    for (int n = 3; n < io::max_vatt; ++n) {
        EXPECT_EQ(v[n].att_name, "null") << n;
        EXPECT_EQ(v[n].att_text, "null") << n;
        // other fields of free entries are left alone
        EXPECT_EQ(io::type_code(v[n].att_type), 99) << n;
        EXPECT_EQ(v[n].att_len, 77) << n;
    }
}

TEST_F(Attributes, SetKeepsTheFirstTwentyAttributes) {
    const std::string cf = attributes();
    io::vatt_set v;
    // The return value is the number of entries held, so it cannot exceed the capacity of 20.
    EXPECT_EQ(io::getvar_attributes(cf, "many", v), io::max_vatt);
    for (int n = 1; n <= io::max_vatt; ++n) {
        const auto& e = v[static_cast<std::size_t>(n - 1)];
        std::string name = n < 10 ? "a0" : "a";
        name += std::to_string(n);
        EXPECT_EQ(e.att_name, name);
        // Odd attributes are floats and even ones texts: n = 7 is "a07" holding 7, n = 12 is "a12"
        // holding "t12". An entry out of place therefore fails on its name and on its content.
        if (n % 2 == 1) {
            EXPECT_EQ(io::type_code(e.att_type), NC_FLOAT);
            EXPECT_EQ(e.att_values[0], static_cast<float>(n));
        } else {
            EXPECT_EQ(e.att_text, std::string("t").append(std::to_string(n)));
        }
    }
}

TEST_F(Attributes, SetOfAVariableWithoutAttributesIsEmpty) {
    const std::string cf = attributes();
    io::vatt_set v = marked_set();
    // Even a read that finds no attributes resets the names and texts of all entries. This is what
    // lets one set be used for several reads without old entries showing through.
    EXPECT_EQ(io::getvar_attributes(cf, "bare", v), 0);
    EXPECT_TRUE(v.empty());
    for (const auto& e : v.entries()) {
        EXPECT_EQ(e.att_name, "null");
        EXPECT_EQ(e.att_text, "null");
    }
}

TEST_F(Attributes, LongTextsAndListsAreCutToTheEntry) {
    const std::string cf = attributes();
    io::vatt_set v;
    ASSERT_EQ(io::getvar_attributes(cf, "long_text", v), 1);
    std::string expected;
    // The letters run through the alphabet, so a shifted text would differ; the last one kept, at
    // n = 127, is 'a' + 23, an 'x'.
    for (int n = 0; n < 128; ++n) expected += static_cast<char>('a' + n % 26);
    EXPECT_EQ(v[0].att_text.str(), expected);
    // For a text att_len keeps the length in the file, 200, although the entry holds 128
    // characters. Code that takes att_len as the length of att_text would run past its end.
    EXPECT_EQ(v[0].att_len, 200);

    ASSERT_EQ(io::getvar_attributes(cf, "dozen", v), 1);
    // For numbers att_len is the count held, 9, unlike the length of a text.
    EXPECT_EQ(v[0].att_len, 9);
    for (int n = 0; n < 9; ++n) EXPECT_EQ(v[0].att_values[static_cast<std::size_t>(n)], static_cast<float>(n + 1));
}

TEST_F(Attributes, StringAttributesAreHeldAsText) {
    const std::string cf = attributes();
    io::vatt_set v;
    ASSERT_EQ(io::getvar_attributes(cf, "stringy", v), 2);
    EXPECT_EQ(io::type_code(v[0].att_type), NC_CHAR);
    EXPECT_EQ(v[0].att_text, "written by a current tool");
    // The length counts the characters of the text, 25, and not the number of strings, which is
    // what netCDF gives as the length of a string attribute.
    EXPECT_EQ(v[0].att_len, 25);
    EXPECT_EQ(io::type_code(v[1].att_type), NC_CHAR);
    EXPECT_EQ(v[1].att_text, "first");
    EXPECT_EQ(v[1].att_len, 5);
}

TEST_F(Attributes, NumberBeyondSinglePrecisionEndsTheRun) {
    const std::string cf = attributes();
    io::vatt_set v;
    const Outcome o = run_captured([&] { (void)io::getvar_attributes(cf, "wide", v); });
    EXPECT_TRUE(o.stopped);
    // netCDF gives NC_ERANGE when a stored number does not fit the float asked for, and the read
    // treats that as fatal rather than keeping the entry.
    EXPECT_EQ(o.lines, sherr_block("GETVAR_ATTRIBUTES", cf, "wide", NC_ERANGE));
}

// ---- replacing a text ------------------------------------------------------------------------------

TEST_F(Attributes, ForcedTextReplacesTheFirstEntryOfThatNameOnly) {
    const std::string cf = attributes();
    io::vatt_set base;
    ASSERT_EQ(io::getvar_attributes(cf, "three", base), 3);
    struct Case {
        const char* cattr;
        const char* cval;
        const char* units; // text of "units" afterwards
        const char* long_name;
    };
    const std::vector<Case> cases = {
        {"units", "degC  ", "degC", "height"},
        {"long_name", "temperature", "m", "temperature"},
        {"Units", "degC", "m", "height"},    // case matters
        {"comment", "added", "m", "height"}, // never adds an entry
    };
    for (const auto& c : cases) {
        // Each case works on its own copy, so a text replaced in one case cannot affect the next.
        io::vatt_set v = base;
        io::force_attr(c.cattr, c.cval, v);
        EXPECT_EQ(v[0].att_text, c.units) << c.cattr;
        EXPECT_EQ(v[2].att_text, c.long_name) << c.cattr;
        // Index 3 is the first free entry after the three that were read, the place where an added
        // "comment" would show.
        EXPECT_EQ(v[3].att_name, "null") << c.cattr;
        EXPECT_EQ(io::type_code(v[1].att_type), NC_SHORT) << c.cattr;
    }
    // A replaced number keeps its type and is still a number.
    io::vatt_set v = base;
    // Only the text changes: the type stays NC_SHORT and the values stay 0 and 10, so the new text
    // "1 2" is not parsed into numbers.
    io::force_attr("valid_range", "1 2", v);
    EXPECT_EQ(io::type_code(v[1].att_type), NC_SHORT);
    EXPECT_EQ(v[1].att_values[1], 10.0f);
    // An entry after the end of the set is never reached.
    v = base;
    // Index 3 is still free and ends the set, so this second "units" at index 4 lies outside it.
    v[4].att_name = "units";
    v[4].att_text = "far";
    io::force_attr("units", std::string(200, 'k'), v);
    EXPECT_EQ(v[0].att_text.str(), std::string(128, 'k'));
    EXPECT_EQ(v[4].att_text, "far");
}

// ---- what a writer copies -------------------------------------------------------------------------

namespace {

/// The names of the entries of `v`, in order.
std::vector<std::string> names_of(const io::vatt_set& v) {
    std::vector<std::string> n;
    for (const io::vatt_entry& e : v) n.push_back(e.att_name.str());
    return n;
}

} // namespace

// An attribute naming other variables travels only when the output holds every one it names; the
// words that end in ":" are keys, but for a grid mapping, whose keys are grid mappings themselves.
TEST(CopiedAttributes, AnAttributeNamingAVariableTheOutputLacksIsLeftOut) {
    const std::vector<std::string> held = {"lon", "lat", "time", "lev", "sst"};
    const struct {
        const char* name;
        const char* text;
        bool kept;
    } cases[] = {
        {"bounds", "time_bnds", false},
        {"bounds", "time", true},
        {"climatology", "climatology_bounds", false},
        {"grid_mapping", "rotated_pole", false},
        {"grid_mapping", "crs: lat lon", false},            // the grid mapping "crs" is not held
        {"grid_mapping", "lev: lat lon", true},             // every name held (a key taken as a name)
        {"grid_mapping", "lev: lat rlon", false},           // a coordinate not held
        {"ancillary_variables", "sst sst_error", false},
        {"ancillary_variables", "  time   lev ", true},
        {"cell_measures", "area: areacello", false},
        {"cell_measures", "area: sst", true},               // "area:" is a key, not a name
        {"formula_terms", "sigma: lev eta: zeta depth: h", false},
        {"formula_terms", "sigma: lev eta: sst", true},
        {"formula_terms", "", true},                         // names nothing
        {"Bounds", "time_bnds", true},                       // not the attribute: names are exact
        {"coordinates", "nav_lon nav_lat", true},            // the writer replaces it on the field
        {"long_name", "time_bnds", true},                    // a text that names nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = \"" + c.text + "\"");
        const io::vatt_set v = vatt_of({{"units", "K", {}}, {c.name, c.text, {}}, {"long_name", "t", {}}});
        for (const bool field : {false, true}) {
            const io::vatt_set out = io::copied_attributes(v, held, field);
            EXPECT_EQ(names_of(out), c.kept ? names_of(v) : (std::vector<std::string>{"units", "long_name"}));
        }
    }
    // A number under such a name names nothing.
    const io::vatt_set numbers = vatt_of({{"bounds", "", {1.0f}}});
    EXPECT_EQ(names_of(io::copied_attributes(numbers, held, false)), (std::vector<std::string>{"bounds"}));
}

// The source's valid range hides the values of the output field beyond it: it never goes onto the
// field, and stays on any other variable (a coordinate's is replaced by the writer's range).
TEST(CopiedAttributes, TheValidRangeStaysOffTheFieldOnly) {
    const io::vatt_set v = vatt_of({{"valid_range", "", {-1.8f, 35.0f}},
                                    {"units", "degC", {}},
                                    {"valid_min", "", {-1.8f}},
                                    {"bounds", "sst_bnds", {}},
                                    {"valid_max", "", {35.0f}},
                                    {"long_name", "sea surface temperature", {}}});
    const io::vatt_set field = io::copied_attributes(v, {"sst"}, true);
    EXPECT_EQ(names_of(field), (std::vector<std::string>{"units", "long_name"}));
    EXPECT_EQ(field[1].att_text.str(), "sea surface temperature");
    EXPECT_EQ(field[2].att_name.str(), "null"); // the set ends there
    const io::vatt_set other = io::copied_attributes(v, {"sst"}, false);
    EXPECT_EQ(names_of(other), (std::vector<std::string>{"valid_range", "units", "valid_min", "valid_max", "long_name"}));
    EXPECT_EQ(other[0].att_values[0], -1.8f);
    EXPECT_EQ(other[0].att_len, 2);
}

// ---- writing a set ------------------------------------------------------------------------------

TEST_F(Attributes, WrittenSetSkipsPackingAndFillAndWritesNumbersAsFloats) {
    const std::string src = attributes();
    io::vatt_set v;
    ASSERT_EQ(io::getvar_attributes(src, "skipped", v), 7);
    io::force_attr("units", "degC", v);
    const std::string cf = written(v);
    io::vatt_set back;
    // Seven attributes were read and two come back: the packing and fill attributes are held in
    // the set and dropped only on writing. The two that remain keep their order.
    ASSERT_EQ(io::getvar_attributes(cf, "out", back), 2);
    EXPECT_EQ(back[0].att_name, "units");
    EXPECT_EQ(back[0].att_text, "degC");
    EXPECT_EQ(back[1].att_name, "valid_max");
    EXPECT_EQ(io::type_code(back[1].att_type), NC_FLOAT); // a double in the source
    EXPECT_EQ(back[1].att_values[0], 40.0f);
}

TEST_F(Attributes, WrittenSetCarriesTextsListsAndStringsBack) {
    const std::string src = attributes();
    io::vatt_set v;
    ASSERT_EQ(io::getvar_attributes(src, "three", v), 3);
    const std::string cf = written(v);
    const std::string dump = ncdump(cf);
    EXPECT_NE(dump.find("out:units = \"m\" ;"), std::string::npos) << dump;
    // The f suffix is how ncdump marks single precision, so this also shows that a range read as
    // 2-byte integers is written as floats.
    EXPECT_NE(dump.find("out:valid_range = 0.f, 10.f ;"), std::string::npos) << dump;
    EXPECT_NE(dump.find("out:long_name = \"height\" ;"), std::string::npos) << dump;

    ASSERT_EQ(io::getvar_attributes(src, "stringy", v), 2);
    const std::string strings = ncdump(written(v));
    EXPECT_NE(strings.find("out:comment = \"written by a current tool\" ;"), std::string::npos) << strings;
    EXPECT_NE(strings.find("out:history = \"first\" ;"), std::string::npos) << strings;

    ASSERT_EQ(io::getvar_attributes(src, "dozen", v), 1);
    const std::string dozen = ncdump(written(v));
    EXPECT_NE(dozen.find("out:values = 1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f, 9.f ;"), std::string::npos) << dozen;

    // A text of 200 characters goes back with the 128 its entry holds (its att_len of 200 is not used).
    ASSERT_EQ(io::getvar_attributes(src, "long_text", v), 1);
    ASSERT_EQ(v[0].att_len, 200);
    // The text is read from the file directly, because getvar_attributes cuts a text to 128
    // characters itself and its result would look the same if more had been written.
    const ReadFile f(written(v));
    EXPECT_EQ(f.att_text("out", "comment"), v[0].att_text.str());
    EXPECT_EQ(f.att_text("out", "comment").size(), 128U);
}

TEST_F(Attributes, WrittenSetOfTwentyEntriesWritesThemAll) {
    const std::string src = attributes();
    io::vatt_set v;
    // A full set has no "null" entry to end it, so the writer has to stop at the capacity.
    ASSERT_EQ(io::getvar_attributes(src, "many", v), io::max_vatt);
    const std::string cf = written(v);
    io::vatt_set back;
    EXPECT_EQ(io::getvar_attributes(cf, "out", back), io::max_vatt);
    for (int n = 0; n < io::max_vatt; ++n) EXPECT_EQ(back[n].att_name, v[n].att_name) << n;
}

TEST_F(Attributes, WrittenSetEndsAtItsFirstFreeEntryAndNeverReadsPastTheValues) {
    io::vatt_set v;
    v[0].att_name = "scale";
    v[0].att_type = io::attribute_type_of(NC_DOUBLE);
    v[0].att_len = 40; // more than an entry holds: only its values are written
    v[0].att_values.fill(2.0f);
    v[1].att_name = "empty";
    v[1].att_type = io::attribute_type_of(NC_INT);
    // A negative length counts as zero: the attribute is still written, with no values, and comes
    // back with length 0.
    v[1].att_len = -1;
    v[3].att_name = "beyond"; // after the free entry 3
    const std::string cf = written(v);
    io::vatt_set back;
    // Index 2 was left free, so the write ends there and "beyond" at index 3 is not among the
    // entries read back.
    ASSERT_EQ(io::getvar_attributes(cf, "out", back), 2);
    EXPECT_EQ(back[0].att_name, "scale");
    EXPECT_EQ(back[0].att_len, 9);
    EXPECT_EQ(back[1].att_name, "empty");
    EXPECT_EQ(back[1].att_len, 0);

    // An empty set writes nothing.
    const std::string none = written(io::vatt_set{});
    // back still holds the two entries of the previous read; the 0 shows that the count comes from
    // the file and not from what the set held.
    EXPECT_EQ(io::getvar_attributes(none, "out", back), 0);
}

TEST_F(Attributes, FailedWriteIsReportedUnderTheCallersNames) {
    io::vatt_set v;
    v[0].att_name = "units";
    v[0].att_type = io::attribute_type_of(NC_CHAR);
    v[0].att_text = "K";
    // No file is open under id 0, so the first attribute fails with NC_EBADID. The caller, file
    // and variable names given here serve only to label the report, which is why they need not
    // match a real file.
    const Outcome o = run_captured([&] { io::set_attributes_to_var(0, 0, v, "P3D_T", "out.nc", "votemper"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines, sherr_block("P3D_T", "out.nc", "votemper", NC_EBADID));
}
