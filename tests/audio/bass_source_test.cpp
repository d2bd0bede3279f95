/*
 * Plays file sources through an offline output and checks what they report and how they sound.
 * Typically a test makes a source, gives it cue data or a fade, starts it, renders a stretch of
 * time and then collects the notifications with Received(). Time moves only through rendering, so
 * a marker or the end of a fade is reached once enough frames have been rendered. Notifications
 * gather in a queue shared by the whole test, which is why loops over several cases release the
 * source and clear the queue between them. The last part loops a short stretch at a cue point,
 * directly and through a tempo stream.
 */
#include "audio/bass_cue_data.h"
#include "bass_source_fixture.h"
#include "sound/bass_errors.h"
#include "support/tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <string>
#include <vector>

namespace kestrova::test {
namespace {

using BassSourceTest = TBassSourceFixture;

// The markers' and warnings' notifications, with a marker's position type.
std::vector<std::string> CueNotifications(const std::vector<TReceived>& received) {
    std::vector<std::string> result;
    for (const auto& m : received) {
        // The number in the text is the position type carried as the message's first value, so
        // "marker 8" stands for ptStartNext. Messages of other types are dropped, which keeps the
        // expected lists short.
        if (m.type == "AUDIOSOURCE_CUEDATA_MARKER")
            result.push_back("marker " + std::to_string(m.data.at(0).AsInteger()));
        else if (m.type == "AUDIOSOURCE_CUEDATA_EOFWARNING")
            result.push_back("eof warning");
    }
    return result;
}

// The expected texts are compared as a whole list, so order and number count as well as content.
struct TCueSyncCase {
    const char* name;
    std::vector<std::pair<TTimeValue, TCuePositionType>> markers;
    bool eofWarning;
    std::vector<std::string> expected;
};

// Seven seconds are rendered, which passes the latest marker in the table, at 6.0 s. Types that
// trigger nothing must stay silent even when passed, and a fade out at 0.0 must too, although the
// same type at 5.0 is reported. An end-of-file warning at 0.0 still comes.
TEST_F(BassSourceTest, CueItemsBecomeNotificationsWhenTheRenderPassesThem) {
    const std::vector<TCueSyncCase> cases = {
        {"start next", {{4.0, ptStartNext}}, false, {"marker 8"}},
        {"acted upon",
         {{2.0, ptHookFade}, {3.0, ptHookOut}, {5.0, ptFadeOut}, {6.0, ptCueOut}},
         false,
         {"marker 5", "marker 6", "marker 9", "marker 10"}},
        {"never acted upon",
         {{2.0, ptCueIn}, {2.0, ptRamp1}, {2.0, ptRamp2}, {2.0, ptRamp3}, {2.0, ptHookIn},
          {2.0, ptOutro}, {2.0, ptAnchor}},
         false,
         {}},
        {"fade out at the start", {{0.0, ptFadeOut}}, false, {}},
        {"eof warning at the start", {}, true, {"eof warning"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = NewPlayedSource();
        std::vector<TRef<ICueDataItem>> items;
        for (const auto& [position, type] : c.markers) items.push_back(Marker(position, type));
        if (c.eofWarning)
            items.push_back(TRef<ICueDataItem>(New<TEOFWarningCueDataItem>(Inst(), 0.0).get()));
        source->SetCueData(CueList(items));
        source->Start();
        Render(7 * kRate);
        EXPECT_EQ(CueNotifications(Received()), c.expected);
        source = nullptr;
        ClearReceived();
    }
}

// Sync handles serve as evidence: a new handle means that the sync was set again, an unchanged one
// that it was left alone. The render afterwards shows that the moved marker fires at its new place
// only.
TEST_F(BassSourceTest, MovingOneMarkerReplacesOnlyItsSync) {
    auto source = NewPlayedSource();
    auto moved = Marker(4.0, ptStartNext);
    auto kept = Marker(6.0, ptCueOut);
    source->SetCueData(CueList({moved, kept}));
    auto cueData = Supports<IBassCueData>(source->GetCueDataForTest());
    ASSERT_TRUE(cueData);
    // Looks the handle up anew on each call, since a change may have replaced it.
    auto syncOf = [&](int32_t index) {
        return Supports<IBassCueDataItemMetadata>(cueData->GetListItemMetadata(index))->GetSync();
    };
    const sound::HSYNC movedBefore = syncOf(0), keptBefore = syncOf(1);
    ASSERT_NE(movedBefore, 0u);
    ASSERT_NE(keptBefore, 0u);
    moved->SetPosition(4.5);
    // Handles the change message, after which the source has replaced the moved marker's sync.
    // Reading the handle before this could still give the old one.
    Received();
    EXPECT_NE(syncOf(0), movedBefore);
    EXPECT_EQ(syncOf(1), keptBefore);
    // A new list with the same two items. Replacing the cue data must not set syncs again whose
    // content has not changed.
    source->SetCueData(CueList({moved, kept}));
    EXPECT_NE(syncOf(0), 0u);
    EXPECT_EQ(syncOf(1), keptBefore) << "equal content keeps every handle";

    source->Start();
    // Stops at 4.25 s, between the old place at 4.0 and the new one at 4.5. The next half second
    // reaches 4.75 and passes the new one.
    Render(4 * kRate + kRate / 4);
    EXPECT_EQ(CueNotifications(Received()), std::vector<std::string>{}) << "not at 4.0 any more";
    Render(kRate / 2);
    EXPECT_EQ(CueNotifications(Received()), std::vector<std::string>{"marker 8"});
}

// An offset of 2.0 puts the marker at 10.0 s onto 8.0 s of the channel. The render stops at 7.9 s
// with nothing reported and then goes on to 8.1 s.
TEST_F(BassSourceTest, OffsetMovesTheSyncsIntoTheChannel) {
    auto source = NewPlayedSource();
    source->SetCueData(CueList({Marker(10.0, ptStartNext)}));
    Supports<IBassCueData>(source->GetCueDataForTest())->SetOffset(2.0);
    source->Start();
    Render(8 * kRate - kRate / 10);
    EXPECT_EQ(CueNotifications(Received()), std::vector<std::string>{});
    Render(kRate / 5);
    EXPECT_EQ(CueNotifications(Received()), std::vector<std::string>{"marker 8"});
}

// The output keeps rendering while the source is paused, so an unchanged position shows that the
// source itself stands still. Start() goes on from there, whereas Stop() goes back to 0.
TEST_F(BassSourceTest, PositionsAndPlayControl) {
    auto source = NewPlayedSource();
    EXPECT_DOUBLE_EQ(source->GetDuration(), 20.0);
    source->SetPosition(7.25);
    EXPECT_DOUBLE_EQ(source->GetPosition(), 7.25);
    source->Start();
    Render(kRate);
    source->Pause();
    const TTimeValue paused = source->GetPosition();
    EXPECT_NEAR(paused, 8.25, 0.001);
    Render(kRate / 2);
    EXPECT_DOUBLE_EQ(source->GetPosition(), paused);
    source->Start();
    Render(kRate / 2);
    EXPECT_NEAR(source->GetPosition(), paused + 0.5, 0.001);
    source->Stop();
    EXPECT_DOUBLE_EQ(source->GetPosition(), 0.0);
}

// The constructor itself has to throw, so no half-built source is left to use. The file was never
// written to the test's folder.
TEST_F(BassSourceTest, ChannelThatCannotBeCreatedRaisesTheLayersText) {
    try {
        New<TPlayedTestSource>(Inst(), TRef<IPlaylistItem>(item.get()), folder.File("missing.wav"));
        FAIL() << "no error";
    } catch (const EBassAudio& e) {
        EXPECT_STREQ(e.what(), "can't open the file (BASS error 2)");
    }
}

// The channel is gone before the fade is asked for, so the sync that would mark the end of the
// fade cannot be set. FadeOut() must raise this, as a fade without its sync would never be
// reported as finished.
TEST_F(BassSourceTest, FadeWhoseSyncCannotBePlacedRaises) {
    auto source = NewPlayedSource();
    source->Start();
    source->FreeChannelFirst();
    try {
        source->FadeOut(2.0);
        FAIL() << "no error";
    } catch (const EBassAudio& e) {
        EXPECT_STREQ(e.what(), "BASS_ChannelSetSync: error invalid handle (BASS error 5)");
    }
}

// Lets a test require that a message came exactly once, where a plain search would miss a repeat.
size_t CountOf(const std::vector<TReceived>& received, const std::string& type) {
    size_t n = 0;
    for (const auto& m : received) n += m.type == type ? 1 : 0;
    return n;
}

// The fade lasts 2 s, 88200 frames, and three seconds are rendered to include the silence after
// it. The end message must come once, and afterwards the source is stopped and back at 0.
TEST_F(BassSourceTest, FadeFallsLinearlyToSilenceThenStopsAndRewinds) {
    auto source = NewPlayedSource();
    source->Start();
    Render(kRate);
    source->FadeOut(2.0);
    const std::vector<float> out = Render(3 * kRate);
    // The peaks are taken over 441 frames, 10 ms, with bounds counted in interleaved samples and
    // therefore doubled. Within such a window the gain falls by only 441 / 88200 = 0.005, well
    // inside the tolerance. One second in, half of the fade is done, hence 0.5.
    EXPECT_NEAR(Peak(out, 0, 2 * 441), 1.0f, 0.02f);
    EXPECT_NEAR(Peak(out, 2 * kRate, 2 * (kRate + 441)), 0.5f, 0.02f);
    EXPECT_EQ(Peak(out, 2 * (2 * kRate + 1)), 0.0f) << "silent from frame 88200 of the fade on";
    const auto received = Received();
    EXPECT_EQ(CountOf(received, "AUDIOSOURCE_ENDOFFADE"), 1u);
    EXPECT_FALSE(source->GetIsPlaying());
    EXPECT_DOUBLE_EQ(source->GetPosition(), 0.0);
}

// Stop() comes one second into a two-second fade. The three seconds rendered afterwards go past
// the point where the fade would have ended, so a sync left behind would show up as a message.
TEST_F(BassSourceTest, StopDuringAFadeRestoresTheVolumeWithoutReportingTheFade) {
    auto source = NewPlayedSource();
    source->Start();
    source->FadeOut(2.0);
    Render(kRate);
    source->Stop();
    Render(3 * kRate);
    float volume = 0;
    // Asks the channel itself, since a volume left at the fade's level would make the next start
    // too quiet.
    ASSERT_TRUE(sound::ChannelGetAttribute(source->GetChannel(), sound::ATTRIB_VOL, volume));
    EXPECT_FLOAT_EQ(volume, 1.0f);
    EXPECT_DOUBLE_EQ(source->GetPosition(), 0.0);
    EXPECT_EQ(CountOf(Received(), "AUDIOSOURCE_ENDOFFADE"), 0u);
}

// Amplification and fade must act on separate gains. After a complete fade the second start has to
// peak at 0.5 again: silence would mean that the fade's end level stayed, 1.0 that the
// amplification was lost.
TEST_F(BassSourceTest, AmplificationIsHalvedAndAFadeLeavesItAlone) {
    auto source = NewPlayedSource();
    source->SetAmplification(-6.02f);
    source->Start();
    EXPECT_NEAR(Peak(Render(kRate / 2)), 0.5f, 0.01f);
    source->FadeOut(0.5);
    Render(kRate);
    // Handles the message of the fade's end before the source is started again.
    Received();
    source->Start();
    EXPECT_NEAR(Peak(Render(kRate / 2)), 0.5f, 0.01f);
}

TEST_F(BassSourceTest, SourceDestroyedWhilePlayingStopsAtOnceAndPostsNothing) {
    auto source = NewPlayedSource();
    std::vector<TRef<ICueDataItem>> grid;
    // Markers every 10 ms from 0.51 s to 2.5 s. The source is destroyed at 0.55 s, in the middle
    // of them, when some have just fired and many are still to come.
    for (int i = 1; i <= 200; ++i) grid.push_back(Marker(0.5 + i * 0.01, ptStartNext));
    source->SetCueData(CueList(grid));
    source->Start();
    Render(kRate / 2 + kRate / 20);
    // Kept because the handle cannot be asked for once the source is gone.
    const sound::HSTREAM channel = source->GetChannel();
    source = nullptr;
    // Drops what was reported while the source lived, so that whatever is received below was
    // posted after its end. The three seconds rendered next would pass all the remaining markers.
    ClearReceived();
    EXPECT_EQ(Peak(Render(3 * kRate)), 0.0f);
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(sound::ChannelIsActive(channel), sound::ACTIVE_STOPPED);
}

// Cue mode on a file whose sound changes right after the loop: 1003 Hz (no whole number of
// periods in the loop's tenth of a second) up to 5.15 s, then 3001 Hz. Looping, only the first
// is heard and the position keeps going back to the cue point; playing on, the second comes.
struct TCueModeCase {
    const char* name;
    bool tempo;         // through a tempo stream, as with pitching on
    float tempoPercent; // ATTRIB_TEMPO
    float pitch;        // ATTRIB_TEMPO_PITCH, semitones
};

class BassSourceCueModeTest : public TBassSourceFixture, public ::testing::WithParamInterface<TCueModeCase> {
protected:
    // The loop runs from 5.0 to 5.1 s and the tone changes at 5.15 s. The 50 ms between them leave
    // room for small overruns, so the high tone is heard only if looping really fails.
    static constexpr double kCueModePoint = 5.0;
    static constexpr double kCueModeChange = 5.15;
    static constexpr double kCueModeLow = 1003;
    static constexpr double kCueModeHigh = 3001;

    // The length of the second tone is what remains of 10 s after the change, so the file keeps
    // its length if the change is moved.
    std::string CueModeFile() {
        const std::string path = folder.File("two_tones.wav");
        const auto change = static_cast<int64_t>(kCueModeChange * kRate);
        std::vector<float> samples = Tone(kCueModeLow, 0.5f, kRate, 2, change);
        const std::vector<float> high = Tone(kCueModeHigh, 0.5f, kRate, 2, 10 * kRate - change);
        samples.insert(samples.end(), high.begin(), high.end());
        WriteFloatWav(path, kRate, 2, samples);
        return path;
    }
};

TEST_P(BassSourceCueModeTest, TheTenthAfterTheCuePointRepeats) {
    const TCueModeCase& cueCase = GetParam();
    auto source = NewPlayedSource(CueModeFile(), cueCase.tempo);
    const sound::HSTREAM channel = source->GetChannel();
    if (cueCase.tempo) {
        ASSERT_TRUE(sound::ChannelSetAttribute(channel, sound::ATTRIB_TEMPO, cueCase.tempoPercent));
        ASSERT_TRUE(sound::ChannelSetAttribute(channel, sound::ATTRIB_TEMPO_PITCH, cueCase.pitch));
    }
    // The factor by which the pitch setting moves each frequency: two semitones give 2^(2/12),
    // about 1.122, so 1003 Hz is looked for near 1126 Hz.
    const double shift = std::pow(2.0, cueCase.pitch / 12.0);
    // Also sets the source playing: there is no Start() before the renders below.
    source->CueModeOn(kCueModePoint);

    // Two seconds in steps of 10 ms, the rendered position read after each.
    const int64_t start = static_cast<int64_t>(kCueModePoint * kRate);
    const int64_t loopEnd = start + static_cast<int64_t>(kCueModeLoopSeconds * kRate);
    std::vector<float> out;
    int64_t lowest = INT64_MAX, highest = 0, previous = start, returns = 0;
    for (int step = 0; step < 200; ++step) {
        const std::vector<float> block = output->Render(kRate / 100);
        out.insert(out.end(), block.begin(), block.end());
        // POS_DECODE gives the rendered position, not the heard one. A stereo float frame has 8
        // bytes, so the division turns bytes into frames.
        const auto position = static_cast<int64_t>(
            sound::ChannelGetPosition(channel, sound::POS_BYTE | sound::POS_DECODE) / 8);
        lowest = std::min(lowest, position);
        highest = std::max(highest, position);
        // While looping, the position can only fall by going back to the cue point. Two seconds
        // hold about 20 loops of 0.1 s, so the 15 asked for below leaves some margin.
        if (position < previous) ++returns;
        previous = position;
    }
    std::printf("position %.4f .. %.4f s, back to the cue point %lld times\n", double(lowest) / kRate,
                double(highest) / kRate, static_cast<long long>(returns));
    // A tempo stream maps its output to source frames block by block: a few blocks of slack.
    const int64_t slack = cueCase.tempo ? kRate / 50 : 0;
    EXPECT_GE(lowest, start - slack);
    EXPECT_LE(highest, loopEnd + slack);
    EXPECT_GE(returns, 15) << "a tenth of a second (and a block at most) per loop";

    // What is heard: the low tone, never the high one past the loop.
    const std::vector<double> low = ToneAmplitudes(out, 2, kRate, 0, kCueModeLow * shift);
    const std::vector<double> high = ToneAmplitudes(out, 2, kRate, 0, kCueModeHigh * shift);
    // Each loop holds 100.3 periods of the low tone, so its phase jumps at every seam and a
    // stretch across one measures weaker. That is why 70 percent of the stretches suffice, at half
    // the tone's amplitude of 0.5.
    const auto sounding = std::count_if(low.begin(), low.end(), [](double a) { return a > 0.25; });
    EXPECT_GE(sounding, static_cast<std::ptrdiff_t>(low.size() * 7 / 10));
    EXPECT_LT(*std::max_element(high.begin(), high.end()), 0.05) << "played on past the loop";
    if (!cueCase.tempo) {
        // Sample-exact: each loop is the same 4410 frames.
        const size_t loop = 2 * static_cast<size_t>(loopEnd - start);
        // Compares each sample with the one 8820 further on, which is 4410 stereo frames. Stopping
        // at the first difference avoids a report for every following sample.
        for (size_t i = 0; i + loop < out.size(); ++i) ASSERT_EQ(out[i], out[i + loop]) << "sample " << i;
    }

    // While cue mode is on, the cue point is reported instead of the looping position, and setting
    // another position does not change that. After CueModeOff() the same call takes effect and
    // playback runs on.
    EXPECT_DOUBLE_EQ(source->GetPosition(), kCueModePoint);
    source->SetPosition(8.0);
    EXPECT_DOUBLE_EQ(source->GetPosition(), kCueModePoint) << "held at the cue point";
    source->CueModeOff();
    source->SetPosition(8.0);
    Render(kRate / 2);
    EXPECT_EQ(sound::ChannelIsActive(channel), sound::ACTIVE_PLAYING);
    EXPECT_GT(source->GetPosition(), 8.0);
}

// The last argument builds the test names from the case names, which must therefore be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sources, BassSourceCueModeTest,
                         ::testing::Values(TCueModeCase{"Plain", false, 0, 0},
                                           TCueModeCase{"Tempo", true, 10, 2}),
                         [](const auto& cueModeCase) { return std::string(cueModeCase.param.name); });

} // namespace
} // namespace kestrova::test
