// The source liquidator: which controls it keeps, when it lets them go, fading what it keeps,
// and fading while kept controls end on the dispatcher thread.

#include "playout/on_air_source_control.h"
#include "playout/source_liquidator.h"
#include "support/player_fixture.h"

namespace kestrova::test {
namespace {

// Holds a liquidator on top of the player fixture. Tests hand it controls and read its list after
// advancing the clock.
class SourceLiquidatorTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        liquidator = std::make_unique<TSourceLiquidator>(Inst());
    }
    // The liquidator may still hold controls and works on the fixture's instance, so it goes
    // before the base class takes that down.
    void TearDown() override {
        liquidator.reset();
        PlayerFixture::TearDown();
    }
    TRef<ISourceControl> Playing(TTimeValue duration, TSourceControlOptions extra = {}) {
        auto control = TOnAirSourceControl::Create(Inst(), Silence(duration), Device(), nullptr);
        // Adds to the options the control was created with instead of replacing them.
        control->SetOptions(control->GetOptions() | extra);
        control->Play();
        return TRef<ISourceControl>(control.get());
    }
    std::unique_ptr<TSourceLiquidator> liquidator;
};

// A control that is paused or stopped will not play to an end, so Add must neither list it nor
// keep a reference.
TEST_F(SourceLiquidatorTest, KeepsOnlyPlayingControls) {
    TRef<ISourceControl> paused = Playing(60);
    paused->Pause();
    TRef<ISourceControl> stopped = Playing(60);
    stopped->Stop();
    auto* pausedControl = dynamic_cast<TInstanceObject*>(paused.get());
    liquidator->Add(paused);
    liquidator->Add(stopped);
    EXPECT_TRUE(liquidator->Controls().empty());
    EXPECT_EQ(pausedControl->RefCount(), 1); // the caller's is the last reference
}

TEST_F(SourceLiquidatorTest, DropsAControlAtItsEndAndKeepsALoopUntilFaded) {
    TRef<ISourceControl> ending = Playing(10);
    TRef<ISourceControl> looping = Playing(10, {scoLoop});
    liquidator->Add(ending);
    liquidator->Add(looping);
    auto* endingControl = dynamic_cast<TInstanceObject*>(ending.get());
    ending = nullptr;
    // The list's reference keeps the object alive until here. This manual one lets the count be
    // read after the list has let go, and needs the Release below.
    endingControl->AddRef(); // watched until the end
    ASSERT_EQ(liquidator->Controls().size(), 2u);
    // The ending control is done after 10 seconds, while the looping one is in its third pass.
    Advance(25000);
    ASSERT_EQ(liquidator->Controls().size(), 1u);
    EXPECT_EQ(liquidator->Controls()[0].get(), looping.get());
    EXPECT_EQ(endingControl->RefCount(), 1);
    endingControl->Release();

    liquidator->FadeOutAll();
    EXPECT_EQ(looping->GetState(), scsFading);
    Advance(6000);
    EXPECT_TRUE(liquidator->Controls().empty());
}

// FadeOutAll must leave a running fade alone, hence the count taken before it. Clear empties the
// list without waiting for the fades.
TEST_F(SourceLiquidatorTest, FadesOnlyWhatStillPlaysAndClearDropsAll) {
    TRef<ISourceControl> fading = Playing(60);
    TRef<ISourceControl> playing = Playing(60);
    liquidator->Add(fading);
    liquidator->Add(playing);
    fading->FadeOut();
    Advance(1000);
    auto fadesBefore = SilenceOf(fading)->Fades().size();
    liquidator->FadeOutAll();
    EXPECT_EQ(SilenceOf(fading)->Fades().size(), fadesBefore);
    EXPECT_EQ(SilenceOf(playing)->Fades().size(), 1u);
    liquidator->Clear();
    EXPECT_TRUE(liquidator->Controls().empty());
}

// The list holds its own reference, so unloading the player does not remove the control.
TEST_F(SourceLiquidatorTest, AddPlayerKeepsItsOnAirControl) {
    TTestPlayerControl& player = PlayingPlayer();
    liquidator->AddPlayer(player);
    ASSERT_EQ(liquidator->Controls().size(), 1u);
    EXPECT_EQ(liquidator->Controls()[0].get(), player.GetOnAirSourceControl().get());
    player.Unload();
    EXPECT_EQ(liquidator->Controls().size(), 1u);
}

TEST_F(SourceLiquidatorTest, FadingWhileKeptControlsEnd) {
    // Controls ending at 10 s, 10.5 s, ... while the test thread fades the list over and over.
    std::vector<TRef<ISourceControl>> controls;
    for (int i = 0; i < 16; ++i) {
        controls.push_back(Playing(10 + i * 0.5));
        liquidator->Add(controls.back());
    }
    // Leaves the liquidator as the holder of the controls, so they are released while the other
    // thread walks the list.
    controls.clear();
    Advance(9500);
    std::atomic<bool> done{false};
    std::thread fader([&] {
        while (!done) liquidator->FadeOutAll();
    });
    // Forty steps of 250 ms go from 9.5 to 19.5 seconds, past the last end at 10 + 15 * 0.5 =
    // 17.5.
    for (int step = 0; step < 40; ++step) clock.Advance(250);
    done = true;
    fader.join();
    clock.WaitUntilSettled();
    EXPECT_TRUE(liquidator->Controls().empty());
}

} // namespace
} // namespace kestrova::test
