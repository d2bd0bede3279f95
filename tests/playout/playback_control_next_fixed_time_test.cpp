// NEXT pressed while the next item waits for its hard fixed time: silence fills the wait, the
// fixed-time item keeps waiting and starts at its time, and the automation routine comes back.

#include "automation_fixture.h"
#include "playlist/audio_source_hooks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace kestrova::test {
namespace {

// Twelve o'clock as a time of day.
const TDateTime kNextFixedNoon(0.5);

class PlaybackControlNextFixedTimeTest : public AutomationFixture {
protected:
    void SetUp() override {
        AutomationFixture::SetUp();
        savedHooks = GetAudioSourceHooks();
    }
    void TearDown() override {
        one = nullptr;
        fixed = nullptr;
        AutomationFixture::TearDown();
        InstallAudioSourceHooks(savedHooks);
    }
    // As in a program whose audio library cannot build the infinite silence: loading one fails.
    void WithoutSilenceSources() {
        TAudioSourceHooks hooks = savedHooks;
        hooks.CreateInfiniteSilence = nullptr;
        InstallAudioSourceHooks(hooks);
    }
    // "1" of 20 min, then "F" hard fixed at 12:00:00, then "3"; the program clock at 11:50:00
    // and "1" playing, "F" preloaded in the other player.
    void PlayTenMinutesBeforeNoon() {
        SetProgramClock(11, 50, 0);
        MakeAutomation("[Playlist0]\nCleanUpHistory=off\n");
        one = Append(Item("1", 1200, -1));
        fixed = Append(Item("F", 30, -1));
        fixed->SetTiming(timHard);
        fixed->SetFixTime(kNextFixedNoon);
        Append(Item("3"));
        control->AutomationPlay();
        clock.WaitUntilSettled();
        ASSERT_EQ(StateOfItem(one), pisPlaying);
        ASSERT_GE(control->GetPlayerOfItem(fixed), 0) << "F is preloaded";
    }
    // Runs an operator's press on another thread. A press that never comes back holds the
    // playlist's lock for good, so nothing after it could run: the program ends as failed.
    void PressWithin(const std::function<void()>& press, const char* what) {
        auto done = std::async(std::launch::async, press);
        if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Nothing that takes the playlist's lock can be asked here.
            std::fprintf(stderr, "%s did not come back within 30 s\n", what);
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
        done.get();
        clock.WaitUntilSettled();
    }
    int SilenceCount() {
        int count = 0;
        for (int32_t i = 0; i < control->GetCount(); ++i)
            count += Supports<IInfiniteSilencePlaylistItem>(control->GetItem(i)) != nullptr;
        return count;
    }
    int64_t StartOf(const std::string& title) {
        for (const auto& start : PostsOf("PLAYERCONTROL_START"))
            if (start.title == title) return start.at;
        return -1;
    }
    TAudioSourceHooks savedHooks;
    TRef<IPlaylistItem> one, fixed;
    const int64_t noonAt = 600000; // 11:50:00 + 10 min
};

TEST_F(PlaybackControlNextFixedTimeTest, NextPlaysSilenceUntilTheFixedTime) {
    PlayTenMinutesBeforeNoon();
    RunTo(1000);
    PressWithin([&] { control->AutomationNext(); }, "AutomationNext");

    EXPECT_EQ(control->GetCount(), 4) << Titles();
    EXPECT_EQ(SilenceCount(), 1) << Titles();
    const int32_t silence = IndexOf(fixed) - 1;
    ASSERT_GE(silence, 0);
    TRef<IPlaylistItem> gap = control->GetItem(silence);
    ASSERT_TRUE(Supports<IInfiniteSilencePlaylistItem>(gap)) << Titles();
    EXPECT_EQ(StateOf(silence), pisPlaying);
    EXPECT_GE(control->GetPlayerOfItem(gap), 0);
    // F keeps waiting: neither played nor passed over.
    EXPECT_EQ(StateOfItem(fixed), pisNormal);
    EXPECT_EQ(LogCount(lcDebug, "Infinite wait: 12:00:00.000 vs. 11:50:01.000"), 1);
    EXPECT_TRUE(control->GetAutomationPlaying());

    // "1" fades out and ends; the silence goes on; F starts at noon.
    RunTo(noonAt - 1000, 1000);
    EXPECT_EQ(StateOfItem(one), pisHistory);
    EXPECT_EQ(StateOfItem(fixed), pisNormal);
    EXPECT_EQ(control->GetCount(), 4) << Titles();
    RunTo(noonAt + 200, 10);
    const int64_t fixedStart = StartOf("F");
    EXPECT_GE(fixedStart - noonAt, 0);
    EXPECT_LE(fixedStart - noonAt, 100);
    EXPECT_EQ(StateOfItem(fixed), pisPlaying);
    RunTo(noonAt + 5300);
    EXPECT_EQ(StateOfItem(gap), pisHistory);
    EXPECT_EQ(SilenceCount(), 1);
}

TEST_F(PlaybackControlNextFixedTimeTest, ForceNextStartsTheFixedItemAtOnce) {
    PlayTenMinutesBeforeNoon();
    RunTo(1000);
    PressWithin([&] { control->AutomationForceNext(); }, "AutomationForceNext");
    EXPECT_EQ(SilenceCount(), 0) << Titles();
    EXPECT_EQ(StateOfItem(fixed), pisPlaying);
    EXPECT_EQ(StartOf("F"), 1000);
}

TEST_F(PlaybackControlNextFixedTimeTest, ForceNextDuringTheSilenceAfterNext) {
    PlayTenMinutesBeforeNoon();
    RunTo(1000);
    PressWithin([&] { control->AutomationNext(); }, "AutomationNext");
    RunTo(60000, 1000);
    ASSERT_EQ(StateOfItem(fixed), pisNormal);
    PressWithin([&] { control->AutomationForceNext(); }, "AutomationForceNext");
    EXPECT_EQ(StateOfItem(fixed), pisPlaying);
    EXPECT_EQ(StartOf("F"), 60000);
    EXPECT_EQ(SilenceCount(), 1) << Titles();
}

// A silence that cannot be loaded is tried once: the fixed-time item then waits without it
// and starts at its time, and the press comes back.
TEST_F(PlaybackControlNextFixedTimeTest, NextWhenNoSilenceCanPlayWaitsForTheFixedTime) {
    PlayTenMinutesBeforeNoon();
    WithoutSilenceSources();
    RunTo(1000);
    PressWithin([&] { control->AutomationNext(); }, "AutomationNext");

    EXPECT_EQ(control->GetCount(), 4) << Titles();
    EXPECT_EQ(SilenceCount(), 1) << Titles();
    EXPECT_EQ(StateOf(IndexOf(fixed) - 1), pisHistory);
    EXPECT_EQ(StateOfItem(fixed), pisNormal);
    EXPECT_EQ(LogCount(lcWarning, "No silence fills the wait for \"F\"; it starts at its fixed time."), 1);
    EXPECT_TRUE(control->GetAutomationPlaying());

    // "1" fades and ends; every run of the routine meanwhile leaves the playlist as it is.
    RunTo(noonAt - 1000, 1000);
    EXPECT_EQ(control->GetCount(), 4) << Titles();
    EXPECT_EQ(StateOfItem(one), pisHistory);
    EXPECT_EQ(StateOfItem(fixed), pisNormal);
    EXPECT_EQ(Warnings().size(), 2u);
    RunTo(noonAt + 200, 10);
    const int64_t fixedStart = StartOf("F");
    EXPECT_GE(fixedStart - noonAt, 0);
    EXPECT_LE(fixedStart - noonAt, 100);
    EXPECT_EQ(StateOfItem(fixed), pisPlaying);
}

// The player chosen for an item may hold a later item that was only preloaded: that item is put
// back, not passed over as played.
TEST_F(PlaybackControlNextFixedTimeTest, APreloadedItemOfTheChosenPlayerStaysToBePlayed) {
    MakeAutomation("[Playlist0]\nCleanUpHistory=off\n");
    auto items = AppendItems(3);
    clock.WaitUntilSettled();
    {
        // The operator puts "3" where automation had preloaded "1".
        TUpdateBracket bracket(control.get());
        TOrdinaryPlayerControl& player = control->GetPlayer(control->GetPlayerOfItem(items[0]));
        player.Unload();
        player.LoadItem(items[2], false);
    }
    clock.WaitUntilSettled();
    ASSERT_LT(control->GetPlayerOfItem(items[0]), 0);
    ASSERT_GE(control->GetPlayerOfItem(items[1]), 0);
    ASSERT_GE(control->GetPlayerOfItem(items[2]), 0);
    control->AutomationPlay();
    clock.WaitUntilSettled();
    EXPECT_EQ(StateOfItem(items[0]), pisPlaying);
    EXPECT_EQ(StateOfItem(items[2]), pisNormal);
    RunTo(60000);
    std::vector<std::string> titles;
    for (const auto& start : PostsOf("PLAYERCONTROL_START")) titles.push_back(start.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"1", "2", "3"}));
}

} // namespace
} // namespace kestrova::test
