// The declaration texts the bindings and script plug-ins register (tests/pascal/decl/*.txt, one
// a line, as the hosts give them): each parses as a routine heading or a type, reads the same
// when a script writes it, and a damaged copy fails at its column.

#include "pascal/ast_printer.h"
#include "pascal_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrova::pascal::test {
namespace {

// Declaration texts from the .txt files under decl are parsed alone, inside a small script and
// again from their printed form, and the results must print alike. DeclarationLines gathers the
// texts with file and row, DeclScriptForm wraps one so that ParseProgram takes it, and
// DeclPrintedFromScript prints the matching part of that program. Two further tests look at single
// fields of parsed headings and at the exact message for each damaged text.
struct TDeclLine {
    std::string File;
    int Row;
    std::string Text;
};

// Empty lines are skipped but still counted, so a text after one blank line has Row 2 and the
// trace points at its real place in the file.
std::vector<TDeclLine> DeclarationLines() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(PascalTestDir() / "decl"))
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    // Directory iteration has no fixed order; sorting keeps the order of the checks the same on
    // every machine.
    std::sort(files.begin(), files.end());
    std::vector<TDeclLine> lines;
    for (const auto& file : files) {
        // A file that fails to open simply gives no lines, which only the minimum counts in the
        // test can show.
        std::ifstream in(file);
        std::string line;
        for (int row = 1; std::getline(in, line); ++row)
            if (!line.empty()) lines.push_back({file.filename().string(), row, line});
    }
    return lines;
}

// The text a script would write for the same declaration, and the tree part it gives.
std::string DeclScriptForm(const TDeclarationResult& parsed, const std::string& text) {
    // A bare type needs a name before a script can declare it: "(a, b)" becomes "type TDeclared =
    // (a, b);".
    if (parsed.Type) return "type TDeclared = " + text + ";\nbegin end.";
    std::string heading = text;
    // Texts come with or without a closing semicolon. One is dropped so that "procedure P;" and
    // "procedure P" both become "procedure P; external 'host';", where external takes the place of
    // a body.
    if (heading.ends_with(";")) heading.pop_back();
    return heading + "; external 'host';\nbegin end.";
}

// Looks at the first declaration only, since the wrapped script holds just one.
std::string DeclPrintedFromScript(const TProgram& program) {
    if (program.Block.Decls.empty()) return "<nothing>";
    const TDecl& decl = *program.Block.Decls.front();
    // Kind decides which cast is valid. The type is printed without the name TDeclared, so it
    // compares with the type parsed alone.
    if (decl.Kind == TDeclKind::dkType) return PrintType(*static_cast<const TTypeDecl&>(decl).Type);
    if (decl.Kind != TDeclKind::dkRoutine) return "<other>";
    std::string printed = PrintHeading(static_cast<const TRoutineDecl&>(decl).Heading);
    // Cuts off the directive that DeclScriptForm added, which the registered text did not have.
    const std::string suffix = "; external 'host'";
    return printed.ends_with(suffix) ? printed.substr(0, printed.size() - suffix.size()) : printed;
}

TEST(PascalDeclarationTest, EveryRegisteredTextParses) {
    const auto lines = DeclarationLines();
    // Without this floor an empty folder would pass, as the loop would check nothing.
    ASSERT_GT(lines.size(), 250u);
    int routines = 0, types = 0;
    for (const auto& line : lines) {
        SCOPED_TRACE(line.File + ":" + std::to_string(line.Row) + ": " + line.Text);
        TDeclarationResult parsed = ParseDeclaration(line.Text);
        ASSERT_EQ(MessageLines(parsed.Messages), "");
        // Comparing the negations demands that exactly one of the two is set; both null or both
        // set fails.
        ASSERT_NE(!parsed.Routine, !parsed.Type);
        routines += parsed.Routine != nullptr;
        types += parsed.Type != nullptr;
        const std::string printed = parsed.Routine ? PrintHeading(*parsed.Routine) : PrintType(*parsed.Type);

        // One grammar: what a binding registers, a script can declare, to the same tree.
        TParseResult script = ParseProgram(DeclScriptForm(parsed, line.Text));
        // An assertion, because the program is dereferenced on the next line.
        ASSERT_EQ(MessageLines(script.Messages), "");
        EXPECT_EQ(DeclPrintedFromScript(*script.Program), printed);

        // And the printed form reads back as itself.
        TDeclarationResult reparsed = ParseDeclaration(printed);
        ASSERT_EQ(MessageLines(reparsed.Messages), "") << printed;
        // Compared with the first printed form, not with the host's text, whose spacing need not
        // survive printing.
        EXPECT_EQ(reparsed.Routine ? PrintHeading(*reparsed.Routine) : PrintType(*reparsed.Type), printed);
    }
    EXPECT_GT(routines, 200);
    EXPECT_GT(types, 40);
}

TEST(PascalDeclarationTest, HeadingsKeepWhatTheHostSaid) {
    TDeclarationResult fileAge =
        ParseDeclaration("function FileAge(const FileName: string; out FileDateTime: TDateTime): Boolean;");
    ASSERT_TRUE(fileAge.Routine);
    // Stops before the indexing below could run past the end.
    ASSERT_EQ(fileAge.Routine->Params.size(), 2u);
    EXPECT_EQ(fileAge.Routine->Params[0].Mode, TParamMode::pmConst);
    EXPECT_EQ(fileAge.Routine->Params[1].Mode, TParamMode::pmOut);
    EXPECT_EQ(fileAge.Routine->Params[1].Names[0].Text, "FileDateTime");
    EXPECT_EQ(PrintType(*fileAge.Routine->Result), "Boolean");

    TDeclarationResult getVolume = ParseDeclaration(
        "Procedure GetVolume( iDestination, iConnection : integer; var oLeft, oRight : integer)");
    ASSERT_TRUE(getVolume.Routine);
    EXPECT_FALSE(getVolume.Routine->IsFunction);
    EXPECT_EQ(getVolume.Routine->Params[1].Mode, TParamMode::pmVar);
    // Params holds one entry per group, not per name: "var oLeft, oRight" is entry 1 with two
    // names.
    EXPECT_EQ(getVolume.Routine->Params[1].Names.size(), 2u);

    TDeclarationResult callback = ParseDeclaration("Procedure ( iMessage : IBaseMessage)");
    // With no name after Procedure the text is a procedural type, not a routine heading.
    ASSERT_TRUE(callback.Type);
    EXPECT_EQ(callback.Type->Kind, TTypeKind::tkProcedural);
}

struct TDamagedDecl {
    const char* Text;
    // The whole text of MessageLines, so a second message would fail the case too.
    const char* Expected;
};

// Columns count from 1 and point at the token that did not fit. In "( amMono, amStereo
// amJointStereo )" the second name ends at column 18 and the third starts at 20. At the end of the
// text the column is one past the last character: 76 characters give 77.
TEST(PascalDeclarationTest, DamagedCopyFailsAtItsColumn) {
    const TDamagedDecl cases[] = {
        {"procedure HTTPPostRawAsync(iURL: string; iContentType: string; iData: string",
         "1,77: ')' expected but end of file found\n"},
        {"function FileAge(const FileName: string; out FileDateTime: TDateTime: Boolean;",
         "1,69: ')' expected but ':' found\n"},
        {"( amMono, amStereo amJointStereo )", "1,20: ')' expected but identifier found\n"},
        {"record ChannelCount : integer; Levels : ; end", "1,41: Type expected but ';' found\n"},
        {"Function GetGain : single extra", "1,27: ';' expected but identifier found\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TDeclarationResult parsed = ParseDeclaration(c.Text);
        EXPECT_EQ(MessageLines(parsed.Messages), c.Expected);
        // A damaged text must give no partial result, even where its beginning parsed well.
        EXPECT_FALSE(parsed.Routine);
        EXPECT_FALSE(parsed.Type);
    }
}

} // namespace
} // namespace kestrova::pascal::test
