// What one time calculation costs: a week of 3,000 cueable items of 3 to 4 minutes (about 18 an
// hour) on an absolute base time, where every hour ends with two backtimed items, a break and a
// hard fixed-time item, beside the same list of plain items (one pass without walks). It runs
// after every edit and once a second with live backtiming.

#include "core/factory.h"
#include "playlist/break_playlist_item.h"
#include "playlist/playlist.h"
#include "playlist/playlist_item.h"
#include "playlist/playlist_registration.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

using namespace kestrova;

namespace {

class TBenchCueableItem : public TPlaylistItem {
    KESTROVA_CLASS(TBenchCueableItem)
public:
    using TPlaylistItem::TPlaylistItem;
    TPlaylistItemCapabilities GetCapabilities() override { return {picPlayable, picCueable}; }
    TTimeValue GetCuePosition(TCuePositionType) override { return 0; }
};
KESTROVA_CLASS_IMPL(TBenchCueableItem)

class TBenchWorld {
public:
    TBenchWorld() : instance(test::NewTestInstance()), factory(*instance) {
        instance->SetFactory(&factory);
        RegisterPlaylistCreators(factory);
        instance->SetFixedNow(TDateTime(45352.25));
        plain = MakeWeek(false);
        fixed = MakeWeek(true);
    }
    ~TBenchWorld() { instance->SetFactory(nullptr); }

    TRef<TPlaylist> MakeWeek(bool withFixedTimes) {
        const TInstanceRef inst(instance.get());
        auto playlist = New<TPlaylist>(inst);
        TUpdateBracket bracket(playlist.get());
        playlist->SetBaseTime(TDateTime(0.25));
        constexpr int kPerHour = 18;
        for (int i = 0; i < 3000; ++i) {
            const int inHour = i % kPerHour;
            if (withFixedTimes && inHour == kPerHour - 2) {
                auto item = New<TBreakPlaylistItem>(inst);
                playlist->Add(IBaseList::TItem(item.get()));
                continue;
            }
            auto item = New<TBenchCueableItem>(inst);
            item->SetDuration(180.0 + (i * 37) % 60);
            if (withFixedTimes && (inHour == kPerHour - 4 || inHour == kPerHour - 3))
                item->SetTiming(timBacktimed);
            if (withFixedTimes && inHour == kPerHour - 1) {
                item->SetTiming(timHard);
                item->SetFixTime(TDateTime(((7 + i / kPerHour) % 24) / 24.0));
            }
            playlist->Add(IBaseList::TItem(item.get()));
        }
        return playlist;
    }

    TRef<test::TTestInstance> instance;
    TFactory factory;
    TRef<TPlaylist> plain;
    TRef<TPlaylist> fixed;
};

TBenchWorld& World() {
    static TBenchWorld world;
    return world;
}

void Calculate(benchmark::State& state, TPlaylist& playlist) {
    for (auto _ : state) {
        TUpdateBracket bracket(&playlist);
        playlist.CalculateTimes(playlist.GetBaseTime());
    }
    state.SetItemsProcessed(state.iterations() * playlist.GetCount());
}

void BM_CalculateTimesWithFixedTimes(benchmark::State& state) {
    Calculate(state, *World().fixed);
}
BENCHMARK(BM_CalculateTimesWithFixedTimes)->Unit(benchmark::kMicrosecond);

void BM_CalculateTimesPlain(benchmark::State& state) {
    Calculate(state, *World().plain);
}
BENCHMARK(BM_CalculateTimesPlain)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
