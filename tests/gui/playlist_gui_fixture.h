/*
 * Gives each test a fresh instance with a configuration in a temporary folder and a factory that
 * can create playlists, items, importers and exporters. SetUp builds these in order of need:
 * instance, configuration, factory, class registrations. Tests make their input with Playlist and
 * compare results through Titles. TearDown fails when something still holds the instance, so a
 * derived fixture has to release its own objects before calling it.
 */
#pragma once
// The playlist world of the GUI tests: a factory with the playlist creators, a file item kind,
// the own KVP and KVD filters and the M3U filters, registered as the program registers them.

#include "core/contracts/playlist_item_kinds.h"
#include "core/factory.h"
#include "core/ini_file_configuration.h"
#include "playlist/kvd_storage.h"
#include "playlist/kvp_storage.h"
#include "playlist/playlist.h"
#include "playlist/playlist_item.h"
#include "playlist/playlist_registration.h"
#include "playlist/storage/m3u_playlist_exporter.h"
#include "playlist/storage/m3u_playlist_importer.h"
#include "support/test_files.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::test {

// A file item whose file is "/music/<title>.mp3".
class TGuiFileItem : public TPlaylistItem, public virtual IFilePlaylistItem {
    KESTROVA_CLASS(TGuiFileItem)
public:
    using TPlaylistItem::TPlaylistItem;
    // Stored playlists name this ID in their Class attribute, so loading such an entry creates
    // this item.
    static std::string GetClassID() { return "File"; }
    // Derived on each call: the title "Intro" gives "/music/Intro.mp3", and a new title changes
    // the name with it.
    std::string GetFilename() override { return "/music/" + GetTitle() + ".mp3"; }
    std::string GetFileTagData(const std::string&) override { return {}; }
    // No file lies behind it: the name follows the title.
    void SetFilename(const std::string&) override {}
    TRef<IStream> GetFileData() override { return {}; }
    void SetFileData(const TRef<IStream>&) override {}
    bool LoadKMD() override { return false; }
    void SaveKMD() override {}
    TCuePositionTypes UpdateTilde() override { return {}; }
    TRef<IFileTypeHandler> GetFileTypeHandler() override { return {}; }
    TRef<IStream> CreateFileStream() override { return {}; }
};
// The definition stands in a header that several test files include; inline keeps it from being
// defined twice.
inline KESTROVA_CLASS_IMPL(TGuiFileItem)

class PlaylistGuiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        instance = NewTestInstance();
        config = TIniFileConfiguration::Create(folder.Path());
        instance->SetConfig(config);
        factory = std::make_unique<TFactory>(*instance);
        // The instance gets a plain pointer; the fixture remains the owner of the factory.
        instance->SetFactory(factory.get());
        factory->RegisterClass(IPlaylistItem::IID, GetFactoryClass(TGuiFileItem::Class()), 0);
        RegisterPlaylistCreators(*factory);
        // The order of these lines shows in the file dialogs, whose filter entries the tests
        // address by position.
        factory->RegisterClass(IPlaylistImporter::IID, TKVPPlaylistImporter::FactoryClass(), 0);
        factory->RegisterClass(IPlaylistExporter::IID, TKVPPlaylistExporter::FactoryClass(), 0);
        factory->RegisterClass(IPlaylistImporter::IID, TKVDPlaylistImporter::FactoryClass(), 0);
        factory->RegisterClass(IPlaylistImporter::IID, TM3UPlaylistImporter::FactoryClass(), 0);
        factory->RegisterClass(IPlaylistExporter::IID, TM3UPlaylistExporter::FactoryClass(), 0);
    }
    void TearDown() override {
        // The fixture's own references have to go before the wait, which expects instance to be
        // the last one left.
        config.Reset();
        instance->ReleaseParts();
        EXPECT_TRUE(instance->WaitUntilSoleReference(5000)) << "an object still holds the instance";
        // The factory member is destroyed before the instance member, so the pointer is taken back
        // first. It stays set during the wait for objects that are still going away.
        instance->SetFactory(nullptr);
    }
    TInstanceRef Inst() { return TInstanceRef(instance.get()); }

    // Items are created directly and not through the factory. No titles give an empty playlist.
    TRef<IPlaylist> Playlist(const std::vector<std::string>& titles) {
        TRef<IPlaylist> playlist = factory->CreatePlaylist();
        for (const std::string& title : titles) {
            auto item = New<TGuiFileItem>(Inst());
            item->SetTitle(title);
            playlist->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(item.get())));
        }
        return playlist;
    }
    static std::vector<std::string> Titles(IPlaylist& playlist) {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < playlist.GetCount(); ++i)
            titles.push_back(playlist.GetItem(i)->GetTitle());
        return titles;
    }

    // Declared first and so destroyed last, after the configuration that was created in it.
    TTempFolder folder;
    TRef<TTestInstance> instance;
    TRef<IConfiguration> config;
    std::unique_ptr<TFactory> factory;
};

} // namespace kestrova::test
