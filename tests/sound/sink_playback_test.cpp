// Playing channels on the sinks of the private test sound server: device calls, one stream per
// played channel placed on its speaker pair, and (in the sanitizer build) a write callback that
// takes no lock, allocates nothing and touches no file, also when it mixes a device mixer.

#include "graph_test_support.h"
#include "sound/device.h"
#include "sound/mixer.h"
#include "sound/pulse/sink_stream_output.h"
#include "sound/sound.h"
#include "support/pulse_test_server.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace kestrova::sound {
namespace {

using test::TMonitorRecording;
using test::TPulseTestServer;

constexpr const char* kSixMap = "front-left,front-right,rear-left,rear-right,front-center,lfe";

class SinkPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override { SetPlaybackDeviceNameStore(std::make_shared<TMemoryDeviceNameStore>()); }
    void TearDown() override {
        for (uint32_t device = 1; device <= 8; ++device)
            if (SetDevice(device)) Free();
        SetDevice(0);
        SetPlaybackDeviceNameStore(nullptr);
    }
    // The number of a sink (the server may list them in any order).
    static int32_t SinkNumber(const std::string& name) {
        TDeviceInfo info;
        for (uint32_t n = 1; GetDeviceInfo(n, info); ++n)
            if (info.driver == name) return static_cast<int32_t>(n);
        return -1;
    }
    static int32_t Six() { return SinkNumber("kestrova_six"); }
    // The server's view of the one stream playing: whether it is there and whether it is corked.
    static std::string SinkInputState() {
        const std::string listing = TPulseTestServer::Instance().PactlOutput("list sink-inputs");
        if (listing.find("Sink Input #") == std::string::npos) return "none";
        return listing.find("Corked: yes") != std::string::npos ? "corked" : "running";
    }
    test::TTempFolder folder;
};

TEST_F(SinkPlaybackTest, DevicesAreTheSinksFromOne) {
    KESTROVA_REQUIRE_PULSE();
    const int32_t six = Six();
    ASSERT_GT(six, 0);
    TDeviceInfo info;
    ASSERT_TRUE(GetDeviceInfo(six, info));
    EXPECT_EQ(info.name, "KestrovaSix");
    EXPECT_EQ(info.driver, "kestrova_six");
    EXPECT_EQ(info.flags, DEVICE_ENABLED);
    EXPECT_FALSE(GetDeviceInfo(0, info));
    EXPECT_EQ(ErrorGetCode(), ERROR_DEVICE);

    ASSERT_TRUE(Init(six, 44100, 0));
    TBassInfo bassInfo;
    ASSERT_TRUE(GetInfo(bassInfo));
    EXPECT_EQ(bassInfo.speakers, 6u);
    EXPECT_EQ(bassInfo.freq, 44100u);
    EXPECT_FALSE(Init(six, 44100, 0));
    EXPECT_EQ(ErrorGetCode(), ERROR_ALREADY);
    EXPECT_FALSE(Init(40, 44100, 0));
    EXPECT_EQ(ErrorGetCode(), ERROR_DEVICE);
    ASSERT_TRUE(SetDevice(six));
    ASSERT_TRUE(Free());
    // Not initialised: no stream can play there.
    EXPECT_FALSE(SetDevice(six));
    EXPECT_EQ(ErrorGetCode(), ERROR_INIT);
}

TEST_F(SinkPlaybackTest, AChannelIsHeardOnItsPairOnly) {
    KESTROVA_REQUIRE_PULSE();
    const std::string path = folder.File("tone.wav");
    test::WriteFloatWav(path, 44100, 2, test::Tone(1000, 0.5f, 44100, 2, 22050));
    const int32_t six = Six();
    ASSERT_TRUE(Init(six, 44100, 0));
    const HSTREAM stream = StreamCreateFile(path, SAMPLE_FLOAT | (2u << 24));
    ASSERT_NE(stream, 0u);
    TMonitorRecording recording("kestrova_six", 6, kSixMap, folder.File("six.raw"));
    ASSERT_TRUE(recording.Start());
    ASSERT_TRUE(ChannelPlay(stream, false));
    EXPECT_FALSE(ChannelSetDevice(stream, six));
    EXPECT_EQ(ErrorGetCode(), ERROR_ALREADY);
    // The tone's peaks, heard within the stream's latency, on the recorder's own count.
    EXPECT_TRUE(recording.RecordFor(0.6));
    const std::vector<float> samples = recording.Stop();
    StreamFree(stream);
    for (uint32_t channel = 0; channel < 6; ++channel) {
        const double peak = test::MeasureTone(samples, 6, 44100, channel).peak;
        if (channel == 2 || channel == 3)
            EXPECT_NEAR(peak, 0.5, 0.001) << "channel " << channel + 1;
        else
            EXPECT_LT(peak, 3e-5) << "channel " << channel + 1;
    }
}

// A device mixer is what plays on a sink in the program: its inputs are decoded, resampled and
// mixed inside the write callback, which the trap of the sanitizer build watches. The input comes
// at another rate and joins while the mixer plays, as a new item does on air.
TEST_F(SinkPlaybackTest, AMixerOnASinkMixesItsInputsInTheWriteCallback) {
    KESTROVA_REQUIRE_PULSE();
    const std::string path = folder.File("tone.wav");
    test::WriteFloatWav(path, 48000, 2, test::Tone(1000, 0.5f, 48000, 2, 24000));
    const int32_t six = Six();
    ASSERT_TRUE(Init(six, 44100, 0));
    const HSTREAM mixer = Mixer_StreamCreate(44100, 2, SAMPLE_FLOAT | MIXER_NONSTOP | SPEAKER_REAR);
    ASSERT_NE(mixer, 0u);
    const HSTREAM input = StreamCreateFile(path, STREAM_DECODE | SAMPLE_FLOAT);
    ASSERT_NE(input, 0u);
    TMonitorRecording recording("kestrova_six", 6, kSixMap, folder.File("six.raw"));
    ASSERT_TRUE(recording.Start());
    ASSERT_TRUE(ChannelPlay(mixer, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(Mixer_StreamAddChannel(mixer, input, 0));
    // The half-second tone behind the mixer stream's buffer, on the recorder's own count.
    EXPECT_TRUE(recording.RecordFor(1.2));
    const std::vector<float> samples = recording.Stop();
    StreamFree(mixer);
    StreamFree(input);
    const test::TToneMeasure rear = test::MeasureTone(samples, 6, 44100, 2);
    EXPECT_NEAR(rear.peak, 0.5, 0.005);
    EXPECT_NEAR(rear.frequency, 1000, 1);
    EXPECT_NEAR(rear.seconds, 0.5, 0.01) << "heard whole";
    EXPECT_LT(test::MeasureTone(samples, 6, 44100, 0).peak, 3e-5);
}

// A locked channel's stream plays on from what it holds while nothing new is rendered, so that
// changes made meanwhile land together; what was rendered leads what is heard by the stream.
TEST_F(SinkPlaybackTest, ALockedChannelRendersNothingUntilItIsUnlocked) {
    KESTROVA_REQUIRE_PULSE();
    ASSERT_TRUE(Init(Six(), 44100, 0));
    const HSTREAM mixer = Mixer_StreamCreate(44100, 2, SAMPLE_FLOAT | MIXER_NONSTOP);
    ASSERT_NE(mixer, 0u);
    ASSERT_TRUE(ChannelPlay(mixer, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const QWORD heard = ChannelGetPosition(mixer, POS_BYTE);
    const QWORD rendered = ChannelGetPosition(mixer, POS_BYTE | POS_DECODE);
    EXPECT_GT(rendered, heard);

    // Longer than a refill of the stream, shorter than what it holds.
    ASSERT_TRUE(ChannelLock(mixer, true));
    ASSERT_TRUE(ChannelLock(mixer, true)) << "locks nest";
    const QWORD before = ChannelGetPosition(mixer, POS_BYTE | POS_DECODE);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(ChannelGetPosition(mixer, POS_BYTE | POS_DECODE), before);
    ASSERT_TRUE(ChannelLock(mixer, false));
    ASSERT_TRUE(ChannelLock(mixer, false));
    EXPECT_FALSE(ChannelLock(mixer, false));
    EXPECT_EQ(ErrorGetCode(), ERROR_NOTAVAIL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(ChannelGetPosition(mixer, POS_BYTE | POS_DECODE), before);

    const HSTREAM decoding = Mixer_StreamCreate(44100, 2, STREAM_DECODE | SAMPLE_FLOAT);
    EXPECT_FALSE(ChannelLock(decoding, true));
    EXPECT_EQ(ErrorGetCode(), ERROR_DECODE);
    StreamFree(decoding);
    StreamFree(mixer);
    EXPECT_FALSE(ChannelLock(mixer, true));
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
}

// A paused stream is corked with its buffered sound kept, so the tone stops at once and goes on
// whole; a stopped one is corked and emptied, and stays open for the next play. The tone is long
// enough that a late wake-up on a busy machine still pauses it while it plays.
TEST_F(SinkPlaybackTest, PauseAndStopCorkTheChannelsStream) {
    KESTROVA_REQUIRE_PULSE();
    constexpr double kToneSeconds = 2.0;
    const std::string path = folder.File("tone.wav");
    test::WriteFloatWav(path, 44100, 2, test::Tone(1000, 0.5f, 44100, 2, static_cast<int64_t>(kToneSeconds * 44100)));
    const int32_t stereo = SinkNumber("kestrova_stereo");
    ASSERT_GT(stereo, 0);
    ASSERT_TRUE(Init(stereo, 44100, 0));
    const HSTREAM stream = StreamCreateFile(path, SAMPLE_FLOAT);
    ASSERT_NE(stream, 0u);
    // Until the channel has played out, then as long again as its stream's buffer for the last
    // of it to be heard.
    auto playOut = [&](TMonitorRecording& into) {
        EXPECT_TRUE(test::WaitUntil([&] { return ChannelIsActive(stream) == ACTIVE_STOPPED; }, 15000));
        EXPECT_TRUE(into.RecordFor(0.8));
    };
    TMonitorRecording recording("kestrova_stereo", 2, "front-left,front-right", folder.File("stereo.raw"));
    ASSERT_TRUE(recording.Start());
    ASSERT_TRUE(ChannelPlay(stream, false));
    EXPECT_EQ(SinkInputState(), "running");
    // Long enough for the tone to be heard, past the stream's buffer.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(ChannelPause(stream));
    EXPECT_EQ(SinkInputState(), "corked");
    EXPECT_FALSE(ChannelPause(stream));
    EXPECT_EQ(ErrorGetCode(), ERROR_NOPLAY);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(ChannelPlay(stream, false));
    EXPECT_EQ(SinkInputState(), "running");
    playOut(recording);
    const std::vector<float> paused = recording.Stop();
    const test::TSoundingWindows heard = test::MeasureSoundingWindows(paused, 2, 44100, {0, 1}, 0.25);
    // Rendering silence while paused would have let the buffered half second play on.
    EXPECT_GE(heard.longestGapSeconds, 0.6);
    EXPECT_NEAR(heard.soundingSeconds, kToneSeconds, 0.02);

    ASSERT_TRUE(ChannelStop(stream));
    EXPECT_EQ(SinkInputState(), "corked");
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_STOPPED);
    TMonitorRecording again("kestrova_stereo", 2, "front-left,front-right", folder.File("again.raw"));
    ASSERT_TRUE(again.Start());
    ASSERT_TRUE(ChannelPlay(stream, true));
    EXPECT_EQ(SinkInputState(), "running");
    playOut(again);
    const std::vector<float> restartedSamples = again.Stop();
    const test::TToneMeasure restarted = test::MeasureTone(restartedSamples, 2, 44100, 0);
    EXPECT_NEAR(restarted.peak, 0.5, 0.001);
    EXPECT_NEAR(restarted.seconds, kToneSeconds, 0.02);
    StreamFree(stream);
    EXPECT_EQ(SinkInputState(), "none");
}

// A new stream is filled with its channel's sound while still corked, so a channel is heard from
// the moment it starts: a second tone started when the first one's heard position reads p begins
// about p after the first in the recording. A stream filled with silence first would put it a
// whole buffer (450 ms of the 500 asked) late.
TEST_F(SinkPlaybackTest, AStartedChannelIsHeardAtOnce) {
    KESTROVA_REQUIRE_PULSE();
    const std::string low = folder.File("low.wav"), high = folder.File("high.wav");
    test::WriteFloatWav(low, 44100, 2, test::Tone(440, 0.25f, 44100, 2, 88200));
    test::WriteFloatWav(high, 44100, 2, test::Tone(1000, 0.25f, 44100, 2, 44100));
    const int32_t stereo = SinkNumber("kestrova_stereo");
    ASSERT_GT(stereo, 0);
    ASSERT_TRUE(Init(stereo, 44100, 0));
    const HSTREAM first = StreamCreateFile(low, SAMPLE_FLOAT);
    const HSTREAM second = StreamCreateFile(high, SAMPLE_FLOAT);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    TMonitorRecording recording("kestrova_stereo", 2, "front-left,front-right", folder.File("stereo.raw"));
    ASSERT_TRUE(recording.Start());
    ASSERT_TRUE(ChannelPlay(first, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const double heardFirst = ChannelBytes2Seconds(first, ChannelGetPosition(first, POS_BYTE));
    ASSERT_TRUE(ChannelPlay(second, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const std::vector<float> samples = recording.Stop();
    StreamFree(first);
    StreamFree(second);
    const test::TToneSpan a = test::MeasureToneSpan(test::ToneAmplitudes(samples, 2, 44100, 0, 440), 0.0625);
    const test::TToneSpan b = test::MeasureToneSpan(test::ToneAmplitudes(samples, 2, 44100, 0, 1000), 0.0625);
    ASSERT_TRUE(a.heard && b.heard);
    EXPECT_NEAR(a.Seconds(), 2.0, 0.02);
    EXPECT_NEAR(b.Seconds(), 1.0, 0.02);
    const double late = b.onsetSeconds - a.onsetSeconds - heardFirst;
    std::printf("second tone heard %.3f s after the first one's position when started\n", late);
    // What the second stream takes to connect and be uncorked, well short of a buffer.
    EXPECT_GT(late, -0.02);
    EXPECT_LT(late, 0.15);
}

// An item's owner stops its channel when the end sync comes, as the program does. For an item
// shorter than its stream's buffer all of it is written before a frame is played; its end was
// told at once (the new stream's latency not yet known) and the stop emptied the stream, so a
// 0.3 s item was heard for 0.02 s. Its end is told when it is heard, and it is heard whole.
TEST_F(SinkPlaybackTest, AShortChannelStoppedAtItsEndIsHeardWhole) {
    KESTROVA_REQUIRE_PULSE();
    constexpr double kShortSeconds = 0.3;
    const std::string path = folder.File("short.wav");
    test::WriteFloatWav(path, 44100, 2, test::Tone(1000, 0.5f, 44100, 2, static_cast<int64_t>(kShortSeconds * 44100)));
    const int32_t stereo = SinkNumber("kestrova_stereo");
    ASSERT_GT(stereo, 0);
    ASSERT_TRUE(Init(stereo, 44100, 0));
    const HSTREAM stream = StreamCreateFile(path, SAMPLE_FLOAT);
    ASSERT_NE(stream, 0u);
    TMonitorRecording recording("kestrova_stereo", 2, "front-left,front-right", folder.File("short.raw"));
    ASSERT_TRUE(recording.Start());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(ChannelPlay(stream, false));
    EXPECT_TRUE(test::WaitUntil([&] { return ChannelIsActive(stream) == ACTIVE_STOPPED; }, 15000));
    const double toldAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(ChannelStop(stream));
    // Past the stream's buffer, on the recorder's own count.
    EXPECT_TRUE(recording.RecordFor(0.8));
    const std::vector<float> samples = recording.Stop();
    StreamFree(stream);
    const test::TToneMeasure heard = test::MeasureTone(samples, 2, 44100, 0);
    EXPECT_NEAR(heard.peak, 0.5, 0.001);
    EXPECT_NEAR(heard.seconds, kShortSeconds, 0.02);
    // Not before most of it can have been heard (a late wake-up only makes it later).
    EXPECT_GT(toldAfter, kShortSeconds - 0.15);
}

// A tone of a given length, then silence: what a channel's graph gives a stream of its own.
class TSinkEndToneSource final : public IRenderSource {
public:
    explicit TSinkEndToneSource(int64_t frames) : m_frames(frames) {}
    void Prepare(uint32_t) override {}
    void Render(float* out, uint32_t frames) override {
        for (uint32_t i = 0; i < frames; ++i, ++m_at) {
            const float v = m_at < m_frames ? 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000 * m_at / 44100.0)) : 0.0f;
            out[2 * i] = out[2 * i + 1] = v;
        }
    }
    void Restart() { m_at = 0; }

private:
    const int64_t m_frames;
    int64_t m_at = 0;
};

// A stop after the channel's end keeps what the server has not played yet: the rest is heard out
// on the old stream and the next start plays on a new one. Stopped at once after the start, none
// of the short tone has been played, and all of it is heard, both times.
TEST_F(SinkPlaybackTest, AStopAfterTheEndLetsTheStreamPlayOut) {
    KESTROVA_REQUIRE_PULSE();
    constexpr double kToneSeconds = 0.3;
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    TSinkEndToneSource source(static_cast<int64_t>(kToneSeconds * 44100));
    {
        pulse::TSinkStreamOutput output(SinkNumber("kestrova_stereo"), "kestrova_stereo", map, pulse::TStreamBuffering{});
        ASSERT_TRUE(output.Open(44100, 2));
        output.SetSource(&source);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            TMonitorRecording recording("kestrova_stereo", 2, "front-left,front-right",
                                        folder.File("out" + std::to_string(round) + ".raw"));
            ASSERT_TRUE(recording.Start());
            source.Restart();
            ASSERT_TRUE(output.Start());
            output.StopAfterEnd();
            EXPECT_TRUE(recording.RecordFor(0.8));
            const std::vector<float> samples = recording.Stop();
            const test::TToneMeasure heard = test::MeasureTone(samples, 2, 44100, 0);
            EXPECT_NEAR(heard.peak, 0.5, 0.001);
            EXPECT_NEAR(heard.seconds, kToneSeconds, 0.02);
        }
        output.SetSource(nullptr);
    }
}

} // namespace
} // namespace kestrova::sound
