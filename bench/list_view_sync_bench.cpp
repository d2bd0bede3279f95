// What a list view pays in the GUI thread when its playlist changes: SyncListNodes of the
// unsorted rows of a 2,000-item list after one move (either way), after one item inserted or
// deleted, after 20 items inserted in the middle and after the whole list was replaced, beside
// rebuilding all rows under a model reset.

#include "core/observable_list.h"
#include "gui/views/list_tree_model.h"
#include "gui/views/sync_list_nodes.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace kestrova;

namespace {

constexpr int kCount = 2000;

class TNoDisplay final : public IListNodeDisplay {
public:
    void InitNode(TListNode&) override {}
    QVariant NodeData(const TListNode&, int, int) override { return {}; }
    bool SetNodeData(TListNode&, int, const QVariant&, int) override { return false; }
    Qt::ItemFlags NodeFlags(const TListNode&, int) override { return Qt::ItemIsEnabled; }
    QVariant HeaderData(int, int) override { return {}; }
};

using TItems = std::vector<TRef<IInterface>>;

TItems MakeItems(const TInstanceRef& instance, int count) {
    TItems items;
    for (int i = 0; i < count; ++i)
        items.emplace_back(New<TUpdateObject>(instance).get());
    return items;
}

TRef<IBaseList> MakeList(const TInstanceRef& instance, const TItems& items) {
    auto list = New<TObservableList>(instance);
    for (const auto& item : items)
        list->Add(item);
    return TRef<IBaseList>(list.get());
}

// Each iteration syncs rows showing before to the list after (untimed: the rows are set back).
void RunSync(benchmark::State& state, const TItems& before, const TItems& after) {
    auto instance = test::NewTestInstance();
    TInstanceRef inst(instance.get());
    auto from = MakeList(inst, before);
    auto to = MakeList(inst, after);
    TNoDisplay display;
    TListTreeModel model(display, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        model.RemoveChildren(model.Root());
        SyncListNodes(model, nullptr, model.Root(), *from, false);
        state.ResumeTiming();
        SyncListNodes(model, nullptr, model.Root(), *to, false);
    }
}

void BM_SyncAfterOneMove(benchmark::State& state) {
    auto instance = test::NewTestInstance();
    TItems before = MakeItems(TInstanceRef(instance.get()), kCount);
    TItems after = before;
    after.push_back(after.front());
    after.erase(after.begin());
    RunSync(state, before, after);
}

// The other way: the last item brought to the top.
void BM_SyncAfterOneMoveUp(benchmark::State& state) {
    auto instance = test::NewTestInstance();
    TItems before = MakeItems(TInstanceRef(instance.get()), kCount);
    TItems after = before;
    after.insert(after.begin(), after.back());
    after.pop_back();
    RunSync(state, before, after);
}

void BM_SyncAfterOneInserted(benchmark::State& state) {
    auto instance = test::NewTestInstance();
    TItems before = MakeItems(TInstanceRef(instance.get()), kCount);
    TItems after = before;
    after.insert(after.begin() + kCount / 2, MakeItems(TInstanceRef(instance.get()), 1).front());
    RunSync(state, before, after);
}

void BM_SyncAfterOneDeleted(benchmark::State& state) {
    auto instance = test::NewTestInstance();
    TItems before = MakeItems(TInstanceRef(instance.get()), kCount);
    TItems after = before;
    after.erase(after.begin() + kCount / 2);
    RunSync(state, before, after);
}

void BM_SyncAfterTwentyInserted(benchmark::State& state) {
    auto instance = test::NewTestInstance();
    TItems before = MakeItems(TInstanceRef(instance.get()), kCount);
    TItems added = MakeItems(TInstanceRef(instance.get()), 20);
    TItems after = before;
    after.insert(after.begin() + kCount / 2, added.begin(), added.end());
    RunSync(state, before, after);
}

void BM_SyncAfterFullReplacement(benchmark::State& state) {
    auto instance = test::NewTestInstance();
    TItems before = MakeItems(TInstanceRef(instance.get()), kCount);
    TItems after = MakeItems(TInstanceRef(instance.get()), kCount);
    RunSync(state, before, after);
}

// The alternative: throwing all rows away and making them again from the list.
void BM_ModelResetOfTheSameList(benchmark::State& state) {
    auto instance = test::NewTestInstance();
    TInstanceRef inst(instance.get());
    auto list = MakeList(inst, MakeItems(inst, kCount));
    TNoDisplay display;
    TListTreeModel model(display, nullptr);
    for (auto _ : state) {
        model.RemoveChildren(model.Root());
        SyncListNodes(model, nullptr, model.Root(), *list, false);
    }
}

} // namespace

BENCHMARK(BM_SyncAfterOneMove);
BENCHMARK(BM_SyncAfterOneMoveUp);
BENCHMARK(BM_SyncAfterOneInserted);
BENCHMARK(BM_SyncAfterOneDeleted);
BENCHMARK(BM_SyncAfterTwentyInserted);
BENCHMARK(BM_SyncAfterFullReplacement);
BENCHMARK(BM_ModelResetOfTheSameList);
BENCHMARK_MAIN();
