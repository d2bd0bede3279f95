/*
 * Exercises how a playlist is loaded and saved through files and XML, mostly by building one with
 * the fixture's helpers, writing it out or reading it in, and comparing titles, metadata and error
 * texts with literals. A load or save picks its filter by file extension, so several tests copy
 * one data file under another name. Observer tests first empty the queue of earlier changes and
 * then judge what arrives. Two exporters defined near the end show what a filter may do to the
 * playlist it receives and how its failure is reported.
 */
#include "core/enum_names.h"
#include "core/time_text.h"
#include "playlist/temporary_playlist.h"
#include "playlist_fixture.h"
#include "support/wait_until.h"

#include <regex>

namespace kestrova::test {
namespace {

// Matches a braced GUID in upper-case hex, grouped 8-4-4-4-12. Made-up IDs such as "{SAME}" do not
// match, so a match shows that an ID was generated and not taken over from the input.
const std::regex kGuidForm(R"(^\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$)");

class PlaylistDocumentTest : public TPlaylistLibraryFixture {
protected:
    static std::string BaseTimeText(IPlaylist& playlist) {
        return DateTimeToYMDHMS(playlist.GetBaseTime());
    }
    // The playlist element of a document with metadata, as a document.
    TRef<XmlDocument> DocumentWithMetadata(TPlaylist& playlist) {
        return LoadXMLString(playlist.GetXMLUTF8(ofIndent, true));
    }
    static TRef<XmlDocument> Parse(const std::string& text) { return LoadXMLString(text); }
    // The entries are the direct children of the root in document order, so entry i can be
    // compared with playlist index i.
    static std::vector<XmlElement> Entries(const TRef<XmlDocument>& document) {
        return document->DocumentElement().ChildElements();
    }
};

TEST_F(PlaylistDocumentTest, LoadsOldAndNewItemElementsAndTheRootAttributes) {
    auto playlist = NewPlaylist();
    playlist->LoadFromFile(Data("morning.kvp"));
    // ASSERT ends the test on a wrong count, because the loop below reads three items by index.
    ASSERT_EQ(playlist->GetCount(), 3);
    // The query for the concrete type shows that the items came from the class registered as
    // "File", whichever element form the document used for them.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(Supports<TFixtureFileItem>(playlist->GetItem(i))) << i;
    EXPECT_EQ(Titles(*playlist), (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_EQ(playlist->GetTitle(), "Morning");
    EXPECT_EQ(BaseTimeText(*playlist), "2024-03-01 09:00:00");
    EXPECT_EQ(playlist->GetTag(), 3);
}

TEST_F(PlaylistDocumentTest, AFailedLoadKeepsTheContentAndTellsNobody) {
    auto playlist = NewPlaylist();
    AddItems(*playlist, {"Keep 1", "Keep 2"});
    playlist->SetTitle("Before");
    playlist->AddObserver(queue->Handle());
    // The result is dropped on purpose: it takes away what the set-up reported, so that the loop
    // after the load does not mistake the two added items or the new title for changes made by the
    // load.
    ChangesOf(playlist.get());

    // The load puts its own prefix before the cause, here the class name for which no item class
    // is registered.
    EXPECT_EQ(ErrorOf([&] { playlist->LoadFromFile(Data("unknown_class.kvp")); }),
              "Error loading playlist: Unknown class: Nope");
    EXPECT_EQ(Titles(*playlist), (std::vector<std::string>{"Keep 1", "Keep 2"}));
    EXPECT_EQ(playlist->GetTitle(), "Before");
    // Other message types may still arrive; the one ruled out is PLAYLIST_CHANGE, which would tell
    // observers of new content although nothing was replaced.
    for (const auto& received : ChangesOf(playlist.get()))
        EXPECT_NE(received.type, "PLAYLIST_CHANGE");
    playlist->RemoveObserver(queue->Handle());
}

// A load into an observed playlist is one change: the items' envelopes, loaded with them, report
// their change later as messages of their own, which must not reach the list a second time (each
// would make the list recalculate its times). A later change of an envelope still does.
TEST_F(PlaylistDocumentTest, ALoadIsOneChangeAndLaterEnvelopeChangesStillReachTheList) {
    auto source = NewPlaylist();
    {
        // The inner block ends the bracket before the playlist is saved below.
        TUpdateBracket bracket(source.get());
        for (int i = 0; i < 40; ++i) {
            TRef<IPlaylistItem> item = FileItem("Song " + std::to_string(i));
            // Two points for each of the 40 items give the later load 80 envelope points to read,
            // and so plenty of chances for a stray message.
            item->GetVolumeEnvelope()->AddPoint(0, -6, "");
            item->GetVolumeEnvelope()->AddPoint(170, -12, "fade");
            source->Add(IBaseList::TItem(item.get()));
        }
    }
    source->SaveToFile(folder.File("enveloped.kvp"));

    auto playlist = NewPlaylist();
    // The old item makes the load replace content instead of filling an empty list.
    AddItems(*playlist, {"Old"});
    playlist->AddObserver(queue->Handle());
    ChangesOf(playlist.get());
    playlist->LoadFromFile(folder.File("enveloped.kvp"));
    ASSERT_EQ(playlist->GetCount(), 40);

    // Three rounds: an envelope's message reaches its item, the item's the list, the list's us.
    std::vector<TReceived> received;
    // A single pass would miss late messages, since an envelope's change needs several hops.
    // Metadata changes are left out because the claim is about the list's content and times.
    for (int round = 0; round < 3; ++round)
        for (auto& message : ChangesOf(playlist.get()))
            if (message.type != "PLAYLIST_METADATACHANGE")
                received.push_back(message);
    std::vector<std::string> types;
    for (const auto& message : received)
        types.push_back(message.type);
    // The whole list is compared, so a second PLAYLIST_CHANGE fails as well as a single
    // PLAYLIST_ITEMCHANGE. ASSERT is needed because the next line reads received[0].
    ASSERT_EQ(types, (std::vector<std::string>{"PLAYLIST_CHANGE"})) << ::testing::PrintToString(types);
    // data[0] is a set of flags, so the content bit is tested by itself and other bits may be set
    // too.
    EXPECT_TRUE(received[0].data[0].AsLongWord() & cdBLContent);

    TRef<IPlaylistItem> item = playlist->GetItem(7);
    item->GetVolumeEnvelope()->AddPoint(100, -3, "");
    // Item messages carry the sender's object ID in data[0], read there as a signed 64-bit value;
    // the cast gives both sides of the comparison the same type.
    const auto itemID = static_cast<int64_t>(Supports<IObservable>(item)->GetObjectID());
    // Kept outside the lambda because the condition may run several times, and a message found in
    // one run need not be there in the next.
    bool heard = false;
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& message : ChangesOf(playlist.get()))
            if (message.type == "PLAYLIST_ITEMCHANGE" && message.data[0].AsInt64() == itemID &&
                (message.data[1].AsLongWord() & TPlaylistItem::kEnvelopeChanged))
                heard = true;
        return heard;
    }));
    playlist->RemoveObserver(queue->Handle());
}

TEST_F(PlaylistDocumentTest, TheExtensionPicksTheFilter) {
    // The bytes come from the data file called fixture and are stored as name, so the extension is
    // what differs between two cases with the same fixture.
    struct TCase {
        std::string fixture, name;
        std::vector<std::string> titles;
        std::string error;
    };
    // "show.KVP" shows that case does not matter, and "show.kvp.bak" that the last extension
    // decides: it is refused as .bak although .kvp is in the name. "day.kvt" holds a desktop and
    // yields that desktop's playlist.
    const std::vector<TCase> cases = {
        {"morning.kvp", "show.KVP", {"One", "Two", "Three"}, ""},
        {"three_playlists.kvd", "day.kvt", {"A1", "A2"}, ""},
        {"morning.kvp", "show.kvp.bak", {}, "Error loading playlist: Unknown file extension: .bak"},
        {"morning.kvp", "x.abc", {}, "Error loading playlist: Unknown file extension: .abc"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        WriteBytes(path, ReadBytes(Data(c.fixture)));
        auto playlist = NewPlaylist();
        EXPECT_EQ(ErrorOf([&] { playlist->LoadFromFile(path); }), c.error);
        // In the refused cases the expected list is empty because the playlist was new and the
        // failed load added nothing.
        EXPECT_EQ(Titles(*playlist), c.titles);
    }
    auto playlist = NewPlaylist();
    AddItems(*playlist, {"Unsaved"});
    // Unlike the loading error, the saving error does not name the extension.
    EXPECT_EQ(ErrorOf([&] { playlist->SaveToFile(folder.File("x.abc")); }),
              "Error saving playlist: Unknown file extension.");
}

TEST_F(PlaylistDocumentTest, KVPExportIsStableIndentedAndWithoutMetadata) {
    auto playlist = NewPlaylist();
    AddItems(*playlist, {"Morning", "Grüße", "Later"});
    playlist->SetTitle("Show & Tell");
    // States are set so that the checks for missing State and ID attributes below mean something:
    // the playlist has metadata that a file export has to leave out.
    playlist->GetMetadata(0)->SetState(pisHistory);
    playlist->GetMetadata(1)->SetState(pisPlaying);

    // These two names must stay the same as those used inside SaveLoadAndSaveAgain, which writes
    // the files read here.
    const std::string first = folder.File("first.kvp");
    const std::string second = folder.File("second.kvp");
    auto reloaded = SaveLoadAndSaveAgain(*playlist);

    const std::string text = ReadBytes(first);
    EXPECT_EQ(text, ReadBytes(second));
    // rfind with position 0 can match at the very start or not at all, so a result of 0 means
    // "begins with". The text also pins the escaped ampersand and the indent of two spaces.
    EXPECT_EQ(
        text.rfind("<Playlist Title=\"Show &amp; Tell\">\n  <PlaylistItem Class=\"File\">\n", 0),
        0u)
        << text;
    EXPECT_EQ(text.find("<?xml"), std::string::npos);
    // The leading blank ties the search to the start of an attribute, so a longer name that ends
    // in ID would not match.
    EXPECT_EQ(text.find(" ID="), std::string::npos);
    EXPECT_EQ(text.find(" State="), std::string::npos);
    EXPECT_EQ(Titles(*reloaded), Titles(*playlist));

    // The checks that need no outside program come first, since the rest depends on xmllint.
    KESTROVA_REQUIRE_TOOL("xmllint");
    EXPECT_EQ(RunTool("xmllint --noout " + ShellQuote(first) + " 2>&1").exitCode, 0);
    // XPath counts from 1, so [2] is the second item, "Grüße", which also checks that non-ASCII
    // text survives. The line break at the end is added by xmllint and is not part of the title.
    EXPECT_EQ(
        RunTool("xmllint --xpath 'string(/Playlist/PlaylistItem[2]/Title)' " + ShellQuote(first))
            .output,
        "Grüße\n");
}

TEST_F(PlaylistDocumentTest, MetadataTravelsAsAttributesAndIsNeverLoadedPlaying) {
    auto playlist = NewPlaylist();
    AddItems(*playlist, {"Past", "Now", "Next"});
    playlist->GetMetadata(0)->SetState(pisHistory);
    playlist->GetMetadata(1)->SetState(pisPlaying);
    const std::string historyID = playlist->GetMetadata(0)->GetUniqueID();

    auto document = DocumentWithMetadata(*playlist);
    auto entries = Entries(document);
    ASSERT_EQ(entries.size(), 3u);
    // The empty string stands for an entry in the normal state, which gets no State attribute.
    const std::vector<std::string> states = {"History", "Playing", ""};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].GetAttribute("State"), states[i]) << i;
        // GetAttribute gives "" for a missing attribute too, so HasAttribute is needed to tell
        // "not written" from "written empty".
        EXPECT_EQ(entries[i].HasAttribute("State"), !states[i].empty()) << i;
        EXPECT_EQ(entries[i].GetAttribute("ID"),
                  playlist->GetMetadata(static_cast<int32_t>(i))->GetUniqueID());
        // A missing child compares equal to a default XmlElement; metadata must not appear as a
        // child element as well as in the attributes.
        EXPECT_EQ(entries[i].FirstChild("Metadata"), XmlElement());
    }

    auto reloaded = NewPlaylist();
    reloaded->LoadFromXML(document->DocumentElement());
    ASSERT_EQ(reloaded->GetCount(), 3);
    EXPECT_EQ(reloaded->GetMetadata(0)->GetState(), pisHistory);
    // The document does say "Playing" for this entry, as checked above, so the state is dropped
    // while loading and not while writing. The history state of entry 0 is kept.
    EXPECT_EQ(reloaded->GetMetadata(1)->GetState(), pisNormal);
    EXPECT_EQ(reloaded->GetMetadata(2)->GetState(), pisNormal);
    EXPECT_EQ(reloaded->GetMetadata(0)->GetUniqueID(), historyID);
    EXPECT_EQ(reloaded->GetHistoryCount(), 1);
}

TEST_F(PlaylistDocumentTest, EveryEntryGetsAnIDOfItsOwn) {
    auto playlist = NewPlaylist();
    playlist->LoadFromXML(
        Parse("<Playlist>"
              "<PlaylistItem Class=\"File\" ID=\"{SAME}\"><Title>A</Title></PlaylistItem>"
              "<PlaylistItem Class=\"File\" ID=\"{SAME}\"><Title>B</Title></PlaylistItem>"
              "<PlaylistItem Class=\"File\"><Title>C</Title></PlaylistItem>"
              "</Playlist>")
            ->DocumentElement());
    ASSERT_EQ(playlist->GetCount(), 3);
    // The first holder keeps its ID even though it is no GUID. B repeats it and C has none, so
    // both get generated ones.
    EXPECT_EQ(playlist->GetMetadata(0)->GetUniqueID(), "{SAME}");
    const std::string second = playlist->GetMetadata(1)->GetUniqueID();
    const std::string third = playlist->GetMetadata(2)->GetUniqueID();
    EXPECT_TRUE(std::regex_match(second, kGuidForm)) << second;
    EXPECT_TRUE(std::regex_match(third, kGuidForm)) << third;
    EXPECT_NE(second, third);

    // Inserting an entry whose ID is already in the list gives it a new one too.
    playlist->InsertWithMetadata(0, IBaseList::TItem(FileItem("D").get()),
                                 IBaseList::TItem(playlist->GetMetadata(1).get()));
    const std::string inserted = playlist->GetMetadata(0)->GetUniqueID();
    EXPECT_TRUE(std::regex_match(inserted, kGuidForm)) << inserted;
    EXPECT_NE(inserted, second);
    EXPECT_EQ(playlist->GetMetadata(2)->GetUniqueID(), second);
}

TEST_F(PlaylistDocumentTest, TheIDCheckFollowsRenamedAndDeletedEntries) {
    auto playlist = NewPlaylist();
    AddItems(*playlist, {"A", "B"});
    // Appends an entry whose metadata asks for the given ID and returns the ID it ended up with:
    // the same one if it was free, another if it was taken. A second playlist carries the
    // metadata, so the ID can be set without touching the list under test. Every call leaves its
    // entry in the list, so the order of the calls matters.
    auto copyWithID = [&](const std::string& id) {
        auto source = NewPlaylist();
        AddItems(*source, {"copy"});
        source->GetMetadata(0)->SetUniqueID(id);
        playlist->AddWithMetadata(IBaseList::TItem(FileItem("copy").get()),
                                  IBaseList::TItem(source->GetMetadata(0).get()));
        return playlist->GetMetadata(playlist->GetCount() - 1)->GetUniqueID();
    };

    // An entry given another ID after it was inserted holds that one now, and no longer its old.
    const std::string oldID = playlist->GetMetadata(0)->GetUniqueID();
    playlist->GetMetadata(0)->SetUniqueID("{RENAMED}");
    EXPECT_NE(copyWithID("{RENAMED}"), "{RENAMED}");
    // Entry 0 gave this ID up when it was renamed, so the copy may have it.
    EXPECT_EQ(copyWithID(oldID), oldID);

    // A deleted entry's ID is free again.
    const std::string deletedID = playlist->GetMetadata(1)->GetUniqueID();
    // Index 1 is still "B", because the copies so far were appended behind it.
    ASSERT_TRUE(playlist->Delete(1));
    // The first copy takes the freed ID and holds it, so the same request on the next line must
    // get a different one.
    EXPECT_EQ(copyWithID(deletedID), deletedID);
    EXPECT_NE(copyWithID(deletedID), deletedID);
}

TEST_F(PlaylistDocumentTest, BaseTimeIsWrittenInOneFormAndReadInLocaleForms) {
    auto playlist = NewPlaylist();
    AddItems(*playlist, {"Only"});
    playlist->SetBaseTime(EncodeDateTime({2024, 3, 1, 9, 0, 0, 0}));
    auto root = Parse(playlist->GetXMLUTF8(ofNone, false))->DocumentElement();
    EXPECT_EQ(root.GetAttribute("BaseTime"), "2024-03-01 09:00:00");
    EXPECT_FALSE(root.HasAttribute("Tag")) << "tag 0 is not written";
    EXPECT_FALSE(root.HasAttribute("Title")) << "an empty title is not written";

    // A base time of 0.0 means "none", so the attribute is left out instead of being written as a
    // date.
    playlist->SetBaseTime(TDateTime(0.0));
    playlist->SetTag(7);
    root = Parse(playlist->GetXMLUTF8(ofNone, false))->DocumentElement();
    EXPECT_FALSE(root.HasAttribute("BaseTime"));
    EXPECT_EQ(root.GetAttribute("Tag"), "7");

    struct TCase {
        std::string attributes;
        double hours; // the base time's time of day; 0 for none
        int32_t tag;
    };
    // The second case has the day first and separated by dots. Text that cannot be read counts
    // like a missing attribute and gives 0 without failing the load.
    const std::vector<TCase> cases = {
        {R"(BaseTime="2024-03-01 09:00:00" Tag="3")", 9.0, 3},
        {R"(BaseTime="01.03.2024 09:00:00")", 9.0, 0},
        {R"(BaseTime="garbage" Tag="x")", 0.0, 0},
        {"", 0.0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.attributes);
        auto loaded = NewPlaylist();
        // The values set beforehand differ from every expected one (1.5 days is 12:00, not 9:00),
        // so a load that left an absent attribute's old value in place would be noticed.
        loaded->SetTag(99);
        loaded->SetBaseTime(TDateTime(1.5));
        loaded->LoadFromXML(Parse("<Playlist " + c.attributes + "/>")->DocumentElement());
        const double days = loaded->GetBaseTime().Value;
        if (c.hours == 0.0) {
            EXPECT_EQ(days, 0.0);
        } else {
            // The fraction of a day is turned into hours: 09:00 is 0.375, and 0.375 * 24 = 9. The
            // tolerance absorbs rounding; the date itself is not compared here.
            EXPECT_NEAR((days - std::floor(days)) * 24.0, c.hours, 1e-6);
        }
        EXPECT_EQ(loaded->GetTag(), c.tag);
    }
}

TEST_F(PlaylistDocumentTest, ADesktopGivesItsFirstPlayoutPlaylist) {
    struct TCase {
        std::string fixture, name;
        std::vector<std::string> titles;
        std::string error; // the start of the error text
    };
    // The same desktop is read under both desktop extensions. For the broken file just the start
    // of the message is given, as the rest is the XML parser's own text.
    const std::vector<TCase> cases = {
        {"three_playlists.kvd", "studio.kvd", {"A1", "A2"}, ""},
        {"three_playlists.kvd", "studio.kvt", {"A1", "A2"}, ""},
        {"no_playlist.kvd",
         "empty.kvd",
         {},
         "Error loading playlist: Cannot find playlist in desktop file."},
        {"broken.kvd", "broken.kvd", {}, "Error loading playlist: XML Error "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        WriteBytes(path, ReadBytes(Data(c.fixture)));
        auto playlist = NewPlaylist();
        const std::string error = ErrorOf([&] { playlist->LoadFromFile(path); });
        // Compares as many characters as the case gives. With an empty expected text this passes
        // whatever happened, so the next line is what catches an unexpected error.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        EXPECT_EQ(error.empty(), c.error.empty()) << error;
        EXPECT_EQ(Titles(*playlist), c.titles);
        if (c.error.empty()) {
            // The title comes from the playlist found within the desktop.
            EXPECT_EQ(playlist->GetTitle(), "Studio A");
        }
    }
}

// Exporters for the extensions "TST" (changes what it is given) and "FULL" (fails).
class TMeddlingExporter : public TBasePlaylistExporter {
    KESTROVA_CLASS(TMeddlingExporter)
public:
    using TBasePlaylistExporter::TBasePlaylistExporter;
    // The list is in upper case while the test saves to "out.tst", so the match has to ignore
    // case.
    static bool SupportsExtension(const std::string& e) { return ExtensionIsOneOf(e, {"TST"}); }
    void SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                      const TRef<IProgressIndicator>&) override {
        iPlaylist->SetTitle("Changed by the exporter");
        iPlaylist->Delete(0);
        // After the deletion index 0 is the former second item, so the playlist must hold at least
        // two entries when it gets here.
        iPlaylist->GetItem(0)->SetTitle("Renamed by the exporter");
        WriteBytes(iFilename, "written");
    }
};
KESTROVA_CLASS_IMPL(TMeddlingExporter)

class TFullDiskExporter : public TBasePlaylistExporter {
    KESTROVA_CLASS(TFullDiskExporter)
public:
    using TBasePlaylistExporter::TBasePlaylistExporter;
    static bool SupportsExtension(const std::string& e) { return ExtensionIsOneOf(e, {"FULL"}); }
    void SavePlaylist(const TRef<IPlaylist>&, const std::string&,
                      const TRef<IProgressIndicator>&) override {
        // The test expects this text again behind the prefix that SaveToFile adds.
        throw EInOutError("disk full");
    }
};
KESTROVA_CLASS_IMPL(TFullDiskExporter)

TEST_F(PlaylistDocumentTest, SavingHandsTheExporterACopy) {
    // Both join the fixture's KVP exporter, and the extension of the file name chooses among the
    // three.
    factory->RegisterClass(IPlaylistExporter::IID,
                           TBaseFileStorage::FactoryClassOf<TMeddlingExporter>(), 0);
    factory->RegisterClass(IPlaylistExporter::IID,
                           TBaseFileStorage::FactoryClassOf<TFullDiskExporter>(), 0);
    auto playlist = NewPlaylist();
    AddItems(*playlist, {"First", "Second"});
    playlist->SetTitle("Mine");

    playlist->SaveToFile(folder.File("out.tst"));
    // Proves that the meddling exporter really ran; without this, the unchanged title and items
    // below would also be found if nothing had been exported.
    EXPECT_EQ(ReadBytes(folder.File("out.tst")), "written");
    EXPECT_EQ(playlist->GetTitle(), "Mine");
    EXPECT_EQ(Titles(*playlist), (std::vector<std::string>{"First", "Second"}));

    EXPECT_EQ(ErrorOf([&] { playlist->SaveToFile(folder.File("out.full")); }),
              "Error saving playlist: disk full");
}

TEST_F(PlaylistDocumentTest, TheFactoryMakesPlaylistsOfTheLibrary) {
    TRef<IPlaylist> plain = factory->CreatePlaylist();
    EXPECT_TRUE(Supports<TPlaylist>(plain));
    // The first check might also be met by a more special playlist type, so the temporary kind is
    // ruled out separately.
    EXPECT_FALSE(Supports<TTemporaryPlaylist>(plain));
    EXPECT_TRUE(Supports<TTemporaryPlaylist>(factory->CreateTemporaryPlaylist()));

    TRef<IPlaylist> loaded = factory->CreatePlaylistFromFile(Data("morning.kvp"));
    EXPECT_TRUE(Supports<TPlaylist>(loaded));
    EXPECT_EQ(Titles(*loaded), (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_EQ(loaded->GetTitle(), "Morning");
}

} // namespace
} // namespace kestrova::test
