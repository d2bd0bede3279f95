// The ALSA endpoints and their devices, on the tests' private sound server reached through ALSA's
// pulse PCM: the PCMs of tests/peers/alsa_test.conf (given in ALSA_CONFIG_PATH before the first
// ALSA call) sit on the server's null sinks, whose monitors hear what they play.

#include "audio/bass_wasapi_module.h"
#include "audio/bass_wasapi_playback_device.h"
#include "core/audio_device_list.h"
#include "core/clock.h"
#include "core/files/kestrova_stream_adapter.h"
#include "sound/bass_errors.h"
#include "sound/mixer.h"
#include "sound_card_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

namespace kestrova::test {
namespace {

// The library ALSA loads for its pulse PCM. The macro below tests for the file first, so that a
// missing package gives a clear message instead of a list without the expected endpoints.
constexpr const char* kWasapiPulsePlugin = "/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so";

// Points ALSA at the tests' PCMs once the sound server runs, and takes the endpoint list anew.
// Skips (fails under CI) without the server or the pulse PCM.
#define KESTROVA_REQUIRE_WASAPI()                                                                  \
    do {                                                                                           \
        KESTROVA_REQUIRE_PULSE();                                                                  \
        if (!std::filesystem::exists(kWasapiPulsePlugin)) {                                        \
            if (UnderCI()) FAIL() << "ALSA's pulse PCM is missing (" << kWasapiPulsePlugin << ")";  \
            GTEST_SKIP() << "ALSA's pulse PCM is missing; scripts/install-deps.sh installs "       \
                            "libasound2-plugins";                                                  \
        }                                                                                          \
        WasapiUseTestConfiguration();                                                              \
    } while (0)

// Runs once per process, however many tests ask for it. The macro calls it after its server check,
// because the rescan has to find a running server behind the PCMs.
void WasapiUseTestConfiguration() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The variable holds a colon-separated list: the system's own configuration comes first,
        // then the tests' file adds its PCMs to it. The last argument replaces any value inherited
        // from the environment.
        setenv("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" KESTROVA_PEERS_DIR "/alsa_test.conf", 1);
        // An endpoint list taken earlier would not know the tests' PCMs.
        sound::WASAPI_Rescan();
    });
}

// Keeps the position beside the description, since devices are made by index while the tests look
// endpoints up by id.
struct TWasapiEndpoint {
    uint32_t index;
    sound::TWasapiDeviceInfo info;
};

std::vector<TWasapiEndpoint> WasapiEndpoints() {
    std::vector<TWasapiEndpoint> endpoints;
    sound::TWasapiDeviceInfo info;
    // Indices run from 0 without gaps, so the first failing call marks the end of the list.
    // Disabled endpoints are included; callers filter them by flag.
    for (uint32_t i = 0; sound::WASAPI_GetDeviceInfo(i, info); ++i) endpoints.push_back({i, info});
    return endpoints;
}

// The endpoint's index, -1 when it is not in the list as an enabled one of that direction.
int32_t WasapiIndexOf(const std::string& id, bool input) {
    // The id alone is not enough: "default" and "pulse" are listed both as an output and as an
    // input, under different indices.
    for (const TWasapiEndpoint& e : WasapiEndpoints())
        if (e.info.id == id && ((e.info.flags & sound::WASAPI_DEVICE_INPUT) != 0) == input &&
            (e.info.flags & sound::WASAPI_DEVICE_ENABLED))
            return static_cast<int32_t>(e.index);
    return -1;
}

// Builds the configuration section a device reads its settings from, such as "WASAPI Playback
// Device kestrova_six". The direction is part of the name, so both sides of one id can be set
// separately.
std::string WasapiSection(const std::string& id, bool input) {
    return (input ? "WASAPI Record Device " : "WASAPI Playback Device ") + id;
}

TEST(WasapiEndpointTest, ListsTheOutputsAndInputsThatOpen) {
    KESTROVA_REQUIRE_WASAPI();
    // The set called all also takes in disabled endpoints, while the other two hold just the
    // enabled ones, split by direction.
    std::set<std::string> outputs, inputs, all;
    for (const TWasapiEndpoint& e : WasapiEndpoints()) {
        all.insert(e.info.id);
        if (!(e.info.flags & sound::WASAPI_DEVICE_ENABLED)) continue;
        ((e.info.flags & sound::WASAPI_DEVICE_INPUT) ? inputs : outputs).insert(e.info.id);
    }
    for (const char* id : {"default", "kestrova_stereo", "kestrova_six", "kestrova_two", "pulse"})
        EXPECT_TRUE(outputs.count(id)) << id;
    for (const char* id : {"default", "pulse", "kestrova_six_monitor"}) EXPECT_TRUE(inputs.count(id)) << id;
    // These may still be listed as disabled; what counts is that they are not offered as an
    // enabled output or input.
    for (const char* id : {"jack", "oss", "lavrate", "samplerate", "speexrate"}) {
        EXPECT_FALSE(outputs.count(id)) << id;
        EXPECT_FALSE(inputs.count(id)) << id;
    }
    // Stricter than the check above: this one must not be listed at all, not even as disabled.
    EXPECT_FALSE(all.count("null"));
    EXPECT_FALSE(outputs.count("kestrova_six_monitor"));
    EXPECT_FALSE(inputs.count("kestrova_six"));
}

TEST(WasapiEndpointTest, NamesFormatsAndLoopbacks) {
    KESTROVA_REQUIRE_WASAPI();
    // Each row is looked up by id and direction together. The loopback column is true for inputs
    // that hear a sink's monitor, including the two that reach it through the server's default
    // source.
    const struct {
        const char* id;
        bool input;
        const char* name;
        uint32_t freq, chans;
        bool loopback;
    } cases[] = {
        {"kestrova_six", false, "Kestrova six-channel sink", 44100, 6, false},
        {"kestrova_stereo", false, "Kestrova stereo sink", 44100, 2, false},
        {"kestrova_six_monitor", true, "Kestrova six-channel monitor", 44100, 6, true},
        // The server's default source is the stereo sink's monitor.
        {"default", true, "Playback/recording through the PulseAudio sound server", 44100, 2, true},
        {"pulse", true, "PulseAudio Sound Server", 44100, 2, true},
        // Its channels are fixed by its definition; the rest is the fallback.
        {"kestrova_two", false, "Kestrova two channels", 48000, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const int32_t index = WasapiIndexOf(c.id, c.input);
        // Stops here on -1, which would turn into 4294967295 in the cast below.
        ASSERT_GE(index, 0);
        sound::TWasapiDeviceInfo info;
        ASSERT_TRUE(sound::WASAPI_GetDeviceInfo(static_cast<uint32_t>(index), info));
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.mixfreq, c.freq);
        EXPECT_EQ(info.mixchans, c.chans);
        EXPECT_EQ((info.flags & sound::WASAPI_DEVICE_LOOPBACK) != 0, c.loopback);
    }
    // Far past the end of the list: the call fails and sets an error code. The loop in
    // WasapiEndpoints relies on this failure to stop.
    sound::TWasapiDeviceInfo beyond;
    EXPECT_FALSE(sound::WASAPI_GetDeviceInfo(100000, beyond));
    EXPECT_EQ(sound::ErrorGetCode(), 23);
}

// Adds to the sound card fixture a record device list and the outputs a test makes. The usual
// order in a test is Settings, then MakeOutput, then playing through one of the devices the output
// has registered.
class BassWasapiDeviceTest : public TSoundCardFixture {
protected:
    void SetUp() override {
        TSoundCardFixture::SetUp();
        records = New<TRecordDeviceList>(Inst());
        instance->SetRecordDevices(TRef<IRecordDeviceList>(records.get()));
    }
    void TearDown() override {
        // Sources go first because a playing source holds a use of its output's mixer. The outputs
        // follow, then the record list, and the base class tears down last, while nothing made
        // here depends on it any more.
        sources.clear();
        outputs.clear();
        if (records) records->Clear();
        records = nullptr;
        instance->SetRecordDevices(nullptr);
        TSoundCardFixture::TearDown();
    }
    // Constructing the output also registers its logical devices in the instance's list, where
    // Device and Play find them by id. The reference kept in outputs lets a test ignore the result
    // without losing the device.
    TRef<TBassWASAPIPhysicalPlaybackDevice> MakeOutput(const std::string& id) {
        const int32_t index = WasapiIndexOf(id, false);
        EXPECT_GE(index, 0) << id;
        auto device = New<TBassWASAPIPhysicalPlaybackDevice>(Inst(), index);
        outputs.push_back(device);
        return device;
    }
    // Has to be called before MakeOutput, since the mode and the channel count decide which
    // devices the constructor registers. An empty mode means shared.
    void Settings(const std::string& id, const std::string& mode, int32_t channels, int32_t rate = 44100) {
        const std::string section = WasapiSection(id, false);
        config->WriteString("bass", section, "Mode", mode);
        config->WriteInteger("bass", section, "Channels", channels);
        config->WriteInteger("bass", section, "SampleRate", rate);
        config->WriteInteger("bass", section, "BufferSize", 200);
        config->WriteInteger("bass", section, "UpdatePeriod", 50);
    }
    std::vector<std::pair<std::string, std::string>> IDsAndNames() {
        std::vector<std::pair<std::string, std::string>> listed;
        for (int32_t i = 0; i < devices->GetCount(); ++i) {
            TRef<IAudioDevice> device = devices->GetAudioDevice(i);
            // rfind with position 0 tests for a prefix only. It picks this module's devices out of
            // a list that other kinds of device can share.
            if (device->GetID().rfind("WASAPI:", 0) == 0) listed.emplace_back(device->GetID(), device->GetDisplayName());
        }
        return listed;
    }
    // Records the six-channel monitor while play runs and until it has recorded seconds more.
    std::vector<float> RecordSix(const std::function<void()>& play, double seconds) {
        // The recording starts before play is called, so the beginning of a tone is not lost. The
        // result is interleaved, six samples to a frame.
        TMonitorRecording recording("kestrova_six", 6, kSixMap, folder.File("six.raw"));
        EXPECT_TRUE(recording.Start());
        play();
        EXPECT_TRUE(recording.RecordFor(seconds));
        return recording.Stop();
    }
    // The log lines of the category that begin so, from entry number from on.
    std::vector<TRecordedLogEntry> LogLines(TLogCategory category, const std::string& start, size_t from = 0) {
        std::vector<TRecordedLogEntry> found;
        // Works on a copy, so entries logged by other threads meanwhile do not disturb the loop.
        const std::vector<TRecordedLogEntry> entries = instance->Logger().Entries();
        for (size_t i = from; i < entries.size(); ++i)
            if (entries[i].category == category && entries[i].message.rfind(start, 0) == 0) found.push_back(entries[i]);
        return found;
    }

    TRef<TRecordDeviceList> records;
    std::vector<TRef<TBassWASAPIPhysicalPlaybackDevice>> outputs;
};

TEST_F(BassWasapiDeviceTest, DevicesAndIDsFollowTheModeAndFormat) {
    KESTROVA_REQUIRE_WASAPI();
    const std::string six = "ALSA: Kestrova six-channel sink";
    // In shared mode the endpoint's own format decides: six channels give the whole device plus
    // three pairs, and a Channels setting of 2 changes nothing. In exclusive mode the setting
    // decides: 5 channels give two full pairs, and the fifth is reachable through the multichannel
    // device alone. Two channels need no pairs, so there is one device without a suffix.
    const struct {
        const char* name;
        const char* id;
        const char* mode;
        int32_t channels;
        std::vector<std::pair<std::string, std::string>> expected;
        bool warned;
    } cases[] = {
        {"six shared", "kestrova_six", "", 0,
         {{"WASAPI:kestrova_six", six + " (multichannel)"},
          {"WASAPI:kestrova_six:1/2", six + " (1/2)"},
          {"WASAPI:kestrova_six:3/4", six + " (3/4)"},
          {"WASAPI:kestrova_six:5/6", six + " (5/6)"}},
         false},
        {"stereo shared", "kestrova_stereo", "shared", 0,
         {{"WASAPI:kestrova_stereo", "ALSA: Kestrova stereo sink"}}, false},
        {"six exclusive, 5 channels", "kestrova_six", "exclusive", 5,
         {{"WASAPI:kestrova_six", six + " (multichannel)"},
          {"WASAPI:kestrova_six:1/2", six + " (1/2)"},
          {"WASAPI:kestrova_six:3/4", six + " (3/4)"}},
         false},
        {"other capitals are shared", "kestrova_six", "Exclusive", 2,
         {{"WASAPI:kestrova_six", six + " (multichannel)"},
          {"WASAPI:kestrova_six:1/2", six + " (1/2)"},
          {"WASAPI:kestrova_six:3/4", six + " (3/4)"},
          {"WASAPI:kestrova_six:5/6", six + " (5/6)"}},
         false},
        {"exclusive without channels", "kestrova_six", "exclusive", 0,
         {{"WASAPI:kestrova_six", "ALSA: Kestrova six-channel sink"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round's devices must leave both the list and the fixture, or they would be
        // listed again beside the new ones.
        devices->Clear();
        outputs.clear();
        // The log keeps growing over the rounds, so each one counts warnings from this entry on.
        const size_t logged = instance->Logger().Entries().size();
        Settings(c.id, c.mode, c.channels);
        auto output = MakeOutput(c.id);
        EXPECT_EQ(IDsAndNames(), c.expected);
        EXPECT_EQ(LogLines(lcWarning, "Exclusive mode of", logged).size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(LogLines(lcWarning, "Exclusive mode of", logged)[0].message,
                      "Exclusive mode of Kestrova six-channel sink has no channel count; set \"Channels\".");
        }
        EXPECT_EQ(output->GetConfigSection(), WasapiSection(c.id, false));
    }
}

TEST_F(BassWasapiDeviceTest, APairDeviceIsHeardOnItsPairOnly) {
    KESTROVA_REQUIRE_WASAPI();
    Settings("kestrova_six", "", 0);
    MakeOutput("kestrova_six");
    const std::string tone = ToneOf(1000, 3.0);
    // The recording runs 0.6 seconds longer than the tone, which leaves room for the stream to
    // start and for its whole length to be measured.
    const auto samples = RecordSix([&] { Play("WASAPI:kestrova_six:3/4", tone); }, 3.6);
    sources.clear();
    const auto peaks = Peaks(samples, 6);
    for (uint32_t ch = 0; ch < 6; ++ch) {
        // Indices count from 0, so the pair 3/4 is channels 2 and 3. The other four must stay
        // below 0.0001, which rules out any spill or upmix.
        if (ch == 2 || ch == 3)
            EXPECT_NEAR(peaks[ch], 0.5, 0.001) << "channel " << ch + 1;
        else
            EXPECT_LT(peaks[ch], 1e-4) << "channel " << ch + 1;
    }
    const TToneMeasure heard = MeasureTone(samples, 6, kRate, 2);
    EXPECT_NEAR(heard.frequency, 1000, 1);
    EXPECT_NEAR(heard.seconds, 3.0, 0.02);
    // Peak and frequency would not reveal a short dropout. Here the windows of the two channels
    // are measured against 0.45, just under the tone's 0.5, and no gap at all is allowed.
    const TSoundingWindows loud = MeasureSoundingWindows(samples, 6, kRate, {2, 3}, 0.45);
    EXPECT_EQ(loud.longestGapSeconds, 0.0);
}

TEST_F(BassWasapiDeviceTest, TwoPairsShareOneStreamUntilBothMixersGo) {
    KESTROVA_REQUIRE_WASAPI();
    Settings("kestrova_six", "", 0);
    auto output = MakeOutput("kestrova_six");
    const std::string low = ToneOf(440, 3.0), high = ToneOf(880, 3.0);
    int inputs = 0;
    const auto samples = RecordSix(
        [&] {
            Play("WASAPI:kestrova_six:1/2", low);
            Play("WASAPI:kestrova_six:5/6", high);
            // Counted inside the callback, while both pairs are playing. One stream at the server
            // means that both feed the same mixer.
            inputs = SinkInputs();
        },
        3.0);
    EXPECT_EQ(inputs, 1);
    // One use per pair device. The sources are still held at this point, so neither has been given
    // back, even if its tone is over.
    EXPECT_EQ(output->UseCount(), 2);
    const auto peaks = Peaks(samples, 6);
    EXPECT_NEAR(peaks[0], 0.5, 0.001);
    EXPECT_NEAR(peaks[4], 0.5, 0.001);
    EXPECT_LT(peaks[2], 1e-4);
    EXPECT_NEAR(MeasureTone(samples, 6, kRate, 0).frequency, 440, 1);
    // Index 5 is the right side of the pair 5/6, so this also shows that the second pair fills
    // both of its channels; index 0 above stands for the first pair.
    EXPECT_NEAR(MeasureTone(samples, 6, kRate, 5).frequency, 880, 1);
    sources.clear();
    // The uses need not be back when clear returns, hence the wait. With the last one the mixer is
    // freed and the server's stream closes.
    EXPECT_TRUE(WaitUntil([&] { return output->UseCount() == 0; }, 5000));
    EXPECT_EQ(output->Mixer(), 0u);
    EXPECT_EQ(SinkInputs(), 0);
}

TEST_F(BassWasapiDeviceTest, ExclusiveTakesTheNearestFormatAndWarns) {
    KESTROVA_REQUIRE_WASAPI();
    // Asks for six channels from an endpoint whose definition fixes two. Opening must not fail:
    // the rate of 44100 is kept, the channel count drops to 2, and the mixer reports what was
    // really opened.
    Settings("kestrova_two", "exclusive", 6);
    auto output = MakeOutput("kestrova_two");
    TRef<IBassMixer> mixer =
        Supports<IBassMixPlaybackDevice>(TRef<IInterface>(Device("WASAPI:kestrova_two").get()))->GetMixer();
    ASSERT_TRUE(mixer);
    EXPECT_EQ(mixer->GetChannelCount(), 2);
    EXPECT_EQ(mixer->GetSamplerate(), 44100);
    const auto warnings = LogLines(lcWarning, "WASAPI device");
    // Exactly one warning, naming the format in use first and the requested one second.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message,
              "WASAPI device Kestrova two channels using different parameters (44100/2) than expected (44100/6)");
    // This reference is the only use, so dropping it brings the count straight back to 0.
    mixer = nullptr;
    EXPECT_EQ(output->UseCount(), 0);
}

TEST_F(BassWasapiDeviceTest, AnOutputThatCannotOpenGivesItsUseBack) {
    KESTROVA_REQUIRE_WASAPI();
    // Exclusive mode without a channel count still registers a device, as the table of modes above
    // shows, but there is no format to open it with.
    Settings("kestrova_six", "exclusive", 0);
    auto output = MakeOutput("kestrova_six");
    // Tried twice, because a use or a half-made mixer left over from the first failure would show
    // in the second attempt.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            output->AcquireMixer();
            FAIL() << "opened";
        } catch (const EBassAudio& e) {
            // Checks just the beginning of the message, the name of the failing call; the reason
            // after it is left open.
            EXPECT_EQ(std::string(e.what()).rfind("BASS_WASAPI_Init: ", 0), 0u) << e.what();
        }
        EXPECT_EQ(output->UseCount(), 0);
        EXPECT_EQ(output->Mixer(), 0u);
    }
    // Releasing without a use held is an error in the caller. It throws instead of taking the
    // count below zero.
    EXPECT_THROW(output->ReleaseMixer(), ELogicError);
}

TEST_F(BassWasapiDeviceTest, AServerThatGoesAwayIsLoggedOnce) {
    KESTROVA_REQUIRE_WASAPI();
    Settings("kestrova_six", "", 0);
    auto output = MakeOutput("kestrova_six");
    TRef<IBassMixer> mixer =
        Supports<IBassMixPlaybackDevice>(TRef<IInterface>(Device("WASAPI:kestrova_six:1/2").get()))->GetMixer();
    // Holding the mixer keeps the stream open, so there is something to lose when the server ends.
    ASSERT_TRUE(mixer);
    // Unloading the sink is not enough: the pulse PCM's stream moves to the fallback sink. The
    // server's end is.
    ASSERT_TRUE(TPulseTestServer::Instance().Kill());
    // An EXPECT and not an ASSERT, so that the server is started again even when no log line
    // appears; later tests need it.
    EXPECT_TRUE(WaitUntil([&] { return !LogLines(lcError, "ALSA device").empty(); }, 10000));
    ASSERT_TRUE(TPulseTestServer::Instance().Restart());
    // Read again after the restart, so that a second line logged in the meantime would be counted
    // as well.
    const auto lost = LogLines(lcError, "ALSA device");
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].message.rfind("ALSA device kestrova_six stopped: ", 0), 0u) << lost[0].message;
    // A device whose stream has died must still take its use back in the normal way.
    mixer = nullptr;
    EXPECT_EQ(output->UseCount(), 0);
}

// The record device of the six-channel monitor while pacat plays a tone into the sink.
class BassWasapiRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock(nullptr);
        config = MakeRef<TMemoryConfiguration>();
        instance = NewTestInstance();
        instance->SetConfig(config);
        records = New<TRecordDeviceList>(TInstanceRef(instance.get()));
        instance->SetRecordDevices(TRef<IRecordDeviceList>(records.get()));
    }
    // Everything that refers to the instance is let go first, including the list the instance
    // itself holds. The wait then gives worker threads time to drop their references; one that
    // stays past the limit is reported as a leak.
    void TearDown() override {
        if (records) records->Clear();
        records = nullptr;
        instance->SetRecordDevices(nullptr);
        device = nullptr;
        physical = nullptr;
        EXPECT_TRUE(instance->WaitUntilSoleReference(5000)) << "an object still holds the instance";
        instance = nullptr;
    }
    // Writes the settings before the physical device is made. Its constructor registers one
    // logical device for all six channels, with no pairs as on the playback side, so the list must
    // hold exactly one entry.
    void MakeMonitor() {
        const std::string section = WasapiSection("kestrova_six_monitor", true);
        config->WriteInteger("bass", section, "BufferSize", 200);
        config->WriteInteger("bass", section, "UpdatePeriod", 50);
        physical = New<TBassWASAPIPhysicalRecordDevice>(TInstanceRef(instance.get()),
                                                        WasapiIndexOf("kestrova_six_monitor", true));
        ASSERT_EQ(records->GetCount(), 1);
        device = Supports<IRecordDevice>(TRef<IInterface>(records->GetAudioDevice(0).get()));
    }
    // A 440 Hz tone of amplitude 0.5 on all six channels, fed into the sink.
    std::unique_ptr<TSinkFeed> Feed(double seconds) {
        const std::string path = folder.File("feed.raw");
        // Frames, not samples: 4.0 seconds give 176400 frames, which is 1058400 floats over six
        // channels.
        const auto frames = static_cast<int64_t>(seconds * 44100);
        const std::vector<float> samples = Tone(440, 0.5f, 44100, 6, frames);
        // Raw floats without a header. The file is closed before the feed starts, so that the
        // buffered tail is on disk when it is read.
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(samples.data(), sizeof(float), samples.size(), f);
        std::fclose(f);
        auto feed = std::make_unique<TSinkFeed>("kestrova_six", 6, kSixMap, path);
        EXPECT_TRUE(feed->Start());
        return feed;
    }
    // Asks the server how many streams are recording from it. The short listing has one line per
    // stream, so the filled lines are counted.
    int SourceOutputs() {
        std::istringstream lines(TPulseTestServer::Instance().PactlOutput("list short source-outputs"));
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) ++count;
        return count;
    }

    TRef<TMemoryConfiguration> config;
    TRef<TTestInstance> instance;
    TRef<TRecordDeviceList> records;
    // The physical device owns the capture stream and its procedures; the logical device below
    // comes from the record list and is what a user of the program would hold.
    TRef<TBassWASAPIPhysicalRecordDevice> physical;
    TRef<IRecordDevice> device;
    TTempFolder folder;
};

TEST_F(BassWasapiRecordTest, TheMonitorIsRecordedToATargetAndMetered) {
    KESTROVA_REQUIRE_WASAPI();
    MakeMonitor();
    EXPECT_EQ(device->GetID(), "WASAPI:kestrova_six_monitor");
    EXPECT_EQ(device->GetDisplayName(), "ALSA: Kestrova six-channel monitor (loopback) (multichannel)");
    // Four seconds of tone have to cover both waits below: the level rising and a full second
    // being captured.
    auto feed = Feed(4.0);
    auto target = MakeRef<TMemoryStreamAdapter>();
    // The target is registered before the device is acquired and removed after it is released, so
    // registering alone does not depend on a running stream.
    device->StartRecordingToStream(target);
    device->AcquireDevice();
    auto levels = Supports<ILevelInfo>(TRef<IInterface>(device.get()));
    TLevelArray heard;
    // The order inside the condition matters: the level is read, then checked for being empty, and
    // only then indexed. The last values read stay in heard for the checks at the end.
    EXPECT_TRUE(WaitUntil([&] { return levels->GetLevels(heard) && !heard.empty() && heard[0] > 0.45; }, 5000));
    // One second of audio: 44100 frames of 6 channels at 4 bytes make 1058400 bytes.
    EXPECT_TRUE(WaitUntil([&] { return target->Bytes().size() >= 44100u * 6 * 4; }, 5000));
    device->ReleaseDevice();
    device->StopRecordingToStream(target);
    feed->Stop();
    const std::string bytes = target->Bytes();
    // The division drops an incomplete sample at the end. The bytes are copied into floats because
    // a string's buffer must not be read as floats directly.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    const TToneMeasure tone = MeasureTone(samples, 6, 44100, 3);
    EXPECT_NEAR(tone.peak, 0.5, 0.001);
    EXPECT_NEAR(tone.frequency, 440, 1);
    // Asserted first, as the next line indexes the array; one level per channel is expected.
    ASSERT_EQ(heard.size(), 6u);
    EXPECT_NEAR(heard[0], 0.5, 0.01);
}

// What the procedures of the input saw, and on which thread.
struct TWasapiInputSeen {
    // Atomic because the test polls it while the delivery thread is adding to it. The set of names
    // cannot be, so it has the lock.
    std::atomic<uint64_t> bytes{0};
    std::mutex lock;
    std::set<std::string> threads;
};

// The context says which user is meant, so the same code serves both. Returning the full length
// tells the caller that the whole block was taken.
uint32_t WasapiSeeInput(void*, uint32_t length, void* context) {
    auto* seen = static_cast<TWasapiInputSeen*>(context);
    seen->bytes += length;
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    // Locked only for the insert; the counter needs no lock.
    std::lock_guard guard(seen->lock);
    seen->threads.insert(name);
    return length;
}

// A separate function just for its address. StopInput is given the procedure and no context, so
// two users with the same procedure could not be told apart.
uint32_t WasapiSeeInputToo(void* buffer, uint32_t length, void* context) {
    return WasapiSeeInput(buffer, length, context);
}

TEST_F(BassWasapiRecordTest, UsersShareOneCaptureStream) {
    KESTROVA_REQUIRE_WASAPI();
    MakeMonitor();
    TWasapiInputSeen first, second;
    // With no procedure started at all, a stop is a logic error and throws.
    EXPECT_THROW(physical->StopInput(&WasapiSeeInput), ELogicError);
    physical->StartInput(0, &WasapiSeeInput, &first);
    physical->StartInput(0, &WasapiSeeInputToo, &second);
    // Two users, but one recording stream at the server: the second StartInput joins the first
    // one's capture.
    EXPECT_EQ(SourceOutputs(), 1);
    EXPECT_TRUE(WaitUntil([&] { return first.bytes > 0 && second.bytes > 0; }, 5000));
    // Not registered: nothing changes.
    physical->StopInput(&WasapiSeeInputToo);
    // The stop before this one removed the procedure, so this repeat finds nothing to remove. It
    // is ignored because the input is still running for the other user, and the count stays at 1.
    physical->StopInput(&WasapiSeeInputToo);
    EXPECT_EQ(physical->CallbackCount(), 1);
    EXPECT_EQ(SourceOutputs(), 1);
    // Removing the last procedure closes the capture stream. The server's own list may lag a
    // little behind, so that is polled.
    physical->StopInput(&WasapiSeeInput);
    EXPECT_EQ(physical->CallbackCount(), 0);
    EXPECT_TRUE(WaitUntil([&] { return SourceOutputs() == 0; }, 5000));
    // The procedures ran on the delivery thread only, never on the reader.
    std::lock_guard guard(first.lock);
    // Without this, an empty set would let the loop below pass without checking anything.
    ASSERT_FALSE(first.threads.empty());
    for (const std::string& name : first.threads) EXPECT_EQ(name.rfind("ALSA delivery", 0), 0u) << name;
}

TEST_F(BassWasapiDeviceTest, TheModuleLogsAnEndpointItCannotMakeAndMakesTheOthers) {
    KESTROVA_REQUIRE_WASAPI();
    // Without the audio module among the clients no playback device can be made: every output
    // fails, every input is made.
    instance->SetClients(nullptr);
    auto module = New<TBassWASAPIModule>(Inst());
    module->Initialize();
    // The expected numbers are counted from the endpoint list instead of being fixed, because the
    // machine's own ALSA configuration can add endpoints.
    size_t enabledOutputs = 0, enabledInputs = 0;
    for (const TWasapiEndpoint& e : WasapiEndpoints())
        if (e.info.flags & sound::WASAPI_DEVICE_ENABLED)
            ++((e.info.flags & sound::WASAPI_DEVICE_INPUT) ? enabledInputs : enabledOutputs);
    EXPECT_EQ(module->GetPlaybackDeviceCount(), 0);
    // One failing endpoint must not end the initialisation: the inputs are complete although not a
    // single output could be made.
    EXPECT_EQ(static_cast<size_t>(module->GetRecordDeviceCount()), enabledInputs);
    const auto errors = LogLines(lcError, "Error initializing WASAPI device ");
    // One error line per enabled output, so no failure is swallowed and disabled endpoints are not
    // tried.
    EXPECT_EQ(errors.size(), enabledOutputs);
    if (!errors.empty()) {
        EXPECT_NE(errors[0].message.find(": BassManager module not found"), std::string::npos) << errors[0].message;
    }
    EXPECT_EQ(module->GetRecordDevice(0)->GetName().find("(loopback)") != std::string::npos, true);
    // The count itself is the first index out of range, which catches an off-by-one in the bounds
    // check.
    EXPECT_THROW(module->GetRecordDevice(module->GetRecordDeviceCount()), ERangeError);
    EXPECT_EQ(module->GetDescription(), "ALSA Audio Output");
    module->Finalize();
}

} // namespace
} // namespace kestrova::test
