// One run of a playout playlist's automation routine (an Invalidate of the playlist) over 1,000
// silence items: 200 history items at the top, two players (one playing past its start-next
// point, the other playing the next item), a hard fixed-time item at position 500; with live
// backtiming off and on. A run calculates the times of the whole list several times (the
// playlist's own step, once per pass, the completion), so compare the time with the update
// thread's 100 ms cycle and with live backtiming's one run a second.

#include "playlist/silence_playlist_item.h"
#include "playout_bench_world.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace kestrova;

namespace {

void BM_AutomationRun(benchmark::State& state) {
    const bool live = state.range(0) != 0;
    bench::TPlayoutBenchWorld world;
    const TInstanceRef inst = world.Inst();
    TRef<TPlaybackControl>& control = world.control;
    TPlaybackControlOptions options = control->GetOptions() - TPlaybackControlOptions{plcoCleanUpHistory};
    if (live) options.Include(plcoLiveBacktiming);
    control->SetOptions(options);
    {
        TUpdateBracket bracket(control.get());
        for (int i = 0; i < 1000; ++i) {
            TRef<IPlaylistItem> item(New<TSilencePlaylistItem>(inst).get());
            item->SetDuration(i == 200 || i == 201 ? 3600 : 30);
            item->SetCuePosition(ptStartNext, i == 200 ? 0.001 : 28);
            if (i == 500) {
                item->SetTiming(timHard);
                item->SetFixTime(TDateTime(0.5));
            }
            control->Add(IBaseList::TItem(item.get()));
        }
        for (int32_t i = 0; i < 200; ++i) control->GetMetadata(i)->SetState(pisHistory);
    }
    control->GetPlayer(0).LoadItem(control->GetItem(200), false);
    control->GetPlayer(0).Start();
    // Past its start-next point; switching automation on starts item 201 on the other player.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    control->SetAutomation(true);
    for (auto _ : state) control->Invalidate();
    state.SetLabel(live ? "live backtiming" : "plain");

    control->SetAutomation(false);
}
BENCHMARK(BM_AutomationRun)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
