// Routines a script declares external, called in a real shared library the tests build
// (libkvs_ext_test.so) and in the system's libc: values of each kind there and back, var
// parameters written back, strings passed as copies, results checked against the script's
// types; libraries and functions that cannot be found, types that cannot cross, and paths that
// are not local files refused at the declaration; the system log told of each library loaded.

#include "pascal_run_support.h"
#include "pascal_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kestrova::pascal::test {
namespace {

// The script with every {lib} replaced by the test library's absolute path.
std::string ExtScript(std::string text) {
    // The path is a macro, not defined in this code, so the tests have to be compiled with it set.
    const std::string library = KESTROVA_PASCAL_EXT_LIBRARY;
    // The search goes on behind the inserted path, so the replaced text is never scanned again and
    // the loop ends whatever the path contains. The 5 below is the length of "{lib}".
    for (size_t at = text.find("{lib}"); at != std::string::npos; at = text.find("{lib}", at + library.size()))
        text.replace(at, 5, library);
    return text;
}

// Output is everything the script prints, one line for each Print, in order.
struct TExtRunCase {
    const char* Name;
    const char* Text;
    const char* Output;
};

// Values are picked so that a wrong width or sign shows. 3000000000 * 3 = 9000000000 does not fit
// in 32 bits, and kvs_max_unsigned is declared twice, giving 4294967295 as Cardinal and -1 as
// Integer from the same bits. TSmall is 0..10, so 7 passes and the result of kvs_big raises
// ERangeError, which the script catches. After Scribble the variable s must still print abc,
// because the library was given a copy.
const TExtRunCase kExtRunCases[] = {
    {"integers_and_floats",
     "function kvs_add(a, b: Integer): Integer; cdecl; external '{lib}';\n"
     "function kvs_mul64(a, b: Int64): Int64; cdecl; external '{lib}';\n"
     "function kvs_scale(x, f: Double): Double; cdecl; external '{lib}';\n"
     "function kvs_half(x: Single): Single; cdecl; external '{lib}';\n"
     "begin\n"
     "  Print(kvs_add(40, 2));\n"
     "  Print(kvs_add(-5, 3));\n"
     "  Print(kvs_mul64(3000000000, 3));\n"
     "  Print(FloatToStr(kvs_scale(1.5, 4)));\n"
     "  Print(FloatToStr(kvs_half(5)));\n"
     "end.",
     "42\n-2\n9000000000\n6\n2.5\n"},
    {"strings_are_copies",
     "function kvs_count(s: PAnsiChar; c: AnsiChar): Integer; cdecl; external '{lib}';\n"
     "function Scribble(s: PAnsiChar): Integer; cdecl; external '{lib}' name 'kvs_scribble';\n"
     "function kvs_greeting(which: Integer): PAnsiChar; cdecl; external '{lib}';\n"
     "var s: string;\n"
     "begin\n"
     "  Print(kvs_count('banana', 'a'));\n"
     "  s := 'abc';\n"
     "  Print(Scribble(s));\n"
     "  Print(s);\n"
     "  Print(kvs_greeting(1));\n"
     "  Print('[' + kvs_greeting(0) + ']');\n"
     "  Print(kvs_count('', 'a'));\n"
     "end.",
     "3\n3\nabc\nhello from C\n[]\n0\n"},
    {"booleans",
     "function kvs_not(b: Boolean): Boolean; cdecl; external '{lib}';\n"
     "begin\n"
     "  Print(kvs_not(True));\n"
     "  Print(kvs_not(False));\n"
     "end.",
     "FALSE\nTRUE\n"},
    {"var_parameters_written_back",
     "procedure kvs_swap(var a, b: Integer); cdecl; external '{lib}';\n"
     "procedure kvs_split(v: Double; var w: Integer; var f: Double); stdcall; external '{lib}';\n"
     "var a, b, w: Integer; f: Double;\n"
     "begin\n"
     "  a := 1; b := 2;\n"
     "  kvs_swap(a, b);\n"
     "  Print(IntToStr(a) + ' ' + IntToStr(b));\n"
     "  kvs_split(7.25, w, f);\n"
     "  Print(IntToStr(w) + ' ' + FloatToStr(f));\n"
     "end.",
     "2 1\n7 0.25\n"},
    {"results_checked_against_the_declared_type",
     "type TSmall = 0..10;\n"
     "function Unsigned: Cardinal; cdecl; external '{lib}' name 'kvs_max_unsigned';\n"
     "function AsInteger: Integer; cdecl; external '{lib}' name 'kvs_max_unsigned';\n"
     "function Small: TSmall; cdecl; external '{lib}' name 'kvs_seven';\n"
     "function TooSmall: TSmall; cdecl; external '{lib}' name 'kvs_big';\n"
     "begin\n"
     "  Print(Unsigned);\n"
     "  Print(AsInteger);\n"
     "  Print(Small);\n"
     "  try\n"
     "    Print(TooSmall);\n"
     "  except\n"
     "    on E: ERangeError do Print(E.Message);\n"
     "  end;\n"
     "end.",
     "4294967295\n-1\n7\nRange check error\n"},
    {"the_c_library_by_its_short_name",
     "function strlen(p: PAnsiChar): NativeUInt; cdecl; external 'c' name 'strlen';\n"
     "function cos(x: Double): Double; cdecl; external 'm';\n"
     "function Abs6(x: Integer): Integer; register; external 'libc.so.6' name 'abs';\n"
     "begin\n"
     "  Print(IntToStr(strlen('hello')) + ' ' + FloatToStr(cos(0)) + ' ' + IntToStr(Abs6(-6)));\n"
     "end.",
     "5 1 6\n"},
};

class PascalExternalRunTest : public ::testing::TestWithParam<TExtRunCase> {};

// Libraries and functions are resolved by Compile, so a bad declaration fails there and Run only
// makes the calls.
TEST_P(PascalExternalRunTest, CallsTheLibrary) {
    TPascalRunHost host;
    // The host is declared first and therefore outlives the script that uses its dispatcher.
    TPascalScript script(PascalRunEnvironment(), host.Dispatcher());
    ASSERT_EQ(MessageLines(script.Compile(ExtScript(GetParam().Text))), "");
    try {
        script.Run();
    } catch (const EPascalRuntimeError& error) {
        // An error the script leaves uncaught becomes part of the output. The comparison then
        // fails showing its class and text after the lines already printed, instead of the test
        // ending on an exception.
        host.Output += error.ClassName + ": " + error.Message + "\n";
    }
    EXPECT_EQ(host.Output, GetParam().Output);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, PascalExternalRunTest, ::testing::ValuesIn(kExtRunCases),
                         [](const ::testing::TestParamInfo<TExtRunCase>& extCase) { return std::string(extCase.param.Name); });

// One declaration that Compile must refuse, with the message it has to give.
struct TExtRefusal {
    const char* Name;
    const char* Text;     // the declaration stands on row 2
    const char* Message;  // "2,<column>: <text>", or its start when it ends in the system's text
    // Left false, the message must be the complete list, so any further message fails the case.
    bool Prefix = false;
};

// The column is that of the routine's name: 10 after "function ", 11 after "procedure ", and 12
// where a space stands in front of procedure. Most texts begin with an empty line to put the
// declaration on row 2; the record case uses row 1 for its type instead. No script here calls its
// routine, so each refusal comes from the declaration alone.
const TExtRefusal kExtRefusals[] = {
    {"missing_library", "\nfunction f(x: Integer): Integer; cdecl; external 'nosuch';\nbegin end.",
     "2,10: Cannot load library 'nosuch': nosuch: cannot open shared object file", true},
    {"windows_library", "\nfunction MessageBeep(t: Cardinal): Boolean; stdcall; external 'user32.dll';\nbegin end.",
     "2,10: Cannot load library 'user32.dll': user32.dll: cannot open shared object file", true},
    {"missing_function", "\nfunction nope(x: Integer): Integer; cdecl; external 'c';\nbegin end.",
     "2,10: Function 'nope' not found in library 'c'\n"},
    {"missing_function_by_name", "\n procedure P; cdecl; external 'c' name 'no_such_symbol';\nbegin end.",
     "2,12: Function 'no_such_symbol' not found in library 'c'\n"},
    {"string_by_reference", "\nprocedure P(var s: string); cdecl; external 'c' name 'puts';\nbegin end.",
     "2,11: Type not supported for external calls: string\n"},
    {"record_parameter",
     "type TPair = record a, b: Integer; end;\nprocedure P(r: TPair); cdecl; external 'c' name 'puts';\nbegin end.",
     "2,11: Type not supported for external calls: TPair\n"},
    {"variant_result", "\nfunction P: Variant; cdecl; external 'c' name 'rand';\nbegin end.",
     "2,10: Type not supported for external calls: Variant\n"},
    {"relative_path", "\nfunction f: Integer; cdecl; external '../lib/libc.so.6' name 'rand';\nbegin end.",
     "2,10: Cannot load library '../lib/libc.so.6': a path must be absolute\n"},
    {"url", "\nfunction f: Integer; cdecl; external 'http://example.invalid/x.so' name 'rand';\nbegin end.",
     "2,10: Cannot load library 'http://example.invalid/x.so': only local files are loaded\n"},
    {"folder", "\nfunction f: Integer; cdecl; external '/tmp' name 'rand';\nbegin end.",
     "2,10: Cannot load library '/tmp': not a regular file\n"},
    {"unused_declarations_are_resolved_too",
     "\nprocedure Unused; cdecl; external 'c' name 'kvs_not_in_libc';\nbegin end.",
     "2,11: Function 'kvs_not_in_libc' not found in library 'c'\n"},
};

class PascalExternalRefusalTest : public ::testing::TestWithParam<TExtRefusal> {};

// The script is never run: the refusal has to come out of Compile.
TEST_P(PascalExternalRefusalTest, RefusedAtTheDeclaration) {
    TPascalRunHost host;
    TPascalScript script(PascalRunEnvironment(), host.Dispatcher());
    const std::string lines = MessageLines(script.Compile(GetParam().Text));
    // Only the start is compared when the rest is the system loader's own wording. If the messages
    // are shorter than the expected start, substr returns what there is and the comparison fails;
    // the full text is added to the failure.
    if (GetParam().Prefix)
        EXPECT_EQ(lines.substr(0, std::string(GetParam().Message).size()), GetParam().Message) << lines;
    else
        EXPECT_EQ(lines, GetParam().Message);
    // The message alone is not enough; the script must also be left in the uncompiled state.
    EXPECT_FALSE(script.Compiled());
}

INSTANTIATE_TEST_SUITE_P(Table, PascalExternalRefusalTest, ::testing::ValuesIn(kExtRefusals),
                         [](const ::testing::TestParamInfo<TExtRefusal>& extCase) { return std::string(extCase.param.Name); });

TEST(PascalExternalTest, TheSystemLogNamesEachLibraryLoaded) {
    TPascalRunHost host;
    TPascalScript script(PascalRunEnvironment(), host.Dispatcher());
    std::vector<std::string> log;
    // Set before Compile, because libraries are loaded while compiling; this test never calls Run.
    script.SetSystemLog([&](const std::string& line) { log.push_back(line); });
    // The last argument, events.kvs, is the script name that the log lines must carry.
    ASSERT_EQ(MessageLines(script.Compile(ExtScript("function kvs_add(a, b: Integer): Integer; cdecl; external '{lib}';\n"
                                                    "function kvs_not(b: Boolean): Boolean; cdecl; external '{lib}';\n"
                                                    "function strlen(p: PAnsiChar): NativeUInt; cdecl; external 'c';\n"
                                                    "begin end."),
                                          nullptr, "events.kvs")),
              "");
    // Three declarations but two libraries: the second function from the test library adds no line
    // of its own.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], std::string("Script events.kvs loads library ") + KESTROVA_PASCAL_EXT_LIBRARY);
    // Where 'c' is found depends on the system, so only the fixed start, up to the slash of an
    // absolute path, and the libc.so in the name are checked. rfind with position 0 tests for a
    // prefix.
    EXPECT_EQ(log[1].rfind("Script events.kvs loads library /", 0), 0u) << log[1];
    EXPECT_NE(log[1].find("libc.so"), std::string::npos) << log[1];
}

} // namespace
} // namespace kestrova::pascal::test
