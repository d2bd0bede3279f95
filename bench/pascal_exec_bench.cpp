// The script runtime beside plain C++ and Lua 5.4 on the same small programs: recursive fib(27),
// a sieve to 5,000,000, a text built from 2,000,000 digits, a harmonic sum of 50,000,000 terms,
// an insertion sort of 2,000 records by a string field, and C++ calling a two-argument script
// procedure 1,000,000 times (the event path of notification scripts). The script is compiled and
// the Lua chunk loaded once, outside the timed loop. Each Pascal benchmark reports x_native and
// x_lua: its time per run divided by the native and the Lua time of the same program.

#include "pascal/script.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#ifdef KESTROVA_BENCH_LUA
#include <lua.hpp>
#endif

namespace {

using namespace kestrova::pascal;

// The workload sizes are written into the script text. Changing one means changing it in
// ExecBenchNative and in the Lua chunk too, or the ratios compare different work.
constexpr const char* kExecBenchPascal = R"(
type
  TItem = record
    Name: string;
    Value: Integer;
  end;
var
  EventTotal: Int64;

function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;

function RunFib: Integer;
begin
  Result := Fib(27);
end;

function RunSieve: Integer;
var
  flags: array of Boolean;
  i, j, n, count: Integer;
begin
  n := 5000000;
  SetLength(flags, n + 1);
  count := 0;
  for i := 2 to n do
    if not flags[i] then
    begin
      Inc(count);
      j := i + i;
      while j <= n do
      begin
        flags[j] := True;
        j := j + i;
      end;
    end;
  Result := count;
end;

function RunDigits: Integer;
var
  s: string;
  i: Integer;
begin
  s := '';
  for i := 1 to 2000000 do s := s + IntToStr(i mod 10);
  Result := Length(s);
end;

function RunHarmonic: Double;
var
  i: Integer;
  sum: Double;
begin
  sum := 0;
  for i := 1 to 50000000 do sum := sum + 1.0 / i;
  Result := sum;
end;

function RunSort: Integer;
var
  items: array of TItem;
  item: TItem;
  i, j, seed: Integer;
begin
  SetLength(items, 2000);
  seed := 12345;
  for i := 0 to 1999 do
  begin
    seed := (seed * 1103 + 12345) mod 65536;
    items[i].Name := 'n' + IntToStr(seed);
    items[i].Value := i;
  end;
  for i := 1 to 1999 do
  begin
    item := items[i];
    j := i - 1;
    while (j >= 0) and (items[j].Name > item.Name) do
    begin
      items[j + 1] := items[j];
      j := j - 1;
    end;
    items[j + 1] := item;
  end;
  Result := items[0].Value;
end;

procedure OnEvent(a: Integer; const s: string);
begin
  EventTotal := EventTotal + a + Length(s);
end;

begin
end.
)";

int ExecBenchFibNative(int n) {
    return n < 2 ? n : ExecBenchFibNative(n - 1) + ExecBenchFibNative(n - 2);
}

// Programs 0 to 4 match the positions in the kNames tables of the Lua and Pascal runners, so a new
// case needs the same place there. Other values reach the event loop. A result comes back so that
// the caller can hand it to DoNotOptimize and the work isn't discarded.
int64_t ExecBenchNative(int program) {
    switch (program) {
    case 0:
        return ExecBenchFibNative(27);
    case 1: {
        const int n = 5000000;
        std::vector<char> flags(n + 1, 0);
        int count = 0;
        for (int i = 2; i <= n; ++i)
            if (!flags[i]) {
                ++count;
                // Starting at i + i, not i * i, strikes some numbers more often but keeps the
                // index within int: i runs up to 5,000,000, whose square would overflow, whereas j
                // never passes 10,000,000.
                for (int j = i + i; j <= n; j += i)
                    flags[j] = 1;
            }
        return count;
    }
    case 2: {
        std::string s;
        for (int i = 1; i <= 2000000; ++i)
            s += std::to_string(i % 10);
        return static_cast<int64_t>(s.size());
    }
    case 3: {
        double sum = 0;
        for (int i = 1; i <= 50000000; ++i)
            sum += 1.0 / i;
        // The sum is about 18.3047, so scaling by 1000 before the cast returns 18304 and keeps
        // three decimals that the integer result would drop.
        return static_cast<int64_t>(sum * 1000);
    }
    case 4: {
        struct TItem {
            std::string Name;
            int Value;
        };
        std::vector<TItem> items(2000);
        int seed = 12345;
        for (int i = 0; i < 2000; ++i) {
            // The remainder keeps seed at 65535 or less, so the next product plus 12345 is at most
            // 72,297,450 and fits an int. The first step turns 12345 into 13,628,880 and then
            // 62928, giving the name n62928. All three languages must use this same sequence to
            // sort the same data.
            seed = (seed * 1103 + 12345) % 65536;
            items[i] = {"n" + std::to_string(seed), i};
        }
        for (int i = 1; i < 2000; ++i) {
            TItem item = items[i];
            int j = i - 1;
            // The test of j must come first, since j reaches -1 when the record belongs at the
            // front. The strict comparison leaves equal names in their first order. Names compare
            // as text, so n9 sorts after n62928.
            while (j >= 0 && items[j].Name > item.Name) {
                items[j + 1] = items[j];
                --j;
            }
            items[j + 1] = item;
        }
        return items[0].Value;
    }
    default: {
        // Volatile forces a real load and store for each event, so the loop can't be folded into
        // one sum. Being static, the total carries over between runs; one run adds
        // 500,004,500,000, which needs 64 bits.
        static volatile int64_t total = 0;
        auto onEvent = [](int a, const std::string& s) {
            total = total + a + static_cast<int64_t>(s.size());
        };
        const std::string text = "event";
        for (int i = 0; i < 1000000; ++i)
            onEvent(i, text);
        return total;
    }
    }
}

#ifdef KESTROVA_BENCH_LUA
// fib is local, so its recursive calls go through an upvalue, while the Run functions and OnEvent
// are globals because the runner fetches them with lua_getglobal. RunDigits gathers the pieces in
// a table and joins them once, which avoids copying a growing immutable string at each step.
constexpr const char* kExecBenchLua = R"(
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
function RunFib() return fib(27) end
function RunSieve()
  local n, flags, count = 5000000, {}, 0
  for i = 2, n do
    if not flags[i] then
      count = count + 1
      for j = i + i, n, i do flags[j] = true end
    end
  end
  return count
end
function RunDigits()
  local parts = {}
  for i = 1, 2000000 do parts[#parts + 1] = tostring(i % 10) end
  return #table.concat(parts)
end
function RunHarmonic()
  local sum = 0.0
  for i = 1, 50000000 do sum = sum + 1.0 / i end
  return sum
end
function RunSort()
  local items, seed = {}, 12345
  for i = 0, 1999 do
    seed = (seed * 1103 + 12345) % 65536
    items[i] = {name = "n" .. tostring(seed), value = i}
  end
  for i = 1, 1999 do
    local item = items[i]
    local j = i - 1
    while j >= 0 and items[j].name > item.name do
      items[j + 1] = items[j]
      j = j - 1
    end
    items[j + 1] = item
  end
  return items[0].value
end
total = 0
function OnEvent(a, s) total = total + a + #s end
)";

struct TExecBenchLua {
    lua_State* L = luaL_newstate();
    TExecBenchLua() {
        luaL_openlibs(L);
        if (luaL_dostring(L, kExecBenchLua) != LUA_OK)
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    }
    ~TExecBenchLua() { lua_close(L); }
    // lua_call is unprotected: a script error goes to Lua's panic handling, not back to this
    // method. Both paths leave the stack at the height they found it, so repeated runs don't pile
    // up values.
    void Run(int program) {
        static const char* const kNames[] = {"RunFib", "RunSieve", "RunDigits", "RunHarmonic",
                                             "RunSort"};
        if (program < 5) {
            lua_getglobal(L, kNames[program]);
            lua_call(L, 0, 1);
            lua_pop(L, 1);
            return;
        }
        for (int i = 0; i < 1000000; ++i) {
            lua_getglobal(L, "OnEvent");
            lua_pushinteger(L, i);
            lua_pushstring(L, "event");
            lua_call(L, 2, 0);
        }
    }
};
#endif

struct TExecBenchPascal {
    TPascalScript Script{TBindEnvironment{}};
    TExecBenchPascal() {
        const auto messages = Script.Compile(kExecBenchPascal);
        for (const auto& message : messages)
            std::fprintf(stderr, "%s\n", message.ToString().c_str());
    }
    // The names must be ones the script declares, because the result of FindRoutine is
    // dereferenced directly. They are passed in upper case, though the script writes RunFib.
    void Run(int program) {
        static const char* const kNames[] = {"RUNFIB", "RUNSIEVE", "RUNDIGITS", "RUNHARMONIC",
                                             "RUNSORT"};
        if (program < 5) {
            std::vector<TConstValue> none;
            benchmark::DoNotOptimize(Script.Call(*Script.FindRoutine(kNames[program]), none));
            return;
        }
        // The event path: the routine prepared once, each call setting its arguments.
        TScriptCall onEvent = Script.Prepare(*Script.FindRoutine("ONEVENT"));
        const std::string text = "event";
        for (int i = 0; i < 1000000; ++i) {
            onEvent.SetArg(0, int64_t{i});
            onEvent.SetArg(1, text);
            onEvent.Invoke();
        }
    }
};

double ExecBenchSeconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ExecNative(benchmark::State& state) {
    const int program = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ExecBenchNative(program));
}

void BM_ExecPascal(benchmark::State& state) {
    const int program = static_cast<int>(state.range(0));
    TExecBenchPascal pascal;
    double spent = 0;
    for (auto _ : state)
        spent += ExecBenchSeconds([&] { pascal.Run(program); });
    const double perRun = spent / static_cast<double>(state.iterations());
    // The comparison run comes after the loop, so it isn't part of the benchmark's reported time.
    // One native run is the divisor: 200 ms per script run against 50 ms native gives 4.
    state.counters["x_native"] =
        perRun / ExecBenchSeconds([&] { benchmark::DoNotOptimize(ExecBenchNative(program)); });
#ifdef KESTROVA_BENCH_LUA
    TExecBenchLua lua;
    state.counters["x_lua"] = perRun / ExecBenchSeconds([&] { lua.Run(program); });
#endif
}

#ifdef KESTROVA_BENCH_LUA
void BM_ExecLua(benchmark::State& state) {
    const int program = static_cast<int>(state.range(0));
    TExecBenchLua lua;
    for (auto _ : state)
        lua.Run(program);
}
BENCHMARK(BM_ExecLua)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
#endif

// DenseRange includes both ends, so 0 to 5 registers six runs, with 5 as the event path that lies
// past the five names in kNames.
BENCHMARK(BM_ExecNative)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecPascal)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
