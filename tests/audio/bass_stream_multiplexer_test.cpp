// The stream multiplexer pulled offline: where each item lands in the mix, how long it sounds,
// and how a layout that cannot be played fails.

#include "multiplexer_fixture.h"

namespace kestrova::test {
namespace {

class MultiplexerPlacement : public TMultiplexerFixture {
protected:
    // A: 60 s of silence at 0; B: a 100 s staircase at 180 with cue-in 2.
    void SetUp() override {
        TMultiplexerFixture::SetUp();
        Add(SilenceItem(60), 0);
        Add(FileItem(StaircaseFile("b.wav", 100), 2), 180);
        Build();
    }
};

TEST_F(MultiplexerPlacement, FromTheStartTheLaterItemWaitsForItsOffsetAndCueIn) {
    EXPECT_DOUBLE_EQ(multiplexer->MinCueIn(), 0);
    EXPECT_DOUBLE_EQ(multiplexer->Length(), 278);
    multiplexer->StartAt(0);
    const TSounding b = SoundingFrames(Pull(Frames(300)), 2);
    EXPECT_EQ(b.first, Frames(182));
    EXPECT_EQ(b.count, Frames(98));
    EXPECT_FLOAT_EQ(b.firstValue, FrameMark(Frames(2)));
}

TEST_F(MultiplexerPlacement, InsideTheItemItSoundsAtOnceFromItsOwnPosition) {
    multiplexer->StartAt(200);
    const TSounding b = SoundingFrames(Pull(Frames(100)), 2);
    EXPECT_EQ(b.first, 0);
    EXPECT_EQ(b.count, Frames(80));
    EXPECT_FLOAT_EQ(b.firstValue, FrameMark(Frames(20)));
}

TEST_F(MultiplexerPlacement, AnItemThatIsOverIsNotAdded) {
    multiplexer->StartAt(300);
    TItemInfo info;
    multiplexer->GetItemInfo(1, info);
    EXPECT_EQ(sound::Mixer_ChannelGetMixer(info.Channel), 0u);
    EXPECT_EQ(info.StartSync, 0u);
    EXPECT_EQ(info.StopSync, 0u);
    EXPECT_TRUE(Pull(Frames(1)).empty());
}

TEST_F(MultiplexerPlacement, TheDecodedLengthIsWrittenBackIntoTheItem) {
    TItemInfo info;
    multiplexer->GetItemInfo(1, info);
    EXPECT_DOUBLE_EQ(info.Duration, 100);
    EXPECT_DOUBLE_EQ(info.Item->GetDuration(), 100);
    EXPECT_EQ(info.ChannelCount, 2);
}

struct TPlayEndCase {
    const char* name;
    TTimeValue cueIn, cueOut;
    TTimeValue heard;
};

class MultiplexerPlayEnd : public TMultiplexerFixture,
                           public ::testing::WithParamInterface<TPlayEndCase> {};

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
    missing->SetDuration(10);
    Add(missing, 0);
    try {
        Build();
        FAIL() << "built a layout with a missing file";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot handle item \"" + missing->GetSummary() +
                      "\": BASS_StreamCreateFile: can't open the file (BASS error 2)");
    }
}

TEST_F(MultiplexerFailures, WithFailsafeAMissingFileIsSilenceOfItsDuration) {
    auto missing = FileItem(folder.File("missing.wav"));
    missing->SetDuration(10);
    Add(missing, 0);
    Add(FileItem(StaircaseFile("b.wav", 5)), 12);
    Build({.Regions = {}, .UseMatrix = false, .Failsafe = true});
    bool warned = false;
    for (const auto& entry : instance->Logger().Entries())
        if (entry.category == lcWarning &&
            entry.message == "Error opening item \"" + missing->GetSummary() +
                                 "\": can't open the file (BASS error 2). Playing silence instead.")
            warned = true;
    EXPECT_TRUE(warned);
    TItemInfo info;
    multiplexer->GetItemInfo(0, info);
    EXPECT_NEAR(info.Duration, 10, 1.0 / 44100);
    const TSounding b = SoundingFrames(Pull(Frames(20)), 2);
    EXPECT_EQ(b.first, Frames(12));
    EXPECT_EQ(b.count, Frames(5));
}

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

} // namespace
} // namespace kestrova::test
