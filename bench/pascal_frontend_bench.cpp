// The script compiler's front end: preprocess, lex and parse (a) the bindings' declaration texts
// (about 1,400, parsed again at every compile because the plug-ins register them each time) and
// (b) a 5,000-line script of the corpus's statement forms. Beside (b), Lua 5.4's loader on a Lua
// text of the same statements, as a ratio. Target: (a) well below the time a notification script
// takes to activate (under 10 ms).

#include "pascal/parser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef KESTROVA_BENCH_LUA
#include <lua.hpp>
#endif

namespace {

using namespace kestrova::pascal;

std::vector<std::string> BenchDeclarationTexts() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(KESTROVA_PASCAL_DECL_DIR)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> lines;
    for (const auto& file : files) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
    }
    // The registered texts, cycled up to the size of all binding units together.
    std::vector<std::string> texts;
    for (size_t i = 0; texts.size() < 1400; ++i) texts.push_back(lines[i % lines.size()]);
    return texts;
}

constexpr int kBenchScriptLines = 5000;

// The same ten statements in both languages.
const char* const kBenchPascalBlock = R"(  total := total + i * 2 - (i div 3);
  if (total > 100) and not done then
    total := total - 100
  else
    total := total + 1;
  for i := 1 to 10 do
    total := total + i;
  while total > 1000 do total := total div 2;
  repeat i := i + 1 until i > 20;
  Print('total: ' + IntToStr(total));
)";
const char* const kBenchLuaBlock = R"(  total = total + i * 2 - (i // 3)
  if (total > 100) and not done then
    total = total - 100
  else
    total = total + 1 end
  for i = 1, 10 do
    total = total + i end
  while total > 1000 do total = total // 2 end
  repeat i = i + 1 until i > 20
  print('total: ' .. tostring(total))
)";

std::string BenchScript(const char* head, const char* block, const char* tail) {
    std::string text = head;
    for (int lines = 0; lines < kBenchScriptLines; lines += 10) text += block;
    return text + tail;
}

void BM_PascalDeclarationTexts(benchmark::State& state) {
    const auto texts = BenchDeclarationTexts();
    for (auto _ : state) {
        for (const auto& text : texts) {
            TDeclarationResult result = ParseDeclaration(text);
            benchmark::DoNotOptimize(result.Routine.get());
        }
    }
    state.counters["declarations"] = static_cast<double>(texts.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_PascalDeclarationTexts)->Unit(benchmark::kMillisecond);

void BM_PascalScript5000Lines(benchmark::State& state) {
    const std::string script =
        BenchScript("var total, i: Integer; done: Boolean;\nbegin\n", kBenchPascalBlock, "end.\n");
#ifdef KESTROVA_BENCH_LUA
    const std::string lua = BenchScript("local total, i, done = 0, 0, false\n", kBenchLuaBlock, "");
    lua_State* L = luaL_newstate();
#endif
    double pascalSeconds = 0;
    [[maybe_unused]] double luaSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        TParseResult result = ParseProgram(script);
        benchmark::DoNotOptimize(result.Program.get());
        pascalSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#ifdef KESTROVA_BENCH_LUA
        start = std::chrono::steady_clock::now();
        if (luaL_loadbuffer(L, lua.data(), lua.size(), "bench") != LUA_OK) state.SkipWithError(lua_tostring(L, -1));
        lua_pop(L, 1);
        luaSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#endif
    }
#ifdef KESTROVA_BENCH_LUA
    lua_close(L);
    state.counters["pascal_per_lua"] = luaSeconds > 0 ? pascalSeconds / luaSeconds : 0;
#endif
    state.counters["pascal_ms"] = 1000 * pascalSeconds / static_cast<double>(state.iterations());
    state.counters["lines"] = kBenchScriptLines;
}
BENCHMARK(BM_PascalScript5000Lines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
