// Includes through a fake host callback (a map of names to texts) and the conditional
// directives, with the file, row and column of every message.

#include "pascal/ast_printer.h"
#include "pascal_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace kestrova::pascal::test {
namespace {

// Parses scripts whose includes come from memory and checks the resulting tree, the messages or
// the requests made to the host. The table cases go through ParseWithIncludes, which answers each
// include from a map, and are compared as message text and, where given, as a printed tree. Other
// tests watch what surrounds a parse: the names and includer ids passed to the callback, the
// process's current directory, and whether two simultaneous parses affect each other.
struct TPreprocessorCase {
    const char* Name;
    const char* Main;
    std::map<std::string, std::string> Includes;
    const char* Messages; // ToString() of each, one a line
    const char* Printed;  // the printed tree, or nullptr when only the messages matter
};

// Uses ToString() because it carries the file name: a row and column alone would not tell an error
// in an include from one in the main file.
std::string PreprocessorMessages(const TParseResult& result) {
    std::string out;
    for (const auto& message : result.Messages) out += message.ToString() + "\n";
    return out;
}

TParseResult ParseWithIncludes(const std::string& main, const std::map<std::string, std::string>& includes,
                               std::vector<std::string>* oRequests = nullptr) {
    TParseOptions options;
    options.FileName = "main.kvs";
    // The callback holds the map by reference, so the map must live until the parse has finished.
    // A caller may pass a temporary, which lasts to the end of the full call expression.
    options.Include = [&includes, oRequests](std::string_view name, TFileId) -> std::optional<std::string> {
        if (oRequests) oRequests->push_back(std::string(name));
        auto it = includes.find(std::string(name));
        // An absent name gives nullopt, not an empty text, so that it is reported as "Include file
        // not found" and stays distinct from an include that is present but empty.
        if (it == includes.end()) return std::nullopt;
        return it->second;
    };
    return ParseProgram(main, options);
}

TEST(PascalPreprocessorTest, Cases) {
    // Some cases rest on fine points. In the nested case A is defined and B is not, so only b2
    // survives: the inner $ELSE belongs to the inner $IFDEF, and the whole outer $ELSE branch is
    // dropped. {$I+} is a switch, not an include of a file called "+". A missing $ENDIF swallows
    // the rest of its file, hence the second error at the end of the file, column 5 after "end.".
    // An $IFDEF left open in an include is not closed by an $ENDIF in the main file, so both sides
    // are reported.
    const TPreprocessorCase cases[] = {
        {"include inserts the text", "{$I lib.inc}\nbegin x := 1; end.", {{"lib.inc", "var x: Integer;"}}, "",
         "var x: Integer\nbegin\n  x := 1\nend\n"},
        {"INCLUDE and a quoted name", "{$INCLUDE 'my lib.inc'}\nbegin end.", {{"my lib.inc", "var y: Integer;"}}, "",
         "var y: Integer\nbegin\nend\n"},
        {"messages keep their file and row", "{$I lib.inc}\nbegin\n  x := ;\nend.",
         {{"lib.inc", "var x: Integer;\nvar y: ;"}},
         "lib.inc(2,8) Error: Type expected but ';' found\nmain.kvs(3,8) Error: Expression expected but ';' found\n",
         nullptr},
        {"ifdef without define drops its branch", "{$IFDEF X}var a: Integer;{$ENDIF}\nbegin end.", {}, "",
         "begin\nend\n"},
        {"define keeps it", "{$DEFINE X}{$IFDEF x}var a: Integer;{$ENDIF}\nbegin end.", {}, "",
         "var a: Integer\nbegin\nend\n"},
        {"ifndef and undef", "{$DEFINE X}{$UNDEF X}{$IFNDEF X}var a: Integer;{$ELSE}var b: Integer;{$ENDIF}\nbegin end.",
         {}, "", "var a: Integer\nbegin\nend\n"},
        {"nested pairs resolve innermost first",
         "{$DEFINE A}\n{$IFDEF A}\n{$IFDEF B}var b1: Integer;{$ELSE}var b2: Integer;{$ENDIF}\n"
         "{$ELSE}\n{$IFDEF B}var c1: Integer;{$ELSE}var c2: Integer;{$ENDIF}\n{$ENDIF}\nbegin end.",
         {}, "", "var b2: Integer\nbegin\nend\n"},
        {"skipped text raises nothing", "{$IFDEF X}\n  s := 'open\n  {$I missing.inc}\n  ?\n{$ENDIF}\nbegin end.", {}, "",
         "begin\nend\n"},
        {"missing endif is reported at its ifdef", "begin\n  {$IFDEF X}\n  x := 1;\nend.", {},
         "main.kvs(2,3) Error: $ENDIF missing for this conditional directive\n"
         "main.kvs(4,5) Error: 'end' expected but end of file found\n",
         nullptr},
        {"endif without ifdef", "{$ENDIF}\nbegin end.", {}, "main.kvs(1,1) Error: $ENDIF without $IFDEF\n", nullptr},
        {"missing include", "begin\n  {$I nothere.inc}\nend.", {},
         "main.kvs(2,3) Error: Include file not found: nothere.inc\n", nullptr},
        {"recursive include", "{$I a.inc}\nbegin end.", {{"a.inc", "var a: Integer;\n  {$I a.inc}"}},
         "a.inc(2,3) Error: Recursive include: a.inc\n", nullptr},
        {"other compilers' directives are ignored", "{$mode delphi}{$H+}{$I+}{$R-}(*$DEFINE Y*)\n{$IFDEF Y}var y: Integer;{$ENDIF}\nbegin end.",
         {}, "", "var y: Integer\nbegin\nend\n"},
        {"conditionals close in their own file", "{$I open.inc}\n{$ENDIF}\nbegin end.", {{"open.inc", "{$IFDEF Z}"}},
         "open.inc(1,1) Error: $ENDIF missing for this conditional directive\n"
         "main.kvs(2,1) Error: $ENDIF without $IFDEF\n",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TParseResult result = ParseWithIncludes(c.Main, c.Includes);
        EXPECT_EQ(PreprocessorMessages(result), c.Messages);
        // A null Printed skips the tree comparison; in the table these are the cases that expect
        // errors.
        if (c.Printed) {
            EXPECT_EQ(PrintProgram(*result.Program), c.Printed);
        }
    }
}

TEST(PascalPreprocessorTest, HookHearsTheNameAndTheIncluder) {
    std::vector<std::pair<std::string, std::string>> requests;
    std::map<std::string, std::string> includes{{"a.inc", "{$I sub/b.inc}"}, {"sub/b.inc", "var b: Integer;"}};
    TParseOptions options;
    options.FileName = "main.kvs";
    options.Include = [&](std::string_view name, TFileId includer) -> std::optional<std::string> {
        // The includer's id is kept as text and turned into a name after the parse, when the
        // result's file list is at hand.
        requests.emplace_back(std::string(name), std::to_string(includer));
        // at() throws for a name missing from the map, so a request for an altered name cannot
        // pass unnoticed.
        return includes.at(std::string(name));
    };
    TParseResult result = ParseProgram("{$I a.inc}\nbegin end.", options);
    EXPECT_EQ(MessageLines(result.Messages), "");
    ASSERT_EQ(requests.size(), 2u);
    // Id 0 is the main script. The second request carries the id of a.inc, the file that contains
    // the directive, and its name arrives with the folder part as written.
    EXPECT_EQ(requests[0], std::make_pair(std::string("a.inc"), std::string("0")));
    EXPECT_EQ(requests[1].first, "sub/b.inc");
    EXPECT_EQ(result.Files.Name(std::stoul(requests[1].second)), "a.inc");
}

// Two scripts compiling on two threads must not disturb each other: nothing changes the
// process's current directory.
TEST(PascalPreprocessorTest, CurrentDirectoryStays) {
    const auto before = std::filesystem::current_path();
    // One name is relative and one absolute, the two forms that might tempt an implementation to
    // change directory. Both are plain keys of the map, so the callback reads nothing from disk.
    TParseResult result = ParseWithIncludes("{$I a.inc}\n{$I /tmp/b.inc}\nbegin end.",
                                            {{"a.inc", "var a: Integer;"}, {"/tmp/b.inc", "var b: Integer;"}});
    EXPECT_EQ(MessageLines(result.Messages), "");
    EXPECT_EQ(std::filesystem::current_path(), before);
}

// Compiles on two threads at once, each with its own includes, give what each gives alone.
TEST(PascalPreprocessorTest, CompilesOnTwoThreadsStayApart) {
    // Both maps use the same name for different texts, so any state shared between parses and
    // keyed by include name would show up as the wrong variable in a printed tree.
    const std::map<std::string, std::string> first{{"lib.inc", "var a: Integer;"}};
    const std::map<std::string, std::string> second{{"lib.inc", "var b: string;"}};
    const std::string main = "{$I lib.inc}\nbegin end.";
    // The expected trees are made one after the other before a thread starts, so they cannot be
    // affected by the overlap under test.
    const std::string alone[] = {PrintProgram(*ParseWithIncludes(main, first).Program),
                                 PrintProgram(*ParseWithIncludes(main, second).Program)};
    // Each thread writes only its own row of 50 strings, so no lock is needed. The repeats give
    // the parses many chances to overlap.
    std::string together[2][50];
    std::thread one([&] {
        for (auto& printed : together[0]) printed = PrintProgram(*ParseWithIncludes(main, first).Program);
    });
    std::thread two([&] {
        for (auto& printed : together[1]) printed = PrintProgram(*ParseWithIncludes(main, second).Program);
    });
    // Both joins must come before the results are read: they end the writing and make it visible
    // to this thread.
    one.join();
    two.join();
    for (int t = 0; t < 2; ++t)
        for (const auto& printed : together[t]) EXPECT_EQ(printed, alone[t]);
    // If the two trees were equal, a mix-up between the threads could not be seen and the checks
    // above would prove nothing.
    EXPECT_NE(alone[0], alone[1]);
}

} // namespace
} // namespace kestrova::pascal::test
