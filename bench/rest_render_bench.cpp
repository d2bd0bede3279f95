// How long the REST renderers hold a playout playlist's read lock: PlaylistToJSON and
// PlaylistToXML of 2,000 entries (items with artists, comments and attributes; ten of them in
// players). Automation writers wait behind the lock, so compare the time with the 100 ms cycle
// of a playlist's update thread.

#include "core/factory.h"
#include "core/contracts/playback_control.h"
#include "core/rest/base_rest_plugin.h"
#include "playlist/playlist.h"
#include "playlist/playlist_item.h"
#include "playlist/playlist_registration.h"
#include "support/stub_playback_control.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

#include <map>

using namespace kestrova;

namespace {

// A playout playlist whose first ten entries are in players.
class TBenchPlaybackControl final : public test::TStubPlaybackControl {
    KESTROVA_CLASS(TBenchPlaybackControl)
public:
    using TStubPlaybackControl::TStubPlaybackControl;
    // Entry i below 10 reports itself playing in player i at 12.5, so index 3 gives player 3. From
    // index 10 on the answer is pbsNone with player and position both -1. All three outputs are
    // set in either case.
    void GetItemPlaybackState(int32_t iIndex, TPlaybackState& oState, int32_t& oPlayerIndex,
                              TTimeValue& oPosition) override {
        bool held = iIndex < 10;
        oState = held ? pbsPlaying : pbsNone;
        oPlayerIndex = held ? iIndex : -1;
        oPosition = held ? 12.5 : -1;
    }
};
KESTROVA_CLASS_IMPL(TBenchPlaybackControl)

class TBenchItem : public TPlaylistItem {
    KESTROVA_CLASS(TBenchItem)
public:
    using TPlaylistItem::TPlaylistItem;
};
KESTROVA_CLASS_IMPL(TBenchItem)

class TBenchWorld {
public:
    // The factory is built from *instance, so instance has to stay declared before it: members are
    // initialised in the order of declaration, not of this list.
    TBenchWorld() : instance(test::NewTestInstance()), factory(*instance) {
        instance->SetFactory(&factory);
        RegisterPlaylistCreators(factory);
        const TInstanceRef inst(instance.get());
        playlist = New<TBenchPlaybackControl>(inst);
        // The bracket lives until the constructor returns and so spans all 2,000 Add calls.
        TUpdateBracket bracket(playlist.get());
        for (int i = 0; i < 2000; ++i) {
            auto item = New<TBenchItem>(inst);
            item->SetTitle("Title of entry " + std::to_string(i));
            item->GetArtists()->Add("Artist " + std::to_string(i % 97));
            if (i % 3 == 0) item->GetArtists()->Add("Featured Guest");
            // The two escaped bytes are one UTF-8 letter, so both renderers also meet text outside
            // ASCII. The space after them ends the hex escape; a letter from a to f there would be
            // read as part of it.
            item->SetComment("Caf\xC3\xA9 session, take " + std::to_string(i % 5));
            item->GetAttributes()->Add("Genre=Pop");
            item->SetItemType(i % 7 == 0 ? pitJingle : pitMusic);
            // Durations run from 180 to 239: i = 2 gives 74 % 60 = 14, hence 194.
            item->SetDuration(180.0 + (i * 37) % 60);
            playlist->Add(IBaseList::TItem(item.get()));
        }
    }
    ~TBenchWorld() {
        // The playlist reference goes while the instance still has its factory. The factory
        // pointer is then cleared because the factory member is destroyed before the instance
        // reference.
        playlist.Reset();
        instance->SetFactory(nullptr);
    }

    TRef<test::TTestInstance> instance;
    TFactory factory;
    TRef<TBenchPlaybackControl> playlist;
};

TBenchWorld& World() {
    // Built on the first call and shared by both benchmarks. They call it ahead of their timing
    // loops, so filling the playlist is not measured.
    static TBenchWorld world;
    return world;
}

void PlaylistToJSON(benchmark::State& state) {
    TRef<IActivePlaylist> playlist(World().playlist.get());
    for (auto _ : state) {
        // The reference ends with each iteration, so the measured time includes releasing the
        // result as well as building it.
        TRef<IPersistentObject> json = TBaseRESTPlugin::PlaylistToJSON(playlist);
        benchmark::DoNotOptimize(json.get());
    }
}
BENCHMARK(PlaylistToJSON)->Unit(benchmark::kMillisecond);

void PlaylistToXML(benchmark::State& state) {
    TRef<IActivePlaylist> playlist(World().playlist.get());
    for (auto _ : state) {
        // Each iteration renders into a new document, so no elements pile up from earlier rounds;
        // creating and releasing it is part of the time.
        TRef<XmlDocument> document = XmlDocument::Create();
        XmlElement element = TBaseRESTPlugin::PlaylistToXML(playlist, document);
        benchmark::DoNotOptimize(element);
    }
}
BENCHMARK(PlaylistToXML)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
