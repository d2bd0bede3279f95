// The connection's reading content operations on a real SQLite music database: items by ID and
// by external ID with this database's link and local paths, the playlists of hour slots, hour
// templates, the sub-playlists online and offline, and the generation of one hour.

#include "db/db_types.h"
#include "db_generator_fixture.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

// Adds to the generator fixture what the path and link checks need: items that lie in the
// database's storage, and the values they should come back with.
class DBConnectionContentTest : public GenFixture {
protected:
    TRef<TFilePlaylistItem> NewStoredFile(const std::string& iRelative, const std::string& iTitle) {
        auto item = New<TFilePlaylistItem>(Inst());
        item->SetFilename("storage:///" + m_storageID + "/" + iRelative);
        item->SetTitle(iTitle);
        item->GetArtists()->Add(iTitle + " artist");
        return item;
    }
    std::string LocalPath(const std::string& iRelative) {
        return m_root.File("storage") + "/" + iRelative;
    }
    // The link that items of this database carry in GetDatabase.
    std::string UniqueID() { return "KestrovaDB:" + m_databaseID; }
};

TEST_F(DBConnectionContentTest, ItemsComeWithThisDatabasesLinkAndLocalPaths) {
    auto file = NewStoredFile("a/b.mp3", "Song");
    // Unlike the ID that AddItemObject returns, this one is chosen by the test, so the two ways of
    // finding the item cannot be confused.
    file->SetExternalID("EXT-7");
    const std::string fileID = AddItemObject(TRef<IPlaylistItem>(file.get()), "");
    auto container = New<TContainerPlaylistItem>(Inst());
    container->SetTitle("Box");
    // The inner item is not added to the database itself; it exists only inside the container's
    // playlist.
    container->GetPlaylist()->Add(TRef<IPlaylistItem>(NewStoredFile("inner.mp3", "Inner").get()));
    const std::string containerID = AddItemObject(TRef<IPlaylistItem>(container.get()), "");

    struct Case {
        std::string name;
        std::function<TRef<IPlaylistItem>()> read;
    };
    // Three ways to the same item, which must not differ in link, title or path. The flag of
    // CreatePlaylistItemEx says whether the text is an external ID.
    const Case cases[] = {
        {"by ID", [&] { return connection->CreatePlaylistItemEx(fileID, false); }},
        {"through IDatabase", [&] { return connection->CreatePlaylistItem(fileID); }},
        {"by external ID", [&] { return connection->CreatePlaylistItemEx("EXT-7", true); }},
    };
    for (const Case& c : cases) {
        TRef<IPlaylistItem> item = c.read();
        ASSERT_TRUE(item) << c.name;
        EXPECT_EQ(item->GetDatabase(), UniqueID()) << c.name;
        // Even when found through "EXT-7", the item carries the database's own ID.
        EXPECT_EQ(item->GetDatabaseID(), fileID) << c.name;
        EXPECT_EQ(item->GetTitle(), "Song") << c.name;
        ASSERT_TRUE(item->AsFile()) << c.name;
        EXPECT_EQ(item->AsFile()->GetFilename(), LocalPath("a/b.mp3")) << c.name;
    }

    auto box = Supports<IContainerPlaylistItem>(connection->CreatePlaylistItemEx(containerID, false));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetDatabase(), UniqueID());
    ASSERT_EQ(box->GetPlaylist()->GetCount(), 1);
    // Mapping has to reach into containers, otherwise the inner item would keep its storage
    // address.
    EXPECT_EQ(box->GetPlaylist()->GetItem(0)->AsFile()->GetFilename(), LocalPath("inner.mp3"));

    EXPECT_THROW(connection->CreatePlaylistItemEx("999", false), EInvalidItem);
    EXPECT_THROW(connection->CreatePlaylistItemEx("EXT-none", true), EInvalidItem);
    // An ID that leads to another route is no item either.
    EXPECT_THROW(connection->CreatePlaylistItemEx(fileID + "/artists", false), EInvalidItem);
    connection->SetActive(false);
    // Without a connection the message is about the state, not about an invalid item, though the
    // ID is a good one.
    EXPECT_EQ(RaisedBy([&] { connection->CreatePlaylistItemEx(fileID, false); }), "Not connected.");
}

TEST_F(DBConnectionContentTest, HourPlaylistsComeLinkedWithLocalPaths) {
    const std::string fileID =
        AddItemObject(TRef<IPlaylistItem>(NewStoredFile("hour.mp3", "Hour song").get()), "");
    // The same content is stored for the master playlist and for sub-playlist 3, so the difference
    // checked below comes from the sub-playlist number alone.
    for (int32_t subPlaylist : {0, 3}) {
        TRef<IPlaylist> stored = factory->CreatePlaylist();
        stored->Add(connection->CreatePlaylistItem(fileID));
        // An entry of no database stays unlinked, but its file is mapped too.
        stored->Add(TRef<IPlaylistItem>(NewStoredFile("free.mp3", "Free").get()));
        // Sent straight to the slot's path rather than through the connection, so only the reading
        // side is under test.
        Send("PUT", SlotPath(GenSlot(), subPlaylist), TRef<IPersistentStorage>(stored->Save()));
    }
    const TDateTime asLoaded = factory->CreatePlaylist()->GetBaseTime();
    // If a fresh playlist's base time equalled the slot's, the two cases below could not be told
    // apart.
    ASSERT_NE(asLoaded.Value, GenSlot().Value);
    struct Case {
        int32_t subPlaylist;
        TDateTime baseTime;
    };
    // The master playlist gets the slot's time as its base time, while a sub-playlist keeps the
    // one it was loaded with.
    for (const Case& c : {Case{0, GenSlot()}, Case{3, asLoaded}}) {
        // Asked for at 14:25, a time within the hour, and still answered with the playlist stored
        // under the slot.
        TRef<IPlaylist> playlist =
            connection->GetPlaylistEx(GenAt(6, 14, 25), connection->GetStation(), c.subPlaylist);
        ASSERT_EQ(playlist->GetCount(), 2) << c.subPlaylist;
        EXPECT_DOUBLE_EQ(playlist->GetBaseTime().Value, c.baseTime.Value) << c.subPlaylist;
        TRef<IPlaylistItem> linked = playlist->GetItem(0);
        EXPECT_EQ(linked->GetDatabase(), UniqueID());
        EXPECT_EQ(linked->GetDatabaseID(), fileID);
        EXPECT_EQ(linked->AsFile()->GetFilename(), LocalPath("hour.mp3"));
        TRef<IPlaylistItem> free = playlist->GetItem(1);
        EXPECT_EQ(free->GetDatabase(), "");
        EXPECT_EQ(free->AsFile()->GetFilename(), LocalPath("free.mp3"));
    }
    // An hour with nothing stored gives an empty playlist, neither null nor an exception.
    EXPECT_EQ(connection->GetPlaylistEx(GenAt(6, 9), connection->GetStation(), 0)->GetCount(), 0);
}

TEST_F(DBConnectionContentTest, TemplatesLoadWithTheirItems) {
    auto tpl = NewTemplate("Evening");
    tpl->SetDescription("Late hours");
    auto random = AddRandomSlot(tpl, "5");
    // The leading "~" is part of the value and must come back unchanged.
    random->GetAttributes()->AddValue("Genre", "~Rock");
    AddSlot<TSpecificDBTemplateItem>(tpl)->SetItem("12");
    AddSlot<TNextFromSubPlaylistDBTemplateItem>(tpl)->SetSubPlaylist(2);
    const std::string id = StoreTemplate(tpl);
    TRef<IDBTemplate> loaded = connection->LoadTemplate(id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetID(), id);
    EXPECT_EQ(loaded->GetName(), "Evening");
    EXPECT_EQ(loaded->GetDescription(), "Late hours");
    ASSERT_EQ(loaded->GetCount(), 3);
    // Each entry is asked for the interface of its own kind, so a wrong type or a changed order
    // gives null here.
    auto first = Supports<IRandomDBTemplateItem>(loaded->GetItem(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetFolder(), "5");
    EXPECT_EQ(first->GetAttributes()->GetText(), "Genre=~Rock\r\n");
    auto second = Supports<ISpecificDBTemplateItem>(loaded->GetItem(1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetItem(), "12");
    auto third = Supports<INextFromSubPlaylistDBTemplateItem>(loaded->GetItem(2));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->GetSubPlaylist(), 2);
    // A missing template raises, so a caller never gets null for an unknown ID.
    EXPECT_EQ(RaisedBy([&] { connection->LoadTemplate("42"); }), "Invalid ID: 42");
}

TEST_F(DBConnectionContentTest, SubPlaylistsOnlineAndOffline) {
    SetSubPlaylists({"News", "Traffic"});
    TRef<IStrings> online = connection->GetSubPlaylists();
    ASSERT_EQ(online->GetCount(), 3);
    // The master playlist comes first, though only the other two were set; they follow in the
    // order given.
    EXPECT_EQ(online->GetText(), "Master Playlist\r\nNews\r\nTraffic\r\n");
    // Online the master playlist's value is 0 and the others have 1800; offline every entry has
    // 3600.
    EXPECT_EQ(online->GetData(0), 0u);
    EXPECT_EQ(online->GetData(1), 1800u);
    EXPECT_EQ(online->GetData(2), 1800u);

    connection->SetActive(false);
    ASSERT_NE(connection->GetState(), dsConnected);
    TRef<IStrings> offline = connection->GetSubPlaylists();
    // Offline the names are made up locally: the master playlist plus 64 numbered categories, 65
    // in all.
    ASSERT_EQ(offline->GetCount(), 65);
    EXPECT_EQ(offline->GetItem(0), "Master Playlist");
    EXPECT_EQ(offline->GetItem(1), "Category 1");
    EXPECT_EQ(offline->GetItem(64), "Category 64");
    for (int32_t i = 0; i < 65; ++i)
        EXPECT_EQ(offline->GetData(i), 3600u) << i;
}

TEST_F(DBConnectionContentTest, GeneratePlaylistAnswersTheHour) {
    const std::string folder = AddFolder("Songs");
    // The folder's only item, which makes the random slot's choice predictable.
    AddItem({"Picked", {"P"}}, folder);
    const std::string fixed = AddItem({"Fixed", {"F"}});
    auto tpl = NewTemplate();
    AddSlot<TSpecificDBTemplateItem>(tpl)->SetItem(fixed);
    AddRandomSlot(tpl, folder, true);
    // A slot with an empty folder finds nothing. It must be passed over, leaving two items from
    // three slots instead of an error.
    AddRandomSlot(tpl, AddFolder("Empty"), true);
    const std::string id = StoreTemplate(tpl);
    // Drops the requests made while preparing, so the count below covers the generation alone.
    connection->ClearRequests();
    TRef<IPlaylist> playlist = connection->GeneratePlaylist(id, 3600);
    EXPECT_EQ(Titles(playlist), (std::vector<std::string>{"Fixed", "Picked"}));
    EXPECT_EQ(playlist->GetItem(0)->GetDatabase(), UniqueID());
    // One generator for the call, which asks for the last uses once.
    EXPECT_EQ(connection->CountRequests("GET /artists/"), 1u);
    EXPECT_EQ(RaisedBy([&] { connection->GeneratePlaylist("42", 3600); }), "Invalid ID: 42");
    connection->SetActive(false);
    // The template ID is valid, so only the missing connection can be the reason.
    EXPECT_EQ(RaisedBy([&] { connection->GeneratePlaylist(id, 3600); }), "Not connected.");
}

} // namespace
} // namespace kestrova::test
