/*
 * Gives each test a private copy of one prepared database file, writes a station and a storage
 * into it through a short-lived backend, and then opens the recording connection on it. The
 * helpers build folders, items, templates and hour playlists and send them through that same
 * connection, so the code under test finds them in the database. Their requests land in the same
 * record too, and a test that counts requests must clear it first. IDs travel as strings: one
 * helper answers an ID, the next takes it.
 */
#pragma once
// The generator's world: a SQLite music database made by the program's own set-up and filled
// through the request routes (folders, items with artists, attributes and restrictions, hour
// playlists as play history, templates, sub-playlists and configuration values), the SQLite
// connection on it with every request it sends recorded, an instance with three regions, and
// sources of chance the test scripts or seeds.

#include "core/contracts/playlist_item_kinds.h"
#include "core/factory.h"
#include "core/factory_class_adapter.h"
#include "core/ini_file_configuration.h"
#include "core/interface_cast.h"
#include "core/persistent_storage.h"
#include "core/strings_adapter.h"
#include "db/db_connection_lite.h"
#include "db/generator/db_playlist_generator.h"
#include "db/sqlite_db_backend.h"
#include "db/templates/db_template_items.h"
#include "db_test_support.h"
#include "playlist/container_playlist_item.h"
#include "playlist/dummy_playlist_item.h"
#include "playlist/file_playlist_item.h"
#include "playlist/playlist_registration.h"
#include "playlist/region_container_playlist_item.h"
#include "playlist/silence_playlist_item.h"
#include "support/instance_fixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>

namespace kestrova::test {

// 2024-05-<day> <hour>:<minute>; day 6 is a Monday.
inline TDateTime GenAt(int day, int hour, int minute = 0) {
    TDateTimeParts parts;
    parts.Year = 2024;
    parts.Month = 5;
    parts.Day = day;
    parts.Hour = hour;
    parts.Minute = minute;
    return EncodeDateTime(parts);
}

// The slot of the tests: Monday 2024-05-06 14:00.
inline TDateTime GenSlot() { return GenAt(6, 14); }

// The SQLite connection with every request it sends recorded as "<method> <path>".
class TGenRecordingLite final : public TDBConnectionLite {
    KESTROVA_CLASS(TGenRecordingLite)
public:
    using TDBConnectionLite::TDBConnectionLite;
    // The request is noted before it is carried out, so one that throws is counted as well.
    // Parameters and uploads are not noted: a look-up leaves just "GET /reverselookup", whatever
    // file it asked for.
    TRef<IPersistentStorage> ProcessRequest(const std::string& iMethod, const std::string& iURL,
                                            const TRef<IPersistentStorage>& iUploadDocument,
                                            const TRef<IStrings>& iParameters) override {
        {
            // The lock covers the push alone and is free again before the base class works. The
            // mutex is not recursive, so a request that led to another on the same thread would
            // block if it were still held.
            std::lock_guard guard(m_lock);
            m_requests.push_back(iMethod + " " + iURL);
        }
        return TDBConnectionLite::ProcessRequest(iMethod, iURL, iUploadDocument, iParameters);
    }
    void ClearRequests() {
        std::lock_guard guard(m_lock);
        m_requests.clear();
    }
    // The requests whose text matches the whole pattern.
    size_t CountRequests(const std::string& iPattern) {
        std::lock_guard guard(m_lock);
        // The pattern has to cover the whole text: "GET /items/" does not count "GET
        // /items/5/folders", but "GET /items/.*" counts both.
        const std::regex pattern(iPattern);
        size_t count = 0;
        for (const std::string& request : m_requests)
            count += std::regex_match(request, pattern) ? 1 : 0;
        return count;
    }
    std::vector<std::string> Requests() {
        // Returns a copy made under the lock, so the caller can walk through it while further
        // requests come in.
        std::lock_guard guard(m_lock);
        return m_requests;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_requests;
};

// Answers its script in order, 0 once the script is spent, and records every draw.
class TGenScriptedRandom final : public IDBGeneratorRandom {
public:
    explicit TGenScriptedRandom(std::vector<int32_t> iScript = {})
        : m_script(iScript.begin(), iScript.end()) {}
    // Does nothing on purpose, so that a reseed in the middle of a run does not disturb the
    // position in the script.
    void Reseed() override {}
    // With the script {2, 5}, the calls Next(3), Next(10) and Next(4) answer 2, 5 and 0, and draws
    // then holds (3, 2), (10, 5) and (4, 0).
    int32_t Next(int32_t iRange) override {
        int32_t value = 0;
        if (!m_script.empty()) {
            value = m_script.front();
            m_script.pop_front();
        }
        // Reports a failure but still returns the value. A range of 0 fails as well, even with a
        // spent script, since 0 is not below 0.
        EXPECT_LT(value, iRange) << "a scripted draw beyond its range";
        draws.emplace_back(iRange, value);
        return value;
    }
    // Lets a test check that no scripted draw was left over. It is true from the start for an
    // empty script.
    bool Spent() const { return m_script.empty(); }

    std::vector<std::pair<int32_t, int32_t>> draws; // range, value

private:
    std::deque<int32_t> m_script;
};

// The recipe from which MakeItem builds an item. Title and artists must be given, though the list
// of artists may be empty; the rest defaults to a music item of duration 240 without attributes.
struct TGenItemSpec {
    TGenItemSpec(std::string iTitle, std::vector<std::string> iArtists, TTimeValue iDuration = 240,
                 TPlaylistItemType iType = pitMusic,
                 std::map<std::string, std::string> iAttributes = {})
        : Title(std::move(iTitle)), Artists(std::move(iArtists)), Duration(iDuration), Type(iType),
          Attributes(std::move(iAttributes)) {}
    std::string Title;
    std::vector<std::string> Artists;
    TTimeValue Duration = 240;
    TPlaylistItemType Type = pitMusic;
    std::map<std::string, std::string> Attributes;
};

// One database made by the set-up for the whole test program; each test works on a copy of it.
inline const TMusicDBFile& GenPristineDatabase() {
    // Built on the first call and kept until the program ends. It must stay unchanged, since
    // whatever were written to it would reach every later test.
    static const TMusicDBFile file;
    return file;
}

class GenFixture : public TInstanceFixture {
protected:
    // Tells the factory which classes stand behind the playlist item interface. File items bring
    // their own factory class, while the four kinds in the loop are wrapped by GetFactoryClass;
    // the item kinds of the templates follow.
    void RegisterCreators(TFactory& iFactory) override {
        RegisterPlaylistCreators(iFactory);
        iFactory.RegisterClass(IPlaylistItem::IID, TFilePlaylistItem::FactoryClass(), 0);
        for (const TInstanceObjectClass* itemClass :
             {&TDummyPlaylistItem::Class(), &TSilencePlaylistItem::Class(),
              &TContainerPlaylistItem::Class(),
              &TRegionContainerPlaylistItem::Class()})
            iFactory.RegisterClass(IPlaylistItem::IID, GetFactoryClass(*itemClass), 0);
        RegisterDBTemplateItemKinds(iFactory);
    }

    void SetUp() override {
        // Has to run first: the instance used on the next line comes from the base fixture.
        TInstanceFixture::SetUp();
        instance->SetRootFolder(m_root.Path());
        std::filesystem::create_directories(m_root.File("config"));
        std::filesystem::create_directories(m_root.File("storage"));
        instance->SetConfig(TIniFileConfiguration::Create(m_root.File("config")));
        TRef<IStrings> regions = TStringsAdapter::Create();
        regions->Add("Common")->Add("North")->Add("South");
        instance->SetRegions(regions);
        m_databasePath = m_root.File("music.db");
        // GoogleTest makes a new fixture object for each test, so m_root is a fresh folder and the
        // target cannot exist yet; copy_file would throw if it did.
        std::filesystem::copy_file(GenPristineDatabase().Path(), m_databasePath);
        // The copy keeps the ID of the original, so every test's database has the same one.
        m_databaseID = GenPristineDatabase().DatabaseID();
        {
            // The braces limit the backend's life: the fixture's reference to it is dropped before
            // the connection opens the same file.
            TRef<TSQLiteDBBackend> backend = New<TSQLiteDBBackend>(Inst(), "OFF", OpenSQLiteConnection(m_databasePath));
            TRef<IPersistentObject> station = CreatePersistentObject();
            station->SetString("Name", "One");
            backend->ProcessRequest("POST", "/stations/", "1", nullptr,
                                    TRef<IPersistentStorage>(station), nullptr);
            TRef<IPersistentObject> storage = CreatePersistentObject();
            storage->SetString("Name", "Local");
            storage->SetString("DefaultLocation", m_root.File("storage"));
            TRef<IPersistentStorage> answer = backend->ProcessRequest(
                "POST", "/storages/", "1", nullptr, TRef<IPersistentStorage>(storage), nullptr);
            m_storageID = answer->AsObject()->FindString("_id", "");
        }
        connection = New<TGenRecordingLite>(Inst());
        connection->SetFilename(m_databasePath);
        connection->SetDatabaseID(m_databaseID);
        // SQLite then does not wait for the disk after a write. That is faster, and losing the
        // file in a power cut does not matter here.
        connection->SetSynchronousMode("OFF");
        clock.WaitUntilSettled();
        connection->SetActiveSync();
        // When a fatal assertion fails in SetUp, GoogleTest skips the test's body, so no test runs
        // on a connection that did not open.
        ASSERT_EQ(connection->GetState(), dsConnected);
    }

    // Undoes SetUp from the end: the connection, which was made with the instance, goes first,
    // then the instance's parts, and the base fixture last.
    void TearDown() override {
        connection = nullptr;
        instance->ReleaseParts();
        TInstanceFixture::TearDown();
    }

    // The same object under its interface, so requests made by a generator are recorded as well.
    TRef<IDBConnection> Conn() { return TRef<IDBConnection>(connection.get()); }

    // Sends no query parameters; a test that needs them calls ProcessRequest on the connection
    // itself.
    TRef<IPersistentStorage> Send(const std::string& iMethod, const std::string& iURL,
                                  const TRef<IPersistentStorage>& iUpload = nullptr) {
        return connection->ProcessRequest(iMethod, iURL, iUpload, nullptr);
    }

    std::string AddFolder(const std::string& iName) {
        TRef<IPersistentObject> upload = CreatePersistentObject();
        upload->SetString("Name", iName);
        return Send("POST", "/folders/", TRef<IPersistentStorage>(upload))
            ->AsObject()
            ->FindString("_id", "");
    }

    TRef<IPlaylistItem> MakeItem(const TGenItemSpec& iSpec) {
        // Cueable, so that containers take it.
        TRef<TSilencePlaylistItem> item = New<TSilencePlaylistItem>(Inst());
        item->SetTitle(iSpec.Title);
        for (const std::string& artist : iSpec.Artists)
            item->GetArtists()->Add(artist);
        item->SetDuration(iSpec.Duration);
        item->SetItemType(iSpec.Type);
        for (const auto& [name, value] : iSpec.Attributes)
            item->GetAttributes()->SetValue(name, value);
        return TRef<IPlaylistItem>(item.get());
    }

    std::string AddItem(const TGenItemSpec& iSpec, const std::string& iFolder = "") {
        return AddItemObject(MakeItem(iSpec), iFolder);
    }

    // Posts the item's saved form straight to the route and bypasses the connection's own saving,
    // so a file name is sent exactly as the item holds it.
    std::string AddItemObject(const TRef<IPlaylistItem>& iItem, const std::string& iFolder) {
        // This route answers the new ID as a plain string, unlike the folder and storage routes,
        // which answer an object with "_id".
        const std::string id =
            Send("POST", "/items/", TRef<IPersistentStorage>(iItem->Save()))->AsString()->GetValue();
        if (!iFolder.empty())
            PutInFolder(iFolder, {id});
        return id;
    }

    void PutInFolder(const std::string& iFolder, const std::vector<std::string>& iIDs) {
        TRef<IPersistentArray> ids = CreatePersistentArray();
        for (const std::string& id : iIDs)
            ids->AddString(id);
        Send("POST", "/folders/" + iFolder + "/items/", TRef<IPersistentStorage>(ids));
    }

    void SetRestrictions(const std::string& iItem, const std::string& iHours) {
        Send("PUT", "/items/" + iItem + "/restrictions",
             TRef<IPersistentStorage>(CreatePersistentString(iHours)));
    }

    void SetFolderConfig(const std::string& iFolder,
                         const std::map<std::string, std::string>& iValues) {
        TRef<IPersistentObject> upload = CreatePersistentObject();
        for (const auto& [name, value] : iValues)
            upload->SetString(name, value);
        Send("PUT", "/folders/" + iFolder + "/config/", TRef<IPersistentStorage>(upload));
    }

    // The slot of 2024-05-06 14:00 with sub-playlist 0 gives "/playlists/2024/05/06/14/0". Minutes
    // are dropped, so 14:30 leads to the same path. The fixed part takes 25 characters and the
    // number at most 11, which fits the buffer.
    static std::string SlotPath(TDateTime iSlot, int32_t iSubPlaylist) {
        const TDateTimeParts parts = DecodeDateTime(iSlot);
        char path[64];
        std::snprintf(path, sizeof path, "/playlists/%04d/%02d/%02d/%02d/%d", parts.Year,
                      parts.Month, parts.Day, parts.Hour, iSubPlaylist);
        return path;
    }

    // Stores the hour's playlist: entries referring to database items by ID.
    void PutHourPlaylist(TDateTime iSlot, int32_t iSubPlaylist,
                         const std::vector<std::string>& iItemIDs) {
        TRef<IPlaylist> playlist = factory->CreatePlaylist();
        for (const std::string& id : iItemIDs) {
            TRef<IPlaylistItem> entry = connection->CreatePlaylistItem(id);
            playlist->Add(entry);
        }
        Send("PUT", SlotPath(iSlot, iSubPlaylist), TRef<IPersistentStorage>(playlist->Save()));
    }

    // The play history: each item played in the hour of its slot (several per hour allowed).
    void PlayHistory(const std::vector<std::pair<std::string, TDateTime>>& iUses) {
        // Groups the uses so that an hour is sent as one playlist: (a, 14:00), (b, 15:00), (c,
        // 14:00) become a and c for 14:00 and b for 15:00. The key is the exact slot value, so
        // callers should pass full hours; 14:00 and 14:30 would form two groups that are sent to
        // the same path.
        std::map<double, std::vector<std::string>> byHour;
        for (const auto& [id, slot] : iUses)
            byHour[slot.Value].push_back(id);
        for (const auto& [slot, ids] : byHour)
            PutHourPlaylist(TDateTime(slot), 0, ids);
    }

    void SetSubPlaylists(const std::vector<std::string>& iNames) {
        TRef<IPersistentArray> upload = CreatePersistentArray();
        // The master playlist is always the first entry and gets no target duration, so iNames[0]
        // becomes the second entry.
        upload->AddObject()->SetString("Name", "Master Playlist");
        for (const std::string& name : iNames) {
            TRef<IPersistentObject> entry = upload->AddObject();
            entry->SetString("Name", name);
            entry->SetInteger("TargetDuration", 1800);
        }
        Send("PUT", "/subplaylists/", TRef<IPersistentStorage>(upload));
    }

    TRef<TDBTemplate> NewTemplate(const std::string& iName = "Morning") {
        TRef<TDBTemplate> result = New<TDBTemplate>(Inst());
        result->SetName(iName);
        return result;
    }

    // Stores the template and answers its ID.
    std::string StoreTemplate(const TRef<TDBTemplate>& iTemplate) {
        // Here the answer holds the new ID under "ID", not "_id" as for folders. A wrong name
        // would give an empty string and no error.
        return Send("POST", "/hourtemplates/", TRef<IPersistentStorage>(iTemplate->Save()))
            ->AsObject()
            ->FindString("ID", "");
    }

    TRef<TRandomDBTemplateItem> AddRandomSlot(const TRef<TDBTemplate>& iTemplate,
                                              const std::string& iFolder, bool iFixed = false,
                                              bool iOptional = false) {
        TRef<TRandomDBTemplateItem> item = New<TRandomDBTemplateItem>(Inst());
        item->SetFolder(iFolder);
        item->SetFixed(iFixed);
        item->SetOptional(iOptional);
        // The cast states by which interface the item is handed over as IInterface. The returned
        // reference is to the same object, so a test can go on setting it up after it was added.
        iTemplate->Add(TRef<IInterface>(static_cast<IDBTemplateItem*>(item.get())));
        return item;
    }

    // Slots made here are fixed unless told otherwise, the opposite of AddRandomSlot.
    template <class T> TRef<T> AddSlot(const TRef<TDBTemplate>& iTemplate, bool iFixed = true) {
        TRef<T> item = New<T>(Inst());
        item->SetFixed(iFixed);
        iTemplate->Add(TRef<IInterface>(static_cast<IDBTemplateItem*>(item.get())));
        return item;
    }

    // Without a source of chance the seed is always 7, so repeated runs draw the same numbers. A
    // source that is passed in now belongs to the generator; a test that wants to read its draws
    // must keep a plain pointer from before the move, valid no longer than the generator lives.
    std::unique_ptr<TDBPlaylistGenerator> NewGenerator(
        TDateTime iStart, std::unique_ptr<IDBGeneratorRandom> iRandom = nullptr) {
        if (!iRandom)
            iRandom = std::make_unique<TDBGeneratorSeededRandom>(7);
        return std::make_unique<TDBPlaylistGenerator>(Inst(), iStart, Conn(), std::move(iRandom));
    }

    static std::vector<std::string> Titles(const TRef<IPlaylist>& iPlaylist) {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < iPlaylist->GetCount(); ++i)
            titles.push_back(iPlaylist->GetItem(i)->GetTitle());
        return titles;
    }

    // Declared before the connection, so it is destroyed after it: members go in reverse order,
    // and the folder outlasts whatever still has the database open.
    TTempFolder m_root;
    std::string m_databasePath;
    std::string m_databaseID;
    std::string m_storageID;
    TRef<TGenRecordingLite> connection;
};

} // namespace kestrova::test
