// Playing channels on the sinks of the private test sound server: device calls, one stream per
// played channel placed on its speaker pair, and (in the sanitizer build) a write callback that
// takes no lock, allocates nothing and touches no file.

#include "graph_test_support.h"
#include "sound/device.h"
#include "sound/sound.h"
#include "support/pulse_test_server.h"
#include "support/tone_analysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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
    static int32_t Six() {
        TDeviceInfo info;
        for (uint32_t n = 1; GetDeviceInfo(n, info); ++n)
            if (info.driver == "kestrova_six") return static_cast<int32_t>(n);
        return -1;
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
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(ChannelPlay(stream, false));
    EXPECT_FALSE(ChannelSetDevice(stream, six));
    EXPECT_EQ(ErrorGetCode(), ERROR_ALREADY);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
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

} // namespace
} // namespace kestrova::sound
