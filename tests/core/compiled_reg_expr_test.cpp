/*
 * Checks a compiled pattern that, unlike the single-thread expression class, can be matched from
 * several threads. Each match writes its groups into a vector of the caller, so the threads share
 * the pattern but no result.
 */
#include "core/kestrova_reg_expr.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrova {
namespace {

TEST(CompiledRegExprTest, MatchesWithTheRulesOfTheExpressionClass) {
    struct TCase {
        const char* Pattern;
        const char* Input;
        std::vector<std::string> Groups; // empty: no match
    };
    // The dot also matches a line break, an optional group that took no part still yields an empty
    // text, and case counts: "/SEARCH" does not match "/search".
    const std::vector<TCase> cases = {
        {"^/stations/(\\d+)", "/stations/3/anything", {"/stations/3", "3"}},
        {"^/config/(.+)$", "/config/a\nb", {"/config/a\nb", "a\nb"}},
        {"^/playlists/(\\d+)(/(\\d+))?$", "/playlists/7", {"/playlists/7", "7", "", ""}},
        {"^/config/$", "/config/x", {}},
        {"^/search(/(\\d+))?", "/SEARCH", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pattern);
        TCompiledRegExpr compiled(c.Pattern);
        // Filled beforehand to show that a failed match empties the vector and a successful one
        // replaces it.
        std::vector<std::string> groups{"stale"};
        EXPECT_EQ(compiled.Match(c.Input, groups), !c.Groups.empty());
        EXPECT_EQ(groups, c.Groups);
        // The same answer as the single-thread class.
        TKestrovaRegExpr expression;
        EXPECT_EQ(expression.ExecPatternOn(c.Pattern, c.Input), !c.Groups.empty());
    }
    EXPECT_THROW(TCompiledRegExpr("(unclosed"), ERegExprError);
}

TEST(CompiledRegExprTest, OnePatternServesSeveralThreadsAtOnce) {
    TCompiledRegExpr compiled("^/items/(\\d+)$");
    auto run = [&](int offset, int& mismatches) {
        std::vector<std::string> groups;
        for (int i = 0; i < 2000; ++i) {
            // The threads use 0 to 1999 and 100000 to 101999, so a group that came from the other
            // thread's match would be noticed.
            std::string id = std::to_string(offset + i);
            // groups[1] is read only after a match, since a miss leaves the vector empty.
            if (!compiled.Match("/items/" + id, groups) || groups[1] != id)
                ++mismatches;
        }
    };
    int first = 0, second = 0;
    std::thread a(run, 0, std::ref(first));
    std::thread b(run, 100000, std::ref(second));
    a.join();
    b.join();
    EXPECT_EQ(first + second, 0);
}

} // namespace
} // namespace kestrova
