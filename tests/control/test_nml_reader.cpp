/*
 * Checks the namelist reader from the outside: text is written to a file, read into a small
 * settings struct, and the struct and the printed lines are compared with what is expected. Two
 * tables drive most of it, one of accepted inputs with the settings they must give, one of refused
 * inputs with the message they must print. Both go through the same helper, which loads the file
 * and reads one group inside a capture, so a stop comes back as data and does not end the test
 * program. Two single tests at the end call the loader directly. Files have fixed names, so each
 * test sets up its scratch directory before it writes anything.
 */
#include "control/nml_reader.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

// The expected settings are written with designated initializers; the members left
// out take their defaults, which is what the cases mean.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace nml = zirmo::nml_reader;
using zirmo::Text;
using zirmo::test::Outcome;
using zirmo::test::run_captured;
using zirmo::test::ScratchDir;

namespace {

// Target of the record key `trio`. The three members have different types, so a value assigned to
// the wrong position shows up as a type error or a wrong member.
struct Trio {
    int n = 0;
    float x = 0.0F;
    bool on = false;
};

/// The settings of the group `&sample` used by every case.
struct Sample {
    // The defaults matter to the tests: a key absent from the input must leave its member as it
    // stands here, and a refused group must leave all of them so.
    int count = 0;
    float ratio = 0.0F;
    bool on = false;
    Text<5> word;  // cut when longer
    Text<12> file; // refused when longer
    Trio trio;
};

// Compares floats exactly, so a real must arrive as the nearest single: `0.1` has to give the same
// bits as `0.1F`. Zero is the exception, as -0.0F equals 0.0F here. A member added to Sample or
// Trio must be added here as well, or the cases stop checking it.
bool operator==(const Sample& a, const Sample& b) {
    return a.count == b.count && a.ratio == b.ratio && a.on == b.on && a.word == b.word && a.file == b.file &&
           a.trio.n == b.trio.n && a.trio.x == b.trio.x && a.trio.on == b.trio.on;
}

// Found by gtest through the argument's namespace when a comparison fails. Without it the report
// would show the raw bytes of the struct.
void PrintTo(const Sample& s, std::ostream* os) {
    *os << "{count " << s.count << ", ratio " << s.ratio << ", on " << s.on << ", word '" << s.word.str() << "', file '"
        << s.file.str() << "', trio {" << s.trio.n << ", " << s.trio.x << ", " << s.trio.on << "}}";
}

// Binds each key to a member of `s`, so `s` must outlive the returned group. The order of the
// record's components is part of what is tested: `trio = 4, 1.5, .true.` fills n, x and on in that
// order, and the messages list them the same way. Only `file` asks for refusal of overlong text;
// `word` keeps the default, which cuts.
nml::Group sample_group(Sample& s) {
    return {"sample",
            {nml::integer("count", s.count), nml::real("ratio", s.ratio), nml::flag("on", s.on),
             nml::text("word", s.word), nml::text("file", s.file, nml::Overlong::refuse),
             nml::record("trio", {{"n", &s.trio.n}, {"x", &s.trio.x}, {"on", &s.trio.on}})}};
}

/// Writes `content` as "test.nml" in the working directory and reads `&sample` from it into `s`.
Outcome read_sample(const std::string& content, Sample& s) {
    {
        // The inner block closes the stream, which flushes the text to disk before the file is
        // loaded. Binary mode keeps the bytes as given, which the case with CR LF line ends relies
        // on.
        std::ofstream f("test.nml", std::ios::binary);
        f << content;
    }
    // Loading and reading both run inside the capture, so a stop in either one is reported in the
    // returned Outcome together with the lines printed so far.
    return run_captured([&] { nml::read_group(nml::load("test.nml"), sample_group(s)); });
}

struct ReadCase {
    const char* name;
    std::string content;
    // The whole struct after the read, not just the keys named in `content`, so a case also fails
    // when the reader touches a setting it should have left alone.
    Sample expected;
};

// Keeps the report of a failed case to its name; the content and the settings would otherwise be
// dumped as bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadsGroup : public ::testing::TestWithParam<ReadCase> {};

struct FaultCase {
    const char* name;
    std::string content;
    // The part that follows `prefix`, starting at the comma before the line number or the group.
    std::string message;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class RefusesGroup : public ::testing::TestWithParam<FaultCase> {};

// Common start of the refusals. The file name in it is the one `read_sample` writes, so the two
// have to change together.
const std::string prefix = " ERROR in namelist file \"test.nml\"";

} // namespace

// Reads into a default Sample and expects a silent success: no stop, no printed line, and exactly
// the expected settings.
TEST_P(ReadsGroup, GivesTheSettings) {
    const ScratchDir scratch;
    const ReadCase& c = GetParam();
    Sample s;
    const Outcome o = read_sample(c.content, s);
    // The first captured line explains an unexpected stop. The test for an empty list comes first
    // because front() on an empty vector is undefined.
    EXPECT_FALSE(o.stopped) << (o.lines.empty() ? "" : o.lines.front());
    EXPECT_TRUE(o.lines.empty());
    EXPECT_EQ(s, c.expected);
}

// Cases that expect zero, false or an empty text first set another value, because the defaults
// would hide an item that was skipped: `ratio = 1.0 ratio = 1e-60` must end at 0, and `on = T on =
// .F.` at false. The real limits are those of a single: 1e-60 fits a double but not a float,
// -1d-400 fits neither, and 1e-45 rounds up to the smallest subnormal, about 1.4e-45. The names
// become part of the gtest names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Syntax, ReadsGroup,
    ::testing::Values(
        ReadCase{"EachKind", "&sample\n count = 3\n ratio = 1.5\n on = .true.\n word = 'abc'\n file = 'a/b.nc'\n/\n",
                 Sample{.count = 3, .ratio = 1.5F, .on = true, .word = "abc", .file = "a/b.nc"}},
        ReadCase{"OneLineWithCommasAndBlanks", "&sample count=3,ratio = 2.5 ,on=T word='x' /",
                 Sample{.count = 3, .ratio = 2.5F, .on = true, .word = "x"}},
        ReadCase{"CommasBetweenItems", "&sample, count = 3, ratio = 2.5, /", Sample{.count = 3, .ratio = 2.5F}},
        ReadCase{"TrailingCommasAndKeyAcrossLines", "&sample\n count = 3,\n ratio\n   = 2.0,\n/",
                 Sample{.count = 3, .ratio = 2.0F}},
        ReadCase{"CapitalsInGroupKeysAndComponents", "&SAMPLE COUNT = 4, Word = 'Ab' TRIO%X = 2.0 /",
                 Sample{.count = 4, .word = "Ab", .trio = {.x = 2.0F}}},
        ReadCase{"Comments",
                 "! &sample count = 9 /\n&sample ! the group\n count = 2 ! two\n file = 'a!b' ! kept in quotes\n/\n",
                 Sample{.count = 2, .file = "a!b"}},
        ReadCase{"LastOfARepeatedItemWins", "&sample count = 1 count = 2\n count = 3 /", Sample{.count = 3}},
        ReadCase{"EmptyGroupKeepsEverything", "&sample /", Sample{}},
        ReadCase{"EndClosesAGroup", "&sample\n count = 5\n&END\n&other count = 6 /", Sample{.count = 5}},
        ReadCase{"OtherGroupsAndTextAround",
                 "Any text at all\n&other count = 1 /\nmore text, with = signs\n&sample count = 2 /\ntrailing text",
                 Sample{.count = 2}},
        ReadCase{"FirstGroupOfANameIsRead", "&sample count = 1 /\n&sample count = 2 ratio = 3.0 /", Sample{.count = 1}},
        ReadCase{"LongerNameIsAnotherGroup", "&samples count = 1 /\n&sample count = 2 /", Sample{.count = 2}},
        ReadCase{"OtherGroupsAreNotChecked", "&other word = 'never closed\n  count = x\n&sample count = 2 /",
                 Sample{.count = 2}},
        ReadCase{"CrLfLineEndsAndTabs", "&sample\r\n\tcount\t=\t7\r\n\tword = 'ab'\r\n/\r\n",
                 Sample{.count = 7, .word = "ab"}},
        // Integers.
        ReadCase{"IntegerSigns", "&sample count = +7 trio%n = -12 /", Sample{.count = 7, .trio = {.n = -12}}},
        ReadCase{"IntegerLimits", "&sample count = -2147483648 trio%n = 2147483647 /",
                 Sample{.count = std::numeric_limits<int>::min(), .trio = {.n = std::numeric_limits<int>::max()}}},
        // Reals.
        ReadCase{"RealWithDExponent", "&sample ratio = 1.5D2 /", Sample{.ratio = 150.0F}},
        ReadCase{"RealWithLowerExponents", "&sample ratio = 2.5e-1 trio%x = 3d+1 /",
                 Sample{.ratio = 0.25F, .trio = {.x = 30.0F}}},
        ReadCase{"RealPointForms", "&sample ratio = -2. trio%x = .5 /", Sample{.ratio = -2.0F, .trio = {.x = 0.5F}}},
        ReadCase{"RealFromAnInteger", "&sample ratio = +7 /", Sample{.ratio = 7.0F}},
        ReadCase{"RealNearestSingle", "&sample ratio = 0.1 trio%x = 3.4028235E38 /",
                 Sample{.ratio = 0.1F, .trio = {.x = std::numeric_limits<float>::max()}}},
        ReadCase{"RealTooSmallBecomesZero", "&sample ratio = 1.0 ratio = 1e-60 /", Sample{.ratio = 0.0F}},
        ReadCase{"RealTooSmallEvenForDoubleBecomesZero", "&sample ratio = 1.0 ratio = -1d-400 /",
                 Sample{.ratio = -0.0F}},
        ReadCase{"RealSubnormal", "&sample ratio = 1e-45 /", Sample{.ratio = std::numeric_limits<float>::denorm_min()}},
        // Flags: the first letter after an optional point decides.
        ReadCase{"FlagTrueForms", "&sample on = .true. trio%on = t /", Sample{.on = true, .trio = {.on = true}}},
        ReadCase{"FlagTrueWords", "&sample on = TRUE trio%on = .T /", Sample{.on = true, .trio = {.on = true}}},
        ReadCase{"FlagFalseDotted", "&sample on = T on = .F. /", Sample{.on = false}},
        ReadCase{"FlagFalseWord", "&sample on = T on = false /", Sample{.on = false}},
        ReadCase{"FlagFalseCapitalWord", "&sample on = T on = .FALSE. /", Sample{.on = false}},
        // Texts.
        ReadCase{"TextDoubleQuotes", "&sample word = \"ab\" /", Sample{.word = "ab"}},
        ReadCase{"TextDoubledQuotes", "&sample word = 'it''s' file = \"say \"\"hi\"\"\" /",
                 Sample{.word = "it's", .file = "say \"hi\""}},
        ReadCase{"TextOtherQuoteInside", "&sample word = \"it's\" file = 'a \"b\"' /",
                 Sample{.word = "it's", .file = "a \"b\""}},
        ReadCase{"TextSpecialCharacters", "&sample file = 'a/b!c&d,e=f' /", Sample{.file = "a/b!c&d,e=f"}},
        ReadCase{"TextLongerThanItsSettingIsCut", "&sample word = 'bilinear' /", Sample{.word = "bilin"}},
        ReadCase{"TextLeadingBlanksKept", "&sample word = '  ab' /", Sample{.word = "  ab"}},
        ReadCase{"TextEmpty", "&sample word = 'ab' word = '' /", Sample{}},
        ReadCase{"PathTrailingBlanksDoNotCount", "&sample file = 'abcdefghijkl      ' /",
                 Sample{.file = "abcdefghijkl"}},
        // Records.
        ReadCase{"RecordByComponent", "&sample trio%n = 30\n trio%x = 2.5 trio%on = T /",
                 Sample{.trio = {30, 2.5F, true}}},
        ReadCase{"RecordWhole", "&sample trio = 4, 1.5, .true. /", Sample{.trio = {4, 1.5F, true}}},
        ReadCase{"RecordWholeOverLinesThenComponent", "&sample trio = 4\n 1.5\n T, trio%x = 9. /",
                 Sample{.trio = {4, 9.0F, true}}}),
    [](const auto& p) { return std::string(p.param.name); });

// A refusal is all or nothing. `count = 3, word = 'ab'` followed by `ratio = x` must leave count
// at 0 and word empty, so values may reach the settings only once the whole group has been
// accepted.
TEST_P(RefusesGroup, WithOneMessageAndChangesNothing) {
    const ScratchDir scratch;
    const FaultCase& c = GetParam();
    Sample s;
    const Outcome o = read_sample(c.content, s);
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    // Comparing the full list, not searching it, also fails the case when a second line is
    // printed.
    EXPECT_EQ(o.lines, std::vector<std::string>{prefix + c.message});
    EXPECT_EQ(s, Sample{});
}

// Lines are counted from 1, and the message names the line of the fault: 2 for a text left open on
// the second line, and 2 for `&other` starting there before the group is closed. The limits are
// tried just past the edge: 2147483648 is one above the largest int, and the 13 letters given to
// `file` are one more than its 12. Too large a real is refused, whereas the table above lets too
// small a one become zero. For a record, the key is extended by the component at fault, as in
// `trio%x` for the second value.
INSTANTIATE_TEST_SUITE_P(
    Faults, RefusesGroup,
    ::testing::Values(
        FaultCase{"MissingGroup", "&other count = 1 /", ", group &sample: the group is missing from the file!"},
        FaultCase{"GroupOnlyInAComment", "! &sample count = 1 /",
                  ", group &sample: the group is missing from the file!"},
        FaultCase{"LongerNameOnly", "&samples count = 1 /", ", group &sample: the group is missing from the file!"},
        FaultCase{"UnknownKey", "&sample\n cont = 3 /",
                  ", line 2, group &sample: unknown key cont (closest keys of the group: count, on, word)!"},
        FaultCase{"UnknownComponent", "&sample trio%m = 1 /",
                  ", line 1, group &sample, key trio: unknown component m (closest components: n, x, on)!"},
        FaultCase{"ComponentOfAPlainKey", "&sample count%n = 1 /",
                  ", line 1, group &sample, key count: the setting has no components!"},
        FaultCase{"IntegerWithAPoint", "&sample count = 1.5 /",
                  ", line 1, group &sample, key count: the value 1.5 does not read as an integer!"},
        FaultCase{"IntegerInQuotes", "&sample count = '3' /",
                  ", line 1, group &sample, key count: the value '3' does not read as an integer!"},
        FaultCase{"IntegerWithTwoSigns", "&sample count = +-3 /",
                  ", line 1, group &sample, key count: the value +-3 does not read as an integer!"},
        FaultCase{"IntegerTooLarge", "&sample count = 2147483648 /",
                  ", line 1, group &sample, key count: the value 2147483648 is out of the range of an integer!"},
        FaultCase{"RealTwoPoints", "&sample ratio = 1.2.3 /",
                  ", line 1, group &sample, key ratio: the value 1.2.3 does not read as a real!"},
        FaultCase{"RealEmptyExponent", "&sample ratio = 1e /",
                  ", line 1, group &sample, key ratio: the value 1e does not read as a real!"},
        FaultCase{"RealWithoutDigits", "&sample ratio = .e5 /",
                  ", line 1, group &sample, key ratio: the value .e5 does not read as a real!"},
        FaultCase{"RealWord", "&sample ratio = nan /",
                  ", line 1, group &sample, key ratio: the value nan does not read as a real!"},
        FaultCase{"RealTooLarge", "&sample ratio = 1e39 /",
                  ", line 1, group &sample, key ratio: the value 1e39 is out of the range of a real!"},
        FaultCase{"FlagWord", "&sample on = yes /",
                  ", line 1, group &sample, key on: the value yes does not read as a flag (.true. or .false.)!"},
        FaultCase{"FlagNumber", "&sample on = 1 /",
                  ", line 1, group &sample, key on: the value 1 does not read as a flag (.true. or .false.)!"},
        FaultCase{"TextWithoutQuotes", "&sample word = abc /",
                  ", line 1, group &sample, key word: the value abc does not read as a text (texts stand between "
                  "quotes)!"},
        FaultCase{"TextNotClosed", "&sample\n word = 'abc\n/",
                  ", line 2, group &sample, key word: the text is not closed on its line!"},
        FaultCase{"PathLongerThanItsSetting", "&sample file = 'abcdefghijklm' /",
                  ", line 1, group &sample, key file: the value is 13 characters long, longer than the 12 "
                  "characters the setting can hold!"},
        FaultCase{"GroupNotClosedAtTheEnd", "&sample\n count = 1\n",
                  ", line 2, group &sample: the group is not closed by \"/\" before the end of the file!"},
        FaultCase{"GroupNotClosedBeforeAnother", "&sample count = 1\n&other /",
                  ", line 2, group &sample: the group is not closed by \"/\" before &other!"},
        FaultCase{"NoValue", "&sample count = /", ", line 1, group &sample, key count: no value is given!"},
        FaultCase{"CommaInsteadOfAValue", "&sample count = , on = T /",
                  ", line 1, group &sample, key count: a value is missing before a comma!"},
        FaultCase{"TwoValuesForOneSetting", "&sample count = 1 2 /",
                  ", line 1, group &sample, key count: the setting takes one value, 2 are given!"},
        FaultCase{"RecordWithTooFewValues", "&sample trio = 1, 2.0 /",
                  ", line 1, group &sample, key trio: the setting takes 3 values (n, x, on), 2 are given!"},
        FaultCase{"RecordWithAnEmptyValue", "&sample trio = 1,,2.0, T /",
                  ", line 1, group &sample, key trio: a value is missing before a comma!"},
        FaultCase{"RecordComponentOfTheWrongType", "&sample trio = 1, x, T /",
                  ", line 1, group &sample, key trio%x: the value x does not read as a real!"},
        FaultCase{"MissingEquals", "&sample count 3 /",
                  ", line 1, group &sample, key count: \"=\" is missing after the key!"},
        FaultCase{"ValueWithoutKey", "&sample = 3 /", ", line 1, group &sample: \"=\" stands where a key is expected!"},
        FaultCase{"TextAsKey", "&sample 'count' = 3 /",
                  ", line 1, group &sample: the text 'count' stands where a key is expected!"},
        FaultCase{"EarlierItemsAreNotApplied", "&sample count = 3, word = 'ab'\n ratio = x /",
                  ", line 2, group &sample, key ratio: the value x does not read as a real!"}),
    [](const auto& p) { return std::string(p.param.name); });

// Uses a directory as the file to load. On Linux a directory can be opened for reading and fails
// only when it is read, so the loader must notice a failed read as well as a failed open. The stop
// comes from the load alone, before a group is asked for, which is why the message has no group or
// line.
TEST(NamelistFileLoad, AFileThatCannotBeReadStops) {
    const ScratchDir scratch;
    std::filesystem::create_directory("adir");
    const Outcome o = run_captured([] { (void)nml::load("adir"); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lines, std::vector<std::string>{" ERROR in namelist file \"adir\": the file cannot be read!"});
}

// The groups are read in the opposite order to the file, `&sample` before `&second`, so reading
// one group must neither consume the loaded file nor move a position in it.
TEST(NamelistFileLoad, OneFileServesSeveralGroups) {
    const ScratchDir scratch;
    {
        std::ofstream f("two.nml");
        f << "&second count = 2 /\n&sample count = 1 /\n";
    }
    Sample first;
    Sample second;
    // Same keys as the first group but bound to `second`; only the name is changed afterwards, so
    // the different counts, 1 and 2, can come only from choosing the right group.
    nml::Group g2 = sample_group(second);
    g2.name = "second";
    const Outcome o = run_captured([&] {
        const nml::NamelistFile file = nml::load("two.nml");
        nml::read_group(file, sample_group(first));
        nml::read_group(file, g2);
    });
    EXPECT_FALSE(o.stopped);
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(second.count, 2);
}
