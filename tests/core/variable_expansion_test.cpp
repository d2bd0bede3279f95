// Variables whose source is not an item: dates, texts, runtime data, and the escaping modes.

#include "core/variable_expansion.h"

#include "core/format.h"
#include "support/test_files.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

TDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return EncodeDateTime({year, month, day, hour, minute, second, 0});
}

struct TExpansionCase {
    std::string templateText;
    std::string expected;
};

// Supplies an instance with the runtime value station = North and a fixed moment, so that the
// expected texts can be written out as literals.
class ExpansionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        instance = NewTestInstance();
        instance->SetRuntimeData("station", "North");
    }
    // Runs after each test on this fixture: an expansion that kept its reference to the instance
    // after returning would fail here.
    void TearDown() override { EXPECT_TRUE(instance->WaitUntilSoleReference()); }

    // The time is 2024-03-05 07:08:09, and "hello" is the text that %g gives.
    std::string Expand(const std::string& text, const TExpandOptions& options = {}) {
        return ExpandVariables(text, TInstanceRef(instance.get()), nullptr, 1.5,
                               At(2024, 3, 5, 7, 8, 9), "hello", options);
    }

    TRef<TTestInstance> instance;
};

class VariableExpansionTest : public ExpansionFixture,
                              public ::testing::WithParamInterface<TExpansionCase> {};

TEST_P(VariableExpansionTest, GivesTheValueOfEveryVariable) {
    EXPECT_EQ(Expand(GetParam().templateText), GetParam().expected) << GetParam().templateText;
}

// A "%" stays when a blank, a line break or the end of the text follows it; an unknown character
// disappears together with its "%". That character may be several bytes long: in "a%éb" both bytes
// of the é go, leaving "ab". Variables without a source, such as %a or %d, give an empty text. 5
// March 2024 is the Tuesday of ISO week 10, hence "10/2024 2".
INSTANTIATE_TEST_SUITE_P(
    Templates, VariableExpansionTest,
    ::testing::Values(
        TExpansionCase{"", ""}, TExpansionCase{"no variables", "no variables"},
        TExpansionCase{"%Y-%M-%D %h:%m:%s", "2024-03-05 07:08:09"}, TExpansionCase{"%y", "24"},
        TExpansionCase{"%T{yyyymmdd}", "20240305"},
        // Without a closing brace there is no parameter: the full form, then the text.
        TExpansionCase{"%T{abc", "2024-03-05 07:08:09{abc"},
        TExpansionCase{"%T", "2024-03-05 07:08:09"}, TExpansionCase{"%T{}", "2024-03-05 07:08:09"},
        // The ISO letters are replaced, tenths and hundredths are not.
        TExpansionCase{"%T{ww/iiii e u v}", "10/2024 2 u v"}, TExpansionCase{"%a - %b", " - "},
        TExpansionCase{"%d|%e|%u{Genre}|%2", "|||"}, TExpansionCase{"100 %", "100 %"},
        TExpansionCase{"50% off", "50% off"}, TExpansionCase{"50%\nnext", "50%\nnext"},
        TExpansionCase{"%%", ""}, TExpansionCase{"%x", ""},
        TExpansionCase{"a%\xC3\xA9"
                       "b",
                       "ab"},
        TExpansionCase{"a%tb", "a\tb"}, TExpansionCase{"%g", "hello"},
        TExpansionCase{"[%R{station}]", "[North]"}, TExpansionCase{"%R{missing}", ""},
        // A parameter ends at the first "}".
        TExpansionCase{"%R{station}}", "North}"}, TExpansionCase{"%Y%", "2024%"}));

TEST(VariableExpansion, OneVariableAtATime) {
    const TDateTime when = At(2024, 3, 5, 7, 8, 9);
    // Here the name comes without its "%" and the parameter without its braces.
    EXPECT_EQ(ExpandVariable(nullptr, nullptr, "Y", "", 0, when, ""), "2024");
    // In this format nn stands for the minute, 08 in 07:08:09.
    EXPECT_EQ(ExpandVariable(nullptr, nullptr, "T", "hh:nn", 0, when, ""), "07:08");
    EXPECT_EQ(ExpandVariable(nullptr, nullptr, "g", "", 0, when, "free"), "free");
    // Runtime data needs an instance; with none the result is empty, not an error.
    EXPECT_EQ(ExpandVariable(nullptr, nullptr, "R", "station", 0, when, ""), "");
    // A name has to be a single letter: "YY" is not read as "Y" twice, it gives nothing.
    EXPECT_EQ(ExpandVariable(nullptr, nullptr, "YY", "", 0, when, ""), "");
    EXPECT_EQ(ExpandVariable(nullptr, nullptr, "", "", 0, when, ""), "");
    EXPECT_EQ(ExpandVariable(nullptr, nullptr, "y", "", 0, At(2009, 1, 1), ""), "09");
    // Years are padded with zeros, %Y to four digits and %y to two, so 987 gives "0987" and 2009
    // gives "09".
    EXPECT_EQ(ExpandVariable(nullptr, nullptr, "Y", "", 0, At(987, 1, 1), ""), "0987");
}

TEST(VariableExpansion, WeekCodesFollowTheISOCalendar) {
    auto weeks = [](TDateTime t) { return ExpandVariables("%w/%W", nullptr, nullptr, 0, t, ""); };
    // %W is the year the week belongs to, not the year of the date. 3 January 2021 is a Sunday and
    // closes week 53 of 2020; 30 December 2024 is a Monday and opens week 1 of 2025.
    EXPECT_EQ(weeks(At(2021, 1, 3)), "53/2020");
    EXPECT_EQ(weeks(At(2024, 12, 30)), "1/2025");
}

// GNU date is the reference for week numbers around the turn of the year.
TEST(VariableExpansion, WeekCodesAgreeWithGnuDate) {
    KESTROVA_REQUIRE_TOOL("date");
    // 2004, 2009, 2015, 2020 and 2026 have 53 ISO weeks, the others 52. The dates lie on both
    // sides of the new year, where week year and calendar year can differ, with 15 June as an
    // ordinary day.
    for (int year : {2004, 2008, 2009, 2010, 2015, 2020, 2021, 2026, 2027})
        for (auto [month, day] : {std::pair{12, 27},
                                  {12, 28},
                                  {12, 29},
                                  {12, 30},
                                  {12, 31},
                                  {1, 1},
                                  {1, 2},
                                  {1, 3},
                                  {1, 4},
                                  {6, 15}}) {
            const std::string date = Format("%04d-%02d-%02d", year, month, day);
            // For GNU date %V is the ISO week and %G the year that week belongs to.
            TToolResult gnu = RunTool("LC_ALL=C date -d " + date + " +%V/%G");
            ASSERT_EQ(gnu.exitCode, 0) << date;
            std::string expected = gnu.output.substr(0, gnu.output.find('\n'));
            // GNU date pads the week to two digits and %w does not: "01/2025" has to become
            // "1/2025" before the comparison.
            if (expected[0] == '0')
                expected.erase(0, 1);
            EXPECT_EQ(ExpandVariables("%w/%W", nullptr, nullptr, 0, At(year, month, day), ""),
                      expected)
                << date;
        }
}

// Values are inserted once: a value that looks like a variable stays as it is.
TEST_F(ExpansionFixture, ValuesAreNotExpandedAgain) {
    instance->SetRuntimeData("trap", "%Y %R{station}");
    // A second pass over the result would turn the %Y inside the value into 2024; only the
    // template's own %Y may change.
    EXPECT_EQ(Expand("%R{trap}|%Y"), "%Y %R{station}|2024");
}

struct TEscapingCase {
    TVariableEscaping escaping;
    std::string value;
    std::string expected;
};

class VariableEscapingTest : public ExpansionFixture,
                             public ::testing::WithParamInterface<TEscapingCase> {};

// Only the substituted value is escaped, never the template's own text.
TEST_P(VariableEscapingTest, EscapesTheValueOnly) {
    const TEscapingCase& c = GetParam();
    instance->SetRuntimeData("value", c.value);
    EXPECT_EQ(Expand("/logs/a b&c/%R{value}.txt", {.Escaping = c.escaping}),
              "/logs/a b&c/" + c.expected + ".txt");
    // The same value expanded without a template must come out escaped in the same way. The empty
    // time does no harm, as R does not use it.
    EXPECT_EQ(ExpandVariable(nullptr, TInstanceRef(instance.get()), "R", "value", 0, TDateTime(),
                             "", {.Escaping = c.escaping}),
              c.expected);
}

// For a path both slashes and backslashes become "_", which makes "../x/y" the single name
// ".._x_y". A value that is exactly "." or ".." becomes "_", while "..." names no folder above and
// stays. For a URL the blank, "&", "=" and "/" are percent-encoded.
INSTANTIATE_TEST_SUITE_P(Modes, VariableEscapingTest,
                         ::testing::Values(TEscapingCase{veNone, "../x/y", "../x/y"},
                                           TEscapingCase{vePath, "../x/y", ".._x_y"},
                                           TEscapingCase{vePath, "..", "_"},
                                           TEscapingCase{vePath, ".", "_"},
                                           TEscapingCase{vePath, "a\\..\\b", "a_.._b"},
                                           TEscapingCase{vePath, "...", "..."},
                                           TEscapingCase{vePath, "Rock & Roll", "Rock & Roll"},
                                           TEscapingCase{veURL, "Rock & Roll", "Rock%20%26%20Roll"},
                                           TEscapingCase{veURL, "a=b/c", "a%3Db%2Fc"}));

// Two dots from two values, or a value beside a dot of the template, still name no parent folder.
TEST_F(ExpansionFixture, PathValuesCannotFormAParentFolderTogether) {
    instance->SetRuntimeData("dot", ".");
    // Each "." is replaced on its own, before the pieces are joined, so two of them give "__" and
    // not "..".
    EXPECT_EQ(Expand("/logs/%R{dot}%R{dot}/x", {.Escaping = vePath}), "/logs/__/x");
    EXPECT_EQ(Expand("/logs/.%R{dot}/x", {.Escaping = vePath}), "/logs/._/x");
}

} // namespace
} // namespace kestrova::test
