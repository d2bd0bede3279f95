/*
 * Tests a source that plays nothing for a given time but still keeps a position, reports cue
 * items, fades and ends. Each test moves the manual clock in steps and then compares the
 * notifications that came through the observer. The source looks at the time in separate passes,
 * so the size of a step decides what one pass has to handle at once, and a limit reached exactly
 * on a pass is acted on only at the next one.
 */
#include "audio/silence_audio_source.h"
#include "audio_test_support.h"

#include <dirent.h>

#include <thread>

namespace kestrova::test {

namespace {

class SilenceSourceTest : public TAudioFixture {
protected:
    TRef<TSilenceAudioSource> NewSource(TTimeValue duration) {
        auto source = TSilenceAudioSource::Create(Inst(), duration, TRef<IPlaylistItem>(item.get()));
        Observe(source);
        return source;
    }
    // The marker types of the cue notifications, in the order they came.
    std::vector<int32_t> MarkersReported() {
        std::vector<int32_t> types;
        for (const auto& m : Received())
            if (m.type == "AUDIOSOURCE_CUEDATA_MARKER") types.push_back(m.data.at(0).AsInteger());
        return types;
    }
};

// Linux lists each thread of the process as an entry of this directory. Names starting with a dot
// are the directory links, and a directory that cannot be opened gives 0.
int ThreadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

} // namespace

TEST_F(SilenceSourceTest, EndOfFileOnceAtTheFirstPassAfterTheDuration) {
    auto source = NewSource(3.0);
    source->Start();
    AdvanceInSteps(3000, 5);
    EXPECT_TRUE(Notifications().empty());
    EXPECT_TRUE(source->GetIsPlaying());
    // At exactly 3.000 s the source was still playing; the pass at 3.005 s is the first one past
    // the duration and ends it.
    clock.Advance(5);
    EXPECT_EQ(Notifications(), std::vector<std::string>{"AUDIOSOURCE_EOF"});
    EXPECT_FALSE(source->GetIsPlaying());
    AdvanceInSteps(1000, 5);
    EXPECT_EQ(Notifications().size(), 1u);
    // The position stops at the duration, although the last playing pass came 5 ms later.
    EXPECT_EQ(source->GetPosition(), 3.0);
}

TEST_F(SilenceSourceTest, CueItemsBetweenTwoPassesAreReportedOnce) {
    // The marker types name the positions: 0 at 0.0, 1 at 1.0, 2 at 1.001, 3 at 2.5.
    auto cues = [this](bool laterFirst) {
        std::vector<TRef<ICueDataItem>> items = {Marker(0.0, TCuePositionType(0)), Marker(1.0, TCuePositionType(1))};
        if (laterFirst) {
            items.push_back(Marker(2.5, TCuePositionType(3)));
            items.push_back(Marker(1.001, TCuePositionType(2)));
        } else {
            items.push_back(Marker(1.001, TCuePositionType(2)));
            items.push_back(Marker(2.5, TCuePositionType(3)));
        }
        return CueList(items);
    };
    struct TCase {
        const char* what;
        TTimeValue from; // < 0: a start without a seek
        bool laterFirst;
        int64_t stepMs;
        std::vector<int32_t> reported;
    };
    // An item counts once the position has moved past its predecessor's pass, so one lying exactly
    // at the start is left out. With 5 ms steps, 1.001 and 2.5 fall into different passes and come
    // in time order. One step of 2000 ms from 1.0 covers both in a single pass, which walks the
    // list as given: 3, then 2.
    const TCase cases[] = {
        {"from 0: the item at 0 is never reported", -1, false, 5, {1, 2, 3}},
        {"from 1.0: the item at 1.0 is not reported", 1.0, false, 5, {2, 3}},
        {"small steps: in position order", 1.0, true, 5, {2, 3}},
        {"one large step: in list order", 1.0, true, 2000, {3, 2}},
    };
    for (const auto& c : cases) {
        auto source = NewSource(10.0);
        source->SetCueData(cues(c.laterFirst));
        if (c.from >= 0) source->SetPosition(c.from);
        ClearReceived();
        source->Start();
        AdvanceInSteps(2000, c.stepMs);
        AdvanceInSteps(1000, 100); // past 2.5 also from 0
        EXPECT_EQ(MarkersReported(), c.reported) << c.what;
        // Messages are kept between calls, so an unchanged list after another second proves that
        // nothing was reported again.
        AdvanceInSteps(1000, 100);
        EXPECT_EQ(MarkersReported(), c.reported) << c.what << ": reported once";
        source->Stop();
    }
}

TEST_F(SilenceSourceTest, FadeOutEndsAfterItsDurationAndIsForgottenByAStart) {
    auto source = NewSource(30.0);
    source->SetPosition(10.0);
    source->Start();
    source->FadeOut(2.0);
    AdvanceInSteps(2000, 5);
    EXPECT_TRUE(Notifications().empty());
    clock.Advance(5);
    EXPECT_EQ(Notifications(), std::vector<std::string>{"AUDIOSOURCE_ENDOFFADE"});
    EXPECT_FALSE(source->GetIsPlaying());

    ClearReceived();
    source->SetPosition(10.0);
    source->Start();
    source->FadeOut(2.0);
    AdvanceInSteps(1000, 10);
    source->Pause();
    source->Start();
    // The first second of the fade had passed before the pause. Three more would take it well
    // beyond its two seconds, so silence here shows that the new start dropped it. The position
    // only reaches 14 of 30 s, so no end of file comes either.
    AdvanceInSteps(3000, 10);
    EXPECT_TRUE(Notifications().empty());
    EXPECT_TRUE(source->GetIsPlaying());
}

TEST_F(SilenceSourceTest, AFadeEndingWithTheAudioReportsFadeThenEnd) {
    auto source = NewSource(3.0);
    source->SetPosition(1.0);
    source->Start();
    source->FadeOut(2.0);
    AdvanceInSteps(2100, 5);
    // From 1.0 a fade of 2.0 s ends at 3.0, exactly the duration, so both fall due together and
    // the fade has to be reported first.
    EXPECT_EQ(Notifications(), (std::vector<std::string>{"AUDIOSOURCE_ENDOFFADE", "AUDIOSOURCE_EOF"}));
}

TEST_F(SilenceSourceTest, StopKeepsThePositionAndResetRewinds) {
    item->SetCuePosition(ptCueIn, 0.5);
    auto source = NewSource(10.0);
    source->Start();
    AdvanceInSteps(4200, 100);
    source->Stop();
    EXPECT_DOUBLE_EQ(source->GetPosition(), 4.2);
    AdvanceInSteps(1000, 100);
    EXPECT_DOUBLE_EQ(source->GetPosition(), 4.2);
    source->Start();
    AdvanceInSteps(300, 100);
    EXPECT_DOUBLE_EQ(source->GetPosition(), 4.5);
    source->Reset(false);
    // Reset goes back to the cue-in point set on the item, not to 0.
    EXPECT_DOUBLE_EQ(source->GetPosition(), 0.5);
    EXPECT_DOUBLE_EQ(source->GetDuration(), 10.0);
}

TEST_F(SilenceSourceTest, LevelsAndDevices) {
    auto source = NewSource(1.0);
    EXPECT_TRUE(source->IsCueable());
    EXPECT_EQ(source->GetLevelChannelCount(), 1);
    // Filled with two wrong values, to show that GetLevels replaces the array rather than adding
    // to it.
    TLevelArray levels{0.5f, 0.5f};
    EXPECT_TRUE(source->GetLevels(levels));
    EXPECT_EQ(levels, TLevelArray{0.0f});
    EXPECT_TRUE(source->CanChangeDevice(nullptr, nullptr));
    source->SetPosition(0.25);
    source->ChangeDevice(nullptr, nullptr);
    EXPECT_DOUBLE_EQ(source->GetPosition(), 0.25);
    EXPECT_FALSE(source->GetIsPlaying());
}

TEST_F(SilenceSourceTest, ReleasedOnAnotherThreadWhileItsClockRuns) {
    // Counted before the source exists, so its clock thread is not part of the number.
    const int threadsBefore = ThreadCount();
    auto source = NewSource(60.0);
    source->Start();
    std::thread driver([this] { AdvanceInSteps(1000, 5); });
    // The reference is moved into the thread, which makes the release happen there while the
    // driver is still advancing the clock.
    std::thread releaser([released = std::move(source)]() mutable { released = nullptr; });
    releaser.join();
    driver.join();
    clock.WaitUntilSettled();
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

} // namespace kestrova::test
