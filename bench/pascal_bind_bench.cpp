// The script compiler from text to checked tree: a 300-line notification script against units
// shaped like the real bindings (about 140 interfaces with 1,400 methods, generated from the
// bindings' declaration texts), (a) with the units registered once and shared by every compile,
// as the host does, and (b) with the units rebuilt for every compile, what registering them "in
// every compile" would cost. Beside (a), Lua 5.4's loader on a Lua text of the same statements,
// as a ratio; no native C++ counterpart applies to compiling.

#include "pascal/binder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#ifdef KESTROVA_BENCH_LUA
#include <lua.hpp>
#endif

namespace {

using namespace kestrova::pascal;

// The product, 1,400, is what the "methods" counter reports; the interfaces named in the headings
// and the two the script uses come on top of it.
constexpr int kBindBenchInterfaces = 140;
constexpr int kBindBenchMethodsEach = 10;

// The interface method headings the bindings register ("Function GetGain : single").
std::vector<std::string> BindBenchMethodTexts() {
    // Directory iteration has no defined order, so the paths are sorted. Heading order decides
    // which interface gets which method, and this keeps the units the same from run to run.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(KESTROVA_PASCAL_DECL_DIR)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    // regex_match must cover the whole line, so a heading counts only if it starts in the first
    // column with exactly this capitalisation; indented or lower-case ones are passed over.
    static const std::regex kMethod(R"(^(Function|Procedure) [A-Za-z_]\w*.*)");
    std::vector<std::string> texts;
    for (const auto& file : files) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (std::regex_match(line, kMethod)) texts.push_back(line);
    }
    // The list must not be empty: BindBenchBuildUnits takes a modulo by its size.
    return texts;
}

// Units stands in dependency order, types first and interfaces last. BM_PascalBindSharedUnits
// relies on that when it reads the notes from the last unit.
struct TBindBenchUnits {
    std::vector<TUnitPtr> Units;
    // Counts the headings given to the generated IBench interfaces, whether or not they turn out
    // callable.
    size_t Methods = 0;
};

// A types unit, then an interfaces unit: the interfaces the texts name are registered forward
// first, as the bindings do; the generated ones follow with ten methods each. Methods naming a
// type nobody registers stay uncallable, as in the real bindings.
TBindBenchUnits BindBenchBuildUnits(const std::vector<std::string>& methodTexts) {
    TBindBenchUnits made;
    TUnitBuilder types("uPSI_BenchTypes");
    types.AddType("TTimeValue", "double");
    types.AddType("TSingleArray", "array of single");
    types.AddType("TLevelArray", "array of single");
    types.AddType("XmlString", "WideString");
    types.AddType("XmlChar", "char");
    types.AddType("TDatabaseTreeNodeType", "byte");
    types.AddType("TOutputFormat", "( ofNone, ofFlat, ofIndent )");
    types.AddType("TNodeType", "( ELEMENT_NODE, ATTRIBUTE_NODE, TEXT_NODE )");
    types.AddType("TPlayerState", "( psEmpty, psLoading, psLoaded, psPlaying, psFading, psEOF )");
    types.AddType("TPlayerStates", "set of TPlayerState");
    // TPlayerState has six values, one bit each, so the full set is 2^6 - 1 = 63. A seventh state
    // would make it 127.
    types.AddSetConstant("AllPlayerStates", "TPlayerStates", 63);
    types.AddExceptionClass("EMessage");
    types.AddClass("TStream", "TObject");
    types.AddClass("TStringList", "TObject");
    made.Units.push_back(types.Build());

    // At this point made.Units holds just the types unit, which lets the headings below refer to
    // names such as TTimeValue and TPlayerStates.
    TUnitBuilder interfaces("uPSI_BenchInterfaces", made.Units);
    static const std::regex kInterfaceName(R"(\bI[A-Z]\w*)");
    // A set, because many headings name the same interface and each name should be registered
    // once.
    std::set<std::string> named;
    for (const auto& text : methodTexts)
        for (auto it = std::sregex_iterator(text.begin(), text.end(), kInterfaceName); it != std::sregex_iterator(); ++it)
            named.insert(it->str());
    for (const auto& name : named) interfaces.AddInterface(name, "IUNKNOWN", "{00000000-0000-4000-8000-000000000001}");
    // IBaseMessage and IPlaylistItem carry the methods that the script text calls. A call added to
    // kBindBenchPascalProc needs its heading here too, or the check compile reports an error.
    interfaces.AddInterface("IBaseMessage", "IUNKNOWN", "{00000000-0000-4000-8000-000000000002}");
    interfaces.AddInterfaceMethod("IBaseMessage", "Function GetInfo : string");
    interfaces.AddInterfaceMethod("IBaseMessage", "Function GetData( iIndex : integer) : integer");
    interfaces.AddInterface("IPlaylistItem", "IUNKNOWN", "{00000000-0000-4000-8000-000000000003}");
    for (const char* method : {"Function GetTitle : string", "Function GetArtist : string",
                               "Function GetDuration : TTimeValue", "Function GetStates : TPlayerStates",
                               "Procedure SetComment( const iValue : string)"})
        interfaces.AddInterfaceMethod("IPlaylistItem", method);
    // Runs on across the interfaces instead of restarting, so the headings are dealt out in turn
    // and wrap round when they run out. Method 2 of IBench3 is slot 32; with 30 headings it would
    // get heading 2.
    size_t next = 0;
    // Ascending order puts a parent before its child. IBench4 ends the first family: through
    // IBench3 down to IBench0 it reaches 50 generated methods.
    for (int i = 0; i < kBindBenchInterfaces; ++i) {
        const std::string name = "IBench" + std::to_string(i);
        // Every fifth starts a new family; the others extend the one before.
        const std::string parent = i % 5 == 0 ? "IUNKNOWN" : "IBench" + std::to_string(i - 1);
        // The last group of an interface id needs twelve digits. Adding i to a twelve-digit base
        // keeps that width and makes the ids distinct: IBench139 ends in 100000000139.
        interfaces.AddInterface(name, parent, "{00000000-0000-4000-8000-" + std::to_string(100000000000 + i) + "}");
        for (int m = 0; m < kBindBenchMethodsEach; ++m, ++next) {
            interfaces.AddInterfaceMethod(name, methodTexts[next % methodTexts.size()]);
            ++made.Methods;
        }
    }
    // Routines follow the interfaces because their results name IPlaylistItem and IBench4.
    interfaces.AddRoutine("procedure SystemLog(iMessage: string);");
    interfaces.AddRoutine("function CurrentItem(iPlayer: integer): IPlaylistItem;");
    interfaces.AddRoutine("function Bench(iIndex: integer): IBench4;");
    made.Units.push_back(interfaces.Build());
    return made;
}

// The index printed into the name gives OnEvent0 to OnEvent9, so no procedure is declared twice.
constexpr int kBindBenchProcedures = 10;

// One event procedure of 30 lines, in Pascal and in Lua.
const char* const kBindBenchPascalProc = R"(procedure OnEvent%d(iMessage: IBaseMessage; Player: Integer);
var
  item: IPlaylistItem;
  title, text: string;
  total, i: Integer;
  length: Double;
  done: Boolean;
begin
  item := CurrentItem(Player);
  title := item.GetTitle + ' - ' + item.GetArtist;
  length := item.GetDuration;
  total := 0;
  done := psPlaying in item.GetStates;
  for i := 1 to 10 do
    total := total + i * 2 - (i div 3);
  if (total > 100) and not done then
    total := total - 100
  else
    total := total + iMessage.GetData(Player);
  while total > 1000 do total := total div 2;
  repeat i := i + 1 until i > 20;
  text := iMessage.GetInfo + ': ' + title + ' ' + IntToStr(total);
  if length > 180.0 then
    text := text + ' (long)';
  case Player of
    0: item.SetComment(text);
    1, 2: SystemLog(text);
  else
    SystemLog('player ' + IntToStr(Player));
  end;
end;

)";
// This text is loaded but never run, so CurrentItem, SystemLog and psPlaying need no definition in
// the Lua state. Lua has no case statement, hence the if chain. Keep the statements in step with
// the Pascal text, or the ratio compares different work.
const char* const kBindBenchLuaProc = R"(function OnEvent%d(iMessage, Player)
  local item
  local title, text
  local total, i
  local length
  local done
  item = CurrentItem(Player)
  title = item:GetTitle() .. ' - ' .. item:GetArtist()
  length = item:GetDuration()
  total = 0
  done = item:GetStates()[psPlaying] ~= nil
  for i = 1, 10 do
    total = total + i * 2 - (i // 3) end
  if (total > 100) and not done then
    total = total - 100
  else
    total = total + iMessage:GetData(Player) end
  while total > 1000 do total = total // 2 end
  repeat i = i + 1 until i > 20
  text = iMessage:GetInfo() .. ': ' .. title .. ' ' .. tostring(total)
  if length > 180.0 then
    text = text .. ' (long)' end
  if Player == 0 then item:SetComment(text)
  elseif Player == 1 or Player == 2 then SystemLog(text)
  else
    SystemLog('player ' .. tostring(Player))
  end
end

)";

// The procedure text is used as a printf format with one integer: it needs its single %d, and a
// literal percent sign would have to be doubled. snprintf cuts off silently at 4,095 characters,
// so a longer procedure needs a larger buffer. The tail closes the text: Pascal needs a main
// block, Lua nothing.
std::string BindBenchScript(const char* procedure, const char* tail) {
    std::string text;
    char buffer[4096];
    for (int i = 0; i < kBindBenchProcedures; ++i) {
        std::snprintf(buffer, sizeof buffer, procedure, i);
        text += buffer;
    }
    return text + tail;
}

void BM_PascalBindSharedUnits(benchmark::State& state) {
    const auto methodTexts = BindBenchMethodTexts();
    const TBindBenchUnits units = BindBenchBuildUnits(methodTexts);
    TBindEnvironment environment;
    environment.Units = units.Units;
    const std::string script = BindBenchScript(kBindBenchPascalProc, "begin end.\n");
    {
        // Compiled once untimed, so that a script with errors is reported instead of having its
        // error path measured. The inner scope frees this result before the loop starts.
        TCompileResult check = CompileScript(script, {}, environment);
        if (check.HasErrors()) state.SkipWithError(check.Messages.front().ToString().c_str());
    }
#ifdef KESTROVA_BENCH_LUA
    const std::string lua = BindBenchScript(kBindBenchLuaProc, "");
    lua_State* L = luaL_newstate();
#endif
    // The two compilers are clocked separately because the benchmark's own time covers the whole
    // loop body, Lua included. Read the Pascal cost from pascal_ms, not from the reported time.
    double pascalSeconds = 0;
    [[maybe_unused]] double luaSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        TCompileResult result = CompileScript(script, {}, environment);
        benchmark::DoNotOptimize(result.Program.get());
        // The clock is read while result is still alive, so freeing the checked tree is not part
        // of pascalSeconds.
        pascalSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#ifdef KESTROVA_BENCH_LUA
        start = std::chrono::steady_clock::now();
        if (luaL_loadbuffer(L, lua.data(), lua.size(), "bench") != LUA_OK) state.SkipWithError(lua_tostring(L, -1));
        // luaL_loadbuffer leaves one value on the stack, the compiled chunk or the error message,
        // so one pop balances both cases and the stack does not grow over the iterations.
        lua_pop(L, 1);
        luaSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#endif
    }
#ifdef KESTROVA_BENCH_LUA
    lua_close(L);
    // Above 1 means the Pascal compiler is slower: 3 ms against 1.5 ms gives 2. The test avoids
    // dividing by zero when no iteration ran.
    state.counters["pascal_per_lua"] = luaSeconds > 0 ? pascalSeconds / luaSeconds : 0;
#endif
    state.counters["pascal_ms"] = 1000 * pascalSeconds / static_cast<double>(state.iterations());
    // Ten procedures of 32 line ends, the blank separator included, plus the main block make 321.
    state.counters["lines"] = static_cast<double>(std::count(script.begin(), script.end(), '\n'));
    state.counters["methods"] = static_cast<double>(units.Methods);
    state.counters["uncallable"] = static_cast<double>(units.Units.back()->Notes().size());
}
BENCHMARK(BM_PascalBindSharedUnits)->Unit(benchmark::kMillisecond);

// Headings and script are prepared outside the loop, so reading the files is not measured.
// Scanning the headings for interface names, building both units and freeing them again all count.
// Compare with pascal_ms of the shared run to see what registration adds.
void BM_PascalBindUnitsRebuiltEachCompile(benchmark::State& state) {
    const auto methodTexts = BindBenchMethodTexts();
    const std::string script = BindBenchScript(kBindBenchPascalProc, "begin end.\n");
    for (auto _ : state) {
        TBindEnvironment environment;
        environment.Units = BindBenchBuildUnits(methodTexts).Units;
        TCompileResult result = CompileScript(script, {}, environment);
        benchmark::DoNotOptimize(result.Program.get());
    }
}
BENCHMARK(BM_PascalBindUnitsRebuiltEachCompile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
