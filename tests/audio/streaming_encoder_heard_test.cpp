// The streaming encoder on the private test sound server: its mix heard on a card's monitor,
// the same tone reaching a connection, the local output switch, and the silent device taking
// over from a card that is gone.

#include "audio/bass_native_record_device.h"
#include "audio/bass_no_audio_devices.h"
#include "audio/streaming/bass_streaming_encoder.h"
#include "core/audio_device_config.h"
#include "core/audio_device_list.h"
#include "sound/record.h"
#include "core/format.h"
#include "sound/mixer.h"
#include "sound_card_fixture.h"
#include "support/pulse_test_server.h"
#include "support/tap_encoder_connection.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <complex>
#include <fstream>
#include <numbers>

namespace kestrova::test {
namespace {

class StreamingEncoderHeardTest : public TSoundCardFixture {
protected:
    void SetUp() override {
        TSoundCardFixture::SetUp();
        noAudio = New<TBassNoPlaybackDevice>(Inst());
        manager->noPlayback = TRef<IBassMixPlaybackDevice>(noAudio.get());
        devices->Add(TRef<IInterface>(static_cast<IPlaybackDevice*>(noAudio.get())));
    }
    void TearDown() override {
        if (feed) feed->Stop();
        feed.reset();
        sources.clear();
        tap = nullptr;
        encoder = nullptr;
        if (deviceConfig) instance->SetDeviceConfig(nullptr);
        deviceConfig = nullptr;
        if (onRealClock) SetClock(&clock);
        input = nullptr;
        if (recordDevices) {
            recordDevices->Clear();
            instance->SetRecordDevices(nullptr);
            recordDevices = nullptr;
            sound::SetRecordDeviceNameStore(nullptr);
        }
        if (devices) devices->Clear();
        manager->noPlayback = nullptr;
        noAudio = nullptr;
        TSoundCardFixture::TearDown();
    }
    // The connections pull on the machine's time here, as the card plays.
    void StartEncoder(const std::string& output, bool realClock = true, bool keepConfig = false) {
        if (realClock) {
            clock.WaitUntilSettled();
            SetClock(nullptr);
            onRealClock = true;
        }
        if (!keepConfig) deviceConfig = New<TAudioDeviceConfig>(Inst());
        deviceConfig->AddNode(adtPlayback, "Encoder", "Default", "Encoder\\Output", IPlaybackDevice::IID, false);
        deviceConfig->SetSingleAssignment(adtPlayback, "Encoder", output);
        instance->SetDeviceConfig(TRef<IAudioDeviceConfig>(deviceConfig.get()));
        encoder = New<TBassStreamingEncoder>(Inst());
        tap = New<TTapEncoderConnection>(Inst());
        encoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(tap.get())));
        encoder->Connect(false);
    }
    // The monitor of the six-channel sink as the microphone or line input, while pacat plays a
    // 600 Hz tone into that sink.
    void StartInputs(const char* iChannel) {
        sound::SetRecordDeviceNameStore(std::make_shared<sound::TMemoryDeviceNameStore>());
        recordDevices = New<TRecordDeviceList>(Inst());
        instance->SetRecordDevices(TRef<IRecordDeviceList>(recordDevices.get()));
        sound::TDeviceInfo info;
        int32_t monitor = -1;
        for (uint32_t n = 0; sound::RecordGetDeviceInfo(n, info); ++n)
            if (info.driver == "kestrova_six.monitor") monitor = static_cast<int32_t>(n);
        ASSERT_GE(monitor, 0);
        input = New<TBassNativeRecordDevice>(Inst(), monitor);
        recordDevices->Add(TRef<IInterface>(static_cast<IRecordDevice*>(input.get())));
        deviceConfig = New<TAudioDeviceConfig>(Inst());
        deviceConfig->AddNode(adtRecording, iChannel, "Default", "Encoder\\Input", IRecordDevice::IID, false);
        deviceConfig->SetSingleAssignment(adtRecording, iChannel, input->GetID());
        const std::string raw = folder.File("enc_600.raw");
        {
            const std::vector<float> tone = Tone(600, 0.5f, kRate, 6, 20 * kRate);
            std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(tone.data()),
                                                       static_cast<std::streamsize>(tone.size() * 4));
        }
        feed = std::make_unique<TSinkFeed>("kestrova_six", 6, kSixMap, raw);
        ASSERT_TRUE(feed->Start());
    }
    // The 600 Hz amplitude of what the connection receives over the next half second.
    double HeardInput() {
        const size_t from = tap->Frames();
        EXPECT_TRUE(WaitUntil([&] { return tap->Frames() >= from + kRate / 2 + kRate / 10; }, 10000));
        const std::vector<float> samples = tap->Samples();
        std::complex<double> sum;
        const size_t first = from + kRate / 10; // past what was under way at the switch
        const size_t frames = kRate / 2;
        if (samples.size() / 2 < first + frames) return -1;
        for (size_t f = 0; f < frames; ++f)
            sum += static_cast<double>(samples[(first + f) * 2]) *
                   std::polar(1.0, -2.0 * std::numbers::pi * 600.0 * static_cast<double>(f) / kRate);
        return 2.0 * std::abs(sum) / static_cast<double>(frames);
    }
    int RecordingStreams() {
        std::istringstream lines(TPulseTestServer::Instance().PactlOutput("list short source-outputs"));
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) ++count;
        return count;
    }

    std::vector<std::string> OutputErrors() {
        std::vector<std::string> lines;
        for (const TRecordedLogEntry& e : instance->Logger().Entries())
            if (e.message.rfind("Error starting encoder output on ", 0) == 0) lines.push_back(e.message);
        return lines;
    }
    void PlayOnEncoder(const std::string& path) {
        TRef<IAudioSource> source = encoder->BuildFileSource(TRef<IPlaylistItem>(item.get()), path);
        source->Start();
        sources.push_back(source);
    }

    TRef<TBassNoPlaybackDevice> noAudio;
    TRef<TAudioDeviceConfig> deviceConfig;
    TRef<TBassStreamingEncoder> encoder;
    TRef<TTapEncoderConnection> tap;
    bool onRealClock = false;
    TRef<TRecordDeviceList> recordDevices;
    TRef<TBassNativeRecordDevice> input;
    std::unique_ptr<TSinkFeed> feed;
};

TEST_F(StreamingEncoderHeardTest, TheMixIsHeardOnTheCardAndReachesTheConnection) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    StartEncoder("BASS:1:0");
    EXPECT_TRUE(OutputErrors().empty());
    const std::string tone = ToneOf(1000, 1.5);
    const auto samples = Record("kestrova_stereo", [&] { PlayOnEncoder(tone); }, 1200);
    const auto peaks = Peaks(samples, 2);
    EXPECT_NEAR(peaks[0], 0.500, 0.001);
    EXPECT_NEAR(peaks[1], 0.500, 0.001);
    EXPECT_GT(MeasureTone(samples, 2, kRate, 0).seconds, 1.0);
    const std::vector<float> tapped = tap->Samples();
    ASSERT_GE(tapped.size() / 2, kRate / 2) << "the connection followed the card";
    EXPECT_NEAR(MeasureTone(tapped, 2, kRate, 0).peak, 0.500, 0.001);
    EXPECT_NEAR(MeasureTone(tapped, 2, kRate, 1).frequency, 1000, 1);
    EXPECT_LT(MeasureSoundingWindows(tapped, 2, kRate, {0, 1}, 0.25).longestGapSeconds, 0.01);
    EXPECT_EQ(tap->PulledSlices(), 0) << "the card's clock led";
}

TEST_F(StreamingEncoderHeardTest, WithTheLocalOutputOffTheMonitorIsSilentAndTheStreamIsNot) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    StartEncoder("BASS:1:0");
    encoder->SetLocalOutputEnabled(false);
    const std::string tone = ToneOf(1000, 1.5);
    const auto samples = Record("kestrova_stereo", [&] { PlayOnEncoder(tone); }, 1200);
    EXPECT_LT(Peaks(samples, 2)[0], 1e-4);
    const std::vector<float> tapped = tap->Samples();
    ASSERT_GE(tapped.size() / 2, kRate / 2);
    EXPECT_NEAR(MeasureTone(tapped, 2, kRate, 0).peak, 0.500, 0.001);
}

TEST_F(StreamingEncoderHeardTest, ACardThatIsGoneIsLoggedOnceAndTheSilentDeviceTakesTheMix) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    TPulseTestServer& server = TPulseTestServer::Instance();
    ASSERT_EQ(server.Pactl("unload-module module-null-sink"), 0);
    server.Pactl(kStereoSinkModule);
    StartEncoder("BASS:2:0", false);
    const std::vector<std::string> errors = OutputErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Error starting encoder output on BASS:2:0: ", 0), 0u) << errors[0];
    EXPECT_EQ(encoder->GetOutputMixer().get(), noAudio->GetMixer().get());
    // An unchanged assignment sets nothing up again.
    deviceConfig->SetSingleAssignment(adtPlayback, "Encoder", "BASS:2:0");
    deviceConfig->Invalidate();
    clock.WaitUntilSettled();
    EXPECT_EQ(OutputErrors().size(), 1u);
    // The stream goes on at the clock's pace through the silent device.
    const std::string tone = ToneOf(1000, 3);
    PlayOnEncoder(tone);
    clock.WaitUntilSettled();
    const size_t before = tap->Frames();
    for (int step = 0; step < 100; ++step) clock.Advance(10);
    clock.WaitUntilSettled();
    const size_t gained = tap->Frames() - before;
    EXPECT_NEAR(static_cast<double>(gained), 44100.0, 2.0 * 882);
    EXPECT_NEAR(MeasureTone(tap->Samples(), 2, kRate, 0).peak, 0.5, 0.001);
    server.Pactl(kSixSinkModule);
}

class StreamingEncoderInputTest : public StreamingEncoderHeardTest,
                                  public ::testing::WithParamInterface<const char*> {};

TEST_P(StreamingEncoderInputTest, TheInputComesInOnlyWhileSwitchedOn) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    instance->SetPlayoutMode(true);
    const std::string channel = GetParam();
    StartInputs(channel.c_str());
    StartEncoder("BASS:1:0", true, true);
    const auto enable = [&](bool on) {
        if (channel == "Encoder_Mic") encoder->SetMicInputEnabled(on);
        else encoder->SetLineInputEnabled(on);
    };
    EXPECT_EQ(RecordingStreams(), 1);
    EXPECT_LT(HeardInput(), 0.01) << "switched off";
    enable(true);
    // A live input loses blocks on a busy machine: the tone is there all the same.
    EXPECT_GT(HeardInput(), 0.1) << "switched on";
    // A configuration change that keeps the assignment leaves the open input alone.
    const int32_t users = input->GetUserCount();
    deviceConfig->Invalidate();
    EXPECT_EQ(input->GetUserCount(), users);
    EXPECT_EQ(RecordingStreams(), 1);
    enable(false);
    EXPECT_LT(HeardInput(), 0.01) << "switched off again";
}
INSTANTIATE_TEST_SUITE_P(Inputs, StreamingEncoderInputTest, ::testing::Values("Encoder_Mic", "Encoder_Line"));

TEST_F(StreamingEncoderHeardTest, OutsideThePlayoutModeSwitchingOnOpensNoInput) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    instance->SetPlayoutMode(false);
    StartInputs("Encoder_Mic");
    StartEncoder("BASS:1:0", true, true);
    encoder->SetMicInputEnabled(true);
    EXPECT_TRUE(encoder->GetMicInputEnabled());
    EXPECT_EQ(RecordingStreams(), 0);
}

} // namespace
} // namespace kestrova::test
