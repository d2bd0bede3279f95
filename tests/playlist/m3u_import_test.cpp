// The M3U import: lists of other players, the program's own directives, included lists,
// encodings and the failures that must not take the importing program with them.
#include "core/contracts/logger.h"
#include "core/time_text.h"
#include "storage_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <functional>

namespace kestrova::test {
namespace {

// Gives an empty string when getcwd fails, for instance because the path does not fit the buffer.
std::string CurrentFolder() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Adds nothing to the fixture; it gives the tests their suite name. The usual path is WriteList
// into the test's folder, Load, then Describe, which turns the playlist into one line of text per
// item or region, indented by nesting.
class M3UImportTest : public TStorageFixture {};

// One row of the table below. Setup and Check may be left as {}, which makes an empty
// std::function; the loop tests both before calling them, since calling an empty one throws.
struct TDirectiveCase {
    const char* Name;
    std::vector<std::string> Lines;
    // The reference database passed to the import, made by the case; none when empty.
    std::function<TRef<IDatabase>()> Setup;
    std::vector<std::string> Expected; // Describe() of the imported playlist
    // For properties that Describe does not print, such as durations, item types and attributes.
    std::function<void(const TRef<IPlaylist>&)> Check;
};

// Every row goes through the same steps: reset the databases, run Setup, write case.m3u, load it,
// compare the description and then run Check.
TEST_F(M3UImportTest, DirectivesGiveTheirItems) {
    // Relative names in a list resolve against its folder, so the expected lines hold full paths.
    // The test does not create these files; the titles "a" and "b" come from the names.
    const std::string a = File("a.mp3"), b = File("b.mp3"), c = File("c.mp3");
    // Defaults are asked from fresh items, so the rows that expect "unchanged" do not repeat the
    // values as literals.
    const std::string defaultStreamTitle = factory->CreateStreamPlaylistItem()->GetTitle();
    const TTimeValue defaultStreamDuration = factory->CreateStreamPlaylistItem()->GetDuration();
    const std::string defaultCommandTitle = factory->CreateCommandPlaylistItem()->GetTitle();
    const std::vector<TDirectiveCase> cases = {
        {"colour and type go to the next item only",
         {"#Kestrova COLOR #FF0000", "#Kestrova TYPE Jingle", "a.mp3", "b.mp3"},
         {},
         {"File \"a\" colour #FF0000 file " + a, "File \"b\" file " + b},
         [](const TRef<IPlaylist>& list) {
             // The description of the first item shows its colour but not its type, so the type
             // needs its own check. The second item proves that it was used up.
             EXPECT_EQ(list->GetItem(0)->GetItemType(), pitJingle);
             EXPECT_NE(list->GetItem(1)->GetItemType(), pitJingle);
         }},
        {"a fixed time passes over a region container",
         {"#Kestrova FIXTIME 10:00:00", "#Kestrova BEGINREGIONCONTAINER Hour",
          "#Kestrova ENDREGIONCONTAINER", "a.mp3"},
         {},
         {"RegionContainer \"Hour\"", "File \"a\" hard 10:00:00 file " + a},
         {}},
        {"an invalid time is an error item and reading goes on",
         {"#Kestrova FIXTIME 25:00:00", "b.mp3"},
         {},
         {"Dummy \"M3U IMPORT ERROR: #Kestrova FIXTIME 25:00:00\"", "File \"b\" file " + b},
         [](const TRef<IPlaylist>& list) {
             // The rejected line is kept in the title and the reason in this single attribute. The
             // next file gets no fixed time.
             EXPECT_EQ(list->GetItem(0)->GetAttributes()->GetCount(), 1);
             EXPECT_NE(list->GetItem(0)->GetAttributes()->GetValue("Error Message"), "");
         }},
        {"a stream with \"-\" keeps its default duration",
         {"#Kestrova STREAM - [News] http://127.0.0.1:1/x"},
         {},
         {"Stream \"News\" url http://127.0.0.1:1/x"},
         [&](const TRef<IPlaylist>& list) {
             // "-" means that no duration is given. That differs from 0, which turns the item into
             // an infinite stream in the next row.
             EXPECT_EQ(list->GetItem(0)->GetDuration(), defaultStreamDuration);
         }},
        {"a stream of 0 s has no end and the URL as title",
         {"#Kestrova STREAM 0 [] http://127.0.0.1:1/x"},
         {},
         {"InfiniteStream \"http://127.0.0.1:1/x\" url http://127.0.0.1:1/x"},
         {}},
        {"a stream of 75 s lasts 75 s",
         {"#Kestrova STREAM 1:15 [Traffic] http://127.0.0.1:1/y"},
         {},
         {"Stream \"Traffic\" url http://127.0.0.1:1/y"},
         [](const TRef<IPlaylist>& list) { EXPECT_EQ(list->GetItem(0)->GetDuration(), 75); }},
        {"a command with empty brackets keeps the default title",
         {"#Kestrova COMMAND [] PLAYER 1-1 START"},
         {},
         {"Command \"" + defaultCommandTitle + "\" command PLAYER 1-1 START"},
         {}},
        {"a dummy reads its duration as typed",
         {"#Kestrova DUMMY 1:30 Read slowly"},
         {},
         {"Dummy \"Read slowly\""},
         [](const TRef<IPlaylist>& list) { EXPECT_EQ(list->GetItem(0)->GetDuration(), 90); }},
        {"an end at the top level ends the import",
         {"a.mp3", "#Kestrova ENDCONTAINER", "b.mp3"},
         {},
         {"File \"a\" file " + a},
         {}},
        {"a region line with two blanks opens no region",
         {"#Kestrova BEGINREGIONCONTAINER R", "#Kestrova  BEGINREGION 2", "a.mp3",
          "#Kestrova ENDREGION", "#Kestrova BEGINREGION 3", "b.mp3", "#Kestrova ENDREGION",
          "#Kestrova ENDREGIONCONTAINER", "c.mp3"},
         {},
         {"RegionContainer \"R\"", "  region 3", "    File \"b\" file " + b,
          "File \"c\" file " + c},
         {}},
        {"a region number outside 1 to 255 opens no region",
         {"#Kestrova BEGINREGIONCONTAINER R", "#Kestrova BEGINREGION 300", "a.mp3",
          "#Kestrova ENDREGION", "#Kestrova BEGINREGION 0", "b.mp3", "#Kestrova ENDREGION",
          "#Kestrova BEGINREGION 255", "c.mp3", "#Kestrova ENDREGION",
          "#Kestrova ENDREGIONCONTAINER", "b.mp3"},
         {},
         {"RegionContainer \"R\"", "  region 255", "    File \"c\" file " + c,
          "File \"b\" file " + b},
         {}},
        {"an ID without any database is an error item",
         {"#Kestrova ID 123"},
         [this] {
             // Neither a database list with entries nor a reference database is there to answer
             // the ID.
             UseEmptyDatabaseList();
             return TRef<IDatabase>();
         },
         {"Dummy \"Invalid database\""},
         [](const TRef<IPlaylist>& list) {
             // This error item is marked by its artist; a directive that fails to parse is marked
             // by the "M3U IMPORT ERROR" title instead.
             EXPECT_EQ(list->GetItem(0)->GetArtistsString(), "Error");
         }},
        {"an ID names its database by unique ID; external IDs where it says so",
         {"#Kestrova ID 123 DB-B", "#Kestrova ID 7"},
         [this] {
             // The order matters: the second ID line names no database and is answered by DB-A,
             // the first one added. DB-B is reached by its name alone.
             AddDatabase("DB-A");
             // With this option the number 123 is looked up as an external ID; DB-A lacks it and
             // treats 7 as its own item number.
             AddDatabase("DB-B")->options.Include(dboUseExternalIDs);
             return TRef<IDatabase>();
         },
         {"Dummy \"DB-B external item 123\"", "Dummy \"DB-A item 7\""},
         {}},
        {"an ID of an unknown database is an error item",
         {"#Kestrova ID 123 DB-X"},
         [this] {
             // DB-A is present to show that an unknown name does not fall back to the first
             // database, as a missing name does.
             AddDatabase("DB-A");
             return TRef<IDatabase>();
         },
         {"Dummy \"Invalid database\""},
         {}},
        {"a failing database gives its message as an error item",
         {"#Kestrova COLOR #00FF00", "#Kestrova ID 5", "a.mp3"},
         [this] {
             // The colour precedes the failing ID but ends up on the file after it: an error item
             // does not use up the pending metadata.
             AddDatabase("DB-A")->failure = "no such song";
             return TRef<IDatabase>();
         },
         {"Dummy \"no such song\"", "File \"a\" colour #00FF00 file " + a},
         {}},
        {"a file line asks the reference database first",
         {"a.mp3"},
         [this] {
             auto database = AddDatabase("DB-R");
             // The lookup by file name is a capability the database has to declare. It receives
             // the resolved path and not the "a.mp3" of the list, as the expected title shows.
             database->capabilities.Include(dcReverseLookup);
             return TRef<IDatabase>(database.get());
         },
         {"Dummy \"DB-R found " + a + "\""},
         {}},
        {"a container refuses kinds that cannot be cued and keeps the rest",
         {"#Kestrova BEGINCONTAINER Box", "#Kestrova DUMMY 5 Talk", "#Kestrova ID 9", "a.mp3",
          "#Kestrova ENDCONTAINER", "b.mp3"},
         [this] {
             // With no database to ask, the ID line turns into an error dummy. It is refused
             // inside the container just like the ordinary dummy, and reading goes on to the file.
             UseEmptyDatabaseList();
             return TRef<IDatabase>();
         },
         {"Container \"Box\"", "  File \"a\" file " + a, "File \"b\" file " + b},
         {}},
        {"extended M3U lines and other comments are ignored",
         {"#EXTM3U", "#EXTINF:3,Artist - Title", "a.mp3", "# a comment", "#Kestrova UNKNOWN x"},
         {},
         {"File \"a\" file " + a},
         {}},
    };
    for (const TDirectiveCase& row : cases) {
        SCOPED_TRACE(row.Name);
        // Without this reset the databases added by one row would still answer the ID lines of the
        // next.
        instance->SetDatabases(nullptr);
        databases = nullptr;
        // Setup has to run before Load, as it installs the databases that the import asks.
        TRef<IDatabase> reference = row.Setup ? row.Setup() : TRef<IDatabase>();
        WriteList("case.m3u", row.Lines);
        TRef<IPlaylist> list = Load("case.m3u", reference);
        EXPECT_EQ(Describe(list), row.Expected);
        // The count keeps Check from indexing items that are not there. Expected also counts
        // nested lines, so a row with a container has more lines than top-level items and its
        // Check would be skipped; the rows with a Check are all flat.
        if (row.Check && list->GetCount() == static_cast<int32_t>(row.Expected.size()))
            row.Check(list);
    }
}

TEST_F(M3UImportTest, ForeignListOfSegmentsResolvesAgainstItsFolder) {
    KESTROVA_REQUIRE_TOOL("ffmpeg");
    // Running in the folder makes ffmpeg write bare segment names into the list, which the import
    // then has to resolve itself.
    const std::string command = "cd " + ShellQuote(folder.Path()) +
                                " && ffmpeg -nostdin -loglevel error -f lavfi -i sine=d=3 -c:a "
                                "libmp3lame -f segment -segment_time 1 -segment_list list.m3u "
                                "-segment_list_type m3u8 seg%03d.mp3";
    ASSERT_EQ(RunTool(command).exitCode, 0) << command;
    const std::string text = ReadBytes(File("list.m3u"));
    // Preconditions: the list must really carry the extended M3U lines that the import is expected
    // to pass over.
    ASSERT_NE(text.find("#EXTM3U"), std::string::npos) << text;
    ASSERT_NE(text.find("#EXTINF:"), std::string::npos) << text;
    std::vector<std::string> expected;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().extension() == ".mp3")
            expected.push_back(entry.path().string());
    // A directory is listed in no particular order. The zero-padded numbers of seg%03d make the
    // sorted names equal the playing order.
    std::sort(expected.begin(), expected.end());
    // Three seconds cut at one second should give about three files, but the exact cut is up to
    // ffmpeg, so the test asks for two or more.
    ASSERT_GE(expected.size(), 2u);

    // The current folder belongs to the whole process, so resolving relative names must not leave
    // it changed, neither after a good load nor after one that throws.
    const std::string before = CurrentFolder();
    TRef<IPlaylist> list = Load("list.m3u");
    EXPECT_EQ(CurrentFolder(), before);
    std::vector<std::string> names;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        auto file = Supports<IFilePlaylistItem>(list->GetItem(i));
        ASSERT_TRUE(file) << DescribeItem(list->GetItem(i));
        names.push_back(file->GetFilename());
    }
    EXPECT_EQ(names, expected);
    // The segments exist on disk, unlike the a.mp3 of the directive table, so there is a duration
    // to read.
    EXPECT_GT(list->GetItem(0)->GetDuration(), 0) << "the segment's duration is read";

    EXPECT_THROW(Load("missing.m3u"), std::exception);
    EXPECT_EQ(CurrentFolder(), before);
}

TEST_F(M3UImportTest, NamesUseEitherSeparatorAndRelativeOnesStayInTheListFolder) {
    std::filesystem::create_directories(File("lists"));
    // One name per form: a backslash counts as a separator, "lists/../two.mp3" is reduced to
    // two.mp3 beside the folder, and an absolute path is left as it is.
    WriteList("lists/names.m3u", {"sub\\one.mp3", "../two.mp3", "/abs/three.mp3"});
    TRef<IPlaylist> list = Load("lists/names.m3u");
    EXPECT_EQ(Describe(list), (std::vector<std::string>{
                                  "File \"one\" file " + File("lists/sub/one.mp3"),
                                  "File \"two\" file " + File("two.mp3"),
                                  "File \"three\" file /abs/three.mp3"}));
}

TEST_F(M3UImportTest, IncludeAppendsTheNamedListWithItsMetadata) {
    std::filesystem::create_directories(File("sub"));
    // Two things are local to the included list: its fixed time goes to its own item, and
    // inner.mp3 resolves against sub and not against the folder of main.m3u.
    WriteList("sub/other.m3u", {"#Kestrova FIXTIME 06:00:00", "inner.mp3"});
    auto kvp = NewPlaylist();
    auto dummy = factory->CreateDummyPlaylistItem();
    dummy->SetTitle("From KVP");
    Append(kvp, TRef<IInterface>(dummy.get()));
    // An included list need not be an M3U: this one is saved in the program's own format, and its
    // item must arrive with its title.
    kvp->SaveToFile(File("sub/saved.kvp"));
    WriteList("main.m3u", {"#Kestrova COLOR #0000FF", "#Kestrova INCLUDE sub/other.m3u",
                           "#Kestrova INCLUDE sub/saved.kvp", "a.mp3"});
    TRef<IPlaylist> list = Load("main.m3u");
    // The colour waits for the next item of the level: INCLUDE passes it by.
    EXPECT_EQ(Describe(list), (std::vector<std::string>{
                                  "File \"inner\" hard 06:00:00 file " + File("sub/inner.mp3"),
                                  "Dummy \"From KVP\"",
                                  "File \"a\" colour #0000FF file " + File("a.mp3")}));
}

TEST_F(M3UImportTest, IncludeCycleAndTooDeepChainBecomeErrorItems) {
    WriteList("a.m3u", {"#Kestrova DUMMY 1 in a", "#Kestrova INCLUDE b.m3u"});
    // "./a.m3u" is another spelling of the file already being read. The cycle is found on the
    // resolved path, which is also what the message below names.
    WriteList("b.m3u", {"#Kestrova DUMMY 1 in b", "#Kestrova INCLUDE ./a.m3u"});
    TRef<IPlaylist> list = Load("a.m3u");
    // ASSERT, because the next check reads item 2. The error item stands where the refused list
    // would have gone, and the items read before it are kept.
    ASSERT_EQ(Describe(list),
              (std::vector<std::string>{"Dummy \"in a\"", "Dummy \"in b\"",
                                        "Dummy \"M3U IMPORT ERROR: #Kestrova INCLUDE ./a.m3u\""}));
    EXPECT_EQ(list->GetItem(2)->GetAttributes()->GetValue("Error Message"),
              "Include cycle: " + File("a.m3u"));

    // chain0 includes chain1 ... chain19: the 17th file is one too many.
    for (int i = 0; i < 20; ++i)
        WriteList("chain" + std::to_string(i) + ".m3u",
                  {"#Kestrova DUMMY 1 level " + std::to_string(i),
                   "#Kestrova INCLUDE chain" + std::to_string(i + 1) + ".m3u"});
    // chain0 to chain15 are 16 files with one dummy each. The include of chain16 is refused inside
    // chain15, so the error is the 17th item, at index 16. chain16.m3u does exist, so the cause
    // can only be the depth.
    list = Load("chain0.m3u");
    std::vector<std::string> expected;
    for (int i = 0; i < 16; ++i)
        expected.push_back("Dummy \"level " + std::to_string(i) + "\"");
    expected.push_back("Dummy \"M3U IMPORT ERROR: #Kestrova INCLUDE chain16.m3u\"");
    ASSERT_EQ(Describe(list), expected);
    EXPECT_EQ(list->GetItem(16)->GetAttributes()->GetValue("Error Message"),
              "Include nesting too deep: " + File("chain16.m3u"));
}

TEST_F(M3UImportTest, NestingBeyondTheLimitFailsTheImportAndKeepsTheTarget) {
    // Containers and regions of region containers, in turn.
    std::vector<std::string> lines;
    // Each round opens one more container: a region container on even rounds, a plain one on odd
    // rounds. The 32 region lines do not count as levels, or 64 rounds would already be too many.
    // Nothing is closed, so the end of the file has to do for an end directive.
    for (int i = 0; i < 64; ++i) {
        if (i % 2) {
            lines.push_back("#Kestrova BEGINCONTAINER c");
        } else {
            lines.push_back("#Kestrova BEGINREGIONCONTAINER r");
            lines.push_back("#Kestrova BEGINREGION 1");
        }
    }
    // 64 levels are still read.
    WriteList("deep64.m3u", lines);
    lines.push_back("#Kestrova BEGINCONTAINER one too many");
    WriteList("deep.m3u", lines);
    // One item at the top level: the other 63 containers lie inside it.
    EXPECT_EQ(Load("deep64.m3u")->GetCount(), 1);

    // The target already holds an item, so a load that cleared it before failing would be noticed
    // by the count at the end.
    TRef<IPlaylist> target = NewPlaylist();
    auto kept = factory->CreateBreakPlaylistItem();
    Append(target, TRef<IInterface>(kept.get()));
    try {
        target->LoadFromFile(File("deep.m3u"));
        // FAIL returns from the test and throws nothing, so the handler below does not swallow it.
        FAIL() << "no error";
    } catch (const std::exception& error) {
        // The caller learns which file failed but not why. The message is the same as for a
        // missing file; the reason is looked for in the log.
        EXPECT_EQ(std::string(error.what()),
                  "Error loading playlist: Error loading " + File("deep.m3u"));
    }
    EXPECT_EQ(target->GetCount(), 1);
    bool logged = false;
    // The search is loose on purpose: an entry of the error category with "nested" in it will do,
    // whatever else was logged.
    for (const TRecordedLogEntry& entry : instance->Logger().Entries())
        logged = logged || (entry.category == lcError &&
                            entry.message.find("nested") != std::string::npos);
    EXPECT_TRUE(logged) << "the reason goes to the system log";
}

// The counterpart of the nesting limit with a file that was never written: the load throws, the
// existing item stays and the message carries the full path.
TEST_F(M3UImportTest, UnreadableFileKeepsTheTargetAndNamesTheFile) {
    TRef<IPlaylist> target = NewPlaylist();
    auto kept = factory->CreateBreakPlaylistItem();
    Append(target, TRef<IInterface>(kept.get()));
    try {
        target->LoadFromFile(File("missing.m3u"));
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Error loading playlist: Error loading " + File("missing.m3u"));
    }
    EXPECT_EQ(target->GetCount(), 1);
}

TEST_F(M3UImportTest, EncodingsAndLineEndsOfOtherPlayers) {
    struct TCase {
        const char* Name;
        std::string Bytes;
    };
    // E9 is the CP1252 byte for the letter that UTF-8 writes as C3 A9. E9 followed by a dot is not
    // valid UTF-8, which tells the two apart even after a byte-order mark. The literals are split
    // after \xBF because C, a and f are hex digits and would be taken into the escape.
    const std::vector<TCase> cases = {
        {"CP1252, CR LF", "Caf\xE9.mp3\r\n"},
        {"UTF-8 with byte-order mark, LF", "\xEF\xBB\xBF" "Caf\xC3\xA9.mp3\n"},
        {"UTF-8, CR", "Caf\xC3\xA9.mp3\r"},
        {"byte-order mark before CP1252", "\xEF\xBB\xBF" "Caf\xE9.mp3\r\n"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        // The second line shows that the line end under test was recognised: if the lone CR were
        // missed, the directive would become part of the file name. It also means that a list may
        // mix line ends.
        WriteBytes(File("enc.m3u"), row.Bytes + "#Kestrova BREAK after\r\n");
        // One expected value for all rows: whatever the input bytes, names and titles come out as
        // UTF-8.
        EXPECT_EQ(Describe(Load("enc.m3u")),
                  (std::vector<std::string>{"File \"Caf\xC3\xA9\" file " + File("Caf\xC3\xA9.mp3"),
                                            "Break \"after\""}));
    }
}

} // namespace
} // namespace kestrova::test
