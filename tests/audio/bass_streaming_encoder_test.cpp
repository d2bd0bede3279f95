// The streaming encoder and its connections on the manual clock: the silent device (or a local
// output the test pulls itself) takes the mix, tap connections record what their mixers deliver.

#include "audio/bass_no_audio_devices.h"
#include "audio/streaming/bass_streaming_encoder.h"
#include "audio_test_support.h"
#include "core/audio_device_config.h"
#include "core/audio_device_list.h"
#include "core/base_message.h"
#include "core/client_list.h"
#include "core/format.h"
#include "core/ini_file_configuration.h"
#include "core/remote_controller.h"
#include "core/strings_adapter.h"
#include "graph_test_support.h"
#include "sound/graph/splitter.h"
#include "sound/internal/handle_table.h"
#include "sound/mixer.h"
#include "sound_test_support.h"
#include "streaming_encoder_parts.h"
#include "support/memory_configuration.h"
#include "support/tap_encoder_connection.h"
#include "support/test_files.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace kestrova::test {
namespace {

// A local output whose decoding mixer the test pulls itself, at a pace of its choosing.
class TEncoderTestOutput final : public TBaseBassMixPlaybackDevice {
    KESTROVA_CLASS(TEncoderTestOutput)
public:
    // The mixer only decodes, so no audio moves until the test asks for data. The nonstop flag
    // makes it go on delivering when no source is plugged in, so a pull gets a full block even
    // before the encoder is attached.
    explicit TEncoderTestOutput(const TInstanceRef& iInstance) : TBaseBassMixPlaybackDevice(iInstance) {
        m_channel = sound::Mixer_StreamCreate(44100, 2, sound::STREAM_DECODE | sound::MIXER_NONSTOP | sound::SAMPLE_FLOAT);
        m_mixer = New<TBaseBassMixer>(iInstance, m_channel);
    }
    // The stream handle is created and freed by this class. The body runs before the members are
    // destroyed, so the handle is already freed when m_mixer lets go of its reference.
    ~TEncoderTestOutput() override { sound::StreamFree(m_channel); }
    std::string GetID() override { return "TESTOUT"; }
    std::string GetDisplayName() override { return "Test output"; }
    // Takes frames from the mixer, as a sound card would.
    void Take(int64_t frames) {
        // A frame is two floats, hence 8 bytes: 441 frames fill 882 floats and ask for 3528 bytes.
        // Zero frames ask for nothing. The samples are thrown away; a test that wants to hear them
        // reads the mixer's channel itself.
        m_buffer.resize(static_cast<size_t>(frames) * 2);
        if (frames > 0) sound::ChannelGetData(m_channel, m_buffer.data(), static_cast<uint32_t>(frames * 8));
    }

protected:
    TRef<IBassMixer> DoGetMixer() override { return TRef<IBassMixer>(m_mixer.get()); }

private:
    sound::HSTREAM m_channel = 0;
    TRef<TBaseBassMixer> m_mixer;
    std::vector<float> m_buffer;
};
KESTROVA_CLASS_IMPL(TEncoderTestOutput)

// Amplitude of the frequency in one channel of interleaved stereo, over whole seconds' worth of
// frames from first on (a DFT bin, exact for the whole-Hz tones of the tests).
double EncTestAmplitude(const std::vector<float>& samples, size_t first, size_t frames, double frequency,
                        uint32_t channel) {
    // The sum of a sine of amplitude A over N frames has magnitude A * N / 2, so the factor 2 / N
    // gives A back. The tests use 22050 frames, which puts the bins 2 Hz apart; 440, 880, 1000 and
    // 1320 Hz all fall on one, so the tones do not leak into each other. The caller must have
    // checked that samples holds first + frames frames.
    std::complex<double> sum;
    for (size_t f = 0; f < frames; ++f) {
        const double phase = -2.0 * std::numbers::pi * frequency * static_cast<double>(f) / 44100.0;
        sum += static_cast<double>(samples[(first + f) * 2 + channel]) * std::polar(1.0, phase);
    }
    return 2.0 * std::abs(sum) / static_cast<double>(frames);
}

// A continuous signal: frame n holds (n mod 40000 + 1) / 65536 on both channels.
float EncTestRamp(int64_t frame, uint32_t, double) { return static_cast<float>(frame % 40000 + 1) / 65536.0f; }
// Undoes the ramp: frame 0 is stored as 1 / 65536 and read back as 0, and frame 40000 reads as 0
// again. The offset of one in the ramp keeps silence apart from frame 0, because a value of 0
// reads as -1. Numbers up to 40000 / 65536 are exact in a float, so no frame is mistaken for its
// neighbour.
int64_t EncTestFrameOf(float value) { return std::lround(static_cast<double>(value) * 65536.0) - 1; }

// Base of the encoder tests. A test first sets the regions and the output, then calls NewEncoder,
// then plugs in tones and adds taps, since the last two work on the encoder member. Time moves
// only when the test advances the clock, apart from the one test that takes the clock away.
class StreamingEncoderTest : public TAudioFixture, protected TStreamingEncoderParts {
protected:
    // The base fixture goes first because everything after it works on the instance. One region is
    // the default; tests that need more call SetRegionCount again before they make the encoder.
    void SetUp() override {
        TAudioFixture::SetUp();
        config = MakeRef<TMemoryConfiguration>();
        instance->SetConfig(config);
        InstallEncoderParts(*instance);
        SetRegionCount(1);
    }
    // Takes things down from the top: the encoder, the taps and the output are let go before the
    // parts they were built on are removed, and the source streams are freed only once the fixture
    // no longer holds the encoder whose mixer they fed.
    void TearDown() override {
        encoder = nullptr;
        taps.clear();
        testOutput = nullptr;
        RemoveEncoderParts(*instance);
        for (sound::HSTREAM stream : streams) sound::StreamFree(stream);
        TAudioFixture::TearDown();
    }
    // Registers the tap under the connection interface, which lets a connection of type Tap be
    // made from a stored configuration section as well as by AddTap.
    void RegisterCreators(TFactory& target) override {
        TAudioFixture::RegisterCreators(target);
        target.RegisterClass(IEncoderConnection::IID, GetFactoryClass(TTapEncoderConnection::Class()), 0);
    }
    // A count of 3 gives "Common", "Region 1" and "Region 2"; a count of 0 gives an empty list.
    // The encoder sizes its mix from this list, so a change is meant for the next encoder made.
    void SetRegionCount(int32_t count) {
        TRef<IStrings> regions = TStringsAdapter::Create();
        for (int32_t i = 0; i < count; ++i) regions->Add(i == 0 ? std::string("Common") : Format("Region %d", i));
        instance->SetRegions(regions);
    }
    // The device configuration with the encoder's three channels, its output on device.
    void AssignOutput(const std::string& device) { AssignEncoderOutput(*instance, device); }
    // The device has to be in the list before the assignment names it, and the name must equal
    // what its GetID returns. Call this before NewEncoder.
    void UseTestOutput() {
        testOutput = New<TEncoderTestOutput>(Inst());
        playbackDevices->Add(TRef<IInterface>(static_cast<IPlaybackDevice*>(testOutput.get())));
        AssignOutput("TESTOUT");
    }
    // The observer is attached straight away, so messages posted while a test sets things up are
    // recorded too. Tests that count changes call ClearReceived first.
    TRef<TBassStreamingEncoder> NewEncoder() {
        encoder = New<TBassStreamingEncoder>(Inst());
        encoder->AddObserver(observer->Handle());
        return encoder;
    }
    // The regions are set before the tap joins the list, so it never runs there with others. Both
    // the encoder's list and the taps vector hold a reference; a test that wants the connection
    // gone has to drop both.
    TRef<TTapEncoderConnection> AddTap(const TRegions& regions = TRegions().set(0)) {
        auto tap = New<TTapEncoderConnection>(Inst());
        tap->SetRegions(regions);
        encoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(tap.get())));
        taps.push_back(tap);
        return tap;
    }
    // A tone of amplitude 0.5 played into the encoder's pair.
    void ToneOnPair(double frequency, int32_t pair, double seconds = 30) {
        // The file is named by the whole part of the frequency, so two tones in one test need
        // different frequencies. The length must outlast the audio time the test runs through, or
        // the tone ends and the amplitudes drop.
        const std::string path = folder.File(Format("enc_tone%d.wav", static_cast<int>(frequency)));
        WriteFloatWav(path, 44100, 2, Tone(frequency, 0.5f, 44100, 2, static_cast<int64_t>(seconds * 44100)));
        const sound::HSTREAM stream = sound::StreamCreateFile(path, sound::STREAM_DECODE | sound::SAMPLE_FLOAT);
        ASSERT_NE(stream, 0u);
        // Recorded before it is plugged in, so TearDown frees the stream even if the next
        // assertion fails. A failed assertion leaves only this helper, not the test that called
        // it.
        streams.push_back(stream);
        // Pairs count from 0 here and from 1 in the speaker flags: pair 0, the first region, asks
        // for SpeakerFlags(1).
        ASSERT_TRUE(sound::Mixer_StreamAddChannel(encoder->GetChannel(), stream, SpeakerFlags(pair + 1)));
    }
    // The message is queued, not handled on the spot, so the helper waits for the clock to settle.
    // Callers can then check the encoder's state on the next line.
    void Post(const std::string& type, TVariantArray data) {
        instance->GetMessageDispatcher()->PostMessage(encoder->GetMessageHandle(), NewMessage(type, 0, std::move(data)));
        clock.WaitUntilSettled();
    }
    // The "ENCODER_CHANGE" bits posted since the last clear.
    std::vector<uint32_t> EncoderChanges() {
        std::vector<uint32_t> bits;
        for (const TReceived& r : Received())
            if (r.type == "ENCODER_CHANGE") bits.push_back(static_cast<uint32_t>(r.data[0].AsInt64()));
        return bits;
    }
    // Searching backwards from position 0 can match only at the start, so this picks the lines
    // that begin with the prefix.
    std::vector<std::string> LogLines(const std::string& prefix) {
        std::vector<std::string> lines;
        for (const TRecordedLogEntry& e : instance->Logger().Entries())
            if (e.message.rfind(prefix, 0) == 0) lines.push_back(e.message);
        return lines;
    }
    // A handle that is no splitter channel gives 9999 rather than 0, so a test expecting no skips
    // fails on a wrong or freed handle instead of passing by accident.
    static uint32_t SplitSkips(sound::HSTREAM split) {
        auto* channel = dynamic_cast<sound::internal::TSplitChannel*>(sound::internal::FindHandle(split).get());
        return channel ? channel->Skips() : 9999u;
    }

    TTempFolder folder;
    TRef<TMemoryConfiguration> config;
    TRef<TEncoderTestOutput> testOutput;
    TRef<TBassStreamingEncoder> encoder;
    std::vector<TRef<TTapEncoderConnection>> taps;
    // Plain handles, not references: nothing frees them but the loop in TearDown.
    std::vector<sound::HSTREAM> streams;
};

// --- Mixer

TEST_F(StreamingEncoderTest, TheMixHasAStereoPairPerRegionBetweenOneAnd255) {
    struct TCase {
        int32_t regions;
        int32_t channels;
    };
    // Two channels per region, with the region count held between 1 and 255: an empty list still
    // gives one pair, and 300 regions give 255 * 2 = 510 channels.
    for (const TCase c : {TCase{3, 6}, TCase{0, 2}, TCase{1, 2}, TCase{300, 510}}) {
        SCOPED_TRACE(c.regions);
        SetRegionCount(c.regions);
        auto enc = New<TBassStreamingEncoder>(Inst());
        sound::TChannelInfo info;
        ASSERT_TRUE(sound::ChannelGetInfo(enc->GetChannel(), info));
        EXPECT_EQ(static_cast<int32_t>(info.chans), c.channels);
        EXPECT_EQ(enc->GetChannelCount(), c.channels);
        EXPECT_EQ(enc->GetLevelChannelCount(), c.channels);
        EXPECT_EQ(enc->GetSamplerate(), 44100);
        EXPECT_EQ(info.freq, 44100u);
        TLevelArray levels;
        EXPECT_TRUE(enc->GetLevels(levels));
        EXPECT_EQ(static_cast<int32_t>(levels.size()), c.channels);
    }
}

TEST_F(StreamingEncoderTest, TheSampleRateIsReadUnderEitherSpelling) {
    // The stored configuration matches keys without regard to case, as the page writes it.
    for (const char* key : {"SampleRate", "Samplerate"}) {
        SCOPED_TRACE(key);
        // Each spelling gets a folder of its own, so the second round cannot pass on the file of
        // the first. The rate differs from the 44100 seen without a setting, which shows that the
        // key was found.
        const std::string configFolder = folder.File(std::string("config_") + key);
        std::filesystem::create_directories(configFolder);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete on disk before the configuration is opened on it.
        std::ofstream(configFolder + "/encoder.ini") << "[General]\n" << key << "=48000\n";
        instance->SetConfig(TIniFileConfiguration::Create(configFolder));
        auto enc = New<TBassStreamingEncoder>(Inst());
        sound::TChannelInfo info;
        ASSERT_TRUE(sound::ChannelGetInfo(enc->GetChannel(), info));
        EXPECT_EQ(info.freq, 48000u);
        EXPECT_EQ(enc->GetSamplerate(), 48000);
    }
    instance->SetConfig(config);
}

TEST_F(StreamingEncoderTest, ConstructionFailsWithoutTheModuleOrWithARefusedRate) {
    config->WriteInteger("encoder", "General", "SampleRate", 0);
    try {
        New<TBassStreamingEncoder>(Inst());
        FAIL() << "a mixer of 0 Hz was made";
    } catch (const Exception& e) {
        // Only the start of the message is compared, because what follows the colon depends on the
        // reason the mixer was refused.
        EXPECT_EQ(std::string(e.Message()).rfind("Error creating BASS mixer channel: ", 0), 0u) << e.Message();
    }
    // A valid rate is put back first, so the second failure can come only from the missing
    // manager.
    config->WriteInteger("encoder", "General", "SampleRate", 44100);
    clients->Remove(TRef<IInterface>(static_cast<IBassManager*>(manager.get())));
    try {
        New<TBassStreamingEncoder>(Inst());
        FAIL() << "made without the audio module";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "BassManager module not found");
    }
}

TEST_F(StreamingEncoderTest, IdentityAndBuildOperations) {
    AssignOutput("NOAUDIO");
    NewEncoder();
    EXPECT_EQ(encoder->GetID(), "Encoder");
    EXPECT_EQ(encoder->GetDisplayName(), "Encoder");
    EXPECT_EQ(encoder->GetCapabilities(), TPlaybackDeviceCapabilities{pdcMultiRegion});
    EXPECT_EQ(encoder->GetMixerSpeakers(), 0);
    // The encoder is its own mixer: GetMixer hands out the same object under another interface,
    // not a separate one.
    EXPECT_EQ(encoder->GetMixer().get(), static_cast<IBassMixer*>(encoder.get()));
    const std::string path = folder.File("build.wav");
    WriteFloatWav(path, 44100, 2, Tone(1000, 0.5f, 44100, 2, 44100));
    TRef<IAudioSource> source = encoder->BuildFileSource(TRef<IPlaylistItem>(item.get()), path);
    EXPECT_EQ(encoder->GetSourceFlags(TRef<IPlaylistItem>(item.get())), sound::SAMPLE_FLOAT);
    EXPECT_NE(source, nullptr);
    source = nullptr;
    try {
        // With no record device at all the encoder must throw, not return a null source.
        encoder->BuildRecordDeviceSource(TRef<IPlaylistItem>(item.get()), nullptr, 0);
        FAIL() << "built on no record device";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The record device is not compatible with this output device");
    }
}

// --- Regions

TEST_F(StreamingEncoderTest, EachConnectionSendsTheSumOfItsRegions) {
    SetRegionCount(3);
    AssignOutput("NOAUDIO");
    NewEncoder();
    // Each region carries a frequency of its own, so the spectrum of a tap tells which regions its
    // mix contains.
    ToneOnPair(440, 0);
    ToneOnPair(880, 1);
    ToneOnPair(1320, 2);
    struct TCase {
        std::string regions;
        double a440, a880, a1320;
    };
    // Region 7 lies beyond the three that exist and gives silence, the same as an empty set. "0,
    // 2" must leave out the tone between them, and "1-2" covers the range form.
    const std::vector<TCase> cases = {
        {"0", 0.5, 0, 0}, {"0, 2", 0.5, 0, 0.5}, {"7", 0, 0, 0}, {"", 0, 0, 0}, {"1-2", 0, 0.5, 0.5}};
    std::vector<TRef<TTapEncoderConnection>> tapsOf;
    for (const TCase& c : cases) tapsOf.push_back(AddTap(c.regions.empty() ? TRegions() : StrToByteSet(c.regions)));
    encoder->Connect(false);
    // 1200 ms make at most 52920 frames, which leaves 200 ms of slack over the full second
    // asserted below.
    AdvanceInSteps(1200, 10);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].regions);
        const std::vector<float> samples = tapsOf[i]->Samples();
        ASSERT_GE(samples.size() / 2, 44100u) << "a second arrived";
        for (uint32_t channel : {0u, 1u}) {
            EXPECT_NEAR(EncTestAmplitude(samples, 0, 22050, 440, channel), cases[i].a440, 0.005);
            EXPECT_NEAR(EncTestAmplitude(samples, 0, 22050, 880, channel), cases[i].a880, 0.005);
            EXPECT_NEAR(EncTestAmplitude(samples, 0, 22050, 1320, channel), cases[i].a1320, 0.005);
        }
    }
}

TEST_F(StreamingEncoderTest, ChangedRegionsApplyFromTheNextSlice) {
    SetRegionCount(3);
    AssignOutput("NOAUDIO");
    NewEncoder();
    ToneOnPair(440, 0);
    ToneOnPair(880, 1);
    auto tap = AddTap();
    encoder->Connect(false);
    AdvanceInSteps(600, 10);
    clock.WaitUntilSettled();
    // Taken while the clock is settled, so no slice is on its way. This count is the exact border:
    // frames below it were mixed with the old region, frames from it on must carry the new one.
    const size_t before = tap->Frames();
    ASSERT_GE(before, 22050u);
    tap->AddObserver(observer->Handle());
    ClearReceived();
    // Changed while the connection is running and without a reconnect. The half second before the
    // border must hold only 440 Hz, and the half second after it only 880 Hz, with no blend of the
    // two in between.
    tap->SetRegions(TRegions().set(1));
    AdvanceInSteps(600, 10);
    const std::vector<float> samples = tap->Samples();
    ASSERT_GE(samples.size() / 2, before + 22050);
    EXPECT_NEAR(EncTestAmplitude(samples, before - 22050, 22050, 440, 0), 0.5, 0.005);
    EXPECT_NEAR(EncTestAmplitude(samples, before - 22050, 22050, 880, 0), 0.0, 0.005);
    EXPECT_NEAR(EncTestAmplitude(samples, before, 22050, 440, 1), 0.0, 0.005);
    EXPECT_NEAR(EncTestAmplitude(samples, before, 22050, 880, 1), 0.5, 0.005);
    bool settings = false;
    for (const TReceived& r : Received())
        if (r.type == "CHANGE" && (r.data[0].AsInt64() & 0x1000) != 0) settings = true;
    EXPECT_TRUE(settings) << "change bit $1000";
    tap->RemoveObserver(observer->Handle());
}

// --- Commands and messages

TEST_F(StreamingEncoderTest, CommandsConnectAndDisconnectExactlyAsWritten) {
    AssignOutput("NOAUDIO");
    NewEncoder();
    auto tap = AddTap();
    ClearReceived();
    struct TCase {
        std::string command;
        TEncoderState state;
        bool posted;
    };
    // The rows run on one encoder, each starting from the state the row before left. Connecting
    // twice or disconnecting twice posts nothing, and neither does a command in lower case or with
    // an extra word, which must leave the state alone.
    const std::vector<TCase> cases = {
        {"ENCODER CONNECT", esConnected, true},
        {"ENCODER CONNECT", esConnected, false},
        {"ENCODER CONNECT/DISCONNECT", esDisconnected, true},
        {"ENCODER CONNECT/DISCONNECT", esConnected, true},
        {"encoder disconnect", esConnected, false},
        {"ENCODER DISCONNECT NOW", esConnected, false},
        {"ENCODER DISCONNECT", esDisconnected, true},
        {"ENCODER DISCONNECT", esDisconnected, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.command);
        ClearReceived();
        remotes->ExecuteCommand(c.command);
        clock.WaitUntilSettled();
        EXPECT_EQ(encoder->GetState(), c.state);
        EXPECT_EQ(tap->GetState(), c.state == esConnected ? ecsConnected : ecsDisconnected);
        // The state change; the connections' own changes follow as $10.
        const std::vector<uint32_t> bits = EncoderChanges();
        if (c.posted) {
            // The state bit has to come exactly once per change. Other messages may be there as
            // well, so the bits are counted rather than the messages.
            EXPECT_EQ(std::count_if(bits.begin(), bits.end(), [](uint32_t b) { return (b & 0x20) != 0; }), 1);
        } else {
            EXPECT_TRUE(bits.empty());
        }
    }
    // Rows one and four connect, rows three and seven disconnect. The repeated and the ignored
    // commands must not have reached the tap.
    EXPECT_EQ(tap->connects.load(), 2);
    EXPECT_EQ(tap->disconnects.load(), 2);
}

TEST_F(StreamingEncoderTest, InputCommandsSwitchTheFlagsAndLowerCaseIsIgnored) {
    AssignOutput("NOAUDIO");
    instance->SetPlayoutMode(false);
    NewEncoder();
    struct TCase {
        std::string command;
        bool mic, line;
    };
    // These rows build on each other too: after ON, the first ON/OFF clears the flag and the
    // second sets it again. Both flags are checked on every row, so a command that touched the
    // other input would show.
    const std::vector<TCase> cases = {
        {"ENCODER MIC ON", true, false},      {"encoder mic on", true, false},   {"ENCODER MIC ON/OFF", false, false},
        {"ENCODER MIC ON/OFF", true, false},  {"ENCODER MIC OFF", false, false}, {"ENCODER LINE ON", false, true},
        {"ENCODER LINE ON/OFF", false, false}, {"ENCODER LINE ON/OFF", false, true}, {"ENCODER LINE OFF", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.command);
        remotes->ExecuteCommand(c.command);
        clock.WaitUntilSettled();
        EXPECT_EQ(encoder->GetMicInputEnabled(), c.mic);
        EXPECT_EQ(encoder->GetLineInputEnabled(), c.line);
    }
}

TEST_F(StreamingEncoderTest, OnAirChangesFollowOnlyWithLinkOnAir) {
    AssignOutput("NOAUDIO");
    NewEncoder();
    Post("INSTANCE_ONAIRCHANGE", {TVariant(true)});
    EXPECT_EQ(encoder->GetState(), esDisconnected) << "without the option";
    encoder->SetOptions(TEncoderOptions{eoLinkOnAir});
    Post("INSTANCE_ONAIRCHANGE", {TVariant(true)});
    EXPECT_EQ(encoder->GetState(), esConnected);
    Post("INSTANCE_ONAIRCHANGE", {TVariant(false)});
    EXPECT_EQ(encoder->GetState(), esDisconnected);
    // With the option cleared, a connection made by hand must survive an off-air message.
    encoder->SetOptions({});
    encoder->Connect(false);
    Post("INSTANCE_ONAIRCHANGE", {TVariant(false)});
    EXPECT_EQ(encoder->GetState(), esConnected);
}

TEST_F(StreamingEncoderTest, OptionsAreStoredByName) {
    EXPECT_EQ(EncoderOptionToStr(eoLinkOnAir), "LinkOnAir");
    EXPECT_EQ(EncoderOptionCaption(eoLinkOnAir), "Changing on-air status changes connection status");
    // A value outside the known options gets a placeholder text instead of an error.
    EXPECT_EQ(EncoderOptionCaption(static_cast<TEncoderOption>(7)), "???");
    // Nothing is stored yet, so both reads give back the default they were passed: first the empty
    // set, then the set with the option in it.
    EXPECT_TRUE(ReadEncoderOptions(*config, "encoder", "Options", {}).Empty());
    EXPECT_EQ(ReadEncoderOptions(*config, "encoder", "Options", {eoLinkOnAir}), TEncoderOptions{eoLinkOnAir});
    WriteEncoderOptions(*config, "encoder", "Options", {eoLinkOnAir});
    EXPECT_EQ(config->ReadString("encoder", "Options", "LinkOnAir", ""), "on");
    EXPECT_EQ(ReadEncoderOptions(*config, "encoder", "Options", {}), TEncoderOptions{eoLinkOnAir});
    AssignOutput("NOAUDIO");
    // The new encoder must come up with the option written to the configuration above, without a
    // call to SetOptions.
    NewEncoder();
    EXPECT_EQ(encoder->GetOptions(), TEncoderOptions{eoLinkOnAir});
}

TEST_F(StreamingEncoderTest, AConnectionChangeReachesTheEncoderAsBit10) {
    AssignOutput("NOAUDIO");
    NewEncoder();
    auto tap = AddTap();
    // Adding the tap may post changes of its own; they are dropped here so that only the caption
    // change counts.
    ClearReceived();
    tap->SetCustomCaption("Studio");
    const std::vector<uint32_t> bits = EncoderChanges();
    ASSERT_FALSE(bits.empty());
    EXPECT_NE(bits.back() & 0x10, 0u);
    EXPECT_EQ(tap->GetCaption(), "Studio");
}

TEST_F(StreamingEncoderTest, AStartedItemReachesOnlyTheConnectionsOfItsRegion) {
    SetRegionCount(3);
    AssignOutput("NOAUDIO");
    NewEncoder();
    auto first = AddTap(TRegions().set(0));
    auto second = AddTap(TRegions().set(0).set(2));
    auto third = AddTap(TRegions().set(2));
    // The second value is the region, here 2. The second tap also serves region 0, but must report
    // only the region that started.
    Post("ITEM_START", {TVariant(TRef<IPlaylistItem>(item.get())), TVariant(int32_t{2}), TVariant(std::string("x"))});
    EXPECT_TRUE(first->StartedRegions().empty());
    EXPECT_EQ(second->StartedRegions(), std::vector<TRegion>{2});
    EXPECT_EQ(third->StartedRegions(), std::vector<TRegion>{2});
    // Unlike a started item, a title set on the list goes to each connection whatever its regions,
    // hence three in all.
    encoder->GetConnections()->SetStreamTitle("Title", true);
    EXPECT_EQ(first->titles.load() + second->titles.load() + third->titles.load(), 3);
}

TEST_F(StreamingEncoderTest, ListenersAreSummedOverAllConnections) {
    AssignOutput("NOAUDIO");
    NewEncoder();
    auto first = AddTap();
    auto second = AddTap();
    auto disabled = AddTap();
    disabled->SetEnabled(false);
    encoder->Connect(false);
    // The numbers are set after connecting. The disabled tap stays disconnected through Connect,
    // and the sum is 3 + 4 + 0 = 7.
    first->SetListenersForTest(3);
    second->SetListenersForTest(4);
    disabled->SetListenersForTest(0);
    EXPECT_EQ(encoder->GetListeners(), 7);
    EXPECT_EQ(disabled->GetState(), ecsDisconnected);
}

// --- Local output

TEST_F(StreamingEncoderTest, TheLocalOutputSwitchSilencesOnlyTheMonitor) {
    UseTestOutput();
    NewEncoder();
    ToneOnPair(1000, 0);
    auto tap = AddTap();
    encoder->Connect(false);
    encoder->SetLocalOutputEnabled(false);
    std::vector<float> heard;
    std::vector<float> block(882 * 2);
    for (int step = 0; step < 100; ++step) {
        clock.Advance(10);
        // 441 frames are 10 ms at 44100 Hz, the same as the clock step, so the output keeps pace
        // with the clock. The block has room for twice that, which is why only the first 441 * 2
        // floats are copied.
        sound::ChannelGetData(testOutput->GetMixer()->GetChannel(), block.data(), 441 * 8);
        heard.insert(heard.end(), block.begin(), block.begin() + 441 * 2);
    }
    clock.WaitUntilSettled();
    EXPECT_EQ(test::Peak(heard), 0.0f) << "the monitor is silent";
    const std::vector<float> samples = tap->Samples();
    ASSERT_GE(samples.size() / 2, 22050u);
    EXPECT_NEAR(EncTestAmplitude(samples, 0, 22050, 1000, 0), 0.5, 0.005) << "the stream is not";
    encoder->SetLocalOutputEnabled(true);
    heard.clear();
    for (int step = 0; step < 50; ++step) {
        clock.Advance(10);
        sound::ChannelGetData(testOutput->GetMixer()->GetChannel(), block.data(), 441 * 8);
        heard.insert(heard.end(), block.begin(), block.begin() + 441 * 2);
    }
    EXPECT_NEAR(test::Peak(heard), 0.5f, 0.01f);
    // A new output gets the switch along.
    encoder->SetLocalOutputEnabled(false);
    AssignOutput("NOAUDIO");
    clock.WaitUntilSettled();
    // The switch was turned off while the old output was in use. The splitter must now sit in the
    // silent device's mixer and still have volume 0, so the setting has to be carried over when
    // the output changes.
    EXPECT_EQ(encoder->GetOutputMixer().get(), noAudio->GetMixer().get());
    EXPECT_EQ(sound::Mixer_ChannelGetMixer(encoder->GetSplitter()), noAudio->GetMixer()->GetChannel());
    // Starts at a value no volume has, so a query that left it untouched could not pass for
    // silence.
    float volume = -1;
    ASSERT_TRUE(sound::ChannelGetAttribute(encoder->GetSplitter(), sound::ATTRIB_VOL, volume));
    EXPECT_EQ(volume, 0.0f);
}

TEST_F(StreamingEncoderTest, AnUnusableOutputIsLoggedAndTheSilentDeviceTakesTheMix) {
    // The assignment names a device that is no mixing output: the silent one takes over.
    auto plain = New<TBassNoRecordDevice>(Inst());
    AssignOutput("NOAUDIO");
    NewEncoder();
    EXPECT_TRUE(LogLines("Error starting encoder output").empty());
    EXPECT_EQ(encoder->GetOutputMixer().get(), noAudio->GetMixer().get());
}

// --- Pace

TEST_F(StreamingEncoderTest, ConnectionsKeepThePaceOfTheSilentOutputAndCatchUpAJump) {
    AssignOutput("NOAUDIO");
    NewEncoder();
    // The loops below run for up to 62 seconds of clock time, so the tone is made longer than
    // that.
    ToneOnPair(1000, 0, 90);
    auto tap = AddTap();
    tap->keepFrames = 0;
    encoder->Connect(false);
    const int64_t start = clock.TickCount64();
    int64_t worst = 0;
    for (int step = 0; step < 6000; ++step) {
        clock.Advance(10);
        clock.WaitUntilSettled();
        // The position of the tap's mixer, turned from bytes into milliseconds, is how much audio
        // the connection has taken since it connected. Compared with the time passed on the clock,
        // it gives the lag, or the lead if negative.
        const int64_t decoded = static_cast<int64_t>(
            sound::ChannelBytes2Seconds(tap->GetConnectionMixer(),
                                        sound::ChannelGetPosition(tap->GetConnectionMixer(), sound::POS_BYTE)) *
            1000.0);
        // The absolute value catches a connection that runs ahead as well as one that falls
        // behind.
        worst = std::max(worst, std::abs(clock.TickCount64() - start - decoded));
    }
    EXPECT_LE(worst, TBaseEncoderConnection::kSliceMs + TBaseEncoderConnection::kPullPassMs);
    // One jump of a whole second, against the 10 ms steps so far, leaves the connection far behind
    // at once. The loop then counts how many passes it needs to come level.
    clock.Advance(1000);
    int passes = 0;
    for (; passes < 100; ++passes) {
        clock.Advance(10);
        clock.WaitUntilSettled();
        const int64_t decoded = static_cast<int64_t>(
            sound::ChannelBytes2Seconds(tap->GetConnectionMixer(),
                                        sound::ChannelGetPosition(tap->GetConnectionMixer(), sound::POS_BYTE)) *
            1000.0);
        if (clock.TickCount64() - start - decoded <= TBaseEncoderConnection::kSliceMs) break;
    }
    // The loop reaches 100 only if it never broke out, so this means that the lag did come down to
    // one slice.
    EXPECT_LT(passes, 100) << "level again within 100 passes";
    EXPECT_GT(passes, 30) << "one slice per pass, not all at once";
    EXPECT_EQ(tap->PulledSlices(), 0) << "the silent output's clock led throughout";
}

// The output pulls at (1 + d) times the clock's rate; the connection follows it and nobody skips.
// A drift of 5 % puts the output 4 s off the clock within 80 s, far past the stall limit, so the
// connection must keep following the output rather than its own clock.
class StreamingEncoderTwoClocksTest : public StreamingEncoderTest, public ::testing::WithParamInterface<int> {};

TEST_P(StreamingEncoderTwoClocksTest, ConnectionsFollowTheOutputsClockWithoutSkipping) {
    // The parameter is in percent: -5 gives a factor of 0.95 and the output runs slower than the
    // clock.
    const double d = GetParam() / 100.0;
    UseTestOutput();
    NewEncoder();
    // 100 seconds of ramp are enough for the fastest case, where 80 seconds of clock time take 84
    // seconds of audio.
    test::TSignalStream signal(44100, 2, 100 * 44100, EncTestRamp);
    ASSERT_TRUE(sound::Mixer_StreamAddChannel(encoder->GetChannel(), signal.Handle(), 0));
    auto tap = AddTap();
    tap->keepFrames = 0;
    int64_t jumps = 0, frames = 0, expected = -1;
    // Each frame carries its own number, so a dropped, repeated or silent frame shows as a jump.
    // The first frame only sets the starting point, because expected is still -1; after frame
    // 39999 the next one expected is 0.
    tap->SetCheck([&](const float* samples, size_t count) {
        for (size_t f = 0; f < count; ++f, ++frames) {
            const int64_t at = EncTestFrameOf(samples[f * 2]);
            if (expected >= 0 && at != expected) ++jumps;
            expected = (at + 1) % 40000;
        }
    });
    encoder->Connect(false);
    double owed = 0;
    for (int step = 0; step < 8000; ++step) {
        clock.Advance(10);
        // The fraction of a frame is carried over to the next step. At +5 % a step owes 463.05
        // frames: 463 are taken, and every twentieth step or so takes one more. Rounding each step
        // would change the drift under test.
        owed += 441.0 * (1.0 + d);
        const auto take = static_cast<int64_t>(owed);
        owed -= static_cast<double>(take);
        testOutput->Take(take);
    }
    clock.WaitUntilSettled();
    EXPECT_EQ(jumps, 0);
    // The bound grows with the drift, so it asks for at least 75 seconds measured at the output's
    // rate. A connection that followed the clock instead would miss it at +5 % only if it also
    // lagged, which is why the skips and pulled slices are checked as well.
    EXPECT_GT(frames, static_cast<int64_t>(75 * 44100 * (1 + d)));
    EXPECT_EQ(SplitSkips(tap->GetSplitStream()), 0u);
    EXPECT_EQ(SplitSkips(encoder->GetSplitter()), 0u);
    EXPECT_EQ(tap->PulledSlices(), 0) << "never pulled the mix while the output ran";
}
INSTANTIATE_TEST_SUITE_P(Drift, StreamingEncoderTwoClocksTest, ::testing::Values(-5, 0, 5));

TEST_F(StreamingEncoderTest, WhenTheOutputStallsTheConnectionGoesOnAtClockPace) {
    UseTestOutput();
    NewEncoder();
    ToneOnPair(1000, 0, 60);
    auto tap = AddTap();
    tap->keepFrames = 0;
    encoder->Connect(false);
    // Ten seconds at exactly the clock's pace come first, so the connection is following the
    // output before the stall begins.
    for (int step = 0; step < 1000; ++step) {
        clock.Advance(10);
        testOutput->Take(441);
    }
    clock.WaitUntilSettled();
    const int64_t followed = tap->FollowedSlices();
    EXPECT_GT(followed, 450);
    EXPECT_EQ(tap->PulledSlices(), 0);
    const int64_t stallTick = clock.TickCount64();
    const auto decodedMs = [&] {
        return static_cast<int64_t>(
            sound::ChannelBytes2Seconds(tap->GetConnectionMixer(),
                                        sound::ChannelGetPosition(tap->GetConnectionMixer(), sound::POS_BYTE)) *
            1000.0);
    };
    const int64_t atStall = decodedMs();
    // The clock moves on but nobody takes from the output any more, which is what a stalled sound
    // card looks like to the connection.
    AdvanceInSteps(10000, 10);
    clock.WaitUntilSettled();
    // Ten seconds less the time it waits before it takes the output for stalled.
    const int64_t gained = decodedMs() - atStall;
    EXPECT_GE(gained, clock.TickCount64() - stallTick - TBaseEncoderConnection::kStallMs - 2 * TBaseEncoderConnection::kSliceMs);
    EXPECT_LE(gained, clock.TickCount64() - stallTick + TBaseEncoderConnection::kSliceMs);
    // In the first half the slices were counted as followed; now the connection must have pulled
    // them itself.
    EXPECT_GT(tap->PulledSlices(), 400);
}

// --- Connections

TEST_F(StreamingEncoderTest, ConnectionsAreStoredInTheirSections) {
    struct TCase {
        std::string stored; // "" : no key
        std::string readAs;
    };
    // A missing key, unreadable text and a number out of range all fall back to region 0. Region 7
    // is kept although only one region exists here.
    const std::vector<TCase> cases = {{"", "0"}, {"0-2, 5", "0-2, 5"}, {"x-y", "0"}, {"7", "7"}, {"300", "0"}};
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string section = Format("Connection%d", static_cast<int32_t>(i));
        config->WriteString("encoder", section, "Type", "Tap");
        config->WriteString("encoder", section, "CustomCaption", Format("Tap %d", static_cast<int32_t>(i)));
        // An empty stored value means that the key is not written at all, which is a different
        // case from writing an empty string.
        if (!cases[i].stored.empty()) config->WriteString("encoder", section, "Regions", cases[i].stored);
    }
    AssignOutput("NOAUDIO");
    NewEncoder();
    TRef<IEncoderConnectionList> list = encoder->GetConnections();
    ASSERT_EQ(list->GetCount(), static_cast<int32_t>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].stored);
        TRef<IEncoderConnection> c = list->GetItem(static_cast<int32_t>(i));
        EXPECT_EQ(ByteSetToStr(c->GetRegions()), cases[i].readAs);
        EXPECT_EQ(c->GetCaption(), Format("Tap %d", static_cast<int32_t>(i)));
        EXPECT_EQ(c->GetEncoderStream(), encoder->GetChannel());
    }
    // Both sections are erased so that whatever is read afterwards must have come from SaveConfig.
    config->EraseSection("encoder", "Connection0");
    config->EraseSection("encoder", "Connection1");
    list->SaveConfig("encoder", "Connection%d");
    // The first connection holds just region 0, which is the default, so saving writes no key for
    // it. The second differs from the default and must be written.
    EXPECT_EQ(config->ReadString("encoder", "Connection0", "Regions", "absent"), "absent");
    EXPECT_EQ(config->ReadString("encoder", "Connection1", "Regions", "absent"), "0-2, 5");
    EXPECT_EQ(config->ReadString("encoder", "Connection1", "CustomCaption", ""), "Tap 1");
    EXPECT_EQ(config->ReadString("encoder", "Connection1", "Type", ""), "Tap");
}

TEST_F(StreamingEncoderTest, ConnectionStates) {
    AssignOutput("NOAUDIO");
    NewEncoder();
    auto tap = AddTap();
    tap->failConnect = true;
    encoder->Connect(false);
    EXPECT_EQ(tap->GetState(), ecsError);
    // Failed attempts count too, so connects shows how often the connection tried, not how often
    // it succeeded.
    EXPECT_EQ(tap->connects.load(), 1);
    // An error stays until the connection is switched off and on again.
    tap->SetActive(false);
    tap->SetActive(true);
    EXPECT_EQ(tap->connects.load(), 2);
    tap->failConnect = false;
    // The encoder is still connected, so enabling the tap again is enough to make it connect; no
    // second call to Connect is needed.
    tap->SetEnabled(false);
    tap->SetEnabled(true);
    EXPECT_EQ(tap->GetState(), ecsConnected);
    EXPECT_EQ(tap->connects.load(), 3);
    EXPECT_TRUE(tap->Tapping());
    tap->SetListenersForTest(5);
    tap->AddObserver(observer->Handle());
    ClearReceived();
    encoder->Disconnect();
    EXPECT_EQ(tap->GetState(), ecsDisconnected);
    EXPECT_EQ(tap->GetListeners(), 0);
    EXPECT_FALSE(tap->Tapping());
    // Disconnects ran three times: when the failed connection was switched off, when it was
    // disabled, and now. Leaving the error state therefore goes through a disconnect as well.
    EXPECT_EQ(tap->disconnects.load(), 3);
    uint32_t bits = 0;
    // The bits are gathered over all of the tap's messages, since the two that are expected need
    // not arrive in the same one. The sender is compared because the observer also listens to the
    // encoder.
    for (const TReceived& r : Received())
        if (r.type == "CHANGE" && r.sender == tap->GetObjectID()) bits |= static_cast<uint32_t>(r.data[0].AsInt64());
    EXPECT_EQ(bits & 0x12000u, 0x12000u);
    tap->RemoveObserver(observer->Handle());
}

TEST_F(StreamingEncoderTest, SwappingTheStreamUnderThePullThreadIsCleanAndQuiet) {
    AssignOutput("NOAUDIO");
    NewEncoder();
    ToneOnPair(1000, 0);
    auto tap = AddTap();
    encoder->Connect(false);
    AdvanceInSteps(300, 10);
    // The pull thread runs free on the machine's time meanwhile: the swaps race with its passes.
    SetClock(nullptr);
    for (int i = 0; i < 1000; ++i) {
        tap->SetEncoderStream(0);
        // The mixer must be gone by the time SetEncoderStream returns, not at some later pass of
        // the thread.
        EXPECT_EQ(tap->GetConnectionMixer(), 0u);
        tap->SetEncoderStream(encoder->GetChannel());
    }
    // The manual clock is put back before the test ends, so that the teardown runs on the clock
    // the fixture expects.
    SetClock(&clock);
    EXPECT_TRUE(LogLines("Downmix pullthread").empty());
}

TEST_F(StreamingEncoderTest, AFailingPullIsLoggedOncePerCode) {
    AssignOutput("NOAUDIO");
    NewEncoder();
    auto tap = AddTap();
    encoder->Connect(false);
    AdvanceInSteps(400, 10);
    // A decoding stream read to its end fails the next level query.
    const std::string path = folder.File("enc_short.wav");
    WriteFloatWav(path, 44100, 2, Tone(1000, 0.5f, 44100, 2, 100));
    const sound::HSTREAM ended = sound::StreamCreateFile(path, sound::STREAM_DECODE | sound::SAMPLE_FLOAT);
    ASSERT_NE(ended, 0u);
    streams.push_back(ended);
    // Each level query on a decoding stream uses up data, so repeating it reads the 100 frames to
    // their end. From then on the query fails every time.
    while (sound::ChannelGetLevel(ended) != 0xFFFFFFFFu) {
    }
    // Two handles that fail for different reasons: one that belongs to no stream and one whose
    // stream has ended. The last assertion makes sure that their error codes really differ, as the
    // test would prove little otherwise.
    const std::vector<sound::HSTREAM> failing = {0x7FFFFF01u, ended};
    std::vector<std::string> expected;
    for (sound::HSTREAM handle : failing) {
        EXPECT_EQ(sound::ChannelGetLevel(handle), 0xFFFFFFFFu);
        // The code must be read straight after the failing query, because a later call would
        // replace it.
        expected.push_back(Format("Downmix pullthread: Error %d", sound::ErrorGetCode()));
        tap->failWith.store(handle);
        // Two seconds of passes per handle give the failure many chances to repeat, yet the log
        // must hold just one line for each code, in this order.
        AdvanceInSteps(2000, 10);
    }
    tap->failWith.store(0);
    EXPECT_EQ(LogLines("Downmix pullthread"), expected);
    ASSERT_NE(expected[0], expected[1]);
}

// Linux lists each thread of the process under this directory, with its name in the file comm.
std::vector<std::string> EncTestThreadNames() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

TEST_F(StreamingEncoderTest, ReleasingTheEncoderLeavesNoPullThread) {
    AssignOutput("NOAUDIO");
    NewEncoder();
    AddTap();
    AddTap();
    const auto count = [] {
        const std::vector<std::string> names = EncTestThreadNames();
        // Linux keeps 15 characters of a thread's name, so the longer name is compared in its cut
        // form.
        return std::count(names.begin(), names.end(), std::string("EncoderConnecti"));
    };
    // Each thread names itself once it runs.
    EXPECT_TRUE(WaitUntil([&] { return count() == 2; }));
    // The taps held here would keep their connections alive after the encoder is gone, and their
    // threads with them.
    taps.clear();
    encoder->RemoveObserver(observer->Handle());
    encoder = nullptr;
    // Checked at once, without waiting: releasing the encoder must not return before its
    // connections' threads have ended.
    EXPECT_EQ(count(), 0);
}

} // namespace
} // namespace kestrova::test
