// What the playlist views pay to follow a changed list: Sync of an observable list of 3,000
// items against a copy in which 10 items moved, beside Assign of the same copy (which deletes
// and re-inserts everything), and the worst case, 2,000 items synced to their reverse, where
// nothing can be trimmed and the whole 2,001 x 2,001 table is filled.

#include "core/observable_list.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace kestrova;

namespace {

using TItems = std::vector<TRef<IInterface>>;

TRef<IBaseList> MakeList(const TInstanceRef& instance, const TItems& items) {
    auto list = New<TObservableList>(instance);
    for (const auto& item : items)
        list->Add(item);
    return TRef<IBaseList>(list.get());
}

TItems MakeItems(const TInstanceRef& instance, int count) {
    TItems items;
    for (int i = 0; i < count; ++i)
        items.emplace_back(New<TUpdateObject>(instance).get());
    return items;
}

// Ten items spread over the list, each moved a third of the list further on.
TItems WithTenMoved(TItems items) {
    const size_t n = items.size();
    for (size_t k = 0; k < 10; ++k) {
        size_t from = k * n / 10;
        size_t to = (from + n / 3) % n;
        auto item = items[from];
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), item);
    }
    return items;
}

enum class TFollow { Sync, Assign };

void Follow(benchmark::State& state, const TInstanceRef& inst, TFollow how, const TItems& original,
            const TItems& changed) {
    auto list = MakeList(inst, original);
    auto originalList = MakeList(inst, original);
    auto changedList = MakeList(inst, changed);
    for (auto _ : state) {
        if (how == TFollow::Sync)
            list->Sync(changedList, false);
        else
            list->Assign(changedList);
        state.PauseTiming();
        list->Assign(originalList);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(original.size()));
}

void BM_TenMoved(benchmark::State& state, TFollow how) {
    auto instance = test::NewTestInstance();
    TInstanceRef inst(instance.get());
    auto items = MakeItems(inst, 3000);
    Follow(state, inst, how, items, WithTenMoved(items));
}

void BM_Reversed(benchmark::State& state) {
    auto instance = test::NewTestInstance();
    TInstanceRef inst(instance.get());
    auto items = MakeItems(inst, 2000);
    TItems reversed(items.rbegin(), items.rend());
    Follow(state, inst, TFollow::Sync, items, reversed);
}

BENCHMARK_CAPTURE(BM_TenMoved, Sync, TFollow::Sync)
    ->Name("TenMovedOf3000/Sync")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TenMoved, Assign, TFollow::Assign)
    ->Name("TenMovedOf3000/Assign")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reversed)->Name("Reversed2000/Sync")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
