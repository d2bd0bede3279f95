// Loading a player: at once, on the loader thread on the manual clock, failing builds, late
// answers, refusals, and prebuffered source controls that move or refuse to move.

#include "support/player_fixture.h"

namespace kestrova::test {
namespace {

using PlayerLoadTest = PlayerFixture;

// Items are given to LoadItem, and the tests follow the player's state, its on-air control and the
// number of sources the test devices were asked to build. For loads on the loader thread,
// BuildMilliseconds stretches the build on the manual clock: a test waits until the build call has
// arrived, advances the clock, then polls with Eventually because the answer comes from another
// thread. The last tests pass a ready-made control as third argument and check whether it is moved
// to the player's device or replaced.
TEST_F(PlayerLoadTest, ASynchronousLoadPostsTheStateThenOneChangeWithLevels) {
    TTestPlayerControl& player = NewPlayer();
    ClearPosted();
    TRef<IPlaylistItem> item = Silence(180);
    player.LoadItem(item, false);
    EXPECT_EQ(player.GetState(), psLoaded);
    EXPECT_EQ(player.GetItem().get(), item.get());
    std::vector<TPosted> posts = PlayerPosts();
    // The order is part of the check, and the assertion must hold before posts[0] to posts[2] are
    // read below.
    ASSERT_EQ(PlayerEvents(), (std::vector<std::string>{"PLAYERCONTROL_STATECHANGE", "CHANGE",
                                                        "PLAYERCONTROL_CHANGE", "LEVELINFO_CHANGE"}));
    const auto& state = posts[0].data;
    ASSERT_EQ(state.size(), 5u);
    EXPECT_EQ(state[0].AsInteger(), ptOrdinaryPlayer);
    EXPECT_EQ(state[1].AsInteger(), 0);
    EXPECT_EQ(state[2].AsInteger(), 0);
    // Old state, then new: a synchronous load goes from psEmpty to psLoaded in one step, with no
    // psLoading posted between.
    EXPECT_EQ(state[3].AsInteger(), psEmpty);
    EXPECT_EQ(state[4].AsInteger(), psLoaded);
    ASSERT_EQ(posts[1].data.size(), 1u);
    EXPECT_EQ(posts[1].data[0].AsInteger(), 0x11);
    ASSERT_EQ(posts[2].data.size(), 3u);
    EXPECT_EQ(posts[2].data[0].AsInteger(), ptOrdinaryPlayer);
    EXPECT_EQ(device->CallCount(), 1u);
}

TEST_F(PlayerLoadTest, AnAsynchronousLoadShowsLoadingUntilTheBuildIsOver) {
    TTestPlayerControl& player = NewPlayer();
    device->BuildMilliseconds = 200;
    player.LoadItem(Silence(180), true);
    EXPECT_EQ(player.GetState(), psLoading);
    // The clock may move only once the loader has reached the device. Time advanced earlier would
    // not count towards the 200 ms of the build.
    WaitForBuildCall(*device);
    // 150 of the 200 ms have passed here; the next 50 complete the build.
    Advance(150, 50);
    EXPECT_EQ(player.GetState(), psLoading);
    Advance(50, 50);
    EXPECT_TRUE(Eventually([&] { return player.GetState() == psLoaded; }));
    EXPECT_TRUE(player.GetOnAirSourceControl());
}

TEST_F(PlayerLoadTest, AFailingAsynchronousBuildGivesErrorAndANewLoadIsAccepted) {
    TTestPlayerControl& player = NewPlayer();
    TRef<IPlaylistItem> broken = FailingOn(*device);
    player.LoadItem(broken, true);
    // Polled, since the failure is reported from the loader thread. It becomes a state and a
    // message on the player.
    EXPECT_TRUE(Eventually([&] { return player.GetState() == psError; }));
    EXPECT_EQ(player.GetErrorMessage(), "cannot open X");
    EXPECT_FALSE(player.GetOnAirSourceControl());

    // psError accepts a new item without an Unload first, unlike psLoaded, which ignores it.
    player.LoadItem(Silence(60), false);
    EXPECT_EQ(player.GetState(), psLoaded);
}

TEST_F(PlayerLoadTest, AFailingSynchronousBuildGivesError) {
    TTestPlayerControl& player = NewPlayer();
    TRef<IPlaylistItem> broken = FailingOn(*device);
    // The build error does not leave LoadItem as an exception; the state is already psError on
    // return.
    player.LoadItem(broken, false);
    EXPECT_EQ(player.GetState(), psError);
    EXPECT_EQ(player.GetErrorMessage(), "cannot open X");
}

TEST_F(PlayerLoadTest, AnAnswerAfterUnloadIsDroppedAndItsControlReleased) {
    TTestPlayerControl& player = NewPlayer();
    device->BuildMilliseconds = 200;
    std::mutex builtLock; // filled on the loader thread
    TRef<IAudioSource> built;
    auto silence = device->OnBuild;
    // The fixture's own builder still makes the source; the wrapper just keeps a second reference.
    // It captures locals of this test, so no build may run once the test body has ended.
    device->OnBuild = [&](const TDeviceCall& call) {
        TRef<IAudioSource> source = silence(call);
        std::lock_guard guard(builtLock);
        built = source;
        return source;
    };
    player.LoadItem(Silence(180), true);
    WaitForBuildCall(*device);
    // The wait above puts the unload in the middle of the build. The player is empty at once,
    // without waiting for the loader.
    player.Unload();
    EXPECT_EQ(player.GetState(), psEmpty);
    Advance(200, 50);
    // Only the test holds the source once the answer was dropped: the control built is gone.
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard guard(builtLock);
        auto* source = dynamic_cast<TTestSilenceSource*>(built.get());
        // A count of 1 is the reference in built. While the loader or a control still held the
        // source it would be higher, and before the build is done built is null.
        return source && source->RefCount() == 1;
    }));
    // Checked again after the late answer, which must not turn the emptied player into a loaded
    // one.
    EXPECT_EQ(player.GetState(), psEmpty);
    EXPECT_FALSE(player.GetOnAirSourceControl());
}

TEST_F(PlayerLoadTest, FreeingAPlayerWaitsForItsBuild) {
    TTestPlayerControl& player = NewPlayer();
    TRef<IPlaylistItem> item = Silence(180);
    player.LoadItem(item, true);
    players.clear(); // joins the loader: nothing is left running on a freed player
    // Read after the join, so the count is final: the build was carried out even if the loader had
    // not reached it when the player was freed.
    EXPECT_EQ(device->CallCount(), 1u);
}

TEST_F(PlayerLoadTest, LoadingWhileLoadedOrPreListeningChangesNothing) {
    TTestPlayerControl& player = LoadedPlayer();
    TRef<IPlaylistItem> first = player.GetItem();
    player.LoadItem(Silence(60), false);
    EXPECT_EQ(player.GetItem().get(), first.get());
    // The one call is from LoadedPlayer: the refusal comes before a source is built.
    EXPECT_EQ(device->CallCount(), 1u);

    player.SwitchPFL(true);
    ASSERT_TRUE(player.GetPFL());
    player.LoadItem(Silence(30), false);
    EXPECT_EQ(player.GetItem().get(), first.get());
    EXPECT_EQ(device->CallCount(), 1u);
}

TEST_F(PlayerLoadTest, APrebufferedControlThatCanMoveIsTakenOver) {
    TTestPlayerControl& player = NewPlayer();
    TRef<IPlaylistItem> item = Silence(180, {{ptCueIn, 5}});
    auto prebuffered = TOnAirSourceControl::Create(Inst(), item, TRef<IPlaybackDevice>(pflDevice.get()), nullptr);
    prebuffered->Play();
    Advance(3000);
    // Counted over both devices, so a rebuild on either one would be noticed.
    const size_t builds = device->CallCount() + pflDevice->CallCount();
    player.LoadItem(item, false, TRef<ISourceControl>(prebuffered.get()));
    EXPECT_EQ(player.GetState(), psLoaded);
    EXPECT_EQ(player.GetOnAirSourceControl().get(), static_cast<ISourceControl*>(prebuffered.get()));
    EXPECT_EQ(prebuffered->GetState(), scsStopped);
    // After 3 s of play from the cue-in at 5 the control stood near 8; taking it over stops it and
    // rewinds it to 5.
    EXPECT_DOUBLE_EQ(prebuffered->GetPosition(), 5.0);
    // The prebuffered source was built on the PFL device and has to end up on the player's own
    // output.
    EXPECT_EQ(SilenceOf(TRef<ISourceControl>(prebuffered.get()))->MovedTo().get(),
              static_cast<IPlaybackDevice*>(device.get()));
    EXPECT_EQ(device->CallCount() + pflDevice->CallCount(), builds);
}

TEST_F(PlayerLoadTest, APrebufferedControlThatCannotMoveIsNotUsed) {
    TTestPlayerControl& player = NewPlayer();
    pflDevice->SourcesRefuseDeviceChange = true;
    TRef<IPlaylistItem> item = Silence(180);
    auto prebuffered = TOnAirSourceControl::Create(Inst(), item, TRef<IPlaybackDevice>(pflDevice.get()), nullptr);
    player.LoadItem(item, false, TRef<ISourceControl>(prebuffered.get()));
    EXPECT_EQ(player.GetState(), psLoaded);
    EXPECT_NE(player.GetOnAirSourceControl().get(), static_cast<ISourceControl*>(prebuffered.get()));
    // The player falls back to an ordinary build on its own device, so the load still succeeds;
    // the control passed in is left where it was.
    EXPECT_EQ(device->CallCount(), 1u);
    EXPECT_FALSE(SilenceOf(TRef<ISourceControl>(prebuffered.get()))->MovedTo());
}

} // namespace
} // namespace kestrova::test
