// The first automated playout heard on the test sound server: an instance started as the program
// starts it (headless, the audio module bringing the cards up, on the real clock, which the sound
// server paces), three tone files of three formats in one playlist in automation on the stereo
// card, and the card's monitor recorded until the playlist runs empty. The recording tells how
// long each item was heard and how far each start-next was from its cue point.

#include "audio/bass_native_direct_playback_device.h"
#include "audio/bass_native_mix_playback_device.h"
#include "core/contracts/playlist_item_kinds.h"
#include "heard_playout_fixture.h"
#include "support/pulse_test_server.h"
#include "support/tone_analysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace kestrova::test {
namespace {

constexpr uint32_t kRate = 44100;
constexpr double kItemSeconds = 3.0;
constexpr double kStartNext = 2.0;
constexpr double kAmplitude = 0.25;

struct TPlayoutRow {
    const char* mode; // "Mode" of card 1
    const char* name;
    // Whether the players' device is the kind the mode makes.
    bool (*isDeviceOfMode)(const TRef<IPlaybackDevice>& device);
};

bool IsDirectDevice(const TRef<IPlaybackDevice>& device) {
    return Supports<IBassNativeDirectPlaybackDevice>(TRef<IInterface>(device.get())) != nullptr;
}
bool IsSeparateMixDevice(const TRef<IPlaybackDevice>& device) {
    return Supports<IBassNativeSeparateMixPlaybackDevice>(TRef<IInterface>(device.get())) != nullptr;
}

struct TTone {
    double frequency;
    const char* format;
};
constexpr TTone kTones[] = {{440, "wav"}, {1000, "flac"}, {2200, "mp3"}};

class FirstAutomatedPlayoutTest : public THeardPlayoutFixture, public ::testing::WithParamInterface<TPlayoutRow> {
protected:
    // A 3 s stereo tone at amplitude 0.25 in the format given: WAV by sox, FLAC by flac from it,
    // MP3 by lame from it (with its LAME header, so the decoder knows the exact length).
    std::string MakeToneFile(const TTone& tone) {
        const std::string base = folder.File("tone" + std::to_string(int(tone.frequency)));
        const std::string wav = base + ".wav";
        Run("sox -D -n -r 44100 -c 2 -b 16 " + ShellQuote(wav) + " synth " + std::to_string(kItemSeconds) +
            " sine " + std::to_string(tone.frequency) + " vol " + std::to_string(kAmplitude));
        const std::string format = tone.format;
        if (format == "wav") return wav;
        const std::string file = base + "." + format;
        if (format == "flac") Run("flac --silent -f -o " + ShellQuote(file) + " " + ShellQuote(wav));
        else Run("lame --quiet -b 192 " + ShellQuote(wav) + " " + ShellQuote(file));
        return file;
    }
    static void Run(const std::string& commandLine) {
        ASSERT_EQ(RunTool(commandLine + " 2>&1").exitCode, 0) << commandLine;
    }

    // The playlist with the three items, observed until it runs empty.
    void MakePlaylist(const std::vector<std::string>& files) {
        MakeControl();
        for (size_t i = 0; i < files.size(); ++i) {
            TRef<IPlaylistItem> item = FileItem(files[i], std::to_string(i + 1));
            ASSERT_TRUE(item) << files[i];
            EXPECT_NEAR(item->GetDuration(), kItemSeconds, 0.001) << files[i];
            if (i + 1 < files.size()) item->SetCuePosition(ptStartNext, kStartNext);
            control->Add(IBaseList::TItem(item.get()));
        }
    }
};

TEST_P(FirstAutomatedPlayoutTest, ThreeItemsAreHeardWholeAndOverlapFromTheirStartNext) {
    KESTROVA_REQUIRE_PULSE();
    KESTROVA_REQUIRE_TOOLS("sox", "flac", "lame", "parecord");
    std::vector<std::string> files;
    for (const TTone& tone : kTones) files.push_back(MakeToneFile(tone));
    StartInstance(GetParam().mode);
    ASSERT_NO_FATAL_FAILURE(MakePlaylist(files));

    for (int32_t player = 0; player < 2; ++player) {
        const TRef<IPlaybackDevice> device = control->GetPlayer(player).GetPlaybackDevice();
        ASSERT_TRUE(device);
        EXPECT_EQ(device->GetID(), "BASS:1:0");
        EXPECT_TRUE(GetParam().isDeviceOfMode(device)) << device->GetDisplayName();
    }
    control->SetAutomation(true);
    TMonitorRecording recording("kestrova_stereo", 2, "front-left,front-right", folder.File("monitor.raw"));
    ASSERT_TRUE(recording.Start());
    control->AutomationPlay();
    const bool emptied = WaitUntilEmpty(std::chrono::seconds(60));
    // The end is reported when the last item's end is heard (or mixed): let the rest reach the sink.
    ASSERT_TRUE(recording.RecordFor(0.7));
    const std::vector<float> samples = recording.Stop();
    ASSERT_TRUE(emptied) << "the playlist never ran empty";

    std::vector<TToneSpan> spans;
    for (const TTone& tone : kTones) {
        const TToneSpan span =
            MeasureToneSpan(ToneAmplitudes(samples, 2, kRate, 0, tone.frequency), kAmplitude / 4);
        SCOPED_TRACE(std::to_string(tone.frequency) + " Hz heard from " + std::to_string(span.onsetSeconds) +
                     " s to " + std::to_string(span.endSeconds) + " s of the recording");
        ASSERT_TRUE(span.heard);
        EXPECT_NEAR(span.level, kAmplitude, 0.02);
        EXPECT_NEAR(span.Seconds(), kItemSeconds, 0.02);
        EXPECT_EQ(span.missingWindows, 0u);
        spans.push_back(span);
    }
    const double e1 = spans[1].onsetSeconds - spans[0].onsetSeconds - kStartNext;
    const double e2 = spans[2].onsetSeconds - spans[1].onsetSeconds - kStartNext;
    std::printf("%s: heard %.3f s, %.3f s, %.3f s; start-next errors e1 %+.3f s, e2 %+.3f s\n", GetParam().name,
                spans[0].Seconds(), spans[1].Seconds(), spans[2].Seconds(), e1, e2);
    // A start-next fired when decoded would come about half a second early; a start that waited
    // for a buffer to fill, as late.
    EXPECT_LE(std::fabs(e1), 0.15);
    EXPECT_LE(std::fabs(e2), 0.15);
}

INSTANTIATE_TEST_SUITE_P(CardModes, FirstAutomatedPlayoutTest,
                         ::testing::Values(TPlayoutRow{"", "HardwareMixing", IsDirectDevice},
                                           TPlayoutRow{"SoftwareMixing", "SoftwareMixing", IsSeparateMixDevice}),
                         [](const ::testing::TestParamInfo<TPlayoutRow>& row) { return std::string(row.param.name); });

} // namespace
} // namespace kestrova::test
