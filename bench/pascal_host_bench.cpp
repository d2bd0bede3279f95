// Scripts calling into the program and into the library, beside plain C++ and Lua 5.4: (a) a
// host interface method returning a string (Item.GetTitle) called 1,000,000 times, against a C++
// loop calling the same virtual method and Lua calling a C method on a userdata; (b) 100,000
// lines built with Format('%s-%d', ...), passed through StringReplace, added to a TStringList
// and sorted, against {fmt}, std::string and std::sort, and Lua's string.format, gsub and
// table.sort. Each Pascal benchmark reports x_native and x_lua: its time per run divided by the
// native and the Lua time of the same work.

#include "pascal/script.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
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

// The program's object: a virtual method, as the program's items have.
class THostBenchItemBase {
public:
    virtual ~THostBenchItemBase() = default;
    virtual std::string GetTitle() const = 0;
};

class THostBenchItem final : public THostBenchItemBase {
public:
    std::string GetTitle() const override { return m_title; }
    // Starts at 1 for the reference its creator holds, which THostRef::Adopt takes over in
    // CurrentItem.
    std::atomic<int> References{1};

private:
    std::string m_title = "Morning Show Jingle";
};

// The functions are matched to THostOps by position, so their order matters. The first adds a
// reference and the second drops one. Adding can be relaxed because the caller already holds a
// reference that keeps the object alive.
const THostOps kHostBenchOps{
    [](void* object) { static_cast<THostBenchItem*>(object)->References.fetch_add(1, std::memory_order_relaxed); },
    [](void* object) {
        auto* item = static_cast<THostBenchItem*>(object);
        // fetch_sub returns the count before the subtraction, so 1 means this was the last
        // reference. The acquire and release order makes other threads' earlier use of the object
        // visible before it is deleted.
        if (item->References.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete item;
    },
    [](void*, std::string_view) { return THostRef(); },
    [](void*) { return std::string("THostBenchItem"); },
    nullptr,
    nullptr,
};

TUnitPtr HostBenchUnit() {
    static const TUnitPtr unit = [] {
        TUnitBuilder builder("HostBench");
        builder.AddInterface("IBenchItem", "IUnknown", "{6C1E0F5A-1B2C-4D3E-8F90-A1B2C3D4E5F6}");
        // Object() gives back an untyped pointer, so the cast must name the type that CurrentItem
        // creates, THostBenchItem.
        builder.Method("IBenchItem", "function GetTitle: string;", [](TCallContext& c) {
            c.SetResult(static_cast<const THostBenchItem*>(c.Self().Object())->GetTitle());
        });
        builder.Routine("function CurrentItem: IBenchItem;", [](TCallContext& c) {
            c.SetResult(THostRef::Adopt(new THostBenchItem, &kHostBenchOps));
        });
        for (const auto& error : builder.Errors())
            std::fprintf(stderr, "%s\n", error.c_str());
        return builder.Build();
    }();
    return unit;
}

// RunTitles gets its item once, so its loop is made of method calls and string lengths. In
// RunLines, 7919 shares no factor with 100000, so the remainders take each value from 0 to 99999
// once and no two lines are equal: i = 1 gives 7919 and i = 13 gives 2947, added as line_2947. The
// largest product, 791,900,000, still fits 32 bits.
constexpr const char* kHostBenchPascal = R"(
function RunTitles: Integer;
var
  Item: IBenchItem;
  i, n: Integer;
begin
  Item := CurrentItem;
  n := 0;
  for i := 1 to 1000000 do
    n := n + Length(Item.GetTitle);
  Result := n;
end;

function RunLines: Integer;
var
  L: TStringList;
  i: Integer;
  s: string;
begin
  L := TStringList.Create;
  try
    for i := 1 to 100000 do
    begin
      s := Format('%s-%d', ['line', (i * 7919) mod 100000]);
      L.Add(StringReplace(s, '-', '_', [rfReplaceAll]));
    end;
    L.Sort;
    Result := L.Count;
  finally
    L.Free;
  end;
end;

begin
end.
)";

int64_t HostBenchNative(int program) {
    if (program == 0) {
        THostBenchItem item;
        const THostBenchItemBase* base = &item;
        // Letting the pointer escape hides which class it points to, so the compiler can't resolve
        // GetTitle at compile time and the loop makes real virtual calls.
        benchmark::DoNotOptimize(base);
        int64_t n = 0;
        for (int i = 1; i <= 1000000; ++i)
            n += static_cast<int64_t>(base->GetTitle().size());
        return n;
    }
    std::vector<std::string> lines;
    for (int i = 1; i <= 100000; ++i) {
        std::string s = fmt::format("{}-{}", "line", (i * 7919) % 100000);
        std::replace(s.begin(), s.end(), '-', '_');
        lines.push_back(std::move(s));
    }
    std::sort(lines.begin(), lines.end());
    return static_cast<int64_t>(lines.size());
}

#ifdef KESTROVA_BENCH_LUA
// The parentheses around gsub keep the new string and drop the replacement count it also returns.
// A lone hyphen in a Lua pattern has nothing before it to repeat, so it matches itself.
constexpr const char* kHostBenchLua = R"(
function RunTitles(item)
  local n = 0
  for i = 1, 1000000 do n = n + #item:GetTitle() end
  return n
end
function RunLines()
  local t = {}
  for i = 1, 100000 do
    local s = string.format("%s-%d", "line", (i * 7919) % 100000)
    t[#t + 1] = (s:gsub("-", "_"))
  end
  table.sort(t)
  return #t
end
)";

int HostBenchLuaGetTitle(lua_State* L) {
    // The userdata holds a pointer to the item, not the item, hence the double pointer.
    // luaL_checkudata raises a Lua error unless the argument carries the BenchItem metatable that
    // THostBenchLua registers.
    auto* item = *static_cast<THostBenchItemBase**>(luaL_checkudata(L, 1, "BenchItem"));
    const std::string title = item->GetTitle();
    lua_pushlstring(L, title.data(), title.size());
    return 1;
}

struct THostBenchLua {
    lua_State* L = luaL_newstate();
    // Lua sees this object only through a raw pointer, so it must outlive the state. The
    // destructor body closes the state before the members are destroyed.
    THostBenchItem Item;
    THostBenchLua() {
        luaL_openlibs(L);
        // The table of methods is filled first and then stored as __index of the metatable, which
        // is what lets item:GetTitle() find the C function. Each lua_setfield pops the value it
        // stores, so a single pop at the end clears the metatable, which the registry still holds.
        luaL_newmetatable(L, "BenchItem");
        lua_newtable(L);
        lua_pushcfunction(L, HostBenchLuaGetTitle);
        lua_setfield(L, -2, "GetTitle");
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
        if (luaL_dostring(L, kHostBenchLua) != LUA_OK)
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    }
    ~THostBenchLua() { lua_close(L); }
    void Run(int program) {
        if (program == 0) {
            lua_getglobal(L, "RunTitles");
            *static_cast<THostBenchItemBase**>(lua_newuserdata(L, sizeof(THostBenchItemBase*))) = &Item;
            luaL_setmetatable(L, "BenchItem");
            lua_call(L, 1, 1);
        } else {
            lua_getglobal(L, "RunLines");
            lua_call(L, 0, 1);
        }
        lua_pop(L, 1);
    }
};
#endif

struct THostBenchPascal {
    TPascalScript Script{HostBenchEnvironment()};
    static TBindEnvironment HostBenchEnvironment() {
        TBindEnvironment environment;
        // The unit has to be in the environment before the script is compiled, since the script
        // names IBenchItem and CurrentItem.
        environment.Units.push_back(HostBenchUnit());
        return environment;
    }
    THostBenchPascal() {
        for (const auto& message : Script.Compile(kHostBenchPascal))
            std::fprintf(stderr, "%s\n", message.ToString().c_str());
    }
    void Run(int program) {
        std::vector<TConstValue> none;
        benchmark::DoNotOptimize(Script.Call(*Script.FindRoutine(program == 0 ? "RUNTITLES" : "RUNLINES"), none));
    }
};

double HostBenchSeconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_HostNative(benchmark::State& state) {
    const int program = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(HostBenchNative(program));
}

void BM_HostPascal(benchmark::State& state) {
    const int program = static_cast<int>(state.range(0));
    THostBenchPascal pascal;
    double spent = 0;
    for (auto _ : state)
        spent += HostBenchSeconds([&] { pascal.Run(program); });
    const double perRun = spent / static_cast<double>(state.iterations());
    // The best of a few native runs: the machine is shared, so one slow run would flatter us.
    double native = 1e9;
    // Taking the minimum can only shrink the divisor, which raises x_native: with native runs of
    // 60, 50 and 55 ms the divisor is 50.
    for (int i = 0; i < 3; ++i)
        native = std::min(native, HostBenchSeconds([&] { benchmark::DoNotOptimize(HostBenchNative(program)); }));
    state.counters["x_native"] = perRun / native;
#ifdef KESTROVA_BENCH_LUA
    THostBenchLua lua;
    double luaTime = 1e9;
    for (int i = 0; i < 3; ++i)
        luaTime = std::min(luaTime, HostBenchSeconds([&] { lua.Run(program); }));
    state.counters["x_lua"] = perRun / luaTime;
#endif
}

#ifdef KESTROVA_BENCH_LUA
void BM_HostLua(benchmark::State& state) {
    const int program = static_cast<int>(state.range(0));
    THostBenchLua lua;
    for (auto _ : state)
        lua.Run(program);
}
BENCHMARK(BM_HostLua)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
#endif

// Both ends are included: 0 runs the titles and 1 the lines.
BENCHMARK(BM_HostNative)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostPascal)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
