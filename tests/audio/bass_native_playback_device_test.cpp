// Sound cards on the private test sound server: the cards' logical devices, their settings, the
// user count of a card, buffer sizes, and what is heard on the sinks' monitors when sources play
// on the separate-mix and shared-mix devices.

#include "audio/bass_native_mix_playback_device.h"
#include "audio/bass_native_physical_playback_device.h"
#include "audio/bass_native_record_device.h"
#include "audio/bass_fx_mix_cueable_source.h"
#include "audio/bass_mix_cueable_source.h"
#include "sound_card_fixture.h"
#include "core/audio_device_list.h"
#include "core/format.h"
#include "sound/bass_errors.h"
#include "sound/device.h"
#include "sound/graph/playback.h"
#include "sound/internal/handle_table.h"
#include "sound/pulse/sink_stream_output.h"
#include "support/fake_record_device.h"
#include "support/memory_configuration.h"
#include "support/pulse_test_server.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

namespace kestrova::test {
namespace {

using BassNativePlaybackDeviceTest = TSoundCardFixture;

// A card gives one device for its default output and one for each speaker pair. The last number of
// an ID is 0 for the default and otherwise the pair, so BASS:2:3 is the third pair of card 2,
// channels 5 and 6. The stereo card gives two devices, the six-channel one four.
TEST_F(BassNativePlaybackDeviceTest, CardsGiveOneLogicalDevicePerSpeakerPair) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    // The whole list is compared, so the order of the devices counts as well as their number.
    EXPECT_EQ(DeviceIDs(), (std::vector<std::string>{"BASS:1:0", "BASS:1:1", "BASS:2:0", "BASS:2:1", "BASS:2:2",
                                                      "BASS:2:3"}));
    EXPECT_EQ(Device("BASS:1:0")->GetDisplayName(), "PulseAudio: KestrovaStereo - default");
    EXPECT_EQ(Device("BASS:1:1")->GetDisplayName(), "PulseAudio: KestrovaStereo - front (1/2)");
    EXPECT_EQ(Device("BASS:2:3")->GetDisplayName(), "PulseAudio: KestrovaSix - sub/center (5/6)");
    EXPECT_TRUE(Supports<IBassNativeSeparateMixPlaybackDevice>(TRef<IInterface>(Device("BASS:2:1").get())));
    // Probing leaves nothing open.
    EXPECT_FALSE(Initialised(1));
    EXPECT_FALSE(Initialised(2));
    // The cards have been looked at by now, so a stream left behind by that would show up on the
    // server.
    EXPECT_EQ(SinkInputs(), 0);
}

TEST_F(BassNativePlaybackDeviceTest, AMonoSinkGivesOneDeviceAndAnAbsentOneNone) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    TPulseTestServer& server = TPulseTestServer::Instance();
    // The answer of load-module is the number of the new module. It is kept because the module has
    // to be unloaded by that number later, without touching the fixture's own null sinks.
    const std::string mono = server.PactlOutput("load-module module-null-sink sink_name=kestrova_mono channels=1 "
                                                "sink_properties=device.description=KestrovaMono");
    const std::string gone = server.PactlOutput("load-module module-null-sink sink_name=kestrova_gone channels=2");
    ASSERT_NE(mono.find_first_of("0123456789"), std::string::npos);
    ASSERT_NE(gone.find_first_of("0123456789"), std::string::npos);
    sound::TDeviceInfo info;
    // The call has to come while both sinks exist. Once numbered, the second sink can go away and
    // card 4 still stands for it.
    ASSERT_TRUE(sound::GetDeviceInfo(4, info)); // numbers both new sinks: mono 3, gone 4
    EXPECT_EQ(info.driver, "kestrova_gone");
    // The answer ends in a line break, so it is cut there before it goes into the next command.
    EXPECT_EQ(server.Pactl("unload-module " + gone.substr(0, gone.find('\n'))), 0);
    // The modes are written before the two cards are made, since a card takes its settings from
    // the configuration.
    config->WriteString("bass", "Device 3", "Mode", "SoftwareMixing");
    config->WriteString("bass", "Device 4", "Mode", "SoftwareMixing");
    cards.push_back(New<TBassNativePhysicalPlaybackDevice>(Inst(), 3));
    cards.push_back(New<TBassNativePhysicalPlaybackDevice>(Inst(), 4));
    server.Pactl("unload-module " + mono.substr(0, mono.find('\n')));
    // The mono card is judged by the list built while its sink was there. Unloading the sink above
    // does not take the entry out.
    EXPECT_GE(devices->IndexOfID("BASS:3:0"), 0);
    // One channel makes no pair, so nothing follows the default device.
    EXPECT_EQ(devices->IndexOfID("BASS:3:1"), -1);
    // A card that fails to initialise adds no device, not even the default one.
    EXPECT_EQ(devices->IndexOfID("BASS:4:0"), -1);
    // The log is searched for the entry instead of being compared as a whole, because other
    // entries may stand beside it.
    bool logged = false;
    for (const auto& entry : instance->Logger().Entries())
        logged |= entry.category == lcError &&
                  entry.message == "Initializing audio device 4 failed: BASS_Init: illegal device number (BASS error 23)";
    EXPECT_TRUE(logged);
}

// Zero is a stored value that reads differently by setting: the rate becomes 44100 and the buffer
// 500, while a mixer buffer of 0 stays 0. The lower-case mode name is not taken as software mixing
// but reads as hardware mixing.
TEST_F(BassNativePlaybackDeviceTest, SettingsReadAsStored) {
    KESTROVA_REQUIRE_PULSE();
    config->WriteInteger("bass", "Device 2", "Samplerate", 0);
    config->WriteInteger("bass", "Device 2", "BufferSize", 0);
    config->WriteInteger("bass", "Device 2", "MixerBufferSize", 0);
    config->WriteString("bass", "Device 2", "Mode", "softwaremixing");
    MakeCards("", 1);
    // This card is made by hand, after the settings are written, so that it reads the values
    // above.
    auto card = New<TBassNativePhysicalPlaybackDevice>(Inst(), 2);
    EXPECT_EQ(card->GetSampleRate(), 44100);
    EXPECT_EQ(card->GetBufferSize(), 500);
    EXPECT_EQ(card->GetMixerBufferSize(), 0);
    EXPECT_EQ(card->GetMode(), bndmHardwareMixing);
    EXPECT_EQ(card->GetOptions(), TBassNativePlaybackDeviceOptions{bnpdoSampleFloat});
    EXPECT_EQ(card->GetDeviceName(), "KestrovaSix");
    // Rate and buffers notify; mode and options do not.
    struct TCase {
        // Each setter gets a value other than the one just read, such as 48000 after 44100 or 200
        // after 500. Silence from the last two therefore means that a real change went
        // unannounced, not that nothing changed.
        std::function<void()> set;
        bool notifies;
    } cases[] = {
        {[&] { card->SetSampleRate(48000); }, true},
        {[&] { card->SetBufferSize(200); }, true},
        {[&] { card->SetMixerBufferSize(50); }, true},
        {[&] { card->SetMode(bndmSoftwareMixing); }, false},
        {[&] { card->SetOptions(TBassNativePlaybackDeviceOptions{bnpdoKeepOpen}); }, false},
    };
    // The observer is added after the first reads, so the messages counted below come from the
    // setters.
    card->AddObserver(observer->Handle());
    for (const TCase& c : cases) {
        // What the case before left behind would otherwise count for this one.
        ClearReceived();
        c.set();
        // A notification may show up in either of the two lists, and one of them is enough. For
        // mode and options both must stay empty.
        EXPECT_EQ(!Notifications().empty() || !Received().empty(), c.notifies);
    }
    card->RemoveObserver(observer->Handle());
}

// The first locker initialises the card and the last one gone frees it, whichever of the two that
// is.
TEST_F(BassNativePlaybackDeviceTest, LockersCountTheUsersOfTheCard) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    // Both orders of release are run: the card must not hang on the locker that initialised it.
    for (const bool firstGoesFirst : {true, false}) {
        TRef<IDeviceLocker> a = cards[1]->CreateLocker(0);
        TRef<IDeviceLocker> b = cards[1]->CreateLocker(0);
        EXPECT_TRUE(Initialised(2));
        (firstGoesFirst ? a : b) = nullptr;
        EXPECT_TRUE(Initialised(2));
        EXPECT_EQ(cards[1]->UserCount(), 1);
        // One of the two is already null here, so this lets go of the single remaining user.
        a = b = nullptr;
        EXPECT_FALSE(Initialised(2));
        EXPECT_EQ(cards[1]->UserCount(), 0);
    }
    // Kept open: the card stays initialised, the next holder meets "already" and goes on.
    cards[1]->SetOptions(TBassNativePlaybackDeviceOptions{bnpdoSampleFloat, bnpdoKeepOpen});
    // The locker is a temporary that is emptied in the same statement, so this is one full round
    // of acquire and release.
    cards[1]->CreateLocker(0) = nullptr;
    EXPECT_TRUE(Initialised(2));
    // The count is zero while the card is still initialised, so this acquire asks for an
    // initialisation that has already happened. It must accept that answer instead of throwing.
    EXPECT_NO_THROW(cards[1]->CreateLocker(0) = nullptr);
    EXPECT_TRUE(Initialised(2));
    cards[1]->SetOptions(TBassNativePlaybackDeviceOptions{bnpdoSampleFloat});
    // With the option on, the release left the card open, and clearing the option afterwards does
    // not close it. The test closes it itself. Free works on the current device, so card 2 has to
    // be selected first.
    ASSERT_TRUE(sound::SetDevice(2));
    ASSERT_TRUE(sound::Free());
}

TEST_F(BassNativePlaybackDeviceTest, AFailedAcquireLeavesTheCountAtZero) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    TPulseTestServer& server = TPulseTestServer::Instance();
    // Given a module name instead of a number, pactl unloads every instance, so both sinks go.
    // Loading just the stereo one again leaves no device with number 2.
    ASSERT_EQ(server.Pactl("unload-module module-null-sink"), 0);
    server.Pactl(kStereoSinkModule);
    try {
        cards[1]->AcquireDevice(0);
        ADD_FAILURE() << "no exception";
    } catch (const EBassAudio& e) {
        // The text carries the device number and the rate that were tried, followed by the
        // library's own error.
        EXPECT_STREQ(e.what(), "BASS_Init(2,44100): illegal device number (BASS error 23)");
    }
    // A user counted before the failure must be taken back. With a leftover count of one, the
    // release below would end at one instead of zero and the card would stay initialised.
    EXPECT_EQ(cards[1]->UserCount(), 0);
    // The six-channel sink comes back as number 2, so the same card object can be tried again.
    server.Pactl(kSixSinkModule);
    cards[1]->AcquireDevice(0);
    EXPECT_TRUE(Initialised(2));
    cards[1]->ReleaseDevice();
    EXPECT_FALSE(Initialised(2));
}

TEST_F(BassNativePlaybackDeviceTest, ASmallBufferLowersThePeriodAndSetsTheBuffer) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    // The period has to be larger than the buffer asked for, or there would be nothing to lower
    // and no warning.
    sound::SetConfig(sound::CONFIG_UPDATEPERIOD, 10);
    cards[1]->UseBufferSize(8);
    bool warned = false;
    for (const auto& entry : instance->Logger().Entries())
        warned |= entry.category == lcWarning &&
                  entry.message == "BASS update period (10) is too large for buffer size (8) for device (2) - decreasing";
    EXPECT_TRUE(warned);
    // The new period is half the buffer: 8 ms gives 4 ms.
    EXPECT_EQ(sound::GetConfig(sound::CONFIG_UPDATEPERIOD), 4u);
    EXPECT_EQ(sound::GetConfig(sound::CONFIG_BUFFER), 8u);
    // The setting belongs to the library and not to the card, so it is put back to 10 to keep the
    // short period out of later tests.
    sound::SetConfig(sound::CONFIG_UPDATEPERIOD, 10);
}

// The target length of the stream a mixer plays on, in ms: asked for, and granted by the server
// (which keeps the sink's latency out of it).
std::pair<uint32_t, uint32_t> TargetLengthMs(sound::HSTREAM mixer) {
    // An unknown handle, or a stream whose output is not a PulseAudio one, gives a pair of zeros.
    // The checks on the result then fail without a crash.
    auto channel = sound::internal::FindHandle(mixer);
    if (!channel) return {};
    auto* output = dynamic_cast<sound::pulse::TSinkStreamOutput*>(sound::internal::OutputOf(*channel).get());
    if (!output) return {};
    // The server counts in bytes. At 4 bytes a sample, two channels at 44100 Hz make 352.8 bytes a
    // millisecond, so a target of 35280 bytes reads as 100 ms.
    const double bytesPerMs = 4.0 * output->Channels() * output->SampleRate() / 1000;
    return {static_cast<uint32_t>(std::lround(output->RequestedBuffer().tlength / bytesPerMs)),
            static_cast<uint32_t>(std::lround(output->GrantedBuffer().tlength / bytesPerMs))};
}

// How far behind what a mixer takes its stream is heard, in seconds.
double HeardLatencySeconds(sound::HSTREAM mixer) {
    // Zero stands for a missing channel or output as well as for no latency yet, so a caller can
    // poll until the result is positive.
    auto channel = sound::internal::FindHandle(mixer);
    if (!channel) return 0;
    const std::shared_ptr<sound::IOutput> output = sound::internal::OutputOf(*channel);
    // Frames over rate give seconds: 4410 frames at 44100 Hz are 0.1 s. The local shared pointer
    // keeps the output alive while both values are read.
    return output ? double(output->LatencyFrames()) / output->SampleRate() : 0;
}

// The buffer length is a setting of the whole library, as the test before shows, so two mixers
// built at the same time could pick up each other's. Lengths of 100 and 300 ms make such a mix-up
// visible.
TEST_F(BassNativePlaybackDeviceTest, MixersBuiltAtOnceKeepTheirOwnBufferSizes) {
    KESTROVA_REQUIRE_PULSE();
    config->WriteInteger("bass", "Device 1", "MixerBufferSize", 100);
    config->WriteInteger("bass", "Device 2", "MixerBufferSize", 300);
    MakeCards();
    TRef<IBassMixer> first, second;
    // Each thread writes its own variable, and both are read after the joins, so the results need
    // no lock.
    std::thread a([&] { first = Supports<IBassMixPlaybackDevice>(TRef<IInterface>(Device("BASS:1:0").get()))->GetMixer(); });
    std::thread b([&] { second = Supports<IBassMixPlaybackDevice>(TRef<IInterface>(Device("BASS:2:0").get()))->GetMixer(); });
    a.join();
    b.join();
    // Both mixers must exist before their channels are asked for below.
    ASSERT_TRUE(first && second);
    const auto [firstAsked, firstGranted] = TargetLengthMs(first->GetChannel());
    const auto [secondAsked, secondGranted] = TargetLengthMs(second->GetChannel());
    EXPECT_EQ(firstAsked, 100u);
    EXPECT_EQ(secondAsked, 300u);
    std::printf("granted tlength: %u ms and %u ms\n", firstGranted, secondGranted);
    // The asked lengths are exact, but the server may grant less. The lower bound of 150 ms for
    // the second still keeps it apart from the first one's 100 ms.
    EXPECT_GT(firstGranted, 0u);
    EXPECT_LE(firstGranted, 100u);
    EXPECT_GT(secondGranted, 150u);
    EXPECT_LE(secondGranted, 300u);
    EXPECT_EQ(SinkInputs(), 2);
    // The mixers are held by these two references alone, so letting go must close both streams.
    first = second = nullptr;
    EXPECT_EQ(SinkInputs(), 0);
}

TEST_F(BassNativePlaybackDeviceTest, SeparateMixDevicesAreHeardOnTheirPair) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    const std::string tone = ToneOf(1000, 0.6);
    const struct {
        const char* device;
        // The default device and the first pair both start at channel 0. Pair 3 starts at channel
        // 4, since each pair before it takes two channels.
        uint32_t left; // 0-based channel of the pair's left side
    } cases[] = {{"BASS:2:0", 0}, {"BASS:2:1", 0}, {"BASS:2:2", 2}, {"BASS:2:3", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        // The function plays while the monitor of the sink is recorded. The 900 ms leave room for
        // the 600 ms tone and the delay before it is heard.
        const auto samples = Record("kestrova_six", [&] { Play(c.device, tone); }, 900);
        // Each case has to let go of its source, so that the next device starts without a mixer
        // from the one before and the card ends up free after the loop.
        sources.clear();
        const auto peaks = Peaks(samples, 6);
        for (uint32_t ch = 0; ch < 6; ++ch) {
            // The pair must carry the tone at its full peak of 0.5 on both sides. The other four
            // channels must stay below -90 dB, about 0.00003, which leaves no room for a faint
            // spill from one pair to another.
            if (ch == c.left || ch == c.left + 1)
                EXPECT_NEAR(peaks[ch], 0.5, 0.001) << "channel " << ch + 1;
            else
                EXPECT_LT(peaks[ch], std::pow(10.0, -90.0 / 20)) << "channel " << ch + 1;
        }
    }
    EXPECT_FALSE(Initialised(2));
}

// In separate mode each device has a mixer and a stream of its own, so two devices held on one
// card make two streams and two users of the card. The shared-mix test expects a single stream for
// two pairs.
TEST_F(BassNativePlaybackDeviceTest, SeparateMixDevicesPlayOneStreamEach) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    // Holding the locker is enough to open the stream; no source is needed.
    TRef<IInterface> front = Device("BASS:2:1")->GetLocker();
    TRef<IInterface> rear = Device("BASS:2:2")->GetLocker();
    EXPECT_EQ(SinkInputs(), 2);
    EXPECT_EQ(cards[1]->UserCount(), 2);
    front = rear = nullptr;
    EXPECT_EQ(SinkInputs(), 0);
    EXPECT_EQ(cards[1]->UserCount(), 0);
}

// In this mode the mixer and its user count belong to the card, and a device feeds its own pair of
// that mixer.
TEST_F(BassNativePlaybackDeviceTest, SharedMixPutsEachPairInOneMixer) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards("MultichannelSoftwareMixing");
    const std::string low = ToneOf(440, 0.6), high = ToneOf(880, 0.6);
    int inputs = 0;
    const auto samples = Record("kestrova_six", 
        [&] {
            Play("BASS:2:1", low);
            Play("BASS:2:2", high);
            // The streams are counted inside the recording, while both sources have just been
            // started.
            inputs = SinkInputs();
        },
        900);
    sources.clear();
    EXPECT_EQ(inputs, 1);
    const auto peaks = Peaks(samples, 6);
    EXPECT_NEAR(peaks[0], 0.5, 0.001);
    EXPECT_NEAR(peaks[2], 0.5, 0.001);
    EXPECT_LT(peaks[4], 1e-4);
    // The two tones differ so that swapped pairs would be noticed, which equal peaks alone would
    // not show. Channel 0 is the left side of the first pair and channel 3 the right side of the
    // second.
    EXPECT_NEAR(MeasureTone(samples, 6, kRate, 0).frequency, 440, 1);
    EXPECT_NEAR(MeasureTone(samples, 6, kRate, 3).frequency, 880, 1);
    // The sources are gone by now, so the shared mixer must have no users left.
    EXPECT_EQ(cards[1]->MixerUserCount(), 0);
}

TEST_F(BassNativePlaybackDeviceTest, MixDeviceRules) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    // The user count and the flags are asked of the concrete class, so the device is cast to it.
    auto* device = dynamic_cast<TBassNativeSeparateMixPlaybackDevice*>(Device("BASS:1:0").get());
    ASSERT_NE(device, nullptr);
    // Two sources one after the other share the mixer; the last one gone frees it and the card.
    const std::string tone = ToneOf(1000, 0.3);
    Play("BASS:1:0", tone);
    Play("BASS:1:0", tone);
    EXPECT_EQ(device->MixerUserCount(), 2);
    EXPECT_EQ(SinkInputs(), 1);
    sources.clear();
    EXPECT_EQ(device->MixerUserCount(), 0);
    EXPECT_EQ(SinkInputs(), 0);
    EXPECT_FALSE(Initialised(1));
    // Flags: an item with VBR gets the prescan without the module's option.
    item->SetOptions(TPlaylistItemOptions{pioVBR});
    // The two results differ by the bit 0x20000, which is the prescan; 0x100 is there in both
    // cases.
    EXPECT_EQ(device->GetSourceFlags(TRef<IPlaylistItem>(item.get())), 0x20100u);
    item->SetOptions(TPlaylistItemOptions{});
    EXPECT_EQ(device->GetSourceFlags(TRef<IPlaylistItem>(item.get())), 0x100u);
    // Pitching: files get the tempo form, network files never.
    manager->options = TBassOptions{boPitching};
    auto pitched = device->BuildFileSource(TRef<IPlaylistItem>(item.get()), tone);
    EXPECT_TRUE(dynamic_cast<TBassFxMixCueableSource*>(pitched.get()));
    // The built source is let go before the next checks, which need a device without a mixer.
    pitched = nullptr;
    manager->options = TBassOptions{};
    // No mixer held: an assertion, nothing changed.
    EXPECT_THROW(device->GetMixerChannel(), ELogicError);
    EXPECT_EQ(device->MixerUserCount(), 0);
    // A mixer that cannot be made gives its holds back.
    cards[0]->SetSampleRate(500000);
    try {
        device->GetMixer();
        ADD_FAILURE() << "no exception";
    } catch (const EBassAudio& e) {
        // The text must begin with the name of the failed call; the library's error after it is
        // left open.
        EXPECT_EQ(std::string(e.what()).rfind("BASS_Mixer_StreamCreate: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(device->MixerUserCount(), 0);
    EXPECT_EQ(cards[0]->UserCount(), 0);
    EXPECT_FALSE(Initialised(1));
    // The rate goes back to a working one, so that the next failure comes from the record device
    // and not from the mixer.
    cards[0]->SetSampleRate(44100);
    // A record device of another kind.
    auto other = MakeRef<TFakeRecordDevice>();
    try {
        device->BuildRecordDeviceSource(TRef<IPlaylistItem>(item.get()), TRef<IRecordDevice>(other.get()), 0);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "The record device is not compatible with this output device");
    }
    // The refusal must not leave a hold on the mixer behind.
    EXPECT_EQ(device->MixerUserCount(), 0);
}

TEST_F(BassNativePlaybackDeviceTest, NoManagerNoDevice) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards("", 1);
    // The clients are taken away after the card is made, so the constructor below is the one that
    // finds no manager.
    instance->SetClients(nullptr);
    try {
        New<TBassNativeSeparateMixPlaybackDevice>(Inst(), 0, TRef<IBassNativePhysicalPlaybackDevice>(cards[0].get()));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "BassManager module not found");
    }
}

TEST_F(BassNativePlaybackDeviceTest, APlayedToneIsHeardWholeOnTheStereoSink) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    const std::string tone = ToneOf(1000, 2.0);
    // When the end sync's message arrives, on the clock of the wall.
    using TSteady = std::chrono::steady_clock;
    // The value -1 stands for no end seen yet. The handler writes both variables and the test
    // reads them after the recording, so they are atomic.
    std::atomic<int64_t> endedUs{-1};
    std::atomic<int> ends{0};
    TDefaultMessageQueue endWatch(Inst(), nullptr);
    endWatch.SetOnMessage([&](const TMessageRef& m) {
        // Other messages of the source pass through the same queue and must not count as an end.
        if (m->GetMessageType() != "AUDIOSOURCE_EOF") return;
        ++ends;
        endedUs = std::chrono::duration_cast<std::chrono::microseconds>(TSteady::now().time_since_epoch()).count();
    });
    int64_t startedUs = 0;
    double latency = 0;
    const auto samples = Record("kestrova_stereo",
                                [&] {
                                    // The source is built here instead of through Play, so that
                                    // the queue is watching and the start time is taken before it
                                    // begins.
                                    TRef<IAudioSource> source =
                                        Device("BASS:1:0")->BuildFileSource(TRef<IPlaylistItem>(item.get()), tone);
                                    source->AddObserver(endWatch.Handle());
                                    sources.push_back(source);
                                    startedUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                                    TSteady::now().time_since_epoch())
                                                    .count();
                                    source->Start();
                                    // Once the mixer's stream plays, it knows how far behind it is heard.
                                    const sound::HSTREAM mixer =
                                        Supports<IBassMixPlaybackDevice>(TRef<IInterface>(Device("BASS:1:0").get()))
                                            ->GetMixer()
                                            ->GetChannel();
                                    // The latency is zero until the stream runs, so it is polled.
                                    // The lambda stores each reading and stops at the first
                                    // positive one, which is the value used below.
                                    EXPECT_TRUE(WaitUntil([&] { return (latency = HeardLatencySeconds(mixer)) > 0; }));
                                },
                                // The tone, the mixer's buffer and a margin, on the recorder's count.
                                2600);
    sources.clear();
    const TToneMeasure m = MeasureTone(samples, 2, kRate, 0);
    EXPECT_NEAR(m.peak, 0.5, 0.001);
    EXPECT_NEAR(m.frequency, 1000, 1);
    EXPECT_NEAR(m.seconds, 2.0, 0.02);
    // No dip inside the tone: every 10 ms window between its first and last sounding one.
    const TSoundingWindows loud = MeasureSoundingWindows(samples, 2, kRate, {0, 1}, 0.45);
    // The limit of 0.45 lies just under the tone's peak of 0.5, and a gap of exactly zero means
    // that no window in between fell below it.
    EXPECT_EQ(loud.longestGapSeconds, 0.0);
    EXPECT_NEAR(loud.spanSeconds, 2.0, 0.02);
    // One end and no more: a second message would also overwrite the time used below.
    ASSERT_EQ(ends.load(), 1);
    const double endedAfter = double(endedUs.load() - startedUs) / 1e6;
    // The end sync fires when the mixer takes the last frame, the mixer's buffer before it is heard.
    std::printf("end of file %.3f s after Start; it leads the heard end by the mixer's latency, %.3f s\n",
                endedAfter, latency);
    EXPECT_GT(latency, 0.0);
    // The tone lasts 2.0 s, but the mixer takes its last frame ahead of the sound. With a latency
    // of 0.1 s the end comes about 1.9 s after the start, so the range reaches further down than
    // up.
    EXPECT_GE(endedAfter, 1.8);
    EXPECT_LE(endedAfter, 2.1);
}

TEST_F(BassNativePlaybackDeviceTest, AFileAtAnotherRateKeepsItsPitchAndLength) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    // Played without conversion at 44100 Hz, this tone would come out at 918.75 Hz and last about
    // 1.09 s. Both are far outside the limits below.
    const std::string tone = ToneOf(1000, 1.0, 48000);
    const auto samples = Record("kestrova_stereo", [&] { Play("BASS:1:0", tone); }, 1600);
    sources.clear();
    const TToneMeasure m = MeasureTone(samples, 2, kRate, 0);
    std::printf("a 48 kHz tone in the 44.1 kHz mixer: %.2f Hz over %.3f s\n", m.frequency, m.seconds);
    // The peak gets a wider margin than in the tests without a change of rate, as converted
    // samples need not meet the crest of the wave exactly.
    EXPECT_NEAR(m.peak, 0.5, 0.005);
    EXPECT_NEAR(m.frequency, 1000, 1);
    EXPECT_NEAR(m.seconds, 1.0, 0.02);
}

// Separate mixers hand the tone over between two device streams; the shared one moves it to
// another pair of the same mixer.
class ChangeDeviceTest : public BassNativePlaybackDeviceTest, public ::testing::WithParamInterface<const char*> {};

// The tone starts on the first pair and moves every 400 ms, so its 2.0 s split into five turns of
// about 0.4 s that alternate between channels 0 and 2.
TEST_P(ChangeDeviceTest, TheToneMovesBetweenThePairsWithoutAGap) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards(GetParam());
    const std::string tone = ToneOf(1000, 2.0);
    // Four moves, each at its own phase of the streams' refills.
    const std::vector<std::string> moves = {"BASS:2:2", "BASS:2:1", "BASS:2:2", "BASS:2:1"};
    const auto samples = Record("kestrova_six",
        [&] {
            const auto started = std::chrono::steady_clock::now();
            TRef<IAudioSource> source = Play("BASS:2:1", tone);
            for (size_t i = 0; i < moves.size(); ++i) {
                // The times are counted from the start and not from the last move, so a slow move
                // does not push the later ones back.
                std::this_thread::sleep_until(started + std::chrono::milliseconds(400 * (i + 1)));
                // A failed assertion here leaves the lambda and not the test, so the measurements
                // below still run.
                ASSERT_TRUE(source->CanChangeDevice(Device(moves[i]), nullptr));
                source->ChangeDevice(Device(moves[i]), nullptr);
            }
        },
        2800);
    sources.clear();
    const auto peaks = Peaks(samples, 6);
    EXPECT_NEAR(peaks[0], 0.5, 0.001);
    EXPECT_NEAR(peaks[2], 0.5, 0.001);
    EXPECT_LT(peaks[4], 0.001);
    // Where the tone sounds on either pair, in order. Its own dips last a third of a period.
    constexpr size_t kBridgeFrames = kRate / 500;
    struct TStretch {
        TSoundingStretch frames;
        uint32_t channel;
    };
    std::vector<TStretch> stretches;
    for (uint32_t channel : {0u, 2u})
        for (const TSoundingStretch& stretch : MeasureSoundingStretches(samples, 6, channel, 0.25, kBridgeFrames))
            stretches.push_back({stretch, channel});
    // The stretches were gathered one channel after the other. The turns below need them in order
    // of time across both.
    std::sort(stretches.begin(), stretches.end(),
              [](const TStretch& a, const TStretch& b) { return a.frames.firstFrame < b.frames.firstFrame; });
    // A stream that runs dry on a loaded machine leaves a hole inside one pair's turn, and the
    // tone goes on from where it was, later. That is not the hand-over: a pair's stretches in a
    // row make one turn, and only what they sounded counts.
    std::vector<TStretch> turns;
    double sounded = 0;
    for (const TStretch& stretch : stretches) {
        std::printf("channel %u sounds from %.4f s to %.4f s\n", stretch.channel,
                    double(stretch.frames.firstFrame) / kRate, double(stretch.frames.lastFrame) / kRate);
        // Both end frames belong to the stretch, hence the added one: frames 0 to 44099 are 44100
        // frames, one second.
        sounded += double(stretch.frames.lastFrame - stretch.frames.firstFrame + 1) / kRate;
        if (!turns.empty() && turns.back().channel == stretch.channel)
            turns.back().frames.lastFrame = stretch.frames.lastFrame;
        else
            turns.push_back(stretch);
    }
    // Four moves make five turns. Fewer mean a move that was not heard, more mean that the tone
    // went back and forth.
    ASSERT_EQ(turns.size(), moves.size() + 1);
    // Each edge is where the 1 kHz tone first or last passes half its peak: up to 1/12 of its
    // period inside the true edge, so a seamless move measures about 0.2 ms. A new mixer's
    // stream may hold a little more than the old one's, and the tone then waits for it; a start
    // a whole block late (20 ms) is a fault.
    constexpr double kEdgeSeconds = 2.0 / 12.0 / 1000.0 + 1.0 / kRate;
    for (size_t i = 1; i < turns.size(); ++i) {
        // Frames that follow each other give zero: a last frame 999 and a first frame 1000 leave
        // 1000 - 999 - 1. The casts come before the subtraction, so pairs that sound at the same
        // time give a negative gap.
        const double gap = (double(turns[i].frames.firstFrame) - double(turns[i - 1].frames.lastFrame) - 1) / kRate;
        std::printf("move %zu: a gap of %.4f s\n", i, gap);
        // The absolute value limits overlaps as well as holes. The limit is about 10.2 ms, of
        // which 0.2 ms is the error of finding the edges, so a start late by a whole 20 ms block
        // fails.
        EXPECT_LE(std::fabs(gap), 0.01 + kEdgeSeconds) << "move " << i;
    }
    // Nothing skipped or repeated.
    std::printf("sounded %.4f s across the moves\n", sounded);
    // The gaps alone would not show a piece of the tone that is lost or played twice at a move,
    // but the total does.
    EXPECT_NEAR(sounded, 2.0, 0.02);
}

// The value goes to MakeCards as the mode of the cards, so the same moves run once between
// separate mixers and once inside a shared one.
INSTANTIATE_TEST_SUITE_P(Modes, ChangeDeviceTest, ::testing::Values("SoftwareMixing", "MultichannelSoftwareMixing"));

TEST_F(BassNativePlaybackDeviceTest, AFadeIsHeardAsAStraightRamp) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    const std::string tone = ToneOf(1000, 2.0);
    const auto samples = Record(
        "kestrova_stereo",
        [&] {
            TRef<IAudioSource> source = Play("BASS:1:0", tone);
            // Without the observer the end of the fade would not be among the notifications read
            // after the recording.
            Observe(source);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            // The fade runs from about 0.4 s to 1.6 s. It ends before the 2.0 s tone does and
            // within the 1800 ms recorded, so the ramp is not cut off by either.
            source->FadeOut(1.2);
        },
        1800);
    const auto types = Notifications();
    EXPECT_EQ(std::count(types.begin(), types.end(), "AUDIOSOURCE_ENDOFFADE"), 1);
    sources.clear();
    const THeardRamp ramp = MeasureHeardRamp(samples, 2, kRate, 0.5);
    // The other fields say something only if a ramp was found.
    ASSERT_TRUE(ramp.found);
    EXPECT_LT(ramp.worst, 0.01);
    std::printf("fade heard over %.3f s\n", ramp.seconds);
    EXPECT_NEAR(ramp.seconds, 1.2, 0.02);
}

TEST_F(BassNativePlaybackDeviceTest, ALiveInputIsHeardFromStartAndLetGoWhenReleased) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    // This store is set before the recording devices are listed and is taken out again at the end
    // of the test.
    sound::SetRecordDeviceNameStore(std::make_shared<sound::TMemoryDeviceNameStore>());
    int32_t monitor = -1;
    sound::TDeviceInfo info;
    // The monitor of the six-channel sink is looked up by its name because its number is not
    // fixed. The loop ends at the match or when the list runs out, and then -1 remains.
    for (uint32_t n = 0; monitor < 0 && sound::RecordGetDeviceInfo(n, info); ++n)
        if (info.driver == "kestrova_six.monitor") monitor = static_cast<int32_t>(n);
    ASSERT_GE(monitor, 0);
    auto input = New<TBassNativeRecordDevice>(Inst(), monitor);
    // A 660 Hz tone of 0.5 on all six channels, so the input's stereo downmix carries it at 0.5.
    const std::string raw = folder.File("six.raw");
    {
        // The eight seconds outlast the building of the source and both recordings. The inner
        // block closes the file, so its data is written out before the feed opens it.
        const std::vector<float> six = Tone(660, 0.5f, kRate, 6, 8 * kRate);
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(six.data()), static_cast<std::streamsize>(six.size() * sizeof(float)));
    }
    // The feed plays into the six-channel sink, the input records that sink's monitor, and the
    // live source plays on the stereo sink. What is heard there has gone through the whole chain.
    TSinkFeed feed("kestrova_six", 6, kSixMap, raw);
    ASSERT_TRUE(feed.Start());

    // The live source waits for the input on the program's clock: built on a thread of its own
    // while the clock runs.
    TRef<IAudioSource> live;
    // The recording covers the time of the building, so sound let through before Start would be in
    // it.
    const auto silent = Record("kestrova_stereo",
                               [&] {
                                   std::atomic<bool> built{false};
                                   std::thread builder([&] {
                                       live = Device("BASS:1:0")->BuildRecordDeviceSource(
                                           TRef<IPlaylistItem>(item.get()), TRef<IRecordDevice>(input.get()), 0);
                                       built = true;
                                   });
                                   // The limit is in real time, because the program's clock moves
                                   // only when the loop below advances it.
                                   const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                                   while (!built && std::chrono::steady_clock::now() < giveUp) {
                                       // The clock goes on in small steps with a short real pause,
                                       // so the builder's thread can run and see each step.
                                       clock.Advance(kRecordStartStepMs);
                                       std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                   }
                                   // After the join, what the builder stored in the live source
                                   // can be read here without a lock.
                                   builder.join();
                               },
                               500);
    ASSERT_TRUE(live);
    EXPECT_EQ(input->GetUserCount(), 1);
    EXPECT_LT(Peaks(silent, 2)[0], 1e-5) << "heard before Start";
    const auto heard = Record("kestrova_stereo", [&] { live->Start(); }, 900);
    const TToneMeasure m = MeasureTone(heard, 2, kRate, 0);
    EXPECT_NEAR(m.peak, 0.5, 0.005);
    EXPECT_NEAR(m.frequency, 660, 1);
    // The right side is measured too, since the downmix has to fill both.
    EXPECT_NEAR(MeasureTone(heard, 2, kRate, 1).peak, 0.5, 0.005);
    // Letting go of the source ends the input's recording on the server.
    live = nullptr;
    // A message to the source in delivery holds it until the delivery ends.
    EXPECT_TRUE(WaitUntil([&] { return input->GetUserCount() == 0; })) << "the input is still held";
    // The count above belongs to the program. This asks the server itself, where a recording left
    // open would still be listed.
    EXPECT_EQ(TPulseTestServer::Instance().PactlOutput("list short source-outputs"), "");
    feed.Stop();
    // The input is let go before the name store is taken away.
    input = nullptr;
    sound::SetRecordDeviceNameStore(nullptr);
}

TEST_F(BassNativePlaybackDeviceTest, ALostServerIsLoggedOnceAndACardPlaysAgainAfterIt) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    // The tone is long enough to be still playing when the server stops 200 ms later.
    Play("BASS:1:0", ToneOf(1000, 3.0));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    TPulseTestServer::Instance().Stop();
    ASSERT_TRUE(instance->Logger().WaitForEntries(1));
    // The wait above ends with the first entry. This pause gives a second report of the same loss
    // time to arrive, without which the count of one would prove little.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int lost = 0;
    for (const auto& entry : instance->Logger().Entries())
        if (entry.category == lcError && entry.message.rfind("PulseAudio connection lost: ", 0) == 0) ++lost;
    EXPECT_EQ(lost, 1);
    // The sources are released while the server is gone, and the card must still get its user
    // back.
    sources.clear();
    EXPECT_EQ(cards[0]->UserCount(), 0);
    // The server was stopped above, so it is required again. The cards are not made anew: the ones
    // that lost their server have to play.
    KESTROVA_REQUIRE_PULSE();
    const std::string tone = ToneOf(1000, 0.5);
    const auto samples = Record("kestrova_stereo", [&] { Play("BASS:1:0", tone); }, 900);
    sources.clear();
    EXPECT_NEAR(MeasureTone(samples, 2, kRate, 0).peak, 0.5, 0.001);
}

// Sources built, started, moved, stopped and released from four threads at once on both cards
// while the server renders: run under ThreadSanitizer by `make test-sound-tsan`.
class SoundCardThreadsTest : public BassNativePlaybackDeviceTest {};

TEST_F(SoundCardThreadsTest, FourThreadsPlayOnTwoCardsAndLeaveNothingOpen) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards();
    const std::string tone = ToneOf(1000, 0.5);
    // The devices are looked up once, before the threads begin, so the threads share a list that
    // no longer changes.
    const std::vector<TRef<IPlaybackDevice>> targets = {Device("BASS:1:0"), Device("BASS:1:1"), Device("BASS:2:1"),
                                                        Device("BASS:2:2")};
    constexpr int kThreads = 4;
    constexpr int kRounds = 12;
    std::atomic<int> done{0};
    std::atomic<int> failures{0};
    const auto samples = Record("kestrova_stereo",
                                [&] {
                                    std::vector<std::thread> threads;
                                    for (int t = 0; t < kThreads; ++t)
                                        threads.emplace_back([&, t] {
                                            for (int round = 0; round < kRounds; ++round) {
                                                try {
                                                    // The start is shifted by thread and round, so each
                                                    // thread goes round the four devices. In round 0
                                                    // threads 0 to 3 take devices 0 to 3, in round 1
                                                    // thread 3 is back at device 0.
                                                    const size_t at = static_cast<size_t>(t + round) % targets.size();
                                                    TRef<IAudioSource> source = targets[at]->BuildFileSource(
                                                        TRef<IPlaylistItem>(item.get()), tone);
                                                    source->Start();
                                                    // The pauses are 10, 15, 20 and 25 ms, which keeps
                                                    // the threads from running in step.
                                                    std::this_thread::sleep_for(std::chrono::milliseconds(10 + 5 * t));
                                                    (void)source->GetPosition();
                                                    // Rounds 0, 3, 6 and 9 also pause and start again.
                                                    if (round % 3 == 0) {
                                                        source->Pause();
                                                        source->Start();
                                                    }
                                                    // The last thread alone moves its source to the next
                                                    // device in the list. In round 0 that is from
                                                    // BASS:2:2 to BASS:1:0, so a move can cross from one
                                                    // card to the other.
                                                    if (t == kThreads - 1)
                                                        source->ChangeDevice(targets[(at + 1) % targets.size()], nullptr);
                                                    source->Stop();
                                                    // The source is let go before the round counts as
                                                    // done, so an exception up to here shows up as a
                                                    // failure instead.
                                                    source = nullptr;
                                                    ++done;
                                                } catch (const std::exception& e) {
                                                    // An exception that left the thread would end the
                                                    // whole program, so it is printed and counted here.
                                                    std::printf("thread %d, round %d: %s\n", t, round, e.what());
                                                    ++failures;
                                                }
                                            }
                                        });
                                    // The threads use variables of this test by reference, so they
                                    // have to end before the lambda returns.
                                    for (std::thread& thread : threads) thread.join();
                                },
                                300);
    EXPECT_EQ(failures.load(), 0);
    // Four threads of twelve rounds make 48. Together with zero failures this shows that no round
    // was cut short.
    EXPECT_EQ(done.load(), kThreads * kRounds);
    // The server rendered the sources meanwhile.
    EXPECT_GT(Peaks(samples, 2)[0], 0.4);
    // Every holder let go: no stream open, no card held.
    EXPECT_EQ(SinkInputs(), 0);
    for (const auto& card : cards) EXPECT_EQ(card->UserCount(), 0);
    EXPECT_FALSE(Initialised(1));
    EXPECT_FALSE(Initialised(2));
}

} // namespace
} // namespace kestrova::test
