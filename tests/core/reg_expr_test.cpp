/*
 * Pins the regular expression wrapper: the groups a match gives, the matching rules in force, the
 * report of a broken pattern and the splitting of text. Single calls go through RegExprMatch,
 * RegExprTest and RegExprSplit, while TKestrovaRegExpr keeps its input and last match from call to
 * call.
 */
#include "core/kestrova_reg_expr.h"
#include "core/strings_adapter.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

std::vector<std::string> ListLines(const TRef<IStrings>& list) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < list->GetCount(); ++i) lines.push_back(list->GetItem(i));
    return lines;
}

TEST(RegExprTest, MatchGivesTheWholeMatchAndEveryGroup) {
    TRef<IStrings> groups;
    EXPECT_TRUE(RegExprMatch("^(\\d+)\\-(\\d+)$", "3-5", groups));
    EXPECT_EQ(ListLines(groups), (std::vector<std::string>{"3-5", "3", "5"}));
    // A failed match hands back an empty list, not null and not the three entries of the match
    // before.
    EXPECT_FALSE(RegExprMatch("^(\\d+)\\-(\\d+)$", "3", groups));
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->GetCount(), 0);
}

TEST(RegExprTest, UnmatchedOptionalGroupsAreEmpty) {
    TKestrovaRegExpr expression;
    expression.SetInputString("#Kestrova BREAK");
    // Only the pattern changes between these two calls; both run on the input string set above.
    EXPECT_FALSE(expression.ExecPattern("^#Kestrova\\s+INCLUDE"));
    ASSERT_TRUE(expression.ExecPattern("^#Kestrova\\s+BREAK(\\s+(\\S+.*))?"));
    EXPECT_EQ(expression.Match(0), "#Kestrova BREAK");
    EXPECT_EQ(expression.Match(1), "");
    EXPECT_EQ(expression.Match(2), "");
    // A group number beyond the pattern's groups reads as empty too and raises nothing.
    EXPECT_EQ(expression.Match(9), "");
    EXPECT_TRUE(expression.ExecPatternOn("BREAK\\s+(\\S+)", "#Kestrova BREAK 12:00"));
    EXPECT_EQ(expression.Match(1), "12:00");
}

struct TFlagCase {
    const char* pattern;
    std::string input;
    bool matches;
    std::string match0;
};

class RegExprFlagTest : public ::testing::TestWithParam<TFlagCase> {};

TEST_P(RegExprFlagTest, FollowsTheProgramsRules) {
    const auto& c = GetParam();
    TKestrovaRegExpr expression;
    ASSERT_EQ(expression.ExecPatternOn(c.pattern, c.input), c.matches);
    if (c.matches) {
        EXPECT_EQ(expression.Match(0), c.match0);
    }
}

// "$" matches only at the very end, not before a final line break, and "." also matches a line
// break. "\d" and "\w" know ASCII only, so "é1a" gives "1a". A lone \xE9 is not valid UTF-8: "."
// does not match it, yet the text after it is still searched.
INSTANTIATE_TEST_SUITE_P(
    Flags, RegExprFlagTest,
    ::testing::Values(TFlagCase{"^a$", "a\n", false, ""}, TFlagCase{"^a$", "a", true, "a"},
                      TFlagCase{"a.b", "a\nb", true, "a\nb"}, TFlagCase{"ABC", "abc", false, ""},
                      TFlagCase{"a.*?b", "aXbYb", true, "aXb"}, TFlagCase{"a.*b", "aXbYb", true, "aXbYb"},
                      TFlagCase{"\\d", "\xD9\xA3", false, ""}, TFlagCase{"\\w+", "é1a", true, "1a"},
                      TFlagCase{"caf.", "caf\xE9 ok", false, ""}, TFlagCase{"ok$", "caf\xE9 ok", true, "ok"},
                      TFlagCase{"b", "ab\nb", true, "b"}));

TEST(RegExprTest, ABrokenPatternRaisesPcresReasonWhenRun) {
    // Stands outside the try block because building the object with a broken pattern does not
    // raise; the error comes from Exec.
    TKestrovaRegExpr expression("(");
    try {
        expression.SetInputString("x");
        expression.Exec();
        FAIL() << "no exception";
    } catch (const ERegExprError& e) {
        EXPECT_NE(e.Message().find("missing closing parenthesis"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("offset 1"), std::string::npos) << e.Message();
    }
    EXPECT_THROW(RegExprTest("a[", "a"), ERegExprError);
}

TEST(RegExprTest, SplitGivesThePiecesBetweenMatches) {
    EXPECT_EQ(ListLines(RegExprSplit("\\s*;\\s*", "a ; b;c")), (std::vector<std::string>{"a", "b", "c"}));
    // Separators at the ends or side by side give empty pieces: four commas make five pieces.
    EXPECT_EQ(ListLines(RegExprSplit(",", ",a,,b,")), (std::vector<std::string>{"", "a", "", "b", ""}));
    EXPECT_EQ(ListLines(RegExprSplit(";", "none")), (std::vector<std::string>{"none"}));
    // A pattern that can match nothing splits between the letters without adding empty pieces at
    // the ends.
    EXPECT_EQ(ListLines(RegExprSplit("x*", "ab")), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(RegExprTest("^\\d+$", "42"));
    EXPECT_FALSE(RegExprTest("^\\d+$", "4a2"));
}

} // namespace
} // namespace kestrova::test
