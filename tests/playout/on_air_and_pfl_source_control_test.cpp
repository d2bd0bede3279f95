// The on-air control's time correction and the PFL control's count of concurrent pre-listens.

#include "playout/on_air_source_control.h"
#include "playout/pfl_source_control.h"
#include "support/source_control_fixture.h"

#include <cmath>

namespace kestrova::test {
namespace {

// Checks how an on-air control sets the instance's time correction when an item with a fixed time
// starts, and how pre-listening controls raise and lower a count kept by the instance. Times are
// fractions of a day, so kSecond is one second, and results are divided by it to compare them in
// seconds. The correction tests move the manual clock to a start time, play and read the
// correction back from the instance. The pre-listen tests run two controls side by side and
// compare the messages posted.
constexpr double kSecond = 1.0 / 86400.0;

// A time of day without a date: At(12, 0, 0) is 43200 seconds, or 0.5.
TDateTime At(int hour, int minute, int second) {
    return TDateTime((hour * 3600 + minute * 60 + second) * kSecond);
}

class OnAirSourceControlTest : public SourceControlFixture {
protected:
    // pioAdjustTime is set whatever the timing, so in the case with normal timing it is the timing
    // alone that leaves the clock as it is.
    TRef<IPlaylistItem> Fixed(TTiming timing, TDateTime fixTime) {
        TRef<IPlaylistItem> item = Silence(180);
        item->SetOptions(TPlaylistItemOptions{pioAdjustTime});
        item->SetTiming(timing);
        item->SetFixTime(fixTime);
        return item;
    }
    // Sets the machine's clock to the time of day; the manual clock's date stays.
    void ClockAt(TDateTime timeOfDay) {
        double today = std::floor(clock.Now().Value);
        double wanted = today + timeOfDay.Value;
        // The clock is only moved forward, so a time of day that has already passed is reached on
        // the next day. From 14:00:00 to 13:59:58 that is an advance of 23:59:58.
        if (wanted < clock.Now().Value) wanted += 1.0;
        Advance(static_cast<int64_t>(std::llround((wanted - clock.Now().Value) * 86400000.0)),
                3600000);
    }
};

TEST_F(OnAirSourceControlTest, OptionsOnAir) {
    auto control = Control<TOnAirSourceControl>(Silence(180));
    EXPECT_EQ(control->GetOptions(), (TSourceControlOptions{scoAutoCueOut, scoWorkActionLists}));
}

// oldCorrectionSeconds is in force before the start. expectedSeconds counts for hard and soft
// timing only; with normal timing the test expects the old correction to remain.
struct TCorrectionCase {
    const char* name;
    TTiming timing;
    TDateTime fixTime, startedAt;
    double oldCorrectionSeconds;
    double expectedSeconds;
};

TEST_F(OnAirSourceControlTest, AFixedTimeSetsTheClock) {
    // Starting at 13:59:58 an item fixed for 14:00:00 gives 2 seconds. With an old correction of
    // 3600 the result is still 2, not 3602, since the new value replaces the old one.
    const std::vector<TCorrectionCase> cases = {
        {"hard", timHard, At(14, 0, 0), At(13, 59, 58), 0, 2},
        {"an old correction is replaced", timHard, At(14, 0, 0), At(13, 59, 58), 3600, 2},
        {"soft", timSoft, At(14, 0, 0), At(13, 59, 58), 0, 2},
        {"normal timing leaves the clock", timNormal, At(14, 0, 0), At(13, 59, 58), 0, 0},
        {"across midnight", timHard, At(0, 0, 0), At(23, 59, 58), 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        instance->SetTimeCorrection(TDateTime(c.oldCorrectionSeconds * kSecond));
        ClockAt(c.startedAt);
        auto control = Control<TOnAirSourceControl>(Fixed(c.timing, c.fixTime));
        control->Play();
        double expected = c.timing == timNormal ? c.oldCorrectionSeconds : c.expectedSeconds;
        EXPECT_NEAR(instance->GetTimeCorrection().Value / kSecond, expected, 0.001);
        // FakeNow carries a date and fixTime does not. Adding 1.5, keeping the fraction and taking
        // off 0.5 brings the difference to within half a day of zero, so a clock one second before
        // midnight is -1 second from 0:00:00 and not 86399.
        if (c.timing != timNormal) {
            // The program clock reads the fixed time of day (compared across midnight).
            double apart = std::fmod(instance->FakeNow().Value - c.fixTime.Value + 1.5, 1.0) - 0.5;
            EXPECT_NEAR(apart / kSecond, 0.0, 0.01);
        }
        // Stopped here so that the item does not play on while the next case moves the clock by
        // hours.
        control->Stop();
    }
}

// The arguments are the fixed time and the time now. Fixed for 23:59:58 and started at 0:00:01
// gives -3 seconds instead of 86397. Exactly half a day is equally far both ways, and the positive
// value is expected.
TEST(OnAirTimeCorrection, TakesTheNearerWayRound) {
    EXPECT_NEAR(TOnAirSourceControl::TimeCorrectionFor(At(0, 0, 0), At(23, 59, 58)).Value / kSecond,
                2.0, 0.001);
    EXPECT_NEAR(TOnAirSourceControl::TimeCorrectionFor(At(23, 59, 58), At(0, 0, 1)).Value / kSecond,
                -3.0, 0.001);
    EXPECT_NEAR(TOnAirSourceControl::TimeCorrectionFor(At(12, 0, 0), At(0, 0, 0)).Value / kSecond,
                43200.0, 0.001);
}

class PFLSourceControlTest : public SourceControlFixture {};

// Both ways of building give each kind its own options.
TEST_F(PFLSourceControlTest, EachKindTakesItsOptionsFromBothCreateFunctions) {
    TRef<IMultiPlaylist> mix = factory->CreateMultiPlaylist();
    mix->AddItem(Silence(30), 0, false, 0, 0);
    // Starts at 25 and lasts 30, so it overlaps the first by 5 seconds and the mix ends at 55, the
    // duration checked below.
    mix->AddItem(Silence(30), 25, false, 0, 0);
    auto onAir = TOnAirSourceControl::CreateFromMultiPlaylist(Inst(), nullptr, mix, TRegions{},
                                                              Device(), nullptr);
    auto pfl = TPFLSourceControl::CreateFromMultiPlaylist(Inst(), nullptr, mix, TRegions{},
                                                          Device(), nullptr);
    EXPECT_EQ(onAir->GetOptions(), TOnAirSourceControl::kOptions);
    // The base class built from the same mix has no options, which shows that those of the other
    // two come from their classes and not from the mix.
    auto base = TBaseSourceControl::CreateFromMultiPlaylist(Inst(), nullptr, mix, TRegions{},
                                                            Device(), nullptr);
    EXPECT_EQ(onAir->GetOptions(), (TSourceControlOptions{scoAutoCueOut, scoWorkActionLists}));
    EXPECT_EQ(pfl->GetOptions(), (TSourceControlOptions{scoAutoCueOut, scoAutoRewind}));
    EXPECT_EQ(base->GetOptions(), TSourceControlOptions{});
    for (TRef<TBaseSourceControl> control : {TRef<TBaseSourceControl>(onAir.get()),
                                             TRef<TBaseSourceControl>(pfl.get()), base})
        EXPECT_DOUBLE_EQ(control->GetDuration(), 55.0);
    EXPECT_EQ(device->Calls.size(), 3u);
}

TEST_F(PFLSourceControlTest, OptionsForPreListening) {
    auto control = Control<TPFLSourceControl>(Silence(180));
    EXPECT_EQ(control->GetOptions(), (TSourceControlOptions{scoAutoCueOut, scoAutoRewind}));
}

// The count goes to 1 with a, to 2 with b, back to 1 when a is stopped and to 0 when b ends by
// itself. Each message carries the item and the count after the change.
TEST_F(PFLSourceControlTest, TheCountFollowsConcurrentPreListens) {
    TRef<IPlaylistItem> itemA = Silence(180);
    TRef<IPlaylistItem> itemB = Silence(180, {{ptCueOut, 10}});
    auto a = Control<TPFLSourceControl>(itemA);
    auto b = Control<TPFLSourceControl>(itemB);
    a->Play();
    b->Play();
    a->Stop();
    // Past b's cue-out point at 10 seconds, so b stops without a call to Stop.
    Advance(11000);
    EXPECT_EQ(b->GetState(), scsStopped);
    auto counts = [&](const std::string& type) {
        std::vector<std::pair<IInterface*, int32_t>> result;
        for (const auto& data : DataOf(type))
            result.emplace_back(data[0].AsInterface().get(), data[1].AsInteger());
        return result;
    };
    // One object can have different addresses for different interfaces, so the items are converted
    // to IInterface, the type the messages hold, before pointers are compared.
    IInterface* a0 = TRef<IInterface>(itemA.get()).get();
    IInterface* b0 = TRef<IInterface>(itemB.get()).get();
    EXPECT_EQ(counts("PFLSOURCECONTROL_START"),
              (std::vector<std::pair<IInterface*, int32_t>>{{a0, 1}, {b0, 2}}));
    EXPECT_EQ(counts("PFLSOURCECONTROL_STOP"),
              (std::vector<std::pair<IInterface*, int32_t>>{{a0, 1}, {b0, 0}}));
    // The instance switches pre-listening on with the first and off with the last.
    EXPECT_EQ(Events(), (std::vector<std::string>{
                            "INSTANCE_PFLON", "PFLSOURCECONTROL_START", "PFLSOURCECONTROL_START",
                            "PFLSOURCECONTROL_STOP", "SOURCECONTROL_EOF", "INSTANCE_PFLOFF",
                            "PFLSOURCECONTROL_STOP"}));
}

TEST_F(PFLSourceControlTest, AReleasedPlayingControlLowersTheCount) {
    auto playing = Control<TPFLSourceControl>(Silence(180));
    auto paused = Control<TPFLSourceControl>(Silence(180));
    playing->Play();
    paused->Play();
    paused->Pause();
    // Held separately so that the source outlives its control; the test stops it itself at the
    // end.
    TRef<IAudioSource> source = playing->GetSource();
    playing = nullptr;
    // The pause has already taken this control out of the count, so its release must not lower it
    // again or post another stop.
    paused = nullptr;
    EXPECT_EQ(DataOf("PFLSOURCECONTROL_STOP").size(), 2u); // the pause and the release
    EXPECT_EQ(DataOf("INSTANCE_PFLOFF").size(), 1u);
    // The call returns the raised count, so 1 means that it had come back to exactly 0.
    EXPECT_EQ(instance->IncPFLCount(), 1);
    source->Stop();
}

} // namespace
} // namespace kestrova::test
