#include "audio/infinite_silence_audio_source.h"
#include "audio/silence_audio_source.h"
#include "audio_test_support.h"

namespace kestrova::test {

namespace {

class InfiniteSilenceSourceTest : public TAudioFixture {
protected:
    TRef<TInfiniteSilenceAudioSource> NewSource() {
        auto source = TInfiniteSilenceAudioSource::Create(Inst(), TRef<IPlaylistItem>(item.get()));
        Observe(source);
        return source;
    }
    int FadeEnds() {
        int count = 0;
        for (const auto& type : Notifications()) count += type == "AUDIOSOURCE_ENDOFFADE";
        return count;
    }
};

} // namespace

TEST_F(InfiniteSilenceSourceTest, OnlyTheLatestFadeEndsIt) {
    auto source = NewSource();
    source->Start();
    source->FadeOut(3.0);
    clock.Advance(500);
    source->FadeOut(1.0);
    AdvanceInSteps(900, 100);
    EXPECT_TRUE(source->GetIsPlaying());
    clock.Advance(100);
    EXPECT_FALSE(source->GetIsPlaying());
    EXPECT_EQ(FadeEnds(), 1);
    AdvanceInSteps(3000, 100); // the first fade's message comes and changes nothing
    EXPECT_EQ(FadeEnds(), 1);
    EXPECT_EQ(Notifications().size(), 1u);
}

TEST_F(InfiniteSilenceSourceTest, AStopBeforeTheFadeEndsLeavesItsMessageWithoutEffect) {
    struct TCase {
        const char* what;
        bool restart;
    };
    for (const TCase& c : {TCase{"stopped", false}, TCase{"stopped and started again", true}}) {
        auto source = NewSource();
        ClearReceived();
        source->Start();
        source->FadeOut(c.restart ? 2.0 : 1.0);
        clock.Advance(500);
        source->Stop();
        clock.Advance(500);
        if (c.restart) source->Start();
        AdvanceInSteps(9000, 100);
        EXPECT_EQ(FadeEnds(), 0) << c.what;
        EXPECT_EQ(source->GetIsPlaying(), c.restart) << c.what;
    }
}

TEST_F(InfiniteSilenceSourceTest, WithoutAFadeItPlaysOnAndIsNotCueable) {
    auto source = NewSource();
    source->Start();
    AdvanceInSteps(3600 * 1000, 60 * 1000);
    EXPECT_TRUE(source->GetIsPlaying());
    EXPECT_TRUE(Notifications().empty());
    EXPECT_FALSE(source->IsCueable());
    EXPECT_THROW(source->GetPosition(), Exception);
}

// The clock plays a minute of audio in a few thousand steps, with the same result whatever
// the step, and each Advance returns only once the observer has what that step produced.
TEST_F(InfiniteSilenceSourceTest, AMinuteOfSilenceEndsExactlyWhateverTheStep) {
    for (int64_t step : {5, 100}) {
        auto source = TSilenceAudioSource::Create(Inst(), 60.0, TRef<IPlaylistItem>(item.get()));
        Observe(source);
        ClearReceived();
        source->Start();
        AdvanceInSteps(60000, step);
        EXPECT_TRUE(source->GetIsPlaying()) << step;
        clock.Advance(step);
        // Read without waiting: Advance returned once the observer had it.
        EXPECT_EQ(NotificationsNow(), std::vector<std::string>{"AUDIOSOURCE_EOF"}) << step;
        EXPECT_EQ(source->GetPosition(), 60.0) << step;
    }
}

} // namespace kestrova::test
