/*
 * Runs a table of command lines through the splitter and checks that its three functions agree:
 * the whole split, the argument count and the access by index. The expected vector of a row serves
 * all three checks.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

struct TSplitCase {
    const char* text;
    std::vector<std::string> arguments;
};

class CommandLineTest : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(CommandLineTest, SplitsLikeTheCRuntime) {
    const TSplitCase& c = GetParam();
    EXPECT_EQ(SplitCommandLine(c.text), c.arguments) << c.text;
    EXPECT_EQ(GetCommandLineParamCount(c.text), static_cast<int>(c.arguments.size()));
    for (size_t i = 0; i < c.arguments.size(); ++i)
        EXPECT_EQ(GetCommandLineParam(c.text, static_cast<int>(i)), c.arguments[i]);
    // An index equal to the count is past the last argument and gives an empty text, not an error.
    EXPECT_EQ(GetCommandLineParam(c.text, static_cast<int>(c.arguments.size())), "");
}

// Backslashes are special only before a quote: two become one and the quote still opens or closes,
// three become one plus a literal quote. Control characters separate like blanks. A quoted empty
// text is an argument, while an empty line has none.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    ::testing::Values(TSplitCase{R"(a "b c" d)", {"a", "b c", "d"}},
                      TSplitCase{R"("x\"y")", {"x\"y"}},
                      TSplitCase{R"(a\\"b c")", {"a\\b c"}},
                      TSplitCase{R"(a\\\"b)", {"a\\\"b"}},
                      TSplitCase{R"(a\b)", {"a\\b"}},
                      TSplitCase{"  \t a \x01\x1f b  ", {"a", "b"}},
                      TSplitCase{R"(-rootfolder "/home/a user/kr" -mode playout)",
                                 {"-rootfolder", "/home/a user/kr", "-mode", "playout"}},
                      TSplitCase{R"(a"b c"d e)", {"ab cd", "e"}},
                      TSplitCase{"", {}},
                      TSplitCase{R"(a "" b)", {"a", "", "b"}}));

} // namespace
} // namespace kestrova
