// Tokens: strings with doubled quotes and character codes, comments that end where Pascal says,
// numbers, names, line ends, text encodings and the columns of messages.

#include "pascal/ast_printer.h"
#include "pascal/lexer.h"
#include "pascal/token_table.h"
#include "pascal_test_support.h"

#include <gtest/gtest.h>

namespace kestrova::pascal::test {
namespace {

// Exercises the lexer directly and through whole programs. Token tests use LexAll, which lexes one
// registered text and keeps the closing EndOfFile token, so an expected count is one higher than
// the visible tokens. The other tests call ParseProgram, either to pull an assigned string out of
// the tree or to see how parsing goes on after a bad token. Where messages are compared as one
// joined text, a surplus follow-up error fails a test just as a wrong column does.
std::vector<TToken> LexAll(std::string_view text, std::string* oMessages = nullptr) {
    TSourceFiles files;
    TPascalMessages messages(files);
    // The text must be registered before the lexer is built, because the lexer takes it back from
    // the list as file 0.
    files.Add("t.kvs", std::string(text));
    TLexer lexer(files.File(0).Text, 0, messages);
    std::vector<TToken> tokens;
    do tokens.push_back(lexer.Next());
    while (tokens.back().Kind != TTok::EndOfFile);
    if (oMessages) *oMessages = MessageLines(messages.Items());
    return tokens;
}

// The value of the string assigned by "begin s := <literal>; end."
std::string LexAssignedString(std::string_view bytes) {
    TParseResult result = ParseProgram(bytes);
    EXPECT_EQ(MessageLines(result.Messages), "");
    const auto& body = result.Program->Block.Body->Body;
    // The kind is checked before each downcast, since static_cast would not notice a wrong node
    // type. The bracketed texts returned on a mismatch make the caller's comparison fail with a
    // readable reason.
    if (body.empty() || body[0]->Kind != TStmtKind::skAssign) return "<no assignment>";
    const auto& value = *static_cast<const TAssignStmt&>(*body[0]).Value;
    if (value.Kind != TExprKind::ekString) return "<no string>";
    return static_cast<const TStringExpr&>(value).Value;
}

TEST(PascalLexerTest, StringWithDoubledQuotesAndCodesIsOneToken) {
    std::string messages;
    auto tokens = LexAll("'It''s'#13#10'x'#$41", &messages);
    EXPECT_EQ(messages, "");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].Kind, TTok::StringLiteral);
    EXPECT_EQ(tokens[0].Text, "It's\r\nxA");
    // Four characters from It's, two from #13#10, then x and the A of #$41 (hexadecimal 41 is 65)
    // make eight. The doubled quote counts once.
    EXPECT_EQ(tokens[0].Text.size(), 8u);
}

struct TLexCommentCase {
    const char* Text;
    int Row, Column; // of the identifier x after the comment
};

TEST(PascalLexerTest, CommentsEndWherePascalSays) {
    // Columns start at 1: in the first case the braces stand at 1, 3 and 5, so x is at 7. In the
    // last case CR LF counts as one line break, which puts x on row 2, not 3.
    const TLexCommentCase cases[] = {
        {"{ { } x", 1, 7},            // a "{" inside a brace comment opens nothing
        {"(* } *) x", 1, 9},          // "}" does not end a "(*" comment
        {"// { \nx", 2, 1},           // a line comment hides its "{"
        {"{ (* } x", 1, 8},           // nor does "(*" inside braces
        {"(* { *) x", 1, 9},
        {"{ multi\r\nline } x", 2, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        std::string messages;
        auto tokens = LexAll(c.Text, &messages);
        EXPECT_EQ(messages, "");
        ASSERT_EQ(tokens.size(), 2u);
        EXPECT_EQ(tokens[0].Kind, TTok::Identifier);
        EXPECT_EQ(tokens[0].Pos.Row, c.Row);
        EXPECT_EQ(tokens[0].Pos.Column, c.Column);
    }
}

TEST(PascalLexerTest, NumbersAndRanges) {
    auto tokens = LexAll("$FF 1.5e3 2E-2 1..3 7");
    // Seven visible tokens and EndOfFile. The text 1..3 must give three of them: a number followed
    // by two dots stays an integer and does not become the real "1.".
    ASSERT_EQ(tokens.size(), 8u);
    EXPECT_EQ(tokens[0].Kind, TTok::IntegerLiteral);
    EXPECT_EQ(tokens[0].IntValue, 255u);
    EXPECT_EQ(tokens[1].Kind, TTok::RealLiteral);
    EXPECT_DOUBLE_EQ(tokens[1].RealValue, 1500.0);
    EXPECT_DOUBLE_EQ(tokens[2].RealValue, 0.02);
    EXPECT_EQ(tokens[3].Kind, TTok::IntegerLiteral);
    EXPECT_EQ(tokens[4].Kind, TTok::DotDot);
    EXPECT_EQ(tokens[5].IntValue, 3u);
    EXPECT_EQ(tokens[6].IntValue, 7u);

    std::string messages;
    // Twenty nines exceed the largest unsigned 64-bit value, about 1.8e19. They fill columns 1 to
    // 20, so the lone $ is at 22 and the # at 24; all three are reported in one pass, so lexing
    // continues after each error.
    LexAll("99999999999999999999 $ #", &messages);
    EXPECT_EQ(messages, "1,1: Integer constant out of range\n"
                        "1,22: Hexadecimal digits expected after '$'\n"
                        "1,24: Character code expected after '#'\n");
}

TEST(PascalLexerTest, KeywordsIgnoreCaseAndNamesKeepTheirSpelling) {
    auto tokens = LexAll("BEGIN Begin begin MyName");
    EXPECT_EQ(tokens[0].Kind, TTok::KwBegin);
    EXPECT_EQ(tokens[1].Kind, TTok::KwBegin);
    EXPECT_EQ(tokens[2].Kind, TTok::KwBegin);
    EXPECT_EQ(tokens[3].Kind, TTok::Identifier);
    EXPECT_EQ(tokens[3].Text, "MyName");
    EXPECT_TRUE(SameName("MyName", "MYNAME"));
}

// The same script with CR, LF and CR LF line ends: same tree, same rows in messages.
TEST(PascalLexerTest, LineEndsGiveTheSameTreeAndRows) {
    const std::string lines[] = {"var a: Integer;", "begin", "  a := 1;", "  a := ;", "  a := 'x", "end."};
    std::string printed[3], messages[3];
    const char* breaks[] = {"\r", "\n", "\r\n"};
    for (int i = 0; i < 3; ++i) {
        std::string text;
        for (const auto& line : lines) text += line + breaks[i];
        TParseResult result = ParseProgram(text);
        printed[i] = PrintProgram(*result.Program);
        messages[i] = MessageLines(result.Messages);
    }
    // The LF run is the reference for the other two. The open string ends at its line break, so
    // "end." on row 6 is still read as code and adds no third message. Counting CR LF as two
    // breaks would move row 4 to row 7.
    EXPECT_EQ(messages[1], "4,8: Expression expected but ';' found\n5,8: Unterminated string\n");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(printed[i], printed[1]) << "line break " << i;
        EXPECT_EQ(messages[i], messages[1]) << "line break " << i;
    }
}

TEST(PascalLexerTest, TextEncodings) {
    // CP1252: 0xE9 is "é"; valid UTF-8 passes unchanged; a byte-order mark wins.
    EXPECT_EQ(LexAssignedString("begin s := '\xE9t\xE9'; end."), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(LexAssignedString("begin s := '\xC3\xA9t\xC3\xA9'; end."), "\xC3\xA9t\xC3\xA9");
    // The literal is split after \xBF because a hexadecimal escape takes every hex digit that
    // follows, and the b of begin is one.
    EXPECT_EQ(LexAssignedString("\xEF\xBB\xBF" "begin s := '\xE2\x82\xAC'; end."), "\xE2\x82\xAC");
    EXPECT_EQ(LexAssignedString("begin s := '\x80'; end."), "\xE2\x82\xAC"); // the euro sign of CP1252
    // Character codes are Unicode code points here and are stored as UTF-8: 233 becomes two bytes
    // and $20AC three.
    EXPECT_EQ(LexAssignedString("begin s := #233#$20AC; end."), "\xC3\xA9\xE2\x82\xAC");
}

TEST(PascalLexerTest, ColumnsCountCharactersAndTabsCountOne) {
    // The quotes are at columns 12 and 16 with three characters between them, so x is at 18.
    // Counting bytes would give 21.
    TParseResult accented = ParseProgram("begin s := '\xC3\xA9\xC3\xA9\xC3\xA9' x; end.");
    EXPECT_EQ(MessageLines(accented.Messages), "1,18: ';' expected but identifier found\n");
    TParseResult tabbed = ParseProgram("begin\n\t\tx := ;\nend.");
    EXPECT_EQ(MessageLines(tabbed.Messages), "2,8: Expression expected but ';' found\n");
}

TEST(PascalLexerTest, MessagesNameTheirFile) {
    TParseResult result = ParseProgram("begin\n  x := 1\n  y := 2;\nend.", TParseOptions{.FileName = "main.kvs", .Include = nullptr});
    // The missing semicolon is reported at y on row 3, the token found in its place, not at the
    // end of row 2. One message also shows that parsing picks up again without a follow-up error.
    ASSERT_EQ(result.Messages.size(), 1u);
    EXPECT_EQ(result.Messages[0].ToString(), "main.kvs(3,3) Error: ';' expected but identifier found");
}

TEST(PascalLexerTest, IllegalCharactersAreReportedAndSkipped) {
    // Each skipped character leaves a gap that the parser then reports itself: "1 2" lacks a
    // semicolon, and ":= ;" lacks an expression. The two bytes of the accented letter make one
    // message and one column, 24, so the semicolon is at 25.
    TParseResult result = ParseProgram("begin x := 1 ? 2; y := \xC3\xA9; end.");
    EXPECT_EQ(MessageLines(result.Messages), "1,14: Illegal character '?'\n"
                                             "1,16: ';' expected but integer found\n"
                                             "1,24: Illegal character '\xC3\xA9'\n"
                                             "1,25: Expression expected but ';' found\n");
}

} // namespace
} // namespace kestrova::pascal::test
