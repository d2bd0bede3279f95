/*
 * Runs the longest common subsequence over characters and over pointers. Several inputs have more
 * than one longest answer, so the expected strings also pin which one is chosen: "1234" against
 * "1324" must give "134", though "124" is just as long.
 */
#include "core/list_diff.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova::test {
namespace {

struct TDiffCase {
    std::string a, b, expected; // one character per entry
};

class ListDiffTest : public ::testing::TestWithParam<TDiffCase> {};

TEST_P(ListDiffTest, LongestCommonSubsequence) {
    const auto& c = GetParam();
    // The result starts with a stray '?', so a function that appended to it instead of replacing
    // its content would fail every case, including those expecting an empty string.
    std::vector<char> a(c.a.begin(), c.a.end()), b(c.b.begin(), c.b.end()), result{'?'};
    LongestCommonSubsequence(a, b, result);
    EXPECT_EQ(std::string(result.begin(), result.end()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListDiffTest,
                         ::testing::Values(TDiffCase{"xyz", "zyx", "z"}, TDiffCase{"1234", "1324", "134"},
                                           TDiffCase{"abcd", "abcd", "abcd"}, TDiffCase{"", "abc", ""},
                                           TDiffCase{"abc", "", ""}, TDiffCase{"aab", "aba", "ab"},
                                           TDiffCase{"abcdef", "abXdef", "abdef"},
                                           TDiffCase{"kitten", "sitting", "ittn"},
                                           TDiffCase{"a", "b", ""}));

TEST(ListDiffPointerTest, ComparesPointerSizedValuesByIdentity) {
    int x, y, z;
    std::vector<const void*> a{&x, &y, &z}, b{&y, &z}, result;
    LongestCommonSubsequence(a, b, result);
    EXPECT_EQ(result, (std::vector<const void*>{&y, &z}));
}

} // namespace
} // namespace kestrova::test
