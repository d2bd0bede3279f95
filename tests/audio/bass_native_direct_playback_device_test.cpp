// Sound cards in the direct mode on the private test sound server: each source a sink input of its
// own, the flags and classes each build hands on, what is heard and when, moves between pairs
// and cards, the device's mixers, live inputs, and the failures a build reports.

#include "audio/bass_multi_audio_source.h"
#include "audio/bass_native_direct_cueable_source.h"
#include "audio/bass_native_direct_fx_cueable_source.h"
#include "audio/bass_native_direct_playback_device.h"
#include "audio/bass_native_direct_shared_stream_source.h"
#include "audio/bass_native_mix_playback_device.h"
#include "audio/bass_native_record_device.h"
#include "core/files/file_manager.h"
#include "playlist/file_playlist_item.h"
#include "scripted_record_device.h"
#include "sound/bass_errors.h"
#include "sound/internal/channel.h"
#include "sound/internal/handle_table.h"
#include "sound/mixer.h"
#include "sound/record.h"
#include "sound_card_fixture.h"
#include "sound_test_support.h"
#include "support/fake_record_device.h"
#include "support/test_files.h"
#include "support/wait_until.h"

#include <fstream>
#include <future>
#include <optional>
#include <mutex>

namespace kestrova::test {
namespace {

using TWallClock = std::chrono::steady_clock;

double SecondsBetween(TWallClock::time_point from, TWallClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// What a source posts, with the wall-clock time it arrived.
class TTimedMessages {
public:
    explicit TTimedMessages(const TInstanceRef& iInstance) : m_queue(iInstance, nullptr) {
        // The time is taken as the message is handled, so it does not depend on when the test
        // comes to ask for it.
        m_queue.SetOnMessage([this](const TMessageRef& m) {
            std::lock_guard guard(m_lock);
            m_arrived.emplace_back(m->GetMessageType(), TWallClock::now());
            m_changed.notify_all();
        });
    }
    TMessageHandle Handle() const { return m_queue.Handle(); }
    // The arrival of the first message of type, waiting up to ms for it.
    std::optional<TWallClock::time_point> WaitFor(const std::string& type, int ms = 10000) {
        std::unique_lock guard(m_lock);
        std::optional<TWallClock::time_point> at;
        // The condition is checked before any waiting, so a message that arrived before the call
        // is found at once. A timeout leaves the result empty.
        m_changed.wait_for(guard, std::chrono::milliseconds(ms), [&] {
            for (const auto& [t, time] : m_arrived)
                if (t == type) at = time;
            return at.has_value();
        });
        return at;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::pair<std::string, TWallClock::time_point>> m_arrived;
    // Declared last so that it is destroyed first, before the lock, the condition and the list its
    // handler uses.
    TDefaultMessageQueue m_queue;
};

class BassNativeDirectPlaybackDeviceTest : public TSoundCardFixture {
protected:
    void SetUp() override {
        TSoundCardFixture::SetUp();
        instance->SetFileManager(TRef<IFileManager>(New<TFileManager>(Inst()).get()));
    }
    void TearDown() override {
        // The file manager belongs to this fixture's tests and is taken off the instance before
        // the base tears down.
        instance->SetFileManager(nullptr);
        TSoundCardFixture::TearDown();
    }
    TRef<TBassNativeDirectPlaybackDevice> Direct(const std::string& id) {
        // The result is null when the ID belongs to a device of another class, for instance one of
        // a mixing mode.
        return TRef<TBassNativeDirectPlaybackDevice>(dynamic_cast<TBassNativeDirectPlaybackDevice*>(Device(id).get()));
    }
    TRef<IPlaylistItem> Item() { return TRef<IPlaylistItem>(item.get()); }
    // Runs build on a worker while the manual clock goes on 1 ms per real millisecond (the
    // shared-stream sources wait on it), until it returns; what it built or threw.
    TRef<IAudioSource> BuildOnClock(const std::function<TRef<IAudioSource>()>& build) {
        std::packaged_task<TRef<IAudioSource>()> task(build);
        std::future<TRef<IAudioSource>> built = task.get_future();
        std::thread worker(std::move(task));
        // The wait for the result paces the clock: a round blocks for up to 1 ms and then moves
        // the clock by 1 ms. A build that does not wait on the clock ends the loop as soon as it
        // returns.
        for (int step = 0; step < 30000 && built.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready;
             ++step)
            clock.Advance(1);
        worker.join();
        // An exception from the build is thrown again here, on the test's thread, so callers can
        // catch it as if they had built directly.
        return built.get();
    }
    size_t LogCount(TLogCategory category, const std::string& text) {
        size_t n = 0;
        // Both the category and the whole text have to match; a message that merely contains the
        // text is not counted.
        for (const auto& entry : instance->Logger().Entries())
            n += entry.category == category && entry.message == text ? 1 : 0;
        return n;
    }
    // The regions of a container that plays only region 0.
    static TByteSet Region0() { return TByteSet().set(0); }
    // A container of items of the given files, one after the other.
    TRef<IMultiPlaylist> Container(const std::vector<std::string>& files, TTimeValue length) {
        TRef<IMultiPlaylist> container = instance->GetFactory()->CreateMultiPlaylist();
        TTimeValue offset = 0;
        for (const std::string& path : files) {
            auto file = New<TFilePlaylistItem>(Inst());
            file->SetFilename(path);
            container->AddItem(TRef<IPlaylistItem>(file.get()), offset, false, 0, 0);
            offset += length;
        }
        return container;
    }
    // An ICY server sending path in a loop; its URL, or empty (the test is skipped) without one.
    std::string StartIcyServer(TPeer& server, const std::string& path) {
        // The server belongs to the caller and has to outlive whatever reads the URL.
        if (!server.Start({"/usr/bin/python3", "-u", std::string(KESTROVA_PEERS_DIR) + "/icy_server.py", "--file",
                           path, "--chunked"},
                          folder.File("icy.out"), "PORT "))
            return {};
        return "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    }
    std::string Mp3Of(double seconds) {
        const std::string wav = ToneOf(440, seconds);
        // The name is fixed, so a second call within a test replaces the first file.
        const std::string mp3 = folder.File("net.mp3");
        EXPECT_EQ(RunTool({"lame", "--quiet", "-b", "128", wav, mp3}), 0);
        return mp3;
    }
};

TEST_F(BassNativeDirectPlaybackDeviceTest, IdentityAndLockers) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards("");
    // The second number is the card and the third the speaker pair, with 0 for the card without a
    // chosen pair. The stereo card has one pair and so two IDs, the six-channel card three pairs
    // and four IDs.
    EXPECT_EQ(DeviceIDs(), (std::vector<std::string>{"BASS:1:0", "BASS:1:1", "BASS:2:0", "BASS:2:1", "BASS:2:2",
                                                      "BASS:2:3"}));
    auto device = Direct("BASS:2:2");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetDisplayName(), "PulseAudio: KestrovaSix - rear (3/4)");
    EXPECT_EQ(device->GetSpeakers(), 2);
    EXPECT_EQ(device->GetPhysicalDevice().get(), static_cast<IBassNativePhysicalPlaybackDevice*>(cards[1].get()));
    // The device's pair is 2 while its mixer reports 0: the mixer stream itself carries the pair's
    // speaker flags, so a source inside it must not be given them again.
    EXPECT_EQ(device->GetMixerSpeakers(), 0);
    EXPECT_EQ(device->GetCapabilities(), TPlaybackDeviceCapabilities{});
    try {
        // A container with several regions needs a build that the direct mode refuses with an
        // exception.
        device->BuildMultiRegionSource(Item(), instance->GetFactory()->CreateMultiPlaylist(), false);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Not supported.");
    }
    // Each locker is a hold of its own; the card goes with the last.
    for (const bool firstGoesFirst : {true, false}) {
        // Both orders of release are tried, so the card may not depend on the first locker
        // outliving the second. It stays initialised while either is held and is closed when the
        // count reaches 0.
        TRef<IInterface> a = device->GetLocker();
        TRef<IInterface> b = device->GetLocker();
        EXPECT_NE(a.get(), b.get());
        EXPECT_EQ(cards[1]->UserCount(), 2);
        (firstGoesFirst ? a : b) = nullptr;
        EXPECT_TRUE(Initialised(2));
        a = b = nullptr;
        EXPECT_FALSE(Initialised(2));
        EXPECT_EQ(cards[1]->UserCount(), 0);
    }
    EXPECT_EQ(SinkInputs(), 0);
}

// The flags each build hands on (the card's sample flags, the module's prescan) and the class it
// picks, with the prescan option off and on.
TEST_F(BassNativeDirectPlaybackDeviceTest, FlagsAndClassesOfEachBuild) {
    KESTROVA_REQUIRE_PULSE();
    for (const char* tool : {"python3", "lame"}) KESTROVA_REQUIRE_TOOL(tool);
    MakeCards("");
    auto device = Direct("BASS:2:2");
    const std::string tone = ToneOf(1000, 0.5);
    TPeer server;
    // The server object lives to the end of the test because both passes over the builds read from
    // this URL.
    const std::string endless = StartIcyServer(server, Mp3Of(2.0));
    KESTROVA_REQUIRE_PEER(!endless.empty(), "icy_server.py");
    TPeer files;
    KESTROVA_REQUIRE_PEER(files.Start({"/usr/bin/python3", "-u", "-m", "http.server", "--bind", "127.0.0.1",
                                       "--directory", folder.Path(), "0"},
                                      folder.File("http.out"), "port "),
                          "http.server");
    const std::string networkFile = "http://127.0.0.1:" + std::to_string(files.Port()) + "/" +
                                    tone.substr(tone.find_last_of('/') + 1);
    // A stream of its own for each build: a source reads it while it lives.
    auto virtualFile = [&] { return TRef<IStream>(MakeRef<TTestFileStream>(tone).get()); };
    auto recordDevice = New<TScriptedRecordDevice>(Inst(), 44100, 2, sfFloat);

    struct TBuild {
        const char* name;
        std::function<TRef<IAudioSource>()> build;
        uint32_t flagsWithoutPrescan, flagsWithPrescan;
    };
    // Without prescan every build gets 0x100. The option adds 0x20000 to all but the local file,
    // whose flags are the same in both columns.
    const std::vector<TBuild> builds = {
        {"file", [&] { return device->BuildFileSource(Item(), tone); }, 0x100, 0x100},
        {"network file", [&] { return device->BuildNetworkFileSource(Item(), networkFile); }, 0x100, 0x20100},
        {"virtual file",
         [&] { return device->BuildVirtualFileSource(Item(), virtualFile()); }, 0x100, 0x20100},
        {"network stream", [&] { return BuildOnClock([&] { return device->BuildNetworkStreamSource(Item(), endless, 0, 5); }); },
         0x100, 0x20100},
        {"record device",
         [&] {
             return BuildOnClock([&] {
                 return device->BuildRecordDeviceSource(Item(), TRef<IRecordDevice>(recordDevice.get()), 0);
             });
         },
         0x100, 0x20100},
        {"multi", [&] { return device->BuildMultiSource(Item(), Container({tone}, 0.5), TByteSet{1}, false); }, 0x100,
         0x20100},
    };
    // The flags as the source took them, speaker flags aside.
    auto flagsOf = [](const TRef<IAudioSource>& source) -> uint32_t {
        // The kinds of source keep the flags they were given under different names, so each class
        // is tried in turn.
        if (auto* s = dynamic_cast<TBassNativeDirectCueableSource*>(source.get())) return s->GivenFlags();
        if (auto* s = dynamic_cast<TBassNativeDirectSharedStreamSource*>(source.get())) return s->GivenFlags();
        if (auto* s = dynamic_cast<TBassMultiAudioSource*>(source.get())) return s->StreamFlags();
        // No row expects this value, so a source of an unknown class fails the comparison instead
        // of slipping through.
        return 0xFFFFFFFF;
    };
    for (const bool prescan : {false, true}) {
        // The options are read when a source is built, so the same devices and build functions
        // serve both passes and nothing has to be made anew.
        manager->options = prescan ? TBassOptions{boStreamPrescan} : TBassOptions{};
        for (const TBuild& b : builds) {
            SCOPED_TRACE(std::string(b.name) + (prescan ? ", prescan on" : ", prescan off"));
            TRef<IAudioSource> source;
            try {
                // An exception is turned into a failure here so that the trace above names the
                // build and the prescan setting it came from.
                source = b.build();
            } catch (const Exception& e) {
                FAIL() << e.what();
            }
            ASSERT_TRUE(source);
            EXPECT_EQ(flagsOf(source), prescan ? b.flagsWithPrescan : b.flagsWithoutPrescan);
        }
    }
    // Classes: plain without pitching; with it the tempo form for local and virtual files.
    manager->options = TBassOptions{boPitching};
    auto pitchedFile = device->BuildFileSource(Item(), tone);
    auto* tempo = dynamic_cast<TBassNativeDirectFXCueableSource*>(pitchedFile.get());
    ASSERT_TRUE(tempo);
    // The tempo form has two streams. The decoder only feeds the other, so it carries
    // STREAM_DECODE and no speakers, while the tempo stream is the one heard and takes the speaker
    // flags. FX_FREESOURCE makes freeing the tempo stream free the decoder too.
    EXPECT_EQ(tempo->GetStreamFlags(), 0x100u | sound::STREAM_DECODE) << "the decoder: no speaker flags";
    EXPECT_EQ(tempo->TempoFlags(), SpeakerFlags(2) | 0x100u | sound::FX_FREESOURCE);
    EXPECT_TRUE(
        dynamic_cast<TBassNativeDirectFXCueableSource*>(device->BuildVirtualFileSource(Item(), virtualFile()).get()));
    auto pitchedNetwork = device->BuildNetworkFileSource(Item(), networkFile);
    // Pitching does not change the class for a network file, which stays a plain cueable source.
    EXPECT_FALSE(dynamic_cast<TBassNativeDirectFXCueableSource*>(pitchedNetwork.get()));
    EXPECT_TRUE(dynamic_cast<TBassNativeDirectCueableSource*>(pitchedNetwork.get()));
    manager->options = TBassOptions{};
    auto plain = device->BuildFileSource(Item(), tone);
    EXPECT_FALSE(dynamic_cast<TBassNativeDirectFXCueableSource*>(plain.get()));
    EXPECT_EQ(dynamic_cast<TBassNativeDirectCueableSource*>(plain.get())->GetStreamFlags(), SpeakerFlags(2) | 0x100u);
    // The card's software flag comes along.
    cards[1]->SetOptions(TBassNativePlaybackDeviceOptions{bnpdoSampleFloat, bnpdoSampleSoftware});
    // The flags are read from the card at each build, so an option changed on a living card holds
    // for the next source: 0x100 becomes 0x110.
    EXPECT_EQ(flagsOf(device->BuildFileSource(Item(), tone)), 0x110u);
    cards[1]->SetOptions(TBassNativePlaybackDeviceOptions{bnpdoSampleFloat});
}

TEST_F(BassNativeDirectPlaybackDeviceTest, EachSourceIsASinkInputHeardOnItsPair) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards("");
    const std::string tone = ToneOf(1000, 1.5);
    int inputs = 0;
    const auto samples = Record("kestrova_six",
                                [&] {
                                    Play("BASS:2:2", tone);
                                    // A start returns once the server plays the stream, so this
                                    // one is heard briefly on its own pair before it stops.
                                    TRef<IAudioSource> stopped = Play("BASS:2:3", tone);
                                    // Counted while both sources are playing, since a stopped one
                                    // may no longer have a stream on the server.
                                    inputs = SinkInputs();
                                    stopped->Stop();
                                },
                                2000);
    // The fixture keeps the sources made by Play alive. They are let go here, and the checks at
    // the end on sink inputs and the closed card depend on it.
    sources.clear();
    EXPECT_EQ(inputs, 2) << "one stream per source";
    const auto peaks = Peaks(samples, 6);
    // The tone has a peak of 0.5 and must be whole on channels 3 and 4. The short-lived source on
    // 5 and 6 may have been heard or not, so there just an upper limit holds, and the first pair
    // has to be silent.
    for (uint32_t ch = 0; ch < 6; ++ch) {
        if (ch == 2 || ch == 3)
            EXPECT_NEAR(peaks[ch], 0.5, 0.001) << "channel " << ch + 1;
        else if (ch == 4 || ch == 5)
            EXPECT_LE(peaks[ch], 0.5 + 1e-3) << "channel " << ch + 1;
        else
            EXPECT_LT(peaks[ch], 1e-4) << "channel " << ch + 1;
    }
    // Measured on index 2, the left channel of the pair that plays its tone to the end.
    const TToneMeasure heard = MeasureTone(samples, 6, kRate, 2);
    std::printf("heard %.3f s at %.4f\n", heard.seconds, heard.peak);
    EXPECT_NEAR(heard.seconds, 1.5, 0.02);
    EXPECT_NEAR(heard.frequency, 1000, 1);
    EXPECT_EQ(SinkInputs(), 0);
    EXPECT_FALSE(Initialised(2));
}

// Cue points and the end are told when heard: a sync at decode time would come about a buffer
// (500 ms) early.
TEST_F(BassNativeDirectPlaybackDeviceTest, CuePointsAndTheEndAreToldWhenHeard) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards("", 1);
    // The limits below rest on this size. With a buffer of 0.5 s, a sync at decode time would tell
    // the marker at about 0.5 s and the end at about 1.0 s, far below what is accepted.
    ASSERT_EQ(cards[0]->GetBufferSize(), 500);
    TRef<IAudioSource> source = Direct("BASS:1:0")->BuildFileSource(Item(), ToneOf(1000, 1.5));
    source->SetCueData(CueList({Marker(1.0, ptStartNext)}));
    TTimedMessages messages(Inst());
    source->AddObserver(messages.Handle());
    // Taken before Start, so the time the start itself needs can lengthen the measured values but
    // never shorten them.
    const auto started = TWallClock::now();
    source->Start();
    const auto marker = messages.WaitFor("AUDIOSOURCE_CUEDATA_MARKER");
    const auto eof = messages.WaitFor("AUDIOSOURCE_EOF");
    ASSERT_TRUE(marker && eof);
    const double markerAt = SecondsBetween(started, *marker), eofAt = SecondsBetween(started, *eof);
    std::printf("start next told %.3f s after Start (at 1.0 s), the end %.3f s (at 1.5 s)\n", markerAt, eofAt);
    // There are lower limits only, 50 ms under the nominal times: being told too early is the
    // error looked for, while a busy machine may deliver late.
    EXPECT_GE(markerAt, 0.95);
    EXPECT_GE(eofAt, 1.45);
    // The observer is removed while its queue still exists; the queue is destroyed before the
    // source variable, being declared after it.
    source->RemoveObserver(messages.Handle());
    source = nullptr;
}

// Each is heard within a fraction of the stream's 500 ms buffer, which is what the pauses and the
// silences after them are measured against.
TEST_F(BassNativeDirectPlaybackDeviceTest, StopPauseAndFadeAreHeardAtOnce) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards("", 1);
    const std::string tone = ToneOf(1000, 2.0);
    {
        SCOPED_TRACE("stop");
        double between = 0;
        const auto samples = Record("kestrova_stereo",
                                    [&] {
                                        TRef<IAudioSource> source = Play("BASS:1:0", tone);
                                        const auto started = TWallClock::now();
                                        std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                        const auto stopping = TWallClock::now();
                                        source->Stop();
                                        between = SecondsBetween(started, stopping);
                                    },
                                    700);
        sources.clear();
        const TToneMeasure heard = MeasureTone(samples, 2, kRate, 0);
        std::printf("stopped after %.3f s, heard %.3f s\n", between, heard.seconds);
        // The tone may sound at most 50 ms longer than the time between start and stop. Had the
        // buffer been played out, it would go on for up to 0.5 s more.
        EXPECT_NEAR(heard.seconds, between, 0.05);
    }
    {
        SCOPED_TRACE("pause");
        // The pause is measured as it was held, so a late wake-up lengthens what is expected
        // instead of failing the test.
        double pausedFor = 0;
        const auto samples = Record("kestrova_stereo",
                                    [&] {
                                        TRef<IAudioSource> source = Play("BASS:1:0", tone);
                                        std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                        source->Pause();
                                        const auto paused = TWallClock::now();
                                        std::this_thread::sleep_for(std::chrono::milliseconds(800));
                                        pausedFor = SecondsBetween(paused, TWallClock::now());
                                        source->Start();
                                    },
                                    2000);
        sources.clear();
        const TSoundingWindows heard = MeasureSoundingWindows(samples, 2, kRate, {0, 1}, 0.25);
        std::printf("paused %.3f s: sounding %.3f s, longest gap %.3f s\n", pausedFor, heard.soundingSeconds,
                    heard.longestGapSeconds);
        // The sounding parts must add up to the tone's full 2 s, so what was buffered at the pause
        // is neither dropped nor played twice.
        EXPECT_NEAR(heard.soundingSeconds, 2.0, 0.02);
        // What was buffered playing on after the pause would shorten the gap by the buffer's 0.5 s.
        EXPECT_GE(heard.longestGapSeconds, pausedFor - 0.1);
    }
    {
        SCOPED_TRACE("fade");
        double fadedAfter = 0;
        const auto samples = Record("kestrova_stereo",
                                    [&] {
                                        TRef<IAudioSource> source = Play("BASS:1:0", tone);
                                        const auto started = TWallClock::now();
                                        std::this_thread::sleep_for(std::chrono::milliseconds(400));
                                        // Measured just before the call, which makes it the
                                        // earliest moment at which the ramp can begin.
                                        fadedAfter = SecondsBetween(started, TWallClock::now());
                                        source->FadeOut(0.8);
                                    },
                                    1800);
        sources.clear();
        const THeardRamp ramp = MeasureHeardRamp(samples, 2, kRate, 0.5);
        ASSERT_TRUE(ramp.found);
        std::printf("fade begins %.3f s into the tone, heard over %.3f s\n", ramp.beginsAfter, ramp.seconds);
        EXPECT_NEAR(ramp.seconds, 0.8, 0.02);
        EXPECT_GE(ramp.beginsAfter, fadedAfter);
        // The fade may begin up to a buffer of 0.5 s late, with 50 ms of tolerance. Its length is
        // checked on its own above, so a late beginning does not excuse a shortened ramp.
        EXPECT_LE(ramp.beginsAfter, fadedAfter + 0.55);
        EXPECT_LT(ramp.worst, 0.01);
    }
}

TEST_F(BassNativeDirectPlaybackDeviceTest, APlayingSourceMovesToAnotherPairOfItsCard) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards("");
    const std::string tone = ToneOf(1000, 1.0);
    TRef<IAudioSource> source;
    const auto samples = Record("kestrova_six",
                                [&] {
                                    source = Play("BASS:2:1", tone);
                                    std::this_thread::sleep_for(std::chrono::milliseconds(400));
                                    ASSERT_TRUE(source->CanChangeDevice(Device("BASS:2:2"), nullptr));
                                    source->ChangeDevice(Device("BASS:2:2"), nullptr);
                                    // A move within a card changes the speaker flags of the living
                                    // channel, so the card is neither released nor taken again.
                                    EXPECT_EQ(cards[1]->UserCount(), 1) << "the same hold";
                                },
                                1200);
    auto* direct = dynamic_cast<TBassNativeDirectCueableSource*>(source.get());
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->Placement().speakers, 2);
    // A mask of 0 changes nothing and returns the current flags, from which the speaker part is
    // cut out.
    EXPECT_EQ(sound::ChannelFlags(direct->GetChannel(), 0, 0) & sound::SPEAKER_MASK, SpeakerFlags(2));
    source = nullptr;
    sources.clear();
    const auto peaks = Peaks(samples, 6);
    // The left channels of the old and the new pair both reach the full 0.5, and the third pair,
    // which was never chosen, stays silent.
    EXPECT_NEAR(peaks[0], 0.5, 0.001);
    EXPECT_NEAR(peaks[2], 0.5, 0.001);
    EXPECT_LT(peaks[4], 1e-4);
    // Channels 0 and 2 are measured together as one signal, so the hop from one pair to the other
    // counts as a gap if both are silent for a moment. The 1 s of tone must be there as a whole.
    const TSoundingWindows heard = MeasureSoundingWindows(samples, 6, kRate, {0, 2}, 0.25);
    std::printf("heard %.3f s across the move, longest gap %.3f s\n", heard.soundingSeconds, heard.longestGapSeconds);
    EXPECT_NEAR(heard.soundingSeconds, 1.0, 0.02);
    EXPECT_EQ(heard.longestGapSeconds, 0.0);
}

TEST_F(BassNativeDirectPlaybackDeviceTest, APlayingSourceMovesToAnotherCardFromWhereItWasHeard) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards("");
    const std::string tone = ToneOf(1000, 2.0);
    // Both sinks are recorded for the whole time, so the part heard before the move and the part
    // heard after it can be added up.
    TMonitorRecording six("kestrova_six", 6, kSixMap, folder.File("six.raw"));
    TMonitorRecording stereo("kestrova_stereo", 2, "front-left,front-right", folder.File("stereo.raw"));
    ASSERT_TRUE(six.Start());
    ASSERT_TRUE(stereo.Start());
    TRef<IAudioSource> source = Play("BASS:2:1", tone);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(source->CanChangeDevice(Device("BASS:1:0"), nullptr));
    source->ChangeDevice(Device("BASS:1:0"), nullptr);
    EXPECT_EQ(cards[1]->UserCount(), 0) << "the old hold went with the move";
    EXPECT_EQ(cards[0]->UserCount(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));
    const auto onSix = six.Stop(), onStereo = stereo.Stop();
    source = nullptr;
    sources.clear();
    EXPECT_EQ(cards[0]->UserCount(), 0);
    const TToneMeasure before = MeasureTone(onSix, 6, kRate, 0), after = MeasureTone(onStereo, 2, kRate, 0);
    std::printf("heard %.3f s on the first card and %.3f s on the second\n", before.seconds, after.seconds);
    EXPECT_NEAR(after.peak, 0.5, 0.001);
    // Nothing repeated and nothing lost at the hand-over.
    EXPECT_NEAR(before.seconds + after.seconds, 2.0, 0.02);
    EXPECT_EQ(MeasureSoundingWindows(onStereo, 2, kRate, {0}, 0.25).longestGapSeconds, 0.0);
}

TEST_F(BassNativeDirectPlaybackDeviceTest, MovesThatChangeLittleOrAreRefused) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards("");
    TRef<IAudioSource> source = Play("BASS:2:1", ToneOf(1000, 1.0));
    auto* direct = dynamic_cast<TBassNativeDirectCueableSource*>(source.get());
    ASSERT_TRUE(direct);
    // The same card and pair: nothing happens.
    source->ChangeDevice(Device("BASS:2:1"), nullptr);
    EXPECT_EQ(cards[1]->UserCount(), 1);
    // Another card object for the card the channel is on: the layer answers "already", the flags
    // are set all the same.
    auto twin = New<TBassNativePhysicalPlaybackDevice>(Inst(), 2);
    auto onTwin = New<TBassNativeDirectPlaybackDevice>(Inst(), 3, TRef<IBassNativePhysicalPlaybackDevice>(twin.get()));
    EXPECT_NO_THROW(source->ChangeDevice(TRef<IPlaybackDevice>(onTwin.get()), nullptr));
    // The change of pair must not be skipped when the card turns out to be the current one: the
    // flags now say pair 3.
    EXPECT_EQ(sound::ChannelFlags(direct->GetChannel(), 0, 0) & sound::SPEAKER_MASK, SpeakerFlags(3));
    EXPECT_EQ(direct->Placement().physical.get(), static_cast<IBassNativePhysicalPlaybackDevice*>(twin.get()));
    // The hold has passed from the old card object to the twin, although the channel has not left
    // its card.
    EXPECT_EQ(twin->UserCount(), 1);
    EXPECT_EQ(cards[1]->UserCount(), 0);
    // A mix device is no place for a direct source.
    auto mixing = New<TBassNativeSeparateMixPlaybackDevice>(Inst(), 0, TRef<IBassNativePhysicalPlaybackDevice>(cards[0].get()));
    EXPECT_FALSE(source->CanChangeDevice(TRef<IPlaybackDevice>(mixing.get()), nullptr));
    EXPECT_TRUE(source->CanChangeDevice(Device("BASS:1:1"), nullptr));
    source = nullptr;
    sources.clear();
    EXPECT_EQ(twin->UserCount(), 0);
}

TEST_F(BassNativeDirectPlaybackDeviceTest, EachMixerIsASinkInputOfItsOwn) {
    KESTROVA_REQUIRE_PULSE();
    config->WriteInteger("bass", "Device 2", "MixerBufferSize", 300);
    MakeCards("");
    auto device = Direct("BASS:2:3");
    TRef<IBassMixer> first = device->GetMixer();
    // Every call makes a new mixer with its own stream and its own hold on the card; nothing is
    // shared between callers.
    TRef<IBassMixer> second = device->GetMixer();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->GetChannel(), second->GetChannel());
    // The mixer is stereo although the card has six channels, since it serves one pair, chosen by
    // the speaker flags checked below.
    EXPECT_EQ(first->GetChannelCount(), 2);
    EXPECT_EQ(first->GetSamplerate(), 44100);
    EXPECT_EQ(sound::ChannelFlags(first->GetChannel(), 0, 0) & sound::SPEAKER_MASK, SpeakerFlags(3));
    EXPECT_EQ(SinkInputs(), 2);
    EXPECT_EQ(cards[1]->UserCount(), 2);
    first = nullptr;
    EXPECT_EQ(SinkInputs(), 1);
    // The card stays while a mixer or a source holds it.
    TRef<IAudioSource> source = device->BuildFileSource(Item(), ToneOf(1000, 0.5));
    second = nullptr;
    EXPECT_EQ(SinkInputs(), 0);
    EXPECT_TRUE(Initialised(2));
    source = nullptr;
    EXPECT_FALSE(Initialised(2));
    EXPECT_EQ(cards[1]->UserCount(), 0);
}

TEST_F(BassNativeDirectPlaybackDeviceTest, ALiveInputPrebuffersTheMixerBufferSize) {
    KESTROVA_REQUIRE_PULSE();
    KESTROVA_REQUIRE_TOOL("pacat");
    config->WriteInteger("bass", "Device 1", "MixerBufferSize", 300);
    MakeCards("", 1);
    sound::SetRecordDeviceNameStore(std::make_shared<sound::TMemoryDeviceNameStore>());
    int32_t monitor = -1;
    sound::TDeviceInfo info;
    // Goes through the recording devices until the layer reports no further one, and takes the
    // monitor of the six-channel sink. What is fed into that sink is thus the live input, while
    // the source plays on the stereo card and cannot hear itself.
    for (uint32_t n = 0; sound::RecordGetDeviceInfo(n, info); ++n)
        if (info.driver == "kestrova_six.monitor") monitor = static_cast<int32_t>(n);
    ASSERT_GE(monitor, 0);
    auto input = New<TBassNativeRecordDevice>(Inst(), monitor);
    // A long tone into the six-channel sink while the input builds.
    const std::string feed = folder.File("feed.raw");
    {
        // 10 s of sound, longer than the build needs, so the input does not run dry while the
        // prebuffer fills. Each sample is a 4-byte float, hence size() * 4.
        const auto samples = Tone(1000, 0.5f, kRate, 6, 10 * kRate);
        std::ofstream out(feed, std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
    }
    TPeer pacat;
    // The shell prints the line the peer helper waits for, as pacat does not print one. exec then
    // replaces the shell with pacat, so the process the helper started is pacat itself.
    ASSERT_TRUE(pacat.Start({"/bin/sh", "-c",
                             "echo PORT 0; exec pacat --server=" + TPulseTestServer::Instance().Server() +
                                 " --device=kestrova_six --format=float32le --rate=44100 --channels=6 " + feed},
                            folder.File("pacat.out"), "PORT "));
    // Time is read from the manual clock, which BuildOnClock moves, so the wait is measured in the
    // time the build itself sees.
    const int64_t before = clock.TickCount64();
    TRef<IAudioSource> source = BuildOnClock(
        [&] { return Direct("BASS:1:0")->BuildRecordDeviceSource(Item(), TRef<IRecordDevice>(input.get()), 0); });
    const int64_t waited = clock.TickCount64() - before;
    auto* live = dynamic_cast<TBassNativeDirectSharedStreamSource*>(source.get());
    ASSERT_TRUE(live);
    // Everything that came in since the wait emptied the client: taken by the card's stream, or
    // still waiting in the client.
    const sound::HSTREAM channel = live->GetChannel();
    auto client = sound::internal::FindHandle(channel);
    ASSERT_TRUE(client);
    // Position() counts frames and is turned into bytes, then the bytes still waiting in the
    // client are added. Looking at one of the two alone would miss input that had already moved on
    // to the card's stream.
    const int64_t came = client->Position() * client->BytesPerFrame() +
                         static_cast<int64_t>(sound::ChannelGetData(channel, nullptr, sound::DATA_AVAILABLE));
    std::printf("built after %lld ms on the clock with %.3f s of input\n", static_cast<long long>(waited),
                sound::ChannelBytes2Seconds(channel, static_cast<sound::QWORD>(came)));
    // 0.3 s is the MixerBufferSize of 300 ms set above: the build may not return before that much
    // input has come in.
    EXPECT_GE(came, static_cast<int64_t>(sound::ChannelSeconds2Bytes(channel, 0.3)));
    EXPECT_GE(waited, 1100) << "the second's settling, then the prebuffer's wait";
    EXPECT_EQ(LogCount(lcWarning, "Prebuffer timeout"), 0u);
    source->Start();
    source = nullptr;
    // A message to the source in delivery holds it until the delivery ends.
    EXPECT_TRUE(WaitUntil([&] { return cards[0]->UserCount() == 0; })) << "the card is still held";
    // The store was set for the whole process, so it is taken away again for the tests that
    // follow.
    sound::SetRecordDeviceNameStore(nullptr);
}

TEST_F(BassNativeDirectPlaybackDeviceTest, ALiveInputThatNeverDeliversTimesOut) {
    KESTROVA_REQUIRE_PULSE();
    config->WriteInteger("bass", "Device 1", "MixerBufferSize", 300);
    MakeCards("", 1);
    // Nothing is ever put into this input, so the prebuffer cannot fill and the build has to give
    // up by itself.
    auto input = New<TScriptedRecordDevice>(Inst(), 44100, 2, sfFloat);
    const int64_t before = clock.TickCount64();
    TRef<IAudioSource> source = BuildOnClock(
        [&] { return Direct("BASS:1:0")->BuildRecordDeviceSource(Item(), TRef<IRecordDevice>(input.get()), 0); });
    const int64_t waited = clock.TickCount64() - before;
    std::printf("gave up after %lld ms on the clock\n", static_cast<long long>(waited));
    // A timeout is logged as a warning and the source is handed out all the same, so a caller
    // cannot take a returned source as a sign that input has arrived.
    EXPECT_TRUE(source);
    EXPECT_EQ(LogCount(lcWarning, "Prebuffer timeout"), 1u);
    // The second's settling, then more than twice the 300 ms prebuffer in 1 ms steps.
    EXPECT_GE(waited, 1601);
    source = nullptr;
}

TEST_F(BassNativeDirectPlaybackDeviceTest, BuildFailures) {
    KESTROVA_REQUIRE_PULSE();
    for (const char* tool : {"python3", "lame"}) KESTROVA_REQUIRE_TOOL(tool);
    MakeCards("");
    auto device = Direct("BASS:2:0");
    {
        SCOPED_TRACE("record device of another kind");
        auto other = MakeRef<TFakeRecordDevice>();
        try {
            device->BuildRecordDeviceSource(Item(), TRef<IRecordDevice>(other.get()), 0);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "The record device is not compatible with this output device");
        }
        // A build that throws must leave no hold behind, or the card would stay open with no
        // source to release it. The same check closes the other two cases.
        EXPECT_EQ(cards[1]->UserCount(), 0);
    }
    {
        SCOPED_TRACE("endless stream as a network file");
        TPeer server;
        const std::string url = StartIcyServer(server, Mp3Of(2.0));
        KESTROVA_REQUIRE_PEER(!url.empty(), "icy_server.py");
        try {
            device->BuildNetworkFileSource(Item(), url);
            ADD_FAILURE() << "an endless stream was taken for a file";
        } catch (const EBassAudio& e) {
            // The text names the length query: the stream was opened, and a file source cannot be
            // made without a length.
            EXPECT_STREQ(e.what(), "BASS_ChannelGetLength: error 37");
        }
        EXPECT_EQ(cards[1]->UserCount(), 0);
    }
    {
        SCOPED_TRACE("the card's sink unloaded");
        TPulseTestServer& server = TPulseTestServer::Instance();
        // Unloading by module name removes both null sinks. The stereo one is loaded again at
        // once, so that just the second card is missing when the build tries to open it.
        ASSERT_EQ(server.Pactl("unload-module module-null-sink"), 0);
        server.Pactl(kStereoSinkModule);
        try {
            device->BuildFileSource(Item(), ToneOf(1000, 0.5));
            ADD_FAILURE() << "no exception";
        } catch (const EBassAudio& e) {
            EXPECT_STREQ(e.what(), "BASS_Init(2,44100): illegal device number (BASS error 23)");
        }
        EXPECT_EQ(cards[1]->UserCount(), 0);
        // The server is shared by the tests of the process, so the six-channel sink is put back
        // for those that follow.
        server.Pactl(kSixSinkModule);
    }
}

// The container's sub-mixer is a stereo mixer made for the card that ends with its inputs, and
// holds the card while the source lives.
TEST_F(BassNativeDirectPlaybackDeviceTest, AContainerPlaysThroughAStereoMixerOfItsOwnOnTheCard) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards("", 1);
    const std::string first = ToneOf(1000, 1.5), second = ToneOf(440, 1.5);
    TRef<IAudioSource> source =
        Direct("BASS:1:1")->BuildMultiSource(Item(), Container({first, second}, 1.5), TByteSet{1}, false);
    auto* multi = dynamic_cast<TBassMultiAudioSource*>(source.get());
    ASSERT_TRUE(multi);
    sound::TChannelInfo info;
    ASSERT_TRUE(sound::ChannelGetInfo(multi->GetChannel(), info));
    EXPECT_EQ(info.chans, 2u);
    // Both flags are masked and one is expected: MIXER_END, so that the mixer ends with its
    // inputs, and no STREAM_DECODE, because it plays on the card itself and not into another
    // mixer.
    EXPECT_EQ(info.flags & (sound::MIXER_END | sound::STREAM_DECODE), sound::MIXER_END);
    EXPECT_EQ(sound::ChannelFlags(multi->GetChannel(), 0, 0) & sound::SPEAKER_MASK, SpeakerFlags(1));
    // The hold exists before Start, since the sub-mixer is made for the card during the build.
    EXPECT_EQ(cards[0]->UserCount(), 1);
    source->Start();
    EXPECT_EQ(SinkInputs(), 1);
    // The source is dropped while it is playing, so its destruction has to remove the stream from
    // the server and release the card without a Stop.
    source = nullptr;
    EXPECT_EQ(SinkInputs(), 0);
    EXPECT_EQ(cards[0]->UserCount(), 0);
}

// Both items of the container are heard, one after the other, and the container tells its end.
TEST_F(BassNativeDirectPlaybackDeviceTest, AContainerIsHeardWholeAndTellsItsEnd) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards("", 1);
    const std::string first = ToneOf(1000, 0.8), second = ToneOf(440, 0.8);
    TRef<IAudioSource> source =
        Direct("BASS:1:0")->BuildMultiSource(Item(), Container({first, second}, 0.8), Region0(), false);
    // Two items of 0.8 s placed end to end make 1.6 s.
    EXPECT_DOUBLE_EQ(source->GetDuration(), 1.6);
    TTimedMessages messages(Inst());
    source->AddObserver(messages.Handle());
    int inputs = 0;
    const auto samples = Record("kestrova_stereo",
                                [&] {
                                    source->Start();
                                    // Read right after Start: the two children feed the
                                    // container's mixer and so add no streams of their own on the
                                    // server.
                                    inputs = SinkInputs();
                                },
                                2200);
    EXPECT_EQ(inputs, 1) << "one mixer for the whole container";
    const TSoundingWindows heard = MeasureSoundingWindows(samples, 2, kRate, {0}, 0.25);
    std::printf("container heard %.3f s, longest gap %.3f s\n", heard.spanSeconds, heard.longestGapSeconds);
    // The span runs from the first sound to the last, gaps included. It is paired with the limit
    // on the longest gap because a missing stretch in the middle would not shorten it.
    EXPECT_NEAR(heard.spanSeconds, 1.6, 0.02);
    EXPECT_LT(heard.longestGapSeconds, 0.02);
    EXPECT_TRUE(messages.WaitFor("AUDIOSOURCE_EOF"));
    source->RemoveObserver(messages.Handle());
    source = nullptr;
}

} // namespace
} // namespace kestrova::test
