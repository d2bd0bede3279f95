// The headless restart: an instance started as the program starts it, with two playlists and the
// cart wall on the silent device, saves its desktop, ends, starts again on the same root folder
// and finds its playout as it was.

#include "core/contracts/factory.h"
#include "core/contracts/playlist_item_kinds.h"
#include "headless_playout_instance.h"
#include "playout/playback_engine.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova::test {
namespace {

// What must survive the restart, as plain texts and without references into the engine. A snapshot
// therefore outlives the instance it was taken from and compares with a later one by ==.
struct TRestartPlayout {
    std::vector<std::vector<std::string>> titles;    // per playlist
    std::vector<std::vector<std::string>> ids;       // metadata: the entries' unique IDs
    std::vector<std::vector<std::string>> states;    // metadata: the entries' states
    std::vector<std::string> events;                 // playlist 1's
    std::vector<std::vector<std::string>> stacks;    // per pad
    std::vector<std::string> triggers;               // "pad:kind:target"
};

// Reads the playout in a fixed order, so equal playouts give equal snapshots. The engine must have
// at least two playlists, as the events are read from playlist 1.
TRestartPlayout RestartSnapshot(TPlaybackEngine& engine) {
    TRestartPlayout result;
    for (int32_t p = 0; p < engine.GetPlaybackControlCount(); ++p) {
        TRef<IPlaybackControl> control = engine.GetPlaybackControl(p);
        // A row is added before its entries are read, so an empty playlist still has one and the
        // row number stays the playlist's index.
        result.titles.emplace_back();
        result.ids.emplace_back();
        result.states.emplace_back();
        for (int32_t i = 0; i < control->GetCount(); ++i) {
            result.titles.back().push_back(control->GetItem(i)->GetTitle());
            result.ids.back().push_back(control->GetMetadata(i)->GetUniqueID());
            result.states.back().push_back(std::to_string(static_cast<int>(control->GetMetadata(i)->GetState())));
        }
    }
    if (TRef<IEventList> events = engine.GetPlaybackControl(1)->GetEventList())
        for (int32_t i = 0; i < events->GetCount(); ++i) result.events.push_back(events->GetItem(i)->GetDescription());
    TRef<ICartWallControl> wall = engine.GetCartwallControl();
    // Without a cart wall the loop does not run, and stacks and triggers stay empty.
    for (int32_t pad = 0; wall && pad < wall->GetPlayerCount(); ++pad) {
        ICartPlayerControl& player = wall->GetPlayer(pad);
        result.stacks.emplace_back();
        TRef<IPlaylist> stack = player.GetStack();
        for (int32_t i = 0; i < stack->GetCount(); ++i) result.stacks.back().push_back(stack->GetItem(i)->GetTitle());
        // Every pad is tested against every pad, itself included. A start trigger from pad 0 to
        // pad 2 becomes "0:START:2"; the order is by pad, then target, then kind.
        for (int32_t target = 0; target < wall->GetPlayerCount(); ++target) {
            const std::string at = std::to_string(pad) + ":";
            if (player.GetStartTrigger(target)) result.triggers.push_back(at + "START:" + std::to_string(target));
            if (player.GetStopTrigger(target)) result.triggers.push_back(at + "STOP:" + std::to_string(target));
            if (player.GetFadeTrigger(target)) result.triggers.push_back(at + "FADE:" + std::to_string(target));
        }
    }
    return result;
}

// Builds a playout in a first instance, saves it and ends that instance, then loads the desktop in
// a second one. Both use the same root folder, so the settings written here serve both runs.
TEST(EngineRestartTest, AHeadlessInstanceFindsItsDesktopAgainAfterARestart) {
    KESTROVA_REQUIRE_TOOLS("sox", "xmllint");
    TTempFolder folder;
    const std::string root = folder.File("root");
    std::filesystem::create_directories(root + "/config");
    // The wall and all four players are put on NOAUDIO, so the test needs no sound card.
    WriteBytes(root + "/config/devices.ini",
               "[Playback]\nDefault=NOAUDIO\nCartwall=NOAUDIO\nPlayer0_0=NOAUDIO\nPlayer0_1=NOAUDIO\n"
               "Player1_0=NOAUDIO\nPlayer1_1=NOAUDIO\n");
    // AutoLoad is off so that no player takes up an entry and alters its state between the two
    // snapshots, and CleanUpHistory is off so that the entry marked as history below stays. The
    // events and the cart wall are expected back, so saving is turned on for both.
    WriteBytes(root + "/config/Kestrova.ini",
               "[General]\nPlaylistCount=2\n[Playlist0]\nCleanUpHistory=off\n"
               "[Playlist1]\nCleanUpHistory=off\nSaveEvents=on\n[Cartwall]\nEnabled=on\nSaveWithDesktop=on\n"
               "[Player0_0]\nAutoLoad=off\n[Player0_1]\nAutoLoad=off\n"
               "[Player1_0]\nAutoLoad=off\n[Player1_1]\nAutoLoad=off\n");
    std::vector<std::string> files;
    for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
        files.push_back(folder.File(name));
        // sox makes one second of stereo silence from its null input: real files, so that items
        // have something to import and to find again.
        auto made = RunTool("sox -n -r 44100 -c 2 -b 16 " + ShellQuote(files.back()) + " trim 0 1 2>&1");
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    const std::string desktop = folder.File("studio.kvd");

    // Declared outside the block, as it is compared after the first instance has ended.
    TRestartPlayout before;
    {
        TRef<TKestrovaInstance> instance = StartHeadlessPlayoutInstance(root);
        const TInstanceRef inst(instance.get());
        auto engine = New<TPlaybackEngine>(inst, false);
        engine->Initialize();
        ASSERT_EQ(engine->GetPlaybackControlCount(), 2);
        ASSERT_TRUE(engine->GetCartwallControl());
        IFactory& factory = *instance->GetFactory();
        // Only the duration is imported, and the title is set by hand. The same file serves
        // several items, so the title is what tells them apart.
        auto fileItem = [&](size_t file, const std::string& title) {
            TRef<IPlaylistItem> item(factory.CreateFilePlaylistItem(files[file], TFileImportTasks{fitDuration}).get());
            item->SetTitle(title);
            return item;
        };
        TRef<IPlaybackControl> first = engine->GetPlaybackControl(0);
        first->Add(IBaseList::TItem(fileItem(0, "first A").get()));
        first->Add(IBaseList::TItem(fileItem(1, "first B").get()));
        // A state and an ID set on purpose: entries merely made anew on loading would not have
        // them, so the comparison shows that the metadata was stored.
        first->GetMetadata(0)->SetState(pisHistory);
        first->GetMetadata(1)->SetUniqueID("restart-b");
        TRef<IPlaybackControl> second = engine->GetPlaybackControl(1);
        second->Add(IBaseList::TItem(fileItem(2, "second A").get()));
        TRef<IEventList> events = second->GetEventList();
        ASSERT_TRUE(events) << "the events module is part of the headless program";
        for (const char* description : {"top of the hour", "station id"}) {
            TRef<IEventListItem> event(factory.CreateEventListItem().get());
            event->SetDescription(description);
            events->Add(IBaseList::TItem(event.get()));
        }
        TRef<ICartWallControl> wall = engine->GetCartwallControl();
        wall->GetPlayer(0).GetStack()->Add(IBaseList::TItem(fileItem(0, "cart 1").get()));
        wall->GetPlayer(0).GetStack()->Add(IBaseList::TItem(fileItem(1, "cart 2").get()));
        wall->GetPlayer(2).GetStack()->Add(IBaseList::TItem(fileItem(2, "cart 3").get()));
        // The triggers run in different directions and differ in kind, so swapped pads or kinds
        // would show. Pad 1 has no items and is only a target.
        wall->GetPlayer(0).SetStartTrigger(2, true);
        wall->GetPlayer(2).SetStopTrigger(1, true);
        // Taken before the save and before Finalize, while the playout is complete.
        before = RestartSnapshot(*engine);
        engine->SaveDesktopAs(desktop);
        // The engine is finalized and released before its instance ends; the second run ends in
        // the same order.
        engine->Finalize();
        engine = nullptr;
        EndHeadlessPlayoutInstance(instance);
    }
    auto lint = RunTool("xmllint --noout " + ShellQuote(desktop) + " 2>&1");
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    // Checked against literal titles, since two empty snapshots would also be equal. It is an
    // assertion because the rest means nothing without it.
    ASSERT_EQ(before.titles, (std::vector<std::vector<std::string>>{{"first A", "first B"}, {"second A"}}));

    TRef<TKestrovaInstance> instance = StartHeadlessPlayoutInstance(root);
    auto engine = New<TPlaybackEngine>(TInstanceRef(instance.get()), false);
    engine->Initialize();
    // Initialize has made the engine known to the new instance.
    EXPECT_TRUE(instance->GetEngine() == TRef<IEngine>(engine.get()));
    // The instance answers the counts from the running engine now.
    engine->GetPlaybackControl(1)->SetPlayerCount(3);
    EXPECT_EQ(instance->GetEngineInfo()->GetCartPlayerCount(), 3);
    EXPECT_EQ(instance->GetEngineInfo()->GetPlayerCount(1), 3);
    // Loaded only after Initialize, into the playlists and the wall that the settings have set up.
    engine->LoadDesktop(desktop);
    const TRestartPlayout after = RestartSnapshot(*engine);
    EXPECT_EQ(after.titles, before.titles);
    EXPECT_EQ(after.ids, before.ids);
    EXPECT_EQ(after.states, before.states);
    // The events, the first stack and the triggers are also compared with literals, so that
    // something lost before the first snapshot cannot pass as equal.
    EXPECT_EQ(after.events, (std::vector<std::string>{"top of the hour", "station id"}));
    EXPECT_EQ(after.stacks, before.stacks);
    EXPECT_EQ(after.stacks.at(0), (std::vector<std::string>{"cart 1", "cart 2"}));
    EXPECT_EQ(after.triggers, (std::vector<std::string>{"0:START:2", "2:STOP:1"}));
    EXPECT_EQ(after.triggers, before.triggers);
    engine->Finalize();
    engine = nullptr;
    EndHeadlessPlayoutInstance(instance);
}

} // namespace
} // namespace kestrova::test
