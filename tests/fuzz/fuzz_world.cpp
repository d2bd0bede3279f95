/*
 * Builds and takes apart one process-wide set of shared objects and lends it to the fuzz entries
 * through short accessors. StartFuzzWorld has to run before an accessor is used; without it, World
 * ends the process with a message instead of following a null pointer. Input bytes pass through
 * WriteFuzzFile into the world's temporary folder, so a parser that wants a path reads them from
 * disk. FuzzFailure aborts instead of throwing, so a catch block in an entry cannot swallow it.
 */
#include "fuzz_world.h"

#include "core/config_object.h"
#include "core/core_module.h"
#include "core/database_list.h"
#include "core/factory.h"
#include "core/files/file_manager.h"
#include "core/ini_file_configuration.h"
#include "core/known_classes.h"
#include "core/remote_controller.h"
#include "core/standard_creators.h"
#include "fuzz_targets.h"
#include "playlist/file_types/audio_file_types_module.h"
#include "playlist/file_types/base_file_type_handler.h"
#include "playlist/file_types/bass_file_type_handler.h"
#include "playlist/playlist_registration.h"
#include "playout/playout_registration.h"
#include "support/database_stub.h"
#include "support/test_files.h"
#include "support/test_instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace kestrova::fuzz {

namespace {

// Any ID is a song: a dummy item titled after it.
class TFuzzMusicDatabase : public TConfigObject, public test::TDBConnectionStubOps {
    KESTROVA_CLASS(TFuzzMusicDatabase)
public:
    using TConfigObject::TConfigObject;
    static std::string GetClassID() { return "FuzzMusicDatabase"; }

    void SetActiveSync() override {}
    std::string GetUniqueID() override { return "fuzz"; }
    TDatabaseCapabilities GetCapabilities() override { return {}; }
    TDBOptions GetOptions() override { return {}; }
    TRef<IPlaylistItem> CreatePlaylistItem(const std::string& iID) override { return Song(iID); }
    TRef<IPlaylist> GetPlaylist(TDateTime, int32_t) override { return nullptr; }
    TRef<IPlaylistItem> CreatePlaylistItemEx(const std::string& iID, bool) override {
        return Song(iID);
    }
    TRef<IPlaylistItem> ReverseLookup(const std::string&) override { return nullptr; }

private:
    // Nothing is cached here: each lookup asks the instance's factory for an item, so the factory
    // must be set on the instance before the first one.
    TRef<IPlaylistItem> Song(const std::string& iID) {
        TRef<IDummyPlaylistItem> item = Instance()->GetFactory()->CreateDummyPlaylistItem();
        item->SetTitle(iID);
        return TRef<IPlaylistItem>(item.get());
    }
};
KESTROVA_CLASS_IMPL(TFuzzMusicDatabase)

// Item kinds the modules of the program register beside the core module's table.
const char* const kFuzzModuleItemClasses[] = {
    "TRegionContainerPlaylistItem", "TFiniteLiveFeedPlaylistItem", "TInfiniteLiveFeedPlaylistItem"};

// Members are destroyed in reverse order of declaration, so the folder stands first: it outlives
// the instance and whatever still uses files in it.
struct TFuzzWorld {
    test::TTempFolder folder;
    TRef<test::TTestInstance> instance;
    std::unique_ptr<TFactory> factory;
    TRef<TDatabaseList> databases;
    TRef<IDatabase> database;
    TRef<IPlaylistItem> missingFileItem;
    TRef<IRemoteController> remoteController;
};

// Null before StartFuzzWorld and again after EndFuzzWorld, so a world can be started anew. Being a
// raw pointer, it is not torn down by static destruction at exit.
TFuzzWorld* g_world = nullptr;

TFuzzWorld& World() {
    if (!g_world)
        FuzzFailure("the fuzz world was not started");
    return *g_world;
}

} // namespace

void StartFuzzWorld() {
    if (g_world)
        return;
    RegisterPlaylistLibrary();
    RegisterPlayoutLibrary();
    g_world = new TFuzzWorld();
    TFuzzWorld& w = *g_world;
    std::filesystem::create_directories(w.folder.File("root/config"));
    w.instance = test::NewTestInstance();
    w.instance->SetRootFolder(w.folder.File("root/"));
    w.instance->SetConfig(TIniFileConfiguration::Create(w.folder.File("root/config")));
    w.instance->GetConfig()->WriteString("Kestrova", "Zillenbiller", "MusicFolder", "/m");
    w.factory = std::make_unique<TFactory>(*w.instance);
    // The instance gets a plain pointer while the world's unique_ptr owns the factory, which is
    // why EndFuzzWorld takes it back from the instance before the reset.
    w.instance->SetFactory(w.factory.get());
    const TInstanceRef inst(w.instance.get());
    w.instance->SetFileManager(TRef<IFileManager>(New<TFileManager>(inst).get()));
    New<TAudioFileTypesModule>(inst)->Initialize();
    w.factory->RegisterClass(IFileTypeHandler::IID,
                             TBaseFileTypeHandler::FactoryClassOf<TBassFileTypeHandler>(), 0);
    RegisterKnownClasses(*w.factory, TCoreModule::Registrations());
    // A name for which Create returns null is passed over without a message, so that item kind is
    // then simply not registered.
    for (const char* name : kFuzzModuleItemClasses)
        if (TRef<IFactoryClass> itemClass = TKnownClasses::Create(name))
            w.factory->RegisterClass(IPlaylistItem::IID, itemClass, 0);
    w.databases = New<TDatabaseList>(inst);
    w.database = TRef<IDatabase>(New<TFuzzMusicDatabase>(inst).get());
    w.databases->Add(IBaseList::TItem(w.database.get()));
    w.instance->SetDatabases(TRef<IDatabaseList>(w.databases.get()));
    w.remoteController = TRef<IRemoteController>(New<TRemoteController>(inst).get());
    w.missingFileItem = TRef<IPlaylistItem>(
        w.factory->CreateFilePlaylistItem(w.folder.File("missing/tagged.mp3"), {}).get());
}

void EndFuzzWorld() {
    if (!g_world)
        return;
    TFuzzWorld* w = g_world;
    // Cleared before anything is released, so an accessor called during the teardown ends in
    // FuzzFailure and cannot hand out a half-released world.
    g_world = nullptr;
    w->missingFileItem = nullptr;
    w->remoteController = nullptr;
    w->database = nullptr;
    w->databases = nullptr;
    w->instance->ReleaseParts();
    w->instance->SetFactory(nullptr);
    w->factory.reset();
    w->instance->WaitUntilSoleReference();
    delete w;
    RemoveDefaultCreators("playlist");
    RemoveDefaultCreators("playout");
}

// The abort is what a libFuzzer run records as a crash, keeping the input that led to it.
[[noreturn]] void FuzzFailure(const std::string& what) {
    std::fprintf(stderr, "fuzz target failure: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

std::span<const TFuzzTarget> FuzzTargets() {
    // Static, because the returned span only points at the table. A name is a folder name and also
    // a GoogleTest parameter name, so it must be unique and use only letters, digits and
    // underscores. The regression test fails for a row without seeds.
    static constexpr TFuzzTarget kTargets[] = {
        {"kvp_playlist", FuzzKvpPlaylist},
        {"desktop_playlist", FuzzDesktopPlaylist},
        {"m3u", FuzzM3U},
        {"cue_sheet", FuzzCueSheet},
        {"ini_file", FuzzIniFile},
        {"zillenbiller", FuzzZillenbiller},
        {"digas", FuzzDigAS},
        {"powergold", FuzzPowergold},
        {"action_list", FuzzActionList},
        {"event_list", FuzzEventList},
        {"texts", FuzzTexts},
        {"variable_expansion", FuzzVariableExpansion},
        {"remote_command", FuzzRemoteCommand},
        {"player_command", FuzzPlayerCommand},
        {"value_tree", FuzzValueTree},
        {"rest_request", FuzzRestRequest},
        {"music_library", FuzzMusicLibrary},
    };
    return kTargets;
}

TInstanceRef FuzzInstance() { return TInstanceRef(World().instance.get()); }
IFactory& FuzzFactory() { return *World().factory; }
TRef<IDatabase> FuzzDatabase() { return World().database; }
TRef<IRemoteController> FuzzRemoteController() { return World().remoteController; }
TRef<IPlaylistItem> FuzzMissingFileItem() { return World().missingFileItem; }
std::string FuzzFile(const std::string& name) { return World().folder.File(name); }

std::string WriteFuzzFile(const std::string& name, const uint8_t* data, size_t size) {
    // Built with an explicit length, so zero bytes inside the input reach the file too.
    return WriteFuzzFile(name, std::string(reinterpret_cast<const char*>(data), size));
}

std::string WriteFuzzFile(const std::string& name, const std::string& bytes) {
    const std::string path = FuzzFile(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Truncation matters because entries reuse fixed names: a short input must not keep the tail
    // of a longer one. The stream closes on return, so the caller finds the whole file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return path;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadFuzzFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

bool FuzzSameTime(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // Also needed for two equal infinities, whose difference is NaN and would fail the comparison
    // below.
    if (a == b)
        return true;
    // The fixed part covers rounding to a millisecond, at most 0.0005; the relative part takes
    // over for large values, adding 0.01 at 1e12.
    return std::abs(a - b) <= 0.0006 + 1e-14 * std::max(std::abs(a), std::abs(b));
}

} // namespace kestrova::fuzz
