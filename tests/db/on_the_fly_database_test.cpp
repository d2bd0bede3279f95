// The on-the-fly database over a real folder tree of audio files made by sox and lame: the scan
// order, the cache file and its reload, rescans after files came, went or were renamed, edits,
// search, the browser tree, and its failures.

#include "core/module_catalogue.h"
#include "db/misc/on_the_fly_database.h"
#include "misc_database_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

// Records the nodes a database adds below one parent.
class TOnTheFlyRecordingTree final : public TRefCounted, public IDatabaseTree {
public:
    // Ignores iParent, so nodes from several levels would end up in one flat list; Children fills
    // it one parent at a time, with a fresh tree per call.
    uint32_t AddNode(uint32_t iParent, const TRef<IDatabase>& iDatabase,
                     TDatabaseTreeNodeType iNodeType, const std::string& iCaption,
                     bool iExpectChildren, TTimeValue iDuration,
                     const std::string& iData) override {
        // The braces follow the field order of TDatabaseNodeData, where the duration comes before
        // the expect-children flag, the reverse of the parameters.
        nodes.push_back({iDatabase, iNodeType, iCaption, iDuration, iExpectChildren, iData});
        // Handles are one-based: the first node gets 1, so no node shares the 0 that Children
        // passes as the parent.
        return static_cast<uint32_t>(nodes.size());
    }
    // Undoes the one-based handle. For 0 the unsigned subtraction wraps to the largest value, and
    // at() throws instead of reading outside the vector.
    TDatabaseNodeData GetDataOfNode(uint32_t iNode) override { return nodes.at(iNode - 1); }

    std::vector<TDatabaseNodeData> nodes;
};

// Gives each test its own database object over its own empty folder, not yet connected. A test
// first puts files there, then connects, because the folder is read on connecting.
class OnTheFlyDatabaseTest : public TMiscDatabaseFixture {
protected:
    void SetUp() override {
        TMiscDatabaseFixture::SetUp();
        m_root = m_folder.Path();
        m_database = NewDatabase<IOnTheFlyDatabase>("OnTheFly");
        // NewDatabase only records a failure and returns null for an unknown class ID; the fatal
        // assertion ends SetUp before the null reference is used.
        ASSERT_TRUE(m_database);
        m_database->SetDirectory(m_root);
    }
    void TearDown() override {
        // Dropped before the base class releases the instance's parts. Left to the member's
        // destructor, the database would be held until after that teardown.
        m_database = nullptr;
        TMiscDatabaseFixture::TearDown();
    }

    // b/Zed.mp3 (lame, title "Zed", genre "Rock"), a.flac (artist "Müller"), B.wav and b.wav,
    // notes.txt, a folder x.mp3 holding y.wav, and b/loop pointing back at the root.
    void MakeTree() {
        fs::create_directories(m_root + "/b");
        // A folder whose name ends in an audio extension: it has to be entered as a folder, not
        // read as a file.
        fs::create_directories(m_root + "/x.mp3");
        const std::string tone = " synth 0.2 sine 440";
        RunOrFail("sox -n -r 44100 -c 2 " + ShellQuote(m_root + "/zed.tmp.wav") + tone);
        // lame needs an input file, so a temporary wave is encoded and then removed; left behind,
        // it would turn up in the scan as a sixth item.
        RunOrFail("lame --quiet --tt Zed --tg Rock " + ShellQuote(m_root + "/zed.tmp.wav") + " " +
                  ShellQuote(m_root + "/b/Zed.mp3"));
        fs::remove(m_root + "/zed.tmp.wav");
        RunOrFail("sox -n --comment 'ARTIST=Müller' " + ShellQuote(m_root + "/a.flac") + tone);
        for (const char* name : {"B.wav", "b.wav", "x.mp3/y.wav"})
            MakeWave(name);
        WriteBytes(m_root + "/notes.txt", "not audio");
        // The target is relative to the folder holding the link, so ".." seen from b is the root
        // itself.
        fs::create_directory_symlink("..", m_root + "/b/loop");
        // A pipe with an audio name: reading its tags would wait for a writer for ever.
        ASSERT_EQ(mkfifo((m_root + "/pipe.mp3").c_str(), 0600), 0);
    }
    // The wave gets no title, so the database shows the file name without extension, "B" for
    // B.wav. Folders in the name must exist already.
    void MakeWave(const std::string& name) {
        RunOrFail("sox -n -r 44100 -c 1 " + ShellQuote(m_root + "/" + name) +
                  " synth 0.2 sine 330");
    }

    std::string CacheFile() const { return m_root + "/OnTheFlyCache.kvp"; }

    // Drops the connection and connects again within the call, so no clock advance is needed.
    // Whether the folder is scanned again depends on the cached and auto-rescan settings at that
    // moment.
    void Reconnect() {
        m_database->SetActive(false);
        m_database->SetActiveSync();
    }

    // The items of the database in its order (a search for everything).
    TRef<IPlaylist> AllItems() {
        TRef<IPlaylist> result = factory->CreatePlaylist();
        // The handler can be ignored because the search has finished when the call returns.
        m_database->SearchItems("", result);
        return result;
    }
    // File names relative to the root, in the database's order.
    std::vector<std::string> Files() { return Files(AllItems()); }
    std::vector<std::string> Files(const TRef<IPlaylist>& playlist) {
        std::vector<std::string> files;
        for (int32_t i = 0; i < playlist->GetCount(); ++i) {
            auto file = Supports<IFilePlaylistItem>(playlist->GetItem(i));
            // Cuts off the root and the slash after it: with root "/tmp/r", "/tmp/r/b/Zed.mp3"
            // becomes "b/Zed.mp3". An item that is no file item shows as "?", so a comparison
            // fails visibly instead of crashing.
            files.push_back(file ? file->GetFilename().substr(m_root.size() + 1) : "?");
        }
        return files;
    }
    // The zero-based position doubles as the item's database ID. A file that is not there gives
    // -1, which the database rejects as an ID, so Edit on it raises an error.
    int32_t PositionOf(const std::string& relative) {
        const std::vector<std::string> files = Files();
        auto at = std::find(files.begin(), files.end(), relative);
        return at == files.end() ? -1 : static_cast<int32_t>(at - files.begin());
    }
    // Sets the title and artists of the item of that file through the database.
    void Edit(const std::string& relative, const std::string& title,
              const std::vector<std::string>& artists) {
        TRef<IPlaylistItem> item =
            m_database->CreatePlaylistItem(std::to_string(PositionOf(relative)));
        item->SetTitle(title);
        // Cleared first so that the given artists replace those read from the file's tags; an
        // empty list leaves the item without an artist.
        item->GetArtists()->Clear();
        for (const std::string& artist : artists)
            item->GetArtists()->Add(artist);
        // The changes so far touched only this item object; the database takes them over with the
        // save.
        m_database->SavePlaylistItem(item);
    }
    std::vector<std::string> AddedLines() {
        std::vector<std::string> lines;
        for (const std::string& line : LogLines(lcStatus))
            if (line.starts_with("Adding to database: "))
                lines.push_back(line.substr(20));
        return lines;
    }
    std::vector<TDatabaseNodeData> Children(const TDatabaseNodeData& parent) {
        TRef<TOnTheFlyRecordingTree> tree(new TOnTheFlyRecordingTree());
        // The second reference points to the same recorder, so the nodes added through the
        // interface can be read from tree afterwards.
        m_database->FillDatabaseTree(TRef<IDatabaseTree>(tree.get()), 0, parent);
        return tree->nodes;
    }
    // Builds a parent by hand, without walking down from the root: the type is enough for the
    // fixed nodes, and an artist node also needs its caption.
    static TDatabaseNodeData Node(TDatabaseTreeNodeType type, const std::string& caption = "") {
        TDatabaseNodeData data;
        data.NodeType = type;
        data.Caption = caption;
        return data;
    }
    static std::vector<std::string> Captions(const std::vector<TDatabaseNodeData>& nodes) {
        std::vector<std::string> captions;
        for (const TDatabaseNodeData& node : nodes)
            captions.push_back(node.Caption);
        return captions;
    }

    // Separate from the base class's configuration folder, so the INI configuration stays out of
    // the scanned tree.
    TTempFolder m_folder;
    std::string m_root;
    TRef<IOnTheFlyDatabase> m_database;
};

// Names are ordered without regard to case and folders take their place among the files: "b" comes
// before "B.wav", which precedes "b.wav". The text file, the pipe and the link are absent. Tests
// rely on the positions, such as 0 for a.flac and 1 for b/Zed.mp3.
const std::vector<std::string> kOnTheFlyScanOrder = {"a.flac", "b/Zed.mp3", "B.wav", "b.wav",
                                                     "x.mp3/y.wav"};

TEST_F(OnTheFlyDatabaseTest, TheModuleRegistersBothKindsAfterTheMusicDatabases) {
    std::vector<std::string> kinds;
    for (const TRef<IFactoryClass>& databaseClass : factory->GetClasses(IDatabase::IID))
        kinds.push_back(databaseClass->GetClassID());
    EXPECT_EQ(kinds, (std::vector<std::string>{"OnTheFly", "iTunes"}));
    EXPECT_EQ(New<TMiscDatabasesModule>(Inst())->GetDescription(),
              "Miscellaneous Database Connections");
    auto place = [](std::string_view name) {
        // A name that is not in the list gets the list's size, so a missing music database module
        // fails the comparison below.
        return std::find(kModuleOrder.begin(), kModuleOrder.end(), name) - kModuleOrder.begin();
    };
    for (const char* before : {"TSQLDatabasesModule", "TDBLiteModule", "TDBProModule"})
        EXPECT_LT(place(before), place("TMiscDatabasesModule")) << before;
    TModuleCatalogue catalogue;
    RegisterDatabaseModules(catalogue);
    EXPECT_TRUE(catalogue.Knows("TMiscDatabasesModule"));
}

TEST_F(OnTheFlyDatabaseTest, TheClassAndItsSettings) {
    EXPECT_EQ(m_database->GetID(), "OnTheFly");
    EXPECT_EQ(m_database->GetUniqueID(), "OnTheFly: " + m_root);
    EXPECT_EQ(m_database->GetCaption(), m_root + " (on the fly)");
    EXPECT_TRUE(m_database->GetCapabilities().Contains(dcUpdateItem));
    // Updating items is offered only with the cache on, since that is where edits are kept between
    // connects.
    m_database->SetCached(false);
    EXPECT_TRUE(m_database->GetCapabilities().Empty());
    m_database->SetAutoRescan(false);
    m_database->SetCustomCaption("Jingles");
    EXPECT_EQ(m_database->GetCaption(), "Jingles");
    m_database->SaveConfig("database", "Database1");

    auto loaded = NewDatabase<IOnTheFlyDatabase>("OnTheFly");
    // A new object starts with both settings on. The saved values are both off, so the checks
    // after LoadConfig cannot pass on defaults.
    EXPECT_TRUE(loaded->GetCached());
    EXPECT_TRUE(loaded->GetAutoRescan());
    loaded->LoadConfig("database", "Database1");
    EXPECT_EQ(loaded->GetDirectory(), m_root);
    EXPECT_FALSE(loaded->GetCached());
    EXPECT_FALSE(loaded->GetAutoRescan());
    EXPECT_EQ(loaded->GetCaption(), "Jingles");
}

TEST_F(OnTheFlyDatabaseTest, AConnectScansTheTreeInNameOrderAndWritesTheCache) {
    MakeTree();
    m_database->SetActiveSync();
    EXPECT_EQ(Files(), kOnTheFlyScanOrder);
    EXPECT_EQ(AddedLines(),
              (std::vector<std::string>{"a.flac", "Zed.mp3", "B.wav", "b.wav", "y.wav"}));
    // The link back to the root is met once and not entered.
    const std::vector<std::string> warnings = LogLines(lcWarning);
    // Exactly one warning also means that the text file and the pipe were passed over silently.
    ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
    EXPECT_NE(warnings[0].find(m_root + "/b/loop"), std::string::npos) << warnings[0];
    ASSERT_TRUE(fs::is_regular_file(CacheFile()));
    TToolResult lint = RunTool("xmllint --noout " + ShellQuote(CacheFile()) + " 2>&1");
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
}

TEST_F(OnTheFlyDatabaseTest, TheSixtyFifthLevelIsNotEntered) {
    // The root is the first level; the folder 63 below it the 64th, the one below that the 65th.
    std::string relative;
    for (int depth = 1; depth <= 64; ++depth)
        relative += (depth > 1 ? "/d" : "d");
    // Each level after the first adds two characters, "/d". All 64 names take 127 characters;
    // cutting two leaves 63 names, which is level 64 counting the root.
    const std::string level64 = relative.substr(0, relative.size() - 2);
    fs::create_directories(m_root + "/" + relative);
    MakeWave(level64 + "/in.wav");
    MakeWave(relative + "/out.wav");
    m_database->SetActiveSync();
    EXPECT_EQ(Files(), (std::vector<std::string>{level64 + "/in.wav"}));
    // The depth limit is reported with the wording for a folder loop, naming the first folder not
    // entered.
    EXPECT_EQ(LogLines(lcWarning),
              (std::vector<std::string>{"Folder loop at " + m_root + "/" + relative}));
}

TEST_F(OnTheFlyDatabaseTest, AReconnectReadsTheCacheAndRescansOnlyWhenAsked) {
    MakeTree();
    m_database->SetActiveSync();
    MakeWave("c.wav");
    // With the cache on and rescanning off, a connect takes its items from the cache file alone.
    m_database->SetAutoRescan(false);
    const size_t addedBefore = AddedLines().size();
    Reconnect();
    EXPECT_EQ(Files(), kOnTheFlyScanOrder) << "the new file stays invisible";
    EXPECT_EQ(AddedLines().size(), addedBefore);

    m_database->SetAutoRescan(true);
    Reconnect();
    std::vector<std::string> expected = kOnTheFlyScanOrder;
    // A file found by a rescan goes to the end, not to its sorted place between b.wav and x.mp3,
    // so the known files keep their positions.
    expected.push_back("c.wav");
    EXPECT_EQ(Files(), expected);
    EXPECT_EQ(AddedLines().size(), addedBefore + 1);
    EXPECT_EQ(AddedLines().back(), "c.wav");
}

TEST_F(OnTheFlyDatabaseTest, ARenamedFileIsAddedAgainAndEditsOfOthersSurvive) {
    MakeTree();
    m_database->SetActiveSync();
    Edit("a.flac", "Edited", {"Someone"});
    fs::rename(m_root + "/b/Zed.mp3", m_root + "/b/Zoo.mp3");
    Reconnect();
    // A rename counts as one file gone and another one new: Zed leaves position 1, B.wav moves up
    // from 2 to 1, and Zoo is appended at 4.
    EXPECT_EQ(Files(),
              (std::vector<std::string>{"a.flac", "B.wav", "b.wav", "x.mp3/y.wav", "b/Zoo.mp3"}));
    TRef<IPlaylistItem> edited = m_database->CreatePlaylistItem("0");
    // The rescan keeps the stored data of a file it already knows; reading the tags again would
    // have brought back "a" and "Müller".
    EXPECT_EQ(edited->GetTitle(), "Edited");
    EXPECT_EQ(edited->GetArtistsString(), "Someone");
    // The edit reached the cache: without a rescan it is still there.
    m_database->SetAutoRescan(false);
    Reconnect();
    EXPECT_EQ(m_database->CreatePlaylistItem("0")->GetTitle(), "Edited");
}

TEST_F(OnTheFlyDatabaseTest, WithoutTheCacheNothingIsReadOrWrittenAndEditsLastUntilTheConnect) {
    MakeTree();
    // The garbage is a tripwire: reading it would make the connect fail, and writing would change
    // the bytes compared below.
    WriteBytes(CacheFile(), "garbage that no loader reads");
    m_database->SetCached(false);
    m_database->SetActiveSync();
    EXPECT_EQ(Files(), kOnTheFlyScanOrder);
    EXPECT_EQ(ReadBytes(CacheFile()), "garbage that no loader reads");
    Edit("a.flac", "Edited", {});
    EXPECT_EQ(m_database->CreatePlaylistItem("0")->GetTitle(), "Edited");
    EXPECT_EQ(ReadBytes(CacheFile()), "garbage that no loader reads");
    Reconnect();
    // The reconnect built the items from the files again, so the edit held only in memory is gone
    // and the title comes from the file name.
    EXPECT_EQ(m_database->CreatePlaylistItem("0")->GetTitle(), "a");
}

TEST_F(OnTheFlyDatabaseTest, AnEmptyDirectoryFailsEveryCycleUntilItIsSet) {
    MakeTree();
    m_database->SetDirectory("");
    m_database->SetActive(true);
    // SetActive only starts connecting; the attempts run on the manual clock, one per cycle. Two
    // advances therefore give two errors, and the state stays at connecting.
    clock.Advance(kDatabaseConnectCycleMs);
    clock.Advance(kDatabaseConnectCycleMs);
    EXPECT_EQ(m_database->GetState(), dsConnecting);
    // The two spaces after "to" are right: the caption starts with the directory, which is empty
    // here.
    EXPECT_EQ(CountLogLines(lcError, "Error connecting to  (on the fly): Directory not set."), 2u)
        << ::testing::PrintToString(LogLines(lcError));
    // No second SetActive is needed, as the next cycle tries again with the new directory.
    m_database->SetDirectory(m_root);
    clock.Advance(kDatabaseConnectCycleMs);
    EXPECT_EQ(m_database->GetState(), dsConnected);
    EXPECT_EQ(Files(), kOnTheFlyScanOrder);
}

TEST_F(OnTheFlyDatabaseTest, ACacheOfGarbageFailsTheConnectWithTheLoadersError) {
    MakeTree();
    WriteBytes(CacheFile(), "garbage that no loader reads");
    // Unlike the cyclic connect, the synchronous one raises the error to its caller and leaves the
    // database disconnected instead of trying again.
    const std::string error = ErrorText([&] { m_database->SetActiveSync(); });
    EXPECT_NE(error, "");
    EXPECT_EQ(m_database->GetErrorMessage(), error);
    EXPECT_EQ(m_database->GetState(), dsDisconnected);
    EXPECT_EQ(ReadBytes(CacheFile()), "garbage that no loader reads");
}

TEST_F(OnTheFlyDatabaseTest, ACacheThatCannotBeWrittenIsAWarningAndTheItemsAreThere) {
    MakeTree();
    // A folder in the cache file's place makes writing fail, yet it is not taken for an unreadable
    // cache, so the scan still runs.
    fs::create_directory(CacheFile());
    m_database->SetActiveSync();
    EXPECT_EQ(m_database->GetState(), dsConnected);
    EXPECT_EQ(Files(), kOnTheFlyScanOrder);
    EXPECT_EQ(CountLogLines(lcWarning, "Error writing cache file " + CacheFile() + ": "), 1u)
        << ::testing::PrintToString(LogLines(lcWarning));
    // An edit cannot reach the cache either: the save says so.
    TRef<IPlaylistItem> item = m_database->CreatePlaylistItem("0");
    item->SetTitle("Edited");
    EXPECT_NE(ErrorText([&] { m_database->SavePlaylistItem(item); }), "");
}

TEST_F(OnTheFlyDatabaseTest, SearchLooksAtTitleArtistsAndAttributeValuesWithoutCase) {
    MakeTree();
    m_database->SetActiveSync();
    const struct {
        std::string text;
        // Expected files in database order. "MÜLLER" must find "Müller", so ignoring case has to
        // work beyond ASCII letters.
        std::vector<std::string> files;
    } cases[] = {
        {"", kOnTheFlyScanOrder}, {"zed", {"b/Zed.mp3"}},  {"MÜLLER", {"a.flac"}},
        {"rock", {"b/Zed.mp3"}},  {"nothing like it", {}},
    };
    for (const auto& c : cases) {
        TRef<IPlaylist> result = factory->CreatePlaylist();
        TRef<IDatabaseSearchHandler> handler = m_database->SearchItems(c.text, result);
        EXPECT_FALSE(handler->IsActive());
        EXPECT_EQ(Files(result), c.files) << c.text;
        for (int32_t i = 0; i < result->GetCount(); ++i) {
            TRef<IPlaylistItem> hit = result->GetItem(i);
            EXPECT_EQ(hit->GetDatabase(), "OnTheFly: " + m_root);
            // A hit carries its position in the whole database, not in the result: the single hit
            // for "rock" is item 0 of the result but has the ID "1".
            EXPECT_EQ(hit->GetDatabaseID(), std::to_string(PositionOf(Files(result)[i])));
        }
    }
    // The "rock" hit came from the attribute, not from title or artist.
    TRef<IPlaylistItem> zed = m_database->CreatePlaylistItem("1");
    EXPECT_EQ(zed->GetTitle(), "Zed");
    EXPECT_EQ(zed->GetArtistsString(), "");
    EXPECT_EQ(m_database->CreatePlaylistItem("0")->GetArtistsString(), "Müller");
}

TEST_F(OnTheFlyDatabaseTest, TheTreeListsArtistsAndFilesOnceEach) {
    for (const char* name : {"t1.wav", "t2.wav", "t3.wav", "t4.wav", "t5.wav", "t6.wav"})
        MakeWave(name);
    m_database->SetActiveSync();
    // The edits set up the merging cases: t1 and t2 agree in title and artist, t3 and t4 have
    // artists that differ only in case, and t5 and t6 have none.
    Edit("t1.wav", "Song", {"A"});
    Edit("t2.wav", "Song", {"A"});
    Edit("t3.wav", "Upper", {"A", "B"});
    Edit("t4.wav", "Lower", {"a", "b"});
    Edit("t5.wav", "Lonely", {});
    Edit("t6.wav", "Alone", {});

    const std::vector<TDatabaseNodeData> root = Children(Node(ntRoot));
    ASSERT_EQ(Captions(root), (std::vector<std::string>{"Artists", "All Files"}));
    // This database's own node types: 129 is the artists folder, 130 the folder of all files, and
    // 131 a single artist.
    EXPECT_EQ(root[0].NodeType, 129);
    EXPECT_EQ(root[1].NodeType, 130);
    EXPECT_TRUE(root[0].ExpectChildren && root[1].ExpectChildren);

    const std::vector<TDatabaseNodeData> artists = Children(Node(129));
    // "A/B" and "a/b" share one node, with the spelling of t3, while a file by A and B is not
    // listed under A alone.
    EXPECT_EQ(Captions(artists), (std::vector<std::string>{"(no artist)", "A", "A/B"}));
    for (const TDatabaseNodeData& artist : artists)
        EXPECT_EQ(artist.NodeType, 131);

    const std::vector<TDatabaseNodeData> all = Children(Node(130));
    // Six files give five nodes because the two songs with the same caption are shown once. The
    // caption drops the " - " when there is no artist.
    EXPECT_EQ(Captions(all), (std::vector<std::string>{"Alone", "Lonely", "Lower - a/b", "Song - A",
                                                       "Upper - A/B"}));
    for (const TDatabaseNodeData& file : all) {
        EXPECT_EQ(file.NodeType, ntItem);
        EXPECT_FALSE(file.ExpectChildren);
        EXPECT_NEAR(file.Duration, 0.2, 0.01) << file.Caption; // the sox tone's length
        // Data holds the item's ID. "Song - A" is cut to "Song"; in "Lonely" nothing is found,
        // npos keeps the whole text, and both match the title.
        EXPECT_EQ(m_database->CreatePlaylistItem(file.Data)->GetTitle() + " - ",
                  file.Caption.substr(0, file.Caption.find(" - ")) + " - ");
    }

    const std::map<std::string, std::vector<std::string>> byArtist = {
        {"(no artist)", {"Alone", "Lonely"}},
        {"A", {"Song"}},
        {"A/B", {"Lower", "Upper"}},
    };
    // The database finds an artist's files from the caption alone, and below an artist the
    // captions are bare titles.
    for (const auto& [artist, titles] : byArtist)
        EXPECT_EQ(Captions(Children(Node(131, artist))), titles) << artist;
}

TEST_F(OnTheFlyDatabaseTest, IDsThatAreNoPositionChangeNothing) {
    MakeTree();
    m_database->SetActiveSync();
    const std::string cacheBefore = ReadBytes(CacheFile());
    TRef<IPlaylistItem> item = m_database->CreatePlaylistItem("0");
    item->SetTitle("Changed");
    // Five items make 0 to 4 the valid IDs. " 1" and "0x1" are there because lenient number
    // parsing would accept them; the whole text must be a plain number.
    for (const char* id : {"99", "-1", "abc", "", " 1", "0x1"}) {
        EXPECT_NE(ErrorText([&] { m_database->CreatePlaylistItem(id); }), "") << id;
        // The same changed item is aimed at each bad ID in turn; a save that fell back to some
        // position would show up as "Changed" in the checks after the loop.
        item->SetDatabaseID(id);
        EXPECT_NE(ErrorText([&] { m_database->SavePlaylistItem(item); }), "") << id;
    }
    EXPECT_EQ(Files(), kOnTheFlyScanOrder);
    EXPECT_EQ(m_database->CreatePlaylistItem("0")->GetTitle(), "a");
    EXPECT_EQ(ReadBytes(CacheFile()), cacheBefore);
}

TEST_F(OnTheFlyDatabaseTest, ASaveAtAPositionThatNowHoldsAnotherFileIsRefused) {
    MakeTree();
    m_database->SetActiveSync();
    TRef<IPlaylistItem> zed = m_database->CreatePlaylistItem("1");
    zed->SetTitle("Zed edited");
    fs::remove(m_root + "/b/Zed.mp3");
    // The rescan drops Zed and moves B.wav to position 1, the ID that the item still held by the
    // test carries.
    Reconnect();
    ASSERT_EQ(Files()[1], "B.wav");
    // The position is valid, so the refusal must come from the item's file differing from the one
    // stored there; otherwise B.wav would receive Zed's data.
    EXPECT_EQ(ErrorText([&] { m_database->SavePlaylistItem(zed); }), "Invalid item.");
    EXPECT_EQ(m_database->CreatePlaylistItem("1")->GetTitle(), "B");
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.flac", "B.wav", "b.wav", "x.mp3/y.wav"}));
}

} // namespace
} // namespace kestrova::test
