// The JACK channel groups and their devices, on the tests' private JACK servers (dummy driver,
// tests/peers/jack_dummy.sh). What our ports play is taken by a test client of its own from the
// ports that feed the server's system ports, and counted in frames, never against the wall clock.

#include "audio/bass_asio_module.h"
#include "audio/bass_asio_playback_device.h"
#include "audio/bass_audio_module.h"
#include "core/audio_device_list.h"
#include "core/files/kestrova_stream_adapter.h"
#include "core/module_list.h"
#include "sound/bass_errors.h"
#include "sound/realtime_thread.h"
#include "sound_card_fixture.h"
#include "support/fake_bass_audio_module.h"
#include "support/jack_test_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <mutex>
#include <set>

namespace kestrova::test {
namespace {


// Needs no server, as the grouping is computed from the sizes alone. A group starts at a channel
// with a positive size and covers that many channels; the covered ones become 0 whatever they were
// configured as. Size 4 at channel 0 therefore wipes out the 2 at channel 2, while the 2 at
// channel 4 stays. A group that runs past the end is cut to what is left, so of three channels the
// last makes a group of one. A negative size counts as 0.
TEST(AsioGroupingTest, EffectiveSizesFromConfiguredOnes) {
    const struct {
        const char* name;
        std::vector<int32_t> configured;
        std::vector<int32_t> expected;
    } cases[] = {
        {"8, defaults", {2, 0, 2, 0, 2, 0, 2, 0}, {2, 0, 2, 0, 2, 0, 2, 0}},
        {"8, size 4 at 0", {4, 0, 2, 0, 2, 0, 2, 0}, {4, 0, 0, 0, 2, 0, 2, 0}},
        {"8, size 4 at 6 is cut", {2, 0, 2, 0, 2, 0, 4, 0}, {2, 0, 2, 0, 2, 0, 2, 0}},
        {"3, defaults", {2, 0, 2}, {2, 0, 1}},
        {"8, 0 at 2 and -1 at 4", {2, 0, 0, 0, -1, 0, 2, 0}, {2, 0, 0, 0, 0, 0, 2, 0}},
        {"8, size 3 at 1 is swallowed", {2, 3, 2, 0, 2, 0, 2, 0}, {2, 0, 0, 0, 2, 0, 2, 0}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComputeASIOChannelGroups(c.configured), c.expected);
    }
}

// The configuration section of the first driver device. Tests write to it before StartModule, so
// that the values are there when the module sets its devices up.
constexpr const char* kAsioSection = "ASIO Device 0";
// A second of tone is over forty server periods: a lost, repeated or doubled period shows in its
// measured length as well as in a longer one.
constexpr double kAsioToneSeconds = 1.0;
// What is recorded after a tone's end before it counts as heard whole.
constexpr size_t kAsioQuietFrames = 8192;

// Gives each test empty device lists and a module list that already holds a fake audio module,
// which the module under test looks for when it is initialised. That module is not started in
// SetUp, so that a test can first change the configuration or choose another server and then call
// StartModule. Sources and mixers are kept in members and thus stay in use until a test or
// TearDown clears them.
class BassAsioDeviceTest : public TSoundCardFixture {
protected:
    void SetUp() override {
        TSoundCardFixture::SetUp();
        // The real clock: a record device's start waits on it for the input's first block.
        SetClock(nullptr);
        records = New<TRecordDeviceList>(Inst());
        instance->SetRecordDevices(TRef<IRecordDeviceList>(records.get()));
        modules = MakeRef<TModuleList>();
        instance->SetModules(TRef<IModuleList>(modules.get()));
        audioModule = New<TFakeBassAudioModule>(Inst());
        modules->Add(TRef<IModule>(audioModule.get()));
    }
    void TearDown() override {
        // Sources and mixers hold uses of the physical device, so they go before the module that
        // owns the driver is finalised.
        sources.clear();
        mixers.clear();
        // Null when the test did not start the module or has finalised it itself.
        if (module) module->Finalize();
        module = nullptr;
        physical = nullptr;
        if (records) records->Clear();
        records = nullptr;
        instance->SetRecordDevices(nullptr);
        instance->SetModules(nullptr);
        modules = nullptr;
        if (audioModule) audioModule->Finalize();
        audioModule = nullptr;
        TSoundCardFixture::TearDown();
        // Filled only by UseServer. The environment belongs to the whole process, so without this
        // the next test would look for a server meant for this one.
        if (!mainServer.empty()) setenv("JACK_DEFAULT_SERVER", mainServer.c_str(), 1);
    }
    std::string Server() { return sound::ASIO_ServerName(); }
    // Points the driver list at another server for this test.
    void UseServer(const std::string& name) {
        // Kept for TearDown, which points the environment back to this name.
        mainServer = TJackTestServer::Instance().Name();
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    }
    // Adds the module to the list, initialises it and picks up its first physical device. With no
    // server there is no device and physical stays null, which is why tests assert it before use.
    void StartModule() {
        module = New<TBassASIOModule>(Inst());
        modules->Add(TRef<IModule>(module.get()));
        module->Initialize();
        if (module->GetDeviceCount() > 0)
            physical = TRef<TBassASIOPhysicalDevice>(dynamic_cast<TBassASIOPhysicalDevice*>(module->GetDevice(0).get()));
    }
    // Pairs of ID and display name in list order, so a comparison also checks the order of the
    // devices.
    std::vector<std::pair<std::string, std::string>> Listed(const TRef<IAudioDeviceList>& list) {
        std::vector<std::pair<std::string, std::string>> listed;
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            TRef<IAudioDevice> device = list->GetAudioDevice(i);
            listed.emplace_back(device->GetID(), device->GetDisplayName());
        }
        return listed;
    }
    // Returns null when no device in the list has the ID.
    TRef<IRecordDevice> RecordDevice(const std::string& id) {
        for (int32_t i = 0; i < records->GetCount(); ++i)
            if (records->GetAudioDevice(i)->GetID() == id)
                return Supports<IRecordDevice>(TRef<IInterface>(records->GetAudioDevice(i).get()));
        return nullptr;
    }
    // Selects ports by our client's name prefix. An empty result means that we hold no port on the
    // server.
    std::vector<std::string> OurPorts() { return JackPortsOf(Server(), "kestrova:"); }
    // Records the ports that feed system:playback_1 .. _8 now (none where nothing feeds one).
    struct TAsioHeard {
        std::vector<int32_t> fed; // system playback port numbers with a feeder, from 1
        std::unique_ptr<TJackRecorder> recorder;
    };
    // Looks up the connections as they are at the moment of the call, so the groups of interest
    // must be set up before it. The recorder's channel k belongs to the system port in fed[k]:
    // with ports 3 and 4 fed, channel 0 is what port 3 gets.
    TAsioHeard Listen(double seconds) {
        TAsioHeard heard;
        std::vector<std::string> systemPorts, feeders;
        for (int32_t n = 1; n <= 8; ++n) systemPorts.push_back(Format("system:playback_%d", n));
        const auto feedersOfEach = JackFeedersOfEach(Server(), systemPorts);
        for (int32_t n = 1; n <= 8; ++n) {
            // Port numbers start at 1 and the vector at 0.
            const auto& names = feedersOfEach[size_t(n - 1)];
            if (names.empty()) continue;
            heard.fed.push_back(n);
            // Only the first feeder of a port is recorded.
            feeders.push_back(names[0]);
        }
        heard.recorder = std::make_unique<TJackRecorder>(Server(), feeders, seconds);
        EXPECT_TRUE(heard.recorder->Ready());
        return heard;
    }
    // Waits until the recorder is full: it counts the server's frames, however busy the machine.
    static bool WaitFull(const TJackRecorder& recorder) {
        return WaitUntil([&] { return recorder.Full(); }, 30000);
    }
    // Finds entries of one category whose message begins with the given text; rfind with position
    // 0 tries the start only. A caller takes the log's size before an action and passes it as
    // from, so that earlier entries do not count.
    std::vector<TRecordedLogEntry> LogLines(TLogCategory category, const std::string& start, size_t from = 0) {
        std::vector<TRecordedLogEntry> found;
        const std::vector<TRecordedLogEntry> entries = instance->Logger().Entries();
        for (size_t i = from; i < entries.size(); ++i)
            if (entries[i].category == category && entries[i].message.rfind(start, 0) == 0) found.push_back(entries[i]);
        return found;
    }
    // A tone played on a group, measured in the recorder's frames.
    void ExpectToneOnGroup(const std::string& id, const std::vector<int32_t>& expectedFed, double tolerance) {
        // Mixer, recorder and source have to come in this order: the mixer creates the ports, the
        // recorder needs ports to connect to, and the tone must not start before the recorder
        // listens. A failed assertion in here ends only this helper, not the test that called it.
        const std::string tone = ToneOf(1000, kAsioToneSeconds);
        // The group is set up first, so that the recorder hears the tone from its first frame.
        mixers.push_back(Supports<IBassMixPlaybackDevice>(TRef<IInterface>(Device(id).get()))->GetMixer());
        // Room for a slow start; the recording is taken once the tone has ended.
        TAsioHeard heard = Listen(kAsioToneSeconds + 10.0);
        Play(id, tone);
        EXPECT_EQ(heard.fed, expectedFed);
        ASSERT_TRUE(WaitUntil([&] { return heard.recorder->QuietAfterSound(kAsioQuietFrames); }, 30000));
        // One server period in seconds, the error allowed in the tone's length: 1024 / 44100 is
        // about 0.023. One period lost or played twice is thus the most that can pass.
        const double period = 1024.0 / physical->GetServerRate();
        for (size_t k = 0; k < heard.fed.size(); ++k) {
            SCOPED_TRACE(heard.fed[k]);
            // The recorder gives each port as a separate channel, so the measurement below takes
            // it as mono.
            const std::vector<float> samples = heard.recorder->Channel(k);
            const TToneMeasure measure = MeasureTone(samples, 1, static_cast<uint32_t>(physical->GetServerRate()));
            // Heard whole: it ended well before the recording did.
            EXPECT_LT(measure.lastFrame + 4096, samples.size());
            EXPECT_NEAR(measure.peak, 0.5, tolerance);
            EXPECT_NEAR(measure.frequency, 1000, 1);
            EXPECT_NEAR(measure.seconds, kAsioToneSeconds, period);
        }
        // Lets the group go, so that the caller can wait for the use count to fall to 0.
        sources.clear();
        mixers.clear();
    }

    TRef<TRecordDeviceList> records;
    TRef<TModuleList> modules;
    TRef<TFakeBassAudioModule> audioModule;
    TRef<TBassASIOModule> module;
    TRef<TBassASIOPhysicalDevice> physical;
    std::vector<TRef<IBassMixer>> mixers;
    std::string mainServer;
};

TEST_F(BassAsioDeviceTest, ModuleListsOneDeviceWithItsGroupsAndLeavesNoPort) {
    KESTROVA_REQUIRE_JACK();
    StartModule();
    ASSERT_EQ(module->GetDeviceCount(), 1);
    EXPECT_EQ(module->GetDescription(), "JACK Audio");
    EXPECT_EQ(physical->GetName(), "JACK (" + Server() + ")");
    EXPECT_EQ(physical->GetDriver().rfind("libjack ", 0), 0u);
    EXPECT_EQ(physical->GetOutputs(), 8);
    EXPECT_EQ(physical->GetInputs(), 8);
    // Eight channels in pairs make four devices. The last number of an ID is the group's first
    // channel, counted from 0, while the port names count from 1.
    EXPECT_EQ(Listed(TRef<IAudioDeviceList>(devices.get())),
              (std::vector<std::pair<std::string, std::string>>{
                  {"BASSASIO:0:0", "JACK: playback_1 + playback_2"},
                  {"BASSASIO:0:2", "JACK: playback_3 + playback_4"},
                  {"BASSASIO:0:4", "JACK: playback_5 + playback_6"},
                  {"BASSASIO:0:6", "JACK: playback_7 + playback_8"}}));
    EXPECT_EQ(Listed(TRef<IAudioDeviceList>(records.get())),
              (std::vector<std::pair<std::string, std::string>>{
                  {"BASSASIO:0:0", "JACK: capture_1 + capture_2"},
                  {"BASSASIO:0:2", "JACK: capture_3 + capture_4"},
                  {"BASSASIO:0:4", "JACK: capture_5 + capture_6"},
                  {"BASSASIO:0:6", "JACK: capture_7 + capture_8"}}));
    for (int32_t i = 0; i < records->GetCount(); ++i)
        EXPECT_EQ(Supports<IRecordDevice>(TRef<IInterface>(records->GetAudioDevice(i).get()))->GetChannelCount(), 2);
    // Listing the devices must not leave the client open: ports exist only while something uses
    // the physical device.
    EXPECT_TRUE(OurPorts().empty());
    EXPECT_EQ(physical->UseCount(), 0);
    // The group sizes as the probe read them.
    EXPECT_EQ(physical->GetOutputGroupSize(0), 2);
    // Channel 1 lies inside the group that starts at channel 0 and so has no size of its own.
    EXPECT_EQ(physical->GetOutputGroupSize(1), 0);
    EXPECT_EQ(physical->GetInputGroupSize(6), 2);
}

TEST_F(BassAsioDeviceTest, ConfiguredGroupSizesMakeTheDevices) {
    KESTROVA_REQUIRE_JACK();
    // Four channels from 0 take in the default pair at 2, which leaves groups at 0, 4 and 6.
    config->WriteInteger("bass", kAsioSection, "OutputChannelGroupSize0", 4);
    config->WriteInteger("bass", kAsioSection, "InputChannelGroupSize6", 1);
    // Size 1 at channel 6 no longer covers channel 7, so channel 7 needs a size of its own to
    // become a device. The inputs then start at 0, 2, 4, 6 and 7: five devices.
    config->WriteInteger("bass", kAsioSection, "InputChannelGroupSize7", 1);
    StartModule();
    EXPECT_EQ(Listed(TRef<IAudioDeviceList>(devices.get())),
              (std::vector<std::pair<std::string, std::string>>{
                  {"BASSASIO:0:0", "JACK: playback_1 + playback_2 + playback_3 + playback_4"},
                  {"BASSASIO:0:4", "JACK: playback_5 + playback_6"},
                  {"BASSASIO:0:6", "JACK: playback_7 + playback_8"}}));
    EXPECT_EQ(records->GetCount(), 5);
    EXPECT_EQ(Listed(TRef<IAudioDeviceList>(records.get())).back(),
              std::make_pair(std::string("BASSASIO:0:7"), std::string("JACK: capture_8")));
}

TEST_F(BassAsioDeviceTest, AToneIsHeardOnItsGroupOnlyInBothFormats) {
    KESTROVA_REQUIRE_JACK();
    // The 16-bit case allows one more sample step, 1 / 32768, for the rounding of the samples.
    const struct {
        const char* name;
        bool sampleFloat;
        double tolerance;
    } cases[] = {
        {"float", true, 0.001},
        {"16-bit", false, 0.001 + 1.0 / 32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the module is made, so each round sets its devices up with its own sample
        // format.
        config->WriteOnOff("bass", kAsioSection, "SampleFloat", c.sampleFloat);
        StartModule();
        ASSERT_TRUE(physical);
        ExpectToneOnGroup("BASSASIO:0:2", {3, 4}, c.tolerance);
        // The last use may be given back a little after the sources are cleared, so the count is
        // waited for and not read once.
        EXPECT_TRUE(WaitUntil([&] { return physical->UseCount() == 0; }));
        EXPECT_TRUE(OurPorts().empty());
        // The next round needs a new module and empty lists, so that the ID finds the new device
        // and not the one from this round.
        module->Finalize();
        module = nullptr;
        physical = nullptr;
        devices->Clear();
        records->Clear();
    }
}

TEST_F(BassAsioDeviceTest, AServerAtAnotherRateIsUsedAndTheRateIsLogged) {
    KESTROVA_REQUIRE_JACK();
    TJackServerRun other;
    const std::string name = TJackTestServer::Instance().Name() + "_48k";
    ASSERT_TRUE(other.Start(name, {"--", "-r", "48000"})) << other.Error();
    UseServer(name);
    config->WriteInteger("bass", kAsioSection, "Samplerate", 44100);
    // Taken before the start, because the module logs the rate while it starts.
    const size_t logged = instance->Logger().Entries().size();
    StartModule();
    ASSERT_TRUE(physical);
    // The two rates stay apart: the server's rate is what is played at, and the configured one is
    // still reported as it was set.
    EXPECT_EQ(physical->GetServerRate(), 48000);
    EXPECT_EQ(physical->GetSamplerate(), 44100);
    const auto lines = LogLines(lcInfo, "JACK server", logged);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "JACK server " + name + " runs at 48000 Hz; \"Samplerate\" 44100 is not used");
    ExpectToneOnGroup("BASSASIO:0:0", {1, 2}, 0.001);
    // Still once, after the group's set-up read the rate again.
    EXPECT_EQ(LogLines(lcInfo, "JACK server", logged).size(), 1u);
    // The record device reports the server's rate, 48000, and not the configured 44100.
    EXPECT_EQ(Supports<IRecordDevice>(TRef<IInterface>(records->GetAudioDevice(0).get()))->GetSamplerate(), 48000);
}

TEST_F(BassAsioDeviceTest, SettingUpGroupsAndInputsLeavesAPlayingGroupWhole) {
    KESTROVA_REQUIRE_JACK();
    StartModule();
    ASSERT_TRUE(physical);
    // The tone outlasts the recording, which takes half a second before the set-ups and half a
    // second after them.
    Play("BASSASIO:0:0", ToneOf(1000, 12.0));
    // The tone is already playing here, so both ports of its group have a feeder by now.
    TAsioHeard heard = Listen(10.0);
    ASSERT_EQ(heard.fed, (std::vector<int32_t>{1, 2}));
    // 22050 frames are half a second at 44100 Hz, which gives an undisturbed stretch before the
    // set-ups.
    ASSERT_TRUE(WaitUntil([&] { return heard.recorder->Frames() > 22050; }, 30000));
    // Sets up a second output group while the first one plays. Keeping the mixer in the member
    // keeps that group alive to the end.
    mixers.push_back(Supports<IBassMixPlaybackDevice>(TRef<IInterface>(Device("BASSASIO:0:4").get()))->GetMixer());
    TRef<IRecordDevice> input = RecordDevice("BASSASIO:0:0");
    input->AcquireDevice();
    // Read after both set-ups, so the half second waited for next lies wholly behind them.
    const size_t setUp = heard.recorder->Frames();
    // A full recorder ends the wait too. After slow set-ups there may be less than half a second
    // left to record, and the frame count would never get there.
    ASSERT_TRUE(WaitUntil([&] { return heard.recorder->Full() || heard.recorder->Frames() > setUp + 22050; }, 30000));
    input->ReleaseDevice();
    const std::vector<float> played = heard.recorder->Channel(0);
    const TSoundingWindows windows = MeasureSoundingWindows(played, 1, 44100, {0}, 0.4);
    // Not even one silent window is accepted, so a dropout caused by either set-up fails the test.
    EXPECT_EQ(windows.longestGapSeconds, 0.0);
    // All but the start, which may come before the tone.
    EXPECT_GT(windows.soundingSeconds, double(played.size()) / 44100 - 0.5);
}

TEST_F(BassAsioDeviceTest, MixerObjectsShareTheGroupsMixerAndTheClient) {
    KESTROVA_REQUIRE_JACK();
    StartModule();
    ASSERT_TRUE(physical);
    auto device = Supports<IBassMixPlaybackDevice>(TRef<IInterface>(Device("BASSASIO:0:0").get()));
    TRef<IBassMixer> first = device->GetMixer();
    // A second object, but not a second mixer: both carry the same channel, and each holds one use
    // of the physical device.
    TRef<IBassMixer> second = device->GetMixer();
    EXPECT_NE(first->GetChannel(), 0u);
    EXPECT_EQ(first->GetChannel(), second->GetChannel());
    EXPECT_EQ(first->GetChannelCount(), 2);
    EXPECT_EQ(first->GetSamplerate(), 44100);
    EXPECT_EQ(physical->UseCount(), 2);
    first = nullptr;
    EXPECT_EQ(physical->UseCount(), 1);
    // The ports stay as long as one mixer object is left. The group has two channels and therefore
    // two ports.
    EXPECT_EQ(OurPorts().size(), 2u);
    second = nullptr;
    EXPECT_EQ(physical->UseCount(), 0);
    EXPECT_TRUE(OurPorts().empty());
    // 0 stands for a group that has no mixer.
    EXPECT_EQ(physical->OutputMixer(0), 0u);

    // Channel 1 exists but belongs to the group of channel 0. Channels 8 and -1 lie outside the
    // eight outputs, which count from 0 to 7.
    const struct {
        int32_t channel;
        const char* message;
    } refused[] = {{1, "Channel 1 is not a master channel"}, {8, "Invalid channel."}, {-1, "Invalid channel."}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.channel);
        try {
            physical->AcquireOutputMixer(r.channel);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
        // A refused request must not keep a use, or the client would stay open with nobody to
        // close it.
        EXPECT_EQ(physical->UseCount(), 0);
    }
    // With one use held, the error below can only come from the group having no mixer, not from a
    // count that is already 0. The refused release must also leave that use alone.
    physical->AcquireDevice();
    EXPECT_THROW(physical->ReleaseOutputMixer(2), ELogicError);
    EXPECT_EQ(physical->UseCount(), 1);
    physical->ReleaseDevice();
    // One release too many throws and leaves the count at 0, not below it.
    EXPECT_THROW(physical->ReleaseDevice(), ELogicError);
    EXPECT_EQ(physical->UseCount(), 0);
}

TEST_F(BassAsioDeviceTest, AFailedGroupSetUpGivesItsUseBackAndTheNextTriesAgain) {
    KESTROVA_REQUIRE_JACK();
    // 16 system ports and room for two of ours (jackd keeps one of its port-max for itself):
    // the second group's first port is refused.
    TJackServerRun small;
    const std::string name = TJackTestServer::Instance().Name() + "_small";
    // Of the 19 ports 18 can be used: 16 for the system and 2 for group 0, so nothing is left for
    // group 2.
    ASSERT_TRUE(small.Start(name, {"--port-max", "19"})) << small.Error();
    UseServer(name);
    StartModule();
    ASSERT_TRUE(physical);
    const uint32_t group0 = physical->AcquireOutputMixer(0);
    EXPECT_NE(group0, 0u);
    // The second attempt shows that the first left nothing behind: it has to fail with the same
    // error and not hand out a half-made group.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            physical->AcquireOutputMixer(2);
            ADD_FAILURE() << "no exception";
        } catch (const EBassAudio& e) {
            // Compares only the beginning, which names the failed call and its channel; the reason
            // after it is left open.
            EXPECT_EQ(std::string(e.what()).rfind("BASS_ASIO_ChannelEnable(2): ", 0), 0u) << e.what();
        }
        // The one use left is that of group 0, which the failure must not touch.
        EXPECT_EQ(physical->UseCount(), 1);
        EXPECT_EQ(physical->OutputMixer(2), 0u);
    }
    // With group 0 let go the ports are free again, and the next request sets group 2 up.
    physical->ReleaseOutputMixer(0);
    EXPECT_EQ(physical->UseCount(), 0);
    EXPECT_NE(physical->AcquireOutputMixer(2), 0u);
    EXPECT_EQ(physical->UseCount(), 1);
    physical->ReleaseOutputMixer(2);
}

TEST_F(BassAsioDeviceTest, AnIgnoredDeviceHasNoChannelsAndNoDevices) {
    KESTROVA_REQUIRE_JACK();
    // The device itself is still listed, with a note in its name, but it has no channels. Channel
    // 0 is then out of range, and the error is the one for an invalid channel.
    config->WriteOnOff("bass", kAsioSection, "IgnoreDevice", true);
    StartModule();
    ASSERT_TRUE(physical);
    EXPECT_EQ(physical->GetName(), "JACK (" + Server() + ") (ignored)");
    EXPECT_EQ(physical->GetOutputs(), 0);
    EXPECT_EQ(physical->GetInputs(), 0);
    EXPECT_EQ(devices->GetCount(), 0);
    EXPECT_EQ(records->GetCount(), 0);
    try {
        physical->AcquireOutputMixer(0);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid channel.");
    }
    EXPECT_EQ(physical->UseCount(), 0);
}

// What the input procedure saw: on which thread, and the float samples of channel 1.
struct TAsioInputSeen {
    // Guards the fields below, which the input procedure writes on its own thread while the test
    // reads them.
    std::mutex lock;
    // A set, so any number of calls from one thread leaves a single name and a call from another
    // thread shows as a second.
    std::set<std::string> threads;
    // Stays true once one call has run on a real-time thread.
    bool realTime = false;
    size_t blocks = 0;
};

// Called with the pointer from the callback record as its context, so the TAsioInputSeen must live
// until the input is stopped. It reports the whole block as taken.
uint32_t AsioTestInputProc(bool, uint32_t, void*, uint32_t iLength, void* iContext) {
    auto* seen = static_cast<TAsioInputSeen*>(iContext);
    // Linux thread names have at most 15 characters and a terminator, so they fit. Filled with
    // zeros, the buffer is a valid empty string even if the call fails.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    std::lock_guard guard(seen->lock);
    seen->threads.insert(name);
    seen->realTime = seen->realTime || sound::IsCurrentThreadRealTime();
    ++seen->blocks;
    return iLength;
}

TEST_F(BassAsioDeviceTest, AnInputGroupIsRecordedToATargetOffJacksThread) {
    KESTROVA_REQUIRE_JACK();
    StartModule();
    ASSERT_TRUE(physical);
    TRef<IRecordDevice> device = RecordDevice("BASSASIO:0:0");
    ASSERT_TRUE(device);
    auto target = MakeRef<TMemoryStreamAdapter>();
    // Registered before the device starts, so that the target also gets the first block.
    device->StartRecordingToStream(target);
    device->AcquireDevice();
    EXPECT_EQ(physical->UseCount(), 1);
    const std::vector<std::string> ours = OurPorts();
    ASSERT_EQ(ours, (std::vector<std::string>{"kestrova:in_1", "kestrova:in_2"}));
    {
        // Plays into our input ports and lives only in this block, so it is gone before the device
        // is released and the ports disappear.
        TJackTonePlayer player(Server(), ours, 440, 0.5f);
        ASSERT_TRUE(player.Ready());
        // 44100 frames of two floats, 352800 bytes, are one second of stereo input.
        ASSERT_TRUE(WaitUntil([&] { return target->Bytes().size() >= 44100 * 2 * sizeof(float); }, 30000));
        TLevelArray levels;
        ASSERT_TRUE(Supports<ILevelInfo>(TRef<IInterface>(device.get()))->GetLevels(levels));
        ASSERT_EQ(levels.size(), 2u);
        EXPECT_NEAR(levels[0], 0.5, 0.01);
    }
    device->ReleaseDevice();
    device->StopRecordingToStream(target);
    EXPECT_EQ(physical->UseCount(), 0);
    EXPECT_TRUE(OurPorts().empty());
    const std::string bytes = target->Bytes();
    // The division rounds down, so a part of a sample at the end would be left out and the copy
    // below stays inside both buffers.
    std::vector<float> samples(bytes.size() / sizeof(float));
    // Copied and not cast, because a string's bytes need not be aligned for floats.
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    // Both channels lie interleaved in the same samples; the last argument picks the one to
    // measure.
    for (uint32_t channel : {0u, 1u}) {
        const TToneMeasure tone = MeasureTone(samples, 2, 44100, channel);
        EXPECT_NEAR(tone.peak, 0.5, 0.001);
        EXPECT_NEAR(tone.frequency, 440, 1);
    }

    // Straight on the physical device: a second start repeats the set-up on the same ports, and
    // the procedure runs on the group's delivery thread.
    TAsioInputSeen seen;
    const TBassASIOInputCallback callback{&AsioTestInputProc, &seen};
    physical->StartInput(0, callback);
    // The second start adds a use but no ports, so it also needs a stop of its own.
    physical->StartInput(0, callback);
    EXPECT_EQ(OurPorts().size(), 2u);
    EXPECT_EQ(physical->UseCount(), 2);
    EXPECT_TRUE(WaitUntil([&] {
        // The procedure may be running at this moment, so the count is read under its lock.
        std::lock_guard guard(seen.lock);
        return seen.blocks >= 4;
    }, 30000));
    // Gives back one of the two uses. The ports stay until the second stop.
    physical->StopInput(0);
    EXPECT_EQ(physical->UseCount(), 1);
    EXPECT_EQ(OurPorts().size(), 2u);
    physical->StopInput(0);
    EXPECT_EQ(physical->UseCount(), 0);
    EXPECT_TRUE(OurPorts().empty());
    std::lock_guard guard(seen.lock);
    // All blocks came on the one thread that delivers input group 0, and none on the thread on
    // which JACK runs its callbacks.
    EXPECT_EQ(seen.threads, std::set<std::string>{"JACK input 0"});
    EXPECT_FALSE(seen.realTime);
}

TEST_F(BassAsioDeviceTest, StopInputTakesEveryInputChannelOfAServerWithMoreInputs) {
    KESTROVA_REQUIRE_JACK();
    TJackServerRun narrow;
    const std::string name = TJackTestServer::Instance().Name() + "_narrow";
    // Two playback ports and the usual eight inputs: a server on which the two numbers differ.
    ASSERT_TRUE(narrow.Start(name, {"--", "-P", "2"})) << narrow.Error();
    UseServer(name);
    StartModule();
    ASSERT_TRUE(physical);
    EXPECT_EQ(physical->GetOutputs(), 2);
    EXPECT_EQ(physical->GetInputs(), 8);
    // Each StopInput below gives one use back, so eight are taken beforehand without starting an
    // input.
    for (int32_t channel = 0; channel < 8; ++channel) physical->AcquireDevice();
    // Channels 2 to 7 exist only as inputs. A range check against the two outputs would refuse
    // them.
    for (int32_t channel = 0; channel < 8; ++channel) EXPECT_NO_THROW(physical->StopInput(channel)) << channel;
    EXPECT_EQ(physical->UseCount(), 0);
    // Holds a use, so that channel 8 is refused for its number and not because there is nothing to
    // give back.
    physical->AcquireDevice();
    EXPECT_THROW(physical->StopInput(8), Exception);
    physical->ReleaseDevice();
}

TEST_F(BassAsioDeviceTest, WithoutAServerTheModuleStartsEmptyAndStartsNone) {
    // The process ID keeps the name apart from those of other test runs on the same machine.
    const std::string name = "kestrova_absent_" + std::to_string(getpid());
    UseServer(name);
    const size_t logged = instance->Logger().Entries().size();
    StartModule();
    EXPECT_EQ(module->GetDeviceCount(), 0);
    // A missing server is a normal state: the module starts without devices and writes nothing to
    // the log.
    EXPECT_EQ(instance->Logger().Entries().size(), logged);
    EXPECT_FALSE(sound::ASIO_Init(0, 0));
    EXPECT_EQ(sound::ASIO_ErrorGetCode(), 3);
    // The bracket keeps pgrep from finding the shell that runs it.
    const std::string command = "pgrep -f 'jack[d].*" + name + "' > /dev/null";
    // pgrep exits with 0 only when it finds a match. Any other result here means that no server of
    // this name was started on our behalf.
    EXPECT_NE(std::system(command.c_str()), 0);
}

TEST_F(BassAsioDeviceTest, AStoppedServerIsLoggedOnceAndANewAcquirePlaysAfterItsReturn) {
    KESTROVA_REQUIRE_JACK();
    StartModule();
    ASSERT_TRUE(physical);
    const size_t logged = instance->Logger().Entries().size();
    Play("BASSASIO:0:0", ToneOf(1000, 6.0));
    {
        // Half a second recorded in full shows that the group was really running when the server
        // is stopped.
        TAsioHeard heard = Listen(0.5);
        ASSERT_TRUE(WaitFull(*heard.recorder));
    }
    // Other tests use this server too, so it must be running again before this one ends.
    ASSERT_TRUE(TJackTestServer::Instance().Run().Kill());
    ASSERT_TRUE(WaitUntil([&] { return !LogLines(lcError, "JACK server", logged).empty(); }, 10000));
    // Read again after the wait, which only showed that there is at least one entry. Exactly one
    // is wanted, however many callbacks noticed the stop.
    const auto lines = LogLines(lcError, "JACK server", logged);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message.rfind("JACK server " + Server() + " stopped: ", 0), 0u) << lines[0].message;
    // The group set up on the stopped server has to be let go completely: only an acquire from a
    // use count of 0 opens the client anew.
    sources.clear();
    EXPECT_TRUE(WaitUntil([&] { return physical->UseCount() == 0; }));
    ASSERT_TRUE(TJackTestServer::Instance().Restart());
    ExpectToneOnGroup("BASSASIO:0:0", {1, 2}, 0.001);
    // Neither letting go nor setting up again may log the stop a second time.
    EXPECT_EQ(LogLines(lcError, "JACK server", logged).size(), 1u);
}

TEST_F(BassAsioDeviceTest, TwoGroupsAndAnInputRunInsideTheRealTimeTrap) {
    KESTROVA_REQUIRE_JACK();
    StartModule();
    ASSERT_TRUE(physical);
    Play("BASSASIO:0:0", ToneOf(1000, 3.0));
    Play("BASSASIO:0:6", ToneOf(1000, 3.0));
    // An input group runs beside the two output groups, so the callback does all its kinds of work
    // in the same periods.
    TRef<IRecordDevice> input = RecordDevice("BASSASIO:0:2");
    input->AcquireDevice();
    // The recording is half as long as the tones, which leaves room for the set-up before it.
    TAsioHeard heard = Listen(1.5);
    // The groups at channels 0 and 6 feed the system ports 1, 2, 7 and 8. The ports between them
    // have no feeder and are not recorded.
    EXPECT_EQ(heard.fed, (std::vector<int32_t>{1, 2, 7, 8}));
    ASSERT_TRUE(WaitFull(*heard.recorder));
    input->ReleaseDevice();
    // The trap of the test build ends the process at the end of the test if our callback locked,
    // allocated or touched a file after its first block; what was heard shows that it ran.
    for (size_t k = 0; k < heard.fed.size(); ++k)
        EXPECT_NEAR(MeasureTone(heard.recorder->Channel(k), 1, 44100).peak, 0.5, 0.001) << heard.fed[k];
}

TEST_F(BassAsioDeviceTest, TheModuleNeedsTheAudioModuleAndFreesTheDriverAtTheEnd) {
    KESTROVA_REQUIRE_JACK();
    {
        auto alone = MakeRef<TModuleList>();
        // An empty list in place of the fixture's own, so the audio module cannot be found.
        instance->SetModules(TRef<IModuleList>(alone.get()));
        auto lonely = New<TBassASIOModule>(Inst());
        try {
            lonely->Initialize();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "BassAudio module not found");
        }
        // Put back before StartModule, which needs the fake audio module in the list.
        instance->SetModules(TRef<IModuleList>(modules.get()));
    }
    StartModule();
    ASSERT_TRUE(physical);
    // Held on purpose across the module's end: the ports must go even though a mixer object still
    // exists.
    mixers.push_back(Supports<IBassMixPlaybackDevice>(TRef<IInterface>(Device("BASSASIO:0:0").get()))->GetMixer());
    EXPECT_EQ(OurPorts().size(), 2u);
    module->Finalize();
    module = nullptr;
    EXPECT_TRUE(OurPorts().empty());
    // With the driver freed, even choosing the device fails.
    EXPECT_FALSE(sound::ASIO_SetDevice(0));
    EXPECT_EQ(sound::ASIO_ErrorGetCode(), 8);
    // The mixer object is released after its module has gone, which must work too.
    mixers.clear();
}

} // namespace
} // namespace kestrova::test
