// The item routes over a database that the tests fill through the routes themselves. The suite is
// parameterised over the backend: each kind makes a fresh database, a backend on a recording
// connection, and reads stored rows from another process (the sqlite3 tool for SQLite).
#include "sql_db_routes_fixture.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Each case is sent through the item route, read back and compared as a whole, then the tables are
// queried directly. The second check matters because a writer and a reader that share the same
// mistake would still agree with each other.
TEST_P(SQLDBItemRoutesTest, ItemsRoundTripWithTheirRows) {
    struct TCase {
        std::string Name;
        std::function<TRef<IPlaylistItem>()> Make;
        // The expected text is the full output of the query: columns joined by "|" and every row
        // closed by a newline, so a surplus row fails as surely as a missing one.
        std::vector<std::pair<std::string, std::string>> Stored; // query with "%ID%" -> rows
        // May be empty, for cases where the field comparison and the stored rows already say
        // enough.
        std::function<void(const TRef<IPlaylistItem>& loaded)> Check;
    };
    const std::vector<TCase> cases = {
        {"file with every detail",
         [&] {
             // The artists are given out of alphabetical order on purpose. Rows "0|B" and "1|A"
             // then prove that pos keeps the order of the list and that nothing sorts the names.
             auto item = NewFile("storage:///2/a/b.mp3", "Song", {"B", "A"});
             item->GetAttributes()->AddValue("Genre", "Rock");
             item->GetAttributes()->AddValue("Mood", "Calm");
             // Each cue position gets its own value, 1.5, 2.5, 3.5 and so on, so two positions
             // that change places do not compare equal. The 12 rows expected in item_cuemarkers
             // depend on this loop running over the whole enumeration.
             for (size_t t = 0; t < EnumCount<TCuePositionType>(); ++t)
                 item->SetCuePosition(static_cast<TCuePositionType>(t), 1.5 + t);
             auto track = New<TTrackCueDataItem>(Inst());
             track->SetPosition(12.5);
             track->SetTitle("Part two");
             item->GetCueData()->Add(TRef<IInterface>(TRef<ICueDataItem>(track)));
             item->SetIconFilename("icon.png");
             item->GetIconData()->SetBase64String(EncodeBase64("icon bytes"));
             item->SetColored(true);
             // The colour is stored as text. The query checks only its form, seven characters
             // beginning with "#", and not the digits.
             item->SetColor(0x00336699);
             item->SetItemType(pitMusic);
             item->SetComment("a comment");
             item->SetExternalID("EXT-1");
             return TRef<IPlaylistItem>(item);
         },
         {{"SELECT storage, filename FROM item_filenames WHERE item=%ID%", "2|a/b.mp3\n"},
          {"SELECT pos, artist FROM item_artists WHERE item=%ID% ORDER BY pos", "0|B\n1|A\n"},
          {"SELECT count(*) FROM item_cuemarkers WHERE item=%ID%", "12\n"},
          {"SELECT count(*) FROM item_cuedata WHERE item=%ID% AND class='Track'", "1\n"},
          {"SELECT count(*) FROM item_attributes WHERE item=%ID%", "2\n"},
          {"SELECT filename, data FROM item_icons WHERE item=%ID%",
           "icon.png|" + EncodeBase64("icon bytes") + "\n"},
          {"SELECT length(color), substr(color,1,1), type, externalid FROM items WHERE idx=%ID%",
           "7|#|Music|EXT-1\n"}},
         [](const TRef<IPlaylistItem>& loaded) {
             EXPECT_EQ(loaded->GetArtists()->GetCommaText(), "B,A");
             EXPECT_EQ(loaded->AsFile()->GetFilename(), "storage:///2/a/b.mp3");
         }},
        {"stream",
         [&] {
             auto item = New<TStreamPlaylistItem>(Inst());
             item->SetURL("http://127.0.0.1/live");
             item->SetTitle("Live");
             return TRef<IPlaylistItem>(item);
         },
         {{"SELECT item=%ID%, storage IS NULL, filename FROM item_filenames WHERE item=%ID%",
           "1|1|http://127.0.0.1/live\n"}},
         [](const TRef<IPlaylistItem>& loaded) {
             EXPECT_EQ(Supports<IURLPlaylistItem>(loaded)->GetURL(), "http://127.0.0.1/live");
         }},
        {"cueable item with zero pitch, tempo and amplification",
         [&] { return TRef<IPlaylistItem>(NewFile("storage:///1/zero.mp3", "Zero", {"Z"})); },
         {{"SELECT pitch IS NULL, tempo IS NULL, amplification IS NULL FROM items WHERE idx=%ID%",
           "1|1|1\n"}},
         nullptr},
        {"break with a fade duration",
         [&] {
             auto item = New<TBreakPlaylistItem>(Inst());
             item->SetTitle("Break");
             return TRef<IPlaylistItem>(item);
         },
         {{"SELECT fadeduration IS NULL FROM items WHERE idx=%ID%", "1\n"}},
         nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRef<IPlaylistItem> item = c.Make();
        std::string id = Post(item);
        TRef<IPlaylistItem> loaded = Get(id);
        // Has to be an ASSERT: the lines below dereference the loaded item.
        ASSERT_TRUE(loaded);
        EXPECT_EQ(Fields(loaded), Fields(item));
        EXPECT_EQ(loaded->GetDatabaseID(), id);
        for (const auto& [query, expected] : c.Stored) {
            std::string sql = query;
            // Replaces every occurrence, since the stream query names the ID twice. The loop ends
            // because an ID never contains the placeholder; the 4 is the length of "%ID%".
            for (size_t at; (at = sql.find("%ID%")) != std::string::npos;)
                sql.replace(at, 4, id);
            EXPECT_EQ(Rows(sql), expected) << sql;
        }
        // Calling an empty std::function throws, so the cases with nullptr must be passed over
        // here.
        if (c.Check)
            c.Check(loaded);
    }
}

// With no extra data the row keeps NULL in xmldata, and the class name in xmltype is all that
// tells the reader which class to create.
TEST_P(SQLDBItemRoutesTest, ItemWithoutExtraDataIsRebuiltFromItsClass) {
    auto item = New<TBreakPlaylistItem>(Inst());
    std::string id = Post(item);
    EXPECT_EQ(Rows("SELECT xmldata IS NULL, xmltype FROM items WHERE idx=" + id), "1|Break\n");
    EXPECT_EQ(Get(id)->GetObjectClassID(), "Break");
    // A break cannot play: a fade duration sent with it is not stored.
    TRef<IPersistentObject> withFade = item->Save();
    // The value is added to the saved document and not to the item, so the route receives a field
    // that the item itself did not write.
    withFade->SetNumber("FadeDuration", 2);
    // Sends the altered document directly; the answer to the POST is the new ID as a string.
    std::string fadeID = Request("POST", "/items/", withFade)->AsString()->GetValue();
    EXPECT_EQ(Rows("SELECT fadeduration IS NULL FROM items WHERE idx=" + fadeID), "1\n");
    // A row of an older program names the file class after the audio format.
    Rows("INSERT INTO items (idx, title, xmltype) VALUES (777, 'Old', 'MP3File');"
         "INSERT INTO item_filenames VALUES (777, 3, 'old.mp3')");
    TRef<IPlaylistItem> old = Get("777");
    EXPECT_EQ(old->GetObjectClassID(), "File");
    EXPECT_EQ(old->AsFile()->GetFilename(), "storage:///3/old.mp3");
}

// A container can hold three kinds of entry: a plain reference to a catalogue item, a customised
// copy that still belongs to one, and a free item unknown to the catalogue. The test first looks
// at how each is stored, then moves the catalogue file and checks which parts of each entry follow
// it.
TEST_P(SQLDBItemRoutesTest, ContainerEntriesKeepTheirEncodingAndFollowTheCatalogue) {
    std::string catalogueID = Post(NewFile("storage:///2/cat.mp3", "Catalogue", {"C"}));
    auto container = New<TContainerPlaylistItem>(Inst());
    container->SetTitle("Box");
    TRef<IPlaylist> content = container->GetPlaylist();
    // The item is read twice to have two independent objects; the new title given to one of them
    // must not appear in the other.
    TRef<IPlaylistItem> reference = Get(catalogueID);
    TRef<IPlaylistItem> customised = Get(catalogueID);
    customised->SetTitle("Customised");
    // The options are a copy, so the changed set has to be written back to the item to take
    // effect.
    TPlaylistItemOptions options = customised->GetOptions();
    options.Include(pioCustomized);
    customised->SetOptions(options);
    auto free = NewFile("storage:///1/free.mp3", "Free", {"F"});
    content->Add(TRef<IInterface>(reference));
    content->Add(TRef<IInterface>(customised));
    content->Add(TRef<IInterface>(TRef<IPlaylistItem>(free)));
    std::string id = Post(container);
    // The plain reference has only its subitem: xmldata is NULL, and LIKE on NULL gives NULL,
    // which prints as nothing, hence "0|ID|1|". The customised entry has both subitem and data.
    // The free entry has data but no subitem, hence "2||0|0".
    EXPECT_EQ(Rows("SELECT pos, subitem, xmldata IS NULL, xmldata LIKE '%Customised%' FROM "
                   "item_containercontent WHERE item=" +
                   id + " ORDER BY pos"),
              "0|" + catalogueID + "|1|\n1|" + catalogueID + "|0|1\n2||0|0\n");
    // The catalogue item moves; the customised entry keeps its data but follows the file.
    TRef<IPlaylistItem> moved = Get(catalogueID);
    moved->AsFile()->SetFilename("storage:///2/new.mp3");
    // Only the catalogue item is written here. The container is not saved again, so whatever
    // changes in its entries below comes from reading them.
    Request("PUT", "/items/" + catalogueID, moved->Save());
    auto loaded = Supports<IContainerPlaylistItem>(Get(id));
    ASSERT_TRUE(loaded);
    TRef<IPlaylist> entries = loaded->GetPlaylist();
    // Guards the indexed reads that follow.
    ASSERT_EQ(entries->GetCount(), 3);
    EXPECT_EQ(entries->GetItem(0)->GetTitle(), "Catalogue");
    EXPECT_EQ(entries->GetItem(0)->AsFile()->GetFilename(), "storage:///2/new.mp3");
    // The title comes from the entry's own data, while two lines further the filename comes from
    // the catalogue: "new.mp3", although the entry was stored when the file was still "cat.mp3".
    EXPECT_EQ(entries->GetItem(1)->GetTitle(), "Customised");
    EXPECT_EQ(entries->GetItem(1)->GetDatabaseID(), catalogueID);
    EXPECT_EQ(entries->GetItem(1)->AsFile()->GetFilename(), "storage:///2/new.mp3");
    EXPECT_EQ(entries->GetItem(2)->GetTitle(), "Free");
    // A free entry has no catalogue item behind it, so its database ID stays empty and its
    // filename is the one stored with it.
    EXPECT_EQ(entries->GetItem(2)->GetDatabaseID(), "");
    EXPECT_EQ(entries->GetItem(2)->AsFile()->GetFilename(), "storage:///1/free.mp3");
}

// Reading a container reads its entries, which may be containers too. A cycle must therefore end
// in an error at some depth, as it would otherwise recurse until the stack is used up.
TEST_P(SQLDBItemRoutesTest, ContainerThatHoldsItselfFailsInsteadOfRecursing) {
    auto container = New<TContainerPlaylistItem>(Inst());
    std::string id = Post(container);
    // The container's ID exists only after the POST, so the row that points back to it is written
    // straight into the table.
    Rows("INSERT INTO item_containercontent (item, pos, subitem) VALUES (" + id + ", 0, " + id +
         ")");
    EXPECT_EQ(ErrorOf([&] { Request("GET", "/items/" + id); }),
              "Containers are nested too deeply.");
}

// A location that cannot be stored must make the whole POST or PUT fail with no trace left,
// neither a half-written new item nor a half-replaced old one.
TEST_P(SQLDBItemRoutesTest, BadLocationsChangeNothing) {
    const std::string tables[] = {"items",           "item_artists",    "item_filenames",
                                  "item_attributes", "item_cuemarkers", "item_icons"};
    // Joins the row counts of the six tables into one string. Each count ends with a newline, so
    // two strings are equal only if all the counts are.
    auto countAll = [&] {
        std::string counts;
        for (const std::string& table : tables)
            counts += Rows("SELECT count(*) FROM " + table);
        return counts;
    };
    std::string id = Post(NewFile("storage:///2/keep.mp3", "Keep", {"K"}));
    // Taken after the good item is stored, so the same value serves for the failed POST and the
    // failed PUT.
    const std::string before = countAll();
    struct TCase {
        std::string Location;
        std::string Message;
    };
    for (const TCase& c : std::vector<TCase>{{"/music/x.mp3", "Invalid filename: /music/x.mp3"},
                                             {"db:1234", "Invalid location type"},
                                             {"ram:buffer", "Invalid location type"}}) {
        SCOPED_TRACE(c.Location);
        // The bad item has two artists and an attribute, the kept one a single artist and no
        // attribute. A PUT that got part of the way would therefore shift the counts of
        // item_artists or item_attributes.
        auto bad = NewFile(c.Location, "Bad", {"X", "Y"});
        bad->GetAttributes()->AddValue("Genre", "Pop");
        EXPECT_EQ(ErrorOf([&] { Post(bad); }), c.Message);
        EXPECT_EQ(ErrorOf([&] { Request("PUT", "/items/" + id, bad->Save()); }), c.Message);
        EXPECT_EQ(countAll(), before);
        // Counts alone would miss a row that was overwritten in place, so the title and the
        // filename are read again as well.
        EXPECT_EQ(Get(id)->GetTitle(), "Keep");
        EXPECT_EQ(Get(id)->AsFile()->GetFilename(), "storage:///2/keep.mp3");
    }
    // PUT only replaces. An unknown ID is an error and does not create an item, which the count on
    // the last line confirms.
    EXPECT_EQ(ErrorOf([&] { Request("PUT", "/items/999", Get(id)->Save()); }),
              "Invalid item ID: 999");
    EXPECT_EQ(countAll(), before);
}

// Folders, restrictions and the creation time are not part of the uploaded item, so replacing it
// must leave them alone, while artists and attributes are replaced completely.
TEST_P(SQLDBItemRoutesTest, PutReplacesTheItemAndKeepsFoldersRestrictionsAndCreation) {
    auto item = NewFile("storage:///2/old.mp3", "Old", {"A", "B"});
    item->GetAttributes()->AddValue("Genre", "Rock");
    std::string id = Post(item);
    Request("PUT", "/items/" + id + "/folders", ItemRoutesIDs({"3", "4"}));
    Request("PUT", "/items/" + id + "/restrictions", CreatePersistentString("mon 1-5"));
    const std::string created = Rows("SELECT created FROM items WHERE idx=" + id);
    // Moves the time on between the two writes. Without this, a creation time that was wrongly
    // written anew could equal the old one and go unnoticed.
    m_clock.Advance(3600 * 1000);
    auto replacement = NewFile("storage:///1/new.mp3", "New", {"C"});
    replacement->GetAttributes()->AddValue("Mood", "Calm");
    Request("PUT", "/items/" + id, replacement->Save());
    EXPECT_EQ(Fields(Get(id)), Fields(replacement));
    EXPECT_EQ(Rows("SELECT created FROM items WHERE idx=" + id), created);
    // The old item had two artists and the new one has one. Writing over position 0 alone would
    // leave the row of "B" behind.
    EXPECT_EQ(Rows("SELECT count(*) FROM item_artists WHERE item=" + id), "1\n");
    EXPECT_EQ(Rows("SELECT name FROM item_attributes WHERE item=" + id), "Mood\n");
    EXPECT_EQ(Json(Request("GET", "/items/" + id + "/folders")), "[\"3\",\"4\"]");
    EXPECT_EQ(Json(Request("GET", "/items/" + id + "/restrictions")), "\"mon 1-5\"");
}

// Each of these uploads states the complete new value: folders 1 and 2 followed by an upload of 5
// leave only 5.
TEST_P(SQLDBItemRoutesTest, FoldersRestrictionsAndTypesAreReplaced) {
    std::string a = Post(NewFile("storage:///1/a.mp3", "A", {"X"}));
    std::string b = Post(NewFile("storage:///1/b.mp3", "B", {"X"}));
    std::string c = Post(NewFile("storage:///1/c.mp3", "C", {"X"}));
    Request("PUT", "/items/" + a + "/folders", ItemRoutesIDs({"1", "2"}));
    Request("PUT", "/items/" + a + "/folders", ItemRoutesIDs({"5"}));
    EXPECT_EQ(Json(Request("GET", "/items/" + a + "/folders")), "[\"5\"]");

    // The last argument is the station. This row belongs to station 2 and acts as a witness that
    // the uploads below, made for the default station, do not touch it.
    Request("PUT", "/items/" + a + "/restrictions", CreatePersistentString("station two"), {}, "2");
    struct TCase {
        TRef<IPersistentStorage> Upload;
        std::string Expected;
    };
    // The cases run in order on the same item, so each starts from what the one before left: set,
    // removed by an empty upload, set again, removed by an upload that is not a string.
    for (const TCase& r : std::vector<TCase>{{CreatePersistentString("night"), "\"night\""},
                                             {nullptr, "null"},
                                             {CreatePersistentString("again"), "\"again\""},
                                             {CreatePersistentNumber(3), "null"}}) {
        Request("PUT", "/items/" + a + "/restrictions", r.Upload);
        EXPECT_EQ(Json(Request("GET", "/items/" + a + "/restrictions")), r.Expected);
        EXPECT_EQ(Rows("SELECT hours FROM item_restrictions WHERE station=2"), "station two\n");
    }

    // Builds the body of the batch request: the type name and the IDs of all three items.
    auto batch = [&](const std::string& type) {
        TRef<IPersistentObject> upload = CreatePersistentObject();
        upload->SetString("Type", type);
        upload->SetArray("Items", ItemRoutesIDs({a, b, c})->AsArray());
        return TRef<IPersistentStorage>(upload);
    };
    // From here the recorder holds only the statements of the batch. The Rows call in between adds
    // none, because it does not use the recorded connection.
    m_recorder->Clear();
    Request("PUT", "/batch/items/type", batch("Jingle"));
    EXPECT_EQ(Rows("SELECT DISTINCT type FROM items"), "Jingle\n");
    int begins = 0;
    // rfind with position 0 can match only at the start, so this counts the statements that begin
    // with the backend's own text for opening a transaction. One for three items means that they
    // change together.
    for (const std::string& sql : m_recorder->Statements())
        begins += sql.rfind(GetParam().Begin, 0) == 0;
    EXPECT_EQ(begins, 1);
    // An unknown type name is no error: it is stored as NULL, and for all three items, replacing
    // the "Jingle" set before.
    Request("PUT", "/batch/items/type", batch("nonsense"));
    EXPECT_EQ(Rows("SELECT count(*) FROM items WHERE type IS NULL"), "3\n");
}

// Reads each detail through its own route. A missing detail has its own form: no folders is an
// empty array, no restriction is null.
TEST_P(SQLDBItemRoutesTest, DetailReadsAndDocuments) {
    auto item = NewFile("storage:///2/doc.mp3", "Doc", {"B", "A"});
    item->GetAttributes()->AddValue("Genre", "Rock");
    item->SetExternalID("EXT-9");
    std::string id = Post(item);
    EXPECT_EQ(Json(Request("GET", "/items/" + id + "/artists")), "[\"B\",\"A\"]");
    EXPECT_EQ(Json(Request("GET", "/items/" + id + "/attributes")), "{\"Genre\":\"Rock\"}");
    EXPECT_EQ(Json(Request("GET", "/items/" + id + "/folders")), "[]");
    EXPECT_EQ(Json(Request("GET", "/items/" + id + "/restrictions")), "null");
    // With the parameter externalid the last part of the path is looked up as an external ID. The
    // answer has to be the same document as for the database ID.
    TRef<IPersistentStorage> byExternal =
        Request("GET", "/items/EXT-9", nullptr, {{"externalid", "1"}});
    EXPECT_EQ(Json(byExternal), Json(Request("GET", "/items/" + id)));
    EXPECT_EQ(byExternal->AsObject()->FindString("Title", ""), "Doc");
    // Written with try and catch because the type of the exception matters here as well as its
    // message. ADD_FAILURE covers the case that nothing is thrown.
    try {
        Request("GET", "/items/999");
        ADD_FAILURE() << "no error";
    } catch (const EInvalidItem& e) {
        EXPECT_EQ(e.Message(), "Invalid item ID: 999");
    }
    // An ID that is no number: SQLite finds no row; PostgreSQL refuses to convert it (22P02).
    const std::string rowsBefore = Rows("SELECT count(*) FROM items");
    try {
        Request("GET", "/items/abc");
        ADD_FAILURE() << "no error";
    } catch (const EInvalidItem& e) {
        EXPECT_EQ(GetParam().Name, "SQLite");
        EXPECT_EQ(e.Message(), "Invalid item ID: abc");
    } catch (const ESQLError& e) {
        EXPECT_EQ(GetParam().Name, "PostgreSQL");
        EXPECT_EQ(e.SQLState(), "22P02") << e.Message();
    }
    // Also shows that the backend and the stored rows are still usable after the refused ID.
    EXPECT_EQ(Rows("SELECT count(*) FROM items"), rowsBefore);
    // Only the presence of an error is checked, since its text differs between the backends just
    // as above.
    EXPECT_EQ(ErrorOf([&] { Request("GET", "/items/x/artists"); }).empty(), false);
    // Reverse look-up by storage and relative name.
    TRef<IPersistentStorage> found =
        Request("GET", "/reverselookup", nullptr, {{"storage", "2"}, {"filename", "doc.mp3"}});
    // A match answers the complete item, the same document as the item route gives; no match
    // answers null and raises no error.
    EXPECT_EQ(Json(found), Json(Request("GET", "/items/" + id)));
    EXPECT_EQ(Json(Request("GET", "/reverselookup", nullptr,
                           {{"storage", "2"}, {"filename", "none.mp3"}})),
              "null");
}

// Six items in two folders, with attributes, two storages and playlist rows around now.
class SQLDBItemListsTest : public SQLDBItemRoutesTest {
protected:
    void SetUp() override {
        SQLDBItemRoutesTest::SetUp();
        // A skip inside the base SetUp only returns from that function. Without this check the
        // code below would go on using a backend that may not have been set up.
        if (IsSkipped())
            return;
        struct TFixtureItem {
            const char* Location;
            const char* Title;
            std::vector<std::string> Artists;
            // pitUnknown is stored as no type at all, which is why the filter with a nonsense type
            // later finds items 4 and 6.
            TPlaylistItemType Type;
            std::vector<std::pair<const char*, const char*>> Attributes;
            // An empty list makes an item unsorted; this holds for items 4 and 6.
            std::vector<std::string> Folders;
        };
        const std::vector<TFixtureItem> items = {
            {"storage:///1/1.mp3",
             "Yesterday",
             {"The Beatles"},
             pitMusic,
             {{"Genre", "Rock"}},
             {"1"}},
            {"storage:///2/2.mp3", "Beatles Forever", {"Zed"}, pitMusic, {{"Genre", "Pop"}}, {"1"}},
            {"storage:///2/3.mp3", "Station ID", {"Jingles"}, pitJingle, {}, {"2"}},
            {"storage:///1/4.mp3", "Azure", {"Abba"}, pitUnknown, {{"Mood", "Calm"}}, {}},
            {"storage:///2/5.mp3",
             "Morning",
             {"Abba", "Zed"},
             pitMusic,
             {{"Genre", "Jazz"}},
             {"2"}},
            {"storage:///1/6.mp3", "BJÖRK live", {"Nobody"}, pitUnknown, {}, {}},
        };
        for (const TFixtureItem& f : items) {
            auto item = NewFile(f.Location, f.Title, f.Artists);
            item->SetItemType(f.Type);
            for (const auto& [name, value] : f.Attributes)
                item->GetAttributes()->AddValue(name, value);
            // Items are posted in table order, so item 1 of the comments and expectations is
            // ids[0], item 2 is ids[1] and so on.
            std::string id = Post(item);
            Request("PUT", "/items/" + id + "/folders", ItemRoutesIDs(f.Folders));
            ids.push_back(id);
        }
        // An attribute list holds a name once; a second value comes from another writer.
        Rows("INSERT INTO item_attributes (item, name, value) VALUES (" + ids[1] +
             ", 'Genre', 'Rock')");
        // Item 1 was played yesterday and comes tomorrow on station 1; station 2 is nearer.
        Rows("INSERT INTO playlist (station, subplaylist, slot, pos, item) VALUES "
             "(1, 0, '2026-03-01 10:00:00', 0, " +
             ids[0] +
             "),"
             "(1, 0, '2026-02-20 10:00:00', 0, " +
             ids[0] +
             "),"
             "(1, 0, '2026-03-03 09:00:00', 0, " +
             ids[0] +
             "),"
             "(2, 0, '2026-03-02 07:00:00', 0, " +
             ids[0] +
             "),"
             "(2, 0, '2026-03-02 09:00:00', 0, " +
             ids[0] +
             "),"
             "(1, 0, '2026-03-02 08:00:00', 1, " +
             ids[4] + ")");
    }
    std::string IDs(std::initializer_list<int> positions) {
        std::string text;
        for (int p : positions)
            text += (text.empty() ? "" : ",") + ids[p - 1];
        return text;
    }
    // Database IDs in posting order. Expectations name items by positions from 1, so each lookup
    // subtracts one.
    std::vector<std::string> ids;
};

// Of several filters only one is used. Folder 2 together with artist Abba answers "5,3": item 3 is
// by Jingles, and item 4, by Abba, is missing because it is not in the folder.
TEST_P(SQLDBItemListsTest, ListsFollowTheFirstFilterThatApplies) {
    struct TCase {
        std::string Path;
        std::vector<std::pair<const char*, std::string>> Parameters;
        // Order and repeats both count. Item 2 has two Genre rows, so a filter by the name alone
        // lists it twice, "5,1,2,2", and with the value Rock once.
        std::string Expected; // item positions 1..6 in the answer's order
    };
    // Order: artists, then title: Abba/Azure(4), Abba/Zed Morning(5), Jingles(3), Nobody(6),
    // The Beatles(1), Zed(2).
    const std::vector<TCase> cases = {
        {"/items/", {{"folder", "unsorted"}}, "4,6"},
        {"/items/", {{"folder", "1"}}, "1,2"},
        {"/items/", {{"artist", "Abba"}}, "4,5"},
        {"/items/", {{"attribute", "Genre"}}, "5,1,2,2"},
        {"/items/", {{"attribute", "Genre"}, {"value", "Rock"}}, "1,2"},
        {"/items/", {{"storage", "2"}}, "5,3,2"},
        {"/items/", {{"type", "Jingle"}}, "3"},
        {"/items/", {{"type", "nonsense"}}, "4,6"},
        {"/items/", {{"folder", "2"}, {"artist", "Abba"}}, "5,3"},
        {"/items/5", {{"folder", "2"}}, "5"},
        {"/items/1", {{"folder", "2"}}, ""},
        {"/items/", {}, "4,5,3,6,1,2"},
    };
    for (const TCase& c : cases) {
        std::string path = c.Path;
        // The number in the case is a position, not an ID: "/items/5" becomes the path of ids[4].
        // The 7 skips "/items/". A path with an ID still obeys the filter, so item 1 in folder 2
        // gives an empty list.
        if (path != "/items/")
            path = "/items/" + ids[std::stoi(path.substr(7)) - 1];
        SCOPED_TRACE(path + " " + (c.Parameters.empty() ? "" : c.Parameters[0].second));
        TRef<IStrings> list = TStringsAdapter::Create();
        for (const auto& [name, value] : c.Parameters)
            list->AddValue(name, value);
        TRef<IPersistentStorage> answer =
            m_backend->ProcessRequest("GET", path, "1", nullptr, nullptr, list);
        std::string expected;
        // Reads the expectation one character at a time, so positions must be single digits: "4,5"
        // becomes ids[3], a comma and ids[4].
        for (char p : c.Expected)
            if (p != ',')
                expected += (expected.empty() ? "" : ",") + ids[p - '1'];
        EXPECT_EQ(ListIDs(answer), expected);
    }
}

// The last and the next use depend on the station that asks and on the current time, which the
// fixture's rows place at 2026-03-02 08:00.
TEST_P(SQLDBItemListsTest, SummariesCarryTheStationsUses) {
    TRef<IPersistentArray> list = Request("GET", "/items/", nullptr, {{"folder", "1"}})->AsArray();
    ASSERT_EQ(list->GetCount(), 2);
    TRef<IPersistentObject> first = list->GetItem(0)->AsObject();
    std::vector<std::string> names;
    for (int32_t i = 0; i < first->GetCount(); ++i)
        names.push_back(first->GetName(i));
    // Comparing the whole list of names fixes the order of the fields and rules out additional
    // ones.
    EXPECT_EQ(names, (std::vector<std::string>{"_id", "ExternalID", "Title", "Artists", "Type",
                                               "Duration", "Color", "LastUse", "NextUse"}));
    EXPECT_EQ(first->FindString("Title", ""), "Yesterday");
    EXPECT_EQ(first->FindString("Type", ""), "Music");
    // Station 1 has two past slots for this item, 20 February and 1 March, and the later one wins.
    // The slots of station 2 on 2 March are closer on both sides and would show up here if the
    // station were ignored.
    EXPECT_EQ(first->FindString("LastUse", ""), "2026-03-01T10:00:00");
    EXPECT_EQ(first->FindString("NextUse", ""), "2026-03-03T09:00:00");
    TRef<IPersistentObject> second = list->GetItem(1)->AsObject();
    // The default "x" tells a missing field from an empty one: an item that was never scheduled
    // still has both fields, as empty strings.
    EXPECT_EQ(second->FindString("LastUse", "x"), "");
    EXPECT_EQ(second->FindString("NextUse", "x"), "");
    // A slot at now is both the last and the next use.
    TRef<IPersistentObject> morning =
        Request("GET", "/items/", nullptr, {{"artist", "Zed"}})->AsArray()->GetItem(0)->AsObject();
    // Items 5 and 2 have Zed as an artist. Item 5 comes first because its artists begin with Abba.
    EXPECT_EQ(morning->FindString("LastUse", ""), "2026-03-02T08:00:00");
    EXPECT_EQ(morning->FindString("NextUse", ""), "2026-03-02T08:00:00");
    // Station 2 sees its own rows.
    TRef<IPersistentObject> onTwo = Request("GET", "/items/", nullptr, {{"folder", "1"}}, "2")
                                        ->AsArray()
                                        ->GetItem(0)
                                        ->AsObject();
    // The same item and folder as above, but the uses now come from the slots of station 2 at
    // 07:00 and 09:00.
    EXPECT_EQ(onTwo->FindString("LastUse", ""), "2026-03-02T07:00:00");
    EXPECT_EQ(onTwo->FindString("NextUse", ""), "2026-03-02T09:00:00");
}

// The term works as a LIKE pattern that may match anywhere in the title or the artists, and "%"
// and "_" in it stay wildcards. Everything else in it is plain text.
TEST_P(SQLDBItemListsTest, SearchMatchesTitlesAndArtistsAsThePatternDoes) {
    struct TCase {
        std::string Path;
        std::string Term;
        std::string Expected;
        // Null means that both backends give the same answer.
        const char* OnPostgreSQL = nullptr; // where its ILIKE answers otherwise
    };
    // In the "a%e" case item 5 matches only from the "A" of Abba to the "e" of Zed, so the artists
    // are searched as one text. A number after "/search/" limits the search to that item.
    const std::vector<TCase> cases = {
        {"/search", "beatles", "1,2"},
        {"/search", "BEATLES", "1,2"},
        {"/search/2", "beatles", "2"},
        {"/search/3", "beatles", ""},
        {"/search", "a%e", "4,5,1,2"}, // Azure, Abba/Zed, The Beatles, Beatles Forever
        {"/search", "y_s", "1"},       // "Yes"terday
        {"/search", "ab", "4,5"},
        {"/search", "zz", ""},
        {"/search", "nothing at all", ""},
        // LIKE folds ASCII letters only, ILIKE every letter.
        {"/search", "björk", "", "6"},
        {"/search", "BJÖRK", "6"},
        {"/search", "\"beatles\"", ""},      // quotes are part of the term
        {"/search", "beat\" OR \"morn", ""}, // no query syntax is interpreted
        {"/search", "' OR 1=1 --", ""},
        {"/search", "live", "6"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path + " " + c.Term);
        std::string path = c.Path;
        // "/search" has 7 characters and stays as it is; anything beyond the 8 of "/search/" ends
        // in a position, which is replaced by the real ID.
        if (path.size() > 8)
            path = "/search/" + ids[std::stoi(path.substr(8)) - 1];
        std::string expected;
        const std::string wanted =
            c.OnPostgreSQL && GetParam().Name == "PostgreSQL" ? c.OnPostgreSQL : c.Expected;
        for (char p : wanted)
            if (p != ',')
                expected += (expected.empty() ? "" : ",") + ids[p - '1'];
        EXPECT_EQ(ListIDs(Request("GET", path, nullptr, {{"term", c.Term}})), expected);
    }
}

// A trigram index can find only terms of three or more characters and knows no wildcards. Other
// terms have to use the plain pattern search, or they would lose matches.
TEST_P(SQLDBItemListsTest, SQLiteSearchUsesTheIndexOnlyForTermsItServes) {
    if (GetParam().Name != "SQLite")
        GTEST_SKIP() << "the trigram index is SQLite's";
    struct TCase {
        std::string Term;
        bool Indexed;
    };
    // The length is counted in characters, not bytes: "bjö" has three characters and uses the
    // index, while "ör" takes three bytes but has two characters and does not.
    for (const TCase& c : std::vector<TCase>{{"beatles", true},
                                             {"ab", false},
                                             {"a%e", false},
                                             {"y_s", false},
                                             {"björ", true},
                                             {"bj\xc3\xb6", true},
                                             {"\xc3\xb6r", false},
                                             {"\xc3\xb6", false}}) {
        SCOPED_TRACE(c.Term);
        m_recorder->Clear();
        Request("GET", "/search", nullptr, {{"term", c.Term}});
        std::vector<std::string> statements = m_recorder->Statements();
        ASSERT_FALSE(statements.empty());
        // The last statement is the one that fetches the answer, so the choice is read from it and
        // not from statements that may run before.
        EXPECT_EQ(statements.back().find("MATCH") != std::string::npos, c.Indexed);
    }
    // Inside a quoted FTS string a quote is written twice, so a"b becomes "a""b" and cannot end
    // the string early.
    EXPECT_EQ(SQLiteFTSString("a\"b"), "\"a\"\"b\"");
    // A term with as many candidates as the limit walks the items in list order, with the same
    // answer.
    Rows("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k+1 FROM n WHERE k < " +
         std::to_string(kSQLiteSearchIndexMaxCandidates) +
         ") INSERT INTO items (idx, title, artists) SELECT 5000+k, 'Common ' || k, 'Crowd' FROM n;"
         "INSERT INTO items_search (rowid, title, artists) SELECT idx, title, artists FROM items "
         "WHERE idx > 5000");
    m_recorder->Clear();
    TRef<IPersistentArray> many =
        Request("GET", "/search", nullptr, {{"term", "common"}})->AsArray();
    // The inserted rows number exactly the limit, so this is the boundary: reaching it is already
    // enough to leave the index. They were also put into items_search by hand, as the insert went
    // past the routes.
    EXPECT_EQ(many->GetCount(), kSQLiteSearchIndexMaxCandidates);
    EXPECT_EQ(m_recorder->Statements().back().find("MATCH"), std::string::npos);
    // The crowd of other rows does not affect a rare term, which still finds the same two items.
    EXPECT_EQ(ListIDs(Request("GET", "/search", nullptr, {{"term", "beatles"}})),
              ids[0] + "," + ids[1]);
}

// The search must see a new title at once and forget the old one. Item 4 is by Abba, so after
// being renamed it is listed before The Beatles and Zed.
TEST_P(SQLDBItemListsTest, SearchFollowsChangesAndDeletes) {
    TRef<IPlaylistItem> renamed = Get(ids[3]);
    renamed->SetTitle("Beatlesque");
    Request("PUT", "/items/" + ids[3], renamed->Save());
    EXPECT_EQ(ListIDs(Request("GET", "/search", nullptr, {{"term", "beatles"}})),
              ids[3] + "," + ids[0] + "," + ids[1]);
    EXPECT_EQ(ListIDs(Request("GET", "/search", nullptr, {{"term", "azure"}})), "");
    Request("DELETE", "/items/", ItemRoutesIDs({ids[0]}));
    EXPECT_EQ(ListIDs(Request("GET", "/search", nullptr, {{"term", "beatles"}})),
              ids[3] + "," + ids[1]);
}

TEST_P(SQLDBItemListsTest, AnItemListIsOneStatement) {
    // Adds 500 items with IDs 1001 to 1500 directly to the tables and puts them all in folder 9,
    // which no other item uses.
    Rows("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k+1 FROM n WHERE k < 500) "
         "INSERT INTO items (idx, title, artists) SELECT 1000+k, 't', 'a' FROM n;"
         "INSERT INTO item_folders (item, folder) SELECT idx, 9 FROM items WHERE idx > 1000");
    m_recorder->Clear();
    EXPECT_EQ(Request("GET", "/items/", nullptr, {{"folder", "9"}})->AsArray()->GetCount(), 500);
    // One statement for 500 items shows that the artists, types and uses are not fetched item by
    // item.
    EXPECT_EQ(m_recorder->Statements().size(), 1u);
}

TEST_P(SQLDBItemRoutesTest, DeleteRemovesEveryReferenceAndAnswersTheLocations) {
    std::string a = Post(NewFile("storage:///2/a/b.mp3", "Alpha", {"A"}));
    auto stream = New<TStreamPlaylistItem>(Inst());
    stream->SetURL("http://127.0.0.1/live");
    stream->SetTitle("Alpha stream");
    std::string b = Post(stream);
    std::string keep = Post(NewFile("storage:///2/keep.mp3", "Alpha kept", {"K"}));
    auto box = New<TContainerPlaylistItem>(Inst());
    // The container refers to an item that is deleted with it and to one that stays, so its
    // entries must go without taking the kept item along.
    box->GetPlaylist()->Add(TRef<IInterface>(Get(a)));
    box->GetPlaylist()->Add(TRef<IInterface>(Get(keep)));
    std::string boxID = Post(box);
    Request("PUT", "/items/" + a + "/folders", ItemRoutesIDs({"1"}));
    Request("PUT", "/items/" + a + "/restrictions", CreatePersistentString("x"));
    Rows("INSERT INTO playlist (station, subplaylist, slot, pos, item) VALUES (1, 0, "
         "'2026-03-02 08:00:00', 0, " +
         a +
         ");"
         "INSERT INTO playlistlog (station, item, uniqueid) VALUES (1, " +
         b + ", 'p1')");
    // Deletes a file, a stream and a container in one request. Only the first two have a location
    // to answer; the stream, which has no storage, is reported under storage 0.
    TRef<IPersistentStorage> answer = Request("DELETE", "/items/", ItemRoutesIDs({a, b, boxID}));
    EXPECT_EQ(Json(answer), "[\"storage:///2/a/b.mp3\",\"storage:///0/http://127.0.0.1/live\"]");
    // Shared end of the queries below, so that each looks for all three deleted IDs. For container
    // entries it is used twice, as a deleted item may be the container or the thing contained.
    const std::string in = " IN (" + a + "," + b + "," + boxID + ")";
    for (const std::string& query : std::vector<std::string>{
             "SELECT count(*) FROM items WHERE idx" + in,
             "SELECT count(*) FROM playlist WHERE item" + in,
             "SELECT count(*) FROM item_folders WHERE item" + in,
             "SELECT count(*) FROM item_filenames WHERE item" + in,
             "SELECT count(*) FROM item_attributes WHERE item" + in,
             "SELECT count(*) FROM item_artists WHERE item" + in,
             "SELECT count(*) FROM item_cuemarkers WHERE item" + in,
             "SELECT count(*) FROM item_cuedata WHERE item" + in,
             "SELECT count(*) FROM item_restrictions WHERE item" + in,
             "SELECT count(*) FROM item_containercontent WHERE item" + in + " OR subitem" + in,
             "SELECT count(*) FROM item_icons WHERE item" + in,
             "SELECT count(*) FROM playlistlog WHERE item" + in,
             GetParam().SearchIndex.empty()
                 ? std::string()
                 : "SELECT count(*) FROM " + GetParam().SearchIndex + " WHERE rowid" + in,
             "SELECT count(*) FROM " + GetParam().TempTables}) {
        // The query is empty for a backend without a search index table of its own. The last query
        // checks that no temporary table is left over.
        if (query.empty())
            continue;
        SCOPED_TRACE(query);
        EXPECT_EQ(Rows(query), "0\n");
    }
    EXPECT_EQ(Get(keep)->GetTitle(), "Alpha kept");
    // All three titles contained "Alpha", so a stale search entry would bring a deleted item back
    // here.
    EXPECT_EQ(ListIDs(Request("GET", "/search", nullptr, {{"term", "alpha"}})), keep);
}

// None of these 1000 IDs exists, which does not matter: the test measures how the number of
// statements grows with the length of the list.
TEST_P(SQLDBItemRoutesTest, DeletingManyItemsRunsAFixedNumberOfStatements) {
    TRef<IPersistentArray> ids = CreatePersistentArray();
    for (int i = 1; i <= 1000; ++i)
        ids->AddString(std::to_string(i));
    m_recorder->Clear();
    Request("DELETE", "/items/", ids);
    size_t inserts = 0, others = 0;
    // The condition selects which of the two counters is incremented.
    for (const std::string& sql : m_recorder->Statements())
        (sql.rfind("INSERT INTO temp", 0) == 0 ? inserts : others)++;
    // One prepared insert runs once per ID; everything else is a fixed set.
    EXPECT_EQ(inserts, 1u);
    // An upper bound and not an exact number, so a further table can be cleaned up without
    // changing the test. One statement per ID would exceed it by far.
    EXPECT_LE(others, 20u);
}

// The lists suite has its own tests and does not repeat those of its base class, so each of the
// two suites has to be instantiated for itself.
INSTANTIATE_TEST_SUITE_P(Backends, SQLDBItemRoutesTest, ItemRoutesKinds(), ItemRoutesKindName);
INSTANTIATE_TEST_SUITE_P(PostgreSQL, SQLDBItemRoutesTest, ItemRoutesPgKinds(),
                         ItemRoutesKindName);
INSTANTIATE_TEST_SUITE_P(Backends, SQLDBItemListsTest, ItemRoutesKinds(), ItemRoutesKindName);
INSTANTIATE_TEST_SUITE_P(PostgreSQL, SQLDBItemListsTest, ItemRoutesPgKinds(),
                         ItemRoutesKindName);

} // namespace
} // namespace kestrova
