// Message dispatch throughput (post to delivery) through a default queue and a thread queue,
// from one and from four posting threads, and the cost of an update bracket with one observer.

#include "core/message_queue.h"
#include "core/update_object.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace kestrova;

namespace {

template <class TQueue> std::unique_ptr<TMessageQueue> MakeQueue(const TInstanceRef& instance) {
    if constexpr (std::is_same_v<TQueue, TThreadMessageQueue>)
        return std::make_unique<TThreadMessageQueue>(instance, nullptr, "TBench");
    else
        return std::make_unique<TDefaultMessageQueue>(instance, nullptr);
}

template <class TQueue> void BM_Dispatch(benchmark::State& state) {
    auto instance = test::NewTestInstance();
    TInstanceRef inst(instance.get());
    auto queue = MakeQueue<TQueue>(inst);
    std::atomic<int64_t> delivered{0};
    queue->SetOnMessage([&](const TMessageRef&) { delivered.fetch_add(1, std::memory_order_relaxed); });
    const int posters = static_cast<int>(state.range(0));
    constexpr int kBatch = 10000;
    auto message = NewMessage("CHANGE", 1, {TVariant(uint32_t{1})});
    int64_t expected = 0;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < posters; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < kBatch / posters; ++i)
                    instance->GetMessageDispatcher()->PostMessage(queue->Handle(), message);
            });
        for (auto& t : threads) t.join();
        expected += (kBatch / posters) * posters;
        while (delivered.load(std::memory_order_relaxed) < expected) std::this_thread::yield();
    }
    state.SetItemsProcessed(expected);
    queue.reset();
}

BENCHMARK(BM_Dispatch<TDefaultMessageQueue>)->Arg(1)->Arg(4)->UseRealTime()->Name("DefaultQueue/posters");
BENCHMARK(BM_Dispatch<TThreadMessageQueue>)->Arg(1)->Arg(4)->UseRealTime()->Name("ThreadQueue/posters");

class TBenchObject : public TUpdateObject {
    KESTROVA_CLASS(TBenchObject)
public:
    using TUpdateObject::TUpdateObject;
    void Set(int32_t v) { LockedSetInteger(m_value, v, 1); }

private:
    int32_t m_value = 0;
};
KESTROVA_CLASS_IMPL(TBenchObject)

void BM_UpdateBracketWithOneObserver(benchmark::State& state) {
    auto instance = test::NewTestInstance();
    TInstanceRef inst(instance.get());
    std::atomic<int64_t> delivered{0};
    TThreadMessageQueue observer(inst, nullptr, "TBench");
    observer.SetOnMessage([&](const TMessageRef&) { delivered.fetch_add(1, std::memory_order_relaxed); });
    auto object = New<TBenchObject>(inst);
    observer.Observe(object.get());
    int32_t value = 0;
    for (auto _ : state) {
        object->BeginUpdate();
        object->Set(++value);
        object->EndUpdate();
    }
    state.SetItemsProcessed(state.iterations());
    observer.StopObserving(object.get());
}
BENCHMARK(BM_UpdateBracketWithOneObserver);

} // namespace

BENCHMARK_MAIN();
