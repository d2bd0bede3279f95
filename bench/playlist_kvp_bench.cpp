// What loading and saving a long playlist file costs: a .kvp of 3,000 items (title, two artists,
// duration, three attributes and a four-point volume envelope each) read into a playlist and
// written back through the KVP filters, beside pugixml alone parsing and writing the same text,
// the floor the playlist layer adds to; and the same for 10,000 items, whose cost per item should
// be that of 3,000.

#include "core/factory.h"
#include "playlist/kvp_storage.h"
#include "playlist/playlist.h"
#include "playlist/playlist_item.h"
#include "playlist/playlist_registration.h"
#include "support/test_files.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <memory>
#include <sstream>

using namespace kestrova;

namespace {

// Stands in for the file item.
class TBenchFileItem : public TPlaylistItem {
    KESTROVA_CLASS(TBenchFileItem)
public:
    using TPlaylistItem::TPlaylistItem;
    static std::string GetClassID() { return "File"; }
};
KESTROVA_CLASS_IMPL(TBenchFileItem)

class TBenchWorld {
public:
    explicit TBenchWorld(int count)
        : itemCount(count), instance(test::NewTestInstance()), factory(*instance) {
        instance->SetFactory(&factory);
        factory.RegisterClass(IPlaylistItem::IID, GetFactoryClass(TBenchFileItem::Class()), 0);
        RegisterPlaylistCreators(factory);
        factory.RegisterClass(IPlaylistImporter::IID, TKVPPlaylistImporter::FactoryClass(), 0);
        factory.RegisterClass(IPlaylistExporter::IID, TKVPPlaylistExporter::FactoryClass(), 0);
        file = folder.File("long" + std::to_string(count) + ".kvp");
        MakeLongPlaylist()->SaveToFile(file);
    }
    ~TBenchWorld() { instance->SetFactory(nullptr); }

    TInstanceRef Inst() { return TInstanceRef(instance.get()); }

    TRef<TPlaylist> MakeLongPlaylist() {
        auto playlist = New<TPlaylist>(Inst());
        TUpdateBracket bracket(playlist.get());
        playlist->SetTitle("Long day");
        for (int i = 0; i < itemCount; ++i) {
            auto item = New<TBenchFileItem>(Inst());
            item->SetTitle("Title number " + std::to_string(i));
            item->GetArtists()->Add("First Artist " + std::to_string(i % 97));
            item->GetArtists()->Add("Second Artist " + std::to_string(i % 31));
            item->SetDuration(180.0 + i % 120);
            item->GetAttributes()->AddValue("Year", std::to_string(1960 + i % 60));
            item->GetAttributes()->AddValue("Label", "Label " + std::to_string(i % 13));
            item->GetAttributes()->AddValue("Mood", "Bright");
            auto envelope = item->GetVolumeEnvelope();
            envelope->AddPoint(0, -6, "");
            envelope->AddPoint(2, 0, "");
            envelope->AddPoint(170, 0, "");
            envelope->AddPoint(180, -12, "fade");
            playlist->Add(IBaseList::TItem(item.get()));
        }
        return playlist;
    }

    const int itemCount;
    TRef<test::TTestInstance> instance;
    TFactory factory;
    test::TTempFolder folder;
    std::string file;
};

template <int Count> TBenchWorld& World() {
    static TBenchWorld world(Count);
    return world;
}

// Opening a file into a new playlist. The playlist it makes is freed outside the timing: that is
// what closing it costs, measured on its own by BM_PlaylistFree.
template <int Count> void BM_PlaylistLoad(benchmark::State& state) {
    TBenchWorld& world = World<Count>();
    for (auto _ : state) {
        auto playlist = New<TPlaylist>(world.Inst());
        playlist->LoadFromFile(world.file);
        benchmark::DoNotOptimize(playlist->GetCount());
        state.PauseTiming();
        playlist = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

// Freeing a loaded playlist (closing it, or the old content a load replaces).
template <int Count> void BM_PlaylistFree(benchmark::State& state) {
    TBenchWorld& world = World<Count>();
    for (auto _ : state) {
        state.PauseTiming();
        auto playlist = New<TPlaylist>(world.Inst());
        playlist->LoadFromFile(world.file);
        state.ResumeTiming();
        playlist = nullptr;
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

template <int Count> void BM_PlaylistSave(benchmark::State& state) {
    TBenchWorld& world = World<Count>();
    auto playlist = New<TPlaylist>(world.Inst());
    playlist->LoadFromFile(world.file);
    const std::string target = world.folder.File("saved.kvp");
    for (auto _ : state)
        playlist->SaveToFile(target);
    state.SetItemsProcessed(state.iterations() * Count);
}

void BM_PugixmlParse(benchmark::State& state) {
    const std::string text = test::ReadBytes(World<3000>().file);
    for (auto _ : state) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(text.data(), text.size()));
    }
    state.SetItemsProcessed(state.iterations() * 3000);
}

void BM_PugixmlWrite(benchmark::State& state) {
    const std::string text = test::ReadBytes(World<3000>().file);
    pugi::xml_document document;
    document.load_buffer(text.data(), text.size());
    const std::string target = World<3000>().folder.File("pugixml.kvp");
    for (auto _ : state)
        document.save_file(target.c_str(), "  ", pugi::format_indent | pugi::format_no_declaration);
    state.SetItemsProcessed(state.iterations() * 3000);
}

BENCHMARK(BM_PlaylistLoad<3000>)->Name("Kvp3000/PlaylistLoad")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaylistSave<3000>)->Name("Kvp3000/PlaylistSave")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaylistFree<3000>)->Name("Kvp3000/PlaylistFree")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlParse)->Name("Kvp3000/PugixmlParse")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlWrite)->Name("Kvp3000/PugixmlWrite")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaylistLoad<10000>)->Name("Kvp10000/PlaylistLoad")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaylistSave<10000>)->Name("Kvp10000/PlaylistSave")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
