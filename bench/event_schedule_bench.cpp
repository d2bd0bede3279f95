// What the scheduler's computations cost: one next-execution search for the default daily
// pattern, an every-second pattern and a pattern that never matches (the whole 36525-day
// search), beside loading an event list file of 1,000 events (one in ten never matching) with
// the list's choice of the next events. The scheduler thread itself looks at the clock every
// 100 ms and computes nothing there; the searches run when an event changes or loads, as at the
// start-up, when every playlist loads its events with the desktop.

#include "core/factory.h"
#include "core/time_text.h"
#include "playout/event_list.h"
#include "playout/event_schedule.h"
#include "playout/playout_registration.h"
#include "support/test_files.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace kestrova;

namespace {

const TDateTime kClock = YMDHMSToDateTime("2024-03-01 10:00:00", TDateTime());

void BM_NextExecutionDaily(benchmark::State& state) {
    const TEventPattern pattern;
    for (auto _ : state) benchmark::DoNotOptimize(NextEventExecution(pattern, kClock));
}
BENCHMARK(BM_NextExecutionDaily);

void BM_NextExecutionEverySecond(benchmark::State& state) {
    TEventPattern pattern;
    pattern.Hour = ByteSetRange(0, 23);
    pattern.Minute = ByteSetRange(0, 59);
    pattern.Second = ByteSetRange(0, 59);
    for (auto _ : state) benchmark::DoNotOptimize(NextEventExecution(pattern, kClock));
}
BENCHMARK(BM_NextExecutionEverySecond);

void BM_NextExecutionNeverMatches(benchmark::State& state) {
    TEventPattern pattern;
    pattern.Month = ByteSetRange(2, 2);
    pattern.Day = ByteSetRange(30, 31);
    for (auto _ : state) benchmark::DoNotOptimize(NextEventExecution(pattern, kClock));
}
BENCHMARK(BM_NextExecutionNeverMatches)->Unit(benchmark::kMicrosecond);

std::string ThousandEvents() {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<EventList>\n";
    for (int i = 0; i < 1000; ++i) {
        const bool never = i % 10 == 9;
        text += "  <Event><Description>Event " + std::to_string(i) + "</Description>";
        text += never ? "<Month>2</Month><Day>30, 31</Day>" : "<Month>1-12</Month><Day>1-31</Day>";
        text += "<Weekday>1-5</Weekday><Hour>" + std::to_string(i % 24) + "</Hour><Minute>" +
                std::to_string(i % 60) + "</Minute><Second>0</Second><RunInAutomation/></Event>\n";
    }
    return text + "</EventList>\n";
}

void BM_LoadThousandEvents(benchmark::State& state) {
    auto instance = test::NewTestInstance();
    TFactory factory(*instance);
    RegisterPlayoutCreators(factory);
    instance->SetFactory(&factory);
    instance->SetFixedNow(kClock);
    test::TTempFolder folder;
    const std::string file = folder.File("events.kve");
    test::WriteBytes(file, ThousandEvents());
    {
        auto list = New<TEventList>(TInstanceRef(instance.get()));
        for (auto _ : state) {
            list->LoadFromFile(file);
            benchmark::DoNotOptimize(list->GetNextItem());
        }
    }
    instance->WaitUntilSoleReference(5000);
    instance->SetFactory(nullptr);
}
BENCHMARK(BM_LoadThousandEvents)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
