// Runaway text ends in a clean error with a place, never in a crash: nesting, include chains,
// sizes and the number of errors are capped.

#include "pascal/ast_printer.h"
#include "pascal_test_support.h"

#include <gtest/gtest.h>

namespace kestrova::pascal::test {
namespace {

// Builds oversized programs by repeating a short piece and checks where the parser gives up.
// Expected positions are worked out from the length of the piece, so they pin the exact level,
// directive or row at which a cap takes effect. Nesting and string literals are also tried exactly
// at their cap, where no message may appear, so a limit that moves in either direction is noticed.
std::string LimitsRepeat(std::string_view piece, size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
}

struct TLimitsCase {
    const char* Name;
    std::string Text;
    const char* Messages;
};

TEST(PascalLimitsTest, NestingIsCapped) {
    // The cap is 1000 levels, and the message stands at the first level beyond it. The first
    // parenthesis is at column 12, so the 1001st is at 1012. Operators, selectors and parentheses
    // share one count: each "a + a + (" adds three levels, 333 of them make 999, and the second +
    // of the next piece, at column 3015, is level 1001. In the "if" case the outer begin uses one
    // level, so the 1000th if is refused.
    const TLimitsCase cases[] = {
        {"parentheses", "begin x := " + LimitsRepeat("(", 100000) + "1" + LimitsRepeat(")", 100000) + "; end.",
         "1,1012: Nesting too deep\n"},
        {"begin", LimitsRepeat("begin ", 100000) + LimitsRepeat("end ", 100000) + ".", "1,6001: Nesting too deep\n"},
        {"types", "type T = " + LimitsRepeat("array of ", 100000) + "Integer;\nbegin end.",
         "1,9010: Nesting too deep\n"},
        {"not", "begin x := " + LimitsRepeat("not ", 100000) + "a; end.", "1,4012: Nesting too deep\n"},
        {"if", "begin " + LimitsRepeat("if a then ", 100000) + "; end.", "1,9997: Nesting too deep\n"},
        {"calls", "begin x := " + LimitsRepeat("f(", 100000) + LimitsRepeat(")", 100000) + "; end.",
         "1,2013: Nesting too deep\n"},
        {"operator chain", "begin x := a" + LimitsRepeat(" + a", 100000) + "; end.", "1,4014: Nesting too deep\n"},
        {"selector chain", "begin x := a" + LimitsRepeat(".b", 100000) + "; end.", "1,2013: Nesting too deep\n"},
        {"routines", LimitsRepeat("procedure p; ", 100000) + "begin end.", "1,13001: Nesting too deep\n"},
        {"parentheses in a chain", "begin x := " + LimitsRepeat("a + a + (", 1000) + "1" + LimitsRepeat(")", 1000) + "; end.",
         "1,3015: Nesting too deep\n"},
        {"a thousand levels pass", "begin x := a" + LimitsRepeat(" + a", 500) + LimitsRepeat(".b[1]", 250) + "; end.", ""},
        {"a thousand parentheses pass", "begin x := " + LimitsRepeat("(", 1000) + "1" + LimitsRepeat(")", 1000) + "; end.",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TParseResult result = ParseProgram(c.Text);
        // The comparison is exact, so the thousands of levels left unread must not add messages of
        // their own.
        EXPECT_EQ(MessageLines(result.Messages), c.Messages);
        // A tree at the cap can be walked by a recursive pass.
        if (*c.Messages == '\0') {
            EXPECT_NE(PrintProgram(*result.Program).find("x := "), std::string::npos);
        }
    }
}

TEST(PascalLimitsTest, IncludeChainIsCapped) {
    // f1.inc includes f2.inc, and so on without end; the 65th directive is in f64.inc.
    TParseOptions options;
    options.FileName = "main.kvs";
    int requests = 0;
    options.Include = [&requests](std::string_view name, TFileId) -> std::optional<std::string> {
        ++requests;
        // For "f1.inc" the substring is "1.inc"; stoi stops at the dot and gives 1, so the
        // returned text includes f2.inc.
        int n = std::stoi(std::string(name.substr(1)));
        return "{$I f" + std::to_string(n + 1) + ".inc}";
    };
    TParseResult result = ParseProgram("{$I f1.inc}\nbegin end.", options);
    ASSERT_EQ(result.Messages.size(), 1u);
    EXPECT_EQ(result.Messages[0].ToString(), "f64.inc(1,1) Error: Include nesting too deep");
    // The main file asks for f1 and f63 asks for f64, which makes 64 calls. The directive inside
    // f64 is refused before the host is asked.
    EXPECT_EQ(requests, 64);
}

TEST(PascalLimitsTest, SizesAreCapped) {
    std::string huge = "begin end.\n" + LimitsRepeat("// padding line of a script far too large\n", 500000);
    // Guards the test itself: 500000 lines of 42 bytes come to 21 million, and shortening the
    // padding line could silently drop the text below the cap.
    ASSERT_GT(huge.size(), 20u * 1000 * 1000);
    EXPECT_EQ(MessageLines(ParseProgram(huge).Messages), "1,1: Source too large\n");

    // One character over the cap of 1048576. The message points at the opening quote, column 8.
    std::string literal = "begin\n  s := '" + std::string(1024 * 1024 + 1, 'a') + "';\nend.";
    EXPECT_EQ(MessageLines(ParseProgram(literal).Messages), "2,8: String literal too long\n");
    std::string exactly = "begin\n  s := '" + std::string(1024 * 1024, 'a') + "';\nend.";
    EXPECT_EQ(MessageLines(ParseProgram(exactly).Messages), "");
}

TEST(PascalLimitsTest, ErrorsStopAfterAHundred) {
    TParseResult result = ParseProgram("begin\n" + LimitsRepeat("  x := ;\n", 1000) + "end.");
    // A hundred errors and the closing notice. The first bad line is row 2, so the hundredth error
    // is on row 101, and the 900 bad lines after it add nothing.
    ASSERT_EQ(result.Messages.size(), 101u);
    EXPECT_EQ(result.Messages[99].Text, "Expression expected but ';' found");
    EXPECT_EQ(result.Messages[99].Pos.Row, 101);
    EXPECT_EQ(result.Messages[100].Text, "Too many errors");
}

} // namespace
} // namespace kestrova::pascal::test
