// The script object from C++: calls by name with globals kept between calls, arguments refused
// before the script runs, var/out arguments written back, and runaway scripts stopped by the
// limits, after which the same object (or a new one) still works.

#include "pascal_run_support.h"
#include "pascal_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

namespace kestrova::pascal::test {
namespace {

struct TScriptTestRig {
    TPascalRunHost Host;
    TPascalScript Script{PascalRunEnvironment(), Host.Dispatcher()};

    explicit TScriptTestRig(std::string_view text) {
        const auto messages = Script.Compile(text, nullptr, "test.kvs");
        EXPECT_EQ(MessageLines(messages), "");
    }
    const TRoutine* Routine(std::string_view name) {
        auto routine = Script.FindRoutine(name);
        EXPECT_TRUE(routine.has_value()) << name;
        return routine.value_or(nullptr);
    }
    EPascalRuntimeError RunExpectingError() {
        try {
            Script.Run();
        } catch (const EPascalRuntimeError& error) {
            return error;
        }
        ADD_FAILURE() << "the script ended without error";
        return EPascalRuntimeError("", "", {});
    }
};

constexpr std::string_view kScriptTestCounter = R"(
var Count: Integer;
procedure OnTick; begin Inc(Count); end;
function GetCount: Integer; begin Result := Count; end;
procedure Split(const s: string; out a, b: string);
var p: Integer;
begin
  p := Pos(',', s);
  a := Copy(s, 1, p - 1);
  b := Copy(s, p + 1, Length(s));
end;
function Divide(a, b: Integer): Integer; begin Result := a div b; end;
begin
end.
)";

TEST(PascalScriptTest, CallsByNameKeepGlobals) {
    TScriptTestRig rig(kScriptTestCounter);
    std::vector<TConstValue> none;
    for (int i = 0; i < 3; ++i)
        rig.Script.Call(rig.Routine("ONTICK"), none);
    EXPECT_EQ(std::get<int64_t>(rig.Script.Call(rig.Routine("GETCOUNT"), none)), 3);
    EXPECT_FALSE(rig.Script.FindRoutine("ONMISSING").has_value());
}

TEST(PascalScriptTest, WrongArgumentsAreRefusedBeforeTheScriptRuns) {
    TScriptTestRig rig(kScriptTestCounter);
    const TRoutine* divide = rig.Routine("DIVIDE");
    struct TCase {
        const char* Name;
        std::vector<TConstValue> Args;
    };
    const TCase cases[] = {
        {"too few", {int64_t{1}}},
        {"too many", {int64_t{1}, int64_t{2}, int64_t{3}}},
        {"string for Integer", {std::string("1"), int64_t{2}}},
        {"Integer out of range", {int64_t{1} << 40, int64_t{2}}},
    };
    for (const auto& testCase : cases) {
        auto args = testCase.Args;
        EXPECT_THROW(rig.Script.Call(divide, args), std::invalid_argument) << testCase.Name;
    }
    std::vector<TConstValue> args{int64_t{7}, int64_t{2}};
    EXPECT_EQ(std::get<int64_t>(rig.Script.Call(divide, args)), 3);
}

TEST(PascalScriptTest, OutArgumentsAreWrittenBack) {
    TScriptTestRig rig(kScriptTestCounter);
    std::vector<TConstValue> args{std::string("left,right"), std::monostate{}, std::monostate{}};
    rig.Script.Call(rig.Routine("SPLIT"), args);
    EXPECT_EQ(std::get<std::string>(args[1]), "left");
    EXPECT_EQ(std::get<std::string>(args[2]), "right");
}

TEST(PascalScriptTest, NextCallRunsAfterARuntimeError) {
    TScriptTestRig rig(kScriptTestCounter);
    std::vector<TConstValue> zero{int64_t{1}, int64_t{0}};
    try {
        rig.Script.Call(rig.Routine("DIVIDE"), zero);
        ADD_FAILURE() << "no error";
    } catch (const EPascalRuntimeError& error) {
        EXPECT_EQ(error.ClassName, "EDivByZero");
        EXPECT_EQ(error.Message, "Division by zero");
        EXPECT_EQ(error.Pos.Row, 12);
        EXPECT_EQ(error.Pos.Column, 60);
    }
    std::vector<TConstValue> args{int64_t{9}, int64_t{3}};
    EXPECT_EQ(std::get<int64_t>(rig.Script.Call(rig.Routine("DIVIDE"), args)), 3);
}

constexpr std::string_view kScriptTestPrepared = R"(
var Total: Int64; Last: string;
procedure OnEvent(a: Integer; const s: string);
begin
  Total := Total + a + Length(s);
  Last := s;
end;
function Summary(var calls: Integer; out text: string): Int64;
begin
  Inc(calls);
  text := Last + '/' + IntToStr(calls);
  Result := Total;
end;
procedure Recurse(n: Integer); begin if n > 0 then CallBack(n - 1); end;
begin
end.
)";

TEST(PascalScriptTest, PreparedCallRunsAgainWithoutAllocating) {
    TScriptTestRig rig(kScriptTestPrepared);
    TScriptCall event = rig.Script.Prepare(rig.Routine("ONEVENT"));
    ASSERT_TRUE(event);
    event.SetArg(1, std::string_view("event"));
    event.SetArg(0, int64_t{1});
    event.Invoke();
    const uint64_t held = rig.Script.MemoryUsed();
    for (int64_t i = 2; i <= 100; ++i) {
        event.SetArg(0, i);
        event.SetArg(1, std::string_view("event")); // the same text keeps its string
        event.Invoke();
    }
    EXPECT_EQ(rig.Script.MemoryUsed(), held);
    event.SetArg(1, std::string_view("other"));
    event.SetArg(0, TConstValue{int64_t{0}});
    event.Invoke();

    TScriptCall summary = rig.Script.Prepare(rig.Routine("SUMMARY"));
    summary.SetArg(0, int64_t{10});
    summary.Invoke();
    EXPECT_EQ(std::get<int64_t>(summary.Result()), 5050 + 100 * 5 + 5);
    EXPECT_EQ(std::get<int64_t>(summary.Arg(0)), 11);
    EXPECT_EQ(std::get<std::string>(summary.Arg(1)), "other/11");
    summary.Invoke(); // a var argument keeps what the last call left
    EXPECT_EQ(std::get<std::string>(summary.Arg(1)), "other/12");
}

TEST(PascalScriptTest, PreparedCallRefusesWhatDoesNotFit) {
    TScriptTestRig rig(kScriptTestPrepared);
    TScriptCall event = rig.Script.Prepare(rig.Routine("ONEVENT"));
    struct TCase {
        const char* Name;
        std::function<void()> Set;
    };
    const TCase cases[] = {
        {"Integer out of range", [&] { event.SetArg(0, int64_t{1} << 40); }},
        {"text for Integer", [&] { event.SetArg(0, std::string_view("1")); }},
        {"Integer for string", [&] { event.SetArg(1, int64_t{1}); }},
        {"no third parameter", [&] { event.SetArg(2, int64_t{1}); }},
        {"Double for Integer", [&] { event.SetArg(0, TConstValue{1.5}); }},
    };
    for (const auto& testCase : cases)
        EXPECT_THROW(testCase.Set(), std::invalid_argument) << testCase.Name;
    TScriptCall empty;
    EXPECT_FALSE(empty);
    EXPECT_THROW(empty.Invoke(), std::invalid_argument);
}

TEST(PascalScriptTest, PreparedCallReenteredFromTheProgramIsRefused) {
    TPascalRunHost host;
    TScriptCall* recurse = nullptr;
    std::string seen;
    host.Extra = [&](TVm&, const TRoutine& routine, std::vector<TConstValue>&, TConstValue&) {
        if (!TNameEqual{}(routine.Name, "CallBack"))
            return;
        try {
            recurse->Invoke();
        } catch (const std::logic_error& error) {
            seen = error.what();
        }
    };
    TPascalScript script(PascalRunEnvironment(), host.Dispatcher());
    ASSERT_EQ(MessageLines(script.Compile(kScriptTestPrepared)), "");
    TScriptCall call = script.Prepare(*script.FindRoutine("RECURSE"));
    recurse = &call;
    call.SetArg(0, int64_t{3});
    call.Invoke();
    EXPECT_EQ(seen, "a prepared call was invoked while it runs");
    // Call by name re-enters the same routine with storage of its own.
    host.Extra = [&](TVm&, const TRoutine& routine, std::vector<TConstValue>& args, TConstValue&) {
        if (!TNameEqual{}(routine.Name, "CallBack"))
            return;
        std::vector<TConstValue> next{args[0]};
        script.Call(*script.FindRoutine("RECURSE"), next);
        seen += std::to_string(std::get<int64_t>(args[0]));
    };
    seen.clear();
    call.Invoke();
    EXPECT_EQ(seen, "012");
}

TEST(PascalScriptTest, HaltEndsOnlyTheScript) {
    TScriptTestRig rig("begin Print('a'); Halt(3); Print('b'); end.");
    EXPECT_EQ(rig.Script.Run(), 3);
    EXPECT_EQ(rig.Host.Output, "a\n");
}

// Each runaway script ends in its error; then the same object still answers a call.
struct TScriptRunawayCase {
    const char* Name;
    const char* Body; // the main block's statements
    const char* ClassName;
    const char* Message;
    int Row, Column;
    const char* Output;
};

TEST(PascalScriptTest, RunawayScriptsAreStopped) {
    const TScriptRunawayCase cases[] = {
        {"endless loop", "while true do ;", "EScriptStopped", kTimeLimitText, 5, 1, ""},
        {"loop swallowing errors",
         "while true do try while true do; except Print('except ran'); end;", "EScriptStopped",
         kTimeLimitText, 5, 19, ""},
        {"recursion", "Recurse;", "EStackOverflow", "Stack overflow", 2, 26, ""},
        {"huge array", "SetLength(a, 2000000000);", "EOutOfMemory", "Out of memory", 5, 1, ""},
        {"doubling string", "s := 'x'; while true do s := s + s;", "EOutOfMemory", "Out of memory",
         5, 32, ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        const std::string text =
            std::string(
                "var a: array of Int64; s: string;\nprocedure Recurse; begin Recurse; end;\n"
                "function Ok: Integer; begin Result := 42; end;\nbegin\n") +
            testCase.Body + "\nend.";
        TScriptTestRig rig(text);
        rig.Script.Limits().InstructionBudget = 10'000'000;
        const EPascalRuntimeError error = rig.RunExpectingError();
        EXPECT_EQ(error.ClassName, testCase.ClassName);
        EXPECT_EQ(error.Message, testCase.Message);
        EXPECT_EQ(error.Pos.Row, testCase.Row);
        EXPECT_EQ(error.Pos.Column, testCase.Column);
        EXPECT_EQ(rig.Host.Output, testCase.Output);
        std::vector<TConstValue> none;
        EXPECT_EQ(std::get<int64_t>(rig.Script.Call(rig.Routine("OK"), none)), 42);
    }
}

TEST(PascalScriptTest, StackOverflowIsCatchable) {
    TScriptTestRig rig(R"(
procedure Recurse; begin Recurse; end;
begin
  try
    Recurse;
  except
    on E: EStackOverflow do Print(E.ClassName + ': ' + E.Message);
  end;
  Print('after');
end.
)");
    rig.Script.Run();
    EXPECT_EQ(rig.Host.Output, "EStackOverflow: Stack overflow\nafter\n");
}

TEST(PascalScriptTest, StringsAreReleasedAfterOutOfMemory) {
    // A local: globals keep their values for the life of the object, a routine's locals do not.
    TScriptTestRig rig("procedure Grow; var s: string; begin s := 'x'; while true do s := s + s; "
                       "end; begin Grow; end.");
    const EPascalRuntimeError error = rig.RunExpectingError();
    EXPECT_EQ(error.ClassName, "EOutOfMemory");
    // What the doubling built is gone after the unwinding: only the constant 'x' stays allocated.
    EXPECT_LT(rig.Script.MemoryUsed(), 1024u);
    TScriptTestRig fresh("var s: string; begin s := 'x'; while Length(s) < 1000 do s := s + s; "
                         "Print(Length(s)); end.");
    fresh.Script.Run();
    EXPECT_EQ(fresh.Host.Output, "1024\n");
}

TEST(PascalScriptTest, StopRequestFromAnotherThread) {
    std::promise<void> started;
    TPascalRunHost host;
    host.Extra = [&](TVm&, const TRoutine& routine, std::vector<TConstValue>&, TConstValue&) {
        if (TNameEqual{}(routine.Name, "Started"))
            started.set_value();
    };
    TPascalScript script(PascalRunEnvironment(), host.Dispatcher());
    ASSERT_EQ(MessageLines(script.Compile("begin Started; while true do ; end.")), "");
    std::string message;
    std::thread runner([&] {
        try {
            script.Run();
        } catch (const EPascalRuntimeError& error) {
            message = error.Message;
        }
    });
    started.get_future().wait();
    script.RequestStop();
    runner.join();
    EXPECT_EQ(message, kStopRequestText);
}

TEST(PascalScriptTest, NativeReentryIsBounded) {
    TPascalRunHost host;
    TPascalScript* self = nullptr;
    int deepest = 0;
    host.Extra = [&](TVm&, const TRoutine& routine, std::vector<TConstValue>& args,
                     TConstValue& result) {
        if (!TNameEqual{}(routine.Name, "CallBack"))
            return;
        deepest = std::max<int>(deepest, static_cast<int>(std::get<int64_t>(args[0])));
        std::vector<TConstValue> next{args[0]};
        result = self->Call(*self->FindRoutine("DEEPER"), next);
    };
    TPascalScript script(PascalRunEnvironment(), host.Dispatcher());
    self = &script;
    ASSERT_EQ(MessageLines(script.Compile(
                  "function Deeper(n: Integer): Integer; begin Result := CallBack(n + 1); end;\n"
                  "begin end.")),
              "");
    std::vector<TConstValue> args{int64_t{0}};
    try {
        script.Call(*script.FindRoutine("DEEPER"), args);
        ADD_FAILURE() << "no error";
    } catch (const EPascalRuntimeError& error) {
        EXPECT_EQ(error.ClassName, "EStackOverflow");
        EXPECT_EQ(error.Message, "Stack overflow");
    }
    EXPECT_EQ(deepest, 64);
    // The object still runs afterwards.
    host.Extra = [](TVm&, const TRoutine&, std::vector<TConstValue>&, TConstValue& result) {
        result = int64_t{7};
    };
    EXPECT_EQ(std::get<int64_t>(script.Call(*script.FindRoutine("DEEPER"), args)), 7);
}

TEST(PascalScriptTest, TwoObjectsRunOnTwoThreads) {
    const char* text = R"(
function Work(n: Integer): string;
var i: Integer; s: string;
begin
  s := '';
  for i := 1 to n do s := s + IntToStr(i mod 10);
  Result := Copy(s, 1, 5) + IntToStr(Length(s));
end;
begin end.
)";
    std::string results[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&, t] {
            TPascalRunHost host;
            TPascalScript script(PascalRunEnvironment(), host.Dispatcher());
            if (!script.Compile(text).empty())
                return;
            for (int round = 0; round < 20; ++round) {
                std::vector<TConstValue> args{int64_t{2000}};
                results[t] = std::get<std::string>(script.Call(*script.FindRoutine("WORK"), args));
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(results[0], "123452000");
    EXPECT_EQ(results[1], "123452000");
}

} // namespace
} // namespace kestrova::pascal::test
