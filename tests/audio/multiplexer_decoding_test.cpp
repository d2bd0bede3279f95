// The multiplexer over real decoders: compressed items keep their places and lengths, and a long
// timeline keeps decoded ahead only what is about to be heard.

#include "core/gain.h"
#include "multiplexer_fixture.h"
#include "playlist/envelope.h"
#include "sound/internal/read_ahead_pool.h"
#include "sound_test_support.h"

namespace kestrova::test {
namespace {

class MultiplexerDecoding : public TMultiplexerFixture {
protected:
    // A stereo sine of seconds at the mixing rate, as a 16-bit WAV made by sox.
    std::string ToneWav(const std::string& name, TTimeValue seconds, int frequency) {
        const std::string path = folder.File(name);
        EXPECT_EQ(RunTool({"sox", "-n", "-r", std::to_string(kMixRate), "-c", "2", "-b", "16", path,
                           "synth", std::to_string(seconds), "sine", std::to_string(frequency), "vol",
                           "0.5"}),
                  0);
        return path;
    }
    std::string Mp3(const std::string& name, TTimeValue seconds, int frequency) {
        const std::string path = folder.File(name);
        EXPECT_EQ(RunTool({"lame", "--quiet", "-b", "64", ToneWav(name + ".wav", seconds, frequency), path}), 0);
        return path;
    }
    std::string Flac(const std::string& name, TTimeValue seconds, int frequency) {
        const std::string path = folder.File(name);
        EXPECT_EQ(RunTool({"flac", "--silent", "-f", "-o", path, ToneWav(name + ".wav", seconds, frequency)}), 0);
        return path;
    }
    static uint64_t Buffered() {
        sound::internal::TReadAheadPool::Instance().WaitIdle();
        return sound::internal::TReadAheadPool::Instance().BufferedBytes();
    }
    int32_t ChannelBuffered(int32_t index) {
        TItemInfo info;
        multiplexer->GetItemInfo(index, info);
        return sound::ChannelGetData(info.Channel, nullptr, sound::DATA_AVAILABLE);
    }
};

TEST_F(MultiplexerDecoding, MP3AndFLACItemsSoundAtTheirOffsetsForTheirDecodedLengths) {
    KESTROVA_REQUIRE_TOOLS("sox", "lame", "flac");
    Add(FileItem(Mp3("a.mp3", 2, 440)), 0);
    Add(FileItem(Flac("b.flac", 2, 880), 0.5), 3);
    Build();
    for (int32_t i = 0; i < 2; ++i) {
        TItemInfo info;
        multiplexer->GetItemInfo(i, info);
        EXPECT_DOUBLE_EQ(info.Duration, 2.0) << i;
    }
    EXPECT_DOUBLE_EQ(multiplexer->Length(), 4.5);
    const std::vector<float> mix = Pull(Frames(6));
    // The FLAC item's position 0 is at 3 s, so its cue-in is heard at 3.5 s, to 5 s.
    ASSERT_EQ(mix.size(), static_cast<size_t>(Frames(5)) * 2) << "the mixer ends with its last item";
    auto at = [&](TTimeValue t) { return static_cast<size_t>(Frames(t)) * 2; };
    EXPECT_GT(Peak(mix, 0, at(2)), 0.3f);
    EXPECT_EQ(Peak(mix, at(2), at(3.5)), 0.0f);
    EXPECT_GT(Peak(mix, at(3.5), at(3.6)), 0.3f);
    // A sine of 880 Hz is at phase 0 again at its cue-in 0.5 s.
    EXPECT_LT(std::fabs(mix.at(at(3.5))), 0.01f);
}

TEST_F(MultiplexerDecoding, AnHourOf120ItemsKeepsDecodedOnlyTheItemsAboutToSound) {
    // Every item is 30 s of its own decoder over one file; one read-ahead ring is a second.
    const std::string tone = ToneWav("tone.wav", 30, 440);
    for (int i = 0; i < 120; ++i) Add(FileItem(tone), 30.0 * i);
    Build();
    const uint64_t ring = static_cast<uint64_t>(sound::internal::kReadAheadSeconds * kMixRate) * 2 * sizeof(float);
    EXPECT_DOUBLE_EQ(multiplexer->Length(), 3600);
    // At the start only the first item sounds; the other 119 wait more than a second.
    EXPECT_LE(Buffered(), ring);
    EXPECT_EQ(ChannelBuffered(1), 0);

    multiplexer->StartAt(1800);
    EXPECT_LE(Buffered(), ring);
    EXPECT_EQ(ChannelBuffered(61), 0);
    // Half a second before its start the next item has decoded its beginning.
    Pull(Frames(29.5));
    EXPECT_LE(Buffered(), 2 * ring);
    EXPECT_GT(ChannelBuffered(61), 0);
    EXPECT_EQ(ChannelBuffered(62), 0);
}

class MultiplexerEnvelope : public TMultiplexerFixture {};

TEST_F(MultiplexerEnvelope, TheRenderedGainFollowsTheMergedEnvelopeNodeByNode) {
    auto faded = FileItem(ConstantFile("c.wav", 20, 0.5f));
    faded->SetCuePosition(ptFadeOut, 10);
    faded->SetFadeDuration(2);
    faded->GetVolumeEnvelope()->AddPoint(5.0, -6.0f, {});
    Add(faded, 0);
    Build();
    // The envelope the item plays: its own merged with the fade, as the multiplexer makes it.
    TRef<IEnvelope> fade(New<TEnvelope>(Inst()).get());
    fade->AddPoint(10, 0.0f, {});
    fade->AddPoint(12, static_cast<float>(kSilenceDB), {});
    fade->AddPoint(20, static_cast<float>(kSilenceDB), {});
    TTimeValueArray positions;
    TSingleArray values;
    faded->GetVolumeEnvelope()->Merge(fade, 20)->GetSortedPoints(positions, values);
    ASSERT_GE(positions.size(), 3u);

    const std::vector<float> mix = Pull(Frames(20));
    auto gain = [&](TTimeValue t) { return mix.at(static_cast<size_t>(Frames(t)) * 2) / 0.5f; };
    for (size_t i = 0; i < positions.size(); ++i) {
        if (positions[i] >= 20) continue;
        EXPECT_NEAR(gain(positions[i]), DBToLinear(values[i]), 0.01) << "node " << i << " at " << positions[i];
    }
    // Between two nodes the gain is on the line joining them.
    for (size_t i = 0; i + 1 < positions.size() && positions[i + 1] <= 12; ++i) {
        const TTimeValue middle = (positions[i] + positions[i + 1]) / 2;
        const double expected = (DBToLinear(values[i]) + DBToLinear(values[i + 1])) / 2;
        EXPECT_NEAR(gain(middle), expected, 0.01) << "between nodes " << i << " and " << i + 1;
    }
    EXPECT_EQ(Peak(mix, static_cast<size_t>(Frames(12)) * 2), 0.0f);
}

} // namespace
} // namespace kestrova::test
