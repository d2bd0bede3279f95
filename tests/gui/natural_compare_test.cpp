/*
 * Checks the natural order of strings, in which numbers compare by value and blanks do not count.
 * A table of known answers comes first, then case folding on UTF-8 text, and last the rules a sort
 * relies on, tried on generated strings.
 */
#include "gui/natural_compare.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kestrova::test {
namespace {

struct TNatCase {
    std::string a, b;
    bool caseSensitive;
    // The exact return value, -1, 0 or 1, and not just its sign.
    int result;
};

TEST(NaturalCompareTest, OrdersTheTableOfCases) {
    const std::vector<TNatCase> cases = {
        {"a10", "a9", false, 1},
        {"a010", "a9", false, -1}, // a leading zero compares digit by digit
        {"a  1", "a1", false, 0},
        {"", "", false, 0},
        {"Abc", "abc", false, 0},
        {"Abc", "abc", true, -1},
        {"track2", "track10", false, -1},
        {"1.05", "1.5", false, -1},
        {"\xC3\x89mile", "\xC3\xA9mile", false, 0}, // "Émile", "émile": one code point each
        {"\xC3\x89mile", "\xC3\xA9mile", true, -1},
        {"x 7", "x7", false, 0},
        {"a_", "aa", false, 1}, // upper case: "_" (0x5F) sorts after "A" (0x41)
        {"abc", "abd", false, -1},
        {"abc", "ab", false, 1},
    };
    for (const TNatCase& c : cases) {
        EXPECT_EQ(StrNatCompare(c.a, c.b, c.caseSensitive), c.result)
            << '"' << c.a << "\" against \"" << c.b << '"';
        // The swapped operands must give the negated result: "a10" against "a9" is 1, so "a9"
        // against "a10" is -1.
        EXPECT_EQ(CompareNatural(c.b, c.a, c.caseSensitive), -c.result)
            << '"' << c.b << "\" against \"" << c.a << '"';
    }
}

TEST(NaturalCompareTest, FoldsWholeCodePointsNotBytes) {
    // "ü" and "Ü" differ only in their second byte; a byte-wise fold would leave them apart
    // and could split the sequence.
    EXPECT_EQ(StrNatCompare("M\xC3\xBCller 2", "M\xC3\x9CLLER 10"), -1);
    EXPECT_EQ(StrNatCompare("\xC3\xBC", "\xC3\x9C"), 0);
    // Text that is not UTF-8 still orders consistently.
    EXPECT_EQ(StrNatCompare("a\xFF", "a\xFF"), 0);
    // The byte 0xFF never occurs in UTF-8; it is expected to sort after a valid "ü".
    EXPECT_EQ(StrNatCompare("a\xFF", "a\xC3\xBC"), 1);
}

// Strings of digits, leading zeros, blanks, tabs, dots and letters.
std::vector<std::string> GeneratedStrings(size_t count) {
    // So few and such similar pieces often give strings that are equal or nearly so, where a
    // comparator is most likely to contradict itself.
    static const std::vector<std::string> pieces = {"0", "1", "9", "00", "07", "10", " ",
                                                    "\t", ".", "a", "B", "b", "z", "-"};
    // The fixed seed repeats the same strings on every run with the same standard library.
    std::mt19937 random(20261216);
    std::uniform_int_distribution<size_t> length(0, 5);
    std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
    std::vector<std::string> strings;
    while (strings.size() < count) {
        std::string text;
        // Zero to five pieces are joined, so a string may be empty, and duplicates are kept.
        for (size_t n = length(random); n > 0; --n)
            text += pieces[piece(random)];
        strings.push_back(text);
    }
    return strings;
}

TEST(NaturalCompareTest, IsAConsistentComparator) {
    const auto strings = GeneratedStrings(120);
    const size_t n = strings.size();
    // Each pair is compared once, 120 * 120 = 14400 calls; the loops over all triples below only
    // look results up.
    std::vector<int> order(n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            order[i * n + j] = CompareNatural(strings[i], strings[j]);
    int violations = 0;
    // The limit is tested only here, so a single i can still report more than five violations.
    for (size_t i = 0; i < n && violations < 5; ++i)
        for (size_t j = 0; j < n; ++j) {
            // For i equal to j this demands 0, so each string must equal itself.
            if (order[i * n + j] != -order[j * n + i]) {
                ADD_FAILURE() << "not antisymmetric: \"" << strings[i] << "\", \"" << strings[j]
                              << '"';
                ++violations;
            }
            for (size_t k = 0; k < n; ++k) {
                const int ij = order[i * n + j], jk = order[j * n + k], ik = order[i * n + k];
                // The second condition catches what the first lets through: two equal pairs whose
                // outer strings compare as -1.
                if ((ij <= 0 && jk <= 0 && ik > 0) || (ij == 0 && jk == 0 && ik != 0)) {
                    ADD_FAILURE() << "not transitive: \"" << strings[i] << "\", \"" << strings[j]
                                  << "\", \"" << strings[k] << '"';
                    ++violations;
                }
            }
        }
    EXPECT_EQ(violations, 0);
}

} // namespace
} // namespace kestrova::test
