// The stream multiplexer pulled offline: where each item lands in the mix, how long it sounds,
// and how a layout that cannot be played fails.

#include "multiplexer_fixture.h"

#include <algorithm>

namespace kestrova::test {
namespace {

// The long silent gap between the two items makes a misplaced start easy to see, and each step of
// the staircase tells which frame of the file is heard.
class MultiplexerPlacement : public TMultiplexerFixture {
protected:
    // A: 60 s of silence at 0; B: a 100 s staircase at 180 with cue-in 2.
    void SetUp() override {
        // The base class prepares what Add() and Build() work on, so it has to run first. Build()
        // follows the items, as the layout is taken from them.
        TMultiplexerFixture::SetUp();
        Add(SilenceItem(60), 0);
        Add(FileItem(StaircaseFile("b.wav", 100), 2), 180);
        Build();
    }
};

// The offset places the beginning of the file, not its cue-in. The item therefore sounds from 180
// + 2 = 182 s and for 100 - 2 = 98 s, and its first value is that of the file's frame at 2 s.
TEST_F(MultiplexerPlacement, FromTheStartTheLaterItemWaitsForItsOffsetAndCueIn) {
    EXPECT_DOUBLE_EQ(multiplexer->MinCueIn(), 0);
    EXPECT_DOUBLE_EQ(multiplexer->Length(), 278);
    multiplexer->StartAt(0);
    const TSounding b = SoundingFrames(Pull(Frames(300)), 2);
    EXPECT_EQ(b.first, Frames(182));
    EXPECT_EQ(b.count, Frames(98));
    EXPECT_FLOAT_EQ(b.firstValue, FrameMark(Frames(2)));
}

// Starting at 200 s is 20 s into the file, which leaves 80 s. The first pulled frame belongs to
// the start time, so the item sounds from frame 0, and the cue-in, already passed, plays no part.
TEST_F(MultiplexerPlacement, InsideTheItemItSoundsAtOnceFromItsOwnPosition) {
    multiplexer->StartAt(200);
    const TSounding b = SoundingFrames(Pull(Frames(100)), 2);
    EXPECT_EQ(b.first, 0);
    EXPECT_EQ(b.count, Frames(80));
    EXPECT_FLOAT_EQ(b.firstValue, FrameMark(Frames(20)));
}

// The last item ends at 180 + 100 = 280 s, before the start at 300. It stays out of the mixer and
// gets no syncs, and a pull then yields no frames at all instead of silence.
TEST_F(MultiplexerPlacement, AnItemThatIsOverIsNotAdded) {
    multiplexer->StartAt(300);
    TItemInfo info;
    multiplexer->GetItemInfo(1, info);
    EXPECT_EQ(sound::Mixer_ChannelGetMixer(info.Channel), 0u);
    EXPECT_EQ(info.StartSync, 0u);
    EXPECT_EQ(info.StopSync, 0u);
    EXPECT_TRUE(Pull(Frames(1)).empty());
}

// Index 1 is the second item added, the 100 s file. Its length appears both in the multiplexer's
// own record and in the playlist item.
TEST_F(MultiplexerPlacement, TheDecodedLengthIsWrittenBackIntoTheItem) {
    TItemInfo info;
    multiplexer->GetItemInfo(1, info);
    EXPECT_DOUBLE_EQ(info.Duration, 100);
    EXPECT_DOUBLE_EQ(info.Item->GetDuration(), 100);
    EXPECT_EQ(info.ChannelCount, 2);
}

// A cue-out of 0 stands for none; the last field is the number of seconds that must sound.
struct TPlayEndCase {
    const char* name;
    TTimeValue cueIn, cueOut;
    TTimeValue heard;
};

class MultiplexerPlayEnd : public TMultiplexerFixture,
                           public ::testing::WithParamInterface<TPlayEndCase> {};

// A cue-out counts only when it lies after the cue-in: 5 to 95 gives 90 s. At 3 or 5 with a cue-in
// of 5 it is ignored and the file plays to its end, 100 - 5 = 95 s. Without StartAt() the mix
// begins at the cue-in, so there is no silence in front.
TEST_P(MultiplexerPlayEnd, TheItemSoundsFromCueInToItsPlayEnd) {
    const TPlayEndCase& c = GetParam();
    Add(FileItem(StaircaseFile("a.wav", 100), c.cueIn, c.cueOut), 0);
    Build();
    const TSounding a = SoundingFrames(Pull(Frames(120)), 2);
    EXPECT_EQ(a.first, 0);
    EXPECT_EQ(a.count, Frames(c.heard));
    EXPECT_FLOAT_EQ(a.firstValue, FrameMark(Frames(c.cueIn)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MultiplexerPlayEnd,
    ::testing::Values(TPlayEndCase{"CueOutAfterCueIn", 5, 95, 90},
                      TPlayEndCase{"NoCueOut", 0, 0, 100},
                      TPlayEndCase{"CueOutBeforeCueIn", 5, 3, 95},
                      TPlayEndCase{"CueOutAtCueIn", 5, 5, 95}),
    [](const auto& param) { return std::string(param.param.name); });

class MultiplexerFailures : public TMultiplexerFixture {};

// The refusal has to come as an exception from building; an empty layout must not turn into an
// empty mix.
TEST_F(MultiplexerFailures, AnEmptyLayoutIsRefused) {
    NewMixer();
    try {
        Build();
        FAIL() << "built an empty layout";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Playlist must not be empty.");
    }
}

TEST_F(MultiplexerFailures, AMissingFileEndsConstructionWithoutFailsafe) {
    auto missing = FileItem(folder.File("missing.wav"));
    // Set by hand, since a file that cannot be opened yields no length of its own.
    missing->SetDuration(10);
    Add(missing, 0);
    try {
        Build();
        FAIL() << "built a layout with a missing file";
    } catch (const Exception& e) {
        // The text names the item by its summary and the call that failed, so the item can be
        // found in a long playlist.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot handle item \"" + missing->GetSummary() +
                      "\": BASS_StreamCreateFile: can't open the file (BASS error 2)");
    }
}

// The missing item keeps its 10 s as silence, so the next one still sounds at 12 s for its full 5
// s. The substitution is not silent to the user: a warning with the cause goes to the log.
TEST_F(MultiplexerFailures, WithFailsafeAMissingFileIsSilenceOfItsDuration) {
    auto missing = FileItem(folder.File("missing.wav"));
    missing->SetDuration(10);
    Add(missing, 0);
    Add(FileItem(StaircaseFile("b.wav", 5)), 12);
    Build({.Regions = {}, .UseMatrix = false, .Failsafe = true});
    bool warned = false;
    // Looks through the whole log, because other entries may surround the warning. Category and
    // text must match in the same entry.
    for (const auto& entry : instance->Logger().Entries())
        if (entry.category == lcWarning &&
            entry.message == "Error opening item \"" + missing->GetSummary() +
                                 "\": can't open the file (BASS error 2). Playing silence instead.")
            warned = true;
    EXPECT_TRUE(warned);
    TItemInfo info;
    multiplexer->GetItemInfo(0, info);
    // One frame of tolerance, as generated silence consists of whole frames.
    EXPECT_NEAR(info.Duration, 10, 1.0 / 44100);
    const TSounding b = SoundingFrames(Pull(Frames(20)), 2);
    EXPECT_EQ(b.first, Frames(12));
    EXPECT_EQ(b.count, Frames(5));
}

// The item exists but has nothing that could be decoded, so the message gives its type as the
// reason and no error of the sound layer.
TEST_F(MultiplexerFailures, AnItemThatCannotBeDecodedIsAnInvalidType) {
    TRef<IPlaylistItem> plain = NewPlainItem();
    Add(plain, 0);
    try {
        Build();
        FAIL() << "built a layout with an item of no audio";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot handle item \"" + plain->GetSummary() + "\": Invalid item type");
    }
}

// The items are in regions 1 and 2, which this build does not select, so neither gets a channel.
// They still count for the times: the earliest cue-in is 1 + 2 = 3 and the end 20 + 30 = 50.
TEST_F(MultiplexerFailures, ItemsInUnselectedRegionsStillShapeTheTimeline) {
    Add(FileItem(StaircaseFile("a.wav", 10), 2), 1, 1);
    Add(SilenceItem(30), 20, 2);
    Build();
    for (int32_t i = 0; i < multiplexer->GetItemCount(); ++i) {
        TItemInfo info;
        multiplexer->GetItemInfo(i, info);
        EXPECT_EQ(info.Channel, 0u) << i;
    }
    EXPECT_DOUBLE_EQ(multiplexer->MinCueIn(), 3);
    EXPECT_DOUBLE_EQ(multiplexer->Length(), 50);
}

class MultiplexerFade : public TMultiplexerFixture {};

TEST_F(MultiplexerFade, TheFadeHoldsFullGainToFadeOutAndIsSilentFromItsEnd) {
    auto faded = FileItem(ConstantFile("c.wav", 20, 0.5f));
    faded->SetCuePosition(ptFadeOut, 10);
    faded->SetFadeDuration(2);
    Add(faded, 0);
    Build();
    ASSERT_DOUBLE_EQ(faded->GetFadeEnd(), 12);
    const std::vector<float> mix = Pull(Frames(20));
    // Picks the left sample at a time in the mix, which equals item time here because the item
    // starts at 0 without a cue-in.
    auto at = [&](TTimeValue t) { return mix.at(static_cast<size_t>(Frames(t)) * 2); };
    EXPECT_FLOAT_EQ(at(9.99), 0.5f);
    EXPECT_NEAR(at(11.0), 0.25f, 0.005f);
    EXPECT_EQ(Peak(mix, static_cast<size_t>(Frames(12)) * 2), 0.0f);
}

// The mix begins at 11.0, halfway through the fade, so its first sample is already 0.25 and
// silence follows after one pulled second. An envelope counted from the start of the pull would
// leave the first sample at 0.5.
TEST_F(MultiplexerFade, AfterASeekTheEnvelopeContinuesInItemTime) {
    auto faded = FileItem(ConstantFile("c.wav", 20, 0.5f));
    faded->SetCuePosition(ptFadeOut, 10);
    faded->SetFadeDuration(2);
    Add(faded, 0);
    Build();
    multiplexer->StartAt(11.0);
    const std::vector<float> mix = Pull(Frames(2));
    EXPECT_NEAR(mix.at(0), 0.25f, 0.005f);
    EXPECT_EQ(Peak(mix, static_cast<size_t>(Frames(1)) * 2), 0.0f);
}

// heardOn lists the mixer channels that must carry the item; an empty list means silence on all
// six.
struct TRegionCase {
    const char* name;
    uint32_t itemChannels;
    TRegion region;
    std::vector<int> heardOn;
};

class MultiplexerRegions : public TMultiplexerFixture,
                           public ::testing::WithParamInterface<TRegionCase> {};

// Region r belongs to channels 2r and 2r + 1, so region 1 is heard on 2 and 3. Region 3 would need
// channels 6 and 7, which a six-channel mixer lacks, and stays silent.
TEST_P(MultiplexerRegions, ARegionIsHeardOnItsSpeakerPair) {
    const TRegionCase& c = GetParam();
    Add(FileItem(ConstantFile("r.wav", 1, 0.5f, c.itemChannels)), 0, c.region);
    // Made before Build() so that the layout is mixed into six channels.
    NewMixer(6);
    TRegions regions;
    regions.set(c.region);
    Build({.Regions = regions, .UseMatrix = true, .Failsafe = false});
    const std::vector<float> mix = Pull(Frames(0.5));
    ASSERT_EQ(mix.size(), static_cast<size_t>(Frames(0.5)) * 6);
    // Checks the first frame only, whose six samples are the first six of the interleaved mix. The
    // constant file makes one frame enough.
    for (int channel = 0; channel < 6; ++channel) {
        const bool heard = std::find(c.heardOn.begin(), c.heardOn.end(), channel) != c.heardOn.end();
        EXPECT_FLOAT_EQ(mix[static_cast<size_t>(channel)], heard ? 0.5f : 0.0f) << "channel " << channel;
    }
}

// A mono item sounds on both channels of its pair, while an item with six channels is not heard on
// any.
INSTANTIATE_TEST_SUITE_P(
    Table, MultiplexerRegions,
    ::testing::Values(TRegionCase{"StereoRegion0", 2, 0, {0, 1}},
                      TRegionCase{"StereoRegion1", 2, 1, {2, 3}},
                      TRegionCase{"StereoRegion2", 2, 2, {4, 5}},
                      TRegionCase{"StereoRegion3", 2, 3, {}},
                      TRegionCase{"MonoRegion1", 1, 1, {2, 3}},
                      TRegionCase{"SixChannelsRegion1", 6, 1, {}}),
    [](const auto& param) { return std::string(param.param.name); });

// With no matrix applied, a stereo item goes straight to the first two channels of the mix.
TEST_F(MultiplexerRegions, WithoutMatrixTheMixerKeepsItsDefaultRouting) {
    Add(FileItem(ConstantFile("r.wav", 1, 0.5f)), 0);
    Build();
    const std::vector<float> mix = Pull(Frames(0.1));
    EXPECT_FLOAT_EQ(mix.at(0), 0.5f);
    EXPECT_FLOAT_EQ(mix.at(1), 0.5f);
}

class MultiplexerEnd : public TMultiplexerFixture {};

// Two seconds are pulled from a layout of one, so the end is passed well before the last frame
// asked for. The message must come exactly once.
TEST_F(MultiplexerEnd, TheEndOfTheMixIsReportedToObservers) {
    Add(FileItem(StaircaseFile("a.wav", 1)), 0);
    Build();
    multiplexer->AddObserver(observer->Handle());
    Pull(Frames(2));
    EXPECT_TRUE(multiplexer->Ended());
    const auto types = Notifications();
    EXPECT_EQ(std::count(types.begin(), types.end(), "STREAMMULTIPLEXER_EOF"), 1);
    // Taken off again so that the multiplexer no longer reports to the observer when the test is
    // torn down.
    multiplexer->RemoveObserver(observer->Handle());
}

} // namespace
} // namespace kestrova::test
