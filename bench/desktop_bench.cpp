// What storing the whole playout costs: a desktop of four playout playlists of 2,500 file items
// each (item metadata, and one playlist's event list of 50 events) and a 6 x 4 cart wall with one
// item per pad, saved and loaded through the engine, beside the same 10,000 items saved and
// loaded as one .kvp. Starting the playout waits for the desktop's load (into empty playlists),
// so compare it with the 150 ms a cold load of a 10,000-item list may take, and the desktop with
// 1.1 times the .kvp. Replace is a desktop loaded over a full one, as the operator does.

#include "core/audio_device_config.h"
#include "core/audio_device_list.h"
#include "core/factory.h"
#include "core/feature_modules.h"
#include "core/ini_file_configuration.h"
#include "core/module_list.h"
#include "playlist/file_playlist_item.h"
#include "playlist/kvp_storage.h"
#include "playlist/playlist.h"
#include "playlist/playlist_registration.h"
#include "playout/event_list_item.h"
#include "playout/playback_engine.h"
#include "playout/playout_registration.h"
#include "support/fake_playback_device.h"
#include "support/silent_sources.h"
#include "support/test_files.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

using namespace kestrova;

namespace {

// Times saving and loading against one engine that is filled during set-up and shared by the
// benchmarks. Set-up fills the playlists, events and pads, then writes the two input files, the
// desktop and the .kvp. The benchmarks call DesktopWorld before their timed loops, so whichever
// runs first builds the world off the clock. State carries over: a desktop benchmark finds the
// engine as the one before it left it, so those that need a certain start state set it themselves.
// Saves go to other names than the input files, which therefore stay as set-up wrote them.
constexpr int kDesktopPlaylists = 4;
constexpr int kDesktopItemsPerPlaylist = 2500;
constexpr int kDesktopItems = kDesktopPlaylists * kDesktopItemsPerPlaylist;

class TDesktopBenchWorld {
public:
    TDesktopBenchWorld() : instance(test::NewTestInstance()), factory(*instance) {
        instance->SetFactory(&factory);
        instance->SetRootFolder(folder.Path());
        factory.RegisterClass(IPlaylistItem::IID, GetFactoryClass(TFilePlaylistItem::Class()), 0);
        RegisterPlaylistCreators(factory);
        RegisterPlayoutCreators(factory);
        factory.RegisterClass(IPlaylistImporter::IID, TKVPPlaylistImporter::FactoryClass(), 0);
        factory.RegisterClass(IPlaylistExporter::IID, TKVPPlaylistExporter::FactoryClass(), 0);
        modules = MakeRef<TModuleList>();
        instance->SetModules(TRef<IModuleList>(modules.get()));
        modules->Add(TRef<IModule>(New<TEventsModule>(Inst()).get()));
        // Nothing is built: no prebuffering and no player loads by itself, so only storing counts.
        std::ostringstream settings;
        // The sections must match what is stored below: the cart wall is on with 6 x 4 = 24 pads
        // and goes into the desktop, and SaveEvents is on for playlist 0, the one that gets
        // events.
        settings << "[General]\nPlaylistCount=" << kDesktopPlaylists
                 << "\n[Cartwall]\nEnabled=on\nPlayerCountX=6\nPlayerCountY=4\nSaveWithDesktop=on\n";
        for (int p = 0; p < kDesktopPlaylists; ++p) {
            settings << "[Playlist" << p << "]\nPrebufferCount=0\nCleanUpHistory=off\nSaveEvents=" << (p == 0 ? "on" : "off")
                     << "\nAutoSaveEvents=off\n";
            for (int j = 0; j < 2; ++j) settings << "[Player" << p << "_" << j << "]\nAutoLoad=off\n";
        }
        test::WriteBytes(folder.File("Kestrova.ini"), settings.str());
        instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
        // The pads load their first cart: onto silence.
        device = MakeRef<test::TFakePlaybackDevice>("TEST:1", TPlaybackDeviceCapabilities{}, "Test 1");
        test::BuildSilenceOn(*device, Inst());
        devices = New<TPlaybackDeviceList>(Inst());
        devices->Add(TRef<IInterface>(device.get()));
        instance->SetPlaybackDevices(TRef<IPlaybackDeviceList>(devices.get()));
        deviceConfig = New<TAudioDeviceConfig>(Inst());
        instance->SetDeviceConfig(TRef<IAudioDeviceConfig>(deviceConfig.get()));

        engine = New<TPlaybackEngine>(Inst(), false);
        engine->Initialize();
        for (int p = 0; p < kDesktopPlaylists; ++p) {
            TRef<IPlaybackControl> control = engine->GetPlaybackControl(p);
            TUpdateBracket bracket(control.get());
            // Items are numbered through: playlist 1 starts at 1 * 2500 + 0 = 2500 and playlist 3
            // ends at 3 * 2500 + 2499 = 9999, so the four together hold the same numbers as the
            // .kvp list.
            for (int i = 0; i < kDesktopItemsPerPlaylist; ++i) control->Add(IBaseList::TItem(Item(p * kDesktopItemsPerPlaylist + i).get()));
        }
        TRef<IEventList> events = engine->GetPlaybackControl(0)->GetEventList();
        for (int i = 0; i < 50; ++i) {
            auto event = New<TEventListItem>(Inst());
            event->SetDescription("Event " + std::to_string(i));
            events->Add(IBaseList::TItem(static_cast<IEventListItem*>(event.get())));
        }
        TRef<ICartWallControl> wall = engine->GetCartwallControl();
        // Pad items reuse numbers 0 to 23 and so repeat the metadata of playlist 0's first items,
        // but Item makes a new object per call, so no item object is shared.
        for (int32_t pad = 0; pad < wall->GetPlayerCount(); ++pad)
            wall->GetPlayer(pad).GetStack()->Add(IBaseList::TItem(Item(pad).get()));
        desktop = folder.File("studio.kvd");
        engine->SaveDesktopAs(desktop);

        auto playlist = New<TPlaylist>(Inst());
        {
            TUpdateBracket bracket(playlist.get());
            for (int i = 0; i < kDesktopItems; ++i) playlist->Add(IBaseList::TItem(Item(i).get()));
        }
        kvp = folder.File("day.kvp");
        playlist->SaveToFile(kvp);
    }
    ~TDesktopBenchWorld() {
        // Order matters: the engine is finalized and released while the instance still has its
        // parts, then the remaining references go. The factory is a member that the instance was
        // given by pointer, so it is detached last, after the wait for other holders of the
        // instance.
        engine->Finalize();
        engine = nullptr;
        instance->ReleaseParts();
        deviceConfig = nullptr;
        devices = nullptr;
        device = nullptr;
        modules = nullptr;
        instance->WaitUntilSoleReference(5000);
        instance->SetFactory(nullptr);
    }

    TInstanceRef Inst() { return TInstanceRef(instance.get()); }

    // The metadata follows from the number alone, so repeated calls give equal content. Item 1234
    // gets folder 34, track1234.wav, Artist 70, a duration of 180 + 1234 % 120 = 214, and Year
    // 1994. The path is just text; no audio is written there.
    TRef<IPlaylistItem> Item(int i) {
        auto item = New<TFilePlaylistItem>(Inst());
        item->SetFilename("/music/archive/" + std::to_string(i % 400) + "/track" + std::to_string(i) + ".wav");
        item->SetTitle("Title number " + std::to_string(i));
        item->GetArtists()->Add("Artist " + std::to_string(i % 97));
        item->SetDuration(180.0 + i % 120);
        item->GetAttributes()->AddValue("Year", std::to_string(1960 + i % 60));
        return TRef<IPlaylistItem>(item.get());
    }

    TRef<test::TTestInstance> instance;
    TFactory factory;
    test::TTempFolder folder;
    TRef<TModuleList> modules;
    TRef<test::TFakePlaybackDevice> device;
    TRef<TPlaybackDeviceList> devices;
    TRef<TAudioDeviceConfig> deviceConfig;
    TRef<TPlaybackEngine> engine;
    std::string desktop;
    std::string kvp;
};

TDesktopBenchWorld& DesktopWorld() {
    static TDesktopBenchWorld world;
    return world;
}

void BM_DesktopLoad(benchmark::State& state) {
    TDesktopBenchWorld& world = DesktopWorld();
    for (auto _ : state) {
        // As at start-up: the load finds empty playlists and closed pads.
        state.PauseTiming();
        // Without this reset the second iteration would load over the desktop the first one left,
        // which is what the Replace case measures.
        world.engine->NewDesktop();
        world.engine->GetCartwallControl()->CloseAll();
        state.ResumeTiming();
        world.engine->LoadDesktop(world.desktop);
    }
    // Counts the 10,000 playlist items but not the pads or events, which keeps items per second
    // comparable with the .kvp cases.
    state.SetItemsProcessed(state.iterations() * kDesktopItems);
}

// A desktop loaded over a full one: every entry of the playlists goes through the deletion hook.
void BM_DesktopReplace(benchmark::State& state) {
    TDesktopBenchWorld& world = DesktopWorld();
    // This load is off the clock and fills the engine, so the first timed load replaces a full
    // desktop too, whatever ran before.
    world.engine->LoadDesktop(world.desktop);
    for (auto _ : state) world.engine->LoadDesktop(world.desktop);
    state.SetItemsProcessed(state.iterations() * kDesktopItems);
}

void BM_DesktopSave(benchmark::State& state) {
    TDesktopBenchWorld& world = DesktopWorld();
    // A name of its own keeps the studio.kvd that the load cases read untouched. From the second
    // save on, the file already exists.
    const std::string target = world.folder.File("saved.kvd");
    for (auto _ : state) world.engine->SaveDesktopAs(target);
    state.SetItemsProcessed(state.iterations() * kDesktopItems);
}

void BM_KvpLoad(benchmark::State& state) {
    TDesktopBenchWorld& world = DesktopWorld();
    for (auto _ : state) {
        // A new list per iteration means the load starts empty; making and releasing the list
        // count towards the time.
        auto playlist = New<TPlaylist>(world.Inst());
        playlist->LoadFromFile(world.kvp);
        benchmark::DoNotOptimize(playlist->GetCount());
    }
    state.SetItemsProcessed(state.iterations() * kDesktopItems);
}

void BM_KvpSave(benchmark::State& state) {
    TDesktopBenchWorld& world = DesktopWorld();
    auto playlist = New<TPlaylist>(world.Inst());
    playlist->LoadFromFile(world.kvp);
    const std::string target = world.folder.File("saved.kvp");
    for (auto _ : state) playlist->SaveToFile(target);
    state.SetItemsProcessed(state.iterations() * kDesktopItems);
}

// The 10000 in the names is plain text and does not follow kDesktopItems if the sizes change.
BENCHMARK(BM_DesktopLoad)->Name("Desktop10000/Load")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KvpLoad)->Name("Kvp10000/Load")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesktopReplace)->Name("Desktop10000/Replace")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesktopSave)->Name("Desktop10000/Save")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KvpSave)->Name("Kvp10000/Save")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
