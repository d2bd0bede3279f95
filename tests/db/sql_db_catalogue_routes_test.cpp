// The catalogue, folder, storage, template, sub-playlist, hour playlist and play log routes over
// one fixture per test, run through the request frame like the item routes, so that another
// backend kind runs them unchanged.
#include "core/factory_class_adapter.h"
#include "db/templates/db_template_items.h"
#include "sql_db_routes_fixture.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// An upload object of string members.
TRef<IPersistentObject> CatRoutesObject(
    std::initializer_list<std::pair<const char*, std::string>> members) {
    TRef<IPersistentObject> object = CreatePersistentObject();
    for (const auto& [name, value] : members)
        object->SetString(name, value);
    return object;
}

// Adds helpers that turn folder lists and playlist documents into short texts, so that an expected
// answer fits in one string. The tests otherwise rest on the base fixture's database, factory and
// Request, and are run for two groups of backend kinds at the end.
class SQLDBCatalogueRoutesTest : public SQLDBItemRoutesTest {
protected:
    void SetUp() override {
        SQLDBItemRoutesTest::SetUp();
        // A skip inside the base SetUp ends only that function, so control comes back here. The
        // factory must not be touched in that case, as the base set-up may have stopped before
        // making it.
        if (IsSkipped())
            return;
        for (const TInstanceObjectClass* itemClass :
             {&TRandomDBTemplateItem::Class(), &TSpecificDBTemplateItem::Class(),
              &TRegionContainerDBTemplateItem::Class()})
            m_factory->RegisterClass(kDBTemplateItemCategory, GetFactoryClass(*itemClass), 0);
    }

    // A new folder; answers its ID.
    std::string NewFolder(const std::string& name, const std::string& parent = "") {
        // An empty parent puts the folder at the top level. The ID comes from the "_id" member of
        // the answer.
        return Request("POST", "/folders/", CatRoutesObject({{"Parent", parent}, {"Name", name}}))
            ->AsObject()
            ->FindString("_id", "");
    }
    // The "_id:Name" pairs of a folder list, with the nested lists in brackets.
    std::string FolderTree(const TRef<IPersistentStorage>& list) {
        // The text holds names, not IDs. A flat list reads "Jingles/0 Music/2", with the subfolder
        // count after the slash; a nested one reads "Jingles Music(Pop Rock(Hard))".
        std::string text;
        TRef<IPersistentArray> array = list->AsArray();
        for (int32_t i = 0; i < array->GetCount(); ++i) {
            TRef<IPersistentObject> folder = array->GetItem(i)->AsObject();
            text += (i ? " " : "") + folder->FindString("Name", "");
            TRef<IPersistentArray> subfolders;
            if (folder->FindArray("Subfolders", subfolders) && subfolders->GetCount() > 0)
                text += "(" + FolderTree(subfolders) + ")";
            // Printed only if the member is there, so the text also shows which kind of list sends
            // counts. A member that is not an integer would show as -1.
            if (folder->FindValue("SubfolderCount"))
                text += "/" + std::to_string(folder->FindInteger("SubfolderCount", -1));
        }
        return text;
    }
    // A playlist document of the given entries.
    TRef<IPersistentStorage> PlaylistDocument(const std::vector<TRef<IPlaylistItem>>& entries) {
        // An empty vector gives a valid document of an empty playlist, which the tests of invalid
        // slots use as their upload.
        TRef<IPlaylist> playlist = m_factory->CreatePlaylist();
        for (const TRef<IPlaylistItem>& entry : entries)
            playlist->Add(TRef<IInterface>(entry));
        return playlist->Save();
    }
    // The titles of a playlist document's entries, with "@hh:nn:ss" for hard and soft times.
    std::string PlaylistTitles(const TRef<IPersistentStorage>& document) {
        TRef<IPlaylist> playlist = m_factory->CreatePlaylist();
        playlist->Load(document);
        std::string text;
        for (int32_t i = 0; i < playlist->GetCount(); ++i) {
            TRef<IPlaylistItem> entry = playlist->GetItem(i);
            text += (i ? "," : "") + entry->GetTitle();
            // An entry with normal timing shows its title alone; a hard one at half past two shows
            // as "Catalogue@Hard 14:30:00".
            if (entry->GetTiming() != timNormal)
                text += "@" + TimingToStr(entry->GetTiming()) + " " +
                        DBTemplateFixTimeToStr(entry->GetFixTime());
        }
        return text;
    }
};

// Folders

TEST_P(SQLDBCatalogueRoutesTest, FolderListsAndTree) {
    const std::string music = NewFolder("Music");
    const std::string jingles = NewFolder("Jingles", "0");
    const std::string rock = NewFolder("Rock", music);
    NewFolder("Pop", music);
    NewFolder("Hard", rock);
    // The parent "x" is no number and is stored as NULL, like "0" and "", yet the answer repeats
    // it as it was sent. Music, Jingles and Ads make up the 3 top folders counted below.
    TRef<IPersistentStorage> answer =
        Request("POST", "/folders/", CatRoutesObject({{"Parent", "x"}, {"Name", "Ads"}}));
    EXPECT_EQ(answer->AsObject()->FindString("Parent", ""), "x");
    EXPECT_EQ(answer->AsObject()->FindString("Name", ""), "Ads");
    EXPECT_EQ(Rows("SELECT count(*) FROM folders WHERE parent IS NULL"), "3\n");

    struct TCase {
        std::string Parent;
        std::string Expected;
    };
    // "root" lists the top level only and an ID the children of that folder, both with counts; an
    // empty parent gives the whole tree, nested and without counts. Ads was created last but comes
    // first, so the order is by name.
    for (const TCase& c : std::vector<TCase>{
             {"root", "Ads/0 Jingles/0 Music/2"},
             {music, "Pop/0 Rock/1"},
             {"", "Ads Jingles Music(Pop Rock(Hard))"},
         }) {
        SCOPED_TRACE(c.Parent);
        EXPECT_EQ(FolderTree(Request("GET", "/folders/", nullptr, {{"parent", c.Parent}})),
                  c.Expected);
    }
    // To the top with "root".
    Request("PUT", "/folders/" + rock, CatRoutesObject({{"Parent", "root"}, {"Name", "Rock!"}}));
    EXPECT_EQ(Rows("SELECT parent IS NULL, name FROM folders WHERE idx=" + rock), "1|Rock!\n");
    // Rock took its subfolder Hard along: Music falls from 2 subfolders to 1, and the renamed
    // folder at the top still counts 1.
    EXPECT_EQ(FolderTree(Request("GET", "/folders/", nullptr, {{"parent", "root"}})),
              "Ads/0 Jingles/0 Music/1 Rock!/1");
    // Back under Jingles, then deleted: memberships and settings go, the subfolder stays.
    Request("PUT", "/folders/" + rock, CatRoutesObject({{"Parent", jingles}}));
    // No item 7 or 8 was made here; the membership rows alone matter, as the deletion has to clear
    // them.
    Request("POST", "/folders/" + rock + "/items/", ItemRoutesIDs({"7", "8"}));
    Request("PUT", "/folders/" + rock + "/config/", CatRoutesObject({{"Opener", "3"}}));
    Request("DELETE", "/folders/" + rock);
    EXPECT_EQ(Rows("SELECT count(*) FROM item_folders WHERE folder=" + rock), "0\n");
    EXPECT_EQ(Rows("SELECT count(*) FROM folder_config WHERE folder=" + rock), "0\n");
    // Hard keeps the deleted folder's ID as its parent and is not moved to the top level.
    EXPECT_EQ(Rows("SELECT name FROM folders WHERE parent=" + rock), "Hard\n");
}

TEST_P(SQLDBCatalogueRoutesTest, FolderCyclesAreRefused) {
    const std::string top = NewFolder("Top");
    const std::string child = NewFolder("Child", top);
    const std::string grandchild = NewFolder("Grandchild", child);
    const std::string before = Rows("SELECT idx, parent, name FROM folders ORDER BY idx");
    // The two targets are the folder itself and one two levels below it, so a check of the direct
    // children alone would not be enough.
    for (const std::string& target : std::vector<std::string>{top, grandchild}) {
        SCOPED_TRACE(target);
        // The request carries a new name too. Comparing all rows afterwards shows that the refusal
        // covers the whole change and not just the parent.
        EXPECT_EQ(ErrorOf([&] {
                      Request("PUT", "/folders/" + top,
                              CatRoutesObject({{"Name", "Renamed"}, {"Parent", target}}));
                  }),
                  "A folder cannot be moved into itself or one of its subfolders.");
        EXPECT_EQ(Rows("SELECT idx, parent, name FROM folders ORDER BY idx"), before);
    }
    // A sideways move is fine.
    Request("PUT", "/folders/" + grandchild, CatRoutesObject({{"Parent", top}}));
    // A folder 0 written by another program makes the top level its own child.
    Rows("INSERT INTO folders (idx, parent, name) VALUES (0, NULL, 'Zero')");
    // Reading the whole tree goes down from level to level, and here each level leads back to the
    // top. The depth limit ends the descent with an error.
    EXPECT_EQ(ErrorOf([&] { Request("GET", "/folders/", nullptr, {{"parent", ""}}); }),
              "Folders are nested too deeply.");
    // A loop among the parents stops the check of a move into it too.
    Rows("UPDATE folders SET parent=" + child + " WHERE idx=" + top);
    // The new folder is not part of the loop, so the walk up from Child does not meet it. The
    // depth limit is what ends the search.
    EXPECT_EQ(ErrorOf([&] {
                  const std::string other = NewFolder("Other");
                  Request("PUT", "/folders/" + other, CatRoutesObject({{"Parent", child}}));
              }),
              "Folders are nested too deeply.");
}

TEST_P(SQLDBCatalogueRoutesTest, FolderSettingsAndItems) {
    // Only Opener gets a row: a setting with an empty value is not stored.
    Request("PUT", "/folders/3/config/", CatRoutesObject({{"Opener", "12"}, {"Closer", ""}}));
    EXPECT_EQ(Rows("SELECT station, folder, name, value FROM folder_config"), "1|3|Opener|12\n");
    // The station's own row wins over the one for all stations, in either order of insertion.
    struct TRowOrder {
        std::string First, Second;
    };
    // The row for all stations holds "1" and the station's own holds "2", whichever goes in first.
    // Expecting "2" both times rules out an answer that depends on the order of the rows.
    for (const TRowOrder& order : std::vector<TRowOrder>{{"NULL", "1"}, {"1", "NULL"}}) {
        SCOPED_TRACE(order.First);
        auto row = [](const std::string& station) {
            return "INSERT INTO folder_config VALUES (" + station + ", 4, 'Opener', '" +
                   (station == "NULL" ? "1" : "2") + "');";
        };
        // The DELETE clears the rows of the round before, and in the first round the row written
        // for folder 3 above.
        Rows("DELETE FROM folder_config; " + row(order.First) + row(order.Second));
        EXPECT_EQ(Json(Request("GET", "/folders/4/config/")), "{\"Opener\":\"2\"}");
    }
    // A folder ID that is zero or no number answers an empty object and not an error.
    for (const char* folder : {"0", "x"})
        EXPECT_EQ(Json(Request("GET", std::string("/folders/") + folder + "/config/")), "{}");

    const std::string a = Post(NewFile("storage:///1/a.mp3", "A", {"X"}));
    const std::string b = Post(NewFile("storage:///1/b.mp3", "B", {"X"}));
    const std::string loose = Post(NewFile("storage:///1/c.mp3", "Loose", {"X"}));
    Request("POST", "/folders/3/items/", ItemRoutesIDs({a, b}));
    // The same item gets a restriction for station 1, the default of Request, and another for
    // station 2. The list below must show "mon 1-5", the one of the asking station.
    Request("PUT", "/items/" + a + "/restrictions", CreatePersistentString("mon 1-5"));
    Request("PUT", "/items/" + a + "/restrictions", CreatePersistentString("sun"), {}, "2");
    // With 12:00 as the reference, the last use of the item is 10:00: the play at 12:00 is not
    // before the reference, and the one at 11:00 belongs to station 2.
    Rows("INSERT INTO playlist (station, subplaylist, slot, pos, item) VALUES "
         "(1, 0, '2024-05-06 10:00:00', 0, " + a + "), (1, 0, '2024-05-06 12:00:00', 0, " + a +
         "), (2, 0, '2024-05-06 11:00:00', 0, " + a + ")");
    TRef<IPersistentStorage> items =
        Request("GET", "/folders/3/items/", nullptr, {{"reference", "2024-05-06T12:00:00"}});
    EXPECT_EQ(Json(items), "[{\"_id\":\"" + a +
                               "\",\"Type\":\"\",\"Title\":\"A\",\"Restrictions\":\"mon "
                               "1-5\",\"LastUse\":\"2024-05-06T10:00:00\"},{\"_id\":\"" + b +
                               "\",\"Type\":\"\",\"Title\":\"B\",\"Restrictions\":\"\","
                               "\"LastUse\":\"\"}]");
    // Folder 0 stands for the items in no folder. The other two are in folder 3 at this point, so
    // one remains.
    EXPECT_EQ(ListIDs(Request("GET", "/folders/0/items/")), loose);
    Request("DELETE", "/folders/3/items/", ItemRoutesIDs({a}));
    EXPECT_EQ(ListIDs(Request("GET", "/folders/3/items/")), b);
    Request("POST", "/folders/5/items/", ItemRoutesIDs({b}));
    // "all" takes the item out of each folder it is in, here 3 and 5. The other item left folder 3
    // before, so the table ends up empty.
    Request("DELETE", "/folders/all/items/", ItemRoutesIDs({b}));
    EXPECT_EQ(Rows("SELECT count(*) FROM item_folders"), "0\n");
}

// Catalogues

TEST_P(SQLDBCatalogueRoutesTest, Catalogues) {
    // Both items titled "Song" also get the same URL, which is accepted. They differ in artists
    // and attributes only.
    auto item = [&](const std::string& title, const std::vector<std::string>& artists,
                    std::vector<std::pair<std::string, std::string>> attributes) {
        auto file = NewFile("storage:///1/" + title + ".mp3", title, artists);
        for (const auto& [name, value] : attributes)
            file->GetAttributes()->AddValue(name, value);
        return Post(file);
    };
    const std::string one = item("Song", {"Zed", "Abba"}, {{"Mood", "Calm"}, {"Genre", "Rock"}});
    const std::string two = item("Song", {"Abba"}, {{"Genre", "Pop"}});
    const std::string three = item("Other", {"Cher"}, {{"Genre", "Rock"}});
    // Abba is an artist of two items but is listed once, and the names come sorted. The attribute
    // names and values below follow the same rule.
    EXPECT_EQ(Json(Request("GET", "/artists/")), "[\"Abba\",\"Cher\",\"Zed\"]");
    EXPECT_EQ(Json(Request("GET", "/attributes/")), "[\"Genre\",\"Mood\"]");
    EXPECT_EQ(Json(Request("GET", "/attributevalues/", nullptr, {{"attribute", "Genre"}})),
              "[\"Pop\",\"Rock\"]");
    // Both "Song" items and "Other" have plays on station 1, at 9, 10 and 12 o'clock; "Other" has
    // one more on station 2 at 11.
    Rows("INSERT INTO playlist (station, subplaylist, slot, pos, item) VALUES "
         "(1, 0, '2024-05-06 09:00:00', 0, " + one + "), (1, 0, '2024-05-06 10:00:00', 0, " + two +
         "), (1, 0, '2024-05-06 12:00:00', 0, " + three + "), (2, 0, '2024-05-06 11:00:00', 0, " +
         three + ")");
    const std::pair<const char*, std::string> lastUse[] = {{"get", "lastuse"},
                                                           {"reference", "2024-05-06T12:00:00"}};
    auto sortedPairs = [&](const std::string& url) {
        TRef<IPersistentArray> list =
            Request("GET", url, nullptr, {lastUse[0], lastUse[1]})->AsArray();
        std::vector<std::string> pairs;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            pairs.push_back(list->GetItem(i)->AsObject()->FindString("Name", "") + "=" +
                            list->GetItem(i)->AsObject()->FindString("LastUse", ""));
        // Sorted here because the order in which the route sends these entries is not part of the
        // check.
        std::sort(pairs.begin(), pairs.end());
        std::string text;
        for (const std::string& pair : pairs)
            text += pair + ";";
        return text;
    };
    // Abba is on both "Song" items, so the later play at 10:00 counts; Zed is only on the one
    // played at 9:00. Cher is missing: her plays are at the reference time itself and on the other
    // station.
    EXPECT_EQ(sortedPairs("/artists/"), "Abba=2024-05-06T10:00:00;Zed=2024-05-06T09:00:00;");
    // The two items share a title and so give one entry with the later of their times.
    EXPECT_EQ(sortedPairs("/titles/"), "Song=2024-05-06T10:00:00;");
    // Unlike the artist list, titles have no plain listing: "get" must be there and must be a
    // value the route knows.
    EXPECT_EQ(ErrorOf([&] { Request("GET", "/titles/"); }), "Invalid parameters");
    EXPECT_THROW(Request("GET", "/titles/", nullptr, {{"get", "all"}}), EInvalidRequest);
}

// Storages

TEST_P(SQLDBCatalogueRoutesTest, Storages) {
    TRef<IPersistentObject> upload = CatRoutesObject({{"Name", "Main"},
                                                      {"Description", "Music"},
                                                      {"DefaultLocation", "/srv/music/"},
                                                      {"ImportFolder", "/srv/in/"}});
    // The answer repeats the uploaded members in their order and puts the new "_id" at the end,
    // which the exact text below relies on.
    TRef<IPersistentObject> created = Request("POST", "/storages/", upload)->AsObject();
    const std::string id = created->FindString("_id", "");
    EXPECT_EQ(Json(created), "{\"Name\":\"Main\",\"Description\":\"Music\",\"DefaultLocation\":"
                             "\"/srv/music/\",\"ImportFolder\":\"/srv/in/\",\"_id\":\"" +
                                 id + "\"}");
    const std::string empty =
        Request("POST", "/storages/", CatRoutesObject({{"Name", "Spare"}}))->AsObject()->FindString(
            "_id", "");
    // An item belongs to a storage through the number in its URL. These two give the first storage
    // its ItemCount of 2 and later keep it from being deleted.
    Post(NewFile("storage:///" + id + "/a.mp3", "A", {"X"}));
    Post(NewFile("storage:///" + id + "/b.mp3", "B", {"X"}));
    EXPECT_EQ(Json(Request("GET", "/storages/")),
              "[{\"_id\":\"" + id +
                  "\",\"Name\":\"Main\",\"Description\":\"Music\",\"DefaultLocation\":\"/srv/"
                  "music/\",\"ImportFolder\":\"/srv/in/\",\"ItemCount\":2},{\"_id\":\"" +
                  empty +
                  "\",\"Name\":\"Spare\",\"Description\":\"\",\"DefaultLocation\":\"\","
                  "\"ImportFolder\":\"\",\"ItemCount\":0}]");
    // The request is made twice, since EXPECT_THROW checks the type but does not hand over the
    // message.
    EXPECT_THROW(Request("GET", "/storages/9"), E404);
    EXPECT_EQ(ErrorOf([&] { Request("GET", "/storages/9"); }), "Invalid storage ID");
    // A PUT replaces the whole record. The upload has only a name, so the other three columns end
    // up empty and do not keep their old values.
    Request("PUT", "/storages/" + id, CatRoutesObject({{"Name", "Renamed"}}));
    EXPECT_EQ(Rows("SELECT name, description, defaultlocation, importfolder FROM storages WHERE "
                   "idx=" + id),
              "Renamed|||\n");
    // Two items still point into this storage, so the deletion is refused and the row stays. The
    // second storage has none and can go.
    EXPECT_EQ(ErrorOf([&] { Request("DELETE", "/storages/" + id); }),
              "The storage cannot be removed because it is in use.");
    EXPECT_EQ(Rows("SELECT count(*) FROM storages WHERE idx=" + id), "1\n");
    Request("DELETE", "/storages/" + empty);
    EXPECT_EQ(Rows("SELECT count(*) FROM storages WHERE idx=" + empty), "0\n");
}

// Templates and assignments

TEST_P(SQLDBCatalogueRoutesTest, TemplatesAndAssignments) {
    auto hour = New<TDBTemplate>(Inst());
    hour->SetName("Morning");
    hour->SetDescription("Weekdays");
    auto random = New<TRandomDBTemplateItem>(Inst());
    random->SetFolder("3");
    random->SetTiming(timHard);
    // A time is a fraction of a day, so 0.5 is noon.
    random->SetFixTime(TDateTime(0.5));
    hour->Add(TRef<IInterface>(TRef<IDBTemplateItem>(random)));
    // This item is left at its defaults, so the round trip also covers one with nothing set.
    hour->Add(TRef<IInterface>(TRef<IDBTemplateItem>(New<TSpecificDBTemplateItem>(Inst()))));
    TRef<IPersistentObject> created = Request("POST", "/hourtemplates/", hour->Save())->AsObject();
    const std::string id = created->FindString("ID", "");
    ASSERT_FALSE(id.empty());
    // The column must hold exactly the template's own XML. The comparison comes before SetID,
    // while the object is still as it was uploaded.
    EXPECT_EQ(Rows("SELECT xmldata FROM templates WHERE idx=" + id),
              hour->GetXMLUTF8(ofNone, false) + "\n");
    // The route sends the template with its ID, so the local object needs the same ID before the
    // two texts can match.
    hour->SetID(id);
    EXPECT_EQ(Json(Request("GET", "/hourtemplates/" + id)), Json(hour->Save()));
    EXPECT_THROW(Request("GET", "/hourtemplates/99"), EMessage);
    EXPECT_EQ(ErrorOf([&] { Request("GET", "/hourtemplates/99"); }), "Invalid ID: 99");

    // Changes the name and drops an item, so the PUT has to replace both the listed columns and
    // the stored content.
    hour->SetName("Evening");
    hour->Delete(1);
    Request("PUT", "/hourtemplates/" + id, hour->Save());
    EXPECT_EQ(Json(Request("GET", "/hourtemplates/" + id)), Json(hour->Save()));
    const std::string other =
        Request("POST", "/hourtemplates/", New<TDBTemplate>(Inst())->Save())->AsObject()->FindString(
            "ID", "");
    // The second template has an empty name and comes before "Evening" although it was created
    // later: the list is sorted by name.
    EXPECT_EQ(Json(Request("GET", "/hourtemplates/")),
              "[{\"_id\":\"" + other + "\",\"Name\":\"\",\"Description\":\"\"},{\"_id\":\"" + id +
                  "\",\"Name\":\"Evening\",\"Description\":\"Weekdays\"}]");

    auto assignments = [&](std::vector<std::tuple<int, int, std::string>> rows) {
        TRef<IPersistentArray> array = CreatePersistentArray();
        for (const auto& [day, hourOfDay, templateID] : rows) {
            TRef<IPersistentObject> entry = array->AddObject();
            entry->SetInteger("Day", day);
            entry->SetInteger("Hour", hourOfDay);
            entry->SetString("Template", templateID);
        }
        return array;
    };
    // The number in the path is the sub-playlist and the last argument of Request the station.
    // Later uploads go to another sub-playlist, another station and then again to this pair.
    Request("PUT", "/hourtemplateassignments/1",
            assignments({{1, 7, id}, {3, 7, id}, {3, 8, other}, {5, 0, id}}));
    Request("PUT", "/hourtemplateassignments/2", assignments({{3, 9, id}}));
    Request("PUT", "/hourtemplateassignments/1", assignments({{3, 7, id}}), {}, "2");
    Request("PUT", "/hourtemplateassignments/1", assignments({{3, 7, id}, {3, 8, other}}));
    // The last PUT removed the entries for day 1 and day 5 of its own station and sub-playlist.
    // The rows 1|2|3|9 and 2|1|3|7 belong to other pairs and had to stay.
    EXPECT_EQ(Rows("SELECT station, subplaylist, weekday, hour FROM template_assignment ORDER BY "
                   "station, subplaylist, weekday, hour"),
              "1|1|3|7\n1|1|3|8\n1|2|3|9\n2|1|3|7\n");
    // Both entries left for this pair are on day 3, so the day filter returns both; the hour
    // filter below picks one of them.
    EXPECT_EQ(Json(Request("GET", "/hourtemplateassignments/1", nullptr, {{"day", "3"}})),
              "[{\"Day\":3,\"Hour\":7,\"Template\":\"" + id +
                  "\"},{\"Day\":3,\"Hour\":8,\"Template\":\"" + other + "\"}]");
    EXPECT_EQ(Json(Request("GET", "/hourtemplateassignments/1", nullptr, {{"hour", "8"}})),
              "[{\"Day\":3,\"Hour\":8,\"Template\":\"" + other + "\"}]");
    // A deleted template keeps its assignment rows, which are no longer listed.
    Request("DELETE", "/hourtemplates/" + other);
    EXPECT_EQ(Rows("SELECT count(*) FROM template_assignment WHERE template=" + other), "1\n");
    EXPECT_EQ(Json(Request("GET", "/hourtemplateassignments/1")),
              "[{\"Day\":3,\"Hour\":7,\"Template\":\"" + id + "\"}]");
}

// Sub-playlists

TEST_P(SQLDBCatalogueRoutesTest, SubPlaylists) {
    // The master playlist is listed first even while the table is empty, so the backend adds it to
    // the answer by itself.
    const std::string master = "{\"Name\":\"Master Playlist\",\"Group\":\"\",\"TargetDuration\":0}";
    EXPECT_EQ(Json(Request("GET", "/subplaylists/")), "[" + master + "]");
    // Position in the array decides the number. Element 0 stands for the master playlist and its
    // content is dropped; News and Ads become 1 and 2.
    TRef<IPersistentArray> three = CreatePersistentArray();
    three->Add(TRef<IPersistentStorage>(CatRoutesObject({{"Name", "ignored"}})));
    for (const char* name : {"News", "Ads"}) {
        TRef<IPersistentObject> entry = three->AddObject();
        entry->SetString("Name", name);
        entry->SetString("Group", "G");
        entry->SetInteger("TargetDuration", 300);
    }
    Request("PUT", "/subplaylists/", three);
    EXPECT_EQ(Rows("SELECT idx, name, groupname, target_duration FROM subplaylists ORDER BY idx"),
              "1|News|G|300\n2|Ads|G|300\n");
    EXPECT_EQ(Json(Request("GET", "/subplaylists/")),
              "[" + master +
                  ",{\"Name\":\"News\",\"Group\":\"G\",\"TargetDuration\":300},{\"Name\":\"Ads\","
                  "\"Group\":\"G\",\"TargetDuration\":300}]");
    // An array with nothing but the master's place removes all stored sub-playlists, as the upload
    // replaces the list as a whole.
    TRef<IPersistentArray> one = CreatePersistentArray();
    one->AddObject();
    Request("PUT", "/subplaylists/", one);
    EXPECT_EQ(Rows("SELECT count(*) FROM subplaylists"), "0\n");
}

// Hour playlists

TEST_P(SQLDBCatalogueRoutesTest, HourPlaylistsAreReplacedPerStationSlotAndSubPlaylist) {
    const std::string catalogueID = Post(NewFile("storage:///2/cat.mp3", "Catalogue", {"C"}));
    // Only the timing of this entry changes, not its content, so it can be stored as a bare
    // reference to the catalogue item.
    TRef<IPlaylistItem> reference = Get(catalogueID);
    reference->SetTiming(timHard);
    // 14 hours and 30 minutes are 52200 seconds, divided by the 86400 of a day to give the
    // fraction a TDateTime holds.
    reference->SetFixTime(TDateTime((14.0 * 3600 + 30 * 60) / 86400));
    TRef<IPlaylistItem> customised = Get(catalogueID);
    customised->SetTitle("Customised");
    // The options are changed in a copy and set back. With pioCustomized in them, the entry keeps
    // its link to the item but is also stored with its own content, so the new title survives.
    TPlaylistItemOptions options = customised->GetOptions();
    options.Include(pioCustomized);
    customised->SetOptions(options);
    TRef<IPlaylistItem> free = NewFile("storage:///1/free.mp3", "Free", {"F"});
    const std::string slot = "/playlists/2024/05/06/14";
    // Fills the slot first, then the same hour of sub-playlist 1 and of station 2. The last PUT
    // must replace only the first of these; a path without a number means sub-playlist 0.
    Request("PUT", slot, PlaylistDocument({free}));
    Request("PUT", slot + "/1", PlaylistDocument({free, free}));
    Request("PUT", slot + "/0", PlaylistDocument({free}), {}, "2");
    Request("PUT", slot + "/0", PlaylistDocument({reference, customised, free}));
    // Position 0 has an item and no own content, position 1 has both, and position 2 has content
    // without an item. The last three rows are the neighbours, unchanged.
    EXPECT_EQ(Rows("SELECT station, subplaylist, pos, item IS NULL, xmltype IS NULL, timing, "
                   "fixtime FROM playlist WHERE slot='2024-05-06 14:00:00' ORDER BY station, "
                   "subplaylist, pos"),
              "1|0|0|0|1|Hard|14:30:00\n1|0|1|0|0||\n1|0|2|1|0||\n1|1|0|1|0||\n1|1|1|1|0||\n"
              "2|0|0|1|0||\n");
    // The bare reference gets its title back from the catalogue, and its timing from the playlist
    // row.
    EXPECT_EQ(PlaylistTitles(Request("GET", slot)),
              "Catalogue@Hard 14:30:00,Customised,Free");
    EXPECT_EQ(PlaylistTitles(Request("GET", slot + "/1")), "Free,Free");
    EXPECT_EQ(Json(Request("GET", slot + "/0/count")), "3");
    EXPECT_EQ(Json(Request("GET", "/playlists/2024/05/06/15/0/count")), "0");
    EXPECT_EQ(PlaylistTitles(Request("GET", "/playlists/2024/05/06/15")), "");
}

TEST_P(SQLDBCatalogueRoutesTest, HourPlaylistSummaryAndRangeDelete) {
    Rows("INSERT INTO items (idx, title, duration) VALUES (900, 'Long', 100)");
    // A row's own duration wins over the item's, and NULL falls back to it: the hour 13:00 adds up
    // to 100 + 30 = 130. The 14:00 row has no item and counts its own 20.
    Rows("INSERT INTO playlist (station, subplaylist, slot, pos, item, duration) VALUES "
         "(1, 0, '2024-05-06 13:00:00', 0, 900, NULL), (1, 0, '2024-05-06 13:00:00', 1, 900, 30),"
         "(1, 0, '2024-05-06 14:00:00', 0, NULL, 20), (1, 0, '2024-05-06 15:00:00', 0, 900, 5),"
         "(1, 1, '2024-05-06 14:00:00', 0, 900, 7), (2, 0, '2024-05-06 14:00:00', 0, 900, 9)");
    struct TCase {
        std::string From, To, SubPlaylist, Expected;
    };
    // The range includes its start but not its end, so 15:00 is left out of the first case. An
    // empty sub-playlist means 0, and a range that ends before it starts gives an empty list.
    for (const TCase& c : std::vector<TCase>{
             {"2024-05-06T13:00:00", "2024-05-06T15:00:00", "",
              "[{\"Time\":\"2024-05-06T13:00:00\",\"ItemCount\":2,\"Duration\":130},{\"Time\":"
              "\"2024-05-06T14:00:00\",\"ItemCount\":1,\"Duration\":20}]"},
             {"2024-05-06T14:00:00", "2024-05-06T23:00:00", "1",
              "[{\"Time\":\"2024-05-06T14:00:00\",\"ItemCount\":1,\"Duration\":7}]"},
             {"2024-05-07T00:00:00", "2024-05-06T00:00:00", "", "[]"},
         }) {
        SCOPED_TRACE(c.From + " " + c.SubPlaylist);
        EXPECT_EQ(Json(Request("GET", "/playlists/", nullptr,
                               {{"from", c.From}, {"to", c.To}, {"subplaylist", c.SubPlaylist}})),
                  c.Expected);
    }
    EXPECT_EQ(Json(Request("DELETE", "/playlists/", nullptr,
                           {{"from", "2024-05-06T13:00:00"}, {"to", "2024-05-06T15:00:00"}})),
              "[]");
    // Only 13:00 and 14:00 of station 1, sub-playlist 0, are gone. The hour is read with an
    // expression from the test parameter, as the backends extract it differently.
    EXPECT_EQ(Rows("SELECT station, subplaylist, " + GetParam().SlotHour +
                   " FROM playlist ORDER BY station, subplaylist, slot"),
              "1|0|15\n1|1|14\n2|0|14\n");
}

TEST_P(SQLDBCatalogueRoutesTest, InvalidSlotsFailBeforeAnyStatement) {
    // The paths have a month 13, an hour 24, a far larger hour and 30 February, which even the
    // leap year 2024 lacks.
    for (const char* path : {"/playlists/2024/13/01/00", "/playlists/2024/05/06/24",
                             "/playlists/2024/05/06/99999", "/playlists/2024/02/30/00/0/count"}) {
        SCOPED_TRACE(path);
        // The recorder still holds statements from before, such as those of the previous path, so
        // it is emptied to make the check below count these two requests alone.
        m_recorder->Clear();
        EXPECT_THROW(Request("GET", path), Exception);
        EXPECT_THROW(Request("PUT", path, PlaylistDocument({})), Exception);
        EXPECT_TRUE(m_recorder->Statements().empty());
    }
    // The kind of error differs: the impossible month fails as a conversion, the huge hour as a
    // value out of range.
    EXPECT_THROW(Request("GET", "/playlists/2024/13/01/00"), EConvertError);
    EXPECT_THROW(Request("GET", "/playlists/2024/05/06/99999"), ERangeError);
}

TEST_P(SQLDBCatalogueRoutesTest, FailingPlaylistWriteLeavesTheSlotAsItWas) {
    auto entry = [&](const std::string& title) {
        return TRef<IPlaylistItem>(NewFile("storage:///1/" + title + ".mp3", title, {"X"}));
    };
    const std::string slot = "/playlists/2024/05/06/14";
    Request("PUT", slot, PlaylistDocument({entry("Old1"), entry("Old2")}));
    // Backend-specific SQL that makes the third insert fail. By then the old rows would be
    // replaced and two new ones written, so only a rollback can bring the old list back.
    Rows(GetParam().RefuseThirdEntry);
    // Looks for the text inside the message, as the rest of the wording may differ from one
    // database to another.
    EXPECT_NE(ErrorOf([&] {
                  Request("PUT", slot,
                          PlaylistDocument({entry("New1"), entry("New2"), entry("New3")}));
              }).find("third insert refused"),
              std::string::npos);
    EXPECT_EQ(PlaylistTitles(Request("GET", slot)), "Old1,Old2");
}

// The play log

TEST_P(SQLDBCatalogueRoutesTest, PlayLog) {
    auto start = [&](const std::string& time, const std::string& station,
                     const std::string& studio, const std::string& item, const std::string& id) {
        Request("POST", "/playlistlog/start",
                CatRoutesObject({{"Time", time},
                                 {"Station", station},
                                 {"Studio", studio},
                                 {"Item", item},
                                 {"PlaybackID", id}}));
    };
    // The playback ID "p1" is used three times, with different stations and items, so it does not
    // identify a row by itself. The starts are also not sent in order of time.
    start("2024-05-06T10:00:00", "1", "B", "7", "p1");
    start("2024-05-06T09:00:00", "1", "A", "7", "p2");
    start("2024-05-06T11:00:00", "x", "C", "7", "p1");
    start("2024-05-06T12:00:00", "1", "D", "8", "p1");
    TRef<IPersistentObject> stop = CatRoutesObject({{"Item", "7"}, {"PlaybackID", "p2"}});
    // The duration is set as a number because CatRoutesObject can only make strings.
    stop->SetNumber("Duration", 181.5);
    Request("POST", "/playlistlog/stop", stop);
    // Only the row with both item 7 and "p2" gets the duration; the other three stay empty. The
    // station "x" is no number and was stored as 0.
    EXPECT_EQ(Rows("SELECT station, studio, uniqueid, duration FROM playlistlog ORDER BY "
                   "starttime"),
              "1|A|p2|181.5\n1|B|p1|\n0|C|p1|\n1|D|p1|\n");
    // Two of the four rows remain, ordered by time: C was logged for station 0, and D is a play of
    // item 8.
    EXPECT_EQ(Json(Request("GET", "/playlistlog/", nullptr, {{"item", "7"}})),
              "[{\"Time\":\"2024-05-06T09:00:00\",\"Studio\":\"A\"},{\"Time\":\"2024-05-06T10:"
              "00:00\",\"Studio\":\"B\"}]");
    EXPECT_EQ(ErrorOf([&] { Request("GET", "/playlistlog/"); }), "Invalid filter");
}

// The same tests run for two groups of kinds. The prefixes differ because gtest needs a unique
// name for each instantiation of a suite.
INSTANTIATE_TEST_SUITE_P(Backends, SQLDBCatalogueRoutesTest, ItemRoutesKinds(),
                         ItemRoutesKindName);
INSTANTIATE_TEST_SUITE_P(PostgreSQL, SQLDBCatalogueRoutesTest, ItemRoutesPgKinds(),
                         ItemRoutesKindName);

} // namespace
} // namespace kestrova
