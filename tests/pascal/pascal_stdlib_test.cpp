// The library units where Free Pascal cannot be the peer: uses clauses checked against the units
// a compile knows, bad uses of the library placed, TStringList and the streams counted against
// the memory limit and freed with the script, the streams and files, Sleep ending at the time
// limit or on a stop request, a plug-in's routine hiding the library's, and array of const
// arguments handed to a plug-in's callback.

#include "pascal_run_support.h"
#include "pascal_test_support.h"

#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kestrova::pascal::test {
namespace {

// A plug-in's unit: an IntToHex of its own, a routine taking array of const, and one without a
// callback that takes one.
TUnitPtr StdlibPluginUnit() {
    static const TUnitPtr unit = [] {
        TUnitBuilder builder("CorePlugin", {PascalRunHostUnit()});
        EXPECT_TRUE(builder.Routine("function IntToHex(Value: Integer; Digits: Integer): string;",
                                    [](TCallContext& c) { c.SetResult("plug-in " + std::to_string(c.Arg<int64_t>(0))); }));
        EXPECT_TRUE(builder.Routine(
            "function Describe(const Title: string; const Args: array of const): string;", [](TCallContext& c) {
                std::string text = c.Arg<std::string>(0) + ":";
                for (const TConstValue& value : c.ArgArray(1)) {
                    if (const auto* i = std::get_if<int64_t>(&value))
                        text += " int " + std::to_string(*i);
                    else if (const auto* d = std::get_if<double>(&value))
                        text += " float " + std::to_string(*d).substr(0, 4);
                    else if (const auto* s = std::get_if<std::string>(&value))
                        text += " text " + *s;
                    else if (std::holds_alternative<std::monostate>(value))
                        text += " empty";
                    else
                        text += " other";
                }
                c.SetResult(text);
            }));
        EXPECT_TRUE(builder.AddRoutine("procedure Dispatched(const Args: array of const);"));
        EXPECT_TRUE(builder.Errors().empty()) << builder.Errors().front();
        return builder.Build();
    }();
    return unit;
}

struct TStdlibRig {
    TPascalRunHost Host;
    std::unique_ptr<TPascalScript> Script;

    explicit TStdlibRig(bool plugin = false) {
        TBindEnvironment environment = PascalRunEnvironment();
        if (plugin)
            environment.Units.push_back(StdlibPluginUnit());
        Script = std::make_unique<TPascalScript>(environment, Host.Dispatcher());
    }

    std::string Compile(std::string_view text) { return MessageLines(Script->Compile(text)); }

    // What the script printed, then its uncaught exception with its place.
    std::string Run(std::string_view text) {
        const std::string messages = Compile(text);
        if (!messages.empty())
            return messages;
        try {
            Script->Run();
        } catch (const EPascalRuntimeError& error) {
            Host.Output += std::to_string(error.Pos.Row) + "," + std::to_string(error.Pos.Column) + ": " +
                           error.ClassName + ": " + error.Message + "\n";
        }
        return Host.Output;
    }
};

struct TStdlibCompileCase {
    const char* Name;
    const char* Text;
    const char* Messages;
};

const TStdlibCompileCase kStdlibCompileCases[] = {
    {"library_units_and_host_units_known", "uses SysUtils, classes, STRUTILS, DateUtils, Math, System, RunHost;\nbegin end.",
     ""},
    {"unknown_unit_placed", "program P;\nuses SysUtils,\n  Forms, Nosuch;\nbegin end.",
     "3,3: Unknown unit: Forms\n3,10: Unknown unit: Nosuch\n"},
    {"library_routine_with_a_wrong_argument", "begin\n  Print(IntToStr('x'));\nend.",
     "2,18: Type mismatch: expected Int64, found string\n"},
    {"overloaded_library_routine_with_a_wrong_argument", "begin\n  Print(IntToHex('x', 2));\nend.",
     "2,9: There is no overloaded version of IntToHex that can be called with these arguments\n"},
    {"unknown_member_of_a_library_class", "begin\n  TStringList.Create.Foo;\nend.", "2,22: Unknown identifier: Foo\n"},
    {"external_call_kept_out_of_procedural_values",
     "function Abs6(x: Integer): Integer; cdecl; external 'c' name 'abs';\nvar f: function(x: Integer): Integer;\n"
     "begin\n  f := Abs6;\nend.",
     "4,8: Routine Abs6 cannot be a procedural value\n"},
};

class PascalStdlibCompileTest : public ::testing::TestWithParam<TStdlibCompileCase> {};

TEST_P(PascalStdlibCompileTest, Messages) {
    TStdlibRig rig;
    EXPECT_EQ(rig.Compile(GetParam().Text), GetParam().Messages);
}

INSTANTIATE_TEST_SUITE_P(Table, PascalStdlibCompileTest, ::testing::ValuesIn(kStdlibCompileCases),
                         [](const ::testing::TestParamInfo<TStdlibCompileCase>& stdCase) {
                             return std::string(stdCase.param.Name);
                         });

struct TStdlibRunCase {
    const char* Name;
    const char* Text;
    const char* Output;
};

const TStdlibRunCase kStdlibRunCases[] = {
    {"list_index_placed_at_the_call",
     "var L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.Add('a'); L.Add('b'); L.Add('c');\n"
     "  Print(L.Strings[5]);\nend.",
     "5,11: EStringListError: List index (5) out of bounds\n"},
    {"free_twice",
     "var L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.Free;\n  L.Free;\nend.",
     "5,5: EInvalidPointer: Invalid pointer operation\n"},
    {"a_freed_list_is_not_used",
     "var L, M: TStringList;\nbegin\n  L := TStringList.Create;\n  M := L;\n  L.Free;\n  M.Add('x');\nend.",
     "6,5: EAccessViolation: Access violation\n"},
    {"never_freed_lists_go_with_the_script",
     "var L: TStringList; i: Integer;\nbegin\n  for i := 1 to 100 do begin\n    L := TStringList.Create;\n"
     "    L.Add(IntToStr(i));\n  end;\n  Print(L.Strings[0]);\nend.",
     "100\n"},
    {"memory_stream",
     "var S: TMemoryStream; T: TMemoryStream; b: string; n: Integer;\nbegin\n  S := TMemoryStream.Create;\n"
     "  Print(S.Write('hello world', 5));\n  Print(S.Size);\n  S.Position := 1;\n  n := S.Read(b, 100);\n"
     "  Print(IntToStr(n) + ' [' + b + ']');\n  S.Position := 7;\n  S.Write('!', 1);\n  Print(S.Size);\n"
     "  S.Position := 0;\n  S.Read(b, 8);\n  Print(Length(b));\n  T := TMemoryStream.Create;\n"
     "  Print(T.CopyFrom(S, 0));\n  T.Position := 0;\n  T.Read(b, 2);\n  Print(b);\n  S.Size := 2;\n"
     "  Print(S.Position);\n  S.Clear;\n  Print(S.Size);\n  T.Free;\n  S.Free;\nend.",
     "5\n5\n4 [ello]\n8\n8\n8\nhe\n2\n0\n"},
    {"copy_beyond_the_source",
     "var S, T: TMemoryStream;\nbegin\n  S := TMemoryStream.Create;\n  T := TMemoryStream.Create;\n"
     "  S.Write('abc', 3);\n  S.Position := 0;\n  T.CopyFrom(S, 10);\nend.",
     "7,5: EReadError: Stream read error\n"},
    {"missing_file",
     "var L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.LoadFromFile('/nonexistent/kestrova.txt');\nend.",
     "4,5: EFOpenError: Unable to open file \"/nonexistent/kestrova.txt\"\n"},
    {"random_within_its_range",
     "var i, r: Integer; ok: Boolean; f: Double;\nbegin\n  ok := True;\n  Randomize;\n"
     "  for i := 1 to 1000 do begin\n    r := Random(7);\n    f := Random;\n"
     "    ok := ok and (r >= 0) and (r < 7) and (f >= 0) and (f < 1);\n  end;\n  Print(ok);\n  Print(Random(0));\nend.",
     "TRUE\n0\n"},
    {"dates_out_of_range",
     "begin\n  Print(FloatToStr(EncodeTime(24, 0, 0, 0)));\nend.", "2,20: EConvertError: Invalid time\n"},
    {"hex_width_beyond_memory", "begin\n  Print(IntToHex(1, 1000000000));\nend.",
     "2,9: EOutOfMemory: Out of memory\n"},
};

class PascalStdlibRunTest : public ::testing::TestWithParam<TStdlibRunCase> {};

TEST_P(PascalStdlibRunTest, Output) {
    TStdlibRig rig;
    rig.Script->Limits().MemoryLimit = 64ull << 20;
    EXPECT_EQ(rig.Run(GetParam().Text), GetParam().Output);
    rig.Script.reset();
}

INSTANTIATE_TEST_SUITE_P(Table, PascalStdlibRunTest, ::testing::ValuesIn(kStdlibRunCases),
                         [](const ::testing::TestParamInfo<TStdlibRunCase>& stdCase) {
                             return std::string(stdCase.param.Name);
                         });

TEST(PascalStdlibTest, ListsCountAgainstTheMemoryLimit) {
    TStdlibRig rig;
    ASSERT_EQ(rig.Compile("var L: TStringList; M: TMemoryStream; s: string;\n"
                          "procedure Fill;\nbegin\n  L := TStringList.Create;\n  s := StringOfChar('x', 1000);\n"
                          "  while True do L.Add(s);\nend;\n"
                          "procedure Grow;\nbegin\n  M := TMemoryStream.Create;\n  M.Size := 1000;\n"
                          "  while True do M.Size := M.Size * 2;\nend;\n"
                          "procedure Main;\nbegin\n  try\n    Fill;\n  except\n    on E: EOutOfMemory do Print('list: ' + E.Message);\n  end;\n"
                          "  L.Free;\n  L := nil;\n  s := '';\n  try\n    Grow;\n  except\n    on E: EOutOfMemory do Print('stream: ' + E.Message);\n"
                          "  end;\n  M.Free;\n  M := nil;\nend;\n\nbegin\n  Main;\nend."),
              "");
    rig.Script->Limits().MemoryLimit = 8ull << 20;
    const uint64_t before = rig.Script->MemoryUsed();
    rig.Script->Run();
    EXPECT_EQ(rig.Host.Output, "list: Out of memory\nstream: Out of memory\n");
    // Everything the lists and streams held is given back.
    EXPECT_EQ(rig.Script->MemoryUsed(), before);
}

TEST(PascalStdlibTest, FilesWrittenAndReadBack) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("kestrova_stdlib_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string list = (folder / "list.txt").string();
    const std::string stream = (folder / "stream.bin").string();
    const std::string copy = (folder / "copy.bin").string();
    TStdlibRig rig;
    const std::string text = "var L: TStringList; F: TFileStream; M: TMemoryStream; b: string;\nbegin\n"
                             "  L := TStringList.Create;\n  L.Add('one');\n  L.Add('two');\n  L.SaveToFile('" +
                             list + "');\n  L.Clear;\n  L.LoadFromFile('" + list +
                             "');\n  Print(L.CommaText);\n  L.Free;\n"
                             "  F := TFileStream.Create('" + stream + "', fmCreate);\n  F.Write('abcdef', 6);\n"
                             "  F.Position := 2;\n  F.Read(b, 3);\n  Print(b);\n  Print(F.Size);\n  F.Free;\n"
                             "  F := TFileStream.Create('" + stream + "', fmOpenRead);\n"
                             "  M := TMemoryStream.Create;\n  M.CopyFrom(F, 0);\n  F.Free;\n  M.SaveToFile('" + copy +
                             "');\n  M.Free;\n  M := TMemoryStream.Create;\n  M.LoadFromFile('" + copy +
                             "');\n  M.Read(b, 100);\n  Print(b);\n"
                             "  F := TFileStream.Create('" + stream + "', fmOpenRead);\n  try\n    F.Write('x', 1);\n"
                             "  except\n    on E: EStreamError do Print(E.ClassName + ': ' + E.Message);\n  end;\n"
                             "  F.Free;\nend.";
    EXPECT_EQ(rig.Run(text), "one,two\ncde\n6\nabcdef\nEWriteError: Stream write error\n");
    std::ifstream in(list);
    const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(saved, "one\ntwo\n");
    std::filesystem::remove_all(folder);
}

TEST(PascalStdlibTest, SleepEndsAtTheTimeLimit) {
    TStdlibRig rig;
    ASSERT_EQ(rig.Compile("begin\n  Sleep(600000);\nend."), "");
    rig.Script->Limits().TimeLimit = std::chrono::milliseconds(100);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.Run("begin\n  Sleep(600000);\nend."), "2,3: EScriptStopped: Script stopped: time limit exceeded\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(PascalStdlibTest, SleepEndsOnAStopRequest) {
    TStdlibRig rig;
    std::atomic<bool> started{false};
    rig.Host.Extra = [&](TVm&, const TRoutine& routine, std::vector<TConstValue>&, TConstValue&) {
        if (TNameEqual{}(routine.Name, "Started"))
            started = true;
    };
    ASSERT_EQ(rig.Compile("begin\n  Started;\n  Sleep(600000);\nend."), "");
    std::thread stopper([&] {
        ASSERT_TRUE(kestrova::test::WaitUntil([&] { return started.load(); }, 60000));
        rig.Script->RequestStop();
    });
    std::string error;
    try {
        rig.Script->Run();
    } catch (const EPascalRuntimeError& e) {
        error = e.Message;
    }
    stopper.join();
    EXPECT_EQ(error, "Script stopped on request");
}

TEST(PascalStdlibTest, PluginRoutinesHideTheLibrarysAndTakeArrayOfConst) {
    TStdlibRig rig(true);
    EXPECT_EQ(rig.Run("begin\n  Print(IntToHex(255, 4));\n  Print(Describe('args', [1, 'two', 3.5, True]));\n"
                      "  Print(Describe('none', []));\nend."),
              "plug-in 255\nargs: int 1 text two float 3.50 int 1\nnone:\n");
    TStdlibRig dispatched(true);
    EXPECT_EQ(dispatched.Compile("begin\n  Dispatched([1]);\nend."),
              "2,3: Calls into the program with array of Variant parameters come later\n");
}

} // namespace
} // namespace kestrova::pascal::test
