// Message dispatch throughput (post to delivery) through a default queue and a thread queue,
// from one and from four posting threads; the latency from a post to the start of its handler
// (p50, p99) with one and four posters; and the cost of an update bracket with one observer.

#include "core/message_queue.h"
#include "core/update_object.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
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

// Each poster posts a message stamped with the time of its post and waits until the handler
// has started on it before the next: with four posters up to four messages are in flight, and
// every one finds the queue either idle (a wake-up) or busy with another poster's message. The
// handler notes the time from the stamp to its start. Goal: p99 at most 100 µs with 4 posters.
template <class TQueue> void BM_DispatchLatency(benchmark::State& state) {
    auto instance = test::NewTestInstance();
    TInstanceRef inst(instance.get());
    auto queue = MakeQueue<TQueue>(inst);
    using TClock = std::chrono::steady_clock;
    const int posters = static_cast<int>(state.range(0));
    constexpr int kRounds = 2000;
    std::vector<int64_t> latencies; // touched by the delivering thread only while posters run
    latencies.reserve(static_cast<size_t>(kRounds) * posters * 8);
    std::vector<std::atomic<int32_t>> seen(static_cast<size_t>(posters));
    queue->SetOnMessage([&](const TMessageRef& m) {
        const int64_t now = TClock::now().time_since_epoch().count();
        latencies.push_back(now - m->GetData(0).AsInt64());
        seen[static_cast<size_t>(m->GetSender())].fetch_add(1, std::memory_order_release);
    });
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < posters; ++t)
            threads.emplace_back([&, t] {
                auto& mine = seen[static_cast<size_t>(t)];
                for (int i = 0; i < kRounds; ++i) {
                    const int32_t before = mine.load(std::memory_order_acquire);
                    const int64_t stamp = TClock::now().time_since_epoch().count();
                    instance->GetMessageDispatcher()->PostMessage(
                        queue->Handle(), NewMessage("CHANGE", t, {TVariant(stamp)}));
                    while (mine.load(std::memory_order_acquire) == before) std::this_thread::yield();
                }
            });
        for (auto& t : threads) t.join();
    }
    queue.reset();
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        const auto at = static_cast<size_t>(p * static_cast<double>(latencies.size() - 1));
        return std::chrono::duration<double, std::micro>(TClock::duration(latencies[at])).count();
    };
    state.counters["p50_us"] = percentile(0.50);
    state.counters["p99_us"] = percentile(0.99);
    state.counters["goal_p99_us"] = 100;
    state.SetItemsProcessed(static_cast<int64_t>(latencies.size()));
}

BENCHMARK(BM_DispatchLatency<TDefaultMessageQueue>)->Arg(1)->Arg(4)->Iterations(3)->UseRealTime()
    ->Unit(benchmark::kMillisecond)->Name("DefaultQueueLatency/posters");
BENCHMARK(BM_DispatchLatency<TThreadMessageQueue>)->Arg(1)->Arg(4)->Iterations(3)->UseRealTime()
    ->Unit(benchmark::kMillisecond)->Name("ThreadQueueLatency/posters");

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
