// The playback engine on the manual clock: what Initialize builds and Finalize leaves, the range
// check of the playlists, the players on air, Modified, and the desktop file in its round trips.

#include "engine_fixture.h"
#include "core/version.h"
#include "playlist/kvd_storage.h"
#include "support/file_size_limit.h"

#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kestrova::test {
namespace {

// Runs the call and returns the what() text of the std::exception it raises, or the marker
// "(nothing raised)". One string comparison thus covers both outcomes, and a call that wrongly
// succeeds shows up as the marker. Anything thrown that does not derive from std::exception passes
// through to the caller.
std::string EngineFailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// Threads of this process whose name begins with prefix.
int EngineThreadsNamed(const std::string& prefix) {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        // A thread may end between the listing and this open. The read then leaves name empty, and
        // an empty name does not match a non-empty prefix, so the thread is simply not counted.
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // Searching backwards from position 0 can match only at the very start of the name. The
        // comparison adds 1 for a match and 0 otherwise.
        count += name.rfind(prefix, 0) == 0;
    }
    return count;
}

// A desktop plug-in that writes one element and records what the engine asked of it.
class TEngineTestPlugin final : public TRefCounted, public IEngineDesktopPlugin {
public:
    void LoadDesktopContents(const XmlNode& iXML) override { loadedRoot = iXML.NodeName(); }
    void SaveDesktopContents(const TRef<XmlDocument>&, const XmlNode& iParentNode, bool iAsTemplate) override {
        // Writes the template flag into the file itself, so a test can read back from the saved
        // XML which kind of save the engine announced.
        iParentNode.AddElement("TestPlugin").SetAttribute("Template", iAsTemplate ? "1" : "0");
    }
    void ClearDesktopContents() override { ++cleared; }
    std::string loadedRoot;
    int cleared = 0;
};

class PlaybackEngineTest : public EngineFixture {
protected:
    // The status lines logged after the first `from` entries.
    std::vector<std::string> StatusLines(size_t from) {
        // Callers take the size of the log before the step under test and pass it as from, which
        // keeps the status lines of earlier engines out of the result.
        std::vector<std::string> lines;
        const auto entries = instance->Logger().Entries();
        for (size_t i = from; i < entries.size(); ++i)
            if (entries[i].category == lcStatus) lines.push_back(entries[i].message);
        return lines;
    }
    // Looks through the whole log of the instance for a part of a message, so the text must be one
    // that no earlier step of the same test could have logged.
    bool HasError(const std::string& text) {
        for (const auto& entry : instance->Logger().Entries())
            if (entry.category == lcError && entry.message.find(text) != std::string::npos) return true;
        return false;
    }
    // Returns bare pointers in the engine's order, so a comparison checks both the identity and
    // the order of the players. The pointers keep nothing alive: compare them at once and do not
    // hold them across a change of the player count.
    std::vector<IPlayerControl*> ActivePlayers() {
        std::vector<IPlayerControl*> players;
        for (const auto& entry : engine->GetActivePlayers()) players.push_back(Supports<IPlayerControl>(entry).get());
        return players;
    }
};

TEST_F(PlaybackEngineTest, InitializeBuildsWhatTheSettingsAskAndJoinsTheInstance) {
    struct TCase {
        std::string extra;
        bool noPlaylists;
        int32_t playlists;
        int32_t cartPlayers;
        std::vector<std::string> status;
    };
    const std::vector<std::string> full = {"Starting Engine...", "Initializing Players...", "Initializing Cartwall..."};
    const TCase cases[] = {
        {"[Cartwall]\nEnabled=on\n", false, 3, 3, full},
        {"[Cartwall]\nEnabled=off\n", false, 3, 0, {"Starting Engine...", "Initializing Players..."}},
        {"", true, 0, 3, full},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.extra + (c.noPlaylists ? " no playlists" : ""));
        // The old engine goes before the log is measured. Otherwise whatever its shut-down logs
        // could land among the start-up lines compared below.
        DropEngine();
        const size_t logged = instance->Logger().Entries().size();
        MakeEngine(EngineSettings(3, c.extra), c.noPlaylists);
        EXPECT_EQ(StatusLines(logged), c.status);
        EXPECT_EQ(engine->GetPlaybackControlCount(), c.playlists);
        EXPECT_TRUE(instance->GetEngine() == TRef<IEngine>(engine.get()));
        TRef<IEngineInfo> info = Supports<IEngineInfo>(instance->GetEngine());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->GetPlaybackControlCount(), c.playlists);
        EXPECT_EQ(info->GetCartPlayerCount(), c.cartPlayers);
        // A wall without players is no wall at all: with Enabled=off the count is 0 and the
        // control itself must be empty.
        EXPECT_EQ(bool(engine->GetCartwallControl()), c.cartPlayers > 0);
        if (c.cartPlayers > 0) {
            EXPECT_EQ(Wall().GetPlayerCountX(), 3);
            EXPECT_EQ(Wall().GetPlayerCountY(), 1);
        }
        if (c.playlists > 0) {
            // Only playlist 1 is changed. The 3 read for it and the 2 still read for playlist 0
            // show that the info interface looks up each playlist by its index rather than
            // reporting one common number.
            Playlist(1).SetPlayerCount(3);
            EXPECT_EQ(info->GetPlayerCount(1), 3);
            EXPECT_EQ(info->GetPlayerCount(0), 2);
            EXPECT_EQ(Playlist(2).GetIndex(), 2);
        }
        EXPECT_EQ(EngineFailureOf([&] { info->SetCartPlayerCount(4); }), "CartPlayerCount cannot be set at runtime.");
    }
    MakeEngine(EngineSettings(2));
    // Guards the zero counts at the end: with a prefix that matched nothing, they would hold even
    // if threads were left running.
    ASSERT_GT(EngineThreadsNamed("TPlaybackContro"), 0);
    // The test still holds its reference here, so it can look at the finalized engine: it has left
    // the instance and has neither playlists nor a wall, though the object still exists.
    engine->Finalize();
    clock.WaitUntilSettled();
    EXPECT_FALSE(instance->GetEngine());
    EXPECT_EQ(engine->GetPlaybackControlCount(), 0);
    EXPECT_FALSE(engine->GetCartwallControl());
    // Gives up the fixture's reference before the threads are counted, then lets the clock settle
    // so that threads on their way out are not taken for leftovers.
    engine = nullptr;
    clock.WaitUntilSettled();
    // Update threads ("TPlaybackControl UpdateThread n"), prebuffer threads and loader threads.
    EXPECT_EQ(EngineThreadsNamed("TPlaybackContro"), 0);
    EXPECT_EQ(EngineThreadsNamed("PlaybackControl"), 0);
    EXPECT_EQ(EngineThreadsNamed("PlayerSourceLoa"), 0);
}

TEST_F(PlaybackEngineTest, PlaylistNumbersOutsideTheEngineRaiseTheRangeError) {
    MakeEngine(EngineSettings(3));
    // With three playlists the valid indexes are 0 to 2, so 3 is the first one past the end. The
    // negative values and the smallest int32_t must be refused as they are, with the unchanged
    // number in the message.
    for (int32_t index : {3, -1, 1000, std::numeric_limits<int32_t>::min()}) {
        const std::string expected = "List index out of bounds (" + std::to_string(index) + ")";
        EXPECT_EQ(EngineFailureOf([&] { engine->GetPlaybackControl(index); }), expected);
        EXPECT_EQ(EngineFailureOf([&] { engine->GetPlayerCount(index); }), expected);
    }
    // The highest valid index must still work, which pins the upper bound from the other side.
    EXPECT_EQ(engine->GetPlaybackControl(2)->GetIndex(), 2);
}

TEST_F(PlaybackEngineTest, ActivePlayersListTheLatestStartFirstAndDropWhatIsGone) {
    MakeEngine(EngineSettings(1));
    TCartPlayerControl& pad = Wall().GetPlayer(2);
    pad.GetStack()->Add(IBaseList::TItem(Titled("cart").get()));
    // The pad is not loaded as soon as the item is on its stack, so the test polls for the state
    // before it starts the pad.
    ASSERT_TRUE(Eventually([&] { return pad.GetState() == psLoaded; }));
    pad.DoStart();
    // The pad's start is delivered before the playlist player starts, which fixes the order of the
    // two: pad first, player second, and therefore player first in the list.
    Deliver();
    TPlaybackControl& playlist = Playlist(0);
    TRef<IPlaylistItem> a = Titled("A");
    playlist.Add(IBaseList::TItem(a.get()));
    // Taken from slot 1 on purpose: lowering the player count to 1 further down frees exactly this
    // player.
    TOrdinaryPlayerControl& player = playlist.GetPlayer(1);
    player.LoadItem(a, false);
    player.DoStart();
    Deliver();
    EXPECT_EQ(ActivePlayers(), (std::vector<IPlayerControl*>{&player, &pad}));
    {
        // References to players hold nothing and must not outlive them.
        TInterfaceList active = engine->GetActivePlayers();
        EXPECT_TRUE(Supports<IPlaylistPlayerControl>(active.at(0)));
        EXPECT_TRUE(Supports<ICartPlayerControl>(active.at(1)));
    }

    // A start from a player of another kind is refused and changes nothing.
    instance->Dispatcher().PostMessage(
        engine->GetMessageHandle(),
        NewMessage("PLAYERCONTROL_START", 7, {TVariant(static_cast<uint8_t>(ptPFLPlayer)), TVariant(0), TVariant(0)}));
    // The start above was posted as a message, not called directly, so its refusal can be checked
    // only after delivery.
    Deliver();
    EXPECT_TRUE(HasError("Invalid sender"));
    EXPECT_EQ(ActivePlayers(), (std::vector<IPlayerControl*>{&player, &pad}));

    pad.DoStop();
    Deliver();
    EXPECT_EQ(ActivePlayers(), (std::vector<IPlayerControl*>{&player}));

    // Freed while it plays: the entry may not reach the freed player.
    playlist.SetPlayerCount(1);
    // From here on the reference named player points to a freed object and must not be used again.
    // The list is checked only for being empty.
    Deliver();
    EXPECT_TRUE(ActivePlayers().empty());
    // A new player at the same place is not the one that started.
    playlist.SetPlayerCount(2);
    // Were entries matched by playlist and slot number alone, the new player in slot 1 would
    // appear here as playing.
    EXPECT_TRUE(ActivePlayers().empty());
}

TEST_F(PlaybackEngineTest, ModifiedFollowsPlaylistsOrdinaryPlayersAndTheWallButNotPrelistening) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    MakeEngine(EngineSettings(2));
    AddTitles(Playlist(0), {"A", "B"});
    Deliver();
    EXPECT_TRUE(engine->GetModified());
    const std::string desktop = folder.File("modified.kvd");
    engine->SaveDesktopAs(desktop);
    // Saving clears the flag. The title added to playlist 1 next is not in the file, so the load
    // that follows has a real change to discard.
    EXPECT_FALSE(engine->GetModified());
    AddTitles(Playlist(1), {"C"});
    Deliver();
    ASSERT_TRUE(engine->GetModified());

    engine->LoadDesktop(desktop);
    // Delivers what the load itself posted before the flag is read. A change message from the
    // loading that arrived late and set the flag again would be caught here.
    Deliver();
    EXPECT_FALSE(engine->GetModified());
    EXPECT_EQ(TitlesOf(Playlist(0)), (std::vector<std::string>{"A", "B"}));

    struct TCase {
        std::string what;
        std::function<void()> change;
        bool modified;
    };
    const TCase cases[] = {
        {"insert", [&] { Playlist(1).Insert(0, IBaseList::TItem(Titled("D").get())); }, true},
        {"ordinary player", [&] { Playlist(0).GetPlayer(1).SetCaption("Z"); }, true},
        {"wall", [&] { Wall().SetPFLMode(true); }, true},
        {"prelistening player",
         [&] {
             // Only the message is posted, with the prelistening kind as its sender; no player is
             // really changed. The case thus tests how the engine sorts change messages by the
             // kind of player.
             instance->Dispatcher().PostMessage(
                 engine->GetMessageHandle(),
                 NewMessage("PLAYERCONTROL_CHANGE", 1, {TVariant(static_cast<uint8_t>(ptPFLPlayer)), TVariant(0), TVariant(0)}));
         },
         false},
    };
    for (const TCase& c : cases) {
        // Resets the flag before each change, so that no case inherits a true from the one before
        // it.
        engine->SetModified(false);
        c.change();
        Deliver();
        EXPECT_EQ(engine->GetModified(), c.modified) << c.what;
    }
}

TEST_F(PlaybackEngineTest, ADesktopRoundTripKeepsItemsMetadataAndEvents) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    MakeEngine(EngineSettings(3));
    AddTitles(Playlist(0), {"A1", "A2", "A3"});
    AddTitles(Playlist(1), {"B1"});
    AddTitles(Playlist(2), {"C1", "C2"});
    // The state and the ID set here differ from what a new item would have, so a load that merely
    // made fresh metadata would fail the comparison.
    Playlist(0).GetMetadata(1)->SetState(pisHistory);
    Playlist(2).GetMetadata(0)->SetUniqueID("unique-c1");
    // Only playlist 1 is given the option to save events. Playlist 2 also gets an event, but
    // without the option, to show that it stays out of the file.
    Playlist(1).SetOptions(Playlist(1).GetOptions() | TPlaybackControlOptions{plcoSaveEvents});
    AddEvent(*Playlist(1).GetEventList(), "news");
    AddEvent(*Playlist(1).GetEventList(), "jingle");
    AddEvent(*Playlist(2).GetEventList(), "not saved");
    // The IDs are copied out before the engine is dropped, because the metadata objects do not
    // outlive this part of the test and the loaded ones are compared by value.
    std::vector<std::vector<std::string>> ids(3);
    for (int32_t p = 0; p < 3; ++p)
        for (int32_t i = 0; i < Playlist(p).GetCount(); ++i) ids[p].push_back(Playlist(p).GetMetadata(i)->GetUniqueID());
    const std::string desktop = folder.File("day.kvd");
    engine->SaveDesktopAs(desktop);
    ExpectWellFormed(desktop);
    EXPECT_EQ(engine->GetDesktopFilename(), desktop);
    TRef<XmlDocument> saved = LoadXMLFile(desktop);
    XmlElement root = saved->DocumentElement();
    EXPECT_EQ(root.NodeName(), "Kestrova");
    EXPECT_EQ(root.GetAttribute("Version"), "5");
    EXPECT_EQ(root.GetAttribute("ProgramVersion"), GetFileVersionText(true, true));
    EXPECT_NE(root.GetAttribute("ProgramVersion").find(" Build "), std::string::npos);
    // One mark for each PlaybackControl element in file order, E with an event list and - without.
    // Three playlists with the option on the middle one give -, E, -.
    std::vector<std::string> eventLists;
    for (const XmlElement& control : root.ChildElements())
        if (control.NodeName() == "PlaybackControl") eventLists.push_back(control.FirstChild("EventList") ? "E" : "-");
    EXPECT_EQ(eventLists, (std::vector<std::string>{"-", "E", "-"}));
    EXPECT_NE(ReadBytes(desktop).find("\n  <PlaybackControl>"), std::string::npos) << "indented";

    DropEngine();
    // The event lists saved at shut-down would come back without the desktop.
    for (const char* kve : {"standard0.kve", "standard1.kve", "standard2.kve"}) std::filesystem::remove(folder.File(kve));
    MakeEngine(EngineSettings(3));
    engine->LoadDesktop(desktop);
    Deliver();
    EXPECT_EQ(TitlesOf(Playlist(0)), (std::vector<std::string>{"A1", "A2", "A3"}));
    EXPECT_EQ(TitlesOf(Playlist(1)), (std::vector<std::string>{"B1"}));
    EXPECT_EQ(TitlesOf(Playlist(2)), (std::vector<std::string>{"C1", "C2"}));
    EXPECT_EQ(Playlist(0).GetMetadata(1)->GetState(), pisHistory);
    // The item next to the one in history must still be normal, so the state has to come back for
    // its own item and not for the whole list.
    EXPECT_EQ(Playlist(0).GetMetadata(0)->GetState(), pisNormal);
    for (int32_t p = 0; p < 3; ++p)
        for (int32_t i = 0; i < Playlist(p).GetCount(); ++i)
            EXPECT_EQ(Playlist(p).GetMetadata(i)->GetUniqueID(), ids[p][i]) << p << "/" << i;
    EXPECT_EQ(Playlist(2).GetMetadata(0)->GetUniqueID(), "unique-c1");
    EXPECT_EQ(EventsOf(*Playlist(1).GetEventList()), (std::vector<std::string>{"news", "jingle"}));
    EXPECT_TRUE(EventsOf(*Playlist(2).GetEventList()).empty());
    EXPECT_EQ(engine->GetDesktopFilename(), desktop);

    // The importer of desktops, an independent reader, finds playlist 0.
    auto importer = New<TKVDPlaylistImporter>(Inst());
    TRef<IPlaylist> first = importer->LoadPlaylist(desktop, nullptr, nullptr);
    EXPECT_EQ(TitlesOf(*first), (std::vector<std::string>{"A1", "A2", "A3"}));
}

TEST_F(PlaybackEngineTest, PlaybackControlElementsGoToThePlaylistsInOrderWhileThereArePlaylists) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    struct TCase {
        // Numbers of playlists in the engine that saves and in the one that loads. With 2 into 3
        // the third playlist finds no element and keeps old2; with 3 into 2 the third element has
        // no playlist and is passed over.
        int32_t saved, loaded;
        std::vector<std::vector<std::string>> expected;
    };
    const TCase cases[] = {
        {2, 3, {{"P0"}, {"P1"}, {"old2"}}},
        {3, 2, {{"P0"}, {"P1"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.saved) + " into " + std::to_string(c.loaded));
        MakeEngine(EngineSettings(c.saved));
        for (int32_t p = 0; p < c.saved; ++p) AddTitles(Playlist(p), {"P" + std::to_string(p)});
        const std::string desktop = folder.File("counts.kvd");
        engine->SaveDesktopAs(desktop);
        ExpectWellFormed(desktop);
        MakeEngine(EngineSettings(c.loaded));
        // Gives each playlist of the loading engine a title of its own, which tells a replaced
        // playlist from one that the load left alone.
        for (int32_t p = 0; p < c.loaded; ++p) AddTitles(Playlist(p), {"old" + std::to_string(p)});
        engine->LoadDesktop(desktop);
        std::vector<std::vector<std::string>> got;
        for (int32_t p = 0; p < c.loaded; ++p) got.push_back(TitlesOf(Playlist(p)));
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(PlaybackEngineTest, TheWallIsWrittenByItsOptionForDesktopsAndTemplates) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    MakeEngine(EngineSettings(1));
    Wall().GetPlayer(0).GetStack()->Add(IBaseList::TItem(Titled("cart0").get()));
    // Two different triggers on two pads: the type and the player number joined give START2 for
    // pad 0 and FADE0 for pad 1, in the order of the pads.
    Wall().GetPlayer(0).SetStartTrigger(2, true);
    Wall().GetPlayer(1).SetFadeTrigger(0, true);
    auto plugin = MakeRef<TEngineTestPlugin>();
    engine->AddDesktopPlugin(TRef<IEngineDesktopPlugin>(plugin.get()));
    struct TCase {
        std::string name;
        // Where no wall is expected, the option for the other kind of file is the one set. This
        // shows that the two options do not stand in for each other.
        TCartwallControlOptions options;
        bool wall;
    };
    const TCase cases[] = {
        {"off.kvd", {cwcoSaveWithTemplate}, false},
        {"on.kvd", {cwcoSaveWithDesktop}, true},
        {"off.kvt", {cwcoSaveWithDesktop}, false},
        {"on.KVT", {cwcoSaveWithTemplate}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Wall().SetOptions(c.options);
        const std::string file = folder.File(c.name);
        engine->SaveDesktopAs(file);
        ExpectWellFormed(file);
        EXPECT_EQ(engine->GetDesktopFilename(), file);
        // The order matters too: playlists first, then the wall if it is written, then what the
        // plug-ins add.
        std::vector<std::string> expected = {"PlaybackControl"};
        if (c.wall) expected.push_back("CartWall");
        expected.push_back("TestPlugin");
        EXPECT_EQ(RootChildren(file), expected);
        // Both spellings count as a template, since the on.KVT case expects the engine to ignore
        // the case of the extension.
        const bool isTemplate = c.name.find(".kvt") != std::string::npos || c.name.find(".KVT") != std::string::npos;
        EXPECT_EQ(LoadXMLFile(file)->DocumentElement().FirstChild("TestPlugin").GetAttribute("Template"),
                  isTemplate ? "1" : "0");
        if (!c.wall) continue;
        XmlElement wall = LoadXMLFile(file)->DocumentElement().FirstChild("CartWall");
        // All three pads have an element, the untouched third one included, so a pad's position in
        // the file is also its index.
        ASSERT_EQ(wall.ChildElements().size(), 3u);
        std::vector<std::string> triggers;
        for (const XmlElement& slot : wall.ChildElements())
            for (const XmlElement& trigger : slot.FirstChild("Triggers").ChildElements())
                triggers.push_back(trigger.GetAttribute("type") + trigger.GetAttribute("player"));
        EXPECT_EQ(triggers, (std::vector<std::string>{"START2", "FADE0"}));
        EXPECT_NE(ReadBytes(file).find("cart0"), std::string::npos);
    }
    engine->LoadDesktop(folder.File("on.kvd"));
    EXPECT_EQ(plugin->loadedRoot, "Kestrova");
    engine->NewDesktop();
    // One call in all, counted over the load and NewDesktop together: loading a desktop must not
    // ask the plug-ins to clear.
    EXPECT_EQ(plugin->cleared, 1);
    // After removal the plug-in's element has to be gone from the next file. The wall is absent as
    // well, because the options last set in the loop ask for it only in templates.
    engine->RemoveDesktopPlugin(TRef<IEngineDesktopPlugin>(plugin.get()));
    engine->SaveDesktopAs(folder.File("without.kvd"));
    EXPECT_EQ(RootChildren(folder.File("without.kvd")), (std::vector<std::string>{"PlaybackControl"}));
}

TEST_F(PlaybackEngineTest, ADesktopSaveThatFailsLeavesTheSavedFileAsItWas) {
    MakeEngine(EngineSettings(1));
    AddTitles(Playlist(0), {"A", "B"});
    const std::string desktop = folder.File("kept.kvd");
    engine->SaveDesktopAs(desktop);
    const std::string saved = ReadBytes(desktop);
    std::vector<std::string> more;
    // The 200 titles alone come to 6090 characters, far beyond the 100 bytes of room that the
    // limit below leaves over the first file, so the second save must fail partway.
    for (int i = 0; i < 200; ++i) more.push_back("A much longer title, number " + std::to_string(i));
    AddTitles(Playlist(0), more);
    {
        // The limit is meant for this one save only, hence the block around it. It lies above the
        // size of the first file, so the write fails while under way and not at its first byte.
        TFileSizeLimit fullDisk(saved.size() + 100);
        ASSERT_TRUE(fullDisk.Set());
        EXPECT_NE(EngineFailureOf([&] { engine->SaveDesktopAs(desktop); }), "(nothing raised)");
    }
    EXPECT_EQ(ReadBytes(desktop), saved);
    // A failed save must also clean up after itself: no file whose extension contains .tmp may
    // stay in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().extension().string().find(".tmp"), std::string::npos) << entry.path();
    engine->LoadDesktop(desktop);
    Deliver();
    EXPECT_EQ(TitlesOf(Playlist(0)), (std::vector<std::string>{"A", "B"}));
}

TEST_F(PlaybackEngineTest, ATemplateLeavesNoCurrentDesktopUntilSavedUnderItsName) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    MakeEngine(EngineSettings(1));
    AddTitles(Playlist(0), {"T1"});
    const std::string templ = folder.File("morning.kvt");
    engine->SaveDesktopAs(templ);
    // Empties the playlist and the current name, so that the title and the name checked after the
    // load can come only from the template.
    engine->NewDesktop();
    EXPECT_EQ(engine->GetDesktopFilename(), "");
    engine->LoadDesktop(templ);
    EXPECT_EQ(TitlesOf(Playlist(0)), (std::vector<std::string>{"T1"}));
    EXPECT_EQ(engine->GetDesktopFilename(), "");
    // With no current name a plain save has to raise. If loading had kept the template's name,
    // this call would overwrite the template with the day's desktop.
    EXPECT_EQ(EngineFailureOf([&] { engine->SaveDesktop(); }), "Desktop filename is not set.");
    const std::string other = folder.File("evening.kvt");
    // Saving under a template name does set the current name, unlike loading one, so the plain
    // save that follows has a target.
    engine->SaveDesktopAs(other);
    ExpectWellFormed(other);
    EXPECT_EQ(engine->GetDesktopFilename(), other);
    engine->SaveDesktop();
    EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(PlaybackEngineTest, AnUnreadableDesktopRaisesAndChangesNothing) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    MakeEngine(EngineSettings(1));
    AddTitles(Playlist(0), {"kept"});
    const std::string good = folder.File("good.kvd");
    engine->SaveDesktopAs(good);
    // Leaves the engine with a current name, a set flag and a title that is not in the file. A
    // failed load that touched any of the three would show.
    AddTitles(Playlist(0), {"more"});
    Deliver();
    ASSERT_TRUE(engine->GetModified());
    WriteBytes(folder.File("text.kvd"), "this is no XML");
    struct TCase {
        std::string file;
        // A part of the text expected after the file name, so each case must fail for its own
        // cause and not just fail somehow.
        std::string reason;
    };
    const TCase cases[] = {
        {folder.File("text.kvd"), "Not a valid XML file."},
        {folder.File("cut.kvd"), "XML Error"},
        {folder.File("missing.kvd"), "No such file or directory"},
        {folder.File("empty.kvd"), "Not a valid XML file."},
    };
    // Starts as proper XML but closes none of its tags, so it gets past a check of the beginning
    // and fails in the parser. No file is written for missing.kvd.
    WriteBytes(folder.File("cut.kvd"), "<Kestrova><PlaybackControl><Playlist>");
    WriteBytes(folder.File("empty.kvd"), "");
    for (const TCase& c : cases) {
        const std::string failure = EngineFailureOf([&] { engine->LoadDesktop(c.file); });
        // The message must begin with the full path, and the size check after it makes sure that a
        // cause follows the colon.
        EXPECT_EQ(failure.rfind("Error opening " + c.file + ": ", 0), 0u) << failure;
        EXPECT_GT(failure.size(), ("Error opening " + c.file + ": ").size()) << failure;
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        Deliver();
        EXPECT_EQ(engine->GetDesktopFilename(), good);
        EXPECT_TRUE(engine->GetModified());
        // Checked after each case on the same engine, which works because every failed load has to
        // leave the same state behind for the next one.
        EXPECT_EQ(TitlesOf(Playlist(0)), (std::vector<std::string>{"kept", "more"}));
    }
}

TEST_F(PlaybackEngineTest, LoadingAndClearingKeepTheItemThatPlays) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    MakeEngine(EngineSettings(1));
    AddTitles(Playlist(0), {"X", "Y"});
    const std::string desktop = folder.File("xy.kvd");
    engine->SaveDesktopAs(desktop);
    // Clears X and Y away again, so their later return can come only from the file.
    engine->NewDesktop();
    TRef<IPlaylistItem> a = Titled("A", 180);
    Playlist(0).Add(IBaseList::TItem(a.get()));
    AddTitles(Playlist(0), {"B"});
    TOrdinaryPlayerControl& player = Playlist(0).GetPlayer(0);
    player.LoadItem(a, false);
    player.DoStart();
    clock.WaitUntilSettled();
    engine->LoadDesktop(desktop);
    // B was waiting and is dropped, A is on air and stays at the head, and the loaded X and Y
    // follow it.
    EXPECT_EQ(TitlesOf(Playlist(0)), (std::vector<std::string>{"A", "X", "Y"}));
    EXPECT_EQ(player.GetState(), psPlaying);
    // Compares the object and not the title: the player must still hold the very item it started
    // with, not a copy made by the load.
    EXPECT_TRUE(player.GetItem() == a);

    Wall().GetPlayer(0).GetStack()->Add(IBaseList::TItem(Titled("cart").get()));
    ASSERT_TRUE(Eventually([&] { return Wall().GetPlayer(0).GetState() == psLoaded; }));
    struct TCase {
        TCartwallControlOptions options;
        TPlayerState padAfter;
    };
    // The order of the two cases counts. With cwcoKeepOpen the pad survives and is still loaded
    // for the second case, whose empty options let NewDesktop clear it; nothing refills the pad in
    // between.
    for (const TCase& c : {TCase{{cwcoKeepOpen}, psLoaded}, TCase{{}, psEmpty}}) {
        Wall().SetOptions(c.options);
        // Saving sets the current name anew in each round, since NewDesktop removed it in the
        // round before. Without this the check for an empty name would prove nothing the second
        // time.
        engine->SaveDesktopAs(desktop);
        engine->NewDesktop();
        Deliver();
        EXPECT_EQ(TitlesOf(Playlist(0)), (std::vector<std::string>{"A"}));
        EXPECT_EQ(player.GetState(), psPlaying);
        EXPECT_EQ(Wall().GetPlayer(0).GetState(), c.padAfter);
        EXPECT_EQ(engine->GetDesktopFilename(), "");
        EXPECT_FALSE(engine->GetModified());
    }
}

TEST_F(PlaybackEngineTest, FinalizeSavesTheEventListsAndGoesOnPastOneThatFails) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    MakeEngine(EngineSettings(3));
    // Takes the automatic saving away from playlist 2 alone, so its event must leave no
    // standard2.kve behind.
    Playlist(2).SetOptions(Playlist(2).GetOptions() - TPlaybackControlOptions{plcoAutoSaveEvents});
    AddEvent(*Playlist(0).GetEventList(), "zero");
    AddEvent(*Playlist(1).GetEventList(), "one a");
    AddEvent(*Playlist(1).GetEventList(), "one b");
    AddEvent(*Playlist(2).GetEventList(), "two");
    // A folder where playlist 0's file goes: that save fails, the next ones go on.
    std::filesystem::create_directory(folder.File("standard0.kve"));
    engine->Finalize();
    clock.WaitUntilSettled();
    // The failed save is logged, not raised, so Finalize can go on to the other playlists.
    EXPECT_TRUE(HasError("Error saving event list to " + folder.File("standard0.kve") + ": "));
    ASSERT_TRUE(std::filesystem::is_regular_file(folder.File("standard1.kve")));
    ExpectWellFormed(folder.File("standard1.kve"));
    EXPECT_FALSE(std::filesystem::exists(folder.File("standard2.kve")));
    engine = nullptr;

    // Playlist 1 reads its file back when it is made.
    MakeEngine(EngineSettings(2));
    EXPECT_EQ(EventsOf(*Playlist(1).GetEventList()), (std::vector<std::string>{"one a", "one b"}));
}

// A plug-in that, while the desktop loads, has another thread ask the engine for a playlist, as
// an action run inside a playlist's bracket does.
class TEngineAskingPlugin final : public TRefCounted, public IEngineDesktopPlugin {
public:
    // Keeps a plain reference, so the engine must outlive both the plug-in and the thread it
    // starts.
    explicit TEngineAskingPlugin(IEngine& iEngine) : m_engine(iEngine) {}
    // Destroying a std::thread that is still joinable ends the process, so the thread is joined
    // here even when a test stops early.
    ~TEngineAskingPlugin() override { Join(); }
    // Runs inside LoadDesktop and blocks it until the other thread has its answer. If the engine
    // held a lock across this call that GetPlaybackControl needs, the wait would run out after
    // five seconds and answered would stay false. The load then goes on, so the thread can finish
    // and be joined instead of hanging the test.
    void LoadDesktopContents(const XmlNode&) override {
        // Assigning to a thread that is still joinable would end the process, so call Join before
        // the same plug-in takes part in another load.
        m_asking = std::thread([this] {
            m_engine.GetPlaybackControl(0);
            // The flag is set under the lock that the waiting side holds while it tests it, so the
            // wake-up cannot slip in between that test and the wait.
            std::lock_guard guard(m_lock);
            m_done = true;
            m_answer.notify_all();
        });
        std::unique_lock guard(m_lock);
        // The predicate also covers an answer given before the wait begins, and it ignores
        // spurious wake-ups. The result is the flag's value, which is false after a timeout.
        answered = m_answer.wait_for(guard, std::chrono::seconds(5), [this] { return m_done; });
    }
    void SaveDesktopContents(const TRef<XmlDocument>&, const XmlNode&, bool) override {}
    void ClearDesktopContents() override {}
    void Join() {
        if (m_asking.joinable()) m_asking.join();
    }
    bool answered = false;

private:
    IEngine& m_engine;
    std::mutex m_lock;
    std::condition_variable m_answer;
    bool m_done = false;
    std::thread m_asking;
};

TEST_F(PlaybackEngineTest, TheEngineAnswersOtherThreadsWhileADesktopLoads) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    MakeEngine(EngineSettings(1));
    const std::string desktop = folder.File("asked.kvd");
    engine->SaveDesktopAs(desktop);
    auto plugin = MakeRef<TEngineAskingPlugin>(*engine);
    engine->AddDesktopPlugin(TRef<IEngineDesktopPlugin>(plugin.get()));
    engine->LoadDesktop(desktop);
    // Makes sure the thread has left the engine before the plug-in is removed and the fixture
    // takes the engine down.
    plugin->Join();
    EXPECT_TRUE(plugin->answered);
    engine->RemoveDesktopPlugin(TRef<IEngineDesktopPlugin>(plugin.get()));
}

} // namespace
} // namespace kestrova::test
