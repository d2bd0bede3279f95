// The connection's writing and browsing content operations on a real SQLite music database:
// saves (update, refusal, add, folder), deletes, uploads of WAV files made by sox into a storage
// whose import folder comes from the artist, hour playlists saved without foreign links, the
// folder list, the browser tree, the search and the reverse look-up.

#include "core/dummy_progress_indicator.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "db/db_types.h"
#include "db_generator_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace kestrova::test {
namespace {

// Every node the connection adds, in order.
class TWritesRecordingTree final : public TRefCounted, public IDatabaseTree {
public:
    // One AddNode call as it came in, without the database reference. Parent stays the plain
    // number the caller passed, so a test can check where a node was hung.
    struct TNode {
        uint32_t Parent;
        TDatabaseTreeNodeType Kind;
        std::string Caption;
        bool ExpectChildren;
        TTimeValue Duration;
        std::string Data;
    };
    uint32_t AddNode(uint32_t iParent, const TRef<IDatabase>&, TDatabaseTreeNodeType iNodeType,
                     const std::string& iCaption, bool iExpectChildren, TTimeValue iDuration,
                     const std::string& iData) override {
        nodes.push_back({iParent, iNodeType, iCaption, iExpectChildren, iDuration, iData});
        // Handles count from 1: the size after the push is the new node's handle, so the first
        // node gets 1 and sits at index 0. Clearing nodes starts the count again, and handles
        // given out before that no longer fit.
        return static_cast<uint32_t>(nodes.size());
    }
    TDatabaseNodeData GetDataOfNode(uint32_t iNode) override {
        // Takes the 1 off again. A handle that was never given out ends in std::out_of_range from
        // at(); so does handle 0, because the unsigned subtraction wraps to 4294967295.
        const TNode& node = nodes.at(iNode - 1);
        TDatabaseNodeData data;
        data.NodeType = node.Kind;
        data.Caption = node.Caption;
        data.Data = node.Data;
        data.Duration = node.Duration;
        data.ExpectChildren = node.ExpectChildren;
        return data;
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> result;
        for (const TNode& node : nodes)
            result.push_back(node.Caption);
        return result;
    }
    std::vector<TNode> nodes;
};

class DBConnectionWritesTest : public GenFixture {
protected:
    // What GetDatabase() answers for an item of this database. The tests put "KestrovaDB:OTHER" in
    // its place to make an item foreign.
    std::string UniqueID() { return "KestrovaDB:" + m_databaseID; }
    std::string StorageFolder() { return m_root.File("storage"); }

    // A file item of a file inside the storage folder (the file need not exist).
    TRef<IPlaylistItem> StorageFileItem(const std::string& iRelative, const std::string& iTitle) {
        auto item = New<TFilePlaylistItem>(Inst());
        item->SetFilename(StorageFolder() + "/" + iRelative);
        item->SetTitle(iTitle);
        item->GetArtists()->Add("Band");
        return TRef<IPlaylistItem>(item.get());
    }
    // A container holding one file of the storage.
    TRef<IPlaylistItem> StorageContainer(const std::string& iRelative) {
        auto container = New<TContainerPlaylistItem>(Inst());
        container->SetTitle("Box");
        container->GetPlaylist()->Add(TRef<IInterface>(StorageFileItem(iRelative, "Inner")));
        return TRef<IPlaylistItem>(container.get());
    }
    // Adds the item through the connection, so its files are stored in the storage's form.
    std::string AddStored(const TRef<IPlaylistItem>& iItem) {
        // soAddItem is needed because a fresh item belongs to no database and would be refused
        // without it. The empty folder name leaves the new record in no folder.
        return connection->SavePlaylistItemEx(iItem, {soAddItem}, "")->GetDatabaseID();
    }
    // The item as stored: its persistent form read straight from the route.
    TRef<IPersistentObject> Stored(const std::string& iID) {
        return Send("GET", "/items/" + iID)->AsObject();
    }
    int64_t ItemCount() { return Send("GET", "/items/")->AsArray()->GetCount(); }
    std::vector<std::string> FoldersOf(const std::string& iID) {
        std::vector<std::string> result;
        TRef<IPersistentArray> folders = Send("GET", "/items/" + iID + "/folders")->AsArray();
        for (int32_t i = 0; i < folders->GetCount(); ++i)
            result.push_back(folders->GetItem(i)->AsString()->GetValue());
        return result;
    }
    // A WAV of a tenth of a second, made by sox, as a file item with that artist.
    TRef<IFilePlaylistItem> WavItem(const std::string& iName, const std::string& iArtist) {
        // The file is made outside the storage folder, so an upload really has to copy it.
        const std::string path = m_sources.File(iName);
        // One channel of 16 bit samples at 44100 Hz for 0.1 seconds gives 4410 samples, or 8820
        // bytes of sound. The quoting matters because the upload test uses names with spaces, and
        // 2>&1 brings sox's own messages into the output shown on failure.
        TToolResult made =
            RunTool("sox -n -r 44100 -c 1 -b 16 " + ShellQuote(path) + " synth 0.1 sine 440 2>&1");
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        // After a failure the item is still returned, with a path that may have no file.
        EXPECT_EQ(made.exitCode, 0) << made.output;
        auto item = New<TFilePlaylistItem>(Inst());
        item->SetFilename(path);
        item->SetTitle(iName);
        // An empty name adds no artist at all, which is different from one artist with an empty
        // name. The upload test needs the first for its case without a subfolder.
        if (!iArtist.empty())
            item->GetArtists()->Add(iArtist);
        return TRef<IFilePlaylistItem>(item.get());
    }
    // Sends the storage's whole record, not just the changed value: the name and the folder repeat
    // what SetUp stored, and the import pattern is the new part.
    void SetImportFolder(const std::string& iPattern) {
        TRef<IPersistentObject> storage = CreatePersistentObject();
        storage->SetString("Name", "Local");
        storage->SetString("DefaultLocation", StorageFolder());
        storage->SetString("ImportFolder", iPattern);
        Send("PUT", "/storages/" + m_storageID, TRef<IPersistentStorage>(storage));
    }

    // Holds the files made by WavItem, apart from m_root, where the storage folder lies.
    TTempFolder m_sources;
};

TEST_F(DBConnectionWritesTest, SavesUpdateAddOrRefuseAndNeverChangeTheCallersItem) {
    const std::string folder = AddFolder("Three");
    const std::string ownID = AddStored(StorageContainer("own.mp3"));
    // Read back from the database, so it carries this database's name and ID. The new title exists
    // in memory alone until the first case saves it.
    TRef<IPlaylistItem> own = connection->CreatePlaylistItem(ownID);
    own->SetTitle("Renamed");
    // Carries the ID of a real record but the name of another database. A save that went by the ID
    // alone would overwrite the own item, and its title would then be "Box" and not "Renamed" at
    // the end of the test.
    TRef<IPlaylistItem> foreign = StorageContainer("foreign.mp3");
    foreign->SetDatabase("KestrovaDB:OTHER");
    foreign->SetDatabaseID(ownID);

    struct TCase {
        std::string Name;
        TRef<IPlaylistItem> Item;
        TDBSaveOptions Options;
        std::string Folder;
        std::string Error; // "" when the save succeeds
        bool Added;        // a new record
        std::vector<std::string> Folders;
    };
    // The cases share one database and run in this order, so the item count goes 1, 1, 2, 3, 4.
    // That is why each case compares with the count taken just before it. The first case shows
    // that soAddItem does not force a new record for an item that is already registered here, and
    // the last that "unsorted" is accepted as a folder but puts the item in none.
    const std::vector<TCase> cases = {
        {"own item with soAddItem", own, {soAddItem}, "", "", false, {}},
        {"foreign item without options", foreign, {}, "", "Invalid item.", false, {}},
        {"foreign item with soAddItem", foreign, {soAddItem}, "", "", true, {}},
        {"into folder 3", foreign, {soAddItem}, folder, "", true, {folder}},
        {"into no folder", foreign, {soAddItem}, "unsorted", "", true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string before = c.Item->GetFilteredXML({});
        const int64_t countBefore = ItemCount();
        // Must come after ItemCount(), which itself sends a recorded request. The second
        // ItemCount() below does no harm, since a GET matches neither of the counted patterns.
        connection->ClearRequests();
        TRef<IPlaylistItem> saved;
        // RaisedBy answers the message of the exception, or "<nothing raised>" when the call went
        // through.
        const std::string error =
            RaisedBy([&] { saved = connection->SavePlaylistItemEx(c.Item, c.Options, c.Folder); });
        EXPECT_EQ(c.Item->GetFilteredXML({}), before) << "the caller's item changed";
        if (!c.Error.empty()) {
            EXPECT_EQ(error, c.Error);
            // The message alone does not show the exception's type, so the refused save is tried a
            // second time. Neither attempt may leave a record behind.
            EXPECT_THROW(connection->SavePlaylistItemEx(c.Item, c.Options, c.Folder), EInvalidItem);
            EXPECT_EQ(ItemCount(), countBefore);
            continue;
        }
        ASSERT_EQ(error, "<nothing raised>");
        ASSERT_TRUE(saved);
        EXPECT_EQ(ItemCount(), countBefore + (c.Added ? 1 : 0));
        // Exactly one of the two requests is sent: an update goes to the item's own path, an
        // addition to the collection. The patterns must match the whole request, so putting the
        // item into a folder, a POST to /folders/<ID>/items/, is not counted as an addition.
        EXPECT_EQ(connection->CountRequests("PUT /items/.*"), c.Added ? 0u : 1u);
        EXPECT_EQ(connection->CountRequests("POST /items/"), c.Added ? 1u : 0u);
        EXPECT_EQ(saved->GetDatabase(), UniqueID());
        if (c.Added)
            EXPECT_NE(saved->GetDatabaseID(), ownID);
        else
            EXPECT_EQ(saved->GetDatabaseID(), ownID);
        EXPECT_EQ(FoldersOf(saved->GetDatabaseID()), c.Folders);
        // Local paths in the answer, storage locations in the database, also inside containers.
        auto box = Supports<IContainerPlaylistItem>(saved);
        ASSERT_TRUE(box);
        const std::string inner = box->GetPlaylist()->GetItem(0)->AsFile()->GetFilename();
        // rfind with position 0 looks at the start of the string alone, so 0 means "begins with".
        // The slash at the end keeps a sibling such as "storage2" from passing.
        EXPECT_EQ(inner.rfind(StorageFolder() + "/", 0), 0u) << inner;
        EXPECT_EQ(Stored(saved->GetDatabaseID())->FindString("Title", ""), c.Item->GetTitle());
    }
    // The own item was updated in place.
    EXPECT_EQ(connection->CreatePlaylistItem(ownID)->GetTitle(), "Renamed");
}

// The short form has no options, so it can replace a registered item but has no way to ask for a
// new record. The second item was never stored, and saving it throws.
TEST_F(DBConnectionWritesTest, SavingThroughIDatabaseOnlyUpdates) {
    const std::string id = AddStored(StorageFileItem("a.mp3", "A"));
    TRef<IPlaylistItem> item = connection->CreatePlaylistItem(id);
    item->SetTitle("B");
    connection->SavePlaylistItem(item);
    EXPECT_EQ(connection->CreatePlaylistItem(id)->GetTitle(), "B");
    EXPECT_THROW(connection->SavePlaylistItem(StorageFileItem("b.mp3", "New")), EInvalidItem);
}

TEST_F(DBConnectionWritesTest, DeletesAnswerTheLocalPathsOfTheirFiles) {
    const std::string first = AddStored(StorageFileItem("sub/one.mp3", "One"));
    const std::string second = AddStored(StorageFileItem("two.mp3", "Two"));
    const std::string third = AddStored(StorageFileItem("three.mp3", "Three"));
    TRef<IStrings> ids = TStringsAdapter::Create();
    ids->Add(first)->Add(second);
    TRef<IStrings> files;
    // The list of files is an out parameter that starts as null and is set by the call. The third
    // item is not in the list of IDs, so its path must not turn up and its record must stay.
    connection->DeleteItemsByID(ids, files);
    ASSERT_TRUE(files);
    std::vector<std::string> paths;
    for (int32_t i = 0; i < files->GetCount(); ++i)
        paths.push_back(files->GetItem(i));
    // The order of the answered paths is not part of the test, so they are sorted first; "/sub"
    // comes before "/two" in the expected list.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{StorageFolder() + "/sub/one.mp3",
                                               StorageFolder() + "/two.mp3"}));
    EXPECT_EQ(ItemCount(), 1);

    // The ID is valid and the record exists, so the refusal can rest on nothing but the database
    // name. The same record, read again with its proper name, is then deleted without trouble.
    TRef<IPlaylistItem> foreign = connection->CreatePlaylistItem(third);
    foreign->SetDatabase("KestrovaDB:OTHER");
    EXPECT_EQ(RaisedBy([&] { connection->DeleteItem(foreign); }), "DeleteItem: Invalid database");
    EXPECT_THROW(connection->DeleteItem(foreign), EMessage);
    EXPECT_EQ(ItemCount(), 1);
    connection->DeleteItem(connection->CreatePlaylistItem(third));
    EXPECT_EQ(ItemCount(), 0);
}

TEST_F(DBConnectionWritesTest, UploadsCopyIntoTheArtistsFolderInsideTheStorage) {
    KESTROVA_REQUIRE_TOOL("sox");
    SetImportFolder("%a");
    const std::string folder = AddFolder("Imports");
    // Registers the name while no such file exists yet; the file itself is copied to that place a
    // few lines below.
    const std::string knownID = AddStored(StorageFileItem("known.wav", "Known"));
    // Refused because of the database it names, while the item "known" names none and is
    // recognised by its path. The two messages differ just in the full stop at the end, which
    // tells the two checks apart.
    TRef<IFilePlaylistItem> own = connection->CreatePlaylistItem(knownID)->AsFile();
    // A file already registered, at its place in the storage.
    TRef<IFilePlaylistItem> known = WavItem("known.wav", "Someone");
    std::filesystem::copy_file(known->GetFilename(), StorageFolder() + "/known.wav");
    known->SetFilename(StorageFolder() + "/known.wav");
    auto url = New<TFilePlaylistItem>(Inst());
    url->SetFilename("http://127.0.0.1/x.mp3");

    struct TRefusal {
        std::string Name;
        TRef<IFilePlaylistItem> Item;
        std::string Error;
    };
    const std::vector<TRefusal> refusals = {
        {"an item of this database", own, "Item is already registered in this database."},
        {"a file the database knows", known, "Item is already registered in this database"},
        {"an URL", TRef<IFilePlaylistItem>(url.get()), "Cannot upload http://127.0.0.1/x.mp3"},
    };
    for (const TRefusal& r : refusals) {
        SCOPED_TRACE(r.Name);
        const int64_t before = ItemCount();
        EXPECT_EQ(RaisedBy([&] { connection->UploadFile(r.Item, m_storageID, folder, nullptr); }),
                  r.Error);
        EXPECT_EQ(ItemCount(), before);
    }

    // With the pattern "%a" the artist becomes the subfolder: "Abba" gives <storage>/Abba/song
    // Abba.wav. The slashes of "../../etc" turn into underscores, so ".._.._etc" is one plain
    // folder name and the copy stays below the storage folder.
    struct TUpload {
        std::string Artist;
        std::string Subfolder;
    };
    // No artist: the pattern names no folder, the file goes into the storage folder itself.
    for (const TUpload& u : {TUpload{"Abba", "Abba"}, TUpload{"../../etc", ".._.._etc"},
                             TUpload{"", ""}}) {
        SCOPED_TRACE(u.Artist);
        // The subfolder is part of the file name so that the three sources differ: "song
        // Abba.wav", "song .._.._etc.wav" and, for the empty one, "song .wav" with a space before
        // the dot.
        TRef<IFilePlaylistItem> source = WavItem("song " + u.Subfolder + ".wav", u.Artist);
        const std::string sourcePath = source->GetFilename();
        const std::string before = source->GetFilteredXML({});
        TRef<IFilePlaylistItem> added = connection->UploadFile(
            source, m_storageID, folder, TRef<IProgressIndicator>(new TDummyProgressIndicator()));
        ASSERT_TRUE(added);
        // Without a subfolder the separator has to go as well, which leaves <storage>/song .wav.
        const std::string copy = StorageFolder() + "/" +
                                 (u.Subfolder.empty() ? "" : u.Subfolder + "/") + "song " +
                                 u.Subfolder + ".wav";
        EXPECT_EQ(added->GetFilename(), copy);
        EXPECT_TRUE(std::filesystem::is_regular_file(copy));
        EXPECT_EQ(std::filesystem::file_size(copy), std::filesystem::file_size(sourcePath));
        EXPECT_TRUE(std::filesystem::is_regular_file(sourcePath)) << "the source stays";
        // The copy gets its own item: the source item still has its old path and no database entry
        // after the upload.
        EXPECT_EQ(source->GetFilteredXML({}), before);
        EXPECT_EQ(added->GetDatabase(), UniqueID());
        EXPECT_EQ(FoldersOf(added->GetDatabaseID()), std::vector<std::string>{folder});
        // The database holds the storage's form of the copy, and finds it again by its path.
        TRef<IPlaylistItem> found = connection->ReverseLookup(copy);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->GetDatabaseID(), added->GetDatabaseID());
    }
    // Nothing was written next to the storage folder.
    EXPECT_FALSE(std::filesystem::exists(m_root.File("etc")));
}

TEST_F(DBConnectionWritesTest, AnImportPatternThatClimbsOutIsRefused) {
    KESTROVA_REQUIRE_TOOL("sox");
    // Joined to the storage folder this leads to <root>/outside, beside the storage, and that is
    // the place checked below. The pattern has no "%a", so the artist plays no part.
    SetImportFolder("../outside");
    TRef<IFilePlaylistItem> source = WavItem("x.wav", "A");
    // The refusal names the source path and not the target. Neither a folder nor a record may
    // remain from the attempt.
    EXPECT_EQ(RaisedBy([&] { connection->UploadFile(source, m_storageID, "", nullptr); }),
              "Cannot upload " + source->GetFilename());
    EXPECT_FALSE(std::filesystem::exists(m_root.File("outside")));
    EXPECT_EQ(ItemCount(), 0);
}

// Three entries cover three treatments: an item of this database keeps its ID, an item of another
// one loses database name and ID but stays as a plain file, and a container has the files inside
// it converted too.
TEST_F(DBConnectionWritesTest, ASavedPlaylistDropsForeignLinksAndKeepsTheCallersPlaylist) {
    const std::string id = AddStored(StorageFileItem("own.mp3", "Own"));
    TRef<IPlaylist> playlist = factory->CreatePlaylist();
    playlist->Add(TRef<IInterface>(connection->CreatePlaylistItem(id)));
    TRef<IPlaylistItem> foreign = StorageFileItem("foreign.mp3", "Foreign");
    foreign->SetDatabase("KestrovaDB:OTHER");
    foreign->SetDatabaseID("77");
    playlist->Add(TRef<IInterface>(foreign));
    playlist->Add(TRef<IInterface>(StorageContainer("inner.mp3")));
    // The XML of the whole playlist is compared after the save, so a link or file name changed in
    // the caller's own items would show.
    const std::string before = playlist->GetXMLUTF8(ofNone, true);

    connection->SavePlaylist(GenSlot(), 0, playlist);
    EXPECT_EQ(playlist->GetXMLUTF8(ofNone, true), before);

    // Read from the route and loaded by hand, because the connection's own reading turns storage
    // locations back into local paths and would hide what is stored.
    TRef<IPersistentObject> stored = Send("GET", SlotPath(GenSlot(), 0))->AsObject();
    TRef<IPlaylist> raw = factory->CreatePlaylist();
    raw->Load(TRef<IPersistentStorage>(stored));
    ASSERT_EQ(raw->GetCount(), 3);
    EXPECT_EQ(raw->GetItem(0)->GetDatabaseID(), id);
    EXPECT_EQ(raw->GetItem(1)->GetDatabase(), "");
    EXPECT_EQ(raw->GetItem(1)->GetDatabaseID(), "");
    EXPECT_EQ(raw->GetItem(1)->AsFile()->GetFilename(),
              "storage:///" + m_storageID + "/foreign.mp3");
    auto box = Supports<IContainerPlaylistItem>(raw->GetItem(2));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetPlaylist()->GetItem(0)->AsFile()->GetFilename(),
              "storage:///" + m_storageID + "/inner.mp3");

    TRef<IPlaylist> read = connection->GetPlaylistEx(GenSlot(), "1", 0);
    ASSERT_EQ(read->GetCount(), 3);
    EXPECT_EQ(read->GetItem(1)->AsFile()->GetFilename(), StorageFolder() + "/foreign.mp3");
}

TEST_F(DBConnectionWritesTest, FoldersListParentsBeforeChildrenWithTheirDepth) {
    TRef<IPersistentObject> upload = CreatePersistentObject();
    const std::string rock = AddFolder("Rock");
    const std::string pop = AddFolder("Pop");
    upload->SetString("Name", "Hard");
    // Makes "Hard" a child of "Rock", the one folder here that is not at the top.
    upload->SetString("Parent", rock);
    const std::string hard = Send("POST", "/folders/", TRef<IPersistentStorage>(upload))
                                 ->AsObject()
                                 ->FindString("_id", "");
    TRef<IStrings> folders = connection->GetFolders(true);
    // Each line is "<ID>=<name>" with the depth as its data, 0 for a top folder.
    std::vector<std::pair<std::string, uint32_t>> lines;
    for (int32_t i = 0; i < folders->GetCount(); ++i)
        lines.emplace_back(folders->GetItem(i), folders->GetData(i));
    // "Pop" comes before "Rock" though it was added later, so the order is by name and not by age.
    // "Hard" follows its parent at depth 1 and does not sort among the top folders, and the
    // "unsorted" entry closes the list.
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, uint32_t>>{{pop + "=Pop", 0},
                                                                    {rock + "=Rock", 0},
                                                                    {hard + "=Hard", 1},
                                                                    {"unsorted=Unsorted", 0}}));
    // Without the "unsorted" entry the three real folders are left.
    EXPECT_EQ(connection->GetFolders(false)->GetCount(), 3);
}

TEST_F(DBConnectionWritesTest, TheBrowserTreeHasItsGroupsFoldersArtistsTypesAndAttributes) {
    const std::string rock = AddFolder("Rock");
    // The song has a folder and a genre, the jingle has neither. So the jingle must show up under
    // "Unsorted" and must be missing from the attribute branch.
    const std::string song =
        AddItem(TGenItemSpec("Song", {"Abba"}, 200, pitMusic, {{"Genre", "Pop"}}), rock);
    const std::string jingle = AddItem(TGenItemSpec("Jingle", {"Station"}, 5, pitJingle));
    auto tree = MakeRef<TWritesRecordingTree>();
    // Asks for the children of one node and returns a copy of what was added. The recording is
    // cleared first, so every call stands alone. What identifies the parent depends on its kind: a
    // folder goes by the ID in its data, an artist by its caption, an attribute value by its
    // caption together with the attribute's name in its data.
    auto fill = [&](TDatabaseTreeNodeType iKind, const std::string& iCaption,
                    const std::string& iData) {
        tree->nodes.clear();
        TDatabaseNodeData parent;
        parent.NodeType = iKind;
        parent.Caption = iCaption;
        parent.Data = iData;
        // The parent handle 7 is a free choice that belongs to no recorded node. As every added
        // node must hang under it, one call fills a single level and never goes deeper.
        connection->FillDatabaseTree(TRef<IDatabaseTree>(tree), 7, parent);
        for (const auto& node : tree->nodes)
            EXPECT_EQ(node.Parent, 7u);
        return tree->nodes;
    };
    using TNodes = std::vector<TWritesRecordingTree::TNode>;
    // Puts a node on one line as kind, caption, whether children are expected, duration and data,
    // so that a mismatch reads well. %g writes a duration of 200 as "200", without decimals.
    auto summary = [](const TNodes& nodes) {
        std::vector<std::string> result;
        for (const auto& node : nodes)
            result.push_back(Format("%d|%s|%d|%g|%s", node.Kind, node.Caption,
                                    node.ExpectChildren ? 1 : 0, node.Duration, node.Data));
        return result;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(
        summary(fill(ntRoot, "", "")),
        (V{Format("%d|Folders|1|0|", ntFolderRoot), Format("%d|Artists|1|0|", ntArtistRoot),
           Format("%d|Types|1|0|", ntTypeRoot), Format("%d|Attributes|1|0|", ntAttributeRoot)}));
    EXPECT_EQ(summary(fill(ntFolderRoot, "Folders", "")),
              (V{Format("%d|Rock|1|0|%s", ntFolder, rock),
                 Format("%d|Unsorted|1|0|unsorted", ntFolder)}));
    EXPECT_EQ(summary(fill(ntFolder, "Rock", rock)),
              (V{Format("%d|Abba - Song|0|200|%s", ntItem, song)}));
    EXPECT_EQ(summary(fill(ntFolder, "Unsorted", "unsorted")),
              (V{Format("%d|Station - Jingle|0|5|%s", ntItem, jingle)}));
    EXPECT_EQ(summary(fill(ntArtistRoot, "Artists", "")),
              (V{Format("%d|Abba|1|0|", ntArtist), Format("%d|Station|1|0|", ntArtist)}));
    // Below an artist the caption is the title alone, while folders, types and attribute values
    // show "artist - title".
    EXPECT_EQ(summary(fill(ntArtist, "Abba", "")), (V{Format("%d|Song|0|200|%s", ntItem, song)}));
    EXPECT_EQ(summary(fill(ntAttributeRoot, "Attributes", "")),
              (V{Format("%d|Genre|1|0|", ntAttribute)}));
    EXPECT_EQ(summary(fill(ntAttribute, "Genre", "")),
              (V{Format("%d|Pop|1|0|Genre", ntAttributeValue)}));
    EXPECT_EQ(summary(fill(ntAttributeValue, "Pop", "Genre")),
              (V{Format("%d|Abba - Song|0|200|%s", ntItem, song)}));
    EXPECT_EQ(summary(fill(ntType, "Jingle", PlaylistItemTypeToStr(pitJingle))),
              (V{Format("%d|Station - Jingle|0|5|%s", ntItem, jingle)}));
    // An item is a leaf, so filling it adds nothing.
    EXPECT_TRUE(fill(ntItem, "Abba - Song", song).empty());

    const TNodes types = fill(ntTypeRoot, "Types", "");
    // Type values run from 1 to 29 without a gap, and the node at index i stands for value i + 1.
    // A new item type changes this count.
    ASSERT_EQ(types.size(), 29u);
    for (size_t i = 0; i < types.size(); ++i) {
        const auto type = static_cast<TPlaylistItemType>(i + 1);
        EXPECT_EQ(types[i].Kind, ntType);
        EXPECT_EQ(types[i].Caption, PlaylistItemTypeCaption(type));
        EXPECT_EQ(types[i].Data, PlaylistItemTypeToStr(type));
        EXPECT_NE(types[i].Data, PlaylistItemTypeToStr(pitUnknown));
    }
}

TEST_F(DBConnectionWritesTest, ASearchFillsTheResultPlaylistInTheRoutesOrder) {
    // The odd numbers 1, 3, 5, 7, 9, 11 and 13 get "The Beatles", which makes seven; "Yesterday"
    // below is the eighth hit, found by its artist.
    for (int i = 0; i < 14; ++i)
        AddItem(TGenItemSpec(Format("Help %d", i), {i % 2 ? "The Beatles" : "Others"}));
    AddItem(TGenItemSpec("Yesterday", {"The Beatles"}));
    TRef<IPlaylist> result = factory->CreatePlaylist();
    TRef<IStrings> params = TStringsAdapter::Create();
    params->AddValue("term", "beatles");
    // The route is asked directly first, and its answer then serves as the expected order for the
    // search.
    TRef<IPersistentArray> hits =
        connection->ProcessRequest("GET", "/search", nullptr, params)->AsArray();
    ASSERT_EQ(hits->GetCount(), 8);

    std::atomic<bool> done{false};
    TRef<IDatabaseSearchHandler> handler = connection->SearchItems("beatles", result);
    ASSERT_TRUE(handler);
    // The search runs on after SearchItems returns and fills the playlist meanwhile, so the
    // playlist is not read until the handler reports that it is done.
    ASSERT_TRUE(WaitUntil([&] { return !handler->IsActive(); }, 20000));
    ASSERT_EQ(result->GetCount(), hits->GetCount());
    for (int32_t i = 0; i < hits->GetCount(); ++i) {
        EXPECT_EQ(result->GetItem(i)->GetDatabaseID(),
                  hits->GetItem(i)->AsObject()->FindString("_id", ""));
        EXPECT_EQ(result->GetItem(i)->GetDatabase(), UniqueID());
    }
    // A closed connection raises an error at the call itself and returns no handler.
    connection->SetActive(false);
    EXPECT_EQ(RaisedBy([&] { connection->SearchItems("beatles", result); }), "Not connected.");
}

TEST_F(DBConnectionWritesTest, AReverseLookUpAsksOnlyTheFirstStorageThatHoldsTheFile) {
    // A second storage inside the first one's folder: the first in order is the one asked.
    std::filesystem::create_directories(StorageFolder() + "/nested");
    TRef<IPersistentObject> nested = CreatePersistentObject();
    nested->SetString("Name", "Nested");
    nested->SetString("DefaultLocation", StorageFolder() + "/nested");
    const std::string nestedID = Send("POST", "/storages/", TRef<IPersistentStorage>(nested))
                                     ->AsObject()
                                     ->FindString("_id", "");
    // Closes and opens the connection again, so that the cases run on one that was opened with
    // both storages already in the database.
    connection->SetActive(false);
    connection->SetActiveSync();
    const std::string id = AddStored(StorageFileItem("sub/song.mp3", "Song"));
    auto inNested = New<TFilePlaylistItem>(Inst());
    // Written in storage form by hand and posted straight to the route, so the record belongs to
    // the nested storage whatever the connection would choose for that path.
    inNested->SetFilename("storage:///" + nestedID + "/other.mp3");
    AddItemObject(TRef<IPlaylistItem>(inNested.get()), "");

    struct TCase {
        std::string Name, File, FoundID;
        size_t Requests;
    };
    // The second case is the telling one: nested/other.mp3 is registered, but its path also lies
    // in the first storage's folder. That storage is asked, does not know the file, and the
    // look-up ends with one request and no item. A path in no storage costs no request at all.
    const std::vector<TCase> cases = {
        {"a file of the first storage", StorageFolder() + "/sub/song.mp3", id, 1},
        {"a file the first storage does not hold", StorageFolder() + "/nested/other.mp3", "", 1},
        {"an unknown file of a storage", StorageFolder() + "/unknown.mp3", "", 1},
        {"a file outside every storage", m_root.File("elsewhere/song.mp3"), "", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        connection->ClearRequests();
        TRef<IPlaylistItem> found = connection->ReverseLookup(c.File);
        // The total equals the number of look-ups, so a found item is built from that one answer,
        // with no second request to fetch it.
        EXPECT_EQ(connection->Requests().size(), c.Requests);
        EXPECT_EQ(connection->CountRequests("GET /reverselookup"), c.Requests);
        if (c.FoundID.empty()) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->GetDatabaseID(), c.FoundID);
        EXPECT_EQ(found->GetDatabase(), UniqueID());
        EXPECT_EQ(found->AsFile()->GetFilename(), c.File);
    }
}

} // namespace
} // namespace kestrova::test
