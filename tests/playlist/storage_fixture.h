#pragma once
// The world of the playlist file filter tests: the real item kinds and file import, the file
// filters registered as the core module does, fake music databases, and a description of a
// playlist's tree that a test compares as text.

#include "core/color_codec.h"
#include "core/database_list.h"
#include "core/enum_names.h"
#include "core/files/file_manager.h"
#include "core/format_date_time.h"
#include "core/known_classes.h"
#include "core/standard_creators.h"
#include "playable_items_fixture.h"
#include "playlist/break_playlist_item.h"
#include "playlist/command_playlist_item.h"
#include "playlist/dummy_playlist_item.h"
#include "playlist/file_playlist_item.h"
#include "playlist/file_types/audio_file_types_module.h"
#include "playlist/file_types/bass_file_type_handler.h"
#include "playlist/kvp_storage.h"
#include "playlist/playlist_registration.h"
#include "playlist/storage/custom_text_playlist_exporter.h"
#include "playlist/storage/html_playlist_exporter.h"
#include "playlist/storage/m3u_playlist_exporter.h"
#include "playlist/storage/m3u_playlist_importer.h"
#include "support/database_stub.h"
#include "support/memory_configuration.h"
#include "support/test_files.h"

#include <string>
#include <vector>

namespace kestrova::test {

// A music database that records what it was asked: items are dummies titled after the
// request, so a test sees which database made them and how.
class TFakeMusicDatabase : public TConfigObject, public TDBConnectionStubOps {
    KESTROVA_CLASS(TFakeMusicDatabase)
public:
    using TConfigObject::TConfigObject;
    static std::string GetClassID() { return "FakeMusicDatabase"; }

    void SetActiveSync() override {}
    std::string GetUniqueID() override { return uniqueID; }
    TDatabaseCapabilities GetCapabilities() override { return capabilities; }
    TDBOptions GetOptions() override { return options; }
    TRef<IPlaylistItem> CreatePlaylistItem(const std::string& iID) override {
        FailFor(iID);
        return Made(uniqueID + " item " + iID);
    }
    TRef<IPlaylist> GetPlaylist(TDateTime, int32_t) override { return nullptr; }
    TRef<IPlaylistItem> CreatePlaylistItemEx(const std::string& iID, bool iExternal) override {
        FailFor(iID);
        return Made(uniqueID + (iExternal ? " external item " : " item ") + iID);
    }
    TRef<IPlaylistItem> ReverseLookup(const std::string& iFilename) override {
        return Made(uniqueID + " found " + iFilename);
    }

    std::string uniqueID;
    TDatabaseCapabilities capabilities;
    TDBOptions options;
    std::string failure; // raised by every item request when set
    std::string failingID; // an item request for this ID raises "No song <ID>"

private:
    void FailFor(const std::string& iID) {
        if (!failingID.empty() && iID == failingID)
            throw Exception("No song " + iID);
    }
    TRef<IPlaylistItem> Made(const std::string& title) {
        if (!failure.empty())
            throw Exception(failure);
        TRef<IDummyPlaylistItem> item = Instance()->GetFactory()->CreateDummyPlaylistItem();
        item->SetTitle(title);
        return TRef<IPlaylistItem>(item.get());
    }
};
inline KESTROVA_CLASS_IMPL(TFakeMusicDatabase)

class TStorageFixture : public TPlayableItemsFixture {
protected:
    void SetUp() override {
        TPlayableItemsFixture::SetUp();
        instance->SetFileManager(TRef<IFileManager>(New<TFileManager>(Inst()).get()));
        New<TAudioFileTypesModule>(Inst())->Initialize();
        // The generic handler comes with the audio module, which these tests do not start.
        factory->RegisterClass(IFileTypeHandler::IID,
                               TBaseFileTypeHandler::FactoryClassOf<TBassFileTypeHandler>(), 0);
        // The control kinds by the names the library makes known, as the core module finds them.
        RegisterPlaylistLibrary();
        for (const char* name : {"TBreakPlaylistItem", "TCommandPlaylistItem", "TDummyPlaylistItem"}) {
            TRef<IFactoryClass> itemClass = TKnownClasses::Create(name);
            ASSERT_TRUE(itemClass) << name << " is not known by name";
            factory->RegisterClass(IPlaylistItem::IID, itemClass, 0);
        }
        factory->RegisterClass(IPlaylistItem::IID, TFilePlaylistItem::FactoryClass(), 0);
        factory->RegisterClass(IPlaylistImporter::IID, TKVPPlaylistImporter::FactoryClass(), 0);
        factory->RegisterClass(IPlaylistExporter::IID, TKVPPlaylistExporter::FactoryClass(), 0);
        factory->RegisterClass(IPlaylistImporter::IID, TM3UPlaylistImporter::FactoryClass(), 0);
        factory->RegisterClass(IPlaylistExporter::IID, TM3UPlaylistExporter::FactoryClass(), 0);
        factory->RegisterClass(IPlaylistExporter::IID, THTMLPlaylistExporter::FactoryClass(), 0);
        factory->RegisterClass(IPlaylistExporter::IID,
                               TCustomTextPlaylistExporter::FactoryClass(), 0);
        RegisterPlaylistResources();
    }
    void TearDown() override {
        // Factories made after these tests get no creators they did not ask for.
        RemoveDefaultCreators("playlist");
        instance->SetDatabases(nullptr);
        TPlayableItemsFixture::TearDown();
    }

    std::string File(const std::string& name) const { return folder.File(name); }
    // Writes the lines with CR LF after each.
    void WriteList(const std::string& name, const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        WriteBytes(File(name), text);
    }
    TRef<IPlaylist> Load(const std::string& name, const TRef<IDatabase>& reference = nullptr) {
        TRef<IPlaylist> playlist = factory->CreatePlaylist();
        playlist->LoadFromFileEx(File(name), reference, nullptr);
        return playlist;
    }
    TRef<IPlaylist> NewPlaylist() { return factory->CreatePlaylist(); }
    static void Append(const TRef<IPlaylist>& playlist, const TRef<IInterface>& item) {
        playlist->Add(IBaseList::TItem(item.get()));
    }

    TRef<TFakeMusicDatabase> AddDatabase(const std::string& uniqueID) {
        if (!databases) {
            databases = New<TDatabaseList>(Inst());
            instance->SetDatabases(TRef<IDatabaseList>(databases.get()));
        }
        auto database = New<TFakeMusicDatabase>(Inst());
        database->uniqueID = uniqueID;
        databases->Add(IBaseList::TItem(database.get()));
        return database;
    }
    void UseEmptyDatabaseList() {
        databases = New<TDatabaseList>(Inst());
        instance->SetDatabases(TRef<IDatabaseList>(databases.get()));
    }

    // One line per item: its class ID and title, then what the import may have set on it;
    // the items of containers and regions follow indented.
    static std::vector<std::string> Describe(const TRef<IPlaylist>& playlist) {
        std::vector<std::string> lines;
        DescribeInto(playlist, "", lines);
        return lines;
    }
    static std::string DescribeItem(const TRef<IPlaylistItem>& item) {
        std::string text = item->GetObjectClassID() + " \"" + item->GetTitle() + "\"";
        if (item->GetColored())
            text += " colour " + ColorToHTML(item->GetColor());
        if (item->GetTiming() == timHard)
            text += " hard " + FormatDateTimeEx("hh:nn:ss", item->GetFixTime());
        if (auto file = Supports<IFilePlaylistItem>(item))
            text += " file " + file->GetFilename();
        else if (auto command = Supports<ICommandPlaylistItem>(item))
            text += " command " + command->GetCommand();
        else if (auto url = Supports<IURLPlaylistItem>(item))
            text += " url " + url->GetURL();
        return text;
    }

    TRef<TDatabaseList> databases;
    TTempFolder folder;

private:
    static void DescribeInto(const TRef<IPlaylist>& playlist, const std::string& indent,
                             std::vector<std::string>& lines) {
        for (int32_t i = 0; i < playlist->GetCount(); ++i) {
            TRef<IPlaylistItem> item = playlist->GetItem(i);
            lines.push_back(indent + DescribeItem(item));
            if (auto regions = Supports<IRegionContainerPlaylistItem>(item)) {
                for (int region = 1; region <= 255; ++region)
                    if (regions->HasContent(static_cast<TRegion>(region))) {
                        lines.push_back(indent + "  region " + std::to_string(region));
                        DescribeInto(regions->GetContent(static_cast<TRegion>(region)),
                                     indent + "    ", lines);
                    }
            } else if (auto container = Supports<IContainerPlaylistItem>(item)) {
                DescribeInto(container->GetPlaylist(), indent + "  ", lines);
            }
        }
    }
};

} // namespace kestrova::test
