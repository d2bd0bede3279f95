// The native record device on the private test sound server: it records the monitor of the
// stereo null sink while paplay plays a tone into the sink.

#include "audio/bass_native_record_device.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/files/kestrova_stream_adapter.h"
#include "graph_test_support.h"
#include "sound/bass_errors.h"
#include "support/memory_configuration.h"
#include "support/pulse_test_server.h"
#include "support/test_instance.h"
#include "support/tone_analysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace kestrova::test {
namespace {

// Copies the raw bytes into typed samples; trailing bytes that do not fill a whole sample are
// dropped, so 10 bytes read as float give 2 samples.
template <class T> std::vector<T> SamplesOf(const std::string& bytes) {
    std::vector<T> samples(bytes.size() / sizeof(T));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(T));
    return samples;
}

// Gives each test its own configuration, instance and temporary folder, and shares the helpers
// that find the monitor input and run a tone through it.
class BassNativeRecordDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock(nullptr);
        // The name store is set outside the instance, so it is replaced for each test and reset in
        // TearDown; otherwise names could carry over between tests.
        sound::SetRecordDeviceNameStore(std::make_shared<sound::TMemoryDeviceNameStore>());
        config = MakeRef<TMemoryConfiguration>();
        instance = NewTestInstance();
        instance->SetConfig(config);
    }
    void TearDown() override {
        // Locals of the test body, such as the device, are destroyed before TearDown, so only the
        // fixture's reference should be left. A failed expectation does not return, so the store
        // below is still reset.
        EXPECT_TRUE(instance->WaitUntilSoleReference(5000)) << "an object still holds the instance";
        instance = nullptr;
        sound::SetRecordDeviceNameStore(nullptr);
    }
    TInstanceRef Inst() { return TInstanceRef(instance.get()); }

    // Finds the input by driver name because its number depends on the list. The walk ends at the
    // first number without device info and then yields -1.
    int32_t StereoMonitor() {
        sound::TDeviceInfo info;
        for (uint32_t n = 0; sound::RecordGetDeviceInfo(n, info); ++n)
            if (info.driver == "kestrova_stereo.monitor") return static_cast<int32_t>(n);
        return -1;
    }
    TRef<TBassNativeRecordDevice> NewStereoMonitorDevice() {
        return New<TBassNativeRecordDevice>(Inst(), StereoMonitor());
    }
    // Plays a 2 s tone of amplitude 0.5 into the stereo sink; returns when it has been played.
    void PlayTone(uint32_t rate = 44100) {
        const std::string path = folder.File("tone.wav");
        // The last argument is the length in frames: 44100 * 2 = 88200 for 2 s. The cast makes the
        // multiplication 64-bit.
        WriteFloatWav(path, rate, 2, Tone(1000, 0.5f, rate, 2, int64_t(rate) * 2));
        EXPECT_EQ(TPulseTestServer::Instance().Play("kestrova_stereo", path), 0);
    }
    // Records a tone into a memory target; what the target received.
    std::string RecordTone(TBassNativeRecordDevice& device) {
        auto target = MakeRef<TMemoryStreamAdapter>();
        // The target is attached before the device is acquired, so it is already in place when the
        // first data comes in.
        device.StartRecordingToStream(target);
        device.AcquireDevice();
        PlayTone();
        // Playing has ended, but the last samples may still be on their way through the monitor;
        // releasing at once could cut the tone's end and shorten the measured duration.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        device.ReleaseDevice();
        device.StopRecordingToStream(target);
        return target->Bytes();
    }

    TRef<TMemoryConfiguration> config;
    TRef<TTestInstance> instance;
    TTempFolder folder;
};

TEST_F(BassNativeRecordDeviceTest, TakesItsNamesFromTheInput) {
    KESTROVA_REQUIRE_PULSE();
    auto device = NewStereoMonitorDevice();
    EXPECT_EQ(device->GetID(), "BASS:" + std::to_string(StereoMonitor()));
    EXPECT_EQ(device->GetDisplayName(), "PulseAudio: Monitor of KestrovaStereo");
    EXPECT_EQ(device->GetDeviceName(), "Monitor of KestrovaStereo");
    EXPECT_EQ(device->GetSamplerate(), 44100);
    EXPECT_EQ(device->GetChannelCount(), 2);
    EXPECT_EQ(device->GetSampleFormat(), sfFloat);
    EXPECT_TRUE(device->GetOptions().Contains(bnrdoSampleFloat));
}

TEST_F(BassNativeRecordDeviceTest, InputNumberBeyondTheListFailsConstruction) {
    KESTROVA_REQUIRE_PULSE();
    // Caught by hand instead of with EXPECT_THROW so that the message text can be compared too.
    try {
        New<TBassNativeRecordDevice>(Inst(), 99);
        FAIL() << "constructed";
    } catch (const EBassAudio& e) {
        EXPECT_STREQ(e.what(), "BASS_RecordDeviceInfo(99): illegal device number (BASS error 23)");
    }
}

struct TFormatCase {
    const char* name;
    bool sampleFloat;
};

class BassNativeRecordFormatTest : public BassNativeRecordDeviceTest,
                                   public ::testing::WithParamInterface<TFormatCase> {};

TEST_P(BassNativeRecordFormatTest, TargetReceivesTheToneThatPlays) {
    KESTROVA_REQUIRE_PULSE();
    // Must be written before the device is constructed, since the sample format is checked right
    // after construction. The section name carries the input number.
    config->WriteOnOff("bass", Format("Record Device %d", StereoMonitor()), "SampleFloat", GetParam().sampleFloat);
    auto device = NewStereoMonitorDevice();
    // Stops here on a mismatch, because the bytes are later interpreted by this format.
    ASSERT_EQ(device->GetSampleFormat(), GetParam().sampleFloat ? sfFloat : sf16bit);

    auto target = MakeRef<TMemoryStreamAdapter>();
    device->StartRecordingToStream(target);
    device->AcquireDevice();
    // PlayTone blocks until the tone has ended, so it runs on its own thread while the levels are
    // read mid-tone.
    std::thread player([&] { PlayTone(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // well inside the 2 s tone
    TLevelArray playing;
    ASSERT_TRUE(device->GetLevels(playing));
    player.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TLevelArray after;
    ASSERT_TRUE(device->GetLevels(after));
    device->ReleaseDevice();
    device->StopRecordingToStream(target);

    ASSERT_EQ(playing.size(), 2u);
    EXPECT_NEAR(playing[0], 0.5, 0.01);
    EXPECT_NEAR(playing[1], 0.5, 0.01);
    // An exact comparison: once the tone has drained, the levels must be back at zero, not hold
    // the last peak.
    EXPECT_EQ(after, TLevelArray({0.0f, 0.0f}));

    TToneMeasure tone;
    if (GetParam().sampleFloat) {
        tone = MeasureTone(SamplesOf<float>(target->Bytes()), 2, 44100);
        EXPECT_NEAR(tone.peak, 0.5, 0.001);
    } else {
        tone = MeasureTone(SamplesOf<int16_t>(target->Bytes()), 2, 44100);
        // Half of the 16-bit full scale: 0.5 * 32768 = 16384. The tolerance of 33 matches the
        // 0.001 of the float case, as 0.001 * 32768 is about 32.8.
        EXPECT_NEAR(tone.peak, 16384, 33);
    }
    EXPECT_NEAR(tone.frequency, 1000, 1);
    EXPECT_NEAR(tone.seconds, 2.0, 0.02);
}

INSTANTIATE_TEST_SUITE_P(SampleFloat, BassNativeRecordFormatTest,
                         ::testing::Values(TFormatCase{"On", true}, TFormatCase{"Off", false}),
                         [](const auto& formatCase) { return std::string(formatCase.param.name); });

TEST_F(BassNativeRecordDeviceTest, RateAndChannelsSetWhileRecordingApplyFromTheNextStart) {
    KESTROVA_REQUIRE_PULSE();
    auto device = NewStereoMonitorDevice();
    // No target is attached here; acquiring only gets the input running so that the setters meet a
    // live recording.
    device->AcquireDevice();
    device->SetSampleRate(48000);
    device->SetChannels(1);
    EXPECT_EQ(device->GetLevelChannelCount(), 2) << "the running input still records stereo";
    device->ReleaseDevice();

    // Acquires the device again, which is the next start that takes up the new rate and channel
    // count.
    const std::string bytes = RecordTone(*device);
    EXPECT_EQ(device->GetLevelChannelCount(), 1);
    // The tone is still played at 44100 Hz in stereo. Data left at that rate but read as 48000
    // would measure about 1088 Hz, and stereo read as mono would halve the frequency, so 1000 Hz
    // confirms both settings.
    const TToneMeasure tone = MeasureTone(SamplesOf<float>(bytes), 1, 48000);
    EXPECT_NEAR(tone.peak, 0.5, 0.01);
    EXPECT_NEAR(tone.frequency, 1000, 1);
    EXPECT_NEAR(tone.seconds, 2.0, 0.02);
}

TEST_F(BassNativeRecordDeviceTest, StartGoesOnWhenTheInputWasInitialisedElsewhere) {
    KESTROVA_REQUIRE_PULSE();
    auto device = NewStereoMonitorDevice();
    // Initialises the input directly, bypassing the device object, so that the start inside
    // RecordTone finds it already initialised.
    ASSERT_TRUE(sound::RecordInit(StereoMonitor()));
    const std::string bytes = RecordTone(*device);
    const TToneMeasure tone = MeasureTone(SamplesOf<float>(bytes), 2, 44100);
    EXPECT_NEAR(tone.peak, 0.5, 0.001);
    EXPECT_TRUE(device->GetDataArrived());
}

} // namespace
} // namespace kestrova::test
