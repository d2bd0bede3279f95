// Pre-listening and devices: when PFL may switch, which output it takes, the end monitor, the
// failures, the device nodes of a player and sources that follow a new assignment.

#include "support/player_fixture.h"

namespace kestrova::test {
namespace {

// A player is loaded or started, PFL is switched, and the tests check the flag, the posts and
// which of the two test devices was asked for a source. Building a PFL source adds to the call
// count of the device it is built on, which is how the chosen output and the reuse of a control
// are seen. SwitchPFL acts on the player directly, and whether it is allowed depends on the item,
// the state and poIndependentPFL. Several tests clear the players between parts, which ends the
// references taken before. NodeIDs serves the test of the device configuration.
class PlayerPFLTest : public PlayerFixture {
protected:
    std::vector<std::string> NodeIDs() {
        std::vector<std::string> ids;
        for (int32_t i = 0; i < deviceConfig->GetNodeCount(); ++i) {
            TAudioDeviceType type;
            std::string id, defaultID, path;
            TGUID filter;
            deviceConfig->GetNode(i, type, id, defaultID, path, filter);
            // rfind with position 0 tests for a prefix, so nodes not belonging to the test players
            // are left out. The result keeps the order of the configuration.
            if (id.rfind("TestPlayer", 0) == 0) ids.push_back(id + "<" + defaultID);
        }
        return ids;
    }
};

TEST_F(PlayerPFLTest, NothingHappensWithoutAPlayableItem) {
    TTestPlayerControl& empty = NewPlayer();
    ClearPosted();
    empty.SwitchPFL(true);
    EXPECT_FALSE(empty.GetPFL());
    EXPECT_TRUE(PlayerPosts().empty());
    // Switching without an item is quietly ignored, but asking for the control itself throws, as
    // there is nothing to return.
    try {
        empty.GetPFLSourceControl();
        FAIL() << "a PFL control without an item";
    } catch (const EMessage& e) {
        EXPECT_STREQ(e.what(), "No item");
    }
    players.clear();

    TTestPlayerControl& failed = NewPlayer();
    TRef<IPlaylistItem> broken = FailingOn(*device);
    failed.LoadItem(broken, false);
    ASSERT_EQ(failed.GetState(), psError);
    ClearPosted();
    failed.SwitchPFL(true);
    EXPECT_FALSE(failed.GetPFL());
    EXPECT_TRUE(PlayerPosts().empty());
    // A player in psError is refused before the PFL device is asked for a source.
    EXPECT_EQ(pflDevice->CallCount(), 0u);
}

TEST_F(PlayerPFLTest, OnAirPFLNeedsIndependentPFL) {
    TTestPlayerControl& player = PlayingPlayer();
    ClearPosted();
    player.SwitchPFL(true);
    EXPECT_FALSE(player.GetPFL());
    auto changes = DataOf("CHANGE");
    // A refusal on air still posts one CHANGE, unlike the empty player above, which posts nothing.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0][0].AsInteger(), 0x11);
    EXPECT_EQ(CountOf("PLAYERCONTROL_PFLON"), 0);
    players.clear();

    TTestPlayerControl& loaded = LoadedPlayer();
    loaded.SwitchPFL(true);
    ASSERT_TRUE(loaded.GetPFL());
    // The rule holds both ways: while PFL is on, a start is refused too, until poIndependentPFL is
    // set. PFL need not be switched off for that.
    EXPECT_FALSE(loaded.DoStart());
    loaded.SetOptions(loaded.GetOptions() | TPlayerControlOptions{poIndependentPFL});
    EXPECT_TRUE(loaded.DoStart());
}

TEST_F(PlayerPFLTest, SwitchingTellsTheRemoteControllerAndTheObservers) {
    auto remoteEvents = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
    std::vector<std::string> seen;
    std::mutex seenLock;
    remoteEvents->SetOnMessage([&](const TMessageRef& m) {
        // The callback may run on another thread than the test, hence the lock around seen.
        std::lock_guard guard(seenLock);
        seen.push_back(m->GetMessageType());
    });
    remoteEvents->Observe(remotes.get());
    TTestPlayerControl& first = LoadedPlayer();
    TTestPlayerControl& second = NewPlayer(1);
    second.LoadItem(Silence(60), false);
    ClearPosted();

    first.SwitchPFL(true);
    second.SwitchPFL(true);
    EXPECT_EQ(remotes->GetPFLCount(), 2);
    auto on = DataOf("PLAYERCONTROL_PFLON");
    ASSERT_EQ(on.size(), 2u);
    EXPECT_EQ(on[1].size(), 3u);
    // The third value is the player's index, here 1 for the second player.
    EXPECT_EQ(on[1][2].AsInteger(), 1);
    first.SwitchPFL(false);
    second.SwitchPFL(false);
    EXPECT_EQ(remotes->GetPFLCount(), 0);
    EXPECT_EQ(CountOf("PLAYERCONTROL_PFLOFF"), 2);
    clock.WaitUntilSettled();
    {
        std::lock_guard guard(seenLock);
        // Four switches give two remote messages: PFL_ON when the count leaves 0 and PFL_OFF when
        // it returns to 0. The observers are told of all four.
        EXPECT_EQ(seen, (std::vector<std::string>{"PFL_ON", "PFL_OFF"}));
    }
    // The callback refers to seen and seenLock, which are declared later and so destroyed earlier.
    // The queue must go before them.
    remoteEvents.reset();
}

TEST_F(PlayerPFLTest, TheOutputFollowsThePlaybackOption) {
    TTestPlayerControl& player = LoadedPlayer();
    player.SetOptions({poPFLOutputPlayback, poIndependentPFL});
    player.SwitchPFL(true);
    // One call was the load, the second the PFL source.
    EXPECT_EQ(device->CallCount(), 2u); // on the player's own output
    EXPECT_EQ(pflDevice->CallCount(), 0u);
    player.SwitchPFL(false);
    player.DoStart();
    player.SwitchPFL(true); // on air now: the PFL output
    // With poPFLOutputPlayback the player's own output serves PFL just while the player is off
    // air; once started, PFL needs a new source on the PFL device.
    EXPECT_EQ(pflDevice->CallCount(), 1u);
    player.SwitchPFL(false);
    players.clear();

    TTestPlayerControl& plain = LoadedPlayer();
    plain.SetOptions({});
    plain.SwitchPFL(true);
    plain.SwitchPFL(false);
    plain.SwitchPFL(true); // the same control again
    // The count was 1 from the part above. Switching on, off and on again adds a single build.
    EXPECT_EQ(pflDevice->CallCount(), 2u);
}

TEST_F(PlayerPFLTest, PFLWhilePlayingMonitorsTheEnd) {
    TTestPlayerControl& player = PlayingPlayer(Silence(180));
    player.SetOptions({poIndependentPFL, poIndependentPFLEndMon});
    player.SwitchPFL(true);
    ASSERT_TRUE(player.GetPFL());
    // The end monitor starts PFL 10 s before the end, 180 - 10 = 170, while the on-air control
    // plays on.
    EXPECT_DOUBLE_EQ(player.GetPFLSourceControl()->GetStartPosition(), 170.0);
    EXPECT_EQ(player.GetState(), psPlaying);
}

TEST_F(PlayerPFLTest, AutoStopPFLEndsWithTheItem) {
    for (bool autoStop : {false, true}) {
        SCOPED_TRACE(autoStop ? "auto stop" : "stays on");
        TTestPlayerControl& player = LoadedPlayer(Silence(10));
        player.SetOptions(autoStop ? TPlayerControlOptions{poAutoStopPFL} : TPlayerControlOptions{});
        player.SwitchPFL(true);
        // 11 s runs past the end of the 10 s item, so the option alone decides whether PFL is
        // still on.
        Advance(11000);
        EXPECT_EQ(player.GetPFL(), !autoStop);
        players.clear();
    }
}

TEST_F(PlayerPFLTest, AFailingPFLBuildLeavesNoControl) {
    TTestPlayerControl& player = LoadedPlayer();
    // The title is set after loading, so the on-air build has already succeeded and just the PFL
    // build fails.
    player.GetItem()->SetTitle("X");
    pflDevice->FailingTitles["X"] = "cannot open X";
    try {
        // Unlike a failing load, a failing PFL build throws to the caller, with a prefix before
        // the device's message.
        player.SwitchPFL(true);
        FAIL() << "PFL switched on without a source";
    } catch (const EMessage& e) {
        EXPECT_STREQ(e.what(), "Error opening PFL source: cannot open X");
    }
    EXPECT_FALSE(player.GetPFL());
    pflDevice->FailingTitles.clear();
    player.GetPFLSourceControl();
    // One failed call and one retry. Had the failed control been kept, the retry would not have
    // reached the device.
    EXPECT_EQ(pflDevice->CallCount(), 2u); // nothing half-made was kept
}

TEST_F(PlayerPFLTest, ThePlayerAddsAndRemovesItsDeviceNodes) {
    NewPlayer();
    // After the < stands the node's default: the region nodes fall back to the region of Default,
    // not to their own player's main node.
    EXPECT_EQ(NodeIDs(), (std::vector<std::string>{
                             "TestPlayer0<Default", "TestPlayer0_Region1<Default_Region1",
                             "TestPlayer0_PFL<Default", "TestPlayer0_PFL_Region1<Default_Region1"}));
    players.clear();
    EXPECT_TRUE(NodeIDs().empty());
}

TEST_F(PlayerPFLTest, SourcesFollowANewAssignment) {
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refusing sources" : "movable sources");
        device->SourcesRefuseDeviceChange = refuse;
        pflDevice->SourcesRefuseDeviceChange = refuse;
        TTestPlayerControl& player = PlayingPlayer();
        player.SetOptions({poIndependentPFL});
        player.SwitchPFL(true);
        TRef<ISourceControl> pfl = player.GetPFLSourceControl();
        // The two outputs are swapped while both sources run: playback goes to the PFL test device
        // and PFL to the playback one.
        deviceConfig->SetSingleAssignment(adtPlayback, "TestPlayer0", "TEST:2");
        deviceConfig->SetSingleAssignment(adtPlayback, "TestPlayer0_PFL", "TEST:1");
        clock.WaitUntilSettled();
        // The player takes the new device even when its running sources refuse to move; those stay
        // where they are.
        EXPECT_EQ(player.GetPlaybackDevice().get(), static_cast<IPlaybackDevice*>(pflDevice.get()));
        auto onAirMoved = SilenceOf(player.GetOnAirSourceControl())->MovedTo();
        auto pflMoved = SilenceOf(pfl)->MovedTo();
        if (refuse) {
            EXPECT_FALSE(onAirMoved);
            EXPECT_FALSE(pflMoved);
        } else {
            EXPECT_EQ(onAirMoved.get(), static_cast<IPlaybackDevice*>(pflDevice.get()));
            EXPECT_EQ(pflMoved.get(), static_cast<IPlaybackDevice*>(device.get()));
        }
        players.clear();
        // The next pass needs the first assignments again, so that its sources start on the
        // outputs they are then moved from.
        deviceConfig->SetSingleAssignment(adtPlayback, "TestPlayer0", "");
        deviceConfig->SetSingleAssignment(adtPlayback, "TestPlayer0_PFL", "TEST:2");
    }
}

} // namespace
} // namespace kestrova::test
