// The music-library database over library files written at test time by Python's plistlib in the
// real property-list format (DOCTYPE, integers, dates, booleans): locations, path substitution,
// connect failures, the browser tree, playlists of an hour and by position, and search.

#include "core/date_time.h"
#include "db/misc/itunes_database.h"
#include "misc_database_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace kestrova::test {
namespace {

// An empty artist, album, genre or location, or a track number of 0, leaves that key out of the
// written library. The total time is in milliseconds: 175500 becomes a duration of 175.5 seconds.
struct TiTunesTestTrack {
    int id;
    std::string name;
    std::string artist;
    std::string album;
    std::string genre;
    int trackNumber;
    int64_t totalTime;
    std::string location;
};

// The IDs are written without being checked against the tracks, so a playlist can refer to a track
// the library does not have.
struct TiTunesTestPlaylist {
    std::string name;
    std::vector<int> trackIDs;
};

// Escapes quotes and backslashes, so C:\Music becomes "C:\\Music". Other bytes pass unchanged:
// UTF-8 text is fine, but a line break would make the JSON invalid, so test data must not contain
// one.
std::string iTunesTestJSON(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Reads the table as JSON and writes it with plistlib, with the fields a real library has
// besides the ones the database reads.
constexpr const char* kiTunesPlistScript = R"(import datetime, json, plistlib, sys
table = json.load(open(sys.argv[1], encoding="utf-8"))
library = {"Major Version": 1, "Minor Version": 1, "Date": datetime.datetime(2012, 3, 1, 12, 0),
           "Application Version": "10.6", "Show Content Ratings": True,
           "Music Folder": "file://localhost/C:/Music/"}
if table["tracks"] is not None:
    tracks = {}
    for t in table["tracks"]:
        entry = {"Track ID": t["id"], "Name": t["name"], "Kind": "MPEG audio file",
                 "Total Time": t["totalTime"], "Date Added": datetime.datetime(2011, 5, 4, 3, 2, 1),
                 "Bit Rate": 192, "Persistent ID": "%016X" % t["id"], "Disabled": False}
        for key, field in (("Artist", "artist"), ("Album", "album"), ("Genre", "genre"),
                           ("Location", "location")):
            if t[field]:
                entry[key] = t[field]
        if t["trackNumber"]:
            entry["Track Number"] = t["trackNumber"]
        tracks[str(t["id"])] = entry
    library["Tracks"] = tracks
library["Playlists"] = [{"Name": p["name"], "Playlist ID": 1000 + i, "All Items": True,
                         "Playlist Items": [{"Track ID": t} for t in p["tracks"]]}
                        for i, p in enumerate(table["playlists"])]
with open(sys.argv[2], "wb") as out:
    plistlib.dump(library, out, fmt=plistlib.FMT_XML)
)";

// Records the nodes a database adds below one parent.
class TiTunesRecordingTree final : public TRefCounted, public IDatabaseTree {
public:
    // The parent number is ignored, since each tree made here receives the children of a single
    // parent. The returned number is the node's position counted from 1.
    uint32_t AddNode(uint32_t, const TRef<IDatabase>& iDatabase, TDatabaseTreeNodeType iNodeType,
                     const std::string& iCaption, bool iExpectChildren, TTimeValue iDuration,
                     const std::string& iData) override {
        nodes.push_back({iDatabase, iNodeType, iCaption, iDuration, iExpectChildren, iData});
        return static_cast<uint32_t>(nodes.size());
    }
    // Node numbers start at 1. Number 0 wraps round to a huge index, and at() raises an exception
    // for it instead of reading outside the list.
    TDatabaseNodeData GetDataOfNode(uint32_t iNode) override { return nodes.at(iNode - 1); }

    std::vector<TDatabaseNodeData> nodes;
};

// Each track has a part to play. Abba and ABBA differ in case, Honey comes before Waterloo both by
// name and by track number 3 against 12, and Intro has neither artist, album nor genre. Anthem has
// an artist but no album.
const std::vector<TiTunesTestTrack> kiTunesSixTracks = {
    {11, "Waterloo", "Abba", "Waterloo", "Pop", 12, 166000, "file://localhost/m/waterloo.mp3"},
    {12, "Honey", "Abba", "Waterloo", "Pop", 3, 175500, "file://localhost/m/honey.mp3"},
    {13, "SOS", "ABBA", "Abba", "Pop", 1, 202000, "file://localhost/m/sos.mp3"},
    {14, "Aria", "Callas", "Arias", "Classical", 2, 300000, "file://localhost/m/aria.mp3"},
    {15, "Intro", "", "", "", 0, 1000, "file://localhost/m/intro.mp3"},
    {16, "Anthem", "Band", "", "Pop", 0, 200000, "file://localhost/m/anthem.mp3"},
};

// The second playlist fits the name pattern for 6 o'clock on 15 March 2012 and contains track 99,
// which does not exist. The first and the last differ in case alone, so one of them has to be
// dropped.
const std::vector<TiTunesTestPlaylist> kiTunesPlaylists = {
    {"Morning", {12, 11}},
    {"Kestrova-2012-03-15-06", {13, 99, 11, 14}},
    {"afternoon", {15}},
    {"MORNING", {16}},
};

class iTunesDatabaseTest : public TMiscDatabaseFixture {
protected:
    // The base fixture is set up first because the database is created through it. The library
    // path is set here although the file does not exist yet; each test decides what to write
    // there, or whether to write it.
    void SetUp() override {
        TMiscDatabaseFixture::SetUp();
        m_database = NewDatabase<IiTunesDatabase>("iTunes");
        ASSERT_TRUE(m_database);
        m_database->SetMusicLibrary(m_folder.File("library.xml"));
    }
    // Lets go of the database while the base fixture's objects still exist, and only then has the
    // base clean up.
    void TearDown() override {
        m_database = nullptr;
        TMiscDatabaseFixture::TearDown();
    }

    // Writes the library file; without tracks the "Tracks" key is left out.
    void WriteLibrary(const std::optional<std::vector<TiTunesTestTrack>>& tracks,
                      const std::vector<TiTunesTestPlaylist>& playlists) {
        // Builds a JSON table by hand, which the Python script turns into a property list. A null
        // for the tracks makes the script leave out the "Tracks" key, which is not the same as an
        // empty list.
        std::string json = "{\"tracks\": ";
        if (!tracks) {
            json += "null";
        } else {
            json += "[";
            // The first element is recognised by its address, to leave out the comma before it.
            // This needs the loop variable to be a reference; a copy would have another address
            // and put a comma in front of the first track.
            for (const TiTunesTestTrack& t : *tracks)
                json += (&t == &tracks->front() ? "" : ",") + std::string("{\"id\":") +
                        std::to_string(t.id) + ",\"name\":" + iTunesTestJSON(t.name) +
                        ",\"artist\":" + iTunesTestJSON(t.artist) +
                        ",\"album\":" + iTunesTestJSON(t.album) +
                        ",\"genre\":" + iTunesTestJSON(t.genre) +
                        ",\"trackNumber\":" + std::to_string(t.trackNumber) +
                        ",\"totalTime\":" + std::to_string(t.totalTime) +
                        ",\"location\":" + iTunesTestJSON(t.location) + "}";
            json += "]";
        }
        json += ",\"playlists\":[";
        for (const TiTunesTestPlaylist& p : playlists) {
            json += (&p == &playlists.front() ? "" : ",") + std::string("{\"name\":") +
                    iTunesTestJSON(p.name) + ",\"tracks\":[";
            for (size_t i = 0; i < p.trackIDs.size(); ++i)
                json += (i ? "," : "") + std::to_string(p.trackIDs[i]);
            json += "]}";
        }
        json += "]}";
        // The table and the script are files in the test's folder, and the script gets the paths
        // as arguments. It writes to the path set in the database, so a later change of that
        // setting also moves the output.
        WriteBytes(m_folder.File("table.json"), json);
        WriteBytes(m_folder.File("write_plist.py"), kiTunesPlistScript);
        RunOrFail("python3 " + ShellQuote(m_folder.File("write_plist.py")) + " " +
                  ShellQuote(m_folder.File("table.json")) + " " +
                  ShellQuote(m_database->GetMusicLibrary()));
    }
    // The file has to be complete before the connect, because the library is read at that point.
    void ConnectToSixTracks() {
        WriteLibrary(kiTunesSixTracks, kiTunesPlaylists);
        m_database->SetActiveSync();
    }

    std::string PathOf(const std::string& trackID) {
        // A track that gives an item of another kind shows up as "?". For an ID the database does
        // not know, CreatePlaylistItem raises an error, and that error passes through to the
        // caller.
        auto file = Supports<IFilePlaylistItem>(m_database->CreatePlaylistItem(trackID));
        return file ? file->GetFilename() : "?";
    }
    static std::vector<std::string> Titles(const TRef<IPlaylist>& playlist) {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < playlist->GetCount(); ++i)
            titles.push_back(playlist->GetItem(i)->GetTitle());
        return titles;
    }
    // Asks the database for the children of a made-up parent. A node is described by its type and
    // data alone, so a level of the tree can be tested without opening the levels above it.
    std::vector<TDatabaseNodeData> Children(TDatabaseTreeNodeType type, const std::string& data) {
        TRef<TiTunesRecordingTree> tree(new TiTunesRecordingTree());
        TDatabaseNodeData parent;
        parent.NodeType = type;
        parent.Data = data;
        m_database->FillDatabaseTree(TRef<IDatabaseTree>(tree.get()), 0, parent);
        // Returned as a copy, since the recording tree ends with this function.
        return tree->nodes;
    }
    // "caption|type|data" of each child.
    std::vector<std::string> Rows(TDatabaseTreeNodeType type, const std::string& data = "") {
        std::vector<std::string> rows;
        for (const TDatabaseNodeData& node : Children(type, data))
            rows.push_back(node.Caption + "|" + std::to_string(node.NodeType) + "|" + node.Data);
        return rows;
    }
    // The captions of the children.
    std::vector<std::string> Captions(TDatabaseTreeNodeType type, const std::string& data = "") {
        std::vector<std::string> captions;
        for (const TDatabaseNodeData& node : Children(type, data))
            captions.push_back(node.Caption);
        return captions;
    }

    TTempFolder m_folder;
    TRef<IiTunesDatabase> m_database;
};

TEST_F(iTunesDatabaseTest, TheClassAndItsSettings) {
    EXPECT_EQ(m_database->GetID(), "iTunes");
    EXPECT_EQ(m_database->GetCaption(), "iTunes");
    // The unique ID contains the library path, so two databases of this kind with different
    // libraries can be told apart.
    EXPECT_EQ(m_database->GetUniqueID(), "iTunes:" + m_folder.File("library.xml"));
    EXPECT_TRUE(m_database->GetCapabilities().Empty());
    EXPECT_EQ(m_database->GetPlaylistPattern(), "Kestrova-%Y-%M-%D-%h");
    m_database->SetSubstPathFrom("C:\\Music");
    m_database->SetSubstPathTo("/srv/music");
    m_database->SaveConfig("database", "Database2");

    auto loaded = NewDatabase<IiTunesDatabase>("iTunes");
    // Overwritten by the load: SaveConfig stored the first database's pattern, so its key is there
    // and the saved text replaces this one.
    loaded->SetPlaylistPattern("kept when the key is missing");
    loaded->LoadConfig("database", "Database2");
    EXPECT_EQ(loaded->GetMusicLibrary(), m_folder.File("library.xml"));
    EXPECT_EQ(loaded->GetSubstPathFrom(), "C:\\Music");
    EXPECT_EQ(loaded->GetSubstPathTo(), "/srv/music");
    EXPECT_EQ(loaded->GetPlaylistPattern(), "Kestrova-%Y-%M-%D-%h");
}

// The music folder comes from the user's folder settings if there are any, and from ~/Music
// otherwise. The environment is passed in as a function, so the test does not depend on the real
// user's settings.
TEST_F(iTunesDatabaseTest, TheDefaultLibraryIsTheOneInTheUsersMusicFolder) {
    TTempFolder home;
    const std::string library = "/iTunes/iTunes Music Library.xml";
    std::map<std::string, std::string> environment = {{"HOME", home.Path()}};
    // Reads the map at the time of the call, so a variable set later counts for the next look-up.
    // A name that is not in the map gives an empty text.
    const TiTunesEnvironment lookUp = [&](const char* name) { return environment[name]; };
    std::filesystem::create_directories(home.File("Music/iTunes"));
    std::filesystem::create_directories(home.File("Sounds/iTunes"));
    std::filesystem::create_directories(home.File("settings"));
    WriteBytes(home.File("settings/user-dirs.dirs"),
               "# written by the test\nXDG_MUSIC_DIR=\"$HOME/Sounds\"\n");
    WriteBytes(home.File("Music") + library, "<plist/>");
    EXPECT_EQ(DefaultiTunesMusicLibrary(lookUp), home.File("Music") + library)
        << "without folder settings: ~/Music";
    environment["XDG_CONFIG_HOME"] = home.File("settings");
    // The settings now name Sounds as the music folder, and there is no library in it yet. The
    // result is empty, without falling back to the library that does exist under Music.
    EXPECT_EQ(DefaultiTunesMusicLibrary(lookUp), "") << "no file in the music folder yet";
    WriteBytes(home.File("Sounds") + library, "<plist/>");
    EXPECT_EQ(DefaultiTunesMusicLibrary(lookUp), home.File("Sounds") + library);
}

TEST_F(iTunesDatabaseTest, LocationsBecomeLocalPathsAndOtherLocationsAreLeftOut) {
    // A drive path loses the slash in front of the letter, and a path without a drive keeps it. A
    // plus sign stays a plus sign, and a percent sign without two hex digits after it stays as it
    // is. A zero byte, another scheme or a host other than localhost rules the location out.
    const struct {
        std::string location;
        std::string path; // empty: left out with a warning
    } cases[] = {
        {"file://localhost/C:/My%20Music/a+b.mp3", "C:/My Music/a+b.mp3"},
        {"file://localhost/home/u/M%C3%BCller.mp3", "/home/u/Müller.mp3"},
        {"file://localhost/x/100%zz.mp3", "/x/100%zz.mp3"},
        {"file://localhost/x/end%4", "/x/end%4"},
        {"file://localhost/x/nul%00.mp3", ""},
        {"http://radio.example/stream", ""},
        {"file://nas/music/x.mp3", ""},
    };
    std::vector<TiTunesTestTrack> tracks;
    // The list's size before the insertion gives the ID, so case i becomes track 100 + i. The loop
    // below counts on this to find the track again.
    for (const auto& c : cases)
        tracks.push_back(
            {static_cast<int>(100 + tracks.size()), "T", "", "", "", 0, 1000, c.location});
    WriteLibrary(tracks, {});
    m_database->SetActiveSync();
    std::vector<std::string> expectedWarnings;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string id = std::to_string(100 + i);
        if (cases[i].path.empty()) {
            // A track without a usable location is left out of the library altogether, so its ID
            // is as unknown as one that was never there.
            EXPECT_NE(ErrorText([&] { m_database->CreatePlaylistItem(id); }), "") << id;
            expectedWarnings.push_back("iTunes: No or invalid Location value: " +
                                       cases[i].location);
        } else {
            EXPECT_EQ(PathOf(id), cases[i].path) << cases[i].location;
        }
    }
    // The whole list is compared, so a warning about one of the good locations would fail as well.
    EXPECT_EQ(LogLines(lcWarning), expectedWarnings);
}

TEST_F(iTunesDatabaseTest, TheSubstitutedPrefixIsMatchedWithoutCaseAndWithEitherSlash) {
    // SubstitutePath is reached through the concrete class here, so the rule can be tried without
    // writing a library for each path.
    auto database = Supports<TiTunesDatabase>(m_database);
    ASSERT_TRUE(database);
    m_database->SetSubstPathFrom("C:\\Music");
    m_database->SetSubstPathTo("/srv/music");
    const struct {
        std::string path;
        std::string played;
    } cases[] = {
        {"c:/music/x.mp3", "/srv/music/x.mp3"},
        {"C:/MUSIC/sub/y.mp3", "/srv/music/sub/y.mp3"},
        {"D:/music/x.mp3", "D:/music/x.mp3"},
        {"c:/mus", "c:/mus"},
    };
    // With "C:\Music" replaced by "/srv/music", "c:/music/x.mp3" keeps "/x.mp3" and becomes
    // "/srv/music/x.mp3". A path on another drive, or one shorter than the prefix, comes back
    // unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(database->SubstitutePath(c.path), c.played) << c.path;
    m_database->SetSubstPathFrom("");
    // An empty prefix switches the substitution off; it does not count as fitting each path.
    EXPECT_EQ(database->SubstitutePath("c:/music/x.mp3"), "c:/music/x.mp3");

    // And the item of a track is made for the substituted path.
    m_database->SetSubstPathFrom("C:\\Music");
    WriteLibrary(std::vector<TiTunesTestTrack>{{7, "X", "Artist", "", "", 0, 61500,
                                                "file://localhost/c:/music/x.mp3"}},
                 {});
    m_database->SetActiveSync();
    TRef<IPlaylistItem> item = m_database->CreatePlaylistItem("7");
    EXPECT_EQ(Supports<IFilePlaylistItem>(item)->GetFilename(), "/srv/music/x.mp3");
    EXPECT_EQ(item->GetTitle(), "X");
    EXPECT_EQ(item->GetArtistsString(), "Artist");
    // The library gives 61500 milliseconds, and the item counts in seconds.
    EXPECT_DOUBLE_EQ(item->GetDuration(), 61.5);
    EXPECT_EQ(item->GetDatabase(), "iTunes:" + m_folder.File("library.xml"));
    EXPECT_EQ(item->GetDatabaseID(), "7");
    EXPECT_NE(ErrorText([&] { m_database->CreatePlaylistItem("8"); }), "");
}

TEST_F(iTunesDatabaseTest, ALibraryThatCannotBeReadFailsTheConnectAndIsTriedAgain) {
    // The first of three failures: no file yet, then a file that is not XML, then a valid property
    // list without a Tracks node.
    const std::string missing = ErrorText([&] { m_database->SetActiveSync(); });
    EXPECT_NE(missing, "");
    WriteBytes(m_database->GetMusicLibrary(), "this is not XML");
    EXPECT_NE(ErrorText([&] { m_database->SetActiveSync(); }), "");
    WriteLibrary(std::nullopt, kiTunesPlaylists);
    EXPECT_EQ(ErrorText([&] { m_database->SetActiveSync(); }), "iTunes: No Tracks node found.");
    // A failed direct connect leaves the database disconnected, not in some state in between.
    EXPECT_EQ(m_database->GetState(), dsDisconnected);

    // From here the database connects by itself, driven by the test's clock. Each of the two
    // cycles makes one attempt, so the same error is logged twice.
    m_database->SetActive(true);
    clock.Advance(kDatabaseConnectCycleMs);
    clock.Advance(kDatabaseConnectCycleMs);
    EXPECT_EQ(CountLogLines(lcError, "Error connecting to iTunes: iTunes: No Tracks node found."),
              2u)
        << ::testing::PrintToString(LogLines(lcError));
    // The file is made good while the database keeps trying. The next cycle has to connect without
    // another call to SetActive.
    WriteLibrary(kiTunesSixTracks, kiTunesPlaylists);
    clock.Advance(kDatabaseConnectCycleMs);
    EXPECT_EQ(m_database->GetState(), dsConnected);
}

TEST_F(iTunesDatabaseTest, TheTreeWalksPlaylistsArtistsAlbumsSongsAndGenres) {
    ConnectToSixTracks();
    // The first column is the caption, the second the node type and the third the data. The
    // numbers are written out, so a change of a node type's value would show here.
    EXPECT_EQ(Rows(ntRoot), (std::vector<std::string>{"Playlists|2|", "Artists|129|", "Albums|131|",
                                                      "Songs|133|", "Genres|136|"}));
    for (const TDatabaseNodeData& node : Children(ntRoot, ""))
        EXPECT_TRUE(node.ExpectChildren);
    // A second "Morning" (any case) is dropped; the data is the position.
    EXPECT_EQ(Rows(2), (std::vector<std::string>{"afternoon|3|0", "Kestrova-2012-03-15-06|3|1",
                                                 "Morning|3|2"}));
    // Position 2 is "Morning" after sorting. Its tracks come in playlist order, 12 before 11, and
    // the first of the two spellings is the one that was kept.
    EXPECT_EQ(Captions(3, "2"), (std::vector<std::string>{"Honey", "Waterloo"}));
    EXPECT_EQ(Captions(3, "1"), (std::vector<std::string>{"SOS", "Waterloo", "Aria"}))
        << "an unknown track ID is skipped";

    // "Abba" and "ABBA" give one row, which lists only the exact spelling's tracks.
    EXPECT_EQ(Rows(129), (std::vector<std::string>{"All|133|", "Abba|130|Abba", "Band|130|Band",
                                                   "Callas|130|Callas"}));
    // The data of an album row holds the artist and the album joined by a comma, as the next level
    // needs both to find its songs.
    EXPECT_EQ(Rows(130, "Abba"),
              (std::vector<std::string>{"All|134|Abba", "Waterloo|135|Abba,Waterloo"}));
    EXPECT_EQ(Captions(134, "Abba"), (std::vector<std::string>{"Honey", "Waterloo"}));
    // Asking with the other spelling finds the track that the merged row does not list.
    EXPECT_EQ(Captions(134, "ABBA"), (std::vector<std::string>{"SOS"}));
    // Track 3 before track 12.
    EXPECT_EQ(Captions(135, "Abba,Waterloo"), (std::vector<std::string>{"Honey", "Waterloo"}));
    // Tracks without an album get no row of their own; Intro and Anthem are reached through "All"
    // and the song list.
    EXPECT_EQ(Rows(131), (std::vector<std::string>{"All|133|", "Abba|132|Abba", "Arias|132|Arias",
                                                   "Waterloo|132|Waterloo"}));
    EXPECT_EQ(Captions(132, "Waterloo"), (std::vector<std::string>{"Honey", "Waterloo"}));
    // Sorted by title, not in library order, and including the track that has neither artist nor
    // album.
    EXPECT_EQ(Captions(133),
              (std::vector<std::string>{"Anthem", "Aria", "Honey", "Intro", "SOS", "Waterloo"}));

    // Genres -> genre -> artist -> album reaches the songs.
    EXPECT_EQ(Rows(136),
              (std::vector<std::string>{"All|129|", "Classical|137|Classical", "Pop|137|Pop"}));
    // Each level adds its own text to the data of its parent: "Pop" becomes "Pop,Abba" here and
    // "Pop,Abba,Waterloo" one level down. The "All" row hands on the parent's data unchanged and
    // differs by its type.
    EXPECT_EQ(Rows(137, "Pop"),
              (std::vector<std::string>{"All|138|Pop", "Abba|139|Pop,Abba", "Band|139|Pop,Band"}));
    EXPECT_EQ(Rows(139, "Pop,Abba"),
              (std::vector<std::string>{"All|141|Pop,Abba", "Waterloo|140|Pop,Abba,Waterloo"}));
    EXPECT_EQ(Captions(140, "Pop,Abba,Waterloo"), (std::vector<std::string>{"Honey", "Waterloo"}));
    EXPECT_EQ(Captions(141, "Pop,Abba"), (std::vector<std::string>{"Honey", "Waterloo"}));
    // The "All" row below a genre leads to the albums of all its artists, so their data has the
    // genre and the album but no artist.
    EXPECT_EQ(Rows(138, "Pop"), (std::vector<std::string>{"All|142|Pop", "Abba|143|Pop,Abba",
                                                          "Waterloo|143|Pop,Waterloo"}));
    EXPECT_EQ(Captions(142, "Pop"),
              (std::vector<std::string>{"Anthem", "Honey", "SOS", "Waterloo"}));
    EXPECT_EQ(Captions(143, "Pop,Waterloo"), (std::vector<std::string>{"Honey", "Waterloo"}));

    // Rows whose data holds a wrong number of texts show nothing.
    const struct {
        // Each type expects a fixed number of comma-separated texts. Type 135 needs two, so both
        // one and three give an empty list and no error.
        TDatabaseTreeNodeType type;
        std::string data;
    } wrongCounts[] = {{135, "Abba"}, {135, "Abba,Waterloo,x"}, {139, "Pop"}, {140, "Pop,Abba"},
                       {141, "Pop"},  {143, "Pop,Waterloo,x"}};
    for (const auto& c : wrongCounts)
        EXPECT_TRUE(Children(c.type, c.data).empty()) << int(c.type) << " " << c.data;

    // Song rows: duration in seconds and the track ID.
    const std::vector<TDatabaseNodeData> songs = Children(134, "Abba");
    // Asserted because the lines below use the first entry.
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(songs[0].NodeType, ntItem);
    EXPECT_FALSE(songs[0].ExpectChildren);
    // 175500 milliseconds in the library are 175.5 seconds in the tree.
    EXPECT_DOUBLE_EQ(songs[0].Duration, 175.5);
    EXPECT_EQ(songs[0].Data, "12");
}

TEST_F(iTunesDatabaseTest, ThePlaylistOfAnHourAndPlaylistsByPosition) {
    ConnectToSixTracks();
    const TDateTime six = EncodeDateTime({.Year = 2012, .Month = 3, .Day = 15, .Hour = 6});
    // The pattern "Kestrova-%Y-%M-%D-%h" gives "Kestrova-2012-03-15-06" for this hour, with month,
    // day and hour filled up to two digits. Track 99 of that playlist is unknown and simply
    // missing from the result.
    EXPECT_EQ(Titles(m_database->GetPlaylist(six, 0)),
              (std::vector<std::string>{"SOS", "Waterloo", "Aria"}));
    // An hour without a playlist of its own gives an empty playlist, not an error.
    EXPECT_EQ(
        m_database->GetPlaylist(EncodeDateTime({.Year = 2012, .Month = 3, .Day = 15, .Hour = 7}), 0)
            ->GetCount(),
        0);
    EXPECT_EQ(Titles(m_database->GetPlaylistByID("1")),
              (std::vector<std::string>{"SOS", "Waterloo", "Aria"}));
    // The ID is the position in the sorted list the tree shows, where "afternoon" comes first, and
    // not the position in the file.
    EXPECT_EQ(Titles(m_database->GetPlaylistByID("0")), (std::vector<std::string>{"Intro"}));
    // Dropping the second "Morning" leaves positions 0 to 2, so "3" is the first one past the end.
    // Negative numbers and text that is no number end in the same error, which repeats the ID as
    // given.
    for (const char* id : {"3", "7", "-1", "x"})
        EXPECT_EQ(ErrorText([&] { m_database->GetPlaylistByID(id); }),
                  std::string("Invalid playlist id: ") + id);
}

TEST_F(iTunesDatabaseTest, SearchFindsNameAndArtistWithoutCaseAndItemsCannotBeSaved) {
    ConnectToSixTracks();
    // "abba" is found in the artist regardless of case, which brings in SOS by ABBA. The empty
    // text finds each track, and the results keep library order. "pop" finds nothing because the
    // genre is not searched.
    const struct {
        std::string text;
        std::vector<std::string> titles;
    } cases[] = {
        {"abba", {"Waterloo", "Honey", "SOS"}},
        {"", {"Waterloo", "Honey", "SOS", "Aria", "Intro", "Anthem"}},
        {"ARI", {"Aria"}},
        {"pop", {}},
    };
    for (const auto& c : cases) {
        TRef<IPlaylist> result = factory->CreatePlaylist();
        // The search is complete when the call returns, so the returned object is already inactive
        // and the result can be read at once.
        EXPECT_FALSE(m_database->SearchItems(c.text, result)->IsActive());
        EXPECT_EQ(Titles(result), c.titles) << c.text;
    }
    TRef<IPlaylistItem> item = m_database->CreatePlaylistItem("11");
    EXPECT_EQ(ErrorText([&] { m_database->SavePlaylistItem(item); }), "not implemented");
}

TEST(iTunesLibraryText, DecodeURLText) {
    // In "%%41" the first percent sign is followed by "%4", which is no hex number, so it stays
    // and the reading goes on at the second one, where "%41" gives "A". "%C3%bc" mixes the case of
    // the hex digits and decodes to the two UTF-8 bytes of one letter.
    const struct {
        std::string text;
        std::string decoded;
    } cases[] = {
        {"a%20b", "a b"}, {"a+b", "a+b"},     {"%C3%bc", "ü"}, {"100%", "100%"},
        {"%4", "%4"},     {"%zz%41", "%zzA"}, {"%%41", "%A"},  {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeURLText(c.text), c.decoded) << c.text;
}

} // namespace
} // namespace kestrova::test
