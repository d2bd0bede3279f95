// The multi-source on a mix output whose device mixer the test pulls offline: positions on the
// timeline, jump targets, the sub-mixer's place in the device mixer, and the children's play log.

#include "audio/bass_multi_audio_source.h"
#include "core/gain.h"
#include "multiplexer_fixture.h"
#include "sound/bass_errors.h"

#include <algorithm>
#include <cmath>

namespace kestrova::test {
namespace {

// A device mixer that reports no sample rate, so that no sub-mixer can be made for it.
class TRateLessMixer final : public TBaseBassMixer {
    KESTROVA_CLASS(TRateLessMixer)
public:
    using TBaseBassMixer::TBaseBassMixer;
    int32_t GetSamplerate() override { return 0; }
};
inline KESTROVA_CLASS_IMPL(TRateLessMixer)

class MultiSource : public TMultiplexerFixture {
protected:
    // A mixer or device mixer that a test has already set up is kept, which is how tests choose
    // another channel count or a mixer that fails. Items must be added before the call if the
    // source is to have them from its construction.
    TRef<TBassMultiAudioSource> NewSource(TRef<IPlaylistItem> own = nullptr, uint8_t speakers = 0,
                                          bool multiRegion = false, TRegion region = 0) {
        if (!mixer) NewMixer();
        if (!deviceMixer) deviceMixer = TRef<IBassMixer>(New<TBaseBassMixer>(Inst(), mixer).get());
        TRegions regions;
        // The source is given exactly one region, by default region 0, so items of other regions
        // are not meant for it.
        regions.set(region);
        auto source = New<TBassMultiAudioSource>(
            Inst(), own, playlist, regions,
            TBassMultiAudioSource::TMixOutput{.Mixer = deviceMixer,
                                              .Speakers = speakers,
                                              .StreamFlags = sound::SAMPLE_FLOAT,
                                              .MultiRegion = multiRegion,
                                              .Failsafe = false});
        Observe(source);
        return source;
    }
    void TearDown() override {
        // This object wraps the base fixture's mixer handle and is therefore dropped before the
        // base tears down.
        deviceMixer = nullptr;
        TMultiplexerFixture::TearDown();
    }
    TRef<IBassMixer> deviceMixer;
};

TEST_F(MultiSource, PositionZeroIsTheEarliestCueInOfTheTimeline) {
    Add(FileItem(StaircaseFile("a.wav", 10), 2), 1);
    auto source = NewSource();
    // Offset 1 plus cue-in 2 puts the earliest audible point at 3 on the timeline. The source's
    // position 0 is that point, so its positions are 3 s behind timeline times.
    EXPECT_DOUBLE_EQ(source->GetMinCueIn(), 3);
    EXPECT_DOUBLE_EQ(source->GetDuration(), 9); // Offset + PlayEnd - CueIn
    EXPECT_DOUBLE_EQ(source->GetPosition(), 0);
    source->Start();
    const TSounding a = SoundingFrames(Pull(Frames(1)), 2);
    // Sound begins with the very first frame and with the item's frame at 2 s: neither the offset
    // nor the skipped lead-in is played as silence.
    EXPECT_EQ(a.first, 0);
    EXPECT_FLOAT_EQ(a.firstValue, FrameMark(Frames(2)));
    source->Stop();
}

TEST_F(MultiSource, SetPositionPlaysTheTimelineFromMinCueInOn) {
    Add(FileItem(StaircaseFile("a.wav", 40), 2), 1);
    auto source = NewSource();
    // Position 20 plus the earliest cue-in of 3 is timeline 23; less the item's offset of 1, that
    // is 22 s into the file.
    source->SetPosition(20);
    EXPECT_DOUBLE_EQ(source->GetPosition(), 20);
    source->Start();
    const TSounding a = SoundingFrames(Pull(Frames(1)), 2);
    EXPECT_FLOAT_EQ(a.firstValue, FrameMark(Frames(22))); // timeline 23 is item time 22
    source->Stop();
    EXPECT_DOUBLE_EQ(source->GetPosition(), 0);
}

TEST_F(MultiSource, AMarkerAfterASeekFiresWhenTheRenderReachesItsSourcePosition) {
    Add(FileItem(StaircaseFile("a.wav", 40), 2), 1);
    auto source = NewSource();
    // Cue data uses the source's own positions. From position 20 the marker at 30 is 10 s of
    // rendering away: 9.9 s pulled reach 29.9 and must stay quiet, and 0.2 s more reach 30.1.
    source->SetCueData(CueList({Marker(30.0, ptStartNext)}));
    source->SetPosition(20);
    source->Start();
    auto markers = [&] {
        const auto types = Notifications();
        return std::count(types.begin(), types.end(), "AUDIOSOURCE_CUEDATA_MARKER");
    };
    Pull(Frames(9.9));
    EXPECT_EQ(markers(), 0);
    Pull(Frames(0.2));
    EXPECT_EQ(markers(), 1);
    source->Stop();
}

TEST_F(MultiSource, ResetGoesBackToPositionZero) {
    Add(FileItem(StaircaseFile("a.wav", 40), 2), 1);
    auto source = NewSource();
    source->SetPosition(20);
    source->Reset(false);
    EXPECT_DOUBLE_EQ(source->GetPosition(), 0);
    source->Start();
    const TSounding a = SoundingFrames(Pull(Frames(1)), 2);
    // The same picture as for a source that was never moved: sound from frame 0, starting at the
    // item's cue-in of 2 s.
    EXPECT_EQ(a.first, 0);
    EXPECT_FLOAT_EQ(a.firstValue, FrameMark(Frames(2)));
    source->Stop();
}

TEST_F(MultiSource, ASubMixerThatCannotBeMadeEndsConstruction) {
    Add(FileItem(StaircaseFile("a.wav", 1)), 0);
    NewMixer();
    // Set before NewSource, which keeps a device mixer it finds. The rate of 0 is then refused
    // when the sub-mixer is created, and the exception carries the text of that error.
    deviceMixer = TRef<IBassMixer>(New<TRateLessMixer>(Inst(), mixer).get());
    try {
        NewSource();
        FAIL() << "built a source without a sub-mixer";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "BASS_Mixer_StreamCreate: " + BassErrorText(sound::ERROR_ILLPARAM));
    }
}

TEST_F(MultiSource, LevelsAreTheSubMixersTwoChannelsScaledByTheVolume) {
    Add(FileItem(ConstantFile("a.wav", 10, 0.5f)), 0);
    auto source = NewSource();
    source->SetVolume(-6.0f);
    source->Start();
    Pull(Frames(0.5));
    TLevelArray levels;
    ASSERT_TRUE(source->GetLevels(levels));
    ASSERT_EQ(levels.size(), 2u);
    // -6 dB is a factor of about 0.501, so the constant 0.5 should be reported as about 0.25: the
    // levels are taken after the volume.
    for (float level : levels) EXPECT_NEAR(level, 0.5 * DBToLinear(-6.0), 0.001);
    source->Stop();
}

TEST_F(MultiSource, StartPlugsTheSubMixerIntoTheDeviceMixerAndPauseTakesItOut) {
    Add(FileItem(StaircaseFile("a.wav", 10)), 0);
    auto source = NewSource();
    // This device mixer returns no data at all while it has no source, so an empty pull proves
    // that the sub-mixer is out, and a full one of Frames(0.5) * 2 samples that it is in.
    EXPECT_TRUE(Pull(Frames(0.5)).empty());
    source->Start();
    EXPECT_EQ(Pull(Frames(0.5)).size(), static_cast<size_t>(Frames(0.5) * 2));
    source->Pause();
    EXPECT_TRUE(Pull(Frames(0.5)).empty());
    source->Stop();
}

TEST_F(MultiSource, MovingAnItemWhilePlayingKeepsThePositionAndMovesWhatIsHeard) {
    Add(FileItem(ConstantFile("a.wav", 1, 0.25f)), 0);
    Add(FileItem(ConstantFile("b.wav", 1, 0.5f)), 2);
    auto third = FileItem(ConstantFile("c.wav", 1, 0.75f));
    Add(third, 4);
    auto source = NewSource();
    source->Start();
    Pull(Frames(1));
    // The change to the playlist reaches the source through SyncPlaylist. The item goes from 4 to
    // 9 while the source stands at 1.
    playlist->GetMetadata(2)->SetOffset(9);
    source->SyncPlaylist(playlist);
    EXPECT_NEAR(source->GetPosition(), 1.0, 1e-9);
    // Starts at position 1 and covers up to 10, so it takes in the moved item from 9 to 10. The
    // three items have different levels, which lets 0.75 identify the third.
    const std::vector<float> mix = Pull(Frames(9));
    int64_t firstOfThird = -1;
    for (size_t i = 0; i < mix.size() / 2 && firstOfThird < 0; ++i)
        if (mix[i * 2] == 0.75f) firstOfThird = static_cast<int64_t>(i);
    // 9 less the position of 1 is 8 s into the pull; at its old place the item would have appeared
    // after 3 s.
    EXPECT_EQ(firstOfThird, Frames(8));
    source->Stop();
}

TEST_F(MultiSource, TheEndIsReportedByTheMultiplexerAndBySubMixerAlike) {
    Add(FileItem(ConstantFile("a.wav", 1, 0.25f)), 0);
    auto source = NewSource();
    source->Start();
    Pull(Frames(2));
    const auto types = Notifications();
    // One end of playing raises two notices, one from the multiplexer and one from the sub-mixer,
    // so an observer has to cope with the second.
    EXPECT_EQ(std::count(types.begin(), types.end(), "AUDIOSOURCE_EOF"), 2);
    EXPECT_FALSE(source->GetIsPlaying());
}

TEST_F(MultiSource, AFadeOutLowersTheSubMixerToSilenceAndReportsItsEndOnce) {
    Add(FileItem(ConstantFile("a.wav", 10, 0.5f)), 0);
    auto source = NewSource();
    source->Start();
    Pull(Frames(1));
    source->FadeOut(2);
    const std::vector<float> mix = Pull(Frames(3));
    // The pull begins with the fade, so its frame at 1 s lies half way through the 2 s: half of
    // 0.5 is 0.25, which shows a fade linear in amplitude.
    EXPECT_NEAR(mix.at(static_cast<size_t>(Frames(1)) * 2), 0.25f, 0.01f);
    const auto types = Notifications();
    EXPECT_EQ(std::count(types.begin(), types.end(), "AUDIOSOURCE_ENDOFFADE"), 1);
    source->Stop();
}

struct TOutputCase {
    const char* name;
    uint32_t deviceChannels;
    uint8_t speakers;
    bool multiRegion;
    TRegion region;
    // Zero-based device channels on which the item must be heard; on the others exact silence is
    // expected.
    std::vector<int> heardOn;
};

class MultiSourceOutputs : public MultiSource, public ::testing::WithParamInterface<TOutputCase> {};

// A stereo item as the device mixer hears it: through a sub-mixer of the device's channels with
// the region matrix, or through a stereo one on the speaker pair.
TEST_P(MultiSourceOutputs, TheSubMixerReachesTheDeviceChannelsOfItsFormAndSpeakers) {
    const TOutputCase& c = GetParam();
    Add(FileItem(ConstantFile("a.wav", 2, 0.5f)), 0, c.region);
    NewMixer(c.deviceChannels);
    auto source = NewSource(nullptr, c.speakers, c.multiRegion, c.region);
    source->Start();
    const std::vector<float> mix = Pull(Frames(0.5));
    ASSERT_EQ(mix.size(), static_cast<size_t>(Frames(0.5)) * c.deviceChannels);
    for (int channel = 0; channel < static_cast<int>(c.deviceChannels); ++channel) {
        const bool heard = std::find(c.heardOn.begin(), c.heardOn.end(), channel) != c.heardOn.end();
        // The first deviceChannels samples are frame 0, one per channel, so the item must be heard
        // from the first frame on.
        EXPECT_FLOAT_EQ(mix[static_cast<size_t>(channel)], heard ? 0.5f : 0.0f) << "channel " << channel;
    }
    source->Stop();
}

// Region 1 goes to the second pair, channels 2 and 3, through the region matrix. Without the
// matrix the same region comes out on the first pair, and speaker pair 2 moves a stereo sub-mixer
// to channels 2 and 3 of four.
INSTANTIATE_TEST_SUITE_P(
    Table, MultiSourceOutputs,
    ::testing::Values(TOutputCase{"MultiRegionRegion1", 6, 0, true, 1, {2, 3}},
                      TOutputCase{"StereoWithoutMatrix", 6, 0, false, 1, {0, 1}},
                      TOutputCase{"RearSpeakerPair", 4, 2, false, 0, {2, 3}}),
    [](const auto& param) { return std::string(param.param.name); });

struct TJumpCase {
    TTimeValue position;
    TTimeValue previous;
    TTimeValue next;
};

class MultiSourceJumps : public MultiSource, public ::testing::WithParamInterface<TJumpCase> {};

TEST_P(MultiSourceJumps, TargetsAreItemStartsAroundThePositionLessTheLeadTime) {
    Add(SilenceItem(30), 0);
    Add(SilenceItem(30), 30);
    Add(SilenceItem(30), 60);
    auto source = NewSource();
    ASSERT_DOUBLE_EQ(source->GetDuration(), 90);
    source->SetPosition(GetParam().position);
    // The first argument makes no difference: 0 and 1000 must give the same targets, as the source
    // searches from its own position.
    for (TTimeValue from : {0.0, 1000.0}) {
        EXPECT_DOUBLE_EQ(source->FindPreviousOffset(from, 3.0), GetParam().previous) << from;
        EXPECT_DOUBLE_EQ(source->FindNextOffset(from, 3.0), GetParam().next) << from;
    }
}

// Items start at 0, 30 and 60 and the lead time is 3. From 45 the starts around are 30 and 60,
// giving 27 and 57. From 10 the previous target stays at 0 instead of going to -3. From 70 the
// next one is the end at 90, giving 87.
INSTANTIATE_TEST_SUITE_P(Table, MultiSourceJumps,
                         ::testing::Values(TJumpCase{45, 27, 57}, TJumpCase{10, 0, 27},
                                           TJumpCase{70, 57, 87}));

class MultiSourceLogging : public MultiSource {
protected:
    // Two children: a 2 s staircase at 0 and another at 4 s.
    TRef<TBassMultiAudioSource> PlayTwoChildren(TRef<IPlaylistItem> own = nullptr, bool logging = true) {
        Add(FileItem(StaircaseFile("a.wav", 2)), 0);
        Add(FileItem(StaircaseFile("b.wav", 2)), 4);
        auto source = NewSource(own);
        // Set before Start so that the first child is already logged. The children sound from 0 to
        // 2 s and from 4 to 6 s, with 2 s of silence between.
        if (logging) source->SetOptions({asoLogging});
        source->Start();
        return source;
    }
    std::vector<TRecordedPlay> ChildPlays() {
        std::vector<TRecordedPlay> plays;
        // Keeps plays of file items and leaves out entries without an item or with one of another
        // kind, so that the counts are about the two children.
        for (const auto& play : Plays())
            if (play.item != nullptr && dynamic_cast<const IFilePlaylistItem*>(play.item)) plays.push_back(play);
        return plays;
    }
};

TEST_F(MultiSourceLogging, EachChildIsLoggedWithItsOwnGUIDAndPlayedTime) {
    auto source = PlayTwoChildren();
    EXPECT_EQ(source->GetDynamicTitle(), "");
    Pull(Frames(0.2));
    auto plays = ChildPlays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_TRUE(plays[0].start);
    Pull(Frames(4));
    plays = ChildPlays();
    // After 4.2 s the log holds the start and stop of the first child and the start of the second,
    // in this order. Start and stop of one play share an ID, and the next play gets a new one.
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_FALSE(plays[1].start);
    EXPECT_EQ(plays[1].uniqueID, plays[0].uniqueID);
    // The start is taken when its event is handled, after the block that sounded it.
    EXPECT_NEAR(plays[1].playedTime, 2.0, 0.1 + 1e-6);
    EXPECT_NE(plays[2].uniqueID, plays[0].uniqueID);
    EXPECT_EQ(source->GetDynamicTitle(), plays[2].title);
    source->Stop();
}

TEST_F(MultiSourceLogging, PauseAndStartLogAStopAndANewStartForSoundingChildren) {
    auto source = PlayTwoChildren();
    Pull(Frames(1));
    source->Pause();
    source->Start();
    Pull(Frames(0.2));
    const auto plays = ChildPlays();
    // Pause closes the running play with a stop, and the new Start opens another play with an ID
    // of its own instead of continuing the old one.
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_TRUE(plays[0].start);
    EXPECT_FALSE(plays[1].start);
    EXPECT_TRUE(plays[2].start);
    EXPECT_NE(plays[2].uniqueID, plays[0].uniqueID);
    source->Stop();
}

TEST_F(MultiSourceLogging, NothingIsLoggedWhenTheSourcesOwnItemIsExcluded) {
    TRef<IPlaylistItem> own(instance->GetFactory()->CreateSilencePlaylistItem().get());
    // The logging option is still set by PlayTwoChildren, so it is this option on the source's own
    // item that keeps the children out of the log.
    own->SetOptions({pioNoLogging});
    auto source = PlayTwoChildren(own);
    Pull(Frames(6));
    EXPECT_TRUE(ChildPlays().empty());
    source->Stop();
}

TEST_F(MultiSourceLogging, NothingIsLoggedWithoutTheLoggingOption) {
    auto source = PlayTwoChildren(nullptr, false);
    Pull(Frames(6));
    EXPECT_TRUE(ChildPlays().empty());
    EXPECT_FALSE(source->GetDynamicTitle().empty()) << "the title follows the children all the same";
    source->Stop();
}

TEST_F(MultiSourceLogging, DestroyingTheSourceLogsTheStopOfTheSoundingChild) {
    auto source = PlayTwoChildren();
    Pull(Frames(1));
    // Dropping the last reference destroys the source without a Stop. The play that is still open
    // must be closed by then, with the 1 s heard so far.
    source = nullptr;
    const auto plays = ChildPlays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_TRUE(plays[0].start);
    EXPECT_FALSE(plays[1].start);
    EXPECT_EQ(plays[1].uniqueID, plays[0].uniqueID);
    EXPECT_NEAR(plays[1].playedTime, 1.0, 0.1 + 1e-6);
}

} // namespace
} // namespace kestrova::test
