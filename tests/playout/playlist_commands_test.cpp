// Remote command texts addressed to playout playlists, sent through the remote controller as
// every remote sends them, to two playlists of two players each.

#include "core/contracts/playlist_item_kinds.h"
#include "core/enum_names.h"
#include "core/exceptions.h"
#include "core/factory_class_adapter.h"
#include "core/format.h"
#include "core/text_file.h"
#include "support/playback_control_fixture.h"
#include "playlist/kvp_storage.h"

#include <filesystem>

namespace kestrova::test {
namespace {

// Runs command texts against two live playlists and reads the outcome back from the playlists,
// their players, the events and the log. SetUp builds "control" through the base fixture and then
// "second" on the same instance. A test fills the lists, hands one text to Send and may check
// results straight away, because Send waits for the clock to settle. Commands count playlists from
// 1, so "PLAYLIST 1" is "control" and "PLAYLIST 2" is "second". Log checks take the entry count
// before a command and pass it to LogSince afterwards.
class PlaylistCommandsTest : public PlaybackControlFixture {
protected:
    void SetUp() override {
        PlaybackControlFixture::SetUp();
        Make("[Playlist0]\nPrebufferCount=0\n[Playlist1]\nPrebufferCount=0\n");
        // The index counts from 0 here, so 1 makes the playlist that command texts address as 2.
        second = New<TPlaybackControl>(Inst(), 1);
        Quieten(*second);
        clock.WaitUntilSettled();
    }
    void RegisterCreators(TFactory& target) override {
        PlaybackControlFixture::RegisterCreators(target);
        // The ".kvp" tests need both classes: the importer reads the file, and the silence item
        // class lets its entries be created again.
        target.RegisterClass(IPlaylistImporter::IID, TKVPPlaylistImporter::FactoryClass(), 0);
        target.RegisterClass(IPlaylistItem::IID, GetFactoryClass(TSilencePlaylistItem::Class()), 0);
    }
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so either playlist may still
    // be null here. Pending work settles before automation goes off, and the effects of switching
    // it off settle before anything is released.
    void TearDown() override {
        clock.WaitUntilSettled();
        if (control) control->SetAutomation(false);
        if (second) second->SetAutomation(false);
        clock.WaitUntilSettled();
        // Released by hand because the member would otherwise live until the fixture's destructor,
        // which runs after the base TearDown has finished with the instance this playlist was
        // built on.
        second = nullptr;
        PlaybackControlFixture::TearDown();
    }

    // Waiting for the clock here is what lets tests check states, events and log entries directly
    // after a command.
    void Send(const std::string& text) {
        remotes->ExecuteCommand(text);
        clock.WaitUntilSettled();
    }

    // Items of 30 s titled prefix + "1", prefix + "2", ... appended to target.
    std::vector<TRef<IPlaylistItem>> AddTitled(TPlaybackControl& target, int count,
                                               const std::string& prefix) {
        std::vector<TRef<IPlaylistItem>> items;
        for (int i = 0; i < count; ++i) {
            TRef<IPlaylistItem> item = Silence(30);
            item->SetTitle(prefix + std::to_string(i + 1));
            target.Add(IBaseList::TItem(item.get()));
            // The caller gets references to the same objects the playlist was given, so tests can
            // find an item's player or compare items by pointer.
            items.push_back(item);
        }
        return items;
    }
    static std::vector<std::string> Titles(TPlaybackControl& target) {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < target.GetCount(); ++i) titles.push_back(target.GetItem(i)->GetTitle());
        return titles;
    }
    // The titles, and the file name for file items.
    static std::vector<std::string> Names(TPlaybackControl& target) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < target.GetCount(); ++i) {
            TRef<IPlaylistItem> item = target.GetItem(i);
            // The folder part is dropped because the test folder's path is not fixed: a file added
            // as ".../tone.wav" is compared as "tone.wav".
            auto file = Supports<IFilePlaylistItem>(item);
            names.push_back(file ? std::filesystem::path(file->GetFilename()).filename().string()
                                 : item->GetTitle());
        }
        return names;
    }
    // The device answers a file build like a real one: a file that is gone cannot be opened.
    void FailMissingFiles() {
        // The old handler is copied before OnBuild is overwritten, and the lambda holds that copy.
        // Capturing the device and calling its OnBuild instead would make the new handler call
        // itself without end.
        auto silence = device->OnBuild;
        device->OnBuild = [silence](const TDeviceCall& call) -> TRef<IAudioSource> {
            // Builds other than "File" go straight to the old handler, as do files that exist, so
            // silence items keep working.
            if (call.Operation == "File" && !std::filesystem::exists(call.Filename))
                throw EInOutError("cannot open " + call.Filename);
            return silence(call);
        };
    }
    // "first" is the number of entries counted earlier, which is also the index of the first new
    // one. With 5 entries, 3 gives the last two. The minimum turns a count beyond the end into an
    // empty result instead of an invalid iterator.
    std::vector<TRecordedLogEntry> LogSince(size_t first) {
        std::vector<TRecordedLogEntry> entries = instance->Logger().Entries();
        return {entries.begin() + static_cast<std::ptrdiff_t>(std::min(first, entries.size())), entries.end()};
    }

    // A ".kvp" of three 3 s silence items "K1" to "K3", written with their entries' IDs.
    std::string WriteThreeItemPlaylist() {
        TRef<IPlaylist> list = factory->CreatePlaylist();
        for (int i = 1; i <= 3; ++i) {
            TRef<IPlaylistItem> item = Silence(3);
            item->SetTitle("K" + std::to_string(i));
            list->Add(IBaseList::TItem(item.get()));
            // Items count from 1 and metadata from 0. For i = 2 the ID becomes
            // "{00000002-0000-0000-0000-000000000000}", which FileCommands looks for on "K2" to
            // show that metadata travels with the entries.
            list->GetMetadata(i - 1)->SetUniqueID(Format("{0000000%d-0000-0000-0000-000000000000}", i));
        }
        const std::string path = folder.File("three.kvp");
        WriteBytes(path, list->GetXMLUTF8(ofIndent, true));
        return path;
    }
    // A real WAV file of one second of silence, written by sox.
    std::string WriteWav(const std::string& name) {
        const std::string path = folder.File(name);
        // The null input "-n" yields silence and "trim 0 1" cuts it to one second. The path is
        // quoted so that spaces in it do not split the argument.
        const std::string command = "sox -n -r 44100 -c 2 -b 16 '" + path + "' trim 0 1";
        // A sox that is missing or fails gives a nonzero status and marks the test failed, but the
        // path is still returned and the test carries on.
        EXPECT_EQ(std::system(command.c_str()), 0);
        return path;
    }

    // Held besides the base fixture's "control" so that a test can show a command leaves the
    // playlist it does not address alone.
    TRef<TPlaybackControl> second;
};

// Both playlists hold a loaded player, so a NEXT sent to the wrong one would start something there
// and show up in the last check.
TEST_F(PlaylistCommandsTest, NextReachesOnlyItsPlaylist) {
    auto firstItems = AddTitled(*control, 2, "A");
    auto secondItems = AddTitled(*second, 2, "B");
    LoadInto(0, firstItems[0]);
    second->GetPlayer(0).LoadItem(secondItems[0], false);
    clock.WaitUntilSettled();
    Send("PLAYLIST 2 NEXT");
    EXPECT_EQ(second->GetPlayer(0).GetState(), psPlaying);
    EXPECT_EQ(control->GetPlayer(0).GetState(), psLoaded);
}

TEST_F(PlaylistCommandsTest, SwapPlayers) {
    struct TCase {
        std::string text;
        bool swapped;
    };
    // One set of items serves the whole table; the cases differ just in which player holds which
    // item.
    auto items = AddTitled(*control, 2, "A");
    // Player numbers count from 1, so "1 2" means players 0 and 1. The cases that must change
    // nothing name the same player twice, a third player where there are two, a number too large
    // for 64 bits, and the other playlist.
    for (const TCase& c : std::vector<TCase>{{"PLAYLIST 1 SWAP 1 2", true},
                                             {"PLAYLIST 1 SWAP 1 1", false},
                                             {"PLAYLIST 1 SWAP 1 3", false},
                                             {"PLAYLIST 1 SWAP 1 99999999999999999999", false},
                                             {"PLAYLIST 2 SWAP 1 2", false}}) {
        SCOPED_TRACE(c.text);
        // Both players are emptied and loaded afresh, so a swap made by one case does not carry
        // over into the next.
        control->GetPlayer(0).Unload();
        control->GetPlayer(1).Unload();
        LoadInto(0, items[0]);
        LoadInto(1, items[1]);
        Send(c.text);
        EXPECT_EQ(control->GetPlayer(0).GetItem().get(), items[c.swapped ? 1 : 0].get());
        EXPECT_EQ(control->GetPlayer(1).GetItem().get(), items[c.swapped ? 0 : 1].get());
    }
}

TEST_F(PlaylistCommandsTest, OptionSwitches) {
    struct TCase {
        std::string text;
        TPlaybackControlOptions before;
        TPlaybackControlOptions after;
    };
    const TPlaybackControlOptions base{plcoAllowAutomation};
    const TPlaybackControlOptions history{plcoAllowAutomation, plcoCleanUpHistory};
    // The table pins down the matching rules. The option's name is accepted in any of the
    // spellings tried and after extra spaces, while "option" and "on" in lower case are ignored.
    // "ON/OFF" flips the current value. Unknown names, AllowAutomation and a command for the other
    // playlist leave the options as they were.
    for (const TCase& c : std::vector<TCase>{
             {"PLAYLIST 1 OPTION cleanuphistory ON", base, history},
             {"PLAYLIST 1 OPTION CleanUpHistory OFF", history, base},
             {"PLAYLIST 1 OPTION CLEANUPHISTORY ON/OFF", base, history},
             {"PLAYLIST 1 OPTION CleanUpHistory ON/OFF", history, base},
             {"PLAYLIST 1 OPTION   LiveBacktiming ON", base, base | TPlaybackControlOptions{plcoLiveBacktiming}},
             {"PLAYLIST 1 OPTION AllowAutomation OFF", base, base},
             {"PLAYLIST 1 OPTION Bogus ON", base, base},
             {"PLAYLIST 1 option CleanUpHistory ON", base, base},
             {"PLAYLIST 1 OPTION CleanUpHistory on", base, base},
             {"PLAYLIST 2 OPTION CleanUpHistory ON", base, base}}) {
        SCOPED_TRACE(c.text);
        // The starting options are set anew for each case, which lets the same "ON/OFF" text be
        // tried from both sides.
        control->SetOptions(c.before);
        Send(c.text);
        EXPECT_EQ(control->GetOptions(), c.after);
    }
}

TEST_F(PlaylistCommandsTest, AutomationSwitch) {
    // Events are recorded from here on, so the observer must be in place before the first switch.
    control->AddObserver(observer->Handle());
    Send("AUTOMATION 1 ON");
    EXPECT_TRUE(control->GetAutomation());
    Send("AUTOMATION 1 ON/OFF");
    EXPECT_FALSE(control->GetAutomation());
    Send("AUTOMATION 1 ON/OFF");
    EXPECT_TRUE(control->GetAutomation());
    Send("AUTOMATION 1 OFF");
    EXPECT_FALSE(control->GetAutomation());
    std::vector<std::string> switches;
    // Other events may arrive in between, so the list is narrowed to the automation switches.
    // Comparing the whole narrowed list also catches a doubled or missing event, not just a wrong
    // final state.
    for (const std::string& event : Events())
        if (event.starts_with("PLAYBACKCONTROL_AUTOMATION")) switches.push_back(event);
    EXPECT_EQ(switches, (std::vector<std::string>{"PLAYBACKCONTROL_AUTOMATIONON", "PLAYBACKCONTROL_AUTOMATIONOFF",
                                                  "PLAYBACKCONTROL_AUTOMATIONON", "PLAYBACKCONTROL_AUTOMATIONOFF"}));
    EXPECT_FALSE(second->GetAutomation());
}

TEST_F(PlaylistCommandsTest, CommandsAreCaseSensitive) {
    auto items = AddTitled(*control, 1, "A");
    // The loaded item gives the lower-case commands something to start, so an unchanged psLoaded
    // means they were ignored.
    LoadInto(0, items[0]);
    Send("playlist 1 next");
    Send("automation 1 on");
    Send("all players start");
    EXPECT_EQ(control->GetPlayer(0).GetState(), psLoaded);
    EXPECT_FALSE(control->GetAutomation());
}

TEST_F(PlaylistCommandsTest, AutomationWords) {
    struct TCase {
        std::string word;
        bool running;            // the automation runs on afterwards
        TPlayerState firstState; // the player of item 1
        bool secondPlays;        // item 2 has started
    };
    // NEXT and FORCENEXT fade item 1 and start item 2. STOP fades item 1 and ends the run, and
    // BREAK ends the run but lets item 1 play on. JUMP changes neither the run nor the playing
    // item at once.
    for (const TCase& c : std::vector<TCase>{{"NEXT", true, psFading, true},
                                             {"FORCENEXT", true, psFading, true},
                                             {"STOP", false, psFading, false},
                                             {"BREAK", false, psPlaying, false},
                                             {"JUMP", true, psPlaying, false}}) {
        SCOPED_TRACE(c.word);
        // The playlist is shared by the cases, so automation, players and items are cleared before
        // new items go in.
        control->SetAutomation(false);
        for (int32_t i = 0; i < control->GetPlayerCount(); ++i) control->GetPlayer(i).Unload();
        control->Clear();
        auto items = AddTitled(*control, 3, "A");
        Send("AUTOMATION 1 ON");
        Send("AUTOMATION 1 PLAY");
        // An item without a player has a negative index, so that is tested before the index is
        // used. The condition is polled because the start need not have happened when Send
        // returns.
        ASSERT_TRUE(Eventually([&] { return control->GetPlayerOfItem(items[0]) >= 0 &&
                                            control->GetPlayer(control->GetPlayerOfItem(items[0])).GetState() == psPlaying; }));
        EXPECT_TRUE(control->GetAutomationPlaying());
        Send("AUTOMATION 1 " + c.word);
        if (c.secondPlays) {
            EXPECT_TRUE(Eventually([&] { return control->GetPlayerOfItem(items[1]) >= 0 &&
                                                control->GetPlayer(control->GetPlayerOfItem(items[1])).GetState() == psPlaying; }));
        }
        EXPECT_EQ(control->GetAutomationPlaying(), c.running);
        EXPECT_EQ(control->GetPlayer(control->GetPlayerOfItem(items[0])).GetState(), c.firstState);
        if (!c.secondPlays) {
            // Item 2 may already be loaded in a player or have none yet; both are fine as long as
            // it is not playing.
            const int32_t holder = control->GetPlayerOfItem(items[1]);
            EXPECT_TRUE(holder < 0 || control->GetPlayer(holder).GetState() != psPlaying);
        }
    }
}

TEST_F(PlaylistCommandsTest, AllPlayersReachEveryPlaylist) {
    auto firstItems = AddTitled(*control, 2, "A");
    auto secondItems = AddTitled(*second, 2, "B");
    // Pointers to the four players are collected once, so the start and stop checks run over both
    // playlists alike. They stay usable because the playlists live until TearDown.
    std::vector<TOrdinaryPlayerControl*> all;
    for (TPlaybackControl* target : {control.get(), second.get()})
        for (int32_t i = 0; i < 2; ++i) all.push_back(&target->GetPlayer(i));
    LoadInto(0, firstItems[0]);
    LoadInto(1, firstItems[1]);
    second->GetPlayer(0).LoadItem(secondItems[0], false);
    second->GetPlayer(1).LoadItem(secondItems[1], false);
    clock.WaitUntilSettled();
    Send("ALL PLAYERS START");
    for (TOrdinaryPlayerControl* player : all) EXPECT_EQ(player->GetState(), psPlaying);
    Advance(12000); // beyond the grace period of a false start
    Send("ALL PLAYERS STOP");
    // The check is for "not playing" rather than one exact state, so a player that is still fading
    // out passes too.
    for (TOrdinaryPlayerControl* player : all) EXPECT_NE(player->GetState(), psPlaying);
}

TEST_F(PlaylistCommandsTest, AllPlayersInAutomationOnlyPreListen) {
    auto items = AddTitled(*second, 2, "B");
    TOrdinaryPlayerControl& independent = second->GetPlayer(0);
    TOrdinaryPlayerControl& plain = second->GetPlayer(1);
    // The flag is added to the options already set, so this player differs from "plain" just in
    // poIndependentPFL.
    independent.SetOptions(independent.GetOptions() | TPlayerControlOptions{poIndependentPFL});
    independent.LoadItem(items[0], false);
    plain.LoadItem(items[1], false);
    clock.WaitUntilSettled();
    second->SetAutomation(true);
    clock.WaitUntilSettled();
    // Switching automation on unloads loaded players: load them again inside automation.
    if (independent.GetState() == psEmpty) independent.LoadItem(items[0], false);
    if (plain.GetState() == psEmpty) plain.LoadItem(items[1], false);
    clock.WaitUntilSettled();
    // Both must be loaded at this point, otherwise the unchanged states checked after START and
    // STOP would prove nothing.
    ASSERT_EQ(independent.GetState(), psLoaded);
    ASSERT_EQ(plain.GetState(), psLoaded);
    Send("ALL PLAYERS START");
    Send("ALL PLAYERS STOP");
    EXPECT_EQ(independent.GetState(), psLoaded);
    EXPECT_EQ(plain.GetState(), psLoaded);
    // Pre-listening reaches just the player with poIndependentPFL; the other one ignores the
    // command while automation is on.
    Send("ALL PLAYERS PFL ON");
    EXPECT_TRUE(independent.GetPFL());
    EXPECT_FALSE(plain.GetPFL());
    Send("ALL PLAYERS PFL OFF");
    EXPECT_FALSE(independent.GetPFL());
}

TEST_F(PlaylistCommandsTest, FileCommands) {
    const std::string kvp = WriteThreeItemPlaylist();
    const std::string wav = WriteWav("tone.wav");
    struct TCase {
        std::string command;
        std::string file;
        std::vector<std::string> names;
        std::string info;
    };
    // "A1" is history, so the next index is 1: the inserted items go ahead of "A2".
    const std::vector<TCase> cases = {
        {"INSERT", kvp, {"A1", "K1", "K2", "K3", "A2"}, "Inserted "},
        {"APPEND", kvp, {"A1", "A2", "K1", "K2", "K3"}, "Appended "},
        {"LOAD", kvp, {"K1", "K2", "K3"}, "Loaded "},
        {"ADDFILE", wav, {"A1", "A2", "tone.wav"}, "Added "},
        {"INSERTFILE", wav, {"A1", "tone.wav", "A2"}, "Inserted "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.command);
        control->Clear();
        AddTitled(*control, 2, "A");
        // Marking entry 0 as history moves the next index from 0 to 1, which makes inserting
        // differ from both prepending and appending. LOAD drops this entry together with the rest.
        control->GetMetadata(0)->SetState(pisHistory);
        ASSERT_EQ(control->GetNextIndex(), 1);
        const size_t logged = instance->Logger().Entries().size();
        Send("PLAYLIST 1 " + c.command + " " + c.file);
        EXPECT_EQ(Names(*control), c.names);
        std::vector<TRecordedLogEntry> entries = LogSince(logged);
        // One command must log one line. The check is fatal because the next lines read entry 0.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].category, lcInfo);
        EXPECT_EQ(entries[0].message, c.info + c.file);
        // The file's entries come with their metadata.
        for (int32_t i = 0; i < control->GetCount(); ++i) {
            // The file cases without a "K2" skip this check; they are covered by the name list
            // above.
            if (control->GetItem(i)->GetTitle() == "K2") {
                EXPECT_EQ(control->GetMetadata(i)->GetUniqueID(), "{00000002-0000-0000-0000-000000000000}");
            }
        }
    }
}

TEST_F(PlaylistCommandsTest, FailingFileCommandsLeaveThePlaylist) {
    const std::string missing = folder.File("missing.kvp");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"LOAD", "Error loading "},   {"INSERT", "Error inserting "},   {"APPEND", "Error appending "},
        {"ADDFILE", "Error adding "}, {"INSERTFILE", "Error inserting "},
    };
    // The items are added once, outside the loop, so damage done by one command would also show up
    // in the cases after it.
    AddTitled(*control, 2, "A");
    for (const auto& [command, error] : cases) {
        SCOPED_TRACE(command);
        const size_t logged = instance->Logger().Entries().size();
        Send("PLAYLIST 1 " + command + " " + missing);
        EXPECT_EQ(Titles(*control), (std::vector<std::string>{"A1", "A2"}));
        std::vector<TRecordedLogEntry> entries = LogSince(logged);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].category, lcError);
        // Just the start of the message is compared; the text after the colon is the reason for
        // the failure and is shown if the check fails.
        EXPECT_TRUE(entries[0].message.starts_with(error + missing + ": ")) << entries[0].message;
    }
}

TEST_F(PlaylistCommandsTest, AutomationWordsInsideAnotherCommandDoNothing) {
    control->SetAutomation(true);
    clock.WaitUntilSettled();
    const size_t logged = instance->Logger().Entries().size();
    // The rest of the text after LOAD is one file name, spaces included. If commands were matched
    // anywhere in the text, its tail would switch off the automation of playlist 1.
    Send("PLAYLIST 2 LOAD /tmp/AUTOMATION 1 OFF");
    EXPECT_TRUE(control->GetAutomation());
    std::vector<TRecordedLogEntry> entries = LogSince(logged);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, lcError);
    EXPECT_TRUE(entries[0].message.starts_with("Error loading /tmp/AUTOMATION 1 OFF: ")) << entries[0].message;
}

TEST_F(PlaylistCommandsTest, CheckMarksFailingItems) {
    // Needed for the second CHECK, where building the deleted file has to fail instead of yielding
    // silence.
    FailMissingFiles();
    const std::string wav = WriteWav("check.wav");
    AddTitled(*control, 1, "A");
    Send("PLAYLIST 1 ADDFILE " + wav);
    ASSERT_EQ(control->GetCount(), 2);
    size_t logged = instance->Logger().Entries().size();
    Send("PLAYLIST 1 CHECK");
    std::vector<TRecordedLogEntry> entries = LogSince(logged);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, lcInfo);
    EXPECT_EQ(entries[0].message, "No errors found.");
    EXPECT_FALSE(FlagsOf(1).Contains(pisfError));

    // The file goes away after its item was added, so the item stays at index 1 and its next build
    // throws.
    std::filesystem::remove(wav);
    // Counted again so that the result of the first CHECK is not taken for the second one's.
    logged = instance->Logger().Entries().size();
    Send("PLAYLIST 1 CHECK");
    entries = LogSince(logged);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, lcError);
    EXPECT_EQ(entries[0].message, "Some items caused errors.");
    EXPECT_TRUE(FlagsOf(1).Contains(pisfError));
    EXPECT_FALSE(FlagsOf(0).Contains(pisfError));
}

} // namespace
} // namespace kestrova::test
